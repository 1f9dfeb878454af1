/*
 * Copies a note into a new file by calling the engine's block writers in file order, gathering key
 * and offset pairs in one item list on the way. The offset of a module written here is read with
 * ftell just before the write, and the list ends up as the index, whose own offset goes into the
 * tail. Pages are loaded from the source one at a time, and the first failing step ends the run.
 */
#include "support/rewrite_driver.h"

#include <cstdio>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_process.h"

namespace notetest {

int rewriteNote(const std::string& src, const std::string& dst, const RewriteOptions& o) {
  QvfileLoad loader;
  Fileindex index;
  Filefeature ff;
  if (loader.load_fileindex_filefeature(src, index, ff) != 0) return -1;
  FILE* fp = fopen(dst.c_str(), "wb+");
  if (fp == nullptr) return -1;
  auto fail = [&fp](int code) {
    (void)qvfff(fp, false, false, true);
    return code;
  };
  if (!write_headerstr_to_file(fp, QVNOTEFILE + QVFILE_VERSION)) return fail(-1);
  std::vector<ModuleItem> items;
  std::vector<ModuleItem> ffItems;
  ff.get_filefeature(ffItems, 0);
  items.push_back({"FILE_FEATURE", std::to_string(ftell(fp))});
  if (!write_moduleitem_to_file(fp, ffItems, false)) return fail(-1);
  QvfileProcess process;
  if (!process.write_pdfstylelist(src, index, fp, items)) return fail(-1);
  std::vector<ModuleItem> styles;
  std::vector<ModuleItem> pages;
  index.assort_fileindex_moduleitem(styles, "STYLE");
  index.assort_fileindex_moduleitem(pages, "PAGE");
  int code = o.dedup ? process.write_style_with_dedup(src, fp, styles, pages, items, index, ff)
                     : process.write_style(src, fp, styles, items, ff);
  if (code != 0) return fail(code);
  Layerfeature layer;
  for (int n = 1; n <= static_cast<int>(pages.size()); ++n) {
    Pagefeature pf;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    // The parsed stroke list is switched on only when strokes are re-encoded from it; renumber
    // likewise matters only in that mode.
    flags.totalpath_trails = o.unoriginal;
    if (loader.load_pagefeature(src, pf, index, n, flags) != 0) return fail(-1);
    const CIMAGESIZE size = get_cimagesize(pf.ORIENTATION, ff.fetch_machine_type());
    for (const char* name : {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"}) {
      code = process.write_layer_bitmap(src, fp, pf, layer, pf.trails, size, name, false);
      if (code != 0) return fail(code);
    }
    code = process.write_bglayer_bitmap(src, fp, pf, layer, "BGLAYER", items);
    if (code != 0) return fail(code);
    code = o.unoriginal ? process.write_unoriginal_trails(fp, pf, pf.trails, o.renumber)
                        : process.write_original_trails(fp, pf, src);
    if (code != 0) return fail(code);
    // Collected only after the layer, background and stroke writers have been given pf, so the
    // module holds what they left in it.
    std::vector<ModuleItem> pageItems;
    pf.get_pagefeature(pageItems);
    // The key comes from the loop number, so the third page is stored as PAGE3.
    items.push_back({"PAGE" + std::to_string(n), std::to_string(ftell(fp))});
    if (!write_moduleitem_to_file(fp, pageItems, false)) return fail(-1);
  }
  // Read before the index is written, because the tail must name where the index starts; items has
  // to be complete by now.
  const long indexSite = ftell(fp);
  if (!write_moduleitem_to_file(fp, items, true) || !write_tailstr_to_file(fp, static_cast<unsigned long>(indexSite)) ||
      !qvfff(fp, true, true, true)) {
    return fail(-1);
  }
  return 0;
}

}  // namespace notetest
