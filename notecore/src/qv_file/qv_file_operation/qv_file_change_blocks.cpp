// Data blocks that the note application keeps with pages and files:
// recognition text and file, highlight text, external links, id tables and
// the cover. Each change appends the block, the module that points to it, a
// new index and a tail in one append step, so a failure is cut back.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file_change_internal.h"
#include "tools/ulog.h"

using namespace qvchange;

namespace qvchange {

// Writes nine fields without names, so their order is the format and must not change. Each is
// encoded in base64 and followed by a comma, and "|" ends the record: a link_pagenum of 1 starts
// it with "MQ==,". Neither separator occurs in base64 output, so a URL that contains them cannot
// break the record.
std::string encode_external_linkinfo(const ExternalLinkInfo& link, const std::string& pageid) {
  base64 codec;
  std::string out;
  for (const std::string& field :
       {std::to_string(link.link_pagenum), pageid, std::to_string(link.note_pagenum), std::to_string(link.note_rect_x),
        std::to_string(link.note_rect_y), std::to_string(link.note_rect_width), std::to_string(link.note_rect_height),
        std::to_string(link.external_link_type), link.external_link_url}) {
    out += codec.encode(field);
    out += ",";
  }
  out += "|";
  return out;
}

}  // namespace qvchange

namespace {

// u32 length, then the bytes; nothing for an empty text (site 0).
bool writeTextBlock(FILE*& fp, const std::string& text, int& site) {
  // Set first, so an empty text gives 0 and the key that receives it points to no block.
  site = 0;
  if (text.empty()) return true;
  // The site is that of the length, not of the text. A text "abc" at site 1000 has its length at
  // 1000 and its bytes from 1004 to 1006.
  site = stream_site(fp);
  unsigned char len[4];
  qv::encodeFixed32(len, static_cast<uint32_t>(text.size()));
  if (!qvfwrite(len, 4, 1, fp, QV_WRITE_APPEND) || !qvfwrite(text.data(), text.size(), 1, fp, QV_WRITE_APPEND)) {
    LOG(ERROR) << "qvfwrite error";
    return false;
  }
  return true;
}

// The callers write the page module again as a whole, so its other keys have to be loaded. The
// strokes can be left out because their site in the module does not change.
PagefeatureReadFlag allButStrokes() {
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath_header = flags.totalpath_trails = false;
  return flags;
}

// The index and every key of the page but its strokes.
bool loadIndexAndPage(const std::string& path, int page, Fileindex& index, Pagefeature& pagefeature) {
  // The index comes first because the page is found through it.
  if (QvfileLoad().load_fileindex(path, index) != 0) {
    LOG(ERROR) << "load_fileindex failed";
    return false;
  }
  PagefeatureReadFlag flags = allButStrokes();
  if (QvfileLoad().load_pagefeature(path, pagefeature, index, page, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return false;
  }
  return true;
}

// The append sequence of a page block: the text as one block, the page
// module with the key `setKey` sets, the index and the tail.
int appendPageText(const std::string& path, int page, const std::string& text,
                   const std::function<void(Pagefeature&, int)>& setKey) {
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  // Everything is loaded before the step opens, so a failed load leaves the file untouched.
  if (!loadForAppend(path, page, index, filefeature, pagefeature)) return QV_ERR_FILEFEATURE_LOAD;
  AppendStep step(path);
  int code = step.open(" open file failed-----errno:", true);
  if (code == QV_SUCCESS) {
    int site = 0;
    if (!writeTextBlock(step.fp(), text, site)) {
      code = QV_ERR_WRITE;
    } else {
      // Runs between the block and the page module: the site is known by now, and the module
      // written next must already contain it.
      setKey(pagefeature, site);
      code = writePageIndexTail(step.fp(), pagefeature, index, page, nullptr, "write_moduleitem_to_file error",
                                "write_modulesii_to_file error");
    }
  }
  // Takes the code of whichever stage failed, so the file is closed in this one place.
  return step.finish(code, QV_ERR_CLOSE, "fclose error");
}

}  // namespace

// ---- Recognition data and highlight ------------------------------------------------

int QvfileChange::save_recogn_text(std::string path, int page, std::string text) {
  // The status becomes 1 together with the site, also for an empty text, whose site is 0.
  return appendPageText(path, page, text, [](Pagefeature& p, int site) {
    p.RECOGNSTATUS = 1;
    p.RECOGNTEXT = site;
  });
}

// An empty text sets the key to 0 and so detaches the previous table.
int QvfileChange::save_idtable(std::string path, int page, std::string text) {
  return appendPageText(path, page, text, [](Pagefeature& p, int site) { p.IDTABLE = site; });
}

// Copies the whole file at recogn_path into the note as one block and makes the page's RECOGNFILE
// lead to it. The source is opened before the append step, so a missing source does not touch the
// note.
bool QvfileChange::save_page_recogn_file(std::string path, int page, std::string recogn_path) {
  Fileindex index;
  Pagefeature pagefeature;
  if (!loadIndexAndPage(path, page, index, pagefeature)) return false;
  FILE* src = qv_fopen(recogn_path, "rb");
  if (src == nullptr) {
    LOG(ERROR) << " open recogn_file failed-----errno:" << errnoText();
    return false;
  }
  // Closes the source on every return below.
  std::unique_ptr<FILE, int (*)(FILE*)> srcHolder(src, fclose);
  AppendStep step(path);
  int code = step.open(" open file_path failed-----errno:", true);
  if (code == QV_SUCCESS) {
    // Read before copying, since the block starts at the present end of the file.
    const int site = step.site();
    if (!copyFileToSpecifiedSite(src, step.fp(), site)) {
      LOG(ERROR) << "copyFileToSpecifiedSite error";
      code = QV_ERR_WRITE;
    } else {
      pagefeature.RECOGNFILE = site;
      code = writePageIndexTail(step.fp(), pagefeature, index, page, nullptr, "write_moduleitem_to_file error",
                                "write_modulesii_to_file error");
    }
  }
  return step.finish(code, QV_ERR_CLOSE, "fclose error") == QV_SUCCESS;
}

// Detaches the block by setting its key to 0 in a new page module. The bytes of the old block
// remain in the file, so the file grows a little even though something is removed.
bool QvfileChange::remove_page_recogn_file(std::string path, int page) {
  Fileindex index;
  Pagefeature pagefeature;
  if (!loadIndexAndPage(path, page, index, pagefeature)) return false;
  AppendStep step(path);
  int code = step.open("file open failed-----errno:", true);
  if (code == QV_SUCCESS) {
    pagefeature.RECOGNFILE = 0;
    code = writePageIndexTail(step.fp(), pagefeature, index, page, nullptr, "write_moduleitem_to_file error",
                              "write_modulesii_to_file error");
  }
  return step.finish(code, QV_ERR_CLOSE, "fclose error") == QV_SUCCESS;
}

// The same append sequence at file level: block, file module, index, tail. The module concerned is
// the one under FILE_FEATURE, so no page is loaded.
int QvfileChange::save_highlight_info(std::string path, std::string text) {
  Fileindex index;
  Filefeature filefeature;
  if (QvfileLoad().load_fileindex_filefeature(path, index, filefeature) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature error";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  AppendStep step(path);
  int code = step.open(" open file failed-----errno:", true);
  if (code == QV_SUCCESS) {
    int site = 0;
    // The text is stored in base64, so the length in front counts encoded bytes: 3 bytes of text
    // are stored as 4.
    if (!writeTextBlock(step.fp(), base64().encode(text), site)) {
      code = QV_ERR_WRITE;
    } else {
      filefeature.HIGHLIGHTINFO = site;
      // Taken after the block and before the module, because this is the site the index entry must
      // get.
      const int moduleSite = step.site();
      std::vector<ModuleItem> items;
      // The new module replaces the old one as a whole, so it is given all keys and not just the
      // changed one.
      filefeature.get_filefeature(items, FILEFEATURE_ALL_KEYS);
      if (!write_moduleitem_to_file(step.fp(), items, false)) {
        LOG(ERROR) << "write_moduleitem_to_file error";
        code = QV_ERR_WRITE;
      } else if (index.change_modulesii_site_by_key("FILE_FEATURE", moduleSite) != 0) {
        LOG(ERROR) << "change_modulesii_site_by_key failed";
        code = QV_ERR_WRITE;
      } else {
        code = writeIndexAndTail(step.fp(), index.m_fileindex_modulesiis, "write_modulesii_to_file error");
      }
    }
  }
  return step.finish(code, QV_ERR_CLOSE, "fclose error");
}

// Stores the list as one text block. An empty list is refused before the file is read, so this
// call cannot be used to clear the list.
int QvfileChange::save_pdfstyle_list(std::string path, const std::vector<std::string>& entries) {
  if (entries.empty()) {
    LOG(ERROR) << "list size is 0";
    return QV_ERR_INVALID_ARGUMENT;
  }
  std::string text;
  // The comma follows the last entry too: {"a", "b"} becomes "YQ==,Yg==,". Base64 has no comma, so
  // entries may contain one.
  for (const std::string& entry : entries) text += base64().encode(entry) + ",";
  Fileindex index;
  if (QvfileLoad().load_fileindex(path, index) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  AppendStep step(path);
  int code = step.open("open file failed-----errno:", true);
  if (code == QV_SUCCESS) {
    int site = 0;
    if (!writeTextBlock(step.fp(), text, site)) {
      LOG(ERROR) << "write_data_to_file error";
      code = QV_ERR_WRITE;
    } else if (index.change_modulesii_site_for_pdfstylelist(site) != 0) {
      LOG(ERROR) << "change_modulesii_site_for_pdfstylelist error";
      code = QV_ERR_INDEX_OR_TAIL;
    } else {
      code = writeIndexAndTail(step.fp(), index.m_fileindex_modulesiis, "write_modulesii_to_file error");
    }
  }
  return step.finish(code, QV_ERR_CLOSE, "fclose error");
}

// ---- External links ------------------------------------------------------------------

int QvfileChange::save_external_linkinfo(QvCommon* common, std::string path, std::vector<ExternalLinkInfo>& links) {
  QvfileLoad loader;
  Fileindex index;
  if (loader.load_fileindex(path, index) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return -1;
  }
  AppendStep step(path);
  if (step.open(" open file failed-----errno:", true) != QV_SUCCESS) return step.finish(-1, -1, "fclose error");
  const int count = index.get_total_pages_count();
  // One slot more than there are pages, so that page n uses slot n. With 3 pages there are slots 0
  // to 3, and slot 0 keeps "none" for links whose note page is out of range.
  std::vector<std::string> pageids(static_cast<size_t>(std::max(count, 0)) + 1, "none");
  // Every page id is read before the first page is rewritten: a page module
  // this call appends is not readable through the index until it is flushed.
  for (const ExternalLinkInfo& link : links) {
    const int n = link.note_pagenum;
    // "none" also marks a slot that has not been read, so links to the same page normally cost one
    // read.
    if (n >= 1 && n <= count && pageids[n] == "none") pageids[n] = loader.get_pageid_by_pagenum(path, index, n);
  }
  int code = QV_SUCCESS;
  bool cancelled = false;
  while (!links.empty()) {
    // exchange reads the request and clears it in one step, so a cancel does not carry over to the
    // next call. It is looked at between groups: a group that has begun is finished.
    if (common != nullptr && common->STOP_EXTERNAL_LINK.exchange(false)) {
      LOG(INFO) << " operation cancel";
      cancelled = true;
      break;
    }
    // Copied as a number, because the links are moved out of the vector just below.
    const int g = links.front().link_pagenum;
    LOG(INFO) << "current process page:" << g;
    std::vector<ExternalLinkInfo> group;
    std::vector<ExternalLinkInfo> rest;
    // Gathers all links of page g, wherever they stand: for pages 2, 1, 2 the first round takes
    // both links of page 2. Each page is therefore rewritten at most once, and the load below
    // still finds a module that was in the file before this call.
    for (ExternalLinkInfo& link : links) (link.link_pagenum == g ? group : rest).push_back(std::move(link));
    links.swap(rest);
    // Links with a page below 1 are dropped. They have already left the list, so the loop still
    // moves on.
    if (g < 1) continue;
    Pagefeature pagefeature;
    PagefeatureReadFlag flags = allButStrokes();
    if (loader.load_pagefeature(path, pagefeature, index, g, flags) != 0) {
      LOG(ERROR) << "load_pagefeature error";
      code = -1;
      break;
    }
    std::string text;
    for (const ExternalLinkInfo& link : group) {
      const int n = link.note_pagenum;
      // A page number outside 0 to count would run past the vector, so it is sent to slot 0.
      text += encode_external_linkinfo(link, pageids[(n >= 0 && n <= count) ? n : 0]);
    }
    int site = 0;
    if (!writeTextBlock(step.fp(), text, site)) {
      code = -1;
      break;
    }
    // Replaces the page's former link block; links stored there earlier are not merged in.
    pagefeature.EXTERNALLINKINFO = site;
    int pageSite = 0;
    if (writePage(step.fp(), pagefeature, pageSite, "write_moduleitem_to_file error") != QV_SUCCESS) {
      code = -1;
      break;
    }
    // Changes the index in memory only. Until the index and tail are written after the loop, the
    // appended modules cannot be reached from the file.
    if (index.change_modulesii_site_for_page("PAGE", g, pageSite) != 0) {
      LOG(ERROR) << "change_modulesii_site_for_page error";
      code = -1;
      break;
    }
  }
  if (code == QV_SUCCESS && !cancelled) {
    code = writeIndexAndTail(step.fp(), index.m_fileindex_modulesiis, "write_modulesii_to_file error") == QV_SUCCESS
               ? QV_SUCCESS
               : -1;
  }
  // A cancel cuts what earlier groups appended back as a failure does: the
  // file ends with its old tail again.
  const int finished = step.finish(cancelled ? 1 : code, -1, "fclose error");
  return finished;
}

// Writes all given links to the one page, without looking at their link_pagenum. An empty list
// sets the key to 0 and so clears the page's links.
bool QvfileChange::save_external_linkinfo_by_page(std::string path, int page, std::vector<ExternalLinkInfo>& links) {
  QvfileLoad loader;
  Fileindex index;
  if (loader.load_fileindex(path, index) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return false;
  }
  // Sorts the caller's own vector, so its order changes even when the call fails later. Links that
  // compare equal keep their order.
  std::stable_sort(links.begin(), links.end(), compare_external_linkinfo_asc);
  AppendStep step(path);
  int code = step.open(" open file failed-----errno:", true);
  if (code == QV_SUCCESS) {
    Pagefeature pagefeature;
    PagefeatureReadFlag flags = allButStrokes();
    if (loader.load_pagefeature(path, pagefeature, index, page, flags) != 0) {
      LOG(ERROR) << "load_pagefeature error";
      code = QV_ERR_PAGE_LOAD;
    } else {
      std::string text;
      for (const ExternalLinkInfo& link : links) {
        // The ids are read while the text is built, before the first byte is appended.
        text += encode_external_linkinfo(link, loader.get_pageid_by_pagenum(path, index, link.note_pagenum));
      }
      int site = 0;
      if (!writeTextBlock(step.fp(), text, site)) {
        code = QV_ERR_WRITE;
      } else {
        pagefeature.EXTERNALLINKINFO = site;
        code = writePageIndexTail(step.fp(), pagefeature, index, page, nullptr, "write_moduleitem_to_file error",
                                  "write_modulesii_to_file error");
      }
    }
  }
  return step.finish(code, QV_ERR_CLOSE, "fclose error") == QV_SUCCESS;
}

// ---- Cover ---------------------------------------------------------------------------

namespace {

// A private temporary PNG in `dir`, removed with the holder.
class TempPng {
 public:
  // dir is simply put in front of the name and must end in "/". The 4 is the length of ".png",
  // which the template keeps while the X characters are replaced. After a failure path() is empty,
  // and that is the sign the caller tests.
  explicit TempPng(const std::string& dir) {
    std::string name = dir + "coverXXXXXX.png";
    const int fd = qv_mkstemps(name, 4);
    if (fd >= 0) {
      // Just the unique name is needed. The empty file stays in place to hold it until the picture
      // is written there.
      close(fd);
      path_ = name;
    }
  }
  // Does nothing once remove() has run, because that clears the path.
  ~TempPng() {
    if (!path_.empty()) qv_remove_file(path_);
  }
  // Two holders of one path would both remove the file, so copying is ruled out.
  TempPng(const TempPng&) = delete;
  TempPng& operator=(const TempPng&) = delete;
  const std::string& path() const { return path_; }
  // Removes the file now; false (with the failure line) when that fails.
  bool remove() {
    // With no file to remove there is nothing that can fail.
    if (path_.empty()) return true;
    const bool ok = qv_remove_file(path_);
    if (!ok) LOG(ERROR) << "remove tmp png file failed.errno:" << errnoText();
    // Cleared after a failure too, so the destructor does not try again.
    path_.clear();
    return ok;
  }

 private:
  std::string path_;
};

// Whether the file holds a picture that the cover readers can decode; a cover
// that cannot be shown is not stored.
bool imageDecodes(const std::string& path) {
  FILE* fp = qv_fopen(path, "rb");
  if (fp == nullptr) {
    LOG(ERROR) << "write_file_data_to_objfile error";
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, fp)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  fclose(fp);
  // Stays empty when the file has no bytes, when decoding fails and when it throws, so the single
  // test below covers all three.
  cv::Mat picture;
  try {
    if (!bytes.empty()) picture = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception& e) {
    LOG(ERROR) << "imdecode exception:" << e.what();
  }
  if (picture.empty()) {
    LOG(ERROR) << "cover image does not decode:" << path;
    return false;
  }
  return true;
}

// The image file as one block at the end of the step's file.
int appendImageFile(AppendStep& step, const std::string& image, int& site) {
  FILE* src = qv_fopen(image, "rb");
  if (src == nullptr) {
    LOG(ERROR) << "write_file_data_to_objfile error";
    return QV_ERR_WRITE;
  }
  // Hands the start of the block back to the caller, who puts it into the index.
  site = step.site();
  const bool ok = copyFileToSpecifiedSite(src, step.fp(), site);
  fclose(src);
  if (!ok) {
    LOG(ERROR) << "write_file_data_to_objfile error";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

}  // namespace

// Type 0 stores a COVER_0 entry with site 0 and no picture, type 1 renders the given page, and
// types 2 and 3 store the file at image_path. page matters for type 1 alone, and image_path is not
// used for types 0 and 1. The picture is made or checked before the append step opens.
int QvfileChange::set_file_cover(QvCommon* common, std::string path, std::string work_path, std::string image_path,
                                 int cover_type, int page) {
  Fileindex index;
  Filefeature filefeature;
  if (QvfileLoad().load_fileindex_filefeature(path, index, filefeature) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature error";
    return QV_ERR_INDEX_LOAD;
  }
  if (cover_type < 0 || cover_type > 3) {
    LOG(ERROR) << "wrong cover_type";
    return QV_ERR_MISSING_ELEMENT;
  }
  index.sort_fileindex_modules();
  std::vector<ModuleQvIndexItem> entries;
  // Leaves out the existing cover entries, whatever their type, so the entry added below is the
  // only one in the new index.
  index.assort_fileindex_modulesii_not_in(entries, "COVER_");
  std::unique_ptr<TempPng> png;
  std::string image = image_path;
  if (cover_type == 1) {
    QvfileLoad loader;
    const std::string layerseq = loader.get_page_layerseq(path, page);
    Pagefeature pagefeature;
    PagefeatureReadFlag flags;
    flags.orientation = true;
    if (loader.load_pagefeature(path, pagefeature, page, flags) != 0) {
      LOG(ERROR) << "load_pagefeature error";
      return QV_ERR_READ;
    }
    // The page is rendered at its own full size, with the orientation taken into account.
    const CIMAGESIZE size = get_cimagesize(pagefeature.ORIENTATION, filefeature.fetch_machine_type());
    if (!ensure_directory_for_file(work_path)) {
      LOG(ERROR) << "ensure_directory_for_file error";
      return QV_ERR_MISSING_ELEMENT;
    }
    const size_t slash = work_path.find_last_of('/');
    // work_path supplies nothing but a directory: "/a/b/c.png" gives "/a/b/", and a name without a
    // slash gives "./". The slash is kept because TempPng joins the texts directly. Every return
    // after this removes the temporary file through the holder.
    png.reset(new TempPng(slash == std::string::npos ? std::string("./") : work_path.substr(0, slash + 1)));
    if (png->path().empty()) {
      LOG(ERROR) << "mkstemps error-----errno:" << errnoText();
      return QV_ERR_MISSING_ELEMENT;
    }
    if (loader.get_page_png_with_specify_size(common, path, page, layerseq, cv::Size(size.width, size.height),
                                              png->path(), false) != 0) {
      LOG(ERROR) << "get_page_png_with_specify_size error";
      return QV_ERR_READ;
    }
    image = png->path();
  } else if (cover_type != 0 && !imageDecodes(image_path)) {
    return QV_ERR_WRITE;
  }
  AppendStep step(path);
  int code = step.open(" open file failed-----errno:", true);
  if (code == QV_SUCCESS) {
    int site = 0;
    // For type 0 nothing is appended and site stays 0.
    if (cover_type != 0) code = appendImageFile(step, image, site);
    // The picture is in the note by now, so the temporary file can go. If it cannot be removed the
    // whole change fails and the step is finished with that error.
    if (code == QV_SUCCESS && png && !png->remove()) code = QV_ERR_BACKUP_REMOVE;
    if (code == QV_SUCCESS) {
      // A type 2 picture appended at site 5000 becomes the entry COVER_2 with the value 5000.
      entries.push_back({"COVER_" + std::to_string(cover_type), static_cast<uint32_t>(site)});
      if (writeIndexAndTail(step.fp(), entries, "write_modulesii_to_file failed") != QV_SUCCESS) {
        LOG(ERROR) << "generate_fileindex error";
        code = QV_ERR_WRITE;
      }
    }
  }
  return step.finish(code, QV_ERR_CLOSE, "fclose error");
}
