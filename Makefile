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
	@# kTal runs from the host's C:\KTAL\ as on DOS, where its own files
	@# (kTal.CFG, views, macros, city fix rules) are.
	cp $(BUILD)/ktal $(BUILD)/kTal.HLP $(SAMPLE)/KTAL/
	cd $(SAMPLE) && KTAL= ./KTAL/ktal

check: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Debug -DKTAL_SANITIZE=ON -DKTAL_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz FUZZ_RUNS=2000

# Fuzz targets in a clang tree of their own. Each target runs FUZZ_SECONDS
# seconds, or FUZZ_RUNS inputs when that is set (the smoke run of make check),
# starting from its seed corpus fuzz/corpus/<target>/; the inputs it finds go
# to $(BUILD)-fuzz/corpus/<target>/, crashes to $(BUILD)-fuzz/artifacts/.
# FUZZ_TARGETS chooses targets by name (default: all).
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?=
FUZZ_TARGETS ?=
FUZZ_LIMIT = $(if $(FUZZ_RUNS),-runs=$(FUZZ_RUNS),-max_total_time=$(FUZZ_SECONDS))
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DKTAL_FUZZ=ON -DKTAL_TESTS=OFF -DKTAL_BENCH=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@mkdir -p $(BUILD)-fuzz/artifacts
	@for f in $(BUILD)-fuzz/fuzz-*; do [ -x "$$f" ] || continue; n=$${f##*/fuzz-}; \
	  if [ -n "$(FUZZ_TARGETS)" ]; then case " $(FUZZ_TARGETS) " in *" $$n "*) ;; *) continue;; esac; fi; \
	  echo "== $$n"; mkdir -p $(BUILD)-fuzz/corpus/$$n; \
	  seeds=fuzz/corpus/$$n; [ -d $$seeds ] || seeds=; \
	  "$$f" $(BUILD)-fuzz/corpus/$$n $$seeds $(FUZZ_LIMIT) -seed=1 -print_final_stats=1 \
	    -artifact_prefix=$(BUILD)-fuzz/artifacts/$$n- 2>$(BUILD)-fuzz/$$n.log || \
	    { tail -n 60 $(BUILD)-fuzz/$$n.log; exit 1; }; \
	  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' $(BUILD)-fuzz/$$n.log; done

bench: build
	@sh tools/install-deps.sh lnav  # the log benchmark opens its log in lnav too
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
