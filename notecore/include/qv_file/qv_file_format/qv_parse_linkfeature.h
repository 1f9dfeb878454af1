// The link record: one link module (key set LINK, 19 items) with the bytes of
// its bitmap block (the KELVO_RLE gray image of the link's rectangle), and
// MODULELINK, the template of a link module in writing order. The target
// path, font path and the two texts of a text link are kept in Base64.
// Module layout: docs/layer-title-keyword-link-modules.md.
#pragma once

#include <string>
#include <vector>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_base_definitions.h"

// The 19 items of a link module in writing order, with their default values.
// The writing order puts LINKTYPE before LINKINOUT.
class MODULELINK {
 public:
  MODULELINK();
  ~MODULELINK();

  ModuleItem LINKTYPE;
  ModuleItem LINKINOUT;
  ModuleItem LINKBITMAP;
  ModuleItem LINKSTYLE;
  ModuleItem LINKTIMESTAMP;
  ModuleItem LINKRECT;
  ModuleItem LINKRECTORI;
  ModuleItem LINKPROTOCAL;
  ModuleItem LINKFILE;
  ModuleItem LINKFILEID;
  ModuleItem PAGEID;
  ModuleItem OBJPAGE;
  ModuleItem FONTSIZE;
  ModuleItem FONTPATH;
  ModuleItem FULLTEXT;
  ModuleItem SHOWTEXT;
  ModuleItem ANTI;
  ModuleItem BOLD;
  ModuleItem ITALIC;
};

class Linkfeature {
 public:
  Linkfeature();
  ~Linkfeature();
  // Copies every field with a key; the copy has its own codec and its own
  // buffer of exactly m_compress_link_len bytes.
  Linkfeature(const Linkfeature& other);
  Linkfeature& operator=(const Linkfeature& other);
  Linkfeature(Linkfeature&& other) noexcept;
  Linkfeature& operator=(Linkfeature&& other) noexcept;

  // Fills the record from a link module's items; with `read_bitmap` and a
  // non-zero LINKBITMAP also reads that bitmap block of the file at `path`.
  // 0 or 1, 11, 17, 25, 38; the first failure ends the walk. A number key
  // whose value does not begin with a number takes 0.
  int set_linkfeature(std::vector<ModuleItem>& items, std::string path, bool read_bitmap);
  // The 19 items in writing order with the record's values (replacing `items`).
  void get_linkfeature(std::vector<ModuleItem>& items);
  // The record's values into the template's items; FONTSIZE as "%f" text
  // with a decimal point whatever the locale.
  void set_modulelink(MODULELINK& module);
  // Appends the template's 19 items to `items` in writing order.
  void generate_link_moduleitems_by_modulelink(MODULELINK& module, std::vector<ModuleItem>& items);
  // Decodes the held bytes (current palette) into `size` pixel bytes. False
  // when nothing is held or LINKBITMAP is 0 (pixels untouched) and when the
  // decoder fails.
  bool get_uncompress_link_data(unsigned char*& pixels, int size);
  // The same with the old palette, for the upgrade of old link bitmaps.
  bool get_uncompress_link_data_for_rle_1_to_14(unsigned char*& pixels, int size);
  // Codes `size` pixel bytes into new held bytes; LINKBITMAP stays. 0 or 10.
  int set_compress_link_data(unsigned char* pixels, int size);
  // A site greater than 0 replaces LINKBITMAP.
  void change_bitmapsite(int site);

  // Store the Base64 form of the argument ("none" is encoded too).
  void set_filepath(std::string path);
  void set_fontpath(std::string path);
  void set_fulltext(std::string text);
  void set_showtext(std::string text);
  // The decoded field; a field that is exactly "none" is returned as it is.
  std::string get_filepath();
  std::string get_fontpath();
  std::string get_fulltext();
  std::string get_showtext();

  int LINKINOUT;
  int LINKTYPE;
  int LINKBITMAP;
  int LINKSTYLE;
  std::string LINKTIMESTAMP;
  std::string LINKRECT;
  std::string LINKRECTORI;
  std::string LINKPROTOCAL;
  std::string LINKFILE;
  std::string LINKFILEID;
  std::string PAGEID;
  int OBJPAGE;
  float FONTSIZE;
  std::string FONTPATH;
  std::string FULLTEXT;
  std::string SHOWTEXT;
  int ANTI;
  int BOLD;
  int ITALIC;
  // Number of held bytes; always the size of what m_compress_link_data holds.
  int m_compress_link_len;
  // malloc'ed, owned by the record.
  unsigned char* m_compress_link_data;
  // The record's own codec for the Base64 fields.
  base64 m_base64;

 private:
  void release();
  void copyFields(const Linkfeature& other);
  std::string decoded(const std::string& field);
};
