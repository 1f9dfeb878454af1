/*
 * Reads the attributes of shadow strokes, converts their rectangles and whole stroke lists between
 * pages of different width, and produces stroke outlines. Conversions take their factor from the
 * two page widths; equal widths skip that scaling, and a non-zero trimming rectangle adds a second
 * one. List conversions scale points, then outlines, then shadow attributes, because a text box is
 * refitted to its already scaled outline. Outline generation changes the global G_DRAW_PARA, so
 * the _locked functions expect REDRAW_MUTEX to be held, while their counterparts take it
 * themselves.
 */
#include "qv_basic/qv_shadowtrail.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/points2line.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_textbox_geometry.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_javacaller/qv_javacaller.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace {

constexpr const char* kNotShadow = "neither title trail nor link trail,return ";

// Text-link frame constants of the 1404-wide page.
constexpr int kBaseFontSize = 36;
constexpr int kTextIconGap = 10;
constexpr int kMinSideSingle = 21;
constexpr int kMinSideSplit = 28;

// v x f in single precision, rounded halves away from zero.
int scaleFloat(int v, float f) { return static_cast<int>(std::lround(static_cast<float>(v) * f)); }

// The four values are rounded one by one, so the right edge can differ from the scaled right edge:
// x = 1 and width = 1 at 1.5 give 2 and 2, an edge at 4 instead of 3.
cv::Rect scaleRectFloat(const cv::Rect& r, float f) {
  return cv::Rect(scaleFloat(r.x, f), scaleFloat(r.y, f), scaleFloat(r.width, f), scaleFloat(r.height, f));
}

// v x f in double precision, rounded halves away from zero.
int scaleDouble(int v, double f) { return static_cast<int>(std::lround(static_cast<double>(v) * f)); }

cv::Rect scaleRectDouble(const cv::Rect& r, double f) {
  return cv::Rect(scaleDouble(r.x, f), scaleDouble(r.y, f), scaleDouble(r.width, f), scaleDouble(r.height, f));
}

int pageWidth(int rotation, const std::string& name) { return get_cimagesize(rotation, name).width; }

// The factor wb / wa, computed in double and narrowed to single precision.
float widthFactor(int wa, int wb) { return static_cast<float>(static_cast<double>(wb) / wa); }

bool isShadow(const TrailContainer& trail) { return is_shadowtrail(trail.m_trailType); }

// Parses the stroke's SHADOW_INFO for a shadow stroke; false (with the
// warning ending in `neutral`) for any other stroke.
bool shadowInfoOf(TrailContainer& trail, SHADOW_INFO& info, const char* neutral) {
  if (!isShadow(trail)) {
    LOG(WARNING) << kNotShadow << neutral;
    return false;
  }
  // True tells that the stroke is of the right kind, not that its record was readable; attributes
  // the record lacks keep the values info came with.
  parse_trail_shadowinfo(trail, info);
  return true;
}

cv::Rect rectField(TrailContainer& trail, unsigned long index) {
  if (!isShadow(trail)) {
    LOG(WARNING) << kNotShadow << "(0,0,0,0)";
    return cv::Rect(0, 0, 0, 0);
  }
  // Only the piece asked for is decoded; long texts elsewhere in the record stay encoded. A
  // missing piece gives an empty text and so the zero rectangle.
  const std::string text = decode_trail_shadowinfo_field(trail, index);
  return text.empty() ? cv::Rect(0, 0, 0, 0) : string_to_rect(text);
}

// The bound is used in two ways: text_link_frame_size makes both sides strictly larger, while
// is_shadowtrail_less_than_minsize also accepts equality.
int minFrameSide(int rotation, int machineType) {
  return get_real_length_by_machine_type(is_split_rotation(rotation) ? kMinSideSplit : kMinSideSingle, machineType);
}

}  // namespace

// The frame holds text, gap and icon side by side. The width adds up the three, and the height is
// the larger of the icon and one and a half text heights. The icon shrinks with fontScale below 1
// but does not grow with it above 1, where it has its full size, or 4/3 of that on split pages.
cv::Size text_link_frame_size(int textWidth, int textHeight, double fontScale, int rotation, int machineType,
                              bool fullIconAtOne) {
  const double tw = textWidth, th = textHeight;
  const double g = fontScale;
  // fullIconAtOne matters only on split pages, where a scale of exactly 1 then picks the 4/3 icon;
  // on other pages both branches give the same size at 1.
  const bool fullIcon = g > 1 || (fullIconAtOne && g == 1);
  // Cut, not rounded: a text height of 41 gives 61.5 and so 61.
  const int h15 = static_cast<int>(th * 1.5);
  const int gap = get_real_length_by_machine_type(kTextIconGap, machineType);
  const int iconWidth = get_real_length_by_machine_type(LINKICONWIDTH, machineType);
  const bool split = is_split_rotation(rotation);
  int w = 0, h = 0;
  if (fullIcon && split) {
    w = static_cast<int>(tw + gap + iconWidth * 4.0 / 3.0);
    // Multiplied before dividing, because 4 / 3 on its own would be 1 in integers.
    const int tall = LINKICONHEIGHT * 4 / 3;
    h = tall > h15 ? tall : h15;
  } else if (fullIcon) {
    w = static_cast<int>(tw + gap + iconWidth);
    h = LINKICONHEIGHT > h15 ? LINKICONHEIGHT : h15;
  } else {
    w = static_cast<int>(tw + gap + iconWidth * g);
    const double tall = g * LINKICONHEIGHT;
    h = tall > h15 ? static_cast<int>(tall) : h15;
  }
  const int n = minFrameSide(rotation, machineType);
  // A side equal to the minimum is raised as well: with n = 28, 28 becomes 29 and 29 stays.
  if (w <= n) w = n + 1;
  if (h <= n) h = n + 1;
  return cv::Size(w, h);
}

namespace {

// The frame of a text link rebuilt around its text measured at k times its
// font size, on page (rotation, name); `machineName` decides the "T7" scaling.
cv::Rect rebuildTextLinkRect(TrailContainer trail, int rotation, const std::string& name,
                             const std::string& machineName, double k) {
  QvjavaCaller caller;
  SHADOW_INFO info;
  parse_trail_shadowinfo(trail, info);
  const int machine = convert_machine_type(machineName);
  // The size is rounded before measuring, and the icon scale g is derived from the same rounded
  // size, so text and icon match: 36 at k = 0.75 gives 27.
  const int fontSize = static_cast<int>(std::lround(k * info.font_size));
  const QvMeasureResult measured = caller.measureTextByAndroid(info.show_text, info.font_path,
                                                               static_cast<float>(fontSize), 0, true, true, false);
  const double g = static_cast<double>(fontSize) / get_real_length_by_machine_type(kBaseFontSize, machine);
  const cv::Size frame = text_link_frame_size(measured.width, measured.height, g, rotation, machine);
  const int w = frame.width, h = frame.height;

  // The name goes to its machine type and back, so the page size is looked up under the name that
  // belongs to that type.
  const std::string normalised = convert_machine_type(convert_machine_type(name));
  const CIMAGESIZE page = get_cimagesize(rotation, normalised);
  const std::vector<cv::Point> points = mapping_trail_points_to_cimagesize(trail, page, false);
  if (points.size() < 4) {
    // The frame is anchored on the fourth point; without it the stored
    // rectangle is only scaled.
    LOG(ERROR) << "text link trail has " << points.size() << " points, frame not rebuilt";
    return scaleRectDouble(parse_shadowtrail_rect(trail), k);
  }
  const cv::Point p3 = points[3];
  // The stroke's axes are turned against the page: its x runs down the page and its y from right
  // to left. Hence maxX pairs with the page height and maxY with the page width.
  const double sx = static_cast<double>(trail.maxX) / (page.height - 1);
  const double sy = static_cast<double>(trail.maxY) / (page.width - 1);
  const int x0 = static_cast<int>(std::lround(sx * p3.y));
  // The fourth point stays the top-left corner, and the right edge of the frame has the smaller y.
  // With a page width of 1404, p3.x = 100 and w = 200 the value before scaling is 1104; adding w -
  // 1 gives 1303, which is page column 100 again.
  const int y0 = static_cast<int>(std::lround(sy * (page.width - p3.x - w)));
  const int x1 = x0 + static_cast<int>(std::lround(sx * (h - 1)));
  const int y1 = y0 + static_cast<int>(std::lround(sy * (w - 1)));
  // The corner order keeps the top-left corner as fourth point, and the first corner is repeated
  // to close the frame. The stroke was passed by value, so the caller's points stay as they are.
  trail.m_points = {cv::Point(x1, y1), cv::Point(x1, y0), cv::Point(x0, y0), cv::Point(x0, y1), cv::Point(x1, y1)};
  trail.m_renderFlag = 1;
  const CIMAGESIZE shown = get_cimagesize(rotation, convert_machine_type(MACHINETYPE));
  std::vector<cv::Point> mapped;
  // Mapping the new corners gives the rectangle in pixels of the MACHINETYPE page at this
  // rotation, which need not have the size of the page used above.
  mappingTrailPoints2imageSize(trail, shown.width, shown.height, mapped, 1);
  return getPointsRect(mapped);
}

// Scales the record only. Points and outline are not touched here; callers resize them separately.
void scaleTitleOrLink(TrailContainer& trail, double factor) {
  SHADOW_INFO info;
  parse_trail_shadowinfo(trail, info);
  info.rect = scaleRectDouble(info.rect, factor);
  // Types picked by is_no_change_rectori_trail keep rect_ori as stored, here and for pictures,
  // while rect still follows the factor.
  if (!is_no_change_rectori_trail(trail.m_trailType)) info.rect_ori = scaleRectDouble(info.rect_ori, factor);
  info.font_size = static_cast<float>(info.font_size * factor);
  trail.m_renderFlag = 1;
  trail.m_linkInfo = serialize_shadowinfo(info);
}

void scalePicture(TrailContainer& trail, double factor) {
  SHADOW_INFO info;
  parse_trail_shadowinfo(trail, info);
  info.rect = scaleRectDouble(info.rect, factor);
  if (!is_no_change_rectori_trail(trail.m_trailType)) info.rect_ori = scaleRectDouble(info.rect_ori, factor);
  const bool fits = picture_size_fits(info.rect.size());
  // The size is tested first, so nothing is decoded for a rectangle that does not fit. The pixels
  // come from the source in full_text, not from the picture shown so far, so losses do not add up
  // over repeated scalings.
  const cv::Mat source = fits ? pngstring_to_mat(info.full_text) : cv::Mat();
  if (source.empty() || !fits) {
    // The shown picture keeps its pixels; it is drawn into the new rectangle.
    LOG(ERROR) << "picture trail not resized, source decoded:" << !source.empty() << " rect:" << info.rect.width
               << "x" << info.rect.height;
  } else {
    cv::Mat resized;
    cv::resize(source, resized, cv::Size(info.rect.width, info.rect.height), 0, 0, cv::INTER_AREA);
    const std::string png = mat_to_pngstring(resized);
    // An empty encoding leaves the former shown picture in place.
    if (!png.empty()) info.show_text = png;
  }
  trail.m_renderFlag = 1;
  trail.m_linkInfo = serialize_shadowinfo(info);
}

void scaleTextbox(TrailContainer& trail, double factor) {
  QvjavaCaller caller;
  SHADOW_INFO info;
  parse_trail_shadowinfo(trail, info);
  // The font size is rounded but the line height is cut: at 0.75 a size of 30 becomes 23 (from
  // 22.5) and a line height of 50 becomes 37 (from 37.5).
  info.font_size = static_cast<float>(std::lround(info.font_size * factor));
  info.line_height = static_cast<int32_t>(info.line_height * factor);
  // The outline must have been resized before this call: it is taken as the box at its new size
  // and is not multiplied by factor. Without a usable outline the stored rectangle is scaled
  // instead.
  const cv::Rect outline = getContourRect(trail);
  if (outline.width < 1 || outline.height < 1) {
    info.rect = scaleRectDouble(info.rect, factor);
    info.rect_ori = info.rect;
    trail.m_renderFlag = 1;
  } else {
    TextboxInfo box;
    parse_trail_textboxinfo(trail, box);
    // The stroke's record still holds the old sizes, so the scaled ones replace them before the
    // fit. The values after the fit are the ones stored.
    box.font_size = info.font_size;
    box.line_height = info.line_height;
    adjust_fontsize_to_fit_rect(box, outline, static_cast<float>(outline.width), 1.0f, 9999999.0f, 1.0f);
    info.rect = outline;
    info.rect_ori = outline;
    info.font_size = box.font_size;
    info.line_height = box.line_height;
  }
  trail.m_linkInfo = serialize_shadowinfo(info);
}

// Points and outlines by k, shadow attributes by k, redraw size of the page.
void scaleTrails(std::vector<TrailContainer>& trails, double k, int rotation, const std::string& name) {
  const CIMAGESIZE page = get_cimagesize(rotation, name);
  // Outlines go before the shadow attributes because scaleTextbox reads them as its target size.
  // Each call scales the current values again, so a list must pass through once per conversion.
  resizeTrailsSamplePoints(trails, k);
  resizeTrailsContours(trails, k);
  resize_trails_shadow(trails, page, convert_machine_type(name), k);
  change_trails_redrawwidth_redrawheight_renderflag_filterflag(trails, page.width, page.height, true, false);
}

}  // namespace

// ---- Attribute readers -----------------------------------------------------------

cv::Rect parse_shadowtrail_rect(TrailContainer& trail) { return rectField(trail, 4); }

cv::Rect parse_shadowtrail_rectori(TrailContainer& trail) { return rectField(trail, 5); }

int parse_shadowtrail_trailtype(TrailContainer& trail) {
  SHADOW_INFO info;
  return shadowInfoOf(trail, info, "-1") ? info.link_type : -1;
}

float parse_shadowtrail_fontsize(TrailContainer& trail) {
  SHADOW_INFO info;
  return shadowInfoOf(trail, info, "0.00") ? info.font_size : 0.0f;
}

// Strokes of another kind give an empty string, which a caller cannot tell from a shadow stroke
// without shown text.
std::string parse_shadowtrail_showtext(TrailContainer& trail) {
  SHADOW_INFO info;
  return shadowInfoOf(trail, info, "0.00") ? info.show_text : std::string();
}

std::vector<std::string> parse_trail_customstring(TrailContainer& trail) {
  // The empty result covers both a stroke that is not a text link and a text link whose custom
  // string yields no pieces.
  if (is_text_linktrail(trail)) {
    std::vector<std::string> pieces = split_string(trail.m_customString, ",");
    if (!pieces.empty()) return pieces;
  }
  LOG(WARNING) << "trail not contain textstring filed";
  return {};
}

bool is_shadowtrail_less_than_minsize(TrailContainer& trail, int rotation, std::string machineName) {
  // Measured on the points mapped to the page, not on the stored rectangle. Kinds other than title
  // and link are not tested and give false. A side equal to the minimum passes: 21 x 21 is
  // accepted where the minimum is 21.
  if (!is_titletrail(trail) && !is_linktrail(trail)) return false;
  const CIMAGESIZE page = get_cimagesize(rotation, machineName);
  std::vector<cv::Point> points;
  mappingTrailPoints2imageSize(trail, page.width, page.height, points, 1);
  const cv::Rect r = getPointsRect(points);
  const int n = minFrameSide(rotation, convert_machine_type(machineName));
  if (r.width >= n && r.height >= n) return false;
  LOG(ERROR) << (is_split_rotation(rotation) ? "linktrail w h less than 28" : "linktrail w h less than 21");
  return true;
}

// ---- Rectangles ------------------------------------------------------------------------

bool is_trimming(cv::Rect rect) { return rect.x != 0 || rect.y != 0 || rect.width != 0 || rect.height != 0; }

// Goes from page A to page B, with the widths alone setting the factor for both directions: from
// 1404 to 1872 an x of 30 becomes 40.
cv::Rect convert_to_rotation_rect(cv::Rect rect, int rotationA, int rotationB, std::string nameA,
                                  std::string nameB) {
  const int wa = pageWidth(rotationA, nameA), wb = pageWidth(rotationB, nameB);
  return wa == wb ? rect : scaleRectFloat(rect, widthFactor(wa, wb));
}

cv::Rect convert_to_standard_rect(cv::Rect rect, int rotationA, int rotationB, std::string nameA,
                                  std::string nameB, cv::Rect trimming) {
  cv::Rect r = convert_to_rotation_rect(rect, rotationA, rotationB, nameA, nameB);
  if (is_trimming(trimming)) {
    LOG(INFO) << "need TRIMMING_RECT_CV process";
    // The width of page A is mapped onto the trimming width, so 1404 to 702 halves the rectangle.
    // The position of trimming is not added.
    r = scaleRectFloat(r, widthFactor(pageWidth(rotationA, nameA), trimming.width));
  }
  return r;
}

cv::Rect convert_shadowrect_to_rotation_rect(TrailContainer trail, int rotationA, int rotationB, std::string nameA,
                                             std::string nameB) {
  const int wa = pageWidth(rotationA, nameA), wb = pageWidth(rotationB, nameB);
  // A stroke that is not a text link gets its stored rectangle unscaled here, even between pages
  // of different width. Text links are rebuilt because their frame depends on the measured text.
  if (wa == wb || !is_text_linktrail(trail)) return parse_shadowtrail_rect(trail);
  return rebuildTextLinkRect(trail, rotationB, nameB, nameB, static_cast<double>(wb) / wa);
}

// Runs the opposite way to convert_to_standard_rect: the rectangle is on page B and the factor is
// wa / wb, so with widths of 1404 and 1872 an x of 40 becomes 30. The trimming factor then starts
// from page A.
cv::Rect convert_shadowrect_to_standard_rect(TrailContainer trail, int rotationA, int rotationB,
                                             std::string nameA, std::string nameB, cv::Rect trimming) {
  const int wa = pageWidth(rotationA, nameA), wb = pageWidth(rotationB, nameB);
  cv::Rect r;
  if (wa == wb) {
    r = parse_shadowtrail_rect(trail);
  } else if (!is_text_linktrail(trail)) {
    r = scaleRectFloat(parse_shadowtrail_rect(trail), widthFactor(wb, wa));
  } else {
    r = rebuildTextLinkRect(trail, rotationA, nameA, nameA, static_cast<double>(wa) / wb);
  }
  if (is_trimming(trimming)) {
    LOG(INFO) << "need TRIMMING_RECT_CV process";
    r = scaleRectFloat(r, widthFactor(wa, trimming.width));
  }
  return r;
}

// ---- Stroke lists --------------------------------------------------------------------------

void convert_to_rotation_trails(std::vector<TrailContainer>& trails, int rotationA, int rotationB,
                                std::string nameA, std::string nameB) {
  const int wa = pageWidth(rotationA, nameA), wb = pageWidth(rotationB, nameB);
  // Equal widths leave the list untouched, redraw size and render flags included.
  if (wa == wb) return;
  scaleTrails(trails, static_cast<double>(wb) / wa, rotationB, nameB);
}

void convert_to_standard_trails(std::vector<TrailContainer>& trails, int rotationA, int rotationB,
                                std::string nameA, std::string nameB, cv::Rect trimming) {
  const CIMAGESIZE pageA = get_cimagesize(rotationA, nameA);
  const int wa = pageA.width, wb = pageWidth(rotationB, nameB);
  // Scaled onto the stored page b, whose size becomes their redraw size: the
  // outlines are in its pixels.
  if (wa != wb) scaleTrails(trails, static_cast<double>(wb) / wa, rotationB, nameB);
  if (trails.empty() || !is_trimming(trimming)) return;
  LOG(INFO) << "need TRIMMING_RECT_CV process";
  int mx = 0, my = 0;
  // The first stroke with both limits set speaks for the whole list: its maxX and maxY convert the
  // two rectangles used for the points of every stroke.
  for (const TrailContainer& t : trails) {
    if (t.maxX != 0 && t.maxY != 0) {
      mx = t.maxX;
      my = t.maxY;
      break;
    }
  }
  CIMAGE frame{};
  // frame carries nothing but a size for the axis conversion. Its fields are set as 16-bit values,
  // so 40000 is held at 32767, while mx and my are passed on unclamped.
  frame.width = static_cast<int16_t>(std::clamp(mx, 0, 32767));
  frame.height = static_cast<int16_t>(std::clamp(my, 0, 32767));
  const cv::Rect page = cvtRectAxes_lUp0_2_rUp0(frame, cvtRect2EmrSize(cv::Rect(0, 0, wa, pageA.height), wa,
                                                                       pageA.height, mx, my));
  const cv::Rect trim = cvtRectAxes_lUp0_2_rUp0(frame, cvtRect2EmrSize(trimming, wa, pageA.height, mx, my));
  // Sample points need the rectangles in the strokes' own units and axes, whereas outlines are in
  // page pixels and take the plain ones. Here too the outlines precede the shadow attributes.
  resizeTrailsSamplePoints(trails, page, trim);
  resizeTrailsContours(trails, ROTATION_VERT_RECT_CV, trimming);
  resize_trails_shadow(trails, pageA, convert_machine_type(nameA), static_cast<double>(trimming.width) / wa);
  change_trails_redrawwidth_redrawheight_renderflag_filterflag(trails, pageA.width, pageA.height, true, false);
}

void resize_trails_shadow(std::vector<TrailContainer>& trails, CIMAGESIZE /*size*/, int /*machineType*/,
                          double factor) {
  // A factor of exactly 1 also spares the records a rewrite, so they are not encoded anew and font
  // size fractions are not cut.
  if (factor == 1.0) return;
  QvjavaCaller caller;
  for (TrailContainer& trail : trails) {
    // The first matching kind decides how a stroke is scaled; a stroke of no listed kind passes
    // through unchanged.
    if (is_titletrail(trail) || is_linktrail(trail)) {
      scaleTitleOrLink(trail, factor);
    } else if (is_bitmaptrail(trail)) {
      scalePicture(trail, factor);
    } else if (is_textboxtrail(trail)) {
      scaleTextbox(trail, factor);
    }
  }
}

// Builds a five-pointed star as one closed stroke. It sits in a square at the top left of rect
// whose side s is the shorter side, so a long rectangle is not filled. The star is returned, not
// added to trails, which serves only to derive its number in the page.
TrailContainer generate_fivestar_trail(int pageNum, int layer, cv::Rect rect, std::vector<TrailContainer>& trails,
                                       int maxX, int maxY, int drawVersion) {
  TrailContainer star;
  star.penType = 0;
  star.penColor = 0;
  star.m_thickness = 100;
  star.pageNum = pageNum;
  star.layer = layer;
  star.trailNum = 0;
  star.flagSpecial = 0;
  star.preNum = 0;
  star.maxX = maxX;
  star.maxY = maxY;
  star.m_trailNumInPage = get_max_trailnuminpage(trails);
  star.rrd.predictName = "fiveStarsSignal";
  star.m_drawVersion = drawVersion;
  star.m_factorResize = 1.0;
  star.m_trailType = 0;
  star.m_trailStatus = 0;
  star.disableAreaList.clear();

  const int x = rect.x, y = rect.y;
  const int s = std::min(rect.width, rect.height);
  const float fs = static_cast<float>(s);
  const float s20 = fs / 20.0f, s2 = fs / 2.0f, s5 = fs / 5.0f;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float upper = std::fma(2.0f, s5, fy);
  const double k = maxX / 1871.0;
  // (px, py) of the page to (round(k py), round(k (1403 - px))).
  auto digitiser = [&](float px, float py) {
    return cv::Point(static_cast<int>(std::lround(k * py)), static_cast<int>(std::lround(k * (1403.0f - px))));
  };
  // The two side points have whole-number x values, so their subtraction stays in integers; the
  // result follows the same mapping.
  auto digitiserIntX = [&](int px, float py) {
    return cv::Point(static_cast<int>(std::lround(k * py)), static_cast<int>(std::lround(k * (1403 - px))));
  };
  const cv::Point apex = digitiser(fx + s2, fy + s20);
  // For a rectangle of 200 x 300 at (100, 200), s is 200 and the page points are (200, 210), (260,
  // 400), (100, 280), (300, 280), (140, 400) and the apex again. With maxX = 1871, k is 1 and the
  // apex becomes (210, 1203).
  star.m_points = {apex,
                   digitiser(std::fma(4.0f, s5, fx), static_cast<float>(y + s)),
                   digitiserIntX(x, upper),
                   digitiserIntX(x + s, upper),
                   digitiser(fx + s5, static_cast<float>(y + s)),
                   apex};
  const size_t n = star.m_points.size();
  // These lists run parallel to m_points, one entry per point, so a change to the points must keep
  // their lengths equal.
  star.pressures.assign(n, 0);
  star.angles.assign(n, kelvoPoint{0, 0});
  star.flagDraw.assign(n, true);
  return star;
}

// ---- Stroke outlines ------------------------------------------------------------------------

namespace {

// The kind a shadow stroke is drawn as when only its outline is wanted.
int outlineDrawType(int type) {
  if (type == TRAIL_TYPE_BITMAP || type == 25000000) return TRAIL_TYPE_LINK_MIN;
  if (type == 25000002 || is_textboxtrail(type)) return 22000000;
  if (type == 25000003) return 23004006;
  return type;
}

// The shift that brings a geometry stroke sticking out of the image to the
// image origin; (0, 0) when none is needed or none can be worked out.
cv::Point geometryShift(const CIMAGE* image, const TrailContainer& trail) {
  // The corners are inclusive, hence the + 1 below: 10 and 14 give a width of 5. The differences
  // are taken in 64 bits, and the limit 2147483646 keeps dx + 1 within int. A reversed box fails
  // the test, and the points are used instead.
  const int64_t dx = static_cast<int64_t>(trail.rrd.downRightPointX) - trail.rrd.upLeftPointX;
  const int64_t dy = static_cast<int64_t>(trail.rrd.downRightPointY) - trail.rrd.upLeftPointY;
  cv::Rect r;
  if (dx >= 0 && dx <= 2147483646 && dy >= 0 && dy <= 2147483646) {
    r = cv::Rect(trail.rrd.upLeftPointX, trail.rrd.upLeftPointY, static_cast<int>(dx + 1), static_cast<int>(dy + 1));
  } else {
    if (trail.m_points.empty()) return {0, 0};
    r = getPointsRect(trail.m_points);
    // INT_MIN has no positive counterpart in int, so abs must not see it.
    const int m = trail.m_thickness == INT_MIN ? INT_MAX : std::abs(trail.m_thickness);
    if (m >= 100) {
      // The box grows by a hundredth of the thickness on each side: 350 gives q = 3, so x and y
      // drop by 3 and width and height gain 6.
      const int q = m / 100;
      r = cv::Rect(cv::saturate_cast<int>(static_cast<int64_t>(r.x) - q),
                   cv::saturate_cast<int>(static_cast<int64_t>(r.y) - q),
                   cv::saturate_cast<int>(static_cast<int64_t>(r.width) + 2 * q),
                   cv::saturate_cast<int>(static_cast<int64_t>(r.height) + 2 * q));
    }
    if (r.width < 1) return {0, 0};
  }
  if (image->height < 1 || image->width < 1 || r.height < 1) return {0, 0};
  const bool inside = r.x >= 0 && r.y >= 0 && static_cast<int64_t>(r.x) + r.width <= image->width &&
                      static_cast<int64_t>(r.y) + r.height <= image->height;
  // INT_MIN cannot be negated in int, so no shift is given for it. Otherwise both axes move to
  // zero, even one that fitted: a box at (-5, 10) gives (5, -10).
  if (inside || r.x == INT_MIN || r.y == INT_MIN) return {0, 0};
  return {-r.x, -r.y};
}

}  // namespace

// The caller must hold REDRAW_MUTEX, as the shared G_DRAW_PARA is rewritten here. The stroke
// carries a substitute type while it is drawn, so each path has to reach the last line; an early
// return in between would leave the wrong type in the stroke.
void generate_trail_contours_locked(CIMAGE* image, TrailContainer& trail, bool flag, cv::Rect* clip,
                                    int drawVersion, cv::Point offset) {
  const int storedType = trail.m_trailType;
  DRAW_PARA& para = G_DRAW_PARA;
  // Judged on the stored type, before the exchange below.
  para.sparseConDistance = is_geometrytrail(trail) ? 0.0f : 0.2f;
  para.sparseConFlag = false;
  trail.m_trailType = outlineDrawType(storedType);
  // An offset given by the caller is kept; only a zero offset is replaced, and only for geometry
  // strokes with an image.
  if (image != nullptr && offset == cv::Point(0, 0) && is_geometrytrail(trail)) offset = geometryShift(image, trail);
  draw_line_with_write_list(para, image, trail, {}, flag, 1, clip, drawVersion, offset);
  if (offset != cv::Point(0, 0)) {
    // Takes the shift out again, so outline and box are in the stroke's own position: with an
    // offset of (5, -10) a contour point at (0, 0) becomes (-5, 10).
    const cv::Point2f shift(static_cast<float>(offset.x), static_cast<float>(offset.y));
    for (std::vector<cv::Point2f>& contour : trail.m_contoursSrc) {
      for (cv::Point2f& p : contour) p -= shift;
    }
    // Subtracted in 64 bits and clamped, so extreme box corners stop at the int32 limits instead
    // of wrapping.
    auto back = [](int32_t v, int by) { return cv::saturate_cast<int32_t>(static_cast<int64_t>(v) - by); };
    trail.rrd.upLeftPointX = back(trail.rrd.upLeftPointX, offset.x);
    trail.rrd.upLeftPointY = back(trail.rrd.upLeftPointY, offset.y);
    trail.rrd.downRightPointX = back(trail.rrd.downRightPointX, offset.x);
    trail.rrd.downRightPointY = back(trail.rrd.downRightPointY, offset.y);
  }
  trail.m_trailType = storedType;
}

void generate_trail_contours(CIMAGE* image, TrailContainer& trail, bool flag, cv::Rect* clip, int drawVersion,
                             cv::Point offset) {
  // std::mutex is not recursive, so code that already holds REDRAW_MUTEX must call the _locked
  // form.
  std::lock_guard<std::mutex> lock(REDRAW_MUTEX);
  generate_trail_contours_locked(image, trail, flag, clip, drawVersion, offset);
}

// REDRAW_MUTEX must be held here as well. The image exists only for the drawing call and is freed
// afterwards; what remains is the outline and box in the stroke. If no image can be made, the
// stroke stays as it was and only the log tells.
void generate_trail_contours_on_page_locked(TrailContainer& trail, int width, int height) {
  CIMAGE* scratch = kelvoCreateImage(width, height, 1, 255);
  if (scratch == nullptr) {
    LOG(ERROR) << "generate_trail_contours: no scratch image of " << width << " x " << height;
    return;
  }
  generate_trail_contours_locked(scratch, trail, false, nullptr, trail.m_drawVersion, cv::Point(0, 0));
  free_cimage(scratch);
}

void generate_trail_contours_on_page(TrailContainer& trail, int width, int height) {
  std::lock_guard<std::mutex> lock(REDRAW_MUTEX);
  generate_trail_contours_on_page_locked(trail, width, height);
}
