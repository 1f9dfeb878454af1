// Block writers of whole-file rewrites (class QvfileProcess): defragmentation,
// format upgrades and cross-file copies build a new note file from an old one
// kind by kind. The caller opens the destination, writes its header and keeps
// the list of new index items; each writer appends its blocks and modules at
// the destination's end (it never seeks it), records the new sites in the
// caller's records or in the list, and the caller ends the file with the
// index and the tail.
//
// Data blocks are copied unchanged after their stored length has been checked
// against the source file; modules are rebuilt from their records with the
// new sites. A site of the source that the destination does not receive is
// written as 0, never left pointing into the source's layout.
//
// Results: 0 or a code (write_pdfstylelist: bool). A failing writer logs and
// closes the destination (the reference becomes null); the caller then drops
// the destination.
#pragma once

#include <opencv2/core.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"

class Fileindex;
class Filefeature;
class Keywordfeature;
class Pagefeature;
class Layerfeature;

class QvfileProcess {
 public:
  QvfileProcess() {}

  // The PDFSTYLELIST block and its item {"PDFSTYLELIST", new site}; true
  // also when the source has none.
  bool write_pdfstylelist(std::string path, Fileindex& fileindex, FILE*& fp, std::vector<ModuleItem>& items);
  // Every style block of the source but the machine's white style, then a
  // white style made anew. 0, 18, 25, 32.
  int write_style(std::string path, FILE*& fp, std::vector<ModuleItem>& styles, std::vector<ModuleItem>& items,
                  Filefeature& filefeature);
  // Only the style blocks that some page uses, each once, then the white
  // style. 0, 13, 18, 25, 32.
  int write_style_with_dedup(std::string path, FILE*& fp, std::vector<ModuleItem>& styles,
                             std::vector<ModuleItem>& pages, std::vector<ModuleItem>& items, Fileindex& fileindex,
                             Filefeature& filefeature);
  // One of MAINLAYER, LAYER1..3: its bitmap block, copied or redrawn from
  // the strokes at `size`, and its layer module. 0, 10, 11, 18, 24, 27.
  int write_layer_bitmap(std::string path, FILE*& fp, Pagefeature& pagefeature, Layerfeature& layerfeature,
                         std::vector<TrailContainer>& trails, CIMAGESIZE size, std::string layerName, bool redraw);
  // The BGLAYER module pointing at the page style's block among the items
  // (the style writer runs first). 0, 17, 18.
  int write_bglayer_bitmap(std::string path, FILE*& fp, Pagefeature& pagefeature, Layerfeature& layerfeature,
                           std::string layerName, std::vector<ModuleItem>& items);
  // The same with the source's file module already loaded (its machine type
  // names the white style), so a rewrite of many pages does not read the
  // source's index again for each. 0, 18.
  int write_bglayer_bitmap(std::string path, FILE*& fp, Pagefeature& pagefeature, Layerfeature& layerfeature,
                           std::string layerName, std::vector<ModuleItem>& items, Filefeature& filefeature);
  // The page's stroke block, copied. 0, 5, 18.
  int write_original_trails(FILE*& fp, Pagefeature& pagefeature, std::string path);
  // A raw stroke block made from the list; with `renumber` the strokes are
  // numbered 0, 1, 2, ... first. 0, 11, 18.
  int write_unoriginal_trails(FILE*& fp, Pagefeature& pagefeature, std::vector<TrailContainer>& trails,
                              bool renumber);


  // ---- Page and file blocks, copied after their stored lengths are checked
  // against the source; a block that is absent or empty gets site 0.
  // RECOGNFILE, then RECOGNTEXT. 0, 11, 13, 18, 25.
  int write_recogn(std::string path, FILE*& fp, Pagefeature& pagefeature);
  // HIGHLIGHTINFO; an empty source block is refused (false).
  bool write_highlightinfo(std::string path, Filefeature& filefeature, FILE*& fp);
  // EXTERNALLINKINFO: byte for byte for scale 1, else every rectangle
  // scaled (55 for a record of fewer than nine fields). 0, 11, 13, 18, 25, 55.
  int write_external_linkinfo(std::string path, FILE*& fp, Pagefeature& pagefeature, float scale);
  // IDTABLE. 0, 11, 13, 18, 25.
  int write_idtable(std::string path, FILE*& fp, Pagefeature& pagefeature);
  // The first cover entry (none: COVER_0) with its image block; one item
  // appended to `items`. 0, 5, 11, 17, 18.
  int write_cover(std::string path, FILE*& fp, std::vector<ModuleItem>& covers, std::vector<ModuleItem>& items);
  // Every keyword's text block and module, keyed anew by the page of the
  // i-th source key and the top of its rectangle. 0, 17, 18, 51.
  int write_keyword(std::string path, FILE*& fp, std::vector<ModuleItem>& keywords, std::vector<ModuleItem>& items,
                    Fileindex& fileindex);

  // ---- Sticker blocks; these leave the destination open on failure.
  // The run-length coded image (8-bit, continuous); empty: site 0. 0, 10, 18.
  int write_sticker_bitmap(FILE*& fp, cv::Mat& image, std::vector<ModuleItem>& items);
  // The live strokes as one stroke block (the list loses its deleted ones).
  // 0, 24, 54.
  int write_sticker_trails(FILE*& fp, std::vector<TrailContainer>& trails, std::vector<ModuleItem>& items);
  // "x,y,width,height" as one block. 0, 18.
  int write_sticker_rect(FILE*& fp, cv::Rect rect, std::vector<ModuleItem>& items);

  // Every title: its bitmap block, then its module. 0, 13, 18.
  int write_title(std::string path, FILE*& fp, std::vector<ModuleItem>& titles, std::vector<ModuleItem>& items,
                  Fileindex& fileindex);
  // Every outgoing link: its bitmap block (when it has one), then its
  // module. 0, 13, 18.
  int write_link(std::string path, FILE*& fp, std::vector<ModuleItem>& links, std::vector<ModuleItem>& items,
                 Fileindex& fileindex);

  // ---- Titles of upgrades and page rewrites (qv_file_process_titles.cpp).
  // As write_title, with one title stroke per title (its rectangle in the
  // older formats' digitiser frame) appended to `trails`. 0, 13, 18.
  int write_title_with_generate_titletrails(std::string path, FILE*& fp, std::vector<ModuleItem>& titles,
                                            std::vector<ModuleItem>& items, Fileindex& fileindex,
                                            Filefeature& filefeature, std::vector<TrailContainer>& trails);
  // As write_title, each whole-page title bitmap of the older formats cut
  // down to its rectangle and coded with the current palette; long keys.
  // 0, 13, 18.
  int write_title_with_change_titlebitmap(std::string path, FILE*& fp, std::vector<ModuleItem>& titles,
                                          std::vector<ModuleItem>& items);
  // As write_title, the shadow colours of each bitmap and the two old title
  // styles converted. 0, 13, 18.
  int write_title_with_change_titlestyle(std::string path, FILE*& fp, std::vector<ModuleItem>& titles,
                                         std::vector<ModuleItem>& items, Fileindex& fileindex);
  // One title (bitmap drawn from its member strokes, module, long key put
  // into `fileindex`) per live title stroke of the page. The stream is left
  // open on every path. 0, 10, 11, 18, 24.
  int write_titles_by_trails(FILE*& fp, int page, std::vector<TrailContainer>& trails, Fileindex& fileindex,
                             Filefeature& filefeature, Pagefeature& pagefeature);

  // ---- Links of upgrades and page rewrites (qv_file_process_links.cpp).
  // As write_link, the shadow colours of every bitmap but a picture link's
  // converted. 0, 13, 18.
  int write_link_with_change_linkstyle(std::string path, FILE*& fp, std::vector<ModuleItem>& links,
                                       std::vector<ModuleItem>& items, Fileindex& fileindex);
  // As write_link, each whole-page link bitmap of the older formats cut down
  // to its rectangle and coded with the current palette. 0, 13, 18.
  int write_link_with_change_linkbitmap(std::string path, FILE*& fp, std::vector<ModuleItem>& links,
                                        std::vector<ModuleItem>& items);
  // One outgoing link (bitmap drawn from its member strokes, module, key put
  // into `fileindex`) per live link stroke of the page. The stream is left
  // open on every path. 0, 10, 11, 18, 24.
  int write_links_by_trails(FILE*& fp, int page, std::vector<TrailContainer>& trails, Fileindex& fileindex,
                            Filefeature& filefeature, Pagefeature& pagefeature);

 private:
  QvfileAdd m_add;
  QvfileLoad m_load;
  QvfileChange m_change;
};
