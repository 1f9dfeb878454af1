// The note context: the per-note state that the engine keeps between calls.
// One object per Java note object; it holds no open file.
#pragma once

#include <opencv2/core.hpp>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"

// One entry of the undo list: the KELVO_RLE code of a layer image's pixels.
struct RefundEntry {
  RefundEntry() = default;
  RefundEntry(unsigned char* d, int len) : data(d), length(len) {}
  ~RefundEntry() { std::free(data); }
  RefundEntry(const RefundEntry&) = delete;
  RefundEntry& operator=(const RefundEntry&) = delete;
  RefundEntry(RefundEntry&& o) noexcept : data(o.data), length(o.length) {
    o.data = nullptr;
    o.length = 0;
  }
  RefundEntry& operator=(RefundEntry&& o) noexcept {
    if (this != &o) {
      std::free(data);
      data = o.data;
      length = o.length;
      o.data = nullptr;
      o.length = 0;
    }
    return *this;
  }
  // malloc'ed, owned by the entry.
  unsigned char* data = nullptr;
  int length = 0;
};

class QvCommon {
 public:
  QvCommon() = default;
  ~QvCommon();
  QvCommon(const QvCommon&) = delete;
  QvCommon& operator=(const QvCommon&) = delete;

  // Makes sure the layer's image (MAINLAYER, LAYER1..3, BGLAYER, LASSOLAYER)
  // has the page size of the machine type and rotation code; an image of
  // another size (or any image when forced) is replaced by a white one.
  void init_layer_cimage(std::string layer, int machineType, int rotation, bool force);
  // The layer's image, made white at the page size when missing or of
  // another size; null for another name ("determine_cimage error").
  CIMAGE* determine_cimage(std::string layer, int machineType, int rotation);
  // Brings both save working images to `size` (white when made anew).
  void init_save_cimage(CIMAGESIZE size, bool force);
  void init_trimming_rect();
  void change_layer_save_flag(std::string layer);
  // False for LASSOLAYER and unknown names.
  bool get_layer_save_flag(std::string layer);
  // Fills the named layer's image white when it exists.
  void reset_cimage_by_layer(std::string layer);
  // Appends a run-length copy of the image to the undo list, which keeps at
  // most 20 entries (the oldest is dropped first).
  void add_refund_list(CIMAGE* image);

  // Images of the open page's layers; owned (null until made).
  CIMAGE* MAINLAYERCIMAGE = nullptr;
  CIMAGE* LAYER1CIMAGE = nullptr;
  CIMAGE* LAYER2CIMAGE = nullptr;
  CIMAGE* LAYER3CIMAGE = nullptr;
  CIMAGE* BGLAYERCIMAGE = nullptr;
  // Working images of the page saver for portrait and landscape file pages.
  CIMAGE* SAVEVERTCIMAGE = nullptr;
  CIMAGE* SAVEHORICIMAGE = nullptr;
  CIMAGE* LASSOLAYERCIMAGE = nullptr;
  // The layer is to be written by the next page save.
  bool SAVE_MAINLAYER = false;
  bool SAVE_LAYER1 = false;
  bool SAVE_LAYER2 = false;
  bool SAVE_LAYER3 = false;
  bool SAVE_BGLAYER = false;
  // Cancel byte of the search for a page by its page id: set by the stop
  // request on one thread, read and cleared by the running search on another.
  std::atomic<bool> STOP_SEARCH_PAGEID{false};
  // The strokes of the open page, in page order.
  std::vector<TrailContainer> PAGETRAILS;
  // The selected strokes of the active shift (the lasso region a title or
  // link is made from).
  std::vector<TrailContainer> REGIONALTRAILS;
  // Trimming rectangle in screen pixels; all zero: no trimming.
  cv::Rect TRIMMING_RECT_CV{0, 0, 0, 0};
  // Undo list of layer images, oldest first.
  std::vector<RefundEntry> REFUNDLIST;
  // Rotation code of the screen.
  int ROTATION_TYPE = 1000;
  // Page-change tracking stored under the index entry "DIRTY".
  DIRTYDATA DIRTY_DATA;
  // Draw version of new strokes (1, 3 or 4).
  int DRAWVERSION = 3;

 private:
  CIMAGE** layer_field(const std::string& layer);
};
