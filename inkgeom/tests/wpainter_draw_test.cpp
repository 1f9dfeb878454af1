// Live painting sample by sample: recorded strokes per pen type, the dirty
// rectangles against the changed pixels, reset between strokes, bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "draw_line/renderimage.h"
#include "draw_line/wpainter.h"
#include "support/test_support.h"

namespace {

// One pen sample for draw(), which scales x and y by 4 to the bit pixels that drawPoint takes. A
// sample with repeat set keeps the time stamp of the one before.
struct Sample {
  float x, y;  // destination pixels
  int pressure;
  bool repeat;
};

struct Stroke {
  const char* name;
  std::vector<Sample> samples;
};

constexpr int kW = 200, kH = 160;

std::vector<Sample> line(float x0, float y0, float x1, float y1, int n) {
  std::vector<Sample> s;
  for (int i = 0; i < n; ++i) {
    // Both ends are included: 6 samples from x = 10 to 190 step t by 0.2 and x by 36. A single
    // sample would divide by zero and so stays at the start.
    const float t = n == 1 ? 0 : static_cast<float>(i) / (n - 1);
    s.push_back({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, 1500 + 100 * (i % 7), false});
  }
  return s;
}

std::vector<Stroke> recordedStrokes() {
  std::vector<Stroke> strokes;
  strokes.push_back({"slow", line(20, 30, 60, 50, 80)});
  strokes.push_back({"fast", line(10, 140, 190, 20, 6)});
  std::vector<Sample> rep = line(30, 100, 120, 110, 12);
  rep.insert(rep.begin() + 6, Sample{rep[5].x, rep[5].y, 3500, true});
  strokes.push_back({"repeated sample", rep});
  std::vector<Sample> out = line(150, 60, 260, 70, 20);  // leaves the image on the right and then the margin
  std::vector<Sample> back = line(260, 70, 170, 90, 8);
  out.insert(out.end(), back.begin(), back.end());
  strokes.push_back({"leaving the image", out});
  strokes.push_back({"top-left corner", line(5, 5, -20, -10, 10)});
  return strokes;
}

struct PenSetting {
  int penType, thickness, colour;
};

// Runs each test once per PenSetting; bind() gives any painter the same settings. After draw(),
// mapStroke() and resetStroke() finish the stroke in that order, together as endStroke() or apart
// when a test has to look in between.
class LivePainting : public ::testing::TestWithParam<PenSetting> {
 protected:
  void SetUp() override {
    dst_ = cv::Mat(kH, kW, CV_8UC1, cv::Scalar(255));
    painter_ = std::make_unique<wd::wPainter>();
    bind(*painter_, dst_);
  }
  void bind(wd::wPainter& p, cv::Mat& dst) {
    p.setImage2paint(dst);
    p.m_penType = GetParam().penType;
    p.m_thickness = GetParam().thickness;
    p.m_penColor = GetParam().colour;
  }
  // Draws the stroke; after every sample checks that nothing changed outside
  // the sample's mapped rectangle. Returns the number of samples drawn.
  void draw(wd::wPainter& p, cv::Mat& dst, const Stroke& s, bool check) {
    long t = 1000;
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const Sample& smp = s.samples[i];
      const cv::Mat before = dst.clone();
      // Emptied before every sample so that the rectangle checked below belongs to this call
      // alone.
      p.m_dirtyRect = cv::Rect(0, 0, 0, 0);
      p.drawPoint(dst, cv::Point2f(4 * smp.x, 4 * smp.y), smp.pressure, 0, 0, true, i + 1 == s.samples.size(), false,
                  smp.repeat ? t : (t += 4), smp.repeat);
      if (!check) continue;
      const cv::Rect mapped = p.dirtyRectToDstRect(p.m_dirtyRect);
      cv::Mat changed = dst != before;
      // Changes inside the rectangle are blanked out, so whatever is left lies outside. With an
      // empty rectangle nothing at all may have changed.
      if (mapped.area() > 0) changed(mapped).setTo(0);
      // A failing ASSERT leaves only this helper, so a caller that must stop as well has to ask
      // HasFatalFailure().
      ASSERT_EQ(cv::countNonZero(changed), 0) << s.name << ": sample " << i << " changed pixels outside " << mapped;
    }
  }
  // What the renderer does after a stroke: map the stroke's rectangle, reset
  // the stroke state and clear its area of the bit image.
  void endStroke(wd::wPainter& p, cv::Mat& dst) {
    mapStroke(p, dst);
    resetStroke(p);
  }
  // The marker's start cap lies away from the sample that draws it: it shows
  // when the stroke's rectangle is mapped.
  void mapStroke(wd::wPainter& p, cv::Mat& dst) {
    p.dirtyRectMap2dst("drawTrails", dst, p.m_strokeDirtyRect, false, false);
  }
  void resetStroke(wd::wPainter& p) {
    // Copied before clearNotImagePara(), so clearing the bits does not depend on what that call
    // leaves in the member.
    const cv::Rect area = p.m_strokeDirtyRect;
    p.clearNotImagePara();
    p.m_speedDistance = 0;
    if (area.area() > 0) wd::setImageRectColor(p.imageForGetSingleTrailC, area, cv::Scalar(0));
  }
  // Every pixel whose block holds more than T set bits is inked, every one
  // with fewer than T is paper; nothing outside the destination area is read.
  void checkAgainstBits(const wd::wPainter& p, const cv::Mat& dst, const char* name) {
    const cv::Mat& bits = p.imageForGetSingleTrailC;
    // The bit image packs 8 bit pixels into a byte and has a border of 32 bytes (256 bit pixels)
    // on the left and 128 rows on top. Each destination pixel is a 4 x 4 block: 200 pixels take
    // 800 bits, or 100 bytes, and 160 rows take 640.
    const cv::Mat inner = bits(cv::Rect(32, 128, kW / 2, 4 * kH));
    int inked = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int c = packedmap::coverageAt(inner, x, y);
        const int v = dst.at<uint8_t>(y, x);
        // A count equal to the threshold is left unchecked: ink and paper both pass.
        if (c > p.m_coverThreshold) {
          ASSERT_EQ(v, GetParam().colour) << name << " at " << x << "," << y << " c " << c;
          ++inked;
        } else if (c < p.m_coverThreshold) {
          ASSERT_EQ(v, 255) << name << " at " << x << "," << y << " c " << c;
        }
      }
    // Without this a stroke that left no bits at all would pass on a blank image.
    EXPECT_GT(inked, 0) << name;
  }

  cv::Mat dst_;
  std::unique_ptr<wd::wPainter> painter_;
};

TEST_P(LivePainting, DirtyRectanglesHoldEveryChangeAndTheInk) {
  for (const Stroke& s : recordedStrokes()) {
    // Only the image is wiped here. The bit image must have been emptied by resetStroke() after
    // the stroke before, or old ink would show up again.
    dst_.setTo(255);
    draw(*painter_, dst_, s, true);
    if (HasFatalFailure()) return;
    mapStroke(*painter_, dst_);
    checkAgainstBits(*painter_, dst_, s.name);
    if (HasFatalFailure()) return;
    resetStroke(*painter_);
    EXPECT_EQ(cv::countNonZero(painter_->imageForGetSingleTrailC), 0) << s.name << ": bit image left dirty";
  }
}

TEST_P(LivePainting, ResetLeavesNoStateBehind) {
  const std::vector<Stroke> strokes = recordedStrokes();
  for (size_t a = 0; a < strokes.size(); ++a) {
    // Pairs each stroke with the next and the last with the first, so every stroke is drawn once
    // as predecessor and once as successor.
    const Stroke& second = strokes[(a + 1) % strokes.size()];
    cv::Mat first(kH, kW, CV_8UC1, cv::Scalar(255));
    wd::wPainter used;
    bind(used, first);
    draw(used, first, strokes[a], false);
    endStroke(used, first);
    cv::Mat after(kH, kW, CV_8UC1, cv::Scalar(255));
    bind(used, after);
    // draw() starts its time at 1000 again, before the end of the first stroke. The painter
    // refuses time stamps that go back, so a last time kept from the first stroke would show up as
    // missing ink.
    draw(used, after, second, false);
    endStroke(used, after);

    cv::Mat alone(kH, kW, CV_8UC1, cv::Scalar(255));
    wd::wPainter fresh;
    bind(fresh, alone);
    draw(fresh, alone, second, false);
    endStroke(fresh, alone);
    EXPECT_EQ(cv::countNonZero(after != alone), 0) << second.name << " after " << strokes[a].name;
    EXPECT_GT(cv::countNonZero(alone != 255), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(PenTypes, LivePainting,
                         ::testing::Values(PenSetting{0, 300, 0}, PenSetting{5, 300, 100}, PenSetting{11, 300, 60}),
                         [](const ::testing::TestParamInfo<PenSetting>& i) {
                           // The pen type alone makes the test name, so two settings with the same
                           // pen type would clash.
                           return "pen" + std::to_string(i.param.penType);
                         });

// Feeds drawPoint directly in bit pixels: (200, 160) is destination pixel (50, 40). The painter is
// bound to dst_, which shows the ink even when another image is passed to drawPoint.
class PainterSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    dst_ = cv::Mat(kH, kW, CV_8UC1, cv::Scalar(255));
    p_.setImage2paint(dst_);
    p_.m_penType = 0;
    p_.m_thickness = 300;
  }
  wd::wPainter p_;
  cv::Mat dst_;
};

TEST_F(PainterSamples, FirstSampleStampsTheBrushMaskAtItsPlace) {
  p_.drawPoint(dst_, cv::Point2f(200, 160), 2000, 0, 0, true, false, false, 1, false);
  // Pen 0, thickness 300: width 4 * (6 - 1) = 20 bit pixels at bit (456, 288), shift 0.
  ASSERT_EQ(p_.m_lineWidthBit, 20);
  const cv::Mat& mask = (*p_.m_brushMats[0])[20];
  const cv::Point off = (*p_.m_brushOffsets[0])[20];
  // x counts bytes and y rows: the mask starts 16 bit pixels left of the sample and 10 above it,
  // so it lands at byte 57 - 2 = 55, row 288 - 10 = 278.
  EXPECT_EQ(off, cv::Point(-2, -10));
  cv::Mat expect = cv::Mat::zeros(p_.imageForGetSingleTrailC.size(), CV_8UC1);
  ::bitwiseOr(expect(cv::Rect(off.x + 456 / 8, off.y + 288, mask.cols, mask.rows)), mask);
  EXPECT_EQ(cv::countNonZero(expect != p_.imageForGetSingleTrailC), 0);
  // 20 bit pixels are 5 destination pixels across, so the points 6 to the left and 6 above the
  // centre stay paper.
  EXPECT_EQ(dst_.at<uint8_t>(40, 50), 0);
  EXPECT_EQ(dst_.at<uint8_t>(40, 44), 255);
  EXPECT_EQ(dst_.at<uint8_t>(34, 50), 255);
  EXPECT_EQ(p_.m_sampleCount, 1);
}

TEST_F(PainterSamples, SecondDestinationKeepsAFlatGrayWhileTheBoundOneShowsTheHalftone) {
  // dst_ is bound (the display image); the page image is passed to drawPoint.
  cv::Mat page(kH, kW, CV_8UC1, cv::Scalar(255));
  p_.m_penColor = -101;
  p_.m_coverThreshold = 3;
  for (int i = 0; i < 10; ++i) {
    p_.drawPoint(page, cv::Point2f(4.0f * (40 + 3 * i), 4.0f * 60), 2000, 0, 0, true, i == 9, false, i, false);
  }
  EXPECT_EQ(page.at<uint8_t>(60, 50), 128);
  EXPECT_EQ(page.at<uint8_t>(60, 51), 128);
  EXPECT_EQ(dst_.at<uint8_t>(60, 50), 0);  // x + y even
  EXPECT_EQ(dst_.at<uint8_t>(60, 51), 255);
  // Each pixel inked in the display image must be marked in the page too. The reverse does not
  // hold, since the halftone leaves pixels with odd x + y white.
  EXPECT_EQ(cv::countNonZero((dst_ != 255) & (page == 255)), 0);
}

TEST_F(PainterSamples, BadInputIsRefusedWithALogLine) {
  testsupport::FileLogCapture logs;
  // One good sample gives the refused ones something to spoil: ink, a sample count of 1 and a last
  // time of 100.
  p_.drawPoint(dst_, cv::Point2f(200, 160), 2000, 0, 0, true, false, false, 100, false);
  const cv::Mat dstBefore = dst_.clone(), bitsBefore = p_.imageForGetSingleTrailC.clone();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  p_.drawPoint(dst_, cv::Point2f(nan, 10), 2000, 0, 0, true, false, false, 200, false);
  p_.drawPoint(dst_, cv::Point2f(10, std::numeric_limits<float>::infinity()), 2000, 0, 0, true, false, false, 200,
               false);
  p_.drawPoint(dst_, cv::Point2f(4 * kW + 300, 10), 2000, 0, 0, true, false, false, 200, false);
  p_.drawPoint(dst_, cv::Point2f(10, -1000), 2000, 0, 0, true, false, false, 200, false);
  // Refused for its time alone, as (300, 300) lies inside the image. The refused calls at 200
  // before it must not have moved the last time, which is why the log line below names 100.
  p_.drawPoint(dst_, cv::Point2f(300, 300), 2000, 0, 0, true, false, false, 99, false);
  cv::Mat other(kH + 1, kW, CV_8UC1, cv::Scalar(255));
  p_.drawPoint(other, cv::Point2f(300, 300), 2000, 0, 0, true, false, false, 200, false);
  cv::Mat none;
  p_.drawPoint(none, cv::Point2f(300, 300), 2000, 0, 0, true, false, false, 200, false);
  EXPECT_EQ(cv::countNonZero(dst_ != dstBefore), 0);
  EXPECT_EQ(cv::countNonZero(p_.imageForGetSingleTrailC != bitsBefore), 0);
  EXPECT_EQ(cv::countNonZero(other != 255), 0);
  EXPECT_EQ(p_.m_sampleCount, 1);
  EXPECT_EQ(logs.count("drawPoint: sample is not a number"), 2);
  EXPECT_EQ(logs.count("is off the image"), 2);
  EXPECT_TRUE(logs.contains("drawPoint: time stamp 99 before 100"));
  EXPECT_TRUE(logs.contains("drawPoint: destination [200 x 161] does not match the bound image [200 x 160]"));
  EXPECT_TRUE(logs.contains("drawPoint: no destination image"));
  // A painter never bound refuses too.
  wd::wPainter unbound;
  unbound.drawPoint(dst_, cv::Point2f(10, 10), 2000, 0, 0, true, false, false, 1, false);
  EXPECT_EQ(cv::countNonZero(dst_ != dstBefore), 0);
}

TEST_F(PainterSamples, MovingAverageDrawsEveryThirdSample) {
  p_.m_smooth = true;
  p_.m_smoothWindow = 3;
  std::vector<int> drawn;
  for (int i = 1; i <= 8; ++i) {
    const int before = p_.m_sampleCount;
    p_.drawPoint(dst_, cv::Point2f(100.0f + 10 * i, 100), 2000, 0, 0, true, i == 8, false, i, false);
    if (p_.m_sampleCount != before) drawn.push_back(i);
  }
  // Sample 1 is drawn at once, then every third one; 8 is drawn before its group is full because
  // it ends the stroke.
  EXPECT_EQ(drawn, (std::vector<int>{1, 4, 7, 8}));
  // Sample 4 used the mean of raw samples 2..4 (bit x 120..140), shifted by the origin.
  EXPECT_FLOAT_EQ(p_.m_samplePoints[1].x, 130.0f + 256);
  cv::Point2f out;
  wd::wPainter plain;
  EXPECT_TRUE(plain.adjustSamplePoint(false, cv::Point2f(1, 2), out));
  EXPECT_EQ(out, cv::Point2f(1, 2));
}

TEST_F(PainterSamples, ControlPointAndNearStart) {
  p_.m_smooth = true;
  p_.m_smoothEnable = false;
  p_.drawPoint(dst_, cv::Point2f(100, 100), 2000, 0, 0, true, false, false, 1, false);
  // The painter adds the border to each position: 100 + 256 and 100 + 128.
  EXPECT_EQ(p_.m_curSample.position, cv::Point2f(356, 228));
  p_.drawPoint(dst_, cv::Point2f(120, 100), 2000, 0, 0, true, false, false, 2, false);
  // Second sample: its own position is the control point, so the mid-point is itself.
  EXPECT_EQ(p_.m_curSample.position, cv::Point2f(376, 228));
  EXPECT_TRUE(p_.m_nearStart);
  p_.drawPoint(dst_, cv::Point2f(160, 100), 2000, 0, 0, true, false, false, 3, false);
  // Third: the control point is the previous shifted sample.
  EXPECT_EQ(p_.m_curSample.position, cv::Point2f((416 + 376) / 2.0f, 228));
  EXPECT_TRUE(p_.m_nearStart);
  p_.drawPoint(dst_, cv::Point2f(190, 100), 2000, 0, 0, true, false, false, 4, false);
  // 190 is 90 bit pixels from the start and clears the flag; at 160, 60 away, it was still set.
  EXPECT_FALSE(p_.m_nearStart);
}

TEST_F(PainterSamples, DirectPensNeverTouchTheBitImage) {
  for (int pen : {3, 4}) {
    p_.m_penType = pen;
    p_.m_thickness = 1000;
    // The time stamps start at 0 again for the second pen, so the stroke state must be cleared
    // between the two.
    p_.clearNotImagePara();
    p_.maskRecordingMat.setTo(255);
    for (int i = 0; i < 10; ++i) {
      p_.drawPoint(dst_, cv::Point2f(100.0f + 40 * i, 200), 2000, 0, 0, true, i == 9, false, i, i == 5);
    }
    EXPECT_EQ(cv::countNonZero(p_.imageForGetSingleTrailC), 0) << pen;
  }
}

TEST_F(PainterSamples, MeanWidthWithoutCountsIsZero) {
  EXPECT_EQ(p_.getLineMeanWidth(), 0);
  p_.m_widthSum = 80;
  p_.m_widthCount = 2;
  // The mean of 10 goes into the hundreds, the 20 into the last two digits.
  EXPECT_EQ(p_.getLineMeanWidth(), 1020);  // round(80 / 8) * 100 + 20 with no sample points
}

TEST_F(PainterSamples, DisableAreasAreTurnedAndConverted) {
  p_.updateDisableArea({FlagRect{10, 20, 30, 40, 1, 0}, FlagRect{1, 2, 3, 4, 0, 0}}, 270);
  ASSERT_EQ(p_.m_newWriteDisableList.size(), 2u);
  const FlagRect& a = p_.m_newWriteDisableList[0];
  // Turned: (20, 160 - 10 - 30, 40, 30); then x * 4 / 8, y * 4, plus the border.
  EXPECT_EQ(a.x, 10 + 32);
  // y and height count rows, x and width bytes: a width of 40 pixels is 160 bit pixels or 20
  // bytes, a height of 30 is 120 rows.
  EXPECT_EQ(a.y, 480 + 128);
  EXPECT_EQ(a.width, 20);
  EXPECT_EQ(a.height, 120);
  // An incoming flag of 1 is stored as -1 and 0 as 1; the next test disables its area with an
  // incoming 0.
  EXPECT_EQ(a.flag, -1);
  EXPECT_EQ(p_.m_newWriteDisableList[1].flag, 1);
}

TEST_F(PainterSamples, WriteDisabledAreaStaysClean) {
  // The left half of the destination is disabled.
  p_.updateDisableArea({FlagRect{0, 0, kW / 2, kH, 0, 0}}, 0);
  // The samples run from x = 60 to 136 at y = 80 and so cross the edge of the disabled area at
  // 100.
  for (int i = 0; i < 20; ++i) {
    p_.drawPoint(dst_, cv::Point2f(4.0f * (60 + 4 * i), 4.0f * 80), 2000, 0, 0, true, i == 19, false, i, false);
  }
  EXPECT_EQ(cv::countNonZero(dst_(cv::Rect(0, 0, kW / 2, kH)) != 255), 0);
  // Shows that the stroke was drawn at all; otherwise an empty left half would prove nothing.
  EXPECT_GT(cv::countNonZero(dst_(cv::Rect(kW / 2, 0, kW / 2, kH)) != 255), 0);
}

}  // namespace
