// Opening a note file: the current index through the tail, the version and
// tail rules, and the header reader.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "support/note_reader_fixture.h"

using notetest::le32;
using notetest::NoteFileBuilder;
using notetest::oldTail;
using testsupport::FileLogCapture;

namespace {

using Entries = std::vector<std::pair<std::string, int64_t>>;

// Keeps the order in which the reader stored the entries, so a comparison with the written list
// also checks order. Sites are compared as signed 32-bit values.
Entries entriesOf(const Fileindex& index) {
  Entries out;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) out.emplace_back(e.key, static_cast<int32_t>(e.site));
  return out;
}

// A file of `version` with a file module and two pages, its entries written
// out of sorted order; the tail has the tag when `tagged`.
NoteFileBuilder smallFile(const std::string& version, bool tagged, Entries* written = nullptr,
                          const std::string& tag = "note") {
  NoteFileBuilder b(tag, version);
  const uint32_t file = b.module({{"FILE_TYPE", "NOTE"}});
  const uint32_t p1 = b.module({{"PAGEID", "P1"}});
  const uint32_t p2 = b.module({{"PAGEID", "P2"}});
  // PAGE2 stands before PAGE1, so a reader that sorted its entries would fail the comparison.
  // DIRTY carries the plain number 3 rather than the site of a block written here, and must come
  // back unchanged.
  const Entries entries = {{"PAGE2", p2}, {"FILE_FEATURE", file}, {"PAGE1", p1}, {"DIRTY", 3}};
  const uint32_t index = b.index(entries);
  if (tagged) {
    b.tail(index);
  } else {
    oldTail(b, index);
  }
  // The sites depend on the length of all that was written before them, so the caller takes them
  // from here instead of working them out.
  if (written != nullptr) *written = entries;
  return b;
}

class LoadIndexTest : public notetest::ReaderTest {};

}  // namespace

TEST_F(LoadIndexTest, LoadsTheEntriesOfTheCurrentIndexInBlockOrder) {
  Entries written;
  const std::string path = make("a.note", smallFile("QV_FILE_VER_20260016", true, &written));
  Fileindex index;
  EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  EXPECT_EQ(entriesOf(index), written);
}

TEST_F(LoadIndexTest, EveryAcceptedVersionLoadsWithItsTailForm) {
  // Pins the size of the list, so adding or dropping a version fails here until the number is
  // changed too.
  ASSERT_EQ(QVFILE_HISTORY_VERSIONS.size(), 16u);
  for (const std::string& version : QVFILE_HISTORY_VERSIONS) {
    // With the same prefix and eight digits, text order equals number order: 20230014 sorts below
    // and gets the old tail, 20230015 and later get the tagged one.
    const bool tagged = version >= "QV_FILE_VER_20230015";
    Entries written;
    const std::string path = make("v" + version + ".note", smallFile(version, tagged, &written));
    Fileindex index;
    EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 0) << version;
    EXPECT_EQ(entriesOf(index), written) << version;
  }
}

TEST_F(LoadIndexTest, VersionsOutsideTheListAreRefusedBeforeTheTail) {
  // A different prefix, a number one above 20260016, a number not in the list, and an accepted
  // version in lower case, which shows that the match is exact in case.
  const std::vector<std::string> versions = {"QV_FILE_RSR_20190529", "QV_FILE_VER_20260017", "QV_FILE_VER_20200000",
                                             "qv_file_ver_20260016"};
  for (const std::string& version : versions) {
    // The answer has to be the same with either tail form, since the version is refused first.
    for (bool tagged : {false, true}) {
      FileLogCapture log;
      const std::string path = make("x.note", smallFile(version, tagged));
      Fileindex index;
      EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 17) << version;
      EXPECT_EQ(log.count("not q series file"), 1) << version;
      // Had the reader gone on to the tail or the index block, one of these two messages could
      // appear beside the version error.
      EXPECT_FALSE(log.contains("file tail str error"));
      EXPECT_FALSE(log.contains("get_fileindex_modulesiis error"));
    }
  }
}

TEST_F(LoadIndexTest, TailTagRuleFollowsTheVersion) {
  struct Case {
    std::string version;
    std::string tagBytes;  // the 4 bytes at end - 8
    int expected;
  };
  // Below 20230015 the four bytes may hold anything, even zeros. From 20230015 on they must equal
  // "tail" exactly, so a change of case, one wrong letter or a zero byte gives 3.
  const std::vector<Case> cases = {
      {"QV_FILE_VER_20220013", "xxxx", 0},  // no tag before 20230015: not looked at
      {"QV_FILE_VER_20200001", "tail", 0},
      {"QV_FILE_VER_20230014", std::string(4, '\0'), 0},
      {"QV_FILE_VER_20230015", "tall", 3},
      {"QV_FILE_VER_20230015", "TAIL", 3},
      {"QV_FILE_VER_20260016", "tai", 3},
      {"QV_FILE_VER_20260016", std::string("ta\0l", 4), 3},
      {"QV_FILE_VER_20260016", "tail", 0},
  };
  for (const Case& c : cases) {
    NoteFileBuilder b("note", c.version);
    const uint32_t file = b.module({{"FILE_TYPE", "NOTE"}});
    const uint32_t index = b.index({{"FILE_FEATURE", file}});
    // The tail is put together by hand: four tag bytes, then the four-byte site. "tai" is filled
    // up to "tai!", because with three bytes the window at end - 8 would begin one byte too early,
    // inside the index block.
    b.raw(c.tagBytes.size() == 3 ? c.tagBytes + "!" : c.tagBytes);
    b.raw(le32(index));
    FileLogCapture log;
    Fileindex fileindex;
    const std::string path = make("t.note", b);
    EXPECT_EQ(QvfileLoad().load_fileindex(path, fileindex), c.expected) << c.version << " " << c.tagBytes;
    // Compares both ways: the message must appear when 3 is expected and must be absent when the
    // load succeeds.
    EXPECT_EQ(log.contains("file tail str error"), c.expected == 3) << c.version;
    if (c.expected == 0) {
      EXPECT_EQ(entriesOf(fileindex), (Entries{{"FILE_FEATURE", file}}));
    }
  }
}

TEST_F(LoadIndexTest, ZeroByteInsideTheVersionShortensIt) {
  std::string version = "QV_FILE_VER_20260016";
  // Position 15 is the fourth digit, so the text before the zero byte is "QV_FILE_VER_202", which
  // is not an accepted version, although the string still has 20 characters.
  version[15] = '\0';
  FileLogCapture log;
  const std::string path = make("z.note", smallFile(version, true));
  Fileindex index;
  EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 17);
  EXPECT_TRUE(log.contains("not q series file"));
}

TEST_F(LoadIndexTest, TypeTagIsNotExamined) {
  Entries written;
  // "abcd" replaces the usual "note" in the first four bytes; the load still succeeds with the
  // same entries.
  const std::string path = make("tag.note", smallFile("QV_FILE_VER_20260016", true, &written, "abcd"));
  Fileindex index;
  EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  EXPECT_EQ(entriesOf(index), written);
}

// Each save appends a new index and tail and leaves the older ones in the file. The result must
// equal the third index alone: a merge of all three would list FILE_FEATURE three times.
TEST_F(LoadIndexTest, LastIndexWrittenWins) {
  NoteFileBuilder b;
  const uint32_t file = b.module({{"FILE_TYPE", "NOTE"}});
  const uint32_t first = b.index({{"FILE_FEATURE", file}});
  b.tail(first);
  const uint32_t page = b.module({{"PAGEID", "P1"}});
  const uint32_t second = b.index({{"FILE_FEATURE", file}, {"PAGE1", page}});
  b.tail(second);
  const uint32_t page2 = b.module({{"PAGEID", "P2"}});
  const uint32_t third = b.index({{"FILE_FEATURE", file}, {"PAGE1", page}, {"PAGE2", page2}});
  b.tail(third);
  const std::string path = make("many.note", b);
  Fileindex index;
  EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  EXPECT_EQ(entriesOf(index), (Entries{{"FILE_FEATURE", file}, {"PAGE1", page}, {"PAGE2", page2}}));
}

TEST_F(LoadIndexTest, BadSitesAndBlocksGive17) {
  struct Case {
    const char* name;
    // -2 is a marker as well: it is replaced below by a site three bytes before the end of the
    // file.
    int64_t site;            // written into the tail; -1 means the real index site
    bool truncateBlock;      // index length field claims more than the file holds
  };
  const std::vector<Case> cases = {{"negative", -5, false}, {"beyond end", 1 << 20, false},
                                   {"within 4 bytes of end", -2, false}, {"block too long", -1, true}};
  for (const Case& c : cases) {
    NoteFileBuilder b;
    const uint32_t file = b.module({{"FILE_TYPE", "NOTE"}});
    const std::string text = "<FILE_FEATURE:" + std::to_string(file) + ">";
    // The length field claims 100 bytes more than the text has, while only the 8-byte tail
    // follows, so the block cannot be read in full.
    const uint32_t index = c.truncateBlock ? b.blockWithLength(static_cast<uint32_t>(text.size()) + 100, text)
                                           : b.block(text);
    // The size the file will have once the tail is added: four tag bytes and four site bytes.
    const uint32_t end = b.size() + 8;
    uint32_t site = index;
    if (c.site == -2) {
      // Leaves three bytes between the site and the end, too few for a four-byte length.
      site = end - 3;
    } else if (c.site != -1) {
      // Keeps the bit pattern of a negative site: -5 is written as 4294967291. The value 1 << 20
      // stays 1048576, far behind the end of this small file.
      site = static_cast<uint32_t>(static_cast<int32_t>(c.site));
    }
    b.tail(site);
    FileLogCapture log;
    Fileindex fileindex;
    EXPECT_EQ(QvfileLoad().load_fileindex(make("bad.note", b), fileindex), 17) << c.name;
    EXPECT_EQ(log.count("get_fileindex_modulesiis error"), 1) << c.name;
  }
}

TEST_F(LoadIndexTest, ShortAndMissingFiles) {
  {
    FileLogCapture log;
    Fileindex index;
    EXPECT_EQ(QvfileLoad().load_fileindex(dir_.file("missing.note"), index), 1);
    EXPECT_TRUE(log.contains("open file failed-----errno:2,errmsg:No such file or directory"));
  }
  {
    FileLogCapture log;
    Fileindex index;
    // These are 20 bytes, 4 of tag and 16 of version, so the version is 4 bytes short. The check
    // stops at "errno:" because a short read at the end of a file need not set errno.
    EXPECT_EQ(QvfileLoad().load_fileindex(make("short.note", std::string("noteQV_FILE_VER_2026")), index), 17);
    EXPECT_TRUE(log.contains("read file version failed-----errno:"));
  }
  {
    // Tag missing: the version bytes are taken from offset 4 and match no version.
    FileLogCapture log;
    Fileindex index;
    // The text has 24 bytes, so the read itself succeeds; what gets compared is
    // "ILE_VER_20260016xxxx".
    EXPECT_EQ(QvfileLoad().load_fileindex(make("nohead.note", std::string("QV_FILE_VER_20260016xxxx")), index), 17);
  }
}

TEST_F(LoadIndexTest, HeaderIsTheFirst24Bytes) {
  const std::string path = make("h.note", smallFile("QV_FILE_VER_20220013", false, nullptr, "mark"));
  // Starts with other text to show that the header replaces the string and is not appended to it.
  std::string header = "old";
  EXPECT_EQ(QvfileLoad().get_fileheader(path, header), 0);
  EXPECT_EQ(header, "markQV_FILE_VER_20220013");

  // The length 20 is needed because the literal holds a zero byte and would otherwise end after
  // "QV_FILE". The returned header does end there, with 11 characters, and the call gives 0
  // although this is no accepted version: the header reader does not check it.
  std::string withZero = "stck" + std::string("QV_FILE\0VER_20260016", 20) + "rest";
  EXPECT_EQ(QvfileLoad().get_fileheader(make("z.note", withZero), header), 0);
  EXPECT_EQ(header, "stckQV_FILE");
}

TEST_F(LoadIndexTest, HeaderFailuresLeaveTheTextAlone) {
  std::string header = "kept";
  {
    FileLogCapture log;
    // 23 bytes, one short of a header. This gives 31, whereas a file that cannot be opened gives
    // 1; in both cases the caller's string keeps its old value.
    EXPECT_EQ(QvfileLoad().get_fileheader(make("s.note", std::string("noteQV_FILE_VER_2026001")), header), 31);
    EXPECT_TRUE(log.contains("read file failed-----errno:"));
    EXPECT_EQ(header, "kept");
  }
  {
    FileLogCapture log;
    EXPECT_EQ(QvfileLoad().get_fileheader(dir_.file("none.note"), header), 1);
    EXPECT_TRUE(log.contains("file open failed"));
    EXPECT_EQ(header, "kept");
  }
}
