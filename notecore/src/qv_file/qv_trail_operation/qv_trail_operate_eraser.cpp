// The eraser over the page's shadow strokes (titles, links, text boxes and
// pictures) and the five-star marks that belong to titles and links.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace {

// Whether this thread holds the note exclusively (a native that holds it for
// the whole call, or a stroke intake inside such a native's Java up-call).
bool threadHoldsExclusively(const std::string& path) {
  const std::shared_ptr<std::mutex> mutex = FileLock::get_mutex_for_file(path);
  std::lock_guard<std::mutex> guard(*mutex);
  return FileLock::get_holders_for_file(path).writer == std::this_thread::get_id();
}

// The note held exclusive for the title and link step, from the reads of
// the page's titles and links to their rewrite: the titles and links are
// erased by their places among the page's entries, which another writer
// (a title set or removed) must not change in between. A caller that holds
// the note already (`callerHolds`), or a thread that holds it exclusively,
// is held under; otherwise the step takes its own lock. False
// ("file_lock error") when the note cannot be had that way, also for a
// thread that holds it only shared (no hold to write under).
class TitleLinkHold {
 public:
  TitleLinkHold(const std::string& path, bool callerHolds) : lock_(path) {
    held_ = callerHolds || threadHoldsExclusively(path) || lock_.lock();
    if (!held_) LOG(ERROR) << "file_lock error";
  }
  bool held() const { return held_; }

 private:
  FileLock lock_;
  bool held_ = false;
};

template <typename Record>
Record shadowRecord(int ordinal, const TrailContainer& trail, const cv::Rect& rect) {
  Record record;
  record.ordinal = ordinal;
  record.trailNumInPage = trail.m_trailNumInPage;
  record.x = rect.x;
  record.y = rect.y;
  record.width = rect.width;
  record.height = rect.height;
  return record;
}

// Titles or links of the page that the mask touches: the first live stroke of
// the kind whose shadow rectangle matches the page rectangle (converted to
// the device page) within 1 is marked erased and reported.
template <typename Record, typename IsKind>
std::string eraseShadowKind(std::vector<TrailContainer>& trails, const std::vector<cv::Rect>& fileRects,
                            CIMAGE* mask, CIMAGESIZE size, int pageRotation, int rotation,
                            const std::string& fileMachine, const std::string& deviceMachine, IsKind isKind,
                            std::vector<Record>& out) {
  std::string ordinals;
  for (size_t i = 0; i < fileRects.size(); ++i) {
    const cv::Rect rect = convert_to_rotation_rect(fileRects[i], pageRotation, rotation, fileMachine, deviceMachine);
    if (!is_point_in_rect(mask, size, rect)) continue;
    for (TrailContainer& trail : trails) {
      if (trail.m_trailStatus < 0 || !isKind(trail)) continue;
      const cv::Rect shadow = parse_shadowtrail_rect(trail);
      if (!is_rects_approx_equal(shadow, rect, 1)) continue;
      trail.m_trailStatus = -1;
      out.push_back(shadowRecord<Record>(static_cast<int>(i) + 1, trail, shadow));
      if (!ordinals.empty()) ordinals += ",";
      ordinals += std::to_string(i + 1);
      break;
    }
  }
  return ordinals;
}

// What the title and link step reads of the page: its titles' and outgoing
// links' rectangles (file frame) and what converts them to the device page.
struct PageShadowRects {
  std::string fileMachine;
  int pageRotation = 0;
  std::vector<cv::Rect> titles;
  std::vector<cv::Rect> links;

  // False when the file or page module cannot be read.
  bool load(const std::string& path, int page) {
    QvfileLoad loader;
    Fileindex index;
    Filefeature filefeature;
    Pagefeature pagefeature;
    if (loader.load_fileindex_filefeature_pagefeature(path, index, filefeature, pagefeature, page) != 0) return false;
    fileMachine = filefeature.fetch_machine_type();
    pageRotation = pagefeature.ORIENTATION;
    titles = loader.get_page_titles_rect(path, page);
    links = loader.get_page_links_rect(path, page, 0);
    return true;
  }
  // Whether the mask touches one of them.
  bool touched(CIMAGE* mask, CIMAGESIZE size, int rotation, const std::string& deviceMachine) const {
    for (const std::vector<cv::Rect>* kind : {&titles, &links}) {
      for (const cv::Rect& r : *kind) {
        if (is_point_in_rect(mask, size,
                             convert_to_rotation_rect(r, pageRotation, rotation, fileMachine, deviceMachine))) {
          return true;
        }
      }
    }
    return false;
  }
};

// Rectangles of the page's titles, then of its outgoing links (file frame).
// False when a title cannot be read or holds no rectangle: which stars belong
// to it is then unknown, so the five-star operations stop there.
bool titleAndLinkRects(const std::string& path, int page, std::vector<cv::Rect>& rects) {
  QvfileLoad loader;
  const int titles = loader.get_page_titles_num(path, page);
  for (int n = 1; n <= titles; ++n) {
    Titlefeature title;
    cv::Rect rect;
    if (loader.load_page_titlefeature(title, path, page, n, false) != 0) {
      LOG(ERROR) << "load_page_titlefeature error";
      return false;
    }
    if (!parse_rect_text(title.TITLERECT, rect)) {
      LOG(ERROR) << "TITLERECT error. title_index:" << n;
      return false;
    }
    rects.push_back(rect);
  }
  const std::vector<cv::Rect> links = loader.get_page_links_rect(path, page, 0);
  rects.insert(rects.end(), links.begin(), links.end());
  return true;
}

// Whether the main-layer star lies inside one of the rectangles.
bool starInside(TrailContainer& star, CIMAGESIZE size, const std::vector<cv::Rect>& rects) {
  const cv::Rect box = getPointsRect(mapping_trail_points_to_cimagesize(star, size, false));
  for (const cv::Rect& rect : rects) {
    if (is_rect_contain(box, rect)) return true;
  }
  return false;
}

bool isMainLayerStar(const TrailContainer& trail) {
  return trail.layer == 0 && trail.rrd.predictName == "fiveStarsSignal";
}

}  // namespace

void qv_trail_operate::eraser_delete_shadow(QvCommon* common, std::string path, int pageNum, TrailContainer eraser,
                                            int machineType, int rotation, int erasedCount,
                                            std::vector<TitleRedoUndo>& titles, std::vector<LinkRedoUndo>& links,
                                            std::vector<TextboxRedoUndo>& textboxes,
                                            std::vector<BitmapRedoUndo>& bitmaps, ERASER_DELETE_TYPE type,
                                            bool& touchedTextbox) {
  if (common == nullptr) return;
  const std::string deviceMachine = convert_machine_type(machineType);
  const CIMAGESIZE size = get_cimagesize(rotation, deviceMachine);

  common->init_layer_cimage("LASSOLAYER", machineType, rotation, false);
  CIMAGE* mask = common->LASSOLAYERCIMAGE;
  if (mask == nullptr || mask->p == nullptr) {
    LOG(ERROR) << "eraser mask cannot be made";
    return;
  }
  std::memset(mask->p, 0, static_cast<size_t>(mask->widthStep) * mask->height);

  switch (type.kind) {
    case 0:
      eraser.penColor = 254;
      setCurveFilledValue(mapping_trail_points_to_cimagesize(eraser, size, false), mask, 254, 0, false);
      break;
    case 1:
    case 2:
      eraser.disableAreaList.clear();
      eraser.m_renderFlag = 1;
      if (eraser.penType == (type.kind == 1 ? 1 : 9)) eraser.m_drawVersion = 1;
      draw_line_hw(mask, eraser, 0, nullptr, cv::Point(0, 0), false);
      break;
    default:
      return;
  }

  std::vector<TrailContainer>& trails = common->PAGETRAILS;
  PageShadowRects rects;
  // An eraser that meets no title or link (a first look without the lock)
  // takes no lock, so that the intake's strokes do not wait behind a save.
  const bool mayHit = (type.handle_titles || type.handle_links) &&
                      (!rects.load(path, pageNum) || rects.touched(mask, size, rotation, deviceMachine));
  if (mayHit) {
    // Decided and erased under one hold of the note.
    const TitleLinkHold hold(path, !type.lock_note);
    if (!hold.held()) return;
    if (!rects.load(path, pageNum)) {
      LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
      return;
    }
    if (type.handle_titles) {
      const std::string ordinals =
          eraseShadowKind(trails, rects.titles, mask, size, rects.pageRotation, rotation, rects.fileMachine,
                          deviceMachine, [](const TrailContainer& t) { return is_titletrail(t); }, titles);
      if (!ordinals.empty() && QvfileChange().erase_titles_by_page(common, path, pageNum, ordinals) != 0) {
        LOG(ERROR) << "erase_titles_by_page error";
      }
      LOG(INFO) << "deleted titles nums:" << ordinals;
    }
    if (type.handle_links) {
      const std::string ordinals =
          eraseShadowKind(trails, rects.links, mask, size, rects.pageRotation, rotation, rects.fileMachine,
                          deviceMachine, [](const TrailContainer& t) { return is_linktrail(t); }, links);
      if (!ordinals.empty() && QvfileChange().erase_links_by_page(common, path, pageNum, ordinals, 0) != 0) {
        LOG(ERROR) << "erase_links_by_page error";
      }
      LOG(INFO) << "deleted links nums:" << ordinals;
    }
  }

  for (TrailContainer& trail : trails) {
    if (trail.m_trailStatus < 0 || !is_textboxtrail(trail)) continue;
    const cv::Rect rect = parse_shadowtrail_rect(trail);
    const bool touched = is_point_in_rect(mask, size, rect);
    if (type.kind == 1 && !touchedTextbox && touched) touchedTextbox = true;
    if (type.kind != 2 && erasedCount != 0 && !is_rect_corners_erased(mask, size, rect)) continue;
    if (!touched) continue;
    if (type.erase_textboxes) trail.m_trailStatus = -1;
    textboxes.push_back(shadowRecord<TextboxRedoUndo>(0, trail, rect));
  }
  for (TrailContainer& trail : trails) {
    if (trail.m_trailStatus < 0 || !is_bitmaptrail(trail)) continue;
    const cv::Rect rect = parse_shadowtrail_rect(trail);
    if (!is_point_in_rect(mask, size, rect)) continue;
    if (type.erase_pictures) trail.m_trailStatus = -1;
    bitmaps.push_back(shadowRecord<BitmapRedoUndo>(0, trail, rect));
  }
}

bool qv_trail_operate::check_page_shadow_rect_contain_fivestar(std::string path, std::vector<int> pages) {
  if (access(path.c_str(), F_OK) != 0) {
    LOG(ERROR) << "file not exist. Path:" << path;
    return false;
  }
  if (pages.empty()) {
    LOG(ERROR) << "para check_pages is null";
    return false;
  }
  QvfileLoad loader;
  for (int page : pages) {
    std::vector<TrailContainer> trails;
    if (loader.get_page_trails(trails, path, page) != 0) {
      LOG(ERROR) << "get_page_trails error";
      return false;
    }
    Fileindex index;
    Filefeature filefeature;
    Pagefeature pagefeature;
    if (loader.load_fileindex_filefeature_pagefeature(path, index, filefeature, pagefeature, page) != 0) {
      LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
      return false;
    }
    const CIMAGESIZE size = get_cimagesize(pagefeature.ORIENTATION, filefeature.fetch_machine_type());
    std::vector<cv::Rect> rects;
    if (!titleAndLinkRects(path, page, rects)) return false;
    if (trails.empty()) {
      LOG(WARNING) << "no trails in current Page." << page;
      continue;
    }
    for (TrailContainer& trail : trails) {
      if (isMainLayerStar(trail) && trail.m_trailStatus >= 0 && starInside(trail, size, rects)) return true;
    }
  }
  return false;
}

bool qv_trail_operate::clear_pages_fivestar(QvCommon* common, std::string path, std::vector<int> pages,
                                            int reloadPage) {
  if (pages.empty()) {
    LOG(ERROR) << "para check_pages is null";
    return false;
  }
  if (reloadPage < 1) {
    LOG(ERROR) << "para reload_page_num error";
    return false;
  }
  if (common == nullptr) return false;
  QvfileLoad loader;
  Fileindex index;
  Filefeature filefeature;
  if (loader.load_fileindex_filefeature(path, index, filefeature) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature error";
    return false;
  }
  PagefeatureReadFlag flags;
  flags.set_all(true);
  for (int page : pages) {
    Pagefeature pagefeature;
    if (loader.load_pagefeature(path, pagefeature, index, page, flags) != 0) {
      LOG(ERROR) << "load_pagefeature error";
      return false;
    }
    const CIMAGESIZE size = get_cimagesize(pagefeature.ORIENTATION, filefeature.fetch_machine_type());
    std::vector<TrailContainer> trails;
    if (loader.get_page_trails(trails, path, page) != 0) {
      LOG(ERROR) << "get_page_trails error";
      return false;
    }
    std::vector<cv::Rect> rects;
    if (!titleAndLinkRects(path, page, rects)) return false;
    if (trails.empty()) {
      LOG(WARNING) << "no trails in current Page." << page;
      continue;
    }
    for (TrailContainer& trail : trails) {
      if (!isMainLayerStar(trail)) continue;
      if (trail.m_trailStatus < 0 || rects.empty() || !starInside(trail, size, rects)) trail.m_trailStatus = -7;
    }
    CIMAGE* image = kelvoCreateImage(size.width, size.height, 1, 255);
    if (image == nullptr) {
      LOG(ERROR) << "kelvoCreateImage error";
      return false;
    }
    redrawTrails(image, trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
    QvfileChange change;
    const bool layerSaved = change.save_note_page_layer(path, page, "MAINLAYER", image->p,
                                                        image->widthStep * image->height);
    free_cimage(image);
    if (!layerSaved) {
      LOG(ERROR) << "save_note_page_layer error";
      return false;
    }
    DIRTYDATA dirty{};
    if (change.save_note_page_path(path, page, trails, dirty, false) != 0) {
      LOG(ERROR) << "save_note_page_path error";
      return false;
    }
  }
  Pagefeature reload;
  if (loader.load_pagefeature(path, reload, reloadPage, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return false;
  }
  if (loader.load_note_page(common, path, reloadPage, reload.LAYERSEQ, common->ROTATION_TYPE, MACHINETYPE, false) !=
      0) {
    LOG(ERROR) << "load_note_page error";
    return false;
  }
  return true;
}
