// Clean screen (one layer of the open page emptied in a single undoable step)
// and bracket deletion (the strokes of a recognised bracket gesture
// discarded and the main layer redrawn without them).
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "tools/ulog.h"

namespace {

// The control stroke of a clean screen carries 600 and so falls in this range; a layer left with
// nothing live but such steps therefore counts as already empty.
bool isEraserStep(const TrailContainer& trail) { return trail.m_copy >= 600 && trail.m_copy <= 604; }

// Matches by prefix: the first 18 characters must be the literal, and whatever follows is ignored.
// Status must be exactly 0, so a gesture already set to -99 is passed over and a repeated call
// finds the next older one.
bool isBracketGesture(const TrailContainer& trail) {
  return trail.m_trailStatus == 0 && trail.rrd.predictName.compare(0, 18, "bracketSignal_page") == 0;
}

// The clean-screen control stroke of a layer, without its control numbers
// and number in page.
TrailContainer cleanScreenStroke(int page, int layer, int rotation) {
  TrailContainer stroke;
  // Points, pressures, angles and draw flags run in parallel, so each gets one entry for the
  // single dummy point.
  stroke.m_points = {cv::Point(0, 0)};
  stroke.pressures = {0};
  stroke.angles = {kelvoPoint{0, 0}};
  stroke.flagDraw = {true};
  stroke.penType = 0;
  stroke.penColor = 255;
  stroke.m_thickness = 0;
  stroke.pageNum = page;
  stroke.trailNum = -3;
  stroke.flagSpecial = 0;
  stroke.preNum = -3;
  stroke.layer = layer;
  stroke.maxX = get_real_maxx_by_rotation(MACHINETYPE, rotation);
  stroke.maxY = get_real_maxy_by_rotation(MACHINETYPE, rotation);
  stroke.m_copy = 600;
  return stroke;
}

// Discards the gesture's strokes by the rule of the form and the count.
void applyBracketRule(std::vector<TrailContainer>& trails, int count, bool formOne) {
  // Reachable with a count of 0; without it, back() would be undefined and size() - 1 would wrap
  // round.
  if (trails.empty()) return;
  if (count == 1) {
    if (formOne) {
      // Form one takes the last stroke as it is, without looking at its name or status.
      trails.back().m_trailStatus = -99;
      return;
    }
    // The decrement sits in the condition so that the unsigned index can reach 0: three strokes
    // are visited as 2, 1, 0.
    for (size_t i = trails.size(); i-- > 0;) {
      if (isBracketGesture(trails[i])) {
        trails[i].m_trailStatus = -99;
        return;
      }
    }
    return;
  }
  // Any count other than 1 discards a pair: the newest gesture and the stroke before it, whatever
  // that stroke is. With five strokes and a match at 3, strokes 3 and 2 go. The loop ends at 1
  // because index 0 has no predecessor.
  for (size_t i = trails.size() - 1; i >= 1; --i) {
    if (isBracketGesture(trails[i])) {
      trails[i].m_trailStatus = -99;
      trails[i - 1].m_trailStatus = -99;
      return;
    }
  }
}

// Both checks precede the marking, so a false result leaves strokes and image untouched. True
// means the redraw was issued, even if no gesture matched.
bool bracketProcess(std::vector<TrailContainer>& trails, CIMAGE* image, int count, bool formOne) {
  // The sign is tested first because a negative count cast to size_t would become huge.
  if (count > 0 && trails.size() < static_cast<size_t>(count)) {
    LOG(ERROR) << "trail size error";
    return false;
  }
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "redraw_cimage nullptr";
    return false;
  }
  applyBracketRule(trails, count, formOne);
  redrawTrails(image, trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  LOG(INFO) << (formOne ? "delete_mark_bracket_process_1 end" : "delete_mark_bracket_process_2 end");
  return true;
}

}  // namespace

// Returns 0 when the layer was emptied, 1 when it held nothing to erase and -1 on failure. Every
// early return comes before the first change to the page.
int qv_trail_operate::clean_screen(QvCommon* common, std::string path, std::string journalPath, int pageNum,
                                   std::string layerName) {
  if (common == nullptr) return -1;
  int layer = -1;
  CIMAGE* image = common->determine_cimage_and_seq(layer, layerName);
  if (layer < 0) {
    LOG(ERROR) << "layer_name error";
    return -1;
  }
  if (image == nullptr) image = common->determine_cimage(layerName, MACHINETYPE, common->ROTATION_TYPE);
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "layer_name error";
    return -1;
  }
  TrailContainer control = cleanScreenStroke(pageNum, layer, common->ROTATION_TYPE);
  std::vector<TrailContainer>& trails = common->PAGETRAILS;
  // The list size stands for "nothing found" until a live stroke that is no eraser step turns up.
  size_t first = trails.size();
  for (size_t i = 0; i < trails.size(); ++i) {
    if (trails[i].layer == layer && trails[i].m_trailStatus >= 0 && !isEraserStep(trails[i])) {
      first = i;
      break;
    }
  }
  if (first == trails.size()) {
    LOG(INFO) << "no trail erased";
    return 1;
  }
  // Indexes are gathered here and applied later, since numbering and saving can still fail.
  std::vector<size_t> cleared;
  bool shadows = false;
  for (size_t i = first; i < trails.size(); ++i) {
    // Eraser steps are not exempt here: for a live 600, a stroke, a 601 and a stroke, the first
    // 600 stays and the other three are cleared.
    if (trails[i].layer != layer || trails[i].m_trailStatus < 0) continue;
    cleared.push_back(i);
    control.m_controlNums.push_back(trails[i].m_trailNumInPage);
    shadows = shadows || is_titletrail(trails[i]) || is_linktrail(trails[i]);
  }
  if (!next_trailnuminpage(trails, control.m_trailNumInPage)) {
    LOG(ERROR) << "clean screen refused";
    return -1;
  }

  // The journal first: when it cannot be written the page stays as it was,
  // so that memory and journal never disagree.
  if (!save_trails_to_tmpfile(common, path, pageNum, {control}, journalPath)) {
    LOG(ERROR) << "saveTrailData failed";
    return -1;
  }
  // The indexes still hold because nothing is appended to the list before the control stroke
  // below.
  for (size_t i : cleared) trails[i].m_trailStatus = -6;
  // A new step: undone steps and the redo images that went with them can no
  // longer be redone.
  common->clean_restore_list();
  // Must precede the fill, while the image still shows the strokes.
  common->add_refund_list(image);
  setCimageValue(image, 255);
  add_pagetrails(common, {control});
  if (layerName == "MAINLAYER" && shadows) {
    QvfileChange().clean_screen_titles_and_linkos(common, path, pageNum);
    common->UNSAVED_STEPS += 1;
  }
  return 0;
}

bool qv_trail_operate::delete_mark_bracket_process_1(QvCommon* common, int count) {
  if (common == nullptr) return false;
  return bracketProcess(common->PAGETRAILS, common->MAINLAYERCIMAGE, count, true);
}

// Differs from form one just for a count of 1, where it searches back for a named gesture instead
// of taking the last stroke.
bool qv_trail_operate::delete_mark_bracket_process_2(QvCommon* common, int count) {
  if (common == nullptr) return false;
  return bracketProcess(common->PAGETRAILS, common->MAINLAYERCIMAGE, count, false);
}

// Works on the caller's own strokes and image; the -99 marks are left in that vector.
bool qv_trail_operate::delete_mark_bracket_process_1(std::vector<TrailContainer>& trails, CIMAGE* image, int count) {
  return bracketProcess(trails, image, count, true);
}

bool qv_trail_operate::delete_mark_bracket_process_2(std::vector<TrailContainer>& trails, CIMAGE* image, int count) {
  return bracketProcess(trails, image, count, false);
}
