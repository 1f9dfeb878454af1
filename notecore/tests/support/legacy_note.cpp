/*
 * Builds a note or mark file of a given version in memory, writes it out and returns the same
 * bytes. The builder hands back the offset of each block, so blocks are made before the modules
 * that name them, and the index and tail come last. The layout number derived from the version
 * decides where strokes go: layout 1 keeps a block per layer under LAYERPATH, later ones a single
 * block per page under TOTALPATH. The remaining functions derive damaged copies from such bytes,
 * list the keys of an index and make a pair of crossing strokes.
 */
#include "support/legacy_note.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qv_basic/qv_file.h"
#include "support/pen_stroke.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "support/note_file_builder.h"
#include "support/note_fixture.h"

namespace notetest {

namespace {

const char* const kLayerNames[4] = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"};

}  // namespace

std::string buildLegacyNote(const std::string& path, const std::string& version, const std::vector<LegacyPage>& pages,
                            const std::string& tag) {
  const bool mark = tag == "mark";
  const int layout = legacyLayoutOf(version);
  // Blocks of the versions with a block length start with it: the stroke
  // block is stored whole, its length field being the block's own.
  NoteFileBuilder b(tag, version);
  std::vector<std::pair<std::string, int64_t>> index;
  index.emplace_back("FILE_FEATURE", b.module({{"MODULE_LABEL", "FILE_FEATURE"},
                                               {"FILE_TYPE", mark ? "MARK" : "NOTE"},
                                               {"APPLY_EQUIPMENT", "T8"},
                                               {"FINALOPERATION_PAGE", "1"},
                                               {"FILE_ID", "FOLD"}}));
  // One white template bitmap serves the whole file: the BGLAYER module of every page of a note
  // points at this block.
  const uint32_t style = b.block(rle(std::vector<unsigned char>(1404 * 1872, 255)));
  if (!mark) index.emplace_back("STYLE_" + determine_white_style_name("T8"), style);
  const uint32_t word = b.block("word");
  index.emplace_back("KEYWORD_00010001", b.module({{"KEYWORDPAGE", "1"},
                                                   {"KEYWORDSEQNO", "1"},
                                                   {"KEYWORDRECT", "1,2,3,4"},
                                                   {"KEYWORDRECTORI", "1,2,3,4"},
                                                   {"KEYWORDSITE", std::to_string(word)},
                                                   {"KEYWORDLEN", "4"},
                                                   {"KEYWORD", "word"}}));
  for (size_t n = 0; n < pages.size(); ++n) {
    const LegacyPage& p = pages[n];
    std::vector<TrailContainer> all;
    int sites[4] = {0, 0, 0, 0};
    for (int l = 0; l < 4; ++l) {
      // A skipped layer keeps site 0, and its strokes do not reach the page's stroke block either.
      if (!p.present[l] || (mark && l > 0)) continue;
      std::vector<unsigned char> pixels(1404 * 1872, 255);
      // One gray pixel tells the bitmaps apart by place and value: LAYER2 (l = 2) of the second
      // page (n = 1) has the value 42 at index 2001.
      pixels[static_cast<size_t>(l) * 1000 + n] = static_cast<unsigned char>(40 + l);
      const uint32_t bitmap = b.block(rle(pixels));
      uint32_t strokes = 0;
      if (layout == 1 && !p.layers[l].empty()) {
        const std::string block = legacyStrokeBlock(p.layers[l], 1);
        // The offset is taken before the append, so it points at the block's own length field.
        strokes = b.size();
        b.raw(block);
      }
      // Gathered in layer order, MAINLAYER first, for the page's single block; layout 1 leaves the
      // list unused.
      for (const TrailContainer& t : p.layers[l]) all.push_back(t);
      sites[l] = static_cast<int>(b.module({{"LAYERTYPE", "NOTE"},
                                            {"LAYERPROTOCOL", "KELVO_RLE"},
                                            {"LAYERNAME", kLayerNames[l]},
                                            {"LAYERPATH", std::to_string(strokes)},
                                            {"LAYERBITMAP", std::to_string(bitmap)}}));
    }
    const uint32_t bg = mark ? 0
                             : b.module({{"LAYERTYPE", "NOTE"},
                                         {"LAYERPROTOCOL", "KELVO_RLE"},
                                         {"LAYERNAME", "BGLAYER"},
                                         {"LAYERPATH", "0"},
                                         {"LAYERBITMAP", std::to_string(style)}});
    // Stays 0 in layout 1 and on a page without strokes.
    uint32_t totalpath = 0;
    if (layout >= 2 && !all.empty()) {
      const std::string block = legacyStrokeBlock(all, layout);
      totalpath = b.size();
      b.raw(block);
    }
    std::vector<std::pair<std::string, std::string>> items = {
        {"PAGESTYLE", determine_white_style_name("T8")},
        {"MAINLAYER", std::to_string(sites[0])},
        {"LAYER1", std::to_string(sites[1])},
        {"LAYER2", std::to_string(sites[2])},
        {"LAYER3", std::to_string(sites[3])},
        {"BGLAYER", std::to_string(bg)},
        {"TOTALPATH", std::to_string(totalpath)},
        {"LAYERINFO", "[{\"layerId\"#0}]"},
        {"LAYERSEQ", mark ? "MAINLAYER" : "MAINLAYER,LAYER1,LAYER2,LAYER3,BGLAYER"}};
    // One item per mark under a repeated key, which is why the items are a list of pairs and not a
    // map.
    for (const std::string& f : p.fivestars) items.emplace_back("FIVESTAR", f);
    if (layout >= 3) {
      items.emplace_back("PAGEID", "P" + std::to_string(n + 1));
      items.emplace_back("ORIENTATION", "1000");
    }
    // A number of 0 or less falls back to the position in the list. PAGEID always follows the
    // position: a first page numbered 7 is indexed as PAGE7 and, from layout 3 on, has the id P1.
    const size_t number = p.number > 0 ? static_cast<size_t>(p.number) : n + 1;
    index.emplace_back("PAGE" + std::to_string(number), b.module(items));
  }
  const uint32_t at = b.index(index);
  b.tail(at);
  b.writeTo(path);
  return b.bytes();
}

// The first 24 bytes stay intact in every copy. `cuts` must not be 0, and mutations need a file
// longer than 24 bytes, as both serve in a divisor.
std::vector<std::string> damagedCopies(const std::string& old, uint32_t seed, int cuts, int mutations) {
  std::vector<std::string> inputs;
  // With 1000 bytes and 10 cuts the step is 100, giving lengths 24, 124 and so on to 924. The
  // minimum of 1 keeps the loop moving when the file has fewer bytes than cuts.
  const size_t step = std::max<size_t>(1, old.size() / static_cast<size_t>(cuts));
  for (size_t cut = 24; cut < old.size(); cut += step) inputs.push_back(old.substr(0, cut));
  for (int i = 0; i < mutations; ++i) {
    std::string m = old;
    for (int k = 0; k < 4; ++k) {
      // The seed runs on from copy to copy, so equal arguments give equal inputs; unsigned
      // wrap-around is well defined. From seed 0 the first value is 12345: in a file of 1024 bytes
      // it sets byte 24 + 345 = 369 to 12345 >> 16 = 0.
      seed = seed * 1103515245u + 12345u;
      m[24 + seed % (m.size() - 24)] = static_cast<char>(seed >> 16);
    }
    inputs.push_back(m);
  }
  return inputs;
}

// An index that cannot be read gives an empty list.
std::vector<std::string> fileIndexKeys(const std::string& path) {
  Fileindex index;
  std::vector<std::string> keys;
  if (QvfileLoad().load_fileindex(path, index) != 0) return keys;
  std::vector<ModuleItem> items;
  index.get_fileindex_moduleitems(items);
  for (const ModuleItem& i : items) keys.push_back(i.key);
  return keys;
}

// The strokes share the point (400, 500): the eleventh of the row running from x 200 to 580, and
// the seventh of the column running from y 380 to 600.
WhiteEraserCrossing whiteEraserCrossing() {
  std::vector<cv::Point> across;
  for (int i = 0; i < 20; ++i) across.emplace_back(200 + 20 * i, 500);
  WhiteEraserCrossing pair{testsupport::digitiserPenStroke(across, 1), {}};
  pair.crossed.m_thickness = 600;
  std::vector<cv::Point> down;
  for (int i = 0; i < 12; ++i) down.emplace_back(400, 380 + 20 * i);
  pair.white = testsupport::digitiserPenStroke(down, 1);
  // Colour and thickness are set on the finished stroke; at 3000 it is five times as thick as the
  // one it crosses.
  pair.white.penColor = 255;
  pair.white.m_thickness = 3000;
  return pair;
}

}  // namespace notetest
