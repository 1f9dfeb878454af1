// The title record: one title module (key set TITLE, 7 items) with the bytes
// of its bitmap block (the KELVO_RLE gray image of the title's rectangle),
// and MODULETITLE, the template of a title module in writing order. Module
// layout: docs/layer-title-keyword-link-modules.md.
#pragma once

#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"

// The 7 items of a title module in writing order, with their default values.
class MODULETITLE {
 public:
  MODULETITLE();
  ~MODULETITLE();

  ModuleItem TITLESEQNO;
  ModuleItem TITLELEVEL;
  ModuleItem TITLERECT;
  ModuleItem TITLERECTORI;
  ModuleItem TITLEBITMAP;
  ModuleItem TITLEPROTOCOL;
  ModuleItem TITLESTYLE;
};

class Titlefeature {
 public:
  Titlefeature();
  ~Titlefeature();
  // Copies every field; the copy holds its own buffer of exactly
  // m_compress_title_len bytes.
  Titlefeature(const Titlefeature& other);
  Titlefeature& operator=(const Titlefeature& other);
  Titlefeature(Titlefeature&& other) noexcept;
  Titlefeature& operator=(Titlefeature&& other) noexcept;

  // Fills the record from a title module's items; with `read_bitmap` and a
  // non-zero TITLEBITMAP also reads that bitmap block of the file at `path`.
  // 0 or 1, 11, 17, 25, 38; the first failure ends the parse.
  int set_titlefeature(std::vector<ModuleItem>& items, std::string path, bool read_bitmap);
  // The 7 items in writing order with the record's values (replacing `items`).
  void get_titlefeature(std::vector<ModuleItem>& items);
  // The record's values into the template's items.
  void set_moduletitle(MODULETITLE& module);
  // The given values into the template's items; the record is not used.
  void set_moduletitle(MODULETITLE& module, int seqno, int level, std::string rect, std::string rect_ori,
                       unsigned long bitmap_site, std::string protocol, int style);
  // Appends the template's 7 items to `items` in writing order.
  void generate_title_moduleitems_by_moduletitle(MODULETITLE& module, std::vector<ModuleItem>& items);
  // Decodes the held bytes into `size` pixel bytes; rle_version 1 takes the
  // old palette. False when nothing is held or TITLEBITMAP is 0 (pixels
  // untouched) and when the decoder fails.
  bool get_uncompress_title_data(unsigned char*& pixels, int size, int rle_version);
  // The same with the old palette, for the upgrade of old title bitmaps.
  bool get_uncompress_title_data_for_rle_1_to_14(unsigned char*& pixels, int size);
  // Codes `size` pixel bytes into new held bytes; TITLEBITMAP stays. 0 or 10.
  int set_compress_title_data(unsigned char* pixels, int size);
  // A site greater than 0 replaces TITLEBITMAP.
  void change_bitmapsite(int site);

  int TITLESEQNO;
  int TITLELEVEL;
  std::string TITLERECT;
  std::string TITLERECTORI;
  int TITLEBITMAP;
  std::string TITLEPROTOCOL;
  int TITLESTYLE;
  // Number of held bytes; always the size of what m_compress_title_data holds.
  int m_compress_title_len;
  // malloc'ed, owned by the record.
  unsigned char* m_compress_title_data;

 private:
  void release();
};
