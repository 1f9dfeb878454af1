#include "qv_basic/qv_side_name.h"

#include <climits>
#include <cstdlib>

namespace {

std::string lastName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path after every link, or empty when it leads nowhere.
std::string resolved(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

}  // namespace

QvSideEntry qv_side_entry(const std::string& notePath, const std::string& sidePath, struct stat* file) {
  struct stat entry {};
  if (lstat(sidePath.c_str(), &entry) != 0) return QvSideEntry::kNone;
  if (S_ISREG(entry.st_mode)) {
    if (file != nullptr) *file = entry;
    return QvSideEntry::kRewrite;
  }
  if (!S_ISLNK(entry.st_mode)) return QvSideEntry::kForeign;
  struct stat target {};
  if (stat(sidePath.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return QvSideEntry::kForeign;
  struct stat atPath {};
  const bool pathThere = lstat(notePath.c_str(), &atPath) == 0;
  // The note's own link under both names.
  bool own = pathThere && atPath.st_dev == entry.st_dev && atPath.st_ino == entry.st_ino;
  if (!own) {
    // The link moved aside from the note's path leads to the note's file,
    // which bears the note's name; the file at the note's path (its new
    // file) is never that one.
    const std::string to = resolved(sidePath);
    own = !to.empty() && lastName(to) == lastName(notePath) && (!pathThere || resolved(notePath) != to);
  }
  if (!own) return QvSideEntry::kForeign;
  if (file != nullptr) *file = target;
  return QvSideEntry::kRewrite;
}

bool qv_side_is_link(const std::string& sidePath) {
  struct stat entry {};
  return lstat(sidePath.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
}
