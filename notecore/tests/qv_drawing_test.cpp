// Title and link frames and the engine's timer.
#include "qv_basic/qv_drawing.h"

#include <gtest/gtest.h>

#include <memory>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "support/shadow_stroke.h"
#include "support/test_support.h"

namespace {

using Image = std::unique_ptr<CIMAGE, void (*)(CIMAGE*)>;

// Pairs the image with kelvoDestroyImage, so it is released even when an ASSERT leaves the test
// early. The fill of 255 is what inked() counts as blank, so any lower value must have been drawn.
Image whiteImage(int w, int h) { return Image(kelvoCreateImage(w, h, 1, 255), kelvoDestroyImage); }

// Uses one rectangle for both rectangle arguments of the helper, as these tests don't need them to
// differ.
TrailContainer shadowStroke(int type, cv::Rect rect) { return testsupport::shadowStroke(type, rect, rect); }

// Steps by widthStep, not by the width, so padded rows are read correctly. There is no range
// check: x and y must lie inside the image, and a negative y would wrap to a huge offset in the
// cast to size_t.
uint8_t px(const CIMAGE* image, int x, int y) { return image->p[static_cast<size_t>(y) * image->widthStep + x]; }

// Number of pixels below 255 inside the rectangle.
int inked(const CIMAGE* image, cv::Rect r) {
  int n = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    // The comparison binds tighter than +=, so each pixel adds 0 or 1. The rectangle must lie
    // inside the image, since px() doesn't clip.
    for (int x = r.x; x < r.x + r.width; ++x) n += px(image, x, y) < 255;
  }
  return n;
}

// Checks that duration() also stores its result in duration_ms. The bounds are loose on purpose:
// zero is allowed for a coarse clock, and a minute leaves room for a slow machine.
TEST(QvTimer, MeasuresMilliseconds) {
  QV_TIMER timer;
  const double d = timer.duration();
  EXPECT_GE(d, 0.0);
  EXPECT_LT(d, 60000.0);
  EXPECT_EQ(d, timer.duration_ms);
  EXPECT_GE(timer.end_sec, timer.start_sec);
}

// Expected gray values for one title style: paper replaces the background and ink replaces what
// was already drawn there.
struct TwoToneCase {
  int style;
  uint8_t paper, ink;
};

TEST(TitleFrame, TwoToneBoxByStyle) {
  // The values sit in the decimal digits of the style: 1201000 reads as 1, 201, 000, giving paper
  // 201 and ink 0. 1100300 asks for ink 300, which doesn't fit a byte and is expected as 255.
  // 1000001 is still a two-tone style, although 1000000 selects the hatching tested below.
  const TwoToneCase cases[] = {{1201000, 201, 0}, {1157254, 157, 254}, {1100300, 100, 255}, {1000001, 0, 1}};
  for (const TwoToneCase& c : cases) {
    SCOPED_TRACE(c.style);
    Image image = whiteImage(100, 80);
    // The literal 100 stands for the row step, so this write relies on widthStep being equal to
    // the width.
    image->p[15 * 100 + 15] = 30;  // ink inside the title
    image->p[5 * 100 + 5] = 30;    // ink outside it
    cv::Mat view = cimage2Mat(image.get());
    // With the offset (2, 1) the box lands at (10, 10) and covers columns 10..29 and rows 10..19.
    // The probes at (29, 19), (30, 19) and (10, 20) therefore sit just inside and just outside its
    // edges.
    TrailContainer title = shadowStroke(c.style, cv::Rect(8, 9, 20, 10));
    draw_title_trail(image.get(), view, title, cv::Point(2, 1));
    EXPECT_EQ(c.paper, px(image.get(), 10, 10));
    EXPECT_EQ(c.ink, px(image.get(), 15, 15));
    EXPECT_EQ(c.paper, px(image.get(), 29, 19));
    EXPECT_EQ(255, px(image.get(), 30, 19));
    EXPECT_EQ(255, px(image.get(), 10, 20));
    EXPECT_EQ(30, px(image.get(), 5, 5));
  }
}

TEST(TitleFrame, TwoToneBoxIsClippedToTheImage) {
  Image image = whiteImage(50, 40);
  cv::Mat view = cimage2Mat(image.get());
  // The box spans columns -10..19 and rows 30..59. In a 50 x 40 image columns 0..19 and rows
  // 30..39 remain, and the probes check both sides of these limits.
  TrailContainer title = shadowStroke(1201000, cv::Rect(-10, 30, 30, 30));
  draw_title_trail(image.get(), view, title, cv::Point(0, 0));
  EXPECT_EQ(201, px(image.get(), 0, 30));
  EXPECT_EQ(201, px(image.get(), 19, 39));
  EXPECT_EQ(255, px(image.get(), 20, 39));
  EXPECT_EQ(255, px(image.get(), 0, 29));
}

// The stroke's thickness sets the distance between the slanted bands: 1000 gives 10 pixels and
// 2000 gives 20, while 100, 0 and -500 all end at 15.
TEST(TitleFrame, HatchedBandPeriodAndKeptInks) {
  struct Case {
    int thickness;
    int period;
  } cases[] = {{100, 15}, {0, 15}, {-500, 15}, {1000, 10}, {2000, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thickness);
    Image image = whiteImage(200, 50);
    const int x = 10, y = 5;
    // Marks the middle pixel of the first band. For period 15 the band covers columns 25..27 of
    // row 5, so the mark is at column 26 and must survive between two black neighbours.
    image->p[y * 200 + x + c.period + 1] = 157;  // a gray ink inside the first band is kept
    cv::Mat view = cimage2Mat(image.get());
    TrailContainer title = shadowStroke(1000000, cv::Rect(x, y, 100, 10));
    title.m_thickness = c.thickness;
    draw_title_trail(image.get(), view, title, cv::Point(0, 0));
    // Row 0: bands start at x + period, every period, 3 pixels wide.
    EXPECT_EQ(255, px(image.get(), x + c.period - 1, y));
    EXPECT_EQ(0, px(image.get(), x + c.period, y));
    EXPECT_EQ(157, px(image.get(), x + c.period + 1, y));
    EXPECT_EQ(0, px(image.get(), x + c.period + 2, y));
    EXPECT_EQ(255, px(image.get(), x + c.period + 3, y));
    // The second band shows that the period is measured from start to start: for period 15 the
    // bands begin at columns 25 and 40, not 15 pixels after the previous band's end.
    EXPECT_EQ(0, px(image.get(), x + 2 * c.period, y));
    // Row 1 starts one pixel to the left.
    EXPECT_EQ(0, px(image.get(), x + c.period - 1, y + 1));
    // Nothing past the rectangle's last band that fits.
    EXPECT_EQ(0, inked(image.get(), cv::Rect(x + 100 - 1, y, 200 - x - 99, 10)));
    // The rectangle covers rows 5..14, so everything from row 15 down must still be blank.
    EXPECT_EQ(0, inked(image.get(), cv::Rect(0, y + 10, 200, 50 - y - 10)));
  }
}

// Covers columns 100..219 and rows 100..159. The literal coordinates in the link tests are worked
// out from these limits and must change with them.
const cv::Rect kLinkRect(100, 100, 120, 60);

// Probes each line of the solid box at its first and last pixel and one pixel beyond. The icon
// covers columns 170..211 and rows 110..151, so the probes at column 150 and at columns 101 and
// 218 miss it and see the frame alone.
TEST(LinkFrame, BoxLinesAtTheStatedRowsAndColumns) {
  Image image = whiteImage(400, 300);
  cv::Mat view = cimage2Mat(image.get());
  TrailContainer link = shadowStroke(22000000, kLinkRect);
  ASSERT_TRUE(draw_link_trail(image.get(), view, link, cv::Point(0, 0)));
  // t = 3, half = 2: top rows 98..100, columns 98..221.
  for (int row = 98; row <= 100; ++row) {
    EXPECT_EQ(0, px(image.get(), 98, row));
    EXPECT_EQ(0, px(image.get(), 221, row));
  }
  EXPECT_EQ(255, px(image.get(), 150, 97));
  EXPECT_EQ(255, px(image.get(), 150, 101));
  // Bottom rows 159..161, right columns 219..221, left columns 98..100.
  EXPECT_EQ(0, px(image.get(), 150, 159));
  EXPECT_EQ(0, px(image.get(), 150, 161));
  EXPECT_EQ(255, px(image.get(), 150, 162));
  EXPECT_EQ(0, px(image.get(), 219, 130));
  EXPECT_EQ(255, px(image.get(), 218, 130));
  EXPECT_EQ(0, px(image.get(), 100, 130));
  EXPECT_EQ(255, px(image.get(), 101, 130));
  EXPECT_EQ(255, px(image.get(), 222, 130));
}

// The type selects a line below, a full box or no frame. Nearby values can differ: 25000000 gives
// just the lower line, while 25000002 and 25000003 give the box.
TEST(LinkFrame, FrameKindByType) {
  struct Case {
    int type;
    bool top, bottom, left;
  } cases[] = {{20000000, false, true, false}, {25000000, false, true, false}, {22000000, true, true, true},
               {25000002, true, true, true},   {23004006, true, true, true},   {23999999, true, true, true},
               {25000003, true, true, true},   {21000000, false, false, false}, {24000000, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Image image = whiteImage(400, 300);
    cv::Mat view = cimage2Mat(image.get());
    TrailContainer link = shadowStroke(c.type, kLinkRect);
    ASSERT_TRUE(draw_link_trail(image.get(), view, link, cv::Point(0, 0)));
    // The probes stay close to the corner because some of these boxes are dashed. Column 101 is
    // the fourth pixel of a line starting at 98, well inside the first dash of eight.
    EXPECT_EQ(c.top, px(image.get(), 101, 99) == 0);
    EXPECT_EQ(c.bottom, px(image.get(), 101, 160) == 0);
    EXPECT_EQ(c.left, px(image.get(), 99, 105) == 0);
    // The icon is there in every case.
    EXPECT_GT(inked(image.get(), cv::Rect(170, 110, 42, 42)), 50);
  }
}

TEST(LinkFrame, DashesAreEightOnTwoOffTimesTheScale) {
  for (int times : {1, 2}) {
    SCOPED_TRACE(times);
    // The larger image doubles the drawing scale, so a dash becomes 16 pixels on and 4 off, and
    // the line starts 3 pixels outside the rectangle instead of 2.
    Image image = times == 1 ? whiteImage(400, 300) : whiteImage(2808, 3744);
    cv::Mat view = cimage2Mat(image.get());
    TrailContainer link = shadowStroke(23004006, kLinkRect);
    ASSERT_TRUE(draw_link_trail(image.get(), view, link, cv::Point(0, 0)));
    const int half = times == 1 ? 2 : 3;
    const int row = 100 - half, start = 100 - half;
    // Runs over two full periods, so the restart after the gap is checked as well as the first
    // dash.
    for (int c = 0; c < 20 * times; ++c) {
      EXPECT_EQ(c % (10 * times) < 8 * times ? 0 : 255, px(image.get(), start + c, row)) << c;
    }
  }
}

TEST(LinkFrame, DashCounterCountsOnlyPixelsInsideTheImage) {
  Image image = whiteImage(400, 300);
  cv::Mat view = cimage2Mat(image.get());
  // The upper line starts at column -7, which is -5 less 2. Counting from there would put the
  // first gap at columns 1 and 2; counting from the first visible pixel puts it at columns 8 and
  // 9, as expected here.
  TrailContainer link = shadowStroke(23000000, cv::Rect(-5, 50, 120, 60));
  ASSERT_TRUE(draw_link_trail(image.get(), view, link, cv::Point(0, 0)));
  for (int c = 0; c < 20; ++c) EXPECT_EQ(c % 10 < 8 ? 0 : 255, px(image.get(), c, 48)) << c;
}

TEST(LinkFrame, IconPlacementByResizeFactor) {
  // Factor 1: the 42 x 42 icon with its corner 50 pixels left of and above
  // the lower right corner; factor 0.5: a 21 x 21 icon flush with it.
  const struct {
    double factor;
    cv::Rect icon;
    int minInk;
  } cases[] = {{1.0, cv::Rect(220 - 50, 160 - 50, 42, 42), 100}, {0.5, cv::Rect(220 - 21, 160 - 21, 21, 21), 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    Image image = whiteImage(400, 300);
    cv::Mat view = cimage2Mat(image.get());
    // This type has no frame, so all ink on the page belongs to the icon. Equal counts for the
    // whole page and for the icon's rectangle then prove that nothing was drawn outside it.
    TrailContainer link = shadowStroke(21000000, kLinkRect);
    link.m_factorResize = c.factor;
    ASSERT_TRUE(draw_link_trail(image.get(), view, link, cv::Point(0, 0)));
    const int all = inked(image.get(), cv::Rect(0, 0, 400, 300));
    EXPECT_GT(all, c.minInk);
    EXPECT_EQ(all, inked(image.get(), c.icon));
  }
}

TEST(LinkFrame, UnplaceableIconIsReportedAfterTheFrame) {
  testsupport::FileLogCapture log;
  Image image = whiteImage(400, 300);
  cv::Mat view = cimage2Mat(image.get());
  TrailContainer link = shadowStroke(22000000, kLinkRect);
  // At this factor the 42-pixel icon would be about 0.04 pixels wide, so there is nothing to
  // place. The call fails, but the frame has been drawn by then and stays.
  link.m_factorResize = 0.001;
  EXPECT_FALSE(draw_link_trail(image.get(), view, link, cv::Point(0, 0)));
  EXPECT_EQ(0, px(image.get(), 98, 98));
  EXPECT_EQ(1, log.count("copy_mat failed"));
}

TEST(Frames, HugeOrBrokenRectanglesDrawNothingAndDoNotCrash) {
  Image image = whiteImage(100, 100);
  cv::Mat view = cimage2Mat(image.get());
  // The far edge, 2147483600 + 2147483647, doesn't fit a 32-bit int, and the offset adds to it.
  // Results of these calls are ignored: what counts is that they return and leave the page blank.
  TrailContainer link = shadowStroke(23004006, cv::Rect(2147483600, 2147483600, 2147483647, 2147483647));
  draw_link_trail(image.get(), view, link, cv::Point(100, 100));
  TrailContainer title = shadowStroke(1201000, cv::Rect(-2147483647, -2147483647, 2147483647, 2147483647));
  draw_title_trail(image.get(), view, title, cv::Point(-100, -100));
  TrailContainer broken;
  broken.m_trailType = 1201000;
  broken.m_linkInfo = "garbage,,,";
  draw_title_trail(image.get(), view, broken, cv::Point(0, 0));
  EXPECT_EQ(0, inked(image.get(), cv::Rect(0, 0, 100, 100)));
  testsupport::FileLogCapture log;
  // The three-channel view is refused with a false result and one log line, though the image
  // passed beside it is a valid gray one.
  cv::Mat colour(10, 10, CV_8UC3);
  EXPECT_FALSE(draw_link_trail(image.get(), colour, link, cv::Point(0, 0)));
  EXPECT_EQ(1, log.count("not an 8-bit gray layer view"));
}

TEST(LinkIcon, ThreeSizesBlackOnTransparent) {
  for (int times : {1, 2, 4}) {
    const cv::Mat& icon = link_icon_image(times);
    ASSERT_EQ(CV_8UC4, icon.type());
    EXPECT_EQ(42 * times, icon.cols);
    EXPECT_EQ(42 * times, icon.rows);
    EXPECT_EQ(cv::Vec4b(0, 0, 0, 0), icon.at<cv::Vec4b>(0, 0));
    double minAlpha = 0, maxAlpha = 0;
    std::vector<cv::Mat> ch;
    // minMaxLoc with no mask takes single-channel data, so the planes are separated first. Alpha
    // alone carries the shape: the OR of the three colour planes must be zero everywhere.
    cv::split(icon, ch);
    cv::minMaxLoc(ch[3], &minAlpha, &maxAlpha);
    EXPECT_EQ(255, maxAlpha);
    EXPECT_EQ(0, cv::countNonZero(ch[0] | ch[1] | ch[2]));
  }
}

TEST(DrawLineHw, PicturesAtTheirRectangleTitlesAtTheOffset) {
  Image image = whiteImage(200, 100);
  cv::Mat gray(10, 20, CV_8UC1, cv::Scalar(255));
  // The remaining picture is 255 and doesn't count as ink, so 5 x 5 = 25 dark pixels are expected
  // on the page.
  gray(cv::Rect(0, 0, 5, 5)).setTo(60);
  TrailContainer picture = testsupport::shadowStroke(2000000, cv::Rect(30, 40, 20, 10), cv::Rect(30, 40, 20, 10));
  SHADOW_INFO info = testsupport::shadowInfoOf(picture);
  info.show_text = mat_to_pngstring(gray);
  picture.m_linkInfo = serialize_shadowinfo(info);
  // The offset (50, 50) must have no effect on a picture: its patch shows at columns 30..34 and
  // rows 40..44, straight from its rectangle. The title further down does move, from (100, 10) to
  // (105, 15).
  draw_line_hw(image.get(), picture, 0, nullptr, cv::Point(50, 50), false);
  EXPECT_EQ(60, px(image.get(), 30, 40));
  EXPECT_EQ(60, px(image.get(), 34, 44));
  EXPECT_EQ(255, px(image.get(), 35, 44));
  EXPECT_EQ(5 * 5, inked(image.get(), cv::Rect(0, 0, 200, 100)));

  TrailContainer title = shadowStroke(1201000, cv::Rect(100, 10, 10, 10));
  draw_line_hw(image.get(), title, 0, nullptr, cv::Point(5, 5), false);
  EXPECT_EQ(201, px(image.get(), 105, 15));
  EXPECT_EQ(255, px(image.get(), 104, 15));
  EXPECT_FALSE(G_DRAW_PARA.sparseConFlag);
  EXPECT_FLOAT_EQ(0.2f, G_DRAW_PARA.sparseConDistance);
}

TEST(DrawLineHw, BadPicturesAndMissingImagesAreLoggedAndSkipped) {
  testsupport::FileLogCapture log;
  Image image = whiteImage(50, 50);
  TrailContainer picture = testsupport::shadowStroke(2000000, cv::Rect(0, 0, 10, 10), cv::Rect(0, 0, 10, 10));
  SHADOW_INFO info = testsupport::shadowInfoOf(picture);
  info.show_text = "not a png";
  picture.m_linkInfo = serialize_shadowinfo(info);
  draw_line_hw(image.get(), picture, 0, nullptr, cv::Point(0, 0), false);
  TrailContainer ink;
  ink.m_points = {cv::Point(1, 1), cv::Point(2, 2)};
  draw_line_hw(nullptr, ink, 0, nullptr, cv::Point(0, 0), false);
  // Created with 0 instead of 1 as the third argument. It exists but can't serve as a layer, so it
  // is logged in the same way as the null image, which makes two messages.
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> bits(kelvoCreateImage(64, 8, 0), kelvoDestroyImage);
  draw_line_hw(bits.get(), ink, 0, nullptr, cv::Point(0, 0), false);
  EXPECT_EQ(0, inked(image.get(), cv::Rect(0, 0, 50, 50)));
  EXPECT_EQ(1, log.count("copy_mat failed"));
  EXPECT_EQ(2, log.count("draw_line_hw: no layer image"));
}

// One call of draw_shadow_trail: the kind and style passed in, then the trail type, copy value and
// number of points expected in the stroke.
struct ShadowTrailCase {
  int kind;
  int style;
  int type;
  int copy;
  size_t points;
};

TEST(DrawShadowTrail, BuildsDrawsAndAppendsTheStroke) {
  // The style is not always taken over: 1048254 becomes 1157254, and the unknown values 5 and 7
  // become 1000000 and 20000000. Kinds 2 and 3 get a fixed type each.
  const ShadowTrailCase cases[] = {{0, 1048254, 1157254, 400, 2}, {0, 5, 1000000, 400, 2},
                                   {1, 22000000, 22000000, 500, 5}, {1, 7, 20000000, 500, 5},
                                   {2, 0, 5000000, 30, 5},          {3, 0, 5000001, 30, 5}};
  for (const ShadowTrailCase& c : cases) {
    SCOPED_TRACE(c.kind * 100000000 + c.style);
    QvCommon common;
    common.MAINLAYERCIMAGE = kelvoCreateImage(1404, 1872, 1, 255);
    common.PAGETRAILS.resize(2);
    // The new stroke must be numbered 10, one after this 9. The regional strokes 4 and 6 set below
    // must come back as its control numbers.
    common.PAGETRAILS[1].m_trailNumInPage = 9;
    common.REGIONALTRAILS.resize(2);
    common.REGIONALTRAILS[0].m_trailNumInPage = 4;
    common.REGIONALTRAILS[1].m_trailNumInPage = 6;
    common.DRAWVERSION = 4;
    SHADOW_INFO info;
    info.rect = cv::Rect(100, 200, 300, 80);
    ASSERT_TRUE(draw_shadow_trail(&common, 3, c.style, 2, info.rect, c.kind, info, 777, 1.5));
    ASSERT_EQ(3u, common.PAGETRAILS.size());
    const TrailContainer& t = common.PAGETRAILS.back();
    EXPECT_EQ(c.type, t.m_trailType);
    EXPECT_EQ(c.copy, t.m_copy);
    EXPECT_EQ(c.points, t.m_points.size());
    EXPECT_EQ(c.points, t.pressures.size());
    EXPECT_EQ(10, t.m_trailNumInPage);
    EXPECT_EQ(3, t.pageNum);
    EXPECT_EQ(4, t.m_drawVersion);
    EXPECT_EQ(1.5, t.m_factorResize);
    EXPECT_EQ("0002", t.rrd.predictName);
    // The 777 passed in becomes the thickness for every kind tested except 0, where 1500 is
    // expected instead.
    EXPECT_EQ(c.kind == 0 ? 1500 : 777, t.m_thickness);
    EXPECT_EQ(std::vector<int>({4, 6}), t.m_controlNums);
    EXPECT_EQ(cv::Rect(100, 200, 300, 80), get_points_rect(const_cast<TrailContainer&>(t), 1000, "R7Q"));
    // Every kind gets its outline from the drawing (a text box only that).
    EXPECT_FALSE(t.m_contoursSrc.empty());
    if (c.type == 1157254) {
      EXPECT_EQ(157, px(common.MAINLAYERCIMAGE, 150, 220));
    }
    if (c.type == 22000000) {
      // Two pixels up and left of the rectangle's corner (100, 200), where the outer edge of the
      // solid link box starts.
      EXPECT_EQ(0, px(common.MAINLAYERCIMAGE, 98, 198));
    }
  }
}

TEST(DrawShadowTrail, UnknownKindLeavesThePageAlone) {
  testsupport::FileLogCapture log;
  QvCommon common;
  common.PAGETRAILS.resize(1);
  // Kind 5 is refused before a stroke is appended, so the page keeps its single one.
  EXPECT_FALSE(draw_shadow_trail(&common, 1, 1201000, 0, cv::Rect(1, 1, 30, 30), 5, SHADOW_INFO(), 0, 1.0));
  EXPECT_EQ(1u, common.PAGETRAILS.size());
  EXPECT_EQ(1, log.count("not support style shadow:5"));
}

}  // namespace
