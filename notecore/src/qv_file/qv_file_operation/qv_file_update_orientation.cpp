// Mark page orientation: chosen pages of a mark file turned into landscape
// pages (and, in the repeatable pass, the other landscape pages back into
// portrait), their strokes moved into the other frame and their main layers
// redrawn, the whole file written anew through the side-file frame.
#include <algorithm>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "qv_file_update_internal.h"
#include "tools/ulog.h"

namespace {

constexpr const char* kFirstVersion = "QV_FILE_VER_20230015";

// Which pages the pass turns, and how.
struct OrientationPass {
  const char* name;
  // The HORIZONTAL_CHECK value that means there is nothing to do.
  int doneValue;
  // Landscape pages that are not chosen go back to portrait.
  bool turnBack;
  const char* layerLog;
  const char* strokesLog;
  int strokesCode;
};

int runOrientationPass(QvfileUpdate& update, QvCommon* common, const std::string& path, const std::string& backup,
                       const std::vector<int>& chosen, const OrientationPass& pass) {
  // Both passes need the page sizes and keys of version 15 mark files.
  const std::string version = get_file_version(path);
  if (version.empty() || version < kFirstVersion) {
    LOG(ERROR) << "old file version. not supported";
    return QV_ERR_MISSING_ELEMENT;
  }
  // The gate is read before anything moves: a file with nothing to do is
  // left as it is.
  Filefeature current;
  if (QvfileLoad().load_filefeature(path, current) != 0) {
    LOG(ERROR) << "load_filefeature failed";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  if (current.HORIZONTAL_CHECK == pass.doneValue) {
    LOG(INFO) << "horizontalcheck flag " << pass.doneValue << ", no need generate";
    return QV_SUCCESS;
  }
  WholeFileStep s = update_mark_step_frame(pass.name, QVMARKFILE + QVFILE_VERSION, backup);
  s.fileModule = [](UpdateStepContext& c) {
    const int code = update_copy_highlight(c);
    c.filefeature.HORIZONTAL_CHECK = 0;
    return code;
  };
  s.fileBlocks = [](UpdateStepContext& c) {
    if (!c.process.write_pdfstylelist(c.side, c.index, c.fp, c.items)) {
      LOG(ERROR) << "write_pdfstylelist failed";
      return static_cast<int>(QV_ERR_WRITE);
    }
    if (c.process.write_keyword(c.side, c.fp, c.lists["KEYWORD_"], c.items, c.index) != 0) {
      LOG(ERROR) << "write_keyword failed";
      return static_cast<int>(QV_ERR_WRITE);
    }
    return static_cast<int>(QV_SUCCESS);
  };
  s.loadPage = nullptr;  // every key and the strokes
  s.pageBlocks = [&chosen, &pass](UpdateStepContext& c, int page) {
    std::vector<TrailContainer> strokes = c.page.trails;
    const bool picked = std::find(chosen.begin(), chosen.end(), page - 1) != chosen.end();
    if (picked && c.page.ORIENTATION == 1000) {
      change_trails_from_rup0_to_lup0(strokes, true);
      c.page.ORIENTATION = 1090;
    } else if (pass.turnBack && !picked && c.page.ORIENTATION == 1090) {
      change_trails_from_rup0_to_lup0(strokes, false);
      c.page.ORIENTATION = 1000;
    }
    const bool portrait = c.page.ORIENTATION == 1000 || c.page.ORIENTATION == 1180;
    c.size = get_cimagesize(portrait ? 1000 : 1090, c.filefeature.fetch_machine_type());
    for (TrailContainer& t : strokes) {
      t.m_renderFlag = 1;
      t.disableAreaList.clear();
    }
    Layerfeature layer;
    if (c.process.write_layer_bitmap(c.side, c.fp, c.page, layer, strokes, c.size, "MAINLAYER", true) != 0) {
      LOG(ERROR) << pass.layerLog;
      return pass.strokesCode;
    }
    if (c.process.write_unoriginal_trails(c.fp, c.page, strokes, false) != 0) {
      LOG(ERROR) << pass.strokesLog;
      return pass.strokesCode;
    }
    return update_write_page_tail_blocks(c, true);
  };
  return update.run_whole_file_step(common, path, s);
}

}  // namespace

int QvfileUpdate::generate_mark_horizontal_page(QvCommon* common, std::string path, std::string backupPath,
                                                std::vector<int>& pages) {
  const OrientationPass pass{"generate_mark_horizontal_page", 0, false, "write_layer_bitmap failed",
                             "write_unoriginal_trails failed", QV_ERR_FILEFEATURE_LOAD};
  return runOrientationPass(*this, common, path, backupPath, pages, pass);
}

int QvfileUpdate::generate_mark_page_orientation(QvCommon* common, std::string path, std::string backupPath,
                                                 std::vector<int>& pages) {
  const OrientationPass pass{"generate_mark_page_orientation", 1, true, "write_layer_bitmap error",
                             "write_unoriginal_trails error", QV_ERR_WRITE};
  return runOrientationPass(*this, common, path, backupPath, pages, pass);
}
