/*
 * Maps points and rectangles between page pixels with an upper-left origin and digitiser values
 * with an upper-right one, where the two axes trade places. Other helpers scale, grow and compare
 * rectangles and carry them to and from comma-separated text. The functions share no state; the
 * mapping ones take the page size from get_cimagesize for the given rotation and machine.
 */
#include "qv_basic/qv_coordinate.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_utility.h"
#include "qv_javacaller/qv_javacaller.h"
#include "tools/getpointsrect.h"
#include "tools/pagerange.h"

namespace {

// Digitiser values scaled from page values: held to the int range, so a
// value far past any page does not wrap.
int roundAway(double v) { return int32Round(v); }

}  // namespace

// A quarter turn: with W = 1404 the point (0, 0) becomes (0, 1403). cvt_point_rup0_to_lup0 undoes
// it when given the same W.
cv::Point cvt_point_lup0_to_rup0(cv::Point p, int W) { return cv::Point(p.y, W - 1 - p.x); }

cv::Point cvt_point_rup0_to_lup0(cv::Point p, int W) { return cv::Point(W - 1 - p.y, p.x); }

// The edge x + width becomes the new top and the sides swap: with W = 100, (10, 20, 30, 40)
// becomes (20, 59, 40, 30).
cv::Rect cvt_rect_lup0_to_rup0(cv::Rect r, int W) { return cv::Rect(r.y, W - 1 - r.x - r.width, r.height, r.width); }

cv::Point get_rup0point_by_lup0point(cv::Point p, int maxX, int maxY, int rotation, std::string machineName) {
  const CIMAGESIZE size = get_cimagesize(rotation, machineName);
  // Page y drives digitiser x, hence the crossed height and width. The page point (0, 0) lands on
  // (0, maxY) and the last pixel on (maxX, 0).
  const double sx = static_cast<double>(maxX) / (size.height - 1);
  const double sy = static_cast<double>(maxY) / (size.width - 1);
  return cv::Point(roundAway(sx * p.y), roundAway(sy * (size.width - 1.0 - p.x)));
}

cv::Point get_lup0point_by_rup0point(cv::Point p, int maxX, int maxY, int rotation, std::string machineName) {
  const CIMAGESIZE size = get_cimagesize(rotation, machineName);
  const double fx = static_cast<double>(size.height - 1) / maxX;
  const double fy = static_cast<double>(size.width - 1) / maxY;
  return cv::Point(roundAway(fx * (maxY - 1.0 - p.y)), roundAway(fy * p.x));
}

cv::Rect get_rup0rect_by_lup0rect(cv::Rect r, int maxX, int maxY, int rotation, std::string machineName) {
  const CIMAGESIZE size = get_cimagesize(rotation, machineName);
  const double sx = static_cast<double>(maxX) / (size.height - 1);
  const double sy = static_cast<double>(maxY) / (size.width - 1);
  return cv::Rect(roundAway(sx * r.y), roundAway(sy * (size.width - 1.0 - r.x - r.width)), roundAway(sx * r.height),
                  roundAway(sy * r.width));
}

cv::Rect get_points_rect(TrailContainer& trail, int rotation, std::string machineName) {
  const CIMAGESIZE size = get_cimagesize(rotation, machineName);
  std::vector<cv::Point> mapped;
  mappingTrailPoints2imageSize(trail, size.width, size.height, mapped, 1);
  return getPointsRect(mapped);
}

void change_trails_from_rup0_to_lup0(std::vector<TrailContainer>& trails, bool direction) {
  for (auto& t : trails) changeRawTrailOriginFromUpRight2UpLeft(t, direction);
}

// The first stroke with both limits set decides; if none has them, the record stays as it was.
void get_trails_maxxy(CIMAGE& record, std::vector<TrailContainer>& trails) {
  for (const auto& t : trails) {
    if (t.maxX != 0 && t.maxY != 0) {
      record.width = static_cast<short>(t.maxX);
      record.height = static_cast<short>(t.maxY);
      return;
    }
  }
}

// Position and size are rounded separately, so the right edge can differ from a scaled edge: x 1
// and width 1 at 1.6 give 2 and 2, ending at 4, while 2 * 1.6 rounds to 3.
cv::Rect mapping_rect(cv::Rect r, double fx, double fy) {
  return cv::Rect(roundAway(r.x * fx), roundAway(r.y * fy), roundAway(r.width * fx), roundAway(r.height * fy));
}

cv::Point mapping_point(cv::Point p, double fx, double fy) { return cv::Point(roundAway(p.x * fx), roundAway(p.y * fy)); }

cv::Rect resize_rect(cv::Rect r, float f) {
  auto scale = [f](int v) { return static_cast<int>(std::round(static_cast<float>(v) * f)); };
  return cv::Rect(scale(r.x), scale(r.y), scale(r.width), scale(r.height));
}

cv::Rect resize_rect_from_center(cv::Rect r, float f) {
  const int width = static_cast<int>(std::round(static_cast<float>(r.width) * f));
  const int height = static_cast<int>(std::round(static_cast<float>(r.height) * f));
  // Halves are integer divisions; (10, 10, 20, 20) doubled gives (0, 0, 40, 40).
  return cv::Rect(r.x + r.width / 2 - width / 2, r.y + r.height / 2 - height / 2, width, height);
}

void resize_rect_by_leftpoint_with_min(cv::Rect& r, int minWidth, int minHeight) {
  r.width = std::max(r.width, minWidth);
  r.height = std::max(r.height, minHeight);
}

void resize_measuretext_with_min(MeasureText& m, int minWidth, int minHeight) {
  // The result is strictly above the minimum: width 50 with minimum 50 becomes 51.
  if (minWidth >= m.width) m.width = minWidth + 1;
  if (minHeight >= m.height) m.height = minHeight + 1;
}

cv::Rect qv_bigger_rect(cv::Rect r, int margin) {
  return cv::Rect(r.x - margin, r.y - margin, r.width + 2 * margin, r.height + 2 * margin);
}

cv::Rect qv_adapt_rect(cv::Rect r, int minSide) {
  auto adapt = [minSide](int& start, int& side) {
    const int q = side % 2;
    if (side + q < minSide) {
      const int d = minSide - side + q;
      start -= d / 2;
      // Growing by twice d / 2 matches the shift of the start and keeps the side's parity: side 5
      // with minimum 10 has d = 6, so the start moves back 3 and the side becomes 11.
      side += 2 * (d / 2);
    }
  };
  adapt(r.x, r.width);
  adapt(r.y, r.height);
  return r;
}

bool is_rects_approx_equal(const cv::Rect& a, const cv::Rect& b, int tolerance) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
         std::abs(a.width - b.width) <= tolerance && std::abs(a.height - b.height) <= tolerance;
}

std::string rect_to_string(const cv::Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

bool parse_leading_int(const std::string& text, int& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an old ERANGE would reject a good
  // number. Trailing text is accepted: "12ab" gives 12.
  errno = 0;
  const long v = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

bool parse_rect_text(const std::string& text, cv::Rect& rect) {
  const std::vector<std::string> pieces = split_string(text, ",");
  if (pieces.size() < 4) return false;
  int v[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 4; ++i) {
    if (!parse_leading_int(pieces[i], v[i])) return false;
  }
  // Assigned only after four numbers parse, so a failure leaves the caller's rectangle alone;
  // pieces past the fourth are ignored.
  rect = cv::Rect(v[0], v[1], v[2], v[3]);
  return true;
}

// A failed parse looks the same as "0,0,0,0"; parse_rect_text tells them apart.
cv::Rect string_to_rect(const std::string& text) {
  cv::Rect rect(0, 0, 0, 0);
  return parse_rect_text(text, rect) ? rect : cv::Rect(0, 0, 0, 0);
}

void remove_outbound_points(std::vector<cv::Point>& points, int maxX, int maxY) {
  points.erase(std::remove_if(points.begin(), points.end(),
                              [maxX, maxY](const cv::Point& p) { return p.x >= maxX || p.y >= maxY; }),
               points.end());
}
