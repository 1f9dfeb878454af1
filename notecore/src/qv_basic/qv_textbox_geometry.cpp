/*
 * Finds the font size at which a text box fills a rectangle, rescales font sizes between page
 * sizes, snaps drawn points to ink or to an axis, and builds the Java objects for text boxes and
 * geometry. The fitting search knows text only through a measuring callback;
 * adjust_fontsize_to_fit_rect supplies one that asks Java and stores the result in the box. The
 * Java converters clear a pending exception before they return.
 */
#include "qv_basic/qv_textbox_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "native-lib.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_javacaller/qv_javacaller.h"
#include "tools/ulog.h"

namespace {

// One positive dimension is enough; a measurement with none counts as failed.
bool valid(const QvMeasureResult& m) { return m.width > 0 || m.height > 0 || m.line_height > 0; }

// Bisects between lo (fits) and hi (too big) down to `step`; lo and its
// measurement are updated in place.
void bisect(const QvTextMeasurer& measure, float& lo, float hi, QvMeasureResult& lo_measure, int limitHeight,
            float step, const char* failure) {
  // With lo 10, hi 20, step 1 and a true limit of 16.5, the tries are 15 (fits), 17.5 (too big),
  // 16.25 (fits) and 16.875 (too big), which leaves lo at 16.25. A failed measurement ends the
  // search early, with lo and lo_measure still a matching pair.
  while (hi - lo > step) {
    const float mid = (lo + hi) * 0.5f;
    const QvMeasureResult m = measure(mid);
    if (!valid(m)) {
      LOG(ERROR) << failure;
      return;
    }
    if (m.height > limitHeight) {
      hi = mid;
    } else {
      lo = mid;
      lo_measure = m;
    }
  }
}

}  // namespace

// Returns false, with both outputs untouched, when the starting size or the minimum size can't be
// measured. A failure later in the search still returns true with the largest size found to fit so
// far.
bool fit_fontsize_to_rect(const QvTextMeasurer& measure, float font_size, const cv::Rect& limit,
                          float maxTextboxWidth, float minFontSize, float maxFontSize, float step,
                          float& fitted_size, QvMeasureResult& fitted_measure) {
  float s = std::max(font_size, minFontSize);
  s = std::min(s, maxFontSize);
  LOG(INFO) << "font_size:" << s << " limited rect:" << "[" << limit.width << " x " << limit.height << " from ("
            << limit.x << ", " << limit.y << ")]" << " max_textbox_width:" << maxTextboxWidth;
  const QvMeasureResult first = measure(s);
  if (!valid(first)) {
    LOG(ERROR) << "adjust_fontsize_to_fit_rect measure failed, keep font_size:" << s;
    return false;
  }
  // A step of zero would keep the bisection running once lo and hi are neighbouring floats, as
  // their gap never reaches zero.
  if (step <= 0) step = 1;
  const auto tooBig = [&](const QvMeasureResult& m) { return m.height > limit.height; };

  float lo = s;
  QvMeasureResult current = first;
  if (tooBig(first)) {
    const QvMeasureResult atMin = measure(minFontSize);
    if (!valid(atMin)) {
      LOG(ERROR) << "adjust_fontsize_to_fit_rect measure failed at min_font_size";
      return false;
    }
    // The minimum is the answer even when its text is still too tall, so a true result does not
    // promise that the text fits.
    lo = minFontSize;
    current = atMin;
    if (!tooBig(atMin) && s - minFontSize > step) {
      bisect(measure, lo, s, current, limit.height, step, "adjust_fontsize_to_fit_rect measure failed during shrink search");
    }
  } else {
    while (lo < maxFontSize) {
      // Doubling reaches a large size in few measurements: 10, 20, 40 and so on. The lo + step
      // term takes over for small sizes, such as 0.3 to 1.3 with step 1, and moves the search on
      // from zero, which doubling can't.
      const float v = std::min(maxFontSize, std::max(2 * lo, lo + step));
      const QvMeasureResult m = measure(v);
      if (!valid(m)) {
        LOG(ERROR) << "adjust_fontsize_to_fit_rect measure failed during expand search";
        break;
      }
      if (!tooBig(m)) {
        lo = v;
        current = m;
        continue;
      }
      // lo is the last size that fitted and v the first that did not, so the limit lies between
      // them; a gap within one step needs no further search.
      if (v - lo > step) {
        bisect(measure, lo, v, current, limit.height, step, "adjust_fontsize_to_fit_rect measure failed during grow search");
      }
      break;
    }
  }
  fitted_size = lo;
  fitted_measure = current;
  return true;
}

void adjust_fontsize_to_fit_rect(TextboxInfo& box, const cv::Rect& limit, float maxTextboxWidth, float minFontSize,
                                 float maxFontSize, float step) {
  QvjavaCaller caller;
  const std::string font = QvjavaCaller::resolveFontPath(box.font_path);
  if (font != box.font_path) {
    LOG(WARNING) << "specify font file not exists:" << box.font_path << " use TEXT_TRAIL_DEFAULT_FONT_PATH instead";
    // The replaced path stays in the box even if the fit then fails; size, rectangle and line
    // height change only after a successful fit.
    box.font_path = font;
  }
  // The fraction is dropped: 300.9 is measured as 300.
  const int width = static_cast<int>(maxTextboxWidth);
  const QvTextMeasurer measure = [&](float size) {
    return caller.getTextBoxDimensions(box.text_type, box.full_text, box.font_path, box.text_color,
                                       box.text_typeface, size, box.letter_spacing, box.line_spacing_extra,
                                       box.line_spacing_multiplier, box.text_italics, box.text_align, width,
                                       box.text_anti_alias, box.text_bold, box.text_frame_width_type,
                                       box.text_frame_width);
  };
  float size = 0;
  QvMeasureResult m;
  if (!fit_fontsize_to_rect(measure, box.font_size, limit, maxTextboxWidth, minFontSize, maxFontSize, step, size,
                            m)) {
    return;
  }
  box.font_size = size;
  // Only the extent of text_rect follows the measurement; its x and y stay as they were.
  box.text_rect.width = m.width;
  box.text_rect.height = m.height;
  box.line_height = m.line_height;
  LOG(INFO) << "return font_size:" << size << " text rect:" << rect_to_string(box.text_rect)
            << " line height:" << box.line_height;
}

// Scales by the ratio of the two page widths, then by the trimmed share of page A's width. With
// widths 1000 and 1500, size 40 becomes 60; a trimming width of 500 then makes it 30. An all-zero
// trimming rectangle means no trimming, and a zero width for A skips both divisions.
double convert_to_standard_fontsize(double fontSize, int rotationA, int rotationB, int machineTypeA,
                                    int machineTypeB, const cv::Rect& trimming) {
  const int wa = get_cimagesize(rotationA, convert_machine_type(machineTypeA)).width;
  const int wb = get_cimagesize(rotationB, convert_machine_type(machineTypeB)).width;
  double size = fontSize;
  if (wa != wb && wa != 0) size = static_cast<double>(wb) / wa * size;
  if (trimming.x != 0 || trimming.y != 0 || trimming.width != 0 || trimming.height != 0) {
    LOG(INFO) << "need TRIMMING_RECT_CV process";
    if (wa != 0) size = size * trimming.width / wa;
  }
  return size;
}

double resize_fontsize(double fontSize, double factor) { return fontSize * factor; }

void adjust_geometry_points(const std::string& /*geometry_type*/, cv::Mat& image, std::vector<cv::Point>& points,
                            int radius) {
  // Pixels are read below as four bytes each, so an image of another type leaves the points
  // unchanged.
  if (radius < 0 || image.empty() || image.type() != CV_8UC4) return;
  for (cv::Point& point : points) {
    int best = INT_MAX;
    // A point with no ink within the square of the given radius keeps its place.
    cv::Point chosen = point;
    for (int dx = -radius; dx <= radius; ++dx) {
      const int x = point.x + dx;
      if (x < 0 || x >= image.cols) continue;
      for (int dy = -radius; dy <= radius; ++dy) {
        const int y = point.y + dy;
        if (y < 0 || y >= image.rows) continue;
        const uint8_t* px = image.ptr<uint8_t>(y) + 4 * x;
        // Ink is a pixel that is neither pure white nor fully transparent. The three colour bytes
        // are tested alike, so their order does not matter.
        const bool ink = !(px[0] == 255 && px[1] == 255 && px[2] == 255) && px[3] != 0;
        if (!ink) continue;
        const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        if (d < best) {
          chosen = cv::Point(x, y);
          best = static_cast<int>(d);
        }
      }
    }
    point = chosen;
  }
}

// Straightens a nearly horizontal or vertical line by moving its second point; the first stays
// fixed. From (0,0) to (100,5) the slope is 0.05 and the angle about 2.9 degrees, so a threshold
// of 3 moves the end to (100,0).
void adjust_geometry_points_parallel_to_axis(const std::string& geometry_type, std::vector<cv::Point>& points,
                                             double thresholdDegrees) {
  if (points.size() < 2 || geometry_type != "straightLine") return;
  const cv::Point& p0 = points[0];
  cv::Point& p1 = points[1];
  // Infinity stands for a vertical line and avoids an integer division by zero; atan then gives 90
  // degrees for a1, and 1/infinity gives 0 for a2.
  const double slope = p1.x == p0.x ? std::numeric_limits<double>::infinity()
                                    : static_cast<double>(p1.y - p0.y) / (p1.x - p0.x);
  const double a1 = std::fabs(std::atan(slope) * 180.0 / M_PI);
  // Horizontal is tested first and wins if a large threshold would admit both axes.
  if (thresholdDegrees >= a1) {
    p1.y = p0.y;
    return;
  }
  const double a2 = std::fabs(std::atan(1.0 / std::fabs(slope)) * 180.0 / M_PI);
  if (thresholdDegrees >= a2) p1.x = p0.x;
}

jobject convert_textboxinfo_to_java(JNIEnv* env, const TextboxInfo& box) {
  if (env == nullptr || g_jni_textboxinfo_class == nullptr || g_jni_textboxinfo_method_init == nullptr ||
      g_jni_rect_class == nullptr) {
    return nullptr;
  }
  const cv::Rect& r = box.text_rect;
  // The constructor takes two corners, not a size: x 10 with width 30 gives a right edge of 40.
  jobject rect = env->NewObject(g_jni_rect_class, g_jni_rect_method_init, r.x, r.y, r.x + r.width, r.y + r.height);
  // A stored font path reaches Java only from inside the fonts folder (an
  // empty one stays empty).
  const std::string font = box.font_path.empty() ? box.font_path : QvjavaCaller::fontPathForJava(box.font_path);
  // Each object is made only if the one before it exists, so a failure leaves the rest null and
  // the constructor below is skipped. JNI does not allow most calls while an exception is pending.
  jstring fontPath = rect != nullptr && !env->ExceptionCheck() ? utf8_to_jstring(env, font) : nullptr;
  jstring fullText = fontPath != nullptr ? utf8_to_jstring(env, box.full_text) : nullptr;
  jstring digestText = fullText != nullptr ? utf8_to_jstring(env, box.digest_text) : nullptr;
  jobject result = nullptr;
  if (digestText != nullptr) {
    result = env->NewObject(
        g_jni_textboxinfo_class, g_jni_textboxinfo_method_init, static_cast<jfloat>(box.font_size), fontPath,
        fullText, digestText, static_cast<jint>(box.text_type), static_cast<jint>(box.text_color),
        static_cast<jint>(box.text_typeface), static_cast<jfloat>(box.letter_spacing),
        static_cast<jfloat>(box.line_spacing_extra), static_cast<jfloat>(box.line_spacing_multiplier),
        static_cast<jint>(box.text_align), static_cast<jint>(box.text_anti_alias), static_cast<jint>(box.text_bold),
        static_cast<jint>(box.text_shadow_layer), static_cast<jint>(box.text_vertical),
        static_cast<jint>(box.text_italics), static_cast<jint>(box.text_frame_width_type),
        static_cast<jint>(box.text_frame_width), static_cast<jint>(box.text_frame_style),
        static_cast<jint>(box.text_frame_stroke_color), static_cast<jint>(box.text_frame_fill_color),
        static_cast<jint>(box.text_editable), rect, static_cast<jint>(box.line_height), static_cast<jint>(box.layer));
  }
  if (env->ExceptionCheck()) {
    // The description has to be printed before the clear, which discards the exception.
    env->ExceptionDescribe();
    env->ExceptionClear();
    LOG(ERROR) << "convert_textboxinfo_to_java failed";
    freeRef(env, result, false);
  }
  freeRef(env, rect, false);
  freeRef(env, fontPath, false);
  freeRef(env, fullText, false);
  freeRef(env, digestText, false);
  return result;
}

// Builds the point list first, then the centre, then the object. A failure at one stage skips the
// later ones and gives null.
jobject convert_geometryinfo_to_java(JNIEnv* env, const GeometryInfo& info) {
  if (env == nullptr || g_jni_geometryinfo_class == nullptr || g_jni_geometryinfo_method_init == nullptr ||
      g_jni_point_class == nullptr || g_jni_list_class == nullptr) {
    return nullptr;
  }
  jstring name = str2jstring(env, info.geometry_type);
  jobject list = name != nullptr ? generate_empty_jni_list(env) : nullptr;
  bool ok = list != nullptr;
  for (size_t i = 0; ok && i < info.points.size(); ++i) {
    jobject point = env->NewObject(g_jni_point_class, g_jni_point_method_init, info.points[i].x, info.points[i].y);
    if (point != nullptr && !env->ExceptionCheck()) {
      // The boolean returned by add is ignored; only a pending exception counts as failure.
      env->CallBooleanMethod(list, g_jni_list_method_add, point);
    }
    ok = point != nullptr && !env->ExceptionCheck();
    // The list holds the point by now, so its local reference can go. Keeping one for each point
    // could fill the local reference table on a long shape.
    freeRef(env, point, false);
  }
  jobject center = ok ? env->NewObject(g_jni_point_class, g_jni_point_method_init, info.ellipse_center.x,
                                       info.ellipse_center.y)
                      : nullptr;
  jobject result = nullptr;
  if (center != nullptr && !env->ExceptionCheck()) {
    result = env->NewObject(g_jni_geometryinfo_class, g_jni_geometryinfo_method_init,
                            static_cast<jint>(info.pen_type), static_cast<jint>(info.pen_color),
                            static_cast<jint>(info.pen_width), name, list, center,
                            static_cast<jint>(info.ellipse_major_axis_radius),
                            static_cast<jint>(info.ellipse_minor_axis_radius), static_cast<jdouble>(info.ellipse_angle));
  }
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    LOG(ERROR) << "convert_geometryinfo_to_java failed";
    freeRef(env, result, false);
  }
  freeRef(env, name, false);
  freeRef(env, list, false);
  freeRef(env, center, false);
  return result;
}
