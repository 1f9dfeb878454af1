// The layer record: one layer module (key set LAYER) of a page with the bytes
// of its bitmap block (KELVO_RLE pixels, or the PNG bytes of a user template
// on the background layer), and the holder of one page-template (style)
// block. Module layout: docs/layer-title-keyword-link-modules.md.
#pragma once

#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"

// Result code of get_style for a site of 0 or less.
constexpr int QV_ERR_STYLE_SITE = 32;

class Layerfeature {
 public:
  Layerfeature();
  ~Layerfeature();
  // The record owns its bitmap bytes and is used in place: not copyable.
  Layerfeature(const Layerfeature&) = delete;
  Layerfeature& operator=(const Layerfeature&) = delete;
  Layerfeature(Layerfeature&& other) noexcept;
  Layerfeature& operator=(Layerfeature&& other) noexcept;

  // Fills the record from a layer module's items; a non-zero LAYERBITMAP
  // also reads that bitmap block of the file at `path`. 0 or 1, 11, 17, 25,
  // 38; the items after a failing LAYERBITMAP are not applied.
  int set_layerfeature(std::vector<ModuleItem>& items, std::string path);
  // The 7 items of the layer module in writing order (replacing `items`).
  void get_layerfeature(std::vector<ModuleItem>& items);
  // Decodes the held bytes into `size` pixel bytes; rle_version 1 takes the
  // old palette. 0 also when nothing is held (pixels untouched), 9 when the
  // decoder fails.
  int get_uncompress_layer_data(unsigned char*& pixels, int size, int rle_version);
  // Codes `size` pixel bytes into new held bytes, rle_version 1 in the old
  // palette (for a file whose reader decodes it so); 0 or 10.
  int set_compress_layer_data(unsigned char* pixels, int size, int rle_version = 0);
  // Holds a copy of `size` bytes as they are (a user template's PNG); 0 or 11.
  int set_compress_layer_data_for_userstyle(unsigned char* bytes, int size);
  // Each site that is greater than 0 replaces its field.
  void change_sites_for_bitmap_path_graph_recogn(int bitmap, int path, int graph, int recogn);

  std::string LAYERTYPE;
  std::string LAYERPROTOCOL;
  std::string LAYERNAME;
  int LAYERPATH;
  int LAYERBITMAP;
  int LAYERVECTORGRAPH;
  int LAYERRECOGN;
  // Site the held bytes were read from (LAYERBITMAP at parse time).
  int m_compress_layer_site;
  // Number of held bytes; always the size of what m_compress_layer_data holds.
  int m_compress_layer_len;
  // malloc'ed, owned by the record.
  unsigned char* m_compress_layer_data;

 private:
  void release();
};

// One page-template block: the run-length pixels of a system template or the
// PNG bytes of a user picture.
class Stylefeature {
 public:
  Stylefeature();
  ~Stylefeature();
  Stylefeature(const Stylefeature&) = delete;
  Stylefeature& operator=(const Stylefeature&) = delete;

  // Reads the block at `site` of the file at `path`. 0 or 1, 11, 17, 25, 32, 38.
  int get_style(std::string path, int site);

  int m_style_site;
  // Number of held bytes; m_style_data holds one more, a final 0.
  int m_style_len;
  // malloc'ed, owned by the holder.
  unsigned char* m_style_data;
};
