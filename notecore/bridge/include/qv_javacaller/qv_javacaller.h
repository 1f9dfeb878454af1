// The engine's way into Java: QvjavaCaller gives the calling thread a JNIEnv
// (attaching a thread the VM does not know for the object's lifetime) and
// makes the text up-calls, static methods of PenniBrixNote that measure and
// draw text with the platform's text engine. BITMAP_PARSER holds the pixel
// lock of one Java bitmap for a scope.
#pragma once

#include <android/bitmap.h>
#include <jni.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"

// Sizes reported by a measuring up-call; all 0 when measuring fails.
// A measured text, as the Java MeasureText object's "textWidth" and
// "textHeight".
struct QvCommon;

// Largest estimated payload of one erased stroke that is reported to the
// handwriting client.
constexpr int MAX_BINDER_BUFFER_LEN = 1003520;
// Largest number of points one reply of the handwriting client may carry,
// and of write-disable areas in a stroke's trailer; larger counts are refused
// before anything is reserved.
constexpr int MAX_BINDER_REPLY_POINTS = 1000000;
constexpr int MAX_BINDER_REPLY_AREAS = 4096;

struct MeasureText {
  int32_t width = 0;
  int32_t height = 0;
};

struct QvMeasureResult {
  int32_t width = 0;
  int32_t height = 0;
  int32_t line_height = 0;
};

// A text link's attributes as the drawing up-call takes them.
struct QvTextLinkDrawing {
  std::string show_text;
  cv::Rect rect;  // the link's rectangle in image pixels
  std::string font_path;
  float font_size = 0.0f;
  int anti_alias = 0;
  int bold = 0;
  int italic = 0;
};

// A text box's attributes as the drawing up-call takes them (the text fields
// of JniOperateTrails, beside font size, font path, full text and rectangle).
struct QvTextBoxDrawing {
  int text_type = 0;  // 0..4 are drawn
  std::string font_path;
  std::string full_text;
  cv::Rect rect;  // the box in image pixels
  float font_size = 0.0f;
  int text_color = 0;
  int text_typeface = 0;
  float letter_spacing = 0.0f;
  float line_spacing_extra = 0.0f;
  float line_spacing_multiplier = 1.0f;
  int text_align = 0;
  int text_anti_alias = 0;
  int text_bold = 0;
  int text_shadow_layer = 0;
  int text_vertical = 0;
  int text_italics = 0;
  int text_frame_width_type = 0;
  int text_frame_width = 0;
  int text_frame_style = 0;
  int text_frame_stroke_color = 0;
  int text_frame_fill_color = 0;
};

class QvjavaCaller {
 public:
  QvjavaCaller();
  ~QvjavaCaller();
  QvjavaCaller(const QvjavaCaller&) = delete;
  QvjavaCaller& operator=(const QvjavaCaller&) = delete;

  // True when this object attached the thread and detaches it when it goes.
  bool isAttached() const { return attached_; }
  JNIEnv* getEnv() const { return env_; }

  // The text up-calls below hand Java the font path through
  // fontPathForJava: a font outside the fonts folder, a missing one or one
  // that is no regular file is replaced by the default font.
  //
  // Width and height of a title or link text (line height 0). Callers pass
  // 0, true, true, false for the int and the three flags.
  QvMeasureResult measureTextByAndroid(std::string text, std::string font_path, float font_size, int value,
                                       bool flag1, bool flag2, bool flag3);
  // Width, height and line height of a text box's text laid out at the box width.
  QvMeasureResult getTextBoxDimensions(int text_type, std::string text, std::string font_path, int text_color,
                                       int text_typeface, float font_size, float letter_spacing,
                                       float line_spacing_extra, float line_spacing_multiplier, int text_italics,
                                       int text_align, int width, int text_anti_alias, int text_bold,
                                       int text_frame_width_type, int text_frame_width);
  // Draws the text of a text-link stroke (its SHADOW_INFO) into the image;
  // other strokes are refused with a warning.
  void drawTextOnCimageByAndroid(CIMAGE* image, TrailContainer& trail, cv::Point offset);
  // Draws a text-box stroke (its TextboxInfo) into the image; other strokes
  // are left alone.
  void drawTextBoxOnCimageByAndroid(CIMAGE* image, TrailContainer& trail, cv::Point offset);
  // Draws a text link's text dark into the 8-bit gray image; `offset` is
  // handed to Java as the drawing offset. The returned coverage bitmap must be
  // ALPHA_8 of exactly the image's size, else nothing is drawn.
  void drawTextLinkOnCimage(CIMAGE* image, const QvTextLinkDrawing& link, cv::Point offset);
  // Draws a text box into the 8-bit gray image (white leaves the page as it
  // was); `offset` is handed to Java as the drawing offset. The returned
  // bitmap must be RGBA_8888 of exactly its reported box, else nothing is drawn.
  void drawTextBoxOnCimage(CIMAGE* image, const QvTextBoxDrawing& box, cv::Point offset);
  // Draws the Markdown file (markdownPath()) into the image at `offset`; the
  // stroke is not read.
  void draw_textbox_markdown_on_cimage_by_android(CIMAGE* image, TrailContainer& trail, cv::Point offset);

  // Fetches the stroke being written from the handwriting client
  // (transaction code 4) into `trail`; `left` receives the last count of
  // points the client still had to send (0 when no reply was read). False
  // when a transaction fails, a reply is malformed or the stroke takes more
  // than 40 parts.
  bool askContainerByJava(JNIEnv* env, QvCommon* common, std::string appName, TrailContainer& trail, int& left);
  // Reads one eraser reply (code 16) from `reply`, appending its points to
  // `trail`. `done` is set when the eraser stroke ended or nothing was left;
  // false (done set) when the reply is malformed.
  bool readPartTrailPoints(jclass parcelClass, jobject& reply, TrailContainer& trail, bool& done, int& left);
  // One step of the partial eraser under REDRAW_MUTEX: fetches eraser points
  // (command 0) or goes on with those held (command 1), erases with them in
  // `trails` of layer `layer` and reports the erased strokes to the client.
  bool askDeletedTrailByJava(QvCommon* common, CIMAGE* eraserImage, jstring appName,
                             std::vector<TrailContainer>& trails, TrailContainer& trail, int layer, int command,
                             int& left);

  // The font used when a text names no existing regular file
  // ("/system/fonts/Roboto-Regular.ttf" by default).
  static void setDefaultFontPath(const std::string& path);
  static std::string defaultFontPath();
  // `path` when it names an existing regular file (and holds no NUL), else
  // the default font.
  static std::string resolveFontPath(const std::string& path);
  // The folder that font paths read from note data must lie in before they
  // are handed to Java ("/system/fonts/" by default).
  static void setFontsFolder(const std::string& folder);
  static std::string fontsFolder();
  // The resolved name of `path` (links and ".." resolved) when that is a
  // regular file inside the fonts folder, else the default font; a path
  // holding a NUL gives the default font.
  static std::string fontPathForJava(const std::string& path);
  // The file the Markdown drawing reads ("/sdcard/EXPORT/markdown/test.md" by default).
  static void setMarkdownPath(const std::string& path);
  static std::string markdownPath();

 private:
  JavaVM* jvm_ = nullptr;
  JNIEnv* env_ = nullptr;
  bool attached_ = false;
};

// Scoped pixel lock of a Java bitmap (android/graphics/Bitmap).
class BITMAP_PARSER {
 public:
  BITMAP_PARSER(JNIEnv* env, jobject bitmap);
  ~BITMAP_PARSER();
  BITMAP_PARSER(const BITMAP_PARSER&) = delete;
  BITMAP_PARSER& operator=(const BITMAP_PARSER&) = delete;

  // Reads the bitmap's information and locks its pixels; false (nothing
  // locked) when either fails.
  bool process();
  // Unlocks early; the destructor then has nothing left to do.
  void unlock();

  JNIEnv* env;
  jobject bitmap;
  void* pixels = nullptr;
  bool locked = false;
  AndroidBitmapInfo info{};
};
