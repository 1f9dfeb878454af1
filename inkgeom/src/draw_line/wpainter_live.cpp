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
  if (dst.empty() || dst.data == nullptr) {
    LOG_FIRST_N(ERROR, 10) << "drawPoint: no destination image";
    return;
  }
  if (m_image2draw.empty() || dst.size() != m_image2draw.size() || dst.type() != CV_8UC1 ||
      imageForGetSingleTrailC.rows != m_bitImageRows || imageForGetSingleTrailC.cols != m_bitImageCols) {
    LOG_FIRST_N(ERROR, 10) << "drawPoint: destination [" << dst.cols << " x " << dst.rows
                           << "] does not match the bound image [" << m_image2draw.cols << " x " << m_image2draw.rows
                           << "]";
    return;
  }
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
    LOG_FIRST_N(ERROR, 10) << "drawPoint: sample is not a number";
    return;
  }
  const double bx = static_cast<double>(point.x) + m_bitOrigin.x;
  const double by = static_cast<double>(point.y) + m_bitOrigin.y;
  if (bx < 0 || by < 0 || bx >= 8.0 * m_bitImageCols || by >= m_bitImageRows) {
    LOG_FIRST_N(ERROR, 10) << "drawPoint: sample (" << point.x << ", " << point.y << ") is off the image";
    return;
  }
  const bool repeat = isRepeat && m_penType != 3 && m_penType != 4 && m_sampleCount > 0;
  if (!repeat && m_sampleCount > 0 && time < m_curSample.timestamp) {
    LOG_FIRST_N(ERROR, 10) << "drawPoint: time stamp " << time << " before " << m_curSample.timestamp;
    return;
  }

  const int p = normalizePressure(m_walcomEmrType, pressure, m_penType);
  bool isFirst = false;
  if (repeat) {
    m_curSample.pressure = p;
    realTimeDrawRestoreSamePointDraw2ParaToOriginal();
  } else {
    m_mapToDst = mapToDst;
    m_tmpLineWidth = m_thickness;
    cv::Point2f used;
    if (!adjustSamplePoint(isLast, point, used)) return;
    isFirst = m_sampleCount == 0;
    ++m_sampleCount;
    if (isFirst) {
      if (!m_newWriteDisableList.empty() &&
          wd::checkWriteDisableListSame(m_newWriteDisableList, m_writeDisableList) == 0) {
        wd::updateMask(maskRecordingMat, m_newWriteDisableList, 0, 0, m_sizeFactor);
        m_writeDisableList = m_newWriteDisableList;
      }
      if (DEBUG_PAINTER_ANTI_MODE) LOG(WARNING) << "DEBUG_PAINTER_ANTI_MODE";
    }
    m_curSample.pressure = p;
    m_curSample.tiltX = tiltX;
    m_curSample.tiltY = tiltY;
    m_curSample.timestamp = time;
    const cv::Point2f shifted =
        used + cv::Point2f(static_cast<float>(m_bitOrigin.x), static_cast<float>(m_bitOrigin.y));
    cv::Point2f control = m_samplePoints.size() >= 2 ? m_samplePoints.back() : shifted;
    m_samplePoints.push_back(shifted);
    if (m_nearStart && m_samplePoints.size() >= 2 && cv::norm(m_samplePoints.back() - m_samplePoints.front()) > 80) {
      m_nearStart = false;
    }
    m_curSample.position = m_smooth ? (shifted + control) * 0.5f : shifted;
    if (isFirst) {
      m_curSample.dirX = m_curSample.dirY = 0;
      m_lastSample = m_curSample;
      m_pointStateInfo.preStateX = static_cast<int>(m_curSample.position.x);
      m_pointStateInfo.preStateY = static_cast<int>(m_curSample.position.y);
    }
    m_segmentPoints = getPointsOf2Points(control);
    if (m_penType == 3 || m_penType == 4) {
      drawLineOnDstImageDirect(dst, m_segmentPoints);
      m_lastSample = m_curSample;
      return;
    }
  }
  getLinePointsAndWidth2draw(dst, m_segmentPoints, isFirst);
  if ((m_penType == 5 || m_penType == 11) && m_curBrush.ratio == 1.0f) {
    drawMarkLineEnd(imageForGetSingleTrailC, cv::Point(), m_lineWidthBit, isLast);
  }
  m_lastSample = m_curSample;
  dotsAdd2bitImage(imageForGetSingleTrailC);
  updateBitImageByDisableArea(imageForGetSingleTrailC);
  if (m_mapToDst) dirtyRectMap2dst("drawPoint", dst, m_dirtyRect, lightHalftone, false);
}

bool wPainter::getLinePointsAndWidth2draw(cv::Mat&, std::vector<cv::Point2f>& run, bool isFirst) {
  const int n = static_cast<int>(run.size());
  const int pressure = (m_curSample.pressure + m_lastSample.pressure) / 2;
  const double r = m_factorResize;
  auto thicknessOverResize = [&]() {
    return r > 0 && r != 1 ? m_tmpLineWidth / r : static_cast<double>(m_tmpLineWidth);
  };
  auto startRamp = [&](int w) {
    m_lineWidthBit = w;
    if (isFirst) {
      m_pointStateInfo.preWidth = w;
      m_pointStateInfo.sameWidthCount = 0;
    }
  };
  switch (m_penType) {
    case 0:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
      appendPlainRun(run, plainPenWidth());
      break;
    case 1:
    case 2:
    case 16: {
      int nib = static_cast<int>(std::lround(thicknessOverResize() * 0.01)) + (m_penType == 16 ? 0 : 3);
      nib = std::max(nib, 1);
      const int w = std::max(nibModelWidth(pressure, nib), m_scale);
      startRamp(w);
      adjustLineWidthChangeSmoothPara(w, n);
      rampWidths(run, w, 0);
      break;
    }
    case 12: {
      const double a0 = std::atan2(static_cast<double>(m_curSample.tiltY), static_cast<double>(m_curSample.tiltX));
      const double a = a0 < 0 ? a0 + 2 * CV_PI : a0;
      cv::Point2f tiltDir(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
      if (m_curBrush.tiltFactor != 0) {
        const double t = std::sqrt(static_cast<double>(m_curSample.tiltX) * m_curSample.tiltX +
                                   static_cast<double>(m_curSample.tiltY) * m_curSample.tiltY);
        const double u = (std::max(90 - std::min(t, 90.0), 30.0) - 30) * 1.5 / 90;
        adjustLineWidthByTiltAngle(static_cast<float>(u));
      }
      adjustLineWidthBySpeed(run);
      adjustLineWidthByMoveDir(run, tiltDir);
      int w = m_curBrush.nibModelOn != 0
                  ? nibModelWidth(pressure, std::max(1, static_cast<int>(std::lround(thicknessOverResize() * 0.01))))
                  : plainPenWidth();
      w = std::max(w, m_minWidth);
      startRamp(w);
      adjustLineWidthChangeSmoothPara(w, n);
      rampWidths(run, w, 8);
      break;
    }
    case 14:
    case 15: {
      const int nib = std::max(1, static_cast<int>(std::lround(thicknessOverResize() * 0.01)));
      int w = m_curBrush.nibModelOn != 0 ? nibModelWidth(pressure, nib) : plainPenWidth();
      m_lineWidthBit = w;
      w = calligraphyWidth(run, w, pressure, nib, isFirst);
      rampWidths(run, w, 0);
      break;
    }
    default:
      break;
  }
  return true;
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
  if (m_debugDots && !m_debugImage2drawDots.empty()) {
    for (size_t i = 0; i < m_linePoints.size(); ++i) {
      const cv::Point q(static_cast<int>(std::lround(m_linePoints[i].x - m_bitOrigin.x)),
                        static_cast<int>(std::lround(m_linePoints[i].y - m_bitOrigin.y)));
      LOG(INFO) << "[" << q.x << ", " << q.y << "]";
      if (q.x >= 0 && q.y >= 0 && q.x < m_debugImage2drawDots.cols && q.y < m_debugImage2drawDots.rows) {
        m_debugImage2drawDots.at<uint8_t>(q) =
            i == 0 || i + 1 == m_linePoints.size() ? 255 : static_cast<uint8_t>(100 + m_debugDotCount % 100);
      }
      ++m_debugDotCount;
    }
  }
  if (m_linePoints.size() == m_lineWidths.size()) {
    const size_t step = m_penType == 11 ? 5 : 2;
    for (size_t i = 0; i < m_linePoints.size(); i += step) stampPoint(bitImage, i);
  }
  int r = std::min(static_cast<int>(std::lround(m_scale * m_thickness * 2 / 100.0)), 872);
  if (!m_lineWidths.empty()) r = static_cast<int>(*std::max_element(m_lineWidths.begin(), m_lineWidths.end()));
  if (m_linePoints.empty()) {
    m_dirtyRect = cv::Rect(0, 0, 0, 0);
  } else {
    const cv::Rect2f f = getPointsRect(m_linePoints);
    setDirtyRects(cv::Rect(static_cast<int>(std::lround(f.x)), static_cast<int>(std::lround(f.y)),
                           static_cast<int>(std::lround(f.width)), static_cast<int>(std::lround(f.height))),
                  r);
  }
  m_linePoints.clear();
  m_lineWidths.clear();
}

bool wPainter::drawLineOnDstImageDirect(cv::Mat& dst, std::vector<cv::Point2f>& run) {
  const bool second = dst.size() == m_image2draw.size() && dst.data != m_image2draw.data;
  PointStateInfo& st = m_pointStateInfo;
  if (m_penType == 4) {
    std::vector<cv::Point> centres;
    for (const cv::Point2f& p : run) {
      const cv::Point anchor(st.preStateX, st.preStateY);
      if (std::fabs(p.x - anchor.x) <= m_dashSpacing && std::fabs(p.y - anchor.y) <= m_dashSpacing) continue;
      auto writable = [&](int row, int byte) {
        return row >= 0 && byte >= 0 && row < maskRecordingMat.rows && byte < maskRecordingMat.cols &&
               maskRecordingMat.at<uint8_t>(row, byte) == 255;
      };
      if (writable(anchor.y, anchor.x / 8) && writable(static_cast<int>(p.y), static_cast<int>(std::lround(p.x / 8)))) {
        const float ax = static_cast<float>(anchor.x), ay = static_cast<float>(anchor.y);
        const float angle = angleof2points(ax, ay, p.x, p.y) + 90;
        const cv::Point c(static_cast<int>(std::lround(((p.x + ax) / 2 - m_bitOrigin.x) / m_scale)),
                          static_cast<int>(std::lround(((p.y + ay) / 2 - m_bitOrigin.y) / m_scale)));
        cv::ellipse(m_image2draw, c, cv::Size(1, 6), angle, 0, 360, cv::Scalar(255), -1, cv::LINE_8);
        if (second) cv::ellipse(dst, c, cv::Size(1, 6), angle, 0, 360, cv::Scalar(255), -1, cv::LINE_8);
        centres.push_back(c);
      }
      st.preStateX = static_cast<int>(p.x);
      st.preStateY = static_cast<int>(p.y);
      ++st.dashCount;
    }
    m_sampleDirtyDstRect = centres.empty() ? cv::Rect(0, 0, 0, 0) : getPointsRect(centres);
    return true;
  }
  if (m_penType == 3) {
    const int size = static_cast<int>(std::lround(m_thickness * 2 / 100.0));
    const int half = std::min(size / 2 < 2 ? 1 : size / 2, 202);
    std::vector<cv::Point> corners;
    for (const cv::Point2f& p : run) {
      const cv::Point c(static_cast<int>(std::rint((std::rint(p.x) - m_bitOrigin.x) / m_scale)) - half,
                        static_cast<int>(std::rint((std::rint(p.y) - m_bitOrigin.y) / m_scale)) - half);
      drawGridLine(m_image2draw, second ? dst : m_image2draw, maskRecordingMat, c, size);
      corners.push_back(c);
    }
    m_sampleDirtyDstRect = corners.empty() ? cv::Rect(0, 0, 0, 0) : getPointsRect(corners);
    return true;
  }
  return false;
}

void drawTangentRectangle4x4bit(cv::Mat& image, cv::Point p1, cv::Point p2, int width, int colour, bool exact) {
  if (image.empty() || image.data == nullptr) {
    LOG_FIRST_N(ERROR, 3) << "image empty" << 1;
    return;
  }
  if (width < 1) {
    LOG_FIRST_N(ERROR, 3) << "r is " << width;
    width = 1;
  }
  if (p1 != p2) {
    const float x1 = static_cast<float>(p1.x), y1 = static_cast<float>(p1.y);
    const float x2 = static_cast<float>(p2.x), y2 = static_cast<float>(p2.y);
    const double a = radianof2points(x1, y1, x2, y2);
    const int h = static_cast<int>(width * 0.5);
    const cv::Point2d c(p1.x, p1.y);
    const cv::Point2d A = rotatePoint(cv::Point2d(p1.x - h, p1.y), c, a + CV_PI / 2);
    const cv::Point2d B = rotatePoint(cv::Point2d(p1.x + h, p1.y), c, a + CV_PI / 2);
    const double len = exact ? h : static_cast<int>(h + 6.4);
    const double dist = cv::norm(cv::Point2d(p2 - p1));
    const cv::Point2d o(std::rint(len / dist * (p2.x - p1.x)), std::rint(len / dist * (p2.y - p1.y)));
    auto round = [](const cv::Point2d& q) {
      return cv::Point(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
    };
    const std::vector<std::vector<cv::Point>> quad = {{round(A), round(B), round(B + o), round(A + o)}};
    cv::drawContoursByBit(image, quad, 0, cv::Scalar(255), -1, 8);
    return;
  }
  const int side = width + 4;
  const int x0 = p1.x - (width / 2 + 2), y0 = p1.y - (width / 2 + 2);
  for (int y = std::max(y0, 0); y < std::min(y0 + side, image.rows); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x0 + side, 8 * image.cols); ++x) {
      set4x4BitValue(image, x, y, colour < 0 ? 0 : colour);
    }
  }
}

void tiltXY_to_azAlt(double tiltX, double tiltY) {
  const double x = std::tan(tiltX * CV_PI / 180), y = std::tan(tiltY * CV_PI / 180);
  const double az = std::fmod(std::atan2(y, x) * 180 / CV_PI + 360, 360);
  const double al = std::min(std::max(90 - std::atan(std::sqrt(x * x + y * y)) * 180 / CV_PI, 0.0), 90.0);
  ulog(ULOG_ERROR, " az is %f, al is %f", az, al);
}

}  // namespace wd
