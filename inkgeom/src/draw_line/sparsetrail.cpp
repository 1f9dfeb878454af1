/*
 * Thins recorded pen strokes and works out a few values that depend on a stroke's geometry. The
 * three sample thinners share one scheme: they check that the parallel lists agree in length,
 * collect the indexes to keep, then have keepSamples rebuild the lists together, so a point stays
 * paired with its own pressure, angle, draw flag and timestamp. A trail that fails a check is left
 * as it was. Contours are simplified separately, and the marker direction and the ellipse spacing
 * live in globals that outlast a call.
 */
#include "draw_line/sparsetrail.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bresenham.h"
#include "draw_line/drawpara.h"
#include "draw_line/segmentrecords.h"
#include "tools/ulog.h"

int g_markDirction = MARK_PEN_DIRECTION_DOT;
// Spacing in pixels chosen by the last updateEllipseLineDistance call that got past its checks,
// from 16 to 21.
int g_ellipseDistance = 16;

namespace {

// Replaces the five per-sample lists by the samples at the kept indexes.
void keepSamples(TrailContainer& trail, const std::vector<size_t>& kept) {
  std::vector<cv::Point> points;
  std::vector<uint16_t> pressures;
  std::vector<kelvoPoint> angles;
  std::vector<bool> flags;
  std::vector<int64_t> stamps;
  // A trail may carry no angles at all; the new list then stays empty too, and the swap below
  // changes nothing.
  const bool withAngles = !trail.angles.empty();
  points.reserve(kept.size());
  pressures.reserve(kept.size());
  stamps.reserve(kept.size());
  if (withAngles) angles.reserve(kept.size());
  for (size_t i : kept) {
    points.push_back(trail.m_points[i]);
    pressures.push_back(trail.pressures[i]);
    flags.push_back(trail.flagDraw[i]);
    stamps.push_back(trail.timestamp[i]);
    if (withAngles) angles.push_back(trail.angles[i]);
  }
  // Swapped only after the copying is done, since the kept indexes refer to the old lists
  // throughout.
  trail.m_points.swap(points);
  trail.pressures.swap(pressures);
  trail.angles.swap(angles);
  trail.flagDraw.swap(flags);
  trail.timestamp.swap(stamps);
}

// With anglesMayBeEmpty a trail without angles passes; a partly filled angle list fails either
// way.
bool listsParallel(const TrailContainer& t, bool anglesMayBeEmpty) {
  const size_t n = t.m_points.size();
  return t.pressures.size() == n && t.flagDraw.size() == n && t.timestamp.size() == n &&
         (t.angles.size() == n || (anglesMayBeEmpty && t.angles.empty()));
}

void logUnequalLists(const TrailContainer& t) {
  LOG_FIRST_N(WARNING, 5) << t.m_points.size() << "flagDraw" << t.flagDraw.size() << "timestamp"
                          << t.timestamp.size() << "angles" << t.angles.size();
}

// To be asked before a segment is walked: damaged coordinates could otherwise yield an enormous
// number of points.
bool segmentWithinCap(int x0, int y0, int x1, int y1) {
  if (bresenham::pointCount(x0, y0, x1, y1) <= maxPointSizeBetween2Points) return true;
  ulog(ULOG_INFO, " if num >maxPointSizeBetween2Points error num   %d, %d , %d ,%d \n ", x0, y0, x1, y1);
  return false;
}

}  // namespace

void sparse_trailcontainer_points(TrailContainer& trail, int k, int nearDistance, int farDistance, bool skip) {
  const size_t count = trail.m_points.size();
  if (k < 2 || skip || count < 11 || trail.rrd.predictName != "others" || !listsParallel(trail, true)) return;
  std::vector<size_t> kept{0};
  // Index of the last kept sample, from which both the distances and the count of k are measured.
  size_t e = 0;
  for (size_t i = 1; i < count; ++i) {
    const cv::Point& last = trail.m_points[e];
    const int64_t dx = std::llabs(static_cast<int64_t>(last.x) - trail.m_points[i].x);
    const int64_t dy = std::llabs(static_cast<int64_t>(last.y) - trail.m_points[i].y);
    bool keep;
    // The last five samples stay whatever their spacing, so the stroke's end keeps its shape: with
    // count 11 these are indexes 6 to 10.
    if (i + 5 >= count) {
      keep = true;
    } else if ((i - e) % static_cast<size_t>(k) == 0) {
      // Every k-th sample after the last kept one needs only the near distance on one axis; those
      // between need the far one. With k = 3, near 2 and far 8, a sample 4 pixels on is dropped at
      // step 1 or 2 but kept at step 3.
      keep = dx > nearDistance || dy > nearDistance || dx > farDistance || dy > farDistance;
    } else {
      keep = dx > farDistance || dy > farDistance;
    }
    if (keep) {
      kept.push_back(i);
      e = i;
    } else if (dx <= 5 && dy <= 5) {
      // A dropped sample close to the kept one passes on its pressure if higher, so a peak is not
      // lost with it.
      trail.pressures[e] = std::max(trail.pressures[e], trail.pressures[i]);
    }
  }
  keepSamples(trail, kept);
  LOG(INFO) << "sparse trail points " << count << " -> " << trail.m_points.size();
}

void sparseTrail(TrailContainer& trail, int tolerance) {
  if (trail.penType == 5 || trail.penType == 11) return;
  if (trail.m_points.empty() || !listsParallel(trail, false)) {
    logUnequalLists(trail);
    return;
  }
  std::vector<cv::Point> keys;
  // The simplified open curve consists of input points, so exact comparison below can recover
  // their indexes.
  cv::approxPolyDP(trail.m_points, keys, tolerance, false);
  const size_t count = trail.m_points.size();
  if (keys.empty()) {
    LOG(ERROR) << "keySamplePointsSize <= 0 || allSamplePointsSize <= 0 ";
    return;
  }
  std::vector<size_t> kept;
  kept.reserve(keys.size());
  size_t from = 0;
  for (const cv::Point& key : keys) {
    size_t found = count;
    for (size_t step = 0; step < count; ++step) {
      // Searching on from the previous match gives a revisited position its later index: for
      // points A, B, C, A the keys A, C, A become 0, 2, 3.
      const size_t i = (from + step) % count;
      if (trail.m_points[i] == key) {
        found = i;
        break;
      }
    }
    if (found == count) {
      LOG_FIRST_N(ERROR, 1) << "____ bad find key point";
      return;
    }
    kept.push_back(found);
    from = found;
  }
  keepSamples(trail, kept);
  LOG(INFO) << "trail.m_points" << count << "___" << trail.m_points.size() << ", sparse_" << tolerance;
}

void sparseTrailByDis(TrailContainer& trail, int distance) {
  const size_t count = trail.m_points.size();
  if (count < 4) {
    LOG_FIRST_N(ERROR, 1) << "bad, not sparse";
    return;
  }
  if (!listsParallel(trail, false)) {
    logUnequalLists(trail);
    return;
  }
  std::vector<size_t> kept{0};
  for (size_t i = 1; i < count; ++i) {
    // Measured from the last kept sample, not the previous one, so slow movement adds up: at
    // distance 5, x values 0, 3, 5, 6, 12 leave 0, 6, 12.
    const cv::Point& last = trail.m_points[kept.back()];
    const double d = std::hypot(static_cast<double>(trail.m_points[i].x) - last.x,
                                static_cast<double>(trail.m_points[i].y) - last.y);
    if (d > distance) kept.push_back(i);
  }
  keepSamples(trail, kept);
  LOG(INFO) << "trail.m_points" << count << "___" << trail.m_points.size() << ", sparse_" << distance;
}

void sparseConByDis(TrailContainer& trail, double tolerance, bool logSwitch) {
  if (trail.penType == 0 || trail.penType == 10) tolerance = 1;
  for (auto& contour : trail.m_contoursSrc) {
    if (contour.empty()) continue;
    std::vector<cv::Point2f> simplified;
    cv::approxPolyDP(contour, simplified, tolerance, true);
    if (logSwitch) LOG(WARNING) << " src is " << contour.size() << " dst size is " << simplified.size();
    // Replaced in place, so the contours keep their number and order and hierarchy indexes still
    // fit.
    contour.swap(simplified);
  }
}

std::vector<cv::Point> getLinePoints(int& x0, int& y0, int& x1, int& y1) {
  std::vector<cv::Point> points;
  if (!segmentWithinCap(x0, y0, x1, y1)) return points;
  points.reserve(static_cast<size_t>(bresenham::pointCount(x0, y0, x1, y1)));
  bresenham::walk(x0, y0, x1, y1, [&](int x, int y) { points.emplace_back(x, y); });
  return points;
}

void setEndPointStateInfo(int penType, const std::vector<cv::Point>& points, PointStateInfo& state) {
  if (penType != 11) return;
  if (points.empty()) {
    LOG_FIRST_N(ERROR, 3) << "setEndPointStateInfo points size " << points.size();
    return;
  }
  const cv::Point& end = points.back();
  cv::Point reference = points.front();
  // Goes back from the end to the nearest sample more than 9 pixels away: for x values 0, 5, 12,
  // 20 that is 5. A shorter stroke falls back to its first point.
  for (size_t i = points.size(); i-- > 0;) {
    const double d = std::hypot(static_cast<double>(points[i].x) - end.x, static_cast<double>(points[i].y) - end.y);
    if (d > 9) {
      reference = points[i];
      break;
    }
  }
  // Stores the reference point's own position, not a difference.
  state.difEndPointX = reference.x;
  state.difEndPointY = reference.y;
  LOG_INFO_KEPT << "pointStateInfo.difEndPointX" << reference.x << "_" << reference.y;
}

void setMarkPenDirection(markPenDircetion direction) { g_markDirction = direction; }

void updateEllipseLineDistance(const TrailContainer& trail) {
  if (trail.penType != 4 || trail.m_points.size() < 2) return;
  const cv::Point end = trail.m_points.back();
  int64_t best = -1;
  int chosen = g_ellipseDistance;
  // Simulates placing dots along the stroke for each spacing and keeps the one whose last dot
  // lands nearest the end. On a horizontal line from 0 to 100, spacing 16 puts dots 17 apart and
  // stops at 85, while 19 puts them 20 apart and reaches 100, so 19 wins.
  for (int s = 16; s <= 21; ++s) {
    cv::Point dot = trail.m_points.front();
    for (size_t i = 0; i + 1 < trail.m_points.size(); ++i) {
      const cv::Point a = trail.m_points[i], b = trail.m_points[i + 1];
      if (!segmentWithinCap(a.x, a.y, b.x, b.y)) continue;
      bresenham::walk(a.x, a.y, b.x, b.y, [&](int x, int y) {
        if (std::max(std::llabs(static_cast<int64_t>(x) - dot.x), std::llabs(static_cast<int64_t>(y) - dot.y)) > s)
          dot = cv::Point(x, y);
      });
    }
    const int64_t distance =
        std::llabs(static_cast<int64_t>(dot.x) - end.x) + std::llabs(static_cast<int64_t>(dot.y) - end.y);
    // Strictly less, so the smaller spacing wins a tie.
    if (best < 0 || distance < best) {
      best = distance;
      chosen = s;
      ulog(ULOG_WARN, " (length  is)   is   %d", static_cast<int>(std::min<int64_t>(distance, INT32_MAX)));
    }
  }
  g_ellipseDistance = chosen;
  ulog(ULOG_WARN, " bad pen type, g_ellipseDistance is   %d", chosen);
}
