/*
 * Keeps the pen-blocking mask, in which 255 marks pixels closed to writing and 0 marks open ones.
 * A trail's own areas are merged into the caller's list, and that list is scaled, shifted, clipped
 * and painted into the mask. Repainting happens only when the list differs from the one last
 * painted or a nonzero offset is given; otherwise the existing mask is handed back.
 */
#include "draw_line/writedisable.h"

#include <algorithm>

#include "tools/ulog.h"

namespace {

// Flag and origin count too: two rectangles of equal geometry but different flags are different
// entries, and a union keeps both.
bool sameRect(const FlagRect& a, const FlagRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.flag == b.flag &&
         a.coorOrigin == b.coorOrigin;
}

bool holds(const std::vector<FlagRect>& list, const FlagRect& r) {
  return std::any_of(list.begin(), list.end(), [&](const FlagRect& e) { return sameRect(e, r); });
}

// Clipped placement of a scaled rectangle; empty when nothing is left.
cv::Rect placed(const FlagRect& r, int difX, int difY, const cv::Mat& mask) {
  // The far edges come from the unclipped origin, so cutting the left or top also shortens the
  // size: x -5, width 20 and difX 2 give left 0 and right 17, not 20.
  const long left = std::max<long>(static_cast<long>(r.x) + difX, 0);
  const long top = std::max<long>(static_cast<long>(r.y) + difY, 0);
  const long right = std::min<long>(static_cast<long>(r.x) + difX + r.width, mask.cols);
  const long bottom = std::min<long>(static_cast<long>(r.y) + difY + r.height, mask.rows);
  if (right - left <= 0 || bottom - top <= 0) return cv::Rect();
  return cv::Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                  static_cast<int>(bottom - top));
}

// Only the rectangle is scaled. The shifts are added later in mask pixels: x 10 at scale 2 with
// difX 3 starts at 23.
FlagRect scaled(const FlagRect& r, int scale) {
  FlagRect s = r;
  s.x = static_cast<int32_t>(static_cast<long>(r.x) * scale);
  s.y = static_cast<int32_t>(static_cast<long>(r.y) * scale);
  s.width = static_cast<int32_t>(static_cast<long>(r.width) * scale);
  s.height = static_cast<int32_t>(static_cast<long>(r.height) * scale);
  return s;
}

void paint(cv::Mat& mask, const FlagRect& r, int difX, int difY, int value, const char* androidText) {
  ulog(ULOG_WARN, androidText, r.width, r.height, mask.cols, mask.rows);
  const cv::Rect c = placed(r, difX, difY, mask);
  LOG(INFO) << "update writeVector. rect lUp0 no cvt " << c.x << "," << c.y << "," << c.width << "," << c.height << ","
            << r.flag;
  // A rectangle wholly outside the mask comes back empty and paints nothing.
  if (c.area() > 0) mask(c).setTo(value);
}

}  // namespace

namespace writedisable {

void paintMask(cv::Mat& mask, const std::vector<FlagRect>& list, int difX, int difY, int scale, const char* label) {
  if (mask.empty()) return;
  std::vector<FlagRect> cannot, can;
  // A flag below 1 closes an area, and 1 or more opens it.
  for (const FlagRect& r : list) (r.flag < 1 ? cannot : can).push_back(scaled(r, scale));
  LOG(INFO) << "update writeVector. size " << list.size() << label << "[" << mask.cols << " x " << mask.rows << "]";
  // One writable area turns the default round: everything is closed except the areas listed as
  // open.
  if (!can.empty()) {
    mask.setTo(255);
    for (const FlagRect& r : can) {
      paint(mask, r, difX, difY, 0,
            "no  need to cvt canWriteArea. flagRect width is %d, height is %d. image width is %d, height is %d");
    }
    // Closed areas go last, so they win wherever they overlap an open one.
    for (const FlagRect& r : cannot) {
      paint(mask, r, difX, difY, 255,
            "no  need to cvt cannotWriteArea. flagRect width is %d, height is %d. image width is %d, height is %d");
    }
    return;
  }
  // With no writable area listed, the whole mask is open and only the listed areas are closed.
  mask.setTo(0);
  if (list.empty()) {
    LOG(INFO) << "....................... update maskMat writeVector.size() ==  0";
    return;
  }
  LOG(INFO) << "update writeVector. image cols is " << mask.cols << ", image rows is " << mask.rows << "difX" << difX
            << "difY" << difY;
  for (const FlagRect& r : cannot) {
    ulog(ULOG_WARN,
         "testing, no  need to cvt WriteVerctor. flagRect width is %d, height is %d. image widht is %d, height is %d",
         r.width, r.height, mask.cols, mask.rows);
    LOG(INFO) << "update writeVector. FlagRect lUp0 no cvt " << r.x << "," << r.y << "," << r.width << "," << r.height
              << "," << r.flag;
    const cv::Rect c = placed(r, difX, difY, mask);
    if (c.area() > 0) mask(c).setTo(255);
  }
}

}  // namespace writedisable

void updateMask(cv::Mat& mask, const std::vector<FlagRect>& list, int difX, int difY, int scale) {
  writedisable::paintMask(mask, list, difX, difY, scale, "safe rect is");
}

// Order matters: the same rectangles in another order give 0, which costs a repaint.
int checkListSame(const std::vector<FlagRect>& a, const std::vector<FlagRect>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!sameRect(a[i], b[i])) return 0;
  }
  return 1;
}

std::vector<FlagRect> unionDisableAreas(const std::vector<FlagRect>& a, const std::vector<FlagRect>& b) {
  std::vector<FlagRect> out = b;
  for (const FlagRect& r : a) {
    // Tested against b, not the growing result, so a rectangle found twice in a and not in b is
    // added twice.
    if (!holds(b, r)) out.push_back(r);
  }
  return out;
}

void unionDisableArea2secondArea(const std::vector<FlagRect>& a, std::vector<FlagRect>& b) {
  // a may be b itself: walk a copy.
  const std::vector<FlagRect> from = a;
  for (const FlagRect& r : from) {
    // Tested against the growing b, so repeats within a are added once.
    if (!holds(b, r)) b.push_back(r);
  }
}

// The merge leaves the trail's areas in the caller's list. With no areas at all, neither mask nor
// preList is touched. The returned Mat shares its pixels with mask or allWritable, so a later
// repaint shows through it.
cv::Mat getDisableAreaMask(const TrailContainer& trail, std::vector<FlagRect>& list, std::vector<FlagRect>& preList,
                           cv::Mat& mask, cv::Mat& allWritable, cv::Point offset, int baseDifX, int baseDifY,
                           int scale) {
  if (trail.disableAreaList.empty() && list.empty()) return allWritable;
  unionDisableArea2secondArea(trail.disableAreaList, list);
  if (offset != cv::Point(0, 0) || checkListSame(preList, list) == 0) {
    updateMask(mask, list, baseDifX + offset.x, baseDifY + offset.y, scale);
    // Remembers what was painted for the next comparison. If both names refer to one list, they
    // always compare equal and only an offset repaints.
    if (&preList != &list) preList = list;
  }
  return mask;
}
