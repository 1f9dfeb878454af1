/*
 * Tests the view binding, whose post call takes a data mode instead of a bitmap type. Each test
 * opens a panel with a chosen driver property, registers pen-write, floating or host bitmaps, and
 * posts with a mode that decides which of them are used. The checks then look at the recorded
 * requests and at the bytes of the frame buffers. Sync status is tested with and without the
 * driver property, and before any record exists.
 */
#include "epd_jni_support.h"

#include <vector>

namespace {

using namespace epdjnitest;

constexpr const char* kClass = "zqvane/penwrite/ctrl/EinkPwInternalY";
constexpr uint32_t kBlack = 0xFF000000u;

class ViewJniTest : public epdtest::EbcDeviceFixture {
 protected:
  void SetUp() override {
    EbcDeviceFixture::SetUp();
    ASSERT_EQ(0, env()->PushLocalFrame(1024));  // the test's own local references
    ASSERT_TRUE(loadBinding(kClass, "epdviewjni"));
  }
  void TearDown() override {
    env()->CallStaticVoidMethod(cls(kClass), staticMethod(kClass, "nativePWDeinit", "()V"));
    EXPECT_FALSE(env()->ExceptionCheck());
    // Checked after deinit, so JNI misuse during the release of bitmaps fails the test as well.
    EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput();
    env()->PopLocalFrame(nullptr);
    EbcDeviceFixture::TearDown();
  }
  // Uses w and h for both the panel and the screen, which suits rotation 0; a test that turns the
  // screen sets the swapped size itself afterwards.
  void open(int w, int h, uint8_t prop = 0, int rotation = 0) {
    ASSERT_TRUE(makeDevice(platform::ebcStandinPanel(w, h, 0, prop)));
    const jlong r = env()->CallStaticLongMethod(cls(kClass), staticMethod(kClass, "nativePWInit", "()J"));
    EXPECT_FALSE(env()->ExceptionCheck());
    ASSERT_NE(0, r);
    env()->CallStaticVoidMethod(cls(kClass), staticMethod(kClass, "nativeSetRotaion", "(III)V"), rotation, w, h);
    EXPECT_FALSE(env()->ExceptionCheck());
    // Drops the requests made while opening, so that tests count only their own.
    platform::ebcStandinClearRequests(path_);
  }
  void setBitmap(const char* which, jobject bmp, int x, int y) {
    env()->CallStaticVoidMethod(cls(kClass), staticMethod(kClass, which, "(Landroid/graphics/Bitmap;II)V"), bmp, x, y);
    EXPECT_FALSE(env()->ExceptionCheck());
  }
  // In these tests mode 9 draws the pen-write bitmap, 10 the floating one, 12 both together, and 2
  // and 3 post from the host bitmap.
  bool post(jobject rect, int a, int mode, int c) {
    const bool ok = env()->CallStaticBooleanMethod(
        cls(kClass), staticMethod(kClass, "nativeAddPWRect", "(Landroid/graphics/Rect;III)Z"), rect, a, mode, c);
    EXPECT_FALSE(env()->ExceptionCheck());
    return ok;
  }
  int sync(int state) {
    const int r = env()->CallStaticIntMethod(cls(kClass), staticMethod(kClass, "nativeSetOrCheckSyncStatus", "(I)I"), state);
    EXPECT_FALSE(env()->ExceptionCheck());
    return r;
  }
  std::vector<platform::EbcRequest> areas() { return platform::ebcStandinRequests(path_, ZQEINK_IOC_DISPAREA); }
  std::vector<uint8_t> fb(int i) {
    std::vector<uint8_t> b;
    platform::ebcStandinReadBuffer(path_, i, b);
    return b;
  }
};

TEST_F(ViewJniTest, PenWriteAndFloatingSlotsPostIntoBufferOne) {
  open(8, 6);
  jobject pw = newBitmap(8, 6), fl = newBitmap(4, 4);
  setPixel(pw, 1, 1, kBlack);
  setPixel(fl, 0, 0, kBlack);
  setBitmap("nativeSetPWViewOffset", pw, 0, 0);
  setBitmap("nativeSetFloatBmpOffset", fl, 4, 2);
  ASSERT_TRUE(post(newRect(0, 0, 3, 3), 0, 9, 0));
  ASSERT_TRUE(post(newRect(0, 0, 2, 2), 0, 10, 0));
  auto reqs = areas();
  ASSERT_EQ(2u, reqs.size());
  // Buffer 1 starts after one full 8 x 6 buffer of one byte per pixel, at offset 48.
  EXPECT_EQ(8 * 6, reqs[0].area.offset);  // pen-write target stays buffer 1
  EXPECT_EQ(1, reqs[0].area.flags);
  EXPECT_EQ(4, reqs[1].area.left);
  EXPECT_EQ(2, reqs[1].area.top);
  EXPECT_EQ(0, fb(1)[1 * 8 + 1]);
  // The floating pixel (0, 0) appears at its bitmap's position (4, 2), which is byte 2 * 8 + 4 =
  // 20.
  EXPECT_EQ(0, fb(1)[2 * 8 + 4]);
}

TEST_F(ViewJniTest, FloatModeUsesEachBitmapsOwnStride) {
  open(8, 6, EINK_FB_PROP_WSYNC);
  std::vector<uint8_t> white(8 * 6, 15);
  // Buffer 3 is filled with 15 so that pixels restored from it can be told apart from the zeros
  // that buffer 0 starts with.
  ASSERT_TRUE(platform::ebcStandinWriteBuffer(path_, 3, white));
  jobject pw = newBitmap(6, 4);
  // Each row takes 64 bytes, or 16 pixels, against 6 for the pen-write bitmap. Pixel (2, 2) is at
  // index 2 * 16 + 2 = 34; with the other bitmap's stride the code would read index 14 and miss
  // the ink.
  jobject fl = newBitmap(6, 4, 6 * 4 + 40);  // rows padded by 10 pixels
  setPixel(pw, 1, 0, kBlack);
  setPixel(fl, 2, 2, kBlack);
  setBitmap("nativeSetPWViewOffset", pw, 1, 1);
  setBitmap("nativeSetFloatBmpOffset", fl, 0, 0);
  ASSERT_TRUE(post(newRect(0, 0, 4, 3), 0, 12, 0));
  auto b = fb(0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      // Pen-write pixel (1, 0) moves by (1, 1) to (2, 1). Floating pixel (2, 2) shows up at (3,
      // 3), so in this mode it follows the pen-write view's position and not its own (0, 0).
      const bool ink = (x == 2 && y == 1) || (x == 3 && y == 3);
      // The rectangle (0, 0, 4, 3) moved by (1, 1). Inside it everything but ink must come back as
      // 15, and outside it buffer 0 must stay untouched.
      const bool restored = x >= 1 && x < 5 && y >= 1 && y < 4;
      EXPECT_EQ(ink ? 0 : restored ? 15 : 0, b[y * 8 + x]) << x << "," << y;
    }
  EXPECT_EQ(7, areas().back().area.mode);
}

TEST_F(ViewJniTest, ClearAndHostPosts) {
  open(8, 6);
  jobject host = newBitmap(8, 6);
  fillBytes(host, 255);
  setBitmap("nativeSetHostBmpOffset", host, 0, 0);
  // An all-zero rectangle in mode 2 sends a clear command to the driver and no area request.
  EXPECT_TRUE(post(newRect(0, 0, 0, 0), 0, 2, 0x100));
  auto misc = platform::ebcStandinRequests(path_, ZQEINK_IOC_MISCCTL);
  ASSERT_EQ(1u, misc.size());
  EXPECT_EQ(CLERA_PW_RECT, misc[0].misc.cmd);
  EXPECT_TRUE(areas().empty());
  // Right 1: a host post, pre-turned path at rotation 0 with the A2 curve.
  EXPECT_TRUE(post(newRect(0, 0, 1, 1), 0, 2, 0x100));
  ASSERT_EQ(1u, areas().size());
  EXPECT_EQ(0x10, areas()[0].area.flags);
  EXPECT_EQ(15, fb(0)[0]);
  // Rotation 90: the fast path with flags 0.
  env()->CallStaticVoidMethod(cls(kClass), staticMethod(kClass, "nativeSetRotaion", "(III)V"), 90, 6, 8);
  EXPECT_FALSE(env()->ExceptionCheck());
  EXPECT_TRUE(post(newRect(0, 0, 2, 2), 0, 3, 0));
  EXPECT_EQ(0, areas().back().area.flags);
  // A rectangle beyond the host bitmap posts nothing.
  const size_t n = areas().size();
  // The rectangle starts past the 8 x 6 bitmap, so the call succeeds but adds no request.
  EXPECT_TRUE(post(newRect(20, 20, 30, 30), 0, 3, 0));
  EXPECT_EQ(n, areas().size());
}

TEST_F(ViewJniTest, UnknownModesAndSyncStatus) {
  open(8, 6, EINK_FB_PROP_WSYNC);
  // A mode the binding does not know returns false and names the mode in the log; 13, just above
  // the float mode 12, must fail too.
  EXPECT_FALSE(post(newRect(0, 0, 1, 1), 0, 7, 0));
  EXPECT_EQ(1, logCount("nativeAddPWRect: unknow dataMode 7!"));
  EXPECT_FALSE(post(newRect(0, 0, 1, 1), 0, 13, 0));
  // With the driver property set, the requested state comes back unchanged.
  EXPECT_EQ(4, sync(4));
  EXPECT_EQ(2, sync(2));
}

TEST_F(ViewJniTest, SyncWithoutDriverSupportAndWithoutRecord) {
  // Before init there is no record and the call returns 0. Once opened without the driver
  // property, the same request returns 3 instead of 4.
  EXPECT_EQ(0, sync(4));
  open(8, 6);
  EXPECT_EQ(3, sync(4));
}

}  // namespace
