// The border-following scanner shared by the two packed-image contour finders.
// Included by their two sources only; everything here has internal linkage.
// The store policy (label byte per pixel, or flag bit plus hash map) is a
// template parameter so that the pixel reads inline.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/core/types_c.h>
#include <opencv2/imgproc/types_c.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "draw_line/findContoursByBit.h"
#include "tools/ulog.h"

namespace cv {
namespace {

#define INK_RAISE(code, msg, func) cv::error((code), (msg), (func), __FILE__, __LINE__)
#define INK_ASSERT(expr, func)                                           \
  do {                                                                   \
    if (!(expr)) cv::error(cv::Error::StsAssert, #expr, (func), __FILE__, __LINE__); \
  } while (0)

constexpr const char* kStartName = "cvStartFindContours_ImplZX";
constexpr const char* kNextName = "cvFindNextContourZX";
constexpr const char* kEndName = "cvEndFindContoursZX";
constexpr const char* kImplName = "cvFindContours_ImplZX";

// Chain-code directions: 0 right, then counterclockwise (y grows downward).
const int kCodeDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
const int kCodeDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// A pixel as two linear addresses: its bit in the bordered image and its
// place in the label store (whose rows may be longer).
struct PixelPos {
  int64_t b;
  int64_t l;
  bool operator==(const PixelPos& o) const { return b == o.b; }
};

// The bordered packed image, continuous, rowPixels = 8 x its byte width.
struct PackedBits {
  const uchar* data;
  int64_t rowPixels;
  int bit(int64_t b) const { return (data[b >> 3] >> (7 - (b & 7))) & 1; }
};

// Fast store: one signed label byte per pixel, 0 for none.
struct FastLabelStore {
  PackedBits bits;
  uchar* labels;
  int64_t labelRow;  // label bytes per row

  // Only ink pixels carry labels, so background is answered from the bits.
  int value(const PixelPos& p) const {
    if (!bits.bit(p.b)) return 0;
    const int lab = static_cast<schar>(labels[p.l]);
    return lab ? lab : 1;
  }
  void setLabel(const PixelPos& p, int v) { labels[p.l] = static_cast<uchar>(v); }
  // True when the 8 pixels from p (p at a byte start) carry no label.
  bool byteUnlabelled(const PixelPos& p) const {
    uint64_t w;
    std::memcpy(&w, labels + p.l, 8);
    return w == 0;
  }
};

// Small store: a flag bit per pixel tells that the hash map holds its label.
struct SmallLabelStore {
  PackedBits bits;
  uchar* flags;
  int64_t labelRow;  // flag bits per row
  std::unordered_map<uint64_t, int8_t>* map;

  int value(const PixelPos& p) const {
    if (!bits.bit(p.b)) return 0;
    if (flags[p.l >> 3] & (0x80 >> (p.l & 7))) {
      auto it = map->find(static_cast<uint64_t>(p.b));
      if (it != map->end()) return it->second;
    }
    return 1;
  }
  void setLabel(const PixelPos& p, int v) {
    flags[p.l >> 3] |= static_cast<uchar>(0x80 >> (p.l & 7));
    (*map)[static_cast<uint64_t>(p.b)] = static_cast<int8_t>(v);
  }
  bool byteUnlabelled(const PixelPos& p) const { return flags[p.l >> 3] == 0; }
};

struct ContourInfoZX {
  int flags;  // set-element header
  ContourInfoZX* next;
  ContourInfoZX* parent;
  CvSeq* contour;
  CvRect rect;
  CvPoint origin;
  int is_hole;
};

template <class Store>
struct ContourScannerZX {
  CvMemStorage* storage1;
  CvMemStorage* storage2;
  CvMemStorage* cinfo_storage;
  CvSet* cinfo_set;
  CvMemStoragePos backup_pos;
  Store store;
  int64_t rowPixels;
  int width;   // pixels scanned per row, from 1
  int height;  // rows scanned, from 1
  CvPoint offset;
  CvPoint pt;
  CvPoint lnbd;
  int nbd;
  ContourInfoZX* l_cinfo;
  ContourInfoZX frame_info;
  CvSeq frame;
  int approx_method;
  int mode;
  ContourInfoZX* cinfo_table[128];

  PixelPos at(int x, int y) const {
    return PixelPos{y * rowPixels + x, y * store.labelRow + x};
  }
};

template <class Store>
ContourScannerZX<Store>* startFindContours(const Store& store, int bytesWide, int rows, int step,
                                           int type, CvMemStorage* storage, int mode, int method,
                                           CvPoint offset) {
  if (!storage) INK_RAISE(cv::Error::StsNullPtr, "", kStartName);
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

  auto* s = static_cast<ContourScannerZX<Store>*>(cvAlloc(sizeof(ContourScannerZX<Store>)));
  std::memset(static_cast<void*>(s), 0, sizeof(*s));
  s->storage1 = s->storage2 = storage;
  s->store = store;
  s->rowPixels = store.bits.rowPixels;
  s->width = 8 * (bytesWide - 1);
  s->height = rows - 1;
  s->pt = cvPoint(1, 1);
  s->lnbd = cvPoint(0, 1);
  s->nbd = 2;
  s->mode = mode;
  s->offset = offset;
  s->frame_info.contour = &s->frame;
  s->frame_info.is_hole = 1;
  s->frame_info.rect = cvRect(0, 0, 8 * bytesWide, rows);
  s->frame.flags = CV_SEQ_FLAG_HOLE;
  // Chain codes (0) and the chain approximations (3, 4) are returned as
  // every border pixel.
  s->approx_method = method == CV_CHAIN_APPROX_SIMPLE ? CV_CHAIN_APPROX_SIMPLE : CV_CHAIN_APPROX_NONE;
  if (mode > CV_RETR_LIST) {
    s->cinfo_storage = cvCreateChildMemStorage(s->storage2);
    s->cinfo_set = cvCreateSet(0, sizeof(CvSet), sizeof(ContourInfoZX), s->cinfo_storage);
  }
  return s;
}

// Follows the border from start, labelling it with nbd, writing its points to
// contour and its bounding rectangle (bordered-image coordinates) to rect.
template <class Store>
void fetchContour(ContourScannerZX<Store>* s, PixelPos i0, CvPoint pt, CvSeq* contour, int nbd,
                  CvRect* rect_out) {
  Store& st = s->store;
  int64_t db[16], dl[16];
  for (int k = 0; k < 8; ++k) {
    db[k] = db[k + 8] = kCodeDy[k] * s->rowPixels + kCodeDx[k];
    dl[k] = dl[k + 8] = kCodeDy[k] * st.labelRow + kCodeDx[k];
  }
  const bool everyPixel = s->approx_method == CV_CHAIN_APPROX_NONE;

  CvSeqWriter writer;
  cvStartAppendToSeq(contour, &writer);

  CvRect rect;
  rect.x = rect.width = pt.x;
  rect.y = rect.height = pt.y;

  int s_end = CV_IS_SEQ_HOLE(contour) ? 0 : 4;
  int dir = s_end;
  PixelPos i1;
  // Clockwise search for the first ink neighbour, on the packed bits.
  do {
    dir = (dir - 1) & 7;
    i1 = PixelPos{i0.b + db[dir], i0.l + dl[dir]};
  } while (st.bits.bit(i1.b) == 0 && dir != s_end);

  if (dir == s_end) {  // a single pixel
    st.setLabel(i0, nbd | 0x80);
    CV_WRITE_SEQ_ELEM(pt, writer);
  } else {
    PixelPos i3 = i0, i4 = i0;
    int prev_s = dir ^ 4;
    for (;;) {
      s_end = dir;
      // Counterclockwise search around i3 for the next border pixel.
      while (dir < 15) {
        ++dir;
        i4 = PixelPos{i3.b + db[dir], i3.l + dl[dir]};
        if (st.value(i4) != 0) break;
      }
      dir &= 7;
      if (static_cast<unsigned>(dir - 1) < static_cast<unsigned>(s_end)) {
        st.setLabel(i3, nbd | 0x80);  // the right-hand neighbour is background
      } else if (st.value(i3) == 1) {
        st.setLabel(i3, nbd);
      }
      if (dir != prev_s || everyPixel) CV_WRITE_SEQ_ELEM(pt, writer);
      if (dir != prev_s) {
        if (pt.x < rect.x)
          rect.x = pt.x;
        else if (pt.x > rect.width)
          rect.width = pt.x;
        if (pt.y < rect.y)
          rect.y = pt.y;
        else if (pt.y > rect.height)
          rect.height = pt.y;
      }
      prev_s = dir;
      pt.x += kCodeDx[dir];
      pt.y += kCodeDy[dir];
      if (i4 == i0 && i3 == i1) break;
      i3 = i4;
      dir = (dir + 4) & 7;
    }
  }
  rect.width -= rect.x - 1;
  rect.height -= rect.y - 1;
  cvEndWriteSeq(&writer);
  reinterpret_cast<CvContour*>(contour)->rect = rect;
  *rect_out = rect;
}

template <class Store>
void endProcessContour(ContourScannerZX<Store>* s) {
  ContourInfoZX* l_cinfo = s->l_cinfo;
  if (l_cinfo) {
    if (l_cinfo->contour) cvInsertNodeIntoTree(l_cinfo->contour, l_cinfo->parent->contour, &s->frame);
    s->l_cinfo = nullptr;
  }
}

// Scans on to the next border start, follows it and returns its contour;
// null at the end of the image.
template <class Store>
CvSeq* findNextContour(ContourScannerZX<Store>* s) {
  if (!s) INK_RAISE(cv::Error::StsNullPtr, "", kNextName);
  INK_ASSERT(s->rowPixels >= 0, kNextName);  // scanner->img_step >= 0
  endProcessContour(s);

  Store& st = s->store;
  int x = s->pt.x;
  int y = s->pt.y;
  const int width = s->width;
  const int height = s->height;
  const int mode = s->mode;
  CvPoint lnbd = s->lnbd;
  int nbd = s->nbd;
  int prev = st.value(s->at(x - 1, y));
  const uchar* bytes = st.bits.data;

  for (; y < height; y++) {
    PixelPos pos = s->at(x, y);
    const int64_t rowStart = y * s->rowPixels;
    int p = 0;
    for (; x < width; x++, pos.b++, pos.l++) {
      // Skip to the next pixel whose value differs from prev.
      for (;;) {
        if ((x & 7) == 0 && (prev == 0 || prev == 1)) {
          const uchar skipByte = prev ? 0xFF : 0x00;
          const uchar* row = bytes + ((rowStart + x) >> 3);
          int bx = 0;
          const int bytesLeft = (width - x) >> 3;
          if (prev == 0) {
            static const uchar zeros[16] = {0};
            while (bx + 16 <= bytesLeft && std::memcmp(row + bx, zeros, 16) == 0) bx += 16;
          }
          while (bx < bytesLeft && row[bx] == skipByte &&
                 (prev == 0 || st.byteUnlabelled(PixelPos{pos.b + 8 * bx, pos.l + 8 * bx})))
            ++bx;
          if (bx) {
            x += 8 * bx;
            pos.b += 8 * bx;
            pos.l += 8 * bx;
          }
        }
        if (x >= width) break;
        p = st.value(pos);
        if (p != prev) break;
        ++x;
        ++pos.b;
        ++pos.l;
      }
      if (x >= width) break;

      {
        ContourInfoZX* par_info = nullptr;
        ContourInfoZX* l_cinfo = nullptr;
        CvSeq* seq = nullptr;
        int is_hole = 0;
        CvPoint origin;

        if (!(prev == 0 && p == 1)) {  // not an outer border
          if (p != 0 || prev < 1) goto resume_scan;  // not a hole border either
          if (prev & -2) lnbd.x = x - 1;
          is_hole = 1;
        }
        // Outer borders only: skip holes and borders inside another region.
        if (mode == CV_RETR_EXTERNAL && (is_hole || st.value(s->at(lnbd.x, lnbd.y)) > 0)) goto resume_scan;

        origin.y = y;
        origin.x = x - is_hole;

        if (mode <= CV_RETR_LIST || (!is_hole && mode == CV_RETR_CCOMP) || lnbd.x <= 0) {
          par_info = &s->frame_info;
        } else {
          const int lval = st.value(s->at(lnbd.x, lnbd.y)) & 0x7f;
          // The oldest record under this label whose rectangle holds lnbd.
          for (ContourInfoZX* cur = s->cinfo_table[lval]; cur; cur = cur->next) {
            if (static_cast<unsigned>(lnbd.x - cur->rect.x) < static_cast<unsigned>(cur->rect.width) &&
                static_cast<unsigned>(lnbd.y - cur->rect.y) < static_cast<unsigned>(cur->rect.height))
              par_info = cur;
          }
          INK_ASSERT(par_info != 0, kNextName);
          if (par_info->is_hole == is_hole) {
            par_info = par_info->parent;
            if (!par_info) par_info = &s->frame_info;
          }
          if (par_info->contour == nullptr) goto resume_scan;  // parent was dropped
        }

        lnbd.x = x - is_hole;
        cvSaveMemStoragePos(s->storage2, &s->backup_pos);
        seq = cvCreateSeq(CV_SEQ_POLYGON, sizeof(CvContour), sizeof(CvPoint), s->storage1);
        seq->flags |= is_hole ? CV_SEQ_FLAG_HOLE : 0;

        {
          ContourInfoZX tmp_info;
          if (mode <= CV_RETR_LIST) {
            l_cinfo = &tmp_info;
          } else {
            CvSetElem* elem = nullptr;
            cvSetAdd(s->cinfo_set, nullptr, &elem);
            l_cinfo = reinterpret_cast<ContourInfoZX*>(elem);
            INK_ASSERT(l_cinfo, kNextName);
          }
          const int lval = nbd;
          nbd = (nbd + 1) & 127;
          nbd += nbd == 0 ? 3 : 0;
          PixelPos start = pos;
          start.b -= is_hole;
          start.l -= is_hole;
          fetchContour(s, start, cvPoint(origin.x + s->offset.x, origin.y + s->offset.y), seq, lval,
                       &l_cinfo->rect);
          l_cinfo->rect.x -= s->offset.x;
          l_cinfo->rect.y -= s->offset.y;
          if (mode > CV_RETR_LIST) {
            l_cinfo->next = s->cinfo_table[lval];
            s->cinfo_table[lval] = l_cinfo;
          }
          l_cinfo->is_hole = is_hole;
          l_cinfo->contour = seq;
          l_cinfo->origin = origin;
          l_cinfo->parent = par_info;
          l_cinfo->contour->v_prev = l_cinfo->parent->contour;

          if (mode <= CV_RETR_LIST) {
            // Records are not kept: insert into the tree now.
            cvInsertNodeIntoTree(seq, par_info->contour, &s->frame);
          } else {
            s->l_cinfo = l_cinfo;
          }
        }
        s->pt.x = x + 1;
        s->pt.y = y;
        s->lnbd = lnbd;
        s->nbd = nbd;
        return seq;

      resume_scan:
        prev = p;
        if (prev & -2) lnbd.x = x;
      }
    }
    lnbd.x = 0;
    lnbd.y = y + 1;
    x = 1;
    prev = 0;
  }
  return nullptr;
}

template <class Store>
CvSeq* endFindContours(ContourScannerZX<Store>** scanner) {
  if (!scanner) INK_RAISE(cv::Error::StsNullPtr, "", kEndName);
  ContourScannerZX<Store>* s = *scanner;
  CvSeq* first = nullptr;
  if (s) {
    endProcessContour(s);
    if (s->storage1 != s->storage2) cvReleaseMemStorage(&s->storage1);
    if (s->cinfo_storage) cvReleaseMemStorage(&s->cinfo_storage);
    first = s->frame.v_next;
    cvFree(scanner);
  }
  return first;
}

struct StorageGuard {
  CvMemStorage* storage = nullptr;
  ~StorageGuard() {
    if (storage) cvReleaseMemStorage(&storage);
  }
};

// Everything after the label store is ready: scan, then convert the tree.
template <class Store>
void runFinder(const Store& store, const cv::Mat& bordered, int inputType, cv::FIND_C_COMMEN_PARA& para,
               cv::_OutputArray const& contours, cv::_OutputArray const& hierarchy, int mode, int method,
               cv::Point offset, const char* entryName) {
  StorageGuard guard;
  guard.storage = cvCreateMemStorage(0);
  if (hierarchy.needed()) hierarchy.clear();

  CvSeq* first = nullptr;
  if (method == CV_LINK_RUNS) {
    if (offset.x != 0 || offset.y != 0)
      INK_RAISE(cv::Error::StsOutOfRange, "Nonzero offset is not supported in CV_LINK_RUNS yet", kImplName);
    LOG_FIRST_N(ERROR, 1) << "TESTING BAD";
  } else {
    ContourScannerZX<Store>* scanner = nullptr;
    try {
      scanner = startFindContours(store, bordered.cols, bordered.rows, static_cast<int>(bordered.step[0]),
                                  inputType, guard.storage, mode, method, cvPoint(offset.x, offset.y));
      while (findNextContour(scanner) != nullptr) {
      }
    } catch (...) {
      if (scanner) endFindContours(&scanner);
      if (!para.labelMap.empty()) para.labelMap.clear();
      throw;
    }
    first = endFindContours(&scanner);
  }
  if (!para.labelMap.empty()) para.labelMap.clear();

  if (!first) {
    contours.clear();
    return;
  }
  CvSeq* all = cvTreeToNodeSeq(first, sizeof(CvSeq), guard.storage);
  const int total = all->total;
  contours.create(total, 1, 0, -1, true);
  CvSeqReader reader;
  cvStartReadSeq(all, &reader, 0);
  for (int i = 0; i < total; ++i) {
    CvSeq* c = nullptr;
    CV_READ_SEQ_ELEM(c, reader);
    reinterpret_cast<CvContour*>(c)->color = i;
    contours.create(c->total, 1, CV_32SC2, i, true);
    cv::Mat ci = contours.getMat(i);
    if (!ci.isContinuous()) cv::error(cv::Error::StsAssert, "ci.isContinuous()", entryName, __FILE__, __LINE__);
    cvCvtSeqToArray(c, ci.ptr());
  }
  if (hierarchy.needed()) {
    hierarchy.create(1, total, CV_32SC4, -1, true);
    cv::Vec4i* h = hierarchy.getMat().ptr<cv::Vec4i>();
    cvStartReadSeq(all, &reader, 0);
    for (int i = 0; i < total; ++i) {
      CvSeq* c = nullptr;
      CV_READ_SEQ_ELEM(c, reader);
      auto idx = [](CvSeq* q) { return q ? reinterpret_cast<CvContour*>(q)->color : -1; };
      h[i] = cv::Vec4i(idx(c->h_next), idx(c->h_prev), idx(c->v_next), idx(c->v_prev));
    }
  }
}

// Output checks shared by both entry points.
inline void checkContoursOutput(cv::_OutputArray const& contours, const char* entryName) {
  if (!(contours.kind() == _InputArray::STD_VECTOR_VECTOR || contours.kind() == _InputArray::STD_VECTOR_MAT ||
        contours.kind() == _InputArray::STD_VECTOR_UMAT))
    cv::error(cv::Error::StsAssert,
              "(_contours.kind() == _InputArray::STD_VECTOR_VECTOR || _contours.kind() == "
              "_InputArray::STD_VECTOR_MAT || _contours.kind() == _InputArray::STD_VECTOR_UMAT)",
              entryName, __FILE__, __LINE__);
  if (!(contours.empty() || (contours.channels() == 2 && contours.depth() == CV_32S)))
    cv::error(cv::Error::StsAssert, "_contours.empty() || (_contours.channels() == 2 && _contours.depth() == CV_32S)",
              entryName, __FILE__, __LINE__);
}

// Refuses inputs whose bordered pixel width (8 x (cols + 2)) or pixel row
// step does not fit the int pixel coordinates of the scanner.
inline void checkPackedWidth(const cv::Mat& in, const char* entryName) {
  const int64_t limit = INT_MAX / 8 - 2;
  if (in.cols > limit || static_cast<int64_t>(in.step[0]) > limit)
    cv::error(cv::Error::StsOutOfRange, "packed image too wide", entryName, __FILE__, __LINE__);
}

// A rectangle (0, 0, width, height) as "[width x height from (0, 0)]".
inline std::string rectText(int width, int height) {
  return "[" + std::to_string(width) + " x " + std::to_string(height) + " from (0, 0)]";
}

// The input copied with one zero byte left and right and one zero row on top
// and at the bottom; nothing outside the input's own view is read.
inline cv::Mat borderedCopy(const cv::Mat& in) {
  cv::Mat out(in.rows + 2, in.cols + 2, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < in.rows; ++y) std::memcpy(out.ptr(y + 1) + 1, in.ptr(y), in.cols);
  return out;
}

}  // namespace
}  // namespace cv
