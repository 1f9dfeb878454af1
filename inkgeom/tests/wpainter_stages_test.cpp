// The painter's bit-image stages and its small helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <opencv2/imgproc.hpp>

#include "draw_line/renderimage.h"
#include "draw_line/wpainter.h"
#include "tools/getpointsrect.h"
#include "support/packed_bits.h"
#include "support/test_support.h"

namespace {

// A brush of the given ratio and angle, its angle discretised.
wd::MY_BRUSH brushOf(float ratio, float angle) {
  wd::MY_BRUSH brush;
  brush.ratio = ratio;
  brush.angle = angle;
  brush.getDiscretizeAngle(false);
  return brush;
}

// Painters given one brush and bound to dst.
void bindAlike(std::initializer_list<wd::wPainter*> painters, const wd::MY_BRUSH& brush, cv::Mat& dst) {
  for (wd::wPainter* p : painters) {
    p->setBrush(brush);
    p->setImage2paint(dst);
  }
}

class PainterStages : public ::testing::Test {
 protected:
  void SetUp() override {
    dst_ = cv::Mat(40, 64, CV_8UC1, cv::Scalar(255));
    p_.setImage2paint(dst_);
  }
  wd::wPainter p_;
  cv::Mat dst_;
};

TEST_F(PainterStages, BindingSizesTheImagesAndPatterns) {
  EXPECT_EQ(p_.m_bitImageCols, 4 * 64 / 8 + 64);
  EXPECT_EQ(p_.m_bitImageRows, 4 * 40 + 256);
  EXPECT_EQ(p_.imageForGetSingleTrailC.size(), cv::Size(96, 416));
  EXPECT_EQ(p_.maskRecordingMat.size(), cv::Size(96, 416));
  EXPECT_EQ(p_.m_bitInnerRect, cv::Rect(32, 128, 32, 160));
  EXPECT_EQ(p_.m_halftoneMask101.at<uint8_t>(0, 0), 0);
  EXPECT_EQ(p_.m_halftoneMask101.at<uint8_t>(0, 1), 255);
  EXPECT_EQ(p_.m_halftoneMask102.at<uint8_t>(1, 1), 0);
  EXPECT_EQ(p_.m_halftoneMask102.at<uint8_t>(1, 2), 255);
  // Same size again: the content stays.
  p_.imageForGetSingleTrailC.at<uint8_t>(200, 40) = 7;
  p_.setImage2paint(dst_);
  EXPECT_EQ(p_.imageForGetSingleTrailC.at<uint8_t>(200, 40), 7);
  testsupport::FileLogCapture logs;
  cv::Mat none;
  p_.setImage2paint(none);
  EXPECT_TRUE(logs.contains(" set image bad"));
  EXPECT_EQ(p_.m_image2drawRect, cv::Rect(0, 0, 0, 0));
}

TEST_F(PainterStages, ShiftedMaskGeometry) {
  cv::Mat disc(6, 6, CV_8UC1, cv::Scalar(255)), work = cv::Mat::zeros(952, 952, CV_8UC1);
  cv::Point off;
  cv::Mat m0 = p_.getCircleBitMat(disc, work, 6, off, 0, 872);
  EXPECT_EQ(off, cv::Point(-1, -3));
  EXPECT_EQ(m0.size(), cv::Size(16, 6));
  // Columns 0..5 of the disc go to bits 5..10: the centre (column 3) is bit 0 of byte 1.
  EXPECT_EQ(m0.at<uint8_t>(0, 0), 0x07);
  EXPECT_EQ(m0.at<uint8_t>(0, 1), 0xE0);
  cv::Mat m5 = p_.getCircleBitMat(disc, work, 6, off, 5, 872);
  EXPECT_EQ(off, cv::Point(0, -3));
  EXPECT_EQ(m5.at<uint8_t>(0, 0), 0x3F);
  EXPECT_EQ(cv::countNonZero(work), 0);
}

// The masks a width builds for every shift are those of the whole work
// image, for discs and slanted ellipses, odd and even sides, the smallest
// and the widest widths.
TEST(PainterMasks, BuiltMasksMatchTheWholeWorkImage) {
  struct Case {
    float ratio, angle;
  };
  for (const Case c : {Case{1.0f, 0.0f}, Case{0.35f, 160.0f}, Case{0.6f, 33.0f}}) {
    SCOPED_TRACE(c.ratio);
    wd::wPainter p;
    p.setBrush(brushOf(c.ratio, c.angle));
    cv::Mat whole = cv::Mat::zeros(wd::wPainter::CIRCLE_WORK_SIZE, wd::wPainter::CIRCLE_WORK_SIZE, CV_8UC1);
    for (int w : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 22, 23, 40, 63, 64, 65, 127, 300, 601, 870, 871, 872}) {
      SCOPED_TRACE(w);
      if ((*p.m_brushOffsets[0])[w].x == 9999) p.getPartCircle(w);
      const int s = std::min(std::max(w + p.m_circleExtra, p.m_scale), 872);
      cv::Mat resized;
      cv::resize(p.m_brushMat, resized, cv::Size(s, s), 0, 0, cv::INTER_LINEAR);
      for (int k = 0; k < wd::BRUSH_MEM_CHOOSE::SHIFTS; ++k) {
        cv::Point off;
        const cv::Mat expected = p.getCircleBitMat(resized, whole, s, off, k, 872);
        const cv::Mat& built = (*p.m_brushMats[k])[w];
        ASSERT_EQ(built.size(), expected.size()) << "shift " << k;
        EXPECT_EQ(cv::countNonZero(built != expected), 0) << "shift " << k;
        EXPECT_EQ((*p.m_brushOffsets[k])[w], off) << "shift " << k;
      }
    }
    EXPECT_EQ(cv::countNonZero(p.m_circleWorkMat), 0);
  }
}

TEST_F(PainterStages, MasksCrossingTheBorderAreNotStamped) {
  p_.m_linePoints = {{2.0f, 200.0f}, {400.0f, 200.0f}};
  p_.m_lineWidths = {20.0f, 20.0f};
  p_.m_penType = 0;
  p_.dotsAdd2bitImage(p_.imageForGetSingleTrailC);
  // Only the first point is visited (every second point); it overhangs the left border.
  EXPECT_EQ(cv::countNonZero(p_.imageForGetSingleTrailC), 0);
  EXPECT_TRUE(p_.m_linePoints.empty());
  p_.m_strokeDirtyBitRect = cv::Rect();
  p_.m_strokeDirtyRect = cv::Rect();
  p_.m_linePoints = {{400.0f, 200.0f}};
  p_.m_lineWidths = {20.0f};
  p_.dotsAdd2bitImage(p_.imageForGetSingleTrailC);
  EXPECT_GT(cv::countNonZero(p_.imageForGetSingleTrailC), 0);
  // Dirty rectangle: (400, 200, 1, 1) grown by 20, snapped to 4, + 4.
  EXPECT_EQ(p_.m_strokeDirtyBitRect, cv::Rect(380, 180, 45, 45));
  EXPECT_EQ(p_.m_dirtyRect, cv::Rect(47, 180, 17, 45));
  EXPECT_EQ(p_.m_sampleDirtyDstRect, cv::Rect(31, 13, 11, 11));
}

// The stamping of a run of points sets the bits and gathers the ink box of
// stamping each point alone: for narrow and wide masks (one word a row, or
// whole blocks), round brushes and slanted ellipses, every bit shift, points
// off the image's edges or between sub-pixels, widths changing along the run
// or refused, and every stamping step.
TEST(PainterStamping, RunOfPointsMatchesOnePointAtATime) {
  struct Case {
    const char* name;
    float ratio, angle;
    int minWidth, maxWidth;
    size_t step;
  };
  const Case cases[] = {
      {"narrow discs", 1.0f, 0.0f, 1, 24, 2},     {"discs about a word wide", 1.0f, 0.0f, 48, 64, 2},
      {"wide discs", 1.0f, 0.0f, 60, 200, 1},     {"marker step", 1.0f, 0.0f, 10, 40, 5},
      {"slanted ellipses", 0.35f, 160.0f, 8, 90, 2}, {"refused widths", 1.0f, 0.0f, -3, 880, 2},
  };
  cv::Mat dst(60, 120, CV_8UC1, cv::Scalar(255));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wd::wPainter run, alone;
    bindAlike({&run, &alone}, brushOf(c.ratio, c.angle), dst);
    const cv::Mat& image = run.imageForGetSingleTrailC;
    std::mt19937 rng(static_cast<uint32_t>(c.step * 1000 + c.minWidth + c.maxWidth));
    std::uniform_int_distribution<int> width(c.minWidth, c.maxWidth), turn(-1, 1), jump(0, 40);
    std::uniform_real_distribution<float> anywhere(-20.0f, 8.0f * image.cols + 20.0f), row(-20.0f, image.rows + 20.0f);
    for (int stroke = 0; stroke < 12; ++stroke) {
      // A walk of one-sub-pixel steps with a width that holds or steps by one,
      // now and then a jump, a point (or one coordinate) between sub-pixels
      // or a new width.
      std::vector<cv::Point2f> points;
      std::vector<float> widths;
      cv::Point2f at(anywhere(rng), row(rng));
      if (stroke % 3 == 0) at = cv::Point2f(std::round(at.x), std::round(at.y));
      int w = width(rng);
      for (int i = 0; i < 400; ++i) {
        const int j = jump(rng);
        if (j == 0) at = cv::Point2f(anywhere(rng), row(rng));
        if (j == 1) at += cv::Point2f(0.5f, -0.5f);
        // One coordinate between sub-pixels, the other one whole.
        if (j == 3) at.y += 0.25f;
        if (j == 4) at.x -= 0.5f;
        at += cv::Point2f(static_cast<float>(turn(rng)), static_cast<float>(turn(rng)));
        w = j == 2 ? width(rng) : std::clamp(w + (j < 12 ? turn(rng) : 0), c.minWidth, c.maxWidth);
        points.push_back(at);
        widths.push_back(static_cast<float>(w));
      }
      for (wd::wPainter* p : {&run, &alone}) {
        p->m_linePoints = points;
        p->m_lineWidths = widths;
        p->m_inkSink = wd::wPainter::InkSink{};
        p->m_inkSink.on = true;
      }
      run.stampLinePoints(run.imageForGetSingleTrailC, c.step);
      for (size_t i = 0; i < points.size(); i += c.step) alone.stampPoint(alone.imageForGetSingleTrailC, i);
      ASSERT_EQ(cv::countNonZero(run.imageForGetSingleTrailC != alone.imageForGetSingleTrailC), 0)
          << "stroke " << stroke;
      ASSERT_EQ(run.m_inkSink.box(), alone.m_inkSink.box()) << "stroke " << stroke;
    }
    EXPECT_GT(cv::countNonZero(image), 0);
  }
}

// What the stamping learnt of a mask lasts while the brush cache's masks
// stay: masks assigned into the cache and announced are stamped as they
// are now, also by a painter that stamped the old ones before.
TEST(PainterStamping, MasksAssignedInTheCacheAreStampedOnceAnnounced) {
  cv::Mat dst(60, 120, CV_8UC1, cv::Scalar(255));
  wd::wPainter run, alone;
  bindAlike({&run, &alone}, brushOf(0.5f, 30.0f), dst);
  auto stampBoth = [&](float x0, float width) {
    std::vector<cv::Point2f> points;
    for (int i = 0; i < 16; ++i) points.emplace_back(x0 + static_cast<float>(i), 200.0f + static_cast<float>(i / 3));
    for (wd::wPainter* p : {&run, &alone}) {
      p->m_linePoints = points;
      p->m_lineWidths.assign(points.size(), width);
      p->m_inkSink = wd::wPainter::InkSink{};
      p->m_inkSink.on = true;
    }
    run.stampLinePoints(run.imageForGetSingleTrailC, 1);
    for (size_t i = 0; i < points.size(); ++i) alone.stampPoint(alone.imageForGetSingleTrailC, i);
    EXPECT_EQ(cv::countNonZero(run.imageForGetSingleTrailC != alone.imageForGetSingleTrailC), 0);
    EXPECT_EQ(run.m_inkSink.box(), alone.m_inkSink.box());
  };
  stampBoth(300.0f, 30.0f);
  // Width 30 takes the masks of width 60 at every shift.
  run.getPartCircle(60);
  for (int k = 0; k < wd::BRUSH_MEM_CHOOSE::SHIFTS; ++k) {
    (*run.m_brushMats[k])[30] = (*run.m_brushMats[k])[60].clone();
    (*run.m_brushOffsets[k])[30] = (*run.m_brushOffsets[k])[60];
  }
  wd::BRUSH_MEM_CHOOSE::getInstance()->masksChanged();
  stampBoth(500.0f, 30.0f);
  EXPECT_GT(cv::countNonZero(run.imageForGetSingleTrailC), 0);
}

// The run's rectangle and margin are those of getPointsRect and the first
// largest width, for any count of points (the odd one out included), points
// between sub-pixels (some sides whole, others not), negative ones and ones
// that are not numbers.
TEST(PainterStamping, RunRectangleAndMarginMatchTheListsOwn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<cv::Point2f>> runs = {
      {{5, 7}},
      {{5, 7}, {-3.5f, 9.25f}},
      {{5, 7}, {-3.5f, 9.25f}, {12, -4}},
      {{nan, 3}, {4, nan}, {7, 8}, {2.5f, 1.5f}, {9, 9}},
      {{7, 8}, {2, 1}, {3, 4}, {5, 6}, {nan, 4}, {5, nan}},
      {{100, 200}, {101, 200}, {102, 201}, {103, 202}, {104, 203}, {105, 203}, {104, 202}},
      // An integer left side with a top, a height or a width between pixels.
      {{4, 3.5f}, {-2, 3.5f}},
      {{6, 2}, {7, -2.5f}, {9, 4}},
      {{6, 2}, {7.5f, 3}, {9, 4}},
  };
  wd::wPainter p;
  p.m_thickness = 400;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.size());
    p.m_linePoints = run;
    p.m_lineWidths.clear();
    for (size_t i = 0; i < run.size(); ++i) p.m_lineWidths.push_back(static_cast<float>((i * 7) % 5) + 0.5f * i);
    const cv::Rect2f f = getPointsRect(run);
    EXPECT_EQ(p.linePointsRect(),
              cv::Rect(static_cast<int>(std::lround(f.x)), static_cast<int>(std::lround(f.y)),
                       static_cast<int>(std::lround(f.width)), static_cast<int>(std::lround(f.height))));
    EXPECT_EQ(p.stampDirtyMargin(), static_cast<int>(*std::max_element(p.m_lineWidths.begin(), p.m_lineWidths.end())));
  }
  // Longer runs of whole and split sub-pixels, now and then not a number,
  // with their extremes anywhere along the run.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
  std::uniform_int_distribution<int> length(1, 40), kind(0, 9);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<cv::Point2f> run(length(rng));
    for (cv::Point2f& q : run) {
      q = cv::Point2f(coordinate(rng), coordinate(rng));
      const int k = kind(rng);
      if (k < 6) q = cv::Point2f(std::round(q.x), std::round(q.y));
      if (k == 6) q.x = nan;
      if (k == 7) q.y = std::round(q.y) + 0.5f;
    }
    p.m_linePoints = run;
    const cv::Rect2f f = getPointsRect(run);
    ASSERT_EQ(p.linePointsRect(),
              cv::Rect(static_cast<int>(std::lround(f.x)), static_cast<int>(std::lround(f.y)),
                       static_cast<int>(std::lround(f.width)), static_cast<int>(std::lround(f.height))))
        << "trial " << trial;
    // Widths with the largest anywhere, after the first now and then not a number.
    p.m_lineWidths.assign(run.size(), 0.0f);
    for (size_t i = 0; i < run.size(); ++i) {
      p.m_lineWidths[i] = std::fabs(coordinate(rng));
      if (i > 0 && kind(rng) == 9) p.m_lineWidths[i] = nan;
    }
    ASSERT_EQ(p.stampDirtyMargin(), static_cast<int>(*std::max_element(p.m_lineWidths.begin(), p.m_lineWidths.end())))
        << "trial " << trial;
  }
  p.m_linePoints.clear();
  p.m_lineWidths.clear();
  EXPECT_EQ(p.linePointsRect(), cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(p.stampDirtyMargin(), 32) << "the pen's width without widths";
}

TEST_F(PainterStages, MappingARectangleInTheBorderMapsNothing) {
  p_.imageForGetSingleTrailC(cv::Rect(0, 0, 32, 128)).setTo(0xFF);
  p_.dirtyRectMap2dst("t", dst_, cv::Rect(0, 0, 32, 128), false, false);
  EXPECT_EQ(cv::countNonZero(dst_ != 255), 0);
  EXPECT_EQ(p_.dirtyRectToDstRect(cv::Rect(0, 0, 32, 128)), cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(p_.dirtyRectToDstRect(cv::Rect(33, 132, 2, 5)), cv::Rect(2, 1, 4, 2));
}

TEST_F(PainterStages, WriteMaskClearsTheDirtyPart) {
  // Bit-image units with the painter's inverted flags: columns 40..47 writable.
  p_.m_newWriteDisableList = {FlagRect{40, 128, 8, 160, -1, 0}};
  p_.getRenderBitImageDisableMask();
  p_.imageForGetSingleTrailC(p_.m_bitInnerRect).setTo(0xFF);
  p_.m_dirtyRect = cv::Rect(32, 128, 32, 160);
  p_.updateBitImageByDisableArea(p_.imageForGetSingleTrailC);
  EXPECT_EQ(cv::countNonZero(p_.imageForGetSingleTrailC(cv::Rect(40, 128, 8, 160)) != 0xFF), 0);
  EXPECT_EQ(cv::countNonZero(p_.imageForGetSingleTrailC(cv::Rect(32, 128, 8, 160))), 0);
}

TEST_F(PainterStages, DashesNeedTheirSpacing) {
  p_.m_penType = 4;
  p_.maskRecordingMat.setTo(255);
  p_.m_pointStateInfo.preStateX = 300;
  p_.m_pointStateInfo.preStateY = 200;
  std::vector<cv::Point2f> near = {{330, 200}, {364, 210}};
  p_.drawLineOnDstImageDirect(dst_, near);
  EXPECT_EQ(p_.m_pointStateInfo.dashCount, 0);
  std::vector<cv::Point2f> far = {{365, 200}};
  p_.drawLineOnDstImageDirect(dst_, far);
  EXPECT_EQ(p_.m_pointStateInfo.dashCount, 1);
  EXPECT_EQ(p_.m_pointStateInfo.preStateX, 365);
}

TEST_F(PainterStages, GridPattern) {
  p_.maskRecordingMat.setTo(255);
  cv::Mat a(40, 64, CV_8UC1, cv::Scalar(7)), b(40, 64, CV_8UC1, cv::Scalar(7));
  p_.drawGridLine(a, b, p_.maskRecordingMat, cv::Point(0, 0), 12);
  EXPECT_EQ(a.at<uint8_t>(0, 0), 0);
  EXPECT_EQ(a.at<uint8_t>(0, 1), 0);
  EXPECT_EQ(a.at<uint8_t>(5, 6), 0);
  EXPECT_EQ(a.at<uint8_t>(5, 7), 0);
  EXPECT_EQ(a.at<uint8_t>(0, 2), 255);
  EXPECT_EQ(cv::countNonZero(a != b), 0);
  EXPECT_EQ(a.at<uint8_t>(12, 12), 7);
}

TEST_F(PainterStages, StaircaseFillStaysInTheImage) {
  cv::Mat ink(10, 10, CV_8UC1, cv::Scalar(255));
  ink(cv::Rect(0, 0, 6, 3)).setTo(0);
  ink(cv::Rect(0, 3, 3, 7)).setTo(0);
  cv::Mat out(10, 10, CV_8UC1, cv::Scalar(255));
  p_.m_antiValue = 128;
  p_.realTimeAnti(ink, out, cv::Rect(0, 0, 10, 10));
  for (const cv::Point& q : p_.m_antiPoints) {
    EXPECT_TRUE(cv::Rect(0, 0, 10, 10).contains(q));
    EXPECT_EQ(out.at<uint8_t>(q), 128);
  }
  p_.realTimeAnti(ink, out, cv::Rect(-5, -5, 100, 100));
  p_.realTimeAnti(ink, out, cv::Rect(50, 50, 3, 3));
}

TEST(PainterHelpers, RectanglesListsAndColours) {
  EXPECT_EQ(wd::bitRect2PixRect(cv::Rect(9, 2, 1, 3)), cv::Rect(1, 2, 2, 3));
  cv::Rect r(7, 9, 1, 1);
  EXPECT_EQ(wd::rectStartToNFactor(r, 4), cv::Rect(4, 8, 5, 5));
  cv::Rect m(3, 5, 7, 9);
  EXPECT_EQ(wd::rectMulN(m, 0.5f), cv::Rect(1, 2, 3, 4));
  const auto n = wd::mapRectToNbit({FlagRect{3, 2, 5, 1, 1, 0}}, 4);
  EXPECT_EQ(n[0].x, 1);
  EXPECT_EQ(n[0].y, 8);
  EXPECT_EQ(n[0].width, 2);
  EXPECT_EQ(n[0].flag, -1);
  cv::Mat img(10, 10, CV_8UC1, cv::Scalar(0));
  wd::setImageRectColor(img, cv::Rect(50, 50, 2, 2), cv::Scalar(9));
  EXPECT_EQ(cv::countNonZero(img != 9), 0);
  wd::wPainter p;
  EXPECT_EQ(p.changeCastFakeColor2realColor(true, -101), 111);
  EXPECT_EQ(p.changeCastFakeColor2realColor(false, -102), 192);
  EXPECT_EQ(p.changeCastFakeColor2realColor(false, 40), 40);
  EXPECT_EQ(p.getColorBlendMode(11, 100), 0) << "live mode";
  p.m_liveMode = false;
  EXPECT_EQ(p.getColorBlendMode(11, 100), 3);
  EXPECT_EQ(p.getColorBlendMode(11, -101), 0);
  EXPECT_EQ(p.getColorBlendMode(0, 100), 1);
}

TEST(PainterHelpers, Base64) {
  const std::vector<unsigned char> bytes = {'M', 'a', 'n', 'y', '!'};
  EXPECT_EQ(wd::base64Encode(bytes), "TWFueSE=");
  EXPECT_EQ(wd::base64Decode("TWFueSE="), bytes);
  EXPECT_EQ(wd::base64Decode("TW*FueSE"), (std::vector<unsigned char>{'M'}));
  cv::Mat a(2, 2, CV_8UC1, cv::Scalar(10)), b(2, 3, CV_8UC1);
  EXPECT_TRUE(wd::compare2images(a, b, 2).empty());
}

TEST(PainterHelpers, TangentRectangle) {
  cv::Mat bits(40, 8, CV_8UC1, cv::Scalar(0));
  wd::drawTangentRectangle4x4bit(bits, cv::Point(20, 20), cv::Point(20, 20), 4, 0, false);
  EXPECT_EQ(cv::countNonZero(packedtest::unpack(bits)), 64);
  bits.setTo(0);
  wd::drawTangentRectangle4x4bit(bits, cv::Point(20, 20), cv::Point(40, 20), 10, 0, true);
  const cv::Mat px = packedtest::unpack(bits);
  EXPECT_EQ(px.at<uint8_t>(20, 22), 255);
  EXPECT_EQ(px.at<uint8_t>(20, 18), 0);
  testsupport::FileLogCapture logs;
  cv::Mat none;
  wd::drawTangentRectangle4x4bit(none, cv::Point(1, 1), cv::Point(2, 2), 3, 0, false);
  EXPECT_TRUE(logs.contains("image empty1"));
}

// A segment's stamp points and widths taken straight from the line walk
// between two samples give the box and margin of their ends; the painter
// says so only then, and they equal the lists' own rectangle and largest
// width, for every pen the width step serves, rising and falling widths
// and lines in every direction.
TEST(PainterStamping, WalkEndsGiveTheListsRectangleAndMargin) {
  cv::Mat dst(200, 200, CV_8UC1, cv::Scalar(255));
  wd::wPainter p;
  p.setImage2paint(dst);
  cv::RNG rng(47);
  const int pens[] = {0, 1, 2, 5, 8, 11, 12, 14, 16};
  int walks = 0, others = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    p.m_penType = pens[trial % 9];
    p.m_thickness = rng.uniform(100, 2000);
    p.m_tmpLineWidth = p.m_thickness;
    p.m_smooth = rng.uniform(0, 5) == 0;
    p.m_nearStart = rng.uniform(0, 3) == 0;
    p.m_widthStepUpScaled = rng.uniform(0, 5);
    p.m_widthStepDownScaled = rng.uniform(0, 5);
    p.m_pointStateInfo.preWidth = rng.uniform(-1, 120);
    p.m_pointStateInfo.sameWidthCount = rng.uniform(0, 6);
    p.m_samplePoints.assign(static_cast<size_t>(rng.uniform(0, 4)), cv::Point2f(300, 300));
    const float reach = trial % 4 == 0 ? 400.0f : 40.0f;
    p.m_lastSample.position = cv::Point2f(rng.uniform(300.0f, 900.0f), rng.uniform(200.0f, 800.0f));
    p.m_curSample.position = p.m_lastSample.position + cv::Point2f(rng.uniform(-reach, reach), rng.uniform(-reach, reach));
    p.m_lastSample.pressure = rng.uniform(0, 4096);
    p.m_curSample.pressure = rng.uniform(0, 4096);
    cv::Point2f control = p.m_lastSample.position + cv::Point2f(rng.uniform(-9.0f, 9.0f), 3.0f);
    p.getPointsOf2Points(control, p.m_segmentPoints);
    p.m_linePoints.clear();
    p.m_lineWidths.clear();
    p.getLinePointsAndWidth2draw(dst, p.m_segmentPoints, trial % 7 == 0);
    if (p.m_linePointsWalk) {
      ++walks;
      ASSERT_FALSE(p.m_smooth && p.m_samplePoints.size() >= 3) << trial;
      ASSERT_EQ(p.walkPointsRect(), p.linePointsRect()) << trial;
      ASSERT_EQ(p.walkDirtyMargin(), p.stampDirtyMargin()) << trial;
    } else {
      ++others;
    }
  }
  EXPECT_GT(walks, 2000);
  EXPECT_GT(others, 100) << "smoothed segments are no walk";
  // A width step onto points already listed is no walk either.
  p.m_smooth = false;
  p.m_penType = 1;
  p.m_lastSample.position = cv::Point2f(400, 400);
  p.m_curSample.position = cv::Point2f(420, 410);
  cv::Point2f control = p.m_lastSample.position;
  p.getPointsOf2Points(control, p.m_segmentPoints);
  p.m_linePoints.assign(1, cv::Point2f(900, 900));
  p.m_lineWidths.assign(1, 500.0f);
  p.getLinePointsAndWidth2draw(dst, p.m_segmentPoints, false);
  EXPECT_FALSE(p.m_linePointsWalk);
}

// A walk's widths kept as runs stamp, box and bound what the listed points
// and widths do: every pen's width step, ramps up and down, near the start
// and not, the marker's step, discs over the image's edges and widths past
// the widest mask, on one image over many segments.
// A segment of the width step's walk: the painter's state before it and
// its two samples.
struct SegmentCase {
  int pen, thickness, preWidth, count, up, down;
  bool nearStart;
  cv::Point2f from, to;
  int p0, p1;
};

// Sets the painter up for the segment, walks it and switches the ink box of
// this segment's writes alone on.
void walkSegment(wd::wPainter& p, const SegmentCase& c) {
  p.m_penType = c.pen;
  p.m_thickness = c.thickness;
  p.m_tmpLineWidth = c.thickness;
  p.m_pointStateInfo.preWidth = c.preWidth;
  p.m_pointStateInfo.sameWidthCount = c.count;
  p.m_widthStepUpScaled = c.up;
  p.m_widthStepDownScaled = c.down;
  p.m_nearStart = c.nearStart;
  p.m_lastSample.position = c.from;
  p.m_curSample.position = c.to;
  p.m_lastSample.pressure = c.p0;
  p.m_curSample.pressure = c.p1;
  cv::Point2f control = c.from;
  p.getPointsOf2Points(control, p.m_segmentPoints);
  p.m_inkSink = wd::wPainter::InkSink{};
  p.m_inkSink.on = true;
}

TEST(PainterStamping, WidthRunsStampWhatTheListsStamp) {
  cv::Mat dst(120, 160, CV_8UC1, cv::Scalar(255));
  wd::wPainter runs, lists;
  for (wd::wPainter* p : {&runs, &lists}) p->setImage2paint(dst);
  cv::RNG rng(51);
  const int pens[] = {0, 1, 2, 5, 8, 11, 12, 14, 16};
  const cv::Mat& bits = runs.imageForGetSingleTrailC;
  int taken = 0, inked = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int pen = pens[trial % 9];
    const int thickness = trial % 50 == 0 ? 60000 : rng.uniform(100, 2500);
    const int preWidth = rng.uniform(-1, 120), count = rng.uniform(0, 6);
    const int up = rng.uniform(0, 5), down = rng.uniform(0, 5);
    const bool nearStart = rng.uniform(0, 3) == 0;
    const float reach = trial % 4 == 0 ? 300.0f : 30.0f;
    // Anywhere on the bit image, its border included.
    const cv::Point2f from(rng.uniform(0.0f, 8.0f * bits.cols), rng.uniform(0.0f, static_cast<float>(bits.rows)));
    const cv::Point2f to = from + cv::Point2f(rng.uniform(-reach, reach), rng.uniform(-reach, reach));
    const int p0 = rng.uniform(0, 4096), p1 = rng.uniform(0, 4096);
    const bool first = trial % 7 == 0;
    // The box of this segment's writes alone.
    for (wd::wPainter* p : {&runs, &lists})
      walkSegment(*p, SegmentCase{pen, thickness, preWidth, count, up, down, nearStart, from, to, p0, p1});
    runs.segmentWidthsStarting();
    runs.getLinePointsAndWidth2draw(dst, runs.m_segmentPoints, first);
    lists.getLinePointsAndWidth2draw(dst, lists.m_segmentPoints, first);
    taken += runs.m_lineRuns ? 1 : 0;
    ASSERT_EQ(runs.m_lineWidthBit, lists.m_lineWidthBit) << trial;
    ASSERT_EQ(runs.m_pointStateInfo.preWidth, lists.m_pointStateInfo.preWidth) << trial;
    ASSERT_EQ(runs.m_pointStateInfo.sameWidthCount, lists.m_pointStateInfo.sameWidthCount) << trial;
    runs.dotsAdd2bitImage(runs.imageForGetSingleTrailC);
    lists.dotsAdd2bitImage(lists.imageForGetSingleTrailC);
    ASSERT_FALSE(runs.m_lineRuns) << trial;
    ASSERT_TRUE(runs.m_linePoints.empty() && runs.m_lineWidths.empty()) << trial;
    ASSERT_EQ(runs.m_dirtyRect, lists.m_dirtyRect) << trial;
    ASSERT_EQ(runs.m_sampleDirtyDstRect, lists.m_sampleDirtyDstRect) << trial;
    ASSERT_EQ(runs.m_strokeDirtyBitRect, lists.m_strokeDirtyBitRect) << trial;
    ASSERT_EQ(runs.m_strokeDirtyRect, lists.m_strokeDirtyRect) << trial;
    ASSERT_EQ(runs.m_inkSink.box(), lists.m_inkSink.box()) << trial;
    if (trial % 100 == 99) {
      ASSERT_EQ(cv::countNonZero(runs.imageForGetSingleTrailC != lists.imageForGetSingleTrailC), 0) << trial;
      inked += cv::countNonZero(runs.imageForGetSingleTrailC) > 0 ? 1 : 0;
      runs.imageForGetSingleTrailC.setTo(0);
      lists.imageForGetSingleTrailC.setTo(0);
    }
  }
  EXPECT_GT(taken, 2500);
  EXPECT_EQ(inked, 30);
}

// Discs of a run inside the image are stamped two at a time where the pair's
// rows fit in a word each: each segment alone, on a clear image, stamps the
// bits and the ink box of its discs stamped one at a time.
TEST(PainterStamping, PairsOfDiscsStampWhatTheDiscsStampAlone) {
  cv::Mat dst(120, 160, CV_8UC1, cv::Scalar(255));
  wd::wPainter runs, lists;
  for (wd::wPainter* p : {&runs, &lists}) p->setImage2paint(dst);
  cv::RNG rng(5151);
  const int pens[] = {0, 1, 2, 5, 12, 14, 16};
  const cv::Mat& bits = runs.imageForGetSingleTrailC;
  for (int trial = 0; trial < 1500; ++trial) {
    // Well inside the image, where whole runs are stamped without a check.
    const cv::Point2f from(rng.uniform(500.0f, 8.0f * bits.cols - 500.0f),
                           rng.uniform(200.0f, static_cast<float>(bits.rows) - 200.0f));
    const cv::Point2f to = from + cv::Point2f(rng.uniform(-60.0f, 60.0f), rng.uniform(-60.0f, 60.0f));
    const SegmentCase c{pens[trial % 7], rng.uniform(100, 2500), rng.uniform(-1, 120), rng.uniform(0, 6),
                        rng.uniform(0, 5), rng.uniform(0, 5), rng.uniform(0, 3) == 0, from, to,
                        rng.uniform(0, 4096), rng.uniform(0, 4096)};
    for (wd::wPainter* p : {&runs, &lists}) walkSegment(*p, c);
    runs.segmentWidthsStarting();
    runs.getLinePointsAndWidth2draw(dst, runs.m_segmentPoints, trial % 7 == 0);
    lists.getLinePointsAndWidth2draw(dst, lists.m_segmentPoints, trial % 7 == 0);
    runs.dotsAdd2bitImage(runs.imageForGetSingleTrailC);
    lists.dotsAdd2bitImage(lists.imageForGetSingleTrailC);
    ASSERT_EQ(cv::countNonZero(runs.imageForGetSingleTrailC != lists.imageForGetSingleTrailC), 0) << trial;
    ASSERT_EQ(runs.m_inkSink.box(), lists.m_inkSink.box()) << trial;
    runs.imageForGetSingleTrailC.setTo(0);
    lists.imageForGetSingleTrailC.setTo(0);
  }
  // Pairs were stamped, and pairs that do not fit were met.
  int usable = 0, unfit = 0;
  for (const auto& reach : runs.m_widthReach) {
    for (const auto& pair : reach.pairs) {
      usable += pair.state == 1 ? 1 : 0;
      unfit += pair.state == 2 ? 1 : 0;
    }
  }
  EXPECT_GT(usable, 100);
  EXPECT_GT(unfit, 0);
}

// A run's dirty rectangles, by the plain steps: grown by the margin, the
// start rounded down to the scale, a quarter of it in the destination, the
// bytes of it in the inner image, each joined to the stroke's.
TEST(PainterDirtyRects, RunRectanglesFollowThePlainSteps) {
  cv::Mat dst(120, 160, CV_8UC1, cv::Scalar(255));
  wd::wPainter p;
  p.setImage2paint(dst);
  cv::RNG rng(1951);
  auto someRect = [&]() {
    const int k = rng.uniform(0, 10);
    if (k == 0) return cv::Rect(0, 0, 0, 0);
    if (k == 1) return cv::Rect(rng.uniform(-50, 50), rng.uniform(-50, 50), rng.uniform(-5, 1), rng.uniform(-5, 5));
    return cv::Rect(rng.uniform(-100, 1500), rng.uniform(-100, 800), rng.uniform(-3, 400), rng.uniform(-3, 300));
  };
  for (int trial = 0; trial < 20000; ++trial) {
    const int scales[] = {1, 2, 3, 4, 8};
    p.m_scale = scales[trial % 5];
    p.m_bitOrigin = cv::Point(rng.uniform(-300, 300), rng.uniform(-300, 300));
    const cv::Rect run = someRect(), strokeBits = someRect(), strokeBytes = someRect();
    const int r = rng.uniform(-20, 900);
    p.m_strokeDirtyBitRect = strokeBits;
    p.m_strokeDirtyRect = strokeBytes;
    p.setDirtyRects(run, r);
    cv::Rect b = biggerRect(run, r);
    b.x = b.x / p.m_scale * p.m_scale;
    b.y = b.y / p.m_scale * p.m_scale;
    b.width += p.m_scale;
    b.height += p.m_scale;
    const cv::Rect quarter(static_cast<int>((b.x - p.m_bitOrigin.x) * 0.25),
                           static_cast<int>((b.y - p.m_bitOrigin.y) * 0.25), static_cast<int>(b.width * 0.25),
                           static_cast<int>(b.height * 0.25));
    const cv::Rect& in = p.m_bitInnerRect;
    const int left = std::max(b.x >> 3, in.x), top = std::max(b.y, in.y);
    const int right = std::min(in.x + in.width, (b.x >> 3) + (b.width + 15) / 8 + 15);
    const int bottom = std::min(in.y + in.height, b.y + b.height);
    const cv::Rect bytes =
        right - left < 1 || bottom - top < 1 ? cv::Rect(0, 0, 0, 0) : cv::Rect(left, top, right - left, bottom - top);
    ASSERT_EQ(p.m_sampleDirtyDstRect, quarter) << trial;
    ASSERT_EQ(p.m_strokeDirtyBitRect, uniteRects(strokeBits, b)) << trial;
    ASSERT_EQ(p.m_dirtyRect, bytes) << trial;
    ASSERT_EQ(p.m_strokeDirtyRect, uniteRects(strokeBytes, bytes)) << trial;
  }
}

// The write-disable step keeps of the sample's dirty rectangle what lies in
// the inner image, as Rect's intersection gives it: rectangles inside it,
// on its edges, across them, outside, empty and near the int range.
TEST_F(PainterStages, DisableStepClipsTheDirtyRectangleAsTheIntersection) {
  const cv::Rect in = p_.m_bitInnerRect;
  const int big = std::numeric_limits<int>::max();
  std::vector<cv::Rect> cases = {
      in,
      {in.x + 3, in.y + 5, 7, 9},
      {in.x, in.y, 1, 1},
      {in.x + in.width - 1, in.y + in.height - 1, 1, 1},
      {in.x + in.width - 1, in.y, 2, 4},
      {in.x - 1, in.y + 2, 4, 4},
      {in.x + 2, in.y - 3, 4, 4},
      {in.x + 2, in.y + in.height - 2, 4, 4},
      {0, 0, 1000, 1000},
      {in.x + 3, in.y + 3, 0, 5},
      {in.x + 3, in.y + 3, 5, -2},
      {in.x + in.width, in.y, 3, 3},
      {big - 2, in.y, 2, 2},
      {in.x + 1, big - 1, 1, 1},
      {-big, -big, big, big},
      {in.x + 1, in.y + 1, big - in.x - 1, 3},
  };
  cv::RNG rng(5);
  for (int i = 0; i < 500; ++i) {
    cases.emplace_back(rng.uniform(in.x - 40, in.x + in.width + 40), rng.uniform(in.y - 40, in.y + in.height + 40),
                       rng.uniform(-3, 80), rng.uniform(-3, 80));
  }
  for (const cv::Rect& r : cases) {
    p_.m_dirtyRect = r;
    p_.updateBitImageByDisableArea(p_.imageForGetSingleTrailC);
    cv::Rect want = r;
    want &= in;
    ASSERT_EQ(p_.m_dirtyRect, want) << r;
  }
}

}  // namespace
