// Links made from the lasso selection, and link modules put back for an
// existing link shadow stroke: every field comes from the stroke's shadow
// attributes, the picture from the strokes it frames.
#include <functional>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_textbox_geometry.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file_add_annotation.h"
#include "tools/ulog.h"

namespace qvadd {

// Pairs a setter with the field it fills: an empty text skips the setter and stores the literal
// "none" in `field`, so a LINKFILE given "" reads "none", while a non-empty text goes through the
// setter and gets whatever form that gives it. `field` must be the member of the same `link` that
// `set` writes; nothing here checks the pairing.
void set_link_text(Linkfeature& link, void (Linkfeature::*set)(std::string), std::string& field,
                   const std::string& text) {
  if (text.empty()) {
    field = "none";
  } else {
    (link.*set)(text);
  }
}

// Builds the callback that append_annotation takes for the module. It is a callback because the
// bitmap's site, which the module must name, arrives only as its argument. `link` is held by
// reference and is changed when the callback runs, so it must outlive the callback; `stored` is
// held by copy. Both rectangles get the same value, since a new link has no earlier one.
std::function<void(int, std::vector<ModuleItem>&)> link_module(Linkfeature& link, const cv::Rect& stored) {
  return [&link, stored](int bitmapSite, std::vector<ModuleItem>& items) {
    link.LINKRECT = rect_to_string(stored);
    link.LINKRECTORI = link.LINKRECT;
    link.LINKBITMAP = bitmapSite;
    MODULELINK module;
    link.set_modulelink(module);
    link.generate_link_moduleitems_by_modulelink(module, items);
  };
}

}  // namespace qvadd

// The selection gives both the picture and the rectangle; the rectangle then serves the module and
// the index key. The caller's `link` changes only on success.
int QvfileAdd::create_link(QvCommon* common, std::string path, Linkfeature& link, int page) {
  Fileindex index;
  cv::Rect stored;
  std::vector<unsigned char> picture;
  int code = qvadd::selection_picture(common, path, page, "MAINLAYER", index, stored, picture);
  if (code != QV_SUCCESS) return code;
  // The callback writes the rectangles and the bitmap site into this copy, so a failed append
  // leaves the caller's record as it came in.
  Linkfeature written = link;
  // LINKINOUT 0 files the link under "LINKO_", any other value under "LINKI_".
  code = qvadd::append_annotation(path, index, picture, qvadd::link_module(written, stored),
                                  qvadd::annotation_key(written.LINKINOUT == 0 ? "LINKO_" : "LINKI_", page, stored),
                                  QV_ERR_WRITE, nullptr);
  if (code == QV_SUCCESS) link = written;
  return code;
}

// Two coordinate systems meet here: the stroke lies in that of the screen (`rotation`,
// `machine_type`), the module needs that of the stored page (`pageCode`, `fileModel`). `common`
// must not be null, as its trimming rectangle and strokes are read directly.
int QvfileAdd::restore_link(QvCommon* common, std::string path, int page, TrailContainer link_stroke,
                            int machine_type, int rotation) {
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  int code = qvadd::load_annotation_page(common, path, page, index, filefeature, pagefeature, QV_ERR_INDEX_LOAD);
  if (code != QV_SUCCESS) return code;
  const std::string fileModel = filefeature.fetch_machine_type();
  // The page's own orientation on the file's model, not the current rotation, is the target of the
  // conversions below.
  const int pageCode = get_cimagesize(pagefeature.ORIENTATION, fileModel).rotationType;
  const std::string screenModel = convert_machine_type(machine_type);
  const cv::Rect shown = parse_shadowtrail_rect(link_stroke);
  LOG(INFO) << "refund link_rect:" << qvadd::rect_log(shown);
  const cv::Rect trimming = common->TRIMMING_RECT_CV;
  const CIMAGESIZE screen = get_cimagesize(rotation, screenModel);
  // Tested before the conversion, because `shown` and `screen` are both in screen coordinates.
  // Failing this test ends the call; the result of rect_within_page below only goes on to the
  // picture.
  if (!qvadd::rect_fits_page(shown, screen)) {
    LOG(ERROR) << "link rect out of page:" << qvadd::rect_log(shown);
    return QV_ERR_INVALID_ARGUMENT;
  }
  const cv::Rect stored = convert_to_standard_rect(shown, rotation, pageCode, screenModel, fileModel, trimming);
  const bool inside = qvadd::rect_within_page(shown, screen);
  std::vector<unsigned char> picture;
  // The picture is made anew from the strokes of the page that the link stroke frames, so no
  // earlier bitmap is needed.
  code = make_title_picture(stored, inside, qvadd::framed_strokes(common->PAGETRAILS, link_stroke),
                                      machine_type, rotation, pageCode, fileModel, trimming, "MAINLAYER", picture);
  if (code != QV_SUCCESS) return code;

  SHADOW_INFO info;
  parse_trail_shadowinfo(link_stroke, info);
  // The original rectangle and the font size take the same screen to page mapping as `stored`;
  // left in screen units they would not agree with LINKRECT when the two models or orientations
  // differ.
  const cv::Rect storedOri = convert_to_standard_rect(info.rect_ori, rotation, pageCode, screenModel, fileModel,
                                                      trimming);
  const float fontSize = static_cast<float>(convert_to_standard_fontsize(
      info.font_size, rotation, pageCode, machine_type, convert_machine_type(fileModel), trimming));
  // The callback captures locals by reference, which holds because it is handed over within this
  // call and used while they still exist.
  return qvadd::append_annotation(
      path, index, picture,
      [&](int bitmapSite, std::vector<ModuleItem>& items) {
        // The attributes read unset texts as empty; modules keep them as "none".
        auto text = [](const std::string& s) { return s.empty() ? std::string("none") : s; };
        // The file path, font path and two texts go through their setters; timestamp, file id and
        // page id are stored as they are by `text`. Mixing the two up would store a field in a
        // form its readers do not expect.
        auto encoded = qvadd::set_link_text;
        Linkfeature link;
        link.LINKTYPE = info.link_type;
        link.LINKINOUT = info.link_inout;
        link.LINKSTYLE = info.style;
        link.LINKTIMESTAMP = text(info.link_timestamp);
        link.LINKRECT = rect_to_string(stored);
        link.LINKRECTORI = rect_to_string(storedOri);
        encoded(link, &Linkfeature::set_filepath, link.LINKFILE, info.file_path);
        encoded(link, &Linkfeature::set_fontpath, link.FONTPATH, info.font_path);
        encoded(link, &Linkfeature::set_fulltext, link.FULLTEXT, info.full_text);
        encoded(link, &Linkfeature::set_showtext, link.SHOWTEXT, info.show_text);
        link.LINKFILEID = text(info.file_id);
        link.PAGEID = text(info.page_id);
        link.OBJPAGE = info.obj_page;
        link.FONTSIZE = fontSize;
        link.LINKBITMAP = bitmapSite;
        link.LINKPROTOCAL = "KELVO_RLE";
        link.ANTI = info.anti;
        link.BOLD = info.bold;
        link.ITALIC = info.italic;
        MODULELINK module;
        link.set_modulelink(module);
        link.generate_link_moduleitems_by_modulelink(module, items);
      },
      // Put back as the outgoing link it was drawn for, whatever its in/out value.
      qvadd::annotation_key("LINKO_", page, stored), QV_ERR_SITE_CHANGE, &common->DIRTY_DATA);
}

// Puts a link back from the record alone: the picture bytes come with `link`, so neither the page
// nor its strokes are read.
int QvfileAdd::restore_link_module(std::string path, int page, const Linkfeature& link) {
  cv::Rect stored;
  // All three tests come before the file is touched. The parsed rectangle is needed only for the
  // index key; LINKRECT itself goes back unchanged.
  if (link.m_compress_link_data == nullptr || link.m_compress_link_len <= 0 ||
      !parse_rect_text(link.LINKRECT, stored)) {
    LOG(ERROR) << "link to restore has no picture or rect:" << link.LINKRECT;
    return QV_ERR_INVALID_ARGUMENT;
  }
  Fileindex index;
  if (QvfileLoad().load_fileindex(path, index) != QV_SUCCESS) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  // The vector is filled from a pointer and a length, which is why a null pointer or a length of 0
  // or less had to be refused above.
  const std::vector<unsigned char> picture(link.m_compress_link_data,
                                           link.m_compress_link_data + link.m_compress_link_len);
  // `link` is const, so the new bitmap site goes into a copy and the caller's record keeps its old
  // LINKBITMAP.
  Linkfeature written = link;
  return qvadd::append_annotation(
      path, index, picture,
      [&written](int bitmapSite, std::vector<ModuleItem>& items) {
        // Only the site is renewed. LINKRECTORI keeps its own value here, unlike in link_module,
        // which sets it equal to LINKRECT.
        written.LINKBITMAP = bitmapSite;
        MODULELINK module;
        written.set_modulelink(module);
        written.generate_link_moduleitems_by_modulelink(module, items);
      },
      qvadd::annotation_key(written.LINKINOUT == 0 ? "LINKO_" : "LINKI_", page, stored), QV_ERR_SITE_CHANGE,
      nullptr);
}
