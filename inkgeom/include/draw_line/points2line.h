// The stroke renderer's dated drawing generations. The packed-bit generation
// rasterises at four times the destination resolution into the drawing
// context's one-bit images, traces the outline there, keeps it in the stroke
// and maps the bits into the gray destination.
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "draw_line/drawline.h"
#include "draw_line/drawpara.h"

// The renderer entry: titles and links, draw version 1 and versions other
// than 3 and 4 take the first generation; version 3 with a pen type below 12
// the packed-bit one; version 3 with pen types 12 and up, and version 4, the
// brush one. The flag is not read.
void draw_line_with_write_list(DRAW_PARA& para, CIMAGE* destination, TrailContainer& trail,
                               std::vector<FlagRect> writeList, bool unused, int scale, cv::Rect* clip, int drawVersion,
                               cv::Point offset);
// First generation: rasterises into a private 8-bit work image, traces the
// outline and fills it into the destination.
void draw_line_with_write_list_20220325(CIMAGE* destination, TrailContainer& trail, std::vector<FlagRect> writeList,
                                        bool unused, int scale, cv::Rect* clip, int drawVersion, cv::Point offset);
// Its per-sample driver: drawLine between consecutive points.
void draw_on_cimage(CIMAGE& target, CIMAGE& mask, kelvoPoint* scratch, std::vector<cv::Point>& points,
                    const TrailContainer& trail, int scale, const cv::Rect& segmentClip);

// 2022-10 generation: as the first one with a margin of 100, its own work
// images, no offset and no five-star normalisation; titles and links get
// their frame only. mappingFlag is the point mapping's last argument. Not
// chosen by the entry.
void draw_line_with_write_list_20221010(CIMAGE* destination, TrailContainer& trail, std::vector<FlagRect> writeList,
                                        bool unused, int scale, cv::Rect* clip, int mappingFlag);
// One pass: drawLine between the samples straight into the destination, in
// the stroke's own colour; a "shadowRect" stroke hatches its rectangle
// instead. Keeps nothing in the stroke. Not chosen by the entry.
void draw_line_with_sample_points(CIMAGE* destination, TrailContainer& trail, std::vector<FlagRect> writeList,
                                  bool unused, int scale, cv::Rect* clip);
// Draws a batch of strokes through the entry with draw version 3, leaving the
// packed-bit strokes in the context's shared image and mapping it into the
// destination whenever the colour or blend mode changes, and once at the end.
void drawTrails(DRAW_PARA& para, std::vector<TrailContainer>& trails, CIMAGE* destination, cv::Rect* clip);

// Packed-bit generation (draw version 3, pen types below 12). The flag is not
// read; drawVersion only reaches the title and link point mapping.
void draw_line_with_write_list_20230608(DRAW_PARA& para, CIMAGE* destination, TrailContainer& trail,
                                        std::vector<FlagRect> writeList, bool unused, int scale, cv::Rect* clip,
                                        int drawVersion, cv::Point offset);
// Brush generation (draw version 4, and version 3 with pen types 12 and up):
// replays the samples through the context's painter. The flag and the clip
// are not read.
void draw_line_with_write_list_20250528(DRAW_PARA& para, CIMAGE* destination, TrailContainer& trail,
                                        std::vector<FlagRect> writeList, bool unused, int scale, cv::Rect* clip,
                                        int drawVersion, cv::Point offset);
// Per-sample driver of the packed-bit generation: collects the segments' dots
// and stamps every step-th one into target with its circle mask.
void draw_on_cimage4x4bit(DRAW_PARA& para, CIMAGE& target, CIMAGE& mask, kelvoPoint* scratch,
                          std::vector<cv::Point>& points, const TrailContainer& trail, int scale,
                          const cv::Rect& segmentClip);
// 2025-03 generation: the packed-bit generation with draw_on_cimage4x4bit_20250328
// as its driver; a stroke with samples is always rasterised (the stroke's
// use-contours flag is not read). Not chosen by the entry.
void draw_line_with_write_list_20250328(DRAW_PARA& para, CIMAGE* destination, TrailContainer& trail,
                                        std::vector<FlagRect> writeList, bool unused, int scale, cv::Rect* clip,
                                        int drawVersion, cv::Point offset);
// Its driver: lays each segment's points out itself (Bresenham, or quadratic
// curves through the samples' midpoints for "others" strokes of four or more
// samples) into para.segmentLinePoints for collectDrawPoints20250328, then
// stamps as draw_on_cimage4x4bit does (markers step by factor x 5).
void draw_on_cimage4x4bit_20250328(DRAW_PARA& para, CIMAGE& target, CIMAGE& mask, kelvoPoint* scratch,
                                   std::vector<cv::Point>& points, const TrailContainer& trail, int scale,
                                   const cv::Rect& segmentClip);
// The driver's segments in order: for each, linePoints holds the segment's
// pixel points and visit gets the record of its current end (point, pressure,
// index) and the near-the-end value (0 or 1 on the curve path, -1 on the
// straight path, which leaves the context's byte alone). False, with nothing
// visited, when the smoothing gives an even number of points.
using SegmentVisitor = std::function<void(const PointInfo2Draw& current, int nearEnd)>;
bool layOutSegments20250328(const std::vector<cv::Point>& points, const TrailContainer& trail,
                            std::vector<cv::Point>& linePoints, const SegmentVisitor& visit);
// Fills the stored contours into the bit image, records the touched area and,
// with flushNow, maps the context's images into the destination.
void drawBitContoursAndMap2image(DRAW_PARA& para, cv::Mat& bitImage, TrailContainer& trail, cv::Mat& destination,
                                 bool flushNow, int scale, cv::Point offset);
// True for a stroke without samples that has contours and is no title or link.
bool judgeDrawWithContours(const TrailContainer& trail);

// Stamping step of the packed-bit driver for an effective pen type.
int stampStep4x4bit(int effectivePenType, double factorResize, double factorMultiplier);
