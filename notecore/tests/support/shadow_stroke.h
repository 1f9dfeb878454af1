// Shadow strokes (titles, links, pictures, text boxes) built for tests.
#pragma once

#include <opencv2/core.hpp>

#include "basestruct.h"
#include "qv_basic/qv_shadowinfo.h"

namespace testsupport {

// A stroke of kind `type` whose SHADOW_INFO holds the two rectangles and the
// defaults otherwise.
inline TrailContainer shadowStroke(int type, cv::Rect rect, cv::Rect rectOri) {
  TrailContainer t;
  t.m_trailType = type;
  SHADOW_INFO info;
  info.rect = rect;
  info.rect_ori = rectOri;
  t.m_linkInfo = serialize_shadowinfo(info);
  return t;
}

inline SHADOW_INFO shadowInfoOf(TrailContainer& t) {
  SHADOW_INFO info;
  parse_trail_shadowinfo(t, info);
  return info;
}

// A picture stroke whose shown picture is a PNG cut short (does not decode).
inline TrailContainer brokenPicture(cv::Rect rect) {
  TrailContainer t = shadowStroke(2000000, rect, rect);
  SHADOW_INFO info = shadowInfoOf(t);
  info.show_text = "\x89PNG\r\n\x1a\n cut short";
  t.m_linkInfo = serialize_shadowinfo(info);
  return t;
}

// A title whose shadow attributes are no Base64 fields at all.
inline TrailContainer inconsistentTitle() {
  TrailContainer t;
  t.m_trailType = 1201000;
  t.m_linkInfo = "@@@,###";
  return t;
}

}  // namespace testsupport
