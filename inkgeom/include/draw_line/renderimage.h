// Packed render images: strokes are drawn at four times the destination's
// resolution, one bit per sub-pixel, and the touched rectangle is then mapped
// down into the 8-bit gray destination. A destination pixel owns a block of
// 4 x 4 sub-pixels (4 bits of 4 rows); its coverage c (0..16, the set bits of
// the block) decides what it becomes. One byte holds two destination pixels:
// bits 7..4 the left one, bits 3..0 the right one.
//
// The mapping walks the source in groups of 4 rows. Each row is split into a
// block stretch (its first 16 * (w / 16) bytes, 32 destination pixels per
// step, vector code) and a tail stretch (the remaining bytes); some colour
// rules differ between the two, and both behaviours are part of the output.
// The block walk of packedmap:: is shared with the real-time painter's own
// mapping forms.
//
// Also the small operations on packed and gray images the drawing
// generations use, and the re-allocation of work images on a size change.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <opencv2/core.hpp>
#include <vector>

#include "basestruct.h"

struct DRAW_PARA;

// The write list the current write-disable masks were built for (see
// updateImageBySize: a size change appends the sentinel (0, 0, 1, 1, 1, 0)).
extern std::vector<FlagRect> preRecordingwriteVector;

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

// Maps rect (bytes, sub-pixel rows; clipped to the image in place) of the
// packed render image into dst (a view of 2 * rect.width columns and
// (rect.height + 3) / 4 rows) with colour k, then clears the rectangle and a
// band of 128 around it when clearOn (inked: as clearWithBand's). colorOn
// off: gray mapping (15 * c).
// blendOn picks the blend modes 1/2 (getColorBlendMode), else 0/4.
void resizeAndClear4X4bitImage1_4(const char* name, cv::Mat& image, cv::Rect& rect, cv::Mat dst, int k, int penType,
                                  bool colorOn, bool blendOn, bool clearOn, cv::Rect* inked = nullptr);
// Maps the union of the context's dirty rectangles (bit units) of its render
// image image2drawUsingCon into dst and empties the list. An empty list or
// destination logs and leaves the list as it is.
void resizeAndClear4X4bitImage1_4(const char* name, DRAW_PARA& para, cv::Mat& dst, int k, int penType, bool colorOn,
                                  bool blendOn, bool clearOn);

// Sets the rectangle grown by 128 on every side (clipped to the image) to 0:
// what a mapping that clears leaves of the area it mapped. inked, when given,
// is a box outside which the image holds no set byte: only its part of the
// band is written, and it becomes empty when the band covers it.
void clearWithBand(cv::Mat& image, const cv::Rect& rect, cv::Rect* inked = nullptr);
// The smallest rectangle holding both (an empty one adds nothing). Inline:
// the stampers note their ink boxes with it a segment or a point at a time.
inline cv::Rect uniteRects(const cv::Rect& a, const cv::Rect& b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  return a | b;
}
// x <- (x + 1) / 4 * 4, y likewise (truncating), width and height + 4.
cv::Rect& rectStartTo4Factor(cv::Rect& rect);
// 2 for the marker pens (5, 11) with a colour of 1..253, else 1.
int getColorBlendMode(int penType, int colour);
int Numberof1(int value);
// Quarter-size image: each pixel counts the bytes above 125 of its 4 x 4
// block, n, and becomes 255 for n = 16, else 16 * n. Empty (and a log line)
// for a source smaller than 4 x 4. Edge rows and columns beyond whole blocks
// are dropped.
cv::Mat resizeImage1_4(const cv::Mat& gray);
// Packed image -> gray image eight times as wide: 0 at set bits, else 255.
cv::Mat bitImage2ByteImage(const cv::Mat& packed);
// Checks the geometry of a mapping (dst twice as wide, (rows + 3) / 4 high)
// and logs when it is wrong; writes nothing.
void map2dstMat(const cv::Mat& src, const cv::Mat& dst, int colour, int unused, bool unusedSwitch);
// target |= source over the first 16 * (cols / 16) bytes of every row, when
// both have the same size; the rest of each row is left as it is.
void bitwiseOr(cv::Mat target, const cv::Mat& source);
// The same on raw rows: dst |= src over `bytes` (a multiple of 16) bytes of
// each of `rows` rows, the rows `dstStep` and `srcStep` bytes apart. The
// stamping loops call it for every dot, so no image header is built.
void orPackedRows(uint8_t* dst, size_t dstStep, const uint8_t* src, size_t srcStep, int rows, int bytes);
// The set bits of a packed mask as runs of bit columns [begin, end) counted
// from the mask's first byte, at most one a row. Taken from a mask once and
// kept beside it: `source` is the mask's data it was taken from.
struct PackedMaskRuns {
  const uint8_t* source = nullptr;
  int maskRows = 0;
  int maskCols = 0;
  // False when a row of the mask holds more than one run; such a mask is
  // stamped row by row with orPackedRows.
  bool single = false;
  // Mask rows first .. first + begin.size() - 1 hold bits; an empty row has
  // begin == end.
  int first = 0;
  std::vector<int16_t> begin, end;
  // True when no row between the first and the last is empty.
  bool gapless = false;
  // Gapless, and the runs of any two neighbouring rows still touch when one
  // of them moves by a bit.
  bool linked = false;
  // begin and end padded to whole groups of eight rows with runs that can
  // widen nothing (begin INT16_MAX, end INT16_MIN).
  std::vector<int16_t> paddedBegin, paddedEnd;
  // The union of the runs at four consecutive places of a path, each a bit
  // and a row at most from the one before: one slot a shape of the three
  // steps, built when a path first takes it (see PackedRunUnion::addPath).
  // A slot holds quadGroups groups of eight begins, then as many ends, from
  // the row quadTop[shape] (0 or less) rows off the first place's row,
  // counted from its bit; rows past the union hold runs that widen nothing.
  // Built by the thread that stamps with the mask (a context's own masks).
  mutable std::vector<int16_t> quadSlot;  // slot of a shape, -1 while unbuilt
  mutable std::vector<int8_t> quadTop;
  mutable std::vector<int16_t> quadRuns;
  int quadGroups = 0;
  // The rows of a place as words, by the phase of its bit column (0..7):
  // row i's first byte counted from the place's byte, rowByte[8 * ph + ..]
  // (an empty row takes a row's byte and sets nothing), and its run's eight
  // bytes from there in memory order, rowWord. rowReach[ph]: the bytes the
  // words reach from the place's byte, -1 when a run does not fit one word.
  std::vector<int16_t> rowByte;
  std::vector<uint64_t> rowWord;
  int rowReach[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
// The runs of the first `bytes` bytes of each row of a CV_8UC1 mask.
PackedMaskRuns packedMaskRuns(const cv::Mat& mask, int bytes);
// Whether every set bit of the runs `inner`, whose mask's first byte lands at
// bit column x of row y, is also set by the runs a or b landing at (ax, ay)
// and (bx, by): stamping inner after them adds nothing. Masks of one run a
// row (`single`) only; false for any other.
bool maskRunsCovered(const PackedMaskRuns& inner, int x, int y, const PackedMaskRuns& a, int ax, int ay,
                     const PackedMaskRuns& b, int bx, int by);

// Fills the quadrilateral q[0..3] of a packed image (CV_8UC1, a bit a
// pixel) as cv::drawContoursByBit fills it (thickness -1, lineType 8): its
// four sides as 8-connected lines and, on each row from its top corner to
// the row above its bottom one, the pixels from the left side's x rounded
// up to the right side's rounded down, in 16.16 fixed point. Done only for
// a strictly convex quadrilateral with every corner inside the image: true.
// Else nothing is written and false (the caller takes the general filler).
bool fillPackedQuad(cv::Mat& image, const cv::Point q[4]);

// Where a mask's first byte lands: bit column and row of the target.
struct RunPlace {
  int bitX;
  int row;
};

// Stamps many masks into one packed image as the union of their runs, row
// by row: consecutive dots of a stroke overlap, so each row of the image
// keeps one open run that grows while the runs added to it touch it, and
// only a run that does not touch it writes the open one into the image.
// The bits written are those that OR-ing every mask would set.
class PackedRunUnion {
 public:
  // Starts a batch into target (CV_8UC1); false when its rows are too wide
  // for 16-bit columns (the caller then ORs the masks itself).
  bool begin(cv::Mat& target);
  // The runs of a mask whose first byte lands at bit column bitX of target
  // row `row`; the mask lies inside the target.
  void add(const PackedMaskRuns& runs, int bitX, int row);
  // The same mask at `count` places, in their order: the same as adding
  // each in turn.
  void add(const PackedMaskRuns& runs, const RunPlace* places, int count);
  // The same bits, for places that mostly follow one another a bit or a row
  // apart (the dots of a stroke): a stretch of them is gathered into one run
  // a row first, and the row is written once, beside the open runs.
  void addPath(const PackedMaskRuns& runs, const RunPlace* places, int count);
  // The same for the dots from `dots` (sub-pixel column x, row y) whose
  // masks land at bit column x + shift of row y + offsetY.
  void addPath(const PackedMaskRuns& runs, const kelvoPoint* dots, int count, int shift, int offsetY);
  // Writes the open runs into the target and ends the batch.
  void end();

 private:
  // rb/re: the runs of rows y0 .. y0 + n - 1, moved by bitX.
  // addPath over a view of the places (see renderimage.cpp).
  template <typename View>
  void addPathOf(const PackedMaskRuns& runs, const View& places, int count);
  void addRows(const int16_t* rb, const int16_t* re, int n, bool gapless, int bitX, int y0);
  void write(int row, int begin, int end);
  std::vector<int16_t> pathBegin_, pathEnd_;  // the runs a row of a stretch of a path
  std::vector<int32_t> pathCodes_;            // the steps into a path's places
  cv::Mat target_;
  uint8_t* data_ = nullptr;  // target_'s rows, step_ bytes apart, cols_ bytes each
  size_t step_ = 0;
  int cols_ = 0;
  std::vector<int16_t> lo_, hi_;  // the open run of each row, empty when lo_ >= hi_
  int top_ = 0, bottom_ = 0;      // rows with an open run lie in [top_, bottom_)
};

// Destination pixels to bytes and sub-pixel rows: (x / 2, 4y, width / 2,
// 4 height), flag -1 for writable areas (flag >= 1), else 1.
std::vector<FlagRect> mapRectTo4bit(const std::vector<FlagRect>& areas);
// b <- min(a, b) over the rectangle, in 16-byte blocks starting at x rounded
// down to a multiple of 16 (the last block ends at x + width). 1 on success
// (also for images of 16 columns or fewer, left alone), 0 on failure.
int get2GrayMatMinVal(const cv::Mat& a, cv::Mat& b, const cv::Rect& rect);
// b(rectB) <- min(a(rectA), b(rectB)) with both rectangles clipped; 1 or 0.
int get2GrayMatMinVal(const cv::Mat& a, const cv::Rect& rectA, cv::Mat& b, const cv::Rect& rectB);
// Re-creates the image (rows x cols, filled with value) when its size
// differs, first appending the sentinel rectangle to preRecordingwriteVector
// unless it already ends with one.
void updateImageBySize(const char* name, cv::Mat& image, int rows, int cols, int value);
// The same with the context's own pre-write vector.
void updateImageBySizeAndUpdatePreWriteVector(DRAW_PARA& para, const char* name, cv::Mat& image, int rows, int cols,
                                              int value);
