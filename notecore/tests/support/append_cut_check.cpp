/*
 * Compares the file left by a cut append with its old bytes, then lets the index loader decide
 * whether the page read is expected to succeed or fail.
 */
#include "support/append_cut_check.h"

#include <gtest/gtest.h>

#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"

namespace notetest {

bool appendCutReadable(const std::string& path, const std::string& oldBytes, const CutPoint& cut, int page,
                       int width, int height) {
  const std::string now = fileBytes(path);
  EXPECT_GE(now.size(), oldBytes.size()) << "cut at op " << cut.op;
  // A file shorter than the old bytes compares unequal here too, without throwing, since the start
  // position is 0.
  EXPECT_EQ(now.compare(0, oldBytes.size(), oldBytes), 0) << "cut at op " << cut.op;
  Fileindex index;
  if (QvfileLoad().load_fileindex(path, index) != 0) {
    EXPECT_NE(readPage(path, page, width, height).code, 0) << "cut at op " << cut.op;
    return false;
  }
  EXPECT_EQ(readPage(path, page, width, height).code, 0) << "cut at op " << cut.op << " byte " << cut.bytes;
  return true;
}

}  // namespace notetest
