// The move object of a stroke selection: copies of the selected strokes and
// their rectangles, which the transforms resize, rotate and flip. A second,
// independent mode lifts the pixels inside a lasso and drags them across a
// frame-buffer image.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "basestruct.h"

struct CIMAGE;

// 0 mirror left-right, 1 mirror top-bottom, 2 both (a half turn).
// A fixed underlying type: callers may pass any int value.
enum FlipType : int {
  FLIP_LEFT_RIGHT = 0,
  FLIP_TOP_BOTTOM = 1,
  FLIP_BOTH = 2,
};

// Where the title handle sits on the body rectangle; values above 3 act as
// TITLE_AT_TOP.
enum SHIFT_TITLE_RELATION_TO_BODY_RECT : int {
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

  // ---- Point-shift mode: preview images in the controller frame (rUp0) ------
  // The caches are one byte per pixel: 255 white, 254 empty, 0..253 ink.

  bool loadNoteCacheImageFromCimage(CIMAGE* image);
  bool loadBackGroundImageFromCimage(CIMAGE* image);
  // A gray picture of the screen size (SCREEN_HEIGHT rows), turned into the
  // controller frame; false (and no background) for any other size.
  bool loadBackGroundImageFromLocal(const std::string& path);
  bool cleanBackGroundImage();
  cv::Size getCacheMatSize() const;
  unsigned char* getCacheMatPointer() const;
  // First column of the note cache holding a pixel other than 255, or -1.
  int getCacheTop0y() const;
  bool judgeCacheHaveWrite(int value) const;
  bool judgeCachePointsALLValue(std::vector<cv::Point> points, int value) const;
  bool judgeCachePointValueEqual(cv::Point point, int value) const;
  void rectCheck_lUp0(cv::Rect_<float>& rect) const;
  void rectCheck_rUp0(cv::Rect_<float>& rect) const;
  void setMatVal(cv::Mat& mat, const cv::Rect_<float>& rect_lUp0, int value) const;
  void setMatVal(cv::Mat& mat, const std::vector<cv::Point>& points_lUp0, int value) const;
  // Recomposes the frame-buffer copy from the caches inside rect (rUp0).
  bool cacheUpdate2framebuff_rUp0(const cv::Rect_<float>& rect, const std::vector<FlagRect>& writeList,
                                  bool flagUpdateBackGround);
  bool cacheUpdate2framebuff_lUp0(const cv::Rect_<float>& rect, const std::vector<FlagRect>& writeList, int margin);
  bool cacheUpdate2framebuff(const std::vector<cv::Point>& points_lUp0, const std::vector<FlagRect>& writeList,
                             bool mark);
  bool eraseClosedArea(const TrailContainer& closedTrail, const std::vector<FlagRect>& writeList, int value);
  // Pen strokes of a rectangle's four sides and of a segment for the
  // rasteriser's write-list drawer.
  void drawRect(CIMAGE* image, const cv::Rect& rect, const std::vector<FlagRect>& writeList, int penType,
                int thicknessUnits);
  void drawLine(CIMAGE* image, const cv::Point& p1, const cv::Point& p2, const std::vector<FlagRect>& writeList,
                int color, int penType);
  void drawShiftBodyRect(CIMAGE* image, const std::vector<FlagRect>& writeList);
  void drawShiftBodyAndTitleRect(CIMAGE* image, const std::vector<FlagRect>& writeList,
                                 SHIFT_TITLE_RELATION_TO_BODY_RECT relation);
  void drawShiftTitleRect(CIMAGE* image, const std::vector<FlagRect>& writeList, bool inverted,
                          SHIFT_TITLE_RELATION_TO_BODY_RECT relation);
  cv::Rect_<float> getShiftTitlePosition(SHIFT_TITLE_RELATION_TO_BODY_RECT relation);

  // ---- Point shifting of a lasso area --------------------------------------
  // Lifts the ink inside the closed lasso from the note cache; true when a
  // point was lifted. The lasso is rebuilt from the lifted points.
  bool begin2ShiftPoints(TrailContainer& lasso, const std::vector<FlagRect>& writeList, CIMAGE* noteCache,
                         CIMAGE* background, SHIFT_TITLE_RELATION_TO_BODY_RECT relation);
  bool shiftPoints(const int& dx, const int& dy);
  bool shiftPointsCopy(cv::Mat& dst);
  TrailContainer shiftPointsCopy();
  bool endShift();
  void trailContainerChange(const std::vector<cv::Point>& points, TrailContainer& trail);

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
