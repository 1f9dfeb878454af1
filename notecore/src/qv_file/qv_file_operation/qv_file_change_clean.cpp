// The file side of clearing a page's main layer: the note context's strokes
// as the page's stroke block, a white main-layer bitmap, no five-star marks,
// and the page's titles and outgoing links out of the index (its incoming
// links stay).
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file_change_internal.h"
#include "draw_line/cimage.h"
#include "tools/ulog.h"

using namespace qvchange;

// Both loads finish before the file is opened for writing, so their failures leave it untouched.
// From then on every exit goes through step.finish(), which on an error cuts the file back to its
// old length.
int QvfileChange::clean_screen_titles_and_linkos(QvCommon* common, std::string path, int page) {
  if (common == nullptr) {
    LOG(ERROR) << "no note context";
    return QV_ERR_INVALID_ARGUMENT;
  }
  QvfileLoad loader;
  Fileindex index;
  Filefeature filefeature;
  if (loader.load_fileindex_filefeature(path, index, filefeature) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature error";
    return QV_ERR_INDEX_LOAD;
  }
  Pagefeature pagefeature;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  // The saved strokes are not needed: the append below writes a new stroke block from the context.
  flags.totalpath_header = false;
  flags.totalpath_trails = false;
  if (loader.load_pagefeature(path, pagefeature, index, page, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return QV_ERR_PAGE_LOAD;
  }
  AppendStep step(path);
  int code = step.open(" open file failed-----errno:", true);
  // Here QV_ERR_READ means the file does not end in a tail; callers get the same code as for an
  // unreadable index.
  if (code == QV_ERR_READ) code = QV_ERR_INDEX_LOAD;
  if (code != QV_SUCCESS) return step.finish(code, QV_ERR_CLOSE, "fclose error");

  std::vector<TrailContainer>& strokes = common->PAGETRAILS;
  // Used for the log line only: 4 bytes for the count, then a 4-byte size before each record, so
  // records of 100 and 60 bytes give 4 + 104 + 64 = 172.
  int64_t length = 4;
  for (const TrailContainer& t : strokes) length += 4 + get_trail_size(t);
  LOG(INFO) << "trails_size:" << strokes.size() << " totalpath_len:" << length;
  int whiteLength = 0;
  unsigned char* white = nullptr;
  if (!generate_white_style(whiteLength, white, convert_machine_type(filefeature.fetch_machine_type()))) {
    LOG(ERROR) << "qvfwrite error";
    return step.finish(QV_ERR_WRITE, QV_ERR_CLOSE, "fclose error");
  }
  // Must come before the append, which writes the page module from this object.
  pagefeature.fivestars.clear();
  code = append_page_strokes_and_main_layer(step.fp(), path, strokes, white, whiteLength, pagefeature, index, page);
  free_pointer(white);
  if (code == QV_SUCCESS) {
    const std::string digits = padding_zero_page(page, false);
    // Copied only after the append, which has put the page module's new site into the index.
    std::vector<ModuleQvIndexItem> kept;
    for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) {
      if (starts_with(e.key, "TITLE_" + digits) || starts_with(e.key, "LINKO_" + digits)) continue;
      kept.push_back(e);
    }
    code = writeIndexAndTail(step.fp(), kept, "write_moduleitem_to_file error");
  }
  // writeIndexAndTail() closes the stream itself; finish() closes it only if an earlier failure
  // left it open.
  code = step.finish(code, QV_ERR_CLOSE, "fclose error");
  // The context's main layer turns white once the file holds the white page.
  CIMAGE* main = common->MAINLAYERCIMAGE;
  if (code == QV_SUCCESS && main != nullptr && main->p != nullptr) setCimageValue(main, 255);
  return code;
}
