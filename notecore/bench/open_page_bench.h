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
#include "bench_notes.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"

namespace benchpage {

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

// A 60-sample ink stroke of the note-change benchmarks.
inline TrailContainer written(int n, int drawVersion = 3) { return benchnotes::writtenStroke(n, drawVersion); }

// Machine type 4 (file syncs), no system-wide sync.
inline void setUp() {
  MACHINETYPE = 4;
  qv_set_system_sync(benchnotes::noSync);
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
