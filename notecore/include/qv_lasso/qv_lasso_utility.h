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
#include "qv_lasso/qv_lasso_operation.h"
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

// ---- Renumbering of copied strokes and control strokes.
// An ink-less control stroke (pen type 4) that marks one step for undo and
// redo: its number, step code, page, layer and the numbers it concerns.
TrailContainer generate_control_trail(int trailNumInPage, int copy, int pageNum, const std::string& layer,
                                      const std::vector<int32_t>& controlNums);
// For a title, link, picture or text box: every control number found in
// `oldNums` becomes the matching entry of `newNums`, the others are dropped;
// the stroke is rendered again. Other strokes are left alone.
void generate_shadowtrail_controlnums(TrailContainer& trail, std::vector<int32_t> oldNums,
                                      std::vector<int32_t> newNums);
// Numbers the strokes from `counter` on (the counter advances), renumbers the
// references of their shadow strokes over the whole list and gives the
// control stroke the new numbers. The caller takes the counter from
// next_trailnuminpage for as many strokes, so that none passes the int limit.
void generate_new_selection_trails(std::vector<TrailContainer>& trails, TrailContainer& control, int& counter);
// Copies of the selected strokes numbered after the open page's last stroke,
// with page, layer, copy code and status set; each shadow stroke keeps the
// references to the strokes numbered before it and itself. The new numbers
// are appended to `newNums`; the control stroke gets `controlCopy`, the
// whole of `newNums` and the number after the last one given. The selected
// strokes keep the changes. A page without those numbers left below the int
// limit changes nothing and gives no copies: the steps check for the room
// (next_trailnuminpage) before they change anything.
std::vector<TrailContainer> generate_new_lasso_trails(QvCommon* common, std::vector<TrailContainer>& selected,
                                                      TrailContainer& control, int pageNum, int layer,
                                                      std::vector<int32_t>& newNums, int copy, int status,
                                                      int controlCopy);

// ---- Shadow strokes (titles, links, pictures, text boxes) of lasso steps.
// Appends the stroke to PAGETRAILS; a shadow stroke is refitted first and,
// for the moving codes (1, 5, 7, 10 to 13), its old title or link module
// replaced, for the pasting codes (2, 3, 6, 9, 25) a new one added; a text
// box sets `changed`. `changed` is set by every module write.
bool lasso_operate_with_shadow(CIMAGE* image, TrailContainer& trail, int operation, const std::string& path,
                               int pageNum, QvCommon* common, ModiShadow& shadow, bool& changed);
// Refits a shadow stroke to its outline and the requested style or target;
// `before` and `after` receive the stroke as it was and as it became.
bool generate_shadow_process_trail(QvCommon* common, CIMAGE* image, TrailContainer& trail, TrailContainer& before,
                                   TrailContainer& after, ModiShadow& shadow);
// Refits a shadow stroke whose points were changed.
bool resize_shadowtrail(QvCommon* common, TrailContainer& trail);
// Style of a picture link from its image: 24000000 none dark, 24000002 all,
// 24000003 some; 0 for other strokes or a failed decoding.
int get_pnglink_style(TrailContainer& trail);
