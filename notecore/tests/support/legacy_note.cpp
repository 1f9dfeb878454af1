#include "support/legacy_note.h"

#include <cstring>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_utility.h"
#include "support/note_file_builder.h"
#include "support/note_fixture.h"

namespace notetest {

namespace {

const char* const kLayerNames[4] = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"};

class Out {
 public:
  Out& i32(int32_t v) {
    bytes.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  Out& u16(uint16_t v) {
    bytes.append(reinterpret_cast<const char*>(&v), 2);
    return *this;
  }
  Out& u8(uint8_t v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  std::string bytes;
};

}  // namespace

std::string legacyTrailRecord(const TrailContainer& t, int layout) {
  // The head (twelve numbers, two names and their neighbours) is the same in
  // every layout.
  std::string current(static_cast<size_t>(get_trail_size(t)), '\0');
  trail_to_data(t, reinterpret_cast<unsigned char*>(&current[0]));
  Out o;
  o.bytes = current.substr(0, 208);
  const bool wide = layout <= 3;
  if (layout == 1) o.i32(0);
  o.i32(static_cast<int32_t>(t.disableAreaList.size()));
  for (const FlagRect& r : t.disableAreaList) o.i32(r.x).i32(r.y).i32(r.width).i32(r.height).i32(r.flag).i32(r.coorOrigin);
  o.i32(static_cast<int32_t>(t.m_points.size()));
  for (const cv::Point& p : t.m_points) o.i32(p.x).i32(p.y);
  o.i32(static_cast<int32_t>(t.pressures.size()));
  for (uint16_t p : t.pressures) wide ? o.i32(p) : o.u16(p);
  o.i32(static_cast<int32_t>(t.angles.size()));
  for (const kelvoPoint& a : t.angles) {
    if (wide) {
      o.i32(a.x).i32(a.y);
    } else {
      o.u16(static_cast<uint16_t>(a.x)).u16(static_cast<uint16_t>(a.y));
    }
  }
  o.i32(static_cast<int32_t>(t.flagDraw.size()));
  for (bool f : t.flagDraw) wide ? o.i32(f ? 1 : 0) : o.u8(f ? 1 : 0);
  o.i32(0).i32(0);  // epaPoints, epaGrays
  if (layout == 1) return o.bytes;
  o.i32(t.m_trailStatus).i32(t.m_copy).i32(t.m_trailNumInPage).i32(0).i32(0);
  for (int i = 0; i < 8; ++i) o.i32(0);
  o.i32(static_cast<int32_t>(t.m_controlNums.size()));
  for (int32_t n : t.m_controlNums) o.i32(n);
  if (layout == 2) return o.bytes;
  o.i32(t.m_groupNum).i32(t.m_groupNest).u8(t.m_groupEnd ? 1 : 0);
  return o.bytes;
}

std::string legacyStrokeBlock(const std::vector<TrailContainer>& trails, int layout) {
  std::vector<std::string> records;
  for (const TrailContainer& t : trails) records.push_back(legacyTrailRecord(t, layout));
  const std::string payload = rawStrokePayload(static_cast<int32_t>(records.size()), records);
  if (layout <= 2) return payload;
  return le32(static_cast<uint32_t>(payload.size())) + payload;
}

int legacyLayoutOf(const std::string& version) {
  if (version == "QV_FILE_VER_20200001" || version == "QV_FILE_VER_20200002") return 1;
  if (version == "QV_FILE_VER_20200003") return 2;
  if (version == "QV_FILE_VER_20200005") return 3;
  if (version == "QV_FILE_VER_20200006") return 4;
  return 0;
}

std::string buildLegacyNote(const std::string& path, const std::string& version, const std::vector<LegacyPage>& pages) {
  const int layout = legacyLayoutOf(version);
  // Blocks of the versions with a block length start with it: the stroke
  // block is stored whole, its length field being the block's own.
  NoteFileBuilder b("note", version);
  std::vector<std::pair<std::string, int64_t>> index;
  index.emplace_back("FILE_FEATURE", b.module({{"MODULE_LABEL", "FILE_FEATURE"},
                                               {"FILE_TYPE", "NOTE"},
                                               {"APPLY_EQUIPMENT", "T8"},
                                               {"FINALOPERATION_PAGE", "1"},
                                               {"FILE_ID", "FOLD"}}));
  const uint32_t style = b.block(rle(std::vector<unsigned char>(1404 * 1872, 255)));
  index.emplace_back("STYLE_" + determine_white_style_name("T8"), style);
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
      if (!p.present[l]) continue;
      std::vector<unsigned char> pixels(1404 * 1872, 255);
      pixels[static_cast<size_t>(l) * 1000 + n] = static_cast<unsigned char>(40 + l);
      const uint32_t bitmap = b.block(rle(pixels));
      uint32_t strokes = 0;
      if (layout == 1 && !p.layers[l].empty()) {
        const std::string block = legacyStrokeBlock(p.layers[l], 1);
        strokes = b.size();
        b.raw(block);
      }
      for (const TrailContainer& t : p.layers[l]) all.push_back(t);
      sites[l] = static_cast<int>(b.module({{"LAYERTYPE", "NOTE"},
                                            {"LAYERPROTOCOL", "KELVO_RLE"},
                                            {"LAYERNAME", kLayerNames[l]},
                                            {"LAYERPATH", std::to_string(strokes)},
                                            {"LAYERBITMAP", std::to_string(bitmap)}}));
    }
    const uint32_t bg = b.module({{"LAYERTYPE", "NOTE"},
                                  {"LAYERPROTOCOL", "KELVO_RLE"},
                                  {"LAYERNAME", "BGLAYER"},
                                  {"LAYERPATH", "0"},
                                  {"LAYERBITMAP", std::to_string(style)}});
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
        {"LAYERSEQ", "MAINLAYER,LAYER1,LAYER2,LAYER3,BGLAYER"}};
    for (const std::string& f : p.fivestars) items.emplace_back("FIVESTAR", f);
    if (layout >= 3) {
      items.emplace_back("PAGEID", "P" + std::to_string(n + 1));
      items.emplace_back("ORIENTATION", "1000");
    }
    index.emplace_back("PAGE" + std::to_string(n + 1), b.module(items));
  }
  const uint32_t at = b.index(index);
  b.tail(at);
  b.writeTo(path);
  return b.bytes();
}

}  // namespace notetest
