// The PNG file tools from a real JVM: the inked area of a page's main layer,
// a rectangle of it copied into a bitmap, a page cut down below a top to its
// written part, a rectangle of a picture file copied into another, and gray
// PNG bytes to and from picture files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "support/engine_test.h"
#include "support/imaging_fixture.h"
#include "support/native_support.h"
#include "support/test_support.h"

namespace {

using namespace jvmtest;

// Checks the picture natives against pages and pictures whose ink sits at known places, so the
// expected sizes and pixels follow by arithmetic. SetUp writes one note with three pages: a square
// of ink, a blank page and a strip near the bottom edge. The tests call the natives on that note
// or on pictures they write themselves, then read the result back with OpenCV or from the bitmap.
// Refused calls are also checked for leaving no output file or an untouched bitmap.
constexpr const char* kTrimming = "(Ljava/lang/String;ILandroid/graphics/Rect;ILjava/lang/String;)I";
constexpr const char* kRectCopy = "(Ljava/lang/String;IIIILjava/lang/String;)Z";
constexpr const char* kToPng = "(Ljava/lang/String;II)[B";
constexpr const char* kFromPng = "([BLjava/lang/String;)Z";
// The ink covers columns and rows 300 to 499. The expected values below are worked out from these
// edges.
const cv::Rect kInk(300, 300, 200, 200);

// True for a folder as well as a file, since only the success of stat counts. The tests use it to
// show that a refused call left nothing behind.
bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

class PngNativesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // One frame holds the local references of the whole test, context_ included. TearDown pops it.
    ASSERT_EQ(env_->PushLocalFrame(4096), 0);
    // A global setting, given the same number as the ImagingNote below so that the natives and the
    // fixture agree on the page size.
    MACHINETYPE = 3;
    note_ = dir_.file("a.note");
    imagingtest::ImagingNote file(note_, 3, "note");
    size_ = file.pageSize(1000);
    imagingtest::FixturePage inked;
    inked.layerseq = "MAINLAYER";
    inked.layers = {{"MAINLAYER", imagingtest::inkedPage(size_, {kInk})}};
    file.addPage(inked);
    imagingtest::FixturePage blank;
    blank.number = 2;
    blank.layerseq = "MAINLAYER";
    blank.layers = {{"MAINLAYER", imagingtest::inkedPage(size_, {})}};
    file.addPage(blank);
    imagingtest::FixturePage low;
    low.number = 3;
    low.layerseq = "MAINLAYER";
    // The strip covers rows height - 30 to height - 11, which leaves 10 blank rows under it. That
    // is less than the margin of a cut, as the trimming test needs.
    low.layers = {{"MAINLAYER", imagingtest::inkedPage(size_, {cv::Rect(100, size_.height - 30, 50, 20)})}};
    file.addPage(low);
    ASSERT_TRUE(file.finish());
    context_ = callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;");
  }
  void TearDown() override {
    // The context is a local reference in the frame, so it must be freed before the frame is
    // popped.
    callVoid(env_, context_, "freeCommon", "()V");
    env_->PopLocalFrame(nullptr);
    EngineTest::TearDown();
  }
  cv::Rect area(const std::string& path, int page) {
    jobject r = callStaticObject(env_, "autographGetNone0Area", "(Ljava/lang/String;I)Lcom/example/libpennibrix/JniRect;",
                                 jstr(env_, path.c_str()), page);
    EXPECT_NE(r, nullptr);
    // EXPECT lets the function go on, so this return keeps the field reads away from a null
    // object.
    if (r == nullptr) return {};
    return {intField(env_, r, "arg0"), intField(env_, r, "arg1"), intField(env_, r, "arg2"), intField(env_, r, "arg3")};
  }
  // Only the top of the rectangle varies. Its other values stay at the left edge and the page's
  // width and height.
  int trim(int top, int type, const std::string& save, int page = 1) {
    return callInt(env_, context_, "pngTrimming", kTrimming, jstr(env_, note_.c_str()), page,
                   newRect(env_, 0, top, size_.width, size_.height), type, jstr(env_, save.c_str()));
  }

  testsupport::TempDir dir_;
  std::string note_;
  CIMAGESIZE size_{};
  jobject context_ = nullptr;
};

TEST_F(PngNativesTest, InkedAreaOfTheMainLayer) {
  EXPECT_EQ(area(note_, 1), kInk);
  // A blank page answers with the whole page. The empty rectangle is kept for failures such as a
  // missing file or a page past the end.
  EXPECT_EQ(area(note_, 2), cv::Rect(0, 0, size_.width, size_.height));
  EXPECT_EQ(area(dir_.file("missing.note"), 1), cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(area(note_, 4), cv::Rect(0, 0, 0, 0));
}

TEST_F(PngNativesTest, RectangleOfTheMainLayerIntoABitmap) {
  const char* sig = "(Ljava/lang/String;IIIIILandroid/graphics/Bitmap;)Z";
  jobject bitmap = newBitmap(env_, 100, 50);
  // The rectangle takes columns 450 to 549 and rows 450 to 499. The ink ends at 499, so the
  // bitmap's columns 0 to 49 are inked and 50 to 99 are blank.
  ASSERT_TRUE(callStaticBoolean(env_, "autographTrimming", sig, jstr(env_, note_.c_str()), 1, 450, 450, 100, 50, bitmap));
  const cv::Mat rgba = bitmapRgba(env_, bitmap);
  // Mat::at takes the row first: columns 10 and 40 of row 10 both lie in the ink, and column 90,
  // compared next, lies outside it.
  EXPECT_EQ(rgba.at<cv::Vec4b>(10, 10), rgba.at<cv::Vec4b>(10, 40));
  EXPECT_NE(rgba.at<cv::Vec4b>(10, 10), rgba.at<cv::Vec4b>(10, 90));
  // Pixels that were locked must be unlocked again, after a refusal as well as after a success.
  EXPECT_EQ(bitmapLockCount(env_, bitmap), 0);
  // Another size, or a rectangle past the page: nothing written.
  for (const auto& [w, h, x] : {std::make_tuple(100, 60, 450), std::make_tuple(100, 50, size_.width - 20)}) {
    jobject other = newBitmap(env_, 100, 50);
    // Fills the bitmap with a known value, so that even a partial write before the refusal would
    // show.
    bitmapBytes(env_, other).setTo(9);
    EXPECT_FALSE(callStaticBoolean(env_, "autographTrimming", sig, jstr(env_, note_.c_str()), 1, x, 450, w, h, other));
    EXPECT_EQ(cv::countNonZero(bitmapBytes(env_, other) != 9), 0);
    EXPECT_EQ(bitmapLockCount(env_, other), 0);
  }
}

TEST_F(PngNativesTest, PageCutBelowTheTopToTheWriting) {
  const std::string save = dir_.file("out/cut.png");
  // The "out" folder is not made here, so the native has to create it before it can save.
  ASSERT_EQ(trim(100, 1, save), 1);
  cv::Mat cut = cv::imread(save, cv::IMREAD_UNCHANGED);
  EXPECT_EQ(cut.cols, size_.width);
  // The cut runs from the top to the last inked row plus a margin of 20: 300 + 200 - 100 + 20 =
  // 420 rows.
  EXPECT_EQ(cut.rows, kInk.y + kInk.height - 100 + 20);
  // Near the bottom the cut ends with the page.
  const std::string low = dir_.file("low.png");
  // The ink ends 10 rows above the page's edge, so the margin of 20 would reach 10 rows past it.
  // The cut stops at the edge and has 100 rows, not 110.
  ASSERT_EQ(trim(size_.height - 100, 1, low, 3), 1);
  EXPECT_EQ(cv::imread(low, cv::IMREAD_UNCHANGED).rows, 100);
  // The top is row 530 and the ink ends at 500, so nothing written is left below it: the answer is
  // 0 and no file is made.
  EXPECT_EQ(trim(kInk.y + kInk.height + 30, 1, dir_.file("none.png")), 0);
  EXPECT_FALSE(exists(dir_.file("none.png")));
  EXPECT_EQ(trim(100, 2, dir_.file("type2.png")), 0);
  EXPECT_FALSE(exists(dir_.file("type2.png")));
  // A write that fails is a failure.
  EXPECT_EQ(trim(100, 1, dir_.file("cut.unknownextension")), 0);
  EXPECT_EQ(trim(100, 1, dir_.file("c.png"), 9), 0);
  EXPECT_FALSE(exists(dir_.file("c.png")));
}

TEST_F(PngNativesTest, RectangleOfAPictureIntoAnother) {
  const std::string picture = dir_.file("p.png");
  cv::Mat gray(size_.height, size_.width, CV_8UC1, cv::Scalar(200));
  gray(cv::Rect(0, 0, 20, 20)).setTo(10);
  ASSERT_TRUE(cv::imwrite(picture, gray));
  const std::string save = dir_.file("copy.png");
  // A left edge of -50 is clipped, not refused. Of the 100 columns asked for, 50 lie in the
  // picture, which gives a copy of 50 by 40.
  ASSERT_TRUE(callStaticBoolean(env_, "pngRectCopy", kRectCopy, jstr(env_, picture.c_str()), -50, 0, 100, 40,
                                jstr(env_, save.c_str())));
  cv::Mat copy = cv::imread(save, cv::IMREAD_UNCHANGED);
  EXPECT_EQ(copy.size(), cv::Size(50, 40));
  // The copy starts at the picture's own corner, so (5, 5) is inside the dark 20 by 20 patch and
  // (30, 30) is background.
  EXPECT_EQ(copy.at<uchar>(5, 5), 10);
  EXPECT_EQ(copy.at<uchar>(30, 30), 200);
  // Past a small picture, empty, or unreadable: false and nothing written.
  const std::string small = dir_.file("small.png");
  ASSERT_TRUE(cv::imwrite(small, cv::Mat(100, 100, CV_8UC1, cv::Scalar(1))));
  const std::string none = dir_.file("none.png");
  // The rectangle would end at 150 in a picture of 100. Running over the right and bottom edges is
  // refused, while the negative left edge above was clipped.
  EXPECT_FALSE(callStaticBoolean(env_, "pngRectCopy", kRectCopy, jstr(env_, small.c_str()), 50, 50, 100, 100,
                                 jstr(env_, none.c_str())));
  EXPECT_FALSE(callStaticBoolean(env_, "pngRectCopy", kRectCopy, jstr(env_, picture.c_str()), 10, 10, 0, 5,
                                 jstr(env_, none.c_str())));
  EXPECT_FALSE(callStaticBoolean(env_, "pngRectCopy", kRectCopy, jstr(env_, note_.c_str()), 0, 0, 10, 10,
                                 jstr(env_, none.c_str())));
  EXPECT_FALSE(exists(none));
}

TEST_F(PngNativesTest, GrayPngBytesBothWays) {
  const std::string picture = dir_.file("colour.png");
  ASSERT_TRUE(cv::imwrite(picture, cv::Mat(60, 80, CV_8UC3, cv::Scalar(0, 0, 255))));
  // Copies the Java byte array into a string and turns a null answer into an empty one, so the
  // test can assert on it before decoding.
  auto bytesOf = [&](int w, int h) -> std::string {
    jobject a = callStaticObject(env_, "imageFileToGrayPngString", kToPng, jstr(env_, picture.c_str()), w, h);
    if (a == nullptr) return "";
    std::string out(static_cast<size_t>(env_->GetArrayLength(static_cast<jbyteArray>(a))), '\0');
    env_->GetByteArrayRegion(static_cast<jbyteArray>(a), 0, static_cast<jsize>(out.size()),
                             reinterpret_cast<jbyte*>(&out[0]));
    return out;
  };
  // Zero for width and height keeps the picture's own size. The Mat above is given rows first, so
  // 60 by 80 there is a width of 80 and a height of 60.
  const std::string own = bytesOf(0, 0);
  ASSERT_FALSE(own.empty());
  cv::Mat decoded = cv::imdecode(std::vector<uchar>(own.begin(), own.end()), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(decoded.size(), cv::Size(80, 60));
  EXPECT_EQ(decoded.channels(), 1);
  const std::string resized = bytesOf(40, 30);
  EXPECT_EQ(cv::imdecode(std::vector<uchar>(resized.begin(), resized.end()), cv::IMREAD_UNCHANGED).size(),
            cv::Size(40, 30));
  EXPECT_EQ(callStaticObject(env_, "imageFileToGrayPngString", kToPng, jstr(env_, note_.c_str()), 0, 0), nullptr);
  EXPECT_EQ(callStaticObject(env_, "imageFileToGrayPngString", kToPng, nullptr, 0, 0), nullptr);

  jbyteArray data = env_->NewByteArray(static_cast<jsize>(own.size()));
  env_->SetByteArrayRegion(data, 0, static_cast<jsize>(own.size()), reinterpret_cast<const jbyte*>(own.data()));
  const std::string out = dir_.file("back.png");
  ASSERT_TRUE(callStaticBoolean(env_, "grayPngStringToImageFile", kFromPng, data, jstr(env_, out.c_str())));
  cv::Mat back = cv::imread(out, cv::IMREAD_UNCHANGED);
  EXPECT_EQ(back.channels(), 1);
  // Pixels are compared, not file bytes: two PNG encodings of one image may differ, but PNG is
  // lossless, so the decoded values must agree.
  EXPECT_EQ(cv::countNonZero(back != decoded), 0);
  const std::string none = dir_.file("none.png");
  EXPECT_FALSE(callStaticBoolean(env_, "grayPngStringToImageFile", kFromPng, env_->NewByteArray(0), jstr(env_, none.c_str())));
  // A new Java byte array is filled with zeros, so it has no PNG signature and can't be decoded.
  jbyteArray junk = env_->NewByteArray(16);
  EXPECT_FALSE(callStaticBoolean(env_, "grayPngStringToImageFile", kFromPng, junk, jstr(env_, none.c_str())));
  EXPECT_FALSE(callStaticBoolean(env_, "grayPngStringToImageFile", kFromPng, data, nullptr));
  EXPECT_FALSE(callStaticBoolean(env_, "grayPngStringToImageFile", kFromPng, nullptr, jstr(env_, none.c_str())));
  EXPECT_FALSE(exists(none));
}

}  // namespace
