/*
 * Refits text boxes stored in trails to their rectangles before an export, and collects box
 * rectangles as text. The refit parses a trail's shadow info and box, fits the font, then writes
 * both back into m_linkInfo.
 */
#include "qv_basic/qv_textbox_export.h"

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_textbox_geometry.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_javacaller/qv_javacaller.h"

void recalculate_textboxtrail_for_export(std::vector<TrailContainer>& trails) {
  for (TrailContainer& trail : trails) {
    if (!is_textboxtrail(trail)) continue;
    SHADOW_INFO shadow;
    // Keeps the thread attached for every measurement of this box.
    QvjavaCaller caller;
    parse_trail_shadowinfo(trail, shadow);
    TextboxInfo box;
    parse_trail_textboxinfo(trail, box);
    const cv::Rect rect = shadow.rect;
    box.font_size = shadow.font_size;
    box.line_height = shadow.line_height;
    // The rectangle's width is the measuring width; only its height can make a size too large.
    adjust_fontsize_to_fit_rect(box, rect, static_cast<float>(rect.width), 1, 9999999, 1);
    box.text_anti_alias = 0;
    shadow.show_text = serialize_textboxinfo(box);
    shadow.rect = rect;
    shadow.rect_ori = rect;
    shadow.font_size = box.font_size;
    shadow.line_height = box.line_height;
    trail.m_linkInfo = serialize_shadowinfo(shadow);
    trail.m_renderFlag = 1;
  }
}

void get_textbox_rects_from_trails(std::vector<TrailContainer>& trails, std::string& rects, bool& has_textbox) {
  rects.clear();
  has_textbox = false;
  for (TrailContainer& trail : trails) {
    if (!is_textboxtrail(trail) || trail.m_trailStatus < 0) continue;
    has_textbox = true;
    TextboxInfo box;
    // A box that does not parse still sets has_textbox, so rects can be empty while the flag is
    // true.
    if (parse_trail_textboxinfo(trail, box)) rects += rect_to_string(box.text_rect) + "|";
  }
}
