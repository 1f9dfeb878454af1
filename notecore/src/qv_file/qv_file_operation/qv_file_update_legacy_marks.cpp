// Whole-file upgrade steps of mark files from the first versions to
// "QV_FILE_VER_20220013". A mark step carries the file module, the keywords
// and per page the main layer, the strokes and the page module, each page
// under the number of its PAGE key; every other module of the old file stays
// behind.
#include <list>
#include <memory>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "qv_file_update_internal.h"
#include "tools/ulog.h"

namespace {

// 1-based position of the page among the file's PAGE keys in page order.
int pagePosition(UpdateStepContext& c, int page) {
  int position = 0;
  for (const ModuleItem& item : c.lists["PAGE"]) {
    if (atoi(item.key.substr(4).c_str()) <= page) ++position;
  }
  return position;
}

int writeMainLayer(UpdateStepContext& c, std::vector<TrailContainer>& trails, bool redraw, const char* failure) {
  Layerfeature layer;
  if (c.process.write_layer_bitmap(c.side, c.fp, c.page, layer, trails, c.size, "MAINLAYER", redraw) != 0) {
    LOG(ERROR) << failure;
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// The strokes renumbered into one raw block. The page keys of blocks that
// the mark steps do not copy are cleared, so that no site of the new file
// names the old one.
int writeMarkStrokes(UpdateStepContext& c, std::vector<TrailContainer>& trails) {
  if (c.process.write_unoriginal_trails(c.fp, c.page, trails, true) != 0) {
    LOG(ERROR) << "write_unoriginal_trails error";
    return QV_ERR_WRITE;
  }
  c.page.RECOGNTEXT = c.page.RECOGNFILE = c.page.EXTERNALLINKINFO = c.page.IDTABLE = c.page.PAGETEXTBOX = 0;
  return QV_SUCCESS;
}

int readMarkStrokes(QvfileUpdate& update, UpdateStepContext& c, int number, std::vector<TrailContainer>& trails) {
  int count = 0;
  int rc = QV_SUCCESS;
  const int site = c.page.TOTALPATH;
  switch (number) {
    case 2: rc = update.read_path_data_v2(c.side, site, trails, count); break;
    case 3: rc = update.read_path_data_v3(c.side, site, trails, count); break;
    case 4: rc = update.read_path_data_v4(c.side, site, trails, count); break;
    case 5:
    case 6: rc = update.read_path_data_v5(c.side, site, trails, count); break;
    case 7: rc = update.read_path_data_v9(c.side, site, trails, count); break;
    case 9: rc = update.read_path_data_v11(c.side, site, trails, count); break;
    default: break;
  }
  if (rc != QV_SUCCESS) {
    LOG(ERROR) << (number == 9 ? "trail update error" : "file update error");
    return QV_ERR_READ;
  }
  return QV_SUCCESS;
}

// The white line erasers of the page applied and removed, groups cleared,
// five-star marks given the marker pen.
int cutMarkPage(UpdateStepContext& c, std::vector<TrailContainer>& trails) {
  if (!redraw_trails_for_contours(trails, c.size)) return QV_ERR_WRITE;
  defrag_trails(trails, true);
  int counter = 0;
  if (!next_trailnuminpage(trails, counter)) return QV_ERR_WRITE;
  std::vector<TrailContainer> result;
  if (!cut_layer_trails_by_line_eraser(c.common, counter, trails, result)) {
    LOG(ERROR) << "cutTrails failed";
    return QV_ERR_WRITE;
  }
  update_finish_cut_trails(result);
  trails.swap(result);
  return QV_SUCCESS;
}

int markPageBlocks(QvfileUpdate& update, UpdateStepContext& c, int number, int page) {
  std::vector<TrailContainer> trails;
  const char* layerFailure = number == 5 ? "write_layer_bitmap error" : "write_layer_bitmap mainlayer failed";
  if (number == 5 || number == 6) {
    // The strokes first: the marker test decides whether the layer is drawn.
    if (const int rc = readMarkStrokes(update, c, number, trails)) return rc;
    bool marker = false;
    if (number == 5 && is_layertrails_contain_markpen(trails, 0)) {
      marker = true;
      LOG(INFO) << "current page:" << pagePosition(c, page) << " mainlayer " << "have mark trail";
      reset_trails_drawversion(trails, false);
    }
    if (const int rc = writeMainLayer(c, trails, marker, layerFailure)) return rc;
    return writeMarkStrokes(c, trails);
  }
  if (const int rc = writeMainLayer(c, trails, false, layerFailure)) return rc;
  if (const int rc = readMarkStrokes(update, c, number, trails)) return rc;
  if (number <= 3) collect_page_fivestars(c.page, trails);
  if (number == 7) {
    if (const int rc = cutMarkPage(c, trails)) return rc;
  }
  return writeMarkStrokes(c, trails);
}

// Targets of the mark steps by number.
const char* markTarget(int number) {
  if (number <= 4) return "QV_FILE_VER_20200007";
  if (number == 5) return "QV_FILE_VER_20200008";
  if (number == 6) return "QV_FILE_VER_20210009";
  if (number == 7) return "QV_FILE_VER_20210010";
  return "QV_FILE_VER_20220013";
}

int runMarkStep(QvfileUpdate& update, QvCommon* common, const std::string& path, const std::string& backupPath,
                int number) {
  WholeFileStep step;
  step.name = "update_markfile_v" + std::to_string(number);
  step.header = QVMARKFILE + markTarget(number);
  step.sourceCheck = number >= 6;
  step.backupPath = backupPath;
  // Only the pages and the keywords are carried over.
  step.prefixes = {"PAGE", "KEYWORD_"};
  step.pagesByKey = true;
  step.cancelClears = true;
  step.loadPage = [number](UpdateStepContext& c, int page) {
    if (number <= 2) return c.load.fetch_pagefeature_old1(c.side, c.page, page);
    return update_load_page_without_strokes(c, page);
  };
  step.fileBlocks = [number](UpdateStepContext& c) {
    if (c.process.write_keyword(c.side, c.fp, c.lists["KEYWORD_"], c.items, c.index) != 0) {
      LOG(ERROR) << (number == 4 ? "write_moduleitem_to_file failed" : "write_keyword failed");
      return static_cast<int>(number == 6 ? QV_ERR_FILEFEATURE_LOAD : QV_ERR_WRITE);
    }
    return static_cast<int>(QV_SUCCESS);
  };
  auto base = std::make_shared<std::string>();
  if (number == 9) {
    step.dirtyEntry = true;
    step.fileModule = [base](UpdateStepContext& c) {
      *base = update_identifier_base(c.side);
      c.filefeature.FILE_ID = *base + "FILEID" + padding_zero_page(0, true);
      return static_cast<int>(QV_SUCCESS);
    };
  }
  step.pageBlocks = [&update, number, base](UpdateStepContext& c, int page) {
    const int rc = markPageBlocks(update, c, number, page);
    if (rc == QV_SUCCESS && number == 9) c.page.PAGEID = *base + "PAGEID" + padding_zero_page(page, true);
    return rc;
  };
  // The first six steps neither test the cancel flag nor report progress.
  return update.run_whole_file_step(number <= 6 ? nullptr : common, path, step);
}

}  // namespace

int QvfileUpdate::update_markfile_v1(QvCommon* common, std::string path) {
  return runMarkStep(*this, common, path, "", 1);
}

int QvfileUpdate::update_markfile_v2(QvCommon* common, std::string path) {
  return runMarkStep(*this, common, path, "", 2);
}

int QvfileUpdate::update_markfile_v3(QvCommon* common, std::string path) {
  return runMarkStep(*this, common, path, "", 3);
}

int QvfileUpdate::update_markfile_v4(QvCommon* common, std::string path) {
  return runMarkStep(*this, common, path, "", 4);
}

int QvfileUpdate::update_markfile_v5(QvCommon* common, std::string path) {
  return runMarkStep(*this, common, path, "", 5);
}

int QvfileUpdate::update_markfile_v6(QvCommon* common, std::string path, std::string backupPath) {
  return runMarkStep(*this, common, path, backupPath, 6);
}

int QvfileUpdate::update_markfile_v7(QvCommon* common, std::string path, std::string backupPath) {
  return runMarkStep(*this, common, path, backupPath, 7);
}

int QvfileUpdate::update_markfile_v9(QvCommon* common, std::string path, std::string backupPath) {
  return runMarkStep(*this, common, path, backupPath, 9);
}
