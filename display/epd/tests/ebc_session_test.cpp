#include "ebc_session.h"
#include "eink_gray.h"

#include "support/epd_device_fixture.h"

#include <cerrno>
#include <cstring>

namespace {

using namespace android;

class EbcSessionTest : public epdtest::EbcDeviceFixture {};

TEST_F(EbcSessionTest, InitMapsBuffersAndReportsThePanel) {
  auto s = platform::ebcStandinPanel(40, 30, 48);
  s.config.gamma_index = 1;
  ASSERT_TRUE(makeDevice(s));
  int w = 0, h = 0, vir = 0, rota = -1;
  void* p = initEbc(&w, &h, &vir, &rota);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(40, w);
  EXPECT_EQ(30, h);
  EXPECT_EQ(48, vir);
  EXPECT_EQ(0, rota);
  ebc_info* ei = ebc_handle(p);
  // Buffer size follows the virtual width 48, not the visible 40: 48 * 30 = 1440 bytes. The checks
  // below fix the layout as five such buffers, with the sync buffer fourth.
  const size_t fb = 48 * 30;
  EXPECT_EQ(ei->fsb0 + fb, ei->fsb1);
  EXPECT_EQ(ei->fsb1, ei->pw_fsb);
  EXPECT_EQ(ei->fsb0 + 3 * fb, ei->sync_buf);
  EXPECT_EQ(ei->sync_buf, ei->host_buf);
  EXPECT_EQ(5 * fb, ei->map_len);
  EXPECT_EQ(48, getVirW(p));
  // The gray table follows gamma 1.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(eink_curve(EINK_CURVE_GAMMA1)[i] >> 2, ei->gray_tbl[i]);
  EXPECT_EQ(1, logCount("initEbc20240801: fd="));
  // The mapping is the device's buffer 1.
  ei->fsb1[5] = 9;
  std::vector<uint8_t> b;
  ASSERT_TRUE(platform::ebcStandinReadBuffer(path_, 1, b));
  EXPECT_EQ(9, b[5]);
  EXPECT_EQ(0, set_pw_fsb(p, 0));
  EXPECT_EQ(ei->fsb0, ei->pw_fsb);
  EXPECT_EQ(0, set_pw_fsb(p, 1));
  EXPECT_EQ(ei->fsb1, ei->pw_fsb);
  EXPECT_EQ(0, deinitEbc(p));
}

TEST_F(EbcSessionTest, OrientationFromTheProperty) {
  ASSERT_TRUE(makeDevice(platform::ebcStandinPanel(8, 8)));
  // The names must match exactly: a trailing space after ORIENTATION_90 already gives 270, the
  // same as unknown text.
  const std::pair<const char*, int> cases[] = {{"ORIENTATION_0", 0},    {"ORIENTATION_90", 90},
                                               {"ORIENTATION_180", 180}, {"ORIENTATION_90 ", 270},
                                               {"sideways", 270},        {"", 0}};
  for (auto [value, want] : cases) {
    ASSERT_EQ(0, property_set("ro.surface_flinger.primary_display_orientation", value));
    // Preset to a value that no case expects, so an initEbc that leaves it unset fails the
    // comparison.
    int rota = -1;
    void* p = initEbc(nullptr, nullptr, nullptr, &rota);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(want, rota) << "'" << value << "'";
    // Closed on each pass, so every property value is read by a fresh initEbc.
    deinitEbc(p);
  }
}

TEST_F(EbcSessionTest, WindowSyncMovesTheHostBuffer) {
  ASSERT_TRUE(makeDevice(platform::ebcStandinPanel(16, 4, 16, EINK_FB_PROP_WSYNC)));
  void* p = initEbc(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, p);
  ebc_info* ei = ebc_handle(p);
  // One buffer is 16 * 4 = 64 bytes, so the host buffer sits at offset 256, the fifth buffer,
  // apart from the sync buffer.
  EXPECT_EQ(ei->fsb0 + 4 * 64, ei->host_buf);
  EXPECT_EQ(1, logCount("initEbc: found fb_prop WSYNC!!DTS need changed!"));
  // State 4 copies buffer 0 into the sync buffer without a request.
  for (int i = 0; i < 64; ++i) ei->fsb0[i] = static_cast<unsigned char>(i);
  // Drops the requests made by initEbc; otherwise the check for an empty list would fail on them.
  platform::ebcStandinClearRequests(path_);
  EXPECT_EQ(4, checkOrSetSyncWinStatus(p, 4));
  EXPECT_EQ(0, std::memcmp(ei->fsb0, ei->sync_buf, 64));
  EXPECT_TRUE(platform::ebcStandinRequests(path_).empty());
  // Other states go to the driver, which answers through ipar.
  EXPECT_EQ(2, checkOrSetSyncWinStatus(p, 2));
  auto reqs = platform::ebcStandinRequests(path_, ZQEINK_IOC_MISCCTL);
  ASSERT_EQ(1u, reqs.size());
  EXPECT_EQ(ZQEINK_MISC_SYNCWIN, reqs[0].misc.cmd);
  auto s = platform::ebcStandinPanel(16, 4, 16, EINK_FB_PROP_WSYNC);
  s.misc_errno = EIO;
  ASSERT_TRUE(platform::ebcStandinUpdate(path_, s));
  // A refused request comes back as 0 plus a log line, not as a negative error.
  EXPECT_EQ(0, checkOrSetSyncWinStatus(p, 1));
  EXPECT_EQ(1, logCount("ZQEINK_MISC_SYNCWIN) faild."));
  deinitEbc(p);
}

TEST_F(EbcSessionTest, WithoutWindowSyncEveryStateAnswers3) {
  ASSERT_TRUE(makeDevice(platform::ebcStandinPanel(16, 4)));
  void* p = initEbc(nullptr, nullptr, nullptr, nullptr);
  ebc_info* ei = ebc_handle(p);
  EXPECT_EQ(ei->sync_buf, ei->host_buf);
  // Without the window sync flag even state 4 is answered with 3, and each call logs once, which
  // gives the three lines expected next.
  for (int state : {0, 1, 4}) EXPECT_EQ(3, checkOrSetSyncWinStatus(p, state));
  EXPECT_EQ(3, logCount("SyncWinStatusJni: but kernel Not Support!"));
  deinitEbc(p);
}

TEST_F(EbcSessionTest, ClearSendsTheSameWords) {
  ASSERT_TRUE(makeDevice(platform::ebcStandinPanel(16, 4)));
  void* p = initEbc(nullptr, nullptr, nullptr, nullptr);
  // The two calls get different arguments, yet the loop below expects identical words in both
  // requests: the arguments do not reach the driver.
  EXPECT_EQ(0, clearFsb1(p, 1, 2));
  EXPECT_EQ(0, clearFsb1ForQv(p, 200, -7));
  auto reqs = platform::ebcStandinRequests(path_, ZQEINK_IOC_MISCCTL);
  ASSERT_EQ(2u, reqs.size());
  for (const auto& r : reqs) {
    EXPECT_EQ(CLERA_PW_RECT, r.misc.cmd);
    EXPECT_EQ(0x88u, r.misc.ipar);
    EXPECT_EQ(0x100u, r.misc.par2);
    EXPECT_EQ(0u, r.misc.par3);
  }
  auto s = platform::ebcStandinPanel(16, 4);
  s.misc_errno = EPERM;
  ASSERT_TRUE(platform::ebcStandinUpdate(path_, s));
  // Here a driver refusal does surface, as -1, unlike in checkOrSetSyncWinStatus.
  EXPECT_EQ(-1, clearFsb1(p, 0, 0));
  EXPECT_EQ(1, logCount("set ZQEINK_IOC_MISCCTL(0x12345601,ipar=(0x88)CLERA_PW_RECT) faild."));
  deinitEbc(p);
}

TEST_F(EbcSessionTest, FailuresOfTheDevice) {
  // Missing device.
  EXPECT_EQ(nullptr, initEbc(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, logCount("readonly faild."));
  auto s = platform::ebcStandinPanel(16, 4);
  s.getinfo_errno = EIO;
  ASSERT_TRUE(makeDevice(s));
  EXPECT_EQ(nullptr, initEbc(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, logCount("EINK_IOC_GETINFO faild."));
  // The information request has to succeed again, or initEbc would stop there and never reach the
  // mapping.
  s.getinfo_errno = 0;
  s.mmap_refused = true;
  ASSERT_TRUE(platform::ebcStandinUpdate(path_, s));
  EXPECT_EQ(nullptr, initEbc(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(1, logCount("Error mapping the eink buffer"));
}

TEST_F(EbcSessionTest, RefusedConfigurationLeavesAnInitialisedTable) {
  auto s = platform::ebcStandinPanel(16, 4);
  s.getcfg_errno = EIO;
  s.config.gamma_index = 3;
  ASSERT_TRUE(makeDevice(s));
  void* p = initEbc(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, p);
  ebc_info* ei = ebc_handle(p);
  EXPECT_EQ(1, logCount("set ZQEINK_IOC_GETCFG faild."));
  // The device is set to gamma 3, but the refused read leaves the index at 0 and the table at its
  // plain ramp, i >> 2, which maps 0..63 to 0..15.
  EXPECT_EQ(0, ei->config.gamma_index);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(i >> 2, ei->gray_tbl[i]);
  // Once the driver answers, the table follows; a later refusal keeps it.
  s.getcfg_errno = 0;
  ASSERT_TRUE(platform::ebcStandinUpdate(path_, s));
  updateSFSettings(p);
  EXPECT_EQ(eink_curve(3)[20] >> 2, ei->gray_tbl[20]);
  s.getcfg_errno = EIO;
  // The device now offers 0 but refuses the read, so a surviving 3 proves that a failed update
  // does not overwrite the configuration.
  s.config.gamma_index = 0;
  ASSERT_TRUE(platform::ebcStandinUpdate(path_, s));
  updateSFSettings(p);
  EXPECT_EQ(3, ei->config.gamma_index);
  deinitEbc(p);
}

TEST_F(EbcSessionTest, BadHandles) {
  // Not null, but not a session either: the calls must recognise that from the contents and answer
  // -22.
  int junk[64] = {};
  EXPECT_EQ(-22, deinitEbc(nullptr));
  EXPECT_EQ(-22, deinitEbc(junk));
  EXPECT_EQ(-22, set_pw_fsb(nullptr, 1));
  EXPECT_EQ(-22, getVirW(junk));
  EXPECT_EQ(-22, clearFsb1(nullptr, 0, 0));
  EXPECT_EQ(-22, checkOrSetSyncWinStatus(junk, 4));
  updateSFSettings(junk);
  // updateSFSettings gives no result to compare, so the log line is the evidence that it turned
  // the handle down.
  EXPECT_EQ(1, logCount("updateSFSettings: Invalid EI:"));
}

TEST_F(EbcSessionTest, SmallHelpers) {
  EXPECT_STREQ("20250206-1", get_einkutils_ver());
  unsigned char buf[12];
  std::memset(buf, 0xEE, sizeof(buf));
  // The size is in bytes and only whole 4-byte ints are written: 3 bytes write nothing.
  zqvane_memset_int(buf, 3, 0x01020304);
  EXPECT_EQ(0xEE, buf[0]);
  // 10 bytes hold two ints, so bytes 0 to 7 change and byte 8 keeps 0xEE. The 0x04 in front
  // reflects little-endian order.
  zqvane_memset_int(buf, 10, 0x01020304);
  EXPECT_EQ(0x04, buf[0]);
  EXPECT_EQ(0x01, buf[7]);
  EXPECT_EQ(0xEE, buf[8]);
  unsigned char data[32];
  for (int i = 0; i < 32; ++i) data[i] = static_cast<unsigned char>(i);
  zqvane_print_buffer16(data, 32, "fb");
  // Each log line covers 16 bytes, labelled with its first and last offset; this is the second
  // line of the 32-byte dump.
  EXPECT_EQ(1, logCount("fb[016--031]: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"));
  EXPECT_EQ(1, logCount("print_buffer16 done,size=32"));
}

}  // namespace
