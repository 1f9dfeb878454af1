// The reader's imaging over a whole note, mark or sticker file: page images
// and per-layer lists of the first pages (stored layers and templates), the
// page load into a note context, mark pictures, covers and page pictures
// written into a scratch folder, the sticker readers, the five-star search
// and the content checks. Nothing may crash, leak or read outside a block,
// and the input file stays as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "support/fuzz_support.h"
#include "support/memory_file.h"

namespace {

// Page images are whole pages: one page keeps an input below a second.
constexpr size_t kMaxPages = 1;

void readPageImages(QvfileLoad& load, const std::string& path, int pagenum, const std::string& scratch) {
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath = flags.totalpath_header = flags.totalpath_trails = false;
  if (load.load_pagefeature(path, page, pagenum, flags) != 0) return;
  cv::Mat image;
  load.get_page_mat(path, pagenum, page.LAYERSEQ, page, image, page.ORIENTATION, page.ORIENTATION, 0, "R7Q", -1);
  load.get_page_matlist(path, pagenum, page, page.ORIENTATION, page.ORIENTATION, cv::Rect(), 1, "R7Q");
  QvCommon common;
  load.load_note_page(&common, path, pagenum, page.LAYERSEQ, 1000, 3, false);
  load.get_mark_page_mat_by_thread(image, path, pagenum);
  load.get_mark_thum_by_thread(path, pagenum, cv::Size(30, 40), scratch + "/thumb.png", true);
  load.get_page_png_with_specify_size(nullptr, path, pagenum, page.LAYERSEQ, cv::Size(20, 30),
                                      scratch + "/page.png", true);
  load.get_specific_shadow_trails_by_file(path, pagenum, 0, 1);
  bool empty = false, black = false;
  load.check_page_trails_empty_and_color_black(path, pagenum, empty, black);
  load.check_layer_trails_empty(path, pagenum, "LAYER1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static fuzzsupport::MemoryFile file;
  static fuzzsupport::ScratchDir scratch;
  FUZZ_CHECK(file.assign(data, size));
  const std::string& path = file.path();
  QvfileLoad load;
  Fileindex index;
  if (load.load_fileindex(path, index) != 0) return 0;

  std::vector<int> pages = index.get_all_page_nums();
  if (pages.size() > kMaxPages) pages.resize(kMaxPages);
  for (int n : pages) readPageImages(load, path, n, scratch.path());

  load.get_file_cover(nullptr, path, 0, scratch.path() + "/covers", 24, 32, 1, true);
  load.check_file_cover_setted(path);

  cv::Rect rect;
  load.get_sticker_rect(path, index, rect);
  load.get_sticker_rotation(index);
  cv::Mat picture;
  load.get_sticker_mat(path, index, picture);
  std::vector<TrailContainer> trails;
  load.get_sticker_trails(path, index, trails);

  std::vector<int> stars;
  load.search_fivestars(path, stars);
  std::vector<PageContainFivestar> found;
  load.search_fivestars_with_pagelist(path, pages, found);
  std::vector<bool> answers;
  load.check_pages_contain_fivestar(path, pages, answers);
  load.check_pages_contain_fivestar_keyword_title(path, pages, 0);
  load.check_pages_contain_fivestar_keyword_title(path, pages, 2);
  load.is_file_contain_bitmap_trail(path, pages);
  return 0;
}
