// The whole upgrade chain as the tablet runs it: the input is a note, mark or
// sticker file of any version (the oldest, tag-less format included), upgraded
// by the engine's drivers step by step to the current version. No side file
// is ever left; an upgraded file verifies and has the current version, and
// every page of it (the first few) is loaded with its strokes and each drawing
// layer redrawn from them, as opening the note does.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/fuzz_support.h"
#include "support/memory_file.h"

namespace {

constexpr size_t kMaxPages = 3;
const char* const kLayers[] = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"};

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Every loaded page's strokes drawn into a white layer at the page's size.
void redrawPage(Pagefeature& page, const std::string& machine) {
  const CIMAGESIZE size = get_cimagesize(page.ORIENTATION, machine);
  if (size.width < 1 || size.height < 1 || size.width > 4096 || size.height > 4096) return;
  CIMAGE* image = kelvoCreateImage(size.width, size.height, 1, 255);
  FUZZ_CHECK(image != nullptr);
  for (const char* layer : kLayers) {
    std::vector<TrailContainer> trails = page.trails;
    redrawTrails(image, trails, layer, nullptr, cv::Point(0, 0), false, true);
  }
  kelvoDestroyImage(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 24 || size > (1u << 20)) return 0;
  static fuzzsupport::ScratchDir scratch;
  scratch.clear();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string tag = bytes.substr(0, 4);
  const std::string path = scratch.path() + (tag == QVMARKFILE ? "/f.mark" : tag == QVSTICKERFILE ? "/f.stck" : "/f.note");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
  }
  static QvCommon common;
  PennibrixApi api;
  const bool upgraded = tag == QVMARKFILE      ? api.update_mark_file(&common, path, "none")
                        : tag == QVSTICKERFILE ? api.update_sticker_file(&common, path, "none")
                                               : api.update_note_file(&common, path, "none");
  FUZZ_CHECK(!exists(path + QV_UPDATE_SIDE_SUFFIX));
  if (!upgraded) return 0;
  FUZZ_CHECK(get_file_version(path) == QVFILE_VERSION);
  FUZZ_CHECK(verify_file_useful(path, false));

  QvfileLoad load;
  Fileindex index;
  FUZZ_CHECK(load.load_fileindex(path, index) == 0);
  Filefeature feature;
  if (load.load_filefeature(path, index, feature) != 0) return 0;
  const std::string machine = feature.fetch_machine_type();
  std::vector<int> pages = index.get_all_page_nums();
  if (pages.size() > kMaxPages) pages.resize(kMaxPages);
  for (int pagenum : pages) {
    Pagefeature page;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    if (load.load_pagefeature(path, page, index, pagenum, flags) != 0) continue;
    std::vector<TrailContainer> trails;
    load.get_page_trails(trails, path, pagenum);
    redrawPage(page, machine);
  }
  return 0;
}
