// The page clipboard: one-page note files in a shared-storage folder, named
// after what they hold (a copied or a cut page, pasted yet or not) and built
// under a temporary name. The folder is settable so tests work elsewhere.
#pragma once

#include <cstdint>
#include <string>

namespace qvjni {

// The clipboard folder with its final '/'; "/storage/emulated/0/.data/libSpecifyFile/" by default.
std::string specifyFileDir();
// Sets the folder; a '/' is added when the text lacks it.
void setSpecifyFileDir(const std::string& dir);

// The clipboard files, by name.
constexpr const char* kCopyUnused = "COPY_SPECIFY_PAGE_UNUSED.note";
constexpr const char* kCopyUsed = "COPY_SPECIFY_PAGE_USED.note";
constexpr const char* kCutUnused = "CUT_SPECIFY_PAGE_UNUSED.note";
constexpr const char* kCutUsed = "CUT_SPECIFY_PAGE_USED.note";
constexpr const char* kTempSpecify = "TEMP_SPECIFY_PAGE_USED.note";
// The full path of a clipboard file.
std::string specifyFile(const char* name);

// Largest clipboard file read (one page of four layers and its strokes fits
// many times over).
constexpr int64_t kSpecifyFileLimit = int64_t{256} << 20;
// Whether the clipboard file may be read: a regular file (not a link) of at
// most kSpecifyFileLimit bytes that is a sound note file. Logs the refusal.
bool usableSpecifyFile(const std::string& path);

}  // namespace qvjni
