// Page templates set on one page of a note: a system template (its stored
// data), a user template or a PDF page template (a picture file copied
// whole). One call appends [template block], background layer module, page
// module, FILE_FEATURE, index and tail through one append step; a failure
// cuts the file back to its old tail.
#include <unistd.h>

#include <functional>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file_change_internal.h"
#include "tools/ulog.h"

using namespace qvchange;

namespace {

// Changes a note by appending: each public call loads the index, opens an AppendStep, writes new
// modules at the end, points the index entries in memory at their sites and writes the index last.
// The three single-page calls put their differences into a StyleSet and share setPageStyle, while
// the calls for several pages share setOnPage and finishStyles. A template is indexed under
// "STYLE_" plus its style_key, so one stored block can serve many pages. After the open, an error
// code is carried along, later writes run only while it is QV_SUCCESS, and every path ends in
// step.finish.
enum class StyleKind { System, User, Pdf };

// What differs between the three kinds of template, so that setPageStyle can run one sequence for
// all of them.
struct StyleSet {
  StyleKind kind;
  std::string name;
  std::string md5;
  // The caller's statement that the note already holds the template. It is checked against the
  // index, and writeBlock is then not called.
  bool exists;
  // Goes into STYLEUSAGETYPE of FILE_FEATURE, so it applies to the whole note and not just to the
  // page being changed.
  int usageType;
  // Appends the template block at the stream's position.
  std::function<bool(FILE*&)> writeBlock;
};

// Writes in dependency order, because each module stores the site of the one before it. With a
// block at 1000, LAYERBITMAP becomes 1000; if the layer module then lands at 5000, BGLAYER becomes
// 5000; if the page module lands at 5200, the PAGE entry of the index becomes 5200.
int setPageStyle(QvCommon* common, const std::string& path, int pagenum, const StyleSet& set) {
  Fileindex index;
  Filefeature filefeature;
  if (QvfileLoad().load_fileindex_filefeature(path, index, filefeature) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature error";
    return QV_ERR_INDEX_LOAD;
  }
  // The index is loaded before this point, so a failed load can return directly. From here on
  // every exit has to go through step.finish.
  AppendStep step(path);
  int code = step.open("open file failed", true);
  if (code != QV_SUCCESS) return step.finish(code, 0, "fclose error");
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath_header = flags.totalpath_trails = false;
  // Page and layer are read through the path, not through the step's stream, and before the first
  // append, so they come from what the file already held.
  if (QvfileLoad().load_pagefeature(path, page, index, pagenum, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return step.finish(QV_ERR_PAGE_LOAD, 0, "fclose error");
  }
  Layerfeature layer;
  // The new layer module is a copy of the old one with another LAYERBITMAP. A page whose BGLAYER
  // is 0 has nothing to copy and is refused.
  if (page.BGLAYER == 0 || QvfileLoad().load_layerfeature(path, layer, page, "BGLAYER") != 0) {
    LOG(ERROR) << (set.kind == StyleKind::Pdf ? "load_layerfeature error" : "load_pagefeature error");
    return step.finish(QV_ERR_LAYER_LOAD, 0, "fclose error");
  }
  const std::string key = style_key(set.name, set.md5);
  int styleSite = 0;
  if (set.exists) {
    styleSite = index.fetch_modulesii_site_for_style("STYLE_", key);
    // Site 0 means the index has no such key. Going on would write a layer that points at no
    // template, so a wrong `exists` ends the call before anything is appended.
    if (styleSite == 0) {
      LOG(ERROR) << "索引模块中未获取到样式数据:" << set.name;
      return step.finish(QV_ERR_INDEX_LOAD, 0, "fclose error");
    }
  } else {
    if (set.kind != StyleKind::System) LOG(INFO) << "style_exist_flag false";
    // Taken before the write, since writing moves the stream and the index needs the start of the
    // block.
    styleSite = step.site();
    if (!set.writeBlock(step.fp())) {
      LOG(ERROR) << (set.kind == StyleKind::System ? " write_data_to_file failed" : "write_user_styledata_to_file failed");
      return step.finish(QV_ERR_WRITE, 0, "fclose error");
    }
  }
  layer.LAYERBITMAP = styleSite;
  int layerSite = 0;
  code = write_layer_module(step.fp(), layer, layerSite, "write_moduleitem_to_file failed");
  int pageSite = 0;
  if (code == QV_SUCCESS) {
    page.PAGESTYLE = set.name;
    // System templates carry the fixed text "0" here, the same md5 that generate_systemstyle puts
    // into the key.
    page.PAGESTYLEMD5 = set.kind == StyleKind::System ? "0" : set.md5;
    page.BGLAYER = layerSite;
    // Cleared so that the value loaded with the old page is not carried into the new module.
    page.EXTERNALLINKINFO = 0;
    code = writePage(step.fp(), page, pageSite, "write_moduleitem_to_file failed");
  }
  int fileSite = 0;
  if (code == QV_SUCCESS) {
    fileSite = step.site();
    filefeature.STYLEUSAGETYPE = set.usageType;
    std::vector<ModuleItem> module;
    filefeature.get_filefeature(module, FILEFEATURE_ALL_KEYS);
    if (!write_moduleitem_to_file(step.fp(), module, false)) {
      LOG(ERROR) << "write_moduleitem_to_file error";
      code = QV_ERR_WRITE;
    }
  }
  // Changes only the index in memory; it takes effect in the file when writeIndexAndTail writes
  // these entries.
  if (code == QV_SUCCESS && index.change_modulesii_site_for_page("PAGE", pagenum, pageSite) != 0) {
    LOG(ERROR) << "change_modulesii_site_for_page error";
    code = QV_ERR_WRITE;
  }
  if (code == QV_SUCCESS && index.change_modulesii_site_by_key("FILE_FEATURE", fileSite) != 0) {
    LOG(ERROR) << "change_modulesii_site_by_key failed";
    code = QV_ERR_WRITE;
  }
  // The change counter moves only when the change reaches the file.
  DIRTYDATA counted = common != nullptr ? common->DIRTY_DATA : DIRTYDATA();
  // Reusing a stored template adds no STYLE_ entry and leaves the change counter alone. For a new
  // one the counter is changed for user and PDF templates, not for system ones.
  if (code == QV_SUCCESS && !set.exists) {
    if (set.kind != StyleKind::System && index.change_modulesii_site_for_dirtypages(counted) != 0) {
      LOG(ERROR) << "change_modulesii_site_for_dirtypages error";
      code = QV_ERR_WRITE;
    }
    if (set.kind == StyleKind::User) {
      LOG(INFO) << "style_exist_flag false";
      LOG(INFO) << "add_style_index_key strKey:" << "STYLE_" + key << " strValue:" << styleSite;
    }
    if (code == QV_SUCCESS && index.insert_modulesii("STYLE_" + key, styleSite) != 0) {
      LOG(ERROR) << (set.kind == StyleKind::Pdf ? "insert_modulesii error" : "insert_modulesii failed");
      code = QV_ERR_WRITE;
    }
  }
  if (code == QV_SUCCESS) code = writeIndexAndTail(step.fp(), index.m_fileindex_modulesiis, "write_modulesii_to_file failed");
  code = step.finish(code, set.kind == StyleKind::System ? QV_ERR_CLOSE : QV_ERR_FINISH_STREAM, "fclose error");
  // `counted` is a working copy, handed back only after finish has succeeded, so a failed call
  // leaves the caller's counter as it was.
  if (code == QV_SUCCESS && common != nullptr) common->DIRTY_DATA = counted;
  return code;
}

}  // namespace

// Passes no QvCommon, so no change counter is handed back. Null data or a length of 0 or less
// fails with QV_ERR_WRITE, but only when the block has to be written; with `exists` set the data
// is not looked at.
int QvfileAdd::generate_systemstyle(std::string path, int page, std::string name, unsigned char* data, int length,
                                    bool exists) {
  // The lambda captures by reference, which holds because setPageStyle calls it before returning
  // and does not keep the set.
  StyleSet set{StyleKind::System, name, "0", exists, 0, [&](FILE*& fp) {
                 return data != nullptr && length > 0 && write_data_to_file(fp, data, length);
               }};
  return setPageStyle(nullptr, path, page, set);
}

// The usage type is fixed at 1. `picture` may be null when `exists` is true, because the lambda
// that tests it is then not run.
int QvfileAdd::generate_userstyle(QvCommon* common, std::string path, int page, std::string name, std::string md5,
                                  FILE*& picture, bool exists) {
  StyleSet set{StyleKind::User, name, md5, exists, 1,
               [&](FILE*& fp) { return picture != nullptr && write_user_styledata_to_file(fp, picture); }};
  return setPageStyle(common, path, page, set);
}

int QvfileAdd::generate_pdfstyle(QvCommon* common, std::string path, int page, std::string name, std::string md5,
                                 FILE*& picture, bool exists, int usage_type) {
  // Accepts 0, 1 and 2, and refuses anything else before the note is opened.
  if (usage_type >= 3 || usage_type < 0) {
    LOG(ERROR) << "style_usagetype error";
    return QV_ERR_INVALID_ARGUMENT;
  }
  StyleSet set{StyleKind::Pdf, name, md5, exists, usage_type,
               [&](FILE*& fp) { return picture != nullptr && write_user_styledata_to_file(fp, picture); }};
  return setPageStyle(common, path, page, set);
}

// ---- Many pages and template lists --------------------------------------------

namespace {

// F_OK tests existence and not read permission, so opening the file can still fail afterwards.
bool fileExists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

// Stores the template of `type` (0 system, 1 user) at the stream's position.
// 24 for another type, `missingCode` when its source does not exist, 18 when
// it cannot be written.
int storeTemplate(FILE*& fp, int type, const std::string& key, const std::string& picture, int missingCode,
                  const char* missingLog) {
  if (type != 0 && type != 1) {
    LOG(ERROR) << "unknown style type";
    return QV_ERR_INVALID_ARGUMENT;
  }
  std::string source = picture;
  // For a system template the path comes from the key, and `picture` is not used for the check.
  // `source` serves only this existence test; append_style_block receives the key and `picture`.
  if (type == 0 && !system_style_file(key, source)) return missingCode;
  if (!fileExists(source)) {
    LOG(ERROR) << missingLog;
    return missingCode;
  }
  return append_style_block(fp, type == 1, key, picture);
}

// The background layer module pointing at `styleSite` and the page module
// naming the template; the index entry of the page follows.
int setOnPage(const std::string& path, FILE*& fp, Fileindex& lookup, Fileindex& work, int pagenum,
              const std::string& name, const std::string& md5, int styleSite, const char* pageLog) {
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath_header = flags.totalpath_trails = false;
  if (QvfileLoad().load_pagefeature(path, page, lookup, pagenum, flags) != 0) {
    LOG(ERROR) << pageLog;
    return QV_ERR_PAGE_LOAD;
  }
  Layerfeature layer;
  if (page.BGLAYER == 0 || QvfileLoad().load_layerfeature(path, layer, page, "BGLAYER") != 0) {
    LOG(ERROR) << "load_layerfeature error";
    return QV_ERR_LAYER_LOAD;
  }
  layer.LAYERBITMAP = styleSite;
  int layerSite = 0;
  int code = write_layer_module(fp, layer, layerSite, "write_moduleitem_to_file failed");
  if (code != QV_SUCCESS) return code;
  page.PAGESTYLE = name;
  page.PAGESTYLEMD5 = md5;
  page.BGLAYER = layerSite;
  page.EXTERNALLINKINFO = 0;
  int pageSite = 0;
  code = writePage(fp, page, pageSite, "write_moduleitem_to_file failed");
  if (code != QV_SUCCESS) return code;
  if (work.change_modulesii_site_for_page("PAGE", pagenum, pageSite) != 0) {
    LOG(ERROR) << "change_modulesii_site_for_page error";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// FILE_FEATURE with the usage type, the change counter, index and tail.
int finishStyles(FILE*& fp, Filefeature& filefeature, Fileindex& work, int usage, DIRTYDATA* counted) {
  filefeature.STYLEUSAGETYPE = usage;
  const int site = qvchange::stream_site(fp);
  std::vector<ModuleItem> module;
  filefeature.get_filefeature(module, FILEFEATURE_ALL_KEYS);
  if (!write_moduleitem_to_file(fp, module, false)) {
    LOG(ERROR) << "write_moduleitem_to_file error";
    return QV_ERR_WRITE;
  }
  if (work.change_modulesii_site_by_key("FILE_FEATURE", site) != 0) {
    LOG(ERROR) << "change_modulesii_site_by_key failed";
    return QV_ERR_WRITE;
  }
  if (counted != nullptr && work.change_modulesii_site_for_dirtypages(*counted) != 0) {
    LOG(ERROR) << "change_modulesii_site_for_dirtypages error";
    return QV_ERR_WRITE;
  }
  return writeIndexAndTail(fp, work.m_fileindex_modulesiis, "write_modulesii_to_file failed");
}

}  // namespace

// Sets a list of PDF pictures, each on its own page, within one append step. The first entry that
// fails ends the loop, and finish then drops the entries before it too.
int QvfileAdd::generate_pdfstyles(QvCommon* common, std::string path, std::vector<Pdf_Style_Info> styles,
                                  int usage_type) {
  if (usage_type >= 3 || usage_type < 0) {
    LOG(ERROR) << "style_usagetype error";
    return QV_ERR_INVALID_ARGUMENT;
  }
  Fileindex original;
  Filefeature filefeature;
  if (QvfileLoad().load_fileindex_filefeature(path, original, filefeature) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature error";
    return QV_ERR_INDEX_LOAD;
  }
  // Pages are looked up in `original`, whose sites were in the file before this call; new sites go
  // into `work`. If a page is listed twice, both rounds start from its old module and the later
  // entry's site stays in the index.
  Fileindex work = original;
  AppendStep step(path);
  int code = step.open("open file failed", true);
  for (size_t i = 0; code == QV_SUCCESS && i < styles.size(); ++i) {
    Pdf_Style_Info& style = styles[i];
    // An empty md5 becomes "0" before the key is built, so both spellings find the same stored
    // template.
    if (style.md5.empty() || style.md5 == "0") style.md5 = "0";
    const std::string key = style_key(style.name, style.md5);
    // Searched in `work`, so blocks stored earlier in this loop are found. Three entries with the
    // same name and md5 for pages 3, 4 and 5 append the picture once, and all three layers point
    // at that site.
    int styleSite = work.fetch_modulesii_site_for_style("STYLE_", key);
    if (styleSite <= 0) {
      FILE* picture = qv_fopen(style.picture, "rb");
      if (picture == nullptr) {
        LOG(ERROR) << "ERROR para fpsss is null";
        code = QV_ERR_OPEN;
        break;
      }
      styleSite = step.site();
      if (!write_user_styledata_to_file(step.fp(), picture)) {
        if (picture != nullptr) fclose(picture);
        LOG(ERROR) << "write_user_styledata_to_file failed";
        code = QV_ERR_WRITE;
        break;
      }
      if (work.insert_modulesii("STYLE_" + key, styleSite) != 0) {
        LOG(ERROR) << "insert_modulesii error";
        code = QV_ERR_WRITE;
        break;
      }
    }
    code = setOnPage(path, step.fp(), original, work, style.page, style.name, style.md5, styleSite,
                     "load_pagefeature error");
  }
  DIRTYDATA counted = common != nullptr ? common->DIRTY_DATA : DIRTYDATA();
  if (code == QV_SUCCESS) code = finishStyles(step.fp(), filefeature, work, usage_type, &counted);
  code = step.finish(code, QV_ERR_FINISH_STREAM, "fclose error");
  if (code == QV_SUCCESS && common != nullptr) common->DIRTY_DATA = counted;
  return code;
}

// Sets one template on many pages: the block is stored at most once, then each page gets its own
// layer and page module pointing at the same site.
int QvfileAdd::generate_style_by_batch(QvCommon* common, std::string path, std::vector<int> pages, int type,
                                       std::string picture, std::string name, std::string md5) {
  const std::string key = style_key(name, md5);
  Fileindex work;
  if (QvfileLoad().load_fileindex(path, work) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  Filefeature filefeature;
  if (QvfileLoad().load_filefeature(path, work, filefeature) != 0) {
    LOG(ERROR) << "load_filefeature error";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  int styleSite = work.fetch_modulesii_site_for_style("STYLE_", key);
  AppendStep step(path);
  int code = step.open("open file failed", true);
  if (code == QV_SUCCESS && styleSite == 0) {
    styleSite = step.site();
    code = storeTemplate(step.fp(), type, key, picture, QV_ERR_READ, "style_dir not exist");
    if (code == QV_SUCCESS) work.insert_modulesii("STYLE_" + key, styleSite);
  }
  for (size_t i = 0; code == QV_SUCCESS && i < pages.size(); ++i) {
    // exchange reads the request and clears it in one call, so a cancel stops this batch and does
    // not linger for the next. It is tested before each page, and the error code makes finish
    // discard the pages already done.
    if (common != nullptr && common->STOP_BATCH_STYLE.exchange(false)) {
      LOG(ERROR) << "user cancel operation. need generate file from backup file";
      code = QV_ERR_CANCELLED;
      break;
    }
    const std::string pageLog = "load_pagefeature error." + std::to_string(pages[i]);
    // One index serves as both `lookup` and `work` here: setOnPage reads the page's entry first
    // and replaces it last.
    code = setOnPage(path, step.fp(), work, work, pages[i], name, md5, styleSite, pageLog.c_str());
  }
  DIRTYDATA counted = common != nullptr ? common->DIRTY_DATA : DIRTYDATA();
  if (code == QV_SUCCESS) code = finishStyles(step.fp(), filefeature, work, type == 0 ? 0 : 1, &counted);
  code = step.finish(code, QV_ERR_FINISH_STREAM, "fclose fp error");
  if (code == QV_SUCCESS && common != nullptr) common->DIRTY_DATA = counted;
  return code;
}

// Stores a template without setting it on a page, so PAGE entries, FILE_FEATURE and the change
// counter stay as they are. If the key is already indexed, no block is added, but index and tail
// are still written anew.
int QvfileAdd::add_style_data(std::string path, std::string picture, int type, std::string name, std::string md5) {
  const std::string key = style_key(name, md5);
  Fileindex work;
  if (QvfileLoad().load_fileindex(path, work) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  const int stored = work.fetch_modulesii_site_for_style("STYLE_", key);
  AppendStep step(path);
  int code = step.open("open file failed", true);
  if (code == QV_SUCCESS && stored == 0) {
    const int site = step.site();
    code = storeTemplate(step.fp(), type, key, picture, QV_ERR_MISSING_ELEMENT, "style not exist");
    if (code == QV_SUCCESS && work.insert_modulesii("STYLE_" + key, site) != 0) {
      LOG(ERROR) << "insert_modulesii error";
      code = QV_ERR_WRITE;
    }
  }
  if (code == QV_SUCCESS) code = writeIndexAndTail(step.fp(), work.m_fileindex_modulesiis, "write_modulesii_to_file failed");
  return step.finish(code, QV_ERR_FINISH_STREAM, "fclose fp error");
}

// Stores a list of templates and tolerates missing ones. For A, B without a source file, C and A
// again, A and C are stored, B is logged and skipped, and the second A is passed over because its
// key is already in `work`.
int QvfileAdd::add_styles_data(QvCommon* common, std::string path, std::vector<SourceStyleInfo> styles) {
  Fileindex work;
  if (QvfileLoad().load_fileindex(path, work) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  AppendStep step(path);
  int code = step.open("open file failed", true);
  for (size_t i = 0; code == QV_SUCCESS && i < styles.size(); ++i) {
    if (common != nullptr && common->STOP_ADD_STYLES.exchange(false)) {
      LOG(ERROR) << "user cancel operation. need generate file from backup file";
      code = QV_ERR_CANCELLED;
      break;
    }
    const SourceStyleInfo& style = styles[i];
    const std::string key = style_key(style.name, style.md5);
    if (work.fetch_modulesii_site_for_style("STYLE_", key) != 0) continue;
    const int site = step.site();
    const int stored = storeTemplate(step.fp(), style.type, key, style.source, QV_ERR_MISSING_ELEMENT, "style not exist");
    if (stored == QV_ERR_WRITE || step.fp() == nullptr) {
      code = stored;  // the stream is closed: nothing more can be appended
    } else if (stored != QV_SUCCESS) {
      // storeTemplate reports an unknown type or a missing source before it writes a byte, so for
      // these the next entry starts at the same site.
      LOG(WARNING) << "style skipped:" << key;
    } else if (work.insert_modulesii("STYLE_" + key, site) != 0) {
      LOG(ERROR) << "insert_modulesii error";
      code = QV_ERR_WRITE;
    }
  }
  // Reached even when no entry was stored; the index is then written with its old entries.
  if (code == QV_SUCCESS) code = writeIndexAndTail(step.fp(), work.m_fileindex_modulesiis, "write_modulesii_to_file failed");
  return step.finish(code, QV_ERR_FINISH_STREAM, "fclose fp error");
}
