#include "qv_basic/qv_image.h"

#include <opencv2/imgcodecs.hpp>

#include <vector>

#include "tools/ulog.h"

std::string mat_to_pngstring(const cv::Mat& image) {
  std::vector<uchar> bytes;
  bool ok = false;
  try {
    ok = !image.empty() && cv::imencode(".png", image, bytes, {cv::IMWRITE_PNG_COMPRESSION, 3});
  } catch (const cv::Exception&) {
    ok = false;
  }
  if (!ok) {
    LOG(ERROR) << "Failed to encode image as PNG";
    return std::string();
  }
  return std::string(bytes.begin(), bytes.end());
}

cv::Mat pngstring_to_mat(const std::string& png) {
  cv::Mat image;
  try {
    if (!png.empty()) {
      const cv::Mat raw(1, static_cast<int>(png.size()), CV_8UC1, const_cast<char*>(png.data()));
      image = cv::imdecode(raw, cv::IMREAD_UNCHANGED);
    }
  } catch (const cv::Exception&) {
    image.release();
  }
  if (image.empty()) LOG(ERROR) << "Failed to decode image";
  return image;
}
