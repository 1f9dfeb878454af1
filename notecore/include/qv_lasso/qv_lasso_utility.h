// Transforms of selected strokes (page-size adaptation, resize, rotation,
// flip) and the small predicates and page-image factories that the lasso
// operations, the sticker natives, the title and link writers and the
// exports share. Stateless: each function works on what it is given, except
// adapt_rect_to_rotation, which reads the note context's selection fields.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "tools/moveoperation.h"

class QvCommon;

// Moves the strokes from the source page to the target page (the image
// record takes the target page size, its pixels stay the caller's), then
// resizes them into `rect` (when it has a size), turns them by `angle`
// degrees and mirrors them by the Java flip value (1 left-right, 2
// top-bottom, 3 both; any other value none). Titles, links and text boxes
// can be neither turned nor mirrored, pictures can be mirrored only. False,
// with the list as the steps before left it, when a step fails or a shadow
// stroke ends up below its minimum size.
bool resize_lasso_trails(std::vector<TrailContainer>& trails, CIMAGE image, cv::Rect rect, int angle,
                         int sourceRotation, int targetRotation, const std::string& machineName, int flip);
// Re-bases the strokes onto the target page when the two codes are of other
// page sizes; the record receives the target page's width and height. False
// for a code outside the eight rotation codes.
bool adapt_trails_to_cimagesize(int sourceRotation, int targetRotation, int machineType,
                                std::vector<TrailContainer>& trails, CIMAGE& image);
// The rectangle's position with the context's screen offset taken off and
// kept within reach of the selection's page; only x and y of `out` change.
bool adapt_rect_to_rotation(QvCommon* common, cv::Rect rect, cv::Rect& out);
// A title, link, picture or text box among the strokes.
bool is_unsupport_rotate(const std::vector<TrailContainer>& trails);
// A title, link or text box among the strokes.
bool is_unsupport_flip(const std::vector<TrailContainer>& trails);
// A text box or a text link among the strokes.
bool lasso_contains_text_trails(const std::vector<TrailContainer>& trails);
// A white one-byte page image of the rotation code's size; null for an
// unknown code or a failed creation. The caller frees it (free_cimage).
CIMAGE* create_cimage_with_rotation_and_machine(const std::string& machineName, int rotation);
// Whether the rectangle lies inside the screen rectangle of the rotation
// code (an empty rectangle always does).
bool is_rect_within_screen_area_by_rotation(cv::Rect rect, int rotation);
// Mirrors the stored and shown images of every picture stroke and its angle.
void flip_bitmap_trails_in_container(std::vector<TrailContainer>& trails, FlipType type);
// Mirrors a PNG byte string in place; "none", empty and undecodable strings
// are left alone.
void flip_pngstring(std::string& png, FlipType type);
// Marks every picture stroke -99, so that exports and emptiness tests skip it.
void ignore_bitmaptrail(std::vector<TrailContainer>& trails);
