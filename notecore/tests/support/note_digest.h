// What a note or mark file holds, independent of where it lies: every live
// module reached from the current index (pages, file module, keywords,
// titles, links, cover, PDF style list) with the data blocks its sites name
// followed, each as the MD5 of its content. Two files that hold the same
// note give the same digest however their blocks are laid out.
#pragma once

#include <string>
#include <vector>

namespace notetest {

// Sorted "entry:md5" lines; empty when the index cannot be read. Keys of
// keywords, titles and links count by kind only (a rewrite rebuilds them);
// page keys keep their numbers.
std::vector<std::string> noteDigest(const std::string& path);

// The MD5 of the file's bytes as they lie, with the text of every PAGEID
// value (made of the clock and random letters) replaced by '*' of the same
// length: two runs of the same change give the same digest. Empty when the
// file cannot be read.
std::string fileDigestWithoutPageIds(const std::string& path);

}  // namespace notetest
