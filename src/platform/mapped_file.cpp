#include "platform/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ktal {

namespace {

// The mappings alive now (the program maps one file at a time; a few more
// are allowed) and the SIGBUS disposition that was there before the first.
// The program has one thread.
constexpr int kMaxWatched = 8;
MappedRange* volatile g_watched[kMaxWatched] = {};
int g_watching = 0;
struct sigaction g_previous {};
bool g_refused = false;

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

void SetMappingRefused(bool refused) { g_refused = refused; }

std::unique_ptr<MappedRange> MappedRange::Map(std::FILE* file, int64_t offset, int64_t length) {
  if (g_refused) {
    errno = ENODEV;
    return nullptr;
  }
  struct stat st {};
  const int fd = file != nullptr ? fileno(file) : -1;
  if (fd < 0 || fstat(fd, &st) != 0) return nullptr;
  if (!S_ISREG(st.st_mode) || offset < 0 || length <= 0 || offset > st.st_size - length ||
      static_cast<uint64_t>(length) > SIZE_MAX / 2) {
    errno = EINVAL;
    return nullptr;
  }
  const size_t lead = static_cast<size_t>(offset % static_cast<int64_t>(PageSize()));
  const size_t mapped = lead + static_cast<size_t>(length);
  void* base = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, fd, offset - static_cast<int64_t>(lead));
  if (base == MAP_FAILED) return nullptr;
  madvise(base, mapped, MADV_SEQUENTIAL);
  std::unique_ptr<MappedRange> range(
      new MappedRange(static_cast<char*>(base), mapped, lead, static_cast<size_t>(length)));
  if (!Watch(range.get())) {
    errno = EMFILE;
    return nullptr;  // unmapped by the destructor
  }
  return range;
}

MappedRange::MappedRange(char* base, size_t mapped, size_t lead, size_t length)
    : base_(base), mapped_(mapped), lead_(lead), length_(length) {}

MappedRange::~MappedRange() {
  Unwatch(this);
  munmap(base_, mapped_);
}

// Adds a mapping to those whose lost pages are caught (false when too many
// are watched already); the handler is set up with the first and the old
// disposition put back after the last.
bool MappedRange::Watch(MappedRange* range) {
  for (auto& slot : g_watched) {
    if (slot != nullptr) continue;
    if (g_watching++ == 0) {
      struct sigaction action {};
      action.sa_sigaction = OnBusError;
      action.sa_flags = SA_SIGINFO;
      sigemptyset(&action.sa_mask);
      sigaction(SIGBUS, &action, &g_previous);
    }
    slot = range;
    return true;
  }
  return false;
}

void MappedRange::Unwatch(MappedRange* range) {
  for (auto& slot : g_watched) {
    if (slot != range) continue;
    slot = nullptr;
    if (--g_watching == 0) sigaction(SIGBUS, &g_previous, nullptr);
  }
}

// A read of a page the file no longer has: a page of zeros takes its place
// (mmap is a plain system call on Linux, safe in a handler) and the read
// is done again when the handler returns. A fault outside the mappings:
// the old disposition is put back and meets the fault when it repeats.
void MappedRange::OnBusError(int, siginfo_t* info, void*) {
  const char* at = static_cast<const char*>(info->si_addr);
  for (MappedRange* range : g_watched) {
    if (range == nullptr || !range->Holds(at)) continue;
    char* page = range->base_ + (at - range->base_) / PageSize() * PageSize();
    if (mmap(page, PageSize(), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      range->cut_ = 1;
      return;
    }
  }
  sigaction(SIGBUS, &g_previous, nullptr);
}

}  // namespace ktal
