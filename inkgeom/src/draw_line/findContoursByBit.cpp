// The fast contour finder's entries and its work record: the label store of
// one byte per pixel in the caller's record (fresh and cleared whole, or
// retained and cleared after the call under the ink only), set up before the
// scan. Takes the caller's packed image and record; gives the contours and
// hierarchy (the stages are the findContoursByBit_* units).
#include "draw_line/findContoursByBit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "findContoursByBit_border.h"
#include "findContoursByBit_labels.h"
#include "findContoursByBit_output.h"
#include "findContoursByBit_scan.h"
#include "tools/ulog.h"

namespace cv {

using namespace bitcontours;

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
      labelMapRowPixels(other.labelMapRowPixels),
      retainLabelStore(other.retainLabelStore),
      cleanLabelStore(nullptr),
      borderedBytes(other.borderedBytes),
      contourPoints(other.contourPoints) {
  // Both records may now write labels into the shared store.
  other.cleanLabelStore = nullptr;
}

FIND_C_COMMEN_PARA& FIND_C_COMMEN_PARA::operator=(FIND_C_COMMEN_PARA&& other) noexcept {
  if (this != &other) {
    labelView = std::move(other.labelView);
    imageContoursSet1 = std::move(other.imageContoursSet1);
    labelStep = other.labelStep;
    labelData = other.labelData;
    rowLabelMaps = std::move(other.rowLabelMaps);
    labelMap = std::move(other.labelMap);
    labelMapRowPixels = other.labelMapRowPixels;
    retainLabelStore = other.retainLabelStore;
    cleanLabelStore = other.cleanLabelStore;
    borderedBytes = std::move(other.borderedBytes);
    contourPoints = std::move(other.contourPoints);
    other.cleanLabelStore = nullptr;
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
  std::swap(a.retainLabelStore, b.retainLabelStore);
  std::swap(a.cleanLabelStore, b.cleanLabelStore);
  std::swap(a.borderedBytes, b.borderedBytes);
  std::swap(a.contourPoints, b.contourPoints);
}

namespace {

// Largest retained store: beyond it a store is replaced by one of the
// needed size, so that a wide image and a tall one do not keep their product.
constexpr int64_t kRetainedStoreBytes = int64_t{4} << 20;

// The retained store's part for an H x 8W bordered image: the store grows to
// the largest width and height met (zero, so clean); a store that may hold
// labels (a call that ended early, the other finder, a copy of the record
// sharing it, a write from outside) is cleared whole once.
void prepareRetainedStore(cv::FIND_C_COMMEN_PARA& para, int H, int W8) {
  cv::Mat& store = para.imageContoursSet1;
  if (store.cols < W8 || store.rows < H) {
    int rows = std::max(store.rows, H), cols = std::max(store.cols, W8);
    if (static_cast<int64_t>(rows) * cols > kRetainedStoreBytes) {
      rows = H;
      cols = W8;
    }
    store.release();
    store = cv::Mat::zeros(rows, cols, CV_8U);
    para.cleanLabelStore = store.data;
    LOG_FIRST_N(WARNING, 1) << " imageContoursSet1 size is " << "[" << store.cols << " x " << store.rows << "]";
  } else if (para.cleanLabelStore != store.data) {
    store.setTo(0);
  }
  para.cleanLabelStore = nullptr;  // until the labels of this call are cleared again
}

// Labels sit on ink pixels only, so that the frame's bytes and rows hold
// none: clearing the label bytes of the rows and columns inside the frame
// leaves the store clean. The callers hand in images cut to their ink, whose
// rows hold ink across most of their width, so whole rows are cleared rather
// than found out where their ink lies. Where the rows are contiguous (a
// retained store's rows are as long as the image's, see findFast) several
// rows make one fill, of under 2 KiB: glibc's memset clears larger blocks
// with a string store, which callgrind counts as an instruction a byte, so
// that one fill would swamp the finder's instruction counts (in time the two
// are alike).
void clearLabelsUnderInk(cv::FIND_C_COMMEN_PARA& para, const cv::Mat& bordered) {
  const int W = bordered.cols, H = bordered.rows;
  if (W > 2 && H > 2) {
    const size_t inside = static_cast<size_t>(8 * (W - 2));
    const size_t step = static_cast<size_t>(para.labelStep);
    uchar* first = para.labelData + step + 8;
    if (step == static_cast<size_t>(8 * W)) {
      const size_t block = std::max<size_t>(1, 2000 / step) * step;
      for (size_t left = static_cast<size_t>(H - 3) * step + inside; left > 0;) {
        const size_t k = std::min(left, block);
        std::memset(first, 0, k);
        first += k;
        left -= k;
      }
    } else {
      for (int y = 1; y + 1 < H; ++y) std::memset(first + static_cast<int64_t>(y - 1) * step, 0, inside);
    }
  }
  para.cleanLabelStore = para.imageContoursSet1.data;
}

}  // namespace

namespace {

// The fast finder on an image whose outputs are checked. cutColumns: a
// retained record's copy leaves out the columns of paper left and right of
// the ink (for callers that cut their images to the ink's rows only).
template <class Output>
void findFast(const cv::Mat& input, cv::FIND_C_COMMEN_PARA& para, Output& output, int mode, int method,
              cv::Point offset, const char* entry, bool cutColumns) {
  checkPackedWidth(input, entry);
  const bool retained = para.retainLabelStore;
  cv::Mat bordered = input;
  if (method != CV_LINK_RUNS) {
    // Columns of paper beside the ink, like the copy's own frame, change no
    // border.
    int cut = 0;
    if (!retained)
      bordered = borderedCopy(input);
    else
      bordered = cutColumns ? borderedInkCopy(input, para.borderedBytes, cut) : borderedCopy(input, para.borderedBytes);
    offset += cv::Point(8 * cut - 8, -1);
  }
  const int H = bordered.rows;
  const int W = bordered.cols;

  // One label byte per pixel of the bordered image.
  cv::Mat& store = para.imageContoursSet1;
  if (retained) {
    prepareRetainedStore(para, H, 8 * W);
  } else if (store.cols < 8 * W || store.rows < H) {
    store.release();
    store = cv::Mat::zeros(H, 8 * W, CV_8U);
    LOG_FIRST_N(WARNING, 1) << " imageContoursSet1 size is " << "[" << store.cols << " x " << store.rows << "]";
  } else if (store.isContinuous()) {
    std::memset(store.data, 0, store.total() * store.elemSize());  // a plain fill beats Mat::setTo's block copies
  } else {
    store.setTo(0);
  }
  if (!retained) para.cleanLabelStore = nullptr;
  if (W < 1 || H < 1 || store.cols < 1 || store.rows < 1) {
    LOG_FIRST_N(ERROR, 1) << rectText(W, H) << rectText(store.cols, store.rows);
    return;
  }
  // A retained store is wholly clean at the start of a call, so its bytes
  // may be laid out as rows of the image's length: the labels then lie in
  // one block.
  if (retained && store.isContinuous())
    para.labelView = cv::Mat(H, 8 * W, CV_8U, store.data);
  else
    para.labelView = store(cv::Rect(0, 0, 8 * W, H));
  para.labelStep = static_cast<int32_t>(para.labelView.step[0]);
  para.labelData = para.labelView.data;
  para.labelMapRowPixels = static_cast<int32_t>(8 * bordered.step[0]);

  FastLabelStore labels;
  labels.bits = PackedBits{bordered.data, 8 * static_cast<int64_t>(bordered.step[0])};
  labels.labels = para.labelData;
  labels.labelRow = para.labelStep;
  runFinder(labels, bordered, input.type(), para, output, mode, method, offset);
  // With link runs the input itself was scanned; it has no zero frame, and
  // nothing was labelled.
  if (retained && method != CV_LINK_RUNS) clearLabelsUnderInk(para, bordered);
}

}  // namespace

void findContoursByBit(cv::_InputArray const& image, cv::FIND_C_COMMEN_PARA& para,
                       cv::_OutputArray const& contours, cv::_OutputArray const& hierarchy, int mode,
                       int method, cv::Point offset) {
  static const char* const kEntry = "findContoursByBit";
  findIntoArrays(image, contours, hierarchy, kEntry,
                 [&](auto& output, const cv::Mat& in) { findFast(in, para, output, mode, method, offset, kEntry, false); });
}

void findContoursByBitScaled(const cv::Mat& image, cv::FIND_C_COMMEN_PARA& para,
                             std::vector<std::vector<cv::Point2f>>& contours, std::vector<cv::Vec4i>& hierarchy,
                             int mode, int method, cv::Point offset, float divisor) {
  findIntoFloats(image, contours, hierarchy, divisor, [&](auto& output, const cv::Mat& in) {
    findFast(in, para, output, mode, method, offset, "findContoursByBit", true);
  });
}

}  // namespace cv
