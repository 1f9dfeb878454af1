// The note-file reader. The input is a whole note, mark or sticker file; it
// is opened through QvfileLoad as the engine opens files, and every loader
// reached from the open runs over it: the index, the file module, the pages
// (with their stroke blocks in any form, their layers and layer bitmaps and
// their data blocks), the page templates (styles), the titles, keywords and
// links with their bitmaps, and the file-level queries. Only the first few
// pages are read, which keeps one input fast.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv_basic/qv_compression.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_load_text.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/fuzz_support.h"
#include "support/memory_file.h"

namespace {

// Runs one input through the loaders in a fixed order: the one-open loaders, then the index, the
// file module, the pages, styles, annotations and file queries. The index loaded in
// LLVMFuzzerTestOneInput is passed by reference to the later readers, so it has to load first;
// when it fails, only the file queries still run. Held bitmaps all go through decodeHeld, which
// sizes their buffer. kMaxPages caps both the pages read one by one and the page list given to the
// export loaders.
constexpr int kMaxPages = 4;
// Largest bitmap decoded here; a stored stream that decodes to more is skipped.
constexpr int kMaxPixels = 1 << 22;

// Decodes held run-length bytes the way the page renderer sizes them: into
// exactly as many pixels as the stream covers.
template <typename Decode>
void decodeHeld(unsigned char* held, int len, Decode decode) {
  int pixels = 0;
  // The null and length tests come first, so the length function sees only a non-empty stream. A
  // stream it refuses is skipped and does not count as a failure.
  if (held == nullptr || len <= 0 || !get_uncompress_data_len(pixels, held, len)) return;
  // Zero pixels must stop here: malloc(0) may return null, and the check below would then fail on
  // a harmless input. The upper bound is inclusive, so 4194304 pixels are still decoded.
  if (pixels <= 0 || pixels > kMaxPixels) return;
  unsigned char* image = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(pixels)));
  FUZZ_CHECK(image != nullptr);
  // The lambdas take the pointer by reference, so the free below gets whatever value they leave in
  // `image`; it has to remain a malloc block.
  decode(image, pixels);
  std::free(image);
}

void readLayers(QvfileLoad& load, const std::string& path, Pagefeature& page) {
  Layerfeature layers[5];
  load.load_layersfeature(path, layers[0], layers[1], layers[2], layers[3], layers[4], page);
  for (Layerfeature& layer : layers) {
    decodeHeld(layer.m_compress_layer_data, layer.m_compress_layer_len, [&](unsigned char*& px, int n) {
      // Both calls write into the same buffer of n bytes, the second over the first, so neither
      // mode may need more than the measured length.
      layer.get_uncompress_layer_data(px, n, 0);
      layer.get_uncompress_layer_data(px, n, 1);
    });
  }
  // The loader of a single named layer is a separate entry point from the five-layer one; its
  // bitmap is not decoded again.
  Layerfeature one;
  load.load_layerfeature(path, one, page, "LAYER2");
}

void readPage(QvfileLoad& load, const std::string& path, Fileindex& index, int pagenum) {
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  const int rc = load.load_pagefeature(path, page, index, pagenum, flags);
  // The calls below take the filled page, so a page that failed to load ends here.
  if (rc != 0) return;
  readLayers(load, path, page);

  // These calls get the path and page number and not the loaded page, unlike the length and data
  // calls below.
  load.get_page_recogn_text(path, pagenum);
  load.get_page_external_linkinfo(path, pagenum);
  load.get_idtable(path, pagenum);
  load.get_page_recogn_language(path, pagenum);
  const int fileLen = load.get_page_recogn_file_len(path, page);
  // The length comes from the input, so it is bounded before the allocation: a negative value cast
  // to size_t would ask for a huge buffer. The cap of 1 MiB equals the largest accepted input.
  if (fileLen > 0 && fileLen <= (1 << 20)) {
    std::vector<unsigned char> buf(static_cast<size_t>(fileLen));
    load.get_page_recogn_file_data(path, page, buf.data(), fileLen);
  }
  const int idLen = load.get_page_idtable_len(path, page);
  if (idLen > 0 && idLen <= (1 << 20)) {
    std::vector<unsigned char> buf(static_cast<size_t>(idLen));
    load.get_page_idtable(path, page, buf.data(), idLen);
  }
  load.get_page_recogn_text_len(path, page);
  load.get_page_external_linkinfo_len(path, page);

  load.get_page_titles_rect(path, pagenum);
  load.get_page_links_rect(path, pagenum, 0);
  load.get_page_links_rect(path, pagenum, 1);
  load.get_page_titles_titleinfo(path, pagenum);
  Titlefeature title;
  load.load_page_titlefeature(title, index, path, pagenum, 1, true);
  Keywordfeature keyword;
  load.load_page_keywordfeature(keyword, index, path, pagenum, 1);
  Linkfeature link;
  load.load_page_linkfeature(link, index, path, pagenum, 1, 0, true);
  load.get_page_layerinfo(path, pagenum);
  load.get_page_layerseq(path, pagenum);
  load.get_page_orientation(path, pagenum);
}

void readAnnotations(QvfileLoad& load, const std::string& path, Fileindex& index) {
  std::vector<Titlefeature> titles;
  // This list loader and those for keywords and links get the loaded index; the info-list loaders
  // further down get only the path.
  load.load_note_titlefeature_list(titles, index, path);
  for (Titlefeature& t : titles) {
    decodeHeld(t.m_compress_title_data, t.m_compress_title_len, [&](unsigned char*& px, int n) {
      t.get_uncompress_title_data(px, n, 0);
      t.get_uncompress_title_data_for_rle_1_to_14(px, n);
    });
  }
  std::vector<Keywordfeature> keywords;
  load.load_note_keywordfeature_list(path, index, keywords);
  // Each direction gets a fresh vector, so bitmaps of direction 0 are not decoded again with those
  // of direction 1.
  for (int direction : {0, 1}) {
    std::vector<Linkfeature> links;
    load.load_note_linkfeature_list(links, index, path, direction);
    for (Linkfeature& l : links) {
      decodeHeld(l.m_compress_link_data, l.m_compress_link_len, [&](unsigned char*& px, int n) {
        l.get_uncompress_link_data(px, n);
        l.get_uncompress_link_data_for_rle_1_to_14(px, n);
      });
    }
  }
  std::vector<TitleInfo> titleInfos;
  load.load_note_title_list(path, titleInfos);
  std::vector<KeywordInfo> keywordInfos;
  load.load_note_keyword_list(path, keywordInfos);
  std::vector<LinkInfo> linkInfos;
  load.load_note_linkinfo_list(path, linkInfos);

  std::vector<int> pages = index.get_all_page_nums();
  // An index with ten pages leaves its first four here, the same ones that are read one by one.
  if (pages.size() > kMaxPages) pages.resize(kMaxPages);
  std::vector<TitleInfo> exportTitles;
  load.load_note_title_list_for_export(path, pages, exportTitles);
  std::vector<KeywordInfo> exportKeywords;
  load.load_note_keyword_list_for_export(path, pages, exportKeywords);
  std::vector<LinkInfo> exportLinks;
  load.load_note_linkinfo_list_for_export(path, pages, exportLinks);
  std::vector<ExternalLinkInfo> external;
  load.get_external_linkinfo_for_export(path, pages, external);
}

void readStyles(const std::string& path, Fileindex& index) {
  int n = 0;
  for (const ModuleQvIndexItem& entry : index.m_fileindex_modulesiis) {
    // The counter moves only for keys that start with STYLE, because || stops at the first true
    // side. A PAGE1 entry costs nothing, while the fifth STYLE entry makes n 5 and is skipped.
    if (entry.key.compare(0, 5, "STYLE") != 0 || ++n > 4) continue;
    Stylefeature style;
    style.get_style(path, static_cast<int>(entry.site));
    decodeHeld(style.m_style_data, style.m_style_len, [&](unsigned char*& px, int len) {
      uncompress_data_by_rle(px, len, style.m_style_data, style.m_style_len);
    });
  }
}

void readFileQueries(QvfileLoad& load, const std::string& path) {
  std::string header;
  load.get_fileheader(path, header);
  load.get_file_pages_num(path);
  load.get_file_pages(path);
  load.get_file_dirtypages(path);
  load.get_pdfstyle_list(path);
  load.get_highlight_info(path);
  load.get_final_operate_pagenum(path);
  load.get_mark_file_parse_type(path);
  load.get_app_file_version(path);
  load.get_file_recogn_type(path);
  load.get_file_recogn_language(path);
  load.get_final_pdfstyle(path);
  load.get_file_titles_num(path);
  load.get_note_keywords_num(path);
  load.get_note_links_num(path, 0);
  load.get_pagenum_by_pageid(path, "none", 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The limit is inclusive: 1048576 bytes are read, one more is dropped.
  if (size > (1u << 20)) return 0;
  // One memory file serves the whole process and assign gives it each input's bytes, while the
  // loader below is made anew per input.
  static fuzzsupport::MemoryFile file;
  FUZZ_CHECK(file.assign(data, size));
  const std::string& path = file.path();
  QvfileLoad load;

  // The one-open loaders accept any version text.
  {
    // Kept in its own scope so that the index and page filled here cannot be mixed up with those
    // of the main path.
    Fileindex index;
    Filefeature feature;
    Pagefeature page;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    load.load_fileindex_filefeature_pagefeature(path, index, feature, page, 1, flags);
    Pagefeature old;
    load.fetch_pagefeature_old1(path, old, 1);
  }

  Fileindex index;
  if (load.load_fileindex(path, index) != 0) {
    // The queries take only the path, so they also run over files whose index was refused.
    readFileQueries(load, path);
    return 0;
  }
  Filefeature feature;
  load.load_filefeature(path, index, feature);
  std::vector<int> pages = index.get_all_page_nums();
  if (pages.size() > kMaxPages) pages.resize(kMaxPages);
  for (int pagenum : pages) readPage(load, path, index, pagenum);
  // With no pages, page 1 is asked for, which runs the lookup for a page that the index does not
  // hold.
  load.get_pageid_by_pagenum(path, index, pages.empty() ? 1 : pages.front());
  readStyles(path, index);
  readAnnotations(load, path, index);
  readFileQueries(load, path);
  return 0;
}
