// A page of the 1404 x 1872 "R7Q" page with one stroke of every kind, built
// with the engine's generators, for the redraw tests.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "pen_stroke.h"

namespace testsupport {

inline SHADOW_INFO frameInfo(int style, cv::Rect rect) {
  SHADOW_INFO info;
  info.style = style;
  info.rect = rect;
  info.rect_ori = rect;
  info.show_text = "link";
  return info;
}

// Where the strokes of the page lie (page pixels).
struct EveryKindLayout {
  cv::Rect title{100, 100, 300, 80};      // two-tone 1201000
  cv::Rect link{100, 400, 300, 100};      // dashed 23004006
  cv::Rect textLink{600, 400, 200, 60};   // underlined 25000000, text "link"
  cv::Rect box{600, 600, 200, 80};        // text box "box words"
  cv::Rect picture{600, 100, 40, 30};     // gray 157
  cv::Rect star{900, 900, 100, 100};      // five-star mark
  int penRow = 700;                       // version-3 pen stroke, x 100..500
  int plainPenRow = 800;                  // version-1 pen stroke, x 100..500
  int lineRow = 1000;                     // straight line, x 100..500
};

// Pen strokes of versions 3 and 1, title, dashed link, picture, straight line
// and five-star mark; with `text` also a text link and a text box (their text
// is drawn through Java).
inline std::vector<TrailContainer> everyKindPage(bool text, const EveryKindLayout& at = EveryKindLayout()) {
  qv_trail_operate op;
  std::vector<TrailContainer> p;
  p.push_back(digitiserPenStroke({{100, at.penRow}, {300, at.penRow}, {500, at.penRow}}, 3));
  p.push_back(digitiserPenStroke({{100, at.plainPenRow}, {300, at.plainPenRow}, {500, at.plainPenRow}}, 1));
  TrailContainer title, link, textLink, box, picture, line;
  op.generate_title_trail(p, 3, 1000, 3, title, 1, frameInfo(1201000, at.title));
  p.push_back(title);
  op.generate_link_trail(p, 3, 1000, 3, link, 1, frameInfo(23004006, at.link));
  p.push_back(link);
  if (text) {
    op.generate_link_trail(p, 3, 1000, 3, textLink, 1, frameInfo(25000000, at.textLink));
    p.push_back(textLink);
    TextboxInfo info;
    info.text_type = 0;
    info.full_text = "box words";
    info.font_size = 30;
    info.text_rect = at.box;
    op.generate_textbox_trail(p, 3, 1000, 3, box, 1, "MAINLAYER", 30, info);
    p.push_back(box);
  }
  QvCommon common;
  common.PAGETRAILS = p;
  BitmapInfo bitmap;
  bitmap.origin_bitmap = mat_to_pngstring(cv::Mat(30, 40, CV_8UC1, cv::Scalar(157)));
  bitmap.rect = at.picture;
  bitmap.page_num = 1;
  op.generate_bitmap_trail(&common, picture, bitmap, false);
  p.push_back(picture);
  GeometryInfo shape;
  shape.geometry_type = "straightLine";
  shape.pen_type = 1;
  shape.pen_width = 300;
  shape.points = {cv::Point(100, at.lineRow), cv::Point(500, at.lineRow)};
  op.generate_geometry_trail(line, "R7Q", 1000, 3, 1, "MAINLAYER", get_max_trailnuminpage(p), shape);
  p.push_back(line);
  p.push_back(generate_fivestar_trail(1, 0, at.star, p, get_real_maxx_by_rotation(3, 1000),
                                      get_real_maxy_by_rotation(3, 1000), 3));
  return p;
}

}  // namespace testsupport
