// The painter's live-path functions, alone in this file: a second library
// builds the painter's other sources unchanged and brings its own variants
// of these (drawing a sample, the width step, the calligraphy direction,
// stamping, the pens drawn straight into the destination, the marker caps'
// quadrilateral and the tilt log).
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/drawContoursByBit.h"
#include "draw_line/linewidth.h"
#include "draw_line/wpainter.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace wd {

void wPainter::drawPoint(cv::Mat& dst, const cv::Point2f& point, int pressure, int tiltX, int tiltY, bool mapToDst,
                         bool isLast, bool lightHalftone, long time, bool isRepeat) {
  drawSample(dst, point, pressure, tiltX, tiltY, mapToDst, isLast, lightHalftone, time, isRepeat);
}

// Nothing is saved before a segment's widths: a repeated sample rewinds to
// the state of the last explicit back-up. The width step may keep a walk's
// widths as runs, which the stamping takes without listing the points
// (but for the debug dots, which mark the listed points).
void wPainter::segmentWidthsStarting() { m_widthRunsWanted = !m_debugDots; }

bool wPainter::getLinePointsAndWidth2draw(cv::Mat& dst, std::vector<cv::Point2f>& run, bool isFirst) {
  const bool fresh = m_linePoints.empty() && m_lineWidths.empty();
  const bool drawn = computeStampWidths(dst, run, isFirst);
  m_widthRunsWanted = false;
  if (m_lineRuns) {
    m_linePointsWalk = false;
    return drawn;
  }
  // The width step only appends the run's points in order (dropping repeats)
  // and one width each: as many as the run, they are the run itself.
  m_linePointsWalk = fresh && &run == &m_segmentPoints && m_segmentWalk && m_linePoints.size() == run.size() &&
                     m_lineWidths.size() == run.size();
  return drawn;
}

void wPainter::getCalligraphyDir(bool isFirst) {
  if (!isFirst) return;
  double a = std::atan2(static_cast<double>(m_curSample.tiltY), static_cast<double>(m_curSample.tiltX));
  if (a < 0) a += 2 * CV_PI;
  const double rho = m_rotateAngle * CV_PI / 180.0;
  double c = std::fmod(a - rho, 2 * CV_PI);
  if (c < 0) c += 2 * CV_PI;
  if (std::fabs(c - 2 * CV_PI) < 1e-10) {
    c = 0;
    LOG_FIRST_N(ERROR, 10) << "2PI 2PI 2PI 2PI 2PI 2PI 2PI 2PI 2PI 2PI 2PI 2PI 2PI 2PI ";
  }
  double base, first, second;
  if (c < CV_PI / 2) {
    base = 0, first = 3 * CV_PI / 2, second = 2 * CV_PI;
  } else if (c < CV_PI) {
    base = 90, first = CV_PI, second = 3 * CV_PI / 2;
  } else if (c < 3 * CV_PI / 2) {
    base = 180, first = CV_PI / 2, second = CV_PI;
  } else {
    base = 270, first = 0, second = CV_PI / 2;
  }
  m_calliBaseAngle = m_calliBaseSelect ? first : second;
  const float oldAngle = m_curBrush.angle;
  m_curBrush.angle = static_cast<float>(m_rotateAngle + oldAngle - base);
  m_curBrush.getDiscretizeAngle(false);
  MY_BRUSH copy = m_curBrush;
  m_curBrush = copy;
  BRUSH_MEM_CHOOSE::getInstance()->chooseBrushMem(m_curBrush, m_brushMats, m_brushOffsets, m_brushMat);
  m_curBrush.angle = std::trunc(oldAngle);
  m_calliBaseAngle += m_curBrush.nibAngleOffset;
  const cv::Point2d dir =
      rotatePoint(cv::Point2d(std::cos(m_calliBaseAngle), std::sin(m_calliBaseAngle)), cv::Point2d(0, 0), -rho);
  m_nibDir = cv::Point2f(std::fabs(dir.x) < 1e-6 ? 0.0f : static_cast<float>(dir.x),
                         std::fabs(dir.y) < 1e-6 ? 0.0f : static_cast<float>(dir.y));
}

void wPainter::dotsAdd2bitImage(cv::Mat& bitImage) {
  if (m_lineRuns) {
    // The walk's box and largest width lie at its ends.
    const size_t step = m_penType == 11 ? 5 : 2;
    if (m_widthRuns.empty() || m_segmentPoints.empty()) {
      m_dirtyRect = cv::Rect(0, 0, 0, 0);
    } else {
      stampLinePoints(bitImage, step);
      const cv::Point2f a = m_segmentPoints.front(), b = m_segmentPoints.back();
      setDirtyRects(walkRect(a, b),
                    static_cast<int>(std::max(m_widthRuns.front().width, m_widthRuns.back().width)));
    }
    m_lineRuns = false;
    m_widthRuns.clear();
    m_linePointsWalk = false;
    return;
  }
  drawDebugDots();
  if (m_linePoints.size() == m_lineWidths.size()) {
    const size_t step = m_penType == 11 ? 5 : 2;
    stampLinePoints(bitImage, step);
  }
  const bool walk = m_linePointsWalk && !m_linePoints.empty() && m_linePoints.size() == m_lineWidths.size();
  const int r = walk ? walkDirtyMargin() : stampDirtyMargin();
  if (m_linePoints.empty()) {
    m_dirtyRect = cv::Rect(0, 0, 0, 0);
  } else {
    setDirtyRects(walk ? walkPointsRect() : linePointsRect(), r);
  }
  m_linePoints.clear();
  m_lineWidths.clear();
  m_linePointsWalk = false;
}

bool wPainter::drawLineOnDstImageDirect(cv::Mat& dst, std::vector<cv::Point2f>& run) {
  return drawDirectPens(dst, run);
}

void drawTangentRectangle4x4bit(cv::Mat& image, cv::Point p1, cv::Point p2, int width, int colour, bool exact) {
  tangentRectangle4x4bit(image, p1, p2, width, colour, exact);
}

void tiltXY_to_azAlt(double tiltX, double tiltY) {
  const double x = std::tan(tiltX * CV_PI / 180), y = std::tan(tiltY * CV_PI / 180);
  const double az = std::fmod(std::atan2(y, x) * 180 / CV_PI + 360, 360);
  const double al = std::min(std::max(90 - std::atan(std::sqrt(x * x + y * y)) * 180 / CV_PI, 0.0), 90.0);
  ulog(ULOG_ERROR, " az is %f, al is %f", az, al);
}

}  // namespace wd
