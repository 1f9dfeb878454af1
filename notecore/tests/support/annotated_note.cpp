#include "support/annotated_note.h"

#include <cstdlib>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_utility.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "support/note_file_builder.h"

namespace notetest {

namespace {

std::string rle(std::vector<unsigned char> pixels) {
  unsigned char* out = nullptr;
  int len = 0;
  if (!compress_data_by_rle(pixels.data(), static_cast<int>(pixels.size()), out, len)) return std::string();
  std::string bytes(reinterpret_cast<char*>(out), static_cast<size_t>(len));
  free(out);
  return bytes;
}

std::string four(int n) { return padding_zero_page(n, true); }

std::string key(const std::string& prefix, int page, const cv::Rect& r) {
  return prefix + padding_zero_page(page, false) + four(r.y) + four(r.x) + four(r.height) + four(r.width);
}

std::string rectText(const cv::Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

bool isPicture(const AnnotatedPage& content, size_t i) { return i < content.pictureLinks.size() && content.pictureLinks[i]; }

TrailContainer baseStroke(int page, int number) {
  TrailContainer t;
  t.pageNum = page;
  t.m_trailNumInPage = number;
  t.maxX = 15819;
  t.maxY = 11864;
  t.layer = 0;
  return t;
}

}  // namespace

std::vector<TrailContainer> annotatedStrokes(int page, const AnnotatedPage& content) {
  std::vector<TrailContainer> out;
  int number = 1;
  for (int i = 0; i < content.inkStrokes; ++i) {
    TrailContainer t = baseStroke(page, number++);
    t.penType = 1;
    t.m_thickness = 2000;
    for (int k = 0; k < 6; ++k) {
      t.m_points.emplace_back(3000 + 200 * k + 50 * i, 4000 + 150 * k);
      t.pressures.push_back(static_cast<uint16_t>(300 + k));
      t.angles.push_back(kelvoPoint{0, 0});
      t.flagDraw.push_back(true);
    }
    out.push_back(t);
  }
  if (content.withoutShadowStrokes) return out;
  for (const cv::Rect& r : content.titles) {
    TrailContainer t = baseStroke(page, number++);
    t.m_trailType = 1000000;
    t.rrd.predictName = "0002";
    t.m_controlNums = {1};
    SHADOW_INFO info;
    info.style = 1000000;
    info.rect = r;
    info.rect_ori = r;
    t.m_linkInfo = serialize_shadowinfo(info);
    out.push_back(t);
  }
  for (size_t i = 0; i < content.linksOut.size(); ++i) {
    TrailContainer t = baseStroke(page, number++);
    t.m_trailType = isPicture(content, i) ? 24000000 : 20000000;
    t.m_controlNums = {1};
    SHADOW_INFO info;
    info.link_type = 3;
    info.style = t.m_trailType;
    info.rect = content.linksOut[i];
    info.rect_ori = isPicture(content, i) ? cv::Rect(1, 2, 3, 4) : content.linksOut[i];
    info.file_path = kAnnotatedTarget;
    info.link_timestamp = "20260101";
    info.obj_page = 2;
    t.m_linkInfo = serialize_shadowinfo(info);
    out.push_back(t);
  }
  return out;
}

std::string buildAnnotatedNote(const std::string& path, const std::vector<AnnotatedPage>& pages) {
  NoteFileBuilder b("note");
  std::vector<std::pair<std::string, int64_t>> index;
  const int W = 1404, H = 1872;
  index.emplace_back("FILE_FEATURE", b.module({{"MODULE_LABEL", "FILE_FEATURE"},
                                               {"FILE_TYPE", "NOTE"},
                                               {"APPLY_EQUIPMENT", "T8"},
                                               {"FINALOPERATION_PAGE", "1"},
                                               {"APP_VERSION", "3"},
                                               {"FILE_ID", "FANNOT"},
                                               {"FILE_RECOGN_TYPE", "0"},
                                               {"FILE_RECOGN_LANGUAGE", "none"},
                                               {"PDFSTYLE", "none"},
                                               {"PDFSTYLEMD5", "0"},
                                               {"STYLEUSAGETYPE", "0"},
                                               {"HIGHLIGHTINFO", "0"}}));
  const uint32_t style = b.block(rle(std::vector<unsigned char>(static_cast<size_t>(W) * H, 255)));
  index.emplace_back("STYLE_style_white", style);
  base64 codec;
  for (size_t p = 0; p < pages.size(); ++p) {
    const int page = static_cast<int>(p) + 1;
    const AnnotatedPage& content = pages[p];
    std::vector<unsigned char> px(static_cast<size_t>(W) * H, 255);
    for (int y = 50; y < 60; ++y) {
      for (int x = 50; x < 400; ++x) px[static_cast<size_t>(y) * W + x] = 0;
    }
    const uint32_t bitmap = b.block(rle(px));
    auto layer = [&](const char* name, uint32_t site) {
      return b.module({{"LAYERTYPE", "NOTE"},
                       {"LAYERPROTOCOL", "KELVO_RLE"},
                       {"LAYERNAME", name},
                       {"LAYERPATH", "0"},
                       {"LAYERBITMAP", std::to_string(site)},
                       {"LAYERVECTORGRAPH", "0"},
                       {"LAYERRECOGN", "0"}});
    };
    const uint32_t main = layer("MAINLAYER", bitmap);
    const uint32_t bg = layer("BGLAYER", style);
    std::vector<std::string> records;
    for (const TrailContainer& t : annotatedStrokes(page, content)) {
      std::string r(static_cast<size_t>(get_trail_size(t)), '\0');
      trail_to_data(t, reinterpret_cast<unsigned char*>(&r[0]));
      records.push_back(r);
    }
    const uint32_t totalpath =
        records.empty() ? 0 : b.block(rawStrokePayload(static_cast<int32_t>(records.size()), records));
    Pagefeature record;
    record.PAGESTYLE = "style_white";
    record.LAYERSEQ = "MAINLAYER,BGLAYER";
    record.MAINLAYER = static_cast<int>(main);
    record.BGLAYER = static_cast<int>(bg);
    record.TOTALPATH = static_cast<int>(totalpath);
    record.PAGEID = "P" + std::to_string(page);
    record.ORIENTATION = 1000;
    if (content.fivestar) {
      FivestarInfo star;
      for (int k = 0; k < 5; ++k) star.points[k] = cv::Point(2 * k + 1, 2 * k + 2);
      star.flag = 1;
      record.fivestars.push_back(star);
    }
    std::vector<ModuleItem> moduleItems;
    record.get_pagefeature(moduleItems);
    std::vector<std::pair<std::string, std::string>> items;
    for (const ModuleItem& item : moduleItems) items.emplace_back(item.key, item.value);
    index.emplace_back("PAGE" + std::to_string(page), b.module(items));
    for (const cv::Rect& r : content.titles) {
      const uint32_t picture = b.block(rle(std::vector<unsigned char>(static_cast<size_t>(r.area()), 90)));
      index.emplace_back(key("TITLE_", page, r), b.module({{"TITLESEQNO", "0"},
                                                           {"TITLELEVEL", "2"},
                                                           {"TITLERECT", rectText(r)},
                                                           {"TITLERECTORI", rectText(r)},
                                                           {"TITLEBITMAP", std::to_string(picture)},
                                                           {"TITLEPROTOCOL", "KELVO_RLE"},
                                                           {"TITLESTYLE", "1000000"}}));
    }
    auto link = [&](const cv::Rect& r, int inout, int linkStyle) {
      const uint32_t picture = b.block(rle(std::vector<unsigned char>(static_cast<size_t>(r.area()), 60)));
      return b.module({{"LINKTYPE", "3"},
                       {"LINKINOUT", std::to_string(inout)},
                       {"LINKBITMAP", std::to_string(picture)},
                       {"LINKSTYLE", std::to_string(linkStyle)},
                       {"LINKTIMESTAMP", "20260101"},
                       {"LINKRECT", rectText(r)},
                       {"LINKRECTORI", rectText(r)},
                       {"LINKPROTOCAL", "KELVO_RLE"},
                       {"LINKFILE", codec.encode(kAnnotatedTarget)},
                       {"LINKFILEID", "none"},
                       {"PAGEID", "none"},
                       {"OBJPAGE", "2"},
                       {"FONTSIZE", "0.000000"},
                       {"FONTPATH", "none"},
                       {"FULLTEXT", "none"},
                       {"SHOWTEXT", "none"},
                       {"ANTI", "1"},
                       {"BOLD", "1"},
                       {"ITALIC", "0"}});
    };
    for (size_t i = 0; i < content.linksOut.size(); ++i) {
      index.emplace_back(key("LINKO_", page, content.linksOut[i]),
                         link(content.linksOut[i], 0, isPicture(content, i) ? 24000000 : 20000000));
    }
    for (const cv::Rect& r : content.linksIn) index.emplace_back(key("LINKI_", page, r), link(r, 1, 20000000));
  }
  b.tail(b.index(index));
  b.writeTo(path);
  return b.bytes();
}

std::map<std::string, uint32_t> indexOf(const std::string& path) {
  Fileindex index;
  std::map<std::string, uint32_t> out;
  if (QvfileLoad().load_fileindex(path, index) != 0) return out;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) out[e.key] = e.site;
  return out;
}

std::vector<std::string> keysWith(const std::string& path, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& [k, site] : indexOf(path)) {
    if (k.compare(0, prefix.size(), prefix) == 0) out.push_back(k);
  }
  return out;
}

}  // namespace notetest
