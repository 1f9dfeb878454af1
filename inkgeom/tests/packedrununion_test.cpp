#include "draw_line/packedrununion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "draw_line/drawpara.h"
#include "draw_line/renderimageops.h"
#include "../src/draw_line/packedpathgather.h"

namespace {

// Two masks that are not discs: a column with a hole in it, and rows whose
// runs do not touch.
std::vector<cv::Mat> holedAndApartMasks() {
  cv::Mat holed(12, 16, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < holed.rows; ++y)
    if (y != 5) holed.at<uchar>(y, 1) = 0xFF;
  cv::Mat apart(6, 16, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < apart.rows; ++y) apart.at<uchar>(y, y % 2 == 0 ? 0 : 3) = 0xF0;
  return {holed, apart};
}

// The run union sets exactly the bits that OR-ing every mask sets: discs of
// the circle caches and masks of two runs a row (stamped by OR), dropped in
// a wandering, back-turning and far-jumping order, at the image's edges too.
TEST(RenderHelpers, RunUnionEqualsOrOfTheMasks) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  cv::Mat twoRuns(5, 16, CV_8UC1, cv::Scalar(0));
  twoRuns.row(2).setTo(0xF0);
  twoRuns.at<uchar>(0, 3) = 0x3C;
  // One run a row with an empty row between: a hole in the ink.
  cv::Mat holed(12, 16, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < holed.rows; ++y)
    if (y != 5) holed.at<uchar>(y, 1) = 0xFF;
  holed.at<uchar>(3, 2) = 0xC0;
  std::mt19937 rng(17);
  for (int round = 0; round < 6; ++round) {
    cv::Mat want(180, 48, CV_8UC1, cv::Scalar(0)), got;
    for (int y = 0; y < want.rows; y += 7) want.at<uchar>(y, (y * 5) % want.cols) = 0x81;  // old ink
    got = want.clone();
    PackedRunUnion joined;
    ASSERT_TRUE(joined.begin(got));
    int x = 40, y = 60;
    for (int k = 0; k < 400; ++k) {
      const int w = static_cast<int>(rng() % 60), phase = static_cast<int>(rng() % 8);
      if (rng() % 50 == 0) {
        x = static_cast<int>(rng() % 300);
        y = static_cast<int>(rng() % 150);
      } else {
        x += static_cast<int>(rng() % 5) - 1 - (round % 3);
        y += static_cast<int>(rng() % 3) - 1;
      }
      getPartCircle(*para, w);
      const cv::Mat& m = k % 97 == 0 ? twoRuns : k % 13 == 0 ? holed : g_circlesMatVector[phase][w];
      const int col = std::max(0, std::min(x, want.cols - m.cols)), row = std::max(0, std::min(y, want.rows - m.rows));
      const int bytes = 16 * (m.cols / 16);
      orPackedRows(want.ptr(row) + col, want.step[0], m.data, m.step[0], m.rows, bytes);
      const PackedMaskRuns runs = packedMaskRuns(m, bytes);
      if (runs.single) {
        joined.add(runs, 8 * col, row);
      } else {
        orPackedRows(got.ptr(row) + col, got.step[0], m.data, m.step[0], m.rows, bytes);
      }
    }
    joined.end();
    ASSERT_EQ(cv::countNonZero(want != got), 0) << "round " << round;
  }
  EXPECT_FALSE(packedMaskRuns(twoRuns, 16).single);
  EXPECT_TRUE(packedMaskRuns(g_circlesMatVector[3][20], 16).single);
  EXPECT_TRUE(packedMaskRuns(g_circlesMatVector[3][20], 16).gapless);
  EXPECT_TRUE(packedMaskRuns(holed, 16).single);
  EXPECT_FALSE(packedMaskRuns(holed, 16).gapless);
  // Rows too wide for 16-bit columns are refused.
  cv::Mat wide(2, 4100, CV_8UC1, cv::Scalar(0));
  PackedRunUnion refused;
  EXPECT_FALSE(refused.begin(wide));
}

// A path of one mask through the union sets exactly the bits of its runs at
// every place: discs of every size class (one to five groups of eight rows,
// over 64 rows), the holed mask, a mask of rows that do not touch and a
// slanted one whose rows touch only a bit apart, at bit columns of any
// phase, along paths that step a bit and a row, two bits, stand still, turn
// back, jump and run off to the image's left edge; given in batches of any
// length, in between old ink.
TEST(RenderHelpers, PathUnionEqualsTheRunsOfEveryPlace) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  std::vector<cv::Mat> masks = holedAndApartMasks();
  const cv::Mat holed = masks[0], apart = masks[1];
  cv::Mat slant(7, 16, CV_8UC1, cv::Scalar(0));  // runs of two bits, a bit further right each row
  for (int y = 0; y < slant.rows; ++y) slant.at<uchar>(y, 0) = static_cast<uchar>(0xC0 >> y);
  masks.push_back(slant);
  for (int w : {3, 6, 11, 20, 30, 45, 70}) {
    getPartCircle(*para, w);
    masks.push_back(g_circlesMatVector[w % 8][w]);
  }
  std::mt19937 rng(23);
  int linked = 0;
  for (const cv::Mat& m : masks) {
    const PackedMaskRuns runs = packedMaskRuns(m, 16 * (m.cols / 16));
    ASSERT_TRUE(runs.single);
    linked += runs.linked ? 1 : 0;
    for (int round = 0; round < 4; ++round) {
      cv::Mat want(260, 40, CV_8UC1, cv::Scalar(0));
      for (int y = 0; y < want.rows; y += 5) want.at<uchar>(y, (y * 7) % want.cols) = 0x42;  // old ink
      cv::Mat got = want.clone();
      PackedRunUnion joined;
      ASSERT_TRUE(joined.begin(got));
      const int maxBit = 8 * (want.cols - m.cols), maxRow = want.rows - m.rows;
      int x = maxBit / 2, y = maxRow / 2, dy = 1;
      std::vector<RunPlace> places;
      for (int k = 0; k < 300; ++k) {
        const int pick = static_cast<int>(rng() % 40);
        if (pick == 0) {
          x = static_cast<int>(rng() % (maxBit + 1));
          y = static_cast<int>(rng() % (maxRow + 1));
        } else if (pick < 4) {
          dy = -dy;  // turns back
        } else if (pick < 6) {
          x = -static_cast<int>(rng() % 6);  // off the left edge: starts left of bit 0
        } else if (pick < 8) {
          x += dy < 0 ? 2 : -2;  // two bits at once, against the slant
          y += dy;
        } else {
          x += static_cast<int>(rng() % 3) - 1;
          y += pick % 3 == 0 ? 0 : dy;
        }
        x = std::min(x, maxBit);
        y = std::clamp(y, 0, maxRow);
        if (y == 0 || y == maxRow) dy = -dy;
        // Where the mask's runs stay inside the image.
        if (x + runs.begin.front() < 0) x = -runs.begin.front();
        for (size_t i = 0; i < runs.begin.size(); ++i)
          if (runs.begin[i] != runs.end[i]) x = std::max(x, -static_cast<int>(runs.begin[i]));
        places.push_back(RunPlace{x, y});
        for (size_t i = 0; i < runs.begin.size(); ++i)
          for (int b = x + runs.begin[i]; b < x + runs.end[i]; ++b)
            want.at<uchar>(y + runs.first + static_cast<int>(i), b >> 3) |= static_cast<uchar>(0x80 >> (b & 7));
      }
      for (size_t k = 0; k < places.size();) {
        const size_t count = std::min(places.size() - k, static_cast<size_t>(1 + rng() % 90));
        joined.addPath(runs, places.data() + k, static_cast<int>(count));
        k += count;
      }
      joined.end();
      ASSERT_EQ(cv::countNonZero(want != got), 0) << "mask " << m.rows << " x " << m.cols << " round " << round;
    }
  }
  EXPECT_GE(linked, 7);  // the discs and the slant
  EXPECT_FALSE(packedMaskRuns(holed, 16).linked);
  EXPECT_FALSE(packedMaskRuns(apart, 16).linked);
}

// Places of a path that lie more than a bit or a row apart (stamps every
// few dots) set exactly the bits of their runs: discs of every size class,
// from fewer than eight rows on, the holed mask and a mask of rows that do
// not touch, stepped by a table of distances (with steps of a bit between
// them, and places standing still), at the image's edges and off its left
// edge, beside masks added to the open runs, in batches of any length.
TEST(RenderHelpers, PathOfPlacesApartEqualsTheRunsOfEveryPlace) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  std::vector<cv::Mat> masks = holedAndApartMasks();
  for (int w : {1, 2, 4, 9, 14, 25, 38, 60}) {
    getPartCircle(*para, w);
    masks.push_back(g_circlesMatVector[(w * 3) % 8][w]);
  }
  getPartCircle(*para, 20);
  const PackedMaskRuns opened = packedMaskRuns(g_circlesMatVector[5][20], 16 * (g_circlesMatVector[5][20].cols / 16));
  struct Walk {
    int step;     // the largest step, in bits and rows
    int ones;     // one step in `ones` is of a bit and a row at most (0: none)
    int stills;   // one place in `stills` stands where the last stood (0: none)
    int edge;     // 0: anywhere, 1: along the left edge, 2: the top rows, 3: the bottom rows
  };
  const Walk walks[] = {{2, 0, 0, 0}, {3, 4, 0, 0},  {5, 0, 6, 1},  {9, 3, 0, 2}, {15, 0, 0, 0},
                        {15, 2, 5, 3}, {7, 0, 0, 1}, {24, 0, 3, 0}, {4, 2, 2, 2}, {40, 0, 0, 3}};
  std::mt19937 rng(29);
  auto draw = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int left = 0;
  for (const cv::Mat& m : masks) {
    const PackedMaskRuns runs = packedMaskRuns(m, 16 * (m.cols / 16));
    ASSERT_TRUE(runs.single);
    // The least bit column at which every run of the mask lies in the image
    // (left of bit 0 where every run starts right of the mask's first bit).
    int lead = INT_MIN;
    for (size_t i = 0; i < runs.begin.size(); ++i)
      if (runs.begin[i] != runs.end[i]) lead = std::max(lead, -static_cast<int>(runs.begin[i]));
    for (const Walk& walk : walks) {
      cv::Mat want(220, 48, CV_8UC1, cv::Scalar(0));
      for (int y = 0; y < want.rows; y += 3) want.at<uchar>(y, (y * 11) % want.cols) = 0x24;  // old ink
      cv::Mat got = want.clone();
      PackedRunUnion joined;
      ASSERT_TRUE(joined.begin(got));
      const int maxBit = 8 * (want.cols - m.cols), maxRow = want.rows - m.rows;
      int x = maxBit / 2, y = maxRow / 2;
      std::vector<RunPlace> places;
      for (int k = 0; k < 240; ++k) {
        if (walk.stills == 0 || k == 0 || draw(walk.stills) != 0) {
          const int s = walk.ones != 0 && draw(walk.ones) == 0 ? 1 : walk.step;
          x += draw(2 * s + 1) - s;
          y += draw(2 * s + 1) - s;
        }
        if (walk.edge == 1) x = std::min(x, lead + 3);
        if (walk.edge == 2) y = std::min(y, 4);
        if (walk.edge == 3) y = std::max(y, maxRow - 4);
        x = std::clamp(x, lead, maxBit);
        y = std::clamp(y, 0, maxRow);
        left += x < 0 ? 1 : 0;
        places.push_back(RunPlace{x, y});
        for (size_t i = 0; i < runs.begin.size(); ++i)
          for (int b = x + runs.begin[i]; b < x + runs.end[i]; ++b)
            want.at<uchar>(y + runs.first + static_cast<int>(i), b >> 3) |= static_cast<uchar>(0x80 >> (b & 7));
      }
      for (size_t k = 0; k < places.size();) {
        const size_t count = std::min(places.size() - k, static_cast<size_t>(1 + draw(40)));
        joined.addPath(runs, places.data() + k, static_cast<int>(count));
        k += count;
        // A disc through the open runs now and then, on the path's last place.
        if (draw(3) == 0) {
          const RunPlace p = places[k - 1];
          const int bx = std::clamp(p.bitX, 0, 8 * (want.cols - g_circlesMatVector[5][20].cols));
          const int by = std::min(p.row, want.rows - g_circlesMatVector[5][20].rows);
          joined.add(opened, bx, by);
          for (size_t i = 0; i < opened.begin.size(); ++i)
            for (int b = bx + opened.begin[i]; b < bx + opened.end[i]; ++b)
              want.at<uchar>(by + opened.first + static_cast<int>(i), b >> 3) |= static_cast<uchar>(0x80 >> (b & 7));
        }
      }
      joined.end();
      ASSERT_EQ(cv::countNonZero(want != got), 0)
          << "mask " << m.rows << " x " << m.cols << " step " << walk.step << " edge " << walk.edge;
    }
  }
  EXPECT_GT(left, 0);  // places left of bit 0 were taken
}

// Four places of a path are gathered together by the shape of their three
// steps: every one of the 729 shapes (steps of a bit and a row either way,
// turning back too), each followed by a fifth place and given again after
// the union has met it, sets exactly the bits of the runs at every place, for
// discs of one to five groups of eight rows and a slanted mask, with the
// first place at bit columns of every phase, bit 0 included.
TEST(RenderHelpers, PathUnionOfEveryFourPlaceShapeEqualsTheRunsOfEveryPlace) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  cv::Mat slant(7, 16, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < slant.rows; ++y) slant.at<uchar>(y, 0) = static_cast<uchar>(0xC0 >> y);
  std::vector<cv::Mat> masks = {slant};
  for (int w : {6, 20, 30, 45, 70}) {
    getPartCircle(*para, w);
    masks.push_back(g_circlesMatVector[0][w]);
  }
  for (const cv::Mat& m : masks) {
    const PackedMaskRuns runs = packedMaskRuns(m, 16 * (m.cols / 16));
    ASSERT_TRUE(runs.linked);
    int lead = 0;  // least begin over the rows: places start where bit 0 is reached
    for (size_t i = 0; i < runs.begin.size(); ++i) lead = std::max(lead, -static_cast<int>(runs.begin[i]));
    for (int pass = 0; pass < 2; ++pass) {
      for (int shape = 0; shape < 729; ++shape) {
        std::vector<RunPlace> places;
        int x = 3, y = 3, low = 0;
        places.push_back(RunPlace{x, y});
        for (int s = 0, digits = shape; s < 3; ++s, digits /= 9) {
          x += digits % 9 / 3 - 1;
          y += digits % 3 - 1;
          places.push_back(RunPlace{x, y});
        }
        places.push_back(RunPlace{x + 1, y + (shape % 2 == 0 ? 1 : 0)});
        for (const RunPlace& p : places) low = std::min(low, p.bitX);
        // Shifted so that the leftmost place of some shapes lands on bit 0 of
        // the first run, the others a phase further.
        const int shift = lead - low + shape % 8;
        for (RunPlace& p : places) p.bitX += shift;
        cv::Mat want(m.rows + 12, m.cols + 8, CV_8UC1, cv::Scalar(0)), got = want.clone();
        for (const RunPlace& p : places)
          for (size_t i = 0; i < runs.begin.size(); ++i)
            for (int b = p.bitX + runs.begin[i]; b < p.bitX + runs.end[i]; ++b)
              want.at<uchar>(p.row + runs.first + static_cast<int>(i), b >> 3) |= static_cast<uchar>(0x80 >> (b & 7));
        PackedRunUnion joined;
        ASSERT_TRUE(joined.begin(got));
        joined.addPath(runs, places.data(), static_cast<int>(places.size()));
        joined.end();
        ASSERT_EQ(cv::countNonZero(want != got), 0)
            << "mask " << m.rows << " x " << m.cols << " shape " << shape << " pass " << pass;
      }
    }
  }
}

// A path of dots with the move to their masks' places sets the bits the
// same path laid out as places sets: discs of a few sizes, moves that put
// places left of bit 0 and above row 0, paths that step, stand, turn back
// and jump, in batches of any length, over old ink.
TEST(RenderHelpers, PathOfDotsEqualsThePathOfItsPlaces) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  std::mt19937 rng(43);
  for (int w : {6, 20, 30, 45}) {
    getPartCircle(*para, w);
    const cv::Mat& m = g_circlesMatVector[0][w];
    const PackedMaskRuns runs = packedMaskRuns(m, 16 * (m.cols / 16));
    ASSERT_TRUE(runs.linked);
    // The least place keeping every run inside: left of bit 0 where no run
    // starts at the mask's first bit.
    int lead = INT_MIN;
    for (size_t i = 0; i < runs.begin.size(); ++i) lead = std::max(lead, -static_cast<int>(runs.begin[i]));
    for (int round = 0; round < 12; ++round) {
      cv::Mat want(300, 48, CV_8UC1, cv::Scalar(0));
      for (int y = 0; y < want.rows; y += 5) want.at<uchar>(y, (y * 7) % want.cols) = 0x42;  // old ink
      cv::Mat got = want.clone();
      const int shift = static_cast<int>(rng() % 41) - 20, offsetY = static_cast<int>(rng() % 21) - 10;
      const int maxBit = 8 * (want.cols - m.cols), maxRow = want.rows - m.rows - runs.first;
      // Dots whose places keep every run inside the image.
      const int xLow = lead - shift, xHigh = maxBit - shift, yLow = -runs.first - offsetY, yHigh = maxRow - offsetY;
      std::vector<kelvoPoint> dots;
      int x = (xLow + xHigh) / 2, y = (yLow + yHigh) / 2, dy = 1;
      for (int k = 0; k < 400; ++k) {
        const int pick = static_cast<int>(rng() % 40);
        if (pick == 0) {
          x = xLow + static_cast<int>(rng() % (xHigh - xLow + 1));
          y = yLow + static_cast<int>(rng() % (yHigh - yLow + 1));
        } else if (pick < 4) {
          dy = -dy;
        } else if (pick < 6) {
          x = xLow + static_cast<int>(rng() % 3);  // at the left edge
        } else {
          x += static_cast<int>(rng() % 3) - 1;
          y += pick % 3 == 0 ? 0 : dy;
        }
        x = std::clamp(x, xLow, xHigh);
        y = std::clamp(y, yLow, yHigh);
        if (y == yLow || y == yHigh) dy = -dy;
        dots.push_back(kelvoPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)});
      }
      std::vector<RunPlace> places;
      for (const kelvoPoint& d : dots) places.push_back(RunPlace{d.x + shift, d.y + offsetY});
      PackedRunUnion byPlaces, byDots;
      ASSERT_TRUE(byPlaces.begin(want));
      ASSERT_TRUE(byDots.begin(got));
      for (size_t k = 0; k < dots.size();) {
        const size_t count = std::min(dots.size() - k, static_cast<size_t>(1 + rng() % 90));
        byPlaces.addPath(runs, places.data() + k, static_cast<int>(count));
        byDots.addPath(runs, dots.data() + k, static_cast<int>(count), shift, offsetY);
        k += count;
      }
      byPlaces.end();
      byDots.end();
      ASSERT_EQ(cv::countNonZero(want != got), 0) << "width " << w << " round " << round;
    }
  }
}

// Long pieces of a path are written row by row straight into the image: the
// bits are those of the runs at every place, for discs from a few rows (fewer
// than eight) to over a hundred bits wide, a full-width mask whose runs span
// more than a word, images whose right edge lies within a word of the runs,
// paths that drift sideways (runs longer than a word), go straight down or
// up, wander, turn and jump, with single masks added between the pieces (the
// union's open runs) and old ink around them.
TEST(RenderHelpers, LongPathPiecesEqualTheRunsOfEveryPlace) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  cv::Mat wide(9, 16, CV_8UC1, cv::Scalar(0xFF));  // rows of 128 bits
  wide.row(0).setTo(0);
  wide.at<uchar>(0, 5) = 0x3F;
  std::vector<cv::Mat> masks = {wide};
  for (int w : {2, 4, 9, 20, 27, 45, 70, 120}) {
    getPartCircle(*para, w);
    masks.push_back(g_circlesMatVector[w % 8][w]);
  }
  // How a path moves: bias of its column steps (-1, 0 or 1 added to a
  // random step), the chance in 100 a step keeps its row, turns back and
  // jumps, and how many bytes the image has beyond the mask.
  struct Kind {
    int drift, stay, turn, jump, spare;
  };
  const Kind kinds[] = {
      {0, 0, 0, 0, 30},  {0, 20, 0, 0, 2},   {1, 60, 0, 0, 40},  {-1, 80, 0, 0, 40},
      {1, 95, 1, 0, 60}, {0, 30, 3, 1, 12}, {0, 50, 10, 3, 1},  {-1, 10, 2, 2, 0},
  };
  std::mt19937 rng(61);
  int pieces = 0;
  for (const cv::Mat& m : masks) {
    const PackedMaskRuns runs = packedMaskRuns(m, 16 * (m.cols / 16));
    ASSERT_TRUE(runs.linked);
    int lead = 0;
    for (size_t i = 0; i < runs.begin.size(); ++i) lead = std::max(lead, -static_cast<int>(runs.begin[i]));
    for (const Kind& kind : kinds) {
      cv::Mat want(m.rows + 240, m.cols + kind.spare, CV_8UC1, cv::Scalar(0));
      for (int y = 0; y < want.rows; y += 3) want.at<uchar>(y, (y * 11) % want.cols) = 0x18;  // old ink
      cv::Mat got = want.clone();
      PackedRunUnion joined;
      ASSERT_TRUE(joined.begin(got));
      const int maxBit = 8 * (want.cols - m.cols), maxRow = want.rows - m.rows;
      int x = std::max(lead, maxBit / 2), y = 0, dy = 1;
      auto stamp = [&](int px, int py) {
        for (size_t i = 0; i < runs.begin.size(); ++i)
          for (int b = px + runs.begin[i]; b < px + runs.end[i]; ++b)
            want.at<uchar>(py + runs.first + static_cast<int>(i), b >> 3) |= static_cast<uchar>(0x80 >> (b & 7));
      };
      std::vector<RunPlace> places;
      auto flush = [&] {
        joined.addPath(runs, places.data(), static_cast<int>(places.size()));
        pieces += places.size() >= 8 ? 1 : 0;
        places.clear();
      };
      for (int k = 0; k < 700; ++k) {
        const int pick = static_cast<int>(rng() % 100);
        if (pick < kind.jump) {
          x = lead + static_cast<int>(rng() % (maxBit - lead + 1));
          y = static_cast<int>(rng() % (maxRow + 1));
        } else {
          if (pick < kind.jump + kind.turn) dy = -dy;
          x += std::clamp(static_cast<int>(rng() % 3) - 1 + kind.drift, -1, 1);
          if (static_cast<int>(rng() % 100) >= kind.stay) y += dy;
        }
        if (x < lead || x > maxBit) x = std::clamp(x, lead, maxBit);
        if (y < 0 || y > maxRow) {
          y = std::clamp(y, 0, maxRow);
          dy = -dy;
        }
        stamp(x, y);
        if (rng() % 150 == 0) {
          flush();
          joined.add(runs, x, y);  // a mask on its own between pieces
          continue;
        }
        places.push_back(RunPlace{x, y});
        if (rng() % 400 == 0) flush();
      }
      flush();
      joined.end();
      ASSERT_EQ(cv::countNonZero(want != got), 0)
          << "mask " << m.rows << " x " << m.cols << " kind " << (&kind - kinds);
    }
  }
  EXPECT_GT(pieces, 100);
}

// The codes of a path's steps and of the shapes of four places give back
// what they name: each step of a bit and a row either way its own code, each
// of the 729 shapes its three steps, and four places the shape of their
// steps.
TEST(PathGather, StepCodesAndQuadShapesGiveBackTheirSteps) {
  std::vector<int> seen;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      const int code = stepCode(dx, dy);
      ASSERT_GE(code, 0);
      ASSERT_LT(code, kStepCodes);
      EXPECT_EQ(stepDx(code), dx);
      EXPECT_EQ(stepDy(code), dy);
      seen.push_back(code);
    }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  for (int shape = 0; shape < kQuadShapes; ++shape) {
    const int a = quadStep(shape, 0), b = quadStep(shape, 1), c = quadStep(shape, 2);
    ASSERT_EQ(quadShapeOf(a, b, c), shape);
#if defined(__SSE2__)
    RunPlace places[4] = {{10, 10}, {}, {}, {}};
    const int steps[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
      places[i + 1] = RunPlace{places[i].bitX + stepDx(steps[i]), places[i].row + stepDy(steps[i])};
    ASSERT_EQ(quadShape(places), shape);
#endif
  }
}

#if defined(__SSE2__)
// A mask takes the gathering loop of its groups of eight rows (its rows and
// the three more four places spread them over): masks of up to 37 rows the
// loop unrolled for their count, taller ones the loop that reads it.
TEST(PathGather, MasksTakeTheGatherLoopOfTheirRows) {
  struct Case {
    int rows;
    GatherLoop loop;
  };
  const Case cases[] = {{1, kGatherOneGroup},    {5, kGatherOneGroup},    {6, kGatherTwoGroups},
                        {13, kGatherTwoGroups},  {14, kGatherThreeGroups}, {21, kGatherThreeGroups},
                        {22, kGatherFourGroups}, {29, kGatherFourGroups},  {30, kGatherFiveGroups},
                        {37, kGatherFiveGroups}, {38, kGatherAnyGroups},   {90, kGatherAnyGroups}};
  for (const Case& c : cases) {
    cv::Mat mask(c.rows, 16, CV_8UC1, cv::Scalar(0));
    mask.col(2).setTo(0x3C);
    const PackedMaskRuns runs = packedMaskRuns(mask, 16);
    EXPECT_EQ(runs.quadGroups, (c.rows + 10) / 8) << c.rows;
    EXPECT_EQ(gatherLoopFor(runs.quadGroups), c.loop) << c.rows;
  }
}
#endif

// A path is cut into pieces where a place does not follow the one before
// within a bit and a row, where its rows turn back, and where a place lies
// left of bit 0; of places that may lie apart, one whose next place does not
// follow stands alone, and a mask whose rows do not link makes pieces of one
// place. The vector search finds the ends a plain walk finds, for lists of
// places and for dots, along long straight pieces and short wandering ones,
// and gives the steps into the piece's places.
TEST(PathGather, PiecesEndWhereAPlaceDoesNotFollow) {
  auto para = std::make_unique<DRAW_PARA>();
  initCircleMem(*para);
  getPartCircle(*para, 20);
  const PackedMaskRuns linked = packedMaskRuns(g_circlesMatVector[0][20], 16 * (g_circlesMatVector[0][20].cols / 16));
  const PackedMaskRuns holed = packedMaskRuns(holedAndApartMasks()[0], 16);
  ASSERT_TRUE(linked.linked);
  ASSERT_FALSE(holed.linked);
  std::mt19937 rng(47);
  auto draw = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The end by the rule, place by place.
  auto plainEnd = [](const PackedMaskRuns& runs, const std::vector<RunPlace>& p, int k, bool apart) {
    auto follows = [](const RunPlace& a, const RunPlace& b) {
      return std::abs(b.bitX - a.bitX) <= 1 && std::abs(b.row - a.row) <= 1 && b.bitX >= 0;
    };
    const int count = static_cast<int>(p.size());
    int e = k + 1;
    if (!runs.linked || p[k].bitX < 0 || (apart && !(e < count && follows(p[k], p[e])))) return e;
    for (int turn = 0; e < count && follows(p[e - 1], p[e]); ++e) {
      const int dy = p[e].row - p[e - 1].row;
      if (dy != 0 && dy == -turn) break;
      if (dy != 0) turn = dy;
    }
    return e;
  };
  int longPieces = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int straight = round % 4;  // 0: wandering; else long pieces down, up or along a row
    std::vector<RunPlace> places;
    int x = 20 + draw(20), y = 40 + draw(20);
    for (int k = 0; k < 200; ++k) {
      const int pick = draw(100);
      if (pick < 2) {
        x += draw(9) - 4;  // a jump
        y += draw(9) - 4;
      } else if (pick < 4) {
        x = -draw(3);  // left of bit 0
      } else if (straight != 0 && pick < 97) {
        x += draw(3) - 1;
        y += straight == 1 ? draw(2) : straight == 2 ? -draw(2) : 0;
      } else {
        x += draw(3) - 1;
        y += draw(3) - 1;
      }
      x = std::max(x, -3);
      y = std::clamp(y, 0, 100);
      places.push_back(RunPlace{x, y});
    }
    std::vector<kelvoPoint> dots;
    const int shift = draw(9) - 4, offsetY = draw(9) - 4;
    for (const RunPlace& p : places)
      dots.push_back(kelvoPoint{static_cast<int16_t>(p.bitX - shift), static_cast<int16_t>(p.row - offsetY)});
    const int count = static_cast<int>(places.size());
    for (const PackedMaskRuns* runs : {&linked, &holed}) {
      for (int view = 0; view < 2; ++view) {
        std::vector<int32_t> codes(count + 8, -1);
        for (int k = 0; k < count;) {
          const int e = view == 0 ? pathPieceEnd(*runs, PlaceList{places.data()}, k, count, codes.data())
                                  : pathPieceEnd(*runs, DotList{dots.data(), shift, offsetY}, k, count, codes.data());
          ASSERT_EQ(e, plainEnd(*runs, places, k, view == 0)) << "piece from " << k << " view " << view;
          for (int i = k + 1; i < e; ++i)
            ASSERT_EQ(codes[i], stepCode(places[i].bitX - places[i - 1].bitX, places[i].row - places[i - 1].row));
          longPieces += e - k >= 12 ? 1 : 0;
          k = e;
        }
      }
    }
  }
  EXPECT_GT(longPieces, 200);
}

}  // namespace
