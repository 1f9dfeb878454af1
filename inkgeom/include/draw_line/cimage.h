// CIMAGE: the raw image buffer of the stroke library and the note engine,
// and the views that lay OpenCV headers over its pixels without copying.
#pragma once

#include <opencv2/core.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "basestruct.h"

// Pixels are rows from top to bottom, each row right after the previous.
// depth is bytes per pixel (1, 3 or 4); 0 means packed, 1 bit per pixel:
// width is a multiple of 8, width / 8 bytes a row, leftmost pixel in the
// most significant bit, a set bit is ink.
// A record made by a constructor below owns its pixels and goes back through
// kelvoDestroyImage; records filled by setCimageData or Mat2Cimage only view
// pixels owned elsewhere.
struct CIMAGE {
  int16_t width;
  int16_t height;
  int32_t widthStep;
  unsigned char* p;
  uint8_t depth;
};

// Live-image accounting: the constructors count up and kelvoDestroyImage
// counts down while g_logCimageOpFlag is set; kelvoCreate1bitPerPixImage
// always counts.
extern uint8_t g_logCimageOpFlag;
extern std::atomic<int32_t> numOfCimages;

// The library's only path to the heap for image memory.
void* umalloc(size_t size);
void ufree(void* pointer);
void* umemset(void* pointer, int value, size_t count);

// Pixels not initialised; widthStep = width * depth. A failed pixel
// allocation (also sizes outside 0..32767) gives the record with a null p;
// only a failed record allocation gives null.
CIMAGE* kelvoCreateImage(int width, int height, int depth);
// Also fills every byte with value.
CIMAGE* kelvoCreateImage(int width, int height, int depth, int value);
// As kelvoCreateImage; name (the caller's function) goes into the log line.
CIMAGE* createImage(const char* name, int width, int height, int depth);
CIMAGE* createImage(const char* name, int width, int height, int depth, int value);
// Packed image, width / 8 bytes a row, pixels not initialised. A width that
// is no multiple of 8 gives the record with a null p.
CIMAGE* kelvoCreate1bitPerPixImage(int width, int height);
// Frees pixels and record; nothing for null.
void kelvoDestroyImage(CIMAGE* image);

// Fills width * height * depth bytes (nothing for a packed image).
void setCimageValue(CIMAGE* image, int value);
// Overwrites the five fields without freeing the old pixels.
void setCimageData(CIMAGE* image, unsigned char* pixels, int width, int height, int widthStep, int depth);
// Set pixels of a packed image inside block (blockRow, blockColumn) of
// blockHeight x blockWidth pixels; pixel (x, y) is read as bit x % 8 (from
// the least significant bit) of byte (y * width + x) / 8. The block is
// clipped to the image.
int countAreaPixesNum(const CIMAGE* image, int blockRow, int blockColumn, int blockHeight, int blockWidth);
// Merges a region of a one-byte-per-pixel image into an equal-sized region of
// another image of the same size, in blocks of 16 bytes: source bytes equal
// to value leave the destination as it is. A negative value copies the whole
// image. changed tells whether a destination byte changed. False for missing
// images, different sizes, or regions outside the images or of unequal size.
bool copyCimage(const CIMAGE* source, const URegion* sourceRegion, CIMAGE* destination,
                const URegion* destinationRegion, bool& changed, int value);

// Header over the pixels (depth 1, 3, 4 give CV_8UC1, CV_8UC3, CV_8UC4; row
// step width * depth); empty with a log line for anything else.
cv::Mat cimage2Mat(const CIMAGE* image);
// A depth-1 record viewing the Mat's pixels, widthStep = columns.
CIMAGE Mat2Cimage(const cv::Mat& mat);
