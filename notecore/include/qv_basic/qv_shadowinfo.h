// Attributes of shadow strokes (titles, links, pictures, text boxes), kept in
// the stroke's m_linkInfo as a comma list of base64 fields, and the text-box
// attributes kept as a comma list inside one of those fields. The formats are
// documented in docs/stroke-record.md.
#pragma once

#include <opencv2/core.hpp>

#include <string>

#include "basestruct.h"
#include "qv_basic/qv_drawing.h"

// The 19 attributes, in the order of the text form.
struct SHADOW_INFO {
  int32_t link_type = 0;
  int32_t link_inout = 0;
  // Kind code the shadow stroke's m_trailType is set from.
  int32_t style = 0;
  std::string link_timestamp = "none";
  cv::Rect rect{0, 0, 0, 0};
  cv::Rect rect_ori{0, 0, 0, 0};
  std::string file_path = "none";
  std::string file_id = "none";
  std::string page_id = "none";
  int32_t obj_page = 0;
  // Font size of text links and text boxes; a picture's rotation angle.
  float font_size = 0.0f;
  std::string font_path = "none";
  // A picture's source image as PNG bytes.
  std::string full_text = "none";
  // A text box's attribute list; a picture's shown image as PNG bytes.
  std::string show_text = "none";
  int32_t line_height = 0;
  int32_t anti = 1;
  int32_t bold = 1;
  int32_t italic = 0;
  std::string digest_text = "none";
};

constexpr int SHADOW_INFO_FIELDS = 19;
constexpr int TEXTBOX_INFO_LIST_FIELDS = 18;

struct TextboxInfo {
  TextboxInfo();
  ~TextboxInfo();

  float font_size;
  std::string font_path;
  std::string full_text;
  std::string digest_text;
  int32_t text_type;
  int32_t text_color;
  int32_t text_typeface;
  float letter_spacing;
  float line_spacing_extra;
  float line_spacing_multiplier;
  int32_t text_align;
  int32_t text_anti_alias;
  int32_t text_bold;
  int32_t text_shadow_layer;
  int32_t text_vertical;
  int32_t text_italics;
  int32_t text_frame_width_type;
  int32_t text_frame_width;
  int32_t text_frame_style;
  int32_t text_frame_stroke_color;
  int32_t text_frame_fill_color;
  cv::Rect text_rect;
  int32_t line_height;
  int32_t layer;
  int32_t text_editable;
};

// The text form: every member's text, base64-coded, followed by ",".
std::string serialize_shadowinfo(SHADOW_INFO& info);
// Fills the record from m_linkInfo; true for "none" (record unchanged) and
// for at most 19 fields, false for more. A numeric field that is not a
// number leaves its member unchanged.
bool parse_trail_shadowinfo(TrailContainer& trail, SHADOW_INFO& info);
// Field `index` of m_linkInfo decoded; empty for "none" or a missing field.
std::string decode_trail_shadowinfo_field(TrailContainer& trail, unsigned long index);

// False for a stroke that is not a text box (record untouched) or an
// attribute list of 19 or more fields.
bool parse_trail_textboxinfo(TrailContainer& trail, TextboxInfo& info);
std::string serialize_textboxinfo(TextboxInfo& info);

// The picture of a picture stroke; empty for other strokes.
BitmapInfo parse_shadow_bitmapinfo(TrailContainer& trail);
// The same without the source image, for drawing.
BitmapInfo parse_shadow_bitmapinfo_for_draw(TrailContainer& trail);
