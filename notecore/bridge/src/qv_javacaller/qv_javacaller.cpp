#include "qv_javacaller/qv_javacaller.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "tools/ulog.h"

namespace {

std::mutex g_pathMutex;
std::string g_defaultFontPath = "/system/fonts/Roboto-Regular.ttf";
std::string g_markdownPath = "/sdcard/EXPORT/markdown/test.md";

double nowMs() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0;
}

// Describes and clears a pending Java exception; true when there was one.
bool clearJavaException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
}

bool textUpcallsCached() {
  return g_jni_pennibrix_class != nullptr && g_jni_measuretext_class != nullptr &&
         g_jni_textimage_class != nullptr;
}

// Whether an up-call named `upcall` can run: an environment, the app context
// when it needs one, and the cached text classes; logs the first thing missing.
bool upcallReady(JNIEnv* env, const char* upcall, bool needsContext) {
  if (env == nullptr) {
    LOG(ERROR) << upcall << " env_ nullptr";
    return false;
  }
  if (needsContext && globalAppContext == nullptr) {
    LOG(ERROR) << upcall << " globalAppContext nullptr";
    return false;
  }
  if (!textUpcallsCached()) {
    LOG(ERROR) << upcall << " jni cache invalid";
    return false;
  }
  return true;
}

// Whether the image is one byte per pixel with rows that hold a row: the
// only images the text copies write into.
bool isGrayImage(const CIMAGE* image) {
  return image->depth == 1 && (image->widthStep == 0 || image->widthStep >= image->width);
}

// Whether the image has pixels to draw into and is gray; logs under `upcall`
// when not.
bool drawableImage(const CIMAGE* image, const char* upcall) {
  if (image == nullptr || image->p == nullptr || image->width <= 0 || image->height <= 0) {
    LOG(ERROR) << upcall << ": no image to draw into";
    return false;
  }
  if (!isGrayImage(image)) {
    LOG(ERROR) << upcall << ": not an 8-bit gray image, depth:" << static_cast<int>(image->depth)
               << " widthStep:" << image->widthStep;
    return false;
  }
  return true;
}

// a + b and a * b held to the int range: a bound past the limit stays past it.
int saturatedSum(int a, int b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

int saturatedProduct(int a, int b) {
  const int64_t product = static_cast<int64_t>(a) * b;
  return static_cast<int>(std::clamp<int64_t>(product, INT32_MIN, INT32_MAX));
}

// Releases the local references in the order given.
void freeLocalRefs(JNIEnv* env, std::initializer_list<jobject> refs) {
  for (jobject ref : refs) freeRef(env, ref, false);
}

// A new Java float array of the values; null (exception cleared) on failure.
jfloatArray floatArray(JNIEnv* env, std::initializer_list<float> values) {
  jfloatArray array = env->NewFloatArray(static_cast<jsize>(values.size()));
  if (array == nullptr) {
    clearJavaException(env);
    return nullptr;
  }
  std::vector<jfloat> data(values.begin(), values.end());
  env->SetFloatArrayRegion(array, 0, static_cast<jsize>(data.size()), data.data());
  return array;
}

// The rectangle as a Java float array {x, y, width, height}.
jfloatArray rectArray(JNIEnv* env, const cv::Rect& rect) {
  return floatArray(env, {static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
                          static_cast<float>(rect.height)});
}

// The point as a Java float array {x, y}.
jfloatArray pointArray(JNIEnv* env, cv::Point point) {
  return floatArray(env, {static_cast<float>(point.x), static_cast<float>(point.y)});
}

// Whether a bitmap handed back by Java is what the caller asked for, checked
// before a single pixel is read: size, format and a row stride that holds a row.
bool bitmapIsAsExpected(const AndroidBitmapInfo& info, uint32_t width, uint32_t height, uint32_t format,
                        uint32_t bytesPerPixel, bool packedRows, const char* upcall) {
  const uint64_t rowBytes = static_cast<uint64_t>(width) * bytesPerPixel;
  const bool strideOk = packedRows ? info.stride == rowBytes : info.stride >= rowBytes;
  if (info.width == width && info.height == height && info.format == format && strideOk) return true;
  LOG(ERROR) << upcall << " returned an unexpected bitmap: " << info.width << "x" << info.height
             << " format:" << info.format << " stride:" << info.stride << ", expected " << width << "x" << height
             << " format:" << format;
  return false;
}

// Reads the size fields of a MeasureText into the result.
void measuredSize(JNIEnv* env, jobject measured, QvMeasureResult& result) {
  result.width = env->GetIntField(measured, g_jni_measuretext_field_textwidth);
  result.height = env->GetIntField(measured, g_jni_measuretext_field_textheight);
}

// Reads the box fields of a TextImage.
void textImageBox(JNIEnv* env, jobject textImage, int& left, int& top, int& right, int& bottom) {
  left = env->GetIntField(textImage, g_jni_textimage_field_left);
  top = env->GetIntField(textImage, g_jni_textimage_field_top);
  right = env->GetIntField(textImage, g_jni_textimage_field_right);
  bottom = env->GetIntField(textImage, g_jni_textimage_field_bottom);
}

// The bitmap of the TextImage an up-call returned, its box read into the
// arguments; null (logged) when the call threw or returned no image or bitmap.
jobject textImageBitmap(JNIEnv* env, bool thrown, jobject textImage, const char* failure, int& left, int& top,
                        int& right, int& bottom) {
  if (thrown || textImage == nullptr) {
    LOG(ERROR) << failure;
    return nullptr;
  }
  jobject bitmap = env->GetObjectField(textImage, g_jni_textimage_field_bitmap);
  if (bitmap == nullptr) {
    LOG(ERROR) << "bitmap nullptr";
    return nullptr;
  }
  textImageBox(env, textImage, left, top, right, bottom);
  return bitmap;
}

// Converts an RGBA text bitmap of (right - left) x (bottom - top) pixels to
// gray and lays it into the image over [x0, x1) x [y0, y1).
void copyRgbaTextImage(JNIEnv* env, jobject bitmap, int left, int top, int right, int bottom, int x0, int y0, int x1,
                       int y1, CIMAGE* image, const char* upcall) {
  BITMAP_PARSER parser(env, bitmap);
  if (!parser.process()) {
    LOG(ERROR) << "bitmap_parser process failed";
    return;
  }
  const int64_t width = static_cast<int64_t>(right) - left, height = static_cast<int64_t>(bottom) - top;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
    LOG(ERROR) << upcall << " returned an empty or inverted box: " << left << "," << top << "," << right << ","
               << bottom;
    return;
  }
  if (!bitmapIsAsExpected(parser.info, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                          ANDROID_BITMAP_FORMAT_RGBA_8888, 4, false, upcall)) {
    return;
  }
  cv::Mat rgba(static_cast<int>(height), static_cast<int>(width), CV_8UC4, parser.pixels, parser.info.stride);
  cv::Mat gray;
  const double start = nowMs();
  mat_to_graymat(rgba, gray);
  LOG(INFO) << "mat_to_graymat cost time:" << nowMs() - start;
  if (!copy_textbox_pointer_to_cimage(gray, x0, y0, x1, y1, image, 255)) {
    LOG(ERROR) << "copy_textbox_pointer_to_cimage error";
  }
}

}  // namespace

// ---- QvjavaCaller ---------------------------------------------------------------

QvjavaCaller::QvjavaCaller() : jvm_(jvm) {
  if (jvm_ == nullptr) {
    LOG(ERROR) << "QvjavaCaller: no Java VM";
    return;
  }
  if (jvm_->GetEnv(reinterpret_cast<void**>(&env_), JNI_VERSION_1_6) == JNI_OK && env_ != nullptr) return;
  env_ = nullptr;
  LOG(INFO) << "Thread is not attached, attaching now...";
  const jint result = jvm_->AttachCurrentThread(reinterpret_cast<void**>(&env_), nullptr);
  if (result == JNI_OK && env_ != nullptr) {
    attached_ = true;
  } else {
    LOG(ERROR) << "Thread attach failed with result: " << result;
    env_ = nullptr;
  }
}

QvjavaCaller::~QvjavaCaller() {
  if (!attached_) return;
  JNIEnv* current = nullptr;
  if (jvm_->GetEnv(reinterpret_cast<void**>(&current), JNI_VERSION_1_6) == JNI_OK) {
    LOG(INFO) << "Thread is attached, deattaching now...";
    jvm_->DetachCurrentThread();
  }
  attached_ = false;
  env_ = nullptr;
}

void QvjavaCaller::setDefaultFontPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  g_defaultFontPath = path;
}

std::string QvjavaCaller::defaultFontPath() {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  return g_defaultFontPath;
}

std::string QvjavaCaller::resolveFontPath(const std::string& path) {
  struct stat st;
  if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  return defaultFontPath();
}

void QvjavaCaller::setMarkdownPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  g_markdownPath = path;
}

std::string QvjavaCaller::markdownPath() {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  return g_markdownPath;
}

QvMeasureResult QvjavaCaller::measureTextByAndroid(std::string text, std::string font_path, float font_size,
                                                   int value, bool flag1, bool flag2, bool flag3) {
  QvMeasureResult result;
  if (text.empty()) {
    LOG(ERROR) << "sDrawText empty";
    return result;
  }
  if (!upcallReady(env_, "measureTextByAndroid", false)) return result;
  std::lock_guard<std::mutex> lock(TEXT_MEASURE_MUTEX);
  jstring jfont = str2jstring(env_, font_path);
  jstring jtext = jfont != nullptr ? str2jstring(env_, text) : nullptr;
  jobject measured = nullptr;
  if (jtext != nullptr) {
    measured = env_->CallStaticObjectMethod(g_jni_pennibrix_class, g_jni_pennibrix_method_measuretext, jtext, jfont,
                                            static_cast<jfloat>(font_size), flag1 ? 1 : 0, flag2 ? 1 : 0,
                                            flag3 ? 1 : 0, static_cast<jint>(value));
  }
  const bool thrown = clearJavaException(env_);
  if (thrown || measured == nullptr) {
    LOG(ERROR) << "measureTextByAndroid failed, measureTextObj null";
  } else {
    measuredSize(env_, measured, result);
  }
  freeLocalRefs(env_, {jfont, jtext, measured});
  return result;
}

QvMeasureResult QvjavaCaller::getTextBoxDimensions(int text_type, std::string text, std::string font_path,
                                                   int text_color, int text_typeface, float font_size,
                                                   float letter_spacing, float line_spacing_extra,
                                                   float line_spacing_multiplier, int text_italics, int text_align,
                                                   int width, int text_anti_alias, int text_bold,
                                                   int text_frame_width_type, int text_frame_width) {
  QvMeasureResult result;
  if (text.empty()) {
    LOG(ERROR) << "text empty";
    return result;
  }
  if (!upcallReady(env_, "getTextBoxDimensions", true)) return result;
  std::lock_guard<std::mutex> lock(TEXT_MEASURE_MUTEX);
  const std::string font = resolveFontPath(font_path);
  if (font != font_path) LOG(WARNING) << "specify font file not exists, use TEXT_TRAIL_DEFAULT_FONT_PATH instead";
  jstring jtext = str2jstring(env_, text);
  jstring jfont = jtext != nullptr ? str2jstring(env_, font) : nullptr;
  jobject measured = nullptr;
  if (jfont != nullptr) {
    measured = env_->CallStaticObjectMethod(
        g_jni_pennibrix_class, g_jni_pennibrix_method_gettextboxdimensions, globalAppContext,
        static_cast<jint>(text_type), jtext, jfont, static_cast<jint>(text_color), static_cast<jint>(text_typeface),
        static_cast<jfloat>(font_size), static_cast<jfloat>(letter_spacing), static_cast<jfloat>(line_spacing_extra),
        static_cast<jfloat>(line_spacing_multiplier), static_cast<jint>(text_italics), static_cast<jint>(text_align),
        static_cast<jint>(width), static_cast<jint>(text_anti_alias), static_cast<jint>(text_bold),
        static_cast<jint>(text_frame_width_type), static_cast<jint>(text_frame_width));
  }
  const bool thrown = clearJavaException(env_);
  if (thrown || measured == nullptr) {
    LOG(ERROR) << "getTextBoxDimensions failed, measure_text null";
  } else {
    measuredSize(env_, measured, result);
    result.line_height = env_->GetIntField(measured, g_jni_measuretext_field_text_line_height);
  }
  freeLocalRefs(env_, {jtext, jfont, measured});
  return result;
}

void QvjavaCaller::drawTextOnCimageByAndroid(CIMAGE* image, TrailContainer& trail, cv::Point offset) {
  if (!is_text_linktrail(trail)) {
    LOG(WARNING) << "not text link trail";
    return;
  }
  SHADOW_INFO shadow;
  if (!parse_trail_shadowinfo(trail, shadow)) {
    LOG(ERROR) << "parse_trail_shadowinfo error";
    return;
  }
  QvTextLinkDrawing link;
  link.show_text = shadow.show_text;
  link.rect = shadow.rect;
  link.font_path = shadow.font_path;
  link.font_size = shadow.font_size;
  link.anti_alias = shadow.anti;
  link.bold = shadow.bold;
  link.italic = shadow.italic;
  drawTextLinkOnCimage(image, link, offset);
}

void QvjavaCaller::drawTextBoxOnCimageByAndroid(CIMAGE* image, TrailContainer& trail, cv::Point offset) {
  if (!is_textboxtrail(trail)) return;
  TextboxInfo info;
  if (!parse_trail_textboxinfo(trail, info)) {
    LOG(ERROR) << "parse_trail_textboxinfo error";
    return;
  }
  QvTextBoxDrawing box;
  box.text_type = info.text_type;
  box.font_path = info.font_path;
  box.full_text = info.full_text;
  box.rect = info.text_rect;
  box.font_size = info.font_size;
  box.text_color = info.text_color;
  box.text_typeface = info.text_typeface;
  box.letter_spacing = info.letter_spacing;
  box.line_spacing_extra = info.line_spacing_extra;
  box.line_spacing_multiplier = info.line_spacing_multiplier;
  box.text_align = info.text_align;
  box.text_anti_alias = info.text_anti_alias;
  box.text_bold = info.text_bold;
  box.text_shadow_layer = info.text_shadow_layer;
  box.text_vertical = info.text_vertical;
  box.text_italics = info.text_italics;
  box.text_frame_width_type = info.text_frame_width_type;
  box.text_frame_width = info.text_frame_width;
  box.text_frame_style = info.text_frame_style;
  box.text_frame_stroke_color = info.text_frame_stroke_color;
  box.text_frame_fill_color = info.text_frame_fill_color;
  drawTextBoxOnCimage(image, box, offset);
}

void QvjavaCaller::drawTextLinkOnCimage(CIMAGE* image, const QvTextLinkDrawing& link, cv::Point offset) {
  if (env_ == nullptr || !textUpcallsCached()) return;
  if (!drawableImage(image, "drawTextOnCimageByAndroid")) return;
  const int drawTimes = get_draw_times(image);
  jfloatArray rect = rectArray(env_, link.rect);
  jfloatArray shift = rect != nullptr ? pointArray(env_, offset) : nullptr;
  jstring text = shift != nullptr ? str2jstring(env_, link.show_text) : nullptr;
  jstring font = text != nullptr ? str2jstring(env_, link.font_path) : nullptr;
  jobject textImage = nullptr;
  if (font != nullptr) {
    textImage = env_->CallStaticObjectMethod(g_jni_pennibrix_class, g_jni_pennibrix_method_drawtextonbitmap,
                                             static_cast<jint>(image->width), static_cast<jint>(image->height), text,
                                             rect, shift, font, static_cast<jfloat>(link.font_size),
                                             static_cast<jint>(link.anti_alias), static_cast<jint>(link.bold),
                                             static_cast<jint>(link.italic), static_cast<jint>(drawTimes));
  }
  const bool thrown = clearJavaException(env_);
  jobject bitmap = nullptr;
  if (!thrown && textImage != nullptr) {
    bitmap = env_->GetObjectField(textImage, g_jni_textimage_field_bitmap);
    int left = 0, top = 0, right = 0, bottom = 0;
    textImageBox(env_, textImage, left, top, right, bottom);
    BITMAP_PARSER parser(env_, bitmap);
    if (bitmap == nullptr) {
      LOG(ERROR) << "bitmap nullptr";
    } else if (!parser.process()) {
      LOG(ERROR) << "bitmap_parser process failed";
    } else if (bitmapIsAsExpected(parser.info, static_cast<uint32_t>(image->width),
                                  static_cast<uint32_t>(image->height), ANDROID_BITMAP_FORMAT_A_8, 1, true,
                                  "drawTextOnBitmap")) {
      if (!copy_textpointer_to_cimage(static_cast<unsigned char*>(parser.pixels), image->width, image->height, left,
                                      top, right, bottom, image, 255)) {
        LOG(ERROR) << "copy_textpointer_to_cimage error";
      }
    }
  } else {
    LOG(ERROR) << "drawTextOnCimageByAndroid drawtextonbitmap failed";
  }
  freeLocalRefs(env_, {bitmap, textImage, text, font, rect, shift});
}

void QvjavaCaller::drawTextBoxOnCimage(CIMAGE* image, const QvTextBoxDrawing& box, cv::Point offset) {
  if (box.text_type > 4) {
    LOG(ERROR) << "unsupport text_type:" << box.text_type;
    return;
  }
  if (!upcallReady(env_, "drawTextBoxOnCimageByAndroid", true)) return;
  if (!drawableImage(image, "drawTextBoxOnCimageByAndroid")) return;
  const int drawTimes = get_draw_times(image);
  std::lock_guard<std::mutex> lock(TEXT_MEASURE_MUTEX);
  jfloatArray rect = rectArray(env_, box.rect);
  jfloatArray shift = rect != nullptr ? pointArray(env_, offset) : nullptr;
  jstring text = shift != nullptr ? str2jstring(env_, box.full_text) : nullptr;
  const std::string fontPath = resolveFontPath(box.font_path);
  if (fontPath != box.font_path) {
    LOG(WARNING) << "specify font file not exists:" << box.font_path << " use TEXT_TRAIL_DEFAULT_FONT_PATH instead:"
                 << fontPath;
  }
  jstring font = text != nullptr ? str2jstring(env_, fontPath) : nullptr;
  jobject textImage = nullptr;
  if (font != nullptr) {
    const double start = nowMs();
    textImage = env_->CallStaticObjectMethod(
        g_jni_pennibrix_class, g_jni_pennibrix_method_drawtextboxonbitmap, globalAppContext,
        static_cast<jint>(box.text_type), font, static_cast<jint>(image->width), static_cast<jint>(image->height),
        text, rect, shift, static_cast<jfloat>(box.font_size), static_cast<jint>(box.text_color),
        static_cast<jint>(box.text_typeface), static_cast<jfloat>(box.letter_spacing),
        static_cast<jfloat>(box.line_spacing_extra), static_cast<jfloat>(box.line_spacing_multiplier),
        static_cast<jint>(box.text_align), static_cast<jint>(box.text_anti_alias), static_cast<jint>(box.text_bold),
        static_cast<jint>(box.text_shadow_layer), static_cast<jint>(box.text_vertical),
        static_cast<jint>(box.text_italics), static_cast<jint>(box.text_frame_width_type),
        static_cast<jint>(saturatedProduct(box.text_frame_width, drawTimes)), static_cast<jint>(box.text_frame_style),
        static_cast<jint>(box.text_frame_stroke_color), static_cast<jint>(box.text_frame_fill_color));
    LOG(INFO) << "drawtextboxonbitmap cost time:" << nowMs() - start;
  }
  const bool thrown = clearJavaException(env_);
  int left = 0, top = 0, right = 0, bottom = 0;
  jobject bitmap = textImageBitmap(env_, thrown, textImage, "drawTextBoxOnCimageByAndroid drawtextboxonbitmap failed",
                                   left, top, right, bottom);
  if (bitmap != nullptr) {
    copyRgbaTextImage(env_, bitmap, left, top, right, bottom, left, top, right, bottom, image, "drawTextBoxOnBitmap");
  }
  freeLocalRefs(env_, {bitmap, textImage, text, font, rect, shift});
}

void QvjavaCaller::draw_textbox_markdown_on_cimage_by_android(CIMAGE* image, TrailContainer& /*trail*/,
                                                              cv::Point offset) {
  if (globalAppContext == nullptr) {
    LOG(ERROR) << "Failed to get context from Activity";
    return;
  }
  if (env_ == nullptr || !textUpcallsCached()) {
    LOG(ERROR) << "draw_textbox_markdown_on_cimage_by_android env_ nullptr";
    return;
  }
  if (!drawableImage(image, "draw_textbox_markdown_on_cimage_by_android")) return;
  const std::string path = markdownPath();
  std::string markdown;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    LOG(ERROR) << "Failed to open file: " << path;
    LOG(ERROR) << "Failed to read markdown from file";
    return;
  }
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) markdown.append(buffer, n);
  std::fclose(file);

  jstring text = utf8_to_jstring(env_, markdown);
  jobject textImage = nullptr;
  if (text != nullptr) {
    textImage = env_->CallStaticObjectMethod(g_jni_pennibrix_class, g_jni_pennibrix_method_drawmarkdownonbitmap,
                                             globalAppContext, static_cast<jint>(image->width),
                                             static_cast<jint>(image->height), text, 0, 0);
  }
  const bool thrown = clearJavaException(env_);
  int left = 0, top = 0, right = 0, bottom = 0;
  jobject bitmap = textImageBitmap(env_, thrown, textImage,
                                   "draw_textbox_markdown_on_cimage_by_android drawmarkdownonbitmap failed", left, top,
                                   right, bottom);
  if (bitmap != nullptr) {
    copyRgbaTextImage(env_, bitmap, left, top, right, bottom, offset.x, offset.y, saturatedSum(right, offset.x),
                      saturatedSum(bottom, offset.y), image, "drawMarkdownOnBitmap");
  }
  freeLocalRefs(env_, {bitmap, textImage, text});
}

// ---- BITMAP_PARSER ----------------------------------------------------------------

BITMAP_PARSER::BITMAP_PARSER(JNIEnv* env_in, jobject bitmap_in) : env(env_in), bitmap(bitmap_in) {
  if (bitmap == nullptr) LOG(ERROR) << "BITMAP_PARSER received a null bitmap!";
}

BITMAP_PARSER::~BITMAP_PARSER() { unlock(); }

bool BITMAP_PARSER::process() {
  if (bitmap == nullptr || env == nullptr) {
    LOG(ERROR) << "bitmap is null!";
    return false;
  }
  if (AndroidBitmap_getInfo(env, bitmap, &info) != ANDROID_BITMAP_RESULT_SUCCESS) {
    LOG(ERROR) << "AndroidBitmap_getInfo 失败";
    return false;
  }
  if (AndroidBitmap_lockPixels(env, bitmap, &pixels) != ANDROID_BITMAP_RESULT_SUCCESS) {
    LOG(ERROR) << "AndroidBitmap_lockPixels 失败";
    pixels = nullptr;
    return false;
  }
  locked = true;
  return true;
}

void BITMAP_PARSER::unlock() {
  if (!locked) return;
  AndroidBitmap_unlockPixels(env, bitmap);
  locked = false;
  pixels = nullptr;
}
