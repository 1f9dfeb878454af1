// Output identity of the rasteriser: generated strokes (every pen type of
// every drawing generation the renderer entry picks, and of the three it
// never picks; pressures, tilts, widths, colours, resize factors, draw
// scales, offsets, clips, write lists, write-disabled areas, strokes mapped
// at once or left for a batch mapping with or without blending; titles and
// links) are drawn one row at a time, and each row's result is reduced to a
// digest: the page's pixels after the draw, the outline the stroke keeps
// (contours, hierarchy, compressed rows, box, outline state) and the page's
// pixels when the kept stroke is drawn again. Two families of strokes, each
// from two seeds: slow handwriting (a few pixels between samples) and quick
// strokes whose samples lie up to 60 pixels apart, so that long segments are
// drawn. Whole pages of strokes (one by one and batch-mapped) are digested
// as well.
//
// Each row is drawn from a fresh state: a new drawing context and pages,
// and the process-wide state that strokes leave for the next (the width
// models' last widths, the pencil's seed and threshold calibration) reset,
// so that a row's digest does not depend on the rows before it; a test
// below draws the rows in reverse order through one context and asks for
// the same digests.
//
// The digests are compared with the frozen file; speed work must leave every
// one of them as it is. INKGEOM_FREEZE_POINTS2LINE_IDENTITY=1 writes the file
// again after a deliberate change of the output (and skips the comparison).
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/linewidth.h"
#include "draw_line/pentip.h"
#include "draw_line/points2line.h"
#include "draw_line/renderimage.h"
#include "support/frozen_lines.h"
#include "support/identity_digest.h"

namespace {

const char* const kFixture = INKGEOM_TEST_DATA "/points2line_identity_digests.txt";
const char* const kFreeze = "INKGEOM_FREEZE_POINTS2LINE_IDENTITY";

using Digest = testsupport::Fnv1a;

std::string pixelDigest(const cv::Mat& page) {
  Digest d;
  for (int y = 0; y < page.rows; ++y) d.bytes(page.ptr(y), static_cast<size_t>(page.cols));
  return d.hex();
}

// The drawers under test. The entry picks its generation by stroke kind,
// draw version and pen type (version 0 stands for the versions other than
// 1, 3 and 4, which map the points onto the whole page); the three drawers
// it never picks are called directly.
enum class Drawer { Entry0, Entry1, Entry3, Entry4, Gen20221010, SamplePoints, Gen20250328 };

const char* drawerName(Drawer d) {
  switch (d) {
    case Drawer::Entry0:
      return "v0";
    case Drawer::Entry1:
      return "v1";
    case Drawer::Entry3:
      return "v3";
    case Drawer::Entry4:
      return "v4";
    case Drawer::Gen20221010:
      return "g20221010";
    case Drawer::SamplePoints:
      return "samples";
    case Drawer::Gen20250328:
      return "g20250328";
  }
  return "?";
}

int entryVersion(Drawer d) {
  switch (d) {
    case Drawer::Entry0:
      return 0;
    case Drawer::Entry4:
      return 4;
    case Drawer::Entry1:
    case Drawer::Gen20221010:
    case Drawer::SamplePoints:
      return 1;
    default:
      return 3;
  }
}

struct Case {
  const char* family = "";
  Drawer drawer = Drawer::Entry1;
  int pen = 0;
  int scale = 1;
  cv::Point offset{0, 0};
  // The clip rectangle, over about half the stroke, and a write-disabled
  // square over its middle sample (empty: none).
  cv::Rect clip;
  cv::Rect writeList;
  // Left in the shared image and mapped after the stroke, as a batch is.
  bool deferred = false;
  bool blend = true;
  bool recompute = false;
  TrailContainer stroke;
};

constexpr int kPageW = 300, kPageH = 220;

// Uniform integer in lo..hi from the generator's raw output (mt19937's output
// is fixed by the standard; the library's distributions are not).
int pick(std::mt19937& rng, int lo, int hi) {
  return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1));
}

template <typename T, size_t N>
T pickOf(std::mt19937& rng, const T (&values)[N]) {
  return values[rng() % N];
}

// A pressure that rises, wavers and falls over n samples (now and then a
// reading at the range's ends), and tilts that drift; some strokes carry no
// tilts, or one tilt too few.
void pressuresAndTilts(std::mt19937& rng, TrailContainer& t, int n) {
  const int peak = pick(rng, 600, 4000);
  int tx = pick(rng, -60, 60);
  int ty = pick(rng, -60, 60);
  for (int i = 0; i < n; ++i) {
    const double rise = std::min({1.0, (i + 1) / 5.0, (n - i) / 4.0});
    int p = static_cast<int>(peak * rise) + pick(rng, -250, 250);
    if (rng() % 40 == 0) p = rng() % 2 ? 0 : 4095;
    t.pressures.push_back(static_cast<uint16_t>(std::min(std::max(p, 0), 4095)));
    tx = std::min(std::max(tx + pick(rng, -4, 4), -70), 70);
    ty = std::min(std::max(ty + pick(rng, -4, 4), -70), 70);
    t.angles.push_back(kelvoPoint{static_cast<int16_t>(tx), static_cast<int16_t>(ty)});
  }
  const int tilts = static_cast<int>(rng() % 8);
  if (tilts == 0) t.angles.clear();
  if (tilts == 1) t.angles.pop_back();
}

void frame(TrailContainer& t, int width, int height) {
  t.maxX = width;
  t.maxY = height;
  t.m_emrPointAxis = 0;
  t.walcomEmrType = 26;
}

// The next sample of a path at (x, y) heading along `heading`, `step` on;
// turned back at the page's edges unless `leaves`.
void advance(double& x, double& y, double& heading, double step, int width, int height, bool leaves) {
  x += step * std::cos(heading);
  y += step * std::sin(heading);
  if (leaves) return;
  if (x < 1 || x > width - 2) {
    x = std::min(std::max(x, 1.0), width - 2.0);
    heading = 3.14159265358979 - heading;
  }
  if (y < 1 || y > height - 2) {
    y = std::min(std::max(y, 1.0), height - 2.0);
    heading = -heading;
  }
}

// A handwriting-like stroke: a wandering path of n samples a few pixels
// apart (at most 4.5). One stroke in eight starts on the page's left edge.
TrailContainer handwriting(std::mt19937& rng, int width, int height, int n) {
  TrailContainer t;
  const bool edge = rng() % 8 == 0;
  const int x0 = edge ? pick(rng, 0, 2) : pick(rng, width / 6, width * 5 / 6);
  const int y0 = pick(rng, height / 6, height * 5 / 6);
  double x = x0, y = y0;
  double heading = edge ? pick(rng, -100, 100) / 100.0 : pick(rng, 0, 628) / 100.0;
  double speed = pick(rng, 10, 35) / 10.0;
  for (int i = 0; i < n; ++i) {
    t.m_points.emplace_back(static_cast<int>(x), static_cast<int>(y));
    heading += pick(rng, -45, 45) / 100.0;
    speed = std::min(std::max(speed + pick(rng, -5, 5) / 10.0, 0.3), 4.5);
    advance(x, y, heading, speed, width, height, false);
  }
  pressuresAndTilts(rng, t, n);
  frame(t, width, height);
  return t;
}

// A quick stroke: n samples 8 to 60 pixels apart, turning sharply, turned
// back at the page's edges; one stroke in eight, of at most six samples,
// may run off the page (when `mayLeave`).
TrailContainer quick(std::mt19937& rng, int width, int height, int n, bool mayLeave = true) {
  TrailContainer t;
  const bool leaves = rng() % 8 == 0 && mayLeave;
  if (leaves) n = std::min(n, 6);
  const int x0 = pick(rng, width / 8, width * 7 / 8);
  const int y0 = pick(rng, height / 8, height * 7 / 8);
  double x = x0, y = y0;
  double heading = pick(rng, 0, 628) / 100.0;
  for (int i = 0; i < n; ++i) {
    t.m_points.emplace_back(static_cast<int>(x), static_cast<int>(y));
    const double step = pick(rng, 8, 60);
    heading += pick(rng, -120, 120) / 100.0;
    advance(x, y, heading, step, width, height, leaves);
  }
  pressuresAndTilts(rng, t, n);
  frame(t, width, height);
  return t;
}

// Pens a drawer draws. Every generation refuses pens 3 and 4 (the sample-
// point drawer draws nothing for them); the first and 2022-10 generations
// and the packed-bit ones have no picture for pens above 11, the brush
// generation (which the entry gives them in versions 3 and 4) none for 13.
bool draws(Drawer d, int pen) {
  if (pen == 3 || pen == 4) return false;
  if (d == Drawer::Entry3 || d == Drawer::Entry4) return pen <= 16 && pen != 13;
  return pen <= 11;
}

// The box of the stroke's samples on the page.
cv::Rect samplesBox(const TrailContainer& t) {
  std::vector<cv::Point> points(t.m_points.begin(), t.m_points.end());
  return cv::boundingRect(points);
}

// The rows of one family and seed: every pen each drawer draws, with a few
// variants (twice as many for the pressure pens).
std::vector<Case> familyCases(const char* family, bool fast, uint32_t seed) {
  std::mt19937 rng(seed);
  struct Plan {
    Drawer drawer;
    int variants;
  };
  const Plan plans[] = {{Drawer::Entry1, 3}, {Drawer::Entry3, 3},       {Drawer::Entry4, 3},
                        {Drawer::Entry0, 1}, {Drawer::Gen20221010, 1}, {Drawer::SamplePoints, 1},
                        {Drawer::Gen20250328, 2}};
  const int thicknesses[] = {100, 200, 300, 300, 500, 800, 1500, 3000};
  const int colours[] = {0, 0, 0, 0, 90, 160, 200, 254, -101, -102};
  const double factors[] = {1.0, 1.0, 1.0, 1.0, 0.5, 2.0};
  const char* const names[] = {"others", "others", "others", "others", "straightLine", "circle", ""};
  std::vector<Case> out;
  for (const Plan& plan : plans) {
    for (int pen = 0; pen <= 16; ++pen) {
      if (!draws(plan.drawer, pen)) continue;
      const int variants = pen == 1 || pen == 2 ? 2 * plan.variants : plan.variants;
      for (int v = 0; v < variants; ++v) {
        Case c;
        c.family = family;
        c.drawer = plan.drawer;
        c.pen = pen;
        const int thickness = pickOf(rng, thicknesses);
        const int colour = pickOf(rng, colours);
        const double factor = pickOf(rng, factors);
        const uint32_t scaleDraw = rng() % 16;
        c.scale = scaleDraw == 0 ? 4 : (scaleDraw < 4 ? 2 : 1);
        if (rng() % 6 == 0) {
          c.offset.x = pick(rng, -12, 12);
          c.offset.y = pick(rng, -12, 12);
        }
        const bool clip = rng() % 6 == 0;
        const bool writeList = rng() % 6 == 0;
        c.deferred = rng() % 5 == 0;
        c.blend = rng() % 2 == 0;
        c.recompute = rng() % 10 == 0;
        int n = 0;
        if (fast) {
          n = rng() % 10 == 0 ? 2 : pick(rng, 3, 25);
        } else {
          n = rng() % 10 == 0 ? pick(rng, 2, 4) : pick(rng, 5, 70);
        }
        // The speed pen grows from no width a pixel a segment in versions 3
        // and 4, and the pencil's grain lets little through at a stroke's
        // first, light samples.
        if (pen == 6 || pen == 7) n = std::max(n, 8);
        c.stroke = fast ? quick(rng, kPageW, kPageH, n, pen != 7) : handwriting(rng, kPageW, kPageH, n);
        TrailContainer& t = c.stroke;
        // Along the longer side of the samples' box: the clip over its first
        // half, the write list's disabled band across its middle quarter, the
        // stroke's own disabled area over its first quarter.
        const cv::Rect box = samplesBox(t);
        const bool wide = box.width >= box.height;
        auto part = [&](int from, int to) {
          return wide ? cv::Rect(box.x + box.width * from / 8, box.y - 40, box.width * (to - from) / 8 + 1,
                                 box.height + 80)
                      : cv::Rect(box.x - 40, box.y + box.height * from / 8, box.width + 80,
                                 box.height * (to - from) / 8 + 1);
        };
        // Strokes of fewer samples than ten are drawn whole.
        const bool cut = t.m_points.size() >= 10;
        if (clip && cut) c.clip = part(-1, 4);
        if (writeList && cut) c.writeList = part(3, 5);
        t.penType = pen;
        t.penColor = colour;
        // A thickness of 3000 at draw scale 4 makes a stroke wider than the
        // page (240 pixels), of which the brush generation may draw nothing:
        // it is drawn at scales 1 and 2.
        t.m_thickness = std::min(thickness, 6000 / c.scale);
        t.m_factorResize = factor;
        t.rrd.predictName = pickOf(rng, names);
        t.m_drawVersion = entryVersion(plan.drawer);
        if (rng() % 10 == 0 && cut) {
          const cv::Rect r = part(-1, 2);
          t.disableAreaList.push_back(FlagRect{r.x, r.y, r.width, r.height, 0, 0});
        }
        out.push_back(std::move(c));
      }
    }
  }
  // Titles and links, which the entry draws with the first generation in
  // every version: frames, bands and icons over random rectangles.
  const int kinds[] = {1000000, 1200080, 1100150, 22000000, 23003004, 23004006};
  const Drawer entries[] = {Drawer::Entry1, Drawer::Entry3, Drawer::Entry4, Drawer::Entry0};
  for (int k = 0; k < 8; ++k) {
    Case c;
    c.family = family;
    c.drawer = pickOf(rng, entries);
    c.scale = rng() % 4 == 0 ? 2 : 1;
    TrailContainer& t = c.stroke;
    t.m_trailType = pickOf(rng, kinds);
    const int x = pick(rng, 10, kPageW / 2);
    const int y = pick(rng, 10, kPageH / 2);
    const int w = pick(rng, 30, kPageW / 2 - 10);
    const int h = pick(rng, 20, kPageH / 2 - 10);
    t.m_points = {cv::Point(x, y), cv::Point(x + w, y + h)};
    t.pressures.assign(2, 2000);
    t.penType = 0;
    t.penColor = 0;
    t.m_thickness = pick(rng, 100, 300);
    t.m_drawVersion = entryVersion(c.drawer);
    frame(t, kPageW, kPageH);
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const auto& f : {std::make_tuple("slow", false, 51u), std::make_tuple("slow", false, 2026u),
                        std::make_tuple("fast", true, 60u), std::make_tuple("fast", true, 61u)}) {
    std::vector<Case> some = familyCases(std::get<0>(f), std::get<1>(f), std::get<2>(f));
    for (Case& c : some) out.push_back(std::move(c));
  }
  return out;
}

// A page of paper with a band of gray ink and a band of black ink across it,
// so that white inks, markers and blending meet old ink.
struct Page {
  cv::Mat img;
  CIMAGE c{};
  Page(int width, int height) : img(height, width, CV_8UC1, cv::Scalar(255)) {
    img(cv::Rect(0, height / 2 - 12, width, 24)).setTo(180);
    img(cv::Rect(width * 2 / 3, 0, 10, height)).setTo(0);
    setCimageData(&c, img.data, width, height, static_cast<int>(img.step), 1);
  }
  int changedFrom(const Page& blank) const { return cv::countNonZero(img != blank.img); }
};

// The entry builds the circle masks once per process, at its first stroke;
// the drawers it never picks stamp with them as they find them.
void buildCircleMasks() {
  static const bool built = [] {
    auto para = std::make_unique<DRAW_PARA>();
    cv::Mat page(8, 8, CV_8UC1, cv::Scalar(255));
    CIMAGE c{};
    setCimageData(&c, page.data, page.cols, page.rows, static_cast<int>(page.step), 1);
    TrailContainer none;
    draw_line_with_write_list(*para, &c, none, {}, false, 1, nullptr, 1, cv::Point(0, 0));
    return true;
  }();
  (void)built;
}

// What a stroke leaves for the next outside the drawing context: the width
// models' last widths, the pencil's seed and threshold calibration.
void resetProcessState() {
  buildCircleMasks();
  resetLineWidthState();
  resetPencilState();
}

// What a stroke leaves in the drawing context for the next, besides its
// images and caches, set as in a fresh context: the 2025-03 generation's
// near-the-end flag, which its straight path does not set, and the
// painter's drawing offset, which the brush generation's write-disabled
// areas are converted with before it is set for the stroke.
void resetContextState(DRAW_PARA& para) {
  para.isLastSegment = false;
  para.painter.setDrawOffset(cv::Point(0, 0));
}

void draw(DRAW_PARA& para, const Case& c, Page& page, TrailContainer& t) {
  cv::Rect clipRect = c.clip;
  cv::Rect* clip = c.clip.area() > 0 ? &clipRect : nullptr;
  std::vector<FlagRect> list;
  const cv::Rect& w = c.writeList;
  if (w.area() > 0) list.push_back(FlagRect{w.x, w.y, w.width, w.height, 0, 0});
  para.mapEachTrailToDst = !c.deferred;
  para.recomputeContours = c.recompute;
  switch (c.drawer) {
    case Drawer::Entry0:
    case Drawer::Entry1:
    case Drawer::Entry3:
    case Drawer::Entry4:
      draw_line_with_write_list(para, &page.c, t, list, false, c.scale, clip, entryVersion(c.drawer), c.offset);
      break;
    case Drawer::Gen20221010:
      draw_line_with_write_list_20221010(&page.c, t, list, false, c.scale, clip, 1);
      break;
    case Drawer::SamplePoints:
      draw_line_with_sample_points(&page.c, t, list, false, c.scale, clip);
      break;
    case Drawer::Gen20250328:
      draw_line_with_write_list_20250328(para, &page.c, t, list, false, c.scale, clip, 3, c.offset);
      break;
  }
  // What the stroke left in the shared image is mapped as a batch's end
  // maps it, blending or not.
  if (!para.dirtyRects.empty()) {
    cv::Mat m = page.img;
    resizeAndClear4X4bitImage1_4("identity", para, m, t.penColor, t.penType, true, c.blend, true);
  }
  para.mapEachTrailToDst = true;
  para.recomputeContours = false;
}

// One row drawn with `para`: its first draw into `first`, then the kept
// stroke's into `again`; "family drawer pen pixels outline redraw".
std::string rowDigest(DRAW_PARA& para, const Case& c, Page& first, Page& again, TrailContainer& t) {
  resetProcessState();
  t = c.stroke;
  draw(para, c, first, t);
  Digest kept;
  testsupport::outlineDigest(kept, t);
  resetProcessState();
  draw(para, c, again, t);
  testsupport::outlineDigest(kept, t);
  std::ostringstream line;
  line << c.family << " " << drawerName(c.drawer) << " " << c.pen << " " << pixelDigest(first.img) << " "
       << kept.hex() << " " << pixelDigest(again.img);
  return line.str();
}

// Every row from a fresh context: "index family drawer pen pixels outline redraw".
std::vector<std::string> strokeDigests(const std::vector<Case>& all) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < all.size(); ++i) {
    auto para = std::make_unique<DRAW_PARA>();
    Page first(kPageW, kPageH), again(kPageW, kPageH);
    TrailContainer t;
    lines.push_back(std::to_string(i) + " " + rowDigest(*para, all[i], first, again, t));
  }
  return lines;
}

// Full pages, each from a fresh context: 60 pressure-pen strokes of each
// draw version drawn one by one, quick strokes of mixed pens and colours one
// by one, and batches of both mapped together by drawTrails. The pencil and
// the speed pen have pages of their own.
std::vector<std::string> pageDigests() {
  std::vector<std::string> lines;
  constexpr int W = 1404, H = 1872;
  const int pens[] = {0, 1, 2, 5, 8, 9, 10, 11};
  const int colours[] = {0, 0, 0, 120, -101};
  auto oneByOne = [&](const std::string& name, int version, std::vector<TrailContainer> strokes) {
    resetProcessState();
    auto para = std::make_unique<DRAW_PARA>();
    Page page(W, H);
    Digest outlines;
    for (TrailContainer& t : strokes) {
      draw_line_with_write_list(*para, &page.c, t, {}, false, 1, nullptr, version, cv::Point(0, 0));
      testsupport::outlineDigest(outlines, t);
    }
    lines.push_back("page " + name + " " + pixelDigest(page.img) + " " + outlines.hex());
  };
  auto batch = [&](const std::string& name, std::vector<TrailContainer> strokes) {
    resetProcessState();
    auto para = std::make_unique<DRAW_PARA>();
    Page page(W, H);
    drawTrails(*para, strokes, &page.c, nullptr);
    Digest outlines;
    for (const TrailContainer& t : strokes) testsupport::outlineDigest(outlines, t);
    lines.push_back("page " + name + " " + pixelDigest(page.img) + " " + outlines.hex());
  };
  // `count` strokes from `seed`, quick or slow, of pens drawn from `from`
  // (pen 1 when there is none) with their colours, thicknesses in lo .. hi.
  auto strokes = [&](uint32_t seed, int count, bool fast, const int* from, size_t fromCount, int lo, int hi,
                     int version) {
    std::mt19937 rng(seed);
    std::vector<TrailContainer> out;
    for (int k = 0; k < count; ++k) {
      const int n = fast ? pick(rng, 3, 30) : pick(rng, 40, 70);
      TrailContainer t = fast ? quick(rng, W, H, n) : handwriting(rng, W, H, n);
      t.penType = from == nullptr ? 1 : from[rng() % fromCount];
      if (from != nullptr) t.penColor = pickOf(rng, colours);
      t.m_thickness = pick(rng, lo, hi);
      t.m_drawVersion = version;
      out.push_back(std::move(t));
    }
    return out;
  };
  const size_t penCount = sizeof pens / sizeof pens[0];
  for (int version : {1, 3, 4}) {
    oneByOne("v" + std::to_string(version), version,
             strokes(1000 + version, 60, false, nullptr, 0, 200, 500, version));
    oneByOne("quick v" + std::to_string(version), version,
             strokes(1100 + version, 60, true, pens, penCount, 200, 900, version));
  }
  batch("batch", strokes(2000, 60, false, pens, penCount, 200, 900, 3));
  batch("quick batch", strokes(2100, 60, true, pens, penCount, 200, 900, 3));
  const int pencils[] = {6, 7};
  for (int version : {3, 4})
    oneByOne("pencil v" + std::to_string(version), version,
             strokes(3000 + version, 40, version == 4, pencils, 2, 200, 2000, version));
  batch("pencil batch", strokes(3100, 40, true, pencils, 2, 200, 900, 3));
  return lines;
}

TEST(RasteriserIdentity, StrokesAndPagesMatchTheFrozenDigests) {
  std::vector<std::string> got = strokeDigests(cases());
  for (std::string& line : pageDigests()) got.push_back(std::move(line));
  ASSERT_GT(got.size(), 800u);
  testsupport::expectFrozenLines(got, kFixture, kFreeze,
                                 std::string("# index family drawer pen | page digest | kept outline digest | "
                                             "redraw page digest\n# page name | page digest | outlines digest\n"
                                             "# written by ") +
                                     kFreeze);
}

// One context for every row, the rows in reverse order: each row's digest
// is the one it has from a fresh context (what strokes leave in the
// context's images and caches, or anywhere else, does not change a later
// stroke; but for the two values resetContextState sets).
TEST(RasteriserIdentity, RowsDrawnAfterOtherRowsKeepTheirDigests) {
  const std::vector<Case> all = cases();
  const std::vector<std::string> fresh = strokeDigests(all);
  auto para = std::make_unique<DRAW_PARA>();
  int differing = 0;
  for (size_t i = all.size(); i-- > 0;) {
    Page first(kPageW, kPageH), again(kPageW, kPageH);
    TrailContainer t;
    resetContextState(*para);
    const std::string line = std::to_string(i) + " " + rowDigest(*para, all[i], first, again, t);
    if (line != fresh[i] && ++differing <= 10) ADD_FAILURE() << "fresh " << fresh[i] << "\n after " << line;
  }
  EXPECT_EQ(differing, 0);
}

// Every row draws: its stroke changes the page, and the drawers that keep
// an outline keep one for most strokes; so the digests stand for something.
TEST(RasteriserIdentity, EveryRowDraws) {
  const Page blank(kPageW, kPageH);
  int outlined = 0, keeping = 0;
  for (const Case& c : cases()) {
    auto para = std::make_unique<DRAW_PARA>();
    Page first(kPageW, kPageH), again(kPageW, kPageH);
    TrailContainer t;
    rowDigest(*para, c, first, again, t);
    EXPECT_GT(first.changedFrom(blank), 0) << c.family << " " << drawerName(c.drawer) << " pen " << c.pen;
    if (c.drawer == Drawer::SamplePoints) continue;  // keeps no outline
    ++keeping;
    if (!t.m_contoursSrc.empty()) ++outlined;
  }
  EXPECT_GT(outlined, keeping * 4 / 5);
}

// The box a drawn stroke keeps (its recognised rectangle, in the page's
// pixels; the first generation's where the stroke lies before its offset)
// holds every pixel that drawing it, and at draw scale 1 drawing it again
// from its outline, changed on the page, but for an edge pixel of the
// anti-aliased generations one past it. The stroke's image is searched and
// cleared within the ink's box; were that box short of some ink, the page
// would show ink that the outline, and so the box, leaves out. Strokes
// drawn with an offset through write-disabled areas are left out: the
// packed-bit and brush generations move those areas by the offset in units
// other than the stroke's, and their outline and page need not agree.
TEST(RasteriserIdentity, PageChangesLieInTheKeptBox) {
  const Page blank(kPageW, kPageH);
  int checked = 0;
  for (const Case& c : cases()) {
    if (c.drawer == Drawer::SamplePoints) continue;  // keeps no outline
    const bool disabled = c.writeList.area() > 0 || c.clip.area() > 0 || !c.stroke.disableAreaList.empty();
    if (c.offset != cv::Point(0, 0) && disabled) continue;
    auto para = std::make_unique<DRAW_PARA>();
    Page first(kPageW, kPageH), again(kPageW, kPageH);
    TrailContainer t;
    rowDigest(*para, c, first, again, t);
    if (t.m_contoursSrc.empty() || t.m_renderFlag != 0) continue;
    const RecogResultData& b = t.rrd;
    const bool firstGeneration = c.drawer == Drawer::Entry0 || c.drawer == Drawer::Entry1;
    const cv::Point moved = firstGeneration ? c.offset : cv::Point(0, 0);
    const cv::Rect box = cv::Rect(cv::Point(b.upLeftPointX - 1, b.upLeftPointY - 1) + moved,
                                  cv::Point(b.downRightPointX + 2, b.downRightPointY + 2) + moved) &
                         cv::Rect(0, 0, kPageW, kPageH);
    for (const Page* p : {&first, &again}) {
      if (p == &again && c.scale != 1) continue;
      cv::Mat changed = p->img != blank.img;
      if (box.area() > 0) changed(box).setTo(0);
      EXPECT_EQ(cv::countNonZero(changed), 0) << c.family << " " << drawerName(c.drawer) << " pen " << c.pen
                                              << " box " << box << (p == &again ? " again" : "");
    }
    ++checked;
  }
  EXPECT_GT(checked, 600);
}

// Set bytes of image outside box.
int inkOutside(const cv::Mat& image, const cv::Rect& box) {
  cv::Mat outside = image.clone();
  const cv::Rect inside = box & cv::Rect(0, 0, image.cols, image.rows);
  if (inside.area() > 0) outside(inside).setTo(0);
  return cv::countNonZero(outside);
}

// The packed generations keep a box outside which their stroke image holds
// no ink, and clear only inside it: after every stroke of every case, drawn
// in order with one context, the image is clear outside the box.
TEST(RasteriserIdentity, StrokeImageIsClearOutsideItsInkBox) {
  auto para = std::make_unique<DRAW_PARA>();
  int checked = 0;
  for (const Case& c : cases()) {
    Page page(kPageW, kPageH);
    TrailContainer t = c.stroke;
    draw(*para, c, page, t);
    const cv::Mat& image = para->imageForGetSingleTrailC;
    if (image.empty() || para->singleTrailInkImage != image.data) continue;
    ASSERT_EQ(inkOutside(image, para->singleTrailInk), 0) << drawerName(c.drawer) << " pen " << c.pen;
    ++checked;
  }
  EXPECT_GT(checked, 300);
}

// The brush generation keeps a box outside which the painter's image holds
// no ink, and clears only inside it. After every stroke of every case (and
// its redraw from the kept outline) the image is clear outside the box.
TEST(RasteriserIdentity, PainterImageIsClearOutsideItsInkBox) {
  auto para = std::make_unique<DRAW_PARA>();
  int checked = 0;
  auto check = [&](const Case& c) {
    const cv::Mat& image = para->painter.imageForGetSingleTrailC;
    if (image.empty() || para->painterInkImage != image.data) return;
    ASSERT_EQ(inkOutside(image, para->painterInk), 0) << drawerName(c.drawer) << " pen " << c.pen;
    ++checked;
  };
  for (const Case& c : cases()) {
    Page page(kPageW, kPageH);
    TrailContainer t = c.stroke;
    draw(*para, c, page, t);
    check(c);
    draw(*para, c, page, t);
    check(c);
  }
  EXPECT_GT(checked, 200);
}

// `count` strokes made by make(k), each drawn once on a page of its own so
// that its outline is kept, for redraws.
template <class Make>
std::vector<TrailContainer> keptOutlines(DRAW_PARA& para, int W, int H, int count, Make make) {
  std::vector<TrailContainer> kept;
  for (int k = 0; k < count; ++k) {
    TrailContainer t = make(k);
    Page scratch(W, H);
    draw_line_with_write_list(para, &scratch.c, t, {}, false, 1, nullptr, t.m_drawVersion, cv::Point(0, 0));
    kept.push_back(std::move(t));
  }
  return kept;
}

// The painter's image is shared: outline redraws and the packed generations'
// strokes with kept outlines draw into it and leave their ink for a later
// batch mapping. Brush strokes drawn among them, close together on a small
// page, give the same pixels as with a context that forgets the painter's
// ink box before every stroke (and so clears the whole band after each).
TEST(RasteriserIdentity, PainterInkBoxGivesThePixelsOfTheWholeBandClear) {
  constexpr int W = 200, H = 160;
  auto tracked = std::make_unique<DRAW_PARA>();
  auto forgetful = std::make_unique<DRAW_PARA>();
  std::mt19937 rng(77);
  // Strokes with their outlines kept, for the redraws.
  const std::vector<TrailContainer> kept = keptOutlines(*tracked, W, H, 12, [&](int k) {
    TrailContainer t = handwriting(rng, W, H, pick(rng, 20, 60));
    t.penType = k % 3 == 0 ? 5 : 1;
    t.m_thickness = pick(rng, 200, 800);
    t.m_drawVersion = k % 2 == 0 ? 4 : 3;
    return t;
  });
  Page a(W, H), b(W, H);
  int differing = 0;
  for (int step = 0; step < 120; ++step) {
    const int kind = pick(rng, 0, 5);
    auto one = [&](DRAW_PARA& para, Page& page, TrailContainer t) {
      if (&para == forgetful.get()) para.painterInkImage = nullptr;
      if (kind == 5) {
        // A batch: its strokes stay in the shared image until its end.
        std::vector<TrailContainer> batch{t, kept[(step + 1) % kept.size()]};
        drawTrails(para, batch, &page.c, nullptr);
        return;
      }
      draw_line_with_write_list(para, &page.c, t, {}, false, 1, nullptr, t.m_drawVersion, cv::Point(0, 0));
      // Now and then what the kept-outline strokes left is mapped.
      if (kind == 4 && !para.dirtyRects.empty()) {
        cv::Mat m = page.img;
        resizeAndClear4X4bitImage1_4("identity", para, m, t.penColor, t.penType, true, true, true);
      }
    };
    TrailContainer t;
    if (kind <= 1) {
      t = handwriting(rng, W, H, pick(rng, 10, 60));
      t.penType = kind == 0 ? 1 : 11;
      t.m_thickness = pick(rng, 200, 800);
      t.m_drawVersion = 4;
    } else {
      t = kept[static_cast<size_t>(pick(rng, 0, static_cast<int>(kept.size()) - 1))];
      if (kind == 3) t.m_flagDrawUseCont = true;
    }
    one(*tracked, a, t);
    one(*forgetful, b, t);
    if (cv::countNonZero(a.img != b.img) != 0 && ++differing <= 5)
      ADD_FAILURE() << "step " << step << " kind " << kind << " version " << t.m_drawVersion;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(cv::countNonZero(a.img != Page(W, H).img), W * H / 20);
}

// The brush generation traces a fresh stroke within the painter's ink box.
// Strokes of the brush pens, among redraws of kept outlines that leave their
// ink in the shared image, give the outline, box and pixels of a context
// that forgets the box before every stroke (and so searches the whole
// stroke's region for ink).
TEST(RasteriserIdentity, BrushOutlineTracedWithinTheInkBoxIsTheWholeRegions) {
  constexpr int W = 240, H = 200;
  auto tracked = std::make_unique<DRAW_PARA>();
  auto forgetful = std::make_unique<DRAW_PARA>();
  std::mt19937 rng(4041);
  const std::vector<TrailContainer> kept = keptOutlines(*tracked, W, H, 8, [&](int) {
    TrailContainer t = handwriting(rng, W, H, pick(rng, 10, 50));
    t.penType = 1;
    t.m_thickness = pick(rng, 200, 900);
    t.m_drawVersion = 4;
    return t;
  });
  const int pens[] = {1, 1, 5, 11, 12, 14};
  Page a(W, H), b(W, H);
  int traced = 0;
  for (int step = 0; step < 160; ++step) {
    SCOPED_TRACE(step);
    TrailContainer t;
    const bool fresh = rng() % 4 != 0;
    if (fresh) {
      // Short and long strokes, thin and wide, some dots.
      t = handwriting(rng, W, H, rng() % 8 == 0 ? pick(rng, 2, 4) : pick(rng, 5, 70));
      t.penType = pickOf(rng, pens);
      t.m_thickness = pick(rng, 100, 1200);
      if (rng() % 3 == 0) t.penColor = pick(rng, 0, 200);
      t.m_drawVersion = 4;
    } else {
      t = kept[static_cast<size_t>(pick(rng, 0, static_cast<int>(kept.size()) - 1))];
    }
    TrailContainer u = t;
    forgetful->painterInkImage = nullptr;
    draw_line_with_write_list(*tracked, &a.c, t, {}, false, 1, nullptr, 4, cv::Point(0, 0));
    draw_line_with_write_list(*forgetful, &b.c, u, {}, false, 1, nullptr, 4, cv::Point(0, 0));
    ASSERT_EQ(t.m_contoursSrc, u.m_contoursSrc) << "pen " << t.penType;
    ASSERT_EQ(t.m_hierarchy, u.m_hierarchy);
    ASSERT_EQ(t.m_renderFlag, u.m_renderFlag);
    auto box = [](const TrailContainer& s) {
      return std::make_tuple(s.rrd.upLeftPointX, s.rrd.upLeftPointY, s.rrd.downRightPointX, s.rrd.downRightPointY);
    };
    ASSERT_EQ(box(t), box(u));
    ASSERT_EQ(cv::countNonZero(a.img != b.img), 0);
    if (fresh && !t.m_contoursSrc.empty()) ++traced;
  }
  EXPECT_GT(traced, 80);
}

}  // namespace
