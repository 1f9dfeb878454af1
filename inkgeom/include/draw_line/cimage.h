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
struct CIMAGE {
  int16_t width;
  int16_t height;
  int32_t widthStep;
  unsigned char* p;
  uint8_t depth;
};

// Live-image accounting: counts while g_logCimageOpFlag is set.
extern uint8_t g_logCimageOpFlag;
extern std::atomic<int32_t> numOfCimages;

// The library's only path to the heap for image memory.
void* umalloc(size_t size);
void ufree(void* pointer);
void* umemset(void* pointer, int value, size_t count);

CIMAGE* kelvoCreateImage(int width, int height, int depth);
CIMAGE* kelvoCreateImage(int width, int height, int depth, int value);
CIMAGE* createImage(const char* name, int width, int height, int depth);
CIMAGE* createImage(const char* name, int width, int height, int depth, int value);
CIMAGE* kelvoCreate1bitPerPixImage(int width, int height);
void kelvoDestroyImage(CIMAGE* image);

void setCimageValue(CIMAGE* image, int value);
void setCimageData(CIMAGE* image, unsigned char* pixels, int width, int height, int widthStep, int depth);
int countAreaPixesNum(const CIMAGE* image, int blockRow, int blockColumn, int blockHeight, int blockWidth);
bool copyCimage(const CIMAGE* source, const URegion* sourceRegion, CIMAGE* destination,
                const URegion* destinationRegion, bool& changed, int value);

cv::Mat cimage2Mat(const CIMAGE* image);
CIMAGE Mat2Cimage(const cv::Mat& mat);
