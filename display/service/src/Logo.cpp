#include "Logo.h"

#include <android-base/properties.h>
#include <ebc_driver.h>
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <platform/ebc_device.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>

#include "SysNodes.h"
#include "zqeink_log.h"

namespace zq::hardware::zqeink::V1_0::implementation {

namespace {

struct PngImage {
  png_image image;
  PngImage() {
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image); }
};

// Asks the driver for the panel's geometry.
bool panelInfo(const std::string& ebcPath, eink_panel_info* info) {
  int fd = ebc_device_open(ebcPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    ZLOGE("open %s faild.%s", ebcPath.c_str(), strerror(errno));
    return false;
  }
  memset(info, 0, sizeof *info);
  if (ebc_device_ioctl(fd, EINK_IOC_GETINFO, info) < 0) {
    ZLOGE("EINK_IOC_GETINFO faild.%s", strerror(errno));
    ebc_device_close(fd);
    return false;
  }
  ZLOGD("Eink-Screen: size=%dx%d,vir_w=%d", info->width, info->height, static_cast<int>(info->vir_w));
  ebc_device_close(fd);
  return true;
}

// Parses a rotation text; 0, 90, 180 and 270 are the supported values.
int parseRotation(const std::string& text) {
  if (text == "0" || text == "90" || text == "180" || text == "270") return std::stoi(text);
  ZLOGE("Rotation %s is not supported, the picture is not rotated", text.c_str());
  return 0;
}

bool writeAll(int fd, const uint8_t* p, size_t n, size_t* written) {
  *written = 0;
  while (*written < n) {
    ssize_t w = ::write(fd, p + *written, n - *written);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    *written += static_cast<size_t>(w);
  }
  return true;
}

// Stores the frame: a temporary file in the destination's folder, written,
// synced, given mode 0664 and renamed over the destination.
bool storeFrame(const char* destination, const GrayFrame& frame) {
  std::string temp = std::string(destination) + ".XXXXXX";
  int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) {
    ZLOGE("create/open newfw file:%s Failed:%s", destination, strerror(errno));
    return false;
  }
  size_t written = 0;
  bool ok = writeAll(fd, frame.bytes.data(), frame.bytes.size(), &written);
  if (!ok) {
    ZLOGE("write newfw file:%s error,size=%d,fsize=%d", destination,
          static_cast<int>(frame.bytes.size()), static_cast<int>(written));
  } else if (fchmod(fd, 0664) != 0 || fsync(fd) != 0) {
    ZLOGE("sync newfw file:%s Failed:%s", destination, strerror(errno));
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    ZLOGE("close newfw file:%s Failed:%s", destination, strerror(errno));
    ok = false;
  }
  if (ok && rename(temp.c_str(), destination) != 0) {
    ZLOGE("rename newfw file:%s Failed:%s", destination, strerror(errno));
    ok = false;
  }
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  std::string folder = destination;
  int dir = ::open(dirname(&folder[0]), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  ZLOGD("save new fw file %s OK,size = %d", destination, static_cast<int>(frame.bytes.size()));
  return true;
}

// The source picture opened for reading, or null (logged) when the folders
// allowed for pictures do not admit it or it cannot be opened.
FILE* openSource(const char* source, const std::vector<std::string>& roots) {
  std::string refusal;
  int fd = openUnderRoots(source, roots, &refusal);
  if (fd < 0) {
    if (refusal.empty()) {
      ZLOGE("read png from file:%s failed:%s", source, strerror(errno));
    } else {
      ZLOGE("Refused picture %s: %s", source, refusal.c_str());
    }
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    ZLOGE("read png from file:%s failed:%s", source, strerror(errno));
    ::close(fd);
  }
  return file;
}

}  // namespace

std::string pictureRotation() {
  std::string rotation = android::base::GetProperty("ro.vendor.sf.hwrotation", "0");
  if (android::base::GetProperty("ro.product.brand", "null") == "Pennibrix") {
    std::string orientation =
        android::base::GetProperty("ro.surface_flinger.primary_display_orientation", "0");
    if (orientation == "ORIENTATION_0") rotation = "0";
    if (orientation == "ORIENTATION_270") rotation = "270";
  }
  return rotation;
}

bool layoutGray(const uint8_t* pixels, int W, int H, int P, int V, int R, GrayFrame* frame) {
  if ((R == 90 || R == 270) && W > H) R = 0;
  const bool turned = R == 90 || R == 270;
  // The picture's rows run along the frame's rows unrotated and upside down,
  // along its columns when turned; either way they must fit the row length.
  if ((!turned && W > V) || (turned && H > V)) {
    ZLOGE("Png %dx%d does not fit the panel's row of %d bytes (rotation %d)", W, H, V, R);
    return false;
  }
  frame->rows = turned ? W : H;
  frame->rowBytes = V;
  size_t rowBytes = static_cast<size_t>(V);
  size_t size = static_cast<size_t>(frame->rows) * rowBytes;
  frame->bytes.assign(size, 15);
  ZLOGD("Transfer bmp to Gray: w=%d,h=%d,px_byte=%d,vir_w=%d,npp=%d,gray_size=%u", W, H, P, V, 8,
        static_cast<unsigned>(turned ? static_cast<size_t>(W) * H : size));
  if (turned) {
    ZLOGD("Rotation: gray_src=%p,dst=%p,rotation=%d,gray_size=%ud",
          static_cast<const void*>(pixels), static_cast<void*>(frame->bytes.data()), R,
          static_cast<unsigned>(size));
  }
  uint8_t* out = frame->bytes.data();
  const size_t stride = static_cast<size_t>(W) * P;
  for (int y = 0; y < H; ++y) {
    const uint8_t* px = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < W; ++x, px += P) {
      uint8_t level = grayLevel(px[0], px[1], px[2]);
      size_t at;
      switch (R) {
        case 90: at = static_cast<size_t>(x) * rowBytes + (H - 1 - y); break;
        case 270: at = static_cast<size_t>(W - 1 - x) * rowBytes + y; break;
        case 180: at = static_cast<size_t>(H - 1 - y) * rowBytes + (V - 1 - x); break;
        default: at = static_cast<size_t>(y) * rowBytes + x; break;
      }
      out[at] = level;
    }
  }
  ZLOGD("Gray OK: vir_w=%d,rotation=%d,gray size=%u", V, R, static_cast<unsigned>(size));
  return true;
}

bool TransferPngToBmp(const char* source, const char* destination, const std::string& ebcPath,
                      const std::vector<std::string>& sourceRoots) {
  if (source == nullptr || destination == nullptr) {
    ZLOGE("The path src or dest is null!!");
    return false;
  }
  eink_panel_info info;
  if (!panelInfo(ebcPath, &info)) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> file(openSource(source, sourceRoots), fclose);
  if (file == nullptr) return false;
  PngImage png;
  if (!png_image_begin_read_from_stdio(&png.image, file.get())) {
    ZLOGE("read png from file:%s failed:%s", source, png.image.message);
    return false;
  }
  const int W = static_cast<int>(png.image.width);
  const int H = static_cast<int>(png.image.height);
  ZLOGD("Png info: w=%d,h=%d,format=%d/%d(PNG_FORMAT_RGBA)", W, H, static_cast<int>(png.image.format),
        static_cast<int>(PNG_FORMAT_RGBA));
  // Bounded before any buffer is made: a picture larger than the panel in
  // every direction cannot be shown.
  int limit = std::max({static_cast<int>(info.vir_w), static_cast<int>(info.width),
                        static_cast<int>(info.height)});
  if (limit <= 0 || limit > kMaxPictureSide) limit = kMaxPictureSide;
  if (W <= 0 || H <= 0 || W > limit || H > limit) {
    ZLOGE("Png size %dx%d exceeds the panel (at most %d a side)", W, H, limit);
    return false;
  }
  // 8-bit RGB and RGBA are read as they are; gray, gray with alpha and 16-bit
  // pictures are read as 8-bit RGBA; colour-mapped ones keep their format.
  png_uint_32 format = png.image.format;
  if ((format & PNG_FORMAT_FLAG_COLORMAP) == 0 && format != PNG_FORMAT_RGB && format != PNG_FORMAT_RGBA) {
    format = PNG_FORMAT_RGBA;
    png.image.format = format;
  }
  int P = (format & PNG_FORMAT_FLAG_COLORMAP) != 0
              ? 1
              : static_cast<int>(PNG_IMAGE_SAMPLE_CHANNELS(format)) *
                    ((format & PNG_FORMAT_FLAG_LINEAR) != 0 ? 2 : 1);
  size_t size = static_cast<size_t>(W) * H * P;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size]);
  if (pixels == nullptr) {
    ZLOGE("The bmp struct malloc failed!");
    return false;
  }
  if (!png_image_finish_read(&png.image, nullptr, pixels.get(), W * P, nullptr)) {
    ZLOGE("Png get data Failed(size=%d):%s", static_cast<int>(size), png.image.message);
    return false;
  }
  ZLOGD("Png get data size=%d", static_cast<int>(size));
  if (P != 3 && P != 4) {
    ZLOGE("Png format %d is not converted", static_cast<int>(format));
    return false;
  }
  const int V = info.vir_w != 0 ? static_cast<int>(info.vir_w) : W;
  const int R = parseRotation(pictureRotation());
  GrayFrame frame;
  if (!layoutGray(pixels.get(), W, H, P, V, R, &frame)) return false;
  pixels.reset();
  return storeFrame(destination, frame);
}

int Transfer(LogoID logo, const std::string& source, const ServicePaths& paths,
             const std::vector<std::string>& sourceRoots) {
  ZLOGD("logo transfer: %d  src: %s", static_cast<int>(logo), source.c_str());
  int outcome = 0;
  const std::string* destination = nullptr;
  if (logo == LogoID::STANDBY) destination = &paths.standbyPicture;
  if (logo == LogoID::POWEROFF) destination = &paths.poweroffPicture;
  if (destination != nullptr) {
    if (source == "default") {
      outcome = unlink(destination->c_str()) != 0 ? 1 : 0;
    } else {
      outcome = TransferPngToBmp(source.c_str(), destination->c_str(), paths.ebc, sourceRoots) ? 1 : 0;
    }
  }
  ZLOGD("logo transfer: %d", outcome);
  return outcome;
}

}  // namespace zq::hardware::zqeink::V1_0::implementation
