// Whole-file upgrade steps of the earliest note versions: files written
// before "QV_FILE_VER_20200007" rewritten in that version, their strokes
// read with the readers of their record layouts and their five-star lists
// rebuilt from the strokes.
#include <cerrno>
#include <climits>
#include <cstring>
#include <list>
#include <memory>

#include "draw_line/cimage.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_md5.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "qv_file_update_internal.h"
#include "tools/ulog.h"

namespace {

// Rewrites a note of an early layout as a file of a later version, one function per source
// version. Each function fills a WholeFileStep with the target header and with callbacks that load
// a page, write the file-level blocks and write the page blocks, and run_whole_file_step drives
// them. The callbacks share one UpdateStepContext: they read the old file through c.side, write to
// c.fp and keep the current page in c.page. The strokes of a page pass through one vector, which
// is read from the old file, altered where the step needs it and written back as a new block.
constexpr const char* kFivestar = "fiveStarsSignal";
constexpr const char* kVersion7Header = "noteQV_FILE_VER_20200007";
constexpr const char* kDrawnLayers[] = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"};

// The messages and readers in which the first four note steps differ.
struct EarlyNoteStep {
  // Selects the page loader, the stroke reader and the rename message in runEarlyNoteStep, so it
  // must agree with the entry's place in kEarlySteps: step n is entry n - 1.
  int number;                  // 1 to 4
  const char* layerLog;        // failed layer bitmap
  const char* bglayerLog;      // failed background module
  const char* readerLog;       // failed stroke read
  const char* strokesLog;      // failed stroke block
  // When false, the page keeps whatever list its loader gave it.
  bool collectFivestars;       // five-star list rebuilt from the strokes
};

// runEarlyNoteStep captures an entry by reference in its callbacks, which works because this table
// lives for the whole program.
const EarlyNoteStep kEarlySteps[] = {
    {1, "write_layer_bitmap error", "write_bglayer_bitmap error", "read_path_data_v1 error",
     "write_unoriginal_trails error", true},
    {2, "write_layer_bitmap error", "write_bglayer_bitmap error", "file update error", "write_unoriginal_trails error",
     true},
    {3, "write_layer_bitmap failed", "write_bglayer_bitmap failed", "file update error",
     "write_unoriginal_trails failed", true},
    {4, "write_layer_bitmap failed", "write_bglayer_bitmap failed", "file update error",
     "write_unoriginal_trails error", false},
};

// Stops at the first block that fails, so the later ones are not attempted. Steps 1 to 6 use it
// directly and step 9 after the covers.
int copyFileLevelBlocks(UpdateStepContext& c) {
  if (c.process.write_keyword(c.side, c.fp, c.lists["KEYWORD_"], c.items, c.index) != 0) {
    LOG(ERROR) << "write_keyword failed";
    return QV_ERR_WRITE;
  }
  if (c.process.write_title(c.side, c.fp, c.lists["TITLE_"], c.items, c.index) != 0) {
    LOG(ERROR) << "write_title failed";
    return QV_ERR_WRITE;
  }
  if (c.process.write_style(c.side, c.fp, c.lists["STYLE"], c.items, c.filefeature) != 0) {
    LOG(ERROR) << "write_style failed";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// The per-page blocks these versions may carry besides layers and strokes:
// copied with new sites, the text-box block (no writer) dropped.
int copyPageExtras(UpdateStepContext& c) {
  // Each writer gets c.page as well as the old file, so that it can find the old block and the
  // page can take the new site before the page is finished.
  if (c.process.write_recogn(c.side, c.fp, c.page) != 0) {
    LOG(ERROR) << "write_recogn error";
    return QV_ERR_WRITE;
  }
  if (c.process.write_external_linkinfo(c.side, c.fp, c.page, 1.0f) != 0) {
    LOG(ERROR) << "write_external_linkinfo error";
    return QV_ERR_WRITE;
  }
  if (c.process.write_idtable(c.side, c.fp, c.page) != 0) {
    LOG(ERROR) << "write_idtable error";
    return QV_ERR_WRITE;
  }
  // Until here the key still holds a site of the old file, which would mean nothing in the new
  // one; 0 stands for no block.
  c.page.PAGETEXTBOX = 0;
  return QV_SUCCESS;
}

// The stroke block site the side file's layer module names (0 when the page
// has no such layer).
int layerStrokeSite(UpdateStepContext& c, const char* name) {
  // Three outcomes are kept apart: 0 for a missing layer, -1 for a layer module that cannot be
  // loaded, otherwise the stored site. The caller treats only a negative result as a read error.
  if (c.page.fetch_layer_site(name) <= 0) return 0;
  Layerfeature layer;
  if (c.load.load_layerfeature(c.side, layer, c.page, name) != 0) return -1;
  return layer.LAYERPATH;
}

}  // namespace

// Rebuilds the page's five-star list from its strokes. A stroke counts only if it is predicted as
// a five-star, lies on layer 0, has at least five points and a status that is not negative;
// set_fivestar_info can still refuse it. The old list is replaced even when no stroke qualifies,
// so a page without stars ends with an empty list.
void collect_page_fivestars(Pagefeature& page, std::vector<TrailContainer>& trails) {
  std::vector<FivestarInfo> stars;
  for (TrailContainer& t : trails) {
    if (t.rrd.predictName != kFivestar || t.layer != 0 || t.m_points.size() < 5 || t.m_trailStatus < 0) continue;
    FivestarInfo info;
    if (set_fivestar_info(info, t, 1)) stars.push_back(info);
  }
  page.fivestars.swap(stars);
}

namespace {

int runEarlyNoteStep(QvfileUpdate& update, QvCommon* common, const std::string& path, const EarlyNoteStep& s) {
  WholeFileStep step;
  step.name = "update_file_v" + std::to_string(s.number);
  step.header = kVersion7Header;
  step.renameLog = s.number == 4 ? "note file rename error.errno:" : "update file rename error.errno:";
  step.loadPage = [&s](UpdateStepContext& c, int page) {
    // Steps 1 and 2 read the page module with the older reader. Steps 3 and 4 use the current one
    // with the stroke header and strokes switched off, because the page callback reads the strokes
    // itself with the reader of their version.
    if (s.number <= 2) return c.load.fetch_pagefeature_old1(c.side, c.page, page);
    PagefeatureReadFlag flags;
    flags.set_all(true);
    flags.totalpath_header = false;
    flags.totalpath_trails = false;
    return c.load.load_pagefeature(c.side, c.page, c.index, page, flags);
  };
  step.fileBlocks = copyFileLevelBlocks;
  step.pageBlocks = [&update, &s](UpdateStepContext& c, int) {
    // In step 1 this vector grows layer by layer inside the loop. In steps 2 to 4 it is still
    // empty while the bitmaps are written, which is enough because they are copied with redraw
    // false.
    std::vector<TrailContainer> trails;
    int count = 0;
    Layerfeature layer;
    for (int n = 0; n < 4; ++n) {
      const char* name = kDrawnLayers[n];
      // The layer module's stroke site is not written into the new file.
      const int site = s.number == 1 ? layerStrokeSite(c, name) : 0;
      if (c.process.write_layer_bitmap(c.side, c.fp, c.page, layer, trails, c.size, name, false) != 0) {
        LOG(ERROR) << s.layerLog;
        return static_cast<int>(QV_ERR_WRITE);
      }
      // Only version 1 keeps a stroke block per layer; the index n tells the reader which layer
      // the strokes belong to. The later versions have one block per page, read after the loop
      // from TOTALPATH.
      if (s.number != 1) continue;
      // The sign test comes first, so the reader is not called for a layer module that failed to
      // load. A missing layer passes site 0 on to the reader.
      if (site < 0 || update.read_path_data_v1(c.common, c.side, site, n, trails, count) != 0) {
        LOG(ERROR) << s.readerLog;
        return static_cast<int>(QV_ERR_READ);
      }
    }
    if (c.process.write_bglayer_bitmap(c.side, c.fp, c.page, layer, "BGLAYER", c.items) != 0) {
      LOG(ERROR) << s.bglayerLog;
      return static_cast<int>(QV_ERR_WRITE);
    }
    // Stays QV_SUCCESS for step 1, whose strokes are already in the vector.
    int rc = QV_SUCCESS;
    if (s.number == 2) rc = update.read_path_data_v2(c.side, c.page.TOTALPATH, trails, count);
    if (s.number == 3) rc = update.read_path_data_v3(c.side, c.page.TOTALPATH, trails, count);
    if (s.number == 4) rc = update.read_path_data_v4(c.side, c.page.TOTALPATH, trails, count);
    if (rc != QV_SUCCESS) {
      LOG(ERROR) << s.readerLog;
      return static_cast<int>(QV_ERR_READ);
    }
    // Must follow the stroke reading of all four versions and precede the page's completion, since
    // the list is stored in c.page.
    if (s.collectFivestars) collect_page_fivestars(c.page, trails);
    if (c.process.write_unoriginal_trails(c.fp, c.page, trails, true) != 0) {
      LOG(ERROR) << s.strokesLog;
      return static_cast<int>(QV_ERR_WRITE);
    }
    return copyPageExtras(c);
  };
  return update.run_whole_file_step(common, path, step);
}

}  // namespace

int QvfileUpdate::update_file_v1(QvCommon* common, std::string path) {
  return runEarlyNoteStep(*this, common, path, kEarlySteps[0]);
}

int QvfileUpdate::update_file_v2(QvCommon* common, std::string path) {
  return runEarlyNoteStep(*this, common, path, kEarlySteps[1]);
}

int QvfileUpdate::update_file_v3(QvCommon* common, std::string path) {
  return runEarlyNoteStep(*this, common, path, kEarlySteps[2]);
}

int QvfileUpdate::update_file_v4(QvCommon* common, std::string path) {
  return runEarlyNoteStep(*this, common, path, kEarlySteps[3]);
}

// ---- Steps of "QV_FILE_VER_20200007" to "QV_FILE_VER_20220011" ------------------------------

bool is_layertrails_contain_markpen(std::vector<TrailContainer>& trails, int layer) {
  for (const TrailContainer& t : trails) {
    // Layer, pen type and colour must all match. A stroke of type 5 and colour 48 on layer 1 gives
    // true for layer 1 and false for layer 0; the same stroke with colour 2 gives false for both.
    if (t.layer != layer || (t.penType != 5 && t.penType != 11)) continue;
    const int c = t.penColor;
    if (c == 0 || c == 1 || c == 48 || c == 49 || c == 80 || c == 81) return true;
  }
  return false;
}

// Makes the page's layer order name the background layer. "none" becomes "BGLAYER",
// "MAINLAYER,LAYER1" becomes "MAINLAYER,LAYER1,BGLAYER", and an order that already names it stays
// as it is, so a second call changes nothing.
void normalize_layerseq_bglayer(Pagefeature& page) {
  const std::string s = page.LAYERSEQ;
  if (s == "none") {
    page.LAYERSEQ = "BGLAYER";
    LOG(INFO) << "none--new layerseq:" << page.LAYERSEQ;
    return;
  }
  // This value means that all layers are switched off. Appending the background would switch one
  // on again, so it is left alone.
  if (s == "nolayer") {
    LOG(INFO) << "过渡版本,nolayer表示所有图层关闭,无需处理";
    return;
  }
  // Compared piece by piece, so that only a whole entry equal to "BGLAYER" counts and not a longer
  // name that contains it.
  for (const std::string& piece : split_string(s, ",")) {
    if (piece == "BGLAYER") {
      LOG(INFO) << "no need add bglayer";
      return;
    }
  }
  LOG(INFO) << "need add bglayer";
  // A trailing comma is reused rather than doubled: "MAINLAYER," becomes "MAINLAYER,BGLAYER".
  page.LAYERSEQ = s + (ends_with(s, ",") ? "BGLAYER" : ",BGLAYER");
  LOG(INFO) << "new layerseq:" << page.LAYERSEQ;
}

namespace {

// Indexed like kDrawnLayers. The spaces are part of the words, as they are placed between the page
// number and the rest of a log message.
const char* const kLayerWords[] = {" mainlayer ", " layer1 ", " layer2 ", " layer3 "};
const char* const kLayerFailures[] = {"write_layer_bitmap mainlayer failed", "write_layer_bitmap layer1 failed",
                                      "write_layer_bitmap layer2 failed", "write_layer_bitmap layer3 failed"};

// The four drawing layers copied as stored (the main layer redrawn from the
// strokes with `mainRedraw`) and the background, each failure logged with its
// layer's name.
int copyNamedLayers(UpdateStepContext& c, std::vector<TrailContainer>& trails, bool mainRedraw = false) {
  Layerfeature layer;
  for (int n = 0; n < 4; ++n) {
    // Only the main layer can be redrawn; the strokes matter to the writer only then, so callers
    // without a redraw may pass an empty vector.
    const bool redraw = n == 0 && mainRedraw;
    if (c.process.write_layer_bitmap(c.side, c.fp, c.page, layer, trails, c.size, kDrawnLayers[n], redraw) != 0) {
      LOG(ERROR) << kLayerFailures[n];
      return QV_ERR_WRITE;
    }
  }
  if (c.process.write_bglayer_bitmap(c.side, c.fp, c.page, layer, "BGLAYER", c.items) != 0) {
    LOG(ERROR) << "write_bglayer_bitmap bglayer failed";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// Covers, then keywords. 0, 18.
int copyCoverAndKeywords(UpdateStepContext& c) {
  // The covers' entries thus come before the keywords' in c.items, which both writers receive.
  if (c.process.write_cover(c.side, c.fp, c.lists["COVER_"], c.items) != 0) {
    LOG(ERROR) << "write_cover failed";
    return QV_ERR_WRITE;
  }
  if (c.process.write_keyword(c.side, c.fp, c.lists["KEYWORD_"], c.items, c.index) != 0) {
    LOG(ERROR) << "write_keyword failed";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// Keywords, titles and styles, and from the eighth step on covers first.
int copyCoversAndBlocks(UpdateStepContext& c) {
  if (c.process.write_cover(c.side, c.fp, c.lists["COVER_"], c.items) != 0) {
    LOG(ERROR) << "write_cover failed";
    return QV_ERR_WRITE;
  }
  return copyFileLevelBlocks(c);
}

// Version 7 and 8 pages: strokes read, layers (redrawn where a marker
// stroke lies when `markers`), background, strokes renumbered.
int markerPageBlocks(QvfileUpdate& update, UpdateStepContext& c, int page, bool markers) {
  std::vector<TrailContainer> trails;
  int count = 0;
  // The strokes are read before any layer is written, because the marker test below needs them to
  // decide between copying and redrawing.
  if (update.read_path_data_v5(c.side, c.page.TOTALPATH, trails, count) != 0) {
    LOG(ERROR) << "file update error";
    return static_cast<int>(QV_ERR_READ);
  }
  Layerfeature layer;
  for (int n = 0; n < 4; ++n) {
    // The loop index serves as layer name index and as stroke layer number, so kDrawnLayers must
    // stay in the order of the numbers 0 to 3. Without `markers` the strokes are not searched and
    // each bitmap is copied.
    const bool redraw = markers && is_layertrails_contain_markpen(trails, n);
    if (redraw) {
      LOG(INFO) << "current page:" << page << kLayerWords[n] << "have mark trail";
      // Receives the strokes of the whole page, not just those of layer n. The same vector is
      // written as the stroke block further down, so what is changed here is also stored.
      reset_trails_drawversion(trails, false);
    }
    if (c.process.write_layer_bitmap(c.side, c.fp, c.page, layer, trails, c.size, kDrawnLayers[n], redraw) != 0) {
      LOG(ERROR) << "write_layer_bitmap error";
      return static_cast<int>(QV_ERR_WRITE);
    }
  }
  if (c.process.write_bglayer_bitmap(c.side, c.fp, c.page, layer, "BGLAYER", c.items) != 0) {
    LOG(ERROR) << (markers ? "write_bglayer_bitmap error" : "write_bglayer_bitmap bglayer failed");
    return static_cast<int>(QV_ERR_WRITE);
  }
  if (c.process.write_unoriginal_trails(c.fp, c.page, trails, true) != 0) {
    LOG(ERROR) << "write_unoriginal_trails error";
    return static_cast<int>(QV_ERR_WRITE);
  }
  // The other per-page blocks are not copied by these steps.
  c.page.RECOGNTEXT = c.page.RECOGNFILE = c.page.EXTERNALLINKINFO = c.page.IDTABLE = c.page.PAGETEXTBOX = 0;
  // Only the step from version 8 adds the background to the layer order; the step from version 7
  // leaves the order as loaded.
  if (!markers) normalize_layerseq_bglayer(c.page);
  return static_cast<int>(QV_SUCCESS);
}

}  // namespace

int QvfileUpdate::update_file_v5(QvCommon* common, std::string path) {
  WholeFileStep step;
  step.name = "update_file_v5";
  step.header = "noteQV_FILE_VER_20200008";
  step.loadPage = update_load_page_without_strokes;
  step.fileBlocks = copyFileLevelBlocks;
  // Captures `this` and is run before the function returns, as run_whole_file_step is called right
  // below. The last argument turns the marker redraw on; update_file_v6 shares the same page code
  // with it off.
  step.pageBlocks = [this](UpdateStepContext& c, int page) { return markerPageBlocks(*this, c, page, true); };
  return run_whole_file_step(common, path, step);
}

int QvfileUpdate::update_file_v6(QvCommon* common, std::string path, std::string backupPath) {
  WholeFileStep step;
  step.name = "update_file_v6";
  step.header = "noteQV_FILE_VER_20210009";
  step.sourceCheck = true;
  step.backupPath = backupPath;
  step.loadPage = update_load_page_without_strokes;
  step.fileBlocks = copyFileLevelBlocks;
  step.pageBlocks = [this](UpdateStepContext& c, int page) { return markerPageBlocks(*this, c, page, false); };
  return run_whole_file_step(common, path, step);
}

// Logs the first stroke whose two extents are both positive and stops there. Without such a stroke
// the page size is logged with height as X and width as Y, the same order in which
// add_title_trails_for_page passes the size on.
void log_trails_maxxy(std::vector<TrailContainer>& trails, CIMAGESIZE size) {
  for (const TrailContainer& t : trails) {
    if (t.maxX > 0 && t.maxY > 0) {
      LOG(INFO) << "maxX:" << t.maxX << " maxY:" << t.maxY;
      return;
    }
  }
  LOG(INFO) << "maxX:" << size.height << " maxY:" << size.width;
}

// Appends the title strokes of one page to that page's strokes. `titles` holds those of the whole
// file and is not changed: each match is copied. `added` is reset first and turns true only when a
// stroke was really appended, so a page whose titles were all skipped does not cause a redraw.
void add_title_trails_for_page(std::vector<TrailContainer>& titles, std::vector<TrailContainer>& trails,
                               CIMAGESIZE size, unsigned int page, bool& added, const std::string& machineName) {
  added = false;
  for (const TrailContainer& title : titles) {
    if (title.pageNum != static_cast<int>(page)) continue;
    LOG(INFO) << "add title trails page:" << page;
    // A title stroke without its two corners gives no rectangle: left out.
    if (title.m_points.size() < 2) {
      LOG(ERROR) << "title trail without its rectangle";
      continue;
    }
    const cv::Point a = title.m_points[0];
    const cv::Point b = title.m_points[1];
    // The first two points are opposite corners, turned into origin and size before the axes are
    // converted. Corners (100, 50) and (300, 120) give a rectangle at (100, 50), 200 wide and 70
    // high.
    const cv::Rect rect = cvtRectAxes_rUp0_2_lUp0(cv::Rect(a.x, a.y, b.x - a.x, b.y - a.y));
    LOG(INFO) << "l_rect:" << rect;
    int number = 0;
    // Asked anew for each title, after the previous one was appended, so that two titles of one
    // page do not get the same number.
    if (!next_trailnuminpage(trails, number)) {
      LOG(ERROR) << "title trail not added";
      continue;
    }
    TrailContainer copy = title;
    // Required as outputs of the call below; their contents are not used.
    std::vector<TrailContainer> selected;
    std::vector<TrailContainer> others;
    generate_trail_controlnums_by_rect(rect.x, rect.y, rect.width, rect.height, size.height, size.width, copy, trails,
                                       selected, others, 1000, machineName);
    // Set after the call that works on the copy, so that the number chosen above is the one
    // stored.
    copy.m_trailNumInPage = number;
    trails.push_back(std::move(copy));
    added = true;
  }
}

// Offers headerStep two ways: `write` only replaces the header at the start of the file, `divert`
// looks at the file first and may do a full rewrite instead. Both lambdas hold references to
// locals and parameters of this function, so they must not outlive the call.
int QvfileUpdate::update_file_v8(QvCommon* common, std::string path, std::string backupPath) {
  const std::string header = "noteQV_FILE_VER_20220011";
  auto write = [&header](FILE*& fp) { return write_header_at_start(fp, header); };
  // Only a file with titles is rewritten; the others change their header.
  auto divert = [this, common, &path, &header]() {
    Fileindex index;
    if (m_load.load_fileindex(path, index) != 0) {
      LOG(ERROR) << "load_fileindex error";
      return static_cast<int>(QV_ERR_INDEX_LOAD);
    }
    const int titles = index.fetch_modulesiis_totalnum("TITLE_");
    if (titles <= 0) {
      LOG(INFO) << "##### no title";
      // Tells headerStep to go on with the header change. Other values returned by `divert` are
      // the outcome of the rewrite or of the failed index load.
      return QV_HEADER_STEP_IN_PLACE;
    }
    LOG(INFO) << "##### title size:" << titles;
    WholeFileStep step;
    step.name = "update_file_v8";
    step.header = header;
    step.prefixes = {"TITLE_", "STYLE", "PAGE", "KEYWORD_", "COVER_"};
    step.loadPage = update_load_page_without_strokes;
    // Adds nothing to the file module; only the log line is wanted here.
    step.fileModule = [](UpdateStepContext&) {
      LOG(INFO) << "##### write header";
      return static_cast<int>(QV_SUCCESS);
    };
    // Carries the title strokes from the file-level callback, which fills the vector, to the page
    // callback, which picks those of its page. The file blocks must therefore be written before
    // the first page. Shared ownership keeps the vector alive inside both stored callbacks.
    auto generated = std::make_shared<std::vector<TrailContainer>>();
    step.fileBlocks = [generated](UpdateStepContext& c) {
      if (const int rc = copyCoverAndKeywords(c)) return rc;
      LOG(INFO) << "##### write keyword";
      if (c.process.write_title_with_generate_titletrails(c.side, c.fp, c.lists["TITLE_"], c.items, c.index,
                                                          c.filefeature, *generated) != 0) {
        LOG(ERROR) << "write_title_with_generate_titletrails failed";
        return static_cast<int>(QV_ERR_WRITE);
      }
      LOG(INFO) << "##### write title";
      if (c.process.write_style(c.side, c.fp, c.lists["STYLE"], c.items, c.filefeature) != 0) {
        LOG(ERROR) << "write_style failed";
        return static_cast<int>(QV_ERR_WRITE);
      }
      LOG(INFO) << "##### style process";
      return static_cast<int>(QV_SUCCESS);
    };
    step.pageBlocks = [this, generated](UpdateStepContext& c, int page) {
      std::vector<TrailContainer> trails;
      int count = 0;
      if (read_path_data_v10(c.side, c.page.TOTALPATH, trails, count) != 0) {
        LOG(ERROR) << "file update error";
        return static_cast<int>(QV_ERR_READ);
      }
      log_trails_maxxy(trails, c.size);
      bool added = false;
      // Comes before the stroke block and the layers are written, so that the new title strokes
      // appear in both.
      add_title_trails_for_page(*generated, trails, c.size, static_cast<unsigned int>(page), added,
                                c.filefeature.fetch_machine_type());
      // Unlike the earlier steps this one passes false, so the strokes are not renumbered and the
      // numbers just given to the titles are kept.
      if (c.process.write_unoriginal_trails(c.fp, c.page, trails, false) != 0) {
        LOG(ERROR) << "write_unoriginal_trails error";
        return static_cast<int>(QV_ERR_WRITE);
      }
      LOG(INFO) << "##### write path";
      // The title frames appear in the stored main-layer bitmap.
      if (const int rc = copyNamedLayers(c, trails, added)) return rc;
      // These keys still hold sites of the old file and their blocks are not carried over, so they
      // are cleared before the page module is written.
      c.page.RECOGNTEXT = c.page.RECOGNFILE = c.page.EXTERNALLINKINFO = c.page.IDTABLE = c.page.PAGETEXTBOX = 0;
      normalize_layerseq_bglayer(c.page);
      return static_cast<int>(QV_SUCCESS);
    };
    return run_whole_file_step(common, path, step);
  };
  return headerStep("update_file_v8", "success", path, backupPath, write, divert);
}

// The result depends only on the file's bytes as long as the MD5 can be computed, so repeating the
// step on an unchanged file yields the same identifiers. The fallback gives a new base on each
// call, which is why callers compute it once and keep it.
std::string update_identifier_base(const std::string& side) {
  std::string base = calculateFileMD5(side);
  if (base.empty()) {
    base = generate_fileid().substr(1);
    LOG(ERROR) << "old file md5 empty, fresh id base:" << base;
  }
  return base;
}

int QvfileUpdate::update_file_v9(QvCommon* common, std::string path, std::string backupPath) {
  WholeFileStep step;
  step.name = "update_file_v9";
  step.header = "noteQV_FILE_VER_20220013";
  step.sourceCheck = true;
  step.backupPath = backupPath;
  step.prefixes = {"TITLE_", "STYLE", "PAGE", "KEYWORD_", "COVER_"};
  step.loadPage = update_load_page_without_strokes;
  // The identifiers derive from the old file's MD5; a file whose MD5 cannot
  // be computed gets a fresh unique base of the same length instead, so that
  // no two such files share their identifiers.
  auto base = std::make_shared<std::string>();
  // Must run before the first page: it fills the base that the page callback reads through the
  // shared pointer, and an empty base would give the pages of different files equal identifiers.
  step.fileModule = [base](UpdateStepContext& c) {
    *base = update_identifier_base(c.side);
    LOG(INFO) << "##### write header";
    c.items.push_back({"DIRTY", "0"});
    // File and page identifiers share the base and differ in the word after it and the padded
    // number, here 0.
    c.filefeature.FILE_ID = *base + "FILEID" + padding_zero_page(0, true);
    return static_cast<int>(QV_SUCCESS);
  };
  step.fileBlocks = copyCoversAndBlocks;
  step.pageBlocks = [this, base](UpdateStepContext& c, int page) {
    std::vector<TrailContainer> trails;
    int count = 0;
    if (read_path_data_v11(c.side, c.page.TOTALPATH, trails, count) != 0) {
      LOG(ERROR) << "file update error";
      return static_cast<int>(QV_ERR_READ);
    }
    // False keeps the stroke numbers as they were read.
    if (c.process.write_unoriginal_trails(c.fp, c.page, trails, false) != 0) {
      LOG(ERROR) << "write_unoriginal_trails error";
      return static_cast<int>(QV_ERR_WRITE);
    }
    if (const int rc = copyNamedLayers(c, trails)) return rc;
    c.page.RECOGNTEXT = c.page.RECOGNFILE = c.page.EXTERNALLINKINFO = c.page.IDTABLE = c.page.PAGETEXTBOX = 0;
    // The page number makes the identifier unique within the file, the base between files.
    c.page.PAGEID = *base + "PAGEID" + padding_zero_page(page, true);
    return static_cast<int>(QV_SUCCESS);
  };
  return run_whole_file_step(common, path, step);
}

// Raises each stroke number by one and draws the strokes on a scratch image that is thrown away,
// so only what is left in the strokes themselves lasts. Returns false only for a number that
// cannot be raised.
bool redraw_trails_for_contours(std::vector<TrailContainer>& trails, CIMAGESIZE size) {
  // A separate pass ahead of the changes: INT_MAX + 1 would overflow, and finding it midway would
  // leave some strokes renumbered and others not.
  for (const TrailContainer& t : trails) {
    if (t.m_trailNumInPage == INT_MAX) {
      LOG(ERROR) << "file trails not redrawn: a stroke number is " << INT_MAX;
      return false;
    }
  }
  CIMAGE* image = kelvoCreateImage(size.width, size.height, 1, 255);
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "kelvoCreateImage failed";
    free_cimage(image);
    // A missing image does not end the step. The loop below tests for null and still renumbers the
    // strokes, it just draws none.
    image = nullptr;
  }
  for (TrailContainer& t : trails) {
    t.m_trailNumInPage += 1;
    // Strokes of types 3 and 4 and those with a negative status are not drawn, but their number
    // has already been raised like the others'.
    if (image != nullptr && t.penType != 3 && t.penType != 4 && t.m_trailStatus >= 0) {
      draw_line_hw(image, t, 0, nullptr, cv::Point(0, 0), false);
    }
  }
  free_cimage(image);
  LOG(INFO) << "file trails redraw";
  return true;
}

// Closes the cutting of a page: group data is reset, five-star strokes get pen type 5, and
// delete_trails then thins out the same vector. It must follow the last eraser pass, as the
// erasers have to be present until then.
void update_finish_cut_trails(std::vector<TrailContainer>& trails) {
  for (TrailContainer& t : trails) {
    t.m_groupNum = 0;
    t.m_groupNest = 0;
    t.m_groupEnd = false;
    if (t.rrd.predictName == kFivestar) t.penType = 5;
  }
  delete_trails(trails, true);
}

// Applies the erasers of one layer and appends the result to `out`. `counter` is shared by
// reference, so the pieces of the next layer are numbered on from this one's. On a cancel nothing
// is appended and false is returned; an empty layer succeeds without looking at the flag.
bool cut_layer_trails_by_line_eraser(QvCommon* common, int& counter, std::vector<TrailContainer>& layer,
                                     std::vector<TrailContainer>& out) {
  if (layer.empty()) return true;
  std::list<TrailContainer> list(layer.begin(), layer.end());
  // Each pass may change the list, so it is repeated until one reports nothing more to do. The
  // cancel flag is tested before each pass, which lets a long cut stop between two passes.
  for (;;) {
    if (common != nullptr && common->STOP_FILE_UPDATE.load()) {
      // Cleared here because the callers turn the false result into QV_ERR_WRITE, not
      // QV_ERR_CANCELLED; a flag left set would stop the next update at once.
      common->STOP_FILE_UPDATE = false;
      LOG(INFO) << "user stop file update at this time";
      return false;
    }
    if (!line_eraser_process_list(list, counter)) break;
  }
  out.insert(out.end(), list.begin(), list.end());
  return true;
}

int QvfileUpdate::update_file_v7(QvCommon* common, std::string path, std::string backupPath) {
  static const char* const kCutFailures[] = {"cutTrails mainlayer failed", "cutTrails layer1 failed",
                                             "cutTrails layer2 failed", "cutTrails layer3 failed"};
  WholeFileStep step;
  step.name = "update_file_v7";
  step.header = "noteQV_FILE_VER_20210010";
  step.sourceCheck = true;
  step.backupPath = backupPath;
  step.prefixes = {"COVER_", "STYLE", "PAGE", "KEYWORD_", "TITLE_"};
  step.loadPage = update_load_page_without_strokes;
  step.fileBlocks = [](UpdateStepContext& c) {
    if (const int rc = copyCoverAndKeywords(c)) return rc;
    if (c.process.write_title(c.side, c.fp, c.lists["TITLE_"], c.items, c.index) != 0) {
      LOG(ERROR) << "write_title failed";
      return static_cast<int>(QV_ERR_WRITE);
    }
    // Takes the PAGE entries and the index in addition to the styles, so this step cannot use
    // copyFileLevelBlocks.
    if (c.process.write_style_with_dedup(c.side, c.fp, c.lists["STYLE"], c.lists["PAGE"], c.items, c.index,
                                         c.filefeature) != 0) {
      LOG(ERROR) << "write_style failed";
      return static_cast<int>(QV_ERR_WRITE);
    }
    return static_cast<int>(QV_SUCCESS);
  };
  step.pageBlocks = [this](UpdateStepContext& c, int) {
    std::vector<TrailContainer> trails;
    // The vector is still empty, which is fine as no layer is redrawn: the stored bitmaps are
    // carried over unchanged.
    if (const int rc = copyNamedLayers(c, trails)) return rc;
    int count = 0;
    if (read_path_data_v9(c.side, c.page.TOTALPATH, trails, count) != 0) {
      LOG(ERROR) << "read_path_data_v9 error";
      return static_cast<int>(QV_ERR_READ);
    }
    LOG(INFO) << "file ori trails size:" << trails.size();
    // Comes before defrag_trails and the search for the largest number, since it changes the
    // numbers and works on the strokes as they were read.
    if (!redraw_trails_for_contours(trails, c.size)) return static_cast<int>(QV_ERR_WRITE);
    defrag_trails(trails, true);
    LOG(INFO) << "file defrag trails size:" << trails.size();
    // The white line erasers are applied layer by layer, pieces numbered on
    // from the page's largest number; strokes of no drawing layer are dropped.
    int counter = 0;
    // Taken once for the whole page and only after the numbers have settled, so that pieces cut on
    // different layers do not collide.
    if (!next_trailnuminpage(trails, counter)) return static_cast<int>(QV_ERR_WRITE);
    std::vector<TrailContainer> layers[4];
    for (TrailContainer& t : trails) {
      // Strokes are moved, not copied, so `trails` holds only emptied elements afterwards and is
      // cleared before it collects the results. A stroke with layer 5, for example, is not moved
      // and disappears with the clear.
      if (t.layer >= 0 && t.layer <= 3) layers[t.layer].push_back(std::move(t));
    }
    trails.clear();
    for (int n = 0; n < 4; ++n) {
      // Results are appended in layer order, so the page's strokes end up grouped by layer from 0
      // to 3.
      if (!cut_layer_trails_by_line_eraser(c.common, counter, layers[n], trails)) {
        LOG(ERROR) << kCutFailures[n];
        return static_cast<int>(QV_ERR_WRITE);
      }
    }
    LOG(INFO) << "file cut trails size:" << trails.size();
    update_finish_cut_trails(trails);
    if (c.process.write_unoriginal_trails(c.fp, c.page, trails, false) != 0) {
      LOG(ERROR) << "write_unoriginal_trails error";
      return static_cast<int>(QV_ERR_WRITE);
    }
    c.page.RECOGNTEXT = c.page.RECOGNFILE = c.page.EXTERNALLINKINFO = c.page.IDTABLE = c.page.PAGETEXTBOX = 0;
    normalize_layerseq_bglayer(c.page);
    return static_cast<int>(QV_SUCCESS);
  };
  const int rc = run_whole_file_step(common, path, step);
  // A cancel seen at a page is answered, not left for the next cascade.
  if (rc == QV_ERR_CANCELLED && common != nullptr) common->STOP_FILE_UPDATE = false;
  return rc;
}
