/*
 * Saves numbered debug images into a folder that can be changed at run time, and logs the state of
 * trails. With a negative dpi the image goes straight to cv::imwrite. Otherwise it is encoded as
 * PNG in memory, split after its header, and written with a pHYs resolution chunk in between. The
 * folder is shared behind a mutex and the image number is an atomic counter, so calls from several
 * threads get different file names.
 */
#include "tools/uwriteimage.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "draw_line/cimage.h"
#include "tools/ulog.h"

namespace {

// Guards g_debugFolder. The getter returns a copy made under the lock, so its caller can go on
// using the text while another thread sets a new folder.
std::mutex g_folderMutex;
std::string g_debugFolder = "/sdcard/Download/";
// Numbers the debug images; taken and advanced in one step, so concurrent
// writers never share a number.
std::atomic<int32_t> g_imageCounter{0};

// PNG signature (8 bytes) and the IHDR chunk (25 bytes) come before pHYs.
constexpr size_t PNG_HEAD_BYTES = 33;
// An encoding this short cannot hold a whole PNG.
constexpr size_t PNG_MIN_BYTES = 80;
constexpr double METRES_PER_INCH = 0.0254;

// CRC-32 of the PNG standard (polynomial 0xEDB88320, reflected).
uint32_t pngCrc(const unsigned char* bytes, size_t count) {
  // Built once, on the first call; the language makes the initialisation of a local static
  // thread-safe.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // The standard wants the register to start with all bits set and the result to be inverted.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// PNG stores integers with the highest byte first: 9 becomes 0, 0, 0, 9.
void putBigEndian32(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 24));
  out.push_back(static_cast<unsigned char>(v >> 16));
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

// The 21-byte pHYs chunk: length 9, type, x and y pixels per metre, unit 1.
std::vector<unsigned char> physChunk(int dpi) {
  // 300 dpi gives 300 / 0.0254 = 11811.02, stored as 11811. The cap is the largest value PNG
  // allows in a four-byte integer.
  double perMetre = std::min(static_cast<double>(dpi) / METRES_PER_INCH, 2147483647.0);
  uint32_t ppm = static_cast<uint32_t>(perMetre);
  std::vector<unsigned char> chunk;
  chunk.reserve(21);
  putBigEndian32(chunk, 9);
  for (char c : {'p', 'H', 'Y', 's'}) chunk.push_back(static_cast<unsigned char>(c));
  putBigEndian32(chunk, ppm);
  putBigEndian32(chunk, ppm);
  chunk.push_back(1);
  // The checksum covers the type and the data but not the length field: 4 + 9 = 13 bytes from
  // offset 4.
  putBigEndian32(chunk, pngCrc(chunk.data() + 4, 13));
  return chunk;
}

// The number goes in front of the first dot: "a.b.png" with 7 becomes "a7.b.png". The folder is
// joined without a separator, so it has to end in one.
std::string debugFileName(const std::string& path, int32_t number) {
  size_t dot = path.find('.');
  std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
  std::string suffix = dot == std::string::npos ? std::string() : path.substr(dot);
  return getDebugImageFolder() + stem + std::to_string(number) + suffix;
}

bool writeBytes(const std::string& file, const std::vector<unsigned char>& head,
                const std::vector<unsigned char>& chunk, const std::vector<unsigned char>& rest) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) {
    LOG(ERROR) << "open file fail: " << file;
    return false;
  }
  bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size() &&
            std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size() &&
            std::fwrite(rest.data(), 1, rest.size(), out) == rest.size();
  // fclose stands first in the condition so that the file is closed even after a failed write. Its
  // own result counts too, because buffered bytes may only reach the disk here.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) LOG(ERROR) << "write file fail: " << file;
  return ok;
}

}  // namespace

void setDebugImageFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  g_debugFolder = folder;
}

std::string getDebugImageFolder() {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  return g_debugFolder;
}

bool uWriteImage(const std::string& path, const cv::Mat& image, int dpi) {
  // The number is taken before the checks, so a refused image leaves a gap in the numbering.
  const std::string file = debugFileName(path, g_imageCounter.fetch_add(1));
  const std::vector<int> params{cv::IMWRITE_PNG_STRATEGY, cv::IMWRITE_PNG_STRATEGY_RLE};

  // Without a resolution to store, imwrite chooses the format from the file extension.
  if (dpi < 0) {
    if (image.empty()) {
      LOG(ERROR) << "uWriteImage image is empty, return false";
      return false;
    }
    try {
      return cv::imwrite(file, image, params);
    } catch (const cv::Exception& ex) {
      LOG(ERROR) << "uWriteImage imwrite error: " << ex.what();
      return false;
    }
  }

  if (file.find(".png") == std::string::npos) {
    LOG(ERROR) << "uWriteImage image.  support png only. this is not png  return false";
    return false;
  }
  std::vector<unsigned char> encoded;
  bool encodedOk = false;
  try {
    encodedOk = cv::imencode(".png", image, encoded, params);
  } catch (const cv::Exception&) {
    encodedOk = false;
  }
  if (!encodedOk || encoded.size() <= PNG_MIN_BYTES) {
    LOG(ERROR) << "uWriteImage image.  Encode error .  return false";
    return false;
  }
  // The size check above guarantees that the split position lies inside the data. pHYs has to come
  // before the image data, and directly after IHDR meets that.
  std::vector<unsigned char> head(encoded.begin(), encoded.begin() + PNG_HEAD_BYTES);
  std::vector<unsigned char> rest(encoded.begin() + PNG_HEAD_BYTES, encoded.end());
  return writeBytes(file, head, physChunk(dpi), rest);
}

bool uWriteImage(const std::string& path, const CIMAGE* image, int dpi) {
  return uWriteImage(path, cimage2Mat(image), dpi);
}

void showTrailListStatus(const std::vector<TrailContainer>& trails) {
  for (const auto& t : trails) {
    LOG(INFO) << "trail num is " << t.m_trailNumInPage << ", penType is " << t.penType << ", status is "
              << t.m_trailStatus << ", m_trailFather " << t.m_trailFather << ",layerNum is" << t.layer;
  }
}
