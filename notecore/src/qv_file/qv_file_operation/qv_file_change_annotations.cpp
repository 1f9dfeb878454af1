// Titles and links taken off a page: removal by the note's ordinal (the page's
// strokes and main layer appended anew), removal by the page's ordinals (the
// open page's strokes marked with one undo control stroke, only a new index
// appended), and new targets for outgoing links.
//
// Every operation writes first and changes the note context only after the
// file holds the change: a failed write is cut back and leaves both as they
// were, so memory and file never disagree.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file_change_internal.h"
#include "draw_line/cimage.h"
#include "tools/ulog.h"

namespace qvchange {

// Turns a comma-separated list such as "1,3" into {1, 3}. One bad piece fails the call, and
// ordinals may then already hold the pieces before it: "1,x" returns false with {1} left in the
// vector, so callers drop the result on false. removeByPage passes "" for a kind it does not
// remove, and relies on split_string giving no piece for that text, because an empty piece is
// refused.
bool parse_ordinals(const std::string& text, std::vector<int>& ordinals) {
  ordinals.clear();
  for (const std::string& piece : split_string(text, ",")) {
    int n = 0;
    // all_of is true for an empty range, so the emptiness test has to stand beside it. Comparing
    // characters also refuses signs and blanks: "+2", "-2" and " 2" fail here.
    const bool digits = !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    // The digit test runs before the parse, so "3a" is refused instead of being read as 3.
    // Ordinals count from 1, which is why "0" fails as well.
    if (!digits || !parse_leading_int(piece, n) || n < 1) {
      LOG(ERROR) << "ordinal list error:" << text;
      return false;
    }
    ordinals.push_back(n);
  }
  return true;
}

// Drops the entries whose 1-based place among the keys with this prefix is listed. With keys A, B,
// C under the prefix and listed {2}, B goes and A and C stay. A listed number past the end of the
// group matches nothing, and a repeated one has no further effect. The result is reordered:
// entries outside the prefix come first in their old order, then the survivors in key order.
std::vector<ModuleQvIndexItem> without_listed(const std::vector<ModuleQvIndexItem>& entries,
                                              const std::string& prefix, const std::vector<int>& listed) {
  std::vector<ModuleQvIndexItem> group;
  std::vector<ModuleQvIndexItem> kept;
  for (const ModuleQvIndexItem& entry : entries) {
    (entry.key.compare(0, prefix.size(), prefix) == 0 ? group : kept).push_back(entry);
  }
  // The ordinals refer to key order, not to the order the entries have in the index, so the group
  // must be sorted before places are counted.
  std::sort(group.begin(), group.end(),
            [](const ModuleQvIndexItem& a, const ModuleQvIndexItem& b) { return a.key < b.key; });
  for (size_t i = 0; i < group.size(); ++i) {
    // i counts from 0 and the ordinals from 1, hence the + 1.
    if (std::find(listed.begin(), listed.end(), static_cast<int>(i) + 1) == listed.end()) kept.push_back(group[i]);
  }
  return kept;
}

// Appends in dependency order: strokes, bitmap, layer module, page module. Each module stores the
// site of what went before it, so the order cannot be changed freely. The stream must already
// stand at the end of the file. The index is changed in memory alone; the caller still has to
// write it with a tail. On an error the bytes appended so far remain, and the caller's append step
// has to cut them back.
int append_page_strokes_and_main_layer(FILE*& fp, const std::string& path, std::vector<TrailContainer>& strokes,
                                       const unsigned char* bitmap, int bitmapLength, Pagefeature& pagefeature,
                                       Fileindex& index, int page) {
  int strokeSite = 0;
  int code = write_raw_trails(fp, strokes, false, strokeSite);
  if (code != QV_SUCCESS) return code;
  // Taken before the write, because afterwards the stream stands behind the bitmap.
  const int bitmapSite = stream_site(fp);
  if (!write_data_to_file(fp, bitmap, bitmapLength)) {
    LOG(ERROR) << "qvfwrite error";
    return QV_ERR_WRITE;
  }
  Layerfeature layer;
  // The present layer module is fetched while pagefeature still holds its old MAINLAYER site.
  // Moving this below the assignment of the new site would point it at the module being written.
  if (QvfileLoad().load_layerfeature(path, layer, pagefeature, "MAINLAYER") != 0) {
    LOG(ERROR) << "load_layerfeature error";
    return QV_ERR_READ;
  }
  // Only the bitmap gets a new site; the other three are passed as 0.
  layer.change_sites_for_bitmap_path_graph_recogn(bitmapSite, 0, 0, 0);
  const int layerSite = stream_site(fp);
  std::vector<ModuleItem> items;
  layer.get_layerfeature(items);
  if (!write_moduleitem_to_file(fp, items, false)) {
    LOG(ERROR) << "write_moduleitem_to_file error";
    return QV_ERR_WRITE;
  }
  // Both sites have to be set before writePage stores the page module, otherwise the new module
  // would still lead to the old layer and strokes.
  pagefeature.MAINLAYER = layerSite;
  pagefeature.TOTALPATH = strokeSite;
  int pageSite = 0;
  code = writePage(fp, pagefeature, pageSite, "write_moduleitem_to_file error");
  if (code != QV_SUCCESS) return code;
  // Makes the page's index entry lead to the new module. The former module stays in the file, but
  // this index no longer leads to it.
  if (index.change_modulesii_site_for_page("PAGE", page, pageSite) != 0) {
    LOG(ERROR) << "change_modulesii_site_for_page error";
    return QV_ERR_SITE_CHANGE;
  }
  return QV_SUCCESS;
}

}  // namespace qvchange

using namespace qvchange;

namespace {

enum class Kind { Title, Link };

// A title or link stroke that stands for the rectangle: live, on the main
// layer, its shadow rectangle within 1 of it.
bool represents(TrailContainer& stroke, Kind kind, const cv::Rect& rect) {
  return stroke.m_trailStatus >= 0 && stroke.layer == 0 &&
         is_rects_approx_equal(parse_shadowtrail_rect(stroke), rect, 1) &&
         (kind == Kind::Title ? is_titletrail(stroke) : is_linktrail(stroke));
}

// A negative status means the stroke is out of use while staying in the list; this code sets -99,
// -8, -11 and -13. Unlike represents, this ignores layer and rectangle, so it is the coarse filter
// that runs before the rectangles are compared.
bool liveOfKind(const TrailContainer& stroke, Kind kind) {
  return stroke.m_trailStatus >= 0 && (kind == Kind::Title ? is_titletrail(stroke) : is_linktrail(stroke));
}

// Any value but 0 selects the LINKI_ keys.
std::string linkPrefix(int inoutFlag) { return inoutFlag == 0 ? "LINKO_" : "LINKI_"; }

// Enough to convert rectangles. A page loaded with these flags must not be written back or asked
// for its strokes, since nothing but the orientation was requested.
PagefeatureReadFlag orientationOnly() {
  PagefeatureReadFlag flags;
  flags.set_all(false);
  flags.orientation = true;
  return flags;
}

// ---- Removal by the note's ordinal ------------------------------------------

struct ByNote {
  Kind kind;
  // Counted from 1 over the whole note in key order, not within one page.
  int ordinal;
  // Read for links alone; titles pass 0.
  int inoutFlag;
};

// Takes the rectangle from the ordinal's record, marks the matching stroke on deletePage, redraws
// the main layer, then appends strokes, layer, page and an index without the entry. The ordinal
// picks the index entry while the strokes come from deletePage, so deletePage has to be the page
// that holds that title or link. common may be null: the file is then changed and no memory is
// updated.
int removeByNote(QvCommon* common, const std::string& path, const ByNote& what, int deletePage, int curPage) {
  const bool title = what.kind == Kind::Title;
  QvfileLoad loader;
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  PagefeatureReadFlag all;
  // The strokes are needed for the redraw, and the page module is written again as a whole, so all
  // of its keys are loaded.
  all.set_all(true);
  if (loader.load_fileindex_filefeature_pagefeature(path, index, filefeature, pagefeature, deletePage, all) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return QV_ERR_INDEX_LOAD;
  }
  cv::Rect rect;
  if (title) {
    Titlefeature record;
    if (loader.load_note_titlefeature(record, path, what.ordinal, false) != 0) {
      LOG(ERROR) << "load_note_titlefeature error";
      return 47;
    }
    // The rectangle is the link between the two sides: the index knows the record, the page knows
    // the stroke, and this is what they are matched by.
    rect = string_to_rect(record.TITLERECT);
    LOG(INFO) << "title_rect:" << rect_to_string(rect);
  } else {
    Linkfeature record;
    if (loader.load_note_linkfeature(record, path, what.ordinal, what.inoutFlag, false) != 0) {
      LOG(ERROR) << "load_note_linkfeature error";
      return 47;
    }
    rect = string_to_rect(record.LINKRECT);
    LOG(INFO) << "link_rect:[" << rect.width << " x " << rect.height << " from (" << rect.x << ", " << rect.y
              << ")]";
  }
  // The entry to drop: the ordinal-th of the note's titles, or of the
  // direction's links, in key order.
  const std::string prefix = title ? "TITLE_" : linkPrefix(what.inoutFlag);
  // Still in index order here; for now its size matters. It is sorted further down, before the
  // ordinal picks an entry.
  std::vector<ModuleQvIndexItem> group;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) {
    if (e.key.compare(0, prefix.size(), prefix) == 0) group.push_back(e);
  }
  // Tested before the append step opens, so an ordinal past the end leaves the file untouched:
  // with 3 entries, 4 is refused.
  if (static_cast<int>(group.size()) < what.ordinal) {
    LOG(ERROR) << "not include this title";
    return QV_ERR_INDEX_OR_TAIL;
  }

  const std::string fileModel = filefeature.fetch_machine_type();
  // The size follows the page's own orientation and the file's machine type, not the context's
  // rotation, because this bitmap goes into the file.
  const CIMAGESIZE size = get_cimagesize(pagefeature.ORIENTATION, fileModel);
  std::vector<TrailContainer> strokes = pagefeature.trails;
  LOG(INFO) << (title ? "page_trails.size():" : "trails_container.size():") << strokes.size();
  for (TrailContainer& stroke : strokes) {
    if (!liveOfKind(stroke, what.kind)) continue;
    LOG(INFO) << (title ? "get one title. trail title rect:" : "get one link")
              << rect_to_string(parse_shadowtrail_rect(stroke)) << " " << rect_to_string(rect);
    if (represents(stroke, what.kind, rect)) {
      LOG(INFO) << (title ? "delete one title." : "delete one link") << stroke.m_trailNumInPage;
      // The stroke stays in the list and is written with this status. The loop then stops, so when
      // two live strokes match the rectangle, the first one alone is marked.
      stroke.m_trailStatus = -99;
      break;
    }
  }

  // One channel filled with 255, that is one byte per pixel. The compression and the memcpy below
  // both count on width * height bytes.
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> image(kelvoCreateImage(size.width, size.height, 1, 255),
                                                    free_cimage_for_unique_ptr);
  if (!image || image->p == nullptr) {
    LOG(ERROR) << "malloc failed";
    return QV_ERR_ALLOC;
  }
  // Drawing fills in the strokes' outlines: the file keeps them as read.
  std::vector<TrailContainer> drawn = strokes;
  // The copy was taken after the marking, so the picture and the strokes that go into the file
  // describe the same state of the page.
  redrawTrails(image.get(), drawn, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  unsigned char* coded = nullptr;
  int codedLength = 0;
  // The callee allocates coded, and it is freed on the failure path too, since the holder below
  // does not own it yet.
  if (!compress_data_by_rle(image->p, size.width * size.height, coded, codedLength)) {
    free_pointer(coded);
    LOG(ERROR) << "compress_data_by_rle error";
    return QV_ERR_COMPRESS;
  }
  // From here on the buffer is released on every return.
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> codedHolder(coded, [](unsigned char* p) { free(p); });

  // A working copy: the dirty page sites are worked out on it, and it reaches the context only
  // when the file is complete. Without a context an empty one stands in.
  DIRTYDATA counted = common != nullptr ? common->DIRTY_DATA : DIRTYDATA();
  AppendStep step(path);
  int code = step.open(" open file failed-----errno:", true);
  // Opening reads the file too; that failure is reported with the code used for the failed load at
  // the top.
  if (code == QV_ERR_READ) code = QV_ERR_INDEX_LOAD;
  if (code == QV_SUCCESS) {
    FILE*& fp = step.fp();
    // Serves the log line below: 4 bytes, then 4 plus its size for each stroke. Strokes of 100 and
    // 50 bytes give 4 + 104 + 54 = 162.
    int64_t length = 4;
    for (const TrailContainer& t : strokes) length += 4 + get_trail_size(t);
    LOG(INFO) << "totalpath_len:" << length;
    code = append_page_strokes_and_main_layer(fp, path, strokes, coded, codedLength, pagefeature, index, deletePage);
    if (code == QV_SUCCESS) {
      // Has to come before the index is written, so that the new index carries these sites as
      // well.
      if (common != nullptr) index.change_modulesii_site_for_dirtypages(counted);
      // Now the ordinal can be used as a position: in key order, ordinal 2 is group[1].
      std::sort(group.begin(), group.end(),
                [](const ModuleQvIndexItem& a, const ModuleQvIndexItem& b) { return a.key < b.key; });
      const std::string dropped = group[static_cast<size_t>(what.ordinal) - 1].key;
      // Two entries of one key: only one of them goes.
      std::vector<ModuleQvIndexItem> kept;
      bool gone = false;
      for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) {
        if (!gone && e.key == dropped) {
          gone = true;
          continue;
        }
        kept.push_back(e);
      }
      // Writes the filtered list. The index object itself still contains the dropped entry and
      // must not be written in its place.
      code = writeIndexAndTail(fp, kept, "write_moduleitem_to_file error");
    }
  }
  // Reached with success and failure alike, also when open failed, so the step is closed in one
  // place.
  code = step.finish(code, QV_ERR_CLOSE, "fclose error");
  // Nothing in the context has been touched up to this point. A failure returns here with memory
  // as it was, and so does a call without a context.
  if (code != QV_SUCCESS || common == nullptr) return code;

  common->DIRTY_DATA = counted;
  // PAGETRAILS belongs to curPage. When another page was changed, the strokes in memory and the
  // layer image stay as they are.
  if (deletePage == curPage) {
    const int rotation = common->ROTATION_TYPE;
    // The strokes were read in the page's orientation and the file's machine type; the context
    // keeps them in its current rotation for this device. The drawn copy is used because its
    // outlines are already filled in.
    convert_to_rotation_trails(drawn, pagefeature.ORIENTATION, rotation, fileModel,
                               convert_machine_type(MACHINETYPE));
    common->PAGETRAILS = std::move(drawn);
    // The layer image is set up before it is filled, and it may still be missing afterwards, hence
    // the null tests.
    common->init_layer_cimage("MAINLAYER", MACHINETYPE, rotation, false);
    CIMAGE* main = common->MAINLAYERCIMAGE;
    if (main != nullptr && main->p != nullptr) {
      // The rendered bitmap can be copied only if device, rotation and both dimensions agree. If
      // one differs the pixels lie elsewhere, and the layer is drawn from the converted strokes
      // instead.
      if (is_diff_machine_type(convert_machine_type(fileModel), MACHINETYPE) == 0 &&
          rotation == pagefeature.ORIENTATION && main->width == size.width && main->height == size.height) {
        memcpy(main->p, image->p, static_cast<size_t>(size.width) * size.height);
      } else {
        redrawTrails(main, common->PAGETRAILS, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
      }
    }
  }
  return QV_SUCCESS;
}

// ---- Removal by the page's ordinals ------------------------------------------

struct ByPage {
  std::string titles;  // ","-separated page ordinals; empty: none
  std::string links;
  // These two flags choose which index groups are filtered, apart from whether a list is empty. A
  // set flag with an empty list keeps the group's entries but moves them to the end in key order.
  bool withTitles;
  bool withLinks;
  int inoutFlag;
  int copy;            // operation code of the control stroke
  int readCode;        // result of a failed page read
  const char* titleLog;
  const char* linkLog;
};

// The page ordinals' rectangles, converted to the context's page.
int loadRects(Kind kind, const std::string& path, Fileindex& index, int page, const std::vector<int>& ordinals,
              int inoutFlag, int orientation, const std::string& fileModel, int rotation, const char* log,
              std::vector<cv::Rect>& rects) {
  QvfileLoad loader;
  // The rectangles come out in the order of the ordinals, and a repeated ordinal gives its
  // rectangle twice. The first record that fails ends the call, with the earlier rectangles left
  // in rects.
  for (int n : ordinals) {
    std::string text;
    if (kind == Kind::Title) {
      Titlefeature record;
      if (loader.load_page_titlefeature(record, index, path, page, n, true) != 0) {
        LOG(ERROR) << "load_page_titlefeature error";
        return 47;
      }
      text = record.TITLERECT;
    } else {
      Linkfeature record;
      if (loader.load_page_linkfeature(record, index, path, page, n, inoutFlag, true) != 0) {
        LOG(ERROR) << "load_page_linkfeature error";
        return 56;
      }
      text = record.LINKRECT;
    }
    // The record stores the rectangle for the page's orientation and the file's machine type,
    // while the context's strokes lie in the current rotation on this device. Without the
    // conversion the two could not be compared on a rotated page.
    const cv::Rect rect = convert_to_rotation_rect(string_to_rect(text), orientation, rotation, fileModel,
                                                   convert_machine_type(MACHINETYPE));
    LOG(INFO) << log << rect_to_string(rect);
    rects.push_back(rect);
  }
  return QV_SUCCESS;
}

// Looks up the rectangles of the listed ordinals, marks the matching strokes on a copy of the
// context's strokes, adds the control stroke and appends an index without the listed entries. page
// must be the page whose strokes PAGETRAILS holds, because the marks are made there and not on
// strokes read from the file.
int removeByPage(QvCommon* common, const std::string& path, const ByPage& what, int page) {
  // removeByNote can work without a context; here the strokes to mark live in it, so null is
  // refused.
  if (common == nullptr) {
    LOG(ERROR) << "no note context";
    return QV_ERR_INVALID_ARGUMENT;
  }
  std::vector<int> titleOrdinals;
  std::vector<int> linkOrdinals;
  // Both lists are checked before the first read, so a bad link list also stops the removal of the
  // titles.
  if (!parse_ordinals(what.titles, titleOrdinals) || !parse_ordinals(what.links, linkOrdinals)) {
    return QV_ERR_INVALID_ARGUMENT;
  }
  QvfileLoad loader;
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  PagefeatureReadFlag flags = orientationOnly();
  if (loader.load_fileindex_filefeature_pagefeature(path, index, filefeature, pagefeature, page, flags) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return what.readCode;
  }
  const std::string fileModel = filefeature.fetch_machine_type();
  const int rotation = common->ROTATION_TYPE;
  std::vector<cv::Rect> titleRects;
  std::vector<cv::Rect> linkRects;
  // The 0 stands for the link direction, which titles do not use.
  int code = loadRects(Kind::Title, path, index, page, titleOrdinals, 0, pagefeature.ORIENTATION, fileModel,
                       rotation, what.titleLog, titleRects);
  if (code != QV_SUCCESS) return code;
  code = loadRects(Kind::Link, path, index, page, linkOrdinals, what.inoutFlag, pagefeature.ORIENTATION, fileModel,
                   rotation, what.linkLog, linkRects);
  if (code != QV_SUCCESS) return code;

  // The marks are made on a copy that replaces the context's strokes once
  // the index is in the file.
  std::vector<TrailContainer> strokes = common->PAGETRAILS;
  TrailContainer control;
  if (what.withLinks) {
    // Starts at zero so that a side left at 0 can be told apart. Width and height fall back to the
    // device's limit independently of each other.
    CIMAGE range{};
    get_trails_maxxy(range, strokes);
    control.maxX = range.width != 0 ? range.width : get_real_maxx_by_rotation(MACHINETYPE, rotation);
    control.maxY = range.height != 0 ? range.height : get_real_maxy_by_rotation(MACHINETYPE, rotation);
  } else {
    const CIMAGESIZE shown = get_cimagesize(rotation, convert_machine_type(MACHINETYPE));
    control.maxX = shown.height;
    control.maxY = shown.width;
  }
  LOG(INFO) << "trails_size:" << strokes.size();
  // Collects the page numbers of the marked strokes, titles and links together, for the one
  // control stroke.
  std::vector<int32_t> marked;
  for (TrailContainer& stroke : strokes) {
    if (liveOfKind(stroke, Kind::Title)) {
      LOG(INFO) << "get one title";
      // Each rectangle is used up by one stroke. Erasing it makes the iterator invalid, so the
      // loop has to leave at once. Two equal rectangles can therefore mark two strokes, while one
      // rectangle cannot mark both.
      for (auto it = titleRects.begin(); it != titleRects.end(); ++it) {
        if (!represents(stroke, Kind::Title, *it)) continue;
        LOG(INFO) << "delete one title";
        stroke.m_trailStatus = -8;
        marked.push_back(stroke.m_trailNumInPage);
        titleRects.erase(it);
        break;
      }
    } else if (liveOfKind(stroke, Kind::Link)) {
      LOG(INFO) << "get one link";
      for (auto it = linkRects.begin(); it != linkRects.end(); ++it) {
        if (!represents(stroke, Kind::Link, *it)) continue;
        LOG(INFO) << "delete one link";
        // Links get -11 where titles get -8. Both are negative, so liveOfKind passes over the
        // stroke from now on.
        stroke.m_trailStatus = -11;
        marked.push_back(stroke.m_trailNumInPage);
        linkRects.erase(it);
        break;
      }
    }
  }
  control.m_trailType = 4000000;
  control.penType = 4;
  control.penColor = 0;
  control.m_thickness = 0;
  control.pageNum = page;
  control.trailNum = 0;
  control.flagSpecial = 0;
  control.preNum = 0;
  control.layer = 0;
  // The marks are on the copy only: a refusal leaves the note as it was.
  if (!next_trailnuminpage(strokes, control.m_trailNumInPage)) return QV_ERR_INVALID_ARGUMENT;
  // The number was drawn from the strokes without the control stroke, which is appended further
  // down. The control stroke itself is live.
  control.m_trailStatus = 0;
  control.m_copy = what.copy;
  // Points, pressures, angles and flagDraw run in parallel and must keep the same length, here
  // two. Both points lie at the origin: what the stroke has to tell is in m_controlNums.
  control.m_points = {cv::Point(0, 0), cv::Point(0, 0)};
  control.pressures = {0, 0};
  control.angles = {kelvoPoint{0, 0}, kelvoPoint{0, 0}};
  control.flagDraw = {true, true};
  // Empty when no stroke matched a rectangle; the control stroke is added all the same.
  control.m_controlNums = marked;
  strokes.push_back(control);

  // Copied for the same reason as the strokes: a failed write must not leave changed dirty data
  // behind.
  DIRTYDATA counted = common->DIRTY_DATA;
  index.change_modulesii_site_for_dirtypages(counted);
  std::vector<ModuleQvIndexItem> kept = index.m_fileindex_modulesiis;
  // With the page's digits in the prefix, without_listed counts places within this page, as the
  // page ordinals require.
  const std::string digits = padding_zero_page(page, false);
  // The list that gave the rectangles is used again here, so the entries dropped and the strokes
  // marked belong to the same ordinals.
  if (what.withTitles) kept = without_listed(kept, "TITLE_" + digits, titleOrdinals);
  // Works on the result of the title filter, so that a call for both kinds loses both groups of
  // entries in one index.
  if (what.withLinks) kept = without_listed(kept, linkPrefix(what.inoutFlag) + digits, linkOrdinals);
  AppendStep step(path);
  code = step.open(" open file failed-----errno:", true);
  if (code == QV_ERR_READ) code = QV_ERR_INDEX_LOAD;
  if (code == QV_SUCCESS) code = writeIndexAndTail(step.fp(), kept, "write_moduleitem_to_file error");
  code = step.finish(code, QV_ERR_CLOSE, "fclose error");
  if (code != QV_SUCCESS) return code;

  // The context changes from here on, after finish has reported success.
  common->PAGETRAILS = std::move(strokes);
  common->DIRTY_DATA = counted;
  CIMAGE* main = common->determine_cimage("MAINLAYER", MACHINETYPE, rotation);
  // A missing layer image is no failure: the strokes are already updated and the call still
  // succeeds.
  if (main != nullptr) redrawTrails(main, common->PAGETRAILS, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  return QV_SUCCESS;
}

}  // namespace

// common may be null. title_num counts over the note, and delete_page_num must name the page that
// holds the title.
int QvfileChange::remove_title_by_note(QvCommon* common, std::string path, int title_num, int delete_page_num,
                                       int cur_page_num) {
  return removeByNote(common, path, {Kind::Title, title_num, 0}, delete_page_num, cur_page_num);
}

// link_num counts within the direction that inout_flag selects: 0 for LINKO_ entries, any other
// value for LINKI_.
int QvfileChange::remove_link_by_note(QvCommon* common, std::string path, int link_num, int delete_page_num,
                                      int cur_page_num, int inout_flag) {
  return removeByNote(common, path, {Kind::Link, link_num, inout_flag}, delete_page_num, cur_page_num);
}

// title_nums counts within the page, for example "1,3". The context is required, and 200 becomes
// the control stroke's operation code.
int QvfileChange::remove_titles_by_page(QvCommon* common, std::string path, std::string title_nums,
                                        int cur_page_num) {
  return removeByPage(common, path, {title_nums, "", true, false, 0, 200, QV_ERR_READ, "title_rect:", ""},
                      cur_page_num);
}

// The same path as for titles with the link list filled. The code is 300, and the control stroke's
// limits are taken from the strokes on the page.
int QvfileChange::remove_links_by_page(QvCommon* common, std::string path, std::string nums_of_link,
                                       int cur_page_num, int inout_flag) {
  return removeByPage(common, path, {"", nums_of_link, false, true, inout_flag, 300, QV_ERR_READ, "", "link_rect:"},
                      cur_page_num);
}

// One control stroke with code 301 lists the marks of both kinds, and a single new index drops
// both. A failed page read gives QV_ERR_INDEX_LOAD here, where the two single removals give
// QV_ERR_READ.
int QvfileChange::remove_titles_and_links_by_page(QvCommon* common, std::string path, std::string nums_of_title,
                                                  std::string nums_of_link, int cur_page_num, int inout_flag) {
  return removeByPage(common, path,
                      {nums_of_title, nums_of_link, true, true, inout_flag, 301, QV_ERR_INDEX_LOAD,
                       "delete_title_rect:", "delete_link_rect:"},
                      cur_page_num);
}

// ---- Link target changes -------------------------------------------------------

namespace {

// The target fields of the file at `dst` that links of types 0 and 1 carry.
struct Target {
  // "none" stays in place for link types 2, 3 and 4, which read nothing from dst.
  std::string fileId = "none";
  // Replaced for type 0 alone; type 1 fills in the file id and leaves this one.
  std::string pageId = "none";
};

// Reads as much of dst as the type needs: the file id for types 0 and 1, and for type 0 also the
// id of dstPage. For other types dst is not opened and dstPage is not looked at.
int readTarget(int linkType, const std::string& dst, int dstPage, Target& target) {
  if (linkType != 0 && linkType != 1) return QV_SUCCESS;
  QvfileLoad loader;
  Filefeature filefeature;
  if (loader.load_filefeature(dst, filefeature) != 0) {
    LOG(ERROR) << "load_filefeature error";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  target.fileId = filefeature.FILE_ID;
  if (linkType == 1) return QV_SUCCESS;
  Pagefeature pagefeature;
  PagefeatureReadFlag flags;
  flags.set_all(false);
  flags.pageid = true;
  if (loader.load_pagefeature(dst, pagefeature, dstPage, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  target.pageId = pagefeature.PAGEID;
  return QV_SUCCESS;
}

// Compares the fields that count for the type. A type 1 link to the same file is the same target
// even if dstPage differs, while for type 2 going from page 5 to page 6 is a change. An unknown
// type is treated as different, so its link is written again.
bool sameTarget(Linkfeature& link, int linkType, const std::string& dst, int dstPage, const Target& target) {
  if (link.LINKTYPE != linkType || link.get_filepath() != dst) return false;
  switch (linkType) {
    case 3:
    case 4:
      return true;
    case 2:
      return link.OBJPAGE == dstPage;
    case 1:
      return link.LINKFILEID == target.fileId;
    case 0:
      return link.LINKFILEID == target.fileId && link.PAGEID == target.pageId;
    default:
      return false;
  }
}

// Finds the linkNum-th outgoing link of the page, appends a module with the new target, moves its
// index entry to that module and then changes the stroke in the context. page must be the page
// whose strokes PAGETRAILS holds.
int changeLinkTarget(QvCommon* common, const std::string& path, int page, int linkNum, int linkType,
                     const std::string& dst, int dstPage, bool pictureOnly) {
  if (common == nullptr) {
    LOG(ERROR) << "no note context";
    return QV_ERR_INVALID_ARGUMENT;
  }
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  PagefeatureReadFlag flags = orientationOnly();
  if (QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, filefeature, pagefeature, page, flags) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return QV_ERR_READ;
  }
  const std::string prefix = "LINKO_" + padding_zero_page(page, false);
  std::vector<ModuleItem> group;
  index.assort_fileindex_moduleitem(group, prefix);
  // A page without outgoing links and a number out of range give different codes, so the empty
  // group is tested first.
  if (group.empty()) {
    LOG(ERROR) << "No Link";
    return QV_ERR_NO_TITLE_OR_LINK;
  }
  if (linkNum < 1 || linkNum > static_cast<int>(group.size())) {
    LOG(ERROR) << "Link Num incorrect";
    return QV_ERR_MODULE_READ;
  }
  // linkNum is a place in key order, so the sort must come before the entry is picked.
  sort_moduleitem_asc(group);
  // Copied because the key is needed again when the index is changed.
  const ModuleItem entry = group[static_cast<size_t>(linkNum) - 1];

  AppendStep step(path);
  int code = step.open("open file failed-----errno:", false);
  if (code == QV_ERR_OPEN) code = QV_ERR_NOT_EXIST_OR_OPEN;
  if (code != QV_SUCCESS) return step.finish(code, QV_ERR_CLOSE, "fclose error");
  FILE*& fp = step.fp();
  std::vector<ModuleItem> items;
  Linkfeature link;
  // The entry's value holds the module's site as decimal text.
  if (!read_moduleitem_from_file(fp, items, atoi(entry.value.c_str()))) {
    LOG(ERROR) << "read_moduleitem_from_file error";
    return step.finish(QV_ERR_MODULE_READ, QV_ERR_CLOSE, "fclose error");
  }
  if (link.set_linkfeature(items, path, false) != 0) {
    LOG(ERROR) << "set_linkfeature error";
    return step.finish(QV_ERR_MODULE_READ, QV_ERR_CLOSE, "fclose error");
  }
  // Picture links have their own entry point, which refuses a link of another style before
  // anything is written.
  if (pictureOnly && !is_png_linktrail(link.LINKSTYLE)) {
    LOG(ERROR) << "not png link";
    return step.finish(QV_ERR_PATH, QV_ERR_CLOSE, "fclose error");
  }
  Target target;
  code = readTarget(linkType, dst, dstPage, target);
  if (code != QV_SUCCESS) return step.finish(code, QV_ERR_CLOSE, "fclose error");
  // Nothing has been appended yet, so the step ends with the file as it was, and the strokes are
  // left alone too.
  if (sameTarget(link, linkType, dst, dstPage, target)) {
    LOG(INFO) << "same link target, return true directly";
    return step.finish(QV_SUCCESS, QV_ERR_CLOSE, "fclose error");
  }

  link.LINKTYPE = linkType;
  link.set_filepath(dst);
  // For types 2, 3 and 4 this is "none", so an id from an earlier target does not survive a change
  // of type.
  link.LINKFILEID = target.fileId;
  link.PAGEID = linkType == 0 ? target.pageId : "none";
  // A negative dstPage keeps the page the link had before.
  if (dstPage >= 0) link.OBJPAGE = dstPage;
  MODULELINK module;
  std::vector<ModuleItem> moduleItems;
  link.set_modulelink(module);
  link.generate_link_moduleitems_by_modulelink(module, moduleItems);

  const std::string fileModel = filefeature.fetch_machine_type();
  const std::string deviceModel = convert_machine_type(MACHINETYPE);
  const int rotation = common->ROTATION_TYPE;
  // Converted for the comparison with the context's strokes and for their link data. The module
  // keeps its rectangles as they were read.
  const cv::Rect rect = convert_to_rotation_rect(string_to_rect(link.LINKRECT), pagefeature.ORIENTATION, rotation,
                                                 fileModel, deviceModel);
  const cv::Rect rectOri = convert_to_rotation_rect(string_to_rect(link.LINKRECTORI), pagefeature.ORIENTATION,
                                                    rotation, fileModel, deviceModel);
  LOG(INFO) << "link_rect:[" << rect.width << " x " << rect.height << " from (" << rect.x << ", " << rect.y << ")]";
  LOG(INFO) << "link_rect_ori:[" << rectOri.width << " x " << rectOri.height << " from (" << rectOri.x << ", "
            << rectOri.y << ")]";

  // The stroke that carries the link, found now and changed once the file
  // holds the new module.
  std::vector<TrailContainer>& strokes = common->PAGETRAILS;
  // strokes.size() means that no stroke was found; the tests below compare against it.
  size_t match = strokes.size();
  for (size_t i = 0; i < strokes.size(); ++i) {
    TrailContainer& stroke = strokes[i];
    const bool kind = pictureOnly ? is_png_linktrail(stroke) : is_linktrail(stroke);
    if (!kind || stroke.m_trailStatus < 0) continue;
    for (size_t p = 0; p < stroke.m_points.size() && p < 2; ++p) {
      LOG(INFO) << "point " << p + 1 << " x:" << stroke.m_points[p].x << " y:" << stroke.m_points[p].y;
    }
    LOG(INFO) << " rrd.rect" << stroke.rrd.upLeftPointX << "," << stroke.rrd.upLeftPointY;
    if (is_rects_approx_equal(parse_shadowtrail_rect(stroke), rect, 1)) {
      match = i;
      break;
    }
  }

  // The copy that will carry the new link is numbered before the file
  // changes: a page without a number left is refused as it is.
  int copyNumber = 0;
  // A number is needed only when a stroke was found and will be replaced by a copy. Picture links
  // are changed in place and keep theirs.
  if (match != strokes.size() && !pictureOnly && !next_trailnuminpage(strokes, copyNumber)) {
    return step.finish(QV_ERR_INVALID_ARGUMENT, QV_ERR_CLOSE, "fclose error");
  }
  // Reading the old module moved the stream, so it has to go back to the end before appending.
  if (fseek(fp, 0, SEEK_END) != 0) {
    LOG(ERROR) << "fseek failed-----errno:" << errnoText();
    return step.finish(QV_ERR_SEEK, QV_ERR_CLOSE, "fclose error");
  }
  const int moduleSite = step.site();
  if (!write_moduleitem_to_file(fp, moduleItems, false)) {
    LOG(ERROR) << "write moudle into file failed";
    return step.finish(QV_ERR_WRITE, QV_ERR_CLOSE, "fclose error");
  }
  // The key stays and only the site changes, so the link keeps its ordinal on the page.
  if (index.change_modulesii_site_by_key(entry.key, moduleSite) != 0) {
    LOG(ERROR) << "change_modulesii_site_by_key error";
    return step.finish(QV_ERR_WRITE, QV_ERR_CLOSE, "fclose error");
  }
  code = writeIndexAndTail(fp, index.m_fileindex_modulesiis, "write_modulesii_to_file error");
  code = step.finish(code, QV_ERR_CLOSE, "fclose error");
  // With no matching stroke in the context the call still succeeds: the new target is in the file.
  if (code != QV_SUCCESS || match == strokes.size()) return code;

  // This reference points into PAGETRAILS and holds until the list grows at the end of the
  // function.
  TrailContainer& stroke = strokes[match];
  SHADOW_INFO info;
  info.link_type = link.LINKTYPE;
  info.link_inout = link.LINKINOUT;
  info.style = link.LINKSTYLE;
  info.link_timestamp = link.LINKTIMESTAMP;
  info.rect = rect;
  // A picture link keeps the original rectangle its stroke already carries; for other links it
  // comes from the converted record.
  info.rect_ori = is_png_linktrail(stroke) ? parse_shadowtrail_rectori(stroke) : rectOri;
  info.file_path = dst;
  info.file_id = link.LINKFILEID;
  info.page_id = link.PAGEID;
  info.obj_page = link.OBJPAGE;
  if (pictureOnly) {
    // Changed in place: status and number stay, and no second stroke is made.
    stroke.m_linkInfo = serialize_shadowinfo(info);
  } else {
    LOG(INFO) << "get one 2";
    // The copy is taken before the old stroke is marked, so it stays live while the old one gets
    // -13.
    TrailContainer copy = stroke;
    copy.m_linkInfo = serialize_shadowinfo(info);
    copy.m_trailNumInPage = copyNumber;
    stroke.m_trailStatus = -13;
    // Must come last: growing the vector may move its elements and leave the reference stroke
    // dangling.
    strokes.push_back(std::move(copy));
  }
  return QV_SUCCESS;
}

}  // namespace

// Accepts links of any style. The old stroke is marked and a copy with the new target is added.
int QvfileChange::change_lasso_linkinfo(QvCommon* common, std::string path, int page_num, int link_num,
                                        int link_type, std::string dst_file_path, int dst_page) {
  return changeLinkTarget(common, path, page_num, link_num, link_type, dst_file_path, dst_page, false);
}

// Fails with QV_ERR_PATH when the chosen link is not a picture link. link_num still counts over
// all outgoing links of the page, not over the picture links.
int QvfileChange::change_png_linkinfo(QvCommon* common, std::string path, int page_num, int link_num, int link_type,
                                      std::string dst_file_path, int dst_page_num) {
  return changeLinkTarget(common, path, page_num, link_num, link_type, dst_file_path, dst_page_num, true);
}
