// Points and rectangles between the page frame (origin upper left, page
// pixels) and the digitiser frame (origin upper right, x down the page, y
// leftwards), with and without scaling to a digitiser range; growing, scaling
// and the text form of rectangles.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "basestruct.h"

struct CIMAGE;
struct MeasureText;

// Without scaling, for a page W pixels wide.
cv::Point cvt_point_lup0_to_rup0(cv::Point p, int W);
cv::Point cvt_point_rup0_to_lup0(cv::Point p, int W);
cv::Rect cvt_rect_lup0_to_rup0(cv::Rect r, int W);

// With scaling between the page of (rotation, machine name) and a maxX by
// maxY digitiser range; results rounded, halves away from zero.
cv::Point get_rup0point_by_lup0point(cv::Point p, int maxX, int maxY, int rotation, std::string machineName);
cv::Point get_lup0point_by_rup0point(cv::Point p, int maxX, int maxY, int rotation, std::string machineName);
cv::Rect get_rup0rect_by_lup0rect(cv::Rect r, int maxX, int maxY, int rotation, std::string machineName);

// Bounding rectangle of the stroke's sample points on the page; (0, 0, 0, 0)
// without points.
cv::Rect get_points_rect(TrailContainer& trail, int rotation, std::string machineName);
void change_trails_from_rup0_to_lup0(std::vector<TrailContainer>& trails, bool direction);
// The first stroke range with both maxX and maxY set, into the record's width
// and height; unchanged when there is none.
void get_trails_maxxy(CIMAGE& record, std::vector<TrailContainer>& trails);

cv::Rect mapping_rect(cv::Rect r, double fx, double fy);
cv::Point mapping_point(cv::Point p, double fx, double fy);
cv::Rect resize_rect(cv::Rect r, float f);
cv::Rect resize_rect_from_center(cv::Rect r, float f);
void resize_rect_by_leftpoint_with_min(cv::Rect& r, int minWidth, int minHeight);
// Leaves a measure strictly larger than the minima: a side at or below its
// minimum becomes the minimum plus one.
void resize_measuretext_with_min(MeasureText& m, int minWidth, int minHeight);
// Grown by margin on every side, not clamped.
cv::Rect qv_bigger_rect(cv::Rect r, int margin);
// Grows sides shorter than minSide symmetrically, keeping their parity.
cv::Rect qv_adapt_rect(cv::Rect r, int minSide);
bool is_rects_approx_equal(const cv::Rect& a, const cv::Rect& b, int tolerance);

// "x,y,width,height".
std::string rect_to_string(const cv::Rect& r);
// The first four comma-separated numbers; a text with fewer than four
// pieces, or a piece that does not begin with a number, gives (0, 0, 0, 0).
cv::Rect string_to_rect(const std::string& text);
// The same test: true, and `rect` set, only for a text whose first four
// comma-separated pieces each begin with a number.
bool parse_rect_text(const std::string& text, cv::Rect& rect);
// Reads a decimal int as the stored texts write it: leading blanks and a sign
// allowed, trailing characters ignored. False when the text does not begin
// with a number or the number does not fit.
bool parse_leading_int(const std::string& text, int& value);

// Removes points with x >= maxX or y >= maxY, keeping the order.
void remove_outbound_points(std::vector<cv::Point>& points, int maxX, int maxY);
