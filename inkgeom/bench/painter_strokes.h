// The painter benchmarks' page and handwriting-like strokes, shared by the
// stroke library's painter benchmark and the live-path painter's.
#pragma once

#include <opencv2/core.hpp>
#include <random>
#include <vector>

namespace painter_bench {

constexpr int kWidth = 1404, kHeight = 1872;

// Handwriting-like samples in bit pixels: 8 strokes of 150 samples each, a
// few bit pixels apart (about 2 destination pixels per sample).
std::vector<std::vector<cv::Point2f>> strokes() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> sx(400, 4 * kWidth - 1200), sy(400, 4 * kHeight - 1200), step(-4, 12);
  std::vector<std::vector<cv::Point2f>> out(8);
  for (auto& s : out) {
    cv::Point2f p(sx(rng), sy(rng));
    for (int i = 0; i < 150; ++i) {
      s.push_back(p);
      p += cv::Point2f(step(rng), step(rng) * 0.5f);
    }
  }
  return out;
}

}  // namespace painter_bench
