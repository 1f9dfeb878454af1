// Standby and power-off pictures: a PNG converted into the panel's 16-level
// gray frame (one byte a pixel, no header), laid out for the panel's rotation.
#pragma once

#include <zq/hardware/zqeink/1.0/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ServiceConfig.h"

namespace zq::hardware::zqeink::V1_0::implementation {

// The largest picture side accepted whatever the panel says.
constexpr int kMaxPictureSide = 16384;

// A gray frame: `rows` rows of `rowBytes` bytes, levels 0 (black) to 15 (white).
struct GrayFrame {
  std::vector<uint8_t> bytes;
  int rows = 0;
  int rowBytes = 0;
};

// The rotation in degrees from the properties "ro.vendor.sf.hwrotation",
// "ro.product.brand" and "ro.surface_flinger.primary_display_orientation".
std::string pictureRotation();

// The gray level of an 8-bit red, green, blue pixel.
inline uint8_t grayLevel(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((2 * r + 9 * g + 5 * b) >> 8);
}

// Lays out W x H pixels of P bytes (3: RGB, 4: RGBA) for the virtual width V
// and the rotation R; false (logged) when the picture does not fit. Every
// byte of the frame is written: white where the picture does not reach.
bool layoutGray(const uint8_t* pixels, int W, int H, int P, int V, int R, GrayFrame* frame);

// Converts the PNG at `source` into the gray frame and stores it at
// `destination` (a temporary file beside it, synced and renamed). The source
// is read only as a regular file under one of `sourceRoots` (see
// openUnderRoots). True only when the frame was built and stored; any
// failure leaves the old file.
bool TransferPngToBmp(const char* source, const char* destination, const std::string& ebcPath,
                      const std::vector<std::string>& sourceRoots);

// The picture thread's body: "default" removes the picture, any other source
// is converted. Returns the outcome it logs (1 success, 0 failure; for
// "default", 1 when the removal failed).
int Transfer(LogoID logo, const std::string& source, const ServicePaths& paths,
             const std::vector<std::string>& sourceRoots);

}  // namespace zq::hardware::zqeink::V1_0::implementation
