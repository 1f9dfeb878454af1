// A stand-in for fcntl, preloaded into a test process, that refuses record
// locks reaching past 2^31 with EINVAL, as some FUSE servers and network
// file systems refuse far lock offsets. Every other call goes to the kernel.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr off_t kFarthest = off_t(1) << 31;

bool is_lock_command(int cmd) {
  switch (cmd) {
    case F_GETLK:
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
      return true;
    default:
      return false;
  }
}

bool too_far(const struct flock* fl) {
  if (fl->l_start > kFarthest) return true;
  return fl->l_len > 0 && fl->l_start + fl->l_len > kFarthest;
}

int shim_fcntl(int fd, int cmd, void* arg) {
  if (is_lock_command(cmd) && too_far(static_cast<const struct flock*>(arg))) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fcntl, fd, cmd, arg));
}

}  // namespace

extern "C" {

int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return shim_fcntl(fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return shim_fcntl(fd, cmd, arg);
}

}  // extern "C"
