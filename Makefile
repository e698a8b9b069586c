# kTal: the two set-up commands of the README, and a few conveniences.
#   make demo   installs what is missing, builds, writes a sample host and starts kTal on it
#   make check  installs what is missing, builds with ASan+UBSan and runs every test
#   make install [DESTDIR=dir] [PREFIX=/usr]  installs (or stages) the program, its tools,
#               the help file and the manual pages
#   make deb    builds a Debian package of the same layout in $(BUILD)-deb/
BUILD ?= build
JOBS ?= $(shell nproc)
SAMPLE ?= $(BUILD)/sample-host

.PHONY: all deps build demo check fuzz bench install deb clean

all: build

deps:
	@sh tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	rm -rf $(SAMPLE)
	$(BUILD)/ktal-mkhost $(SAMPLE)
	cd $(SAMPLE) && KTAL= ../ktal -C$(CURDIR)/$(SAMPLE)/KTAL

check: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug -DKTAL_SANITIZE=ON -DKTAL_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz FUZZ_RUNS=2000

# Fuzz targets in a clang tree of their own; FUZZ_RUNS inputs each (a smoke run).
FUZZ_RUNS ?= 100000
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DKTAL_FUZZ=ON -DKTAL_TESTS=OFF -DKTAL_BENCH=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@for f in $(BUILD)-fuzz/fuzz-*; do [ -x "$$f" ] || continue; echo "== $$f"; \
	  "$$f" -runs=$(FUZZ_RUNS) -seed=1 -max_len=70000 || exit 1; done

bench: build
	@for b in $(BUILD)/bench-*; do echo "== $$b"; "$$b"; done

PREFIX ?=
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

deb: deps
	cmake -S . -B $(BUILD)-deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DKTAL_TESTS=OFF -DKTAL_BENCH=OFF -DKTAL_SANITIZE=OFF
	cmake --build $(BUILD)-deb -j $(JOBS)
	cd $(BUILD)-deb && cpack -G DEB
	@ls $(BUILD)-deb/*.deb

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(BUILD)-deb
