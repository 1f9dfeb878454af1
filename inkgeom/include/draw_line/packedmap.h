// The coverage mapping: a packed render image (one bit a sub-pixel, 4 x 4
// sub-pixels a destination pixel) mapped down into 8-bit gray destinations.
// Takes a view of the packed image, the rule of each destination and an ink
// box; gives the destination pixels their values from the coverage c (0..16,
// the set bits of each pixel's block) and, when asked, clears the bits read.
//
// A destination pixel owns 4 bits of 4 rows; one byte holds two pixels: bits
// 7..4 the left one, bits 3..0 the right one. The source is walked in groups
// of 4 rows. Each row is split into a block stretch (its first 16 * (w / 16)
// bytes) and a tail stretch (the rest); a destination has a rule for each,
// and both behaviours are part of the output.
//
// Two forms give the same bytes: the block walk (mapBlocks,
// packedmap_blockwalk.cpp: 16-byte vector groups over the block stretch,
// byte by byte over the tail, blocks without ink passed over) and the
// per-pixel form (mapPerPixel, packedmap.cpp), the plain reference the tests
// hold the walk to. The walk is shared with the real-time painter's mapping
// forms.
#pragma once

#include <climits>
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

namespace packedmap {

// What one destination pixel becomes from its coverage c, its old value and
// the pattern byte P at the pixel (0 at the black positions of a halftone).
enum Op : uint8_t {
  OP_NONE = 0,     // unchanged
  OP_GRAY,         // 15 * c
  OP_SET,          // value where c >= threshold
  OP_MIN,          // min(old, value) where c >= threshold
  OP_SET_PATTERN,  // P where c >= threshold
  OP_MIN_PATTERN,  // min(old, P) where c >= threshold
  OP_BLEND,        // (value * c + old * (16 - c)) >> 4
  OP_MARKER,       // min(old, 255 - (((255 - value) * c) >> 4))
  OP_MARKER_DIV,   // min(old, (value * c + old * (16 - c)) / 16)
};

struct Rule {
  Op op = OP_NONE;
  // 0..17: 0 always holds, 17 never (c is at most 16).
  int threshold = 0;
  int value = 0;
};

Rule makeRule(Op op, int threshold = 0, int value = 0);

// One destination of a mapping: the rule of each stretch.
struct Target {
  cv::Mat* dst = nullptr;
  Rule block;
  Rule tail;
};

// A mapping of the packed view src (w bytes, any rows) into destinations of
// 2w columns and (rows + 3) / 4 rows. A group of 4 rows that passes the view's
// last row reads the rows below it while they are inside the parent image's
// memory, and zeros beyond. pattern: a view of the destination's size, or
// null when no rule reads P.
struct Job {
  const cv::Mat* src = nullptr;
  const cv::Mat* pattern = nullptr;
  Target targets[2];
  int targetCount = 0;
  // Bytes and rows of the source, relative to the view, outside which it
  // holds no set bit (rows below the view included); where the rules keep
  // paper, the walk does not even read beyond it.
  cv::Rect ink{0, 0, INT_MAX, INT_MAX};
  // When given, the same view as src: each byte of it the walk reads is set
  // to 0 once mapped. The walk reads every byte inside the ink box, so the
  // view ends clear (rows below it are left as they are).
  cv::Mat* clear = nullptr;
};

uint8_t applyRule(const Rule& rule, int c, uint8_t old, uint8_t pattern);
// Coverage of destination pixel (x, y) of the view (same row rules as the walk).
int coverageAt(const cv::Mat& src, int x, int y);
// The block walk: vector code over the block stretch, byte by byte over the tail.
void mapBlocks(const Job& job);
// The same result pixel by pixel; the reference the vector code is held to.
void mapPerPixel(const Job& job);

// A mapping that clears the view of rect (its place in the image) after it:
// where inked, a box outside which the image holds no set bit, lies inside
// rect, the walk itself clears the view (job.clear, with job.ink the box
// relative to rect) and the band's clear then has nothing left to do: true,
// and the caller sets the box empty as that clear would. Else false.
bool walkClears(Job& job, cv::Mat& view, const cv::Rect& rect, const cv::Rect* inked);

// Geometry of a mapping: dst twice as wide as the source view and
// (rows + 3) / 4 high, neither empty.
bool geometryOk(const cv::Mat& view, const cv::Mat& dst);
// The two error lines of a wrong geometry; extra follows the name.
void logGeometry(const char* name, const cv::Mat& view, const cv::Mat& dst, const cv::Rect& rect,
                 const std::string& extra = std::string());

}  // namespace packedmap
