// One-page note files written with the engine's own writers (header, default
// file module, stroke records, layer and page modules, run-length layer
// bitmaps, index and tail), for the tests that read a page back and draw it.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"

namespace testsupport {

struct EngineNotePage {
  int machineType = 3;
  int orientation = 1000;
  // "style_..." for a run-length template of the page size filled with
  // templateGray; any other name stores templatePng as a user template.
  std::string pageStyle = "style_white";
  unsigned char templateGray = 255;
  std::string templatePng;
  std::vector<TrailContainer> strokes;
  // DISABLE of the page module.
  std::string disable = "none";
};

namespace detail {

inline bool appendBlock(FILE*& fp, const void* data, int length, int& site) {
  site = static_cast<int>(ftell(fp));
  return write_data_to_file(fp, data, length);
}

inline bool appendModule(FILE*& fp, std::vector<ModuleItem> items, int& site) {
  site = static_cast<int>(ftell(fp));
  return write_moduleitem_to_file(fp, items, false);
}

}  // namespace detail

// Writes the note; false when a writer refused.
inline bool writeEngineNote(const std::string& path, const EngineNotePage& page) {
  FILE* fp = fopen(path.c_str(), "wb+");
  if (fp == nullptr) return false;
  bool ok = write_headerstr_to_file(fp, "note" + QVFILE_VERSION);
  fseek(fp, 0, SEEK_END);
  const int fileSite = static_cast<int>(ftell(fp));
  ok = ok && generate_filefeature(fp, page.machineType, QV_KIND_NOTE, 0, "none", 0, "T", 2);

  // Stroke block: the count, then each record behind its length.
  std::string block(4, '\0');
  const int32_t count = static_cast<int32_t>(page.strokes.size());
  std::memcpy(&block[0], &count, 4);
  for (const TrailContainer& t : page.strokes) {
    const uint32_t n = static_cast<uint32_t>(get_trail_size(t));
    std::string record(n, '\0');
    trail_to_data(t, reinterpret_cast<unsigned char*>(&record[0]));
    block.append(reinterpret_cast<const char*>(&n), 4);
    block += record;
  }
  int strokeSite = 0;
  if (ok && count > 0) ok = detail::appendBlock(fp, block.data(), static_cast<int>(block.size()), strokeSite);

  // Template bitmap of the background layer.
  int bgBitmap = 0;
  if (ok) {
    if (page.pageStyle.rfind("style_", 0) == 0) {
      const CIMAGESIZE size = get_cimagesize(page.orientation, convert_machine_type(page.machineType));
      std::vector<unsigned char> pixels(static_cast<size_t>(size.width) * size.height, page.templateGray);
      unsigned char* coded = nullptr;
      int codedLen = 0;
      ok = compress_data_by_rle(pixels.data(), static_cast<int>(pixels.size()), coded, codedLen) &&
           detail::appendBlock(fp, coded, codedLen, bgBitmap);
      free_pointer(coded);
    } else {
      ok = detail::appendBlock(fp, page.templatePng.data(), static_cast<int>(page.templatePng.size()), bgBitmap);
    }
  }
  int mainSite = 0, bgSite = 0;
  if (ok) {
    mainSite = static_cast<int>(ftell(fp));
    ok = generate_layerfeature(fp, 0, "MAINLAYER", QV_KIND_NOTE);
  }
  if (ok) {
    bgSite = static_cast<int>(ftell(fp));
    ok = generate_layerfeature(fp, bgBitmap, "BGLAYER", QV_KIND_NOTE);
  }
  int pageSite = 0;
  if (ok) {
    Pagefeature record;
    record.PAGESTYLE = page.pageStyle;
    record.ORIENTATION = page.orientation;
    record.LAYERSEQ = "MAINLAYER,BGLAYER";
    record.MAINLAYER = mainSite;
    record.BGLAYER = bgSite;
    record.TOTALPATH = strokeSite;
    record.DISABLE = page.disable;
    std::vector<ModuleItem> items;
    record.get_pagefeature(items);
    ok = detail::appendModule(fp, items, pageSite);
  }
  ok = fclose(fp) == 0 && ok;
  return ok && generate_fileindex(path, {{"FILE_FEATURE", static_cast<uint32_t>(fileSite)}, {"PAGE1", static_cast<uint32_t>(pageSite)}});
}

}  // namespace testsupport
