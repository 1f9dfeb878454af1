// File-level queries: the change counter, the PDF template list, the
// highlight block and the members of the file module.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_load.h"
#include "support/note_reader_fixture.h"

using notetest::le32;
using notetest::NoteFileBuilder;
using testsupport::FileLogCapture;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;
using Entries = std::vector<std::pair<std::string, int64_t>>;

class QueryTest : public notetest::ReaderTest {
 protected:
  // A note whose index holds FILE_FEATURE (from `fileItems`, when not empty)
  // and the extra entries; `blocks` are appended first and their sites are
  // handed to `extra` by position.
  std::string note(const Items& fileItems, const Entries& extra, const std::string& name = "q.note") {
    NoteFileBuilder b;
    // FILE_FEATURE is added after the extra entries, and its module is written before the index
    // that names it. With no file items the entry is left out altogether.
    Entries entries = extra;
    if (!fileItems.empty()) entries.emplace_back("FILE_FEATURE", b.module(fileItems));
    b.tail(b.index(entries));
    return make(name, b);
  }
};

}  // namespace

// The number in the DIRTY entry is the counter itself, not the site of a block: 17 in the index is
// 17 returned. DIRTYX does not match, and 0 is also the answer for a file that cannot be opened.
TEST_F(QueryTest, DirtyCounter) {
  EXPECT_EQ(QvfileLoad().get_file_dirtypages(note({{"FILE_TYPE", "NOTE"}}, {{"DIRTY", 17}})), 17);
  EXPECT_EQ(QvfileLoad().get_file_dirtypages(note({{"FILE_TYPE", "NOTE"}}, {{"DIRTYX", 4}})), 0);
  EXPECT_EQ(QvfileLoad().get_file_dirtypages(dir_.file("missing.note")), 0);
}

// Leading blanks are skipped and the text ends at the next blank or zero byte, so "a b,c" gives
// just a. A comma at the end adds no name, while two commas in a row keep an empty name between
// them.
TEST_F(QueryTest, PdfStyleListTakesTheFirstWordCutAtCommas) {
  struct Case {
    std::string block;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"a,b,", {"a", "b"}},
      {"a,,b,", {"a", "", "b"}},
      {"a b,c", {"a"}},
      {" \t a.pdf,b.pdf,", {"a.pdf", "b.pdf"}},
      {"a,b", {"a", "b"}},
      {std::string("x,y,\0z,", 7), {"x", "y"}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    NoteFileBuilder b;
    // The length field is taken from the block, so the case with a zero byte stores all 7 bytes
    // and the reader, not the test data, ends the text at y.
    const uint32_t list = b.block(c.block);
    b.tail(b.index({{"PDFSTYLELIST", list}, {"FILE_FEATURE", b.module({{"FILE_TYPE", "NOTE"}})}}));
    EXPECT_EQ(QvfileLoad().get_pdfstyle_list(make("p.note", b)), c.names) << c.block;
  }
}

// Each failure returns the same empty list, so the log line is what shows which step failed:
// opening, finding the entry, reading the length or reading the text.
TEST_F(QueryTest, PdfStyleListFailures) {
  {
    FileLogCapture log;
    EXPECT_TRUE(QvfileLoad().get_pdfstyle_list(dir_.file("missing.note")).empty());
    EXPECT_EQ(log.count("file not exist"), 1);
  }
  {
    FileLogCapture log;
    EXPECT_TRUE(QvfileLoad().get_pdfstyle_list(note({{"FILE_TYPE", "NOTE"}}, {})).empty());
    EXPECT_EQ(log.count("PDFSTYLELIST not exist"), 1);
  }
  struct Case {
    const char* name;
    uint32_t length;          // length field written
    std::string payload;
    const char* line;
  };
  // Read as a signed 32-bit number, 0xFFFFFFF0 is -16, and 0x7FFFFFFF is the largest positive
  // value, 2147483647. Together with 0 and 500 they cover lengths that the payload cannot satisfy.
  const std::vector<Case> cases = {
      {"empty block", 0, "", "read pdfstyle_buff_ptr error-----errno:"},
      {"past the end", 500, "a,b,", "read pdfstyle_buff_ptr error-----errno:"},
      {"negative length", 0xFFFFFFF0u, "a,b,", "read pdfstyle_buff_ptr error-----errno:"},
      {"largest length", 0x7FFFFFFFu, "a,", "read pdfstyle_buff_ptr error-----errno:"},
  };
  for (const Case& c : cases) {
    NoteFileBuilder b;
    // The length field is written as given, whatever the payload size; block() could not produce
    // these cases.
    const uint32_t list = b.blockWithLength(c.length, c.payload);
    b.tail(b.index({{"PDFSTYLELIST", list}}));
    FileLogCapture log;
    EXPECT_TRUE(QvfileLoad().get_pdfstyle_list(make("f.note", b)).empty()) << c.name;
    EXPECT_EQ(log.count(c.line), 1) << c.name;
  }
  {
    // A site that leaves no room for the length field.
    NoteFileBuilder b;
    // The site 1048576 lies far past the end of this small note, so already the length cannot be
    // read, and the log names pdfstyle_len instead of the buffer.
    const uint32_t index = b.index({{"PDFSTYLELIST", 1 << 20}});
    b.tail(index);
    FileLogCapture log;
    EXPECT_TRUE(QvfileLoad().get_pdfstyle_list(make("s.note", b)).empty());
    EXPECT_EQ(log.count("read pdfstyle_len error-----errno:"), 1);
  }
}

// HIGHLIGHTINFO in the file module holds the site of a block, and the block holds base64 text. The
// query follows the site and returns the decoded bytes.
TEST_F(QueryTest, HighlightInfoIsTheDecodedBlock) {
  NoteFileBuilder b;
  // The bytes 0x01 and 0xff are not plain text, so the check covers binary content and not just
  // readable characters.
  const std::string text = std::string("highlight \x01\xff bytes", 17);
  const uint32_t block = b.block(base64().encode(text));
  const uint32_t file = b.module({{"FILE_TYPE", "NOTE"}, {"HIGHLIGHTINFO", std::to_string(block)}});
  b.tail(b.index({{"FILE_FEATURE", file}}));
  EXPECT_EQ(QvfileLoad().get_highlight_info(make("h.note", b)), text);
}

// A site of 0 or below means there is no highlight block and gives none without an error line. The
// other cases return the same none but log the step that failed.
TEST_F(QueryTest, HighlightInfoFailures) {
  {
    FileLogCapture log;
    EXPECT_EQ(QvfileLoad().get_highlight_info(note({{"HIGHLIGHTINFO", "0"}}, {})), "none");
    EXPECT_EQ(QvfileLoad().get_highlight_info(note({{"HIGHLIGHTINFO", "-40"}}, {})), "none");
    EXPECT_EQ(notetest::errorLines(log), 0);
  }
  {
    FileLogCapture log;
    EXPECT_EQ(QvfileLoad().get_highlight_info(dir_.file("missing.note")), "none");
    EXPECT_EQ(log.count("load_filefeature error"), 1);
  }
  struct Case {
    const char* name;
    int64_t siteFromEnd;  // > 0: site = file size - siteFromEnd; else the block's site
    uint32_t length;
    std::string payload;
    const char* line;
  };
  // The first case leaves 3 bytes after the site, too few for the four-byte length field. In the
  // last, 0x80000000 read as a signed 32-bit number is -2147483648.
  const std::vector<Case> cases = {
      {"within 4 bytes of the end", 3, 0, "", "highlightinfo site error"},
      {"empty block", 0, 0, "", "read highlightinfo error"},
      {"past the end", 0, 400, "aGk=", "read highlightinfo error"},
      {"negative length", 0, 0x80000000u, "aGk=", "read highlightinfo error"},
  };
  for (const Case& c : cases) {
    // The file module is written last so that its HIGHLIGHTINFO can name a
    // site relative to the end of the file: index, module and tail lengths
    // are known once the site text is fixed at 6 digits.
    NoteFileBuilder b;
    const uint32_t block = b.blockWithLength(c.length, c.payload);
    std::string siteText = std::to_string(block);
    if (c.siteFromEnd > 0) {
      // The copy is finished with a six-digit placeholder to learn the final size. The real file
      // then has the same size because its site text is just as long: for a size of 500 the site
      // would be 497, written as 000497.
      NoteFileBuilder probe = b;
      const uint32_t file = probe.module({{"HIGHLIGHTINFO", "000000"}});
      probe.tail(probe.index({{"FILE_FEATURE", file}}));
      siteText = std::to_string(probe.size() - c.siteFromEnd);
      // Padding keeps the module length equal to that of the probe. It relies on a site of at most
      // six digits; a longer one would make the unsigned subtraction wrap.
      siteText = std::string(6 - siteText.size(), '0') + siteText;
    }
    const uint32_t file = b.module({{"HIGHLIGHTINFO", siteText}});
    b.tail(b.index({{"FILE_FEATURE", file}}));
    FileLogCapture log;
    EXPECT_EQ(QvfileLoad().get_highlight_info(make("f.note", b)), "none") << c.name;
    EXPECT_EQ(log.count(c.line), 1) << c.name;
  }
}

// Each getter is checked in three states: key stored, key missing, and file missing. The fallback
// can differ between the last two, as the final page shows with 0 for a missing key and 1 for a
// missing file.
TEST_F(QueryTest, FileModuleMembers) {
  const std::string full = note({{"FINALOPERATION_PAGE", "12"},
                                 {"FILE_PARSE_TYPE", "3"},
                                 {"APP_VERTION", "77"},
                                 {"FILE_RECOGN_TYPE", "-1"},
                                 {"FILE_RECOGN_LANGUAGE", "zh_CN"},
                                 {"PDFSTYLE", "grid.pdf"}},
                                {}, "full.note");
  const std::string bare = note({{"FILE_TYPE", "MARK"}}, {}, "bare.note");
  const std::string missing = dir_.file("missing.note");
  QvfileLoad loader;

  EXPECT_EQ(loader.get_final_operate_pagenum(full), 12);
  EXPECT_EQ(loader.get_mark_file_parse_type(full), 3);
  EXPECT_EQ(loader.get_app_file_version(full), 77);
  // The stored value -1 equals the result for a file that cannot be loaded, so the return value
  // alone does not separate the two.
  EXPECT_EQ(loader.get_file_recogn_type(full), -1);
  EXPECT_EQ(loader.get_file_recogn_language(full), "zh_CN");
  EXPECT_EQ(loader.get_final_pdfstyle(full), "grid.pdf");

  EXPECT_EQ(loader.get_final_operate_pagenum(bare), 0);
  EXPECT_EQ(loader.get_mark_file_parse_type(bare), 0);
  EXPECT_EQ(loader.get_app_file_version(bare), 0);
  EXPECT_EQ(loader.get_file_recogn_type(bare), 0);
  EXPECT_EQ(loader.get_file_recogn_language(bare), "none");
  EXPECT_EQ(loader.get_final_pdfstyle(bare), "none");

  FileLogCapture log;
  EXPECT_EQ(loader.get_final_operate_pagenum(missing), 1);
  EXPECT_EQ(loader.get_final_pdfstyle(missing), "none");
  // Taken before the calls below add their lines: the two getters above do not log a
  // load_filefeature line when the load fails.
  EXPECT_EQ(log.count("load_filefeature"), 0);
  EXPECT_EQ(loader.get_mark_file_parse_type(missing), 0);
  EXPECT_EQ(loader.get_file_recogn_type(missing), -1);
  EXPECT_EQ(loader.get_file_recogn_language(missing), "none");
  EXPECT_EQ(log.count("load_filefeature failed"), 3);
  EXPECT_EQ(loader.get_app_file_version(missing), 0);
  // This getter ends its line with error where the three before it write failed, so the two counts
  // do not overlap.
  EXPECT_EQ(log.count("load_filefeature error"), 1);
}
