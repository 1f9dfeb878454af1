/*
 * Dumps pixel buffers as uncompressed BMP or raw binary files and reads BMP files back. Functions
 * given a name build the path from a folder shared by all threads under a mutex; others take a
 * full path or an open descriptor. For a BMP, headers builds everything in front of the pixels and
 * writeRows then emits the rows bottom first. loadRgbaBmp holds the header against the file size
 * before it allocates, and the pixel memory it returns belongs to the caller.
 */
#include "eink_dump.h"

#include "eink_log.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace android {
namespace {

constexpr mode_t kFileMode = 0664;
constexpr int kFileHeader = 14, kInfoHeader = 40;

std::mutex gFolderMutex;
std::string gFolder;

// Returns a copy made under the lock, so callers can use it while another thread changes the
// folder. An empty gFolder means that none has been set yet.
std::string folder() {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  return gFolder.empty() ? std::string("/data/vendor/eink/") : gFolder;
}

std::string bmpName(const char* name, int x, int y, int w, int h) {
  char buf[256];
  // The folder must end in a slash, because the name is attached directly. "layer" with 10, 20,
  // 300, 200 gives layer_10_20_300x200.bmp. snprintf cuts the path at 255 characters, extension
  // included.
  snprintf(buf, sizeof(buf), "%s%s_%d_%d_%dx%d.bmp", folder().c_str(), name != nullptr ? name : "", x, y, w, h);
  return buf;
}

// An existing file of the same name is emptied first, so repeated dumps replace each other.
int createFile(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode); }

// Writes the low byte first, as BMP requires, whatever the byte order of the machine. 0x4D42
// therefore appears in the file as the letters BM.
void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
uint32_t get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | (get16(p + 2) << 16); }

// File and information headers plus the palette of a bottom-up BMP.
std::vector<uint8_t> headers(int w, int h, int bits, uint32_t rowBytes, const std::vector<uint32_t>& palette) {
  // For a 100 x 50 image with 8 bits and 256 palette entries the pixels begin at 14 + 40 + 1024 =
  // 1078, and 5000 image bytes make the file 6078 bytes long.
  const uint32_t offset = kFileHeader + kInfoHeader + 4 * static_cast<uint32_t>(palette.size());
  const uint32_t image = rowBytes * static_cast<uint32_t>(h);
  std::vector<uint8_t> b;
  put16(b, 0x4D42);
  put32(b, image + offset);
  put32(b, 0);
  put32(b, offset);
  put32(b, kInfoHeader);
  put32(b, static_cast<uint32_t>(w));
  // A positive height declares the rows bottom-up, which is why writeRows counts down. The two
  // have to stay in agreement.
  put32(b, static_cast<uint32_t>(h));
  put16(b, 1);
  put16(b, static_cast<uint32_t>(bits));
  put32(b, 0);
  put32(b, image);
  put32(b, 4724);
  put32(b, 4724);
  put32(b, 0);
  put32(b, 0);
  for (uint32_t c : palette) put32(b, c);
  return b;
}

void writeAll(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k <= 0) return;  // write errors of the dumps are not reported
    // write may accept fewer bytes than asked for, so the loop goes on with the rest.
    p += k;
    n -= static_cast<size_t>(k);
  }
}

// Rows from the last to the first, each of `used` bytes from `row(y)` padded
// with `pad` bytes up to rowBytes.
template <class Row>
void writeRows(int fd, int h, uint32_t rowBytes, uint32_t used, uint8_t pad, Row row) {
  // The padding is set once: each memcpy overwrites only the first `used` bytes and leaves the
  // tail alone. `used` must not exceed rowBytes, and row(y) must point to at least that many
  // readable bytes.
  std::vector<uint8_t> line(rowBytes, pad);
  for (int y = h - 1; y >= 0; --y) {
    std::memcpy(line.data(), row(y), used);
    writeAll(fd, line.data(), rowBytes);
  }
}

void rgbaBmp(int fd, const uint8_t* base, int x, int y, int w, int h, int stride) {
  const uint32_t bpr = static_cast<uint32_t>(w) * 4;
  EINK_LOGD("Bitmap:w=%d,h=%d,bpr=%d,vir_w=%d\n", w, h, static_cast<int>(bpr), stride);
  const auto head = headers(w, h, 32, bpr, {});
  writeAll(fd, head.data(), head.size());
  // stride counts pixels of the whole buffer, while x and y pick the window in it. With x = 10, y
  // = 20 and stride 100, the top row starts at pixel 2010, byte 8040. Rows of 32-bit pixels are
  // multiples of four bytes and need no padding.
  writeRows(fd, h, bpr, bpr, 0, [&](int r) { return base + 4L * ((static_cast<long>(y) + r) * stride + x); });
}

// Builds gray entries with equal colour bytes. (256, 1, 0) maps each index to itself; (16, 16, 8)
// gives 8, 24 and so on up to 248, the middle of each 16-wide band.
std::vector<uint32_t> grayPalette(int n, int step, int bias) {
  std::vector<uint32_t> p(n);
  for (int i = 0; i < n; ++i) {
    const uint32_t v = static_cast<uint32_t>(step * i + bias);
    p[i] = v | (v << 8) | (v << 16);
  }
  return p;
}

// failText and okText are format strings and must fit the arguments below: path and error text for
// the first; path, row length, width and height for the second. Source rows follow each other
// without gaps.
bool gray8Bmp(const std::string& path, const uint8_t* p, int w, int h, const char* failText, int failPrio,
              const char* okText) {
  const int fd = createFile(path);
  if (fd < 0) {
    __android_log_print(failPrio, EINK_LOG_TAG, failText, path.c_str(), strerror(errno));
    return false;
  }
  // BMP rows end on a four-byte boundary: a width of 101 gives 104, with three bytes of 0xFF at
  // the end.
  const uint32_t bpr = (static_cast<uint32_t>(w) + 3) / 4 * 4;
  const auto head = headers(w, h, 8, bpr, grayPalette(256, 1, 0));
  writeAll(fd, head.data(), head.size());
  writeRows(fd, h, bpr, static_cast<uint32_t>(w), 0xFF, [&](int r) { return p + static_cast<long>(r) * w; });
  ::close(fd);
  EINK_LOGD(okText, path.c_str(), static_cast<int>(bpr), w, h);
  return true;
}

bool readExact(int fd, void* buf, size_t n) {
  auto* p = static_cast<uint8_t*>(buf);
  while (n > 0) {
    const ssize_t k = ::read(fd, p, n);
    // The end of the file counts as failure too, so true means that all n bytes arrived.
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

// A null, empty or relative path leaves the current folder in force. The folder is neither created
// nor checked here.
void setSaveBmpFilePath(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  if (path[0] != '/') {
    EINK_LOGE("setSaveBmpFilePath: NOT abslute path (%s)", path);
    return;
  }
  std::string p = path;
  if (p.back() != '/') p += '/';
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gFolder = p;
}

const char* getSaveBmpFilePath() {
  // Each thread owns its copy, so the returned pointer survives a folder change by another thread.
  // It is valid only until the same thread calls this function again.
  static thread_local std::string copy;
  copy = folder();
  return copy.c_str();
}

// The descriptor stays open; closing it is up to the caller. Unusable arguments write nothing, so
// a file the caller has just created stays empty.
void saveRGBAtoBmpRect(int fd, void* addr, int x, int y, int w, int h, int stride) {
  if (fd < 0 || addr == nullptr || w <= 0 || h <= 0) return;
  rgbaBmp(fd, static_cast<const uint8_t*>(addr), x, y, w, h, stride);
}

void saveRgbaToBmp(const char* path, void* p, int w, int h) {
  EINK_LOGD("saveRgbaToBmp to %s", path);
  const int fd = createFile(path);
  if (fd < 0) {
    EINK_LOGD("open to %s Failed:%s", path, strerror(errno));
    return;
  }
  // The source rows are taken to be padded to a multiple of four pixels: a width of 101 is read
  // with a stride of 104.
  saveRGBAtoBmpRect(fd, p, 0, 0, w, h, (w + 3) / 4 * 4);
  ::close(fd);
}

int saveRGBABufferToBmp(const char* name, void* addr, int, int w, int h, int stride) {
  const std::string path = bmpName(name, 0, 0, w, h);
  const int fd = createFile(path);
  if (fd < 0) {
    EINK_LOGD("open to %s Failed:%s", path.c_str(), strerror(errno));
    // The result is 1 on failure as well as on success, so only the log tells them apart.
    return 1;
  }
  saveRGBAtoBmpRect(fd, addr, 0, 0, w, h, stride);
  ::close(fd);
  EINK_LOGD("saveRGBABufferToBmp to %s done,addr=%p, w=%d, h=%d,s=%d", path.c_str(), addr, w, h, stride);
  printf("saveRGBABufferToBmp to %s done,addr=%p, w=%d, h=%d,s=%d\n", path.c_str(), addr, w, h, stride);
  return 1;
}

// p is the start of the whole layer, not of the rectangle; x and y select the part to save and
// also go into the file name.
void saveFbLayerDataToBmpRect(void* p, int x, int y, int w, int h, int stride) {
  const int fd = createFile(bmpName("layer", x, y, w, h));
  if (fd < 0) return;
  saveRGBAtoBmpRect(fd, p, x, y, w, h, stride);
  ::close(fd);
}

void saveDataToBin(const char* name, void* p, int w, int h, int bpr) {
  char buf[256];
  snprintf(buf, sizeof(buf), "%s%s_%dx%d.bin", folder().c_str(), name != nullptr ? name : "", w, h);
  const int fd = createFile(buf);
  if (fd < 0) return;
  // The amount written is h * bpr; w serves only the file name. The cast comes before the product
  // so that it is formed in size_t, not int.
  if (p != nullptr && h > 0 && bpr > 0) writeAll(fd, p, static_cast<size_t>(h) * bpr);
  ::close(fd);
}

// x and y only label the file. The data is read from the first byte of p, which must already be
// the cut-out rectangle.
void saveGray8DataToBmpWH(const char* name, void* p, int x, int y, int w, int h) {
  if (p == nullptr || w <= 0 || h <= 0) return;
  gray8Bmp(bmpName(name, x, y, w, h), static_cast<const uint8_t*>(p), w, h, "open File %s Failed:%s", ANDROID_LOG_ERROR,
           "save Gray8DataToBmpWH %s OK,bpr=%d,w=%d,h=%d!\n");
}

void saveGray8DataToBmpFp(const char* path, void* p, int w, int h) {
  if (path == nullptr || p == nullptr || w <= 0 || h <= 0) return;
  gray8Bmp(path, static_cast<const uint8_t*>(p), w, h, "open to %s Failed:%s", ANDROID_LOG_DEBUG,
           "save saveGray8DataToBmpFp %s OK,bpr=%d,w=%d,h=%d!\n");
}

void saveGray16DataToBmpWH(const char* name, void* p, int w, int h) {
  if (p == nullptr || w <= 0 || h <= 0) return;
  const std::string path = bmpName(name, 0, 0, w, h);
  // Four-bit rows are rounded up to 32 bits: a width of 100 gives (400 + 31) / 32 * 4 = 52 bytes,
  // 50 of them pixels and 2 padding.
  const uint32_t bpr = (4 * static_cast<uint32_t>(w) + 31) / 32 * 4;
  const uint32_t image = bpr * static_cast<uint32_t>(h);
  EINK_LOGD("sizeof(rgbQuad)=%d,bfSize=%d,dsize=%d,w=%d,h=%d\n", 64, static_cast<int>(image + 118),
            static_cast<int>(image), w, h);
  std::vector<uint8_t> packed;
  // Packing happens before the file is created, so running out of memory here ends the call
  // without leaving an empty file behind.
  try {
    packed.resize(static_cast<size_t>(w / 2) * h);
  } catch (const std::bad_alloc&) {
    return;
  }
  const auto* src = static_cast<const uint8_t*>(p);
  // Two source bytes become one, the left pixel in the high half. Only the low four bits of each
  // count: 0x1A and 0x05 give 0xA5, because the cast to a byte drops what the shift pushes out.
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w / 2; ++i)
      packed[static_cast<size_t>(y) * (w / 2) + i] =
          static_cast<uint8_t>((src[static_cast<long>(y) * w + 2 * i] << 4) | (src[static_cast<long>(y) * w + 2 * i + 1] & 15));
  const int fd = createFile(path);
  if (fd < 0) {
    EINK_LOGD("open to %s Failed:%s", path.c_str(), strerror(errno));
    return;
  }
  const auto head = headers(w, h, 4, bpr, grayPalette(16, 16, 8));
  writeAll(fd, head.data(), head.size());
  writeRows(fd, h, bpr, static_cast<uint32_t>(w / 2), 0xFF,
            [&](int r) { return packed.data() + static_cast<size_t>(r) * (w / 2); });
  ::close(fd);
  EINK_LOGD("save saveGray16DataToBmpWH %s OK,bpr=%d,w=%d,h=%d!\n", path.c_str(), static_cast<int>(bpr), w, h);
}

void saveGray1DataToBmpWH(const char* name, void* data, int w, int h) {
  if (data == nullptr || w <= 0 || h <= 0) return;
  const std::string path = bmpName(name, 0, 0, w, h);
  const int fd = createFile(path);
  if (fd < 0) {
    EINK_LOGD("open to %s Failed:%s", path.c_str(), strerror(errno));
    return;
  }
  // The source rows must already have this padded length, since they are copied whole: a width of
  // 100 takes 16 bytes per row, not 13.
  const uint32_t bpr = (static_cast<uint32_t>(w) + 31) / 32 * 4;
  // One-bit pixels can select only entries 0, black, and 1, white. The other 14 merely take up
  // room and move the pixels to offset 14 + 40 + 64 = 118.
  std::vector<uint32_t> palette(16, 0);
  palette[1] = 0xFFFFFF;
  const auto head = headers(w, h, 1, bpr, palette);
  writeAll(fd, head.data(), head.size());
  const auto* rows = static_cast<const uint8_t*>(data);
  writeRows(fd, h, bpr, bpr, 0, [&](int r) { return rows + static_cast<size_t>(r) * bpr; });
  ::close(fd);
  EINK_LOGD("save saveGray1DataToBmpWH %s OK,bpr=%d,w=%d,h=%d!\n", path.c_str(), static_cast<int>(bpr), w, h);
}

// Unlike the dumps, this one reports short writes. The result is 0 only if exactly size bytes went
// out, the negative open result if the file could not be opened, and -1 otherwise. A null buf
// therefore succeeds only with size 0, which leaves an empty file.
int saveBufferToFile(const void* buf, int size, const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    EINK_LOGE("create/open newfw file:%s Failed:%s\n", path, strerror(errno));
    fprintf(stderr, "create/open newfw file:%s Failed:%s\n", path, strerror(errno));
    return fd;
  }
  ssize_t done = 0;
  while (buf != nullptr && done < size) {
    const ssize_t k = ::write(fd, static_cast<const uint8_t*>(buf) + done, static_cast<size_t>(size - done));
    if (k <= 0) break;
    done += k;
  }
  ::close(fd);
  ::sync();
  if (done != size) {
    EINK_LOGE("write newfw file:%s error,size=%d,fsize=%d\n", path, size, static_cast<int>(done));
    fprintf(stderr, "write newfw file:%s error,size=%d,fsize=%d\n", path, size, static_cast<int>(done));
    return -1;
  }
  EINK_LOGD("save new fw file %s OK,size = %d\n", path, size);
  printf("save new fw file %s OK,size = %d\n", path, size);
  return 0;
}

// Returns 1 on success and 0 on failure. pixels is null after a failure, while the other outputs
// are set only on success. The buffer comes from malloc, so the caller releases it with free.
int loadRgbaBmp(const char* path, void*& pixels, int& w, int& h, int& bpr, int& bits) {
  pixels = nullptr;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    EINK_LOGE("open to %s Failed:%s", path, strerror(errno));
    printf("open to %s Failed:%s\n", path, strerror(errno));
    return 0;
  }
  // Closes the descriptor on every return below, including the early ones.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  // If fstat fails the size counts as 0, which is less than any header needs, so the file is
  // refused further down.
  const long long fileSize = ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  uint8_t fh[kFileHeader], ih[kInfoHeader];
  if (!readExact(fd, fh, sizeof(fh))) {
    EINK_LOGE("read %s BITMAPFILEHEADER Failed,rdx=%d: %s!", path, static_cast<int>(sizeof(fh)), strerror(errno));
    return 0;
  }
  printf("bfSize=%d,bfOffBits=%d\n", static_cast<int>(get32(fh + 2)), static_cast<int>(get32(fh + 10)));
  if (!readExact(fd, ih, sizeof(ih))) {
    EINK_LOGE("read %s BITMAPINFOHEADER Failed,rdx=%d: %s!", path, static_cast<int>(sizeof(ih)), strerror(errno));
    return 0;
  }
  // Both are signed in the format. A negative height marks a top-down BMP, which the check below
  // turns away together with zero sizes.
  const int32_t width = static_cast<int32_t>(get32(ih + 4)), height = static_cast<int32_t>(get32(ih + 8));
  const int planes = static_cast<int>(get16(ih + 12)), depth = static_cast<int>(get16(ih + 14));
  if (get32(ih + 16) != 0) {
    EINK_LOGE("Unsupport Compession Bmp: %s!\n", path);
    return 0;
  }
  // The header is outside input: the signature, the header size, the depth
  // and the rows it announces must fit the file before anything is read.
  const bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  // The palette is taken at full size for the depth: 8 bits give 4 << 8 = 1024 bytes, and more
  // than 8 bits give none. depthOk is tested before the shift, so a strange depth from the file
  // never becomes a shift count.
  const long long palette = depth <= 8 && depthOk ? 4LL << depth : 0;
  // Rows are rounded up to four bytes: 24 bits at a width of 101 are 303 bytes, stored as 304.
  const long long rowBytes = depthOk && width > 0 ? (static_cast<long long>(depth) * width + 31) / 32 * 4 : 0;
  const long long need = kFileHeader + kInfoHeader + palette + rowBytes * (height > 0 ? height : 0);
  if (get16(fh) != 0x4D42 || get32(ih) != kInfoHeader || !depthOk || width <= 0 || height <= 0 || width > 65535 ||
      height > 65535 || need > fileSize) {
    EINK_LOGE("loadRgbaBmp: %s is no readable BMP (w=%d,h=%d,bits=%d,size=%lld)!", path, width, height, depth,
              fileSize);
    return 0;
  }
  std::vector<uint8_t> pal(static_cast<size_t>(palette));
  if (palette > 0 && !readExact(fd, pal.data(), pal.size())) return 0;
  EINK_LOGE("biWidth=%d,biHeight=%d,biBitCount=%d,biPlanes=%d\n", width, height, depth, planes);
  const size_t total = static_cast<size_t>(rowBytes) * height;
  auto* buf = static_cast<uint8_t*>(std::malloc(total));
  if (buf == nullptr) {
    EINK_LOGE("LoadBmp:alloc pixels failed,size=%ld!", static_cast<long>(total));
    return 0;
  }
  // The file starts with the bottom row, so filling the buffer from its last row upwards leaves
  // the top row first in memory.
  for (int r = height - 1; r >= 0; --r) {
    if (!readExact(fd, buf + static_cast<size_t>(r) * rowBytes, static_cast<size_t>(rowBytes))) {
      std::free(buf);
      return 0;
    }
  }
  // Replaces each palette index by the rounded mean of its three colours: 10, 20 and 31 give 62 /
  // 3 = 20. Padding bytes are converted too, which stays in bounds because the palette has an
  // entry for all 256 values. Other depths are returned as stored, so 1-bit and 4-bit images keep
  // their indices.
  if (depth == 8) {
    for (size_t i = 0; i < total; ++i) {
      const uint8_t* e = &pal[4 * buf[i]];
      buf[i] = static_cast<uint8_t>((e[0] + e[1] + e[2] + 1) / 3);
    }
  }
  pixels = buf;
  w = width;
  h = height;
  bpr = static_cast<int>(rowBytes);
  bits = depth;
  EINK_LOGD("loadRgbaBmp %s Done: goodx=%d,bpr=%d,w=%d,h=%d,pixels=%p!\n", path, 1, bpr, w, h, pixels);
  printf("loadRgbaBmp %s Done: goodx=%d,bpr=%d,w=%d,h=%d,pixels=%p!\n", path, 1, bpr, w, h, pixels);
  return 1;
}

}  // namespace android
