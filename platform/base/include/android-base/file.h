// Stand-in for the whole-file helpers of the Android base library.
#pragma once

#include <string>

namespace android {
namespace base {

// Reads the whole file into `content` (emptied first). Without
// `follow_symlinks` a symbolic link at the path's end is refused.
bool ReadFileToString(const std::string& path, std::string* content, bool follow_symlinks = false);

// Replaces the file's content with `content` (created 0666 minus the umask
// when missing). Without `follow_symlinks` a symbolic link at the path's end
// is refused. True only when every byte was written.
bool WriteStringToFile(const std::string& content, const std::string& path,
                       bool follow_symlinks = false);

}  // namespace base
}  // namespace android
