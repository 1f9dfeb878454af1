// The page clipboard's folder.
#include <mutex>
#include <string>

#include "qv_jni/qv_jni_clipboard.h"

namespace qvjni {

namespace {
std::mutex& dirMutex() {
  static std::mutex m;
  return m;
}
std::string& dirText() {
  static std::string dir = "/storage/emulated/0/.data/libSpecifyFile/";
  return dir;
}
}  // namespace

std::string specifyFileDir() {
  std::lock_guard<std::mutex> lock(dirMutex());
  return dirText();
}

void setSpecifyFileDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(dirMutex());
  dirText() = dir.empty() || dir.back() != '/' ? dir + "/" : dir;
}

std::string specifyFile(const char* name) { return specifyFileDir() + name; }

}  // namespace qvjni
