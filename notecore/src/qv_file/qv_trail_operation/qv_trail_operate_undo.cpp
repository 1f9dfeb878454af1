// Undo and redo of the open page. Every change of a layer image pushed the
// run-length code of the image as it was onto the undo list, and every change
// left one step stroke in the page strokes (the stroke it added, or a control
// stroke naming the strokes it touched, m_copy the step code). Undo takes the
// newest live step stroke, reverses it and puts the previous image back; redo
// takes the oldest undone step (status -2) and applies it again with the image
// undo set aside.
#include <algorithm>
#include <climits>
#include <list>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "tools/ulog.h"

namespace {

// The families into which stepOf sorts the step codes; codes in one family are reversed and redone
// by the same branch of apply. None marks a stroke that is no step, which the walk passes over.
enum class Step {
  None,
  Ordinary,
  Move,
  Paste,
  Cut,
  CutSelection,
  Delete,
  Picture,
  Textbox,
  Eraser,
  LineEraser,
  SetTitle,
  SetLink,
  LassoNothing,
  Merge
};

// Code 602 stands apart from the other eraser codes because its number list is signed and needs
// its own reader. A code that is not listed here becomes None, so a new step code has to be added
// before undo or redo can see it.
Step stepOf(int code) {
  switch (code) {
    case 0: return Step::Ordinary;
    case 1: case 5: case 6: case 7: case 9: case 10: case 11: case 12: case 13: case 21: case 31: case 50:
    case 51: case 52: case 61: case 999:
      return Step::Move;
    case 2: case 3: case 25: case 66: return Step::Paste;
    case 4: return Step::Cut;
    case 8: return Step::CutSelection;
    case 14: return Step::Delete;
    case 20: return Step::Picture;
    case 30: return Step::Textbox;
    case 200: case 300: case 301: case 600: case 601: case 603: return Step::Eraser;
    case 602: return Step::LineEraser;
    case 400: return Step::SetTitle;
    case 500: return Step::SetLink;
    case 604: return Step::LassoNothing;
    case 800: return Step::Merge;
    default: return Step::None;
  }
}

// The log label of a step kind, with the suffix of the direction.
std::string labelOf(Step step, bool undo) {
  // Only the redo suffix depends on the kind; undo appends the same one throughout.
  const char* redoTail = "--restore";
  std::string label;
  switch (step) {
    case Step::Ordinary: label = "normal trail"; redoTail = "--restroe"; break;
    case Step::Move: label = "move by lasso|title link modify by laso"; break;
    case Step::Paste: label = "copy_paste|cut_paste by lasso"; break;
    case Step::Cut: label = "cut by lasso"; break;
    case Step::CutSelection: label = "cut_selection_trail"; redoTail = "--restroe"; break;
    case Step::Delete: label = "delete by lasso"; break;
    case Step::Picture: label = "bitmap trail"; redoTail = "--restroe"; break;
    case Step::Textbox: label = "textbox trail"; redoTail = "--restroe"; break;
    case Step::Eraser:
    case Step::LineEraser:
      label = "line|full|screen|trail|aera eraser link|title delete by lasso";
      redoTail = "---restore";
      break;
    case Step::SetTitle: label = "set as title"; break;
    case Step::SetLink: label = "set as link"; break;
    case Step::LassoNothing: label = "lasso nothing"; break;
    case Step::Merge: label = "merge layers"; break;
    case Step::None: break;
  }
  return label + (undo ? "--refund" : redoTail);
}

// Status the redo of an eraser-family step gives the strokes it names: the
// status the step itself gave them, so that a redone step leaves the page as
// the step did. Removals by page mark titles -8 and links -11 (301: titles;
// its links are set apart).
int redoStatusOf(int code) {
  // The cases match the codes stepOf maps to Step::Eraser, so the default is not reached from
  // apply. A code added to that family needs a status here too, or its redo would set the named
  // strokes to 0 and leave them live.
  switch (code) {
    case 200: return -8;
    case 300: return -11;
    case 301: return -8;
    case 600: return -6;
    case 601: return -1;
    case 603: return -10;
    default: return 0;
  }
}

bool listed(const std::vector<int>& numbers, int number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// Carries out one undo or redo over the page strokes. It works directly on the strokes in the note
// context and raises the change flags in the caller's result, which runStep reads afterwards to
// decide whether the page must be saved.
class History {
 public:
  History(QvCommon* common, const std::string& path, int page, int machineType, int rotation, bool undo,
          RefundRestoreResult& result)
      : common_(common), path_(path), page_(page), machineType_(machineType), rotation_(rotation), undo_(undo),
        result_(result) {}

  // Finds the step and applies it; false when a title, link or merge
  // operation failed (the walk stops there). `step` gets a copy of the step
  // stroke as the walk found it, or of the last stroke passed over when
  // there is no step. Strokes are copied only there: a redo walks the whole
  // page.
  bool walk(TrailContainer& step, bool& taken) {
    std::vector<TrailContainer>& trails = common_->PAGETRAILS;
    taken = false;
    const size_t n = trails.size();
    for (size_t k = 0; k < n; ++k) {
      // Undo runs from the newest stroke to the oldest, redo from the oldest to the newest. With
      // five strokes, k = 0 is index 4 for undo and index 0 for redo.
      const size_t i = undo_ ? n - 1 - k : k;
      TrailContainer& trail = trails[i];
      const Step kind = stepOf(trail.m_copy);
      // Undo accepts a step stroke with any status from 0 up, so steps that are already undone or
      // hidden are skipped. Redo accepts exactly -2, the mark apply leaves behind after an undo.
      const bool isStep = undo_ ? trail.m_trailStatus >= 0 && kind != Step::None
                                : trail.m_trailStatus == -2 && kind != Step::None && kind != Step::LassoNothing;
      // An empty lasso has nothing to reverse, so undo retires it with -99 and goes on to the next
      // older stroke. Redo looks for -2 and therefore does not bring it back. One undo can retire
      // several of these before it reaches a real step.
      if (isStep && undo_ && kind == Step::LassoNothing) {
        trail.m_trailStatus = -99;
        LOG(INFO) << labelOf(kind, true);
        if (k + 1 == n) step = trail;
        continue;
      }
      if (!isStep) {
        // Reached on the last stroke without a step: the caller still wants a stroke for its log
        // and step code. On an empty page the loop does not run and the step stays as it was
        // constructed.
        if (k + 1 == n) step = trail;
        continue;
      }
      // The copy is made before apply changes any status, and apply reads the number list and code
      // from it while it rewrites the page strokes.
      step = trail;
      taken = true;
      return apply(i, step, kind);
    }
    // Finding no step is no failure: taken stays false, and the caller still swaps the image.
    return true;
  }

 private:
  bool apply(size_t at, const TrailContainer& step, Step kind) {
    LOG(INFO) << labelOf(kind, undo_);
    std::vector<TrailContainer>& trails = common_->PAGETRAILS;
    qv_trail_operate op;
    bool ok = true;
    switch (kind) {
      // These steps stand for themselves and name no other strokes to change. The status written
      // at the end hides or shows the stroke, and runStep brings back the pixels.
      case Step::Ordinary:
      case Step::Picture:
      case Step::CutSelection:
        break;
      case Step::Textbox:
        result_.textbox_changed = true;
        break;
      case Step::Move:
        ok = moveSwap(step);
        break;
      case Step::Paste:
        // A paste added strokes, so undo hides them with -2 and drops their titles and links,
        // while redo makes them live and puts those back. The removal steps below run the opposite
        // way: their undo puts back.
        ok = sorted(step, undo_ ? -2 : 0, !undo_);
        break;
      case Step::Cut:
        ok = sorted(step, undo_ ? 0 : -3, undo_);
        break;
      case Step::Delete:
        ok = sorted(step, undo_ ? 0 : -16, undo_);
        break;
      case Step::Eraser:
        // For code 600, undo sets the named strokes to 0 and redo sets them to -6.
        ok = sorted(step, undo_ ? 0 : redoStatusOf(step.m_copy), undo_);
        break;
      case Step::LineEraser: {
        std::vector<TrailContainer> titles, links, textboxes;
        op.refund_restore_eraseline_process(common_, step, titles, links, textboxes, undo_);
        ok = shadows(titles, links, textboxes, undo_);
        break;
      }
      case Step::SetTitle:
      case Step::SetLink: {
        const bool title = kind == Step::SetTitle;
        // Redo makes the stroke live before copying it, so the title or link routine receives a
        // stroke with status 0 and not the undone -2.
        if (!undo_) trails[at].m_trailStatus = 0;
        TrailContainer stroke = trails[at];
        ok = title ? op.process_title_by_trail(common_, path_, page_, stroke, undo_ ? 0 : 1, false, machineType_,
                                               rotation_)
                   : op.process_link_by_trail(common_, path_, page_, stroke, undo_ ? 0 : 1, false, machineType_,
                                              rotation_);
        if (!ok) {
          LOG(ERROR) << (title ? "process_title_by_trail error" : "process_link_by_trail error");
          return false;
        }
        (title ? result_.title_changed : result_.link_changed) = true;
        break;
      }
      case Step::Merge:
        if (!op.process_merge_layers(common_, path_, page_, step, undo_ ? 0 : 1)) {
          LOG(ERROR) << "process_merge_layers error";
          return false;
        }
        break;
      case Step::LassoNothing:
      case Step::None:
        break;
    }
    if (!ok) return false;
    // This mark keeps undo and redo in step. With three ordinary strokes at 0, one undo sets the
    // third to -2 and a second undo sets the second to -2. Redo, searching from the front, then
    // finds the second before the third, which is the order in which they were drawn.
    trails[at].m_trailStatus = undo_ ? -2 : 0;
    return true;
  }

  // Sorts the named strokes with `status`, then puts back (`putBack`) or
  // drops their titles and links. The redo of a joint removal of titles and
  // links (301) gives each kind its own removal status.
  bool sorted(const TrailContainer& step, int status, bool putBack) {
    std::vector<TrailContainer> titles, links, textboxes;
    qv_trail_operate().refund_restore_trail_process(common_->PAGETRAILS, step, titles, links, textboxes, status);
    // The call above gave all the named strokes -8, links included. This pass moves the links to
    // -11, and the copies in the links list have to follow because they were taken while the
    // status was still -8.
    if (!undo_ && step.m_copy == 301) {
      for (TrailContainer& trail : common_->PAGETRAILS) {
        if (is_linktrail(trail) && listed(step.m_controlNums, trail.m_trailNumInPage)) trail.m_trailStatus = -11;
      }
      for (TrailContainer& link : links) link.m_trailStatus = -11;
    }
    return shadows(titles, links, textboxes, putBack);
  }

  bool shadows(const std::vector<TrailContainer>& titles, const std::vector<TrailContainer>& links,
               const std::vector<TrailContainer>& textboxes, bool putBack) {
    qv_trail_operate op;
    // The title and link routines take 1 to put entries back and 0 to drop them. Textboxes need no
    // such call here and only raise their flag.
    const int operation = putBack ? 1 : 0;
    if (!op.process_title_by_trails(common_, path_, page_, titles, operation, machineType_, rotation_)) {
      LOG(ERROR) << "process_title_by_trails error";
      return false;
    }
    if (!op.process_link_by_trails(common_, path_, page_, links, operation, machineType_, rotation_)) {
      LOG(ERROR) << "process_link_by_trails error";
      return false;
    }
    // The flags are raised after both routines have succeeded and only for lists that hold
    // something. They are combined with the old value so that a flag already set is kept.
    result_.title_changed = result_.title_changed || !titles.empty();
    result_.link_changed = result_.link_changed || !links.empty();
    result_.textbox_changed = result_.textbox_changed || !textboxes.empty();
    return true;
  }

  // Lasso moves and changes: the moved copy and the hidden original swap.
  bool moveSwap(const TrailContainer& step) {
    // The swap is its own inverse, so undo and redo share it. If the step names original 4 at -5
    // and copy 9 at 0, undo makes 4 live and sets 9 to -5, and redo turns that round again. Named
    // strokes with another negative status are left alone.
    std::vector<TrailContainer> hidden, shown;
    for (TrailContainer& trail : common_->PAGETRAILS) {
      if (!listed(step.m_controlNums, trail.m_trailNumInPage)) continue;
      if (trail.m_trailStatus == -5) {
        // The copy is taken while the stroke is still at -5, so its status must be set to 0
        // separately before it goes to swapModule.
        shown.push_back(trail);
        trail.m_trailStatus = 0;
        shown.back().m_trailStatus = 0;
      } else if (trail.m_trailStatus >= 0) {
        hidden.push_back(trail);
        trail.m_trailStatus = -5;
      }
    }
    // The modules of the hidden strokes are dropped before those of the shown strokes are put in,
    // and the first failure ends the swap.
    for (TrailContainer& trail : hidden) {
      if (!swapModule(trail, 0)) return false;
    }
    for (TrailContainer& trail : shown) {
      if (!swapModule(trail, 1)) return false;
      // Only code 51 reports the textboxes that came back into view; one whose information cannot
      // be parsed is left out of the list without failing the step.
      if (is_textboxtrail(trail) && step.m_copy == 51) {
        TextboxInfo info;
        if (parse_trail_textboxinfo(trail, info)) result_.textboxes.push_back(info);
      }
    }
    return true;
  }

  // The module of a stroke the move swap hid (0) or showed (1).
  bool swapModule(TrailContainer& trail, int operation) {
    // Titles and links have an entry to update besides their strokes, so they go through their
    // routine; a textbox only raises its flag. Any other stroke needs nothing more than the status
    // moveSwap gave it.
    qv_trail_operate op;
    if (is_titletrail(trail)) {
      result_.title_changed = true;
      if (!op.process_title_by_trail(common_, path_, page_, trail, operation, false, machineType_, rotation_)) {
        LOG(ERROR) << "process_title_by_trail error";
        return false;
      }
    } else if (is_linktrail(trail)) {
      result_.link_changed = true;
      if (!op.process_link_by_trail(common_, path_, page_, trail, operation, false, machineType_, rotation_)) {
        LOG(ERROR) << "process_link_by_trail error";
        return false;
      }
    } else if (is_textboxtrail(trail)) {
      result_.textbox_changed = true;
    }
    return true;
  }

  // Borrowed, not owned; runStep has ruled out null before it builds the object.
  QvCommon* common_;
  std::string path_;
  int page_;
  int machineType_;
  int rotation_;
  bool undo_;
  RefundRestoreResult& result_;
};

// The strokes whose recognition the step changes, while real-time
// recognition is on.
void fillRecognition(QvCommon* common, const TrailContainer& step, RefundRestoreResult& result) {
  const int code = step.m_copy;
  // An ordinary step is its own changed stroke, passed on as the walk copied it, with the status
  // it had before the step. Pen types 5 and 11 are not reported.
  if (code == 0) {
    if (step.penType == 5 || step.penType == 11) return;
    result.trails.push_back(step);
    result.trail_nums.push_back(step.m_trailNumInPage);
    return;
  }
  // For the other codes no strokes are reported. Those that pass are followed through their number
  // list, and the strokes are copied after the walk, so they carry the new status.
  if (code != 14 && code != 31 && code != 600 && code != 601 && code != 603) return;
  for (const TrailContainer& trail : common->PAGETRAILS) {
    // Only strokes of layer 0 count, and the next test leaves out eraser control strokes, titles
    // and links.
    if (trail.layer != 0 || trail.penType == 4 || trail.penType == 5 || trail.penType == 11) continue;
    if ((trail.m_copy >= 600 && trail.m_copy <= 604) || is_titletrail(trail) || is_linktrail(trail)) continue;
    if (!listed(step.m_controlNums, trail.m_trailNumInPage)) continue;
    result.trails.push_back(trail);
    result.trail_nums.push_back(trail.m_trailNumInPage);
  }
}

RefundRestoreResult runStep(QvCommon* common, const std::string& path, int page, const std::string& layerName,
                            int machineType, int rotation, bool undo) {
  RefundRestoreResult result;
  if (common == nullptr) {
    LOG(ERROR) << "no note context";
    return result;
  }
  CIMAGE* image = common->determine_cimage(layerName, machineType, rotation);
  if (image == nullptr || image->p == nullptr) return result;
  // The two lists work as a pair of stacks: the current image goes onto one and the newest entry
  // of the other replaces it. Redo is the same exchange with the lists swapped.
  std::list<RefundEntry>& from = undo ? common->REFUNDLIST : common->RESTORELIST;
  std::list<RefundEntry>& to = undo ? common->RESTORELIST : common->REFUNDLIST;
  // Having nothing to undo or redo counts as success, and it is settled before any stroke or pixel
  // is touched.
  if (from.empty()) {
    if (undo) LOG(WARNING) << "no steps can refund";
    else LOG(INFO) << "RESTORELIST is 0";
    result.success = true;
    return result;
  }
  if (undo) LOG(INFO) << "max_time:" << static_cast<long>(common->PAGETRAILS.size()) - 1;

  const CIMAGESIZE size = get_cimagesize(rotation, convert_machine_type(machineType));
  // The bytes the image holds, against the bytes the page size asks to be coded at one byte per
  // pixel. The products are formed in 64 bits so they cannot wrap before the comparison. With a
  // row step of 1408, 100 rows and a page 1404 wide, 140400 fits into 140800; a width of 1500
  // would need 150000 and be refused.
  const int64_t held = static_cast<int64_t>(image->widthStep) * image->height;
  const int64_t coded = static_cast<int64_t>(size.width) * size.height;
  unsigned char* code = nullptr;
  int codeLength = 0;
  // The size test comes first so that the compressor is not asked to read past the image buffer.
  if (coded > held || !compress_data_by_rle(image->p, static_cast<int>(coded), code, codeLength)) {
    LOG(ERROR) << "compress_data_by_rle error";
    free_pointer(code);
    return result;
  }
  // The current image must be set aside before the decoding below overwrites it. From here on the
  // code buffer goes with the list entry, and this function no longer frees it.
  to.emplace_back(code, codeLength);

  TrailContainer step;
  bool taken = false;
  History history(common, path, page, machineType, rotation, undo, result);
  if (!history.walk(step, taken)) return result;
  std::string nums;
  for (int n : step.m_controlNums) nums += std::to_string(n) + ",";
  LOG(INFO) << "trail_copy:" << step.m_copy << ", controlnums:" << nums;

  unsigned char* pixels = image->p;
  // Decodes straight into the live image, with the size of the buffer as the limit. The entry is
  // taken off its list only after decoding has succeeded.
  if (!uncompress_data_by_rle(pixels, static_cast<int>(held), from.back().data, from.back().length)) {
    LOG(ERROR) << "uncompress_data_by_rle error";
    return result;
  }
  from.pop_back();

  // Only changes to titles, links or textboxes make the page be saved here. The layer passed on is
  // fixed and does not follow layerName.
  if (result.title_changed || result.link_changed || result.textbox_changed) {
    if (!QvfileChange().save_note_page(common, path, page, "MAINLAYER", common->PAGETRAILS, machineType, rotation,
                                       false)) {
      LOG(ERROR) << "save_note_page error";
      return result;
    }
  }
  // Without a taken step the stroke is merely the last one passed over, so it must not be offered
  // for recognition. Its code is still returned as the step below.
  if (common->REALTIMERECOGN && taken) fillRecognition(common, step, result);
  result.step = step.m_copy;
  result.success = true;
  return result;
}

}  // namespace

RefundRestoreResult qv_trail_operate::refund_note_data_process(QvCommon* common, std::string path, int pageNum,
                                                               std::string layerName, int steps, int machineType,
                                                               int rotation) {
  (void)steps;
  LOG(INFO) << "refund_note_data_process begin";
  // One call undoes one step, whatever count the caller passes.
  RefundRestoreResult result = runStep(common, path, pageNum, layerName, machineType, rotation, true);
  LOG(INFO) << "refund_note_data_process end";
  return result;
}

RefundRestoreResult qv_trail_operate::restore_note_data_process(QvCommon* common, std::string path, int pageNum,
                                                                std::string layerName, int steps, int machineType,
                                                                int rotation) {
  (void)steps;
  LOG(INFO) << "restore_note_data_process begin";
  // The same path as undo with the direction turned round, again one step for each call.
  RefundRestoreResult result = runStep(common, path, pageNum, layerName, machineType, rotation, false);
  LOG(INFO) << "restore_note_data_process end";
  return result;
}

// Releases the stored images of both directions together. The method itself changes no stroke
// status.
void qv_trail_operate::clear_refund_restore(QvCommon* common) {
  if (common == nullptr) return;
  common->free_refunds();
  common->free_restores();
}

void qv_trail_operate::refund_restore_trail_process(std::vector<TrailContainer>& trails, const TrailContainer& step,
                                                    std::vector<TrailContainer>& titles,
                                                    std::vector<TrailContainer>& links,
                                                    std::vector<TrailContainer>& textboxes, int status) {
  for (TrailContainer& trail : trails) {
    if (!listed(step.m_controlNums, trail.m_trailNumInPage)) continue;
    // The status is set before the stroke is copied into a list, so the title and link routines
    // see the new one. A stroke lands in at most one list, and the lists are appended to, not
    // cleared first.
    trail.m_trailStatus = status;
    if (is_titletrail(trail)) titles.push_back(trail);
    else if (is_linktrail(trail)) links.push_back(trail);
    else if (is_textboxtrail(trail)) textboxes.push_back(trail);
  }
  LOG(INFO) << "title trails num:" << titles.size() << " link trails num:" << links.size()
            << " textbox trails num:" << textboxes.size();
}

void qv_trail_operate::refund_restore_eraseline_process(QvCommon* common, const TrailContainer& step,
                                                        std::vector<TrailContainer>& titles,
                                                        std::vector<TrailContainer>& links,
                                                        std::vector<TrailContainer>& textboxes, bool restoring) {
  if (common == nullptr) return;
  // Positive numbers go to made and the rest, with the sign removed, to cut. A list of 12, 13, -7
  // gives made 12 and 13 and cut 7. For plain strokes undo then sets 12 and 13 to -99 and 7 to 0,
  // and redo sets 12 and 13 to 0 and 7 to -4.
  std::vector<int> made, cut;
  for (int n : step.m_controlNums) {
    // The eraser lists a cut stroke as minus its number and never INT_MIN,
    // which has no negation: a stored one names no stroke.
    if (n == INT_MIN) continue;
    (n > 0 ? made : cut).push_back(n > 0 ? n : -n);
  }
  for (TrailContainer& trail : common->PAGETRAILS) {
    if (listed(made, trail.m_trailNumInPage)) {
      // Titles, links and textboxes listed with a positive number run the other way from plain
      // strokes: undo makes them live and redo sets them to -99. They are also collected so that
      // the caller can update their entries.
      const bool shadow = is_titletrail(trail) || is_linktrail(trail) || is_textboxtrail(trail);
      if (shadow) {
        trail.m_trailStatus = restoring ? 0 : -99;
        if (is_titletrail(trail)) titles.push_back(trail);
        else if (is_linktrail(trail)) links.push_back(trail);
        else textboxes.push_back(trail);
      } else {
        trail.m_trailStatus = restoring ? -99 : 0;
      }
    }
    // Tested separately and last, so a number that appears in both lists ends with the status of a
    // cut stroke.
    if (listed(cut, trail.m_trailNumInPage)) trail.m_trailStatus = restoring ? 0 : -4;
  }
}
