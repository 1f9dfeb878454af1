// DRAW_PARA: the drawing context of the rasteriser. The note engine owns the
// instances (a global one and the page redraw's own) and lends them to the
// drawing calls under its redraw lock. A default-constructed context is empty
// and usable; its buffers are released by its destructor.
#pragma once

#include <opencv2/core.hpp>

#include <mutex>
#include <vector>

#include "basestruct.h"

struct DRAW_PARA {
  // Capacity given to the two dot lists, so a stroke rarely regrows them.
  static constexpr size_t DOT_LIST_CAPACITY = 22528;

  DRAW_PARA() {
    dotPoints.reserve(DOT_LIST_CAPACITY);
    dotWidths.reserve(DOT_LIST_CAPACITY);
  }
  DRAW_PARA(const DRAW_PARA&) = delete;
  DRAW_PARA& operator=(const DRAW_PARA&) = delete;

  // Packed work images (one bit per sub-pixel).
  cv::Mat image2drawUsingCon;
  cv::Mat imageForGetSingleTrailC;
  cv::Mat maskRecordingMat;
  cv::Mat maskALL;
  // Map each stroke into the destination as soon as it is drawn.
  bool mapEachTrailToDst = true;
  // Trace a stroke's outline even when it already carries one.
  bool recomputeContours = false;
  // Render-image rectangles drawn since the last mapping.
  std::vector<cv::Rect> dirtyRects;
  // Serialises the building of the circle-mask caches.
  std::mutex drawMutex;
  // The write list the masks were last built from.
  std::vector<FlagRect> preWriteVector;
  // Dots collected for the stroke being drawn, and their diameters.
  std::vector<kelvoPoint> dotPoints;
  std::vector<float> dotWidths;
  std::vector<cv::Point> segmentLinePoints;
  // Outline thinning distance (0: none); callers set 0.2, or 0 for geometry strokes.
  float sparseConDistance = 0.0f;
  // Passed to the thinning with the distance; callers clear it.
  bool sparseConFlag = false;
  int maxDotWidth = 0;
  bool isLastSegment = false;
};
