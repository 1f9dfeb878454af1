/*
 * Provides the shared groundwork for strokes: resetting a stroke container, classifying strokes by
 * type number, converting points and rectangles between two frames a quarter turn apart, scaling
 * render rectangles, and finding free stroke numbers on a page. The conversions are plain
 * arithmetic on the global screen sizes, so those must be set before coordinates are converted.
 * The numbering functions share one mutex and derive their answer from the strokes passed in,
 * without a stored counter.
 */
#include "basestruct.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <sstream>

#include "draw_line/cimage.h"
#include "tools/pagerange.h"
#include "tools/ulog.h"

// The sizes can be changed at run time. The two names ending in _1 hold the largest valid
// coordinate, one less than the size, and must be changed together with it, since the frame
// conversions use them.
int SCREEN_WIDTH = 1404;
int SCREEN_HEIGHT = 1872;
int SCREEN_WIDTH_1 = 1403;
int SCREEN_HEIGHT_1 = 1871;
int EPDC_WIDTH = 1872;
int EPDC_HEIGHT = 1404;
int DEFAULT_ORITENTION = 270;

// The redraw size is copied from the globals at construction, so strokes that already exist keep
// the old size when the globals change.
TrailContainer::TrailContainer() : m_redrawWidth(SCREEN_WIDTH), m_redrawHeight(SCREEN_HEIGHT) {
  m_points.reserve(TRAIL_DEFAULT_PRENUM);
  pressures.reserve(preNum);
  angles.reserve(preNum);
  flagDraw.reserve(preNum);
  timestamp.reserve(preNum);
}

namespace {

// Empties a vector and gives its storage back.
template <typename V>
void release(V& v) {
  // Swapping with an empty temporary frees the memory; clear() alone would keep the capacity.
  V().swap(v);
}

}  // namespace

// Empties the stroke for reuse, but not completely: members not named here, such as m_trailType
// and m_trailNumInPage, keep their values.
void TrailContainer::clean() {
  release(epaPoints);
  release(epaGrays);
  release(m_points);
  release(pressures);
  release(angles);
  release(flagDraw);
  release(timestamp);
  release(disableAreaList);
  release(m_controlNums);
  release(m_compressRows);
  release(m_contoursSrc);
  release(m_hierarchy);
  release(m_pointsAux2);
  release(m_MarkPenDFillDir);

  // preNum comes from stored records: control and box strokes carry negative
  // markers, and a damaged record any value. Outside 0..1,000,000 the default
  // room is reserved; the field keeps its value so the record round-trips.
  const int32_t room = (preNum < 0 || preNum > TRAIL_MAX_PRENUM) ? TRAIL_DEFAULT_PRENUM : preNum;
  const size_t n = static_cast<size_t>(room);
  // Must come after the release calls, which would throw the reserved room away again.
  m_points.reserve(n);
  pressures.reserve(n);
  angles.reserve(n);
  flagDraw.reserve(n);
  timestamp.reserve(n);

  flagSpecial = 0;
  m_brushState = 0;
  m_linkInfo = "none";
  m_linkImageString = "none";
  m_brushFactor = 1.0f;
}

void TrailContainer::showTrailContourPoints() const {
  for (const auto& contour : m_contoursSrc) {
    for (const auto& p : contour) LOG(INFO) << "[" << p.x << ", " << p.y << "]";
  }
  const int x = rrd.upLeftPointX;
  const int y = rrd.upLeftPointY;
  // Both corners belong to the rectangle, hence the + 1: x from 10 to 19 is 10 wide.
  LOG(INFO) << "trail rect is " << "[" << (rrd.downRightPointX - x + 1) << " x "
            << (rrd.downRightPointY - y + 1) << " from (" << x << ", " << y << ")]";
}

std::string rectLogText(const cv::Rect& r) {
  std::ostringstream s;
  s << "[" << r.width << " x " << r.height << " from (" << r.x << ", " << r.y << ")]";
  return s.str();
}

bool isTitleTrail(const TrailContainer& trail) {
  // Both ends of the range count. The ranges for titles, links and texts do not overlap, so a
  // stroke matches at most one of these three.
  return trail.m_trailType >= 1000000 && trail.m_trailType <= 1255255;
}

bool isLinkTrail(const TrailContainer& trail) {
  return trail.m_trailType >= 20000000 && trail.m_trailType <= 36000000;
}

bool isTextTrail(const TrailContainer& trail) {
  return trail.m_trailType >= 5000000 && trail.m_trailType <= 5002000;
}

bool isTextTrailCannotErased(const TrailContainer& trail) {
  // A part of the range of isTextTrail: type 5000500 satisfies both tests, 5001500 only
  // isTextTrail.
  return trail.m_trailType >= 5000000 && trail.m_trailType <= 5001000;
}

// ---- Frame conversions -------------------------------------------------------

cv::Point cvtPointAxes(const cv::Point& p) { return cv::Point(p.y, SCREEN_WIDTH_1 - p.x); }

cv::Point cvtPointAxes_lUp0_2_rUp0(const cv::Point& p) { return cvtPointAxes(p); }

cv::Point cvtPointAxes_lUp0_2_rUp0(const CIMAGE& image, const cv::Point& p) {
  // Takes the extent from the image instead of the screen; at a height of 1404 both versions
  // agree.
  return cv::Point(p.y, image.height - 1 - p.x);
}

cv::Point cvtPointAxes_rUp0_2_lUp0(const cv::Point& p) { return cv::Point(SCREEN_WIDTH_1 - p.y, p.x); }

cv::Rect cvtRectAxes_lUp0_2_rUp0(const cv::Rect& r) {
  const int right = r.x + r.width;
  // The rightmost column, right - 1, becomes the top row. Rect(10, 20, 30, 40) has right = 40 and
  // turns into (20, 1364, 40, 30). A rectangle that ends at or before column 0 is placed on the
  // last row.
  return cv::Rect(r.y, right <= 0 ? SCREEN_WIDTH_1 : SCREEN_WIDTH_1 - (right - 1), r.height, r.width);
}

cv::Rect cvtRectAxes_lUp0_2_rUp0(const CIMAGE& image, const cv::Rect& r) {
  const int right = r.x + r.width;
  const int h = image.height;
  return cv::Rect(r.y, right <= 0 ? h - 1 : h - right, r.height, r.width);
}

cv::Rect cvtRectAxes_rUp0_2_lUp0(const cv::Rect& r) {
  const int bottom = r.y + r.height;
  // Inverse of the conversion above: (20, 1364, 40, 30) has bottom = 1394 and gives back (10, 20,
  // 30, 40).
  return cv::Rect(bottom <= 0 ? SCREEN_WIDTH_1 : SCREEN_WIDTH_1 - (bottom - 1), r.x, r.height, r.width);
}

FlagRect cvtWriteDisableAxes_lUp0_2_rUp0(const CIMAGE& image, const FlagRect& f) {
  const cv::Rect r = cvtRectAxes_lUp0_2_rUp0(image, cv::Rect(f.x, f.y, f.width, f.height));
  FlagRect out;
  out.x = r.x;
  out.y = r.y;
  out.width = r.width;
  out.height = r.height;
  out.flag = f.flag;
  out.coorOrigin = COORDINATE_ORIGIN_LUP0;
  return out;
}

cv::Rect cvtWriteDisable2Rect(const FlagRect& f) { return cv::Rect(f.x, f.y, f.width, f.height); }

cv::Point normalPoint0upRight(cv::Point& p) {
  // The limits are crossed on purpose: in the turned frame x runs along the screen height and y
  // along its width. The argument itself is changed, and a copy is returned.
  p.x = std::min(std::max(p.x, 0), SCREEN_HEIGHT_1);
  p.y = std::min(std::max(p.y, 0), SCREEN_WIDTH_1);
  return p;
}

void cvtRectangleAxes(cv::Point& p1, cv::Point& p2, cv::Point& p3, cv::Point& p4, int margin) {
  // The grown corners are saved first, because p1 and p2 are inputs that get overwritten; p3 and
  // p4 are outputs only. For p1 = (100, 200), p2 = (300, 400) and margin 10, p3 becomes (190,
  // 1093), the upper left corner, and p4 (410, 1313), the lower right. p1 and p2 become the other
  // two corners.
  const cv::Point a(p1.x - margin, p1.y - margin);
  const cv::Point b(p2.x + margin, p2.y + margin);
  p3 = cv::Point(a.y, SCREEN_WIDTH_1 - b.x);
  p4 = cv::Point(b.y, SCREEN_WIDTH_1 - a.x);
  p1 = cv::Point(a.y, SCREEN_WIDTH_1 - a.x);
  p2 = cv::Point(b.y, SCREEN_WIDTH_1 - b.x);
  normalPoint0upRight(p1);
  normalPoint0upRight(p2);
  normalPoint0upRight(p3);
  normalPoint0upRight(p4);
}

// ---- Growing and scaling rectangles ----------------------------------------

// The live-path painter library builds this file too but binds biggerRect
// from this library when it is loaded.
#ifndef INKNOTE_BIGGERRECT_FROM_LOADER
cv::Rect biggerRect(const cv::Rect& r, int margin) { return biggerRect(r, margin, margin); }

cv::Rect biggerRect(const cv::Rect& r, int marginX, int marginY) {
  // The origin stops at 0, but the size still grows by the full margin on both sides: (5, 5, 10,
  // 10) with margin 8 gives (0, 0, 26, 26). There is no upper limit, so callers clip to their
  // image.
  return cv::Rect(std::max(r.x - marginX, 0), std::max(r.y - marginY, 0), r.width + 2 * marginX,
                  r.height + 2 * marginY);
}
#endif

cv::Rect biggerRectNotSafe(const cv::Rect& r, int margin) {
  // The origin may become negative: (5, 5, 10, 10) with margin 8 gives (-3, -3, 26, 26).
  return cv::Rect(r.x - margin, r.y - margin, r.width + 2 * margin, r.height + 2 * margin);
}

cv::Rect RectXfactor(const cv::Rect& r, double factor) {
  if (factor == 1.0) return r;
  // Each value is truncated on its own, so the far edge can fall short: (3, 3, 3, 3) times 1.5
  // gives (4, 4, 4, 4), ending at 8 and not at 9.
  return cv::Rect(static_cast<int>(r.x * factor), static_cast<int>(r.y * factor),
                  static_cast<int>(r.width * factor), static_cast<int>(r.height * factor));
}

cv::Rect RectDivfactor(const cv::Rect& r, double factor) {
  // A factor of 0 returns the rectangle unchanged, which avoids a division by zero.
  if (factor == 1.0 || factor == 0.0) return r;
  return cv::Rect(static_cast<int>(r.x / factor), static_cast<int>(r.y / factor),
                  static_cast<int>(r.width / factor), static_cast<int>(r.height / factor));
}

// ---- Render-rectangle conversions --------------------------------------------

cv::Rect bitRenderRect2PixRenderRect(const cv::Rect& r) {
  // Eight columns share one unit. Adding 15 and not 7 leaves room for a start inside a unit: x =
  // 7, width = 2 touches units 0 and 1, and 17 >> 3 gives 2.
  return cv::Rect(r.x >> 3, r.y, (r.width + 15) >> 3, r.height);
}

cv::Rect bitRenderRect2PixAntiRect(const cv::Rect& r) {
  // Here a unit is 4 by 4, and adding 7 serves the same purpose: x = 3, width = 2 gives start 0
  // and width 2.
  return cv::Rect(r.x >> 2, r.y >> 2, (r.width + 7) >> 2, (r.height + 7) >> 2);
}

cv::Rect pixRenderRect2PixAntiRect(const cv::Rect& r) {
  return cv::Rect(r.x * 2, r.y / 4, r.width * 2, (r.height + 3) / 4);
}

cv::Rect pixAntiRect2PixRenderRect(const cv::Rect& r) {
  // Two units across make one, and one unit down makes four rows. The + 3 covers an odd start: x =
  // 1, width = 2 gives start 0 and width 2.
  return cv::Rect(r.x / 2, r.y * 4, (r.width + 3) / 2, r.height * 4);
}

// ---- Points ------------------------------------------------------------------

namespace {

// Held to the int range: points of a damaged note can be far past it,
// infinite or not numbers.
int roundHalfAway(float v) { return int32Round(v); }

template <typename P>
cv::RotatedRect fitEllipseOrEmpty(const std::vector<P>& points) {
  // The fit needs five points; fewer would throw out of the library.
  if (points.size() < 5) {
    LOG(ERROR) << "getEllipseRotatedRect needs at least 5 points, got " << points.size();
    return cv::RotatedRect();
  }
  try {
    return cv::fitEllipse(points);
  } catch (const cv::Exception& e) {
    LOG(ERROR) << "getEllipseRotatedRect fitEllipse failed: " << e.what();
    // Too few points and a failed fit both yield a default rectangle of size 0, which tells the
    // caller that there is no ellipse.
    return cv::RotatedRect();
  }
}

}  // namespace

std::vector<cv::Point> cvtPoint2f2Int(const std::vector<cv::Point2f>& points) {
  std::vector<cv::Point> out;
  out.reserve(points.size());
  for (const auto& p : points) out.emplace_back(roundHalfAway(p.x), roundHalfAway(p.y));
  return out;
}

std::vector<std::vector<cv::Point>> cvContours2f2Int(const std::vector<std::vector<cv::Point2f>>& contours) {
  std::vector<std::vector<cv::Point>> out;
  out.reserve(contours.size());
  for (const auto& c : contours) out.push_back(cvtPoint2f2Int(c));
  return out;
}

std::vector<std::vector<cv::Point2f>> changeContourPointsType(const std::vector<std::vector<cv::Point>>& contours) {
  std::vector<std::vector<cv::Point2f>> out(contours.size());
  for (size_t i = 0; i < contours.size(); ++i) {
    out[i].reserve(contours[i].size());
    for (const auto& p : contours[i]) out[i].emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
  }
  return out;
}

cv::RotatedRect getEllipseRotatedRect(const std::vector<cv::Point2f>& points) {
  return fitEllipseOrEmpty(points);
}

cv::RotatedRect getEllipseRotatedRect(const std::vector<cv::Point>& points) {
  return fitEllipseOrEmpty(points);
}

bool checkPointWritable(const std::vector<FlagRect>& areas, int x, int y) {
  for (const auto& a : areas) {
    // 64-bit ends so that huge areas cannot overflow.
    const int64_t right = static_cast<int64_t>(a.x) + a.width;
    const int64_t bottom = static_cast<int64_t>(a.y) + a.height;
    // The first area that contains the point decides, so the order of the list matters where areas
    // overlap. The far edges count as inside: x = 10 with width 5 covers 10 to 15. A point outside
    // all areas is writable.
    if (x >= a.x && x <= right && y >= a.y && y <= bottom) return a.flag > 0;
  }
  return true;
}

bool checkPointWritable(const cv::Point& point, const std::vector<FlagRect>& areas) {
  return checkPointWritable(areas, point.x, point.y);
}

// ---- Angles and circles --------------------------------------------------------

float radianof2points(const float& x1, const float& y1, const float& x2, const float& y2) {
  const float pi = static_cast<float>(CV_PI);
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  // Only the steepness is computed here; the signs of dx and dy then choose the quadrant, giving 0
  // to 2 pi. From (0, 0) to (-1, 1), a is pi / 4 and the result 3 pi / 4. The test for dx = 0
  // avoids dividing by zero, and two equal points give pi / 2.
  const float a = dx == 0.0f ? pi / 2.0f : std::atan(std::fabs(dy / dx));
  if (dy >= 0.0f && dx < 0.0f) return pi - a;
  if (dx < 0.0f && dy < 0.0f) return pi + a;
  if (dx >= 0.0f && dy < 0.0f) return 2.0f * pi - a;
  return a;
}

float angleof2points(const float& x1, const float& y1, const float& x2, const float& y2) {
  return radianof2points(x1, y1, x2, y2) * 180.0f / static_cast<float>(CV_PI);
}

std::vector<cv::Point> getCirclePoint(int cx, int cy, float r, float angle) {
  // The angle is in radians. One rounded offset serves both points, so the centre lies exactly
  // between them: centre (100, 100), r = 10, angle 0 gives (90, 100) and (110, 100).
  const int dx = static_cast<int>(std::lround(static_cast<double>(r) * std::cos(static_cast<double>(angle))));
  const int dy = static_cast<int>(std::lround(static_cast<double>(r) * std::sin(static_cast<double>(angle))));
  return {cv::Point(cx - dx, cy - dy), cv::Point(cx + dx, cy + dy)};
}

// ---- Stroke numbering ----------------------------------------------------------

// Constant-initialised, so it exists before any static constructor runs.
std::mutex g_trailNumMutex;

namespace {

// One above the largest number; 0 when the largest is the int limit.
int aboveLargest(int largest) { return largest < INT_MAX ? largest + 1 : 0; }

}  // namespace

int genUniqueTrailNumInThisPage(const std::vector<TrailContainer>& trails) {
  // The lock ends with the call and the number is not reserved: until the new stroke is in the
  // list, another call returns the same number. The mutex is not recursive, so a caller must not
  // already hold it.
  std::lock_guard<std::mutex> lock(g_trailNumMutex);
  // Starting at 0 means that negative numbers are ignored and an empty page yields 1.
  int maxNum = 0;
  for (const auto& t : trails) maxNum = std::max(maxNum, t.m_trailNumInPage);
  return aboveLargest(maxNum);
}

int genUniqueTrailNumInThisPage(const std::vector<TrailContainer*>& trails) {
  std::lock_guard<std::mutex> lock(g_trailNumMutex);
  int maxNum = 0;
  for (const TrailContainer* t : trails) {
    // Null entries are skipped, so a list with gaps is accepted.
    if (t != nullptr) maxNum = std::max(maxNum, t->m_trailNumInPage);
  }
  return aboveLargest(maxNum);
}

int genUniqueTrailNumInThisPage(const std::list<TrailContainer>& trails) {
  std::lock_guard<std::mutex> lock(g_trailNumMutex);
  int maxNum = 0;
  for (const auto& t : trails) maxNum = std::max(maxNum, t.m_trailNumInPage);
  return aboveLargest(maxNum);
}

int genUniqueTrailNumInThisPage(const std::list<TrailContainer>& trails,
                                std::list<TrailContainer>::const_iterator first,
                                std::list<TrailContainer>::const_iterator last) {
  std::lock_guard<std::mutex> lock(g_trailNumMutex);
  int maxNum = 0;
  // last is included; the scan never reads the end of the list.
  for (auto it = first; it != trails.end(); ++it) {
    maxNum = std::max(maxNum, it->m_trailNumInPage);
    if (it == last) break;
  }
  return aboveLargest(maxNum);
}

int getMaxTrailNumInPage(const std::vector<TrailContainer>& trails) {
  int maxNum = 0;
  {
    // The inner block releases the mutex before the log call, so logging does not hold up other
    // threads.
    std::lock_guard<std::mutex> lock(g_trailNumMutex);
    for (const auto& t : trails) maxNum = std::max(maxNum, t.m_trailNumInPage);
  }
  LOG(INFO) << "trail Num max In Page " << maxNum;
  return maxNum;
}
