// The move object of a stroke selection: copies of the selected strokes and
// their rectangles, which the transforms resize, rotate and flip. A second,
// independent mode lifts the pixels inside a lasso and drags them across a
// frame-buffer image.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "basestruct.h"

struct CIMAGE;

// 0 mirror left-right, 1 mirror top-bottom, 2 both (a half turn).
enum FlipType {
  FLIP_LEFT_RIGHT = 0,
  FLIP_TOP_BOTTOM = 1,
  FLIP_BOTH = 2,
};

// Where the title handle sits on the body rectangle; values above 3 act as
// TITLE_AT_TOP.
enum SHIFT_TITLE_RELATION_TO_BODY_RECT {
  TITLE_AT_LEFT = 0,
  TITLE_AT_BOTTOM = 1,
  TITLE_AT_TOP = 2,
  TITLE_AT_RIGHT = 3,
};

class MOVEOBJECT {
 public:
  MOVEOBJECT();
  ~MOVEOBJECT();
  MOVEOBJECT(const MOVEOBJECT&) = delete;
  MOVEOBJECT& operator=(const MOVEOBJECT&) = delete;

  // Starts a move of copies of `trails`: unifies their digitiser ranges on
  // the first stroke's, and sets the real position (outline rectangle grown
  // by 5 or 19 pixels) and the body rectangle (at least 180 x 180). The
  // write-disable list, background image and title relation are not used.
  // Always true.
  bool begin2ShiftTrails(std::vector<TrailContainer>& trails, const std::vector<FlagRect>& writeDisableAreas,
                         CIMAGE* pageImage, CIMAGE* backgroundImage, SHIFT_TITLE_RELATION_TO_BODY_RECT relation);
  // Selection by a line stroke is not supported: false, nothing changes.
  bool begin2ShiftTrails(TrailContainer& line, std::vector<TrailContainer>& trails, const double& percent,
                         const std::vector<FlagRect>& writeDisableAreas, CIMAGE* pageImage, CIMAGE* backgroundImage,
                         SHIFT_TITLE_RELATION_TO_BODY_RECT relation);

  // ---- Transforms of the started move; each returns a copy of the strokes,
  // which the move keeps for a further transform. ------------------------

  // Maps outlines and sample points from the body rectangle to dst (page
  // pixels): a move when only the position differs. The body becomes dst.
  // A destination without positive size, or reaching beyond the 16-bit page
  // coordinates, is refused (logged, nothing changes).
  std::vector<TrailContainer> resizeTrailsContainer(const AxisRect& dst);
  // Turns outlines about their centre and sample points about the body's
  // centre by `angle` degrees; the body is widened to 180 x 180 again.
  std::vector<TrailContainer> rotateTrails(int angle);
  // Mirrors the strokes inside the real position; every stroke's angle is
  // brought into 0..359.
  std::vector<TrailContainer> flipTrailsInRect(FlipType type);

  cv::Rect_<float> getShiftTrailsPosition() const;
  cv::Rect_<float> getShiftTrailsRealPosition() const;
  cv::Rect_<float> getShiftBodyPosition() const;
  std::vector<TrailContainer> getTrailsInSelectedLine() const;
  std::vector<TrailContainer> getTrailsOuterSelectedLine() const;
  void adjustSelectedLine();

  // Frame-buffer copy of the page image, owned (point-shift mode).
  CIMAGE* m_framBuffCimgae = nullptr;
  // The caller's page image of the last start, not owned.
  CIMAGE* m_pageCimage = nullptr;
  std::vector<FlagRect> m_writeList_rUp0;
  cv::Mat m_framBuffMat;
  cv::Mat m_noteCacheMat;
  cv::Mat m_backGroundMat;
  // 0 writable, 255 inside a write rectangle.
  cv::Mat m_maskMat;
  std::vector<cv::Point> m_shiftPoints;
  std::vector<int32_t> m_shiftPointValues;
  std::vector<TrailContainer> m_trails;
  std::vector<TrailContainer> m_trailsInSelectedLine;
  std::vector<TrailContainer> m_trailsOuterSelectedLine;
  AxisRect m_axisRectShiftBodyFirstPoition;
  // Margin round the outline rectangle: 5, or 19 for strongly enlarged strokes.
  int32_t m_rectBiggerSize = 0;
  AxisRect m_axisRectShiftBodyRealPosition;
  AxisRect m_axisRectShiftBody;
  cv::Rect_<float> rectShiftBodyFirstPoition_lUp0{0, 0, 0, 0};
  cv::Rect_<float> rectShiftBody_lUp0{0, 0, 0, 0};
  cv::Rect_<float> m_rectShiftBodyUsed_rUp0{0, 0, 0, 0};
  cv::Rect_<float> m_rectShiftTitle{0, 0, 0, 0};
  cv::Point m_shiftOffset{0, 0};
  bool m_shiftBegun = false;

 private:
  // Size of the page image of the last start (0 without one).
  int pageWidth() const;
  int pageHeight() const;
};
