/*
 * Creates directory paths level by level, tests whether a file can be opened, and extracts the
 * suffix of a file name. createDir works on a bounded copy of the path, which it cuts at one slash
 * after another so that parents exist before their children.
 */
#include "tools/fileoperation.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/ulog.h"

int createDir(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    ulog(ULOG_ERROR, "length <1, mkdir name is %s", path ? path : "");
    ulog(ULOG_ERROR, "len is %d", 0);
    return -1;
  }
  char buffer[CREATE_DIR_BUFFER_SIZE];
  size_t len = std::strlen(path);
  bool addSlash = path[len - 1] != '/';
  size_t needed = len + (addSlash ? 1 : 0);
  // The count leaves out the terminating zero, so a length equal to the buffer size is refused
  // too.
  if (needed >= sizeof buffer) {
    ulog(ULOG_ERROR, "mkdir name too long, refused, len is %zu", needed);
    return -1;
  }
  std::memcpy(buffer, path, len);
  if (addSlash) buffer[len++] = '/';
  buffer[len] = '\0';
  ulog(ULOG_INFO, "mkdir name is %s", path);
  ulog(ULOG_INFO, "len is %d", static_cast<int>(len));

  // Starting at 1 keeps the root slash from being cut into an empty name. For "/a/b/" the levels
  // are "/a" and then "/a/b".
  for (size_t i = 1; i < len; ++i) {
    if (buffer[i] != '/') continue;
    buffer[i] = '\0';
    struct stat st;
    // Another process may create the directory between stat and mkdir, so EEXIST is no failure.
    if (stat(buffer, &st) != 0 && mkdir(buffer, 0755) != 0 && errno != EEXIST) {
      ulog(ULOG_ERROR, "mkdir name is %s", buffer);
      ulog(ULOG_ERROR, "error num is %s", std::strerror(errno));
      return -1;
    }
    buffer[i] = '/';
  }
  return 0;
}

bool isFileExist(const char* path) {
  if (path == nullptr) return false;
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

bool isDirExist(const char* path) {
  createDir(path);
  return true;
}

int deleteFilesInDir(const char* path) {
  std::perror("error to delete files in dir, no operration.   error");
  return 1;
}

std::string getFileNameSuffix(const std::string& name) {
  if (name.size() < 4) {
    LOG(ERROR) << "bad fileName" << name;
    return "error";
  }
  // Both the part before the last point and the part after it must be non-empty.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
    LOG(ERROR) << "bad filename " << name;
    return "error";
  }
  // The point stays in the result: "note.png" gives ".png".
  return name.substr(dot);
}

std::string getFileNameSuffix(const char* name) {
  return getFileNameSuffix(std::string(name ? name : ""));
}
