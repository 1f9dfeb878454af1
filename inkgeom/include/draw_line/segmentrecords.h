// The records of segment drawing: the per-sample record the drivers fill
// and the segment drawers read, and the state carried from segment to
// segment of one stroke. The segment drawers (drawline.h) and their stages
// take them from here.
#pragma once

#include <cstdint>

// One sample as the segment drawers read it.
struct PointInfo2Draw {
  // Position in the target's pixel grid (packed generations: sub-pixel column, bit row).
  int32_t x = 0;
  int32_t y = 0;
  // Not read by the segment drawers.
  int32_t aux0 = 0;
  int32_t aux1 = 0;
  // 0 first sample, -1 last (-2 last of the straight path), else the index.
  int32_t pointIndex = 0;
  int32_t walcomEmrType = 26;
  int32_t pressure = 2000;
  // Nominal tip diameter in pixels: round(2 * thickness / 100).
  int32_t thickness = 0;
  // 0..255, or the halftone codes -101 and -102.
  int32_t penColor = 0;
  int32_t penType = 0;
};

// State carried from segment to segment of one stroke (zeroed per stroke).
struct PointStateInfo {
  // Previous stamp (pens 0, 5: the square's corner; 4: the last dash point;
  // 11: the start reference or, with fillDirFlag, the start fill direction).
  int32_t preStateX = 0;
  int32_t preStateY = 0;
  // Width of the last drawn point (-1 at a stroke's start).
  int32_t preWidth = 0;
  // Points drawn since preWidth last changed.
  int32_t sameWidthCount = 0;
  int32_t dashCount = 0;
  // (-1, -1) until the marker's start cap is drawn.
  int32_t difStartPointX = 0;
  int32_t difStartPointY = 0;
  // Pen 11: the end reference point, or with fillDirFlag the end fill direction.
  int32_t difEndPointX = 0;
  int32_t difEndPointY = 0;
  // The real-time painter's counts of samples moving against and with the nib.
  int32_t dirAgainstCount = 0;
  int32_t dirWithCount = 0;
  int32_t fillDirFlag = 0;
  int32_t straightLineFlag = 0;
};
