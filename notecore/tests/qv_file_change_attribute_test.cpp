// Page and file attribute changes: each setter's round trip, the unchanged
// case that appends nothing, refused arguments, failures reported and cut
// back.
#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"

using namespace notetest;
using testsupport::FileLogCapture;

namespace {

class AttributeTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    FixtureOptions o;
    o.pages = 2;
    path_ = dir_.file("a.note");
    old_ = buildFixtureNote(path_, o);
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    DurableWriteTest::TearDown();
  }
  Pagefeature page(int n) {
    Pagefeature pf;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    EXPECT_EQ(QvfileLoad().load_pagefeature(path_, pf, n, flags), 0);
    return pf;
  }
  Filefeature file() {
    Filefeature ff;
    EXPECT_EQ(QvfileLoad().load_filefeature(path_, ff), 0);
    return ff;
  }
  void expectAppendedTo(const std::string& before) {
    const std::string now = fileBytes(path_);
    ASSERT_GT(now.size(), before.size());
    EXPECT_EQ(now.compare(0, before.size(), before), 0);
    EXPECT_TRUE(verify_file_useful(path_, false));
  }
  std::string path_;
  std::string old_;
};

// Each setter: a new value is appended and read back, the same value again
// appends nothing and still succeeds.
TEST_F(AttributeTest, SettersRoundTripAndSkipUnchangedValues) {
  QvfileChange c;
  struct Case {
    const char* name;
    std::function<bool()> set;
    std::function<bool()> stored;
    const char* sameLog;
  };
  const std::vector<Case> cases = {
      {"recogn status", [&] { return c.set_page_recogn_status(path_, 2, 3); },
       [&] { return page(2).RECOGNSTATUS == 3; }, "same recognStatus, return true directly"},
      {"recogn type", [&] { return c.set_page_recogn_type(path_, 2, 4); }, [&] { return page(2).RECOGNTYPE == 4; },
       "same recognType, return true directly"},
      {"recogn file status", [&] { return c.set_page_recogn_file_status(path_, 1, 1); },
       [&] { return page(1).RECOGNFILESTATUS == 1; }, "same recogn_file_status, return true directly"},
      {"recogn language", [&] { return c.set_page_recogn_language(path_, 1, "de"); },
       [&] { return page(1).RECOGNLANGUAGE == "de"; }, "same recogn_language, return true directly"},
      {"final page", [&] { return c.set_final_operate_page(path_, 2) != -1; },
       [&] { return file().FINALOPERATION_PAGE == 2; }, "same final page, return true directly"},
      {"pdf style", [&] { return c.set_final_pdfstyle(path_, "pdf_b", "abc") != -1; },
       [&] { return file().PDFSTYLE == "pdf_b" && file().PDFSTYLEMD5 == "abc"; },
       "same final pdf style, return true directly"},
      {"style usage", [&] { return c.set_style_usage_type(path_, 2) != -1; },
       [&] { return file().STYLEUSAGETYPE == 2; }, "same final style usage type, return true directly"},
      {"file recogn type", [&] { return c.set_file_recogn_type(path_, 1); },
       [&] { return file().FILE_RECOGN_TYPE == 1; }, "same file recogn type, return true directly"},
      {"file recogn language", [&] { return c.set_file_recogn_language(path_, "fr"); },
       [&] { return file().FILE_RECOGN_LANGUAGE == "fr"; }, "same file recogn language, return true directly"},
      {"machine type", [&] { return c.set_machine_type(path_, 5); },
       [&] { return file().APPLY_EQUIPMENT == "T7"; }, "same machine type, return true directly"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string before = fileBytes(path_);
    ASSERT_TRUE(underFileLock(path_, k.set));
    expectAppendedTo(before);
    EXPECT_TRUE(k.stored());
    const std::string after = fileBytes(path_);
    FileLogCapture log;
    EXPECT_TRUE(k.set());
    EXPECT_TRUE(log.contains(k.sameLog));
    EXPECT_EQ(fileBytes(path_), after);
  }
  // The other page keeps its values and strokes; every module stays reachable.
  EXPECT_EQ(readPage(path_, 1, 1404, 1872).strokes.size(), 12u);
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path_, index), 0);
  EXPECT_EQ(index.fetch_modulesiis_totalnum("KEYWORD_"), 2);
}

TEST_F(AttributeTest, IntSettersReportUnchangedAsOne) {
  QvfileChange c;
  EXPECT_EQ(c.set_final_operate_page(path_, 1), 1);
  EXPECT_EQ(c.set_final_operate_page(path_, 2), 0);
  EXPECT_EQ(c.set_style_usage_type(path_, 0), 1);
  EXPECT_EQ(c.set_final_pdfstyle(path_, "none", "0"), 1);
}

TEST_F(AttributeTest, AlwaysWrittenSetters) {
  QvfileChange c;
  // The stored application version is written again.
  std::string before = fileBytes(path_);
  EXPECT_TRUE(c.set_app_file_version(path_, 3));
  expectAppendedTo(before);
  // A page style: empty MD5 becomes "0", external links cleared, file usage
  // type rewritten even when unchanged.
  before = fileBytes(path_);
  EXPECT_TRUE(c.set_page_style(path_, 1, "style_b", "", 0));
  expectAppendedTo(before);
  const Pagefeature p = page(1);
  EXPECT_EQ(p.PAGESTYLE, "style_b");
  EXPECT_EQ(p.PAGESTYLEMD5, "0");
  EXPECT_EQ(p.EXTERNALLINKINFO, 0);
  EXPECT_EQ(p.TOTALPATH, page(1).TOTALPATH);
  EXPECT_EQ(readPage(path_, 1, 1404, 1872).strokes.size(), 12u);
  // Machine type outside 2..5 stores "NULL", which is never equal to the
  // reported name: written every time.
  before = fileBytes(path_);
  EXPECT_TRUE(c.set_machine_type(path_, 7));
  EXPECT_EQ(file().APPLY_EQUIPMENT, "NULL");
  const std::string once = fileBytes(path_);
  EXPECT_TRUE(c.set_machine_type(path_, 7));
  EXPECT_GT(fileBytes(path_).size(), once.size());
}

TEST_F(AttributeTest, RefusedArgumentsReadNothing) {
  QvfileChange c;
  FileLogCapture log;
  EXPECT_FALSE(c.set_page_style(path_, 1, "s", "m", 3));
  EXPECT_TRUE(log.contains("style_usage_type error"));
  EXPECT_EQ(c.set_final_operate_page(path_, 0), -1);
  EXPECT_TRUE(log.contains("illegal para page_num:0"));
  EXPECT_EQ(c.set_final_pdfstyle(path_, "", "m"), -1);
  EXPECT_FALSE(c.set_app_file_version(path_, -1));
  EXPECT_FALSE(c.set_file_recogn_type(path_, 2));
  EXPECT_TRUE(log.contains("illegal para recogn_type:2"));
  for (int p : {0, -1, 3}) EXPECT_FALSE(c.set_page_recogn_status(path_, p, 9));
  EXPECT_FALSE(c.set_page_recogn_status(dir_.file("missing"), 1, 9));
  EXPECT_EQ(fileBytes(path_), old_);
}

TEST_F(AttributeTest, UpdateWithoutPageEntryKeepsTheIndex) {
  Pagefeature pf = page(1);
  pf.RECOGNSTATUS = 8;
  EXPECT_EQ(QvfileChange().update_pagefeature(path_, pf, 9), 0);
  expectAppendedTo(old_);
  EXPECT_EQ(page(1).RECOGNSTATUS, 0);
  // The second form works on a copy of the caller's index.
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path_, index), 0);
  const auto entries = index.m_fileindex_modulesiis;
  EXPECT_EQ(QvfileChange().update_pagefeature(path_, pf, index, 1), 0);
  EXPECT_EQ(page(1).RECOGNSTATUS, 8);
  EXPECT_EQ(index.m_fileindex_modulesiis.size(), entries.size());
  EXPECT_EQ(index.m_fileindex_modulesiis[0].site, entries[0].site);
}

// A change that does not reach the file never reports success: the file is
// cut back and the setter fails.
TEST_F(AttributeTest, FailedAppendsReportFailureAndCutBack) {
  QvfileChange c;
  for (int nth : {0, 1, 2, 3}) {
    SCOPED_TRACE(nth);
    failOneOperation(QvIoOp::Write, nth);
    EXPECT_FALSE(c.set_page_recogn_status(path_, 1, 5));
    failOneOperation(QvIoOp::Write, nth);
    EXPECT_EQ(c.set_final_operate_page(path_, 2), -1);
    failOneOperation(QvIoOp::Write, nth);
    EXPECT_FALSE(c.set_file_recogn_language(path_, "x"));
    qv_set_io_seam(nullptr);
    EXPECT_EQ(fileBytes(path_), old_);
  }
  // The page style: when the file module fails the page module goes too.
  failOneOperation(QvIoOp::Sync, 1);
  EXPECT_FALSE(c.set_page_style(path_, 1, "style_b", "m", 1));
  qv_set_io_seam(nullptr);
  EXPECT_EQ(fileBytes(path_), old_);
  failOneOperation(QvIoOp::Sync, 0);
  EXPECT_FALSE(c.set_page_recogn_status(path_, 1, 5));
  qv_set_io_seam(nullptr);
  EXPECT_EQ(fileBytes(path_), old_);
  // A file whose end is not a tail takes no file-module change either.
  std::string cut = old_ + "garbage!";
  writeBytes(path_, cut);
  Filefeature ff;
  EXPECT_EQ(c.change_filefeature(path_, ff), 14);
  EXPECT_EQ(fileBytes(path_), cut);
}

}  // namespace

namespace {

// A file the process may not write: the open for update fails (1) and the
// setter reports failure with the file unchanged. Root ignores mode bits, so
// there the file is made immutable instead (skipped where that is refused).
TEST_F(AttributeTest, ReadOnlyFileIsRefused) {
  chmod(path_.c_str(), 0444);
  bool immutable = false;
  if (access(path_.c_str(), W_OK) == 0) {
    immutable = std::system(("chattr +i '" + path_ + "' 2>/dev/null").c_str()) == 0;
  }
  // Writable again however the test ends, so that the folder can go.
  struct Thaw {
    std::string path;
    bool immutable;
    ~Thaw() {
      if (immutable) (void)std::system(("chattr -i '" + path + "'").c_str());
      chmod(path.c_str(), 0644);
    }
  } thaw{path_, immutable};
  if (access(path_.c_str(), W_OK) == 0 && !immutable) GTEST_SKIP() << "cannot make the file read-only here";
  QvfileChange c;
  FileLogCapture log;
  EXPECT_FALSE(c.set_page_recogn_status(path_, 1, 5));
  EXPECT_TRUE(log.contains("file open failed-----errno:"));
  Filefeature ff;
  ASSERT_EQ(QvfileLoad().load_filefeature(path_, ff), 0);
  EXPECT_EQ(c.change_filefeature(path_, ff), 1);
  QvCommon common;
  EXPECT_EQ(c.remove_layer_of_page(&common, path_, 1, "LAYER1"), 1);
  EXPECT_EQ(fileBytes(path_), old_);
}

}  // namespace
