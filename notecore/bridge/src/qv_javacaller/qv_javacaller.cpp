#include "qv_javacaller/qv_javacaller.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "draw_line/adjusttrailcontainer.h"
#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace {

std::mutex g_pathMutex;
std::string g_defaultFontPath = "/system/fonts/Roboto-Regular.ttf";
std::string g_markdownPath = "/sdcard/EXPORT/markdown/test.md";
std::string g_fontsFolder = "/system/fonts/";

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
  // A NUL would end the tested name early: such a path names no font.
  if (!path.empty() && path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0 &&
      S_ISREG(st.st_mode)) {
    return path;
  }
  return defaultFontPath();
}

void QvjavaCaller::setFontsFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  g_fontsFolder = folder;
}

std::string QvjavaCaller::fontsFolder() {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  return g_fontsFolder;
}

std::string QvjavaCaller::fontPathForJava(const std::string& path) {
  char resolvedFolder[PATH_MAX];
  char resolvedPath[PATH_MAX];
  struct stat st;
  const std::string folder = fontsFolder();
  // The checked name is the whole path (a NUL would end it early), and Java
  // gets the resolved name that was checked, so that no link on the way can
  // be repointed between the check and Java's open.
  if (!path.empty() && path.find('\0') == std::string::npos && realpath(folder.c_str(), resolvedFolder) != nullptr &&
      realpath(path.c_str(), resolvedPath) != nullptr && stat(resolvedPath, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string inside(resolvedFolder);
    if (inside.empty() || inside.back() != '/') inside += '/';
    const std::string resolved(resolvedPath);
    if (resolved.compare(0, inside.size(), inside) == 0) return resolved;
  }
  LOG(WARNING) << "font path outside the fonts folder, default used:" << path;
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
  jstring jfont = str2jstring(env_, fontPathForJava(font_path));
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
  const std::string font = fontPathForJava(font_path);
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
  jstring font = text != nullptr ? str2jstring(env_, fontPathForJava(link.font_path)) : nullptr;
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
  const std::string fontPath = fontPathForJava(box.font_path);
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
  FILE* file = qv_fopen(path, "rb");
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

// ---- Binder exchanges with the handwriting client ------------------------------

namespace {

constexpr jint kCodeAskTrail = 4;
constexpr jint kCodeEraser = 16;
constexpr int kMaxAskTimes = 40;
constexpr const char* kNameNotSet = "name is not set";

// Clears a pending Java exception with the two information lines.
void clearLoggedException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return;
  LOG(INFO) << "ExceptionCheck";
  env->ExceptionClear();
  LOG(INFO) << "ExceptionClear";
}

// Typed reads from a reply Parcel. Every count is checked against what the
// parcel still holds ("dataAvail") before the caller reserves or loops; a Java
// exception or a refused count marks the reader failed, after which reads give
// zero and touch Java no more.
class ReplyReader {
 public:
  ReplyReader(JNIEnv* env, jclass parcelClass, jobject reply) : env_(env), reply_(reply) {
    readString_ = env->GetMethodID(parcelClass, "readString", "()Ljava/lang/String;");
    readInt_ = env->GetMethodID(parcelClass, "readInt", "()I");
    readLong_ = env->GetMethodID(parcelClass, "readLong", "()J");
    readBoolean_ = env->GetMethodID(parcelClass, "readBoolean", "()Z");
    readFloat_ = env->GetMethodID(parcelClass, "readFloat", "()F");
    dataAvail_ = env->GetMethodID(parcelClass, "dataAvail", "()I");
    if (readString_ == nullptr || readInt_ == nullptr || readLong_ == nullptr || readBoolean_ == nullptr ||
        readFloat_ == nullptr || dataAvail_ == nullptr || reply == nullptr) {
      env->ExceptionClear();
      fail("reply parcel cannot be read");
    }
  }

  bool ok() const { return ok_; }

  void fail(const char* why) {
    if (ok_) LOG(ERROR) << why;
    ok_ = false;
  }

  int readIntValue() {
    if (!ok_) return 0;
    const jint v = env_->CallIntMethod(reply_, readInt_);
    return checked() ? v : 0;
  }
  // Ints read in order into the given fields.
  void readInts(std::initializer_list<int32_t*> fields) {
    for (int32_t* field : fields) *field = readIntValue();
  }
  int64_t readLong() {
    if (!ok_) return 0;
    const jlong v = env_->CallLongMethod(reply_, readLong_);
    return checked() ? v : 0;
  }
  bool readBoolean() {
    if (!ok_) return false;
    const jboolean v = env_->CallBooleanMethod(reply_, readBoolean_);
    return checked() && v == JNI_TRUE;
  }
  float readFloat() {
    if (!ok_) return 0.0f;
    const jfloat v = env_->CallFloatMethod(reply_, readFloat_);
    return checked() ? v : 0.0f;
  }
  // The string's text; a null string fails the reader with `nullError`.
  std::string readString(const char* nullError) {
    if (!ok_) return {};
    auto text = static_cast<jstring>(env_->CallObjectMethod(reply_, readString_));
    if (!checked()) return {};
    if (text == nullptr) {
      fail(nullError);
      return {};
    }
    std::string value = jstring2str(env_, text);
    env_->DeleteLocalRef(text);
    return value;
  }
  // Whether `count` groups of `valuesPerItem` values fit both the cap and the
  // rest of the parcel; fails the reader with `what` when not.
  bool countFits(int count, int cap, int valuesPerItem, const char* what) {
    if (!ok_) return false;
    const jint avail = env_->CallIntMethod(reply_, dataAvail_);
    if (!checked()) return false;
    if (count < 0 || count > cap || static_cast<int64_t>(count) * valuesPerItem > avail) {
      LOG(ERROR) << what << " count out of range:" << count << " cap:" << cap << " available:" << avail;
      ok_ = false;
      return false;
    }
    return true;
  }

 private:
  bool checked() {
    if (!env_->ExceptionCheck()) return true;
    fail("reply read raised a Java exception");
    return false;
  }

  JNIEnv* env_;
  jobject reply_;
  jmethodID readString_ = nullptr;
  jmethodID readInt_ = nullptr;
  jmethodID readLong_ = nullptr;
  jmethodID readBoolean_ = nullptr;
  jmethodID readFloat_ = nullptr;
  jmethodID dataAvail_ = nullptr;
  bool ok_ = true;
};

// A void call on a request parcel; skipped while a Java exception is
// pending, which stays pending for the transaction step to see.
void writeCall(JNIEnv* env, jobject parcel, jmethodID method, ...) {
  if (env->ExceptionCheck()) return;
  va_list args;
  va_start(args, method);
  env->CallVoidMethodV(parcel, method, args);
  va_end(args);
  env->ExceptionCheck();
}

jobject obtainParcel(JNIEnv* env) {
  jobject parcel = env->CallStaticObjectMethod(g_jni_parcel_class, g_jni_parcel_staticmethod_obtain);
  if (env->ExceptionCheck()) return nullptr;
  return parcel;
}

void recycleParcel(JNIEnv* env, jobject parcel) {
  if (parcel == nullptr || env->ExceptionCheck()) return;
  writeCall(env, parcel, g_jni_parcel_method_recycle);
}

// Writes the head every request starts with: the interface token and the
// application name.
void writeRequestHead(JNIEnv* env, jobject request, jstring appName) {
  writeCall(env, request, g_jni_parcel_method_writeinterfacetoken, g_jni_jstring_imyservice);
  writeCall(env, request, g_jni_parcel_method_writestring, appName);
}

void writeEraserRequest(JNIEnv* env, jobject request, jstring appName, int command) {
  writeRequestHead(env, request, appName);
  writeCall(env, request, g_jni_parcel_method_writeint, command);
}

// A synchronous transaction; a Java exception it raised counts as a failure
// and stays pending.
bool transact(JNIEnv* env, jint code, jobject request, jobject reply) {
  if (env->ExceptionCheck()) return false;
  const jboolean done = env->CallBooleanMethod(globalBinder, g_jni_binder_method_transact, code, request, reply, 0);
  return !env->ExceptionCheck() && done == JNI_TRUE;
}

// The payload an erased stroke's outline adds to a request.
int64_t erasedTrailPayload(const TrailContainer& trail) {
  int64_t bytes = 4;
  for (const auto& contour : trail.m_contoursSrc) bytes += 4 + 8 * static_cast<int64_t>(contour.size());
  return bytes + 16 * static_cast<int64_t>(trail.m_hierarchy.size());
}

void writeErasedOutline(JNIEnv* env, jobject request, const TrailContainer& trail) {
  writeCall(env, request, g_jni_parcel_method_writeint, static_cast<jint>(trail.m_contoursSrc.size()));
  for (const auto& contour : trail.m_contoursSrc) {
    writeCall(env, request, g_jni_parcel_method_writeint, static_cast<jint>(contour.size()));
    for (const auto& p : contour) {
      writeCall(env, request, g_jni_parcel_method_writefloat, p.x);
      writeCall(env, request, g_jni_parcel_method_writefloat, p.y);
    }
  }
  writeCall(env, request, g_jni_parcel_method_writeint, static_cast<jint>(trail.m_hierarchy.size()));
  for (const auto& h : trail.m_hierarchy)
    for (int i = 0; i < 4; ++i) writeCall(env, request, g_jni_parcel_method_writeint, h[i]);
}

// Checks a part's point count (`valuesPerPoint` values each) against the
// parcel and the cap, the stroke's whole length against the cap too, and
// reserves room for the part; false (reader failed) when a check fails.
bool reservePart(ReplyReader& in, TrailContainer& trail, int n, int valuesPerPoint, const char* what) {
  if (!in.countFits(n, MAX_BINDER_REPLY_POINTS, valuesPerPoint, what)) return false;
  const int64_t total = static_cast<int64_t>(trail.m_points.size()) + n;
  if (total > MAX_BINDER_REPLY_POINTS) {
    in.fail("stroke too long");
    return false;
  }
  trail.m_points.reserve(total);
  trail.pressures.reserve(total);
  trail.angles.reserve(total);
  return true;
}

void appendEraserPoint(TrailContainer& trail, cv::Point p) {
  trail.m_points.push_back(p);
  trail.pressures.push_back(1000);
  trail.angles.push_back(kelvoPoint{100, 100});
  trail.flagDraw.push_back(true);
}

int mappedPenColor(int color) {
  if (color == -102) return 80;
  if (color == -101) return 48;
  return color;
}

// Reads the trailer of a stroke's last part.
void readStrokeTrailer(ReplyReader& in, TrailContainer& trail, const std::string& appName) {
  const int areas = in.readIntValue();
  if (!in.countFits(areas, MAX_BINDER_REPLY_AREAS, 5, "disable area")) return;
  trail.disableAreaList.clear();
  trail.disableAreaList.reserve(areas);
  for (int i = 0; i < areas; ++i) {
    FlagRect r;
    in.readInts({&r.x, &r.y, &r.width, &r.height, &r.flag});
    r.coorOrigin = 0;
    trail.disableAreaList.push_back(r);
  }
  trail.rrd.predictName = in.readString("predict_name nullptr ,return");
  in.readInts({&trail.rrd.upLeftPointX, &trail.rrd.upLeftPointY, &trail.rrd.keyPointX, &trail.rrd.keyPointY,
               &trail.rrd.downRightPointX, &trail.rrd.downRightPointY, &trail.walcomEmrType, &trail.penType,
               &trail.penColor, &trail.m_thickness, &trail.recMod, &trail.fontWidth, &trail.fontHeight,
               &trail.flagPenUp, &trail.pageNum, &trail.flagSpecial, &trail.preNum});
  trail.penColor = mappedPenColor(trail.penColor);
  std::string writer = in.readString("write_app_name nullptr ,return");
  trail.writeAppName = writer == kNameNotSet ? appName : writer;
  in.readInts({&trail.layer, &trail.maxX, &trail.maxY, &trail.m_emrPointAxis, &trail.m_mupdfChapter,
               &trail.m_mupdfPosition, &trail.m_mupdfOffsetX, &trail.m_mupdfOffsetY, &trail.m_redrawWidth,
               &trail.m_redrawHeight});
  double factor = in.readFloat();
  if (std::abs(factor - 1.0) >= 0.05 && std::abs(factor - 1.3333) >= 0.05) {
    LOG(WARNING) << "m_factorResize value is illegal,force change value:" << factor;
    factor = 1.0;
  }
  trail.m_factorResize = factor;
  trail.m_MarkPenDFillDir.clear();
  for (int i = 0; i < 2; ++i) {
    const float x = in.readFloat();
    const float y = in.readFloat();
    trail.m_MarkPenDFillDir.emplace_back(x, y);
  }
}

}  // namespace

bool QvjavaCaller::askContainerByJava(JNIEnv*, QvCommon*, std::string appName, TrailContainer& trail, int& left) {
  left = 0;
  if (!trail.m_points.empty()) {
    LOG(ERROR) << "trailContainer.m_points.size()>0 clean";
    trail.clean();
  }
  JNIEnv* env = env_;
  if (env == nullptr) {
    LOG(ERROR) << "env_ nullptr ,return ";
    return true;
  }
  clearLoggedException(env);
  getGlobalBinder(env);
  jobject request = nullptr;
  jobject reply = nullptr;
  jstring name = nullptr;
  bool result = true;
  if (globalBinder == nullptr) {
    LOG(ERROR) << "globalBinder nullptr ,return ";
  } else if (g_jni_parcel_class == nullptr || g_jni_binder_class == nullptr) {
    LOG(ERROR) << "parcel class not cached ,return";
    result = false;
  } else {
    request = obtainParcel(env);
    reply = obtainParcel(env);
    name = str2jstring(env, appName);
    result = false;
    if (request != nullptr && reply != nullptr && name != nullptr) {
      int budget = kMaxAskTimes;
      bool finished = false;
      for (;;) {
        if (finished) {
          recycleParcel(env, request);
          recycleParcel(env, reply);
          fiveStarTrail2StandTrail(trail);
          result = true;
          break;
        }
        writeRequestHead(env, request, name);
        if (!transact(env, kCodeAskTrail, request, reply)) {
          LOG(ERROR) << "transact error";
          deleteGlobalBinder(env);
          break;
        }
        ReplyReader in(env, g_jni_parcel_class, reply);
        in.readString("jMsg nullptr ,return");
        const int leftNow = in.readIntValue();
        if (!in.ok()) break;
        left = leftNow;
        if (left == 0) {
          LOG(INFO) << "after transaction,trailToBeSendSize is  0 ,return";
          result = true;
          break;
        }
        const bool last = in.readBoolean();
        const int n = in.readIntValue();
        if (!reservePart(in, trail, n, 7, "point")) break;
        for (int i = 0; i < n; ++i) {
          const int x = in.readIntValue();
          const int y = in.readIntValue();
          const int pressure = in.readIntValue();
          const int tiltX = in.readIntValue();
          const int tiltY = in.readIntValue();
          const int drawn = in.readIntValue();
          const int64_t stamp = in.readLong();
          trail.m_points.emplace_back(x, y);
          trail.pressures.push_back(static_cast<uint16_t>(pressure));
          trail.angles.push_back(kelvoPoint{static_cast<int16_t>(tiltX), static_cast<int16_t>(tiltY)});
          trail.flagDraw.push_back(drawn != 0);
          trail.timestamp.push_back(stamp);
        }
        if (last) {
          readStrokeTrailer(in, trail, appName);
          if (in.ok())
            LOG(INFO) << "leftSize:" << left << " pointSize:" << n << " penColor:" << trail.penColor
                      << " penType:" << trail.penType << " penWidth:" << trail.m_thickness
                      << " pageNum:" << trail.pageNum << " layer:" << trail.layer;
        } else {
          LOG(INFO) << "current  trail part is Send, trailContainer.m_points.size() is " << n
                    << "after transaction,trailToBeSendSize   is " << left;
        }
        if (!in.ok()) break;
        if (budget == 0) {
          LOG(ERROR) << "max ask time is bigger than " << -1;
          break;
        }
        --budget;
        finished = last;
      }
    }
  }
  freeRef(env, request, false);
  freeRef(env, reply, false);
  freeRef(env, name, false);
  clearLoggedException(env);
  return result;
}

bool QvjavaCaller::readPartTrailPoints(jclass parcelClass, jobject& reply, TrailContainer& trail, bool& done,
                                       int& left) {
  done = true;
  left = 0;
  if (env_ == nullptr) return false;
  ReplyReader in(env_, parcelClass, reply);
  in.readString("jMsg nullptr ,return");
  const int leftNow = in.readIntValue();
  if (!in.ok()) return false;
  left = leftNow;
  if (left == 0) {
    LOG(INFO) << "after transaction, trailToBeSendSize is 0";
    return true;
  }
  const bool last = in.readBoolean();
  const int n = in.readIntValue();
  if (!reservePart(in, trail, n, 2, "eraser point")) return false;
  for (int i = 0; i < n; ++i) {
    const int x = in.readIntValue();
    const int y = in.readIntValue();
    appendEraserPoint(trail, cv::Point(x, y));
  }
  if (last) {
    in.readInts({&trail.penType, &trail.penColor, &trail.m_thickness, &trail.maxX, &trail.maxY});
  } else {
    done = false;
    LOG(INFO) << "current trail part is Send, m_points size is " << n << "after transaction,trailToBeSendSize is "
              << left;
  }
  return in.ok();
}

bool QvjavaCaller::askDeletedTrailByJava(QvCommon*, CIMAGE* eraserImage, jstring appName,
                                         std::vector<TrailContainer>& trails, TrailContainer&, int layer, int command,
                                         int& left) {
  std::lock_guard<std::mutex> redraw(REDRAW_MUTEX);
  static TrailContainer eraser;
  left = 0;
  if (trails.empty()) {
    LOG(ERROR) << "trails size 0 return ";
    return false;
  }
  JNIEnv* env = env_;
  if (env == nullptr) {
    LOG(ERROR) << "env_ nullptr ,return ";
    return false;
  }
  getGlobalBinder(env);
  if (globalBinder == nullptr) return true;
  if (g_jni_parcel_class == nullptr || g_jni_binder_class == nullptr) {
    LOG(ERROR) << "parcel class not cached ,return";
    return false;
  }
  bool done = false;
  // Asks for the next eraser part with a command-0 request and appends it to
  // the eraser stroke; false when the transaction or the reply fails.
  auto fetchEraserPart = [&](bool replacePoints, const char* transactError) {
    jobject request = obtainParcel(env);
    jobject reply = obtainParcel(env);
    bool ok = request != nullptr && reply != nullptr;
    if (ok) {
      writeEraserRequest(env, request, appName, 0);
      ok = transact(env, kCodeEraser, request, reply);
      if (!ok) {
        if (transactError != nullptr) LOG(ERROR) << transactError;
        deleteGlobalBinder(env);
      } else {
        recycleParcel(env, request);
        if (replacePoints) eraser.clean();
        ok = readPartTrailPoints(g_jni_parcel_class, reply, eraser, done, left);
        recycleParcel(env, reply);
      }
    }
    freeRef(env, request, false);
    freeRef(env, reply, false);
    return ok;
  };

  if (command == 0) {
    if (!fetchEraserPart(true, "transact error")) return false;
  } else if (command != 1) {
    LOG(ERROR) << "no operateName" << command;
    return true;
  }
  if (eraserImage == nullptr || eraserImage->p == nullptr) {
    LOG(ERROR) << "cimage is nullptr ";
    return true;
  }
  eraser.layer = layer;
  std::vector<TrailContainer> erased;
  const double share = 0.01;
  partRubberEraseTrailsAndSetTrailStatus(eraserImage, trails, eraser, erased, share, false, 1, false);
  if (!eraser.m_points.empty()) {
    const cv::Point keep = eraser.m_points.back();
    eraser.clean();
    appendEraserPoint(eraser, keep);
  }
  LOG(INFO) << "erasedTrails:" << erased.size();
  if (erased.empty()) return fetchEraserPart(false, nullptr);

  for (const TrailContainer& gone : erased) {
    if (gone.m_trailType == TRAIL_TYPE_BITMAP) continue;
    if (erasedTrailPayload(gone) > MAX_BINDER_BUFFER_LEN) {
      LOG(WARNING) << "single erased trail data large than MAX_BINDER_BUFFER_LEN, continue";
      continue;
    }
    jobject request = obtainParcel(env);
    jobject reply = obtainParcel(env);
    bool ok = request != nullptr && reply != nullptr;
    if (ok) {
      writeEraserRequest(env, request, appName, 1);
      writeErasedOutline(env, request, gone);
      ok = transact(env, kCodeEraser, request, reply);
      recycleParcel(env, request);
      if (!ok) {
        LOG(ERROR) << "transact error ";
        deleteGlobalBinder(env);
      } else {
        ok = readPartTrailPoints(g_jni_parcel_class, reply, eraser, done, left);
        recycleParcel(env, reply);
      }
    }
    freeRef(env, request, false);
    freeRef(env, reply, false);
    if (!ok) return false;
  }
  return true;
}
