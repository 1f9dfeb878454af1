// Covers, page pictures at a given size and page images for a desktop
// viewer, over notes written by the engine's own writers.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "support/imaging_fixture.h"
#include "support/note_reader_fixture.h"

using imagingtest::FixturePage;
using imagingtest::ImagingNote;
using imagingtest::inkedPage;
using testsupport::FileLogCapture;
using testsupport::readFile;

namespace {

// Builds small notes on disk, asks QvfileLoad for covers and page pictures, and checks return
// codes, log counts and the written pictures read back with OpenCV. writeNote makes the usual
// three-page note, while the checks on bad index entries and on an old format version assemble
// their own with ImagingNote. A note must be finished before a loader opens it, and its digest is
// stored after that, so a later comparison can show whether reading changed the file. Output
// folders are kept apart where an existing cover would otherwise be reused.
const CIMAGESIZE R7Q = get_cimagesize(1000, "R7Q");

// Encodes in memory and returns the bytes as a string, the form that addCover and addBlock take,
// so no picture file is needed beside the note.
std::string png(const cv::Mat& image) {
  std::vector<uchar> bytes;
  cv::imencode(".png", image, bytes);
  return std::string(bytes.begin(), bytes.end());
}

class CoverTest : public notetest::ReaderTest {
 protected:
  // Has to agree with the 3 given to ImagingNote and with the R7Q sizes used for the bitmaps; the
  // full-screen name below also depends on the device's screen size.
  void SetUp() override { MACHINETYPE = 3; }

  // Pages 1, 2 and 5 (5 is landscape); `cover` adds a stored cover entry.
  std::string writeNote(const std::string& name, const std::string& coverKey = "",
                        const std::string& coverBytes = "") {
    const std::string path = dir_.file(name);
    ImagingNote note(path, 3);
    // The gap in the numbers makes the last page number (5) differ from the page count (3), so
    // code that mixes up the two is caught.
    for (int n : {1, 2, 5}) {
      FixturePage p;
      p.number = n;
      p.orientation = n == 5 ? 1090 : 1000;
      const CIMAGESIZE size = get_cimagesize(p.orientation, "R7Q");
      // The ink starts at x = 10 * n, that is 10, 20 and 50, so the three pages do not look alike.
      p.layers = {{"MAINLAYER", inkedPage(size, {{10 * n, 10, 50, 50}})}};
      p.style = "style_white";
      p.systemTemplate = inkedPage(size, {});
      note.addPage(p);
    }
    // The key alone decides whether a cover entry is written. A key with empty bytes still adds an
    // entry, which BadStoredCoversFail relies on.
    if (!coverKey.empty()) note.addCover(coverKey, coverBytes);
    EXPECT_TRUE(note.finish());
    // Taken after finish(), because a digest of a half-written file would never match later.
    digests_[path] = calculateFileMD5(path);
    return path;
  }
};

}  // namespace

// Page 0 asks for the last page, and the 1 near the end of the call lets a page picture serve when
// the note stores no cover. With 0 in that place the same note gives no cover at all.
TEST_F(CoverTest, PageCoverOfTheLastPage) {
  const std::string path = writeNote("n.note");
  const std::string covers = dir_.file("covers");
  // The last page is 5, not the page count 3.
  auto r = QvfileLoad().get_file_cover(nullptr, path, 0, covers, 300, 400, 1, false);
  ASSERT_TRUE(r.first);
  EXPECT_EQ(r.second, covers + "/5.png");
  const cv::Mat picture = cv::imread(r.second, cv::IMREAD_UNCHANGED);
  // The request was 300 by 400; for a landscape page the two sides change places.
  EXPECT_EQ(picture.cols, 400);  // fitted to the landscape page
  EXPECT_EQ(picture.rows, 300);
  // A folder with "/" gives the same path; page 9 is past the last.
  EXPECT_EQ(QvfileLoad().get_file_cover(nullptr, path, 9, covers + "/", 300, 400, 1, false).second, r.second);
  // Page 2 is portrait, so the requested 300 by 400 keeps its sides and the width stays 300.
  auto second = QvfileLoad().get_file_cover(nullptr, path, 2, covers, 300, 400, 1, false);
  EXPECT_EQ(second.second, covers + "/2.png");
  EXPECT_EQ(cv::imread(second.second).cols, 300);
  // The device's screen size marks the name.
  auto full = QvfileLoad().get_file_cover(nullptr, path, 1, covers, R7Q.width, R7Q.height, 1, false);
  EXPECT_EQ(full.second, covers + "/full_screen_1.png");
  FileLogCapture log;
  auto refused = QvfileLoad().get_file_cover(nullptr, path, 1, covers, 300, 400, 0, false);
  EXPECT_FALSE(refused.first);
  // A refusal returns an empty path as well as false, so a caller cannot pick up a stale name.
  EXPECT_TRUE(refused.second.empty());
  EXPECT_EQ(log.count(" last page, do not generate png as cover"), 1);
  // The covers made above went to the folder and not into the note, so the note still counts as
  // having none.
  EXPECT_FALSE(QvfileLoad().check_file_cover_setted(path));
}

TEST_F(CoverTest, StoredCoversAreDecodedFromTheFile) {
  // 60 by 80 has the same proportions as the 30 by 40 asked for below, so the result is exactly
  // half the size.
  const cv::Mat picture = inkedPage({60, 80, 1000}, {{5, 5, 10, 10}});
  struct Case {
    std::string key;
    std::string name;
  };
  for (const Case& c : std::vector<Case>{{"COVER_1", "cover.png"}, {"COVER_2", "cover.png"}, {"COVER_3", "cover.jpg"}}) {
    // The stored bytes are PNG for all three keys; the key, not the content, picks the file name,
    // so COVER_3 ends up as cover.jpg.
    const std::string path = writeNote(c.key + ".note", c.key, png(picture));
    // COVER_1 and COVER_2 both produce cover.png. In one shared folder the second would find the
    // first one's file and take it as it is.
    const std::string covers = dir_.file("c" + c.key);
    auto r = QvfileLoad().get_file_cover(nullptr, path, 0, covers, 30, 40, 0, false);
    ASSERT_TRUE(r.first) << c.key;
    EXPECT_EQ(r.second, covers + "/" + c.name);
    const cv::Mat out = cv::imread(r.second, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(out.cols, 30);
    EXPECT_EQ(out.rows, 40);
    EXPECT_TRUE(QvfileLoad().check_file_cover_setted(path));
    // No temporary file is left beside it.
    EXPECT_TRUE(readFile(covers + "/coverTmp.png").empty());
    EXPECT_TRUE(readFile(covers + "/coverTmp.jpg").empty());
    // Without recovering, an existing cover is taken as it is.
    const std::string before = readFile(r.second);
    // Asking for 10 by 10 would change the bytes if the picture were made again; equal bytes show
    // that the 30 by 40 file was kept.
    EXPECT_EQ(QvfileLoad().get_file_cover(nullptr, path, 0, covers, 10, 10, 0, false).second, r.second);
    EXPECT_EQ(readFile(r.second), before);
  }
}

// One log capture spans all the cases, so each count of 1 is a total for the calls made so far. A
// new case that logs one of these messages changes the later counts.
TEST_F(CoverTest, BadStoredCoversFail) {
  FileLogCapture log;
  const std::string notPicture = writeNote("text.note", "COVER_2", "this is no picture at all");
  auto r = QvfileLoad().get_file_cover(nullptr, notPicture, 0, dir_.file("a"), 30, 40, 0, false);
  EXPECT_FALSE(r.first);
  EXPECT_TRUE(readFile(dir_.file("a/cover.png")).empty());
  EXPECT_EQ(log.count("cover data is not a picture"), 1);
  // Here the index entry exists but its block has no content, so the failure comes from reading
  // and not from decoding.
  const std::string empty = writeNote("empty.note", "COVER_2", "");
  EXPECT_FALSE(QvfileLoad().get_file_cover(nullptr, empty, 0, dir_.file("b"), 30, 40, 0, false).first);
  EXPECT_EQ(log.count("content read file failed-----errno:"), 1);
  // An index entry whose site lies past the end, or a length running past it.
  for (int site : {-5, 0x7ffffff0}) {
    // The site is part of the name, giving site-5.note and site2147483632.note, so the two rounds
    // do not overwrite each other.
    const std::string path = dir_.file("site" + std::to_string(site) + ".note");
    {
      ImagingNote note(path, 3);
      FixturePage p;
      note.addPage(p);
      // addEntry puts a bare site into the index with no block behind it, which addCover cannot
      // do.
      note.addEntry("COVER_2", site);
      ASSERT_TRUE(note.finish());
    }
    digests_[path] = calculateFileMD5(path);
    // The last argument is true, so a cover file already in the folder would not be accepted in
    // place of reading the bad entry.
    EXPECT_FALSE(QvfileLoad().get_file_cover(nullptr, path, 0, dir_.file("c"), 30, 40, 0, true).first) << site;
  }
  const std::string longBlock = dir_.file("long.note");
  {
    ImagingNote note(longBlock, 3);
    FixturePage p;
    note.addPage(p);
    // The block's length field claims more bytes than the file holds.
    std::string bytes = png(inkedPage({8, 8, 1000}, {}));
    const int site = note.addBlock("COVER_2", bytes);
    (void)site;
    ASSERT_TRUE(note.finish());
  }
  {
    // Raise the stored length of the cover block in place.
    std::string bytes = readFile(longBlock);
    Fileindex index;
    // The loader's own index gives the position of the cover block, so nothing here depends on how
    // the writer lays out the file.
    ASSERT_EQ(QvfileLoad().load_fileindex(longBlock, index), 0);
    const int site = index.fetch_module_site_by_key("COVER_2");
    const uint32_t huge = 0x00ffffff;
    // The length is the first 4 bytes at the site. Overwriting them in place keeps the file size,
    // so the index and the other sites still hold and only this block is wrong.
    memcpy(&bytes[site], &huge, 4);
    make("long.note", bytes);
  }
  EXPECT_FALSE(QvfileLoad().get_file_cover(nullptr, longBlock, 0, dir_.file("d"), 30, 40, 0, true).first);
  EXPECT_EQ(log.count("cover length error"), 1);
}

TEST_F(CoverTest, PagePicturesAtAGivenSize) {
  const std::string path = writeNote("n.note");
  const std::string out = dir_.file("p.png");
  // A size of 0 by 0 means the page's own size, so the picture comes out at the full R7Q width.
  ASSERT_EQ(QvfileLoad().get_page_png_with_specify_size(nullptr, path, 1, "MAINLAYER,BGLAYER", cv::Size(0, 0), out,
                                                        false),
            0);
  EXPECT_EQ(cv::imread(out).cols, R7Q.width);
  // With no layer to draw, the call still succeeds and writes a blank one-channel picture, turned
  // to 400 by 300 for the landscape page.
  ASSERT_EQ(QvfileLoad().get_page_png_with_specify_size(nullptr, path, 5, "nolayer", cv::Size(300, 400), out, true),
            0);
  const cv::Mat blank = cv::imread(out, cv::IMREAD_UNCHANGED);
  EXPECT_EQ(blank.channels(), 1);
  EXPECT_EQ(blank.cols, 400);
  ASSERT_EQ(QvfileLoad().get_page_png_with_specify_size(nullptr, path, 2, "none", cv::Size(100, 100), out, false), 0);
  FileLogCapture log;
  EXPECT_EQ(QvfileLoad().get_page_png_with_specify_size(nullptr, path, 0, "MAINLAYER", cv::Size(10, 10),
                                                        dir_.file("zero.png"), false),
            24);
  // The page number is refused before anything is written, so no file appears.
  EXPECT_TRUE(readFile(dir_.file("zero.png")).empty());
  EXPECT_EQ(log.count("illegal para pagenum:0"), 1);
  // Page 3 lies in the gap: it is within the page count but not in the index, and gets 26 instead
  // of the 24 for an illegal number.
  EXPECT_EQ(QvfileLoad().get_page_png_with_specify_size(nullptr, path, 3, "MAINLAYER", cv::Size(10, 10), out, false),
            26);
  // Page and size are valid here; 18 comes from the output folder that does not exist.
  EXPECT_EQ(QvfileLoad().get_page_png_with_specify_size(nullptr, path, 1, "nolayer", cv::Size(10, 10),
                                                        dir_.file("no/such/dir/x.png"), false),
            18);
  EXPECT_EQ(QvfileLoad().get_page_png_with_specify_size(nullptr, path, 1, "MAINLAYER", cv::Size(-4, 10), out, false),
            24);
  // The desktop form draws the page's own sequence.
  ASSERT_EQ(QvfileLoad().get_page_png_with_specify_size_for_pc(nullptr, path, 1, "LAYER3", cv::Size(140, 187), out,
                                                               true),
            0);
  EXPECT_EQ(cv::imread(out).rows, 187);
  // Unlike the call without _for_pc, this form does not read 0 by 0 as the full size and refuses
  // it with 24.
  EXPECT_EQ(QvfileLoad().get_page_png_with_specify_size_for_pc(nullptr, path, 1, "MAINLAYER", cv::Size(0, 0), out,
                                                               false),
            24);
}

TEST_F(CoverTest, DesktopPageImages) {
  const std::string path = writeNote("n.note");
  cv::Mat page;
  // Page 5 is landscape, so its width has to come from orientation 1090 and not from the R7Q
  // constant.
  ASSERT_TRUE(QvfileLoad().get_note_page_cimage_for_pc(path, 5, page));
  EXPECT_EQ(page.cols, get_cimagesize(1090, "R7Q").width);
  EXPECT_EQ(page.at<cv::Vec4b>(500, 500)[3], 255);  // over the opaque template
  cv::Mat mark;
  ASSERT_TRUE(QvfileLoad().get_mark_page_cimage_for_pc(path, 1, mark, -1));
  EXPECT_EQ(mark.at<cv::Vec4b>(500, 500)[3], 0);  // the main layer alone
  // Page 1 has ink from 10 to 59 in both directions, so (20, 20) lies inside it and (500, 500)
  // outside.
  EXPECT_EQ(mark.at<cv::Vec4b>(20, 20)[3], 255);
  FileLogCapture log;
  EXPECT_FALSE(QvfileLoad().get_note_page_cimage_for_pc(path, 4, page));
  EXPECT_EQ(log.count("load_fileindex_filefeature_pagefeature failed"), 1);
}

TEST_F(CoverTest, OldVersionsTakeTheOldComposition) {
  const std::string path = dir_.file("old.note");
  {
    ImagingNote note(path, 3, "note", "QV_FILE_VER_20220013");
    FixturePage p;
    // The layer is named in the sequence but has no bitmap, so the page width checked below cannot
    // come from a stored picture.
    p.layers = {{"MAINLAYER", cv::Mat()}};
    p.layerseq = "MAINLAYER";
    note.addPage(p);
    ASSERT_TRUE(note.finish());
  }
  digests_[path] = calculateFileMD5(path);
  cv::Mat page;
  FileLogCapture log;
  ASSERT_TRUE(QvfileLoad().get_note_page_cimage_for_pc(path, 1, page));
  EXPECT_EQ(page.cols, R7Q.width);
  // A missing log line is the evidence here, so the capture has to be opened before the call.
  EXPECT_EQ(log.count("load_filefeature"), 0);  // no FILE_FEATURE read by the old form
}
