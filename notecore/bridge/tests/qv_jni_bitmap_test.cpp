// The bitmap natives of PenniBrixNote, called from Java on stand-in bitmaps.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "antialising/antialising.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_utility.h"
#include "support/engine_test.h"
#include "support/native_support.h"
#include "support/test_support.h"

namespace {

using jvmtest::bitmapLockCount;
using jvmtest::bitmapRgba;
using jvmtest::newBitmap;


// Wraps each bitmap native in a short call so that the tests need not repeat the JNI signatures.
// The wrappers return the raw answer, false or -1 on failure, and leave the judging to the test.
class QvJniBitmapTest : public jvmtest::EngineTest {
 protected:
  jobject rect(jobject bitmap) {
    return jvmtest::callStaticObject(env_, "getMatNone0Area",
                                     "(Landroid/graphics/Bitmap;)Lcom/example/libpennibrix/JniRect;", bitmap);
  }
  // The four fields are read as x, y, width and height, not as two corners.
  cv::Rect rectOf(jobject jniRect) {
    return cv::Rect(jvmtest::intField(env_, jniRect, "arg0"), jvmtest::intField(env_, jniRect, "arg1"),
                    jvmtest::intField(env_, jniRect, "arg2"), jvmtest::intField(env_, jniRect, "arg3"));
  }
  // The result is written into base; overlay is only read.
  bool combine(jobject base, jobject overlay) {
    return jvmtest::callStaticBoolean(env_, "combine2Bitmaps",
                                      "(Landroid/graphics/Bitmap;Landroid/graphics/Bitmap;)Z", base, overlay);
  }
  bool save(jobject bitmap, const std::string& path) {
    jstring p = jvmtest::jstr(env_, path.c_str());
    const bool done = jvmtest::callStaticBoolean(env_, "bitmapSaveAsPng",
                                                 "(Landroid/graphics/Bitmap;Ljava/lang/String;)Z", bitmap, p);
    // The path string is released at once, so repeated saves do not pile up local references in
    // the caller's frame.
    env_->DeleteLocalRef(p);
    return done;
  }
  bool resize(jobject source, jobject destination) {
    return jvmtest::callStaticBoolean(env_, "resizeBitmap", "(Landroid/graphics/Bitmap;Landroid/graphics/Bitmap;)Z",
                                      source, destination);
  }
  // Returns 1 if the picture holds a note colour, 0 if it holds none, and -1 if the bitmap or the
  // type is refused.
  int removeFill(jobject bitmap, int type) {
    return jvmtest::callStaticInt(env_, "removeAntiAliasingFillPoints", "(Landroid/graphics/Bitmap;I)I", bitmap,
                                  type);
  }
  bool antiAlias(jobject bitmap) {
    // An instance native, so each call gets a new note as its receiver.
    return jvmtest::callBoolean(env_, jvmtest::newNote(env_), "bitmapAntiAliasing", "(Landroid/graphics/Bitmap;)Z",
                                bitmap);
  }
  bool antiAlias2(jobject first, jobject second, int type) {
    return jvmtest::callBoolean(env_, jvmtest::newNote(env_), "antiAliasingWith2Bitmaps",
                                "(Landroid/graphics/Bitmap;Landroid/graphics/Bitmap;I)Z", first, second, type);
  }
  // An ARGB_8888 bitmap holding the picture (R, G, B, A).
  jobject bitmapOf(const cv::Mat& rgba, int stride = 0) {
    // A stride of 0 asks for the default row length. A larger one, in bytes, adds padding at the
    // end of each row.
    jobject bitmap = newBitmap(env_, rgba.cols, rgba.rows, "ARGB_8888", stride);
    // Fills the bitmap in place. This relies on bitmapRgba giving a view of the bitmap's own
    // pixels with the same size and type; otherwise copyTo would allocate new memory and leave the
    // bitmap blank.
    rgba.copyTo(bitmapRgba(env_, bitmap));
    return bitmap;
  }
  static bool same(const cv::Mat& a, const cv::Mat& b) {
    // Size and type come first because cv::norm throws when they differ. NORM_INF is the largest
    // single difference, so 0 means that every channel of every pixel is equal.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
  }
};

// A white picture with a black stroke and a few gray pixels.
cv::Mat inkPicture(int w, int h) {
  cv::Mat rgba(h, w, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  // Drawn without smoothing, so the edges are hard and anti-aliasing has something to change. At
  // 64 by 48 the line runs from (12, 12) to (52, 32).
  cv::line(rgba, {w / 5, h / 4}, {w - w / 5, h - h / 3}, cv::Scalar(0, 0, 0, 255), 3);
  cv::circle(rgba, {w / 2, h / 2}, w / 8, cv::Scalar(40, 40, 40, 255), 2);
  return rgba;
}

TEST_F(QvJniBitmapTest, InkedAreaIsTheBoxOfPixelsUnlikeTheCorner) {
  jvmtest::LocalFrame frame(env_);
  cv::Mat picture(40, 30, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  // Covers columns 5 to 14 and rows 7 to 9. The top left corner stays white, and that is the
  // colour the search takes as background.
  picture(cv::Rect(5, 7, 10, 3)).setTo(cv::Scalar(0, 0, 0, 255));
  EXPECT_EQ(cv::Rect(5, 7, 10, 3), rectOf(rect(bitmapOf(picture))));
  // Every pixel like the corner: the whole bitmap.
  EXPECT_EQ(cv::Rect(0, 0, 30, 40), rectOf(rect(bitmapOf(cv::Mat(40, 30, CV_8UC4, cv::Scalar::all(9))))));
  // RGB_565 is searched as three channels: the whole bitmap.
  EXPECT_EQ(cv::Rect(0, 0, 6, 4), rectOf(rect(newBitmap(env_, 6, 4, "RGB_565"))));
  // Other formats: the device's portrait page.
  testsupport::FileLogCapture log;
  // Worked out from the current machine type and not written as numbers, so the test holds for
  // whichever device is set.
  const CIMAGESIZE page = get_cimagesize(1000, convert_machine_type(MACHINETYPE));
  EXPECT_EQ(cv::Rect(0, 0, page.width, page.height), rectOf(rect(newBitmap(env_, 6, 4, "ALPHA_8"))));
  EXPECT_EQ(cv::Rect(0, 0, page.width, page.height), rectOf(rect(nullptr)));
  // The capture starts after the RGB_565 call, so it sees one message for ALPHA_8 and one for the
  // null bitmap.
  EXPECT_EQ(2, log.count("bitmap_to_mat error"));
}

TEST_F(QvJniBitmapTest, OverlayPixelsWithAlphaReplaceTheBaseWithoutBlending) {
  jvmtest::LocalFrame frame(env_);
  cv::Mat base(3, 4, CV_8UC4, cv::Scalar(10, 20, 30, 255));
  cv::Mat over(3, 4, CV_8UC4, cv::Scalar(0, 0, 0, 0));
  over.at<cv::Vec4b>(0, 1) = cv::Vec4b(200, 100, 50, 255);
  // An alpha of 1 is the telling case: blending would leave the base almost unchanged, while
  // replacement has to give exactly (7, 8, 9, 1).
  over.at<cv::Vec4b>(2, 3) = cv::Vec4b(7, 8, 9, 1);
  // The base has padded rows; the stride is honoured.
  jobject baseBitmap = bitmapOf(base, 4 * 4 + 8);
  // The base rows are 24 bytes long, 16 of pixels and 8 of padding. Code that assumed packed rows
  // would put the second changed pixel in the wrong place.
  ASSERT_TRUE(combine(baseBitmap, bitmapOf(over)));
  cv::Mat expected = base.clone();
  expected.at<cv::Vec4b>(0, 1) = cv::Vec4b(200, 100, 50, 255);
  expected.at<cv::Vec4b>(2, 3) = cv::Vec4b(7, 8, 9, 1);
  EXPECT_TRUE(same(expected, bitmapRgba(env_, baseBitmap)));
  EXPECT_EQ(0, bitmapLockCount(env_, baseBitmap));

  testsupport::FileLogCapture log;
  jobject small = bitmapOf(over(cv::Rect(0, 0, 2, 2)).clone());
  // A 2 by 2 overlay on a 4 by 3 base is refused as a whole: nothing is copied, not even the part
  // that would fit.
  EXPECT_FALSE(combine(baseBitmap, small));
  EXPECT_TRUE(same(expected, bitmapRgba(env_, baseBitmap)));
  EXPECT_EQ(1, log.count("copy_mat error"));
  EXPECT_EQ(0, bitmapLockCount(env_, small));
}

TEST_F(QvJniBitmapTest, PngHoldsTheBitmapsColoursAndTheBitmapStaysAsItWas) {
  testsupport::TempDir dir;
  jvmtest::LocalFrame frame(env_);
  cv::Mat picture(5, 6, CV_8UC4, cv::Scalar(0, 0, 0, 0));
  // Pure red here and half-transparent blue below: swapped channels would exchange the two
  // colours, and a lost or multiplied alpha would show in the second.
  picture.at<cv::Vec4b>(1, 2) = cv::Vec4b(255, 0, 0, 255);
  picture.at<cv::Vec4b>(3, 4) = cv::Vec4b(0, 0, 255, 128);
  jobject bitmap = bitmapOf(picture);
  ASSERT_TRUE(save(bitmap, dir.file("page.png")));
  // IMREAD_UNCHANGED keeps the alpha channel, which the default mode would drop.
  const cv::Mat png = cv::imread(dir.file("page.png"), cv::IMREAD_UNCHANGED);
  // Checked with ASSERT because the conversion below needs four channels.
  ASSERT_EQ(CV_8UC4, png.type());
  cv::Mat rgba;
  // OpenCV loads the file as BGRA while the bitmap holds RGBA, so the order is changed before
  // comparing.
  cv::cvtColor(png, rgba, cv::COLOR_BGRA2RGBA);
  EXPECT_TRUE(same(picture, rgba));
  // Saving must not reorder the channels in the bitmap's own memory.
  EXPECT_TRUE(same(picture, bitmapRgba(env_, bitmap)));
  // A file that cannot be written is a failure.
  EXPECT_FALSE(save(bitmap, dir.file("missing/folder/page.png")));
  EXPECT_EQ(0, bitmapLockCount(env_, bitmap));
}

TEST_F(QvJniBitmapTest, ResizeAveragesAreasStraightIntoTheDestination) {
  jvmtest::LocalFrame frame(env_);
  // Going from 1404 by 1872 to 351 by 468 is a factor of 4 each way, so each destination pixel is
  // the average of 16 source pixels.
  const cv::Mat picture = inkPicture(1404, 1872);
  jobject source = bitmapOf(picture);
  // Padded destination rows: the padding is left alone.
  jobject destination = newBitmap(env_, 351, 468, "ARGB_8888", 351 * 4 + 12);
  // Sets the padding as well as the pixels, so a write past the end of a row shows up below.
  jvmtest::bitmapBytes(env_, destination).setTo(77);
  ASSERT_TRUE(resize(source, destination));
  cv::Mat expected;
  cv::resize(picture, expected, cv::Size(351, 468), 0, 0, cv::INTER_AREA);
  EXPECT_TRUE(same(expected, bitmapRgba(env_, destination)));
  const cv::Mat bytes = jvmtest::bitmapBytes(env_, destination);
  // Looks only at the 12 bytes after each row's 1404 bytes of pixels. Over 468 rows of 77 they add
  // up to 432432.
  EXPECT_EQ(77 * 12 * 468, cv::sum(bytes(cv::Rect(351 * 4, 0, 12, 468)))[0]);
  // Another aspect ratio: stretched.
  jobject wide = newBitmap(env_, 200, 50);
  // The scales are now about 7 across and 37 down, and the native must follow the destination
  // without keeping the proportions.
  ASSERT_TRUE(resize(source, wide));
  cv::resize(picture, expected, cv::Size(200, 50), 0, 0, cv::INTER_AREA);
  EXPECT_TRUE(same(expected, bitmapRgba(env_, wide)));
}

TEST_F(QvJniBitmapTest, FillPointsOtherThanTheKeptColoursAreCleared) {
  jvmtest::LocalFrame frame(env_);
  // kept says whether the pixel survives the call; specific says whether the native has to return
  // 1 for it. The two differ for the grays 1 and 254, which stay but are not note colours.
  struct Case {
    int type;
    cv::Vec4b pixel;  // R, G, B, A
    bool kept;
    bool specific;
  };
  // Note colours of the gray codes 157 and 202 (opaque), the two kept grays,
  // and intermediate edge pixels.
  const Case cases[] = {
      {0, {157, 157, 157, 255}, true, true}, {0, {202, 202, 202, 255}, true, true},
      {0, {1, 1, 1, 255}, true, false},      {0, {254, 254, 254, 255}, true, false},
      {0, {120, 120, 120, 255}, false, false}, {0, {0, 0, 0, 128}, false, false},
      {1, {1, 1, 1, 255}, true, false},      {1, {157, 157, 157, 255}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " pixel " << c.pixel);
    // The surrounding gray 1 is kept by both types and is not a note colour, so the return value
    // depends on the middle pixel alone.
    cv::Mat picture(2, 3, CV_8UC4, cv::Scalar(1, 1, 1, 255));
    picture.at<cv::Vec4b>(1, 1) = c.pixel;
    jobject bitmap = bitmapOf(picture);
    EXPECT_EQ(c.specific ? 1 : 0, removeFill(bitmap, c.type));
    const cv::Vec4b after = bitmapRgba(env_, bitmap).at<cv::Vec4b>(1, 1);
    // A cleared pixel loses its alpha too. Type 0 with gray 120 gives (0, 0, 0, 0) and returns 0,
    // while gray 157 stays and returns 1.
    EXPECT_EQ(c.kept ? c.pixel : cv::Vec4b(0, 0, 0, 0), after);
    EXPECT_EQ(cv::Vec4b(1, 1, 1, 255), bitmapRgba(env_, bitmap).at<cv::Vec4b>(0, 0));
  }
  testsupport::FileLogCapture log;
  // Type 0 would clear this gray, so finding it unchanged proves that an unknown type writes
  // nothing.
  cv::Mat odd(2, 2, CV_8UC4, cv::Scalar(120, 120, 120, 255));
  for (int type : {2, -1}) {
    jobject bitmap = bitmapOf(odd);
    EXPECT_EQ(-1, removeFill(bitmap, type));
    EXPECT_TRUE(same(odd, bitmapRgba(env_, bitmap)));
  }
  EXPECT_EQ(2, log.count("convert_type_int error"));
}

TEST_F(QvJniBitmapTest, AntiAliasingWorksInTheBitmapsOwnPixels) {
  jvmtest::LocalFrame frame(env_);
  const cv::Mat picture = inkPicture(64, 48);
  const bool stop = false;
  cv::Mat expected = picture.clone();
  // The engine function works in place, so it is run on a copy to get the picture the native has
  // to match.
  rgbaGrayImageAntialisingOnlyChangeApha(expected, false, true, &stop);
  // Without a visible change, a native that did nothing would pass the comparisons below.
  ASSERT_FALSE(same(expected, picture));
  // Packed rows first, then rows of 272 bytes with 16 of padding; both must give the same pixels.
  for (int stride : {0, 64 * 4 + 16}) {
    jobject bitmap = bitmapOf(picture, stride);
    ASSERT_TRUE(antiAlias(bitmap));
    EXPECT_TRUE(same(expected, bitmapRgba(env_, bitmap))) << "stride " << stride;
  }

  cv::Mat background(48, 64, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  cv::Mat fore = picture.clone();
  cv::Mat back = background.clone();
  // Can change both pictures, so both are copies and both are compared later. Type 1 of the native
  // must match this call with its flag set to false.
  rgbaImageAntialising(fore, back, false, &stop);
  jobject first = bitmapOf(picture);
  jobject second = bitmapOf(background);
  ASSERT_TRUE(antiAlias2(first, second, 1));
  EXPECT_TRUE(same(fore, bitmapRgba(env_, first)));
  EXPECT_TRUE(same(back, bitmapRgba(env_, second)));

  testsupport::FileLogCapture log;
  for (int type : {2, -1}) EXPECT_FALSE(antiAlias2(first, second, type));
  EXPECT_EQ(2, log.count("Unknown convert type"));
}

// Every bitmap native refuses bitmaps it must not write, leaves them as they
// were and unlocked, and leaves no Java exception behind.
TEST_F(QvJniBitmapTest, BitmapsOfOtherFormatsOrNoneAreRefused) {
  // All four rounds share this frame, and each one creates several bitmaps and notes, hence the
  // large capacity.
  jvmtest::LocalFrame frame(env_, 256);
  const cv::Mat good = inkPicture(8, 6);
  for (const char* config : {"RGB_565", "ALPHA_8", "ARGB_4444", "null"}) {
    SCOPED_TRACE(config);
    const bool none = std::string(config) == "null";
    // The same 8 by 6 size as the good picture, so the format is the only reason to refuse it.
    jobject bad = none ? nullptr : newBitmap(env_, 8, 6, config);
    if (!none) jvmtest::bitmapBytes(env_, bad).setTo(33);
    testsupport::FileLogCapture log;
    // The bad bitmap is tried as overlay and then as base, and further down as destination and
    // then as source, so a check on just one of the two arguments is not enough.
    EXPECT_FALSE(combine(bitmapOf(good), bad));
    EXPECT_FALSE(combine(bad, bitmapOf(good)));
    EXPECT_FALSE(save(bad, "/tmp/never-written.png"));
    EXPECT_FALSE(resize(bitmapOf(good), bad));
    EXPECT_FALSE(resize(bad, bitmapOf(good)));
    // Type 0 is valid, so the -1 comes from the bitmap.
    EXPECT_EQ(-1, removeFill(bad, 0));
    EXPECT_FALSE(antiAlias(bad));
    EXPECT_FALSE(antiAlias2(bad, bitmapOf(good), 0));
    // A pending exception would upset the JNI calls that follow, so it is checked before the
    // bitmap is inspected.
    EXPECT_FALSE(env_->ExceptionCheck());
    if (!none) {
      EXPECT_EQ(0, bitmapLockCount(env_, bad));
      const cv::Mat bytes = jvmtest::bitmapBytes(env_, bad);
      EXPECT_EQ(cv::countNonZero(bytes != 33), 0);
      // Eight calls were given the bad bitmap, and at least seven must name the format as the
      // reason. The null round is left out because there is no format to report.
      EXPECT_GE(log.count("bitmap format is not RGBA_8888"), 7);
    }
  }
}

}  // namespace
