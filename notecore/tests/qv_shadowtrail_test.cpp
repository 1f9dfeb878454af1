// Shadow strokes between page forms, without Java (no VM: text measuring
// gives 0 x 0).
#include "qv_basic/qv_shadowtrail.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "support/shadow_stroke.h"
#include "support/test_support.h"

namespace {

using testsupport::shadowStroke;

SHADOW_INFO infoOf(TrailContainer& t) { return testsupport::shadowInfoOf(t); }

// A stroke whose points, mapped onto the R7Q page of `rotation`, span `rect`.
TrailContainer strokeOver(int type, cv::Rect rect, int rotation, const std::string& name) {
  // The second argument becomes rect and the third rect_ori, so both start out equal here.
  TrailContainer t = shadowStroke(type, rect, rect);
  const int machine = convert_machine_type(name);
  // The page maxima have to be known before the loop, since the point mapping below takes them as
  // arguments.
  t.maxX = get_real_maxx_by_rotation(machine, rotation);
  t.maxY = get_real_maxy_by_rotation(machine, rotation);
  // The far corner is the last pixel inside the rectangle, because a bounding box counts both
  // ends: for (100, 100, 10, 40) the points are (100, 100) and (109, 139), which span 10 x 40.
  for (cv::Point p : {rect.tl(), cv::Point(rect.x + rect.width - 1, rect.y + rect.height - 1)}) {
    t.m_points.push_back(get_rup0point_by_lup0point(p, t.maxX, t.maxY, rotation, name));
  }
  t.m_emrPointAxis = 1;
  // pressures and flagDraw run parallel to m_points, so they are sized only after the points are
  // in.
  t.pressures.assign(t.m_points.size(), 0);
  t.flagDraw.assign(t.m_points.size(), true);
  return t;
}

TEST(ShadowReaders, NeutralValuesForOtherStrokes) {
  testsupport::FileLogCapture log;
  TrailContainer ink;
  EXPECT_EQ(-1, parse_shadowtrail_trailtype(ink));
  EXPECT_EQ(0.0f, parse_shadowtrail_fontsize(ink));
  EXPECT_EQ("", parse_shadowtrail_showtext(ink));
  EXPECT_EQ(cv::Rect(0, 0, 0, 0), parse_shadowtrail_rect(ink));
  // The four readers above leave four lines between them, told apart by the value named at the
  // end: one with -1, two with 0.00 and one with (0,0,0,0).
  EXPECT_EQ(1, log.count("neither title trail nor link trail,return -1"));
  EXPECT_EQ(2, log.count("neither title trail nor link trail,return 0.00"));
  EXPECT_EQ(1, log.count("neither title trail nor link trail,return (0,0,0,0)"));
  EXPECT_TRUE(parse_trail_customstring(ink).empty());
  EXPECT_EQ(1, log.count("trail not contain textstring filed"));
}

TEST(ShadowReaders, FieldsOfShadowStrokes) {
  testsupport::FileLogCapture log;
  TrailContainer title;
  title.m_trailType = 1201000;
  title.m_linkInfo = "none";
  EXPECT_EQ(cv::Rect(0, 0, 0, 0), parse_shadowtrail_rect(title));
  // A title without link info gives the same zero rectangle as ink but logs no complaint, so only
  // the log separates missing data from a wrong kind of stroke.
  EXPECT_EQ(0, log.count("neither"));

  TrailContainer link = shadowStroke(25000000, cv::Rect(1, 2, 3, 4), cv::Rect(5, 6, 7, 8));
  SHADOW_INFO info = infoOf(link);
  info.link_type = 77;
  // A whole number on purpose: the fraction of font_size is lost when the info is parsed.
  info.font_size = 37.0f;
  info.show_text = "hello";
  link.m_linkInfo = serialize_shadowinfo(info);
  // Plain text, not base64. The closing comma ends "b" and does not start a third, empty entry.
  link.m_customString = "a,b,";
  EXPECT_EQ(cv::Rect(1, 2, 3, 4), parse_shadowtrail_rect(link));
  EXPECT_EQ(cv::Rect(5, 6, 7, 8), parse_shadowtrail_rectori(link));
  // The value comes from link_type in the link info, not from the stroke's m_trailType, which is
  // 25000000 here.
  EXPECT_EQ(77, parse_shadowtrail_trailtype(link));
  EXPECT_EQ(37.0f, parse_shadowtrail_fontsize(link));
  EXPECT_EQ("hello", parse_shadowtrail_showtext(link));
  EXPECT_EQ(std::vector<std::string>({"a", "b"}), parse_trail_customstring(link));
}

// One short side is enough: the title of 10 x 40 is small although 30 x 30 passes. The limit
// depends on page and rotation, as the same 25 x 25 link passes on R7Q at 1000 but not on T7 or at
// 2000. Pictures and text boxes are not held to it, even at 5 x 5.
TEST(ShadowMinSize, TitlesAndLinksAgainstTheMinimumSide) {
  struct Case {
    int type;
    cv::Rect rect;
    int rotation;
    std::string name;
    bool small;
  } cases[] = {
      {1201000, cv::Rect(100, 100, 10, 40), 1000, "R7Q", true},
      {1201000, cv::Rect(100, 100, 30, 30), 1000, "R7Q", false},
      {22000000, cv::Rect(100, 100, 25, 25), 1000, "R7Q", false},
      {22000000, cv::Rect(100, 100, 25, 25), 1000, "T7", true},
      {22000000, cv::Rect(100, 100, 25, 25), 2000, "R7Q", true},
      {2000000, cv::Rect(100, 100, 5, 5), 1000, "R7Q", false},
      {5000000, cv::Rect(100, 100, 5, 5), 1000, "R7Q", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.type));
    TrailContainer t = strokeOver(c.type, c.rect, c.rotation, c.name);
    EXPECT_EQ(c.small, is_shadowtrail_less_than_minsize(t, c.rotation, c.name));
  }
  // Opened after the loop, so that the small strokes checked there do not add to the count.
  testsupport::FileLogCapture log;
  TrailContainer t = strokeOver(1201000, cv::Rect(100, 100, 10, 40), 1000, "T7");
  EXPECT_TRUE(is_shadowtrail_less_than_minsize(t, 1000, "T7"));
  EXPECT_EQ(1, log.count("linktrail w h less than 21"));
}

TEST(ShadowRects, ScalingByPageWidthsAndTrimming) {
  // The factor is 4/3, the ratio of the page sides 1872 and 1404: 100 gives 133.3 and so 133, 200
  // gives 266.7 and so 267. Position and size are each rounded on their own.
  EXPECT_EQ(cv::Rect(133, 267, 67, 80), convert_to_rotation_rect(cv::Rect(100, 200, 50, 60), 1000, 1090, "R7Q", "R7Q"));
  EXPECT_EQ(cv::Rect(100, 200, 50, 60), convert_to_rotation_rect(cv::Rect(100, 200, 50, 60), 1000, 1180, "R7Q", "R7Q"));
  EXPECT_FALSE(is_trimming(cv::Rect(0, 0, 0, 0)));
  // One coordinate other than zero is enough, even when the rectangle has no area.
  EXPECT_TRUE(is_trimming(cv::Rect(0, 0, 0, 1)));
  testsupport::FileLogCapture log;
  // Equal widths, a trimming rectangle 702 wide on the 1404 page: halves,
  // rounded away from zero.
  EXPECT_EQ(cv::Rect(51, 2, 3, 4),
            convert_to_standard_rect(cv::Rect(101, 3, 5, 7), 1000, 1000, "R7Q", "R7Q", cv::Rect(0, 0, 702, 936)));
  // The half values above tell the rounding apart from cvRound, which goes to the even neighbour:
  // 50.5 has to become 51 and 2.5 has to become 3, not 50 and 2.
  EXPECT_EQ(1, log.count("need TRIMMING_RECT_CV process"));
}

TEST(ShadowRects, ShadowRectanglesOfTitles) {
  TrailContainer title = shadowStroke(1201000, cv::Rect(140, 280, 70, 140), cv::Rect(0, 0, 0, 0));
  // Shown: the stored rectangle, unscaled; stored: scaled by wa / wb.
  EXPECT_EQ(cv::Rect(140, 280, 70, 140), convert_shadowrect_to_rotation_rect(title, 1000, 1000, "R7Q", "T7"));
  // The factor is 1920 / 1404, the T7 page width over that of R7Q: 140 gives 191.5 and is rounded
  // to 191 because the exact value is 191.45.
  EXPECT_EQ(cv::Rect(191, 383, 96, 191), convert_shadowrect_to_standard_rect(title, 1000, 1000, "T7", "R7Q",
                                                                              cv::Rect()));
  EXPECT_EQ(cv::Rect(140, 280, 70, 140), convert_shadowrect_to_standard_rect(title, 1000, 1180, "R7Q", "R7Q",
                                                                              cv::Rect()));
}

TEST(ResizeShadow, FactorOneChangesNothing) {
  std::vector<TrailContainer> trails = {shadowStroke(1201000, cv::Rect(10, 20, 30, 40), cv::Rect(1, 2, 3, 4))};
  // Cleared first, so that a resize which marks the stroke for rendering would show up as 1.
  trails[0].m_renderFlag = 0;
  const std::string before = trails[0].m_linkInfo;
  resize_trails_shadow(trails, CIMAGESIZE{1404, 1872, 1000}, 3, 1.0);
  EXPECT_EQ(before, trails[0].m_linkInfo);
  EXPECT_EQ(0, trails[0].m_renderFlag);
}

TEST(ResizeShadow, TitlesLinksPicturesAndTextBoxes) {
  cv::Mat picture(20, 40, CV_8UC1, cv::Scalar(90));
  TrailContainer pic = shadowStroke(2000000, cv::Rect(10, 20, 40, 20), cv::Rect(10, 20, 40, 20));
  SHADOW_INFO pinfo = infoOf(pic);
  pinfo.full_text = mat_to_pngstring(picture);
  pinfo.font_size = 30.0f;  // the angle
  // infoOf returns a copy, so a changed info takes effect only once it is written back into
  // m_linkInfo.
  pic.m_linkInfo = serialize_shadowinfo(pinfo);

  TrailContainer box = shadowStroke(5000000, cv::Rect(10, 20, 31, 41), cv::Rect(0, 0, 0, 0));
  SHADOW_INFO binfo = infoOf(box);
  binfo.font_size = 36.0f;
  binfo.line_height = 45;
  box.m_linkInfo = serialize_shadowinfo(binfo);

  std::vector<TrailContainer> trails = {shadowStroke(1201000, cv::Rect(10, 20, 30, 40), cv::Rect(10, 20, 30, 40)),
                                        shadowStroke(20000000, cv::Rect(10, 20, 15, 40), cv::Rect(2, 2, 2, 2)),
                                        pic, box, TrailContainer()};
  for (auto& t : trails) t.m_renderFlag = 0;
  const std::string ink = trails[4].m_linkInfo;

  // Grows a copy, so that the shrinking pass below starts from the original sizes and not from
  // rounded ones.
  std::vector<TrailContainer> grown = trails;
  // The page size is left empty; the expected values follow from the factor alone.
  resize_trails_shadow(grown, CIMAGESIZE{}, 5, 1.5);
  EXPECT_EQ(cv::Rect(15, 30, 45, 60), infoOf(grown[0]).rect);
  EXPECT_EQ(cv::Rect(15, 30, 45, 60), infoOf(grown[0]).rect_ori);
  EXPECT_EQ(1, grown[0].m_renderFlag);

  resize_trails_shadow(trails, CIMAGESIZE{}, 3, 0.5);
  EXPECT_EQ(cv::Rect(5, 10, 8, 20), infoOf(trails[1]).rect);  // 7.5 rounds away from zero
  EXPECT_EQ(cv::Rect(1, 1, 1, 1), infoOf(trails[1]).rect_ori);
  // The picture keeps rect_ori and its angle; its shown picture has the new size.
  SHADOW_INFO p = infoOf(trails[2]);
  EXPECT_EQ(cv::Rect(5, 10, 20, 10), p.rect);
  EXPECT_EQ(cv::Rect(10, 20, 40, 20), p.rect_ori);
  EXPECT_EQ(30.0f, p.font_size);
  // Scaled from the 40 x 20 picture in full_text. The angle of 30 does not enlarge it, since it
  // stays a separate value in font_size.
  EXPECT_EQ(cv::Size(20, 10), pngstring_to_mat(p.show_text).size());
  EXPECT_EQ(1, trails[2].m_renderFlag);
  // A text box without an outline: font and line height scaled, rect_ori = rect.
  SHADOW_INFO b = infoOf(trails[3]);
  EXPECT_EQ(18.0f, b.font_size);
  // Line height is cut, not rounded: 45 * 0.5 = 22.5 gives 22, while the rectangle's 15.5 and 20.5
  // go up to 16 and 21.
  EXPECT_EQ(22, b.line_height);
  EXPECT_EQ(cv::Rect(5, 10, 16, 21), b.rect);
  EXPECT_EQ(b.rect, b.rect_ori);
  EXPECT_EQ(1, trails[3].m_renderFlag);
  // Plain ink passes through the same list with its link info and render flag untouched.
  EXPECT_EQ(ink, trails[4].m_linkInfo);
  EXPECT_EQ(0, trails[4].m_renderFlag);
}

TEST(ResizeShadow, UndecodablePictureKeepsItsShownPicture) {
  testsupport::FileLogCapture log;
  TrailContainer pic = shadowStroke(2000000, cv::Rect(10, 20, 40, 20), cv::Rect(10, 20, 40, 20));
  SHADOW_INFO info = infoOf(pic);
  info.full_text = "not a png";
  info.show_text = "shown";
  pic.m_linkInfo = serialize_shadowinfo(info);
  std::vector<TrailContainer> trails = {pic};
  resize_trails_shadow(trails, CIMAGESIZE{}, 3, 2.0);
  EXPECT_EQ("shown", infoOf(trails[0]).show_text);
  // The rectangle is scaled even though the picture is not, so the shown picture and rect may
  // differ in size afterwards.
  EXPECT_EQ(cv::Rect(20, 40, 80, 40), infoOf(trails[0]).rect);
  EXPECT_EQ(1, log.count("picture trail not resized"));
}

// Scaled past the page coordinates the picture would be made at a size no
// picture can have (here 40000 x 20000): the shown picture keeps its pixels.
TEST(ResizeShadow, PictureScaledPastThePageCoordinatesKeepsItsShownPicture) {
  testsupport::FileLogCapture log;
  TrailContainer pic = shadowStroke(2000000, cv::Rect(10, 20, 40, 20), cv::Rect(10, 20, 40, 20));
  SHADOW_INFO info = infoOf(pic);
  // A picture that does decode, so the log line below can only come from the target size.
  info.full_text = mat_to_pngstring(cv::Mat(20, 40, CV_8UC1, cv::Scalar(0)));
  info.show_text = "shown";
  pic.m_linkInfo = serialize_shadowinfo(info);
  std::vector<TrailContainer> trails = {pic};
  resize_trails_shadow(trails, CIMAGESIZE{}, 3, 1000.0);
  EXPECT_EQ("shown", infoOf(trails[0]).show_text);
  EXPECT_EQ(cv::Rect(10000, 20000, 40000, 20000), infoOf(trails[0]).rect);
  EXPECT_EQ(1, log.count("picture trail not resized"));
}

TEST(ConvertTrails, RotationScalesPointsShadowsAndRedrawSize) {
  std::vector<TrailContainer> trails = {shadowStroke(1201000, cv::Rect(1404, 0, 702, 10), cv::Rect())};
  trails[0].m_points = {cv::Point(1000, 2000)};
  trails[0].maxX = 15819;
  trails[0].maxY = 11864;
  std::vector<TrailContainer> same = trails;
  // Both rotations have the same page width, so the factor is 1 and points and link info stay
  // exactly as they were.
  convert_to_rotation_trails(same, 1000, 1180, "R7Q", "R7Q");
  EXPECT_EQ(trails[0].m_linkInfo, same[0].m_linkInfo);
  EXPECT_EQ(trails[0].m_points, same[0].m_points);

  convert_to_rotation_trails(trails, 1000, 1000, "R7Q", "T7");
  const double k = 1920.0 / 1404.0;
  EXPECT_EQ(cv::Point(static_cast<int>(std::lround(1000 * k)), static_cast<int>(std::lround(2000 * k))),
            trails[0].m_points[0]);
  // Points and link info share the factor k: 702 * k = 960, and 10 * k = 13.7 is rounded to 14.
  EXPECT_EQ(cv::Rect(1920, 0, 960, 14), infoOf(trails[0]).rect);
  EXPECT_EQ(1920, trails[0].m_redrawWidth);
  EXPECT_EQ(2560, trails[0].m_redrawHeight);
}

TEST(ConvertTrails, StandardScalesOntoTheStoredPage) {
  std::vector<TrailContainer> trails = {shadowStroke(1201000, cv::Rect(1920, 0, 960, 14), cv::Rect())};
  convert_to_standard_trails(trails, 1000, 1000, "T7", "R7Q", cv::Rect());
  // The way back, by 1404 / 1920: 960 becomes 702, and 14 gives 10.2 and so 10.
  EXPECT_EQ(cv::Rect(1404, 0, 702, 10), infoOf(trails[0]).rect);
  EXPECT_EQ(1404, trails[0].m_redrawWidth);
  EXPECT_EQ(1872, trails[0].m_redrawHeight);

  // An empty list has to pass even with trimming on, where there is no first stroke to take page
  // values from.
  std::vector<TrailContainer> none;
  convert_to_standard_trails(none, 1000, 1000, "R7Q", "R7Q", cv::Rect(0, 0, 702, 936));
  EXPECT_TRUE(none.empty());
}

TEST(ConvertTrails, TrimmingMapsThePageIntoTheRectangle) {
  // A title over the whole page lands on the trimming rectangle's half page.
  std::vector<TrailContainer> trails = {shadowStroke(1201000, cv::Rect(0, 0, 1404, 1872), cv::Rect())};
  trails[0].maxX = 15819;
  trails[0].maxY = 11864;
  testsupport::FileLogCapture log;
  convert_to_standard_trails(trails, 1000, 1000, "R7Q", "R7Q", cv::Rect(0, 0, 702, 936));
  // The title's 1404 x 1872 is halved on both axes, and its origin stays at that of the trimming
  // rectangle.
  EXPECT_EQ(cv::Rect(0, 0, 702, 936), infoOf(trails[0]).rect);
  EXPECT_EQ(1, log.count("need TRIMMING_RECT_CV process"));
}

TEST(FivestarTrail, StarInsideTheRectangle) {
  std::vector<TrailContainer> page(2);
  // The highest number comes first, so that neither the last stroke's number nor the count of
  // strokes could pass for the maximum: the star gets 7 + 1 = 8.
  page[0].m_trailNumInPage = 7;
  page[1].m_trailNumInPage = 3;
  const TrailContainer star = generate_fivestar_trail(3, 0, cv::Rect(100, 200, 60, 80), page, 15819, 11864, 3);
  ASSERT_EQ(6u, star.m_points.size());
  // The tip is page point (130, 203), centred in a square of side 60, the shorter side of the
  // rectangle.
  EXPECT_EQ(cv::Point(1716, 10763), star.m_points[0]);
  // Five lines need six points: the last repeats the first and closes the star.
  EXPECT_EQ(star.m_points[0], star.m_points[5]);
  // Stroke points have the page axes swapped: the first coordinate is k * y, the second k * (1403
  // - x). Page point (100, 224) therefore appears below as 224 and 1303.
  const double k = 15819 / 1871.0;
  // Point 3: (x, y + 2 s / 5) = (100, 224); point 4: (160, 224); point 2: (148, 260).
  EXPECT_EQ(cv::Point(static_cast<int>(std::lround(k * 224)), static_cast<int>(std::lround(k * 1303))),
            star.m_points[2]);
  EXPECT_EQ(cv::Point(static_cast<int>(std::lround(k * 224)), static_cast<int>(std::lround(k * 1243))),
            star.m_points[3]);
  EXPECT_EQ(cv::Point(static_cast<int>(std::lround(k * 260)), static_cast<int>(std::lround(k * 1255))),
            star.m_points[1]);
  EXPECT_EQ(8, star.m_trailNumInPage);
  EXPECT_EQ("fiveStarsSignal", star.rrd.predictName);
  EXPECT_EQ(3, star.pageNum);
  EXPECT_EQ(3, star.m_drawVersion);
  EXPECT_EQ(100, star.m_thickness);
  EXPECT_EQ(0, star.preNum);
  EXPECT_EQ(15819, star.maxX);
  EXPECT_EQ(11864, star.maxY);
  EXPECT_EQ(6u, star.pressures.size());
  EXPECT_EQ(6u, star.angles.size());
  EXPECT_EQ(std::vector<bool>(6, true), star.flagDraw);
  // The star is only returned; adding it to the page is left to the caller.
  EXPECT_EQ(2u, page.size());
}

}  // namespace
