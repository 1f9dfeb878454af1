#include "draw_line/findContoursByBit.h"

#include <climits>
#include <cstring>
#include <utility>

#include "findContoursByBit_impl.h"
#include "tools/ulog.h"

namespace cv {

FIND_C_COMMEN_PARA::FIND_C_COMMEN_PARA() : labelStep(0), labelData(nullptr), labelMapRowPixels(0) {
  labelMap.max_load_factor(1.0f);
  labelMap.rehash(8192);
}

FIND_C_COMMEN_PARA::FIND_C_COMMEN_PARA(const FIND_C_COMMEN_PARA& other)
    : labelView(other.labelView),
      imageContoursSet1(other.imageContoursSet1),
      labelStep(other.labelStep),
      labelData(other.labelData),
      rowLabelMaps(other.rowLabelMaps),
      labelMap(other.labelMap),
      labelMapRowPixels(other.labelMapRowPixels) {}

FIND_C_COMMEN_PARA& FIND_C_COMMEN_PARA::operator=(FIND_C_COMMEN_PARA&& other) noexcept {
  if (this != &other) {
    labelView = std::move(other.labelView);
    imageContoursSet1 = std::move(other.imageContoursSet1);
    labelStep = other.labelStep;
    labelData = other.labelData;
    rowLabelMaps = std::move(other.rowLabelMaps);
    labelMap = std::move(other.labelMap);
    labelMapRowPixels = other.labelMapRowPixels;
  }
  return *this;
}

FIND_C_COMMEN_PARA::~FIND_C_COMMEN_PARA() {
  labelMap.clear();
  for (auto& m : rowLabelMaps) m.clear();
  rowLabelMaps.clear();
  labelView.release();
  imageContoursSet1.release();
}

void swap(FIND_C_COMMEN_PARA& a, FIND_C_COMMEN_PARA& b) noexcept {
  std::swap(a.labelView, b.labelView);
  std::swap(a.imageContoursSet1, b.imageContoursSet1);
  std::swap(a.labelStep, b.labelStep);
  std::swap(a.labelData, b.labelData);
  std::swap(a.rowLabelMaps, b.rowLabelMaps);
  std::swap(a.labelMap, b.labelMap);
  std::swap(a.labelMapRowPixels, b.labelMapRowPixels);
}

void findContoursByBit(cv::_InputArray const& image, cv::FIND_C_COMMEN_PARA& para,
                       cv::_OutputArray const& contours, cv::_OutputArray const& hierarchy, int mode,
                       int method, cv::Point offset) {
  static const char* const kEntry = "findContoursByBit";
  if (image.empty()) {
    LOG_FIRST_N(ERROR, 1) << "empty image, return";
    return;
  }
  checkContoursOutput(contours, kEntry);
  const cv::Mat input = image.getMat();
  checkPackedWidth(input, kEntry);
  cv::Mat bordered = input;
  if (method != CV_LINK_RUNS) {
    bordered = borderedCopy(input);
    offset += cv::Point(-8, -1);
  }
  const int H = bordered.rows;
  const int W = bordered.cols;

  // One label byte per pixel of the bordered image.
  cv::Mat& store = para.imageContoursSet1;
  if (store.cols < 8 * W || store.rows < H) {
    store.release();
    store = cv::Mat::zeros(H, 8 * W, CV_8U);
    LOG_FIRST_N(WARNING, 1) << " imageContoursSet1 size is " << "[" << store.cols << " x " << store.rows << "]";
  } else if (store.isContinuous()) {
    std::memset(store.data, 0, store.total() * store.elemSize());  // a plain fill beats Mat::setTo's block copies
  } else {
    store.setTo(0);
  }
  if (W < 1 || H < 1 || store.cols < 1 || store.rows < 1) {
    LOG_FIRST_N(ERROR, 1) << rectText(W, H) << rectText(store.cols, store.rows);
    return;
  }
  para.labelView = store(cv::Rect(0, 0, 8 * W, H));
  para.labelStep = static_cast<int32_t>(para.labelView.step[0]);
  para.labelData = para.labelView.data;
  para.labelMapRowPixels = static_cast<int32_t>(8 * bordered.step[0]);

  FastLabelStore labels;
  labels.bits = PackedBits{bordered.data, 8 * static_cast<int64_t>(bordered.step[0])};
  labels.labels = para.labelData;
  labels.labelRow = para.labelStep;
  runFinder(labels, bordered, input.type(), para, contours, hierarchy, mode, method, offset, kEntry);
}

}  // namespace cv
