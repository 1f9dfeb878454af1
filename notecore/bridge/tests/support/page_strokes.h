// Pen strokes on a page of machine type 4 for the page-stroke tests, and the
// same strokes with their outlines as a page redraw leaves them.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basestruct.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_file/qv_file_load.h"
#include "support/pen_stroke.h"

namespace jvmtest {

constexpr int kStrokePageMachine = 4;

inline CIMAGESIZE strokePage() { return get_cimagesize(1000, convert_machine_type(kStrokePageMachine)); }

// A pen stroke of page 1 through the page points.
inline TrailContainer pageInk(std::vector<cv::Point> points, int layer = 0, int number = 0) {
  const CIMAGESIZE page = strokePage();
  TrailContainer t = testsupport::penStroke(std::move(points), page.width, page.height);
  t.layer = layer;
  t.pageNum = 1;
  t.m_trailNumInPage = number;
  return t;
}

// The strokes with their outlines.
inline std::vector<TrailContainer> drawnInk(std::vector<TrailContainer> trails) {
  PennibrixApi::RenderTrailsResult result =
      PennibrixApi::render_page_trails(std::move(trails), strokePage(), kStrokePageMachine, 1);
  return result.trails;
}

// A closed square outline of main-layer strokes around (x..x+side,
// y..y+side), numbered from `firstNumber`.
inline std::vector<TrailContainer> inkSquare(int x, int y, int side, int firstNumber) {
  const std::vector<cv::Point> corners = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
  std::vector<TrailContainer> out;
  for (size_t i = 0; i + 1 < corners.size(); ++i) {
    std::vector<cv::Point> edge;
    for (int k = 0; k <= 20; ++k) edge.push_back(corners[i] + (corners[i + 1] - corners[i]) * k / 20);
    out.push_back(pageInk(edge, 0, firstNumber + static_cast<int>(i)));
  }
  return out;
}

// The strokes of a file page as stored.
inline std::vector<TrailContainer> fileInk(const std::string& path, int page = 1) {
  std::vector<TrailContainer> trails;
  EXPECT_EQ(0, QvfileLoad().get_page_trails(trails, path, page));
  return trails;
}

}  // namespace jvmtest
