// Records of the reader's imaging: one coloured image per layer of a page
// for preloading, and the answer of a five-star search over a page list.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One layer of a page as an 8-bit BGRA image. Copies share the pixels (the
// image's reference count is raised); every entry the reader makes holds
// pixels of its own.
struct LayerInfo {
  LayerInfo() = default;
  LayerInfo(std::string name, const cv::Mat& image) : layer_name(std::move(name)), layer_mat(image) {}

  std::string layer_name;
  cv::Mat layer_mat;
};

// A page's layers in their sequence order, followed by the template entry
// "BGLAYER" when the page lies over its template. The code starts at 55
// (nothing built) and is 0 when the list is complete.
struct PreLoadPageInfo {
  int32_t code = 55;
  std::vector<LayerInfo> layers;
};

// A page that carries five-star marks and the position (from 0) of its
// number in the caller's page list.
struct PageContainFivestar {
  int32_t page_num = 0;
  int32_t list_index = 0;
};

namespace qv_image_load {
// 1 for files whose version compares below "QV_FILE_VER_20230015" (their
// bitmaps use the old code table; an unreadable version counts as old), else 0.
int old_palette_flag(const std::string& path);
// Writes the picture to `path` through the file unit; QV_ERR_WRITE, after
// "imwrite failed:" and the path, when the write is refused or fails.
int write_image(const std::string& path, const cv::Mat& image);
}  // namespace qv_image_load
