// Selected-stroke transforms: page-size adaptation, resize, rotation and
// flip of a selection, the kind tests that refuse them, picture mirroring,
// the page-image factory and the screen-area test.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "support/pen_stroke.h"
#include "support/shadow_stroke.h"

using testsupport::penStroke;
using testsupport::shadowInfoOf;
using testsupport::shadowStroke;

namespace {

// The page size of code 1000 on a T8. Strokes built with these maxima have one unit per pixel on
// that page.
constexpr int W = 1404;
constexpr int H = 1872;
// Four pairs of codes half a turn apart. The two codes of a pair share one page size, so 1000 and
// 1180 use the same screen rectangle.
const int kCodes[] = {1000, 1180, 1090, 1270, 2000, 2180, 2090, 2270};

// Fills the global rectangles that the screen-area test reads, one for each pair of codes. They
// keep their values after the test ends.
void setScreenRects(const std::string& name) {
  const CIMAGESIZE v = get_cimagesize(1000, name), h = get_cimagesize(1090, name);
  const CIMAGESIZE ud = get_cimagesize(2090, name), lr = get_cimagesize(2000, name);
  ROTATION_VERT_RECT_CV = cv::Rect(0, 0, v.width, v.height);
  ROTATION_HORI_RECT_CV = cv::Rect(0, 0, h.width, h.height);
  ROTATION_UD_RECT_CV = cv::Rect(0, 0, ud.width, ud.height);
  ROTATION_LR_RECT_CV = cv::Rect(0, 0, lr.width, lr.height);
}

TrailContainer ink(std::vector<cv::Point> points) {
  TrailContainer t = penStroke(std::move(points), W, H, 1, 0, 1, 300);
  // Gives the stroke outlines for the same page size, so that a resize has contours to work on as
  // well as points.
  generate_trail_contours_on_page(t, W, H);
  return t;
}

// A 3 x 2 gray picture whose columns differ, so that mirroring shows.
cv::Mat picture() {
  cv::Mat m(2, 3, CV_8UC1);
  // The rows are 0, 10, 20 and 100, 110, 120. All six values differ, so each kind of mirroring
  // gives a different picture.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) m.at<unsigned char>(y, x) = static_cast<unsigned char>(10 * x + 100 * y);
  return m;
}

TrailContainer pictureStroke(float angle) {
  TrailContainer t = shadowStroke(2000000, cv::Rect(100, 100, 200, 200), cv::Rect(100, 100, 200, 200));
  SHADOW_INFO info = shadowInfoOf(t);
  info.full_text = mat_to_pngstring(picture());
  info.show_text = mat_to_pngstring(picture());
  // For a picture, the font_size field carries its angle in degrees.
  info.font_size = angle;
  t.m_linkInfo = serialize_shadowinfo(info);
  // Cleared so that a test can see the flip set it to 1.
  t.m_renderFlag = 0;
  return t;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
  // Size and type come first, because comparing matrices of different sizes would throw instead of
  // returning false.
  return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

CIMAGE frame() {
  CIMAGE image{};
  return image;
}

}  // namespace

TEST(LassoUtilityTest, PageImagesHaveTheSizeOfTheirRotationCode) {
  struct Case {
    std::string machine;
    int rotation;
    int width;
    int height;
  };
  // The codes from 2000 up keep one side of the page and widen the other by the page's own ratio.
  // For a T8 that is 1872 * 1872 / 1404 = 2496. For a T7, 2560 * 2560 / 1920 is 3413.3, which is
  // rounded up to 3414.
  const Case cases[] = {{"R7Q", 1000, 1404, 1872}, {"T8", 1180, 1404, 1872}, {"R8Q", 1090, 1872, 1404},
                        {"T8", 2000, 2496, 1872},  {"T8", 2270, 1872, 2496}, {"T7", 1000, 1920, 2560},
                        {"T7", 1270, 2560, 1920},  {"T7", 2180, 3414, 2560}, {"T7", 2090, 2560, 3414}};
  for (const Case& c : cases) {
    CIMAGE* image = create_cimage_with_rotation_and_machine(c.machine, c.rotation);
    ASSERT_NE(image, nullptr) << c.machine << " " << c.rotation;
    EXPECT_EQ(image->width, c.width) << c.machine << " " << c.rotation;
    EXPECT_EQ(image->height, c.height) << c.machine << " " << c.rotation;
    EXPECT_EQ(image->depth, 1);
    EXPECT_EQ(testsupport::inkedPixels(image, cv::Rect(0, 0, image->width, image->height)), 0);
    // The caller owns the image that the factory returns, so each round of the loop frees its own.
    free_cimage(image);
  }
  // An unknown code gives no image at all, even when it is next to a known one, as 1001 is.
  EXPECT_EQ(create_cimage_with_rotation_and_machine("T8", 0), nullptr);
  EXPECT_EQ(create_cimage_with_rotation_and_machine("T8", 1001), nullptr);
}

TEST(LassoUtilityTest, ScreenAreaTestUsesTheScreenRectangleOfTheCode) {
  setScreenRects("T8");
  for (int code : kCodes) EXPECT_TRUE(is_rect_within_screen_area_by_rotation(cv::Rect(0, 0, 0, 0), code)) << code;
  struct Case {
    cv::Rect rect;
    int rotation;
    bool inside;
  };
  // A rectangle that ends at 1410 leaves the 1404 wide page of code 1000 but fits the 1872 of code
  // 1090. One that ends at 2100 fits the 2496 of code 2000 but not the 1872 of code 2090. A
  // negative height counts as empty and is inside. For x = 2147483600 the right edge exceeds the
  // int range and must not wrap round to look inside. Code 999 is unknown and is refused.
  const Case cases[] = {
      {cv::Rect(0, 0, 1404, 1872), 1000, true},   {cv::Rect(10, 10, 100, 100), 1180, true},
      {cv::Rect(1400, 10, 10, 10), 1000, false},  {cv::Rect(1400, 10, 10, 10), 1090, true},
      {cv::Rect(-1, 0, 10, 10), 1270, false},     {cv::Rect(2000, 10, 100, 100), 2000, true},
      {cv::Rect(2000, 10, 100, 100), 2090, false}, {cv::Rect(10, 2400, 10, 10), 2270, true},
      {cv::Rect(10, 10, 100, -5), 1000, true},    {cv::Rect(2147483600, 0, 100, 10), 1000, false},
      {cv::Rect(10, 10, 10, 10), 999, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_rect_within_screen_area_by_rotation(c.rect, c.rotation), c.inside) << c.rect;
  // Before a machine type is set only an equal, hence empty, rectangle is inside.
  ROTATION_VERT_RECT_CV = cv::Rect(0, 0, 0, 0);
  EXPECT_FALSE(is_rect_within_screen_area_by_rotation(cv::Rect(1, 1, 2, 2), 1000));
  EXPECT_TRUE(is_rect_within_screen_area_by_rotation(cv::Rect(1, 1, 0, 0), 1000));
}

TEST(LassoUtilityTest, KindTestsRefuseRotationOfShadowsAndFlipOfTitlesLinksAndTextBoxes) {
  struct Case {
    int type;
    bool rotate;
    bool flip;
    bool text;
  };
  // The flags are true when the operation is refused. Each list mixes ink with one shadow stroke,
  // so a single such stroke is enough to refuse the whole selection. A picture, 2000000, refuses
  // rotation but can be flipped.
  const Case cases[] = {{0, false, false, false},       {2000000, true, false, false}, {1201000, true, true, false},
                        {20000000, true, true, false},  {25000001, true, true, true},  {24000000, true, true, false},
                        {5000000, true, true, true},    {5002000, true, true, true}};
  for (const Case& c : cases) {
    std::vector<TrailContainer> list = {ink({{10, 10}, {50, 50}}), shadowStroke(c.type, {}, {})};
    // The row for type 0 stands for ink alone, so its shadow stroke is taken out again.
    if (c.type == 0) list.pop_back();
    EXPECT_EQ(is_unsupport_rotate(list), c.rotate) << c.type;
    EXPECT_EQ(is_unsupport_flip(list), c.flip) << c.type;
    EXPECT_EQ(lasso_contains_text_trails(list), c.text) << c.type;
  }
  const std::vector<TrailContainer> none;
  EXPECT_FALSE(is_unsupport_rotate(none));
  EXPECT_FALSE(is_unsupport_flip(none));
  EXPECT_FALSE(lasso_contains_text_trails(none));
}

TEST(LassoUtilityTest, PngStringsAreMirroredByFlipType) {
  const cv::Mat source = picture();
  // The codes cv::flip takes, in the order of the FlipType values: 1 swaps left and right, 0 swaps
  // top and bottom, -1 does both.
  const int codes[] = {1, 0, -1};
  for (int type = 0; type < 3; ++type) {
    std::string png = mat_to_pngstring(source);
    flip_pngstring(png, static_cast<FlipType>(type));
    cv::Mat expected;
    cv::flip(source, expected, codes[type]);
    EXPECT_TRUE(samePixels(pngstring_to_mat(png), expected)) << type;
  }
  std::string other = mat_to_pngstring(source);
  // A value outside the enum leaves the picture as it was.
  flip_pngstring(other, static_cast<FlipType>(7));
  EXPECT_TRUE(samePixels(pngstring_to_mat(other), source));
  // Text that does not decode to a picture, including a PNG cut off after its signature, must come
  // back byte for byte.
  for (std::string kept : {std::string("none"), std::string(), std::string("\x89PNG\r\n\x1a\n cut short")}) {
    const std::string before = kept;
    flip_pngstring(kept, FLIP_LEFT_RIGHT);
    EXPECT_EQ(kept, before);
  }
}

TEST(LassoUtilityTest, PicturesAreMirroredWithTheirAngle) {
  struct Case {
    FlipType type;
    float angle;
    float expected;
  };
  // Left-right gives 180 minus the angle: 30 becomes 150, and 270 gives -90, which is 270 again.
  // Top-bottom gives 360 minus the angle, with 0 staying 0 and not becoming 360. Both together add
  // 180, so 200 becomes 380 and then 20. Results are brought into the range from 0 up to 360.
  const Case cases[] = {{FLIP_LEFT_RIGHT, 30, 150}, {FLIP_LEFT_RIGHT, 270, 270}, {FLIP_TOP_BOTTOM, 30, 330},
                        {FLIP_TOP_BOTTOM, 0, 0},    {FLIP_BOTH, 30, 210},        {FLIP_BOTH, 200, 20}};
  for (const Case& c : cases) {
    std::vector<TrailContainer> list = {pictureStroke(c.angle), ink({{10, 10}, {50, 50}})};
    const TrailContainer inkBefore = list[1];
    flip_bitmap_trails_in_container(list, c.type);
    SHADOW_INFO info = shadowInfoOf(list[0]);
    EXPECT_FLOAT_EQ(info.font_size, c.expected) << c.type << " " << c.angle;
    cv::Mat expected;
    // Turns FlipType 0, 1 and 2 into the cv::flip codes 1, 0 and -1.
    cv::flip(picture(), expected, 1 - static_cast<int>(c.type));
    EXPECT_TRUE(samePixels(pngstring_to_mat(info.full_text), expected));
    EXPECT_TRUE(samePixels(pngstring_to_mat(info.show_text), expected));
    EXPECT_EQ(list[0].m_renderFlag, 1);
    EXPECT_EQ(list[1].m_linkInfo, inkBefore.m_linkInfo);
  }
  std::vector<TrailContainer> broken = {pictureStroke(10)};
  // Link information of nothing but separators holds no picture, and the flip must leave it as it
  // is.
  broken[0].m_linkInfo = std::string(25, ',');
  const std::string before = broken[0].m_linkInfo;
  flip_bitmap_trails_in_container(broken, FLIP_BOTH);
  EXPECT_EQ(broken[0].m_linkInfo, before);
}

TEST(LassoUtilityTest, PicturesAreMarkedIgnored) {
  std::vector<TrailContainer> list = {pictureStroke(0), ink({{10, 10}, {50, 50}}), shadowStroke(1201000, {}, {})};
  // Marks pictures in place with status -99 and removes nothing from the list, so the indexes
  // below still hold. Ink and the title keep status 0.
  ignore_bitmaptrail(list);
  EXPECT_EQ(list[0].m_trailStatus, -99);
  EXPECT_EQ(list[1].m_trailStatus, 0);
  EXPECT_EQ(list[2].m_trailStatus, 0);
}

TEST(LassoUtilityTest, PageSizeAdaptationKeepsOneFamilyAndConvertsOthers) {
  const std::vector<TrailContainer> start = {ink({{100, 200}, {300, 400}})};
  std::vector<TrailContainer> same = start;
  CIMAGE record = frame();
  // Codes 1000 and 1180 share a page size, so the strokes stay untouched. The record still
  // receives the size of the target page.
  ASSERT_TRUE(adapt_trails_to_cimagesize(1000, 1180, 4, same, record));
  EXPECT_EQ(same[0].m_points, start[0].m_points);
  EXPECT_EQ(same[0].maxX, start[0].maxX);
  EXPECT_EQ(record.width, 1404);
  EXPECT_EQ(record.height, 1872);

  std::vector<TrailContainer> turned = start;
  ASSERT_TRUE(adapt_trails_to_cimagesize(1000, 1090, 4, turned, record));
  EXPECT_EQ(record.width, 1872);
  EXPECT_EQ(record.height, 1404);
  // A conversion may change the points, the maxima or both, so a change in any of them is
  // accepted.
  EXPECT_TRUE(turned[0].m_points != start[0].m_points || turned[0].maxX != start[0].maxX ||
              turned[0].maxY != start[0].maxY);

  std::vector<TrailContainer> refused = start;
  // An unknown code is refused as the source and also as the target, and the strokes keep their
  // points.
  EXPECT_FALSE(adapt_trails_to_cimagesize(0, 1000, 4, refused, record));
  EXPECT_FALSE(adapt_trails_to_cimagesize(1000, 3000, 4, refused, record));
  EXPECT_EQ(refused[0].m_points, start[0].m_points);
}

TEST(LassoUtilityTest, ResizeOfNothingFailsAndNoRectangleLeavesOnlyTheAdaptation) {
  std::vector<TrailContainer> none;
  EXPECT_FALSE(resize_lasso_trails(none, frame(), cv::Rect(0, 0, 100, 100), 0, 1000, 1000, "T8", 0));

  const std::vector<TrailContainer> start = {ink({{100, 200}, {300, 400}})};
  std::vector<TrailContainer> list = start;
  // A width of 0 means no target rectangle, even though the height is 50. As 1000 and 1180 share a
  // page size, the adaptation changes nothing either.
  ASSERT_TRUE(resize_lasso_trails(list, frame(), cv::Rect(0, 0, 0, 50), 0, 1000, 1180, "T8", 0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].m_points, start[0].m_points);
  EXPECT_EQ(list[0].m_contoursSrc, start[0].m_contoursSrc);
}

TEST(LassoUtilityTest, ResizeMovesTheSelectionAndRedrawsPointGeometry) {
  TrailContainer fromPoints = ink({{100, 200}, {300, 400}});
  fromPoints.rrd.predictName = "straightLine";
  // A tiny made-up outline near the origin. If it were merely scaled and moved it would not match
  // the stroke, so the position check below shows that it was drawn again.
  fromPoints.m_contoursSrc = {{{1, 1}, {2, 2}, {1, 2}}};
  TrailContainer fromContours = ink({{400, 200}, {600, 400}});
  fromContours.rrd.predictName = "GEO_circle";
  // This flag marks the stroke as drawn from its contours, which is what separates it from the
  // first one.
  fromContours.m_flagDrawUseCont = 1;
  std::vector<TrailContainer> list = {fromPoints, fromContours};
  ASSERT_TRUE(resize_lasso_trails(list, frame(), cv::Rect(700, 900, 400, 300), 0, 1000, 1000, "T8", 0));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NE(list[0].m_points, fromPoints.m_points);
  // Redrawn from its points: the outline lies on the moved stroke, far from
  // the scratch outline it had.
  ASSERT_FALSE(list[0].m_contoursSrc.empty());
  const cv::Rect outline = cv::boundingRect(list[0].m_contoursSrc[0]);
  EXPECT_GT(outline.x, 600);
  EXPECT_GT(outline.y, 800);
  // Drawn from its contours: scaled, not redrawn, so its first outline still
  // has the point count it had.
  ASSERT_FALSE(list[1].m_contoursSrc.empty());
  EXPECT_EQ(list[1].m_contoursSrc[0].size(), fromContours.m_contoursSrc[0].size());
}

TEST(LassoUtilityTest, RotationRefusesShadowsAndClearsWriteDisableAreas) {
  std::vector<TrailContainer> withPicture = {ink({{100, 200}, {300, 400}}), pictureStroke(0)};
  // One picture in the selection is enough to refuse the turn, although the ink beside it could be
  // rotated.
  EXPECT_FALSE(resize_lasso_trails(withPicture, frame(), cv::Rect(0, 0, 0, 0), 90, 1000, 1000, "T8", 0));

  TrailContainer stroke = ink({{100, 200}, {300, 400}});
  // A default entry is enough, since the test only asks whether the list is emptied.
  stroke.disableAreaList.push_back(FlagRect{});
  std::vector<TrailContainer> list = {stroke};
  ASSERT_TRUE(resize_lasso_trails(list, frame(), cv::Rect(0, 0, 0, 0), 90, 1000, 1000, "T8", 0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].disableAreaList.empty());
  EXPECT_NE(list[0].m_points, stroke.m_points);
}

TEST(LassoUtilityTest, FlipMirrorsPicturesAndRefusesTextBoxes) {
  std::vector<TrailContainer> withText = {ink({{100, 200}, {300, 400}}), shadowStroke(5000000, {}, {})};
  EXPECT_FALSE(resize_lasso_trails(withText, frame(), cv::Rect(0, 0, 0, 0), 0, 1000, 1000, "T8", 1));

  std::vector<TrailContainer> list = {ink({{100, 200}, {300, 400}}), pictureStroke(30)};
  list[0].penType = 14;
  // The last argument counts from 1, one above FlipType, so 1 mirrors left and right. The
  // picture's angle of 30 becomes 180 - 30 = 150.
  ASSERT_TRUE(resize_lasso_trails(list, frame(), cv::Rect(0, 0, 0, 0), 0, 1000, 1000, "T8", 1));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].m_flagDrawUseCont, 1);
  EXPECT_FLOAT_EQ(shadowInfoOf(list[1]).font_size, 150.0f);
  // A Java value outside 1 to 3 mirrors nothing.
  std::vector<TrailContainer> kept = {pictureStroke(30)};
  ASSERT_TRUE(resize_lasso_trails(kept, frame(), cv::Rect(0, 0, 0, 0), 0, 1000, 1000, "T8", 4));
  EXPECT_FLOAT_EQ(shadowInfoOf(kept[0]).font_size, 30.0f);
}

TEST(LassoUtilityTest, TooSmallShadowAfterResizeFails) {
  TrailContainer title = shadowStroke(1201000, cv::Rect(100, 100, 200, 100), cv::Rect(100, 100, 200, 100));
  title.m_points = {{100, 100}, {300, 100}, {300, 200}, {100, 200}};
  title.maxX = W;
  title.maxY = H;
  std::vector<TrailContainer> list = {title};
  // With no rectangle, angle or flip, the 200 by 100 title passes unchanged. The second call
  // differs only in its 5 by 5 outline, so the size check runs even when nothing is resized.
  EXPECT_TRUE(resize_lasso_trails(list, frame(), cv::Rect(0, 0, 0, 0), 0, 1000, 1000, "T8", 0));
  // Starts again from the untouched title, because the call above works on the list in place.
  list = {title};
  list[0].m_points = {{100, 100}, {105, 100}, {105, 105}, {100, 105}};
  EXPECT_FALSE(resize_lasso_trails(list, frame(), cv::Rect(0, 0, 0, 0), 0, 1000, 1000, "T8", 0));
}

TEST(LassoUtilityTest, RectanglesAreAdaptedToTheSelectionPage) {
  // A global that selects the page size used for the limits below, 1404 by 1872 at code 1000.
  MACHINETYPE = 4;
  QvCommon common;
  common.OFFSET_X = 30;
  common.OFFSET_Y = 40;
  struct Case {
    int rotation;
    cv::Rect rect;
    int x;
    int y;
  };
  // The offsets 30 and 40 are subtracted first, so (130, 140) becomes (100, 100). The result is
  // then held between 0 and 21 pixels short of the page's far edge: 1500 - 30 = 1470 is cut to
  // 1404 - 21 = 1383, and 2000 - 40 = 1960 to 1872 - 21 = 1851. At code 1090 the page is 1872
  // wide, so 1470 stays.
  const Case cases[] = {
      {1000, cv::Rect(130, 140, 50, 60), 100, 100},   {1000, cv::Rect(1500, 140, 50, 60), 1383, 100},
      {1000, cv::Rect(-100, 140, 50, 60), 0, 100},    {1000, cv::Rect(130, 2000, 50, 60), 100, 1851},
      {1090, cv::Rect(1500, 140, 50, 60), 1470, 100}, {1000, cv::Rect(130, -200, 50, 60), 100, 0},
  };
  for (const Case& c : cases) {
    common.REGIONALROTATIONTYPE = c.rotation;
    // The output starts with a size of its own, 77 by 88, which must survive: only the position is
    // taken from the input.
    cv::Rect out(1, 2, 77, 88);
    ASSERT_TRUE(adapt_rect_to_rotation(&common, c.rect, out)) << c.rect;
    EXPECT_EQ(out, cv::Rect(c.x, c.y, 77, 88)) << c.rect;
  }
  // Without a known rotation code there is no page size to hold the rectangle to, so the call
  // fails and leaves the output as it was.
  common.REGIONALROTATIONTYPE = 0;
  cv::Rect out(1, 2, 3, 4);
  EXPECT_FALSE(adapt_rect_to_rotation(&common, cv::Rect(10, 10, 10, 10), out));
  EXPECT_EQ(out, cv::Rect(1, 2, 3, 4));
}
