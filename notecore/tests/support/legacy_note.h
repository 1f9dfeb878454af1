// Note files of the versions before "QV_FILE_VER_20200007", written for
// tests from the layouts of those versions and independently of the
// engine's writers: the four earlier stroke-record layouts, their stroke
// blocks (per layer in the first versions, per page later, with a block
// length from "QV_FILE_VER_20200005" on) and the page keys of each version.
#pragma once

#include <string>
#include <vector>

#include "basestruct.h"

namespace notetest {

// Record layouts: 1 the first versions (a skipped word after the head, wide
// elements, ends after epaGrays), 2 "...03" (then status and control
// numbers), 3 "...05" (then the group fields), 4 "...06" (the current
// element widths).
std::string legacyTrailRecord(const TrailContainer& trail, int layout);
// The stroke block of the layout: [u32 block length] u32 count, then each
// record behind its u32 length.
std::string legacyStrokeBlock(const std::vector<TrailContainer>& trails, int layout);
// The layout of a version string, 0 for none of the four.
int legacyLayoutOf(const std::string& version);

struct LegacyPage {
  // Strokes per layer (MAINLAYER, LAYER1..3); a layer without strokes has a
  // bitmap and no stroke block; `present` false leaves the layer out.
  std::vector<TrailContainer> layers[4];
  bool present[4] = {true, true, false, false};
  // FIVESTAR items of the page module ("x1,y1,...,x5,y5,flag").
  std::vector<std::string> fivestars;
};

// Writes a note of `version` ("QV_FILE_VER_20200001" to "...06") with the
// pages, a keyword and a title, and returns its bytes. In the versions
// before "...03" each layer module names its layer's stroke block; later
// the page's TOTALPATH names one block of every layer's strokes in layer
// order.
std::string buildLegacyNote(const std::string& path, const std::string& version, const std::vector<LegacyPage>& pages);

}  // namespace notetest
