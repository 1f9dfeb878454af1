#include "eink_post.h"

#include "ebc_session.h"
#include "eink_gray.h"

#include "support/epd_device_fixture.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

using namespace android;

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A screen of 6 x 4 pixels on a panel turned to match each rotation, with a
// padded frame-buffer row.
class EinkPostTest : public epdtest::EbcDeviceFixture {
 protected:
  static constexpr int kW = 6, kH = 4, kPad = 3;

  void open(int rotation, uint8_t fb_prop = 0) {
    rotation_ = rotation;
    const bool turned = rotation == 90 || rotation == 270;
    // For a quarter turn the panel is 4 x 6 with rows of 7 bytes, so that the turned 6 x 4 screen
    // fills it exactly.
    pw_ = turned ? kH : kW;
    ph_ = turned ? kW : kH;
    vir_ = pw_ + kPad;
    ASSERT_TRUE(makeDevice(platform::ebcStandinPanel(pw_, ph_, vir_, fb_prop)));
    ebi_ = initEbc(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, ebi_);
    // Drops the requests made during start-up; onlyArea() can then insist on a single one.
    platform::ebcStandinClearRequests(path_);
  }
  void TearDown() override {
    // Tests that open several devices release each themselves and set the handle to null, so it is
    // not released a second time here.
    if (ebi_ != nullptr) deinitEbc(ebi_);
    EbcDeviceFixture::TearDown();
  }
  ebc_info* ei() { return ebc_handle(ebi_); }
  // Maps a screen pixel to its panel column and row. At 90 degrees the screen's bottom row becomes
  // column 0: (1, 3) goes to column 0, row 1.
  void panelPos(int x, int y, int& col, int& row) const {
    col = x;
    row = y;
    if (rotation_ == 90) { col = kH - 1 - y; row = x; }
    if (rotation_ == 180) { col = kW - 1 - x; row = kH - 1 - y; }
    if (rotation_ == 270) { col = y; row = kW - 1 - x; }
  }
  std::vector<uint8_t> buffer(int i) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(platform::ebcStandinReadBuffer(path_, i, b));
    return b;
  }
  eink_disparea onlyArea() {
    auto reqs = platform::ebcStandinRequests(path_, ZQEINK_IOC_DISPAREA);
    EXPECT_EQ(1u, reqs.size());
    // With no request at all this returns a zeroed area, so the test goes on with failed checks
    // and does not read an empty list.
    return reqs.empty() ? eink_disparea{} : reqs.back().area;
  }
  size_t areaCount() { return platform::ebcStandinRequests(path_, ZQEINK_IOC_DISPAREA).size(); }

  int rotation_ = 0, pw_ = 0, ph_ = 0, vir_ = 0;
  void* ebi_ = nullptr;
};

// A bitmap of the screen's size: black ink at (x + y) % 3 == 0, white at
// (x + y) % 3 == 1, a near-black that is no ink elsewhere.
std::vector<uint32_t> inkBitmap(int w, int h) {
  std::vector<uint32_t> px(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = (x + y) % 3 == 0 ? kBlack : (x + y) % 3 == 1 ? kWhite : 0xFF000001u;
  return px;
}

TEST_F(EinkPostTest, PenWriteInkLandsAtItsPanelPositionForEachRotation) {
  for (int rotation : {0, 90, 180, 270}) {
    open(rotation);
    // Directs pen writing to buffer 1, which the offset in the request must match.
    set_pw_fsb(ebi_, 1);
    auto px = inkBitmap(kW, kH);
    hwc_rect r{1, 1, 5, 3};
    ASSERT_EQ(0, postEinkPWRectFastHL(ebi_, r, 0, px.data(), kW, rotation, 0, 0, kW, kH, 9, 0));
    hwc_rect want{1, 1, 5, 3};
    // At 90 degrees {1, 1, 5, 3} becomes {1, 1, 3, 5}: left is 4 - 3 and right is 4 - 1, while top
    // and bottom take the old left and right.
    hwrect_rotation(want, want, rotation, kW, kH);
    eink_disparea a = onlyArea();
    EXPECT_EQ(want.left, a.left) << rotation;
    EXPECT_EQ(want.top, a.top);
    EXPECT_EQ(want.right, a.right);
    EXPECT_EQ(want.bottom, a.bottom);
    // The offset counts whole buffers of padded rows: 7 * 6 = 42 bytes when turned, 9 * 4 = 36
    // otherwise.
    EXPECT_EQ(vir_ * ph_, a.offset);
    EXPECT_EQ(9, a.mode);
    EXPECT_EQ(1, a.flags);
    // This call hands the rectangle back in panel coordinates.
    EXPECT_EQ(want.left, r.left);
    auto fb1 = buffer(1);
    std::vector<uint8_t> expect(fb1.size(), 0);
    for (int y = 1; y < 3; ++y)
      for (int x = 1; x < 5; ++x) {
        if (px[y * kW + x] != kBlack) continue;
        int col, row;
        panelPos(x, y, col, row);
        expect[row * vir_ + col] = 0;
        expect[row * vir_ + col] = 0x00;
      }
    // Mark the expected ink with 0 over a buffer that started as 0x33.
    std::vector<uint8_t> again(fb1.size(), 0x33);
    ASSERT_TRUE(platform::ebcStandinWriteBuffer(path_, 1, again));
    r = {1, 1, 5, 3};
    // Mode 15 draws the white pixels as level 15, while black and near-black ones leave the 0x33
    // alone. The request then carries flags 9, where mode 9 had 1.
    ASSERT_EQ(0, postEinkPWRectFastHL(ebi_, r, 0, px.data(), kW, rotation, 0, 0, kW, kH, 15, 0));
    fb1 = buffer(1);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int col, row;
        panelPos(x, y, col, row);
        const bool drawn = x >= 1 && x < 5 && y >= 1 && y < 3 && px[y * kW + x] == kWhite;
        EXPECT_EQ(drawn ? 15 : 0x33, fb1[row * vir_ + col]) << rotation << " " << x << "," << y;
      }
    EXPECT_EQ(9, platform::ebcStandinRequests(path_, ZQEINK_IOC_DISPAREA).back().area.flags);
    deinitEbc(ebi_);
    ebi_ = nullptr;
  }
}

TEST_F(EinkPostTest, PenWriteFlagsAndClipping) {
  open(0);
  auto px = inkBitmap(kW, kH);
  hwc_rect r{-5, 0, 2, 2};
  ASSERT_EQ(0, postEinkPWRectFast(ebi_, r, 0, px.data(), kW, 0, 1, 1, kW, kH, 0x200));
  // Clipped to left 0, then moved by (1, 1).
  EXPECT_EQ(1, r.left);
  EXPECT_EQ(1, r.top);
  // The right edge 2 was inside the screen and is only moved, to 3.
  EXPECT_EQ(3, r.right);
  EXPECT_EQ(3, r.bottom);
  // Flags depend on the last argument: 0x200 gives 5 and 0x100 gives 1. In the HL variant mode 14
  // gives 0.
  EXPECT_EQ(5, onlyArea().flags);
  platform::ebcStandinClearRequests(path_);
  r = {0, 0, 2, 2};
  postEinkPWRectFast(ebi_, r, 0, px.data(), kW, 0, 0, 0, kW, kH, 0x100);
  EXPECT_EQ(1, onlyArea().flags);
  platform::ebcStandinClearRequests(path_);
  r = {0, 0, 2, 2};
  postEinkPWRectFastHL(ebi_, r, 0, px.data(), kW, 0, 0, 0, kW, kH, 14, 0);
  EXPECT_EQ(0, onlyArea().flags);
  // Empty after clipping: -22 and no request.
  platform::ebcStandinClearRequests(path_);
  // Left 7 lies beyond the 6-pixel screen, so clipping the right edge to 6 leaves nothing.
  r = {7, 0, 9, 2};
  EXPECT_EQ(-22, postEinkPWRectFast(ebi_, r, 0, px.data(), kW, 0, 0, 0, kW, kH, 0));
  // An inverted rectangle, left 2 and right 1, counts as empty too.
  r = {2, 2, 1, 3};
  EXPECT_EQ(-22, postEinkPWRectFastHL(ebi_, r, 0, px.data(), kW, 0, 0, 0, kW, kH, 9, 0));
  // Moved off the screen: nothing is written.
  r = {0, 0, 2, 2};
  // The rectangle itself is valid; the x offset of 100 pushes it out.
  EXPECT_EQ(-22, postEinkPWRectFastHL(ebi_, r, 0, px.data(), kW, 0, 100, 0, kW, kH, 9, 0));
  EXPECT_EQ(0u, areaCount());
  EXPECT_EQ(-22, postEinkPWRectFast(ebi_, r, 0, nullptr, kW, 0, 0, 0, kW, kH, 0));
  EXPECT_EQ(-22, postEinkPWRectFast(nullptr, r, 0, px.data(), kW, 0, 0, 0, kW, kH, 0));
}

TEST_F(EinkPostTest, AScreenFrameLargerThanThePanelWritesOnlyThePanel) {
  open(90);
  // The caller claims a 60 x 40 screen on a 4 x 6 panel.
  std::vector<uint32_t> px(60 * 40, kBlack);
  // Every byte of all five buffers starts as 0x44, so a stray write shows wherever it lands.
  std::vector<uint8_t> marks(static_cast<size_t>(vir_) * ph_, 0x44);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(platform::ebcStandinWriteBuffer(path_, i, marks));
  hwc_rect r{0, 0, 60, 40};
  ASSERT_EQ(0, postEinkPWRectFastHL(ebi_, r, 0, px.data(), 60, 90, 0, 0, 60, 40, 9, 0));
  eink_disparea a = onlyArea();
  // The area sent to the driver must be cut to the real panel as well, not only the pixels.
  EXPECT_LE(0, a.left);
  EXPECT_GE(pw_, a.right);
  EXPECT_GE(ph_, a.bottom);
  // Only buffer 1 changed and no byte beyond the panel's columns.
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(marks, buffer(i)) << i;
  auto fb1 = buffer(1);
  // Columns 4 to 6 are row padding. A row written at the claimed width would run through them into
  // the next row.
  for (int row = 0; row < ph_; ++row)
    for (int col = pw_; col < vir_; ++col) EXPECT_EQ(0x44, fb1[row * vir_ + col]);
}

TEST_F(EinkPostTest, HostPostsForEachRotation) {
  for (int rotation : {0, 90, 180, 270}) {
    open(rotation);
    std::vector<uint32_t> px(kW * kH);
    // Each pixel gets three equal channels of i * 10. The largest is 230, so no channel carries
    // into the next and neighbours stay distinct.
    for (int i = 0; i < kW * kH; ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0A0A0A);
    // Fast mode with the gray table, the bitmap at (1, 0) on the screen.
    hwc_rect r{0, 1, 3, 3};
    ASSERT_EQ(0, postEinkHostBmpRectFast(ebi_, r, 15, 0, 0, px.data(), kW, rotation, 1, 0, kW, kH));
    hwc_rect want{1, 1, 4, 3};
    hwrect_rotation(want, want, rotation, kW, kH);
    eink_disparea a = onlyArea();
    EXPECT_EQ(want.left, a.left) << rotation;
    EXPECT_EQ(want.bottom, a.bottom) << rotation;
    // Requested mode 15 reaches the driver as 8; a later test sees 16 arrive as 9.
    EXPECT_EQ(8, a.mode);
    EXPECT_EQ(0, a.flags);
    EXPECT_EQ(0, a.offset);
    auto fb0 = buffer(0);
    for (int y = 1; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        const uint32_t v = px[y * kW + x];
        int col, row;
        panelPos(x + 1, y, col, row);
        // Fast mode indexes the handle's table with the top six bits of green: pixel (0, 1) has
        // green 60 and reads entry 15.
        EXPECT_EQ(ei()->gray_tbl[(v >> 10) & 63], fb0[row * vir_ + col]) << rotation << " " << x << "," << y;
      }
    // Staged path: levels through the host buffer, then turned.
    platform::ebcStandinClearRequests(path_);
    r = {0, 0, 2, 2};
    ASSERT_EQ(0, postEinkHostBmpRect(ebi_, r, 3, 3, 0, px.data(), kW, rotation, 0, 0, kW, kH));
    EXPECT_EQ(4, onlyArea().mode);
    fb0 = buffer(0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&px[y * kW + x]);
        int col, row;
        panelPos(x, y, col, row);
        // This path computes a weighted luminance and keeps its top four bits. Pixel (1, 1) has
        // channels of 70 and gives level 4.
        EXPECT_EQ(((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8) >> 4, fb0[row * vir_ + col]);
      }
    deinitEbc(ebi_);
    ebi_ = nullptr;
  }
}

TEST_F(EinkPostTest, HostPostEmptyRectAndDriverAnswers) {
  open(90);
  std::vector<uint32_t> px(kW * kH, kWhite);
  hwc_rect r{10, 10, 10, 20};
  // An empty rectangle counts as success for the host posts: 0 is returned, a line is logged and
  // the driver is not called. The pen posts answer -22 instead.
  EXPECT_EQ(0, postEinkHostBmpRect(ebi_, r, 0, 0, 0, px.data(), kW, 90, 0, 0, kW, kH));
  EXPECT_EQ(1, logCount("postHostBmpRect: empty rect=[10,10-10,20]"));
  EXPECT_EQ(0u, areaCount());
  auto s = platform::ebcStandinPanel(pw_, ph_, vir_);
  // A driver answer of 17 is treated as success and leaves no error line, whereas 5 below is
  // logged and returned to the caller.
  s.disparea_answer = 17;
  ASSERT_TRUE(platform::ebcStandinUpdate(path_, s));
  r = {0, 0, 2, 2};
  EXPECT_EQ(0, postEinkHostBmpRectFast(ebi_, r, 0, 0, 0, px.data(), kW, 90, 0, 0, kW, kH));
  EXPECT_EQ(0, logCount("faild"));
  s.disparea_answer = 5;
  ASSERT_TRUE(platform::ebcStandinUpdate(path_, s));
  r = {0, 0, 2, 2};
  EXPECT_EQ(5, postEinkHostBmpRectFast(ebi_, r, 16, 0, 0, px.data(), kW, 90, 0, 0, kW, kH));
  EXPECT_EQ(1, logCount("ZQEINK_IOC_DISPAREA-H faild(ret=5"));
  EXPECT_EQ(9, platform::ebcStandinRequests(path_, ZQEINK_IOC_DISPAREA).back().area.mode);
}

TEST_F(EinkPostTest, RotationNinetyOnAFullPanel) {
  ASSERT_TRUE(makeDevice(platform::ebcStandinPanel(1872, 1404)));
  ebi_ = initEbc(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, ebi_);
  std::vector<uint32_t> px(100 * 50, kBlack);
  hwc_rect r{0, 0, 100, 50};
  ASSERT_EQ(0, postEinkPWRectFastHL(ebi_, r, 0, px.data(), 100, 90, 0, 0, 1404, 1872, 9, 0));
  eink_disparea a = platform::ebcStandinRequests(path_, ZQEINK_IOC_DISPAREA).back().area;
  // The screen is 1404 x 1872, so its top 50 rows become the last 50 panel columns, 1872 - 50 =
  // 1822 up to 1872.
  EXPECT_EQ(1822, a.left);
  EXPECT_EQ(0, a.top);
  EXPECT_EQ(1872, a.right);
  EXPECT_EQ(100, a.bottom);
}

TEST_F(EinkPostTest, EraseAndFloatRestoreThenDraw) {
  for (int rotation : {0, 90, 180, 270}) {
    open(rotation, EINK_FB_PROP_WSYNC);
    // The buffer 3 pattern stays within 0 to 15 and buffer 0 is filled with 0x66, so each result
    // byte tells which buffer it came from.
    std::vector<uint8_t> snap(static_cast<size_t>(vir_) * ph_), fb0(snap.size(), 0x66);
    for (size_t i = 0; i < snap.size(); ++i) snap[i] = static_cast<uint8_t>(i & 15);
    ASSERT_TRUE(platform::ebcStandinWriteBuffer(path_, 3, snap));
    ASSERT_TRUE(platform::ebcStandinWriteBuffer(path_, 0, fb0));
    std::vector<uint32_t> a(kW * kH, 0), b(kW * kH, 0);
    a[1 * kW + 1] = kBlack;
    b[1 * kW + 2] = kBlack;
    hwc_rect r{0, 0, 3, 2};
    // The rectangle is first restored in buffer 0 from buffer 3, then the ink of both bitmaps is
    // drawn over it. The reverse order would wipe the ink out.
    ASSERT_EQ(0, postEinkRectFastFloatX(ebi_, r, 0, a.data(), b.data(), kW, rotation, 1, 1, kW, kH));
    EXPECT_EQ(1, r.left);  // stays in screen coordinates
    EXPECT_EQ(1, r.top);
    eink_disparea area = onlyArea();
    EXPECT_EQ(7, area.mode);
    EXPECT_EQ(0, area.flags);
    auto got = buffer(0);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int col, row;
        panelPos(x, y, col, row);
        const size_t at = static_cast<size_t>(row) * vir_ + col;
        // The area is r moved by (1, 1), that is {1, 1, 4, 3}; everything outside it must keep
        // 0x66.
        const bool inRect = x >= 1 && x < 4 && y >= 1 && y < 3;
        uint8_t want = inRect ? snap[at] : 0x66;
        if ((x == 2 && y == 2) || (x == 3 && y == 2)) want = 0;  // ink of a at (1,1), b at (2,1), moved by (1,1)
        EXPECT_EQ(want, got[at]) << rotation << " " << x << "," << y;
      }
    // Two different bitmaps are required: passing the same one twice, or null as the second, is
    // refused.
    EXPECT_EQ(-22, postEinkRectFastFloatX(ebi_, r, 0, a.data(), a.data(), kW, rotation, 0, 0, kW, kH));
    EXPECT_EQ(-22, postEinkRectFastFloatX(ebi_, r, 0, a.data(), nullptr, kW, rotation, 0, 0, kW, kH));
    hwc_rect empty{3, 3, 3, 4};
    EXPECT_EQ(-22, postEinkRectFastErase(ebi_, empty, 0, a.data(), kW, rotation, 0, 0, kW, kH));
    deinitEbc(ebi_);
    ebi_ = nullptr;
  }
}

TEST_F(EinkPostTest, PreTurnedSourceWithFlags0x10) {
  open(0);
  std::vector<uint32_t> px(kW * kH, 0xFFFFFFFFu);
  px[0] = 0xFF000000u;
  hwc_rect r{0, 0, 2, 2};
  // The offset (2, 1) applies to the area as well as the pixels, so source pixel (0, 0) lands in
  // row 1, column 2.
  ASSERT_EQ(0, postEinkHostBmpRectRotationed(ebi_, r, 0, 3, 0, px.data(), kW, 0, 2, 1, kW, kH));
  eink_disparea a = onlyArea();
  EXPECT_EQ(0x10, a.flags);
  EXPECT_EQ(7, a.mode);
  EXPECT_EQ(2, a.left);
  EXPECT_EQ(1, a.top);
  auto fb0 = buffer(0);
  EXPECT_EQ(0, fb0[1 * vir_ + 2]);
  EXPECT_EQ(15, fb0[1 * vir_ + 3]);
  hwc_rect e{1, 1, 1, 1};
  // An empty rectangle is again a logged success, as in postEinkHostBmpRect.
  EXPECT_EQ(0, postEinkHostBmpRectRotationed(ebi_, e, 0, 3, 0, px.data(), kW, 0, 0, 0, kW, kH));
  EXPECT_EQ(1, logCount("postHostBmpRotat: empty rect=[1,1-1,1]"));
}

}  // namespace
