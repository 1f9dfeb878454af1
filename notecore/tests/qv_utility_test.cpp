#include "qv_basic/qv_utility.h"

#include <gtest/gtest.h>
#include <platform/log_capture.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "qv_basic/qv_file.h"
#include "tools/getemrinfo.h"
#include "support/test_support.h"

using testsupport::FileLogCapture;
using testsupport::TempDir;

namespace {

int g_systemSyncs = 0;
void countingSync() { ++g_systemSyncs; }

using Pieces = std::vector<std::string>;

}  // namespace

// ---- Releases -----------------------------------------------------------------

TEST(QvUtility, FreePointerNullsAndIgnoresNull) {
  unsigned char* a = static_cast<unsigned char*>(malloc(8));
  char* b = static_cast<char*>(malloc(8));
  unsigned int* c = static_cast<unsigned int*>(malloc(8));
  unsigned short* d = static_cast<unsigned short*>(malloc(8));
  int* e = static_cast<int*>(malloc(8));
  free_pointer(a);
  free_pointer(b);
  free_pointer(c);
  free_pointer(d);
  free_pointer(e);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(e, nullptr);
  free_pointer(a);
  EXPECT_EQ(a, nullptr);
}

TEST(QvUtility, FreeCimage) {
  CIMAGE* image = kelvoCreateImage(16, 8, 1);
  ASSERT_NE(image, nullptr);
  free_cimage(image);
  EXPECT_EQ(image, nullptr);
  free_cimage(image);
  free_cimage_for_unique_ptr(nullptr);
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> owned(kelvoCreateImage(8, 8, 1), free_cimage_for_unique_ptr);
  EXPECT_NE(owned.get(), nullptr);
}

// ---- Strings ----------------------------------------------------------------

TEST(QvUtility, StartsAndEndsWith) {
  struct Case {
    const char* s;
    const char* affix;
    bool starts;
    bool ends;
  };
  const Case cases[] = {
      {"PAGE12", "PAGE", true, false}, {"abab", "ab", true, true}, {"", "a", false, false},
      {"abc", "", false, false},       {"ab", "abc", false, false}, {"x.note", ".note", false, true},
      {"note.note", "note", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(starts_with(c.s, c.affix), c.starts) << c.s << " " << c.affix;
    EXPECT_EQ(ends_with(c.s, c.affix), c.ends) << c.s << " " << c.affix;
  }
}

TEST(QvUtility, SplitString) {
  EXPECT_EQ(split_string("a,,b,", ","), (Pieces{"a", "", "b"}));
  EXPECT_EQ(split_string(",a", ","), (Pieces{"", "a"}));
  EXPECT_EQ(split_string("abc", ","), (Pieces{"abc"}));
  EXPECT_EQ(split_string("a;b,c", ",;"), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(split_string("", ","), Pieces{});
  EXPECT_EQ(split_string("a,b", ""), Pieces{});
}

TEST(QvUtility, SplitIndex) {
  EXPECT_EQ(split_index("<A:1><B:2>", ">"), (Pieces{"A:1", "B:2"}));
  EXPECT_EQ(split_index("<A:1><>", ">"), (Pieces{"A:1", ""}));
  EXPECT_EQ(split_index("<A:1>>", ">"), (Pieces{"A:1"}));
  EXPECT_EQ(split_index("xyz", ">"), (Pieces{"yz"}));
  EXPECT_EQ(split_index(">", ">"), Pieces{});
  EXPECT_EQ(split_index("<A:1><B", ">"), (Pieces{"A:1", "B"}));
  EXPECT_EQ(split_index("<A:1>", ""), Pieces{});
  EXPECT_EQ(split_index("", ">"), Pieces{});
}

TEST(QvUtility, PaddingZeroPageInt) {
  struct Case {
    int n;
    bool clamp;
    const char* text;
  };
  const Case cases[] = {{7, false, "0007"},   {123, true, "0123"},    {12345, false, "12345"},
                        {5, false, "0005"},   {-3, true, "0000"},     {-7, false, "00-7"},
                        {123456, true, "123456"}, {0, false, "0000"}};
  for (const Case& c : cases) EXPECT_EQ(padding_zero_page(c.n, c.clamp), c.text) << c.n;
}

TEST(QvUtility, PaddingZeroPageText) {
  EXPECT_EQ(padding_zero_page(std::string("7"), false), "0007");
  EXPECT_EQ(padding_zero_page(std::string("-7"), true), "0000");
  EXPECT_EQ(padding_zero_page(std::string("-7"), false), "00-7");
  EXPECT_EQ(padding_zero_page(std::string("12345"), true), "12345");
  EXPECT_EQ(padding_zero_page(std::string("12 345"), false), "12");
  EXPECT_EQ(padding_zero_page(std::string("ab"), true), "00ab");
  EXPECT_EQ(padding_zero_page(std::string(""), true), "0000");
}

// ---- Time and identity --------------------------------------------------------

TEST(QvUtility, CurSysTimeShape) {
  const time_t before = testsupport::realtimeSeconds();
  const std::string t = getCurSysTime();
  const time_t after = testsupport::realtimeSeconds();
  ASSERT_EQ(t.size(), 17u);
  for (char c : t) EXPECT_TRUE(c >= '0' && c <= '9') << t;
  char expectBefore[20], expectAfter[20];
  tm lb{}, la{};
  localtime_r(&before, &lb);
  localtime_r(&after, &la);
  strftime(expectBefore, sizeof expectBefore, "%Y%m%d%H%M%S", &lb);
  strftime(expectAfter, sizeof expectAfter, "%Y%m%d%H%M%S", &la);
  const std::string head = t.substr(0, 14);
  EXPECT_TRUE(head == expectBefore || head == expectAfter) << t;
}

TEST(QvUtility, ThreadIdAndInode) {
  const std::string tid = get_thread_id_str();
  EXPECT_EQ(tid, std::to_string(getpid()));  // the main thread's id is the process id
  TempDir dir;
  const std::string path = dir.file("f");
  FILE* fp = fopen(path.c_str(), "wb");
  fclose(fp);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(get_file_inode(path), static_cast<long>(st.st_ino));
  platform::logCaptureBegin();
  EXPECT_EQ(get_file_inode(dir.file("missing")), -1);
  platform::logCaptureEnd();
  const auto lines = platform::logCapturedLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tag, "KelvoQvNoteLib");
  EXPECT_EQ(lines[0].priority, 4);
  EXPECT_EQ(lines[0].text, "get file info error");
}

// ---- Geometry -----------------------------------------------------------------

TEST(QvUtility, RectContain) {
  const cv::Rect outer(10, 20, 100, 50);
  EXPECT_TRUE(is_rect_contain(outer, outer));
  EXPECT_TRUE(is_rect_contain(cv::Rect(20, 30, 10, 10), outer));
  EXPECT_FALSE(is_rect_contain(cv::Rect(9, 20, 100, 50), outer));
  EXPECT_FALSE(is_rect_contain(cv::Rect(10, 19, 100, 50), outer));
  EXPECT_FALSE(is_rect_contain(cv::Rect(10, 20, 101, 50), outer));
  EXPECT_FALSE(is_rect_contain(cv::Rect(10, 20, 100, 51), outer));
}

TEST(QvUtility, JavaRectWithoutEnvironmentIsEmpty) {
  FileLogCapture log;
  EXPECT_EQ(get_rect_info_java(nullptr, nullptr), cv::Rect());
  EXPECT_EQ(get_rect_info_opencv(nullptr, nullptr), cv::Rect());
  EXPECT_EQ(log.count("java rect unreadable"), 2);
}

// ---- Commands and device ----------------------------------------------------

TEST(QvUtility, CallSysCmd) {
  FileLogCapture log;
  EXPECT_TRUE(call_sys_cmd("true"));
  EXPECT_FALSE(call_sys_cmd("exit 3"));
  EXPECT_TRUE(log.contains("CallSystem::WEXITSTATUS execute fail, WEXITSTATUS(return_status):3"));
  EXPECT_TRUE(log.contains("CallSystem::errno:"));
}

TEST(QvUtility, RebootWriteWritesOne) {
  MACHINETYPE = 4;
  g_systemSyncs = 0;
  qv_set_system_sync(countingSync);
  TempDir dir;
  const std::string node = dir.file("reboot");
  FILE* fp = fopen(node.c_str(), "wb");
  fputs("0000", fp);
  fclose(fp);
  EXPECT_EQ(get_reboot_node_path(), "/sys/rk8xx/reboot");
  set_reboot_node_path(node);
  reboot_write();
  EXPECT_EQ(testsupport::readFile(node), "1000");
  EXPECT_EQ(g_systemSyncs, 0);
}

TEST(QvUtility, RebootWriteMissingNode) {
  TempDir dir;
  FileLogCapture log;
  set_reboot_node_path(dir.file("none"));
  reboot_write();
  EXPECT_TRUE(log.contains(" open file failed-----errno:2,errmsg:"));
}

// ---- Machine types, page sizes and rotation codes ---------------------------

TEST(QvMachineType, Names) {
  EXPECT_EQ(convert_machine_type(2), "R8Q");
  EXPECT_EQ(convert_machine_type(3), "R7Q");
  EXPECT_EQ(convert_machine_type(4), "T8");
  EXPECT_EQ(convert_machine_type(5), "T7");
  EXPECT_EQ(convert_machine_type(7), "T8");
  EXPECT_EQ(convert_machine_type(1), "T8");
  EXPECT_EQ(convert_machine_type(-2), "T8");
  EXPECT_EQ(convert_machine_type(std::string("T8")), 4);
  EXPECT_EQ(convert_machine_type(std::string("")), 4);
  EXPECT_EQ(convert_machine_type(std::string("t7")), 4);
  for (int n = 2; n <= 5; ++n) EXPECT_EQ(convert_machine_type(convert_machine_type(n)), n);
}

TEST(QvMachineType, DiffMachineType) {
  EXPECT_EQ(is_diff_machine_type(5, 5), 0);
  EXPECT_EQ(is_diff_machine_type(3, 4), 0);
  EXPECT_EQ(is_diff_machine_type(3, 5), 1);
  EXPECT_EQ(is_diff_machine_type(5, 2), 2);
}

TEST(QvMachineType, CimageSizeTable) {
  struct Case {
    int rotation;
    const char* name;
    int width;
    int height;
  };
  const Case cases[] = {
      {1000, "R7Q", 1404, 1872}, {1180, "T8", 1404, 1872},  {1090, "R8Q", 1872, 1404},
      {1270, "R7Q", 1872, 1404}, {2000, "R7Q", 2496, 1872}, {2180, "T8", 2496, 1872},
      {2090, "R7Q", 1872, 2496}, {2270, "T8", 1872, 2496},  {1000, "T7", 1920, 2560},
      {1180, "T7", 1920, 2560},  {1090, "T7", 2560, 1920},  {1270, "T7", 2560, 1920},
      {2000, "T7", 3414, 2560},  {2180, "T7", 3414, 2560},  {2090, "T7", 2560, 3414},
      {2270, "T7", 2560, 3414},  {1000, "t7", 1404, 1872},  {1000, "", 1404, 1872},
  };
  for (const Case& c : cases) {
    const CIMAGESIZE s = get_cimagesize(c.rotation, c.name);
    EXPECT_EQ(s.width, c.width) << c.rotation << c.name;
    EXPECT_EQ(s.height, c.height) << c.rotation << c.name;
    EXPECT_EQ(s.rotationType, c.rotation);
  }
}

TEST(QvMachineType, CimageSizeBadRotation) {
  FileLogCapture log;
  const CIMAGESIZE s = get_cimagesize(1045, "T8");
  EXPECT_EQ(s.width, 1404);
  EXPECT_EQ(s.height, 1872);
  EXPECT_EQ(s.rotationType, 1045);
  EXPECT_TRUE(log.contains("iRotationType error, use ROTATION_0, orientation:1045"));
  EXPECT_EQ(get_cimagesize(7, "T7").width, 1920);
}

TEST(QvMachineType, FormatRectByRotation) {
  EXPECT_EQ(format_rect_by_rotation(cv::Rect(-10, -10, 50, 50), 1000, "R7Q"), cv::Rect(0, 0, 40, 40));
  EXPECT_EQ(format_rect_by_rotation(cv::Rect(1500, 10, 50, 50), 1000, "R7Q"), cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(format_rect_by_rotation(cv::Rect(1500, 10, 50, 50), 1090, "R7Q"), cv::Rect(1500, 10, 50, 50));
  EXPECT_EQ(format_rect_by_rotation(cv::Rect(1400, 1870, 50, 50), 1000, "T8"), cv::Rect(1400, 1870, 4, 2));
  EXPECT_EQ(format_rect_by_rotation(cv::Rect(1403, 0, 1, 1), 1000, "T8"), cv::Rect(1403, 0, 1, 1));
  EXPECT_EQ(format_rect_by_rotation(cv::Rect(1404, 0, 1, 1), 1000, "T8"), cv::Rect(0, 0, 0, 0));
}

TEST(QvMachineType, RealMaxTable) {
  struct Case {
    int machine;
    int rotation;
    int maxX;
    int maxY;
  };
  const Case cases[] = {
      {5, 1000, 21632, 16224}, {5, 1180, 21632, 16224}, {5, 1090, 16224, 21632}, {5, 1270, 16224, 21632},
      {5, 2000, 21632, 28854}, {5, 2180, 21632, 28854}, {5, 2090, 28854, 21632}, {5, 2270, 28854, 21632},
      {3, 1000, 15819, 11864}, {4, 1180, 15819, 11864}, {2, 1090, 11864, 15819}, {9, 1270, 11864, 15819},
      {3, 2000, 15819, 21098}, {3, 2180, 15819, 21098}, {3, 2090, 21098, 15819}, {0, 2270, 21098, 15819},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_real_maxx_by_rotation(c.machine, c.rotation), c.maxX) << c.machine << " " << c.rotation;
    EXPECT_EQ(get_real_maxy_by_rotation(c.machine, c.rotation), c.maxY) << c.machine << " " << c.rotation;
  }
}

TEST(QvMachineType, RealMaxBadRotation) {
  FileLogCapture log;
  EXPECT_EQ(get_real_maxx_by_rotation(5, 1001), 21632);
  EXPECT_EQ(get_real_maxy_by_rotation(5, 1001), 16224);
  EXPECT_EQ(get_real_maxx_by_rotation(3, 3000), 15819);
  EXPECT_EQ(get_real_maxy_by_rotation(3, 3000), 11864);
  EXPECT_EQ(log.count("get_real_maxx_by_rotation error, error rotation, return default"), 4);
}

TEST(QvMachineType, RealLength) {
  EXPECT_EQ(get_real_length_by_machine_type(21, 5), 29);
  EXPECT_EQ(get_real_length_by_machine_type(28, 5), 38);
  EXPECT_EQ(get_real_length_by_machine_type(10, 5), 14);
  EXPECT_EQ(get_real_length_by_machine_type(56, 5), 77);
  EXPECT_EQ(get_real_length_by_machine_type(-21, 5), -29);
  EXPECT_EQ(get_real_length_by_machine_type(1404, 5), 1920);
  for (int type : {2, 3, 4, 6}) EXPECT_EQ(get_real_length_by_machine_type(21, type), 21);
}

// A length too long for the larger page in int is held to the int range,
// never wrapped or left undefined.
TEST(QvMachineType, ScaledLengthsAreHeldToTheIntRange) {
  struct Case {
    int length;
    int scaled;
  };
  for (const Case& c : std::vector<Case>{{1570347417, 2147483647},
                                         {1570347418, INT_MAX},
                                         {-1570347418, INT_MIN},
                                         {INT_MAX, INT_MAX},
                                         {INT_MIN, INT_MIN},
                                         {1000000000, 1367521368},
                                         {-1000000000, -1367521368}}) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(get_real_length_by_machine_type(c.length, 5), c.scaled);
    EXPECT_EQ(get_real_length_by_machine_type(c.length, 4), c.length);
  }
}

TEST(QvMachineType, AnglesAndRotations) {
  EXPECT_EQ(normalize_angle(-90), 270);
  EXPECT_EQ(normalize_angle(720), 0);
  EXPECT_EQ(normalize_angle(-360), 0);
  EXPECT_EQ(normalize_angle(359), 359);
  EXPECT_EQ(normalize_angle(-721), 359);
  for (int r : {2000, 2090, 2180, 2270}) EXPECT_TRUE(is_split_rotation(r));
  for (int r : {1000, 1090, 1180, 1270, 2001, 0}) EXPECT_FALSE(is_split_rotation(r));
  for (int r : {1090, 1270, 2000, 2180}) EXPECT_EQ(get_realtime_recogn_standard_rotation(r), 1090);
  for (int r : {1000, 1180, 2090, 2270, 5}) EXPECT_EQ(get_realtime_recogn_standard_rotation(r), 1000);
}

TEST(QvMachineType, DrawTimes) {
  struct Case {
    int w;
    int h;
    int times;
  };
  const Case cases[] = {{2808, 3744, 2}, {5120, 3840, 2}, {3840, 5120, 2}, {3744, 2808, 2},
                        {7680, 10240, 4}, {5616, 7488, 4}, {1404, 1872, 1}, {5120, 5120, 1},
                        {1920, 2560, 1}};
  for (const Case& c : cases) {
    CIMAGE image{};
    image.width = static_cast<int16_t>(c.w);
    image.height = static_cast<int16_t>(c.h);
    EXPECT_EQ(get_draw_times(&image), c.times) << c.w << "x" << c.h;
  }
  EXPECT_EQ(get_draw_times(nullptr), 1);
}

TEST(QvMachineType, MaxXyWithoutDigitiserUsesDefaults) {
  TempDir dir;
  setInputDeviceDir(dir.path());
  platform::logCaptureBegin();
  int maxX = -1, maxY = -1;
  get_max_xy(maxX, maxY);
  platform::logCaptureEnd();
  EXPECT_EQ(maxX, 16224);
  EXPECT_EQ(maxY, 21632);
  EXPECT_EQ(testsupport::androidLogCount("get device fail"), 1);
  EXPECT_EQ(testsupport::androidLogCount("use default emr_max_x:16224    emr_max_y:21632"), 1);
}
