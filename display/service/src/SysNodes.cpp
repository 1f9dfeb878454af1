#include "SysNodes.h"

#include <android-base/file.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zqeink_log.h"

namespace zq::hardware::zqeink::V1_0::implementation {

namespace {

std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

bool hasDotDot(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

bool under(const std::string& path, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    std::string r = resolved(root);
    if (r.empty()) continue;
    if (path == r) return true;
    if (r == "/" || (path.size() > r.size() && path.compare(0, r.size(), r) == 0 &&
                     path[r.size()] == '/')) {
      return true;
    }
  }
  return false;
}

// The path the open descriptor names now.
std::string openedPath(int fd) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char buffer[PATH_MAX];
  ssize_t n = readlink(link, buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

bool writeSysNode(const std::string& path, const std::string& text) {
  return android::base::WriteStringToFile(text, path, false);
}

int openUnderRoots(const std::string& path, const std::vector<std::string>& roots,
                   std::string* refusal) {
  refusal->clear();
  if (path.empty() || path[0] != '/' || hasDotDot(path)) {
    *refusal = "not an absolute path without '..'";
    return -1;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -1;
  if (S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  std::string real = resolved(path);
  if (real.empty() || !under(real, roots)) {
    *refusal = "outside the allowed roots";
    return -1;
  }
  // Without blocking: a FIFO with no writer or a device node must not hold
  // the caller; what was opened is checked before anything is read.
  int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || openedPath(fd) != real) {
    ::close(fd);
    *refusal = "not a regular file under the allowed roots";
    return -1;
  }
  // A hard link made inside a root may name a file from anywhere.
  if (st.st_nlink > 1) {
    ::close(fd);
    *refusal = "a file with more than one link";
    return -1;
  }
  return fd;
}

bool readDebugFile(const std::string& path, const std::vector<std::string>& roots, size_t maxBytes,
                   std::string* content) {
  content->clear();
  std::string refusal;
  int fd = openUnderRoots(path, roots, &refusal);
  if (fd < 0) {
    if (refusal.empty()) {
      ZLOGE("Could not get sys content!");
    } else {
      ZLOGE("Refused debug file %s: %s", path.c_str(), refusal.c_str());
    }
    return false;
  }
  std::string text;
  char buffer[8192];
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > maxBytes) {
      ::close(fd);
      ZLOGE("Refused debug file %s: larger than %zu bytes", path.c_str(), maxBytes);
      return false;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) {
    ZLOGE("Could not get sys content!");
    return false;
  }
  *content = std::move(text);
  return true;
}

}  // namespace zq::hardware::zqeink::V1_0::implementation
