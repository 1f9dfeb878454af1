// The open page of the stroke-intake benchmarks: a note of one empty page in
// a temporary folder, 60-sample written strokes and a context whose page
// holds 3,000 of them, drawn.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"

namespace benchpage {

inline void noSync() {}

// The benchmark's temporary folder.
inline std::string benchDir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/stroke_intake_bench_XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir;
}

// A note of one empty page.
inline std::string emptyNote() {
  const std::string path = benchDir() + "/empty.note";
  if (access(path.c_str(), F_OK) != 0) {
    notetest::FixtureOptions o;
    o.firstPageStrokes = 0;
    o.allLayers = false;
    notetest::buildFixtureNote(path, o);
  }
  return path;
}

// A 60-sample ink stroke, 4 ms apart, somewhere on the page; the pen types
// cycle through 1, 2 and 7 (pen type 3 would be the trail eraser).
inline TrailContainer written(int n, int drawVersion = 3) {
  static const int kPenTypes[] = {1, 2, 7};
  std::vector<cv::Point> points;
  const int x0 = 50 + (n * 37) % 1200;
  const int y0 = 50 + (n * 53) % 1700;
  for (int k = 0; k < 60; ++k) points.emplace_back(x0 + k * 2, y0 + (k % 7) * 3);
  TrailContainer t = testsupport::penStroke(points, 1404, 1872, kPenTypes[n % 3], 0, drawVersion, 300);
  t.pageNum = 1;
  t.writeAppName = "penniBrixNote";
  return t;
}

// Machine type 4 (file syncs), no system-wide sync.
inline void setUp() {
  MACHINETYPE = 4;
  qv_set_system_sync(noSync);
}

// The open page: 3,000 written strokes, drawn into its layer (so that they
// carry their outlines and the layer holds their ink).
inline void openPage(QvCommon& common) {
  for (int n = 0; n < 3000; ++n) {
    common.PAGETRAILS.push_back(written(n));
    common.PAGETRAILS.back().m_trailNumInPage = n + 1;
  }
  common.init_layer_cimage("MAINLAYER", 4, 1000, false);
  redrawTrails(common.determine_cimage("MAINLAYER", 4, 1000), common.PAGETRAILS, "MAINLAYER", nullptr,
               cv::Point(0, 0), false, true);
}

// One batch applied to the open page and journaled; the codes it got.
inline std::vector<int> takeIn(QvCommon& common, std::vector<TrailContainer> batch, const std::string& note,
                               const std::string& journal) {
  std::vector<int> codes;
  const auto out = qv_trail_operate().transform_trails(&common, batch, "MAINLAYER", codes, note, 1, 4, 1000);
  qv_trail_operate().save_trails_to_tmpfile(&common, note, 1, out, journal);
  return codes;
}

}  // namespace benchpage
