/*
 * Packs the attributes of a shadow stroke into the comma-separated text of m_linkInfo and reads
 * them back. Each attribute becomes one base64 piece known only by its position, so
 * serialize_shadowinfo and the switch in parse_trail_shadowinfo must keep the same order. Text
 * boxes and pictures reuse the record: a text box keeps a second, plain comma list inside
 * show_text, and a picture keeps its images in full_text and show_text and its angle in font_size.
 * An empty string travels as "none", and an m_linkInfo that is "none" as a whole means there is no
 * record.
 */
#include "qv_basic/qv_shadowinfo.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <vector>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "tools/ulog.h"

namespace {

// "%f" with a decimal point whatever the process locale.
std::string fixedText(float v) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << std::fixed << std::setprecision(6) << v;
  return s.str();
}

// A leading decimal number (as strtof reads it in the C locale); false when
// the text does not begin with one.
bool parseFloat(const std::string& text, float& value) {
  std::istringstream s(text);
  s.imbue(std::locale::classic());
  float v = 0.0f;
  s >> v;
  if (s.fail()) return false;
  value = v;
  return true;
}

// Writing and reading undo each other except for one value: a string that really is "none" comes
// back empty.
std::string textOf(const std::string& s) { return s.empty() ? "none" : s; }
std::string stringOf(const std::string& s) { return s == "none" ? std::string() : s; }

// Text without a leading integer leaves the member as it was, so a value set beforehand survives a
// bad piece.
void setInt(const std::string& text, int32_t& member) {
  int v = 0;
  if (parse_leading_int(text, v)) member = v;
}

// The pieces of m_linkInfo; false (after the log line) for 20 or more.
bool shadowFields(const TrailContainer& trail, std::vector<std::string>& pieces) {
  pieces = split_string(trail.m_linkInfo, ",");
  if (pieces.size() > static_cast<size_t>(SHADOW_INFO_FIELDS)) {
    LOG(ERROR) << "wrong linkinfo format";
    return false;
  }
  return true;
}

}  // namespace

// These values remain for list entries that parse_trail_textboxinfo finds missing or unreadable,
// for example a frame width of 3 and a line spacing multiplier of 1.
TextboxInfo::TextboxInfo()
    : font_size(36.0f),
      text_type(0),
      text_color(0),
      text_typeface(0),
      letter_spacing(0.0f),
      line_spacing_extra(0.0f),
      line_spacing_multiplier(1.0f),
      text_align(0),
      text_anti_alias(0),
      text_bold(0),
      text_shadow_layer(0),
      text_vertical(0),
      text_italics(0),
      text_frame_width_type(0),
      text_frame_width(3),
      text_frame_style(1),
      text_frame_stroke_color(0),
      text_frame_fill_color(255),
      text_rect(0, 0, 0, 0),
      line_height(0),
      layer(0),
      text_editable(0) {}

TextboxInfo::~TextboxInfo() = default;

std::string serialize_shadowinfo(SHADOW_INFO& info) {
  // Nineteen texts in the order of the case numbers in parse_trail_shadowinfo; a new attribute
  // needs the same position in both and a larger SHADOW_INFO_FIELDS.
  const std::string texts[SHADOW_INFO_FIELDS] = {
      std::to_string(info.link_type), std::to_string(info.link_inout), std::to_string(info.style),
      textOf(info.link_timestamp),    rect_to_string(info.rect),       rect_to_string(info.rect_ori),
      textOf(info.file_path),         textOf(info.file_id),            textOf(info.page_id),
      std::to_string(info.obj_page),  fixedText(info.font_size),       textOf(info.font_path),
      textOf(info.full_text),         textOf(info.show_text),          std::to_string(info.line_height),
      std::to_string(info.anti),      std::to_string(info.bold),       std::to_string(info.italic),
      textOf(info.digest_text)};
  base64 codec;
  std::string out;
  // The base64 alphabet has no comma, so commas inside a text or a rectangle cannot be taken for
  // separators. The last piece is followed by a comma too.
  for (const auto& t : texts) out += codec.encode(t) + ",";
  return out;
}

// Overwrites only what the pieces hold: a shorter record leaves the later attributes at the
// caller's values. "none" counts as success with info untouched, while too many pieces give false
// before anything is written.
bool parse_trail_shadowinfo(TrailContainer& trail, SHADOW_INFO& info) {
  if (trail.m_linkInfo == "none") {
    LOG(WARNING) << "m_linkinfo is none";
    return true;
  }
  std::vector<std::string> pieces;
  if (!shadowFields(trail, pieces)) return false;
  base64 codec;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string text = codec.decode(pieces[i]);
    switch (i) {
      case 0: setInt(text, info.link_type); break;
      case 1: setInt(text, info.link_inout); break;
      case 2: setInt(text, info.style); break;
      case 3: info.link_timestamp = stringOf(text); break;
      case 4: parse_rect_text(text, info.rect); break;
      case 5: parse_rect_text(text, info.rect_ori); break;
      case 6: info.file_path = stringOf(text); break;
      case 7: info.file_id = stringOf(text); break;
      case 8: info.page_id = stringOf(text); break;
      case 9:
        // "none" sets an explicit 0, so an object page already in info does not survive.
        if (text == "none") {
          info.obj_page = 0;
        } else {
          setInt(text, info.obj_page);
        }
        break;
      case 10: {
        float size = 0.0f;
        // The fraction is cut off, not rounded: a stored 28.8 reads as 28.
        if (parseFloat(text, size)) info.font_size = std::trunc(size);
        break;
      }
      case 11: info.font_path = stringOf(text); break;
      case 12: info.full_text = stringOf(text); break;
      case 13: info.show_text = stringOf(text); break;
      case 14: setInt(text, info.line_height); break;
      case 15: setInt(text, info.anti); break;
      case 16: setInt(text, info.bold); break;
      case 17: setInt(text, info.italic); break;
      case 18: info.digest_text = stringOf(text); break;
      default: break;
    }
  }
  return true;
}

// Decodes a single piece without filling a SHADOW_INFO. The text comes back raw, so an empty
// attribute yields "none" here, while a missing piece yields an empty string.
std::string decode_trail_shadowinfo_field(TrailContainer& trail, unsigned long index) {
  if (trail.m_linkInfo == "none") return std::string();
  const std::vector<std::string> pieces = split_string(trail.m_linkInfo, ",");
  if (index >= pieces.size()) return std::string();
  base64 codec;
  return codec.decode(pieces[index]);
}

bool parse_trail_textboxinfo(TrailContainer& trail, TextboxInfo& info) {
  if (!is_textboxtrail(trail)) return false;
  SHADOW_INFO shadow;
  // Attributes the record does not supply are copied below with the value a new SHADOW_INFO has.
  parse_trail_shadowinfo(trail, shadow);
  info.font_size = shadow.font_size;
  info.font_path = shadow.font_path;
  info.full_text = shadow.full_text;
  info.text_rect = shadow.rect;
  info.line_height = shadow.line_height;
  info.digest_text = shadow.digest_text;

  const std::vector<std::string> pieces = split_string(shadow.show_text, ",");
  // The attributes above are already in info at this point, so a false from here leaves it partly
  // filled.
  if (pieces.size() > static_cast<size_t>(TEXTBOX_INFO_LIST_FIELDS)) {
    LOG(ERROR) << "wrong SHOWTEXT format";
    return false;
  }
  // The position in the list picks the member. The null entries 3 to 5 are the floats, reached as
  // floats[i - 3]: piece 4 goes to line_spacing_extra. The order must match serialize_textboxinfo.
  int32_t* const ints[TEXTBOX_INFO_LIST_FIELDS] = {
      &info.text_type,     &info.text_color,           &info.text_typeface,    nullptr,
      nullptr,             nullptr,                    &info.text_align,       &info.text_anti_alias,
      &info.text_bold,     &info.text_shadow_layer,    &info.text_vertical,    &info.text_italics,
      &info.text_frame_width_type, &info.text_frame_width, &info.text_frame_style, &info.text_frame_stroke_color,
      &info.text_frame_fill_color, &info.text_editable};
  float* const floats[3] = {&info.letter_spacing, &info.line_spacing_extra, &info.line_spacing_multiplier};
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (ints[i]) {
      setInt(pieces[i], *ints[i]);
    } else {
      parseFloat(pieces[i], *floats[i - 3]);
    }
  }
  info.layer = trail.layer;
  return true;
}

// Yields only the comma list of 18 numbers that belongs in show_text; font, full text, rectangle
// and digest live in the surrounding SHADOW_INFO.
std::string serialize_textboxinfo(TextboxInfo& info) {
  std::string out;
  for (int32_t v : {info.text_type, info.text_color, info.text_typeface}) out += std::to_string(v) + ",";
  for (float v : {info.letter_spacing, info.line_spacing_extra, info.line_spacing_multiplier}) {
    out += fixedText(v) + ",";
  }
  for (int32_t v : {info.text_align, info.text_anti_alias, info.text_bold, info.text_shadow_layer, info.text_vertical,
                    info.text_italics, info.text_frame_width_type, info.text_frame_width, info.text_frame_style,
                    info.text_frame_stroke_color, info.text_frame_fill_color, info.text_editable}) {
    out += std::to_string(v) + ",";
  }
  return out;
}

BitmapInfo parse_shadow_bitmapinfo(TrailContainer& trail) {
  BitmapInfo info;
  if (!is_bitmaptrail(trail)) {
    LOG(WARNING) << "not bitmap trail,return empty";
    return info;
  }
  SHADOW_INFO shadow;
  parse_trail_shadowinfo(trail, shadow);
  info.origin_bitmap = shadow.full_text;
  info.resize_bitmap = shadow.show_text;
  info.rect = shadow.rect;
  // The angle travels in the font size slot, whose fraction parse_trail_shadowinfo drops: 12.5
  // arrives as 12.
  info.angle = shadow.font_size;
  return info;
}

// Decodes pieces 4, 10 and 13 alone, so the original picture in piece 12 is neither decoded nor
// returned. The angle keeps its fraction on this path.
BitmapInfo parse_shadow_bitmapinfo_for_draw(TrailContainer& trail) {
  BitmapInfo info;
  if (!is_bitmaptrail(trail)) {
    LOG(WARNING) << "not bitmap trail,return empty";
    return info;
  }
  if (trail.m_linkInfo == "none") {
    LOG(WARNING) << "m_linkinfo is none";
    return info;
  }
  std::vector<std::string> pieces;
  if (!shadowFields(trail, pieces)) return info;
  base64 codec;
  // A record that is too short gives an empty text here, and the checks below then keep what a new
  // BitmapInfo holds.
  auto field = [&](size_t i) { return i < pieces.size() ? codec.decode(pieces[i]) : std::string(); };
  const std::string rect = field(4);
  if (!rect.empty()) parse_rect_text(rect, info.rect);
  const std::string angle = field(10);
  if (!angle.empty()) parseFloat(angle, info.angle);
  std::string shown = field(13);
  if (!shown.empty() && shown != "none") info.resize_bitmap = std::move(shown);
  return info;
}
