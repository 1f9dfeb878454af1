// What the reader makes of damaged files: a last save cut short, and an
// index that names blocks the file does not hold.
#include <dirent.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "support/note_reader_fixture.h"

using notetest::le32;
using notetest::NoteFileBuilder;
using testsupport::FileLogCapture;

namespace {

// A sound save of two pages, then a second save that added page 3, wrote
// its index and was cut `cut` bytes before the end of its tail.
std::string tornSave(const std::string& version, bool tagged, size_t cut) {
  NoteFileBuilder b("note", version);
  const uint32_t file = b.module({{"FILE_TYPE", "NOTE"}, {"FINALOPERATION_PAGE", "2"}});
  const uint32_t p1 = b.module({{"PAGEID", "A"}});
  const uint32_t p2 = b.module({{"PAGEID", "B"}});
  const uint32_t first = b.index({{"FILE_FEATURE", file}, {"PAGE1", p1}, {"PAGE2", p2}});
  tagged ? b.tail(first) : notetest::oldTail(b, first);
  const uint32_t p3 = b.module({{"PAGEID", "C"}});
  const uint32_t second = b.index({{"FILE_FEATURE", file}, {"PAGE1", p1}, {"PAGE2", p2}, {"PAGE3", p3}});
  tagged ? b.tail(second) : notetest::oldTail(b, second);
  std::string bytes = b.bytes();
  bytes.resize(bytes.size() - cut);
  return bytes;
}

class DamageTest : public notetest::ReaderTest {};

}  // namespace

TEST_F(DamageTest, SoundTwoSaveFileReadsTheSecondIndex) {
  const std::string path = make("s.note", tornSave("QV_FILE_VER_20260016", true, 0));
  EXPECT_EQ(QvfileLoad().get_file_pages_num(path), 3);
  EXPECT_EQ(QvfileLoad().get_pagenum_by_pageid(path, "C", 1), 3);
}

TEST_F(DamageTest, LastSaveCutShort) {
  struct Case {
    std::string version;
    bool tagged;
    size_t cut;
    int indexCode;    // load_fileindex
    int oneOpenCode;  // load_fileindex_filefeature_pagefeature
  };
  const std::vector<Case> cases = {
      // The tag is gone or cut: current files are refused at the tag.
      {"QV_FILE_VER_20260016", true, 2, 3, 3},
      {"QV_FILE_VER_20260016", true, 8, 3, 3},
      // 20230015: the index loader checks the tag; the one-open loaders take
      // the last 4 bytes as the site, which names no index block.
      {"QV_FILE_VER_20230015", true, 6, 3, 17},
      // Older files: the last 4 bytes are no site.
      {"QV_FILE_VER_20220013", false, 2, 17, 17},
      {"QV_FILE_VER_20210010", false, 1, 17, 17},
      // The whole second save lost except part of its index.
      {"QV_FILE_VER_20260016", true, 20, 3, 3},
  };
  for (const Case& c : cases) {
    const std::string path = make("t.note", tornSave(c.version, c.tagged, c.cut));
    QvfileLoad loader;
    Fileindex index;
    EXPECT_EQ(loader.load_fileindex(path, index), c.indexCode) << c.version << " cut " << c.cut;
    Fileindex i2;
    Filefeature f;
    Pagefeature p;
    EXPECT_EQ(loader.load_fileindex_filefeature_pagefeature(path, i2, f, p, 1), c.oneOpenCode)
        << c.version << " cut " << c.cut;
    EXPECT_EQ(loader.get_file_pages_num(path), -1);
    EXPECT_TRUE(loader.get_file_pages(path).empty());
    EXPECT_EQ(loader.get_pagenum_by_pageid(path, "A", 1), 0);
    EXPECT_EQ(loader.get_final_operate_pagenum(path), 1);
    EXPECT_EQ(loader.get_page_layerseq(path, 1), "nolayer");
  }
}

TEST_F(DamageTest, IndexNamesMissingBlocks) {
  NoteFileBuilder b;
  const uint32_t p1 = b.module({{"PAGEID", "A"}, {"LAYERSEQ", "MAINLAYER"}});
  const uint32_t p3 = b.module({{"PAGEID", "C"}});
  const uint32_t index = b.index({{"FILE_FEATURE", 900000},
                                  {"PAGE1", p1},
                                  {"PAGE2", 0x7FFFFFF0},
                                  {"PAGE3", p3},
                                  {"PAGE4", -12},
                                  {"PDFSTYLELIST", 800000}});
  b.tail(index);
  const std::string path = make("m.note", b);
  QvfileLoad loader;

  Filefeature f;
  EXPECT_EQ(loader.load_filefeature(path, f), 17);
  EXPECT_EQ(loader.get_final_operate_pagenum(path), 1);
  EXPECT_EQ(loader.get_file_recogn_type(path), -1);
  EXPECT_EQ(loader.get_highlight_info(path), "none");
  EXPECT_TRUE(loader.get_pdfstyle_list(path).empty());

  PagefeatureReadFlag flags;
  flags.set_all(true);
  for (int page : {2, 4}) {
    FileLogCapture log;
    Pagefeature p;
    EXPECT_EQ(loader.load_pagefeature(path, p, page, flags), page == 4 ? 6 : 17) << page;
    EXPECT_EQ(loader.get_page_layerseq(path, page), "nolayer");
    EXPECT_EQ(loader.get_page_orientation(path, page), -1);
  }
  EXPECT_EQ(loader.get_page_layerseq(path, 1), "MAINLAYER");
  EXPECT_EQ(loader.get_file_pages(path), (std::vector<int>{1, 2, 3, 4}));

  // The search from the top meets page 4 (site below 1: absent) and stops.
  {
    FileLogCapture log;
    EXPECT_EQ(loader.get_pagenum_by_pageid(path, "C", 0), 0);
    EXPECT_EQ(log.count("load_pagefeature error 4"), 1);
  }
  EXPECT_EQ(loader.get_pagenum_by_pageid(path, "C", 3), 3);  // the start page still matches

  Fileindex i;
  Filefeature f2;
  Pagefeature p;
  EXPECT_EQ(loader.load_fileindex_filefeature_pagefeature(path, i, f2, p, 1), 17);
  Fileindex i3;
  Pagefeature p3page;
  EXPECT_EQ(loader.load_fileindex_pagefeature(path, i3, p3page, 3), 0);
  EXPECT_EQ(p3page.PAGEID, "C");
  Fileindex i4;
  Pagefeature p2page;
  EXPECT_EQ(loader.load_fileindex_pagefeature(path, i4, p2page, 2), 17);
}

namespace {

int openDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

}  // namespace

// Every path, failing or not, closes the streams it opened.
TEST_F(DamageTest, NoStreamIsLeftOpen) {
  const std::vector<std::string> paths = {
      make("a.note", tornSave("QV_FILE_VER_20260016", true, 0)),
      make("b.note", tornSave("QV_FILE_VER_20260016", true, 3)),
      make("c.note", tornSave("QV_FILE_VER_20220013", false, 1)),
      make("d.note", std::string("note")),
      dir_.file("missing.note"),
  };
  const int before = openDescriptors();
  QvfileLoad loader;
  QvCommon common;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& path : paths) {
      Fileindex i;
      Filefeature f;
      Pagefeature p;
      std::string header;
      loader.load_fileindex(path, i);
      loader.get_fileheader(path, header);
      loader.load_fileindex_filefeature(path, i, f);
      loader.load_fileindex_filefeature_pagefeature(path, i, f, p, 2);
      loader.load_fileindex_filefeature_pagefeature(path, i, f, p, 9);
      loader.load_filefeature(path, f);
      loader.get_pagenum_by_pageid(path, "C", 0);
      loader.get_pagenum_by_pageid_with_stopflag(&common, path, "zz", 0);
      loader.get_pdfstyle_list(path);
      loader.get_highlight_info(path);
      loader.get_page_orientation(path, 3);
    }
  }
  EXPECT_EQ(openDescriptors(), before);
}

// A FIFO or a device at a note's path is refused at once: opening a FIFO for
// reading would wait for a writer for ever, and a device may never end.
TEST_F(DamageTest, FifoAndDevicePathsAreRefusedWithoutBlocking) {
  const std::string fifo = dir_.file("pipe.note");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    Fileindex index;
    EXPECT_NE(QvfileLoad().load_fileindex(path, index), 0);
    EXPECT_LE(QvfileLoad().get_file_pages_num(path), 0);
    std::vector<TrailContainer> trails;
    EXPECT_NE(QvfileLoad().get_page_trails(trails, path, 1), 0);
    EXPECT_TRUE(trails.empty());
  }
}
