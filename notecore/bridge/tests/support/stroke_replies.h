// Reply scripts of the Java fixture TestHandwritingService that carry a
// given stroke (code 4, the layout of the Binder exchange).
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "basestruct.h"

namespace jvmtest {

// A string value of a script: "s:" and the text with '+' for blanks.
inline std::string replyToken(const std::string& text) {
  std::string s = text;
  for (char& c : s) {
    if (c == ' ') c = '+';
  }
  return "s:" + s;
}

// The replies of code 4 that carry the stroke, `partSize` points a part; each
// part reports `pending` as its left value.
inline std::vector<std::string> strokeReplies(const TrailContainer& t, int pending, size_t partSize = 1000) {
  std::vector<std::string> parts;
  size_t sent = 0;
  do {
    const size_t n = std::min(partSize, t.m_points.size() - sent);
    const bool last = sent + n >= t.m_points.size();
    std::ostringstream b;
    b << "s:part i:" << pending << " b:" << (last ? 1 : 0) << " i:" << n;
    for (size_t i = sent; i < sent + n; ++i) {
      b << " i:" << t.m_points[i].x << " i:" << t.m_points[i].y << " i:" << t.pressures[i] << " i:" << t.angles[i].x
        << " i:" << t.angles[i].y << " i:" << (t.flagDraw[i] ? 1 : 0) << " l:" << (1000 + 4 * i);
    }
    if (last) {
      b << " i:" << t.disableAreaList.size();
      for (const FlagRect& f : t.disableAreaList) b << " i:" << f.x << " i:" << f.y << " i:" << f.width << " i:" << f.height << " i:" << f.flag;
      b << " " << replyToken(t.rrd.predictName) << " i:" << t.rrd.upLeftPointX << " i:" << t.rrd.upLeftPointY
        << " i:" << t.rrd.keyPointX << " i:" << t.rrd.keyPointY << " i:" << t.rrd.downRightPointX
        << " i:" << t.rrd.downRightPointY << " i:" << t.walcomEmrType << " i:" << t.penType << " i:" << t.penColor
        << " i:" << t.m_thickness << " i:" << t.recMod << " i:" << t.fontWidth << " i:" << t.fontHeight
        << " i:" << t.flagPenUp << " i:" << t.pageNum << " i:" << t.flagSpecial << " i:" << t.preNum << " "
        << replyToken(t.writeAppName) << " i:" << t.layer << " i:" << t.maxX << " i:" << t.maxY
        << " i:" << t.m_emrPointAxis << " i:0 i:0 i:0 i:0 i:" << t.maxX << " i:" << t.maxY << " f:1.0 f:0 f:0 f:0 f:0";
    }
    parts.push_back(b.str());
    sent += n;
  } while (sent < t.m_points.size());
  return parts;
}

}  // namespace jvmtest
