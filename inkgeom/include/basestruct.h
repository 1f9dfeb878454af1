// The stroke library's plain records and the stroke record TrailContainer.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

struct CIMAGE;

// Screen constants of the running device; the note engine reads them too.
extern int SCREEN_WIDTH;
extern int SCREEN_HEIGHT;
extern int SCREEN_WIDTH_1;
extern int SCREEN_HEIGHT_1;
extern int EPDC_WIDTH;
extern int EPDC_HEIGHT;
extern int DEFAULT_ORITENTION;

// Frame of a point or rectangle: 0 the page's upper-left frame, 1 the display
// controller's upper-right frame.
enum COORDINATE_ORIGIN {
  COORDINATE_ORIGIN_LUP0 = 0,
  COORDINATE_ORIGIN_RUP0 = 1,
};

// Write-disable (flag <= 0) or writable (flag > 0) area.
struct FlagRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t flag = 0;
  int32_t coorOrigin = 0;
};

// A rectangle with the largest coordinates of its range and its frame.
struct AxisRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxX = 0;
  int32_t maxY = 0;
  int32_t coorOrigin = 0;
};

// The pair of tilt angles of one sample.
struct kelvoPoint {
  int16_t x = 0;
  int16_t y = 0;
};

struct URegion {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Recognition result: class name and an inclusive rectangle with a key point.
struct RecogResultData {
  std::string predictName = "others";
  int32_t upLeftPointX = 0;
  int32_t upLeftPointY = 0;
  int32_t keyPointX = 0;
  int32_t keyPointY = 0;
  int32_t downRightPointX = 0;
  int32_t downRightPointY = 0;
};

// Samples a stroke reserves room for, and the largest preNum that clean()
// honours.
constexpr int32_t TRAIL_DEFAULT_PRENUM = 5000;
constexpr int32_t TRAIL_MAX_PRENUM = 1000000;

// One pen stroke. A value type: copies are deep (except m_linkedTrails,
// which holds references to strokes owned elsewhere), moves hand over storage.
class TrailContainer {
 public:
  TrailContainer();
  TrailContainer(const TrailContainer&) = default;
  TrailContainer(TrailContainer&&) noexcept = default;
  TrailContainer& operator=(const TrailContainer&) = default;
  TrailContainer& operator=(TrailContainer&&) noexcept = default;
  ~TrailContainer() = default;

  // Empties the sample and outline storage for refilling; identity fields stay.
  // The per-sample vectors are reserved for preNum samples again; a negative
  // preNum (a marker value of control and box strokes) reserves nothing.
  void clean();
  // Writes every outline point and the recognised rectangle to the file log.
  void showTrailContourPoints() const;

  std::vector<cv::Point> m_points;
  std::vector<cv::Point> m_pointsAux;
  std::vector<uint16_t> pressures;
  std::vector<kelvoPoint> angles;
  std::vector<bool> flagDraw;
  std::vector<int64_t> timestamp;
  std::vector<std::vector<cv::Point2f>> m_contoursSrc;
  std::vector<cv::Vec4i> m_hierarchy;
  std::vector<kelvoPoint> m_contourPairs;
  std::vector<std::vector<int16_t>> m_compressRows;
  std::vector<cv::Point> epaPoints;
  std::vector<int32_t> epaGrays;
  std::vector<cv::Point> m_pointsAux2;
  std::vector<int32_t> eraseLineTrailNum;
  std::vector<TrailContainer*> m_linkedTrails;
  std::vector<cv::Point2f> m_MarkPenDFillDir;
  double m_factorRedraw = 1.0;
  int32_t m_redrawWidth;
  int32_t m_redrawHeight;
  double m_factorResize = 1.0;
  RecogResultData rrd;
  std::vector<FlagRect> disableAreaList;
  cv::Point m_gridHitPoint{0, 0};
  int32_t walcomEmrType = -1;
  uint8_t m_renderFlag = 1;
  uint8_t m_filterFlag = 0;
  uint8_t m_flagDrawUseCont = 0;
  int32_t m_rotateAngle = 0;
  int32_t penType = 0;
  int32_t penColor = 0;
  int32_t m_thickness = 0;
  int32_t recMod = 0;
  int32_t fontWidth = 32;
  int32_t fontHeight = 32;
  int32_t flagPenUp = 0;
  int32_t pageNum = 0;
  int32_t trailNum = 0;
  int32_t flagSpecial = 0;
  int32_t preNum = TRAIL_DEFAULT_PRENUM;
  int32_t layer = 0;
  int32_t maxX = 0;
  int32_t maxY = 0;
  std::string writeAppName = "name is not set";
  std::string m_userData;
  int32_t m_emrPointAxis = 1;
  int32_t m_mupdfChapter = 0;
  int32_t m_mupdfPosition = 0;
  int32_t m_mupdfOffsetX = 0;
  int32_t m_mupdfOffsetY = 0;
  int32_t m_trailNumInPage = 0;
  int32_t m_trailFather = -1;
  std::vector<int32_t> m_controlNums;
  int32_t m_trailStatus = 0;
  int32_t m_copy = 0;
  cv::Rect m_beforeShiftRect{0, 0, 1, 1};
  int32_t m_beforeShiftAngle = 0;
  cv::Rect m_afterShiftRect{0, 0, 1, 1};
  int32_t m_afterShiftAngle = 0;
  std::string m_linkInfo = "none";
  std::string m_linkImageString = "none";
  std::string m_customString;
  int32_t m_groupNum = 0;
  int32_t m_groupNest = 0;
  int32_t m_trailType = 0;
  int32_t m_drawVersion = 1;
  bool m_groupEnd = false;
  uint8_t m_recognFlag = 0;
  uint64_t m_reserved64 = 0;
  uint32_t m_brushCode = 0;
  std::string m_brushName;
  std::string m_brushText;
  int32_t m_brushCapStyle = 0;
  int32_t m_brushState = 0;
  float m_brushScale[2] = {1.0f, 0.0f};
  float m_brushRatio = 1.0f;
  float m_brushCornerRadius = 0.0f;
  float m_brushFactor = 1.0f;
  float m_brushParamsA[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float m_brushParamsB[4] = {0.0f, 1.0f, 0.7f, 0.2f};
  float m_brushWeight = 1.0f;
};

// A rectangle as log lines write it: "[width x height from (x, y)]".
std::string rectLogText(const cv::Rect& r);

// Stroke kinds by m_trailType (bounds inclusive).
bool isTitleTrail(const TrailContainer& trail);
bool isLinkTrail(const TrailContainer& trail);
bool isTextTrail(const TrailContainer& trail);
bool isTextTrailCannotErased(const TrailContainer& trail);

// ---- Frame conversions -------------------------------------------------------
// lUp0: the page frame, origin upper left, x to SCREEN_WIDTH_1, y to
// SCREEN_HEIGHT_1. rUp0: the display controller's frame, turned by 90 degrees:
// x along the page's y, y from the page's right edge to its left edge.

// (p.y, SCREEN_WIDTH_1 - p.x).
cv::Point cvtPointAxes(const cv::Point& p);
cv::Point cvtPointAxes_lUp0_2_rUp0(const cv::Point& p);
// (p.y, image.height - 1 - p.x).
cv::Point cvtPointAxes_lUp0_2_rUp0(const CIMAGE& image, const cv::Point& p);
// (SCREEN_WIDTH_1 - p.y, p.x).
cv::Point cvtPointAxes_rUp0_2_lUp0(const cv::Point& p);

cv::Rect cvtRectAxes_lUp0_2_rUp0(const cv::Rect& r);
// Within a frame of the image's height instead of the screen width.
cv::Rect cvtRectAxes_lUp0_2_rUp0(const CIMAGE& image, const cv::Rect& r);
cv::Rect cvtRectAxes_rUp0_2_lUp0(const cv::Rect& r);
// The rectangle as cvtRectAxes_lUp0_2_rUp0(image, r); flag kept, coorOrigin 0.
FlagRect cvtWriteDisableAxes_lUp0_2_rUp0(const CIMAGE& image, const FlagRect& f);
cv::Rect cvtWriteDisable2Rect(const FlagRect& f);

// Clamps an upper-right-frame point in place (x to 0..SCREEN_HEIGHT_1,
// y to 0..SCREEN_WIDTH_1) and returns it.
cv::Point normalPoint0upRight(cv::Point& p);
// p1 (upper left) and p2 (lower right) of a page rectangle grown by margin
// become the four clamped corners p1..p4 in the upper-right frame.
void cvtRectangleAxes(cv::Point& p1, cv::Point& p2, cv::Point& p3, cv::Point& p4, int margin);

// ---- Growing and scaling rectangles ----------------------------------------
// x and y are clamped at 0; width and height always grow by the full margin.
cv::Rect biggerRect(const cv::Rect& r, int margin);
cv::Rect biggerRect(const cv::Rect& r, int marginX, int marginY);
cv::Rect biggerRectNotSafe(const cv::Rect& r, int margin);
// Every field times (or divided by) the factor, truncated toward zero.
cv::Rect RectXfactor(const cv::Rect& r, double factor);
// r unchanged for the factors 1 and 0.
cv::Rect RectDivfactor(const cv::Rect& r, double factor);

// ---- Render-rectangle conversions (1-bit render, byte and anti-aliased images)
cv::Rect bitRenderRect2PixRenderRect(const cv::Rect& r);
cv::Rect bitRenderRect2PixAntiRect(const cv::Rect& r);
cv::Rect pixRenderRect2PixAntiRect(const cv::Rect& r);
cv::Rect pixAntiRect2PixRenderRect(const cv::Rect& r);

// ---- Points ------------------------------------------------------------------
// Rounded to the nearest integers, halves away from zero.
std::vector<cv::Point> cvtPoint2f2Int(const std::vector<cv::Point2f>& points);
std::vector<std::vector<cv::Point>> cvContours2f2Int(const std::vector<std::vector<cv::Point2f>>& contours);
// The same contours with float points.
std::vector<std::vector<cv::Point2f>> changeContourPointsType(const std::vector<std::vector<cv::Point>>& contours);
// Rotated rectangle of the ellipse fitted to the points; fewer than five
// points give an empty rectangle and a log line.
cv::RotatedRect getEllipseRotatedRect(const std::vector<cv::Point2f>& points);
cv::RotatedRect getEllipseRotatedRect(const std::vector<cv::Point>& points);

// The first area holding (x, y) (edges included) decides: writable when its
// flag is above 0. True when no area holds the point.
bool checkPointWritable(const std::vector<FlagRect>& areas, int x, int y);
bool checkPointWritable(const cv::Point& point, const std::vector<FlagRect>& areas);

// ---- Angles and circles --------------------------------------------------------
// Direction from (x1, y1) to (x2, y2) in radians, 0 to 2 pi, y growing
// downwards; computed in single precision. Equal points give pi / 2.
float radianof2points(const float& x1, const float& y1, const float& x2, const float& y2);
// The same direction in degrees.
float angleof2points(const float& x1, const float& y1, const float& x2, const float& y2);
// The two ends of the diameter of the circle (cx, cy, r) at `angle` radians:
// centre minus and plus (r cos angle, r sin angle), each rounded half away
// from zero.
std::vector<cv::Point> getCirclePoint(int cx, int cy, float r, float angle);

// ---- Stroke numbering (under the stroke-numbering mutex) ----------------------
// Held by the numbering functions for the whole scan of a collection.
extern std::mutex g_trailNumMutex;

// 1 + the largest m_trailNumInPage (negative numbers count as 0). The number
// is not reserved. 0 when the largest is the int limit: no number is free
// above it (stored numbers are outside input).
int genUniqueTrailNumInThisPage(const std::vector<TrailContainer>& trails);
// Null pointers are skipped.
int genUniqueTrailNumInThisPage(const std::vector<TrailContainer*>& trails);
int genUniqueTrailNumInThisPage(const std::list<TrailContainer>& trails);
// Over first..last, last included; a last of trails.end() scans to the end.
int genUniqueTrailNumInThisPage(const std::list<TrailContainer>& trails,
                                std::list<TrailContainer>::const_iterator first,
                                std::list<TrailContainer>::const_iterator last);
// The largest m_trailNumInPage (0 for none or all negative), logged.
int getMaxTrailNumInPage(const std::vector<TrailContainer>& trails);
