// Note upgrade step 14 (title and link bitmaps cut to their rectangles,
// title and link strokes rebuilt) and the note and mark steps 15 (pen palette
// levels moved, layers redrawn), with their stroke readers.
#include <cerrno>
#include <cstring>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "qv_file_update_internal.h"
#include "../qv_file_load_internal.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "tools/ulog.h"

// Appends the strokes of the block at `site` to `strokes`, after `perStroke`, which may be empty,
// has changed each one. Site 0 means the page has no stroke block: the call succeeds and leaves
// `strokes` and `count` as they were, so callers start with an empty list and a count of 0.
// `count` is set only after the stream has closed without error, and it is the size of the whole
// list, earlier entries included.
int read_raw_stroke_block(const std::string& path, int site, std::vector<TrailContainer>& strokes, int& count,
                          const std::function<void(TrailContainer&)>& perStroke) {
  if (site == 0) return QV_SUCCESS;
  if (site < 0) {
    LOG(ERROR) << "totalpath site error";
    return QV_ERR_READ;
  }
  qv_load::ReadStream in;
  const int opened = qv_load::openStrokeBlock(in, path, site, QV_ERR_OPEN, "file open error");
  if (opened != QV_SUCCESS) return opened;
  FILE*& fp = in.fp();
  // Once the stream is open, the exits below go through `finish`, which closes it and gives back
  // the code to return.
  auto finish = [&in](int code) { return in.finish(code); };
  uint32_t blockLength = 0;
  uint32_t records = 0;
  // The first field of the block is read to bring the stream to the second one, which holds the
  // number of records.
  if (!read_u32_from_stream(fp, blockLength)) {
    LOG(ERROR) << "read totalpath tmp_trails_len error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return finish(QV_ERR_READ);
  }
  // A count above INT32_MAX would turn negative in the cast to int below, and
  // parse_trails_directly answers a negative count with success and no strokes. It is therefore
  // refused here as a read error.
  if (!read_u32_from_stream(fp, records) || records > static_cast<uint32_t>(INT32_MAX)) {
    LOG(ERROR) << "read totalpath trailsize error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return finish(QV_ERR_READ);
  }
  // Decoding goes into a list of its own, so that `perStroke` runs only when the whole block has
  // been read.
  std::vector<TrailContainer> decoded;
  const int code = qv_trail_operate().parse_trails_directly(fp, static_cast<int>(records), decoded);
  if (code != QV_SUCCESS) {
    // No page goes on without its strokes.
    strokes.clear();
    count = 0;
    return finish(code);
  }
  for (TrailContainer& trail : decoded) {
    if (perStroke) perStroke(trail);
    strokes.push_back(std::move(trail));
  }
  const int closed = finish(QV_SUCCESS);
  if (closed == QV_SUCCESS) count = static_cast<int>(strokes.size());
  return closed;
}

// Gives title strokes their version 15 type: 1048254 becomes 1157254 and 1080000 becomes 1201000,
// while other title types keep their number. In each case the style inside the link info is set to
// the stroke's type and serialized again, so that the two agree. Strokes that are not titles are
// left alone.
void convertTitleTrailStyle(TrailContainer& trail) {
  if (!is_titletrail(trail)) return;
  if (trail.m_trailType == 1048254) {
    trail.m_trailType = 1157254;
  } else if (trail.m_trailType == 1080000) {
    trail.m_trailType = 1201000;
  }
  SHADOW_INFO info;
  parse_trail_shadowinfo(trail, info);
  info.style = trail.m_trailType;
  trail.m_linkInfo = serialize_shadowinfo(info);
}

namespace {

// A title stroke becomes two opposite corners of its shadow rectangle, a
// link stroke the closed outline of it (with contours), in the stroke's own
// digitiser frame.
void rebuildTitleOrLink(TrailContainer& trail, CIMAGE* work) {
  const bool title = is_titletrail(trail);
  SHADOW_INFO info;
  parse_trail_shadowinfo(trail, info);
  trail.m_linkInfo = serialize_shadowinfo(info);
  // The shadow rectangle is in page coordinates. It is converted with the stroke's own maxX and
  // maxY, so these must still hold the range the stroke was recorded with.
  const cv::Rect r = get_rup0rect_by_lup0rect(info.rect, trail.maxX, trail.maxY, 1000, "T8");
  trail.m_points.clear();
  trail.pressures.clear();
  trail.angles.clear();
  trail.flagDraw.clear();
  trail.m_renderFlag = 1;
  if (title) {
    // A converted rectangle at (10, 20) of 30 by 40 gives a title the points (10, 20) and (40,
    // 60). A link gets (40, 60), (40, 20), (10, 20), (10, 60) and (40, 60) again, which closes the
    // outline.
    trail.m_points = {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
  } else {
    trail.m_points = {{r.x + r.width, r.y + r.height},
                      {r.x + r.width, r.y},
                      {r.x, r.y},
                      {r.x, r.y + r.height},
                      {r.x + r.width, r.y + r.height}};
  }
  // Pressures, angles and draw flags run parallel to the points, so each list needs exactly one
  // entry for each new point. They were emptied above because the old stroke had another number of
  // points.
  for (size_t i = 0; i < trail.m_points.size(); ++i) {
    trail.pressures.push_back(0);
    trail.angles.push_back(kelvoPoint{0, 0});
    trail.flagDraw.push_back(true);
  }
  if (!title) generate_trail_contours(work, trail, false, nullptr, 1, cv::Point(0, 0));
}

// The order here is the order in which update_write_layers writes the bitmaps. The background
// layer is not in the list because it has a writer of its own.
constexpr const char* kAllLayers[] = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"};

}  // namespace

int QvfileUpdate::read_path_data_v14(std::string path, int totalpath_site, std::vector<TrailContainer>& strokes,
                                     int& count) {
  // Tested before the work image is made, so a page without strokes costs no allocation.
  if (totalpath_site == 0) return QV_SUCCESS;
  // One work image serves all link strokes of the block. The callback holds the bare pointer, so
  // the image is freed only after read_raw_stroke_block has returned, on success and on failure
  // alike.
  CIMAGE* work = kelvoCreateImage(OLD_SCREEN_WID, OLD_SCREEN_HEI, 1, 255);
  if (work == nullptr) {
    LOG(ERROR) << "failed to kelvoCreateImage";
    return QV_ERR_ALLOC;
  }
  const int code = read_raw_stroke_block(path, totalpath_site, strokes, count, [work](TrailContainer& trail) {
    if (is_titletrail(trail) || is_linktrail(trail)) rebuildTitleOrLink(trail, work);
  });
  free_cimage(work);
  return code;
}

// Reads the strokes for both steps 15. Each stroke is marked for rendering with draw version 1,
// its pen colour is moved to the new levels, and title strokes also get their new type from
// convertTitleTrailStyle.
int QvfileUpdate::read_path_data_v15(std::string path, int totalpath_site, std::vector<TrailContainer>& strokes,
                                     int& count) {
  return read_raw_stroke_block(path, totalpath_site, strokes, count, [](TrailContainer& trail) {
    trail.m_renderFlag = 1;
    trail.m_drawVersion = 1;
    convert_trail_pencolor(trail);
    convertTitleTrailStyle(trail);
  });
}

// ---- Shared page course of the steps ----------------------------------------------------------

int update_load_page_without_strokes(UpdateStepContext& c, int page) {
  // The two stroke flags must be cleared after set_all, which would switch them on again. The page
  // still gives its TOTALPATH site, from which the steps read the strokes themselves in order to
  // change them on the way.
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath_header = false;
  flags.totalpath_trails = false;
  return c.load.load_pagefeature(c.side, c.page, c.index, page, flags);
}

// Writes the blocks that follow the layers and strokes of a page. The first failure ends the
// sequence, and whichever writer fails, the caller gets QV_ERR_WRITE. `idtable` decides whether
// the id table is written too.
int update_write_page_tail_blocks(UpdateStepContext& c, bool idtable) {
  if (c.process.write_recogn(c.side, c.fp, c.page) != 0) {
    LOG(ERROR) << "write_recogn error";
    return QV_ERR_WRITE;
  }
  if (c.process.write_external_linkinfo(c.side, c.fp, c.page, 1.0f) != 0) {
    LOG(ERROR) << "write_external_linkinfo error";
    return QV_ERR_WRITE;
  }
  if (idtable) {
    if (c.process.write_idtable(c.side, c.fp, c.page) != 0) {
      LOG(ERROR) << "write_idtable error";
      return QV_ERR_WRITE;
    }
  }
  return QV_SUCCESS;
}

int update_copy_highlight(UpdateStepContext& c) {
  // This writer reports success as true, as write_pdfstylelist does, while the other block writers
  // used here return 0 for success. The test must not be copied from one kind to the other.
  if (!c.process.write_highlightinfo(c.side, c.filefeature, c.fp)) {
    LOG(ERROR) << "write_highlightinfo failed";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// Writes the four stroke layers and then the background layer, stopping at the first failure. The
// main layer has its own redraw flag: step 14 redraws at most that one, while the note step 15
// redraws all four. `perLayerLogs` changes the log texts and nothing else.
int update_write_layers(UpdateStepContext& c, std::vector<TrailContainer>& strokes, bool mainRedraw, bool othersRedraw,
                        bool perLayerLogs) {
  Layerfeature layer;
  for (const char* name : kAllLayers) {
    // The name is wrapped in a std::string so that its text is compared. Two const char pointers
    // would be compared by address.
    const bool main = std::string(name) == "MAINLAYER";
    if (c.process.write_layer_bitmap(c.side, c.fp, c.page, layer, strokes, c.size, name,
                                     main ? mainRedraw : othersRedraw) != 0) {
      if (perLayerLogs) {
        std::string lower = name;
        for (char& ch : lower) ch = static_cast<char>(tolower(ch));
        LOG(ERROR) << "write_layer_bitmap " << lower << " failed";
      } else {
        LOG(ERROR) << "write_layer_bitmap error";
      }
      return QV_ERR_WRITE;
    }
  }
  if (c.process.write_bglayer_bitmap(c.side, c.fp, c.page, layer, "BGLAYER", c.items) != 0) {
    LOG(ERROR) << (perLayerLogs ? "write_bglayer_bitmap bglayer failed" : "write_bglayer_bitmap error");
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

int update_write_strokes(UpdateStepContext& c, std::vector<TrailContainer>& strokes) {
  if (c.process.write_unoriginal_trails(c.fp, c.page, strokes, false) != 0) {
    LOG(ERROR) << "write_unoriginal_trails error";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// Writes the blocks of a note that belong to the file and not to a page. Steps 14 and 15 differ
// here in how titles and links are written, so those two calls come from `writers`, while the
// order and the error codes stay common. The list names used here are all among the prefixes set
// by update_note_step_frame, and a new one has to be added there as well.
int update_note_file_blocks(UpdateStepContext& c, const UpdateTitleLinkWriters& writers) {
  if (!c.process.write_pdfstylelist(c.side, c.index, c.fp, c.items)) {
    LOG(ERROR) << "write_pdfstylelist failed";
    return QV_ERR_WRITE;
  }
  if (c.process.write_cover(c.side, c.fp, c.lists["COVER_"], c.items) != 0) {
    LOG(ERROR) << "write_cover failed";
    return QV_ERR_WRITE;
  }
  if (c.process.write_keyword(c.side, c.fp, c.lists["KEYWORD_"], c.items, c.index) != 0) {
    LOG(ERROR) << "write_keyword failed";
    return QV_ERR_WRITE;
  }
  LOG(INFO) << "##### write keyword";
  if (writers.titles(c) != 0) {
    LOG(ERROR) << "write_title failed";
    return QV_ERR_WRITE;
  }
  // titleLog may be null, and then nothing is logged. linkFailure is streamed without such a test,
  // so every caller has to set it.
  if (writers.titleLog != nullptr) LOG(INFO) << writers.titleLog;
  if (writers.links(c) != 0) {
    LOG(ERROR) << writers.linkFailure;
    return QV_ERR_WRITE;
  }
  LOG(INFO) << "##### write linko";
  if (c.process.write_style(c.side, c.fp, c.lists["STYLE"], c.items, c.filefeature) != 0) {
    LOG(ERROR) << "write_style failed";
    return QV_ERR_WRITE;
  }
  LOG(INFO) << "##### style process";
  return QV_SUCCESS;
}

// The counterpart of update_note_file_blocks for mark files, whose frame lists pages and keywords
// only. A failed keyword write has its own code here, QV_ERR_KEYWORD_WRITE, where the note version
// returns QV_ERR_WRITE.
int update_mark_file_blocks(UpdateStepContext& c) {
  if (!c.process.write_pdfstylelist(c.side, c.index, c.fp, c.items)) {
    LOG(ERROR) << "write_pdfstylelist";
    return QV_ERR_WRITE;
  }
  if (c.process.write_keyword(c.side, c.fp, c.lists["KEYWORD_"], c.items, c.index) != 0) {
    LOG(ERROR) << "write_keyword error";
    return QV_ERR_KEYWORD_WRITE;
  }
  return QV_SUCCESS;
}

// Builds the settings shared by the note steps. The caller still has to add the file and page
// callbacks before it hands the result to run_whole_file_step.
WholeFileStep update_note_step_frame(const std::string& name, const std::string& header, const std::string& backup) {
  WholeFileStep s;
  s.name = name;
  s.header = header;
  s.sourceCheck = true;
  s.backupPath = backup;
  s.dirtyEntry = true;
  s.prefixes = {"COVER_", "STYLE", "PAGE", "KEYWORD_", "TITLE_", "LINKO_"};
  s.loadPage = update_load_page_without_strokes;
  return s;
}

// Starts from the note frame and replaces the prefixes, so a setting changed in
// update_note_step_frame reaches the mark steps as well, unless it is overridden here.
WholeFileStep update_mark_step_frame(const std::string& name, const std::string& header, const std::string& backup) {
  WholeFileStep s = update_note_step_frame(name, header, backup);
  s.prefixes = {"PAGE", "KEYWORD_"};
  s.pagesByKey = true;
  s.cancelClears = true;
  return s;
}

// ---- Step 14 ----------------------------------------------------------------------------------

int QvfileUpdate::update_notefile_v14(QvCommon* common, std::string path, std::string backupPath) {
  LOG(INFO) << "update_notefile_v14 Begin";
  // The backup path is judged before anything else, so an unusable one ends the step before the
  // note is checked or rewritten.
  if (!is_usable_backup_path(path, backupPath)) return QV_ERR_INVALID_ARGUMENT;
  if (update_file_check(path, backupPath) != 0) {
    LOG(ERROR) << "update_file_check error";
    return QV_ERR_NOT_SOUND;
  }
  Fileindex index;
  if (m_load.load_fileindex(path, index) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  const int titles = index.fetch_modulesiis_totalnum("TITLE_");
  const int links = index.fetch_modulesiis_totalnum("LINKO_");
  const std::string header = QVNOTEFILE + "QV_FILE_VER_20230014";
  // Step 14 changes title and link data only. A note with neither gets a new version header
  // through rewrite_file_in_place, and its pages are not rebuilt.
  if (titles < 1 && links < 1) {
    LOG(INFO) << "##### neither title nor link";
    const int code = rewrite_file_in_place(path, [&header](FILE*& fp) { return write_header_at_start(fp, header); });
    if (code == QV_SUCCESS) LOG(INFO) << "update_notefile_v14 success";
    return code;
  }
  LOG(INFO) << "##### title size:" << titles << " linko size:" << links;
  // The source check ran above; the frame does not run it again.
  WholeFileStep s = update_note_step_frame("update_notefile_v14", header, backupPath);
  s.sourceCheck = false;
  // Step 14 files may already hold a highlight block: copied, so that its
  // site never points into the old file.
  s.fileModule = update_copy_highlight;
  s.fileBlocks = [](UpdateStepContext& c) {
    UpdateTitleLinkWriters w;
    w.titles = [](UpdateStepContext& x) {
      return x.process.write_title_with_change_titlebitmap(x.side, x.fp, x.lists["TITLE_"], x.items);
    };
    w.links = [](UpdateStepContext& x) {
      return x.process.write_link_with_change_linkbitmap(x.side, x.fp, x.lists["LINKO_"], x.items);
    };
    w.linkFailure = "write_link failed";
    return update_note_file_blocks(c, w);
  };
  s.pageBlocks = [this](UpdateStepContext& c, int) {
    std::vector<TrailContainer> strokes;
    int count = 0;
    if (read_path_data_v14(c.side, c.page.TOTALPATH, strokes, count) != 0) {
      LOG(ERROR) << "read_path_data_v14 error";
      return static_cast<int>(QV_ERR_READ);
    }
    // One text link stroke is enough to have the main layer redrawn. With three strokes of which
    // the second is a text link, `textLink` turns true at the second and stays true. The other
    // three layers are passed on without a redraw in either case.
    bool textLink = false;
    for (const TrailContainer& t : strokes) textLink = textLink || is_text_linktrail(t);
    int code = update_write_layers(c, strokes, textLink, false, true);
    if (code == QV_SUCCESS) code = update_write_strokes(c, strokes);
    // The id table is copied as well: its site must not name the old file.
    if (code == QV_SUCCESS) code = update_write_page_tail_blocks(c, true);
    return code;
  };
  const int code = run_whole_file_step(common, path, s);
  return code;
}

// ---- Steps 15 ---------------------------------------------------------------------------------

int QvfileUpdate::update_notefile_v15(QvCommon* common, std::string path, std::string backupPath) {
  WholeFileStep s = update_note_step_frame("updateNote15", QVNOTEFILE + "QV_FILE_VER_20230015", backupPath);
  s.fileModule = update_copy_highlight;
  s.fileBlocks = [](UpdateStepContext& c) {
    UpdateTitleLinkWriters w;
    w.titles = [](UpdateStepContext& x) {
      return x.process.write_title_with_change_titlestyle(x.side, x.fp, x.lists["TITLE_"], x.items, x.index);
    };
    w.titleLog = "##### write title";
    w.links = [](UpdateStepContext& x) {
      return x.process.write_link_with_change_linkstyle(x.side, x.fp, x.lists["LINKO_"], x.items, x.index);
    };
    w.linkFailure = "write_link_with_change_linkstyle failed";
    return update_note_file_blocks(c, w);
  };
  s.pageBlocks = [this](UpdateStepContext& c, int) {
    std::vector<TrailContainer> strokes;
    int count = 0;
    if (read_path_data_v15(c.side, c.page.TOTALPATH, strokes, count) != 0) {
      LOG(ERROR) << "read_path_data_v15 error";
      return static_cast<int>(QV_ERR_READ);
    }
    // All four stroke layers are redrawn, since read_path_data_v15 has changed the pen colours of
    // the strokes and the old bitmaps would still show the former levels.
    int code = update_write_layers(c, strokes, true, true, false);
    if (code == QV_SUCCESS) code = update_write_strokes(c, strokes);
    if (code == QV_SUCCESS) code = update_write_page_tail_blocks(c, true);
    // Note pages are recorded as portrait, the meaning 1000 has in the orientation passes.
    c.page.ORIENTATION = 1000;
    return code;
  };
  return run_whole_file_step(common, path, s);
}

int QvfileUpdate::update_markfile_v15(QvCommon* common, std::string path, std::string backupPath) {
  WholeFileStep s = update_mark_step_frame("update_markfile_v15", QVMARKFILE + "QV_FILE_VER_20230015", backupPath);
  s.fileModule = [](UpdateStepContext& c) {
    const int code = update_copy_highlight(c);
    // The value 1 leaves the file open to generate_mark_horizontal_page, which stops at 0 and sets
    // 0 when it runs. Until then generate_mark_page_orientation finds its own done value, 1, and
    // does nothing.
    c.filefeature.HORIZONTAL_CHECK = 1;
    return code;
  };
  s.fileBlocks = update_mark_file_blocks;
  s.pageBlocks = [this](UpdateStepContext& c, int) {
    std::vector<TrailContainer> strokes;
    int count = 0;
    if (read_path_data_v15(c.side, c.page.TOTALPATH, strokes, count) != 0) {
      LOG(ERROR) << "trail update error";
      return static_cast<int>(QV_ERR_READ);
    }
    // Thumbnail types 21 and 11 mark pages whose strokes have to be turned. Type 21 turns the
    // strokes, draws the layer at the 1090 size and ends with ORIENTATION 1090. Type 0 leaves the
    // strokes as they are and uses 1000 for both.
    const unsigned thumbnail = static_cast<unsigned>(c.page.THUMBNAILTYPE);
    const bool turned = thumbnail == 21 || thumbnail == 11;
    // The turn comes before both writers, so that the stored strokes and the redrawn main layer
    // share one frame.
    if (turned) change_trails_from_rup0_to_lup0(strokes, true);
    int code = update_write_strokes(c, strokes);
    // The size has to be set before write_layer_bitmap, which draws the turned strokes on a page
    // of c.size.
    c.size = get_cimagesize(turned ? 1090 : 1000, c.filefeature.fetch_machine_type());
    Layerfeature layer;
    if (code == QV_SUCCESS &&
        c.process.write_layer_bitmap(c.side, c.fp, c.page, layer, strokes, c.size, "MAINLAYER", true) != 0) {
      LOG(ERROR) << "write_layer_bitmap error";
      code = QV_ERR_WRITE;
    }
    if (code == QV_SUCCESS) code = update_write_page_tail_blocks(c, true);
    c.page.ORIENTATION = thumbnail < 2 ? 1000 : 1090;
    return code;
  };
  return run_whole_file_step(common, path, s);
}
