// The file side of undo and redo: title and outgoing-link modules dropped or
// put back to match their shadow strokes (matched by rectangle, within 1, in
// the file's page frame), and layer merges un-done or re-done from the
// description their control stroke carries.
#include <string>
#include <vector>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "tools/ulog.h"

namespace {

// What differs between the title and the link forms.
struct ModuleKind {
  const char* name;  // "title" or "link", in the log lines
  // Decides whether a stroke belongs to this kind; a stroke it rejects adds no rectangle to the
  // search for modules to erase.
  bool (*isKind)(const TrailContainer&);
  // The order of this list defines the ordinals: the module at index i is passed to erase as
  // number i + 1.
  std::vector<cv::Rect> (*pageRects)(const std::string&, int);
  // Puts one module back from its stroke; putBack takes any result but 0 as failure.
  int (*restore)(QvCommon*, const std::string&, int, const TrailContainer&, int, int);
  // Takes 1-based ordinals as text, either one such as "3" or a comma list such as "1,3". Any
  // result but 0 counts as failure.
  int (*erase)(QvCommon*, const std::string&, int, const std::string&);
  const char* singleOrdinalLog;
  const char* listOrdinalLog;
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// ModuleKind. One with a capture would not compile here.
const ModuleKind kTitles{
    "title",
    [](const TrailContainer& t) { return is_titletrail(t); },
    [](const std::string& path, int page) { return QvfileLoad().get_page_titles_rect(path, page); },
    [](QvCommon* c, const std::string& path, int page, const TrailContainer& t, int machine, int rotation) {
      return QvfileAdd().restore_title(c, path, page, t, machine, rotation);
    },
    [](QvCommon* c, const std::string& path, int page, const std::string& ordinals) {
      return QvfileChange().erase_titles_by_page(c, path, page, ordinals);
    },
    "delete_seqs:",
    "delete title num:"};

// Listing and erasing both pass 0 as their last argument. Keep the two equal, since ordinals
// counted in the one list are used by the other call.
const ModuleKind kLinks{
    "link",
    [](const TrailContainer& t) { return is_linktrail(t); },
    [](const std::string& path, int page) { return QvfileLoad().get_page_links_rect(path, page, 0); },
    [](QvCommon* c, const std::string& path, int page, const TrailContainer& t, int machine, int rotation) {
      return QvfileAdd().restore_link(c, path, page, t, machine, rotation);
    },
    [](QvCommon* c, const std::string& path, int page, const std::string& ordinals) {
      return QvfileChange().erase_links_by_page(c, path, page, ordinals, 0);
    },
    "delete link num:",
    "delete link num:"};

// The page's frame: its rotation code and the file's machine type.
struct PageFrame {
  // A starting value only: both callers give up when loadFrame fails, so it never reaches the
  // conversion in fileRect.
  int pageRotation = 1000;
  std::string fileMachine;
};

// Reads rotation and machine type from the file, not from the running device, because they are the
// target side of the conversion. On failure the frame is left untouched.
bool loadFrame(const std::string& path, int page, PageFrame& frame) {
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  if (QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, filefeature, pagefeature, page) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return false;
  }
  frame.pageRotation = pagefeature.ORIENTATION;
  frame.fileMachine = filefeature.fetch_machine_type();
  return true;
}

// A stroke's rectangle brought from the device's page to the file's.
cv::Rect fileRect(QvCommon* common, cv::Rect rect, const PageFrame& frame, int machineType, int rotation,
                  const ModuleKind& kind) {
  // The device side is given by rotation and machineType, the file side by frame. The numeric
  // machine type goes through convert_machine_type because the file's is already held as a string.
  const cv::Rect r = convert_to_standard_rect(rect, rotation, frame.pageRotation, convert_machine_type(machineType),
                                              frame.fileMachine, common->TRIMMING_RECT_CV);
  LOG(INFO) << "deletle " << kind.name << " rect:" << "[" << r.width << " x " << r.height << " from (" << r.x << ", "
            << r.y << ")]";
  return r;
}

bool putBack(QvCommon* common, const std::string& path, int page, const TrailContainer& trail, int machineType,
             int rotation, const ModuleKind& kind) {
  if (kind.restore(common, path, page, trail, machineType, rotation) != 0) {
    LOG(ERROR) << "insert " << kind.name << " error";
    return false;
  }
  return true;
}

bool erase(QvCommon* common, const std::string& path, int page, const std::string& ordinals,
           const ModuleKind& kind) {
  if (kind.erase(common, path, page, ordinals) != 0) {
    LOG(ERROR) << "erase_" << kind.name << "s_by_page error";
    return false;
  }
  return true;
}

// Operation 1 restores, any other value erases. Restoring just hands the stroke over, while
// erasing must first find the module's ordinal by comparing rectangles.
bool byTrail(QvCommon* common, const std::string& path, int page, TrailContainer& trail, int operation,
             bool useRectOri, int machineType, int rotation, const ModuleKind& kind) {
  if (common == nullptr) return false;
  if (operation == 1) return putBack(common, path, page, trail, machineType, rotation, kind);
  const std::vector<cv::Rect> rects = kind.pageRects(path, page);
  PageFrame frame;
  if (!loadFrame(path, page, frame)) return false;
  // Stays all zero when the stroke has a negative status or is of the other kind. A caller that
  // also marks the stroke as removed must therefore call this first and change the status
  // afterwards.
  cv::Rect rect(0, 0, 0, 0);
  if (trail.m_trailStatus >= 0 && kind.isKind(trail)) {
    rect = fileRect(common, useRectOri ? parse_shadowtrail_rectori(trail) : parse_shadowtrail_rect(trail), frame,
                    machineType, rotation, kind);
  }
  // 0 means no match, as real ordinals start at 1. If the third rectangle is the first to match, i
  // is 2 and the ordinal 3. Erase is called in either case.
  int ordinal = 0;
  for (size_t i = 0; i < rects.size(); ++i) {
    if (is_rects_approx_equal(rects[i], rect, 1)) {
      ordinal = static_cast<int>(i) + 1;
      break;
    }
  }
  LOG(INFO) << kind.singleOrdinalLog << ordinal;
  return erase(common, path, page, std::to_string(ordinal), kind);
}

bool byTrails(QvCommon* common, const std::string& path, int page, std::vector<TrailContainer>& trails,
              int operation, int machineType, int rotation, const ModuleKind& kind) {
  if (common == nullptr) return false;
  if (operation == 1) {
    // The first failure ends the loop, and modules restored before it are not taken back here.
    for (const TrailContainer& trail : trails) {
      if (!putBack(common, path, page, trail, machineType, rotation, kind)) return false;
    }
    return true;
  }
  PageFrame frame;
  if (!loadFrame(path, page, frame)) return false;
  const std::vector<cv::Rect> rects = kind.pageRects(path, page);
  std::vector<cv::Rect> kept;
  for (TrailContainer& trail : trails) {
    // Unlike byTrail, this does not look at the status, so a stroke already marked with a negative
    // one still names its module.
    if (kind.isKind(trail)) kept.push_back(fileRect(common, parse_shadowtrail_rect(trail), frame, machineType,
                                                    rotation, kind));
  }
  std::string ordinals;
  // Page rectangles form the outer loop, so the ordinals come out ascending whatever the order of
  // the strokes. If the first and third of three match, the list is "1,3".
  for (size_t i = 0; i < rects.size(); ++i) {
    for (const cv::Rect& r : kept) {
      if (!is_rects_approx_equal(rects[i], r, 1)) continue;
      if (!ordinals.empty()) ordinals += ",";
      ordinals += std::to_string(i + 1);
      // Without this, two strokes on the same rectangle would list the module twice.
      break;
    }
  }
  LOG(INFO) << kind.listOrdinalLog << ordinals;
  // One call covers the whole list: the ordinals were all counted on the same page state, and
  // erasing one by one could shift the later ones.
  return erase(common, path, page, ordinals, kind);
}

}  // namespace

// The stroke is taken by value, so the non-const reference of byTrail binds to this copy and the
// caller's stroke keeps its state.
bool qv_trail_operate::process_title_by_trail(QvCommon* common, std::string path, int pageNum, TrailContainer trail,
                                              int operation, bool useRectOri, int machineType, int rotation) {
  return byTrail(common, path, pageNum, trail, operation, useRectOri, machineType, rotation, kTitles);
}

bool qv_trail_operate::process_title_by_trails(QvCommon* common, std::string path, int pageNum,
                                               std::vector<TrailContainer> trails, int operation, int machineType,
                                               int rotation) {
  return byTrails(common, path, pageNum, trails, operation, machineType, rotation, kTitles);
}

bool qv_trail_operate::process_link_by_trail(QvCommon* common, std::string path, int pageNum, TrailContainer trail,
                                             int operation, bool useRectOri, int machineType, int rotation) {
  return byTrail(common, path, pageNum, trail, operation, useRectOri, machineType, rotation, kLinks);
}

bool qv_trail_operate::process_link_by_trails(QvCommon* common, std::string path, int pageNum,
                                              std::vector<TrailContainer> trails, int operation, int machineType,
                                              int rotation) {
  return byTrails(common, path, pageNum, trails, operation, machineType, rotation, kLinks);
}

// The control stroke carries six base64 pieces: two layer names, then layer info and sequence for
// operation 0, then the same pair for operation 1. Strokes are toggled first, both layers redrawn
// next, and the file's layer description written last.
bool qv_trail_operate::process_merge_layers(QvCommon* common, std::string path, int pageNum, TrailContainer control,
                                            int operation) {
  if (common == nullptr) return false;
  const std::vector<std::string> pieces = split_string(control.m_customString, ",");
  if (pieces.size() < 6) {
    LOG(ERROR) << "merge_info size less than 4, error";
    return false;
  }
  base64 codec;
  std::vector<std::string> info;
  // The size check above makes indexes 0 to 5 valid; pieces past the sixth are ignored.
  for (size_t i = 0; i < 6; ++i) info.push_back(codec.decode(pieces[i]));
  for (TrailContainer& trail : common->PAGETRAILS) {
    bool named = false;
    for (int n : control.m_controlNums) named = named || n == trail.m_trailNumInPage;
    if (!named) continue;
    LOG(INFO) << "merge control trail num in page:" << trail.m_trailNumInPage << " status:" << trail.m_trailStatus;
    // A toggle that does not look at the operation: a status of 0 becomes -15, and the next call
    // brings it back to 0. Other negative values stay, so strokes removed for another reason do
    // not reappear.
    if (trail.m_trailStatus == -15) trail.m_trailStatus = 0;
    else if (trail.m_trailStatus >= 0) trail.m_trailStatus = -15;
  }
  if (operation != 0 && operation != 1) return false;
  // Must follow the toggling, since the redraw works from PAGETRAILS. A layer without an image is
  // skipped and does not fail the step.
  for (size_t i = 0; i < 2; ++i) {
    CIMAGE* image = common->determine_cimage(info[i], MACHINETYPE, common->ROTATION_TYPE);
    if (image != nullptr) redrawTrails(image, common->PAGETRAILS, info[i], nullptr, cv::Point(0, 0), false, true);
  }
  const std::string& layerInfo = operation == 0 ? info[2] : info[4];
  const std::string& layerSeq = operation == 0 ? info[3] : info[5];
  // Here only -1 counts as failure, unlike the module calls above, where any result but 0 does.
  if (QvfileChange().set_page_layerinfo_layerseq(path, pageNum, layerInfo, layerSeq) == -1) {
    LOG(ERROR) << "set_page_layerinfo_layerseq error";
    return false;
  }
  return true;
}
