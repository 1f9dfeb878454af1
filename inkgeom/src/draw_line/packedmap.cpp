// The coverage mapping's plain parts (draw_line/packedmap.h): the rules, the
// per-pixel form the block walk is held to, and the geometry checks.
#include "draw_line/packedmap.h"

#include <algorithm>

#include "basestruct.h"
#include "packedmap_coverage.h"
#include "packedmap_rules.h"
#include "renderimage_internal.h"
#include "tools/ulog.h"

namespace packedmap {

// Out-of-range input is clamped, not refused. Coverage runs from 0 to 16, so a threshold of 17
// lies above every coverage.
Rule makeRule(Op op, int threshold, int value) {
  Rule r;
  r.op = op;
  r.threshold = std::min(std::max(threshold, 0), 17);
  r.value = std::min(std::max(value, 0), 255);
  return r;
}

uint8_t applyRule(const Rule& rule, int c, uint8_t old, uint8_t pattern) {
  return ruleResult(rule, c, old, pattern);
}

// Sums the ink bits of one nibble from each of four source rows. Pixel x = 5 reads the low nibble
// of byte 2, an even x the high one.
int coverageAt(const cv::Mat& src, int x, int y) {
  int c = 0;
  const uint8_t zeros[1] = {0};
  for (int i = 0; i < 4; ++i) {
    const uint8_t* row = sourceRow(src, 4 * y + i, src.cols, nullptr);
    // A null row counts as paper, so a last group of fewer than four rows still gets a coverage.
    const uint8_t b = row != nullptr ? row[x / 2] : zeros[0];
    c += nibbleBits(x % 2 == 0 ? b >> 4 : b & 0x0F);
  }
  return c;
}

// Visits every pixel: job.ink and job.clear are not read, so the source keeps its ink.
void mapPerPixel(const Job& job) {
  if (job.src == nullptr || job.src->empty() || job.targetCount < 1) return;
  const cv::Mat& src = *job.src;
  // A view 20 bytes wide has 32 block pixels; the last 8 take the tail rule.
  const int blockPixels = 2 * 16 * (src.cols / 16);
  const int dstRows = (src.rows + 3) / 4;
  for (int y = 0; y < dstRows; ++y) {
    for (int x = 0; x < 2 * src.cols; ++x) {
      const int c = coverageAt(src, x, y);
      const uint8_t p = job.pattern != nullptr ? job.pattern->at<uint8_t>(y, x) : 255;
      for (int t = 0; t < job.targetCount; ++t) {
        const Rule& rule = x < blockPixels ? job.targets[t].block : job.targets[t].tail;
        uint8_t& d = job.targets[t].dst->at<uint8_t>(y, x);
        d = ruleResult(rule, c, d, p);
      }
    }
  }
}

// Sets job.clear only for a non-empty inked box wholly inside rect. The job keeps a pointer to
// view, which must outlive the walk.
bool walkClears(Job& job, cv::Mat& view, const cv::Rect& rect, const cv::Rect* inked) {
  if (inked == nullptr || inked->width <= 0 || inked->height <= 0 || (*inked & rect) != *inked) return false;
  job.clear = &view;
  return true;
}

// A 20 by 5 view needs a 40 by 2 destination, the row count rounded up.
bool geometryOk(const cv::Mat& view, const cv::Mat& dst) {
  return !view.empty() && !dst.empty() && dst.cols == 2 * view.cols && dst.rows == (view.rows + 3) / 4;
}

void logGeometry(const char* name, const cv::Mat& view, const cv::Mat& dst, const cv::Rect& rect,
                 const std::string& extra) {
  LOG(ERROR) << name << extra << "imageDst.cols" << dst.cols << "imageSrcRoi.cols  " << view.cols << "imageDst.rows"
             << dst.rows << "imageSrcRoi.rows  " << view.rows;
  LOG(ERROR) << name << extra << "imageSrcRoi.size()" << matSizeText(view) << "imageDst.size " << matSizeText(dst)
             << "roiSrc" << rectLogText(rect);
}

}  // namespace packedmap
