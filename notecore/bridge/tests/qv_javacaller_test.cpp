// The up-call helper and the text up-calls against the fixture PenniBrixNote.
#include "qv_javacaller/qv_javacaller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_jni.h"
#include "support/fonts_folder.h"
#include "support/jvm_support.h"
#include "support/test_support.h"

namespace {

// The Java class behind the up-calls, in the slash form FindClass takes. Its static fields serve
// as the test's recorder (upcallCount, lastText, lastInts) and as its controls (upcallMode,
// coverage, bitmapWidthDelta).
constexpr const char* kNote = "com/example/libpennibrix/PenniBrixNote";
constexpr const char* kBitmap = "android/graphics/Bitmap";

// The font of the test text links, inside the test's fonts folder.
std::string g_linkFont;

// Gives a test the main thread's env, a fonts folder and readers for what Java recorded. The
// recorder is static Java state and the JVM lives on between tests, so SetUp has to bring both the
// Java side and the static settings of QvjavaCaller back to a known start.
class QvjavaCallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = jvmtest::mainEnv();
    // The engine is loaded once per process. The flag is set only after the assertion has passed,
    // so a failed load is tried again by the next test instead of being taken as done.
    static bool loaded = false;
    if (!loaded) {
      std::string error;
      ASSERT_TRUE(jvmtest::loadEngine(env_, &error)) << error;
      loaded = true;
    }
    // Several tests leave controls such as upcallMode, coverage or the bitmap config override set
    // when they end, and many compare upcallCount with 0 or 2. Both habits rest on this reset
    // running before the test body.
    jvmtest::callStaticVoid(env_, kNote, "resetUpcalls");
    // The default font is a static setting that outlives a test: one test below points it into its
    // own temporary folder. Without setting it again here, later tests that expect the Roboto path
    // would depend on the order of the tests.
    QvjavaCaller::setDefaultFontPath("/system/fonts/Roboto-Regular.ttf");
    // Stored in a global because the free helpers link() and textLinkTrail() have no access to the
    // fixture's fonts_ member.
    g_linkFont = fonts_.font("link.ttf");
  }
  void TearDown() override {
    // The tests share the main thread, and most JNI calls are not allowed while an exception is
    // pending. An exception left behind is therefore reported in the test that caused it, not in a
    // later one.
    EXPECT_FALSE(env_->ExceptionCheck());
    EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput();
  }

  void setContext() {
    jvmtest::LocalFrame frame(env_);
    jobject context = jvmtest::newWithString(env_, "android/content/Context", "app");
    jclass note = env_->FindClass(kNote);
    // Despite its name this static method takes a Context and returns nothing, as the signature
    // shows. It is the way the context reaches globalAppContext, which the text box and Markdown
    // calls need.
    jmethodID set = env_->GetStaticMethodID(note, "getApplicationContext", "(Landroid/content/Context;)V");
    env_->CallStaticVoidMethod(note, set, context);
    ASSERT_FALSE(env_->ExceptionCheck());
  }

  int upcalls() { return jvmtest::getStaticInt(env_, kNote, "upcallCount"); }
  std::string lastFont() { return jvmtest::getStaticString(env_, kNote, "lastFontPath"); }
  std::string lastText() { return jvmtest::getStaticString(env_, kNote, "lastText"); }

  // Reads the integers Java recorded for the last up-call. Their meaning depends on which up-call
  // ran: measuring leaves four values, a drawn text box sixteen.
  std::vector<int> lastInts() {
    jvmtest::LocalFrame frame(env_);
    auto array = static_cast<jintArray>(jvmtest::getStaticObject(env_, kNote, "lastInts", "[I"));
    std::vector<int> values;
    // No recorded array gives an empty vector, the same answer as an array of length 0. Tests that
    // index the result therefore assert its size first.
    if (array == nullptr) return values;
    values.resize(env_->GetArrayLength(array));
    // The region copy puts the values into the vector's own memory, so they stay valid after the
    // local frame has dropped the reference to the array.
    env_->GetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return values;
  }

  // The field name is a parameter because a text link records two float arrays, lastRect and
  // lastOffset.
  std::vector<float> lastFloats(const char* field) {
    jvmtest::LocalFrame frame(env_);
    auto array = static_cast<jfloatArray>(jvmtest::getStaticObject(env_, kNote, field, "[F"));
    std::vector<float> values;
    if (array == nullptr) return values;
    values.resize(env_->GetArrayLength(array));
    env_->GetFloatArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    return values;
  }

  // Tells how many locks the last bitmap handed to native code still holds. A result of 0 says two
  // things: there was a bitmap, and it was unlocked as often as it was locked.
  int lastBitmapLocks() {
    jvmtest::LocalFrame frame(env_);
    jobject bitmap = jvmtest::getStaticObject(env_, kNote, "lastBitmap", "Landroid/graphics/Bitmap;");
    // The value -1 keeps "Java returned no bitmap" apart from "the bitmap is unlocked", so a test
    // expecting 0 cannot pass when no bitmap was made.
    if (bitmap == nullptr) return -1;
    jclass cls = env_->FindClass(kBitmap);
    jmethodID locks = env_->GetMethodID(cls, "getLockCount", "()I");
    const jint n = env_->CallIntMethod(bitmap, locks);
    EXPECT_FALSE(env_->ExceptionCheck());
    return n;
  }

  // Makes the fixture answer with a bitmap of another pixel format. The name must be that of a
  // constant in the Bitmap.Config enum, for example ALPHA_8, since it is looked up as a static
  // field.
  void setConfigOverride(const char* name) {
    jvmtest::LocalFrame frame(env_);
    jobject config = jvmtest::getStaticObject(env_, "android/graphics/Bitmap$Config", name,
                                              "Landroid/graphics/Bitmap$Config;");
    jvmtest::setStaticObject(env_, kNote, "bitmapConfigOverride", "Landroid/graphics/Bitmap$Config;", config);
  }

  JNIEnv* env_ = nullptr;
  jvmtest::FontsFolder fonts_;
};

// ---- thread attachment ------------------------------------------------------------

TEST_F(QvjavaCallerTest, JavaThreadKeepsItsAttachment) {
  {
    // The inner scope makes the destructor run before GetEnv is asked again. A caller that
    // detached a thread it had not attached itself would show up there as JNI_EDETACHED, and env_
    // would be useless for the tests that follow.
    QvjavaCaller caller;
    EXPECT_FALSE(caller.isAttached());
    EXPECT_EQ(caller.getEnv(), env_);
  }
  JNIEnv* again = nullptr;
  EXPECT_EQ(jvm->GetEnv(reinterpret_cast<void**>(&again), JNI_VERSION_1_6), JNI_OK);
  EXPECT_EQ(again, env_);
}

TEST_F(QvjavaCallerTest, ForeignThreadIsAttachedForTheCallerAndDetachedAfter) {
  // Both results start as JNI_OK, the value the expectations rule out, so they can pass only if
  // the worker really stored its own answers. The results are compared after join(), when the
  // worker no longer writes to them.
  jint before = JNI_OK, after = JNI_OK;
  bool attached = false;
  QvMeasureResult measured;
  std::thread worker([&] {
    JNIEnv* env = nullptr;
    before = jvm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    {
      // The caller lives in a scope of its own so that its destructor has detached the thread
      // before the second GetEnv below.
      QvjavaCaller caller;
      attached = caller.isAttached() && caller.getEnv() != nullptr;
      measured = caller.measureTextByAndroid("four", fonts_.font("a.ttf"), 12.0f, 0, true, true, false);
    }
    after = jvm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
  });
  worker.join();
  EXPECT_EQ(before, JNI_EDETACHED);
  EXPECT_TRUE(attached);
  // The fixture reports 10 pixels for each character and the font size as the height: "four" at
  // 12.0 gives 40 by 12.
  EXPECT_EQ(measured.width, 40);
  EXPECT_EQ(measured.height, 12);
  EXPECT_EQ(after, JNI_EDETACHED);
  // Shows that the up-call ran on the worker itself and was not passed on to the main thread.
  EXPECT_NE(jvmtest::getStaticString(env_, kNote, "lastThreadName"), "main");
}

TEST_F(QvjavaCallerTest, WithoutAVmThereIsNoEnvAndNothingIsMeasured) {
  testsupport::FileLogCapture log;
  JavaVM* saved = jvm;
  // The global stays null only while the caller in the block below lives. That block uses EXPECT
  // and not ASSERT, because a fatal assertion would return before the pointer is put back and
  // leave the following tests without a VM.
  jvm = nullptr;
  QvMeasureResult r;
  {
    QvjavaCaller caller;
    EXPECT_EQ(caller.getEnv(), nullptr);
    EXPECT_FALSE(caller.isAttached());
    r = caller.measureTextByAndroid("abc", "/f.ttf", 10.0f, 0, true, true, false);
  }
  jvm = saved;
  EXPECT_EQ(r.width, 0);
  EXPECT_TRUE(log.contains("measureTextByAndroid env_ nullptr"));
  EXPECT_EQ(upcalls(), 0);
}

// ---- measuring --------------------------------------------------------------------

TEST_F(QvjavaCallerTest, MeasureTextPassesItsArgumentsAndReadsWidthAndHeight) {
  QvjavaCaller caller;
  const std::string font = fonts_.font("title.ttf");
  QvMeasureResult r = caller.measureTextByAndroid("hello", font, 32.4f, 9, true, true, false);
  // Five letters at 10 pixels give 50, and the font size 32.4 comes back as the whole number 32.
  EXPECT_EQ(r.width, 50);
  EXPECT_EQ(r.height, 32);
  EXPECT_EQ(r.line_height, 0);  // the line height of MeasureText is not read here
  EXPECT_EQ(lastText(), "hello");
  EXPECT_EQ(lastFont(), font);
  // The 9 is passed before the three style flags but arrives after them, so the order here is the
  // Java side's order and not that of the C++ call.
  EXPECT_EQ(lastInts(), (std::vector<int>{1, 1, 0, 9}));
}

TEST_F(QvjavaCallerTest, MeasureEmptyTextGivesZerosWithoutCallingJava) {
  testsupport::FileLogCapture log;
  QvjavaCaller caller;
  // The font path names no file made by this test; that does not matter, because the empty text
  // ends the call before Java is asked.
  QvMeasureResult r = caller.measureTextByAndroid("", "/fonts/title.ttf", 20.0f, 0, true, true, false);
  EXPECT_EQ(r.width, 0);
  EXPECT_EQ(r.height, 0);
  EXPECT_EQ(upcalls(), 0);
  EXPECT_TRUE(log.contains("sDrawText empty"));
}

TEST_F(QvjavaCallerTest, MeasureThatThrowsOrAnswersNullGivesZerosAndClearsTheException) {
  testsupport::FileLogCapture log;
  QvjavaCaller caller;
  // Mode 2 makes the up-call throw and mode 1 makes it answer null. Both ways must end in the same
  // zeros and the same log line, which is why that line is counted twice at the end.
  jvmtest::setStaticInt(env_, kNote, "upcallMode", 2);
  QvMeasureResult thrown = caller.measureTextByAndroid("abc", "/f.ttf", 20.0f, 0, true, true, false);
  // Checked before the next JNI call of the test, since an exception still pending here would
  // spoil the mode change that follows.
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(thrown.width, 0);
  EXPECT_EQ(thrown.height, 0);
  jvmtest::setStaticInt(env_, kNote, "upcallMode", 1);
  QvMeasureResult none = caller.measureTextByAndroid("abc", "/f.ttf", 20.0f, 0, true, true, false);
  EXPECT_EQ(none.width, 0);
  // Both calls did reach Java, so the zeros come from handling its failure and not from an early
  // return.
  EXPECT_EQ(upcalls(), 2);
  EXPECT_EQ(log.count("measureTextByAndroid failed, measureTextObj null"), 2);
}

TEST_F(QvjavaCallerTest, TextBoxDimensionsReadAllThreeSizes) {
  setContext();
  const std::string font = fonts_.font("box.ttf");
  QvjavaCaller caller;
  QvMeasureResult r = caller.getTextBoxDimensions(1, "abc", font, 0xFF0000, 2, 30.0f, 0.1f, 2.0f, 1.5f, 0, 1, 400,
                                                  1, 0, 1, 3);
  EXPECT_EQ(r.width, 400);
  EXPECT_EQ(r.height, 60);
  EXPECT_EQ(r.line_height, 20);
  EXPECT_EQ(lastFont(), font);  // a regular file in the fonts folder is passed as it is
  // The ten integer arguments in the order of the call. The four floats 30.0, 0.1, 2.0 and 1.5,
  // the text and the font path are left out of this array.
  EXPECT_EQ(lastInts(), (std::vector<int>{1, 0xFF0000, 2, 0, 1, 400, 1, 0, 1, 3}));
  jvmtest::LocalFrame frame(env_);
  jobject context = jvmtest::getStaticObject(env_, kNote, "lastContext", "Landroid/content/Context;");
  // Two JNI references to one object may have different values, so the pointers cannot be compared
  // with ==; IsSameObject compares the objects behind them.
  EXPECT_TRUE(env_->IsSameObject(context, globalAppContext));
}

TEST_F(QvjavaCallerTest, TextBoxFontThatIsNoRegularFileFallsBackToTheDefault) {
  setContext();
  testsupport::TempDir dir;
  testsupport::FileLogCapture log;
  QvjavaCaller caller;
  caller.getTextBoxDimensions(0, "abc", fonts_.path() + "/missing.ttf", 0, 0, 30.0f, 0, 0, 1, 0, 0, 100, 1, 0, 0, 0);
  EXPECT_EQ(lastFont(), "/system/fonts/Roboto-Regular.ttf");
  EXPECT_TRUE(log.contains("specify font file not exists, use TEXT_TRAIL_DEFAULT_FONT_PATH instead"));
  // A folder is no font either; the default is settable.
  QvjavaCaller::setDefaultFontPath(dir.file("fallback.ttf"));
  const std::string folder = fonts_.path() + "/folder.ttf";
  // The folder's name ends in .ttf like a font's, so only a look at the kind of file can turn it
  // down.
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  caller.getTextBoxDimensions(0, "abc", folder, 0, 0, 30.0f, 0, 0, 1, 0, 0, 100, 1, 0, 0, 0);
  // No file was created at this default path, yet Java is expected to get it: the default is
  // handed on without the test of existence that a given font has to pass.
  EXPECT_EQ(lastFont(), dir.file("fallback.ttf"));
}

TEST_F(QvjavaCallerTest, TextBoxDimensionsWithoutContextOrTextAskNothing) {
  testsupport::FileLogCapture log;
  jobject saved = globalAppContext;
  // The context is global, so it is taken away for one call only and put back before the
  // expectations. The call in between must not be followed by a fatal assertion ahead of the
  // restore.
  globalAppContext = nullptr;
  QvjavaCaller caller;
  QvMeasureResult r = caller.getTextBoxDimensions(0, "abc", "/f.ttf", 0, 0, 30.0f, 0, 0, 1, 0, 0, 100, 1, 0, 0, 0);
  globalAppContext = saved;
  EXPECT_EQ(r.width, 0);
  EXPECT_TRUE(log.contains("getTextBoxDimensions globalAppContext nullptr"));
  // With a context present again, the empty text is the only thing left that can stop the second
  // call.
  setContext();
  r = caller.getTextBoxDimensions(0, "", "/f.ttf", 0, 0, 30.0f, 0, 0, 1, 0, 0, 100, 1, 0, 0, 0);
  EXPECT_EQ(r.height, 0);
  EXPECT_TRUE(log.contains("text empty"));
  EXPECT_EQ(upcalls(), 0);
}

// ---- drawing a text link ----------------------------------------------------------------

struct ImageHolder {
  // Owns a one-channel image that starts out white. With 255 in all pixels, countNot(255) counts
  // exactly what a drawing call changed, and 0 means that nothing was drawn. The destructor frees
  // the image, so a holder must not be copied.
  ImageHolder(int w, int h) : image(kelvoCreateImage(w, h, 1, 255)) {}
  ~ImageHolder() { kelvoDestroyImage(image); }
  // Rows are widthStep bytes apart, which can be more than the width. Pixel (15, 12) is therefore
  // byte 12 * widthStep + 15.
  uint8_t at(int x, int y) const { return image->p[y * image->widthStep + x]; }
  // Walks the width and not widthStep, so padding bytes at the end of a row are not counted. The
  // result is a number of pixels that can be compared with an area such as 30 * 20.
  int countNot(uint8_t value) const {
    int n = 0;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) n += at(x, y) != value;
    return n;
  }
  CIMAGE* image;
};

QvTextLinkDrawing link(int x, int y, int w, int h) {
  QvTextLinkDrawing d;
  d.show_text = "link text";
  d.rect = cv::Rect(x, y, w, h);
  d.font_path = g_linkFont;
  d.font_size = 24.0f;
  // The flags are 1, 0, 1, so that bold swapped with either neighbour shows up in the recorded
  // integers.
  d.anti_alias = 1;
  d.bold = 0;
  d.italic = 1;
  return d;
}

TEST_F(QvjavaCallerTest, TextLinkCoverageIsDrawnDarkAndTheRestStays) {
  ImageHolder img(100, 60);
  QvjavaCaller caller;
  // Coverage is taken off the white background: 255 - 100 = 155 is the gray expected inside the
  // box.
  jvmtest::setStaticInt(env_, kNote, "coverage", 100);
  caller.drawTextLinkOnCimage(img.image, link(10, 10, 30, 20), cv::Point(5, 2));
  // The fixture paints the box moved by the offset: x 15..44, y 12..31.
  EXPECT_EQ(img.at(15, 12), 155);
  EXPECT_EQ(img.at(44, 31), 155);
  EXPECT_EQ(img.at(14, 12), 255);
  EXPECT_EQ(img.at(45, 31), 255);
  // The count over the whole image closes the gaps between the four probed corners: 600 pixels
  // changed, so nothing was written elsewhere.
  EXPECT_EQ(img.countNot(255), 30 * 20);
  EXPECT_EQ(lastFloats("lastRect"), (std::vector<float>{10, 10, 30, 20}));
  EXPECT_EQ(lastFloats("lastOffset"), (std::vector<float>{5, 2}));
  EXPECT_EQ(lastText(), "link text");
  EXPECT_EQ(lastInts(), (std::vector<int>{1, 0, 1, 1}));  // styles and draw times 1
  EXPECT_EQ(lastBitmapLocks(), 0);
}

TEST_F(QvjavaCallerTest, FullCoverageWritesBlackUpToTheLastColumn) {
  ImageHolder img(100, 60);
  QvjavaCaller caller;
  // The box covers columns 70 to 94, since 70 + 25 = 95 is the first column past it. No coverage
  // is set here, and the fixture's usual one turns the pixels fully black.
  caller.drawTextLinkOnCimage(img.image, link(70, 0, 25, 10), cv::Point(0, 0));
  EXPECT_EQ(img.at(70, 0), 0);
  EXPECT_EQ(img.at(94, 9), 0);
  EXPECT_EQ(img.at(95, 9), 255);
  EXPECT_EQ(img.countNot(255), 25 * 10);
}

TEST_F(QvjavaCallerTest, CoverageMoreThanTenPixelsOutsideTheBoxIsNotCopied) {
  ImageHolder img(200, 100);
  QvjavaCaller caller;
  // The margin of 15 is wider than the 10 pixels that are copied, so there is coverage on both
  // sides of the limit. With a smaller margin the white pixels beyond it would prove nothing.
  jvmtest::setStaticInt(env_, kNote, "coverageMargin", 15);
  caller.drawTextLinkOnCimage(img.image, link(50, 40, 20, 10), cv::Point(0, 0));
  // Box x 50..69, y 40..49; copied up to 10 pixels around it (the right and
  // bottom edges count from the reported right 70 and bottom 50).
  EXPECT_EQ(img.at(40, 40), 0);
  EXPECT_EQ(img.at(39, 40), 255);
  EXPECT_EQ(img.at(80, 45), 0);
  EXPECT_EQ(img.at(81, 45), 255);
  EXPECT_EQ(img.at(60, 30), 0);
  EXPECT_EQ(img.at(60, 29), 255);
  EXPECT_EQ(img.at(60, 60), 0);
  EXPECT_EQ(img.at(60, 61), 255);
}

TEST_F(QvjavaCallerTest, TextLinkBitmapOfWrongSizeOrFormatIsNotRead) {
  ImageHolder img(100, 60);
  testsupport::FileLogCapture log;
  QvjavaCaller caller;
  jvmtest::setStaticInt(env_, kNote, "bitmapWidthDelta", 1);
  caller.drawTextLinkOnCimage(img.image, link(10, 10, 30, 20), cv::Point(0, 0));
  EXPECT_EQ(img.countNot(255), 0);
  EXPECT_TRUE(log.contains("drawTextOnBitmap returned an unexpected bitmap: 101x60"));
  // A refused bitmap must not stay locked either; the early way out has to release it just as the
  // normal one does.
  EXPECT_EQ(lastBitmapLocks(), 0);
  // Put back to 0 so that the second bitmap has the right size and only its format can be the
  // reason for refusing it.
  jvmtest::setStaticInt(env_, kNote, "bitmapWidthDelta", 0);
  setConfigOverride("ARGB_8888");
  caller.drawTextLinkOnCimage(img.image, link(10, 10, 30, 20), cv::Point(0, 0));
  EXPECT_EQ(img.countNot(255), 0);
  EXPECT_TRUE(log.contains("format:1"));
  // Both refusals come after Java has answered: the check is made on the returned bitmap, not on
  // the arguments.
  EXPECT_EQ(upcalls(), 2);
}

TEST_F(QvjavaCallerTest, TextLinkUpcallThatThrowsDrawsNothing) {
  ImageHolder img(100, 60);
  QvjavaCaller caller;
  jvmtest::setStaticInt(env_, kNote, "upcallMode", 2);
  caller.drawTextLinkOnCimage(img.image, link(10, 10, 30, 20), cv::Point(0, 0));
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(img.countNot(255), 0);
}

TEST_F(QvjavaCallerTest, DrawTimesOfADoublePageArePassed) {
  // A page of 2808 x 3744 is drawn with draw times 2, while the 100 x 60 images elsewhere get 1.
  // The value is the last of the recorded integers.
  ImageHolder img(2808, 3744);
  QvjavaCaller caller;
  caller.drawTextLinkOnCimage(img.image, link(100, 100, 10, 10), cv::Point(0, 0));
  EXPECT_EQ(lastInts().back(), 2);
  EXPECT_EQ(img.at(105, 105), 0);
}

// ---- Markdown ---------------------------------------------------------------------------

TEST_F(QvjavaCallerTest, MarkdownIsReadAsUtf8AndLaidIntoTheImage) {
  setContext();
  testsupport::TempDir dir;
  const std::string path = dir.file("test.md");
  // The literal is split after \x9C because a hex escape takes in all hex digits that follow, and
  // the "be" of the next word would be read as part of it.
  const std::string text = "# \xC3\x9C" "berschrift \xE2\x9C\x93\n";
  // The temporary stream is closed at the end of this statement, so the whole text is in the file
  // before the caller reads it.
  std::ofstream(path, std::ios::binary) << text;
  QvjavaCaller::setMarkdownPath(path);
  ImageHolder img(100, 60);
  TrailContainer unused;
  QvjavaCaller caller;
  // The text comes from the file set through setMarkdownPath; the trail is an empty one and plays
  // no part in the expected result.
  caller.draw_textbox_markdown_on_cimage_by_android(img.image, unused, cv::Point(5, 5));
  // The fixture answers a 40 x 20 box, black in its inner half (x 10..29, y 5..14).
  EXPECT_EQ(img.at(5 + 10, 5 + 5), 0);
  EXPECT_EQ(img.at(5 + 29, 5 + 14), 0);
  EXPECT_EQ(img.at(5 + 9, 5 + 5), 255);
  EXPECT_EQ(img.countNot(255), 20 * 10);
  EXPECT_EQ(lastBitmapLocks(), 0);
  // The text reached Java as real UTF-8: 'Ü' and '✓' are one character each.
  jvmtest::LocalFrame frame(env_);
  auto s = static_cast<jstring>(jvmtest::getStaticObject(env_, kNote, "lastText", "Ljava/lang/String;"));
  ASSERT_NE(s, nullptr);
  // Counted in UTF-16 units: two for "# ", one for the umlaut, ten for "berschrift", then the
  // space, the tick and the newline make 16. The file holds 19 bytes, so bytes taken as single
  // characters would give a different length.
  EXPECT_EQ(env_->GetStringLength(s), 16);
}

TEST_F(QvjavaCallerTest, MarkdownBitmapOfWrongSizeIsNotRead) {
  setContext();
  testsupport::TempDir dir;
  std::ofstream(dir.file("test.md")) << "text";
  QvjavaCaller::setMarkdownPath(dir.file("test.md"));
  jvmtest::setStaticInt(env_, kNote, "bitmapWidthDelta", -3);
  ImageHolder img(100, 60);
  TrailContainer unused;
  testsupport::FileLogCapture log;
  QvjavaCaller caller;
  caller.draw_textbox_markdown_on_cimage_by_android(img.image, unused, cv::Point(0, 0));
  EXPECT_EQ(img.countNot(255), 0);
  EXPECT_TRUE(log.contains("drawMarkdownOnBitmap returned an unexpected bitmap"));
  EXPECT_EQ(lastBitmapLocks(), 0);
}

TEST_F(QvjavaCallerTest, MissingMarkdownFileIsLogged) {
  setContext();
  testsupport::TempDir dir;
  // The path is set but no such file is written. The failed read is logged twice, once with the
  // path and once by the step that needed the text, and Java is not called.
  QvjavaCaller::setMarkdownPath(dir.file("none.md"));
  ImageHolder img(100, 60);
  TrailContainer unused;
  testsupport::FileLogCapture log;
  QvjavaCaller caller;
  caller.draw_textbox_markdown_on_cimage_by_android(img.image, unused, cv::Point(0, 0));
  EXPECT_TRUE(log.contains("Failed to open file: " + dir.file("none.md")));
  EXPECT_TRUE(log.contains("Failed to read markdown from file"));
  EXPECT_EQ(upcalls(), 0);
}

// ---- BITMAP_PARSER ------------------------------------------------------------------------

TEST_F(QvjavaCallerTest, BitmapParserLocksForItsScope) {
  jvmtest::LocalFrame frame(env_);
  jobject config = env_->GetStaticObjectField(g_jni_bitmap_config_class, g_jni_bitmap_config_staticfield_argb_8888);
  jobject bitmap = env_->CallStaticObjectMethod(g_jni_bitmap_class, g_jni_bitmap_staticmethod_createbitmap, 7, 3,
                                                config, JNI_TRUE);
  ASSERT_FALSE(env_->ExceptionCheck());
  jclass cls = env_->FindClass(kBitmap);
  jmethodID locks = env_->GetMethodID(cls, "getLockCount", "()I");
  {
    // Constructing the parser does not lock the bitmap; process() does, and the destructor gives
    // the lock back. The three lock states are checked before, inside and after this scope.
    BITMAP_PARSER parser(env_, bitmap);
    EXPECT_FALSE(parser.locked);
    ASSERT_TRUE(parser.process());
    EXPECT_TRUE(parser.locked);
    EXPECT_NE(parser.pixels, nullptr);
    EXPECT_EQ(parser.info.width, 7u);
    EXPECT_EQ(parser.info.height, 3u);
    // Seven pixels of four bytes each make a row of 28 bytes.
    EXPECT_EQ(parser.info.stride, 28u);
    EXPECT_EQ(parser.info.format, static_cast<uint32_t>(ANDROID_BITMAP_FORMAT_RGBA_8888));
    const jint held = env_->CallIntMethod(bitmap, locks);
    ASSERT_FALSE(env_->ExceptionCheck());
    EXPECT_EQ(held, 1);
  }
  const jint after = env_->CallIntMethod(bitmap, locks);
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(after, 0);
  testsupport::FileLogCapture log;
  jstring notABitmap = env_->NewStringUTF("text");
  // A string is no bitmap, so asking for its description already fails and no lock is taken. The
  // parser must then report locked as false, or its destructor would release a lock it never had.
  BITMAP_PARSER other(env_, notABitmap);
  EXPECT_FALSE(other.process());
  EXPECT_FALSE(other.locked);
  EXPECT_TRUE(log.contains("AndroidBitmap_getInfo 失败"));
  BITMAP_PARSER none(env_, nullptr);
  EXPECT_FALSE(none.process());
  EXPECT_TRUE(log.contains("BITMAP_PARSER received a null bitmap!"));
  EXPECT_TRUE(log.contains("bitmap is null!"));
}

}  // namespace

namespace {

// ---- drawing a text box ------------------------------------------------------------------

QvTextBoxDrawing box(int x, int y, int w, int h) {
  QvTextBoxDrawing d;
  d.text_type = 1;
  // The path names no usable font, so a text box built here is expected to reach Java with the
  // default font.
  d.font_path = "/no/such/font.ttf";
  d.full_text = "box text";
  d.rect = cv::Rect(x, y, w, h);
  d.font_size = 28.0f;
  // Colour 7, frame width 3 and frame style 2 differ from one another, which lets the test tell
  // their places in the recorded integers apart.
  d.text_color = 7;
  d.text_frame_width = 3;
  d.text_frame_style = 2;
  return d;
}

TEST_F(QvjavaCallerTest, TextBoxIsLaidInWithWhiteLeftTransparent) {
  setContext();
  ImageHolder img(100, 60);
  // The background is gray here because white on white could not be seen: only on 128 does it show
  // that the white part of the bitmap leaves the image as it was.
  std::memset(img.image->p, 128, static_cast<size_t>(img.image->widthStep) * img.image->height);
  QvjavaCaller caller;
  caller.drawTextBoxOnCimage(img.image, box(10, 10, 40, 20), cv::Point(2, 1));
  // The fixture answers the box moved by the offset (x 12..51, y 11..30),
  // black in its inner half (x 22..41, y 16..25) and white around it.
  EXPECT_EQ(img.at(22, 16), 0);
  EXPECT_EQ(img.at(41, 25), 0);
  EXPECT_EQ(img.at(21, 16), 128);
  EXPECT_EQ(img.at(12, 11), 128);
  EXPECT_EQ(img.countNot(128), 20 * 10);
  EXPECT_EQ(lastFont(), "/system/fonts/Roboto-Regular.ttf");
  EXPECT_EQ(lastText(), "box text");
  EXPECT_EQ(lastBitmapLocks(), 0);
  const std::vector<int> ints = lastInts();
  // A fatal check, because the lines below index up to 13 and must not run on a shorter array.
  ASSERT_EQ(ints.size(), 16u);
  EXPECT_EQ(ints[0], 1);    // text_type
  EXPECT_EQ(ints[1], 100);  // image width
  EXPECT_EQ(ints[2], 60);   // image height
  EXPECT_EQ(ints[3], 7);    // text_color
  EXPECT_EQ(ints[12], 3);   // frame width at draw times 1
  EXPECT_EQ(ints[13], 2);   // frame style
}

TEST_F(QvjavaCallerTest, TextBoxFrameWidthFollowsTheDrawTimes) {
  setContext();
  ImageHolder img(2808, 3744);
  QvjavaCaller caller;
  caller.drawTextBoxOnCimage(img.image, box(100, 100, 40, 20), cv::Point(0, 0));
  ASSERT_EQ(lastInts().size(), 16u);
  // The frame width 3 of box() times the draw times 2 of this page size.
  EXPECT_EQ(lastInts()[12], 6);
}

// A stored frame width near the integer limit times the draw times is held
// at the limit instead of wrapping to a negative width.
TEST_F(QvjavaCallerTest, TextBoxFrameWidthNearTheIntegerLimitIsHeldThere) {
  setContext();
  ImageHolder img(2808, 3744);
  QvjavaCaller caller;
  // Doubled, the first width would be 4294967294 and the second -4294967296; both lie outside the
  // range of int, so each must come back unchanged as the nearest limit. The lowest value is
  // written as a difference because 2147483648 is no int literal.
  for (const int width : {2147483647, -2147483647 - 1}) {
    QvTextBoxDrawing wide = box(100, 100, 40, 20);
    wide.text_frame_width = width;
    caller.drawTextBoxOnCimage(img.image, wide, cv::Point(0, 0));
    ASSERT_EQ(lastInts().size(), 16u);
    EXPECT_EQ(lastInts()[12], width);
  }
}

TEST_F(QvjavaCallerTest, TextBoxOfUnsupportedTypeOrWrongBitmapDrawsNothing) {
  setContext();
  ImageHolder img(100, 60);
  testsupport::FileLogCapture log;
  QvjavaCaller caller;
  QvTextBoxDrawing five = box(10, 10, 40, 20);
  five.text_type = 5;
  caller.drawTextBoxOnCimage(img.image, five, cv::Point(0, 0));
  EXPECT_TRUE(log.contains("unsupport text_type:5"));
  // Type 5 is turned down before Java is asked, unlike the wrong format below, which can only be
  // seen on the bitmap that comes back.
  EXPECT_EQ(upcalls(), 0);
  setConfigOverride("ALPHA_8");
  caller.drawTextBoxOnCimage(img.image, box(10, 10, 40, 20), cv::Point(0, 0));
  EXPECT_TRUE(log.contains("drawTextBoxOnBitmap returned an unexpected bitmap"));
  EXPECT_EQ(img.countNot(255), 0);
  EXPECT_EQ(lastBitmapLocks(), 0);
  // The wrong format is still set, but the up-call now throws before it answers, so the failure of
  // the call is what gets logged.
  jvmtest::setStaticInt(env_, kNote, "upcallMode", 2);
  caller.drawTextBoxOnCimage(img.image, box(10, 10, 40, 20), cv::Point(0, 0));
  EXPECT_TRUE(log.contains("drawTextBoxOnCimageByAndroid drawtextboxonbitmap failed"));
  EXPECT_EQ(img.countNot(255), 0);
}

// ---- rectangles near the integer limits and images of other depths ----------------------

constexpr int kMax = 2147483647;
// Written as a difference because the literal 2147483648 does not fit an int and the minus sign is
// applied only afterwards.
constexpr int kMin = -2147483647 - 1;

// The fixture reports the box the text link's text took, whatever the rectangle.
void reportBox(JNIEnv* env, int left, int top, int right, int bottom) {
  jvmtest::LocalFrame frame(env);
  jintArray box = env->NewIntArray(4);
  // The order is left, top, right, bottom, with right and bottom one past the last pixel: a box
  // over x 50 to 69 is reported with the right edge 70.
  const jint values[4] = {left, top, right, bottom};
  env->SetIntArrayRegion(box, 0, 4, values);
  jvmtest::setStaticObject(env, kNote, "reportedBox", "[I", box);
}

// Within the text's box grown by 10 pixels and clipped to the image, the
// coverage is copied; the growing and clipping must not wrap around.
TEST_F(QvjavaCallerTest, TextLinkBoxNearTheIntegerLimitsIsClippedWithoutWrapping) {
  // The counts follow from growing by 10 and clipping, with the grown right and bottom edges
  // included. A right edge of 5 becomes 15, so columns 0 to 15 remain, which is 16. A left edge of
  // 95 becomes 85, so columns 85 to 99 remain, which is 15; rows 45 to 59 give 15 as well.
  const struct {
    const char* what;
    int left, top, right, bottom;
    int written;  // pixels that turn black on a 100 x 60 image
  } cases[] = {
      {"box over the whole range", kMin + 5, kMin + 5, kMax - 5, kMax - 5, 100 * 60},
      {"box from the lowest value", kMin, 0, 5, 5, 16 * 16},
      {"box to the highest value", 95, 55, kMax, kMax, 15 * 15},
      {"box far right", kMax - 10, 0, kMax, 10, 0},
      {"box far above", 0, kMin, 10, kMin + 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImageHolder img(100, 60);
    testsupport::FileLogCapture log;
    reportBox(env_, c.left, c.top, c.right, c.bottom);
    QvjavaCaller caller;
    // The link's own rectangle is the same small one in all cases. Only the reported box changes,
    // so the counts show that the copied area follows what Java reports and not what was asked
    // for.
    caller.drawTextLinkOnCimage(img.image, link(0, 0, 10, 10), cv::Point(0, 0));
    // Comparing the two truth values checks both directions: the error must be logged when the box
    // misses the image and must be absent when something was copied.
    EXPECT_EQ(img.countNot(255), c.written);
    // A box that misses the image is refused.
    EXPECT_EQ(log.contains("copy_textpointer_to_cimage error"), c.written == 0);
  }
}

// A text box whose reported box sits at the integer limit (the fixture's box
// plus offset saturates to 2147483647 and its right edge wraps around).
TEST_F(QvjavaCallerTest, TextBoxNearTheIntegerLimitsIsRefusedWithoutWriting) {
  setContext();
  // In the first rectangle 2147483642 + 10 is five past the largest int. The last one ends at
  // 2147483620, which still fits, so it lies far below the image without overflowing. The others
  // start at the lowest value in both directions or in x alone.
  const cv::Rect rects[] = {
      {2147483642, 2147483642, 10, 10}, {kMin, kMin, 10, 10}, {kMin, 10, 40, 20}, {10, 2147483600, 40, 20},
  };
  for (const cv::Rect& r : rects) {
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
    ImageHolder img(100, 60);
    QvjavaCaller caller;
    caller.drawTextBoxOnCimage(img.image, box(r.x, r.y, r.width, r.height), cv::Point(0, 0));
    EXPECT_EQ(img.countNot(255), 0);
  }
}

// A text box lying wholly left of or above the image has nothing to copy:
// that is no failure.
TEST_F(QvjavaCallerTest, TextBoxWhoseStartLiesPastItsImageWritesNothingAndIsNoError) {
  setContext();
  // The first ends at x = -50 + 40 = -10 and the second at y = -10. The third ends exactly at 0 in
  // both directions: its edges touch the image's corner, but as they are one past the last pixel,
  // no pixel is shared.
  const cv::Rect rects[] = {{-50, 10, 40, 20}, {10, -30, 40, 20}, {-40, -20, 40, 20}};
  for (const cv::Rect& r : rects) {
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y));
    ImageHolder img(100, 60);
    testsupport::FileLogCapture log;
    QvjavaCaller caller;
    caller.drawTextBoxOnCimage(img.image, box(r.x, r.y, r.width, r.height), cv::Point(0, 0));
    EXPECT_EQ(img.countNot(255), 0);
    // This differs from the text link, where a box that misses the image is logged as an error.
    EXPECT_FALSE(log.contains("copy_textbox_pointer_to_cimage error"));
  }
}

TEST_F(QvjavaCallerTest, MarkdownAtAnOffsetNearTheIntegerLimitWritesNothing) {
  setContext();
  testsupport::TempDir dir;
  std::ofstream(dir.file("test.md")) << "text";
  QvjavaCaller::setMarkdownPath(dir.file("test.md"));
  // The fixture's Markdown box is 40 x 20, so kMax - 5 plus its width or height would pass the
  // limit. One offset overflows in x, one in y, and the last lies at the lowest value in both.
  for (const cv::Point offset : {cv::Point(kMax - 5, 0), cv::Point(0, kMax - 5), cv::Point(kMin, kMin)}) {
    ImageHolder img(100, 60);
    TrailContainer unused;
    QvjavaCaller caller;
    caller.draw_textbox_markdown_on_cimage_by_android(img.image, unused, offset);
    EXPECT_EQ(img.countNot(255), 0) << offset;
  }
}

// The drawing members write one byte per pixel: a packed 1-bit image (rows
// of width / 8 bytes) is refused before anything is written.
TEST_F(QvjavaCallerTest, PackedImageIsNotWrittenAsGray) {
  setContext();
  // A row of 96 pixels takes 12 bytes here. Written as one byte per pixel, column 89 of a row
  // would land seven rows further down, which is why the image has to be refused as a whole.
  CIMAGE* packed = kelvoCreate1bitPerPixImage(96, 40);
  ASSERT_NE(packed, nullptr);
  ASSERT_NE(packed->p, nullptr);
  const size_t bytes = static_cast<size_t>(packed->widthStep) * packed->height;
  // The pattern is neither 0 nor 255, so a byte written as black or as white would stand out.
  std::memset(packed->p, 0xA5, bytes);
  testsupport::FileLogCapture log;
  QvjavaCaller caller;
  caller.drawTextLinkOnCimage(packed, link(0, 0, 90, 30), cv::Point(0, 0));
  caller.drawTextBoxOnCimage(packed, box(0, 0, 90, 30), cv::Point(0, 0));
  for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(packed->p[i], 0xA5) << "byte " << i;
  EXPECT_TRUE(log.contains("not an 8-bit gray image"));
  // Freed by hand, since ImageHolder only makes images with one byte per pixel.
  kelvoDestroyImage(packed);
}

}  // namespace

#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "engine_note_writer.h"
#include "every_kind_page.h"
#include "shadow_stroke.h"

namespace {

// ---- strokes --------------------------------------------------------------------------------

TrailContainer textLinkTrail(int type, const std::string& font = g_linkFont) {
  // Builds a text link stroke as it is stored: the drawing data is not kept in fields of the
  // stroke but serialized into m_linkInfo. The default font argument is evaluated at each call, so
  // it picks up the path SetUp stored for the running test.
  SHADOW_INFO shadow;
  shadow.rect = cv::Rect(10, 10, 30, 20);
  shadow.font_path = font;
  shadow.font_size = 24;
  shadow.show_text = "shown";
  shadow.anti = 1;
  shadow.bold = 1;
  shadow.italic = 0;
  TrailContainer trail;
  trail.m_trailType = type;
  trail.m_linkInfo = serialize_shadowinfo(shadow);
  return trail;
}

TEST_F(QvjavaCallerTest, TextLinkStrokeIsDrawnFromItsShadowInfo) {
  ImageHolder img(100, 60);
  QvjavaCaller caller;
  // Types 25000000 and 25000003 are drawn in these tests, while the neighbouring 25000004 is
  // refused although its link info is the same.
  TrailContainer trail = textLinkTrail(25000003);
  caller.drawTextOnCimageByAndroid(img.image, trail, cv::Point(0, 0));
  EXPECT_EQ(img.countNot(255), 30 * 20);
  EXPECT_EQ(lastText(), "shown");
  EXPECT_EQ(lastFont(), g_linkFont);
  // Anti-aliasing, bold and italic as stored in the shadow info, followed by the draw times 1.
  EXPECT_EQ(lastInts(), (std::vector<int>{1, 1, 0, 1}));
}

TEST_F(QvjavaCallerTest, StrokeThatIsNoTextLinkIsNotDrawn) {
  ImageHolder img(100, 60);
  testsupport::FileLogCapture log;
  QvjavaCaller caller;
  TrailContainer trail = textLinkTrail(25000004);
  caller.drawTextOnCimageByAndroid(img.image, trail, cv::Point(0, 0));
  EXPECT_TRUE(log.contains("not text link trail"));
  EXPECT_EQ(upcalls(), 0);
  EXPECT_EQ(img.countNot(255), 0);
}

// Builds a text box stroke, which is serialized twice over: the TextboxInfo goes into the
// show_text of the shadow info, and that goes into m_linkInfo. The words to draw are in full_text,
// so show_text must not be taken for visible text here.
TrailContainer textBoxTrail(int textType, const std::string& font = "/no/font.ttf") {
  TextboxInfo box;
  box.text_type = textType;
  box.text_color = 9;
  box.text_frame_width = 2;
  SHADOW_INFO shadow;
  shadow.rect = cv::Rect(10, 10, 40, 20);
  shadow.font_size = 30;
  shadow.font_path = font;
  shadow.full_text = "box words";
  shadow.show_text = serialize_textboxinfo(box);
  TrailContainer trail;
  trail.m_trailType = 5000000;
  trail.m_linkInfo = serialize_shadowinfo(shadow);
  return trail;
}

TEST_F(QvjavaCallerTest, TextBoxStrokeIsDrawnFromItsTextboxInfo) {
  setContext();
  ImageHolder img(100, 60);
  QvjavaCaller caller;
  TrailContainer trail = textBoxTrail(3);
  caller.drawTextBoxOnCimageByAndroid(img.image, trail, cv::Point(0, 0));
  EXPECT_EQ(img.countNot(255), 20 * 10);
  // With no offset the box covers x 10 to 49 and y 10 to 29; its black inner half starts a quarter
  // of the way in, at (20, 15).
  EXPECT_EQ(img.at(20, 15), 0);
  EXPECT_EQ(lastText(), "box words");
  EXPECT_EQ(lastFont(), "/system/fonts/Roboto-Regular.ttf");
  ASSERT_EQ(lastInts().size(), 16u);
  EXPECT_EQ(lastInts()[0], 3);
  EXPECT_EQ(lastInts()[3], 9);
  EXPECT_EQ(lastInts()[12], 2);
}

TEST_F(QvjavaCallerTest, TextBoxStrokeOfTypeFiveOrOtherStrokesAreNotDrawn) {
  setContext();
  ImageHolder img(100, 60);
  testsupport::FileLogCapture log;
  QvjavaCaller caller;
  TrailContainer five = textBoxTrail(5);
  caller.drawTextBoxOnCimageByAndroid(img.image, five, cv::Point(0, 0));
  EXPECT_TRUE(log.contains("unsupport text_type:5"));
  TrailContainer plain = textBoxTrail(1);
  // The link info still describes a valid text box, so it is the stroke type alone that keeps this
  // one from being drawn.
  plain.m_trailType = 0;
  caller.drawTextBoxOnCimageByAndroid(img.image, plain, cv::Point(0, 0));
  EXPECT_EQ(upcalls(), 0);
  EXPECT_EQ(img.countNot(255), 0);
}

// Font paths stored with a stroke reach Java only when they name a regular
// file inside the fonts folder; anything else is replaced by the default
// font in every text up-call.
TEST_F(QvjavaCallerTest, StoredFontsOutsideTheFontsFolderReachJavaAsTheDefault) {
  setContext();
  testsupport::TempDir outside;
  const std::string foreign = outside.file("foreign.ttf");
  std::ofstream(foreign) << "font";
  const std::string inside = fonts_.font("inside.ttf");
  const std::string linkOut = fonts_.path() + "/link-out.ttf";
  ASSERT_EQ(symlink(foreign.c_str(), linkOut.c_str()), 0);
  const std::string linkIn = fonts_.path() + "/link-in.ttf";
  ASSERT_EQ(symlink(inside.c_str(), linkIn.c_str()), 0);
  const std::string pipe = fonts_.path() + "/pipe.ttf";
  // Opening a FIFO for reading normally waits until somebody writes to it, so a stored path naming
  // one has to be told apart by its file type and not by trying to open it.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string fallback = "/system/fonts/Roboto-Regular.ttf";

  struct Case {
    const char* label;
    std::string font;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a font in the folder", inside, inside},
      // Java gets the file that was checked, so that the link cannot be
      // repointed between the check and Java's open.
      {"a link to a font in the folder", linkIn, inside},
      {"a path with a dot", fonts_.path() + "/./inside.ttf", inside},
      // The part before a NUL is what a check of the name would see.
      {"a path holding a NUL", inside + std::string(1, '\0') + "/../../../etc/passwd", fallback},
      {"a link holding a NUL at its end", linkIn + std::string(1, '\0'), fallback},
      {"a link out of the folder", linkOut, fallback},
      {"a path up out of the folder", fonts_.path() + "/../" + outside.path().substr(outside.path().rfind('/') + 1) +
                                          "/foreign.ttf",
       fallback},
      {"a FIFO", pipe, fallback},
      {"a missing file", fonts_.path() + "/missing.ttf", fallback},
      {"a file outside the folder", foreign, fallback},
  };
  QvjavaCaller caller;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ImageHolder img(100, 60);
    // Reset ahead of the up-calls in this loop: the expected path is the same for all four, so a
    // call that never reached Java would otherwise pass on the value left by the one before.
    jvmtest::callStaticVoid(env_, kNote, "resetUpcalls");
    caller.measureTextByAndroid("abc", c.font, 20.0f, 0, true, true, false);
    EXPECT_EQ(lastFont(), c.expected) << "measureText";
    jvmtest::callStaticVoid(env_, kNote, "resetUpcalls");
    caller.getTextBoxDimensions(0, "abc", c.font, 0, 0, 30.0f, 0, 0, 1, 0, 0, 100, 1, 0, 0, 0);
    EXPECT_EQ(lastFont(), c.expected) << "getTextboxDimensions";
    jvmtest::callStaticVoid(env_, kNote, "resetUpcalls");
    // The locals link and box hide the helper functions of the same names for the rest of the loop
    // body.
    TrailContainer link = textLinkTrail(25000000, c.font);
    caller.drawTextOnCimageByAndroid(img.image, link, cv::Point(0, 0));
    EXPECT_EQ(lastFont(), c.expected) << "drawTextOnBitmap";
    jvmtest::callStaticVoid(env_, kNote, "resetUpcalls");
    TrailContainer box = textBoxTrail(1, c.font);
    caller.drawTextBoxOnCimageByAndroid(img.image, box, cv::Point(0, 0));
    EXPECT_EQ(lastFont(), c.expected) << "drawTextBoxOnBitmap";
  }
}

// The same through a note file: a text link and a text box whose stored font
// paths point out of the fonts folder are redrawn from the page read back,
// and Java is handed the default font.
TEST_F(QvjavaCallerTest, FontsStoredInANoteFileReachJavaOnlyFromTheFontsFolder) {
  setContext();
  testsupport::TempDir dir;
  const std::string foreign = dir.file("foreign.ttf");
  std::ofstream(foreign) << "font";
  const std::string linkOut = fonts_.path() + "/link-out.ttf";
  ASSERT_EQ(symlink(foreign.c_str(), linkOut.c_str()), 0);
  const std::string pipe = fonts_.path() + "/pipe.ttf";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string inside = fonts_.font("inside.ttf");
  const std::string fallback = "/system/fonts/Roboto-Regular.ttf";
  const std::vector<TrailContainer> every = testsupport::everyKindPage(true);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {inside, inside},
      {linkOut, fallback},
      {fonts_.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) + "/foreign.ttf", fallback},
      {pipe, fallback},
      {fonts_.path() + "/missing.ttf", fallback},
  };
  int n = 0;
  for (const auto& [font, expected] : cases) {
    // The kinds are positions in the page made by everyKindPage, so this test depends on the order
    // of the strokes there.
    for (size_t kind : {size_t{4}, size_t{5}}) {  // the text link, the text box
      SCOPED_TRACE(font + (kind == 4 ? " text link" : " text box"));
      // A copy, so the stroke in the shared page keeps its own font for the next case. Only the
      // font path is exchanged; the link info is read, changed and serialized again.
      TrailContainer stroke = every[kind];
      SHADOW_INFO info = testsupport::shadowInfoOf(stroke);
      info.font_path = font;
      stroke.m_linkInfo = serialize_shadowinfo(info);
      testsupport::EngineNotePage page;
      page.strokes = {stroke};
      // The counter gives each note a file of its own: five fonts times two kinds make n0.note to
      // n9.note.
      const std::string path = dir.file("n" + std::to_string(n++) + ".note");
      ASSERT_TRUE(testsupport::writeEngineNote(path, page));
      Fileindex index;
      Filefeature file;
      Pagefeature read;
      ASSERT_EQ(0, QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, file, read, 1));
      ASSERT_EQ(read.trails.size(), 1u);
      ImageHolder img(1404, 1872);
      jvmtest::callStaticVoid(env_, kNote, "resetUpcalls");
      redrawTrails(img.image, read.trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
      // Checked first because the font alone could mislead: it shows that the stroke read back was
      // really redrawn through Java.
      EXPECT_GT(upcalls(), 0);
      EXPECT_EQ(lastFont(), expected);
    }
  }
}

}  // namespace
