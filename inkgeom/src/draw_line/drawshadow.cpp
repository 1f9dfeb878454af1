/*
 * Shades title trails and draws the frame and icon of link trails into an 8-bit image held in a
 * CIMAGE. drawShadow checks the destination and sends the trail to shadeTitle or drawLink, and
 * m_trailType then selects the style. Both paths also replace the trail's stored box and outline,
 * so a call changes the trail as well as the picture. A title's old box is read before it is
 * overwritten, because it may be preferred to the box of the points.
 */
#include "draw_line/drawshadow.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "draw_line/drawline.h"
#include "draw_line/shadowicons.h"
#include "draw_line/sparsetrail.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace {

constexpr int kTitleBand = 1000000;
constexpr int kTitleAroundWriting = 1000001;
// Pressure used for a point that has no entry in the trail's pressure list, so a short list is not
// read past its end.
constexpr int kMissingPressure = 2000;

// Holds a reference, not a copy, so build it inside the log expression that prints it and don't
// keep it.
struct RectText {
  const cv::Rect& r;
};
std::ostream& operator<<(std::ostream& os, const RectText& t) {
  return os << "[" << t.r.width << " x " << t.r.height << " from (" << t.r.x << ", " << t.r.y << ")]";
}

int pressureAt(const TrailContainer& trail, size_t i) {
  return i < trail.pressures.size() ? trail.pressures[i] : kMissingPressure;
}

// The corners are inclusive: x 10 with width 5 stores 10 and 14. An empty rectangle at the origin
// stores -1 as its lower right corner, which reads back as size 0 through right - left + 1.
void storeBox(TrailContainer& trail, const cv::Rect& r) {
  trail.rrd.upLeftPointX = r.x;
  trail.rrd.upLeftPointY = r.y;
  trail.rrd.downRightPointX = r.x + r.width - 1;
  trail.rrd.downRightPointY = r.y + r.height - 1;
}

// Swapping with empty temporaries gives the memory back, which clear() would not do.
void clearOutline(TrailContainer& trail) {
  std::vector<std::vector<cv::Point2f>>().swap(trail.m_contoursSrc);
  std::vector<cv::Vec4i>().swap(trail.m_hierarchy);
}

// Grey values that the stripes of the kTitleBand style leave as they are; other values under a
// stripe become 0.
bool keptByBand(uint8_t v) { return v == 157 || v == 158 || v == 201 || v == 202 || v == 254; }

void shadeTitle(TrailContainer& trail, CIMAGE* dst, const std::vector<cv::Point>& points, int scale) {
  // Stripe pitch in pixels. The division is in integers: thickness 550 at scale 2 gives 5 * 2 =
  // 10, while a thickness below 100 gives 0 and falls back to 15, whatever the scale.
  int r = (trail.m_thickness / 100) * scale;
  if (r < 2) r = 15;
  const int n = 3 * scale;
  cv::Rect R = getPointsRect(points);
  // The stored box may hold anything (a file's values, unset sentinels):
  // its sides are worked out in 64 bits and compared there.
  const int64_t sw = static_cast<int64_t>(trail.rrd.downRightPointX) - trail.rrd.upLeftPointX + 1;
  const int64_t sh = static_cast<int64_t>(trail.rrd.downRightPointY) - trail.rrd.upLeftPointY + 1;
  auto near = [](int64_t a, int64_t b) { return std::abs(a - b) <= 2; };
  // The saturated sizes matter just for the log when the box is out of range; the comparison below
  // uses the 64-bit values.
  const cv::Rect S(trail.rrd.upLeftPointX, trail.rrd.upLeftPointY, cv::saturate_cast<int>(sw),
                   cv::saturate_cast<int>(sh));
  // The stored box wins when position and size are each within 2 pixels of the points' box. Stored
  // columns 100 to 299 against 101 to 298 differ by 1 in x and 2 in width, so the stored ones are
  // kept.
  if (near(S.x, R.x) && near(S.y, R.y) && near(sw, R.width) && near(sh, R.height)) {
    R = S;
    LOG(INFO) << "exchange rrdRect " << RectText{S} << "rectShadowSrc " << RectText{R};
  } else {
    LOG(INFO) << "nochange rrdRect " << RectText{S} << "rectShadowSrc " << RectText{R};
  }
  const int W = dst->width, H = dst->height;
  const int x0 = std::max(R.x, 0), x1 = std::min(R.x + R.width, W);
  const int y0 = std::max(R.y, 0), y1 = std::min(R.y + R.height, H);
  cv::Rect G;
  if (x1 - x0 >= 1 && y1 - y0 >= 1) G = cv::Rect(x0, y0, x1 - x0, y1 - y0);
  // The box is stored clipped to the picture, while the outline below keeps the full rectangle R,
  // even where it leaves the picture.
  storeBox(trail, G);

  clearOutline(trail);
  if (R.width >= 1 && R.height >= 1) {
    std::vector<cv::Point2f> c = {cv::Point2f(R.x, R.y), cv::Point2f(R.x + R.width - 1, R.y),
                                  cv::Point2f(R.x + R.width - 1, R.y + R.height - 1),
                                  cv::Point2f(R.x, R.y + R.height - 1)};
    const cv::Rect2f cr = getPointsRect(c);
    LOG(INFO) << "get contours rect" << cr;
    trail.m_contoursSrc.push_back(std::move(c));
    // Four times -1 is OpenCV's hierarchy entry for a contour with no next, previous, child or
    // parent.
    trail.m_hierarchy.emplace_back(-1, -1, -1, -1);
  }
  if (G.area() < 1) return;
  const int T = trail.m_trailType;
  // Nothing copies region back, so the shading relies on it sharing its pixels with dst.
  cv::Mat region = cimage2Mat(dst)(G);
  if (T == kTitleAroundWriting) {
    cv::Mat K = region.clone();
    std::vector<cv::Point> writing;
    // The first and last non-255 pixel of each row are enough for a hull, as pixels between them
    // cannot lie outside it.
    for (int j = 0; j < region.rows; ++j) {
      const uint8_t* row = region.ptr<uint8_t>(j);
      int first = -1, last = -1;
      for (int i = 0; i < region.cols; ++i) {
        if (row[i] != 255) {
          if (first < 0) first = i;
          last = i;
        }
      }
      if (first < 0) continue;
      writing.emplace_back(first, j);
      if (last != first) writing.emplace_back(last, j);
    }
    if (writing.empty()) return;
    std::vector<cv::Point> hull = getPointsOuterContoursPoints(writing);
    std::vector<cv::Point> around = genAroundPoints(hull, 1);
    std::vector<cv::Point> hull2 = getPointsOuterContoursPoints(around);
    K.setTo(0);
    if (!hull2.empty()) {
      std::vector<std::vector<cv::Point>> polys{hull2};
      cv::fillPoly(K, polys, cv::Scalar(255), cv::LINE_8, 0);
    }
    for (int j = 0; j < region.rows; ++j) {
      uint8_t* row = region.ptr<uint8_t>(j);
      const uint8_t* keep = K.ptr<uint8_t>(j);
      // The start moves one pixel left per row, which makes the stripes slant: with r = 10, row 0
      // starts at column 10, row 9 at 1 and row 10 at 10 again. A stripe that would reach the last
      // two columns is dropped whole, not cut.
      for (int v = r - (j % r); v + n < G.width - 1; v += r) {
        for (int c = 0; c < n; ++c) {
          // keep is non-zero inside the filled hull, so the stripes stop around the writing and
          // don't cross it.
          if (keep[v + c] == 0) row[v + c] = 0;
        }
      }
    }
  } else if (T == kTitleBand) {
    for (int i = 0; i < G.height; ++i) {
      uint8_t* row = region.ptr<uint8_t>(i);
      // Same slant as above, but v counts columns of the whole picture, hence the G.x taken off
      // when the row is indexed.
      for (int v = G.x + r - (i % r); v + n < G.x + G.width - 1; v += r) {
        for (int c = 0; c < n; ++c) {
          const int x = v + c;
          if (x < 0 || x >= W) continue;
          uint8_t& px = row[x - G.x];
          if (!keptByBand(px)) px = 0;
        }
      }
    }
  } else {
    // The style reads 1BBBFFF; a foreground above 255 is clamped, never wrapped.
    const int B = std::min((T % 1000000) / 1000, 255);
    // For example, 1200060 gives background 200 and foreground 60. Only exactly 255 counts as
    // background, so grey edge pixels become the foreground value too.
    const int F = std::min(T % 1000, 255);
    LOG(INFO) << "background color is " << B << " foregound color is " << F;
    for (int j = 0; j < region.rows; ++j) {
      uint8_t* row = region.ptr<uint8_t>(j);
      for (int i = 0; i < region.cols; ++i) row[i] = row[i] == 255 ? B : F;
    }
  }
}

struct LinkType {
  bool toDo = false;
  int kind = 0;
  int darkUnits = 0;
  int whiteUnits = 0;
};

LinkType decodeLink(int T) {
  LinkType t;
  const int M = T / 1000000;
  // One unsigned comparison tests for 30000000 to 39999999: smaller values wrap round to huge ones
  // and fail it.
  t.toDo = static_cast<uint32_t>(M * 1000000) - 30000000u < 10000000u;
  t.kind = M * 1000000 - (t.toDo ? 10000000 : 0);
  t.darkUnits = (T % 1000000) / 1000;
  t.whiteUnits = T % 1000;
  return t;
}

void stampIcon(CIMAGE* dst, const cv::Rect& R, double factor, bool toDo, int scale) {
  const double f = (factor > 0 && factor < 1) ? factor : 1.0;
  // Distance of the icon's origin from the lower right corner of R: factor 0.5 at scale 2 gives 50
  // pixels. A factor outside 0 to 1 counts as 1.
  const int off = static_cast<int>(std::rint(f * 50 * scale));
  const int baseCol = R.x + R.width - off, baseRow = R.y + R.height - off;
  const int32_t(*table)[4];
  size_t count;
  if (scale == 2) {
    table = toDo ? toDoArr2X : LinkArr2X;
    count = toDo ? std::size(toDoArr2X) : std::size(LinkArr2X);
  } else if (scale == 4) {
    table = toDo ? toDoArr4X : LinkArr4X;
    count = toDo ? std::size(toDoArr4X) : std::size(LinkArr4X);
  } else {
    table = toDo ? toDoArr1X : LinkArr1X;
    count = toDo ? std::size(toDoArr1X) : std::size(LinkArr1X);
  }
  for (size_t k = 0; k < count; ++k) {
    const int a = table[k][0];
    // Each table entry is one horizontal run: its row, then first and last column, both inclusive.
    for (int c = table[k][1]; c <= table[k][3]; ++c) {
      const double row = std::round(f * a + baseRow), col = std::round(f * c + baseCol);
      // Tested per pixel, so an icon partly outside the picture is cut at the edge.
      if (row < 0 || col < 0 || row >= dst->height || col >= dst->width) continue;
      dst->p[static_cast<size_t>(row) * dst->widthStep + static_cast<size_t>(col)] = 0;
    }
  }
}

void drawLink(TrailContainer& trail, CIMAGE* dst, const cv::Mat& mask, const std::vector<cv::Point>& points,
              kelvoPoint* scratch, int scale) {
  if (!isLinkTrail(trail)) return;
  const int T = trail.m_trailType;
  const LinkType lt = decodeLink(T);
  LOG(INFO) << " m_trailType" << T << "trail type" << lt.kind << "darkLength" << lt.darkUnits * scale
            << "whiteLength" << lt.whiteUnits * scale << "lineWidthFactor" << scale;
  int dark = lt.darkUnits * scale, white = lt.whiteUnits * scale;
  // The fallback lengths are final pixels and are not scaled, unlike the units from the type.
  if (dark == 0) dark = 4;
  if (white == 0) white = 6;
  const int period = dark + white;

  // The frame needs a write mask as large as the destination; a smaller one
  // would be read past its end, so the frame is left out then.
  const size_t need = static_cast<size_t>(dst->width) * static_cast<size_t>(dst->height);
  // The mask is viewed below with dst's width as its row step, so its rows must follow each other
  // without gaps.
  const bool maskOk = mask.data != nullptr && mask.isContinuous() && mask.total() * mask.elemSize() >= need;
  CIMAGE maskView{};
  if (maskOk) setCimageData(&maskView, mask.data, dst->width, dst->height, dst->width, 1);

  PointInfo2Draw rec[2];
  for (PointInfo2Draw& p : rec) {
    p.walcomEmrType = trail.walcomEmrType;
    p.thickness = trail.m_thickness;
    p.penColor = trail.penColor == 255 ? 0 : trail.penColor;
    p.penType = trail.penType;
  }
  PointStateInfo state;
  auto startAt = [&](PointInfo2Draw& p, const cv::Point& pt, int pressure) {
    p.x = pt.x;
    p.y = pt.y;
    p.pointIndex = 0;
    p.pressure = pressure;
  };
  auto resetState = [&]() {
    state = PointStateInfo();
    state.preStateX = points[0].x;
    state.preStateY = points[0].y;
    setEndPointStateInfo(trail.penType, points, state);
  };
  if (!points.empty()) {
    startAt(rec[0], points[0], pressureAt(trail, 0));
    resetState();
  }
  const bool solid = lt.kind == 20000000 || lt.kind == 22000000;
  const bool dashed = lt.kind == 21000000 || lt.kind == 23000000 || lt.kind == 24000000;
  // An unknown kind loses just its frame; the box, the outline and the icon are still handled
  // below.
  if (!solid && !dashed) {
    LOG(ERROR) << "false type " << lt.kind;
  } else if (points.size() >= 2 && !maskOk) {
    LOG_FIRST_N(ERROR, 3) << "link frame skipped: mask smaller than the destination";
  } else if (points.size() >= 2) {
    // Kinds 20000000 and 21000000 draw one line between the first two points; the others join all
    // points in order, so five points give four sides.
    const int count = (lt.kind == 20000000 || lt.kind == 21000000) ? 2 : static_cast<int>(points.size());
    if (solid) {
      PointInfo2Draw* from = &rec[0];
      PointInfo2Draw* to = &rec[1];
      for (int i = 1; i < count; ++i) {
        to->x = points[i].x;
        to->y = points[i].y;
        to->pressure = pressureAt(trail, i);
        // -1 marks the end of the last side; the dashed branch does the same for each dash of its
        // last side.
        to->pointIndex = i == count - 1 ? -1 : i;
        drawLine(dst, from, to, &state, &maskView, false, scratch, scale, false, 1.0);
        // The end just drawn becomes the next start, with whatever drawLine left in its record.
        std::swap(from, to);
      }
    } else {
      for (int l = 1; l < count; ++l) {
        const cv::Point P = points[l - 1], Q = points[l];
        startAt(rec[0], P, pressureAt(trail, l - 1));
        setEndPointStateInfo(trail.penType, points, state);
        if (period < 2) continue;
        const int dx = Q.x - P.x, dy = Q.y - P.y;
        const int L = static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
        if (L < 2) continue;
        // Exact unit steps for the horizontal and vertical sides of a created
        // link; a slanted side gets the integer quotients (0 unless one axis
        // difference equals the length).
        const int ux = dx / L, uy = dy / L;
        const int sx = static_cast<int>(std::round(static_cast<double>(period) * ux));
        const int sy = static_cast<int>(std::round(static_cast<double>(period) * uy));
        const int ex = static_cast<int>(std::round(static_cast<double>(dark) * ux));
        const int ey = static_cast<int>(std::round(static_cast<double>(dark) * uy));
        // Dashes start one period apart and begin afresh on each side. From (100, 50) to (160, 50)
        // with 8 dark and 12 white, L is 60 and dashes run from 100, 120 and 140 to 108, 128 and
        // 148. The 64-bit product keeps k * period from overflowing.
        for (int k = 0; static_cast<long long>(k) * period < L; ++k) {
          const cv::Point s(P.x + k * sx, P.y + k * sy);
          cv::Point e(s.x + ex, s.y + ey);
          const double ddx = e.x - P.x, ddy = e.y - P.y;
          // A last dash that would overshoot ends at Q: with L = 65 the dash from 160 would reach
          // 168, so it stops at 165.
          if (static_cast<int>(std::sqrt(ddx * ddx + ddy * ddy)) > L) e = Q;
          rec[0].x = s.x;
          rec[0].y = s.y;
          rec[1].x = e.x;
          rec[1].y = e.y;
          rec[1].pressure = pressureAt(trail, l);
          rec[1].pointIndex = l == count - 1 ? -1 : l;
          drawLine(dst, &rec[0], &rec[1], &state, &maskView, false, scratch, scale, false, 1.0);
        }
      }
    }
  }

  const cv::Rect R = getPointsRect(points);
  // Unlike a title's box, this one is not clipped to the picture.
  storeBox(trail, R);
  clearOutline(trail);
  if (!points.empty()) {
    std::vector<cv::Point2f> c(points.begin(), points.end());
    trail.m_contoursSrc.push_back(std::move(c));
    trail.m_hierarchy.emplace_back(-1, -1, -1, -1);
  }
  stampIcon(dst, R, trail.m_factorResize, lt.toDo, scale);
}

}  // namespace

void drawShadow(TrailContainer& trail, CIMAGE* destination, const cv::Mat& mask, std::vector<cv::Point>& points,
                kelvoPoint* scratch, int scale) {
  // Returns before the trail is touched, so its old box and outline survive a refused destination.
  if (destination == nullptr || destination->p == nullptr || destination->depth != 1) {
    LOG_FIRST_N(ERROR, 3) << "drawShadow: no 8-bit destination";
    return;
  }
  if (!trail.m_points.empty() && !points.empty()) {
    LOG(INFO) << " shadow mpoints rect " << RectText{getPointsRect(trail.m_points)} << "pointsOfScreenSize"
              << RectText{getPointsRect(points)};
  }
  if (isTitleTrail(trail)) {
    shadeTitle(trail, destination, points, scale);
  } else {
    // drawLink returns at once for a trail that is not a link, so such a trail changes nothing.
    drawLink(trail, destination, mask, points, scratch, scale);
  }
}
