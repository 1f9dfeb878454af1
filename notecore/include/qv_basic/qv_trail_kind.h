// What a stroke is (ink, title, link, picture, text box, geometry shape,
// five-star mark, control record), from its kind code, pen, colour and
// recognition name; the conversions the loaders apply to older strokes; and
// listing and selecting strokes by their in-page numbers.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "basestruct.h"

// Kind codes (m_trailType), inclusive ranges.
constexpr int TRAIL_TYPE_TITLE_MIN = 1000000;
constexpr int TRAIL_TYPE_TITLE_MAX = 1255255;
constexpr int TRAIL_TYPE_BITMAP = 2000000;
constexpr int TRAIL_TYPE_TEXTBOX_MIN = 5000000;
constexpr int TRAIL_TYPE_TEXTBOX_MAX = 5002000;
constexpr int TRAIL_TYPE_TEXTBOX_PLAIN = 5000000;
constexpr int TRAIL_TYPE_TEXTBOX_QUOTE_DIGEST = 5000001;
constexpr int TRAIL_TYPE_TEXTBOX_CREATE_DIGEST = 5000002;
constexpr int TRAIL_TYPE_LINK_MIN = 20000000;
constexpr int TRAIL_TYPE_LINK_MAX = 36000000;
constexpr int TRAIL_TYPE_LASSO_LINK_MAX = 23004006;
constexpr int TRAIL_TYPE_TODO_LINK_MIN = 30000000;
constexpr int TRAIL_TYPE_TODO_LINK_MAX = 33004006;

bool is_titletrail(const TrailContainer& trail);
bool is_titletrail(int type);
bool is_linktrail(const TrailContainer& trail);
bool is_linktype(int type);
bool is_bitmaptrail(const TrailContainer& trail);
bool is_bitmaptrail(int type);
bool is_textboxtrail(const TrailContainer& trail);
bool is_textboxtrail(int type);
bool is_plain_textbox(const TrailContainer& trail);
bool is_quote_digest_textbox(const TrailContainer& trail);
bool is_create_digest_textbox(const TrailContainer& trail);
bool is_png_linktrail(const TrailContainer& trail);
bool is_png_linktrail(int type);
bool is_text_linktrail(const TrailContainer& trail);
bool is_text_linktrail(int type);
bool is_todo_linktrail(const TrailContainer& trail);
bool is_todo_linktrail(int type);
// The stroke form takes the whole range 20000000..23004006; the code form
// only the four lasso link codes.
bool is_lasso_linktrail(const TrailContainer& trail);
bool is_lasso_linktrail(int type);
// Title, picture, link or text box.
bool is_shadowtrail(int type);
bool is_shadowtrail(const TrailContainer& trail, bool title, bool link, bool bitmap, bool textbox);
// Pictures and picture links keep their rectangle's orientation.
bool is_no_change_rectori_trail(int type);

bool is_geometrytrail(const TrailContainer& trail);
bool is_geometry_straightline(const TrailContainer& trail);
bool is_geometry_curveline(const TrailContainer& trail);
bool is_geometry_circle(const TrailContainer& trail);
bool is_geometry_ellipse(const TrailContainer& trail);
bool is_geometry_polygon(const TrailContainer& trail);
bool is_fivestar_trail(const TrailContainer& trail);

// Ink that counts as handwriting.
bool is_write_trail(const TrailContainer& trail);
// Whether the stroke goes to handwriting recognition.
bool is_need_recognize_trail(const TrailContainer& trail);

// Drawing generations: 1 and 400 plain, 3 and 4 anti-aliased.
bool is_origin_trail_version(int version);
bool is_antialiasing_trail_version(int version);
// True when no stroke has a plain generation (also for an empty list).
bool is_trails_all_anti_aliasing_drawversion(const std::vector<TrailContainer>& trails);

// Recognition class of a pen type 0..15; -1 for any other value.
int get_recogn_trail_type(const int& penType);
// The current value of a title style code.
int convert_title_style(int code);

TrailContainer& convert_trail_pencolor(TrailContainer& trail);
TrailContainer& convert_markpen_pencolor(TrailContainer& trail);
TrailContainer& convert_markpen_thickness(TrailContainer& trail);
TrailContainer& convert_pencolor_255_to_254(TrailContainer& trail);
// Switches every stroke between the plain and anti-aliased generations
// (marker thickness halved or doubled with it) and marks it for re-render.
void reset_trails_drawversion(std::vector<TrailContainer>& trails, bool toAntiAliased);

// "3,5,7," from in-page numbers 3, 5 and 7; empty for no strokes.
std::string get_trails_trailnuminpage(const std::vector<TrailContainer>& trails);
std::string get_trail_controlnums(const TrailContainer& trail);
// Copies, in list order, of the strokes named by the control stroke.
std::vector<TrailContainer> get_trails_by_controlnums(const std::vector<TrailContainer>& trails,
                                                      TrailContainer control);
// Moves strokes traced out of a picture to the end of `destination` as page
// strokes numbered from two above its largest in-page number; empties
// `source`. False, both untouched, when the numbers would pass the int limit.
bool png_trails_list_to_vector(std::list<TrailContainer>& source, std::vector<TrailContainer>& destination,
                               int colour, int maxX, int maxY);
