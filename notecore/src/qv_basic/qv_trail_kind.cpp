#include "qv_basic/qv_trail_kind.h"

#include <set>
#include <string>

#include "qv_basic/qv_trail_list.h"
#include "tools/pagerange.h"

namespace {

bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

bool is_titletrail(int type) { return inRange(type, TRAIL_TYPE_TITLE_MIN, TRAIL_TYPE_TITLE_MAX); }
bool is_titletrail(const TrailContainer& trail) { return is_titletrail(trail.m_trailType); }
bool is_linktype(int type) { return inRange(type, TRAIL_TYPE_LINK_MIN, TRAIL_TYPE_LINK_MAX); }
bool is_linktrail(const TrailContainer& trail) { return is_linktype(trail.m_trailType); }
bool is_bitmaptrail(int type) { return type == TRAIL_TYPE_BITMAP; }
bool is_bitmaptrail(const TrailContainer& trail) { return is_bitmaptrail(trail.m_trailType); }
bool is_textboxtrail(int type) { return inRange(type, TRAIL_TYPE_TEXTBOX_MIN, TRAIL_TYPE_TEXTBOX_MAX); }
bool is_textboxtrail(const TrailContainer& trail) { return is_textboxtrail(trail.m_trailType); }
bool is_plain_textbox(const TrailContainer& trail) { return trail.m_trailType == TRAIL_TYPE_TEXTBOX_PLAIN; }
bool is_quote_digest_textbox(const TrailContainer& trail) {
  return trail.m_trailType == TRAIL_TYPE_TEXTBOX_QUOTE_DIGEST;
}
bool is_create_digest_textbox(const TrailContainer& trail) {
  return trail.m_trailType == TRAIL_TYPE_TEXTBOX_CREATE_DIGEST;
}

// Picture links are 24000000..24000003 and text links 25000000..25000003:
// the codes whose unsigned quarter is 6000000 or 6250000.
bool is_png_linktrail(int type) { return static_cast<unsigned>(type) / 4u == 6000000u; }
bool is_png_linktrail(const TrailContainer& trail) { return is_png_linktrail(trail.m_trailType); }
bool is_text_linktrail(int type) { return static_cast<unsigned>(type) / 4u == 6250000u; }
bool is_text_linktrail(const TrailContainer& trail) { return is_text_linktrail(trail.m_trailType); }
bool is_todo_linktrail(int type) { return inRange(type, TRAIL_TYPE_TODO_LINK_MIN, TRAIL_TYPE_TODO_LINK_MAX); }
bool is_todo_linktrail(const TrailContainer& trail) { return is_todo_linktrail(trail.m_trailType); }

bool is_lasso_linktrail(const TrailContainer& trail) {
  return inRange(trail.m_trailType, TRAIL_TYPE_LINK_MIN, TRAIL_TYPE_LASSO_LINK_MAX);
}
bool is_lasso_linktrail(int type) {
  return type == 20000000 || type == 21000000 || type == 22000000 || type == 23004006;
}

bool is_shadowtrail(int type) {
  return is_titletrail(type) || is_bitmaptrail(type) || is_linktype(type) || is_textboxtrail(type);
}
bool is_shadowtrail(const TrailContainer& trail, bool title, bool link, bool bitmap, bool textbox) {
  const int type = trail.m_trailType;
  return (title && is_titletrail(type)) || (link && is_linktype(type)) || (bitmap && is_bitmaptrail(type)) ||
         (textbox && is_textboxtrail(type));
}
bool is_no_change_rectori_trail(int type) { return is_bitmaptrail(type) || is_png_linktrail(type); }

bool is_geometry_straightline(const TrailContainer& trail) { return trail.rrd.predictName == "straightLine"; }
bool is_geometry_curveline(const TrailContainer& trail) { return trail.rrd.predictName == "curveLine"; }
bool is_geometry_circle(const TrailContainer& trail) { return trail.rrd.predictName == "GEO_circle"; }
bool is_geometry_ellipse(const TrailContainer& trail) { return trail.rrd.predictName == "GEO_ellipse"; }
bool is_geometry_polygon(const TrailContainer& trail) { return trail.rrd.predictName == "GEO_polygon"; }
bool is_geometrytrail(const TrailContainer& trail) {
  static const std::set<std::string> names = {"straightLine", "curveLine",   "GEO_circle",
                                              "GEO_ellipse",  "GEO_polygon", "curvePolygon"};
  return names.count(trail.rrd.predictName) != 0;
}
bool is_fivestar_trail(const TrailContainer& trail) { return trail.rrd.predictName == "fiveStarsSignal"; }

bool is_write_trail(const TrailContainer& trail) {
  switch (trail.penType) {
    case 0:
    case 5:
    case 10:
    case 11:
    case 13:
    case 14:
    case 15:
      return true;
    case 1:
    case 16:
      return trail.penColor != 255;
    default:
      return false;
  }
}

bool is_need_recognize_trail(const TrailContainer& trail) {
  static const std::set<int> skippedPens = {4, 5, 11, 13};
  static const std::set<int> skippedOperations = {600, 604};
  static const std::set<int> operationsWithTargets = {601, 602, 603};
  if (skippedPens.count(trail.penType)) return false;
  if (trail.m_points.empty() || trail.m_trailStatus < 0) return false;
  if (skippedOperations.count(trail.m_copy)) return false;
  if (operationsWithTargets.count(trail.m_copy) && trail.m_controlNums.empty()) return false;
  const int type = trail.m_trailType;
  if (is_text_linktrail(type) || is_textboxtrail(type) || is_bitmaptrail(type) || is_titletrail(type) ||
      is_linktype(type)) {
    return false;
  }
  return !is_geometrytrail(trail);
}

bool is_origin_trail_version(int version) { return version == 1 || version == 400; }
bool is_antialiasing_trail_version(int version) { return version == 3 || version == 4; }
bool is_trails_all_anti_aliasing_drawversion(const std::vector<TrailContainer>& trails) {
  for (const auto& t : trails) {
    if (is_origin_trail_version(t.m_drawVersion)) return false;
  }
  return true;
}

int get_recogn_trail_type(const int& penType) {
  static const int classes[16] = {0, 3, 0, 0, 0, 2, 2, 2, 1, 1, 1, 1, 1, 4, 4, 4};
  if (penType < 0 || penType > 15) return -1;
  return classes[penType];
}

int convert_title_style(int code) {
  if (code == 1048254) return 1157254;
  if (code == 1080000) return 1201000;
  return code;
}

TrailContainer& convert_trail_pencolor(TrailContainer& trail) {
  switch (trail.penColor) {
    case 48: trail.penColor = 157; break;
    case 49: trail.penColor = 158; break;
    case 80: trail.penColor = 201; break;
    case 81: trail.penColor = 202; break;
    default: break;
  }
  return trail;
}

TrailContainer& convert_markpen_pencolor(TrailContainer& trail) {
  if (trail.penType != 5 && trail.penType != 11) return trail;
  switch (trail.penColor) {
    case 0: trail.penColor = 1; break;
    case 48: trail.penColor = 49; break;
    case 80: trail.penColor = 81; break;
    default: break;
  }
  return trail;
}

TrailContainer& convert_markpen_thickness(TrailContainer& trail) {
  if (trail.penType == 11 && is_origin_trail_version(trail.m_drawVersion)) trail.m_thickness /= 2;
  return trail;
}

TrailContainer& convert_pencolor_255_to_254(TrailContainer& trail) {
  if (trail.penColor == 255) trail.penColor = 254;
  return trail;
}

void reset_trails_drawversion(std::vector<TrailContainer>& trails, bool toAntiAliased) {
  for (auto& t : trails) {
    const bool marker = t.penType == 5 || t.penType == 11;
    if (!toAntiAliased && is_antialiasing_trail_version(t.m_drawVersion)) {
      if (marker) t.m_thickness /= 2;
      t.m_drawVersion = t.m_drawVersion == 3 ? 1 : 400;
    } else if (toAntiAliased && is_origin_trail_version(t.m_drawVersion)) {
      // A stored thickness: doubled in 64 bits and held to the int range.
      if (marker) t.m_thickness = int32Trunc(2.0 * t.m_thickness);
      t.m_drawVersion = t.m_drawVersion == 1 ? 3 : 4;
    }
    t.m_renderFlag = 1;
  }
}

std::string get_trails_trailnuminpage(const std::vector<TrailContainer>& trails) {
  std::string text;
  for (const auto& t : trails) text += std::to_string(t.m_trailNumInPage) + ",";
  return text;
}

std::string get_trail_controlnums(const TrailContainer& trail) {
  std::string text;
  for (int n : trail.m_controlNums) text += std::to_string(n) + ",";
  return text;
}

std::vector<TrailContainer> get_trails_by_controlnums(const std::vector<TrailContainer>& trails,
                                                      TrailContainer control) {
  const std::set<int> wanted(control.m_controlNums.begin(), control.m_controlNums.end());
  std::vector<TrailContainer> chosen;
  for (const auto& t : trails) {
    if (wanted.count(t.m_trailNumInPage)) chosen.push_back(t);
  }
  return chosen;
}

bool png_trails_list_to_vector(std::list<TrailContainer>& source, std::vector<TrailContainer>& destination,
                               int colour, int maxX, int maxY) {
  if (source.empty()) return true;
  // One number is skipped: the first stroke takes the second free one.
  int n = 0;
  if (!next_trailnuminpage(destination, n, source.size() + 1)) return false;
  ++n;
  destination.reserve(destination.size() + source.size());
  for (auto& t : source) {
    t.m_trailNumInPage = n++;
    t.pageNum = 1;
    t.layer = 0;
    t.maxX = maxX;
    t.maxY = maxY;
    t.m_renderFlag = 0;
    t.penColor = colour;
    if (t.rrd.predictName == "fiveStarsSignal") t.rrd.predictName = "others";
    destination.push_back(std::move(t));
  }
  source.clear();
  return true;
}
