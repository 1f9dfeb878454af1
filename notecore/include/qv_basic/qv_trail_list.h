// Operations on a page's stroke list: in-page numbering, the cleaning passes
// run before a page is written, five-star records and process codes, redraw
// sizes and the common digitiser range.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "basestruct.h"

struct CIMAGE;
#include "qv_basic/qv_base_definitions.h"

// One more than the largest in-page number (removed strokes included); 1
// for an empty vector. A page whose largest number is the int limit gives
// the limit itself, a number that is taken: new strokes are numbered
// through next_trailnuminpage, which refuses there.
int get_max_trailnuminpage(const std::vector<TrailContainer>& trails);
// One more than the largest of 0 and the in-page numbers; the limit as above.
int get_max_trailnuminpage(const std::list<TrailContainer>& trails);

// The largest in-page number of the strokes (removed ones included); false,
// `largest` untouched, for no strokes.
bool largest_trailnuminpage(const std::vector<TrailContainer>& trails, int& largest);

// The number stroke intake gives the next stroke of a page, the first of
// `count` strokes numbered one after the other: one more than the largest
// in-page number (removed strokes included, numbers below 0 counted as 0),
// so 1 for an empty page. Stored numbers are outside input: when the
// numbers would pass the int limit, it logs the refusal and returns false
// with `next` untouched, and the caller adds none of the strokes.
bool next_trailnuminpage(const std::vector<TrailContainer>& trails, int& next, size_t count = 1);
// The same test for a step that numbers its strokes later: whether `count`
// new strokes still get numbers (the refusal logged as above).
bool has_free_trailnuminpage(const std::vector<TrailContainer>& trails, size_t count);

// Applies the first live white stroke (pen type neither 3 nor 4) as an erase
// line to the strokes before it back to the nearest stroke of a smaller
// group nest, then drops it; the strokes after it are renumbered from one
// past the largest number before them. False, nothing changed, without one
// or when those numbers would pass the int limit.
bool line_eraser_process(std::vector<TrailContainer>& trails);
// The same over a linked list: pieces are numbered from trailNum on (it ends
// at the last number given); the strokes after the eraser keep their numbers.
bool line_eraser_process_list(std::list<TrailContainer>& trails, int& trailNum);

// Records in the control stroke's m_controlNums the strokes of layer 0 that
// lie inside the page rectangle (x, y, width, height) by 95 % of their
// outline; selected receives copies of them, others the strokes considered
// and not taken, and the selected strokes of trails get m_trailStatus 1.
void generate_trail_controlnums_by_rect(int x, int y, int width, int height, int maxX, int maxY,
                                        TrailContainer& control, std::vector<TrailContainer>& trails,
                                        std::vector<TrailContainer>& selected, std::vector<TrailContainer>& others,
                                        int rotation, const std::string& machineName);

// One five-star mark as the page module stores it.
struct FivestarInfo {
  cv::Point points[5];
  int flag = 0;
};

// Copies the stroke's first five points (false, points untouched, for fewer);
// sets the flag in both cases.
bool set_fivestar_info(FivestarInfo& info, TrailContainer& trail, int flag);
// Appends a record for every live five-star stroke of the main layer.
void get_fivestars_info(std::vector<TrailContainer>& trails, std::vector<FivestarInfo>& infos);

// Drops removed strokes, control records and erasers that no longer erase
// anything; true when a stroke was dropped.
bool delete_trails(std::vector<TrailContainer>& trails, bool enable);
// Drops white strokes that erase nothing below them in their layer or group,
// and renumbers what is left from 0.
void defrag_trails(std::vector<TrailContainer>& trails, bool enable);

// The body rectangle (at least 180 x 180) and the real rectangle (outline
// grown by the move margin) of a selection, as a move of it computes them;
// (0, 0, 0, 0) when the move cannot start.
cv::Rect get_shift_trails_rect(std::vector<TrailContainer>& trails, CIMAGE* image);
cv::Rect get_shift_trails_real_rect(std::vector<TrailContainer>& trails, CIMAGE* image);

// Process code that the Java side receives for a stroke.
int get_file_trail_processmod(TrailContainer& trail);

void change_trails_redrawwidth_redrawheight_renderflag_filterflag(std::vector<TrailContainer>& trails, int width,
                                                                  int height, bool renderFlag, bool filterFlag);

// Rescales the sample points of every stroke with a range to the range of the
// first stroke that has one.
void adapt_trails_maxXY(std::vector<TrailContainer>& trails);
// Re-bases raw upper-right-frame points of every stroke; the arguments are
// those of the stroke library's changeRawRightUpZeroTrailContainerAxisOrigin.
void change_rawrup0_trails_axisorigin(std::vector<TrailContainer>& trails, int clockwiseRotateDegrees,
                                      int screenWidth, int screenHeight, int totalWidth, int totalHeight,
                                      int originX, int originY, int debug);
// The stroke's points on an image of the given size; with dropOutside, points
// at or past the right or bottom edge are left out.
std::vector<cv::Point> mapping_trail_points_to_cimagesize(TrailContainer& trail, CIMAGESIZE size, bool dropOutside);
