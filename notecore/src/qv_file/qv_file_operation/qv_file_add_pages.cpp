// Blank pages, mark pages, extra layers and keywords. Each call appends its
// blocks, modules, a new index and a tail through one append step; a failure
// cuts the file back to its old tail.
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_record_block.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "qv_file_change_internal.h"
#include "tools/ulog.h"

using namespace qvchange;

namespace {


// The template and orientation a new page takes over, and the external link
// block it gets a copy of.
struct Reference {
  std::string style = "none";
  std::string md5 = "0";
  // The same 1000 stands in for an unknown orientation in create_keyword and for a missing
  // `common` in create_mark_page.
  int orientation = 1000;
  // 0 means that the reference page has no external links; appendBlankPage then writes no such
  // block.
  int externalLinkSite = 0;
};

// Asks for the page's fields without the header and trails of its total path, which a new blank
// page does not take over.
PagefeatureReadFlag moduleFlags() {
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath_header = flags.totalpath_trails = false;
  return flags;
}

// Fills style, md5 and orientation but leaves `externalLinkSite` alone. On failure `ref` is
// unchanged, and the caller's own log text and code are used, so one load can report differently
// per operation.
int loadReference(const std::string& path, Fileindex& index, int pagenum, Reference& ref, const char* failLog,
                  int failCode) {
  Pagefeature page;
  PagefeatureReadFlag flags = moduleFlags();
  if (QvfileLoad().load_pagefeature(path, page, index, pagenum, flags) != 0) {
    LOG(ERROR) << failLog;
    return failCode;
  }
  ref.style = page.PAGESTYLE;
  ref.md5 = page.PAGESTYLEMD5;
  ref.orientation = page.ORIENTATION;
  return QV_SUCCESS;
}

// The key joins style name and md5, so a template with the same name but other content is not
// taken for this one. chooseTemplate reads a result of 0 as "not in the file".
int styleSite(Fileindex& index, const Reference& ref) {
  const int site = index.fetch_modulesii_site_for_style("STYLE_", style_key(ref.style, ref.md5));
  LOG(INFO) << "stylename_with_md5:" << style_key(ref.style, ref.md5) << "style_data_site:" << site;
  return site;
}

// Layer module of a new page or layer at the append position.
int writeNewLayer(FILE*& fp, const std::string& type, const std::string& name, int bitmap, int& site,
                  const char* failLog) {
  Layerfeature layer;
  layer.LAYERTYPE = type;
  layer.LAYERPROTOCOL = "KELVO_RLE";
  layer.LAYERNAME = name;
  // Names a block already in the file, so the bitmap has to be written before its layer module.
  layer.LAYERBITMAP = bitmap;
  return write_layer_module(fp, layer, site, failLog);
}

// The white bitmap of the file's page size, built once per call.
struct WhitePage {
  // Owns the buffer that generate_white_style hands out, for as long as the object lives.
  MallocBytes data;
  int length = 0;
  bool made = false;
  explicit WhitePage(int machineType) {
    unsigned char* raw = nullptr;
    // A failure is only noted here, as a constructor returns no code; the first write reports it
    // as QV_ERR_WRITE. The buffer is taken over either way, so it is released in both cases.
    made = generate_white_style(length, raw, machineType);
    data.reset(raw);
  }
  // Appends a separate copy of the bitmap on each call, so pages made in one go do not share a
  // main layer block. `site` is the start of that copy.
  int write(FILE*& fp, int& site, const char* failLog) {
    site = stream_site(fp);
    if (!made || !write_data_to_file(fp, data.get(), length)) {
      LOG(ERROR) << failLog;
      return QV_ERR_WRITE;
    }
    return QV_SUCCESS;
  }
};

int fileMachineType(Filefeature& filefeature) { return convert_machine_type(filefeature.fetch_machine_type()); }

// Appends a fresh record instead of changing the old one in place. The old index still points to
// the old record, so cutting the file back restores the earlier state in full.
int writeFileFeature(FILE*& fp, Filefeature& filefeature, Fileindex& index, const char* failLog) {
  const int site = stream_site(fp);
  std::vector<ModuleItem> module;
  filefeature.get_filefeature(module, FILEFEATURE_ALL_KEYS);
  if (!write_moduleitem_to_file(fp, module, false)) {
    LOG(ERROR) << failLog;
    return QV_ERR_WRITE;
  }
  // Only after the module is written does the index in memory move to it; the other entries keep
  // their sites.
  if (index.change_modulesii_site_by_key("FILE_FEATURE", site) != 0) {
    LOG(ERROR) << "change_modulesii_site_by_key failed";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// One blank note page: white bitmap, MAINLAYER and BGLAYER modules, the
// reference page's external links, the page module (its site in `pageSite`).
int appendBlankPage(const std::string& path, FILE*& fp, WhitePage& white, const Reference& ref, int templateSite,
                    int& pageSite) {
  // Everything is written before whatever names it: bitmap, layer modules, links, and at last the
  // page module with all their sites.
  int bitmap = 0;
  int code = white.write(fp, bitmap, " write_data_to_file failed");
  if (code != QV_SUCCESS) return code;
  Pagefeature page;
  code = writeNewLayer(fp, "NOTE", "MAINLAYER", bitmap, page.MAINLAYER, "write_moduleitem_to_file failed");
  if (code != QV_SUCCESS) return code;
  // The background module names its vector graph before its bitmap.
  std::vector<ModuleItem> background = {{"LAYERTYPE", "NOTE"},     {"LAYERPROTOCOL", "KELVO_RLE"},
                                        {"LAYERNAME", "BGLAYER"},   {"LAYERPATH", "0"},
                                        {"LAYERVECTORGRAPH", "0"},  {"LAYERBITMAP", std::to_string(templateSite)},
                                        {"LAYERRECOGN", "0"}};
  // The background gets no bitmap of its own: LAYERBITMAP points to the template block that the
  // file already holds, so many pages can share one template.
  page.BGLAYER = stream_site(fp);
  if (!write_moduleitem_to_file(fp, background, false)) {
    LOG(ERROR) << "write_moduleitem_to_file failed";
    return QV_ERR_WRITE;
  }
  if (ref.externalLinkSite != 0) {
    // The record carries the site of the reference page's block into write_external_linkinfo,
    // which makes this page's copy. The scale is 1 because both pages are in the same file.
    page.EXTERNALLINKINFO = ref.externalLinkSite;
    if (QvfileProcess().write_external_linkinfo(path, fp, page, 1.0f) != 0) {
      LOG(ERROR) << " write_data_to_file failed";
      return QV_ERR_WRITE;
    }
  }
  page.PAGESTYLE = ref.style;
  page.PAGESTYLEMD5 = ref.md5;
  page.LAYERINFO = DEFAULT_LAYERINFO;
  page.LAYERSEQ = "MAINLAYER,BGLAYER";
  // Generated on each call, so pages made together do not take over the reference page's id.
  page.PAGEID = generate_pageid(false);
  page.ORIENTATION = ref.orientation;
  return writePage(fp, page, pageSite, "write_moduleitem_to_file failed");
}

// Every page number after the insertion must still fit four digits. Each
// number is held to the page keys before any sum is formed (they come from
// Java as they are).
bool insertionFits(int page, int count, int total) {
  // The tests run from left to right, so the sums are formed only from values already known to be
  // small and cannot overflow. With a limit of 9999, page 9999 with count 1 gives 10000 and
  // passes, while count 2 gives 10001 and fails.
  return page >= 1 && page <= kMaxKeyPage && count >= 1 && count <= kMaxKeyPage && total >= 0 &&
         total <= kMaxKeyPage && page + count <= kMaxKeyPage + 1 && total + count <= kMaxKeyPage;
}

// The template and external links of the reference page, with the fallback
// to page 1 when the file does not hold the reference page's template.
int chooseTemplate(const std::string& path, Fileindex& index, int refPage, Reference& ref, int& site,
                   int fallbackCode, const char* fallbackLog) {
  Pagefeature page;
  PagefeatureReadFlag flags = moduleFlags();
  // Also covers an insertion at page 1 with no style page given: the reference is then page 0,
  // which has no entry, and page 1 is used.
  if (index.fetch_modulesii_site_for_page("PAGE", refPage) < 0) refPage = 1;
  if (QvfileLoad().load_pagefeature(path, page, index, refPage, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return QV_ERR_PAGE_LOAD;
  }
  ref.style = page.PAGESTYLE;
  ref.md5 = page.PAGESTYLEMD5;
  ref.orientation = page.ORIENTATION;
  ref.externalLinkSite = page.EXTERNALLINKINFO;
  LOG(INFO) << "stylename:" << ref.style << " stylemd5:" << ref.md5;
  site = styleSite(index, ref);
  if (site != 0) return QV_SUCCESS;
  // The template may come from page 1, but the external links stay those of the reference page.
  const int kept = ref.externalLinkSite;
  const int code = loadReference(path, index, 1, ref, fallbackLog, fallbackCode);
  if (code != QV_SUCCESS) return code;
  ref.externalLinkSite = kept;
  // The second lookup is final: a 0 here is still a success, and the background layer then names
  // site 0.
  site = styleSite(index, ref);
  return QV_SUCCESS;
}

// Common path of the single and the multiple insertion. `multi` sets the codes and log texts,
// demands a style page and makes the loop heed a stop request. Until the append step opens, the
// file is only read.
int insertPages(QvCommon* common, const std::string& path, int page, int count, int stylePage, bool multi) {
  Fileindex index;
  Filefeature filefeature;
  if (QvfileLoad().load_fileindex_filefeature(path, index, filefeature) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature error";
    return QV_ERR_INDEX_LOAD;
  }
  const int total = index.get_total_pages_count();
  // With 5 pages, 6 is allowed and appends at the end; 7 would leave a gap in the numbering.
  if (page > total + 1) {
    LOG(ERROR) << "create_page_num error. not allow bigger than total pagesNum + 1. create_page_num:" << page
               << (multi ? " num_of_total_pages:" : " num_of_totalpages:") << total;
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (total + count > kMaxKeyPage) {
    LOG(ERROR) << "error : page num should be less than 10000";
    return QV_ERR_INVALID_ARGUMENT;
  }
  // Several pages need a named style page, whereas a single one may pass 0 and take over the page
  // before it.
  if (multi && stylePage == 0) {
    LOG(ERROR) << "Specify Page error";
    return QV_ERR_INVALID_ARGUMENT;
  }
  Reference ref;
  int templateSite = 0;
  // Inserting at page 4 without a style page takes page 3 as the reference; a positive style page
  // takes precedence.
  int code = chooseTemplate(path, index, stylePage > 0 ? stylePage : page - 1, ref, templateSite,
                            multi ? QV_ERR_PAGE_LOAD : QV_ERR_MISSING_ELEMENT,
                            multi ? "load_pagefeature error" : " 1 page feature fetch error. ");
  if (code != QV_SUCCESS) return code;
  WhitePage white(fileMachineType(filefeature));
  // Points to the first of the new pages when there are several.
  filefeature.FINALOPERATION_PAGE = page;

  AppendStep step(path);
  code = step.open(" open file failed-----errno:", true);
  // The record is written before the pages, so a failure here costs no page writes.
  if (code == QV_SUCCESS) code = writeFileFeature(step.fp(), filefeature, index, "write_moduleitem_to_file failed");
  // Each new page goes in at `page`, before the ones already added; the index
  // takes them all at once.
  std::vector<int> pageSites;
  for (int i = 0; code == QV_SUCCESS && i < count; ++i) {
    // Reads and clears the stop request in one atomic step, so one request cancels one call and
    // does not carry over to the next. It is looked at before each page; a page already begun is
    // completed.
    if (multi && common != nullptr && common->STOP_MULTI_PAGES.exchange(false)) {
      LOG(ERROR) << " user cancel operation.need generate file from backup file";
      code = QV_ERR_CANCELLED;
      break;
    }
    int pageSite = 0;
    code = appendBlankPage(path, step.fp(), white, ref, templateSite, pageSite);
    // A failed page adds an entry too, but the list is used only when every page succeeded.
    pageSites.push_back(pageSite);
  }
  if (code == QV_SUCCESS) {
    // Done after the loop, so pages behind the insertion are renumbered only once all new sites
    // are known.
    index.insert_page_modulesiis(page, pageSites);
    code = writeIndexAndTail(step.fp(), index.m_fileindex_modulesiis, "write_modulesii_to_file failed");
  }
  // Runs for success, failure and cancellation alike, since the step holds the open stream and
  // must settle the file in each case.
  return step.finish(code, 0, "qvfff error");
}

}  // namespace

// The orientation argument is not used: a new page takes the orientation of its reference page.
int QvfileAdd::create_note_page(QvCommon* common, std::string path, int page, int style_page, int /*orientation*/,
                                bool reset_images) {
  // The number of pages is not known before the index is read, so 0 stands in for it; insertPages
  // tests the real total.
  if (!insertionFits(page, 1, 0)) {
    LOG(ERROR) << "error : page num should be less than 10000";
    return QV_ERR_INVALID_ARGUMENT;
  }
  // Happens before the insertion, so the images in memory are reset even when the insertion fails
  // afterwards.
  if (reset_images && common != nullptr) common->reset_cimages();
  return insertPages(common, path, page, 1, style_page, false);
}

// With a limit of 9999, page 9000 leaves room for 1000 pages, so a count of 1001 is refused. A
// count below 1 passes that first test on purpose of its own message in the second.
int QvfileAdd::create_note_muti_pages(QvCommon* common, std::string path, int page, int count, int style_page,
                                      int /*orientation*/) {
  // The page first, then the room after it, without forming page + count.
  if (page < 1 || page > kMaxKeyPage || (count >= 1 && count > kMaxKeyPage + 1 - page)) {
    LOG(ERROR) << "error : page num should be less than 10000";
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (count < 1) {
    LOG(ERROR) << "num_of_create_pages error. num_of_create_pages must large than 0. num_of_create_pages:" << count;
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (common != nullptr) common->reset_cimages();
  return insertPages(common, path, page, count, style_page, true);
}

// A mark page is entered under the number given, without moving other pages. `page` is held to the
// key range but not to the present count, so mark pages may have gaps between their numbers.
int QvfileAdd::create_mark_page(QvCommon* common, std::string path, int page, int orientation) {
  if (page < 1 || page > kMaxKeyPage) {
    LOG(ERROR) << "error : mark page num out of range:" << page;
    return QV_ERR_INVALID_ARGUMENT;
  }
  Fileindex index;
  if (QvfileLoad().load_fileindex(path, index) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  Filefeature filefeature;
  if (QvfileLoad().load_filefeature(path, index, filefeature) != 0) {
    LOG(ERROR) << "load_filefeature error";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  if (index.get_total_pages_count() + 1 > kMaxKeyPage) {
    LOG(ERROR) << "error : mark page count would exceed 9999";
    return QV_ERR_INVALID_ARGUMENT;
  }
  filefeature.FINALOPERATION_PAGE = page;
  WhitePage white(fileMachineType(filefeature));
  AppendStep step(path);
  int code = step.open(" open file failed-----errno:", true);
  int bitmap = 0;
  int layerSite = 0;
  // From here each step runs only while `code` is still a success, so the first failure falls
  // through to the one `finish` at the end, which gets its code.
  if (code == QV_SUCCESS) code = white.write(step.fp(), bitmap, " write_data_to_file failed");
  if (code == QV_SUCCESS) code = writeFileFeature(step.fp(), filefeature, index, " write_moduleitem_to_file failed");
  if (code == QV_SUCCESS) code = writeNewLayer(step.fp(), "MARK", "MAINLAYER", bitmap, layerSite, "write_moduleitem_to_file failed");
  if (code == QV_SUCCESS) {
    // Without `common` there is no current rotation, and the thumbnail type falls back to 1000.
    const int rotation = common != nullptr ? common->ROTATION_TYPE : 1000;
    // Only MAINLAYER has a module; the other layers are "0" and LAYERSEQ names the main layer
    // alone. ORIENTATION comes from the argument here, not from a reference page.
    std::vector<ModuleItem> items = {{"PAGESTYLE", "none"},  {"LAYERSWITCH", "10000"},
                                     {"MAINLAYER", std::to_string(layerSite)},
                                     {"LAYER1", "0"},        {"LAYER2", "0"},
                                     {"LAYER3", "0"},        {"BGLAYER", "0"},
                                     {"LAYERINFO", "none"},  {"LAYERSEQ", "MAINLAYER"},
                                     {"THUMBNAILTYPE", std::to_string(rotation)},
                                     {"PAGEID", generate_pageid(true)},
                                     {"ORIENTATION", std::to_string(orientation)}};
    // Taken before the write, as the index entry needs the start of the module.
    const int pageSite = stream_site(step.fp());
    if (!write_moduleitem_to_file(step.fp(), items, false)) {
      LOG(ERROR) << "write_moduleitem_to_file failed";
      code = QV_ERR_WRITE;
    } else if (index.insert_modulesii("PAGE" + std::to_string(page), pageSite) != 0) {
      LOG(ERROR) << "insert_modulesii failed";
      code = QV_ERR_WRITE;
    }
  }
  if (code == QV_SUCCESS) code = writeIndexAndTail(step.fp(), index.m_fileindex_modulesiis, "write_modulesii_to_file failed");
  return step.finish(code, QV_ERR_CLOSE, "fclose error");
}

// Gives an existing page one more layer: a white bitmap, its layer module and a rewritten page
// module that names it.
int QvfileAdd::create_note_page_layer(QvCommon* common, std::string path, int page, std::string layer_name) {
  // MAINLAYER and BGLAYER are refused, since they come with the page when it is created.
  if (layer_name != "LAYER1" && layer_name != "LAYER2" && layer_name != "LAYER3") {
    LOG(ERROR) << "error layer name";
    return QV_ERR_INVALID_ARGUMENT;
  }
  // The step is opened before anything is loaded, so each return below has to go through `finish`,
  // even when nothing was written.
  AppendStep step(path);
  int code = step.open("open file failed", true);
  if (code != QV_SUCCESS) return step.finish(code, 0, "fclose error");
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  if (!loadForAppend(path, page, index, filefeature, pagefeature)) {
    LOG(ERROR) << "load_pagefeature error";
    return step.finish(QV_ERR_PAGE_LOAD, 0, "fclose error");
  }
  WhitePage white(fileMachineType(filefeature));
  int bitmap = 0;
  int layerSite = 0;
  code = white.write(step.fp(), bitmap, " write_data_to_file failed");
  if (code == QV_SUCCESS) code = writeNewLayer(step.fp(), "NOTE", layer_name, bitmap, layerSite, "write_moduleitem_to_file failed");
  if (code == QV_SUCCESS) {
    // The new site goes into the page record first; the page module written next is what makes the
    // layer part of the page.
    pagefeature.change_layerfeature_site(layerSite, layer_name);
    code = writePageIndexTail(step.fp(), pagefeature, index, page, nullptr, "write_moduleitem_to_file failed",
                              "write_modulesii_to_file failed");
  }
  code = step.finish(code, 0, "fclose error");
  // The images in memory follow only after the file step has succeeded, so they never show a layer
  // that the file lacks.
  if (code == QV_SUCCESS && common != nullptr) {
    common->init_layer_cimage(layer_name, MACHINETYPE, common->ROTATION_TYPE, false);
    common->change_layer_save_flag(layer_name);
  }
  return code;
}

// Appends a text block, its module and a new index. Source 0 takes the rectangles from the lasso
// in `common`; source 1 has none and accepts a null `common`.
int QvfileAdd::create_keyword(QvCommon* common, std::string path, int page, std::string text, int keyword_source) {
  if (page < 1 || page > kMaxKeyPage) {
    LOG(ERROR) << "keyword page out of range:" << page;
    return QV_ERR_INVALID_ARGUMENT;
  }
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  PagefeatureReadFlag flags;
  flags.set_all(false);
  // Orientation is the only page field needed here, for converting the lasso rectangles.
  flags.orientation = true;
  int orientation = 1000;
  if (QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, filefeature, pagefeature, page, flags) == 0) {
    orientation = pagefeature.ORIENTATION;
  } else {
    // Without the index the new one would hide every page: only a missing or
    // unreadable page is tolerated.
    Fileindex alone;
    if (access(path.c_str(), F_OK) != 0) {
      LOG(ERROR) << "open file failed";
      return QV_ERR_OPEN;
    }
    if (QvfileLoad().load_fileindex_filefeature(path, alone, filefeature) != 0) {
      LOG(ERROR) << "load_fileindex_filefeature error";
      return QV_ERR_INDEX_LOAD;
    }
    index = alone;
  }
  // The cast turns a negative number into a very large one, so a single comparison refuses both -1
  // and 2.
  if (static_cast<unsigned>(keyword_source) > 1) {
    LOG(ERROR) << "invalid keyword_source: " << keyword_source;
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (keyword_source == 0 && common == nullptr) {
    LOG(ERROR) << "lasso keyword requires common rect";
    return QV_ERR_INVALID_ARGUMENT;
  }
  cv::Rect shadow(0, 0, 0, 0);
  cv::Rect selection(0, 0, 0, 0);
  if (keyword_source == 0) {
    const std::string device = convert_machine_type(MACHINETYPE);
    const std::string stored = filefeature.fetch_machine_type();
    // Both rectangles go from screen to page coordinates in the same way; they become KEYWORDRECT
    // and KEYWORDRECTORI.
    shadow = convert_to_standard_rect(common->SHADOW_RECT_CV, common->ROTATION_TYPE, orientation, device, stored,
                                      common->TRIMMING_RECT_CV);
    selection = convert_to_standard_rect(common->RECT_CV, common->ROTATION_TYPE, orientation, device, stored,
                                         common->TRIMMING_RECT_CV);
  }
  if (text.empty()) {
    // A block of no bytes cannot be written.
    LOG(ERROR) << "qvfwrite error";
    return QV_ERR_WRITE;
  }
  AppendStep step(path);
  int code = step.open("open file failed", true);
  if (code == QV_SUCCESS) {
    // Points to the length, not to the first character: "abc" is stored as a 4-byte length of 3
    // followed by 3 bytes, 7 in all.
    const int textSite = step.site();
    const uint32_t length = static_cast<uint32_t>(text.size());
    if (!qvfwrite(&length, sizeof(length), 1, step.fp(), QV_WRITE_APPEND) ||
        !qvfwrite(text.data(), 1, text.size(), step.fp(), QV_WRITE_APPEND)) {
      LOG(ERROR) << "qvfwrite error";
      code = QV_ERR_WRITE;
    } else {
      std::vector<ModuleItem> items = {{"KEYWORDPAGE", "0"},
                                       {"KEYWORDSEQNO", "0"},
                                       {"KEYWORDRECT", rect_to_string(shadow)},
                                       {"KEYWORDRECTORI", rect_to_string(selection)},
                                       {"KEYWORDSITE", std::to_string(textSite)}};
      const int moduleSite = step.site();
      if (!write_moduleitem_to_file(step.fp(), items, false)) {
        LOG(ERROR) << "write_moduleitem_to_file failed";
        code = QV_ERR_WRITE;
      } else {
        // The key holds the page and then the top of the selection: page 12 with y 345 gives
        // "KEYWORD_00120345", so keywords sort from top to bottom within a page. With source 1 the
        // rectangle is empty and the last part is "0000".
        index.insert_modulesii("KEYWORD_" + padding_zero_page(page, false) + padding_zero_page(selection.y, false),
                               moduleSite);
        code = writeIndexAndTail(step.fp(), index.m_fileindex_modulesiis, "write_modulesii_to_file failed");
      }
    }
  }
  // Also reached when opening failed, with that code passed on.
  return step.finish(code, QV_ERR_CLOSE, "fclose error");
}
