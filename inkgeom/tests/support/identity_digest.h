// Digests of drawing results for the output identity tests: 64-bit FNV-1a
// over bytes, a packed or gray image's rows, and the outline a stroke keeps
// (contours, hierarchy, compressed rows, box, outline state).
#pragma once

#include <opencv2/core.hpp>

#include "basestruct.h"
#include "frozen_lines.h"

namespace testsupport {

using Digest = Fnv1a;

inline void outlineDigest(Digest& d, const TrailContainer& t) {
  d.value(t.m_contoursSrc.size());
  for (const auto& c : t.m_contoursSrc) {
    d.value(c.size());
    for (const cv::Point2f& p : c) {
      d.value(p.x);
      d.value(p.y);
    }
  }
  d.value(t.m_hierarchy.size());
  for (const cv::Vec4i& h : t.m_hierarchy) d.value(h);
  d.value(t.m_compressRows.size());
  for (const auto& r : t.m_compressRows) {
    d.value(r.size());
    if (!r.empty()) d.bytes(r.data(), r.size() * sizeof(int16_t));
  }
  const RecogResultData& b = t.rrd;
  for (int v : {b.upLeftPointX, b.upLeftPointY, b.downRightPointX, b.downRightPointY}) d.value(v);
  d.value(t.m_renderFlag);
}

}  // namespace testsupport
