// Whole-stroke erasers: the rubber, its live partial form and the area
// (grid-line) eraser, and the selection rubber path through an erased area.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/points2line.h"
#include "draw_line/sparsetrail.h"
#include "getpointsrect_shared.h"
#include "tools/getpointsrect.h"
#include "tools/uwriteimage.h"

using namespace pointsrect;

namespace {

// Both erase statuses are negative, and isRubberCandidate refuses negative statuses, so a stroke
// erased by one pass is not tested or recorded again by a later one.
constexpr int32_t kRubberStatus = -10;
constexpr int32_t kAreaEraseStatus = -1;
constexpr float kNoReference = -99999.0f;
// Outline segments longer than this are not walked (no page is that large).
constexpr float kMaxSegment = 1.0e5f;

bool hasGrayPixels(const CIMAGE* image) {
  return image != nullptr && image->p != nullptr && image->depth == 1 && image->width > 0 && image->height > 0;
}

// A float coordinate usable as a pixel index after truncation or rounding.
bool usable(float v) { return v > -kMaxSegment && v < kMaxSegment; }

// Walks every contour of the stroke segment by segment (the last point back
// to the first included): a segment shorter than 2 gives its start pixel
// (truncated), a longer one L = trunc(length) pixels from its start, rounded
// half to even. visit(x, y) returns true to stop the walk.
template <typename Visit>
void walkOutline(const TrailContainer& s, Visit visit) {
  for (const auto& contour : s.m_contoursSrc) {
    const size_t n = contour.size();
    for (size_t j = 0; j < n; ++j) {
      const cv::Point2f p = contour[j];
      // The modulo closes the contour. A contour of one point becomes a segment of length 0, which
      // still yields that point's pixel.
      const cv::Point2f q = contour[(j + 1) % n];
      // NaN fails both comparisons in usable, so it is skipped here along with huge values;
      // converting either to int below would be undefined.
      if (!usable(p.x) || !usable(p.y) || !usable(q.x) || !usable(q.y)) continue;
      const float dx = q.x - p.x;
      const float dy = q.y - p.y;
      const float length = std::trunc(std::sqrt(dx * dx + dy * dy));
      if (length < 2.0f) {
        if (visit(static_cast<int>(p.x), static_cast<int>(p.y))) return;
        continue;
      }
      const int steps = static_cast<int>(length);
      // The end point q is left out because it starts the next segment, so corners are not counted
      // twice in the area eraser's share. From (0, 0) to (3, 4) the length is 5 and the positions
      // are (0,0), (1,1), (1,2), (2,2), (2,3).
      for (int k = 0; k < steps; ++k) {
        const int x = static_cast<int>(std::nearbyint(p.x + k * dx / length));
        const int y = static_cast<int>(std::nearbyint(p.y + k * dy / length));
        if (visit(x, y)) return;
      }
    }
  }
}

// Outline positions may lie off the page, so the bounds are checked before indexing. The value
// must equal 254 exactly; other non-zero pixels do not count as area.
bool isAreaPixel(const CIMAGE* image, int x, int y) {
  return x >= 0 && y >= 0 && x < image->width && y < image->height &&
         image->p[static_cast<size_t>(y) * image->width + x] == kSelectedValue;
}

// Whether the stroke is one the eraser may test.
bool isRubberCandidate(const TrailContainer& s, const TrailContainer& eraser, bool skipKinds) {
  // The layer and pen conditions hold for all three erasers. Protected kinds are left out only
  // when skipKinds is set, which the live partial rubber does not do, so it can erase them.
  return s.layer == eraser.layer && s.m_trailStatus >= 0 && s.penType != 3 && s.penType != 4 && s.penColor != 255 &&
         !(skipKinds && isProtectedKind(s));
}

// The reference point and the search area of a drawn rubber.
struct RubberArea {
  cv::Point2f reference{kNoReference, kNoReference};
  cv::Rect area{0, 0, 0, 0};
};

// Draws the rubber (colour 254) into the image with a drawing context of its
// own; the rubber keeps its outline.
RubberArea drawRubber(CIMAGE* image, TrailContainer& rubber, bool debug) {
  {
    const auto para = std::make_unique<DRAW_PARA>();
    const int colour = rubber.penColor;
    // The colour is swapped because isAreaPixel looks for 254 and nothing else. It is put back
    // straight after drawing, since the rubber is the caller's own stroke and must keep its real
    // colour.
    rubber.penColor = kSelectedValue;
    draw_line_with_write_list(*para, image, rubber, {}, true, 1, nullptr, 1, cv::Point(0, 0));
    rubber.penColor = colour;
  }
  if (debug) uWriteImage("gridLineEraseFindImage.png", image, -1);
  RubberArea r;
  if (!rubber.m_contoursSrc.empty() && !rubber.m_contoursSrc.front().empty()) {
    // The first outline point stands for the whole rubber in rubberHits. If there is no usable
    // point, the reference stays at kNoReference, far off the page.
    const cv::Point2f p = rubber.m_contoursSrc.front().front();
    if (usable(p.x) && usable(p.y)) r.reference = cv::Point2f(std::nearbyint(p.x), std::nearbyint(p.y));
  }
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;
  for (const auto& contour : rubber.m_contoursSrc) {
    for (const auto& p : contour) {
      if (!usable(p.x) || !usable(p.y)) continue;
      // The first usable point seeds all four bounds. Without the flag, the starting zeros would
      // stretch the box to the page origin.
      minX = any ? std::min(minX, p.x) : p.x;
      minY = any ? std::min(minY, p.y) : p.y;
      maxX = any ? std::max(maxX, p.x) : p.x;
      maxY = any ? std::max(maxY, p.y) : p.y;
      any = true;
    }
  }
  if (any) {
    const cv::Rect box(static_cast<int>(minX), static_cast<int>(minY), static_cast<int>(maxX - minX + 1),
                       static_cast<int>(maxY - minY + 1));
    // For a rubber wholly off the page clipRect gives (0, 0, 0, 0), a rectangle that
    // rectangleOverlaps reports as overlapping no stroke.
    r.area = clipRect(biggerRect(box, 7), image->width, image->height);
  }
  cv::Rect band(0, 0, 0, 0);
  updateSelectRect(image, r.area, band);
  return r;
}

// The rubber decision: an outline position on the area, else the reference
// point inside the stroke.
bool rubberHits(const CIMAGE* image, const TrailContainer& s, const cv::Point2f& reference) {
  bool hit = false;
  walkOutline(s, [&](int x, int y) {
    // Returning the hit stops the walk at the first area pixel, so a single touch is enough.
    hit = isAreaPixel(image, x, y);
    return hit;
  });
  // This second test catches a rubber lying wholly inside a stroke's outline, where the outline
  // itself does not cross the drawn area.
  return hit || isPointInContourWithHierarchyFloat(s.m_contoursSrc, s.m_hierarchy, reference);
}

// The eraser's numbers into its copy, the list's last stroke.
void copyToEraserCopy(std::vector<TrailContainer>& trails, const TrailContainer& eraser) {
  // The eraser is expected to be the list's last stroke, recognised by its page number. If it is
  // not, the list's copy stays as it was, though the erased strokes keep their new status.
  if (trails.empty() || trails.back().m_trailNumInPage != eraser.m_trailNumInPage) {
    LOG(ERROR) << "grid line is not in trailList";
    return;
  }
  // The caller may pass the list element itself as the eraser; the address test then avoids
  // assigning the vector to itself.
  if (&trails.back() != &eraser) trails.back().m_controlNums = eraser.m_controlNums;
}

}  // namespace

// Erases whole strokes touched by the rubber, using a page image that lives for this call. One
// touching outline position, or the reference point inside the stroke, decides; percent has no say
// in it. The numbers of erased strokes go to rubber.m_controlNums, while indexes receives list
// positions, and those for five-star strokes only.
void rubberEraseTrailsAndSetTrailStatus(std::vector<TrailContainer>& trails, TrailContainer& rubber,
                                        std::vector<int>& indexes, const double& percent, bool, int, bool debug) {
  const std::clock_t start = std::clock();
  if (rubber.m_points.size() < 3) {
    ulog(ULOG_ERROR, "tContainer.m_points.size()<3  return .");
    return;
  }
  if (!(percent <= kMaxPercent)) ulog(ULOG_ERROR, "percent>0.99 fix to 0.95");
  // The page size comes from the stroke record, so it must be checked before an image of that size
  // is allocated.
  if (!eraserPageSizeHeld(rubber)) return;
  std::unique_ptr<CIMAGE, CImageDeleter> image(
      createImage("rubberEraseTrailsAndSetTrailStatus", rubber.m_redrawWidth, rubber.m_redrawHeight, 1, 0));
  if (!hasGrayPixels(image.get())) {
    LOG(ERROR) << "cimage==NULL || cimage->p==NULL";
    return;
  }
  const RubberArea area = drawRubber(image.get(), rubber, debug);
  int erased = 0;
  for (size_t i = 0; i < trails.size(); ++i) {
    TrailContainer& s = trails[i];
    if (!isRubberCandidate(s, rubber, true)) continue;
    // A status of 1 falls back to 0 for each candidate, even one the rubber does not reach, so
    // this must come before the overlap test.
    if (s.m_trailStatus == 1) s.m_trailStatus = 0;
    // The cheap rectangle test runs first and spares the outline walk for strokes away from the
    // rubber.
    if (!rectangleOverlaps(s, area.area) || !rubberHits(image.get(), s, area.reference)) continue;
    s.m_trailStatus = kRubberStatus;
    rubber.m_controlNums.push_back(s.m_trailNumInPage);
    if (isFiveStar(s)) indexes.push_back(static_cast<int>(i));
    ++erased;
  }
  // The copy is made after the loop, when m_controlNums holds the numbers of this pass as well as
  // those it had before.
  copyToEraserCopy(trails, rubber);
  LOG(INFO) << "rubberTraileEraseTrails  time:  ms " << elapsedMs(start) << " total size is " << trails.size()
            << " in size is " << erased;
}

// Live form that draws into the caller's image and does not clear it, so area pixels left there by
// earlier calls count as hits too, within the current search area. It works with a single rubber
// point and reports erased strokes through erased, without touching m_controlNums or the list's
// last stroke.
void partRubberEraseTrailsAndSetTrailStatus(CIMAGE* image, std::vector<TrailContainer>& trails, TrailContainer& rubber,
                                            std::vector<TrailContainer>& erased, const double& percent, bool, int,
                                            bool debug) {
  const std::clock_t start = std::clock();
  if (!hasGrayPixels(image)) {
    LOG(ERROR) << "cimage==NULL || cimage->p==NULL";
    return;
  }
  if (rubber.m_points.empty()) {
    LOG(ERROR) << "rubberTrail.m_points.size()<1  return.";
    return;
  }
  if (!(percent <= kMaxPercent)) LOG(INFO) << "percent>0.99 fix to 0.95";
  const RubberArea area = drawRubber(image, rubber, debug);
  int ignored = 0;
  for (TrailContainer& s : trails) {
    if (!isRubberCandidate(s, rubber, false)) {
      ++ignored;
      continue;
    }
    if (s.m_trailStatus == 1) s.m_trailStatus = 0;
    if (!rectangleOverlaps(s, area.area)) {
      ++ignored;
      continue;
    }
    if (!rubberHits(image, s, area.reference)) continue;
    s.m_trailStatus = kRubberStatus;
    // The stroke is copied after its status is set, so the copy carries the erased status too.
    erased.push_back(s);
  }
  LOG(INFO) << "partRubberEraseTrailsAndSetTrailStatus:" << elapsedMs(start) << "ms, layer" << rubber.layer
            << ", ignore" << ignored << ",erased" << erased.size() << "/" << trails.size();
}

// Erases strokes by how much of their outline lies in the area enclosed by the eraser's points,
// where the rubber needs just one touch. With withPath it also stores in eraser.m_pointsAux a path
// running through the erased strokes.
void gridLineEraseTrailsAndSetTrailStatus(std::vector<TrailContainer>& trails, TrailContainer& eraser,
                                          std::vector<int>& indexes, const double& percent, bool, int, bool debug,
                                          bool withPath) {
  const std::clock_t start = std::clock();
  if (eraser.m_points.size() < 3) {
    ulog(ULOG_ERROR, "tContainer.m_points.size()<3  return .");
    return;
  }
  double share = percent;
  // Written as a negated comparison so that NaN also falls back to the default share.
  if (!(share <= kMaxPercent)) {
    ulog(ULOG_ERROR, "percent>0.99 fix to 0.95");
    share = kDefaultPercent;
  }
  if (!eraserPageSizeHeld(eraser)) return;
  std::unique_ptr<CIMAGE, CImageDeleter> image(
      createImage("gridLineEraseTrailsAndSetTrailStatus", eraser.m_redrawWidth, eraser.m_redrawHeight, 1, 0));
  if (!hasGrayPixels(image.get())) {
    LOG(ERROR) << "cimage==NULL || cimage->p==NULL";
    return;
  }
  std::vector<cv::Point> points;
  mappingTrailPoints2imageSize(eraser, image->width, image->height, points, 1);
  setCurveFilledValue(points, image.get(), kSelectedValue, 3, debug);
  const cv::Point2f reference = points.empty() ? cv::Point2f(kNoReference, kNoReference)
                                               : cv::Point2f(static_cast<float>(points.front().x),
                                                             static_cast<float>(points.front().y));
  const cv::Rect box = clipRect(biggerRect(getPointsRect(points), 7), image->width, image->height);
  // updateSelectRect works on a copy, so box keeps the clipped rectangle for
  // generateSelectRubberPoints further down.
  cv::Rect area = box;
  cv::Rect band(0, 0, 0, 0);
  updateSelectRect(image.get(), area, band);

  TrailIterators erased;
  int count = 0;
  for (auto it = trails.begin(); it != trails.end(); ++it) {
    TrailContainer& s = *it;
    if (!isRubberCandidate(s, eraser, true)) continue;
    if (s.m_trailStatus == 1) s.m_trailStatus = 0;
    if (!rectangleOverlaps(s, area)) continue;
    int64_t walked = 0;
    int64_t inside = 0;
    walkOutline(s, [&](int x, int y) {
      ++walked;
      if (isAreaPixel(image.get(), x, y)) {
        ++inside;
        // The last inside position overwrites earlier ones and stays with the stroke;
        // setTrail1ContourPointTo255 uses it as a last resort for a seed.
        s.m_gridHitPoint = cv::Point(x, y);
      }
      // The walk runs to its end, because the share needs the full count of positions as well as
      // the inside ones.
      return false;
    });
    // With a share of 0.95 and 200 walked positions, 190 must lie inside. The walked >= 1
    // condition is needed because an empty outline would otherwise pass as 0 <= 0.
    bool hit = (walked >= 1 && share * static_cast<double>(walked) <= static_cast<double>(inside)) ||
               isPointInContourWithHierarchyFloat(s.m_contoursSrc, s.m_hierarchy, reference);
    // One inside position is enough for a five-star stroke, whatever the share. One hit through
    // the reference point alone is erased without entering indexes.
    if (isFiveStar(s) && inside >= 1) {
      hit = true;
      indexes.push_back(static_cast<int>(it - trails.begin()));
    }
    if (!hit) continue;
    s.m_trailStatus = kAreaEraseStatus;
    // Storing iterators is sound because trails is not resized between here and the path generator
    // that reads them.
    if (withPath) erased.push_back(it);
    eraser.m_controlNums.push_back(s.m_trailNumInPage);
    ++count;
  }
  copyToEraserCopy(trails, eraser);
  // The debug image is written before the path generator runs, since that function sets seed
  // pixels in the matrix it is given.
  if (debug) uWriteImage("gridLineEraseFindImage.png", image.get(), -1);
  if (withPath && !erased.empty()) {
    cv::Mat view = cimage2Mat(image.get());
    eraser.m_pointsAux = generateSelectRubberPoints(view, box, erased, debug);
  }
  LOG(INFO) << "gridLineEraseTrailsAndSetTrailStatus  time:  ms " << elapsedMs(start) << " total size is "
            << trails.size() << " in size is " << count << "percent " << percent;
}

// ---- Selection rubber path -------------------------------------------------------------

namespace {

// Pixel states of the tracer. Every mark is non-zero, so a visited pixel still counts as part of
// the area, yet differs from 254 and 255, so visitPixel will not take it twice.
constexpr unsigned char kSeed = 255;
constexpr unsigned char kSeedVisited = 180;
constexpr unsigned char kStartScanned = 124;
constexpr unsigned char kStartRun = 123;
constexpr unsigned char kFirstBelow = 122;
constexpr unsigned char kLeftBelow = 121;
constexpr unsigned char kRightBelow = 120;
// Bounds the descent in shortcut, whose starting row need not move on in a round.
constexpr int kShortcutRounds = 19;
constexpr int kMinShortcutPoints = 8;

bool inImage(const cv::Mat& m, const cv::Point& p) { return p.x >= 0 && p.y >= 0 && p.x < m.cols && p.y < m.rows; }

cv::Point rounded(const cv::Point2f& p) {
  return cv::Point(static_cast<int>(std::nearbyint(p.x)), static_cast<int>(std::nearbyint(p.y)));
}

// The visit rule of the tracer: 255 -> 180 (counted), 254 -> mark; true for both.
bool visitPixel(unsigned char& v, unsigned char mark, int& count) {
  return whiteValueJudgeAndResetValue(&v, 0, mark, count, false);
}

void pushUnlessLast(std::vector<cv::Point>& path, const cv::Point& p) {
  if (path.empty() || path.back() != p) path.push_back(p);
}

std::string pointText(const cv::Point& p) { return "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]"; }

// The shortcut between the seed rows of a path: straight down from the
// previous seed row where a column reaches the new one.
void shortcut(const cv::Mat& image, std::vector<cv::Point>& path, size_t checkpoint) {
  const size_t n = path.size();
  // A tail of fewer than 8 points stays as traced. The checkpoint must be at least 1 because
  // path[checkpoint - 1] is read below.
  if (checkpoint < 1 || n < static_cast<size_t>(kMinShortcutPoints) ||
      n - checkpoint < static_cast<size_t>(kMinShortcutPoints)) {
    return;
  }
  cv::Point a = path[checkpoint - 1];
  // When a single point is kept, the start row is one pixel wide and both ends are the same point.
  cv::Point b = checkpoint == 1 ? a : path[checkpoint - 2];
  const cv::Point m = path[n - 2];
  const cv::Point last = path[n - 1];
  // Both ends must be horizontal runs. If the newest row is a single pixel wide, the path's last
  // two points lie on different rows and the tail is kept as traced.
  if (m.y != last.y || a.y != b.y) {
    LOG(ERROR) << "bad bad " << pointText(b) << "  " << pointText(a) << "," << pointText(m) << "_" << pointText(last);
    return;
  }
  // The tail is copied before the path is cut, because later rounds look up their next row in it.
  const std::vector<cv::Point> tail(path.begin() + static_cast<long>(checkpoint), path.end());
  path.resize(checkpoint);
  for (int round = 0; round < kShortcutRounds; ++round) {
    int x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    int bestCount = -1;
    cv::Point best;
    int bestStop = a.y;
    for (const cv::Point& p : getLinePoints(x0, y0, x1, y1)) {
      int count = 0;
      int stop = a.y;
      if (p.x >= 0 && p.x < image.cols) {
        for (int r = a.y + 1; r <= std::max(a.y, m.y) && r < image.rows; ++r) {
          if (image.at<unsigned char>(r, p.x) == 0) break;
          ++count;
          stop = r;
        }
      }
      // The column is clear down to the target row. With a.y 10 and m.y 14 the count must be 4,
      // meaning rows 11 to 14 are all non-zero; the path then drops straight down and sweeps the
      // target row from m to last.
      if (count == m.y - a.y) {
        path.push_back(cv::Point(p.x, a.y));
        path.push_back(cv::Point(p.x, m.y));
        path.push_back(cv::Point(m.x, m.y));
        path.push_back(cv::Point(last.x, m.y));
        return;
      }
      // The strict comparison keeps the first of equally deep columns.
      if (count > bestCount) {
        bestCount = count;
        best = p;
        bestStop = stop;
      }
    }
    if (bestCount < 0) return;
    // No column reaches the target, so the path goes down the deepest one. The last two tail
    // points on the row where it stops become the ends of the next round's start row.
    path.push_back(cv::Point(best.x, a.y));
    path.push_back(cv::Point(best.x, bestStop));
    std::vector<cv::Point> onRow;
    for (const cv::Point& t : tail) {
      if (t.y == bestStop) onRow.push_back(t);
    }
    if (onRow.size() >= 2) {
      a = onRow[onRow.size() - 1];
      b = onRow[onRow.size() - 2];
    }
  }
}

// The first index of p in the contour, or -1.
int indexIn(const std::vector<cv::Point>& contour, const cv::Point& p) {
  const auto it = std::find(contour.begin(), contour.end(), p);
  return it == contour.end() ? -1 : static_cast<int>(it - contour.begin());
}

}  // namespace

// Consumes one pixel: 255 becomes 180 and raises the count, 254 becomes mark. With flag set, a 254
// is still marked but reported as false. Zeros and pixels already marked stay unchanged and give
// false, which is what ends the runs in getLinePointsInContours.
bool whiteValueJudgeAndResetValue(unsigned char* row, int index, unsigned char mark, int& count, bool flag) {
  unsigned char& v = row[index];
  if (v == kSeed) {
    v = kSeedVisited;
    ++count;
    return true;
  }
  if (v == kSelectedValue) {
    v = mark;
    return !flag;
  }
  return false;
}

// Gives the erased strokes a seed pixel of 255, trying the point a quarter along the first contour
// (index 25 of 100), then the contour's first point on the area, then m_gridHitPoint. The pixel
// count of seeds later shows how many strokes the path has met.
std::vector<cv::Point> setTrail1ContourPointTo255(cv::Mat& image, TrailIterators& erased) {
  std::vector<cv::Point> seeds;
  if (image.empty() || image.type() != CV_8UC1) return seeds;
  const auto takeIf254 = [&](const cv::Point2f& f) {
    if (!usable(f.x) || !usable(f.y)) return false;
    const cv::Point q = rounded(f);
    if (!inImage(image, q) || image.at<unsigned char>(q) != kSelectedValue) return false;
    // Turning the pixel to 255 also stops a later stroke from taking the same one, as this test
    // accepts only 254.
    image.at<unsigned char>(q) = kSeed;
    seeds.push_back(q);
    return true;
  };
  for (auto& it : erased) {
    const TrailContainer& s = *it;
    if (s.m_contoursSrc.empty() || s.m_contoursSrc.front().empty()) {
      LOG_FIRST_N(ERROR, 5) << "false ";
      continue;
    }
    const std::vector<cv::Point2f>& contour = s.m_contoursSrc.front();
    if (takeIf254(contour[contour.size() / 4])) continue;
    // The predicate has a side effect: it sets the seed. any_of stops at the first success, so a
    // stroke gets one seed here.
    if (std::any_of(contour.begin(), contour.end(), takeIf254)) continue;
    if (inImage(image, s.m_gridHitPoint)) {
      image.at<unsigned char>(s.m_gridHitPoint) = kSeed;
      seeds.push_back(s.m_gridHitPoint);
    }
  }
  return seeds;
}

// Traces one path down from the first unvisited seed in row y, sweeping connected runs row by row,
// and cuts it after the last row that supplied a new seed. It returns false when the row holds no
// seed, so the caller repeats a row until then. Columns run from x0 up to but not including x1.
bool getLinePointsInContours(cv::Mat& image, int x0, int x1, int y, int lastRow, int& count,
                             std::vector<cv::Point>& path) {
  if (image.empty() || image.type() != CV_8UC1) {
    LOG_FIRST_N(ERROR, 3) << "srcImage.empty()";
    return false;
  }
  if (y < 0 || y >= image.rows) return false;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, image.cols);
  unsigned char* row = image.ptr<unsigned char>(y);
  int x = -1;
  for (int c = x0; c < x1; ++c) {
    if (row[c] == kSelectedValue) {
      row[c] = kStartScanned;
    } else if (row[c] == kSeed) {
      row[c] = kSeedVisited;
      ++count;
      x = c;
      break;
    }
  }
  if (x < 0) return false;
  int left = x;
  // The left end passes over any non-zero pixel, including those just marked 124, while the right
  // end advances over unvisited ones. With values 0, 124, 124, 255, 254, 0 the run goes from
  // column 1 to column 4.
  for (int c = x - 1; c >= 0 && row[c] != 0; --c) left = c;
  int right = x;
  bool walkedRight = false;
  for (int c = x + 1; c < image.cols && visitPixel(row[c], kStartRun, count); ++c) {
    right = c;
    walkedRight = true;
  }
  path.push_back(cv::Point(left, y));
  if (walkedRight) path.push_back(cv::Point(right, y));
  size_t checkpoint = path.size();

  int runRight = path.back().x;
  int runLeft = path.front().x;
  // The maximum makes the loop end at once if lastRow lies above y, and the second condition keeps
  // the row below within the image.
  for (int r = y; r != std::max(lastRow, y) && r + 1 < image.rows; ++r) {
    const int countBefore = count;
    unsigned char* below = image.ptr<unsigned char>(r + 1);
    int z = -1;
    // The search for a way down stays within the current run, from its right end leftwards, so the
    // step to the next row is vertical and joins two touching runs.
    for (int c = std::min(runRight, image.cols - 1); c >= std::max(runLeft, 0); --c) {
      if (visitPixel(below[c], kFirstBelow, count)) {
        z = c;
        break;
      }
    }
    if (z < 0) break;
    // The path moves along row r to column z, steps down, then sweeps left and right. With a run
    // of 3 to 9, z = 9 and a lower run of 2 to 11, it adds (9, r+1), (2, r+1), (11, r+1); (9, r)
    // is already last.
    pushUnlessLast(path, cv::Point(z, r));
    path.push_back(cv::Point(z, r + 1));
    int newLeft = z;
    for (int c = z - 1; c >= x0 && visitPixel(below[c], kLeftBelow, count); --c) newLeft = c;
    pushUnlessLast(path, cv::Point(newLeft, r + 1));
    int newRight = z;
    for (int c = z + 1; c < x1 && visitPixel(below[c], kRightBelow, count); ++c) newRight = c;
    pushUnlessLast(path, cv::Point(newRight, r + 1));
    runRight = newRight;
    runLeft = newLeft;
    // A raised count means this row held a new seed. The stretch since the checkpoint is shortened
    // where possible and then becomes permanent.
    if (count > countBefore) {
      shortcut(image, path, checkpoint);
      checkpoint = path.size();
    }
  }
  // Rows after the last seed led to no further stroke, so their points are dropped.
  path.resize(checkpoint);
  return true;
}

std::vector<cv::Point> generateSelectRubberPoints(cv::Mat& image, cv::Rect area, TrailIterators& erased, bool debug) {
  std::vector<cv::Point> result;
  if (image.empty() || image.type() != CV_8UC1) {
    LOG_FIRST_N(ERROR, 3) << "imageSrc.empty()";
    return result;
  }
  // Seeds must be set before the region is copied below, because the tracer works on that copy and
  // finds strokes by their 255 pixels.
  const std::vector<cv::Point> seeds = setTrail1ContourPointTo255(image, erased);
  area = clipRect(area, image.cols, image.rows);
  if (static_cast<int64_t>(area.width) * area.height <= 2) {
    LOG_FIRST_N(WARNING, 3) << "will use image size roi, roiSrc" << rectLogText(area);
    area = cv::Rect(0, 0, image.cols, image.rows);
  }
  result.reserve(10000);
  cv::Mat bordered;
  // The zero border closes off an area that touches the region's edge. It shifts coordinates by
  // one, which the area.x - 1 offset undoes at the end.
  cv::copyMakeBorder(image(area), bordered, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hierarchy;
  // A clone is passed so the tracer's pixels survive should findContours alter its input.
  // CHAIN_APPROX_NONE keeps each outline pixel, which indexIn relies on to find path ends by exact
  // match.
  cv::findContours(bordered.clone(), contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
  if (contours.empty()) {
    LOG(ERROR) << "contoursTmp.size()" << 0;
  } else {
    const std::vector<cv::Point>& outline = contours.front();
    const cv::Rect box = cv::boundingRect(outline);
    LOG(INFO) << "roi " << rectLogText(box) << " + diff" << rectLogText(box + cv::Point(area.x - 1, area.y - 1));
    const int x0 = std::max(box.x, 0), x1 = std::min(bordered.cols, box.x + box.width);
    const int y0 = std::max(box.y, 0), y1 = std::min(bordered.rows, box.y + box.height);
    if (x1 - x0 < 1 || y1 - y0 < 1 || (x1 - x0) * (y1 - y0) <= 3) {
      LOG(ERROR) << "roi.area() <= 3";
      return {};
    }
    int found = 0;
    std::vector<std::vector<cv::Point>> paths;
    // The row advances only when it has no seed left. Each success turns at least one seed into
    // 180, so the repetition ends. Row y1 may lie past the last row, where the tracer simply
    // returns false.
    for (int row = y0; row <= y1;) {
      std::vector<cv::Point> path;
      if (getLinePointsInContours(bordered, x0, x1, row, y1, found, path)) {
        if (!path.empty()) paths.push_back(std::move(path));
      } else {
        ++row;
      }
    }
    LOG(WARNING) << " curFindTrailsNum" << found << "_____" << erased.size();
    if (found != static_cast<int>(erased.size())) {
      ulog(ULOG_WARN, " curFindTrailsNum %d, indexInSelectArea.size() %d ", found, static_cast<int>(erased.size()));
    }
    if (paths.empty()) {
      LOG(ERROR) << "dst size<1";
      return {};
    }
    result = paths.front();
    LOG(INFO) << "dst.size()" << paths.size() << "0 front point is " << result.front() << "back point is "
              << result.back();
    const int m = static_cast<int>(outline.size());
    for (size_t k = 1; k < paths.size(); ++k) {
      // Consecutive paths are joined along the outline, so both the end of one and the start of
      // the next must be outline points. If either is not, joining stops and the remaining paths
      // are left out.
      const int i1 = indexIn(outline, paths[k - 1].back());
      if (i1 < 0) {
        LOG(ERROR) << "fail to find index";
        break;
      }
      LOG(INFO) << "index1  is " << i1 << "_back" << paths[k - 1].back() << "_contourPoints[index1]" << outline[i1];
      const int i2 = indexIn(outline, paths[k].front());
      if (i2 < 0) {
        LOG(ERROR) << "fail to find index";
        break;
      }
      LOG(INFO) << "index2  is" << i2 << "_front" << paths[k].front() << "_contourPoints[index2]" << outline[i2];
      // Steps going forward round the outline of m points. With m = 100, i1 = 90 and i2 = 10 this
      // is 20, shorter than 80 backwards, so the walk wraps through index 0. Equal indexes give m,
      // which selects the backward branch with zero steps and adds a single point.
      const int forward = i1 == i2 ? m : ((i2 - i1) % m + m) % m;
      if (forward < m - forward) {
        for (int t = 0; t <= forward; ++t) result.push_back(outline[static_cast<size_t>((i1 + t) % m)]);
      } else {
        for (int t = 0; t <= m - forward; ++t) result.push_back(outline[static_cast<size_t>(((i1 - t) % m + m) % m)]);
      }
      LOG(INFO) << "1 front point is " << outline[i1] << "back point is" << result.back();
      result.insert(result.end(), paths[k].begin(), paths[k].end());
      LOG(INFO) << "2 front point is " << paths[k].front() << "back point is" << result.back();
    }
  }
  LOG(INFO) << "linePoints.size() is " << result.size();
  // Converts from bordered coordinates to those of the image: with area.x = 40, column 1 becomes
  // 40.
  for (cv::Point& p : result) p += cv::Point(area.x - 1, area.y - 1);
  if (!result.empty()) {
    std::vector<cv::Point> simplified;
    cv::approxPolyDP(result, simplified, 0.35, false);
    result.swap(simplified);
  }
  if (debug) {
    cv::Mat drawn = cv::Mat::zeros(image.size(), CV_8UC1);
    for (size_t i = 0; i < result.size(); ++i) {
      cv::line(drawn, result[i == 0 ? 0 : i - 1], result[i], cv::Scalar(254), 1, cv::LINE_8);
    }
    uWriteImage("1Image2Draw.png", drawn, -1);
    uWriteImage("1imageSrc.png", image, -1);
    cv::Mat over;
    // The subtraction saturates at 0, so a drawn pixel survives only where the image is below 254,
    // that is, where the path leaves the area.
    cv::subtract(drawn, image, over);
    const int outside = cv::countNonZero(over);
    if (outside > 0) LOG(ERROR) << "terriable, generate line all in grid line. " << outside;
    int missed = 0;
    for (const cv::Point& s : seeds) missed += inImage(drawn, s) && drawn.at<unsigned char>(s) == 254 ? 0 : 1;
    LOG(ERROR) << "good by may not perfect " << missed << "keyPoints size" << seeds.size();
  }
  return result;
}
