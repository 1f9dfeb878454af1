#include "../src/draw_line/packedrunwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "draw_line/packedmaskruns.h"
#include "support/random_bytes.h"

namespace {

using testsupport::randomBytes;

// Bits [begin, end) of a packed row set one by one.
void setBits(uint8_t* row, int begin, int end) {
  for (int b = begin; b < end; ++b) row[b >> 3] |= static_cast<uint8_t>(0x80 >> (b & 7));
}

// One run of every length from every bit of rows of a few widths: runs
// within a byte, within a word, reaching the row's end (where a word from
// their first byte would pass it) and longer than a word; over old ink.
TEST(RunWriter, OneRunSetsExactlyItsBits) {
  for (int cols : {1, 2, 7, 8, 9, 16, 21}) {
    const cv::Mat old = randomBytes(1, cols, 7 + cols, 20);
    for (int begin = 0; begin < 8 * cols; ++begin)
      for (int end = begin + 1; end <= 8 * cols; ++end) {
        cv::Mat got = old.clone(), want = old.clone();
        orRun(got.data, cols, begin, end);
        setBits(want.data, begin, end);
        ASSERT_EQ(cv::countNonZero(got != want), 0) << "cols " << cols << " run " << begin << ".." << end;
      }
  }
  // The words as bits: runWord(lead, length) in memory order.
  for (int lead = 0; lead < 8; ++lead)
    for (int length = 1; lead + length <= 64; ++length) {
      uint8_t want[8] = {};
      setBits(want, lead, lead + length);
      const uint64_t w = runWord(lead, length);
      ASSERT_EQ(std::memcmp(&w, want, 8), 0) << "lead " << lead << " length " << length;
    }
}

// Lists of rows' runs, moved or not, set exactly their bits: fewer rows than
// eight, a last group of eight overlapping the one before, empty rows, runs
// of every length up to the row's width and at its end; and so do eight
// rows' runs from lanes, for any set of lanes (one or both bits of a lane).
TEST(RunWriter, RowsOfRunsSetExactlyTheirBits) {
  std::mt19937 rng(41);
  auto draw = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    const int cols = 1 + draw(40), n = draw(30), moved = draw(2), x = moved ? draw(20) - 10 : 0;
    const cv::Mat old = randomBytes(n + 1, cols, 100 + round, 15);
    std::vector<int16_t> begin(n), end(n);
    for (int i = 0; i < n; ++i) {
      const int kind = draw(4);
      int b = draw(8 * cols), e = b + 1 + draw(8 * cols - b);
      if (kind == 0) e = b;                                 // empty
      if (kind == 1) e = 8 * cols;                          // to the row's end
      if (kind == 2) e = std::min(8 * cols, b + 1 + draw(70));  // about a word
      // Moved runs stay in the row.
      b = std::clamp(b - x, -x, 8 * cols - x);
      e = std::clamp(e - x, b, 8 * cols - x);
      begin[i] = static_cast<int16_t>(b);
      end[i] = static_cast<int16_t>(e);
    }
    cv::Mat got = old.clone(), want = old.clone();
    for (int i = 0; i < n; ++i)
      if (begin[i] < end[i]) setBits(want.ptr<uint8_t>(i), begin[i] + x, end[i] + x);
    if (moved) {
      writeRuns<true>(got.data, got.step[0], cols, begin.data(), end.data(), n, 0, x);
    } else {
      writeRuns(got.data, got.step[0], cols, begin.data(), end.data(), n, 0);
    }
    ASSERT_EQ(cv::countNonZero(got != want), 0) << "cols " << cols << " rows " << n << " moved " << x;
#if defined(__SSE2__)
    if (n >= 8 && !moved) {
      // The first eight rows' runs as lanes, some lanes left out.
      const int lanes = static_cast<int>(rng() % 0x10000);
      cv::Mat laneGot = old.clone(), laneWant = old.clone();
      for (int j = 0; j < 8; ++j)
        if ((lanes >> (2 * j)) & 3 && begin[j] < end[j]) setBits(laneWant.ptr<uint8_t>(j), begin[j], end[j]);
      int setLanes = 0;
      for (int j = 0; j < 8; ++j)
        if (begin[j] < end[j]) setLanes |= lanes & (3 << (2 * j));
      writeLanes(laneGot.data, laneGot.step[0], cols, 0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin.data())),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(end.data())), setLanes);
      ASSERT_EQ(cv::countNonZero(laneGot != laneWant), 0) << "lanes " << lanes;
    }
#endif
  }
}

// A mask's runs at a place set exactly their bits: masks whose rows fit a
// word and masks wider than one, at every bit column of a row, up to its
// end (where the words would pass it and the runs go one by one).
TEST(RunWriter, MaskRunsAtAPlaceSetExactlyTheirBits) {
  std::mt19937 rng(43);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const int maskCols = 16 * (1 + static_cast<int>(rng() % 2)), rows = 1 + static_cast<int>(rng() % 20);
    const int widest = round % 3 == 0 ? 8 * maskCols : 56;
    cv::Mat mask(rows, maskCols, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < rows; ++y) {
      if (rng() % 6 == 0 && y != 0 && y != rows - 1) continue;  // an empty row
      const int b = static_cast<int>(rng() % widest), e = b + 1 + static_cast<int>(rng() % (widest - b));
      setBits(mask.ptr<uint8_t>(y), b, e);
    }
    const PackedMaskRuns runs = packedMaskRuns(mask, maskCols);
    ASSERT_TRUE(runs.single);
    const int cols = maskCols + 3, imageRows = rows + 4;
    const cv::Mat old = randomBytes(imageRows, cols, 300 + round, 10);
    for (int bitX = 0; bitX + 8 * maskCols <= 8 * cols; ++bitX) {
      const int row = static_cast<int>(rng() % 4);
      cv::Mat got = old.clone(), want = old.clone();
      for (size_t i = 0; i < runs.begin.size(); ++i)
        if (runs.begin[i] < runs.end[i])
          setBits(want.ptr<uint8_t>(row + runs.first + static_cast<int>(i)), bitX + runs.begin[i],
                  bitX + runs.end[i]);
      writeMaskRuns(got.data, got.step[0], cols, runs, bitX, row);
      ASSERT_EQ(cv::countNonZero(got != want), 0) << "bit " << bitX << " row " << row;
    }
  }
}

}  // namespace
