// New note, mark and sticker files: what they hold, that the reader opens and
// verifies them, the refusals, templates that cannot be used, and crash cuts
// of a creation (never a file that verifies but is incomplete).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "support/durable_write_fixture.h"
#include "support/index_map.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

// Installed through qv_set_system_sync in SetUp, so creations under test do not flush the whole
// machine's disks.
void noSync() {}


// Every pixel's first channel equals `v`.
bool allEqual(const cv::Mat& m, double v) {
  // A background that was not loaded must count as a failure, not as a picture with no wrong
  // pixel.
  if (m.empty()) return false;
  cv::Mat first;
  // minMaxLoc takes single-channel input only, so one channel is pulled out first. When the lowest
  // and the highest value are both `v`, no pixel can differ from it.
  cv::extractChannel(m, first, 0);
  double lo = 0, hi = 0;
  cv::minMaxLoc(first, &lo, &hi);
  return lo == v && hi == v;
}

// True for folders as well as files, which ExistingPathIsLeftUntouched relies on. Any stat failure
// counts as absent.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Gives a test its own folder with two stored templates and a user picture. Their grays differ
// (200, 120 and 90), so the gray of a page's background tells which source it was taken from.
class FileCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MACHINETYPE = 3;
    qv_set_system_sync(noSync);
    styles_ = dir_.file("styles");
    ASSERT_EQ(mkdir(styles_.c_str(), 0755), 0);
    set_system_style_dir(styles_);
    makeTemplate("style_a", 1404, 1872, 200);
    makeTemplate("style_big", 1920, 2560, 120);
    picture_ = dir_.file("picture.png");
    ASSERT_TRUE(cv::imwrite(picture_, cv::Mat(1872, 1404, CV_8UC1, cv::Scalar(90))));
  }
  // These settings are global and outlive the fixture. Clearing the seam here also covers a test
  // that an ASSERT ended early, and resetting the style folder stops later tests from looking in
  // this temporary one.
  void TearDown() override {
    qv_set_io_seam(nullptr);
    qv_set_system_sync(nullptr);
    set_system_style_dir("/vendor/etc/notestyle/");
  }
  // The template is stored under its bare name without a suffix, because that name is what
  // create_note is given to look it up in the style folder.
  void makeTemplate(const std::string& name, int w, int h, int gray) {
    const std::string png = dir_.file(name + ".png");
    ASSERT_TRUE(cv::imwrite(png, cv::Mat(h, w, CV_8UC1, cv::Scalar(gray))));
    ASSERT_TRUE(generate_styledata_file(png, styles_ + "/" + name, false));
  }
  // The final 1000 is the orientation, which reads back as the page's ORIENTATION item.
  int createNote(const std::string& path, const std::string& style = "style_a", const std::string& md5 = "0",
                 int machine = 3) {
    QvCommon common;
    return QvFileCreate().create_note(&common, path, picture_, machine, style, md5, 1000);
  }

  testsupport::TempDir dir_;
  std::string styles_;
  std::string picture_;
};

TEST_F(FileCreateTest, NewNoteVerifiesAndReadsAsOneBlankPage) {
  // Neither "sub" nor "folder" exists yet, so the creation has to make both.
  const std::string path = dir_.file("sub/folder/a.note");
  ASSERT_EQ(createNote(path), 0);
  EXPECT_TRUE(verify_file_useful(path, true));
  const auto index = indexOf(path);
  // The four entries are exactly those checked below. Their values are byte offsets of modules in
  // the file, except DIRTY, which is a counter.
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index.at("DIRTY"), 0u);
  EXPECT_EQ(index.at("FILE_FEATURE"), 24u);
  ASSERT_EQ(index.count("STYLE_style_a"), 1u);
  ASSERT_EQ(index.count("PAGE1"), 1u);
  const PageReadBack page = readPage(path, 1, 1404, 1872);
  ASSERT_EQ(page.code, 0);
  // Without this check an empty layer would pass the loop below with nothing compared.
  ASSERT_FALSE(page.layers[0].empty());
  for (unsigned char v : page.layers[0]) {
    ASSERT_EQ(v, 255);
  }
  EXPECT_TRUE(page.strokes.empty());
  // Looking up a missing item in the map gives an empty string, so it shows up as a plain
  // mismatch.
  std::map<std::string, std::string> items(page.pageItems.begin(), page.pageItems.end());
  EXPECT_EQ(items["PAGESTYLE"], "style_a");
  EXPECT_EQ(items["PAGESTYLEMD5"], "0");
  EXPECT_EQ(items["LAYERSEQ"], "MAINLAYER,BGLAYER");
  EXPECT_EQ(items["ORIENTATION"], "1000");
  Filefeature file;
  ASSERT_EQ(QvfileLoad().load_filefeature(path, file), 0);
  EXPECT_EQ(file.fetch_machine_type(), "R7Q");
  // The background is the stored template.
  cv::Mat style;
  ASSERT_EQ(QvfileLoad().get_page_style(path, 1, style, 1000, 0, "R7Q"), 0);
  // 200 is the gray of style_a. The picture handed to create_note is 90, so a stored template is
  // used in preference to it.
  EXPECT_TRUE(allEqual(style, 200));
}

// The key is the template name followed by its md5, where "0" counts as no md5: style_a with "0"
// stays style_a, and with "abc123" it becomes style_aabc123.
TEST_F(FileCreateTest, StyleKeysAndPageSizes) {
  struct Case {
    std::string md5;
    std::string key;
  };
  const Case cases[] = {{"", "STYLE_style_a"}, {"0", "STYLE_style_a"}, {"abc123", "STYLE_style_aabc123"}};
  int n = 0;
  for (const Case& c : cases) {
    // A new name per case is needed, since creating on an existing path is refused with 19.
    const std::string path = dir_.file("k" + std::to_string(n++) + ".NOTE");  // capital suffix accepted
    ASSERT_EQ(createNote(path, "style_a", c.md5), 0) << c.md5;
    EXPECT_EQ(indexOf(path).count(c.key), 1u) << c.md5;
  }
  const std::string big = dir_.file("big.note");
  ASSERT_EQ(createNote(big, "style_big", "0", 5), 0);
  EXPECT_EQ(readPage(big, 1, 1920, 2560).code, 0);
  EXPECT_EQ(style_key("n", ""), "n");
  EXPECT_EQ(style_key("n", "m"), "nm");
}

TEST_F(FileCreateTest, RefusalsLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::string file;
    std::string style;
    int machine;
    int code;
  };
  // Code 24 marks an argument refused outright, 18 a template that cannot be had.
  // "../styles/style_a" would lead back to a template that does exist, so its 18 shows that the
  // name itself is refused.
  const Case cases[] = {
      {"empty template name", "a.note", "", 3, 24},
      {"wrong suffix", "a.mark", "style_a", 3, 24},
      {"machine type 1", "a.note", "style_a", 1, 24},
      {"machine type 6", "a.note", "style_a", 6, 24},
      {"missing template", "a.note", "style_none", 3, 18},
      {"template name with a folder", "a.note", "../styles/style_a", 3, 18},
      {"template name with dots", "a.note", "..", 3, 18},
      {"missing user picture", "a.note", "user_x", 3, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(c.file);
    QvCommon common;
    // A "user_" style takes its template from the picture, so only that case gets a missing one.
    // The others get a good picture and must fail for their own reason.
    const std::string picture = c.style == "user_x" ? dir_.file("none.png") : picture_;
    EXPECT_EQ(QvFileCreate().create_note(&common, path, picture, c.machine, c.style, "0", 1000), c.code);
    EXPECT_FALSE(exists(path));
  }
}

TEST_F(FileCreateTest, BadTemplateFilesFailWithoutAFile) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // A template begins with a four-byte length. The strings with zero or fixed bytes are built with
  // an explicit count, because a plain literal would end at its first zero byte.
  const Case cases[] = {
      {"empty file", ""},
      {"length beyond the file", std::string("\xff\xff\xff\x7f", 4) + "abc"},
      {"zero length", std::string(4, '\0') + "abc"},
      {"short length field", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(styles_ + "/style_bad", c.bytes);
    // The same path serves every case, which works only while each refusal leaves no file; a
    // leftover would turn the next 18 into 19.
    const std::string path = dir_.file("bad.note");
    EXPECT_EQ(createNote(path, "style_bad"), 18);
    EXPECT_FALSE(exists(path));
  }
  // An empty user picture is refused as well.
  const std::string empty = dir_.file("empty.png");
  writeBytes(empty, "");
  QvCommon common;
  EXPECT_EQ(QvFileCreate().create_note(&common, dir_.file("u.note"), empty, 3, "user_p", "m1", 1000), 18);
  EXPECT_FALSE(exists(dir_.file("u.note")));
}

TEST_F(FileCreateTest, UserTemplateIsThePictureWhole) {
  const std::string path = dir_.file("u.note");
  QvCommon common;
  ASSERT_EQ(QvFileCreate().create_note(&common, path, picture_, 3, "user_p", "m1", 1000), 0);
  const auto index = indexOf(path);
  ASSERT_EQ(index.count("STYLE_user_pm1"), 1u);
  int length = 0;
  ASSERT_TRUE(read_length_from_file(path, index.at("STYLE_user_pm1"), length));
  // The module's length equals the size of the PNG file, so the picture is stored as it is and not
  // converted like a system template.
  EXPECT_EQ(length, static_cast<int>(fileBytes(picture_).size()));
  cv::Mat style;
  ASSERT_EQ(QvfileLoad().get_page_style(path, 1, style, 1000, 0, "R7Q"), 0);
  EXPECT_TRUE(allEqual(style, 90));
}

TEST_F(FileCreateTest, ExistingPathIsLeftUntouched) {
  const std::string path = dir_.file("n/a.note");
  ASSERT_EQ(createNote(path), 0);
  const std::string before = fileBytes(path);
  EXPECT_EQ(createNote(path), 19);
  // Comparing inside EXPECT_TRUE keeps the binary contents of both files out of a failure message.
  EXPECT_TRUE(fileBytes(path) == before);
  QvCommon common;
  const std::string mark = dir_.file("m/a.mark");
  ASSERT_EQ(QvFileCreate().create_mark(&common, mark, 3), 0);
  EXPECT_EQ(QvFileCreate().create_mark(&common, mark, 3), 19);
  // A sticker on an existing path makes no folder.
  cv::Mat bitmap(4, 4, CV_8UC1, cv::Scalar(0));
  std::vector<TrailContainer> trails;
  EXPECT_EQ(QvFileCreate().create_sticker(path, 3, bitmap, trails, cv::Rect(1, 2, 3, 4), 0), 19);
  // Shows that the folder is absent beforehand, so finding it after the next creation proves that
  // the creation made it.
  EXPECT_FALSE(exists(dir_.file("s")));
  EXPECT_EQ(QvFileCreate().create_sticker(dir_.file("s/x.sticker"), 3, bitmap, trails, {1, 2, 3, 4}, 0), 0);
  EXPECT_TRUE(exists(dir_.file("s")));
}

TEST_F(FileCreateTest, ReadOnlyFolderGivesOpenFailure) {
  // Root may write despite the folder's mode, so the creation would succeed and the expected
  // failure could not occur.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const std::string folder = dir_.file("ro");
  ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
  // The folder itself exists, so the failure comes from opening the new file in it: code 1, not a
  // refusal.
  EXPECT_EQ(createNote(folder + "/a.note"), 1);
  EXPECT_FALSE(exists(folder + "/a.note"));
}

TEST_F(FileCreateTest, MarkCarriesTheChangeCounter) {
  QvCommon common;
  common.DIRTY_DATA.count = 7;
  const std::string path = dir_.file("a.Mark");
  ASSERT_EQ(QvFileCreate().create_mark(&common, path, 4), 0);
  EXPECT_TRUE(verify_file_useful(path, true));
  const auto index = indexOf(path);
  // A new mark file has no PAGE or STYLE entry, unlike a new note.
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index.at("DIRTY"), 7u);
  EXPECT_EQ(index.at("FILE_FEATURE"), 24u);
  Filefeature file;
  ASSERT_EQ(QvfileLoad().load_filefeature(path, file), 0);
  EXPECT_EQ(file.fetch_machine_type(), "T8");
  EXPECT_EQ(QvFileCreate().create_mark(&common, dir_.file("b.note"), 4), 24);
  EXPECT_EQ(QvFileCreate().create_mark(&common, dir_.file("b.mark"), 9), 24);
}

TEST_F(FileCreateTest, StickerReadsBack) {
  cv::Mat bitmap(20, 30, CV_8UC1, cv::Scalar(255));
  // The inked block is off centre and not square, so a flipped or turned bitmap would not compare
  // equal. The rotation of -90 is kept as a value and the bitmap reads back unturned.
  cv::rectangle(bitmap, cv::Rect(3, 4, 10, 6), cv::Scalar(0), cv::FILLED);
  std::vector<TrailContainer> trails = fixtureStrokes(1, 7);  // one of them deleted
  const std::string path = dir_.file("a.sticker");
  ASSERT_EQ(QvFileCreate().create_sticker(path, 3, bitmap, trails, cv::Rect(5, 6, 30, 20), -90), 0);
  // Seven strokes go in and six remain: the creation takes the deleted one out of the caller's
  // vector, which then matches what is read back below.
  EXPECT_EQ(trails.size(), 6u);
  EXPECT_TRUE(verify_file_useful(path, false));  // ".sticker" does not begin with the tag "stck"
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  EXPECT_EQ(QvfileLoad().get_sticker_rotation(index), -90);
  cv::Mat back;
  ASSERT_EQ(QvfileLoad().get_sticker_mat(path, index, back), 0);
  EXPECT_EQ(cv::countNonZero(back != bitmap), 0);
  std::vector<TrailContainer> read;
  ASSERT_EQ(QvfileLoad().get_sticker_trails(path, index, read), 0);
  EXPECT_EQ(strokeBytes(read), strokeBytes(trails));
  EXPECT_EQ(QvFileCreate().create_sticker(dir_.file("b.png"), 3, bitmap, trails, {}, 0), 24);
  EXPECT_EQ(QvFileCreate().create_sticker(dir_.file("b.sticker"), 1, bitmap, trails, {}, 0), 24);
}

// Every cut of a creation leaves no file, a file the container check refuses,
// or the whole file; never a file that verifies with less in it.
TEST_F(FileCreateTest, CrashCutsNeverLeaveAFalseFile) {
  // runCrashCuts wants a file with known old contents, but a creation starts from no file. This
  // unrelated file fills that place, and the path being created is passed as the last argument.
  const std::string anchor = dir_.file("anchor.bin");
  struct Op {
    const char* name;
    std::string path;
    std::function<int()> run;
  };
  cv::Mat bitmap(8, 8, CV_8UC1, cv::Scalar(0));
  const std::vector<Op> ops = {
      {"note", dir_.file("c.note"), [&] { return createNote(dir_.file("c.note")); }},
      {"mark", dir_.file("c.mark"),
       [&] {
         QvCommon common;
         return QvFileCreate().create_mark(&common, dir_.file("c.mark"), 3);
       }},
      {"sticker", dir_.file("c.sticker"),
       [&] {
         // Built anew for each run, because create_sticker changes the vector it is given.
         std::vector<TrailContainer> trails = fixtureStrokes(1, 3);
         return QvFileCreate().create_sticker(dir_.file("c.sticker"), 3, bitmap, trails, {1, 1, 8, 8}, 0);
       }},
  };
  size_t states = 0;
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    remove(op.path.c_str());
    ASSERT_EQ(op.run(), 0);
    // An uncut run first, to learn the size of the complete file.
    const std::string whole = fileBytes(op.path);
    states += runCrashCuts(
        anchor, "x",
        [&] {
          // A file left by the previous cut would make the creation stop at 19 before it wrote
          // anything. The result of the run is ignored, since a cut one is expected to fail.
          remove(op.path.c_str());
          op.run();
        },
        [&](const CutPoint& cut) {
          // Both of these outcomes are allowed after a cut; only a file that passes the check has
          // to be complete.
          if (!exists(op.path) || !verify_file_useful(op.path, false)) return;
          EXPECT_EQ(fileBytes(op.path).size(), whole.size()) << "cut at op " << cut.op << " byte " << cut.bytes;
        },
        op.path);
  }
  // Guards against a run in which hardly any cuts were tried and the checks above had nothing to
  // look at.
  EXPECT_GT(states, 30u);
}

}  // namespace
