// Generated strokes of qv_trail_operate: titles, links, text boxes, digests
// and geometry shapes, without Java (text measuring gives 0).
#include <gtest/gtest.h>

#include <cmath>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_image.h"
#include "qv_common/qv_common.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/shadow_stroke.h"
#include "tools/getpointsrect.h"
#include "support/test_support.h"

namespace {

// Builds strokes with qv_trail_operate from a rectangle, a text box, a shape or a picture, then
// checks the fields written to the stroke. Small builders supply the inputs, and the strokes
// already on the page are passed in because the new stroke takes its number from them. What a
// stroke carries besides its points is unpacked with testsupport::shadowInfoOf, while shapes are
// read back through parse_trail_geometryinfo. Where a call must refuse its input, a value set
// beforehand shows that the target was left alone. The tests share no state, so their order does
// not matter.
SHADOW_INFO frameInfo(int style, cv::Rect rect) {
  SHADOW_INFO info;
  info.style = style;
  info.rect = rect;
  info.rect_ori = rect;
  return info;
}

// The numbers are out of order on purpose of the check: the next stroke must get 12, one above the
// highest, and not 5 (one above the last) or 3 (one above the count).
std::vector<TrailContainer> pageWithNumbers() {
  std::vector<TrailContainer> page(2);
  page[0].m_trailNumInPage = 11;
  page[1].m_trailNumInPage = 4;
  return page;
}

// Each row gives machine, requested style, expected stroke type and expected thickness. Style
// 1201000 passes through, 1048254 and 1080000 are mapped to other types, and 5, which is no title
// style, falls back to 1000000.
TEST(GenerateFrames, TitleCornersPointsAndThickness) {
  qv_trail_operate op;
  auto page = pageWithNumbers();
  struct Case {
    int machine;
    int style;
    int type;
    int thickness;
  } cases[] = {{2, 1201000, 1201000, 2000}, {4, 1048254, 1157254, 2000}, {3, 5, 1000000, 1500},
               {5, 1080000, 1201000, 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    TrailContainer title;
    ASSERT_TRUE(op.generate_title_trail(page, c.machine, 1000, 3, title, 7, frameInfo(c.style, cv::Rect(100, 200, 50, 20))));
    EXPECT_EQ(100, title.rrd.upLeftPointX);
    EXPECT_EQ(200, title.rrd.upLeftPointY);
    // The lower right corner is the last pixel inside the rectangle: 100 + 50 - 1 = 149 and 200 +
    // 20 - 1 = 219.
    EXPECT_EQ(149, title.rrd.downRightPointX);
    EXPECT_EQ(219, title.rrd.downRightPointY);
    const std::string name = convert_machine_type(c.machine);
    // The expected points come from the same inclusive corners, hence 49 by 19 rather than 50 by
    // 20. The title stroke keeps just two opposite corners in stroke coordinates, with one
    // pressure for each.
    const cv::Rect r = get_rup0rect_by_lup0rect(cv::Rect(100, 200, 49, 19), title.maxX, title.maxY, 1000, name);
    EXPECT_EQ(std::vector<cv::Point>({r.tl(), cv::Point(r.x + r.width, r.y + r.height)}), title.m_points);
    EXPECT_EQ(2u, title.pressures.size());
    EXPECT_EQ(c.type, title.m_trailType);
    EXPECT_EQ(c.thickness, title.m_thickness);
    EXPECT_EQ(400, title.m_copy);
    EXPECT_EQ(12, title.m_trailNumInPage);
    EXPECT_EQ("0001", title.rrd.predictName);
    EXPECT_EQ(7, title.pageNum);
    // The shadow data keeps the rectangle as it was given, with its full width and height, unlike
    // the inclusive corners above.
    EXPECT_EQ(cv::Rect(100, 200, 50, 20), testsupport::shadowInfoOf(title).rect);
  }
}

TEST(GenerateFrames, LinksAreClosedFivePointFrames) {
  qv_trail_operate op;
  auto page = pageWithNumbers();
  TrailContainer link;
  // Set before the call to show that a link keeps the thickness its stroke already has, whereas a
  // title gets one written.
  link.m_thickness = 321;
  ASSERT_TRUE(op.generate_link_trail(page, 3, 1000, 4, link, 1, frameInfo(23004006, cv::Rect(10, 20, 30, 40))));
  ASSERT_EQ(5u, link.m_points.size());
  EXPECT_EQ(link.m_points.front(), link.m_points.back());
  EXPECT_EQ(23004006, link.m_trailType);
  EXPECT_EQ(500, link.m_copy);
  EXPECT_EQ(321, link.m_thickness);
  EXPECT_EQ(4, link.m_drawVersion);
  // Turning the stroke points back into page pixels must give the input rectangle exactly, with no
  // pixel lost in the conversion.
  EXPECT_EQ(cv::Rect(10, 20, 30, 40), get_points_rect(link, 1000, "R7Q"));
  TrailContainer other;
  // Style 5 is no link style, so the type falls back to 20000000, as an unknown title style falls
  // back to its own default.
  op.generate_link_trail(page, 3, 1000, 4, other, 1, frameInfo(5, cv::Rect(10, 20, 30, 40)));
  EXPECT_EQ(20000000, other.m_trailType);
}

// Both texts are filled whatever the type, so a test can tell which of them the generator keeps.
TextboxInfo box(int type) {
  TextboxInfo info;
  info.text_type = type;
  info.full_text = "text";
  info.digest_text = "digest";
  info.text_rect = cv::Rect(50, 60, 200, 100);
  return info;
}

TEST(GenerateTextbox, KindsPointsAndFields) {
  qv_trail_operate op;
  auto page = pageWithNumbers();
  TrailContainer t;
  // The layer name becomes a number (LAYER2 gives 2), and the 30 arrives unchanged in m_copy.
  ASSERT_TRUE(op.generate_textbox_trail(page, 3, 1000, 3, t, 2, "LAYER2", 30, box(0)));
  EXPECT_EQ(5000000, t.m_trailType);
  EXPECT_EQ("0000", t.rrd.predictName);
  EXPECT_EQ(100, t.m_thickness);
  EXPECT_EQ(2, t.layer);
  EXPECT_EQ(30, t.m_copy);
  ASSERT_EQ(5u, t.m_points.size());
  EXPECT_EQ(t.m_points.front(), t.m_points.back());
  SHADOW_INFO info = testsupport::shadowInfoOf(t);
  EXPECT_EQ(cv::Rect(50, 60, 200, 100), info.rect);
  EXPECT_EQ("text", info.full_text);
  // A plain text box drops the digest text although box() supplied one; both ways of storing "no
  // text" are accepted.
  EXPECT_TRUE(info.digest_text.empty() || info.digest_text == "none");
  EXPECT_EQ(0, info.line_height);  // no Java: measuring fails
  EXPECT_EQ(20u, info.link_timestamp.size());

  // The first element fixes the list's type as std::pair, and the second pair of braces converts
  // to it. Text types 3 and 4 are the digest kinds, and these do keep the digest text.
  for (auto [type, kind] : {std::pair{3, 5000001}, {4, 5000002}}) {
    TrailContainer d;
    ASSERT_TRUE(op.generate_digest_trail(page, 3, 1000, 3, d, 2, "MAINLAYER", 30, box(type)));
    EXPECT_EQ(kind, d.m_trailType);
    EXPECT_EQ("digest", testsupport::shadowInfoOf(d).digest_text);
  }
  testsupport::FileLogCapture log;
  TrailContainer untouched;
  // A marker value: a refused text type must return false before it writes to the stroke.
  untouched.m_trailType = 77;
  EXPECT_FALSE(op.generate_textbox_trail(page, 3, 1000, 3, untouched, 2, "MAINLAYER", 30, box(5)));
  EXPECT_EQ(77, untouched.m_trailType);
  EXPECT_EQ(1, log.count("unsupport text_type:5"));
}

TEST(GenerateGeometry, EllipseStepsAndClosure) {
  qv_trail_operate op;
  // The point count does not grow in step with the radius: 20 times the radius gives little more
  // than twice the points. One point of difference is allowed for rounding in the angle steps.
  for (auto [radius, points] : {std::pair{10, 362}, {200, 802}}) {
    TrailContainer t;
    op.generate_ellipse_points(cv::Point2f(500, 500), radius, radius, 0.0f, t);
    EXPECT_NEAR(points, static_cast<int>(t.m_points.size()), 1) << radius;
    EXPECT_EQ(t.m_points.front(), t.m_points.back());
    // The path starts at angle zero, on the right end of the horizontal axis, and comes back to
    // exactly that point. For radius 10 this is (510, 500).
    EXPECT_EQ(cv::Point(500 + radius, 500), t.m_points.front());
    EXPECT_EQ(t.m_points.size(), t.flagDraw.size());
  }
  // A positive angle turns the x axis toward the y axis, which is clockwise on a page whose y
  // grows downward.
  EXPECT_EQ(cv::Point(0, 10), op.rotate_point(cv::Point(10, 0), cv::Point2f(0, 0), 90.0f));
  // Cut toward zero: (10, 0) by 45 degrees is (7.07, 7.07).
  EXPECT_EQ(cv::Point(7, 7), op.rotate_point(cv::Point(10, 0), cv::Point2f(0, 0), 45.0f));
}

TEST(GenerateGeometry, LinesRectanglesAndRoundTrip) {
  qv_trail_operate op;
  GeometryInfo line;
  line.geometry_type = "straightLine";
  line.pen_width = 250;
  line.points = {cv::Point(100, 100), cv::Point(300, 200)};
  TrailContainer t;
  op.generate_geometry_trail(t, "R7Q", 1000, 3, 1, "MAINLAYER", 5, line);
  EXPECT_EQ("straightLine", t.rrd.predictName);
  EXPECT_EQ(5, t.m_trailNumInPage);
  // The box grows by the pen width divided by 100 and cut to a whole number: 250 gives 2, so 100
  // becomes 98 and 300 becomes 302. A width of 99 gives 0, which is why the box below starts at
  // 100 again.
  EXPECT_EQ(98, t.rrd.upLeftPointX);
  EXPECT_EQ(98, t.rrd.upLeftPointY);
  EXPECT_EQ(302, t.rrd.downRightPointX);
  // The outline is drawn on the page and kept as a valid picture of the stroke.
  EXPECT_FALSE(t.m_contoursSrc.empty());
  EXPECT_EQ(0, t.m_renderFlag);
  line.pen_width = 99;
  op.generate_geometry_trail(t, "R7Q", 1000, 3, 1, "MAINLAYER", 5, line);
  EXPECT_EQ(100, t.rrd.upLeftPointX);
  GeometryInfo back;
  ASSERT_TRUE(op.parse_trail_geometryinfo(t, back, 1000, "R7Q"));
  ASSERT_EQ(2u, back.points.size());
  // Whole-number points may shift by a pixel on the way to stroke coordinates and back. One pixel
  // off on both axes is a distance of about 1.41 and passes; two pixels on one axis do not.
  EXPECT_LE(cv::norm(back.points[1] - cv::Point(300, 200)), 1.5);

  GeometryInfo ellipse;
  ellipse.geometry_type = "GEO_ellipse";
  ellipse.ellipse_center = cv::Point(600, 800);
  ellipse.ellipse_major_axis_radius = 120;
  ellipse.ellipse_minor_axis_radius = 60;
  ellipse.ellipse_angle = 30;
  TrailContainer e;
  op.generate_geometry_trail(e, "R7Q", 1000, 3, 1, "MAINLAYER", 6, ellipse);
  // The ellipse parameters are fitted from the generated points, so centre and radii are compared
  // with a tolerance of 2 pixels.
  GeometryInfo fitted;
  ASSERT_TRUE(op.parse_trail_geometryinfo(e, fitted, 1000, "R7Q"));
  EXPECT_LE(cv::norm(fitted.ellipse_center - cv::Point(600, 800)), 2);
  EXPECT_NEAR(120, fitted.ellipse_major_axis_radius, 2);
  EXPECT_NEAR(60, fitted.ellipse_minor_axis_radius, 2);
  // The angle is held to a half-open range because an ellipse looks the same after half a turn, so
  // 180 has to be reported as 0.
  EXPECT_GE(fitted.ellipse_angle, 0.0);
  EXPECT_LT(fitted.ellipse_angle, 180.0);

  GeometryInfo unknown;
  unknown.geometry_type = "blob";
  TrailContainer none;
  // An unknown geometry type adds no points and leaves the stroke empty.
  op.generate_geometry_trail(none, "R7Q", 1000, 3, 1, "MAINLAYER", 1, unknown);
  EXPECT_TRUE(none.m_points.empty());
}

TEST(GenerateGeometry, ShortCirclesAndOtherStrokesAreRefused) {
  qv_trail_operate op;
  testsupport::FileLogCapture log;
  TrailContainer circle;
  circle.rrd.predictName = "GEO_circle";
  circle.maxX = 15819;
  circle.maxY = 11864;
  // Four points are one short of what an ellipse fit needs. The refusal is logged and info stays
  // as it was, shown by pen_type still being 42.
  circle.m_points = {cv::Point(1, 1), cv::Point(100, 1), cv::Point(100, 100), cv::Point(1, 100)};
  GeometryInfo info;
  info.pen_type = 42;
  EXPECT_FALSE(op.parse_trail_geometryinfo(circle, info, 1000, "R7Q"));
  EXPECT_EQ(42, info.pen_type);
  EXPECT_EQ(1, log.count("an ellipse needs 5"));
  // A default stroke has no geometry name, so it is refused as well.
  TrailContainer ink;
  EXPECT_FALSE(op.parse_trail_geometryinfo(ink, info, 1000, "R7Q"));
}

TEST(GeneratePicture, StrokeHoldsThePictureAndItsResizedCopy) {
  qv_trail_operate op;
  QvCommon common;
  common.PAGETRAILS = pageWithNumbers();
  common.CURRENTLAYER = "LAYER2";
  common.DRAWVERSION = 4;
  BitmapInfo info;
  // cv::Mat takes rows first, so this picture is 75 wide and 50 high and is enlarged four times to
  // 300 by 200. With a single colour, resizing cannot change the pixel values, and PNG is
  // lossless, so the colour can be compared exactly below.
  info.origin_bitmap = mat_to_pngstring(cv::Mat(50, 75, CV_8UC3, cv::Scalar(10, 20, 30)));
  info.rect = cv::Rect(10, 20, 300, 200);
  info.angle = 12.0f;
  info.page_num = 4;
  TrailContainer t;
  // Layer, draw version and stroke number come from the context here, not from arguments: LAYER2
  // gives 2, and the highest number 11 gives 12.
  ASSERT_TRUE(op.generate_bitmap_trail(&common, t, info, false));
  EXPECT_EQ(10, t.rrd.upLeftPointX);
  EXPECT_EQ(20, t.rrd.upLeftPointY);
  EXPECT_EQ(309, t.rrd.downRightPointX);
  EXPECT_EQ(219, t.rrd.downRightPointY);
  EXPECT_EQ("bitmap", t.rrd.predictName);
  EXPECT_EQ(20, t.m_copy);
  EXPECT_EQ(2000000, t.m_trailType);
  EXPECT_EQ(0, t.m_thickness);
  EXPECT_EQ(4, t.m_drawVersion);
  EXPECT_EQ(4, t.pageNum);
  EXPECT_EQ(2, t.layer);
  EXPECT_EQ(12, t.m_trailNumInPage);
  ASSERT_EQ(5u, t.m_points.size());
  EXPECT_EQ(t.m_points.front(), t.m_points.back());
  EXPECT_FALSE(t.m_contoursSrc.empty());
  const SHADOW_INFO shadow = testsupport::shadowInfoOf(t);
  EXPECT_EQ(2000000, shadow.style);
  EXPECT_EQ(info.rect, shadow.rect);
  EXPECT_EQ(info.rect, shadow.rect_ori);
  // The rotation angle of a picture travels in font_size of the shadow data.
  EXPECT_FLOAT_EQ(12.0f, shadow.font_size);
  // full_text holds the original bytes untouched, and show_text holds the copy resized to the
  // rectangle.
  EXPECT_EQ(info.origin_bitmap, shadow.full_text);
  const cv::Mat shown = pngstring_to_mat(shadow.show_text);
  EXPECT_EQ(cv::Size(300, 200), shown.size());
  EXPECT_EQ(cv::Vec3b(10, 20, 30), shown.at<cv::Vec3b>(100, 150));

  // With the flag the picture is the stroke's own field 12.
  BitmapInfo again;
  // These bytes are no picture, so the call could not succeed if it read them.
  again.origin_bitmap = "ignored";
  again.rect = cv::Rect(0, 0, 30, 40);
  // The stroke is input and output here: it must still carry the picture from the first call.
  // Since the original is kept, the new size is made from it and not from the 300 by 200 copy.
  ASSERT_TRUE(op.generate_bitmap_trail(&common, t, again, true));
  EXPECT_EQ(info.origin_bitmap, testsupport::shadowInfoOf(t).full_text);
  EXPECT_EQ(cv::Size(30, 40), pngstring_to_mat(testsupport::shadowInfoOf(t).show_text).size());
}

TEST(GeneratePicture, UndecodablePicturesAreRefusedAndTheStrokeKept) {
  testsupport::FileLogCapture log;
  qv_trail_operate op;
  QvCommon common;
  TrailContainer t;
  t.m_trailType = 7;
  BitmapInfo info;
  info.rect = cv::Rect(0, 0, 10, 10);
  // The hex escape ends before the P, which is no hex digit, so the second string starts like a
  // PNG but cannot be decoded.
  for (const std::string& bytes : {std::string(), std::string("\x89PNG broken"), std::string("none")}) {
    info.origin_bitmap = bytes;
    EXPECT_FALSE(op.generate_bitmap_trail(&common, t, info, false));
  }
  // This picture decodes, so what gets it refused is the rectangle of width zero.
  info.origin_bitmap = mat_to_pngstring(cv::Mat(5, 5, CV_8UC1, cv::Scalar(0)));
  info.rect = cv::Rect(0, 0, 0, 10);
  EXPECT_FALSE(op.generate_bitmap_trail(&common, t, info, false));
  EXPECT_FALSE(op.generate_bitmap_trail(nullptr, t, info, false));
  EXPECT_EQ(7, t.m_trailType);
  // Three undecodable strings and the empty rectangle account for the four log lines.
  EXPECT_EQ(4, log.count("generate_bitmap_trail: picture of"));
}

TEST(GenerateFrames, TitlesLinksAndTextBoxesGetOutlines) {
  qv_trail_operate op;
  auto page = pageWithNumbers();
  TrailContainer title, link;
  op.generate_title_trail(page, 3, 1000, 3, title, 1, frameInfo(1201000, cv::Rect(100, 200, 50, 20)));
  op.generate_link_trail(page, 3, 1000, 3, link, 1, frameInfo(22000000, cv::Rect(10, 20, 30, 40)));
  ASSERT_EQ(1u, title.m_contoursSrc.size());
  // The outline covers the full 50 by 20 pixels, since its bounding box counts both edge pixels,
  // although the corner points lie only 49 and 19 apart.
  EXPECT_EQ(cv::Rect(100, 200, 50, 20), getContourRect(title));
  ASSERT_EQ(1u, link.m_contoursSrc.size());
  EXPECT_EQ(cv::Rect(10, 20, 30, 40), getContourRect(link));
}

}  // namespace
