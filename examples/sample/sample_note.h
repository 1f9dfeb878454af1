// The sample note of the README command: one portrait page of machine type 3
// on ruled paper with a few pen strokes, written with the engine's own
// writers. The strokes are given in page pixels, so the renders can be
// checked against them.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "basestruct.h"

namespace sample {

constexpr int kMachineType = 3;
constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

// The strokes of the page, in page pixels (a 1404 x 1872 digitiser frame).
std::vector<TrailContainer> strokes();
// `count` pseudo-random strokes of `points` samples each, the same for the
// same arguments (the benchmark's dense pages).
std::vector<TrailContainer> denseStrokes(int count, int points);
// The main layer: the strokes drawn by the stroke library's renderer.
cv::Mat drawMainLayer(std::vector<TrailContainer>& trails);
// The ruled-paper template (8-bit gray at the page size).
cv::Mat ruledPaper();
// Writes the sample note: `pages` pages of the same content, the sample
// strokes or, with `denseCount` above 0, that many dense strokes of
// `densePoints` samples. False when the file cannot be written.
bool writeSampleNote(const std::string& path, int pages = 1, int denseCount = 0, int densePoints = 60);

}  // namespace sample
