// The live path of the live-path painter library; the rest of the painter
// is the stroke library's (see kPainter.h).
#include "draw_line/kPainter.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "linewidth_internal.h"
#include "tools/ulog.h"

namespace wd {

void wPainter::drawPoint(cv::Mat& dst, const cv::Point2f& point, int pressure, int tiltX, int tiltY, bool mapToDst,
                         bool isLast, bool lightHalftone, long time, bool isRepeat) {
  drawSample(dst, point, pressure, tiltX, tiltY, mapToDst, isLast, lightHalftone, time, isRepeat);
}

// Every segment drawn through the width step (new or repeated sample) first
// saves the state that a repeated sample rewinds to.
void wPainter::segmentWidthsStarting() { realTimeDrawBackUpSamePointDraw2Para(); }

void wPainter::realTimeDrawBackUpSamePointDraw2Para() {
  // Outside live mode nothing is saved, and the backup fields keep whatever they held before.
  if (!m_liveMode) return;
  // Exactly what realTimeDrawRestoreSamePointDraw2ParaToOriginal copies back.
  m_lastSampleBackup = m_lastSample;
  m_pointStateInfoBackup = m_pointStateInfo;
  m_dirQueueBackup = m_dirQueue;
  LOG_FIRST_N(WARNING, 1) << "realTimeDrawBackUpSamePointDraw2Para";
}

bool wPainter::getLinePointsAndWidth2draw(cv::Mat& dst, std::vector<cv::Point2f>& run, bool isFirst) {
  return computeStampWidths(dst, run, isFirst);
}

// The running sum and count behind getLineMeanWidth.
void wPainter::stampWidthRecorded(float width) {
  m_widthSum += width;
  ++m_widthCount;
}

// Works from the tilt of m_curSample only when isFirst is set; other calls return at once and keep
// the earlier direction, offset and nib.
void wPainter::getCalligraphyDir(bool isFirst) {
  if (!isFirst) return;
  // atan2 gives -pi to pi, so negative angles are moved up a full turn to fit the quadrant tests.
  // A tilt of (0, 0) gives 0 and falls in the first quadrant.
  double theta = std::atan2(static_cast<double>(m_curSample.tiltY), static_cast<double>(m_curSample.tiltX));
  if (theta < 0) theta += 2 * CV_PI;
  struct Quadrant {
    double base, alternative, middle, subtract;
  };
  // Base, alternative and middle are radians, subtract is degrees. Each alternative is its base
  // plus a quarter turn, matching the 90 degrees added to the brush below.
  static const Quadrant kQuadrants[4] = {
      {3 * CV_PI / 2, 2 * CV_PI, CV_PI / 4, 0},
      {CV_PI, 3 * CV_PI / 2, 3 * CV_PI / 4, 90},
      {CV_PI / 2, CV_PI, 5 * CV_PI / 4, 180},
      {0, CV_PI / 2, 7 * CV_PI / 4, 270},
  };
  // A theta exactly on a boundary belongs to the higher quadrant: pi / 2 gives index 1.
  const int index = theta < CV_PI / 2 ? 0 : theta < CV_PI ? 1 : theta < 3 * CV_PI / 2 ? 2 : 3;
  const Quadrant& q = kQuadrants[index];
  calligraphyDirOffset = q.middle - theta;
  m_calliBaseAngle = q.base;
  const float oldAngle = m_curBrush.angle;
  m_curBrush.angle = static_cast<float>(oldAngle - q.subtract);
  if (!m_calliBaseSelect) {
    m_calliBaseAngle = q.alternative;
    m_curBrush.angle += 90;
  }
  if (m_curBrush.ratio == 1.0f) {
    m_curBrush.discretizeAngle = 0;
  } else {
    // Brings the angle into 0 to 359, folds it to a half turn and rounds to tens: -60 becomes 300,
    // then 120. A folded 175 to 179 rounds up to 180, not back to 0.
    double a = std::fmod(std::round(static_cast<double>(m_curBrush.angle)), 360.0);
    if (a < 0) a += 360;
    const int folded = static_cast<int>(std::round(a)) % 180;
    m_curBrush.discretizeAngle = static_cast<float>(std::round(folded / 10.0) * 10);
  }
  MY_BRUSH copy = m_curBrush;
  m_curBrush = copy;
  BRUSH_MEM_CHOOSE::getInstance()->chooseBrushMem(m_curBrush, m_brushMats, m_brushOffsets, m_brushMat);
  // The brush had to be chosen with the turned angle. Now the starting angle returns without its
  // fraction, so that turns do not add up over several calls.
  m_curBrush.angle = std::trunc(oldAngle);
  m_calliBaseAngle += m_curBrush.nibAngleOffset;
  // Cosine and sine of quarter turns leave tiny remainders instead of zero; these are snapped to
  // exactly 0.
  const double cx = std::cos(m_calliBaseAngle), cy = std::sin(m_calliBaseAngle);
  m_nibDir = cv::Point2f(std::fabs(cx) < 1e-6 ? 0.0f : static_cast<float>(cx),
                         std::fabs(cy) < 1e-6 ? 0.0f : static_cast<float>(cy));
}

void wPainter::dotsAdd2bitImage(cv::Mat& bitImage) {
  drawDebugDots();
  // Widths pair with points by index, so nothing is stamped when the counts differ; the dirty
  // rectangle is still set and both lists are still emptied.
  if (m_linePoints.size() == m_lineWidths.size()) {
    const size_t step = m_penType == 11 ? 5 : 1;
    for (size_t i = 0; i < m_linePoints.size(); i += step) stampPoint(bitImage, i);
  }
  const int r = stampDirtyMargin();
  if (m_linePoints.empty()) {
    m_dirtyRect = cv::Rect(0, 0, 0, 0);
  } else {
    setDirtyRects(cv::boundingRect(m_linePoints), r);
  }
  m_linePoints.clear();
  m_lineWidths.clear();
}

bool wPainter::drawLineOnDstImageDirect(cv::Mat& dst, std::vector<cv::Point2f>& run) {
  return drawDirectPens(dst, run);
}

// Averages the last five speeds at most and maps the mean, held to 50 to 6500, onto a factor
// falling from 1 to 0.22. After four zero distances, a distance of 65 gives speed 6500, mean 1300,
// f about 0.194 and factor about 0.68.
float wPainter::calculateSmoothedSpeedFactor(const cv::Point2f& previous, const cv::Point2f& current) {
  const float dx = current.x - previous.x, dy = current.y - previous.y;
  const double distance = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  const float speed = static_cast<float>(distance * 0.25) / 0.0025f;
  speedWindow.push_back(speed);
  // Dropping the oldest entry at six keeps the window at five.
  if (speedWindow.size() >= 6) speedWindow.pop_front();
  float sum = 0;
  for (float s : speedWindow) sum += s;
  float m = sum / static_cast<float>(speedWindow.size());
  m = std::max(std::min(m, 6500.0f), 50.0f);
  const float f = std::min(std::max((m - 50) / 6450, 0.0f), 1.0f);
  const float factor = 1 + static_cast<float>(std::log(1 + 7 * f) * (-0.78) / 2.079441547393799);
  smoothedSpeedFactor = factor;
  return factor;
}

void drawTangentRectangle4x4bit(cv::Mat& image, cv::Point p1, cv::Point p2, int width, int colour, bool exact) {
  tangentRectangle4x4bit(image, p1, p2, width, colour, exact);
}

void tiltXY_to_azAlt(double, double) {}

}  // namespace wd

uint16_t getPressureMapWidth(bool noHysteresis, WalcomEmrType emr, LineWidthType preset, uint16_t pressure,
                             uint8_t lineWidth) {
  // The limit itself counts as out of range, so the lookup below only gets smaller pressures.
  if (pressure >= KELVO_PRESSURE_LEVEL) {
    LOG(ERROR) << pressure << " pressure>KELVO_PRESSURE_LEVEL, return line_width " << static_cast<int>(lineWidth);
    return lineWidth;
  }
  return linewidth_detail::pressureMapWidthInRange(noHysteresis, emr, preset, pressure, lineWidth);
}
