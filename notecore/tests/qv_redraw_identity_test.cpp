// Output identity of the page redraw: pages of handwriting from the sample
// generator are redrawn by redrawTrails with the blend flag off and on, and
// each redraw is reduced to two digests, the layer's pixels and every
// stroke's kept outline (contours, hierarchy, compressed rows, box, outline
// state). Each page is redrawn three ways: from the samples (fresh strokes),
// again from the strokes as that redraw left them (samples and kept
// outlines), and from the kept outlines alone (the samples taken away).
// Pages: the dense page of 3,000 pressure-pen words (one batch), the sample
// note's page (every pen in its draw versions, markers, a title and a link),
// a page of runs of like strokes (pen, colour, draw version, width, resize
// factor and write list shared within a run, so that batches of several
// strokes form and close), the same runs shifted by an offset, and the runs
// on a page of twice the size (draw scale 2).
// The digests are compared with the frozen file; speed work must leave every
// one of them as it is. INKNOTE_FREEZE_REDRAW_IDENTITY=1 writes the file again
// after a deliberate change of the output.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "handwriting.h"
#include "qv_basic/qv_drawing.h"
#include "sample_note.h"
#include "support/identity_digest.h"

namespace {

const char* const kFixture = NOTECORE_TEST_DATA "/redraw_identity_digests.txt";

using testsupport::Digest;
using testsupport::outlineDigest;

using Image = std::unique_ptr<CIMAGE, void (*)(CIMAGE*)>;

// "name blend source | pixels | outlines" of one redraw of `trails`.
std::string redrawLine(const std::string& name, int blend, const char* source, CIMAGE* image,
                       std::vector<TrailContainer>& trails, cv::Point offset) {
  redrawTrails(image, trails, "MAINLAYER", nullptr, offset, false, blend != 0);
  Digest pixels, outlines;
  pixels.rows(image->p, image->height, static_cast<size_t>(image->width), static_cast<size_t>(image->widthStep));
  for (const TrailContainer& t : trails) outlineDigest(outlines, t);
  return name + " " + std::to_string(blend) + " " + source + " | " + pixels.hex() + " | " + outlines.hex();
}

// The page's three redraws, blend off and on: from the samples, from the
// samples with the outlines the first redraw kept, from those outlines alone.
void redrawThreeWays(std::vector<std::string>& lines, const std::string& name, const std::vector<TrailContainer>& page,
                     int width, int height, cv::Point offset = cv::Point(0, 0)) {
  Image image(kelvoCreateImage(width, height, 1, 255), kelvoDestroyImage);
  ASSERT_NE(image, nullptr);
  for (int blend : {0, 1}) {
    std::vector<TrailContainer> trails = page;
    lines.push_back(redrawLine(name, blend, "samples", image.get(), trails, offset));
    lines.push_back(redrawLine(name, blend, "kept", image.get(), trails, offset));
    for (TrailContainer& t : trails) {
      if (t.m_contoursSrc.empty()) continue;
      t.m_points.clear();
      t.pressures.clear();
      t.angles.clear();
      t.flagDraw.clear();
      t.timestamp.clear();
    }
    lines.push_back(redrawLine(name, blend, "outlines", image.get(), trails, offset));
  }
}

std::vector<TrailContainer> denseHandwriting() {
  sample::Pen pen;
  pen.type = 1;
  pen.drawVersion = 3;
  std::vector<TrailContainer> out;
  for (uint32_t seed = 1; seed <= 10; ++seed)
    for (TrailContainer& t : sample::handwrittenPage(300, 60, pen, seed)) out.push_back(std::move(t));
  return out;
}

template <typename T, size_t N>
T pickOf(std::mt19937& rng, const T (&values)[N]) {
  return values[rng() % N];
}

// Handwritten words in runs of 1 to 30 like strokes: within a run the pen,
// colour, draw version, thickness, resize factor and write list are shared.
std::vector<TrailContainer> strokeRuns() {
  std::vector<TrailContainer> page = sample::handwrittenPage(700, 60, sample::Pen(), 7);
  std::mt19937 rng(72);
  struct Pen {
    int type, version;
  };
  const Pen pens[] = {{1, 3}, {1, 3}, {2, 3}, {1, 1}, {2, 1}, {1, 4}, {5, 3}, {6, 3},
                      {7, 3}, {8, 3}, {10, 3}, {11, 3}, {0, 3}, {12, 4}, {14, 4}};
  const int colours[] = {0, 0, 0, 100, 157, 201, 254, -101};
  const int thicknesses[] = {200, 300, 300, 500, 900};
  const double factors[] = {1.0, 1.0, 1.0, 0.8, 1.5};
  size_t i = 0;
  while (i < page.size()) {
    const size_t run = 1 + rng() % 30;
    const Pen pen = pickOf(rng, pens);
    const int colour = pickOf(rng, colours), thickness = pickOf(rng, thicknesses);
    const double factor = pickOf(rng, factors);
    std::vector<FlagRect> list;
    if (rng() % 6 == 0) list.push_back(FlagRect{static_cast<int>(rng() % 1000), static_cast<int>(rng() % 1500), 300, 200, 0, 0});
    for (size_t k = 0; k < run && i < page.size(); ++k, ++i) {
      TrailContainer& t = page[i];
      t.penType = pen.type;
      t.m_drawVersion = pen.version;
      t.penColor = colour;
      t.m_thickness = thickness;
      t.m_factorResize = factor;
      t.disableAreaList = list;
    }
  }
  return page;
}

std::vector<std::string> redrawDigests() {
  std::vector<std::string> lines;
  const int W = sample::kWidth, H = sample::kHeight;
  redrawThreeWays(lines, "dense", denseHandwriting(), W, H);
  redrawThreeWays(lines, "sample", sample::strokes(), W, H);
  const std::vector<TrailContainer> runs = strokeRuns();
  redrawThreeWays(lines, "runs", runs, W, H);
  redrawThreeWays(lines, "shifted", runs, W, H, cv::Point(7, -5));
  redrawThreeWays(lines, "double", std::vector<TrailContainer>(runs.begin(), runs.begin() + 250), 2 * W, 2 * H);
  return lines;
}

TEST(RedrawIdentity, PagesMatchTheFrozenDigests) {
  const std::vector<std::string> got = redrawDigests();
  ASSERT_EQ(got.size(), 30u);
  testsupport::expectFrozenLines(got, kFixture, "INKNOTE_FREEZE_REDRAW_IDENTITY",
                                 "# page blend source | layer pixels digest | kept outlines digest");
}

// The pages really draw: every redraw leaves ink, and the redraws from the
// samples keep outlines, so the digests stand for something.
TEST(RedrawIdentity, PagesDrawInkAndKeepOutlines) {
  const std::vector<TrailContainer> runs = strokeRuns();
  std::vector<TrailContainer> trails(runs.begin(), runs.begin() + 200);
  Image image(kelvoCreateImage(sample::kWidth, sample::kHeight, 1, 255), kelvoDestroyImage);
  redrawTrails(image.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  const cv::Mat layer(image->height, image->width, CV_8UC1, image->p, static_cast<size_t>(image->widthStep));
  EXPECT_GT(cv::countNonZero(layer != 255), 20000);
  int outlined = 0;
  for (const TrailContainer& t : trails) outlined += t.m_contoursSrc.empty() ? 0 : 1;
  EXPECT_GT(outlined, 150);
}

}  // namespace
