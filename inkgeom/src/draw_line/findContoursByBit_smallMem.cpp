// The small-memory contour finder's entries: the label store of one flag bit
// per pixel in the caller's record and a hash map of the labels, set up
// before the scan (only the part used is cleared). Takes the caller's packed
// image and record; gives the same contours and hierarchy as the fast
// finder (the stages are the findContoursByBit_* units).
#include "draw_line/findContoursByBit_smallMem.h"

#include "findContoursByBit_border.h"
#include "findContoursByBit_labels.h"
#include "findContoursByBit_output.h"
#include "findContoursByBit_scan.h"
#include "tools/ulog.h"

namespace cv {

using namespace bitcontours;

namespace {

// The small-memory finder on an image whose outputs are checked.
template <class Output>
void findSmall(const cv::Mat& input, cv::FIND_C_COMMEN_PARA& para, Output& output, int mode, int method,
               cv::Point offset, const char* entry) {
  checkPackedWidth(input, entry);
  cv::Mat bordered = input;
  if (method != CV_LINK_RUNS) {
    bordered = borderedCopy(input);
    offset += cv::Point(-8, -1);
  }
  const int H = bordered.rows;
  const int W = bordered.cols;

  // One flag bit per pixel of the bordered image; only the part used is cleared.
  cv::Mat& store = para.imageContoursSet1;
  para.cleanLabelStore = nullptr;  // flag bits and stale map keys from here on
  if (store.cols < W || store.rows < H) {
    store.release();
    store = cv::Mat::zeros(H, W, CV_8U);
    LOG_FIRST_N(WARNING, 1) << " imageContoursSet1 size is " << "[" << store.cols << " x " << store.rows << "]";
    para.labelView = store;
  } else {
    para.labelView = store(cv::Rect(0, 0, W, H));
    para.labelView.setTo(0);
  }
  if (W < 1 || H < 1 || store.cols < 1 || store.rows < 1) {
    LOG_FIRST_N(ERROR, 1) << rectText(W, H) << rectText(store.cols, store.rows);
    return;
  }
  para.labelStep = static_cast<int32_t>(para.labelView.step[0]);
  para.labelData = para.labelView.data;
  para.labelMapRowPixels = static_cast<int32_t>(8 * bordered.step[0]);

  SmallLabelStore labels;
  labels.bits = PackedBits{bordered.data, para.labelMapRowPixels};
  labels.flags = para.labelData;
  labels.labelRow = 8 * static_cast<int64_t>(para.labelStep);
  labels.map = &para.labelMap;
  runFinder(labels, bordered, input.type(), para, output, mode, method, offset);
  para.rowLabelMaps.clear();
}

}  // namespace

void findContoursByBit_samllMem(cv::_InputArray const& image, cv::FIND_C_COMMEN_PARA& para,
                                cv::_OutputArray const& contours, cv::_OutputArray const& hierarchy,
                                int mode, int method, cv::Point offset) {
  static const char* const kEntry = "findContoursByBit_samllMem";
  findIntoArrays(image, contours, hierarchy, kEntry,
                 [&](auto& output, const cv::Mat& in) { findSmall(in, para, output, mode, method, offset, kEntry); });
}

void findContoursByBit_samllMemScaled(const cv::Mat& image, cv::FIND_C_COMMEN_PARA& para,
                                      std::vector<std::vector<cv::Point2f>>& contours,
                                      std::vector<cv::Vec4i>& hierarchy, int mode, int method, cv::Point offset,
                                      float divisor) {
  findIntoFloats(image, contours, hierarchy, divisor, [&](auto& output, const cv::Mat& in) {
    findSmall(in, para, output, mode, method, offset, "findContoursByBit_samllMem");
  });
}

}  // namespace cv
