#include <platform/ebc_device.h>
#include <platform/ebc_standin.h>

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using platform::EbcStandinSetup;

class EbcDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("ebc");
    setup_ = platform::ebcStandinPanel(32, 8, 48, EINK_FB_PROP_WSYNC);
    setup_.config.gamma_index = 2;
    setup_.config.custom_curve[5] = 9;
    ASSERT_TRUE(platform::ebcStandinCreate(path_, setup_));
    ebc_set_device_path(path_.c_str());
  }
  void TearDown() override { ebc_set_device_path(nullptr); }

  testsupport::TempDir dir_;
  std::string path_;
  EbcStandinSetup setup_;
};

TEST_F(EbcDeviceTest, DevicePathDefaultsToDevEbcAndIsSettable) {
  EXPECT_STREQ(path_.c_str(), ebc_device_path());
  ebc_set_device_path("");
  EXPECT_STREQ("/dev/ebc", ebc_device_path());
}

TEST_F(EbcDeviceTest, AnswersPanelInfoAndConfiguration) {
  int fd = ebc_device_open(nullptr, O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  eink_panel_info info;
  std::memset(&info, 0xAA, sizeof(info));
  ASSERT_EQ(0, ebc_device_ioctl(fd, EINK_IOC_GETINFO, &info));
  EXPECT_EQ(32, info.width);
  EXPECT_EQ(8, info.height);
  EXPECT_EQ(48u, info.vir_w);
  EXPECT_EQ(48u * 8, info.fb_size);
  EXPECT_EQ(EINK_FB_PROP_WSYNC, info.fb_prop);
  zqeink_config cfg{};
  ASSERT_EQ(0, ebc_device_ioctl(fd, ZQEINK_IOC_GETCFG, &cfg));
  EXPECT_EQ(2, cfg.gamma_index);
  EXPECT_EQ(9, cfg.custom_curve[5]);
  EXPECT_EQ(0, ebc_device_close(fd));
}

TEST_F(EbcDeviceTest, MappedBuffersAreTheDeviceBuffers) {
  int fd = ebc_device_open(nullptr, O_RDWR);
  ASSERT_GE(fd, 0);
  const size_t fb = setup_.info.fb_size;
  void* map = ebc_device_mmap(nullptr, 5 * fb, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(MAP_FAILED, map);
  auto* bytes = static_cast<uint8_t*>(map);
  bytes[0] = 7;        // buffer 0, first byte
  bytes[fb + 3] = 11;  // buffer 1
  bytes[4 * fb + fb - 1] = 13;  // buffer 4, last byte
  std::vector<uint8_t> b;
  ASSERT_TRUE(platform::ebcStandinReadBuffer(path_, 0, b));
  EXPECT_EQ(7, b[0]);
  ASSERT_TRUE(platform::ebcStandinReadBuffer(path_, 1, b));
  EXPECT_EQ(11, b[3]);
  ASSERT_TRUE(platform::ebcStandinReadBuffer(path_, 4, b));
  EXPECT_EQ(13, b[fb - 1]);
  // Bytes a test writes show through the mapping.
  std::vector<uint8_t> fill(fb, 0x5A);
  ASSERT_TRUE(platform::ebcStandinWriteBuffer(path_, 3, fill));
  EXPECT_EQ(0x5A, bytes[3 * fb + 17]);
  EXPECT_EQ(0, ebc_device_munmap(map, 5 * fb));
  // More than the five buffers is refused.
  EXPECT_EQ(MAP_FAILED, ebc_device_mmap(nullptr, 6 * fb, PROT_READ, MAP_SHARED, fd, 0));
  EXPECT_EQ(EINVAL, errno);
  ebc_device_close(fd);
}

TEST_F(EbcDeviceTest, RecordsRefreshAndMiscRequests) {
  int fd = ebc_device_open(nullptr, O_RDWR);
  ASSERT_GE(fd, 0);
  eink_disparea area{};
  area.left = 1;
  area.top = 2;
  area.right = 30;
  area.bottom = 7;
  area.offset = 384;
  area.mode = 9;
  area.flags = 5;
  EXPECT_EQ(0, ebc_device_ioctl(fd, ZQEINK_IOC_DISPAREA, &area));
  eink_miscctl misc{ZQEINK_MISC_SYNCWIN, 2, 0, 0};
  EXPECT_EQ(0, ebc_device_ioctl(fd, ZQEINK_IOC_MISCCTL, &misc));
  EXPECT_EQ(2u, misc.ipar);  // the stored state is written back
  auto reqs = platform::ebcStandinRequests(path_, ZQEINK_IOC_DISPAREA);
  ASSERT_EQ(1u, reqs.size());
  EXPECT_EQ(0, std::memcmp(&area, &reqs[0].area, sizeof(area)));
  reqs = platform::ebcStandinRequests(path_, ZQEINK_IOC_MISCCTL);
  ASSERT_EQ(1u, reqs.size());
  EXPECT_EQ(ZQEINK_MISC_SYNCWIN, reqs[0].misc.cmd);
  EXPECT_EQ(2u, reqs[0].misc.ipar);
  EbcStandinSetup now;
  ASSERT_TRUE(platform::ebcStandinReadSetup(path_, now));
  EXPECT_EQ(2u, now.syncwin_state);
  platform::ebcStandinClearRequests(path_);
  EXPECT_TRUE(platform::ebcStandinRequests(path_).empty());
  ebc_device_close(fd);
}

TEST_F(EbcDeviceTest, RefusalsAsConfigured) {
  setup_.getinfo_errno = EIO;
  setup_.getcfg_errno = EPERM;
  setup_.misc_errno = EINVAL;
  setup_.disparea_answer = 17;
  setup_.mmap_refused = true;
  ASSERT_TRUE(platform::ebcStandinUpdate(path_, setup_));
  int fd = ebc_device_open(nullptr, O_RDWR);
  ASSERT_GE(fd, 0);
  eink_panel_info info{};
  EXPECT_EQ(-1, ebc_device_ioctl(fd, EINK_IOC_GETINFO, &info));
  EXPECT_EQ(EIO, errno);
  zqeink_config cfg{};
  EXPECT_EQ(-1, ebc_device_ioctl(fd, ZQEINK_IOC_GETCFG, &cfg));
  EXPECT_EQ(EPERM, errno);
  eink_miscctl misc{CLERA_PW_RECT, 0x88, 0x100, 0};
  EXPECT_EQ(-1, ebc_device_ioctl(fd, ZQEINK_IOC_MISCCTL, &misc));
  eink_disparea area{};
  EXPECT_EQ(17, ebc_device_ioctl(fd, ZQEINK_IOC_DISPAREA, &area));
  EXPECT_EQ(MAP_FAILED, ebc_device_mmap(nullptr, setup_.info.fb_size, PROT_READ, MAP_SHARED, fd, 0));
  setup_.disparea_answer = -EBUSY;
  ASSERT_TRUE(platform::ebcStandinUpdate(path_, setup_));
  EXPECT_EQ(-1, ebc_device_ioctl(fd, ZQEINK_IOC_DISPAREA, &area));
  EXPECT_EQ(EBUSY, errno);
  EXPECT_EQ(-1, ebc_device_ioctl(fd, 0x1234, &area));
  EXPECT_EQ(ENOTTY, errno);
  ebc_device_close(fd);
}

TEST_F(EbcDeviceTest, MissingDeviceFailsToOpen) {
  ebc_set_device_path(dir_.file("none").c_str());
  EXPECT_EQ(-1, ebc_device_open(nullptr, O_RDWR));
  EXPECT_EQ(ENOENT, errno);
}

TEST_F(EbcDeviceTest, AnotherProcessSeesTheSameDevice) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ebc_device_open(path_.c_str(), O_RDWR);
    eink_panel_info info{};
    eink_disparea area{};
    area.right = 5;
    int ok = fd >= 0 && ebc_device_ioctl(fd, EINK_IOC_GETINFO, &info) == 0 && info.width == 32 &&
             ebc_device_ioctl(fd, ZQEINK_IOC_DISPAREA, &area) == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  auto reqs = platform::ebcStandinRequests(path_);
  ASSERT_EQ(2u, reqs.size());
  EXPECT_EQ(EINK_IOC_GETINFO, reqs[0].request);
  EXPECT_EQ(5, reqs[1].area.right);
}

TEST_F(EbcDeviceTest, OtherFilesPassThroughToTheSystem) {
  const std::string plain = dir_.file("plain");
  { int fd = ::open(plain.c_str(), O_CREAT | O_WRONLY, 0644); ::close(fd); }
  int fd = ebc_device_open(plain.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  eink_panel_info info{};
  EXPECT_EQ(-1, ebc_device_ioctl(fd, EINK_IOC_GETINFO, &info));
  EXPECT_EQ(ENOTTY, errno);
  ebc_device_close(fd);
}

}  // namespace
