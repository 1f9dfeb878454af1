// Link writers of whole-file rewrites: outgoing links copied as stored, with
// their colours converted, with whole-page bitmaps of the older formats cut
// down to the link; and link modules built from a page's link strokes.
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "qv_file_change_internal.h"
#include "qv_file_process_internal.h"
#include "tools/ulog.h"

using qvchange::stream_site;
using qvprocess::failDestination;
using qvprocess::keyPage;
using qvprocess::writeBitmapModules;
using qvprocess::writeBlock;

namespace {

// Page, then y, x, height and width of the rectangle; negative values as 0000.
std::string linkKey(int page, const cv::Rect& rect) {
  // The y coordinate goes before x and the height before the width: a link on page 3 at x 100, y
  // 200, 300 wide and 50 high gives "LINKO_" followed by 3, 200, 100, 50 and 300, each
  // zero-padded.
  return "LINKO_" + padding_zero_page(page, false) + padding_zero_page(rect.y, true) +
         padding_zero_page(rect.x, true) + padding_zero_page(rect.height, true) +
         padding_zero_page(rect.width, true);
}

// The key of a copied link is rebuilt from two sources: the page is read from the source item's
// key, past the six characters of "LINKO_", and the rectangle comes from the loaded record.
std::string copiedLinkKey(Linkfeature& link, const ModuleItem& source) {
  return linkKey(keyPage(source.key, 6), string_to_rect(link.LINKRECT));
}

// Hands out the record's own bitmap pointer and length without copying the bytes. LINKBITMAP is
// returned by reference, so a site assigned through the result lands in the record itself.
int& storedLinkBitmap(Linkfeature& link, unsigned char*& data, int& length) {
  data = link.m_compress_link_data;
  length = link.m_compress_link_len;
  return link.LINKBITMAP;
}

// Every outgoing link of the source with its bitmap, checked against the
// items. 0 or 13.
int loadLinks(QvfileLoad& load, const std::string& path, Fileindex& fileindex, const std::vector<ModuleItem>& links,
              std::vector<Linkfeature>& records) {
  if (load.load_note_linkfeature_list(records, fileindex, path, 0) != 0) {
    LOG(ERROR) << "load_note_linkfeature_list error";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  // copiedLinkKey takes the page from the item and the rectangle from the record, so both lists
  // have to describe the same links. Differing counts show that they do not, and nothing may be
  // copied then.
  if (records.size() != links.size()) {
    LOG(ERROR) << "link num error." << " vector_link_feature:" << records.size() << " vector_link:" << links.size();
    return QV_ERR_FILEFEATURE_LOAD;
  }
  return QV_SUCCESS;
}

// The link module a link stroke describes.
void linkFromShadow(const SHADOW_INFO& info, const cv::Rect& rect, int bitmapSite, Linkfeature& link) {
  link.LINKTYPE = info.link_type;
  link.LINKINOUT = info.link_inout;
  link.LINKSTYLE = info.style;
  link.LINKTIMESTAMP = info.link_timestamp;
  // This is the caller's rectangle, the one that also sizes the bitmap and goes into the key, so
  // the three agree. LINKRECTORI is taken from the stroke info instead.
  link.LINKRECT = rect_to_string(rect);
  link.LINKRECTORI = rect_to_string(info.rect_ori);
  link.LINKBITMAP = bitmapSite;
  // Names the coding that codeImage gives the bitmap; a change of one needs a change of the other.
  link.LINKPROTOCAL = "KELVO_RLE";
  link.set_filepath(info.file_path);
  link.LINKFILEID = info.file_id;
  link.PAGEID = info.page_id;
  link.OBJPAGE = info.obj_page;
  link.FONTSIZE = info.font_size;
  link.set_fontpath(info.font_path);
  link.set_fulltext(info.full_text);
  link.set_showtext(info.show_text);
  link.ANTI = info.anti;
  link.BOLD = info.bold;
  link.ITALIC = info.italic;
}

}  // namespace

int QvfileProcess::write_link(std::string path, FILE*& fp, std::vector<ModuleItem>& links,
                              std::vector<ModuleItem>& items, Fileindex& fileindex) {
  QV_TIMER timer;
  std::vector<Linkfeature> records;
  const int loaded = loadLinks(m_load, path, fileindex, links, records);
  // A failed load is not returned here but handed to copyRecords together with the destination
  // stream, so both outcomes leave through the same call.
  const int code = qvprocess::copyRecords(fp, loaded, records, links, items, "current file have no link",
                                          storedLinkBitmap, copiedLinkKey, &Linkfeature::get_linkfeature);
  LOG(INFO) << "write_link cost time:" << timer.duration();
  return code;
}

int QvfileProcess::write_link_with_change_linkstyle(std::string path, FILE*& fp, std::vector<ModuleItem>& links,
                                                    std::vector<ModuleItem>& items, Fileindex& fileindex) {
  std::vector<Linkfeature> records;
  const int loaded = loadLinks(m_load, path, fileindex, links, records);
  for (Linkfeature& link : records) {
    // The colours are converted in the records before copyRecords gets them. PNG links are left
    // alone because the conversion expects run-length data and would misread PNG bytes; links
    // without a bitmap have nothing to convert.
    if (!is_png_linktrail(link.LINKSTYLE) && link.m_compress_link_data != nullptr && link.m_compress_link_len > 0) {
      convert_shadow_color_rle(link.m_compress_link_data, link.m_compress_link_len);
    }
  }
  return qvprocess::copyRecords(fp, loaded, records, links, items, "current file have no link", storedLinkBitmap,
                                copiedLinkKey, &Linkfeature::get_linkfeature);
}

int QvfileProcess::write_link_with_change_linkbitmap(std::string path, FILE*& fp, std::vector<ModuleItem>& links,
                                                     std::vector<ModuleItem>& items) {
  Filefeature filefeature;
  // The file feature is needed for the machine type that the cutting depends on. It is loaded
  // before the test for an empty list, so a file without links still fails here if its feature
  // cannot be read; the title counterpart tests the list first.
  if (m_load.load_filefeature(path, filefeature) != 0) {
    LOG(ERROR) << "load_filefeature error";
    return failDestination(fp, QV_ERR_FILEFEATURE_LOAD, 0);
  }
  if (links.empty()) {
    LOG(INFO) << "current file have no link";
    return QV_SUCCESS;
  }
  // The callbacks carry all that differs between links and titles, so writeCutBitmaps can serve
  // both. The loader captures path and this object by reference, which holds because kind is used
  // only within this call.
  qvprocess::CutBitmapKind<Linkfeature> kind;
  kind.load = [&](Linkfeature& link, int ordinal) {
    return m_load.load_note_linkfeature(link, path, ordinal, 0, true) == 0;
  };
  kind.loadLog = "load_note_linkfeature error";
  kind.rectLog = "link_rect:";
  kind.decodeLog = "get_uncompress_link_data_for_rle_1_to_14 error";
  kind.rectText = [](Linkfeature& link) { return link.LINKRECT; };
  kind.decode = [](Linkfeature& link, unsigned char*& pixels, int size) {
    return link.get_uncompress_link_data_for_rle_1_to_14(pixels, size);
  };
  kind.setSite = [](Linkfeature& link, int site) { link.LINKBITMAP = site; };
  kind.moduleItems = [](Linkfeature& link, std::vector<ModuleItem>& module) { link.get_linkfeature(module); };
  kind.key = linkKey;
  return qvprocess::writeCutBitmaps(fp, links, items, filefeature.fetch_machine_type(), kind);
}

int QvfileProcess::write_links_by_trails(FILE*& fp, int page, std::vector<TrailContainer>& trails,
                                         Fileindex& fileindex, Filefeature& filefeature, Pagefeature& pagefeature) {
  // Link strokes are picked out by is_linktrail, and the second callback turns one stroke into its
  // module and key. It receives bitmapSite as an argument because the bitmap is already in the
  // file by then.
  return qvprocess::writeShadowsByTrails(
      fp, trails, fileindex, filefeature.fetch_machine_type(), pagefeature.ORIENTATION,
      [](const TrailContainer& trail) { return is_linktrail(trail); },
      [page](TrailContainer& trail, const cv::Rect& rect, int bitmapSite, std::vector<ModuleItem>& module,
             std::string& key) {
        SHADOW_INFO info;
        parse_trail_shadowinfo(trail, info);
        Linkfeature link;
        linkFromShadow(info, rect, bitmapSite, link);
        link.get_linkfeature(module);
        key = linkKey(page, rect);
      });
}
