// Output identity of the rasteriser: a few hundred generated strokes (every
// pen type of every drawing generation, pressures, tilts, widths, colours,
// resize factors, draw scales, offsets, clips and write lists) are drawn in
// one sequence with one drawing context, as the engine draws, and each
// stroke's result is reduced to a digest: the page's pixels after the draw,
// the outline the stroke keeps (contours, hierarchy, compressed rows, box,
// outline state) and the page's pixels when the kept stroke is drawn again.
// Whole pages of strokes (one-by-one and batch-mapped) are digested as well.
// The digests are compared with the frozen file; speed work must leave every
// one of them as it is. INKGEOM_FREEZE_EXPECTED=1 writes the file again after
// a deliberate change of the output.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "draw_line/drawpara.h"
#include "draw_line/points2line.h"
#include "draw_line/renderimage.h"
#include "support/frozen_lines.h"

namespace {

const char* const kFixture = INKGEOM_TEST_DATA "/points2line_identity_digests.txt";

using Digest = testsupport::Fnv1a;

std::string pixelDigest(const cv::Mat& page) {
  Digest d;
  for (int y = 0; y < page.rows; ++y) d.bytes(page.ptr(y), static_cast<size_t>(page.cols));
  return d.hex();
}

void outline(Digest& d, const TrailContainer& t) {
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

// The drawers under test. The entry picks its generation by draw version and
// pen type; the three drawers it never picks are called directly.
enum class Drawer { Entry1, Entry3, Entry4, Gen20221010, SamplePoints, Gen20250328 };

const char* drawerName(Drawer d) {
  switch (d) {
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

struct Case {
  Drawer drawer = Drawer::Entry1;
  int pen = 0;
  int thickness = 300;
  int colour = 0;
  double factor = 1.0;
  int scale = 1;
  cv::Point offset{0, 0};
  bool clip = false;
  bool writeList = false;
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

// A handwriting-like stroke: a wandering path of n samples with a pressure
// that rises, wavers and falls, and tilts that drift.
TrailContainer handwriting(std::mt19937& rng, int width, int height, int n) {
  TrailContainer t;
  // One stroke in eight starts at or beyond the page's edge.
  const int inset = rng() % 8 == 0 ? -20 : width / 6;
  double x = pick(rng, inset, width - inset), y = pick(rng, inset * height / width, height - inset * height / width);
  double heading = pick(rng, 0, 628) / 100.0, speed = pick(rng, 10, 35) / 10.0;
  const int peak = pick(rng, 600, 4000);
  int tx = pick(rng, -60, 60), ty = pick(rng, -60, 60);
  for (int i = 0; i < n; ++i) {
    t.m_points.emplace_back(static_cast<int>(x), static_cast<int>(y));
    const double rise = std::min({1.0, (i + 1) / 5.0, (n - i) / 4.0});
    int p = static_cast<int>(peak * rise) + pick(rng, -250, 250);
    if (rng() % 40 == 0) p = rng() % 2 ? 0 : 4095;
    t.pressures.push_back(static_cast<uint16_t>(std::min(std::max(p, 0), 4095)));
    tx = std::min(std::max(tx + pick(rng, -4, 4), -70), 70);
    ty = std::min(std::max(ty + pick(rng, -4, 4), -70), 70);
    t.angles.push_back(kelvoPoint{static_cast<int16_t>(tx), static_cast<int16_t>(ty)});
    heading += pick(rng, -45, 45) / 100.0;
    speed = std::min(std::max(speed + pick(rng, -5, 5) / 10.0, 0.3), 4.5);
    x += speed * std::cos(heading);
    y += speed * std::sin(heading);
  }
  // Some strokes carry no tilts, or one tilt too few.
  const int tilts = static_cast<int>(rng() % 8);
  if (tilts == 0) t.angles.clear();
  if (tilts == 1) t.angles.pop_back();
  t.maxX = width;
  t.maxY = height;
  t.m_emrPointAxis = 0;
  t.walcomEmrType = 26;
  return t;
}

std::vector<Case> cases() {
  std::mt19937 rng(51);
  struct Plan {
    Drawer drawer;
    int firstPen, lastPen, variants;
  };
  const Plan plans[] = {
      {Drawer::Entry1, 0, 11, 4},       {Drawer::Entry3, 0, 16, 4},        {Drawer::Entry4, 0, 16, 4},
      {Drawer::Gen20221010, 0, 11, 2}, {Drawer::SamplePoints, 0, 11, 2}, {Drawer::Gen20250328, 0, 11, 3},
  };
  const int thicknesses[] = {100, 200, 300, 300, 500, 800, 1500};
  const int colours[] = {0, 0, 0, 0, 90, 160, 254, 255, -101, -102};
  const double factors[] = {1.0, 1.0, 1.0, 1.0, 0.5, 2.0};
  const char* const names[] = {"others", "others", "others", "others", "straightLine", "circle", ""};
  std::vector<Case> out;
  for (const Plan& plan : plans) {
    for (int pen = plan.firstPen; pen <= plan.lastPen; ++pen) {
      // The pressure pens get twice the variants.
      const int variants = pen == 1 || pen == 2 ? 2 * plan.variants : plan.variants;
      for (int v = 0; v < variants; ++v) {
        Case c;
        c.drawer = plan.drawer;
        c.pen = pen;
        c.thickness = pickOf(rng, thicknesses);
        c.colour = pickOf(rng, colours);
        c.factor = pickOf(rng, factors);
        c.scale = rng() % 4 == 0 ? 2 : 1;
        if (rng() % 6 == 0) {
          // Two statements: the order of a call's arguments differs between compilers.
          c.offset.x = pick(rng, -12, 12);
          c.offset.y = pick(rng, -12, 12);
        }
        c.clip = rng() % 6 == 0;
        c.writeList = rng() % 6 == 0;
        const int n = rng() % 10 == 0 ? pick(rng, 2, 4) : pick(rng, 5, 70);
        c.stroke = handwriting(rng, kPageW, kPageH, n);
        TrailContainer& t = c.stroke;
        t.penType = pen;
        t.penColor = c.colour;
        t.m_thickness = c.thickness;
        t.m_factorResize = c.factor;
        t.rrd.predictName = pickOf(rng, names);
        t.m_drawVersion = plan.drawer == Drawer::Entry1 ? 1 : (plan.drawer == Drawer::Entry4 ? 4 : 3);
        if (rng() % 10 == 0)
          t.disableAreaList.push_back(FlagRect{pick(rng, 0, kPageW / 2), pick(rng, 0, kPageH / 2), 80, 60, 0, 0});
        out.push_back(std::move(c));
      }
    }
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

void draw(DRAW_PARA& para, const Case& c, Page& page, TrailContainer& t) {
  cv::Rect clipRect(kPageW / 4, kPageH / 5, kPageW / 2, kPageH / 2);
  cv::Rect* clip = c.clip ? &clipRect : nullptr;
  std::vector<FlagRect> list;
  if (c.writeList) list.push_back(FlagRect{kPageW / 3, 0, kPageW / 5, kPageH, 0, 0});
  switch (c.drawer) {
    case Drawer::Entry1:
      draw_line_with_write_list(para, &page.c, t, list, false, c.scale, clip, 1, c.offset);
      break;
    case Drawer::Entry3:
      draw_line_with_write_list(para, &page.c, t, list, false, c.scale, clip, 3, c.offset);
      break;
    case Drawer::Entry4:
      draw_line_with_write_list(para, &page.c, t, list, false, c.scale, clip, 4, c.offset);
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
  // What a batch leaves in the shared image is mapped as drawTrails does at its end.
  if (!para.dirtyRects.empty()) {
    cv::Mat m = page.img;
    resizeAndClear4X4bitImage1_4("identity", para, m, t.penColor, t.penType, true, true, true);
  }
}

// Every case in order with one context: "index drawer pen pixels outline redraw".
std::vector<std::string> strokeDigests(DRAW_PARA& para) {
  std::vector<std::string> lines;
  int index = 0;
  for (Case& c : cases()) {
    Page first(kPageW, kPageH);
    TrailContainer t = c.stroke;
    draw(para, c, first, t);
    Digest kept;
    outline(kept, t);
    Page again(kPageW, kPageH);
    draw(para, c, again, t);
    outline(kept, t);
    std::ostringstream line;
    line << index++ << " " << drawerName(c.drawer) << " " << c.pen << " " << pixelDigest(first.img) << " "
         << kept.hex() << " " << pixelDigest(again.img);
    lines.push_back(line.str());
  }
  return lines;
}

// Full pages: 60 pressure-pen strokes of each draw version drawn one by one,
// and a batch of mixed pens and colours mapped together by drawTrails.
std::vector<std::string> pageDigests(DRAW_PARA& para) {
  std::vector<std::string> lines;
  constexpr int W = 1404, H = 1872;
  for (int version : {1, 3, 4}) {
    std::mt19937 rng(1000 + version);
    Page page(W, H);
    Digest outlines;
    for (int k = 0; k < 60; ++k) {
      TrailContainer t = handwriting(rng, W, H, pick(rng, 40, 70));
      t.penType = 1;
      t.m_thickness = pick(rng, 200, 500);
      t.m_drawVersion = version;
      draw_line_with_write_list(para, &page.c, t, {}, false, 1, nullptr, version, cv::Point(0, 0));
      outline(outlines, t);
    }
    lines.push_back("page v" + std::to_string(version) + " " + pixelDigest(page.img) + " " + outlines.hex());
  }
  std::mt19937 rng(2000);
  Page page(W, H);
  std::vector<TrailContainer> batch;
  const int pens[] = {0, 1, 2, 5, 6, 7, 8, 10, 11};
  const int colours[] = {0, 0, 0, 120, -101};
  for (int k = 0; k < 60; ++k) {
    TrailContainer t = handwriting(rng, W, H, pick(rng, 20, 70));
    t.penType = pickOf(rng, pens);
    t.penColor = pickOf(rng, colours);
    t.m_thickness = pick(rng, 200, 900);
    t.m_drawVersion = 3;
    batch.push_back(std::move(t));
  }
  drawTrails(para, batch, &page.c, nullptr);
  Digest outlines;
  for (const TrailContainer& t : batch) outline(outlines, t);
  lines.push_back("page batch " + pixelDigest(page.img) + " " + outlines.hex());
  return lines;
}

TEST(RasteriserIdentity, StrokesAndPagesMatchTheFrozenDigests) {
  auto para = std::make_unique<DRAW_PARA>();
  std::vector<std::string> got = strokeDigests(*para);
  for (std::string& line : pageDigests(*para)) got.push_back(std::move(line));
  ASSERT_GT(got.size(), 250u);
  testsupport::expectFrozenLines(got, kFixture, "INKGEOM_FREEZE_EXPECTED",
                                 "# index drawer pen | page digest | kept outline digest | redraw page digest");
}

// The ink boxes the drawing keeps after every case, drawn in order with one
// context: "index drawer pen | stroke box | stroke image box | painter box"
// (x y width height each), compared with the frozen file of its own;
// INKGEOM_FREEZE_INK_BOXES=1 writes it again after a deliberate change.
TEST(RasteriserIdentity, InkBoxesMatchTheFrozenFile) {
  const char* const fixture = INKGEOM_TEST_DATA "/points2line_ink_boxes.txt";
  auto para = std::make_unique<DRAW_PARA>();
  auto text = [](const cv::Rect& r) {
    std::ostringstream out;
    out << r.x << " " << r.y << " " << r.width << " " << r.height;
    return out.str();
  };
  std::vector<std::string> got;
  for (Case& c : cases()) {
    Page page(kPageW, kPageH);
    TrailContainer t = c.stroke;
    draw(*para, c, page, t);
    std::ostringstream line;
    line << got.size() << " " << drawerName(c.drawer) << " " << c.pen << " | " << text(para->strokeInk) << " | "
         << text(para->singleTrailInk) << " | " << text(para->painterInk);
    got.push_back(line.str());
  }
  testsupport::expectFrozenLines(got, fixture, "INKGEOM_FREEZE_INK_BOXES",
                                 "# index drawer pen | stroke box | stroke image box | painter box");
}

// The cases really draw: most strokes change the page and keep an outline,
// so the digests stand for something.
TEST(RasteriserIdentity, CasesDrawInk) {
  auto para = std::make_unique<DRAW_PARA>();
  int inked = 0, outlined = 0, total = 0;
  const Page blank(kPageW, kPageH);
  for (Case& c : cases()) {
    Page page(kPageW, kPageH);
    TrailContainer t = c.stroke;
    draw(*para, c, page, t);
    ++total;
    if (page.changedFrom(blank) > 0) ++inked;
    if (!t.m_contoursSrc.empty()) ++outlined;
  }
  // Pens 3 and 4 are refused by most drawers, and some drawers have no
  // picture for a few pens; everything else inks.
  EXPECT_GT(inked, total * 3 / 5);
  EXPECT_GT(outlined, total / 3);
}

// Set bytes of image outside box.
int inkOutside(const cv::Mat& image, const cv::Rect& box) {
  cv::Mat outside = image.clone();
  const cv::Rect inside = box & cv::Rect(0, 0, image.cols, image.rows);
  if (inside.area() > 0) outside(inside).setTo(0);
  return cv::countNonZero(outside);
}

// The packed generations keep a box outside which their stroke image holds
// no ink, and clear only inside it: after every stroke of every case the
// image is clear outside the box.
TEST(RasteriserIdentity, StrokeImageIsClearOutsideItsInkBox) {
  auto para = std::make_unique<DRAW_PARA>();
  int checked = 0;
  for (Case& c : cases()) {
    Page page(kPageW, kPageH);
    TrailContainer t = c.stroke;
    draw(*para, c, page, t);
    const cv::Mat& image = para->imageForGetSingleTrailC;
    if (image.empty() || para->singleTrailInkImage != image.data) continue;
    ASSERT_EQ(inkOutside(image, para->singleTrailInk), 0) << drawerName(c.drawer) << " pen " << c.pen;
    ++checked;
  }
  EXPECT_GT(checked, 100);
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
  for (Case& c : cases()) {
    Page page(kPageW, kPageH);
    TrailContainer t = c.stroke;
    draw(*para, c, page, t);
    check(c);
    draw(*para, c, page, t);
    check(c);
  }
  EXPECT_GT(checked, 50);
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
