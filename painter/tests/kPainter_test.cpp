// The live-path painter against the stroke library's painter: the same
// short sample lists drawn by both show each of the variant's differences,
// and with both libraries loaded each painter keeps to its own functions.
//
// The stroke library is linked; libwPainter is loaded with dlopen and its
// painter is reached through its exported names. This file sees the painter
// as the variant lays it out (the stroke library's members first, then the
// variant's), so the shared members read the same in both objects.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>

#include "draw_line/linewidth.h"
#include "draw_line/wpainter.h"

namespace {

using wd::wPainter;

// The painter functions of one loaded library, by their exported names.
struct PainterLib {
  void* handle = nullptr;
  void (*ctor)(wPainter*) = nullptr;
  void (*dtor)(wPainter*) = nullptr;
  void (*setImage2paint)(wPainter*, cv::Mat&) = nullptr;
  void (*drawPoint)(wPainter*, cv::Mat&, const cv::Point2f&, int, int, int, bool, bool, bool, long, bool) = nullptr;
  int (*getLineMeanWidth)(wPainter*) = nullptr;
  void (*getCalligraphyDir)(wPainter*, bool) = nullptr;
  void (*dotsAdd2bitImage)(wPainter*, cv::Mat&) = nullptr;
  float (*speedFactor)(wPainter*, const cv::Point2f&, const cv::Point2f&) = nullptr;
  void (*tiltXY_to_azAlt)(double, double) = nullptr;
  uint16_t (*pressureMapWidth)(bool, WalcomEmrType, LineWidthType, uint16_t, uint8_t) = nullptr;

  template <typename F>
  void bind(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(handle, name));
  }
  explicit PainterLib(const char* path, int mode = RTLD_NOW | RTLD_LOCAL) {
    handle = dlopen(path, mode);
    if (handle == nullptr) return;
    bind(ctor, "_ZN2wd8wPainterC1Ev");
    bind(dtor, "_ZN2wd8wPainterD1Ev");
    bind(setImage2paint, "_ZN2wd8wPainter14setImage2paintERN2cv3MatE");
    bind(drawPoint, "_ZN2wd8wPainter9drawPointERN2cv3MatERKNS1_6Point_IfEEiiibbblb");
    bind(getLineMeanWidth, "_ZN2wd8wPainter16getLineMeanWidthEv");
    bind(getCalligraphyDir, "_ZN2wd8wPainter17getCalligraphyDirEb");
    bind(dotsAdd2bitImage, "_ZN2wd8wPainter16dotsAdd2bitImageERN2cv3MatE");
    bind(speedFactor, "_ZN2wd8wPainter28calculateSmoothedSpeedFactorERKN2cv6Point_IfEES5_");
    bind(tiltXY_to_azAlt, "_ZN2wd15tiltXY_to_azAltEdd");
    bind(pressureMapWidth, "_Z19getPressureMapWidthbiith");
  }
  // A painter of this library; its storage has the variant's (larger) size.
  std::shared_ptr<wPainter> make() const {
    void* storage = ::operator new(sizeof(wPainter));
    wPainter* p = static_cast<wPainter*>(storage);
    ctor(p);
    auto d = dtor;
    return std::shared_ptr<wPainter>(p, [d](wPainter* q) {
      d(q);
      ::operator delete(q);
    });
  }
};

const PainterLib& variant() {
  static PainterLib lib(WPAINTER_LIBRARY);
  return lib;
}
const PainterLib& stroke() {
  static PainterLib lib(INKGEOM_LIBRARY);
  return lib;
}

struct Sample {
  float x, y;  // destination pixels
  int pressure;
  bool repeat;
};

constexpr int kW = 160, kH = 120;

std::vector<Sample> line(float x0, float y0, float x1, float y1, int n, int pressure = 1800) {
  std::vector<Sample> s;
  for (int i = 0; i < n; ++i) {
    const float t = n == 1 ? 0 : static_cast<float>(i) / (n - 1);
    s.push_back({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, pressure + 150 * (i % 3), false});
  }
  return s;
}

// One painter of one library over its own destination.
struct Canvas {
  const PainterLib& lib;
  std::shared_ptr<wPainter> p;
  cv::Mat dst{kH, kW, CV_8UC1, cv::Scalar(255)};
  long t = 1000;
  Canvas(const PainterLib& l, int pen, int thickness) : lib(l), p(l.make()) {
    lib.setImage2paint(p.get(), dst);
    p->m_penType = pen;
    p->m_thickness = thickness;
  }
  void draw(const Sample& s, int tiltX = 0, int tiltY = 0) {
    lib.drawPoint(p.get(), dst, cv::Point2f(4 * s.x, 4 * s.y), s.pressure, tiltX, tiltY, true, false, false,
                  s.repeat ? t : (t += 4), s.repeat);
  }
  void draw(const std::vector<Sample>& samples, int tiltX = 0, int tiltY = 0) {
    for (const Sample& s : samples) draw(s, tiltX, tiltY);
  }
};

bool sameState(const PointStateInfo& a, const PointStateInfo& b) {
  return a.preWidth == b.preWidth && a.sameWidthCount == b.sameWidthCount && a.preStateX == b.preStateX &&
         a.preStateY == b.preStateY;
}

class LivePainterVariant : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(variant().handle, nullptr) << dlerror();
    ASSERT_NE(stroke().handle, nullptr) << dlerror();
  }
};

// 1. A repeated sample redraws the last segment from the state saved before
// it: the variant ends as if the repeat's pressure had come the first time.
TEST_F(LivePainterVariant, RepeatedSampleRewindsToTheStateBeforeTheLastSegment) {
  const std::vector<Sample> start = line(20, 20, 60, 40, 6, 900);
  const Sample last{64, 42, 900, false};
  const Sample again{64, 42, 3600, true};
  const Sample direct{64, 42, 3600, false};
  for (int pen : {1, 2}) {
    SCOPED_TRACE(pen);
    Canvas v(variant(), pen, 500), s(stroke(), pen, 500), reference(variant(), pen, 500);
    v.draw(start), s.draw(start), reference.draw(start);
    v.draw(last), s.draw(last);
    reference.draw(direct);
    v.draw(again), s.draw(again);
    EXPECT_TRUE(sameState(v.p->m_pointStateInfo, reference.p->m_pointStateInfo))
        << v.p->m_pointStateInfo.preWidth << "/" << v.p->m_pointStateInfo.sameWidthCount << " against "
        << reference.p->m_pointStateInfo.preWidth << "/" << reference.p->m_pointStateInfo.sameWidthCount;
    // The saved state is the one from before the redrawn segment.
    Canvas before(variant(), pen, 500);
    before.draw(start);
    EXPECT_TRUE(sameState(v.p->m_pointStateInfoBackup, before.p->m_pointStateInfo));
    // The stroke library saves nothing, so its repeat rewinds to the empty backup.
    EXPECT_FALSE(sameState(s.p->m_pointStateInfo, reference.p->m_pointStateInfo));
  }
}

TEST_F(LivePainterVariant, RepeatedSampleOfTheDirectPensAndWithoutLiveModeSavesNothing) {
  Canvas direct(variant(), 4, 300);
  direct.draw(line(20, 20, 80, 60, 5));
  const PointStateInfo untouched = direct.p->m_pointStateInfoBackup;
  direct.draw(Sample{82, 62, 2000, true});
  EXPECT_EQ(direct.p->m_pointStateInfoBackup.preWidth, untouched.preWidth);
  EXPECT_EQ(direct.p->m_sampleCount, 6);  // drawn as a new sample

  Canvas off(variant(), 1, 500);
  off.p->m_liveMode = false;
  off.draw(line(20, 20, 60, 40, 6, 900));
  EXPECT_EQ(off.p->m_pointStateInfoBackup.preWidth, 0);
  EXPECT_EQ(off.p->m_pointStateInfoBackup.sameWidthCount, 0);
}

// 2. The variant sums the widths it stamps; the stroke library's mean stays 0.
TEST_F(LivePainterVariant, WidthStepKeepsTheRunningWidthSumForTheMeanWidth) {
  const std::vector<Sample> samples = line(20, 30, 120, 90, 8);
  Canvas v(variant(), 0, 300), s(stroke(), 0, 300);
  v.draw(samples), s.draw(samples);
  EXPECT_EQ(s.p->m_widthCount, 0);
  EXPECT_EQ(s.lib.getLineMeanWidth(s.p.get()), 0);
  ASSERT_GT(v.p->m_widthCount, 20);
  // Pen 0 draws one width throughout.
  const float w = static_cast<float>(v.p->m_lineWidthBit);
  EXPECT_FLOAT_EQ(v.p->m_widthSum, w * v.p->m_widthCount);
  EXPECT_GT(v.lib.getLineMeanWidth(v.p.get()), 0);
}

// 3. Every stamp point is stamped (every fifth for pen 11) and the dirty
// rectangle comes from the bounding rectangle of the points.
TEST_F(LivePainterVariant, StampStepStampsEveryPointAndBoundsThePointsByOpenCv) {
  struct Case {
    int pen;
    std::vector<size_t> strokeStamps, variantStamps;
  };
  for (const Case& c : {Case{0, {0, 2, 4}, {0, 1, 2, 3, 4, 5}}, Case{11, {0, 5}, {0, 5}}}) {
    SCOPED_TRACE(c.pen);
    Canvas v(variant(), c.pen, 300), s(stroke(), c.pen, 300);
    std::vector<cv::Point2f> points;
    for (int i = 0; i < 6; ++i) points.push_back(cv::Point2f(400.6f + 60 * i, 500.4f));
    auto stamped = [&](Canvas& k) {
      k.p->m_linePoints = points;
      k.p->m_lineWidths.assign(points.size(), 9.0f);
      k.p->m_strokeDirtyBitRect = cv::Rect(0, 0, 0, 0);
      k.lib.dotsAdd2bitImage(k.p.get(), k.p->imageForGetSingleTrailC);
      std::vector<size_t> out;
      for (size_t i = 0; i < points.size(); ++i) {
        const int x = static_cast<int>(points[i].x), y = static_cast<int>(points[i].y);
        if (k.p->imageForGetSingleTrailC.at<uint8_t>(y, x / 8) & (128 >> (x % 8))) out.push_back(i);
      }
      return out;
    };
    EXPECT_EQ(stamped(s), c.strokeStamps);
    EXPECT_EQ(stamped(v), c.variantStamps);
    // Left edge grown by the width 9: floor(400.6) - 9 = 391 -> 388 on the
    // 4-pixel grid, where the stroke library's rounding gives 401 - 9 -> 392.
    const cv::Rect expected = cv::boundingRect(points);
    EXPECT_EQ(expected.x, 400);
    EXPECT_EQ(s.p->m_strokeDirtyBitRect.x, 392);
    EXPECT_NE(v.p->m_strokeDirtyBitRect, s.p->m_strokeDirtyBitRect);
    const cv::Rect grown(std::max(expected.x - 9, 0) / 4 * 4, std::max(expected.y - 9, 0) / 4 * 4,
                         expected.width + 18 + 4, expected.height + 18 + 4);
    EXPECT_EQ(v.p->m_strokeDirtyBitRect, grown);
    EXPECT_TRUE(v.p->m_linePoints.empty());
    EXPECT_TRUE(v.p->m_lineWidths.empty());
  }
}

// 4. The calligraphy direction from the tilt's quadrant alone.
TEST_F(LivePainterVariant, CalligraphyDirectionFromTheTiltQuadrantAlone) {
  struct Case {
    int tiltX, tiltY;
    bool flag;
    double base, middle;
    float angle;  // brush angle before the discretisation, from 30
  };
  const double pi = CV_PI;
  const Case cases[] = {
      {0, 0, true, 3 * pi / 2, pi / 4, 30},          {0, 0, false, 2 * pi, pi / 4, 120},
      {-30, 30, true, pi, 3 * pi / 4, -60},          {-30, -30, true, pi / 2, 5 * pi / 4, -150},
      {30, -30, false, pi / 2, 7 * pi / 4, -150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tiltX) + "," + std::to_string(c.tiltY) + (c.flag ? " set" : " clear"));
    Canvas v(variant(), 14, 500);
    v.p->m_curBrush.angle = 30;
    v.p->m_curBrush.ratio = 0.5f;
    v.p->m_calliBaseSelect = c.flag;
    v.p->m_rotateAngle = 45;  // ignored by the variant
    v.p->m_curSample.tiltX = c.tiltX;
    v.p->m_curSample.tiltY = c.tiltY;
    v.lib.getCalligraphyDir(v.p.get(), true);
    EXPECT_NEAR(v.p->m_calliBaseAngle, c.base, 1e-12);
    const double theta = std::fmod(std::atan2(double(c.tiltY), double(c.tiltX)) + 2 * pi, 2 * pi);
    EXPECT_NEAR(v.p->calligraphyDirOffset, c.middle - theta, 1e-12);
    EXPECT_EQ(v.p->m_curBrush.angle, 30.0f);
    double a = std::fmod(std::round(c.angle), 360.0);
    if (a < 0) a += 360;
    EXPECT_EQ(v.p->m_curBrush.discretizeAngle, static_cast<float>(std::round((int(a) % 180) / 10.0) * 10));
    EXPECT_EQ(v.p->m_nibDir.x, std::fabs(std::cos(c.base)) < 1e-6 ? 0.0f : float(std::cos(c.base)));
    EXPECT_EQ(v.p->m_nibDir.y, std::fabs(std::sin(c.base)) < 1e-6 ? 0.0f : float(std::sin(c.base)));
  }
}

TEST_F(LivePainterVariant, CalligraphyPenTurnsTheNibWhenTheFlagIsClearAndIgnoresTheCanvasRotation) {
  const std::vector<Sample> samples = line(30, 30, 90, 70, 5);
  struct Case {
    bool flag;
    int rotation, tiltX, tiltY;
  };
  for (const Case& c : {Case{false, 0, 0, 0}, Case{true, 45, 866, 500}}) {
    SCOPED_TRACE(c.rotation);
    Canvas v(variant(), 14, 500), s(stroke(), 14, 500);
    for (Canvas* k : {&v, &s}) {
      k->p->m_curBrush.angle = 30;
      k->p->m_curBrush.ratio = 0.5f;
      k->p->m_calliBaseSelect = c.flag;
      k->p->m_rotateAngle = c.rotation;
      k->draw(samples, c.tiltX, c.tiltY);
      k->p->m_rotateAngle = c.rotation;
    }
    // Tilt (0, 0), flag clear: base 2 pi for both, the variant's nib turned by 90.
    // Tilt 30 degrees on a canvas turned by 45: the stroke library moves to
    // the fourth quadrant, the variant stays in the first.
    EXPECT_NE(v.p->m_curBrush.discretizeAngle, s.p->m_curBrush.discretizeAngle);
    EXPECT_EQ(v.p->m_curBrush.discretizeAngle, c.flag ? 30.0f : 120.0f);
  }
}

// 5. Every over-range pressure is logged with its value.
TEST_F(LivePainterVariant, PressureLookupLogsEveryOverRangePressure) {
  auto lastLog = [](const PainterLib& lib, uint16_t pressure) {
    for (int i = 0; i < 1000; ++i) lib.pressureMapWidth(false, 26, 0, 4096, 7);
    ::testing::internal::CaptureStderr();
    const uint16_t w = lib.pressureMapWidth(false, 26, 0, pressure, 7);
    EXPECT_EQ(w, 7);
    return ::testing::internal::GetCapturedStderr();
  };
  EXPECT_EQ(lastLog(stroke(), 5000).find("pressure>KELVO_PRESSURE_LEVEL"), std::string::npos);
  EXPECT_NE(lastLog(variant(), 5000).find("5000 pressure>KELVO_PRESSURE_LEVEL, return line_width 7"),
            std::string::npos);
  // In range both look up the same widths, 4095 included.
  for (bool noHysteresis : {true, false}) {
    for (uint16_t p : {0, 100, 1000, 2047, 3000, 4095, 2990, 3010}) {
      for (uint8_t lw : {3, 10, 40, 201}) {
        EXPECT_EQ(variant().pressureMapWidth(noHysteresis, 26, 0, p, lw),
                  stroke().pressureMapWidth(noHysteresis, 26, 0, p, lw))
            << p << " " << int(lw);
      }
    }
  }
  EXPECT_EQ(variant().pressureMapWidth(true, 2, 0, 100, 202), 202);
}

// 6. The smoothed speed factor, which the stroke library does not have.
TEST_F(LivePainterVariant, SmoothedSpeedFactorOverTheLastFiveSpeeds) {
  EXPECT_EQ(dlsym(stroke().handle, "_ZN2wd8wPainter28calculateSmoothedSpeedFactorERKN2cv6Point_IfEES5_"), nullptr);
  Canvas v(variant(), 0, 300);
  const cv::Point2f o(100, 100);
  EXPECT_FLOAT_EQ(v.lib.speedFactor(v.p.get(), o, o), 1.0f);
  for (int i = 0; i < 3; ++i) v.lib.speedFactor(v.p.get(), o, o);
  const float f = 1250.0f / 6450.0f;
  const float expected = 1 + static_cast<float>(std::log(1 + 7 * f) * (-0.78) / 2.079441547393799);
  EXPECT_FLOAT_EQ(v.lib.speedFactor(v.p.get(), o, o + cv::Point2f(65, 0)), expected);
  EXPECT_EQ(v.p->speedWindow.size(), 5u);
  for (int i = 0; i < 5; ++i) v.lib.speedFactor(v.p.get(), o, o + cv::Point2f(39, 52));
  EXPECT_NEAR(v.p->smoothedSpeedFactor, 0.22f, 1e-6);
  EXPECT_EQ(v.p->speedWindow.size(), 5u);
}

// 7. tiltXY_to_azAlt does nothing in the variant.
TEST_F(LivePainterVariant, TiltLogIsSilent) {
  ::testing::internal::CaptureStderr();
  stroke().tiltXY_to_azAlt(30, 40);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(" az is "), std::string::npos);
  ::testing::internal::CaptureStderr();
  variant().tiltXY_to_azAlt(30, 40);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Both libraries in one process: each painter runs its own live path.
TEST(LivePainterTogether, EachLibraryDrawsWithItsOwnFunctions) {
  const std::vector<Sample> samples = line(20, 30, 130, 90, 10);
  // The stroke library's painter before the variant is loaded.
  wPainter before;
  cv::Mat beforeDst(kH, kW, CV_8UC1, cv::Scalar(255));
  before.setImage2paint(beforeDst);
  before.m_penType = 0;
  before.m_thickness = 300;
  long t = 1000;
  for (const Sample& s : samples)
    before.drawPoint(beforeDst, cv::Point2f(4 * s.x, 4 * s.y), s.pressure, 0, 0, true, false, false, t += 4, false);

  PainterLib ink(INKGEOM_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  PainterLib live(WPAINTER_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(live.handle, nullptr) << dlerror();
  ASSERT_NE(live.drawPoint, ink.drawPoint);
  Canvas s(ink, 0, 300), v(live, 0, 300);
  s.draw(samples);
  v.draw(samples);
  // The stroke library's painter draws as before; the variant's as the variant.
  EXPECT_EQ(cv::countNonZero(s.dst != beforeDst), 0);
  EXPECT_EQ(cv::countNonZero(s.p->imageForGetSingleTrailC != before.imageForGetSingleTrailC), 0);
  EXPECT_EQ(s.p->m_widthCount, 0);
  EXPECT_GT(v.p->m_widthCount, 0);
  EXPECT_GT(cv::countNonZero(v.p->imageForGetSingleTrailC != s.p->imageForGetSingleTrailC), 0);
  // The direct call of this program binds to the stroke library still.
  wPainter after;
  cv::Mat afterDst(kH, kW, CV_8UC1, cv::Scalar(255));
  after.setImage2paint(afterDst);
  after.m_penType = 0;
  after.m_thickness = 300;
  t = 1000;
  for (const Sample& smp : samples)
    after.drawPoint(afterDst, cv::Point2f(4 * smp.x, 4 * smp.y), smp.pressure, 0, 0, true, false, false, t += 4, false);
  EXPECT_EQ(after.m_widthCount, 0);
  EXPECT_EQ(cv::countNonZero(afterDst != beforeDst), 0);
}

}  // namespace
