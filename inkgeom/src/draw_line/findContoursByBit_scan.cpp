// The scan of the contour finders, compiled once for each label store: see
// findContoursByBit_scan.h. The scan goes along the rows of the bordered
// image; at each border start it files a record, finds the border's parent
// and has the border walked, as OpenCV's contour scanner does.
#include "findContoursByBit_scan.h"

#include <opencv2/core/core_c.h>
#include <opencv2/core/types_c.h>
#include <opencv2/imgproc/types_c.h>

#include <cstring>

#include "findContoursByBit_rows.h"
#include "findContoursByBit_walk.h"
#include "tools/ulog.h"

namespace cv {
namespace bitcontours {

namespace {

#define INK_RAISE(code, msg, func) cv::error((code), (msg), (func), __FILE__, __LINE__)
#define INK_ASSERT(expr, func)                                           \
  do {                                                                   \
    if (!(expr)) cv::error(cv::Error::StsAssert, #expr, (func), __FILE__, __LINE__); \
  } while (0)

constexpr const char* kStartName = "cvStartFindContours_ImplZX";
constexpr const char* kNextName = "cvFindNextContourZX";
constexpr const char* kImplName = "cvFindContours_ImplZX";

// The scanner of one call: where the scan is, the last border met, the
// next mark, and what the border walk reads (the base).
template <class Store>
struct ContourScannerZX : BorderWalkState<Store> {
  int width;   // pixels scanned per row, from 1
  int height;  // rows scanned, from 1
  CvPoint pt;
  CvPoint lnbd;
  int nbd;
  int approx_method;
  int mode;
  ParentIndex* parents;  // owned by the caller
  // The frame and the borders found, in the order found (owned by the caller).
  std::vector<ContourInfoZX>* records;
  // The rows that may open a region or a hole (see markOpeningRows); not
  // marked in the external mode.
  std::vector<uint64_t> openingRows;

  PixelPos at(int x, int y) const {
    return PixelPos{y * this->rowPixels + x, y * this->store.labelRow + x};
  }
};

template <class Store>
void startFindContours(ContourScannerZX<Store>* s, const Store& store, int bytesWide, int rows, int step,
                       int type, int mode, int method, ParentIndex* parents,
                       std::vector<ContourInfoZX>* records, std::vector<cv::Point>* points) {
  if (CV_MAT_TYPE(type) == CV_32SC1 && mode == CV_RETR_CCOMP) mode = CV_RETR_FLOODFILL;
  // Every input is read as packed bits, so only 8-bit single-channel images
  // in the modes below flood fill are served.
  if (!((CV_MAT_TYPE(type) == CV_8UC1 || CV_MAT_TYPE(type) == CV_8SC1) && mode < CV_RETR_FLOODFILL))
    INK_RAISE(cv::Error::StsUnsupportedFormat,
              "[Start]FindContours supports only CV_8UC1 images when mode != CV_RETR_FLOODFILL "
              "otherwise supports CV_32SC1 images only",
              kStartName);
  if (method < 0 || method > CV_CHAIN_APPROX_TC89_KCOS) INK_RAISE(cv::Error::StsOutOfRange, "", kStartName);
  INK_ASSERT(step >= 0, kStartName);
  INK_ASSERT(rows >= 1, kStartName);  // size.height >= 1

  s->store = store;
  s->rowPixels = store.bits.rowPixels;
  s->width = 8 * (bytesWide - 1);
  s->height = rows - 1;
  s->pt = cvPoint(1, 1);
  s->lnbd = cvPoint(0, 1);
  s->nbd = kFirstMark;
  s->mode = mode;
  s->parents = parents;
  s->records = records;
  s->points = points;
  s->pointCount = 0;
  // The external mode follows outer borders only, so that rows opening
  // nothing may still hold a start; it scans every row.
  if (mode != CV_RETR_EXTERNAL)
    markOpeningRows(store.bits.data, store.bits.rowPixels >> 3, s->width, s->height, s->openingRows);
  // The steps by a step's whole code: the direction's, whatever its flags.
  for (int k = 0; k < kDirections; ++k) s->labelSteps[k] = kCodeDy[k] * store.labelRow + kCodeDx[k];
  for (unsigned k = kDirections; k < kStepCodes; k += kDirections)
    std::memcpy(s->labelSteps + k, s->labelSteps, kDirections * sizeof s->labelSteps[0]);
  ContourInfoZX frame{};
  frame.parent = frame.hNext = frame.hPrev = frame.vNext = frame.vPrev = kNone;
  frame.is_hole = 1;
  records->assign(1, frame);
  // Chain codes (0) and the chain approximations (3, 4) are returned as
  // every border pixel.
  s->approx_method = method == CV_CHAIN_APPROX_SIMPLE ? CV_CHAIN_APPROX_SIMPLE : CV_CHAIN_APPROX_NONE;
}

// Files the record of the border that starts at pixel pos (origin; the
// paper pixel right of it for a hole), finds its parent from lnbd, the last
// border met, and follows the border with mark nbd. Kept out of the row scan,
// which runs far more often.
template <class Store>
[[gnu::noinline]] void followBorder(ContourScannerZX<Store>* s, PixelPos pos, CvPoint origin, int is_hole,
                                    CvPoint lnbd, int nbd) {
  const Store& st = s->store;
  const int mode = s->mode;
  std::vector<ContourInfoZX>& records = *s->records;
  int parent = 0;  // the frame
  if (!(mode <= CV_RETR_LIST || (!is_hole && mode == CV_RETR_CCOMP) || lnbd.x <= 0)) {
    const int lval = st.value(s->at(lnbd.x, lnbd.y)) & kMarkBits;
    parent = s->parents->oldestHolding(lval, lnbd);
    INK_ASSERT(parent != kNone, kNextName);
    const ContourInfoZX& found = records[parent];
    if (found.is_hole == is_hole) parent = found.parent != kNone ? found.parent : 0;
  }

  const int node = static_cast<int>(records.size());
  ContourInfoZX record{};
  record.parent = parent;
  record.hNext = record.hPrev = record.vNext = record.vPrev = kNone;
  record.origin = origin;
  record.is_hole = is_hole;
  records.push_back(record);
  PixelPos start = pos;
  start.b -= is_hole;
  start.l -= is_hole;
  const bool every = s->approx_method == CV_CHAIN_APPROX_NONE, far = st.labelRow >= kFarLabelRow;
  auto walk = every ? (far ? fetchContour<Store, true, true> : fetchContour<Store, true, false>)
                    : (far ? fetchContour<Store, false, true> : fetchContour<Store, false, false>);
  const PointRange points = walk(s, start, origin, is_hole != 0, nbd);
  records[node].first = points.first;
  records[node].count = points.count;
  if (mode > CV_RETR_LIST) s->parents->add(nbd, node);
  insertIntoTree(records, node, parent);
}

// Scans on to the next border start, follows it and files its record; false
// at the end of the image. The row scan is its own function, which the row
// searches inline into.
template <class Store>
[[gnu::noinline]] bool findNextContour(ContourScannerZX<Store>* s) {
  if (!s) INK_RAISE(cv::Error::StsNullPtr, "", kNextName);
  INK_ASSERT(s->rowPixels >= 0, kNextName);  // scanner->img_step >= 0

  Store& st = s->store;
  int x = s->pt.x;
  int y = s->pt.y;
  const int width = s->width;
  const int height = s->height;
  const int mode = s->mode;
  CvPoint lnbd = s->lnbd;
  int nbd = s->nbd;
  int prev = st.value(s->at(x - 1, y));

  for (; y < height; y++) {
    if (x == 1 && mode != CV_RETR_EXTERNAL) {
      // Rows that open no region or hole are passed over at once (every
      // border is followed, see markOpeningRows).
      y = nextOpeningRow(s->openingRows, y, height);
      if (y >= height) break;
      lnbd.y = y;
    }
    const int64_t rowB = y * s->rowPixels;
    const int64_t rowL = y * st.labelRow;
    // The scan goes on at the row's next border start, lnbd and prev as the
    // pixels before it leave them, or at the row's end when there is none.
    // Only outer borders outside every region count in the external mode,
    // which scans on change by change, passing over a row entered at its
    // start (x 1, prev and lnbd as a new row has them) when its labels show
    // that no border can start in it.
    if (mode == CV_RETR_EXTERNAL) {
      if (x == 1 && !rowMayStartBorder(st, rowB, rowL, width)) x = width;
    } else {
      const int start = firstBorderStart(st, rowB, rowL, width, x);
      if (start < width) {
        lnbd.x = lastLabelChange(st, rowB, rowL, x, start, lnbd.x);
        prev = st.value(PixelPos{rowB + start - 1, rowL + start - 1});
      }
      x = start;
    }
    int p = 0;
    for (; x < width; x++) {
      x = st.nextChange(rowB, rowL, x, width, prev);
      if (x >= width) break;
      const PixelPos pos{rowB + x, rowL + x};
      p = st.value(pos);

      {
        int is_hole = 0;
        CvPoint origin;

        if (!(prev == kPaper && p == kUnlabelledInk)) {  // not an outer border
          // Not a hole border either: a hole border starts at paper after
          // ink whose label is not a right side's.
          if (p != kPaper || prev < kUnlabelledInk) goto resume_scan;
          if (isLabel(prev)) lnbd.x = x - 1;
          is_hole = 1;
        }
        // Outer borders only: skip holes and borders inside another region.
        if (mode == CV_RETR_EXTERNAL && (is_hole || st.value(s->at(lnbd.x, lnbd.y)) > 0)) goto resume_scan;

        origin.y = y;
        origin.x = x - is_hole;

        followBorder(s, pos, origin, is_hole, lnbd, nbd);
        lnbd.x = x - is_hole;
        nbd = nextMark(nbd);
        s->pt.x = x + 1;
        s->pt.y = y;
        s->lnbd = lnbd;
        s->nbd = nbd;
        return true;

      resume_scan:
        prev = p;
        if (isLabel(prev)) lnbd.x = x;
      }
    }
    lnbd.x = 0;
    lnbd.y = y + 1;
    x = 1;
    prev = kPaper;
  }
  return false;
}

}  // namespace

template <class Store>
void traceBorders(const Store& store, const cv::Mat& bordered, int inputType, int mode, int method,
                  cv::FIND_C_COMMEN_PARA& para, FinderScratch& scratch) {
  std::vector<ContourInfoZX>& records = scratch.records;
  ContourScannerZX<Store> scanner;
  ParentIndex parents(&records, &para.contourPoints, scratch.entries);
  records.reserve(kReservedRecords);
  try {
    startFindContours(&scanner, store, bordered.cols, bordered.rows, static_cast<int>(bordered.step[0]), inputType,
                      mode, method, &parents, &records, &para.contourPoints);
    while (findNextContour(&scanner)) {
    }
  } catch (...) {
    if (!para.labelMap.empty()) para.labelMap.clear();
    throw;
  }
}

template void traceBorders<FastLabelStore>(const FastLabelStore&, const cv::Mat&, int, int, int,
                                           cv::FIND_C_COMMEN_PARA&, FinderScratch&);
template void traceBorders<SmallLabelStore>(const SmallLabelStore&, const cv::Mat&, int, int, int,
                                            cv::FIND_C_COMMEN_PARA&, FinderScratch&);

void linkRuns(cv::Point offset) {
  if (offset.x != 0 || offset.y != 0)
    INK_RAISE(cv::Error::StsOutOfRange, "Nonzero offset is not supported in CV_LINK_RUNS yet", kImplName);
  LOG_FIRST_N(ERROR, 1) << "TESTING BAD";
}

}  // namespace bitcontours
}  // namespace cv
