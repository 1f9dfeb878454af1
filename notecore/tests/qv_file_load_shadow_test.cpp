// Shadow strokes by position: the long-press selection on the context's
// page, the text box under a point, and the strokes of a stored title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "support/imaging_fixture.h"
#include "support/note_reader_fixture.h"
#include "support/shadow_stroke.h"

using imagingtest::FixturePage;
using imagingtest::ImagingNote;
using testsupport::FileLogCapture;
using testsupport::shadowStroke;

namespace {

// Checks which shadow stroke is picked when several lie under a point. The context tests fill
// PAGETRAILS and ask with a point; the answer is a code and the type number, while the selection
// itself is left in the context: the strokes in REGIONALTRAILS, their lasso in
// REGIONAL_LASSO_TRAIL and the layer in REGIONALLAYER. The order of PAGETRAILS matters, since
// later strokes lie on top. The last test goes another way, from a title entry in a written note
// to the strokes its shadow governs.
constexpr int TITLE = 1000000;
constexpr int PICTURE = 2000000;
constexpr int TEXTBOX = 5000000;

// governs holds the numbers of the strokes that belong to the shadow; picking the shadow selects
// them as well. t is a copy, so the caller's stroke keeps its own number.
TrailContainer numbered(TrailContainer t, int number, std::vector<int32_t> governs = {}) {
  t.m_trailNumInPage = number;
  t.m_controlNums = governs;
  return t;
}

TrailContainer pen(int number) {
  TrailContainer t;
  t.m_trailNumInPage = number;
  return t;
}

class ShadowTest : public notetest::ReaderTest {
 protected:
  // Set before each test, so that a value left by an earlier test does not matter.
  void SetUp() override { MACHINETYPE = 3; }
  std::vector<int> selectedNumbers() {
    std::vector<int> n;
    for (const TrailContainer& t : common_.REGIONALTRAILS) n.push_back(t.m_trailNumInPage);
    return n;
  }
  QvCommon common_;
};

}  // namespace

TEST_F(ShadowTest, HigherTitleWinsWhereverItLies) {
  // The point (120, 220) lies in both: low covers x 100 to 149 and y 200 to 239, high covers x 90
  // to 169 and y 180 to 259. high wins by its smaller top.
  const cv::Rect low(100, 200, 50, 40), high(90, 180, 80, 80);
  for (bool highFirst : {true, false}) {
    QvCommon& c = common_;
    c.PAGETRAILS = {pen(3), pen(4), pen(5)};
    TrailContainer a = numbered(shadowStroke(TITLE, low, low), 8, {5});
    TrailContainer b = numbered(shadowStroke(TITLE, high, high), 9, {3, 4});
    if (highFirst) {
      c.PAGETRAILS.push_back(b);
      c.PAGETRAILS.push_back(a);
    } else {
      c.PAGETRAILS.push_back(a);
      c.PAGETRAILS.push_back(b);
    }
    auto r = QvfileLoad().get_specific_shadow_trails(&c, "", 1, "MAINLAYER", cv::Point(120, 220), false);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.second, TITLE);
    EXPECT_EQ(selectedNumbers(), (std::vector<int>{3, 4, 9})) << highFirst;
    // One above 9, the highest stroke number on the page.
    EXPECT_EQ(c.REGIONAL_LASSO_TRAIL.m_trailNumInPage, 10);
    EXPECT_EQ(c.REGIONAL_LASSO_TRAIL.penType, 4);
    EXPECT_EQ(c.REGIONALLAYER, "MAINLAYER");
    EXPECT_TRUE(c.LASSO_IN_TRAILS.empty());
    EXPECT_TRUE(c.LASSO_TRAIL.m_controlNums.empty());
  }
}

TEST_F(ShadowTest, PictureOnTopIsChosenAndTitleOnTopWins) {
  const cv::Rect r(0, 0, 100, 100);
  // With equal rectangles the stroke later in PAGETRAILS is on top and is chosen; the second list
  // turns the order round. Neither governs others, so each is selected alone.
  common_.PAGETRAILS = {numbered(shadowStroke(TITLE, r, r), 1), numbered(shadowStroke(PICTURE, r, r), 2)};
  auto pick = QvfileLoad().get_specific_shadow_trails(&common_, "", 1, "MAINLAYER", cv::Point(5, 5), false);
  EXPECT_EQ(pick.second, PICTURE);
  EXPECT_EQ(selectedNumbers(), (std::vector<int>{2}));
  common_.PAGETRAILS = {numbered(shadowStroke(PICTURE, r, r), 2), numbered(shadowStroke(TITLE, r, r), 1)};
  pick = QvfileLoad().get_specific_shadow_trails(&common_, "", 1, "MAINLAYER", cv::Point(5, 5), false);
  EXPECT_EQ(pick.second, TITLE);
  EXPECT_EQ(selectedNumbers(), (std::vector<int>{1}));
}

TEST_F(ShadowTest, EdgesLayersAndDeletedStrokes) {
  const cv::Rect r(10, 10, 20, 20);
  TrailContainer other = numbered(shadowStroke(TITLE, r, r), 1);
  other.layer = 1;
  TrailContainer gone = numbered(shadowStroke(TITLE, r, r), 2);
  gone.m_trailStatus = -1;
  TrailContainer live = numbered(shadowStroke(TEXTBOX, r, r), 3);
  common_.PAGETRAILS = {other, gone, live};
  common_.REGIONALTRAILS = {pen(77)};
  FileLogCapture log;
  // Left and top edges belong to the rectangle, right and bottom do not: 10 + 20 = 30 is already
  // outside, as is 9, while (10, 10) below hits.
  for (cv::Point miss : {cv::Point(30, 15), cv::Point(15, 30), cv::Point(9, 15)}) {
    auto r2 = QvfileLoad().get_specific_shadow_trails(&common_, "", 1, "MAINLAYER", miss, false);
    EXPECT_EQ(r2.first, 5);
  }
  EXPECT_EQ(log.count("no trails selected"), 3);
  EXPECT_EQ(selectedNumbers(), (std::vector<int>{77}));  // the earlier selection stays
  auto hit = QvfileLoad().get_specific_shadow_trails(&common_, "", 1, "MAINLAYER", cv::Point(10, 10), false);
  EXPECT_EQ(hit.first, 0);
  EXPECT_EQ(hit.second, TEXTBOX);
  // Only the stroke moved to layer 1 can answer here; on MAINLAYER the deleted title was passed
  // over for the text box.
  auto layer1 = QvfileLoad().get_specific_shadow_trails(&common_, "", 1, "LAYER1", cv::Point(10, 10), false);
  EXPECT_EQ(layer1.second, TITLE);
  QvCommon empty;
  // A page without strokes has its own code, 24, apart from the 5 for a point that hits nothing.
  EXPECT_EQ(QvfileLoad().get_specific_shadow_trails(&empty, "", 1, "MAINLAYER", cv::Point(), false).first, 24);
  EXPECT_EQ(QvfileLoad().get_specific_textboxinfo_by_point(nullptr, &empty, "MAINLAYER", cv::Point()), nullptr);
  // No text box under the point: null without a call into Java.
  EXPECT_EQ(QvfileLoad().get_specific_textboxinfo_by_point(nullptr, &common_, "MAINLAYER", cv::Point(500, 500)),
            nullptr);
}

TEST_F(ShadowTest, StrokesOfAStoredTitle) {
  const std::string path = dir_.file("t.note");
  const cv::Rect rect(100, 100, 300, 40);
  {
    // The note lives in its own block, so it is destroyed before the digest is taken and the file
    // is read.
    ImagingNote note(path, 3);
    FixturePage p;
    p.trails = {pen(3), pen(4), pen(5), numbered(shadowStroke(TITLE, rect, rect), 9, {3, 5})};
    note.addPage(p);
    note.addTitle(1, rect);
    FixturePage off = p;
    off.number = 2;
    // The shadow moves from x 100 to 102 while the title entry keeps rect, so the two no longer
    // match and no strokes are found.
    off.trails.back() = numbered(shadowStroke(TITLE, rect + cv::Point(2, 0), rect), 9, {3, 5});
    note.addPage(off);
    note.addTitle(2, rect);
    ASSERT_TRUE(note.finish());
  }
  digests_[path] = calculateFileMD5(path);
  // Page 1, shadow type 0, first title. The result holds the governed strokes 3 and 5 without the
  // title's own stroke 9, unlike the selection on the context.
  const std::vector<TrailContainer> strokes = QvfileLoad().get_specific_shadow_trails_by_file(path, 1, 0, 1);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].m_trailNumInPage, 3);
  EXPECT_EQ(strokes[1].m_trailNumInPage, 5);
  EXPECT_TRUE(QvfileLoad().get_specific_shadow_trails_by_file(path, 2, 0, 1).empty());  // 2 pixels off
  FileLogCapture log;
  // Type 2 is refused outright; type 1 looks for a link, and this note has none.
  EXPECT_TRUE(QvfileLoad().get_specific_shadow_trails_by_file(path, 1, 2, 1).empty());
  EXPECT_EQ(log.count("not support shadow_type"), 1);
  EXPECT_TRUE(QvfileLoad().get_specific_shadow_trails_by_file(path, 1, 1, 1).empty());
  EXPECT_EQ(log.count("load_page_linkfeature error"), 1);
  EXPECT_TRUE(QvfileLoad().get_specific_shadow_trails_by_file(path, 3, 0, 1).empty());
}
