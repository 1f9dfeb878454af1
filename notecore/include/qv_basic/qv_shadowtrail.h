// Shadow strokes (titles, links, pictures, text boxes) between the stored
// page form (the page's orientation at the file's machine type) and the shown
// form (the note context's rotation at the running device's machine type):
// readers of single shadow attributes, the minimum-size test, conversions of
// rectangles and stroke lists by the ratio of the page widths (and into a
// trimming rectangle), scaling of the shadow attributes, and the generated
// five-star mark of the oldest format.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"

// ---- Attribute readers -----------------------------------------------------------

// Field 4 (rect) and 5 (rect_ori); (0, 0, 0, 0) with a warning for a stroke
// that is no shadow stroke, without one for an unset field.
cv::Rect parse_shadowtrail_rect(TrailContainer& trail);
cv::Rect parse_shadowtrail_rectori(TrailContainer& trail);
// link_type; -1 for a stroke that is no shadow stroke.
int parse_shadowtrail_trailtype(TrailContainer& trail);
float parse_shadowtrail_fontsize(TrailContainer& trail);
std::string parse_shadowtrail_showtext(TrailContainer& trail);
// The comma pieces of a text link's m_customString; empty otherwise.
std::vector<std::string> parse_trail_customstring(TrailContainer& trail);

// Whether a title or link is smaller than the minimum frame side (21, or 28
// on split pages; scaled on "T7") in width or height.
bool is_shadowtrail_less_than_minsize(TrailContainer& trail, int rotation, std::string machineName);

// ---- Rectangles ------------------------------------------------------------------------

bool is_trimming(cv::Rect rect);
// Scaled by width of page b / width of page a (single precision, rounded
// halves away from zero); unchanged for equal widths.
cv::Rect convert_to_rotation_rect(cv::Rect rect, int rotationA, int rotationB, std::string nameA,
                                  std::string nameB);
// The same, then by trimming.width / width of page a when trimming is set.
cv::Rect convert_to_standard_rect(cv::Rect rect, int rotationA, int rotationB, std::string nameA,
                                  std::string nameB, cv::Rect trimming);
// The stored rectangle of a shadow stroke, shown on page b: unscaled, except
// that a text link's frame is rebuilt around its text measured at the scaled
// font size (through Java).
cv::Rect convert_shadowrect_to_rotation_rect(TrailContainer trail, int rotationA, int rotationB, std::string nameA,
                                             std::string nameB);
// The shown rectangle of a shadow stroke stored on page a.
cv::Rect convert_shadowrect_to_standard_rect(TrailContainer trail, int rotationA, int rotationB,
                                             std::string nameA, std::string nameB, cv::Rect trimming);

// Size of a text link's frame around its text measured at textWidth x
// textHeight: the text (1.5 times as high), a gap and the link icon, the
// icon scaled by `fontScale` (the font size over the base size 36 of the
// machine type) up to 1, and 4/3 of it on a split-screen rotation above 1;
// each side more than the minimum frame side. `fullIconAtOne` takes the
// full-size icon already at a scale of exactly 1 (the lasso refit of a link
// whose target stays).
cv::Size text_link_frame_size(int textWidth, int textHeight, double fontScale, int rotation, int machineType,
                              bool fullIconAtOne = false);

// ---- Stroke lists --------------------------------------------------------------------------

// Points, outlines and shadow attributes scaled from page a to page b, and
// the redraw size set to page b; nothing for equal widths.
void convert_to_rotation_trails(std::vector<TrailContainer>& trails, int rotationA, int rotationB,
                                std::string nameA, std::string nameB);
// From the shown page a to the stored page b, then into the trimming
// rectangle when one is set.
void convert_to_standard_trails(std::vector<TrailContainer>& trails, int rotationA, int rotationB,
                                std::string nameA, std::string nameB, cv::Rect trimming);

// Scales the SHADOW_INFO of every title, link, picture and text box by
// `factor` (new page width over old); text boxes with an outline have their
// font fitted to it through Java. A factor of exactly 1 changes nothing.
void resize_trails_shadow(std::vector<TrailContainer>& trails, CIMAGESIZE size, int machineType, double factor);

// A five-star mark inside `rect` (page pixels of a 1404 x 1872 page), in
// digitiser units of maxX by maxY, numbered after the list's strokes.
TrailContainer generate_fivestar_trail(int pageNum, int layer, cv::Rect rect, std::vector<TrailContainer>& trails,
                                       int maxX, int maxY, int drawVersion);

// ---- Stroke outlines ---------------------------------------------------------------------

// Draws the stroke once into `image` through the stroke renderer and keeps
// its outline contours, hierarchy and recognised rectangle in the stroke.
// Shadow strokes are drawn as link frames (pictures, text links and text
// boxes as the matching link kind) and keep their own kind. A geometry stroke
// sticking out of the image is drawn shifted to the origin and its outline
// moved back into its own coordinates. Uses the shared drawing context
// G_DRAW_PARA under REDRAW_MUTEX, which this form takes itself.
void generate_trail_contours(CIMAGE* image, TrailContainer& trail, bool flag, cv::Rect* clip, int drawVersion,
                             cv::Point offset);
// The same for callers that already hold REDRAW_MUTEX (the page drawers).
void generate_trail_contours_locked(CIMAGE* image, TrailContainer& trail, bool flag, cv::Rect* clip,
                                    int drawVersion, cv::Point offset);
// Outline of the stroke on a white scratch image of width x height, made and
// freed here; the stroke's draw version, no clip, no offset. The locked form
// is for callers that hold REDRAW_MUTEX.
void generate_trail_contours_on_page(TrailContainer& trail, int width, int height);
void generate_trail_contours_on_page_locked(TrailContainer& trail, int width, int height);
