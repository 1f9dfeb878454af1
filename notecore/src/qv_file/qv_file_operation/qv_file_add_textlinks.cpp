// Text links: a link whose visible part is a line of text followed by the
// link icon. The frame is sized around the text as Java measures it, the
// shadow stroke drawn (text through Java) into the main layer, and the link
// module written with the picture of that stroke alone.
#include <algorithm>
#include <cmath>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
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
#include "qv_javacaller/qv_javacaller.h"
#include "tools/ulog.h"

namespace {

constexpr int kTextLinkFailed = -1;
// Font size at which the link icon has its own size, on the 1404-wide page.
constexpr int kTextLinkBaseFontSize = 36;
// Measured sizes are taken up to this; anything near it is refused later as
// a frame that outgrows the page.
constexpr int kMeasureLimit = 65535;

bool unset(const std::string& id) { return id.empty() || id == "none"; }

int measured(int32_t v) { return std::clamp<int32_t>(v, 0, kMeasureLimit); }

}  // namespace

int QvfileAdd::create_textlink(QvCommon* common, std::string src_file_path, int i_src_page,
                               std::string dst_file_path, int i_dst_page, int link_style, int link_type,
                               int link_rect_x, int link_rect_y, float font_size, std::string font_path,
                               std::string full_text, std::string show_text, int anti, int bold, int italic,
                               std::string link_fileid, std::string link_pageid) {
  const std::string stamp = get_localtime_ms();
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  if (qvadd::load_annotation_page(common, src_file_path, i_src_page, index, filefeature, pagefeature,
                                  kTextLinkFailed) != QV_SUCCESS) {
    return kTextLinkFailed;
  }
  if (!std::isfinite(font_size) || font_size < 0) {
    LOG(ERROR) << "font_size error:" << font_size;
    return kTextLinkFailed;
  }
  const std::string fileModel = filefeature.fetch_machine_type();
  const CIMAGESIZE pageSize = get_cimagesize(pagefeature.ORIENTATION, fileModel);
  const int pageCode = pageSize.rotationType;
  const int rotation = common->ROTATION_TYPE;
  const std::string screenModel = convert_machine_type(MACHINETYPE);
  const cv::Rect trimming = common->TRIMMING_RECT_CV;

  // A failed measurement gives (0, 0): the frame of an empty text.
  const QvMeasureResult text =
      QvjavaCaller().measureTextByAndroid(show_text, font_path, font_size, 0, true, true, false);
  const float scale =
      font_size / static_cast<float>(get_real_length_by_machine_type(kTextLinkBaseFontSize, MACHINETYPE));
  const cv::Size frame = text_link_frame_size(measured(text.width), measured(text.height), scale, rotation,
                                              MACHINETYPE);
  LOG(INFO) << "after measuretext w:" << frame.width << " h:" << frame.height;
  const cv::Rect shown(link_rect_x, link_rect_y, frame.width, frame.height);
  // Checked before anything is drawn: the frame on the screen page, and its
  // rectangle on the stored page, which the picture is made at.
  if (!qvadd::selection_on_screen(shown, get_cimagesize(rotation, screenModel))) {
    LOG(ERROR) << "shadow rect error:" << qvadd::rect_log(shown);
    return kTextLinkFailed;
  }
  const cv::Rect stored = convert_to_standard_rect(shown, rotation, pageCode, screenModel, fileModel, trimming);
  if (!qvadd::rect_fits_page(stored, pageSize)) {
    LOG(ERROR) << "shadow rect error:" << qvadd::rect_log(stored) << " on the stored page";
    return kTextLinkFailed;
  }

  // The target's identifiers, for links to a note page (file and page id)
  // and to a file (file id).
  std::string fileId = "none";
  std::string pageId = "none";
  if (link_type == 0 || link_type == 1) {
    fileId = link_fileid;
    if (unset(link_fileid)) {
      Filefeature target;
      if (!verify_file_useful(dst_file_path, false) || QvfileLoad().load_filefeature(dst_file_path, target) != 0) {
        LOG(ERROR) << "load_filefeature error";
        return kTextLinkFailed;
      }
      fileId = target.FILE_ID;
    }
  }
  if (link_type == 0) {
    pageId = link_pageid;
    if (unset(link_pageid)) {
      Pagefeature target;
      PagefeatureReadFlag flags;
      flags.set_all(false);
      flags.pageid = true;
      if (!verify_file_useful(dst_file_path, false) ||
          QvfileLoad().load_pagefeature(dst_file_path, target, i_dst_page, flags) != 0) {
        LOG(ERROR) << "load_pagefeature error";
        return kTextLinkFailed;
      }
      pageId = target.PAGEID;
    }
  }
  const int objPage = std::max(0, i_dst_page);

  Linkfeature link;
  link.LINKTYPE = link_type;
  link.LINKINOUT = 0;
  link.LINKSTYLE = link_style;
  link.LINKTIMESTAMP = stamp;
  qvadd::set_link_text(link, &Linkfeature::set_filepath, link.LINKFILE, dst_file_path);
  link.LINKFILEID = fileId;
  link.PAGEID = pageId;
  link.OBJPAGE = objPage;
  link.FONTSIZE = static_cast<float>(convert_to_standard_fontsize(font_size, rotation, pageCode, MACHINETYPE,
                                                                  convert_machine_type(fileModel), trimming));
  qvadd::set_link_text(link, &Linkfeature::set_fontpath, link.FONTPATH, font_path);
  qvadd::set_link_text(link, &Linkfeature::set_fulltext, link.FULLTEXT, full_text);
  qvadd::set_link_text(link, &Linkfeature::set_showtext, link.SHOWTEXT, show_text);
  link.ANTI = anti;
  link.BOLD = bold;
  link.ITALIC = italic;
  link.LINKPROTOCAL = "KELVO_RLE";

  SHADOW_INFO info;
  info.link_type = link_type;
  info.link_inout = 0;
  info.style = link_style;
  info.link_timestamp = stamp;
  info.rect = shown;
  info.rect_ori = shown;
  info.file_path = dst_file_path;
  info.file_id = fileId;
  info.page_id = pageId;
  info.obj_page = objPage;
  info.font_size = font_size;
  info.font_path = font_path;
  info.full_text = full_text;
  info.show_text = show_text;
  info.anti = anti;
  info.bold = bold;
  info.italic = italic;
  if (!draw_shadow_trail(common, i_src_page, link_style, 0, shown, 1, info, 200, scale)) {
    LOG(ERROR) << "draw_shadow_trail error";
    return kTextLinkFailed;
  }
  common->PAGETRAILS.back().m_factorResize = scale;
  const TrailContainer drawn = common->PAGETRAILS.back();

  // The picture of the new stroke alone, drawn with the link's corner at the
  // page origin.
  std::vector<unsigned char> picture;
  int code = make_title_picture(stored, false, {drawn}, MACHINETYPE, rotation, pageCode, fileModel, trimming,
                                "MAINLAYER", picture);
  if (code == QV_SUCCESS) {
    code = qvadd::append_annotation(src_file_path, index, picture, qvadd::link_module(link, stored),
                                    qvadd::annotation_key("LINKO_", i_src_page, stored), QV_ERR_WRITE, nullptr);
  }
  if (code != QV_SUCCESS) {
    LOG(ERROR) << "create_textlink_func error";
    return kTextLinkFailed;
  }
  common->clean_restore_list();
  common->UNSAVED_STEPS += 1;
  return QV_SUCCESS;
}
