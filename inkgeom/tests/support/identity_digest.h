// Digests of drawing results for the output identity tests: 64-bit FNV-1a
// over bytes, a packed or gray image's rows, and the outline a stroke keeps
// (contours, hierarchy, compressed rows, box, outline state); and the lines
// of a frozen digest file.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "basestruct.h"

namespace testsupport {

struct Digest {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  template <typename T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
  // The first `width` bytes of each of `rows` rows, `step` bytes apart.
  void rows(const unsigned char* p, int rows, size_t width, size_t step) {
    for (int y = 0; y < rows; ++y) bytes(p + static_cast<size_t>(y) * step, width);
  }
  std::string hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
  }
};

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

// The lines of a frozen digest file but empty ones and '#' comments.
inline std::vector<std::string> fixtureLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

}  // namespace testsupport
