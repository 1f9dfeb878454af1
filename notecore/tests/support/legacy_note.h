// Note files of the versions before "QV_FILE_VER_20200007", written for
// tests from the layouts of those versions and independently of the
// engine's writers: the four earlier stroke-record layouts, their stroke
// blocks (per layer in the first versions, per page later, with a block
// length from "QV_FILE_VER_20200005" on) and the page keys of each version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basestruct.h"
#include "support/legacy_trail_records.h"

namespace notetest {

struct LegacyPage {
  // Strokes per layer (MAINLAYER, LAYER1..3); a layer without strokes has a
  // bitmap and no stroke block; `present` false leaves the layer out.
  std::vector<TrailContainer> layers[4];
  bool present[4] = {true, true, false, false};
  // FIVESTAR items of the page module ("x1,y1,...,x5,y5,flag").
  std::vector<std::string> fivestars;
  // Number of the page's PAGE key; 0: its position.
  int number = 0;
};

// Writes a note of `version` ("QV_FILE_VER_20200001" to "...06") with the
// pages, a keyword and a title, and returns its bytes. In the versions
// before "...03" each layer module names its layer's stroke block; later
// the page's TOTALPATH names one block of every layer's strokes in layer
// order. `tag` "mark" writes a mark file: MAINLAYER alone (whatever
// `present` says), no background layer, style or title.
std::string buildLegacyNote(const std::string& path, const std::string& version, const std::vector<LegacyPage>& pages,
                            const std::string& tag = "note");

// Damaged copies of an old file for the bad-input tables: `cuts` cut-off
// prefixes (from the header on) and `mutations` copies with four bytes
// behind the header changed, from `seed`.
std::vector<std::string> damagedCopies(const std::string& old, uint32_t seed, int cuts, int mutations);

// The keys of the file's index, in stored order (empty when it does not
// read).
std::vector<std::string> fileIndexKeys(const std::string& path);

// A stroke of thickness 600 across row 500 (x 200 to 580) and a white
// line-eraser stroke of thickness 3000 down column 400 (rows 380 to 600)
// through it: the pair the white line-eraser steps cut.
struct WhiteEraserCrossing {
  TrailContainer crossed;
  TrailContainer white;
};
WhiteEraserCrossing whiteEraserCrossing();

}  // namespace notetest
