#include "qv_basic/qv_log.h"

#include <sstream>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_utility.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "tools/ulog.h"
#include "trailwriter.h"

std::string G_DEBUG_DOWNLOAD_DIR = "/sdcard/Download/";

void DEBUG_TRAILS(std::vector<TrailContainer>& trails) {
  LOG(INFO) << "logTrails*******************************************begin";
  for (const auto& t : trails) {
    std::ostringstream l1;
    l1 << "TRAIL INFO: length:" << get_trail_size(t) << " m_trailNumInPage:" << t.m_trailNumInPage
       << " m_trailStatus:" << t.m_trailStatus << " penType:" << t.penType << " penColor:" << t.penColor
       << " m_trailType:" << t.m_trailType << " m_copy:" << t.m_copy << " m_factorResize:" << t.m_factorResize
       << " m_controlNums:";
    for (int n : t.m_controlNums) l1 << n << "|";
    LOG(INFO) << l1.str();

    const RecogResultData& r = t.rrd;
    std::ostringstream l2;
    l2 << " pageNum:" << t.pageNum << " layer:" << t.layer << " m_thickness:" << t.m_thickness
       << " trailNum:" << t.trailNum << " m_drawVersion:" << t.m_drawVersion << " predictname:" << r.predictName
       << " rrd.rect:"
       << rectLogText(cv::Rect(r.upLeftPointX, r.upLeftPointY, r.downRightPointX - r.upLeftPointX + 1,
                            r.downRightPointY - r.upLeftPointY + 1))
       << " maxX:" << t.maxX << " maxY:" << t.maxY;
    LOG(INFO) << l2.str();

    std::ostringstream l3;
    l3 << " mpoints size:" << t.m_points.size() << " mcontours size:" << t.m_contoursSrc.size()
       << " disableAreaList size:" << t.disableAreaList.size() << " pressures size:" << t.pressures.size()
       << " angles size:" << t.angles.size() << " flagDraw size:" << t.flagDraw.size()
       << " epaPoints size:" << t.epaPoints.size() << " epaGrays size:" << t.epaGrays.size()
       << " m_hierarchy size:" << t.m_hierarchy.size();
    LOG(INFO) << l3.str();

    std::ostringstream l4;
    l4 << "m_groupNum:" << t.m_groupNum << "m_groupNest:" << t.m_groupNest << "m_groupEnd:" << (t.m_groupEnd ? 1 : 0)
       << "m_beforeShiftAngle:" << t.m_beforeShiftAngle << "m_afterShiftAngle:" << t.m_afterShiftAngle
       << "m_beforeShiftRect:" << rectLogText(t.m_beforeShiftRect) << "m_afterShiftRect:" << rectLogText(t.m_afterShiftRect)
       << "m_renderFlag:" << static_cast<int>(t.m_renderFlag) << "m_factorRedraw:" << t.m_factorRedraw
       << "m_redrawWidth:" << t.m_redrawWidth << "m_redrawHeight:" << t.m_redrawHeight;
    LOG(INFO) << l4.str();

    std::ostringstream l5;
    l5 << "m_points:";
    for (const auto& p : t.m_points) l5 << p.x << "," << p.y << "|";
    LOG(INFO) << l5.str();
    std::ostringstream l6;
    l6 << "pressures:";
    for (auto p : t.pressures) l6 << p << "|";
    LOG(INFO) << l6.str();
    std::ostringstream l7;
    l7 << "angles:";
    for (const auto& a : t.angles) l7 << a.x << "," << a.y << "|";
    LOG(INFO) << l7.str();
    std::ostringstream l8;
    l8 << "flagDraw:";
    for (bool f : t.flagDraw) l8 << (f ? "1" : "0") << "|";
    LOG(INFO) << l8.str();
  }
  LOG(INFO) << "logTrails*******************************************end";
}

void DEBUG_ZX_WRITE_TRAILS_XML(std::vector<TrailContainer>& trails) {
  for (const auto& t : trails) {
    const std::string name = getCurSysTime() + "PAGE_" + std::to_string(t.pageNum) + "_" +
                             std::to_string(t.m_trailNumInPage) + "_trail.xml";
    TRAILWRITER::writeTrail2xml(name, t, G_DEBUG_DOWNLOAD_DIR);
  }
}

void DEBUG_RUNHERE(const char* file, int line) {
  LOG(INFO) << "test run here in file: " << (file ? file : "") << " at line: " << line;
}

void DEBUG_STRING(std::string file, int line, bool flush, std::string key, std::string value) {
  if (!G_DEBUGMODE) return;
  G_DEBUGSTRING += key + ":" + value;
  if (!flush) return;
  const size_t slash = file.rfind('/');
  const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  LOG(INFO) << "DEBUGLOG(" << base << ":" << line << ") " << G_DEBUGSTRING;
  G_DEBUGSTRING.clear();
}

void DEBUG_LASSO_OPERATE(LassoOperate& o) {
  LOG(INFO) << "lasso_operate log begin ...........................................";
  LOG(INFO) << "text_type:" << o.text_type;
  LOG(INFO) << "font_size:" << o.fontSize;
  LOG(INFO) << "font_path:" << o.sFontPath;
  LOG(INFO) << "full_text:" << o.sFullText;
  LOG(INFO) << "text_color:" << o.text_color;
  LOG(INFO) << "text_typeface:" << o.text_typeface;
  LOG(INFO) << "letter_spacing:" << o.letter_spacing;
  LOG(INFO) << "line_spacing_extra:" << o.line_spacing_extra;
  LOG(INFO) << "line_spacing_multiplier:" << o.line_spacing_multiplier;
  LOG(INFO) << "text_align:" << o.text_align;
  LOG(INFO) << "text_anti_alias:" << o.text_anti_alias;
  LOG(INFO) << "text_bold:" << o.text_bold;
  LOG(INFO) << "text_shadow_layer:" << o.text_shadow_layer;
  LOG(INFO) << "text_vertical:" << o.text_vertical;
  LOG(INFO) << "text_italics:" << o.text_italics;
  LOG(INFO) << "text_frame_width_type:" << o.text_frame_width_type;
  LOG(INFO) << "text_frame_width:" << o.text_frame_width;
  LOG(INFO) << "text_frame_style:" << o.text_frame_style;
  LOG(INFO) << "text_frame_stroke_color:" << o.text_frame_stroke_color;
  LOG(INFO) << "text_frame_fill_color:" << o.text_frame_fill_color;
  LOG(INFO) << "move_rect:" << rectLogText(o.rect);
  LOG(INFO) << "lasso_operate log end ...........................................";
}
