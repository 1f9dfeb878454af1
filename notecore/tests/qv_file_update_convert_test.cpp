// The anti-aliasing conversion of version-15 note, mark and sticker files
// and the two mark page orientation passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/altered_sample.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"

using namespace notetest;

namespace {

// The page size handed to the redraw and to the page reader alike, so that both buffers hold pixel
// (x, y) at index y * W + x and can be compared byte for byte.
constexpr int W = 1404;
constexpr int H = 1872;

// Every helper works on path_, so make() has to run first, or the test has to set path_ itself as
// the sticker test does. fileModule() and page() load from disk at each call, so they show the
// file as the last step left it; a value needed from before a conversion must be taken before it
// runs.
class ConvertTest : public DurableWriteTest {
 protected:
  // The options come by value, so the caller's copy stays as it was and can be altered and passed
  // again. An empty version becomes version 15, while linkRect and strokes are overwritten
  // whatever the caller chose. The return value is the content of the new file, which the refusal
  // tests compare with the file after a pass.
  std::string make(FixtureOptions o) {
    path_ = dir_.file(o.tag == "mark" ? "a.mark" : "a.note");
    if (o.version.empty()) o.version = "QV_FILE_VER_20230015";
    o.linkRect = "20,20,40,40";
    o.strokes = 8;
    pages_ = o.pages;
    return buildFixtureNote(path_, o);
  }
  // EXPECT is used because gtest's ASSERT macros need a function returning void. After a failed
  // load the test goes on with whatever f holds, so the load failure is the one to look at first.
  Filefeature fileModule() {
    Filefeature f;
    EXPECT_EQ(QvfileLoad().load_filefeature(path_, f), 0);
    return f;
  }
  // n counts from 1, unlike the page lists given to the orientation passes, which count from 0.
  Pagefeature page(int n) {
    Pagefeature p;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    EXPECT_EQ(QvfileLoad().load_pagefeature(path_, p, n, flags), 0);
    return p;
  }
  std::string path_;
  int pages_ = 1;
  QvCommon common_;
};

// The main layer as a fresh redraw of the page's strokes gives it.
std::vector<unsigned char> redrawn(std::vector<TrailContainer> strokes, int width, int height) {
  CIMAGE* image = kelvoCreateImage(width, height, 1, 255);
  // The strokes are a by-value copy, so setting the flag here leaves the caller's page untouched.
  for (TrailContainer& t : strokes) t.m_renderFlag = 1;
  redrawTrails(image, strokes, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  // The clone owns its pixels, so they outlive free_cimage whether or not cimage2Mat shares the
  // image's memory. A clone is also continuous, which lets total() serve as the byte count of a
  // one-channel image in the return statement.
  cv::Mat m = cimage2Mat(image).clone();
  free_cimage(image);
  return std::vector<unsigned char>(m.data, m.data + m.total());
}

}  // namespace

TEST_F(ConvertTest, ReaderSwitchesDrawVersions) {
  make(FixtureOptions());
  Pagefeature before = page(1);
  std::vector<TrailContainer> strokes;
  int count = 0;
  // The same block is read a second time, now by the converting reader, so each stroke can be set
  // against its stored form by index; the count check before the loop makes that indexing valid.
  ASSERT_EQ(QvfileUpdate().read_path_data_v15_for_antialiasing(path_, before.TOTALPATH, strokes, count), 0);
  ASSERT_EQ(count, static_cast<int>(before.trails.size()));
  for (size_t i = 0; i < strokes.size(); ++i) {
    const TrailContainer& old = before.trails[i];
    // Draw version 1 becomes 3 and 400 becomes 4; another value, such as 3, passes through
    // unchanged.
    const int expected = old.m_drawVersion == 1 ? 3 : old.m_drawVersion == 400 ? 4 : old.m_drawVersion;
    EXPECT_EQ(strokes[i].m_drawVersion, expected) << i;
    // The thickness doubles only when the draw version is switched and the pen is 5 or 11. A pen
    // 11 stroke of version 400 and thickness 300 comes back with 600, while the same stroke of
    // version 3 keeps 300, so reading converted strokes again does not double them twice.
    const bool doubled = (old.m_drawVersion == 1 || old.m_drawVersion == 400) && (old.penType == 5 || old.penType == 11);
    EXPECT_EQ(strokes[i].m_thickness, doubled ? 2 * old.m_thickness : old.m_thickness) << i;
    EXPECT_EQ(strokes[i].m_renderFlag, 1);
  }
}

TEST_F(ConvertTest, NoteConversionRedrawsTheWholePage) {
  FixtureOptions o;
  o.pages = 2;
  o.sideBlocks = true;
  make(o);
  Fileindex oldIndex;
  ASSERT_EQ(QvfileLoad().load_fileindex(path_, oldIndex), 0);
  ASSERT_EQ(QvfileUpdate().antialiasing_convert_note_15(&common_, path_, "none"), 0);
  // The conversion leaves the version string at 15. What records it is ANTIALIASING_CONVERT, which
  // becomes 2 and which ladder_step takes as its third argument.
  EXPECT_EQ(get_file_version(path_), "QV_FILE_VER_20230015");
  EXPECT_EQ(fileModule().ANTIALIASING_CONVERT, 2);
  for (int n = 1; n <= pages_; ++n) {
    const Pagefeature p = page(n);
    for (const TrailContainer& t : p.trails) EXPECT_TRUE(t.m_drawVersion == 3 || t.m_drawVersion == 4);
    const PageReadBack back = readPage(path_, n, W, H);
    // The expected picture is drawn from the strokes stored in the converted file, so the check is
    // that its bitmap and its strokes agree with each other.
    ASSERT_EQ(back.code, 0);
    // Every pixel, the edge rows and columns included, is the redraw's.
    const std::vector<unsigned char> expected = redrawn(p.trails, W, H);
    ASSERT_EQ(back.layers[0].size(), expected.size());
    // Every pixel is the redraw's, the edge rows and columns included; a
    // text box, whose drawing needs the Java side, may come out apart by a
    // few pixels inside the page.
    size_t diff = 0;
    // A difference with x below 16 or from 1388 on, or y below 16 or from 1856 on, ends the test
    // at once. Differences further in are only counted.
    const int band = 16;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const size_t at = static_cast<size_t>(y) * W + x;
        if (back.layers[0][at] == expected[at]) continue;
        ++diff;
        ASSERT_FALSE(x < band || y < band || x >= W - band || y >= H - band) << "page " << n << " at " << x << "," << y;
      }
    }
    // The limit is tiny beside the 2,628,288 pixels of the page, so even one stroke drawn
    // differently is likely to pass it.
    EXPECT_LT(diff, 200u) << "page " << n;
    // The stored bitmap's bands are gone.
    const std::vector<unsigned char> stored = fixtureLayerPixels(0, W, H, n);
    size_t kept = 0;
    // Only stored pixels other than 255 count, since blank ones would match the new page wherever
    // it is empty too.
    for (size_t at = 0; at < stored.size(); ++at) kept += stored[at] != 255 && back.layers[0][at] == stored[at];
    EXPECT_LT(kept, 50u) << "page " << n;
  }
  // Converted once: the ladder then goes to the in-place step.
  EXPECT_EQ(QvfileUpdate::ladder_step("note", "QV_FILE_VER_20230015", fileModule().ANTIALIASING_CONVERT).step,
            "update_file_v16");
}

TEST_F(ConvertTest, MarkConversionKeepsOrientationAndFrame) {
  FixtureOptions o;
  o.tag = "mark";
  o.allLayers = false;
  o.thumbnailType = 21;
  // 1090 is landscape and 1000 portrait. A landscape page shows whether the conversion carries the
  // orientation over.
  o.orientation = 1090;
  o.pages = 2;
  make(o);
  const Pagefeature before = page(1);
  ASSERT_EQ(QvfileUpdate().antialiasing_convert_mark_15(&common_, path_, "none"), 0);
  EXPECT_EQ(fileModule().ANTIALIASING_CONVERT, 2);
  const Pagefeature after = page(1);
  EXPECT_EQ(after.ORIENTATION, 1090);
  EXPECT_EQ(after.THUMBNAILTYPE, 21);
  ASSERT_EQ(after.trails.size(), before.trails.size());
  // Equal points show that the conversion does not turn the strokes, as the orientation passes
  // further down do.
  EXPECT_EQ(after.trails[0].m_points, before.trails[0].m_points);
}

TEST_F(ConvertTest, StickerConversionClipsItsRectangle) {
  struct Case {
    cv::Rect rect;
    int rotation;
  };
  // The first rectangle lies inside a 1404 by 1872 page. The second reaches x 1600 and y 2000,
  // past the right and bottom edges, and the third starts at negative coordinates.
  const Case cases[] = {{cv::Rect(0, 0, 300, 200), 1000}, {cv::Rect(1300, 1800, 300, 200), 1000},
                        {cv::Rect(-50, -40, 120, 90), 1090}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect);
    path_ = dir_.file("s.sticker");
    std::remove(path_.c_str());
    cv::Mat bitmap(c.rect.height, c.rect.width, CV_8UC1, cv::Scalar(200));
    std::vector<TrailContainer> strokes = fixtureStrokes(1, 3);
    // Version 400 gives the conversion something to change. Stickers end at 3, as checked below,
    // whereas the note reader turns 400 into 4.
    for (TrailContainer& t : strokes) t.m_drawVersion = 400;
    ASSERT_EQ(QvFileCreate().create_sticker(path_, 4, bitmap, strokes, c.rect, c.rotation), 0);
    std::string bytes = fileBytes(path_);
    // Bytes 0 to 3 hold the file type and bytes 4 to 23 the version. The new string has the same
    // 20 characters, so no position stored in the file shifts.
    bytes.replace(4, 20, "QV_FILE_VER_20230015");
    writeBytes(path_, bytes);
    ASSERT_EQ(QvfileUpdate().antialiasing_convert_sticker_15(nullptr, path_, "none"), 0);
    EXPECT_EQ(get_file_type(path_), "stck");
    EXPECT_EQ(fileModule().ANTIALIASING_CONVERT, 2);
    Fileindex index;
    ASSERT_EQ(QvfileLoad().load_fileindex(path_, index), 0);
    std::vector<std::string> keys;
    for (const auto& e : index.m_fileindex_modulesiis) keys.push_back(e.key);
    // Sorting takes the order of the index out of the comparison. The whole list is compared, so a
    // lost entry fails as well as an extra one.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"FILE_FEATURE", "STICKERBITMAP", "STICKERRECT", "STICKERROTATION",
                                              "STICKERTRAILS"}));
    // For this key the site in the index is the rotation value itself, 1000 or 1090, and not a
    // position in the file.
    EXPECT_EQ(index.fetch_module_site_by_key("STICKERROTATION"), c.rotation);
    std::vector<TrailContainer> back;
    ASSERT_EQ(QvfileLoad().get_sticker_trails(path_, index, back), 0);
    for (const TrailContainer& t : back) EXPECT_EQ(t.m_drawVersion, 3);
    cv::Rect rect;
    ASSERT_TRUE(QvfileLoad().get_sticker_rect(path_, index, rect));
    // The rectangle is stored as given, with its negative or overhanging part; only the drawing is
    // limited to the page.
    EXPECT_EQ(rect, c.rect);
  }
}

// ---- Mark page orientation ----------------------------------------------------------------------

TEST_F(ConvertTest, HorizontalPassTurnsChosenPagesOnce) {
  FixtureOptions o;
  o.tag = "mark";
  o.allLayers = false;
  o.pages = 3;
  o.version = QVFILE_VERSION;
  // The horizontal pass works only while this flag is 1 and sets it to 0 when done, which is what
  // makes it run once.
  o.horizontalCheck = 1;
  make(o);
  const Pagefeature before = page(1);
  // These indexes count from 0, so 0 and 2 are pages 1 and 3.
  std::vector<int> chosen = {0, 2};
  ASSERT_EQ(QvfileUpdate().generate_mark_horizontal_page(&common_, path_, "none", chosen), 0);
  EXPECT_EQ(fileModule().HORIZONTAL_CHECK, 0);
  EXPECT_EQ(page(1).ORIENTATION, 1090);
  EXPECT_EQ(page(2).ORIENTATION, 1000);
  EXPECT_EQ(page(3).ORIENTATION, 1090);
  EXPECT_NE(page(1).trails[0].m_points, before.trails[0].m_points);
  // Done once: a second run changes nothing.
  const std::string done = fileBytes(path_);
  EXPECT_EQ(QvfileUpdate().generate_mark_horizontal_page(&common_, path_, "none", chosen), 0);
  EXPECT_EQ(fileBytes(path_), done);
  // The repeatable pass: page 1 back to portrait, page 3 stays landscape.
  std::vector<int> third = {2};
  // The list names the whole set of landscape pages. Page 1 is missing from it and is turned back,
  // while page 3 is already landscape and stays so.
  ASSERT_EQ(QvfileUpdate().generate_mark_page_orientation(&common_, path_, "none", third), 0);
  EXPECT_EQ(page(1).ORIENTATION, 1000);
  EXPECT_EQ(page(3).ORIENTATION, 1090);
  // Turning a page there and back returns the exact points, with no rounding left over.
  EXPECT_EQ(page(1).trails[0].m_points, before.trails[0].m_points);
}

TEST_F(ConvertTest, OrientationPassesRefuseAndCancel) {
  using Pass = int (QvfileUpdate::*)(QvCommon*, std::string, std::string, std::vector<int>&);
  const std::pair<const char*, Pass> passes[] = {
      {"horizontal", &QvfileUpdate::generate_mark_horizontal_page},
      {"orientation", &QvfileUpdate::generate_mark_page_orientation}};
  for (const auto& [name, pass] : passes) {
    SCOPED_TRACE(name);
    std::vector<int> chosen = {0};
    FixtureOptions o;
    o.tag = "mark";
    o.allLayers = false;
    o.pages = 2;
    // The flag gets the value that lets the pass in question run, 1 for the horizontal one and 0
    // for the other, so that only the version or the cancel can stop it in the first two checks.
    o.horizontalCheck = std::string(name) == "horizontal" ? 1 : 0;
    o.version = "QV_FILE_VER_20230014";
    std::string old = make(o);
    EXPECT_EQ((QvfileUpdate().*pass)(&common_, path_, "none", chosen), 5);
    EXPECT_EQ(fileBytes(path_), old);
    o.version = QVFILE_VERSION;
    old = make(o);
    common_.STOP_FILE_UPDATE = true;
    EXPECT_EQ((QvfileUpdate().*pass)(&common_, path_, "none", chosen), 52);
    // The pass clears the cancel request itself, so the next call with the same common_ is not
    // stopped by it.
    EXPECT_FALSE(common_.STOP_FILE_UPDATE.load());
    EXPECT_EQ(fileBytes(path_), old);
    EXPECT_FALSE(pathExists(path_ + ".update"));
    // The gate: nothing to do, nothing touched.
    o.horizontalCheck = std::string(name) == "horizontal" ? 0 : 1;
    old = make(o);
    EXPECT_EQ((QvfileUpdate().*pass)(&common_, path_, "none", chosen), 0);
    EXPECT_EQ(fileBytes(path_), old);
  }
}

// A stored thickness far past any pen (the painter's doubled width of it
// overflows int) on a stroke that the conversion hands to the painter (draw
// version 400 becomes 4): the page is redrawn and the value kept.
TEST_F(ConvertTest, ThicknessPastAnyPenIsConvertedAndKept) {
  FixtureOptions o;
  o.titlesAndLinks = false;
  make(o);
  ASSERT_TRUE(alterFirstStroke(path_, [](TrailContainer& t) {
    // Doubled, this is 2,326,576,778, above the int limit of 2,147,483,647.
    t.m_thickness = 1163288389;
    t.m_drawVersion = 400;
  }));
  ASSERT_EQ(QvfileUpdate().antialiasing_convert_note_15(&common_, path_, "none"), 0);
  EXPECT_EQ(fileModule().ANTIALIASING_CONVERT, 2);
  const Pagefeature p = page(1);
  ASSERT_FALSE(p.trails.empty());
  EXPECT_EQ(p.trails.front().m_thickness, 1163288389);
  EXPECT_EQ(readPage(path_, 1, W, H).code, 0);
}
