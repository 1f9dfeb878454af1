// The page module ("PAGE<n>") as a typed record, its writing template and
// the read switches of its parser. With the stroke switches the parser also
// reads the page stroke block (TOTALPATH) from the note file; that block's
// layout is in docs/page-stroke-block.md.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_trail_list.h"

// The 23 items of a page module, one member per key, in writing order.
class MODULEPAGE {
 public:
  MODULEPAGE();

  ModuleItem PAGESTYLE;
  ModuleItem PAGESTYLEMD5;
  ModuleItem LAYERINFO;
  ModuleItem LAYERSEQ;
  ModuleItem MAINLAYER;
  ModuleItem LAYER1;
  ModuleItem LAYER2;
  ModuleItem LAYER3;
  ModuleItem BGLAYER;
  ModuleItem TOTALPATH;
  ModuleItem THUMBNAILTYPE;
  ModuleItem RECOGNSTATUS;
  ModuleItem RECOGNTEXT;
  ModuleItem RECOGNFILE;
  ModuleItem PAGEID;
  ModuleItem RECOGNTYPE;
  ModuleItem RECOGNFILESTATUS;
  ModuleItem RECOGNLANGUAGE;
  ModuleItem EXTERNALLINKINFO;
  ModuleItem IDTABLE;
  ModuleItem ORIENTATION;
  ModuleItem PAGETEXTBOX;
  ModuleItem DISABLE;
};

// Which keys set_pagefeature takes over, and whether it reads the stroke
// block's header (totalpath_header) or its strokes (totalpath_trails).
struct PagefeatureReadFlag {
  bool pagestyle = false;
  bool pagestylemd5 = false;
  bool mainlayer = false;
  bool layer1 = false;
  bool layer2 = false;
  bool layer3 = false;
  bool bglayer = false;
  bool totalpath = false;
  bool totalpath_header = false;
  bool totalpath_trails = false;
  bool fivestar = false;
  bool layerinfo = false;
  bool layerseq = false;
  bool thumbnailtype = false;
  bool recognstatus = false;
  bool recogntext = false;
  bool recognfile = false;
  bool pageid = false;
  bool recogntype = false;
  bool recognfilestatus = false;
  bool recognlanguage = false;
  bool externallinkinfo = false;
  bool idtable = false;
  bool orientation = false;
  bool pagetextbox = false;
  bool disable = false;

  // Sets or clears all 26 switches.
  void set_all(bool value);
};

// Forms of a page stroke block (the codes of G_TRAILS_COMPRESS_TYPE).
constexpr int TOTALPATH_RAW = 0;
constexpr int TOTALPATH_LZ4 = 1;
constexpr int TOTALPATH_ZLIB = 2;
// Marker words of the compressed forms (second word of the block).
constexpr int32_t TOTALPATH_LZ4_MARKER = -1;
constexpr int32_t TOTALPATH_ZLIB_MARKER = -2;

class Pagefeature {
 public:
  Pagefeature() = default;

  // Every key field, both lists and the stroke count and length back to the
  // values of a new record.
  void init_value();
  // An empty text stores "none".
  void set_disable(std::string text);
  void set_modulepage(MODULEPAGE& page);
  // Appends the template's 23 items in member order.
  void generate_page_moduleitems_by_modulepage(MODULEPAGE& page, std::vector<ModuleItem>& items);
  // Replaces `items` with the 23 page items and one FIVESTAR item per mark.
  void get_pagefeature(std::vector<ModuleItem>& items);
  // Takes the items the flags select; with totalpath_header or
  // totalpath_trails reads the stroke block of the note file at `path`.
  // 0 done (also with TOTALPATH 0); 1 open failed; 38 seek failed; 17 the
  // block's header lies outside the file or cannot be read; 25 the close
  // failed; a stroke block that cannot be parsed gives the parser's code
  // (9, 11 or 17) with an empty stroke list. An integer value or FIVESTAR
  // part that does not begin with a 32-bit decimal number is logged: the
  // field keeps its value, the mark becomes ten zeros and flag 1.
  int set_pagefeature(std::vector<ModuleItem>& items, std::string path, PagefeatureReadFlag& flags);
  // The oldest page key set; opens no file, resets nothing.
  void set_pagefeature_old_1(std::vector<ModuleItem>& items, std::string path);
  // Copies the `len` bytes after the length field of the block at `site`,
  // whose stored length must be `len`, into `buffer`. The stream form closes
  // the caller's stream on every path.
  bool fetch_totalpath_data(std::string path, int site, int len, unsigned char* buffer);
  bool fetch_totalpath_data(FILE*& file, int site, int len, unsigned char* buffer);
  // Site field of MAINLAYER, LAYER1, LAYER2, LAYER3 or BGLAYER; 0 for
  // other names.
  int fetch_layer_site(std::string name);
  // A negative site is stored as 0.
  void set_layer_site(std::string name, int site);
  void change_layerfeature_site(int site, std::string name);
  // Whether one of the ","-separated names of `list` is exactly `name`.
  bool check_if_page_contains_layer(std::string list, std::string name);

  std::string PAGESTYLE = "none";
  std::string PAGESTYLEMD5 = "0";
  std::string LAYERINFO = "none";
  std::string LAYERSEQ = "nolayer";
  int MAINLAYER = 0;
  int LAYER1 = 0;
  int LAYER2 = 0;
  int LAYER3 = 0;
  int BGLAYER = 0;
  int TOTALPATH = 0;
  int THUMBNAILTYPE = 0;
  int RECOGNSTATUS = 0;
  int RECOGNTEXT = 0;
  int RECOGNFILE = 0;
  std::string PAGEID = "none";
  int RECOGNTYPE = 0;
  int RECOGNFILESTATUS = 0;
  std::string RECOGNLANGUAGE = "none";
  int EXTERNALLINKINFO = 0;
  int IDTABLE = 0;
  int ORIENTATION = 1000;
  int PAGETEXTBOX = 0;
  std::string DISABLE = "none";

  std::vector<TrailContainer> trails;
  int totalpath_compress_type = 0;
  int totalpath_trail_num = 0;
  uint32_t totalpath_len = 0;
  int m_decompress_path_len = 0;

  std::vector<FivestarInfo> fivestars;

 private:
  int read_totalpath(const std::string& path, bool decode);
  int* layer_field(const std::string& name);
};
