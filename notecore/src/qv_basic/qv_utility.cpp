// Shared helpers of the engine, and machine types, page sizes and rotation codes.
#include "qv_basic/qv_utility.h"

#include <android/log.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "native-lib.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "tools/getemrinfo.h"
#include "tools/ulog.h"

namespace {

std::mutex g_rebootPathMutex;
std::string g_rebootPath = "/sys/rk8xx/reboot";

template <typename T>
void freeMalloced(T*& p) {
  if (p == nullptr) return;
  free(p);
  p = nullptr;
}

}  // namespace

// ---- Releases ----------------------------------------------------------------

void free_cimage(CIMAGE*& image) {
  if (image == nullptr) return;
  kelvoDestroyImage(image);
  image = nullptr;
}

void free_cimage_for_unique_ptr(CIMAGE* image) {
  if (image != nullptr) kelvoDestroyImage(image);
}

void free_pointer(unsigned char*& p) { freeMalloced(p); }
void free_pointer(char*& p) { freeMalloced(p); }
void free_pointer(unsigned int*& p) { freeMalloced(p); }
void free_pointer(unsigned short*& p) { freeMalloced(p); }
void free_pointer(int*& p) { freeMalloced(p); }

// ---- Strings ----------------------------------------------------------------

bool starts_with(std::string s, std::string prefix) {
  if (s.empty() || prefix.empty() || prefix.size() > s.size()) return false;
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(std::string s, std::string suffix) {
  if (s.empty() || suffix.empty() || suffix.size() > s.size()) return false;
  return s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

namespace {

// Byte lookup of the delimiter characters, so the splitters test each
// character of the text in one step.
struct DelimiterSet {
  explicit DelimiterSet(const std::string& delims) {
    for (char c : delims) hit[static_cast<unsigned char>(c)] = true;
  }
  bool operator()(char c) const { return hit[static_cast<unsigned char>(c)]; }
  bool hit[256] = {};
};

}  // namespace

std::vector<std::string> split_string(std::string s, std::string delims) {
  std::vector<std::string> pieces;
  if (s.empty() || delims.empty()) return pieces;
  const DelimiterSet isDelim(delims);
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!isDelim(s[i])) continue;
    pieces.push_back(s.substr(start, i - start));
    start = i + 1;
  }
  if (start < s.size()) pieces.push_back(s.substr(start));
  return pieces;
}

std::vector<std::string> split_index(std::string s, std::string delims) {
  std::vector<std::string> pieces;
  if (delims.empty()) return pieces;
  const DelimiterSet isDelim(delims);
  size_t start = 0;
  auto takePart = [&](size_t end) {
    if (end > start) pieces.emplace_back(s, start + 1, end - start - 1);
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (!isDelim(s[i])) continue;
    takePart(i);
    start = i + 1;
  }
  takePart(s.size());
  return pieces;
}

namespace {

std::string padTo4(std::string text) {
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

}  // namespace

std::string padding_zero_page(int n, bool clamp) {
  if (clamp && n < 0) n = 0;
  return padTo4(std::to_string(n));
}

std::string padding_zero_page(std::string n, bool clamp) {
  if (clamp) {
    errno = 0;
    const char* begin = n.c_str();
    char* end = nullptr;
    const long long v = strtoll(begin, &end, 10);
    if (end != begin && v < 0) n = "0";
  }
  std::string padded = padTo4(n);
  const size_t space = padded.find_first_of(" \t\n\v\f\r");
  if (space != std::string::npos) padded.resize(space);
  return padded;
}

// ---- Time and identity --------------------------------------------------------

std::string local_time_text(int fractionDigits) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  const time_t seconds = tv.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  char text[32] = {0};
  const size_t n = strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  const int digits = std::min(std::max(fractionDigits, 0), 6);
  long fraction = static_cast<long>(tv.tv_usec);
  for (int i = digits; i < 6; ++i) fraction /= 10;
  if (digits > 0) snprintf(text + n, sizeof text - n, "%0*ld", digits, fraction);
  return text;
}

std::string getCurSysTime() { return local_time_text(3); }

std::string get_thread_id_str() { return std::to_string(static_cast<long>(syscall(SYS_gettid))); }

long get_file_inode(std::string path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    __android_log_print(ANDROID_LOG_INFO, QV_LOG_TAG, "get file info error");
    return -1;
  }
  return static_cast<long>(st.st_ino);
}

// ---- Geometry and Java rectangles -------------------------------------------

bool is_rect_contain(cv::Rect inner, cv::Rect outer) {
  const int64_t left = outer.x;
  const int64_t top = outer.y;
  const int64_t right = static_cast<int64_t>(outer.x) + outer.width;
  const int64_t bottom = static_cast<int64_t>(outer.y) + outer.height;
  auto inside = [&](int64_t x, int64_t y) { return x >= left && x <= right && y >= top && y <= bottom; };
  return inside(inner.x, inner.y) &&
         inside(static_cast<int64_t>(inner.x) + inner.width, static_cast<int64_t>(inner.y) + inner.height);
}

namespace {

bool readJavaRect(JNIEnv* env, jobject rect, int& left, int& top, int& right, int& bottom) {
  if (env == nullptr || rect == nullptr || g_jni_rect_field_left == nullptr || g_jni_rect_field_top == nullptr ||
      g_jni_rect_field_right == nullptr || g_jni_rect_field_bottom == nullptr) {
    LOG(ERROR) << "java rect unreadable";
    return false;
  }
  left = env->GetIntField(rect, g_jni_rect_field_left);
  top = env->GetIntField(rect, g_jni_rect_field_top);
  right = env->GetIntField(rect, g_jni_rect_field_right);
  bottom = env->GetIntField(rect, g_jni_rect_field_bottom);
  return true;
}

}  // namespace

cv::Rect get_rect_info_java(JNIEnv* env, jobject rect) {
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!readJavaRect(env, rect, left, top, right, bottom)) return cv::Rect();
  return cv::Rect(left, top, right - left, bottom - top);
}

cv::Rect get_rect_info_opencv(JNIEnv* env, jobject rect) {
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!readJavaRect(env, rect, left, top, right, bottom)) return cv::Rect();
  return cv::Rect(left, top, right, bottom);
}

// ---- Commands and device ----------------------------------------------------

bool call_sys_cmd(std::string cmd) {
  const int status = system(cmd.c_str());
  if (status == -1) {
    LOG(ERROR) << "CallSystem::system error,WEXITSTATUS(return_status):" << 255;
    LOG(ERROR) << "CallSystem::errno:" << errno << "errmsg:" << strerror(errno);
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    LOG(ERROR) << "CallSystem::WEXITSTATUS execute fail, WEXITSTATUS(return_status):" << WEXITSTATUS(status);
    LOG(ERROR) << "CallSystem::errno:" << errno << "errmsg:" << strerror(errno);
    return false;
  }
  return true;
}

void set_reboot_node_path(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_rebootPathMutex);
  g_rebootPath = path;
}

std::string get_reboot_node_path() {
  std::lock_guard<std::mutex> lock(g_rebootPathMutex);
  return g_rebootPath;
}

void reboot_write() {
  const std::string path = get_reboot_node_path();
  FILE* fp = qv_fopen(path, "rb+");
  if (fp == nullptr) {
    LOG(ERROR) << " open file failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    return;
  }
  if (!qvfwrite("1", 1, 1, fp, QV_WRITE_ANYWHERE)) {
    LOG(ERROR) << "qvfwrite error";
    qvfff(fp, false, false, true);
    return;
  }
  if (!qvfff(fp, true, true, true)) LOG(ERROR) << "qvfff error";
}

// ---- Machine types, page sizes and rotation codes ---------------------------

namespace {

const char* const kMachineNames[] = {"R8Q", "R7Q", "T8", "T7"};

}  // namespace

std::string convert_machine_type(int machineType) {
  if (machineType < 2 || machineType > 5) return "T8";
  return kMachineNames[machineType - 2];
}

int convert_machine_type(std::string name) {
  if (name == "R8Q") return 2;
  if (name == "R7Q") return 3;
  if (name == "T7") return 5;
  return 4;
}

int is_diff_machine_type(int first, int second) {
  if (second == 5 && first != 5) return 1;
  if (first == 5 && second != 5) return 2;
  return 0;
}

CIMAGESIZE get_cimagesize(int rotation, const std::string& machineName) {
  const bool large = machineName == "T7";
  const int32_t baseWidth = large ? SCREEN_1920 : SCREEN_1404;
  const int32_t baseHeight = large ? SCREEN_2560 : SCREEN_1872;
  const int32_t splitWidth = large ? 3414 : 2496;
  CIMAGESIZE size;
  size.rotationType = rotation;
  switch (rotation) {
    case 1000:
    case 1180:
      size.width = baseWidth;
      size.height = baseHeight;
      break;
    case 1090:
    case 1270:
      size.width = baseHeight;
      size.height = baseWidth;
      break;
    case 2000:
    case 2180:
      size.width = splitWidth;
      size.height = baseHeight;
      break;
    case 2090:
    case 2270:
      size.width = baseHeight;
      size.height = splitWidth;
      break;
    default:
      LOG(ERROR) << "iRotationType error, use ROTATION_0, orientation:" << rotation;
      size.width = baseWidth;
      size.height = baseHeight;
      break;
  }
  return size;
}

cv::Rect format_rect_by_rotation(cv::Rect rect, int rotation, const std::string& machineName) {
  const CIMAGESIZE page = get_cimagesize(rotation, machineName);
  const int64_t left = std::max<int64_t>(rect.x, 0);
  const int64_t top = std::max<int64_t>(rect.y, 0);
  const int64_t right = std::min<int64_t>(static_cast<int64_t>(rect.x) + rect.width, page.width);
  const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(rect.y) + rect.height, page.height);
  if (right - left < 1 || bottom - top < 1) return cv::Rect(0, 0, 0, 0);
  return cv::Rect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                  static_cast<int>(bottom - top));
}

namespace {

// Digitiser range of created strokes: {maxX, maxY}.
void realRange(int machineType, int rotation, int& maxX, int& maxY) {
  const bool large = machineType == 5;
  const int side = large ? 21632 : 15819;
  const int shortSide = large ? 16224 : 11864;
  const int split = large ? 28854 : 21098;
  switch (rotation) {
    case 1000:
    case 1180:
      maxX = side;
      maxY = shortSide;
      return;
    case 1090:
    case 1270:
      maxX = shortSide;
      maxY = side;
      return;
    case 2000:
    case 2180:
      maxX = side;
      maxY = split;
      return;
    case 2090:
    case 2270:
      maxX = split;
      maxY = side;
      return;
    default:
      LOG(ERROR) << "get_real_maxx_by_rotation error, error rotation, return default";
      maxX = side;
      maxY = shortSide;
      return;
  }
}

}  // namespace

int get_real_maxx_by_rotation(int machineType, int rotation) {
  int maxX = 0, maxY = 0;
  realRange(machineType, rotation, maxX, maxY);
  return maxX;
}

int get_real_maxy_by_rotation(int machineType, int rotation) {
  int maxX = 0, maxY = 0;
  realRange(machineType, rotation, maxX, maxY);
  return maxY;
}

void get_max_xy(int& maxX, int& maxY) {
  init_getevent();
  if (g_nfds < 1 || g_ufds == nullptr) {
    ulog(ULOG_ERROR, "get device fail");
  } else {
    print_device_info(g_ufds[0].fd, maxX, maxY);
    if (maxX > 0 && maxY > 0) {
      ulog(ULOG_ERROR, "get device success, default emr_max_x:%d    emr_max_y:%d", maxX, maxY);
      ulog(ULOG_INFO, "use receive emr_max_x:%d    emr_max_y:%d", maxX, maxY);
      return;
    }
    ulog(ULOG_ERROR, "get device fail, emr_max_x:%d    emr_max_y:%d", maxX, maxY);
  }
  maxX = 16224;
  maxY = 21632;
  ulog(ULOG_ERROR, "use default emr_max_x:%d    emr_max_y:%d", maxX, maxY);
}

// A length from Java or from a note can be any int: scaled up it may pass the
// int range, and it is then held to that range, never wrapped, as every
// scaled size from stored values is (tools/pagerange.h).
int get_real_length_by_machine_type(int length, int machineType) {
  if (machineType != 5) return length;
  const double scaled = std::round(static_cast<double>(length) * SCREEN_1920 / SCREEN_1404);
  return static_cast<int>(std::clamp(scaled, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

int normalize_angle(int degrees) {
  int r = degrees % 360;
  if (r < 0) r += 360;
  return r;
}

bool is_split_rotation(int rotation) {
  return rotation == 2000 || rotation == 2090 || rotation == 2180 || rotation == 2270;
}

int get_realtime_recogn_standard_rotation(int rotation) {
  if (rotation == 1090 || rotation == 1270 || rotation == 2000 || rotation == 2180) return 1090;
  return 1000;
}

int get_draw_times(CIMAGE* image) {
  if (image == nullptr) return 1;
  const int w = image->width;
  const int h = image->height;
  const int forms[4][2] = {{SCREEN_1404, SCREEN_1872}, {SCREEN_1920, SCREEN_2560},
                           {SCREEN_1872, SCREEN_1404}, {SCREEN_2560, SCREEN_1920}};
  for (int factor : {2, 4}) {
    for (const auto& form : forms) {
      if (w == form[0] * factor && h == form[1] * factor) return factor;
    }
  }
  return 1;
}

// ---- Searches, module filters and layers -----------------------------------

bool is_element_exists_int(std::vector<int>& values, int value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

bool is_element_exists_string(std::vector<std::string>& values, std::string value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

int get_element_index_int(std::vector<int>& values, int value) {
  const auto it = std::find(values.begin(), values.end(), value);
  return it == values.end() ? -1 : static_cast<int>(it - values.begin());
}

int get_element_index_string(std::vector<std::string>& values, std::string value) {
  const auto it = std::find(values.begin(), values.end(), value);
  return it == values.end() ? -1 : static_cast<int>(it - values.begin());
}

void assort_moduleitem_vector(std::vector<ModuleItem>& source, std::vector<ModuleItem>& destination,
                              std::string prefix) {
  std::vector<ModuleItem>().swap(destination);
  for (const ModuleItem& item : source) {
    if (starts_with(item.key, prefix)) destination.push_back(item);
  }
}

bool compare_external_linkinfo_asc(ExternalLinkInfo a, ExternalLinkInfo b) {
  return a.link_pagenum < b.link_pagenum;
}

bool compare_external_linkinfo_desc(ExternalLinkInfo a, ExternalLinkInfo b) {
  return b.link_pagenum < a.link_pagenum;
}

int convert_layer(const std::string& name) {
  if (name == "BGLAYER") return 4;
  if (name == "LAYER1") return 1;
  if (name == "LAYER2") return 2;
  if (name == "LAYER3") return 3;
  return 0;
}

std::string convert_layer(int number) {
  switch (number) {
    case 1: return "LAYER1";
    case 2: return "LAYER2";
    case 3: return "LAYER3";
    case 4: return "BGLAYER";
    default: return "MAINLAYER";
  }
}

bool is_bglayer_exists(std::string layers) { return is_bglayer_exists(split_string(layers, ",")); }

bool is_bglayer_exists(std::vector<std::string> layers) {
  return std::find(layers.begin(), layers.end(), "BGLAYER") != layers.end();
}

bool delete_specify_layer_from_layers(std::vector<std::string>& layers, std::string name) {
  const auto end = std::remove(layers.begin(), layers.end(), name);
  const bool removed = end != layers.end();
  layers.erase(end, layers.end());
  return removed;
}

// ---- Paths, folders and file sizes ------------------------------------------

namespace {

// Longest folder path create_directories accepts is one less (the working
// buffer keeps its terminating zero).
constexpr size_t MAX_PATH_LEN = 4096;

}  // namespace

bool ensure_directory_for_file(std::string path) {
  if (path.empty()) {
    LOG(ERROR) << "file_path empty";
    return false;
  }
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  if (!directory.empty() && access(directory.c_str(), F_OK) == 0) return true;
  if (!create_directories(directory)) {
    LOG(ERROR) << "mkdir error";
    return false;
  }
  return true;
}

bool create_directories(std::string path) {
  if (path.empty() || path.back() != '/') {
    LOG(ERROR) << "file_path format error. not end with /";
    return false;
  }
  if (path.size() >= MAX_PATH_LEN) {
    LOG(ERROR) << "file_path length belong to MAX_PATH_LEN";
    return false;
  }
  std::string prefix;
  prefix.reserve(path.size());
  for (char c : path) {
    prefix.push_back(c);
    if (c != '/' || access(prefix.c_str(), F_OK) == 0) continue;
    const int rc = mkdir(prefix.c_str(), 0777);
    if (rc != 0) {
      LOG(ERROR) << "create path failed. mkdir_ret:" << rc;
      return false;
    }
  }
  return true;
}

void split_path(const std::string& full, std::string& directory, std::string& name, std::string& extension) {
  if (full.empty()) {
    LOG(ERROR) << "para fullpath empty";
    return;
  }
  const size_t slash = full.rfind('/');
  if (slash == std::string::npos) {
    directory.clear();
    name = full;
  } else {
    directory = full.substr(0, slash + 1);
    name = full.substr(slash + 1);
  }
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    extension.clear();
    return;
  }
  extension = name.substr(dot + 1);
  name.resize(dot);
}

std::string get_filename_by_split_path(const std::string& full) {
  std::string directory;
  std::string name;
  std::string extension;
  split_path(full, directory, name, extension);
  return name;
}

long get_file_content_size(std::string path) {
  FILE* fp = qv_fopen(path, "rb");
  long size = -1;
  if (fp == nullptr) {
    LOG(ERROR) << "open file failed-----errno:" << errno << ",errmsg:" << strerror(errno);
  } else if (fseek(fp, 0, SEEK_END) != 0) {
    LOG(ERROR) << "fseek failed-----errno:" << errno << "errmsg:" << strerror(errno);
  } else {
    size = ftell(fp);
  }
  if (!qvfff(fp, false, false, true)) LOG(ERROR) << "fclose error";
  return size;
}

bool compare_file_size(const std::string& first, const std::string& second) {
  struct stat a {};
  if (stat(first.c_str(), &a) != 0) {
    LOG(ERROR) << "stat source_path error";
    return false;
  }
  struct stat b {};
  if (stat(second.c_str(), &b) != 0) {
    LOG(ERROR) << "stat target_path error";
    return false;
  }
  return a.st_size == b.st_size;
}

std::string string_to_lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}
