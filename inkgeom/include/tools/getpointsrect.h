// Stroke geometry and editing: bounding rectangles, outer contours and
// contour scaling, closed-curve fills and the fill tool, splitting outlines
// into strokes, lasso and box selection. Bounding rectangles are inclusive:
// width = max x - min x + 1, height = max y - min y + 1.
#pragma once

#include <omp.h>
#include <opencv2/core.hpp>

#include <list>
#include <vector>

#include "basestruct.h"

struct CIMAGE;

// (0, 0, 0, 0) for an empty list.
cv::Rect getPointsRect(const std::vector<cv::Point>& points);
// Also writes the extremes; an empty list leaves them untouched.
cv::Rect getPointsRect(const std::vector<cv::Point>& points, int& minX, int& minY, int& maxX, int& maxY);
cv::Rect2f getPointsRect(const std::vector<cv::Point2f>& points);
cv::Rect2f getPointsRect(const std::vector<cv::Point2f>& points, float& minX, float& minY, float& maxX,
                         float& maxY);

// Over every point of m_contoursSrc, fields truncated to int; (0, 0, 0, 0)
// without contour points.
cv::Rect getContourRect(const TrailContainer& trail);
cv::Rect getContourRect(const std::vector<std::vector<cv::Point>>& contours);
// Over the contours of the strokes that are drawn ink: strokes with penType 3
// or 4, penColor 255 or a negative m_trailStatus are left out.
cv::Rect getContoursRect(const std::vector<TrailContainer>& trails);

// Writes the extremes of the points (untouched for an empty list) and sets the
// rectangle and its centre as key point in rrd; predictName stays.
void getRRDPoistion(const std::vector<cv::Point>& points, int& minX, int& minY, int& maxX, int& maxY,
                    RecogResultData& rrd);

// ---- Outer contours and contour scaling --------------------------------------

// For every point (x, y) the four points (x - d, y), (x + d, y), (x, y - d),
// (x, y + d); the point itself is not included.
std::vector<cv::Point> genAroundPoints(std::vector<cv::Point>& points, int distance);
// The convex hull (clockwise) of the points; empty, with a log line, for no points.
std::vector<cv::Point> getPointsOuterContoursPoints(const std::vector<cv::Point>& points);
// The hull of the strokes' drawn points grown by `distance`, closed, starting
// right after its longest edge so that the closing segment is that edge.
std::vector<cv::Point> getTrailsOuterContoursPoints(const std::vector<TrailContainer>& trails, int distance);
// Moves or scales the outline contours, rectangles and write-disable areas
// of the strokes from rectSrc to rectDst. Sample points are not touched.
void resizeTrailsContours(std::vector<TrailContainer>& trails, const cv::Rect& rectSrc, const cv::Rect& rectDst);
// Scales outlines, rectangles, write-disable areas and redraw sizes by k
// (k >= 0.1).
void resizeTrailsContours(std::vector<TrailContainer>& trails, double k);

// ---- Closed-curve fill and area erase ------------------------------------------
// Work images are one byte per pixel (depth 1); other depths are refused with
// a log line. The three mask functions each keep one process-wide work mask,
// so none of them may run concurrently with itself.

// Sets every pixel on or inside the closed polygon through the points (every
// enclosed region, also the lobes of a self-crossing outline) to value.
// Points outside the image are dropped. With debug the mask is written before
// and after the fill into the debug image folder.
void setCurveFilledValue(const std::vector<cv::Point>& points, CIMAGE* image, unsigned char value, int unused,
                         bool debug);
// Paints the area enclosed by the stroke's sample points (scaled to the image
// size), grown by 3 pixels, with the stroke's penColor (0 paints 255).
// flagDraw must be as long as m_points. With epaGrays not empty every point
// outlines, otherwise the flagged points inside the image.
void erasaArea(const TrailContainer& trail, CIMAGE* image, int unused = 0);
// The pixels of the same grown area (image gives only the size).
std::vector<cv::Point> getInnerPointsOfClosedCurve(const TrailContainer& trail, CIMAGE* image, const int& unused);
// The fill tool: the 4-connected region of pixels equal (within tolerance) to
// the seed's of an 8-bit one-channel image, dilated by dilateRadius, as a
// fill stroke (penType 13, penColor valueFilled) whose outline encloses it.
// Refusals (bad image or seed, a seed within edgeRadius of another value, an
// area below minArea) give a record with m_trailStatus -1. The image is only
// read. With debug the fill mask goes into the debug image folder.
TrailContainer fillCurveAndGenTrail(cv::Mat& image, const cv::Point& seedPoint, int valueFilled, int tolerance,
                                    int dilateRadius, bool debug, int minArea, int edgeRadius);
// Whether the point lies on the stroke's filled outline, holes respected.
bool judgePointIfInTrail(const cv::Point& point, const TrailContainer& trail);
// Whether the point lies inside the filled area of the contours (the edge
// counts as inside), holes and islands respected. A hierarchy with a link out
// of range or a cycle is refused: false, with a log line.
bool isPointInContourWithHierarchyFloat(const std::vector<std::vector<cv::Point2f>>& contours,
                                        const std::vector<cv::Vec4i>& hierarchy, const cv::Point2f& point);

// ---- Splitting strokes and strokes from images --------------------------------
// The hierarchy (next, previous, first child, parent per contour) lists the
// contours depth first, as contour finding gives them. Each outer contour
// with its direct holes becomes one stroke: a copy of `work` with those
// contours, a two-level hierarchy, its rectangle and m_trailStatus 0;
// m_trailFather names the stroke all pieces came from (source's
// m_trailFather, or its m_trailNumInPage when that is -1). The contours are
// consumed. Sibling links that do not point forward inside the list end the
// sibling chain. `lock` guards the shared writes (output and source).

// Appends the pieces (predictName "others") to output and a pointer to each
// to source.m_linkedTrails.
void SplitContours(TrailContainer& ignored, TrailContainer& source, TrailContainer& work,
                   std::vector<cv::Vec4i> hierarchy, std::vector<std::vector<cv::Point2f>>& contours,
                   omp_lock_t& lock, std::list<TrailContainer>& output);
// Inserts each piece (m_trailNumInPage -12345632) right after the element
// iterators[index] of output; an index outside the iterators is refused.
void SplitContours(std::list<TrailContainer>& output, const std::vector<std::list<TrailContainer>::iterator>& iterators,
                   int index, TrailContainer& ignored, TrailContainer& source, TrailContainer& work,
                   std::vector<cv::Vec4i> hierarchy, std::vector<std::vector<cv::Point2f>>& contours,
                   omp_lock_t& lock);
// Traces the non-zero pixels of an 8-bit one-channel image into strokes, one
// per outer contour with its holes, in the order of the top-level contours.
void image2trails(cv::Mat& image, std::list<TrailContainer>& output, int unused);

// ---- Lasso and box selection ------------------------------------------------------
// The selection stroke (at least 3 sample points) receives the
// m_trailNumInPage of every selected stroke in m_controlNums.

// The lasso: copies of the strokes of the lasso's layer whose outline lies in
// the filled lasso by at least `percent` (above 0.99 taken as 0.95) of its
// points; titles, links, five-star marks, straight lines and geometry shapes
// need one point. Points beyond a page edge that the lasso nearly touches
// count as inside. Strokes tested but not selected are appended to
// tContainerNotIn. Selection marks (m_trailStatus 1) of the list are cleared
// first; with markStatus the selected strokes get the mark. The work image
// is made at the lasso record's page size: one with a side longer than any
// page image's (kLongestPageSide of tools/pagerange.h) makes no image and
// selects nothing, with a log line, and leaves the list as it was.
std::vector<TrailContainer> findTrailsContourInBox(std::vector<TrailContainer>& trailsContainer,
                                                   TrailContainer& tContainer, const double& percent,
                                                   std::vector<TrailContainer>& tContainerNotIn, bool unusedFlag,
                                                   int unusedValue, bool debug, bool markStatus);
// Widens the selection by the image-size bands beyond each image edge it
// comes within 8 pixels of; band receives those bands.
void updateSelectRect(const CIMAGE* image, cv::Rect& selection, cv::Rect& band);
// Area selection on thinned sample points against the painted area (grown by
// 3 pixels) in a display-controller-size image. A percent below 0.01 selects
// on any point inside; outsideCounts makes points beyond the image count as
// inside. layer -1 tests every layer.
std::vector<TrailContainer> findTrailContainerInBox(std::vector<TrailContainer>& trailsContainer,
                                                    TrailContainer& tContainer, const double& percent,
                                                    std::vector<TrailContainer>& tContainerNotIn, int layer,
                                                    bool outsideCounts, int sampleStep);
// The same test, recording only the selected numbers and stopping each
// stroke as soon as its outcome is known.
void findTrailInEraseAreaFast(std::vector<TrailContainer>& trailsContainer, TrailContainer& tContainer,
                              const double& percent, int layer, bool outsideCounts, int sampleStep);

// ---- Stroke erasers --------------------------------------------------------------
// An erase line is a stroke of penColor 255 that carries its outline. The
// strokes of its layer under it are cut: a touched stroke stays with
// m_trailStatus -4 and the surviving parts follow it as new strokes (each
// outer outline with its holes), numbered from one past the largest number;
// the erase line's m_controlNums receives -(number) of every touched stroke,
// then the numbers of the pieces, and every piece carries the erase line's
// number in eraseLineTrailNum. Strokes of colour 255, pen type 4, another
// layer or a negative status are never touched; five-star marks are never
// cut but marked -4 whole. A pen-type-3 erase line deletes the strokes the
// box selection takes (status -1) instead. The work runs on at most three
// OpenMP threads (count clamped to 1..3); results do not depend on the count.
// The work images are kept between calls per eraser kind, remade on a size
// change and freed by releaseEraseTrailBigImageFindByBit; erasers of one kind
// do not run at the same time (each kind holds its own mutex for a call).
// The erase line's page size comes from its record: one with a side longer
// than any page image's (kLongestPageSide of tools/pagerange.h) makes no
// image and erases nothing, with a log line. A stroke numbered INT_MIN, whose
// negation the list cannot hold, is left as it was.

// Vector form: trails end with a copy of the erase line (same
// m_trailNumInPage), which receives its m_controlNums. Titles, links,
// pictures and text that cannot be erased are skipped. m_drawVersion 3 of the
// erase line picks the packed-bit images, any other the byte images. Indexes
// of erased five-star marks in the rebuilt vector are appended to
// fiveStarIndexes. unused is not touched. Always true.
bool eraseTrail(TrailContainer& eraseLine, std::vector<TrailContainer>& trails, std::vector<int>& fiveStarIndexes,
                std::vector<TrailContainer>& unused, int threadNum);
// The two image kinds; false when the call was refused (empty vector, an
// erase line neither white nor pen type 3, a page size longer than any
// page's, no mask, and for the packed form an erase line that draws nothing).
bool eraseTrailByte(TrailContainer& eraseLine, std::vector<TrailContainer>& trails, std::vector<int>& fiveStarIndexes,
                    std::vector<TrailContainer>& unused, int threadNum);
bool eraseTrailBit(TrailContainer& eraseLine, std::vector<TrailContainer>& trails, std::vector<int>& fiveStarIndexes,
                   std::vector<TrailContainer>& unused, int threadNum);
// List form over first..last inclusive (last is the erase line's own
// element, the erase line argument itself): pieces are inserted right after
// their stroke and numbered from counter + 1 on (counter ends at the last
// number given). No kind is skipped; grid lines are refused (true, nothing
// changed), page sizes longer than any page's too (false). The two vectors
// are not touched.
bool eraseTrail(TrailContainer& eraseLine, std::list<TrailContainer>& trails, int& counter,
                std::list<TrailContainer>::iterator first, std::list<TrailContainer>::iterator last,
                std::vector<int>& unusedIndexes, std::vector<TrailContainer>& unusedTrails, int threadNum);
// Frees every kept eraser work image (waits for a running erase).
void releaseEraseTrailBigImageFindByBit();
// Returns the argument; nothing reads a stop flag.
bool setAppIsOnStop(bool stop);
// b = a AND b over equal-sized one-byte matrices; whether a byte of b
// changed. Unequal sizes or an empty a: false with a log line.
bool bitWiseAnd(const cv::Mat& a, cv::Mat& b);

// ---- Rubber, partial rubber and grid-line erase -------------------------------------
// Whole strokes are marked, nothing is split. A candidate is a stroke of the
// eraser's layer with a status of 0 or more (a selection mark 1 is cleared),
// pen type neither 3 nor 4, colour not 255, whose rectangle overlaps the
// eraser's area (widened beyond the page edges it nearly touches). It is hit
// when its outline passes over an area pixel (254 in the work image), or when
// the eraser's reference point lies in its filled outline (holes respected).
// The percentage only matters to the grid-line erase; above 0.99 it is
// logged and taken as 0.95. The bool and int arguments have no effect. A
// rubber or area eraser whose page size has a side longer than any page
// image's erases nothing (logged).

// The rubber over a page: work image of the rubber's page size, the rubber
// drawn into it (colour 254, first drawing generation). Erased strokes get
// m_trailStatus -10 and their numbers in the rubber's m_controlNums, which
// is copied into the list's last stroke (the rubber's copy); list indexes of
// erased five-star marks go to indexes. Titles, links, pictures and text that
// cannot be erased are skipped.
void rubberEraseTrailsAndSetTrailStatus(std::vector<TrailContainer>& trails, TrailContainer& rubber,
                                        std::vector<int>& indexes, const double& percent, bool unusedFlag,
                                        int unusedValue, bool debug);
// One part of a live eraser path, drawn into the caller's one-byte image,
// which keeps the earlier parts; erased strokes (status -10) are appended to
// erased as copies. No kind is skipped.
void partRubberEraseTrailsAndSetTrailStatus(CIMAGE* image, std::vector<TrailContainer>& trails, TrailContainer& rubber,
                                            std::vector<TrailContainer>& erased, const double& percent,
                                            bool unusedFlag, int unusedValue, bool debug);
// The area eraser: the closed curve through its samples is filled (254); a
// candidate is erased (status -1) when at least `percent` of its walked
// outline positions lie inside, or when it contains the curve's first point;
// a five-star mark with one position inside is erased and its list index
// appended to indexes. m_gridHitPoint of a walked stroke keeps its last
// position inside. The eraser's m_controlNums receives the erased numbers
// (copied to the list's last stroke, its copy); with withPath its m_pointsAux
// receives the selection rubber path through the erased strokes.
void gridLineEraseTrailsAndSetTrailStatus(std::vector<TrailContainer>& trails, TrailContainer& eraser,
                                          std::vector<int>& indexes, const double& percent, bool unusedFlag,
                                          int unusedValue, bool debug, bool withPath);

// ---- Selection rubber path -------------------------------------------------------------
// One polyline through an eraser's filled area (254 on 0 in an 8-bit image)
// that passes over one pixel of every erased stroke, row by row downwards
// and along the area's outline between stretches.
using TrailIterators = std::vector<std::vector<TrailContainer>::iterator>;

// One seed pixel (set to 255) per erased stroke on its first contour inside
// the area, else its m_gridHitPoint; the seeds in stroke order.
std::vector<cv::Point> setTrail1ContourPointTo255(cv::Mat& image, TrailIterators& erased);
// One downward path from the first seed of row startRow between columns x0
// and x1 - 1, marking what it visits; false when the row holds no seed.
bool getLinePointsInContours(cv::Mat& image, int x0, int x1, int startRow, int lastRow, int& seedCount,
                             std::vector<cv::Point>& path);
// The whole path within area, in the image's coordinates, simplified.
std::vector<cv::Point> generateSelectRubberPoints(cv::Mat& image, cv::Rect area, TrailIterators& erased, bool debug);
// The visit rule of one pixel: a seed (255) becomes 180 and counts; an area
// pixel (254) takes the mark (true unless flag); anything else: false.
bool whiteValueJudgeAndResetValue(unsigned char* row, int index, unsigned char mark, int& count, bool flag);
