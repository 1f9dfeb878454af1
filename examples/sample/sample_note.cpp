#include "sample_note.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <mutex>

#include "draw_line/cimage.h"
#include "draw_line/points2line.h"
#include "qv_basic/qv_base_definitions.h"
#include "support/imaging_fixture.h"
#include "support/pen_stroke.h"

namespace sample {

namespace {

TrailContainer pen(std::vector<cv::Point> points, int thickness) {
  TrailContainer t = testsupport::penStroke(std::move(points), kWidth, kHeight, 1, 0, 3, thickness);
  t.pageNum = 1;
  return t;
}

std::vector<cv::Point> line(cv::Point a, cv::Point b, int steps) {
  std::vector<cv::Point> points;
  for (int i = 0; i <= steps; ++i) points.push_back(a + (b - a) * i / steps);
  return points;
}

}  // namespace

std::vector<TrailContainer> strokes() {
  std::vector<TrailContainer> trails;
  // A frame round the upper half of the page.
  trails.push_back(pen(line({200, 250}, {1200, 250}, 100), 400));
  trails.push_back(pen(line({1200, 250}, {1200, 900}, 65), 400));
  trails.push_back(pen(line({1200, 900}, {200, 900}, 100), 400));
  trails.push_back(pen(line({200, 900}, {200, 250}, 65), 400));
  // A wave across the middle of the frame.
  std::vector<cv::Point> wave;
  for (int x = 260; x <= 1140; x += 8) {
    wave.emplace_back(x, 575 + static_cast<int>(std::lround(180.0 * std::sin((x - 260) / 140.0))));
  }
  trails.push_back(pen(wave, 300));
  // A stroke down the lower half.
  trails.push_back(pen(line({300, 1100}, {1100, 1700}, 120), 300));
  for (size_t i = 0; i < trails.size(); ++i) {
    trails[i].trailNum = static_cast<int>(i);
    trails[i].m_trailNumInPage = static_cast<int>(i);
  }
  return trails;
}

std::vector<TrailContainer> denseStrokes(int count, int points) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> x(100, kWidth - 100);
  std::uniform_int_distribution<int> y(100, kHeight - 100);
  std::uniform_int_distribution<int> step(-12, 12);
  std::vector<TrailContainer> trails;
  for (int i = 0; i < count; ++i) {
    std::vector<cv::Point> samples = {{x(random), y(random)}};
    for (int k = 1; k < points; ++k) {
      const cv::Point next = samples.back() + cv::Point(step(random), step(random));
      samples.emplace_back(std::clamp(next.x, 0, kWidth - 1), std::clamp(next.y, 0, kHeight - 1));
    }
    trails.push_back(pen(samples, 300));
    trails.back().trailNum = i;
    trails.back().m_trailNumInPage = i;
  }
  return trails;
}

cv::Mat drawMainLayer(std::vector<TrailContainer>& trails) {
  cv::Mat gray(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
  CIMAGE image{};
  setCimageData(&image, gray.data, kWidth, kHeight, kWidth, 1);
  std::lock_guard<std::mutex> lock(REDRAW_MUTEX);
  for (TrailContainer& t : trails) {
    draw_line_with_write_list(G_DRAW_PARA, &image, t, {}, false, 1, nullptr, t.m_drawVersion, cv::Point(0, 0));
  }
  return gray;
}

cv::Mat ruledPaper() {
  cv::Mat paper(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
  for (int y = 160; y < kHeight; y += 80) paper.row(y).setTo(200);
  return paper;
}

bool writeSampleNote(const std::string& path, int pages, int denseCount, int densePoints) {
  std::vector<TrailContainer> trails = denseCount > 0 ? denseStrokes(denseCount, densePoints) : strokes();
  const cv::Mat main = drawMainLayer(trails);
  imagingtest::ImagingNote note(path, kMachineType);
  for (int n = 1; n <= pages; ++n) {
    imagingtest::FixturePage page;
    page.number = n;
    page.layerseq = "MAINLAYER,BGLAYER";
    page.layers = {{"MAINLAYER", main}};
    page.style = "style_ruled";
    page.systemTemplate = ruledPaper();
    page.trails = trails;
    for (TrailContainer& t : page.trails) t.pageNum = n;
    note.addPage(page);
  }
  return note.finish();
}

}  // namespace sample
