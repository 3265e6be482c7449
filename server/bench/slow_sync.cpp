// Benchmark aid, loaded with LD_PRELOAD: every fsync and fdatasync first
// waits SYNC_DELAY_US microseconds, as on a disk whose cache flush is slow
// (a network volume, a consumer SSD without power-loss protection). Lets
// the benchmark show where a post's time goes when the sync dominates.
#include <dlfcn.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

namespace {

using SyncFn = int (*)(int);

void waitAsADiskWould() {
  static const long us = [] {
    const char* v = std::getenv("SYNC_DELAY_US");
    return v ? std::atol(v) : 0L;
  }();
  if (us <= 0) return;
  timespec left{us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

SyncFn real(const char* name) { return reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" int fsync(int fd) {
  static SyncFn next = real("fsync");
  waitAsADiskWould();
  return next(fd);
}

extern "C" int fdatasync(int fd) {
  static SyncFn next = real("fdatasync");
  waitAsADiskWould();
  return next(fd);
}
