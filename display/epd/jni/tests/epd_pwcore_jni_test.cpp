/*
 * Drives the pen-write core binding from Java calls down to the requests and buffer bytes that
 * reach the device. Each test loads the library through its Java class, makes a panel when it
 * needs one, opens the controller, sets rotation and bitmaps, and then posts rectangles. Results
 * are read back from the recorded area requests, the frame buffers, the log, the bitmap lock
 * counts and the blit counter. The binding keeps one record per process, so TearDown closes it
 * before the device fixture goes away.
 */
#include "epd_jni_support.h"

#include "eink_rect.h"

#include <platform/rga_control.h>

#include <vector>

namespace {

using namespace epdjnitest;

constexpr const char* kClass = "com/zqvane/eink/pw/core/EinkPWCoreController";
constexpr uint32_t kBlack = 0xFF000000u;

class PwCoreJniTest : public epdtest::EbcDeviceFixture {
 protected:
  void SetUp() override {
    EbcDeviceFixture::SetUp();
    ASSERT_EQ(0, env()->PushLocalFrame(1024));  // the test's own local references
    ASSERT_TRUE(loadBinding(kClass, "epdpwcorejni"));
  }
  // Deinit does nothing when no record exists, so a test may already have closed it. It runs
  // before the base TearDown, while the device fixture is still in place.
  void TearDown() override {
    call("nativePWDeinit", "()V");
    env()->PopLocalFrame(nullptr);
    EbcDeviceFixture::TearDown();
  }
  jlong init() {
    const jlong r = env()->CallStaticLongMethod(cls(kClass), staticMethod(kClass, "nativePWInit", "()J"));
    EXPECT_FALSE(env()->ExceptionCheck());
    return r;
  }
  void call(const char* name, const char* sig) {
    env()->CallStaticVoidMethod(cls(kClass), staticMethod(kClass, name, sig));
    EXPECT_FALSE(env()->ExceptionCheck());
  }
  void setRotation(int r, int w, int h) {
    env()->CallStaticVoidMethod(cls(kClass), staticMethod(kClass, "nativeSetRotaion", "(III)V"), r, w, h);
    EXPECT_FALSE(env()->ExceptionCheck());
  }
  void setBitmap(const char* which, jobject bmp, int x, int y) {
    env()->CallStaticVoidMethod(cls(kClass), staticMethod(kClass, which, "(Landroid/graphics/Bitmap;II)V"), bmp, x, y);
    EXPECT_FALSE(env()->ExceptionCheck());
  }
  // True also covers rectangles that were clipped away, so tests that care whether something was
  // posted count areas() as well.
  bool post(jobject rect, int type, int a, int b, int c) {
    const bool ok = env()->CallStaticBooleanMethod(
        cls(kClass), staticMethod(kClass, "nativeAddPWRect", "(Landroid/graphics/Rect;IIII)Z"), rect, type, a, b, c);
    EXPECT_FALSE(env()->ExceptionCheck());
    return ok;
  }
  std::vector<platform::EbcRequest> areas() { return platform::ebcStandinRequests(path_, ZQEINK_IOC_DISPAREA); }
  std::vector<uint8_t> fb(int i) {
    std::vector<uint8_t> b;
    platform::ebcStandinReadBuffer(path_, i, b);
    return b;
  }
};

TEST_F(PwCoreJniTest, LoadsAndInitialisesOnce) {
  EXPECT_EQ(1, logCount("EinkPWJni JNI_OnLoad OK"));
  ASSERT_TRUE(makeDevice(platform::ebcStandinPanel(8, 6)));
  const jlong first = init();
  EXPECT_NE(0, first);
  // The second init must return the same record, and the log count shows that the controller was
  // opened only once.
  EXPECT_EQ(first, init());
  EXPECT_EQ(1, logCount("initEbc20240801"));
  EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput();
}

TEST_F(PwCoreJniTest, MissingDeviceFailsInitAndPosts) {
  // No device was made, so opening fails and init returns 0. The later post must return false
  // because there is no controller handle, even though the bitmap and rotation were set.
  EXPECT_EQ(0, init());
  EXPECT_EQ(1, logCount("nativePWInit:  initEbc failed!!"));
  jobject r = newRect(0, 0, 2, 2);
  jobject bmp = newBitmap(4, 4);
  setBitmap("nativeSetPWViewOffset", bmp, 0, 0);
  setRotation(0, 4, 4);
  EXPECT_FALSE(post(r, 0, 0, 9, 0));
}

// Pen-write posts through the binding for each rotation: the view bitmap at
// (1, 1) on a 6 x 4 screen, ink drawn into buffer 0.
TEST_F(PwCoreJniTest, PenWritePostsForEachRotation) {
  for (int rotation : {0, 90, 180, 270}) {
    const bool turned = rotation == 90 || rotation == 270;
    // At 90 and 270 degrees the panel has the screen's sides swapped: a 6 x 4 screen sits on a 4 x
    // 6 panel.
    ASSERT_TRUE(makeDevice(platform::ebcStandinPanel(turned ? 4 : 6, turned ? 6 : 4)));
    ASSERT_NE(0, init());
    setRotation(rotation, 6, 4);
    jobject bmp = newBitmap(4, 3);
    setPixel(bmp, 0, 0, kBlack);
    setPixel(bmp, 2, 1, kBlack);
    setBitmap("nativeSetPWViewOffset", bmp, 1, 1);
    EXPECT_EQ(1, lockCount(bmp));
    ASSERT_TRUE(post(newRect(0, 0, 3, 2), 0, 0, 9, 0));
    auto reqs = areas();
    ASSERT_EQ(1u, reqs.size());
    // The rectangle (0, 0, 3, 2) moved by the view position (1, 1), then turned into panel
    // coordinates. At 90 degrees it becomes (1, 1, 3, 4).
    android::hwc_rect want{1, 1, 4, 3};
    android::hwrect_rotation(want, want, rotation, 6, 4);
    EXPECT_EQ(want.left, reqs[0].area.left) << rotation;
    EXPECT_EQ(want.top, reqs[0].area.top) << rotation;
    EXPECT_EQ(want.right, reqs[0].area.right) << rotation;
    EXPECT_EQ(want.bottom, reqs[0].area.bottom) << rotation;
    EXPECT_EQ(0, reqs[0].area.offset);  // pen-write into buffer 0
    EXPECT_EQ(1, reqs[0].area.flags);
    auto b0 = fb(0);
    // Buffers hold one byte per pixel, so the panel width is also the row step used to index them.
    const int pw = turned ? 4 : 6;
    int inked = 0;
    for (uint8_t v : b0) inked += v == 0 ? 0 : 1;
    // Buffer 0 started zeroed and ink is level 0: mark it first.
    std::vector<uint8_t> marks(b0.size(), 0x55);
    platform::ebcStandinWriteBuffer(path_, 0, marks);
    platform::ebcStandinClearRequests(path_);
    ASSERT_TRUE(post(newRect(0, 0, 3, 2), 0, 0, 9, 0));
    b0 = fb(0);
    // The ink pixels (0, 0) and (2, 1) of the bitmap, moved by (1, 1) onto the screen. At 90
    // degrees (3, 2) lands in column 4 - 1 - 2 = 1 of row 3, which is byte 3 * 4 + 1 = 13.
    for (auto [x, y] : {std::pair<int, int>{1, 1}, {3, 2}}) {
      int col = x, row = y;
      if (rotation == 90) { col = 4 - 1 - y; row = x; }
      if (rotation == 180) { col = 6 - 1 - x; row = 4 - 1 - y; }
      if (rotation == 270) { col = y; row = 6 - 1 - x; }
      EXPECT_EQ(0, b0[row * pw + col]) << rotation << " " << x << "," << y;
    }
    int changed = 0;
    for (uint8_t v : b0) changed += v != 0x55;
    // Exactly the two ink pixels may change: the rest of the posted rectangle must keep its 0x55
    // marks, as this pen-write post writes ink only.
    EXPECT_EQ(2, changed) << rotation;
    (void)inked;
    // Closing inside the loop matters, because init would otherwise return the record opened for
    // the previous panel.
    call("nativePWDeinit", "()V");
    EXPECT_EQ(0, lockCount(bmp));
  }
}

TEST_F(PwCoreJniTest, RectanglesAreClampedAndClipped) {
  ASSERT_TRUE(makeDevice(platform::ebcStandinPanel(8, 8)));
  ASSERT_NE(0, init());
  setRotation(0, 8, 8);
  jobject bmp = newBitmap(4, 4);
  // At x 6 on an 8 wide screen only columns 0 and 1 of the 4 wide bitmap are visible, so the full
  // width ends up as panel columns 6 to 8.
  setBitmap("nativeSetPWViewOffset", bmp, 6, 0);
  // right -1 is clamped to the bitmap width (and logged); the screen then
  // leaves two columns.
  EXPECT_TRUE(post(newRect(0, 0, -1, 2), 0, 0, 9, 0));
  EXPECT_EQ(1, logCount("nativeAddPWRect:Err rect.right=-1,bmpType=0, bitmap_width=4"));
  auto reqs = areas();
  ASSERT_EQ(1u, reqs.size());
  EXPECT_EQ(6, reqs[0].area.left);
  EXPECT_EQ(8, reqs[0].area.right);
  // Entirely outside the bitmap or with a negative size: nothing is posted.
  EXPECT_TRUE(post(newRect(5, 5, 7, 7), 0, 0, 9, 0));
  // Left 3 is beyond right 1, so the clipped rectangle is empty and the native returns true
  // without a request.
  EXPECT_TRUE(post(newRect(3, 3, 1, 1), 0, 0, 9, 0));
  EXPECT_TRUE(post(newRect(0, 0, 2, 2), 2, 0, 9, 0));  // bmpType 2: nothing to do
  EXPECT_EQ(1u, areas().size());
  // bmpType 5 is the pen-write view.
  EXPECT_TRUE(post(newRect(0, 0, 1, 1), 5, 0, 9, 0));
  EXPECT_EQ(2u, areas().size());

}

TEST_F(PwCoreJniTest, LargeHostRectanglesGoThroughTheBlitter) {
  ASSERT_TRUE(makeDevice(platform::ebcStandinPanel(320, 310)));
  ASSERT_NE(0, init());
  setRotation(90, 310, 320);
  // The bitmap matches the 310 x 320 screen exactly. A smaller one would be posted directly
  // whatever the size of the rectangle.
  jobject host = newBitmap(310, 320);
  fillBytes(host, 255);
  setPixel(host, 0, 0, kBlack);
  setBitmap("nativeSetHostBmpOffset", host, 0, 0);
  // The blit counter is a running total, so the test compares against its value at the start.
  const int before = platform::rgaBlitCount();
  EXPECT_TRUE(post(newRect(0, 0, 300, 300), 1, 0, 3, 0));  // 90000 pixels: direct
  EXPECT_EQ(before, platform::rgaBlitCount());
  EXPECT_EQ(0, areas().back().area.flags);
  EXPECT_TRUE(post(newRect(0, 0, 300, 301), 1, 0, 3, 0));  // through the blitter
  EXPECT_EQ(before + 1, platform::rgaBlitCount());
  auto last = areas().back().area;
  EXPECT_EQ(0x10, last.flags);
  // Screen (0, 0) lands at panel column 319, row 0 for 90 degrees.
  EXPECT_EQ(0, fb(0)[0 * 320 + 319]);
  // Column 318 of row 0 is screen pixel (0, 1), since 320 - 1 - 1 is 318. It is white and reads
  // 15, which shows that only the one black pixel was turned into column 319.
  EXPECT_EQ(15, fb(0)[0 * 320 + 318]);
  // A failed blit posts nothing.
  platform::rgaSetFailure(-1);
  const size_t n = areas().size();
  EXPECT_FALSE(post(newRect(0, 0, 300, 301), 1, 0, 3, 0));
  EXPECT_EQ(n, areas().size());
  // The logged source is 310 x 320, the whole screen, although the rectangle was only 300 x 301.
  EXPECT_EQ(1, logCount("rgaRotateScale error: src[x=0,y=0,w=310,h=320"));
  // Put back so that this test does not make later blits fail.
  platform::rgaSetFailure(0);
}

TEST_F(PwCoreJniTest, BadBitmapsAreRefused) {
  ASSERT_TRUE(makeDevice(platform::ebcStandinPanel(8, 8)));
  ASSERT_NE(0, init());
  // A null bitmap is refused before the slot is touched, so the slot keeps its zero size and the
  // post below is clamped to an empty rectangle.
  setBitmap("nativeSetPWViewOffset", nullptr, 0, 0);
  EXPECT_EQ(1, logCount("AndroidBitmap getInfo failed"));
  // Nothing registered: the slot is empty and nothing is posted.
  setRotation(0, 8, 8);
  EXPECT_TRUE(post(newRect(0, 0, 2, 2), 0, 0, 9, 0));
  EXPECT_TRUE(areas().empty());
  // Re-registering releases the earlier bitmap.
  jobject a = newBitmap(2, 2), b = newBitmap(2, 2);
  setBitmap("nativeSetHostBmpOffset", a, 0, 0);
  setBitmap("nativeSetHostBmpOffset", b, 0, 0);
  // The first host bitmap must be unlocked once the second has taken its slot, while the second
  // stays locked exactly once.
  EXPECT_EQ(0, lockCount(a));
  EXPECT_EQ(1, lockCount(b));
  EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput();
}

}  // namespace
