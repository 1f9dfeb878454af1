// The note context: the per-note state that the engine keeps between calls.
// One object per Java note object; it holds no open file. Other units read
// and write the fields directly, so the field list is part of the interface.
//
// Threads: the cancel bytes, UPDATE_PAGE and UPDATE_FILE_PATH may be written
// on one thread while another reads them (a stop request, a progress poll);
// they are atomic, and the path is published whole under its own lock. Every
// other field is used by one operation at a time.
#pragma once

#include <opencv2/core.hpp>

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "tools/moveoperation.h"

// One undo or redo snapshot: the run-length code of a layer image's pixels.
// Owns its buffer (malloc'ed, freed with free_pointer); move-only.
struct RefundEntry {
  RefundEntry() = default;
  RefundEntry(unsigned char* code, int codeLength) : data(code), length(codeLength) {}
  ~RefundEntry();
  RefundEntry(const RefundEntry&) = delete;
  RefundEntry& operator=(const RefundEntry&) = delete;
  RefundEntry(RefundEntry&& other) noexcept;
  RefundEntry& operator=(RefundEntry&& other) noexcept;

  unsigned char* data = nullptr;
  int length = 0;
};

// A text that one thread replaces while another reads it: every read gets a
// whole value.
class QvSharedText {
 public:
  QvSharedText& operator=(const std::string& text) {
    set(text);
    return *this;
  }
  operator std::string() const { return get(); }
  void set(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = text;
  }
  std::string get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  bool empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// Most undo snapshots kept in REFUNDLIST.
constexpr size_t QV_REFUND_LIST_MAX = 20;

class QvCommon {
 public:
  QvCommon();
  ~QvCommon();
  QvCommon(const QvCommon&) = delete;
  QvCommon& operator=(const QvCommon&) = delete;

  // ---- Images (owned; null until made). Layer images are 8-bit gray at the
  // page size of a machine type and rotation code, made white.
  CIMAGE* MAINLAYERCIMAGE = nullptr;
  CIMAGE* LAYER1CIMAGE = nullptr;
  CIMAGE* LAYER2CIMAGE = nullptr;
  CIMAGE* LAYER3CIMAGE = nullptr;
  CIMAGE* BGLAYERCIMAGE = nullptr;
  // Working images of the page saver: portrait (rotation 1000) and landscape
  // (rotation 1090) page sizes, brought to the file's page size before a save.
  CIMAGE* SAVEVERTCIMAGE = nullptr;
  CIMAGE* SAVEHORICIMAGE = nullptr;
  // The lasso's drawing surface (layer name "LASSOLAYER").
  CIMAGE* LASSOLAYERCIMAGE = nullptr;
  // Eraser image of the partial eraser.
  CIMAGE* TRAILERASERCIMAGE = nullptr;
  // Undo snapshot of a layer taken by the lasso and shift operations.
  CIMAGE* REFUNDCIMAGE = nullptr;

  // ---- Save flags: the layer is written by the next save.
  bool SAVE_MAINLAYER = false;
  bool SAVE_LAYER1 = false;
  bool SAVE_LAYER2 = false;
  bool SAVE_LAYER3 = false;
  bool SAVE_BGLAYER = false;

  // ---- Settings handed down from Java.
  // Five-star marks are recognised in received MAINLAYER strokes.
  bool RECOGN_FIVESTAR_FLAG = true;
  // Real-time recognition is on.
  bool REALTIMERECOGN = false;

  // ---- Cancel bytes of the long operations: the starting call clears its
  // byte, the stop request sets it, the worker tests it once per item and
  // clears it when it stops.
  std::atomic<bool> STOP_FILE_UPDATE{false};
  std::atomic<bool> STOP_SEARCH_PAGEID{false};
  std::atomic<bool> STOP_EXTERNAL_LINK{false};
  std::atomic<bool> STOP_MULTI_PAGES{false};
  std::atomic<bool> STOP_ADD_STYLES{false};
  std::atomic<bool> STOP_BATCH_STYLE{false};

  // ---- Strokes of the open page and the stroke editor's state.
  // The strokes of the open page, in page order.
  std::vector<TrailContainer> PAGETRAILS;
  // A load of the open page into this context failed: the stroke list and
  // the layer images hold what the load left, not the page of the file. Set
  // when a load starts, cleared when one succeeds; a new context has loaded
  // nothing and is not marked. While it is set the stroke intake refuses
  // strokes and the page saves refuse to write, so nothing is written over
  // the page on disk and no journal is dropped whose strokes the file lacks.
  bool PAGE_LOAD_FAILED = false;
  // The partial eraser's working copy of PAGETRAILS.
  std::vector<TrailContainer> ERASETRAILS;
  // Selection being made: its layer, lasso stroke and the strokes inside and
  // outside the lasso.
  std::string LASSO_LAYER;
  TrailContainer LASSO_TRAIL;
  std::vector<TrailContainer> LASSO_IN_TRAILS;
  std::vector<TrailContainer> LASSO_OUT_TRAILS;
  // Active shift (the selection being moved): layer, lasso stroke, the
  // selected strokes and the rest of that layer.
  std::string REGIONALLAYER;
  TrailContainer REGIONAL_LASSO_TRAIL;
  std::vector<TrailContainer> REGIONALTRAILS;
  std::vector<TrailContainer> OUTREGIONALTRAILS;
  // The latest control stroke (pen type 4) taken in, and the latest geometry
  // stroke that ended an intake batch (kept for the shape generator).
  TrailContainer CONTROL_TRAIL;
  TrailContainer GEOMETRY_TRAIL;
  // Strokes held for pasting after a lasso copy or cut.
  std::string COPYLAYER;
  TrailContainer COPY_LASSO_TRAIL;
  std::vector<TrailContainer> COPYTRAILS;

  // Path of the file whose upgrade runs in this context; empty when none.
  QvSharedText UPDATE_FILE_PATH;

  // ---- Rectangles (x, y, width, height).
  cv::Rect RECT_CV{0, 0, 0, 0};
  cv::Rect COPY_RECT_CV{0, 0, 0, 0};
  cv::Rect SHADOW_RECT_CV{0, 0, 0, 0};
  // All zero: no trimming.
  cv::Rect TRIMMING_RECT_CV{0, 0, 0, 0};

  // ---- Undo and redo lists, oldest first; undo and redo take from the back.
  std::list<RefundEntry> REFUNDLIST;
  std::list<RefundEntry> RESTORELIST;
  // Edits applied since the last save.
  int UNSAVED_STEPS = 0;
  // Page (from 1) that the running upgrade converts.
  std::atomic<int> UPDATE_PAGE{1};

  // ---- Screen.
  // Rotation code of the screen (1000, 1090, 2000 or 2090).
  int ROTATION_TYPE = 1000;
  // Rotation code at which the active shift began, and at which the strokes
  // held for pasting were taken.
  int REGIONALROTATIONTYPE = 1000;
  int COPYROTATIONTYPE = 1000;
  int OFFSET_X = 0;
  int OFFSET_Y = 0;
  // Move, rotation or flip of the active shift.
  MOVEOBJECT MOVE_OBJECT;
  // Page-change tracking.
  DIRTYDATA DIRTY_DATA;
  // Sparse-stroke mode (kept, read by nothing).
  bool G_SPARSE_TRAIL = false;
  // Digitiser coordinate range.
  int TRAILMAXX = 15819;
  int TRAILMAXY = 11864;
  // Draw version of new strokes (1, 3 or 4).
  int DRAWVERSION = 3;
  // Refresh-area collection and the area collected.
  bool REFRESH_INFO = false;
  cv::Rect REFRESH_RECT{0, 0, 0, 0};
  // Appends to the stroke journal since the last synced one.
  int TMPFILE_SYNC_COUNT = 0;
  // Layer being edited ("MAINLAYER", "LAYER1" to "LAYER3"); pictures go there.
  std::string CURRENTLAYER = "MAINLAYER";

  // ---- Images by layer name ("MAINLAYER", "LAYER1", "LAYER2", "LAYER3",
  // "BGLAYER", "LASSOLAYER"; exact match).
  // Makes sure the layer's image has the page size of the machine type and
  // rotation code: a fitting image stays unless `force`, any other is
  // replaced by a new white one. Unknown names do nothing.
  void init_layer_cimage(std::string layer, int machineType, int rotation, bool force);
  // init_layer_cimage without force, then the image (null for an unknown
  // name, logged, or when it cannot be made).
  CIMAGE* determine_cimage(std::string layer, int machineType, int rotation);
  // The image of one of the five drawing layers as held (may be null) and
  // its layer number; other names give null and -1.
  CIMAGE* determine_cimage_and_seq(int& layerNumber, std::string layer);
  // After a rotation: an existing image of another size becomes a new white
  // image at the page size of MACHINETYPE and `rotation`.
  void generate_layer_cimage_by_rotation(std::string layer, int rotation);
  // Both working images of the saver at `size`; false when one cannot be made.
  bool init_save_cimage(CIMAGESIZE size, bool force);
  void init_trimming_rect();

  // ---- Canvas set-up of a note or a mark file.
  bool note_init_process(int machineType);
  bool mark_init_process(int machineType);

  // ---- Save flags by layer name (the five drawing layers).
  void change_layer_save_flag(std::string layer);
  bool get_layer_save_flag(std::string layer);
  // One line " M:m F:f S:s T:t B:b" of 0s and 1s.
  void log_layer_save_flag();
  // Whether what the context holds may not be written as a page because its
  // last page load failed (PAGE_LOAD_FAILED); logs "<who>: the open page
  // was not loaded, nothing saved" when so.
  bool page_write_refused(const char* who) const;

  // ---- Blanking.
  // Fills the five layer images and the lasso image white and empties
  // PAGETRAILS.
  void reset_cimages();
  void reset_cimage_by_layer(std::string layer);

  // ---- Undo and redo lists.
  // Appends a run-length-coded copy of the image; the list first drops its
  // oldest entry when it holds QV_REFUND_LIST_MAX.
  void add_refund_list(CIMAGE* image);
  // Drops the newest undo entry.
  void cancel_refund_list();
  // Drop the oldest entry.
  void free_refund();
  void free_restore();
  // Drop every entry.
  void free_refunds();
  void free_restores();
  // Empties RESTORELIST and marks the strokes that redo could bring back
  // (status -1, -2, -10) as dropped (-99).
  void clean_restore_list();

  // ---- Releases.
  void free_cimages();
  void free_trails();

 private:
  CIMAGE** layer_image_field(const std::string& layer);
  bool* layer_save_flag_field(const std::string& layer);
};
