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
  // The page's stroke block, copied. 0, 5, 18.
  int write_original_trails(FILE*& fp, Pagefeature& pagefeature, std::string path);
  // A raw stroke block made from the list; with `renumber` the strokes are
  // numbered 0, 1, 2, ... first. 0, 11, 18.
  int write_unoriginal_trails(FILE*& fp, Pagefeature& pagefeature, std::vector<TrailContainer>& trails,
                              bool renumber);

  // The page's recognition file block, then its recognition text block;
  // RECOGNFILE and RECOGNTEXT get the new sites (0 for an absent or empty
  // block). 0, 11, 13, 18, 25.
  int write_recogn(std::string path, FILE*& fp, Pagefeature& pagefeature);
  // The page's EXTERNALLINKINFO block, copied; only the scale 1 is copied
  // (any other gives 55 and writes nothing). 0, 11, 13, 18, 25, 55.
  int write_external_linkinfo(std::string path, FILE*& fp, Pagefeature& pagefeature, float scale);
  // The page's IDTABLE block, copied. 0, 11, 13, 18, 25.
  int write_idtable(std::string path, FILE*& fp, Pagefeature& pagefeature);
  // The file's HIGHLIGHTINFO block, copied; its site set in the record (0
  // when there is none).
  bool write_highlightinfo(std::string path, Filefeature& filefeature, FILE*& fp);
  // The first COVER_ item: COVER_0 (or none) adds {"COVER_0", "0"};
  // COVER_1..3 copy the cover block and add the key with its new site.
  // 0, 5, 17, 18.
  int write_cover(std::string path, FILE*& fp, std::vector<ModuleItem>& covers, std::vector<ModuleItem>& items);
  // Every keyword: its text block, then its module; keys rebuilt from the
  // page and the keyword's y. Does not close the destination. 0, 18, 51.
  int write_keyword(std::string path, FILE*& fp, std::vector<ModuleItem>& keywords, std::vector<ModuleItem>& items,
                    Fileindex& fileindex);
  // Every title: its bitmap block, then its module. 0, 13, 18.
  int write_title(std::string path, FILE*& fp, std::vector<ModuleItem>& titles, std::vector<ModuleItem>& items,
                  Fileindex& fileindex);
  // Every outgoing link: its bitmap block (when it has one), then its
  // module. 0, 13, 18.
  int write_link(std::string path, FILE*& fp, std::vector<ModuleItem>& links, std::vector<ModuleItem>& items,
                 Fileindex& fileindex);

 private:
  QvfileAdd m_add;
  QvfileLoad m_load;
  QvfileChange m_change;
};
