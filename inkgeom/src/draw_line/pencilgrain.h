// The pencil's grain over the rows of a packed target: for a threshold, which
// bits of a row of bytes pass the grain (a bit is inked only where the
// threshold lies below its pixel's texture byte). Takes a threshold; gives
// the two byte sequences every row's grain is a window of, built on first
// use and kept per thread (a bounded cache).
#pragma once

#include <cstddef>
#include <cstdint>

namespace drawline_detail {

// The grain's texture index of pixel (x, y) in a stroke of seed s:
// (s + y + 37 x) mod 1824. In a packed target a pixel is a block of 4 x 4
// bits, and a byte spans two pixel columns.
constexpr int kGrainIndices = 1824;
constexpr int kGrainColumnStep = 37;
constexpr int kGrainByteStep = 2 * kGrainColumnStep;

// The pencil's grain along a row of bytes of a packed target for a
// threshold. A byte holds two blocks of 4 bits, the left one of texture index
// i and the right one of i + 37, and the next byte's left block is i + 74;
// the bits that pass are 0xF0 and 0x0F of the byte. As 37 is invertible
// mod 912, every row's grain (indices i, i + 74, ... mod 1824) is a window
// of one of two sequences, by the parity of i: run[p][k] is the byte of
// index p + 74 k, held over two of its periods of 912 so that a window of
// up to 912 bytes from any start needs no wrapping. Built on first use for
// each threshold (thresholds below 0 pass everywhere and from 255 nowhere,
// as the texture is 0 .. 255).
struct GrainRuns {
  static constexpr int kPeriod = kGrainIndices / 2;
  unsigned char run[2][2 * kPeriod];
  // The sequence and start of the window whose first byte's left block has
  // texture index i (0 .. 1823): p + 74 k = i (mod 1824) with k = i / 2
  // times 37's inverse, mod 912.
  const unsigned char* window(int i) const {
    return run[i & 1] + (static_cast<uint32_t>(i >> 1) * kInverse37) % kPeriod;
  }
  static constexpr uint32_t kInverse37 = 493;
};
static_assert(kGrainColumnStep * GrainRuns::kInverse37 % GrainRuns::kPeriod == 1, "37's inverse mod 912");

// The most thresholds a thread keeps the grain of (about 3.6 KiB each). A
// pressure maps to one of about twenty thresholds, so the cache holds every
// one a page draws with; past the bound the one used least recently is
// dropped.
constexpr size_t kGrainRunsBound = 32;

// The grain of a threshold (held to -1 .. 255), from this thread's cache;
// the reference holds until kGrainRunsBound other thresholds have been built
// since it was last asked for.
const GrainRuns& grainRuns(int threshold);

// The thresholds this thread's cache holds (at most kGrainRunsBound).
size_t grainRunsCached();

}  // namespace drawline_detail
