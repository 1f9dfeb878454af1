// Replay of the stroke journal after a crash: the journal's strokes that the
// saved page does not hold yet are applied to the page the way stroke intake
// applied them, and the page is saved. docs/stroke-journal.md holds the
// journal layout and its torn-tail rule.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace {

enum class JournalRead { Done, AllocFailed, ReadFailed, DecodeFailed, CloseFailed };

// Reads every entry of the journal into `trails`, in file order. A journal
// that cannot be opened reads as empty. A tail shorter than its length word,
// or a length that runs past the end of the file, is what a writer that died
// in the middle of an append leaves: the entries before it are the journal.
JournalRead readJournal(const std::string& journalPath, bool logLengths, std::vector<TrailContainer>& trails) {
  FILE* fp = qv_fopen(journalPath, "rb");
  if (fp == nullptr) return JournalRead::Done;
  struct stat st {};
  const int64_t size = fstat(fileno(fp), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  int64_t at = 0;
  JournalRead result = JournalRead::Done;
  std::vector<unsigned char> record;
  while (true) {
    unsigned char word[4];
    const size_t got = fread(word, 1, 4, fp);
    if (got < 4) {
      if (got > 0) LOG(WARNING) << "tmpfile ends in a torn length word, entries kept:" << trails.size();
      break;
    }
    at += 4;
    const uint32_t length = qv::decodeFixed32(word);
    if (logLengths) LOG(INFO) << "current trail len:" << length;
    if (static_cast<int64_t>(length) > size - at) {
      LOG(WARNING) << "tmpfile ends in a torn record, length:" << length << " bytes left:" << (size - at)
                   << " entries kept:" << trails.size();
      break;
    }
    try {
      record.assign(static_cast<size_t>(length) + 1, 0);
    } catch (const std::bad_alloc&) {
      LOG(ERROR) << "malloc error";
      result = JournalRead::AllocFailed;
      break;
    }
    if (fread(record.data(), 1, length, fp) != length) {
      LOG(ERROR) << "content size write file failed-----errno:" << errno << "errmsg:" << strerror(errno);
      result = JournalRead::ReadFailed;
      break;
    }
    at += length;
    TrailContainer trail;
    if (data_to_trail(record.data(), static_cast<int>(length), trail) != 0) {
      LOG(ERROR) << "data_to_trail error";
      result = JournalRead::DecodeFailed;
      break;
    }
    trails.push_back(std::move(trail));
  }
  if (!qvfff(fp, false, false, true)) {
    LOG(ERROR) << "fclose error";
    if (result == JournalRead::Done) result = JournalRead::CloseFailed;
  }
  return result;
}

const char* const kDrawingLayers[] = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"};

bool journalExists(const std::string& journalPath) { return access(journalPath.c_str(), F_OK) == 0; }

bool removeJournal(const std::string& journalPath) {
  if (journalExists(journalPath) && !qvremove(journalPath.c_str())) {
    LOG(ERROR) << "remove tmpfile error";
    return false;
  }
  return true;
}

// Whether the saved page holds the journal entry already: the page's
// strokes are numbered at or above the entries they hold, so every entry
// numbered above the page's largest number is new (on an empty page every
// entry). A number the journal cannot have produced (0 and below) is new
// only above a page without strokes or of negative numbers; it is then
// numbered as intake numbers, which puts it above them.
bool pageHolds(bool pageHasStrokes, int largest, const TrailContainer& entry) {
  return pageHasStrokes && entry.m_trailNumInPage <= largest;
}

// The number a journaled stroke is added under. It keeps the number stroke
// intake gave it (a positive one: intake never gives 0 or below) while that
// number is still free above the page's strokes; else it is numbered as
// intake numbers, and where the page's numbers have reached the int limit it
// is not applied at all. Numbers only ever move up, so the saved page holds
// every applied entry at or above the entry's own number: a replay run
// again (after a crash between the save and the journal's removal) takes
// nothing twice. The session numbered steps the journal does not carry
// (lasso copies, control strokes), which is why the page's own numbering
// would not do: it would put saved strokes below entries they hold.
bool numberForPage(const std::vector<TrailContainer>& trails, TrailContainer& trail) {
  int largest = 0;
  const bool any = largest_trailnuminpage(trails, largest);
  if (trail.m_trailNumInPage >= 1 && (!any || trail.m_trailNumInPage > largest)) return true;
  int next = 0;
  if (!next_trailnuminpage(trails, next)) {
    LOG(ERROR) << "tmpfile trail not applied, its number:" << trail.m_trailNumInPage;
    return false;
  }
  trail.m_trailNumInPage = next;
  return true;
}

void addToPage(QvCommon* common, const TrailContainer& trail) { common->PAGETRAILS.push_back(trail); }

bool isEraserEntry(const TrailContainer& trail) {
  return trail.penType == 3 || trail.penType == 9 || trail.penColor == 255;
}

// An eraser meets the outlines of the page's strokes. Strokes saved without
// one (or with one the next drawing replaces) get it from the redraw that
// ends the replay, and its save stores it; so that an eraser meets the same
// outlines on this replay as on any later one of the same journal, a layer
// that a journaled eraser is applied to is drawn from the loaded strokes
// first. Its image is drawn again at the end.
void outlineBeforeErasers(QvCommon* common, const std::vector<const TrailContainer*>& chosen, int machineType,
                          int orientation) {
  bool erased[4] = {false, false, false, false};
  for (const TrailContainer* stroke : chosen) {
    if (isEraserEntry(*stroke)) erased[stroke->layer] = true;
  }
  for (int layer = 0; layer < 4; ++layer) {
    if (!erased[layer]) continue;
    CIMAGE* image = common->determine_cimage(kDrawingLayers[layer], machineType, orientation);
    if (image != nullptr) {
      redrawTrails(image, common->PAGETRAILS, kDrawingLayers[layer], nullptr, cv::Point(0, 0), false, true);
    }
  }
}

// The eraser's hits on titles, links, text boxes and pictures (main layer
// only); their numbers join the control numbers of the page's copy.
bool shadowStep(QvCommon* common, const TrailContainer& stroke, size_t pageCopy, int kind, const std::string& path,
                int page, int machineType, int rotation) {
  if (stroke.layer != 0) return false;
  ERASER_DELETE_TYPE type;
  type.kind = kind;
  type.erase_textboxes = false;
  type.erase_pictures = false;
  std::vector<TrailContainer>& trails = common->PAGETRAILS;
  ShadowEraseHits hits;
  qv_trail_operate().eraser_delete_shadow(common, path, page, stroke, machineType, rotation,
                                          static_cast<int>(trails[pageCopy].m_controlNums.size()), type, hits);
  hits.append_numbers(trails[pageCopy].m_controlNums);
  common->UNSAVED_STEPS += 1;
  return hits.touchedTextbox || hits.deleted() || !hits.bitmaps.empty();
}

// Ordinals (from 1, key order) of the page's titles or outgoing links whose
// rectangles match a listed stroke, joined by ",".
std::string matchingOrdinals(const std::vector<cv::Rect>& fileRects, const std::vector<TrailContainer>& strokes,
                             int pageRotation, int rotation, const std::string& fileMachine,
                             const std::string& deviceMachine) {
  std::string ordinals;
  for (size_t i = 0; i < fileRects.size(); ++i) {
    const cv::Rect rect = convert_to_rotation_rect(fileRects[i], pageRotation, rotation, fileMachine, deviceMachine);
    for (TrailContainer stroke : strokes) {
      if (!is_rects_approx_equal(parse_shadowtrail_rect(stroke), rect, 1)) continue;
      if (!ordinals.empty()) ordinals += ",";
      ordinals += std::to_string(i + 1);
      break;
    }
  }
  return ordinals;
}

// Clean screen: every page stroke hidden for good, the layer white, and the
// title and link modules of the hidden title and link strokes dropped.
bool cleanScreen(QvCommon* common, TrailContainer& trail, CIMAGE* image, const std::string& path, int page,
                 int machineType, int rotation) {
  LOG(INFO) << "this trail is CLEAN SCREEN trail";
  if (image != nullptr) std::memset(image->p, 255, static_cast<size_t>(image->widthStep) * image->height);
  std::vector<TrailContainer> titles;
  std::vector<TrailContainer> links;
  for (TrailContainer& t : common->PAGETRAILS) {
    t.m_trailStatus = -99;
    if (is_titletrail(t)) titles.push_back(t);
    if (is_linktrail(t)) links.push_back(t);
  }
  addToPage(common, trail);
  if (titles.empty() && links.empty()) return true;
  QvfileLoad loader;
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  if (loader.load_fileindex_filefeature_pagefeature(path, index, filefeature, pagefeature, page) != 0) {
    LOG(ERROR) << "process_title_by_trails error";
    return false;
  }
  const std::string fileMachine = filefeature.fetch_machine_type();
  const std::string deviceMachine = convert_machine_type(machineType);
  QvfileChange change;
  const std::string titleOrdinals = matchingOrdinals(loader.get_page_titles_rect(path, page), titles,
                                                     pagefeature.ORIENTATION, rotation, fileMachine, deviceMachine);
  if (!titleOrdinals.empty() && change.erase_titles_by_page(common, path, page, titleOrdinals) != 0) {
    LOG(ERROR) << "process_title_by_trails error";
    return false;
  }
  const std::string linkOrdinals = matchingOrdinals(loader.get_page_links_rect(path, page, 0), links,
                                                    pagefeature.ORIENTATION, rotation, fileMachine, deviceMachine);
  if (!linkOrdinals.empty() && change.erase_links_by_page(common, path, page, linkOrdinals, 0) != 0) {
    LOG(ERROR) << "process_link_by_trails error";
    return false;
  }
  return true;
}

void resetDeviceGeometry(QvCommon* common, const std::vector<std::string>& layers) {
  for (const std::string& layer : layers) {
    common->init_layer_cimage(layer, MACHINETYPE, common->ROTATION_TYPE, false);
    common->reset_cimage_by_layer(layer);
  }
  common->init_trimming_rect();
  common->PAGETRAILS.clear();
}

}  // namespace

void QvfileChange::process_tmpfile_trail(QvCommon* common, TrailContainer& trail, std::string layerName,
                                         std::string path, int page, int machineType, int rotation) {
  if (common == nullptr) return;
  if (!numberForPage(common->PAGETRAILS, trail)) return;
  trail.m_thickness = std::abs(trail.m_thickness);
  CIMAGE* image = common->determine_cimage(convert_layer(trail.layer), machineType, rotation);
  std::vector<TrailContainer>& trails = common->PAGETRAILS;
  auto redraw = [&]() {
    if (image != nullptr) redrawTrails(image, trails, layerName, nullptr, cv::Point(0, 0), false, true);
  };
  std::vector<int> selected;
  bool applyFinalRule = true;

  const bool cleanScreenStroke = trail.penColor == 255 && trail.trailNum == -3 && trail.penType == 0 &&
                                 trail.preNum == -3;
  if (trail.penType == 3) {
    LOG(INFO) << "this trail is TRAIL_ERASE_AREA trail";
    trail.penColor = 255;
    trail.preNum = -2;
    trail.m_controlNums.clear();
    addToPage(common, trail);
    const size_t copy = trails.size() - 1;
    gridLineEraseTrailsAndSetTrailStatus(trails, trail, selected, 0.001, false, 1, false, false);
    const bool changed = shadowStep(common, trail, copy, 0, path, page, machineType, rotation);
    const size_t count = trails[copy].m_controlNums.size();
    LOG(INFO) << "selected trail num:" << count << " Total trail:" << trails.size();
    if (count > 0 || changed) redraw();
  } else if (trail.penType != 9 && trail.penColor == 255 && cleanScreenStroke) {
    applyFinalRule = cleanScreen(common, trail, image, path, page, machineType, rotation);
  } else if (trail.penType != 9 && trail.penColor == 255) {
    LOG(INFO) << "this trail is ERASE_LINE_COLOR_VALUE trail";
    trail.preNum = -1;
    common->init_layer_cimage(layerName, machineType, rotation, false);
    if (image != nullptr) draw_line_hw(image, trail, 0, nullptr, cv::Point(0, 0), false);
    addToPage(common, trail);
    const int number = trail.m_trailNumInPage;
    trail.m_controlNums.clear();
    std::vector<TrailContainer> pieces;
    eraseTrail(trail, trails, selected, pieces, 3);
    releaseEraseTrailBigImageFindByBit();
    size_t copy = trails.size() - 1;
    for (size_t i = trails.size(); i-- > 0;) {
      if (trails[i].m_trailNumInPage == number && trails[i].preNum == -1) {
        copy = i;
        break;
      }
    }
    const bool changed = shadowStep(common, trail, copy, 1, path, page, machineType, rotation);
    if (!selected.empty() || changed) {
      LOG(INFO) << "clean fivestar or title, need redraw";
      redraw();
    }
    LOG(INFO) << "ERASE_LINE_COLOR_VALUE trail process end";
  } else if (trail.rrd.predictName == "fiveStarsSignal" && layerName == "MAINLAYER") {
    LOG(INFO) << "this is five star";
    trail.m_thickness = 100;
    if (image != nullptr) draw_line_hw(image, trail, 0, nullptr, cv::Point(0, 0), false);
    trail.m_trailStatus = 0;
    addToPage(common, trail);
  } else if (trail.penType == 9) {
    trail.preNum = -4;
    trail.m_controlNums.clear();
    addToPage(common, trail);
    const size_t copy = trails.size() - 1;
    rubberEraseTrailsAndSetTrailStatus(trails, trail, selected, 0.0, false, 1, false);
    LOG(INFO) << "m_controlNums size:" << trail.m_controlNums.size();
    LOG(INFO) << "trail ERASER select:" << trails[copy].m_controlNums.size() << " total:" << trails.size();
    shadowStep(common, trail, copy, 2, path, page, machineType, rotation);
    redraw();
  } else if (trail.penType == 4) {
    LOG(INFO) << "this is region selection trail";
    trail.trailNum = 0;
    trail.preNum = -5;
    common->CONTROL_TRAIL = trail;
    addToPage(common, trail);
  } else {
    LOG(INFO) << "this is normal trail";
    convert_trail_pencolor(convert_markpen_pencolor(convert_pencolor_255_to_254(trail)));
    if (trail.rrd.predictName == "fiveStarsSignal") trail.rrd.predictName = "others";
    common->init_layer_cimage(layerName, machineType, rotation, false);
    if (image != nullptr) draw_line_hw(image, trail, 0, nullptr, cv::Point(0, 0), false);
    addToPage(common, trail);
  }

  if (!applyFinalRule) return;
  for (TrailContainer& t : trails) {
    if (t.m_trailStatus == -1 || t.m_trailStatus == -2 || t.m_trailStatus == -10) t.m_trailStatus = -99;
  }
}

bool QvfileChange::load_notedata_from_tmpfile(QvCommon* common, std::string path, std::string journalPath) {
  LOG(INFO) << "load tmpfile Trail path";
  if (common == nullptr) return false;
  std::vector<TrailContainer> journal;
  switch (readJournal(journalPath, false, journal)) {
    case JournalRead::Done:
      break;
    case JournalRead::DecodeFailed:
      return true;  // unusable journal: nothing applied, the journal stays
    default:
      return false;
  }
  LOG(INFO) << "tmpfile total trail num:" << journal.size();
  if (journal.empty()) return true;
  const int page = journal.back().pageNum;
  if (page < 1) {
    LOG(WARNING) << "临时文件最后一笔页码数据异常，数据丢弃";
    return true;
  }
  QvfileLoad loader;
  Filefeature filefeature;
  if (loader.load_filefeature(path, filefeature) != 0) {
    LOG(ERROR) << "load_filefeature error";
    return false;
  }
  Pagefeature pagefeature;
  PagefeatureReadFlag flags;
  flags.layerseq = true;
  flags.orientation = true;
  if (loader.load_pagefeature(path, pagefeature, page, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return false;
  }
  const int machineType = convert_machine_type(filefeature.fetch_machine_type());
  const int orientation = pagefeature.ORIENTATION;
  const std::vector<std::string> images = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3", "LASSOLAYER"};
  for (const std::string& layer : images) {
    common->reset_cimage_by_layer(layer);
    common->init_layer_cimage(layer, machineType, orientation, false);
  }
  common->init_trimming_rect();
  if (loader.load_note_page(common, path, page, pagefeature.LAYERSEQ, orientation, machineType, false) != 0) {
    LOG(ERROR) << "load_note_page error";
    return false;
  }
  int largest = 0;
  const bool held = largest_trailnuminpage(common->PAGETRAILS, largest);
  bool touched[4] = {false, false, false, false};
  std::vector<const TrailContainer*> chosen;
  for (const TrailContainer& stroke : journal) {
    if (pageHolds(held, largest, stroke) || stroke.pageNum != page) continue;
    if (stroke.layer < 0 || stroke.layer > 3) continue;
    touched[stroke.layer] = true;
    chosen.push_back(&stroke);
  }
  outlineBeforeErasers(common, chosen, machineType, orientation);
  for (const TrailContainer* stroke : chosen) {
    TrailContainer copy = *stroke;
    copy.m_contoursSrc.clear();
    copy.m_renderFlag = 1;
    process_tmpfile_trail(common, copy, kDrawingLayers[stroke->layer], path, page, machineType, orientation);
  }
  LOG(INFO) << "trails redraw success";
  for (int layer = 0; layer < 4; ++layer) {
    if (!touched[layer]) continue;
    CIMAGE* image = common->determine_cimage(kDrawingLayers[layer], machineType, orientation);
    if (image != nullptr) {
      redrawTrails(image, common->PAGETRAILS, kDrawingLayers[layer], nullptr, cv::Point(0, 0), false, true);
    }
  }
  if (!save_note_page(common, path, page, pagefeature.LAYERSEQ, common->PAGETRAILS, machineType, orientation, true)) {
    LOG(ERROR) << "save_note_page error";
    return false;
  }
  if (!removeJournal(journalPath)) return false;
  resetDeviceGeometry(common, images);
  return true;
}

bool QvfileChange::load_markdata_from_tmpfile(QvCommon* common, std::string path, std::string journalPath,
                                              int page) {
  if (common == nullptr) return false;
  QvfileLoad loader;
  Filefeature filefeature;
  if (loader.load_filefeature(path, filefeature) != 0) {
    LOG(ERROR) << "load_filefeature error";
    return false;
  }
  const int machineType = convert_machine_type(filefeature.fetch_machine_type());
  const int orientation = loader.get_page_orientation(path, page);
  const std::vector<std::string> images = {"MAINLAYER", "LASSOLAYER"};
  for (const std::string& layer : images) {
    common->init_layer_cimage(layer, machineType, orientation, false);
    common->reset_cimage_by_layer(layer);
  }
  common->init_trimming_rect();
  if (loader.load_note_page(common, path, page, "MAINLAYER", orientation, machineType, false) != 0) {
    LOG(ERROR) << "load_note_page error";
    return false;
  }
  int largest = 0;
  const bool held = largest_trailnuminpage(common->PAGETRAILS, largest);
  LOG(INFO) << "load mark tmpfile data";
  std::vector<TrailContainer> journal;
  if (readJournal(journalPath, true, journal) != JournalRead::Done) return false;
  std::vector<TrailContainer> kept;
  for (TrailContainer& stroke : journal) {
    if (!pageHolds(held, largest, stroke)) kept.push_back(std::move(stroke));
  }
  LOG(INFO) << "tmpfile total trail num:" << kept.size();
  std::vector<const TrailContainer*> chosen;
  for (const TrailContainer& stroke : kept) {
    if (stroke.pageNum == page && stroke.layer == 0) chosen.push_back(&stroke);
  }
  outlineBeforeErasers(common, chosen, machineType, orientation);
  for (const TrailContainer& stroke : kept) {
    LOG(INFO) << " page:" << stroke.pageNum << " layer:" << stroke.layer;
    if (stroke.pageNum != page || stroke.layer != 0) continue;
    TrailContainer copy = stroke;
    process_tmpfile_trail(common, copy, "MAINLAYER", path, page, machineType, orientation);
  }
  CIMAGE* image = common->determine_cimage("MAINLAYER", machineType, orientation);
  if (image != nullptr) redrawTrails(image, common->PAGETRAILS, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  if (!save_note_page(common, path, page, "MAINLAYER", common->PAGETRAILS, machineType, orientation, true)) {
    LOG(ERROR) << "save_note_page error";
    return false;
  }
  if (!removeJournal(journalPath)) return false;
  resetDeviceGeometry(common, images);
  return true;
}
