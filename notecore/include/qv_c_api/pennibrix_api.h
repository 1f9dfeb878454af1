// The engine facade: a stateless class that the Java bridge makes on its
// stack for one call. Members check their arguments first (a failed check
// logs its text and returns the failure value without opening a file), make
// the reader and writer objects they need on their own stack, and take no
// file lock: the natives that change a file hold its FileLock around the
// call. Results: bool for changes, -1 for a failed int, fixed defaults for
// strings, plain records.
#pragma once

#include <jni.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_operation/qv_file_conflict.h"

class QvCommon;
struct CIMAGE;

struct FilePageIdResult {
  int32_t code = 0;
  std::vector<PageIdInfo> pages;
};

// The page chosen for background recognition; "none", "none", -1 when none.
struct PageInfoForRecogn {
  std::string file_id = "none";
  std::string page_id = "none";
  int32_t page_num = -1;
};

class PennibrixApi {
 public:
  PennibrixApi() {}

  // ---- Recognition metadata
  int fetch_page_recogn_type(std::string path, int page);
  int get_page_recogn_file_status(std::string path, int page, bool log);
  int fetch_file_recogn_type(std::string path);
  std::string fetch_file_recogn_language(std::string path);
  // Setters: true when written or already set; arguments are checked first
  // (page types 0 or 1, file statuses 0 to 3, languages not empty), then
  // the attribute writers of QvfileChange write them.
  bool set_page_recogn_type(std::string path, int page, int type);
  bool set_page_recogn_file_status(std::string path, int page, int status);
  bool set_page_recogn_language(std::string path, int page, std::string language);
  bool set_file_recogn_type(std::string path, int type);
  bool set_file_recogn_language(std::string path, std::string language);

  // ---- Identifiers
  // FILE_ID; empty when unreadable or not set.
  std::string fetch_fileid(std::string path);
  // PAGEID of the page; empty when unreadable or not set.
  std::string fetch_pageid(std::string path, int page);
  // Every page with its page id: code 0, 2 (empty path) or the index load's.
  FilePageIdResult get_file_pageid_list(std::string path);
  // The first page of a recognition file (FILE_RECOGN_TYPE 1) whose
  // RECOGNFILESTATUS is 1 and whose RECOGNSTATUS is 1 (mode 1) or not 1
  // (mode 0).
  PageInfoForRecogn fetch_pageinfo_for_recogn(std::string path, int mode);

  // ---- Compare and merge: handed to the comparison and merge operations,
  // whose codes come back unchanged (0 done, 52 cancelled, other failures).
  // Their bodies come with those operations.
  int collect_file_differences_by_page_id(std::string path1, std::string path2, uint64_t enabled_mask,
                                          PageIdCompareResult& result, std::string& error);
  int collect_file_differences_by_page_no(std::string path1, std::string path2, uint64_t enabled_mask,
                                          PageNoCompareResult& result, std::string& error);
  bool compare_file_cover(std::string path1, std::string path2);
  int merge_files_by_page_id_list(std::string destination, std::vector<std::pair<std::string, std::string>> picks,
                                  std::string cover_source);
  int merge_files_by_page_no_list(std::string destination, std::vector<std::pair<std::string, int>> picks,
                                  std::string cover_source);

  // Frees the stroke library's shared eraser work images.
  void free_zx_eraser_cimage();

  // ---- File safety (qv_backup/qv_recovery.cpp)
  // Brings a usable file back to the path after an abnormal end: the file
  // itself, repaired in place, or its ".defrag" or ".update" side file
  // (repaired when needed); then the side files are removed. Takes the
  // path's FileLock. True when the path ends up holding a verified file and
  // no side file is left.
  bool qv_recovery_file(std::string path);

  // ---- Upgrade drivers (qv_backup/qv_update_drivers.cpp)
  // Run the upgrade steps the file's version names, one after the other,
  // until the file has QVFILE_VERSION. The context publishes the file being
  // upgraded and the page being converted; its cancel byte, cleared on
  // entry, stops the chain before the next step (the file then holds the
  // last completed step's result) or inside a step at its next page (the
  // step puts the file back). True when the file ends current.
  bool update_note_file(QvCommon* common, std::string src_path, std::string bak_path);
  bool update_mark_file(QvCommon* common, std::string src_path, std::string bak_path);
  bool update_sticker_file(QvCommon* common, std::string src_path, std::string bak_path);

  // ---- Stroke, text-box and geometry queries (pennibrix_api_strokes.cpp).
  // Strokes go to Java converted between the file's page size and the
  // device's; the note context is read, never locked.
  jobject get_file_page_trails(JNIEnv* env, std::string path, int page);
  jobject get_region_trails(JNIEnv* env, QvCommon* common, std::string path);
  jobject get_cur_page_trails(JNIEnv* env, QvCommon* common, std::string path);
  // The stroke intake from the handwriting client or from a Java list: the
  // accepted strokes, already applied to the page and journalled.
  jobject get_trailcontainer(JNIEnv* env, QvCommon* common, std::string app_name, std::string journal_path,
                             std::string layer_name, std::string path, int page, int long_press);
  jobject get_jni_trailcontainer(JNIEnv* env, QvCommon* common, jobject jni_trails, std::string journal_path,
                                 std::string layer_name, std::string path, int page, int long_press);
  jobject get_recogn_data_pointer_event_with_file(JNIEnv* env, std::string path, int page, bool reduce);
  // Geometry strokes of the listed layers (","-separated names).
  jobject get_cur_page_geometry_trails(JNIEnv* env, QvCommon* common, std::string layer_list);
  jobject get_lasso_textboxinfo(JNIEnv* env, QvCommon* common);
  jobject get_curpage_textboxinfo(JNIEnv* env, QvCommon* common);
  jobject get_filepage_textboxinfo(JNIEnv* env, std::string path, int page);
  // Pairs (page number, its text boxes) of the pages that hold text boxes.
  jobject get_file_textboxinfo(JNIEnv* env, std::string path);
  // The page strokes inside a selection stroke drawn by the user.
  jobject get_specify_trails(JNIEnv* env, QvCommon* common, jobject jni_lasso);
  int lasso_shadow_trails_by_long_press(QvCommon* common, std::string path, int page, std::string layer_name,
                                        cv::Point point, bool flag);
  std::vector<TrailContainer> get_specific_shadow_trails_by_file(std::string path, int page, int shadow_type,
                                                                 int index);

  // ---- Page stroke modification (pennibrix_api_strokes.cpp). Changes are
  // appended: layer bitmaps, stroke block, titles, links, page module, index
  // and tail; a failed write cuts the file back to its old length.
  // A complete new stroke list and the drawable layers it touches.
  struct ModifyPageTrailsPrepareResult {
    std::vector<TrailContainer> trails;
    std::vector<std::string> layer_names;
  };
  // Deletions and insertions on one layer, applied to the page's strokes.
  struct ModifyPageTrailsCachePrepareResult {
    bool success = false;
    // A text box, digest, title, link or picture was deleted or inserted.
    bool has_special_trails = false;
    std::vector<TrailContainer> trails;
    std::vector<std::string> layer_names;
  };
  static ModifyPageTrailsPrepareResult prepare_modify_page_trails_from_jni(JNIEnv* env, jobject jni_trails);
  static ModifyPageTrailsCachePrepareResult prepare_modify_page_trails_from_jni(
      JNIEnv* env, int layer_no, jobject delete_trail_nums, jobject insert_trails,
      const std::vector<TrailContainer>& page_trails);
  bool modify_page_trails_from_file(JNIEnv* env, std::string& path, int page, jobject jni_trails);
  bool modify_page_trails_in_file(JNIEnv* env, std::string& path, int page, int layer_no, jobject delete_trail_nums,
                                  jobject insert_trails);
  // Moves the strokes into the context's page and redraws the layer; the
  // undo and redo lists are emptied.
  bool modify_page_trails_in_cache(QvCommon* common, int layer_no, int page, std::vector<TrailContainer>& trails);
  bool write_page_trails_to_file(std::string& path, int page, std::vector<TrailContainer>& trails,
                                 const std::vector<std::string>& layer_names);
  // The same for strokes in the note context's coordinates.
  bool write_page_trails_to_file_from_cache(QvCommon* common, std::string& path, int page,
                                            std::vector<TrailContainer>& trails,
                                            const std::vector<std::string>& layer_names);
  // Removes every stroke of one drawable layer of a file page.
  bool clean_page_layer_from_file(std::string& path, int page, std::string& layer_name);

  // ---- Fill pen (pennibrix_api_fill.cpp): erases (colour 255), recolours or
  // creates the fill under the point on the context's layer.
  bool generate_fill_trail(QvCommon* common, int page, std::string layer_name, cv::Point point, int fill_color);

  // ---- Stickers, digest resize and page queries (pennibrix_api_pages.cpp).
  static bool generate_sticker_by_trails(JNIEnv* env, int machine_type, int rotation_code, jobject jni_trails,
                                         std::string sticker_path);
  // Scales page 1's strokes about their centre, saves and compacts the file.
  static bool digest_pages_resize(std::string path, float factor);
  // JniRect of the drawn bounding rectangle; (0, 0, 0, 0) on failure.
  static jobject get_trails_real_rect(JNIEnv* env, int machine_type, int rotation_code, jobject jni_trails);
  // ArrayList of JniRect at the rotation code; never null.
  static jobject get_page_disable_rects(JNIEnv* env, std::string path, int page, int rotation_code);
  // ArrayList of JniTrailContainer inside the lasso; never null.
  static jobject get_specify_trails_from_file(JNIEnv* env, std::string path, int page, std::string layer_name,
                                              jobject lasso);
  static jobject get_lasso_geometryinfo(JNIEnv* env, QvCommon* common);
  static jobject get_textboxinfo_by_point(JNIEnv* env, QvCommon* common, std::string layer_name, cv::Point point);
  static bool extract_valid_pages_from_corrupt_file(std::string path);
  static std::string image_file_to_gray_pngstring(std::string path, cv::Size size);
  static bool gray_pngstring_to_image_file(std::string png, std::string path);

  // ---- Rendering stroke lists
  // Generated strokes (text boxes, digests, titles, links, pictures) are
  // rebuilt for a page size before a list is drawn or written; drawing a
  // list layer by layer computes every stroke's outline.
  struct RenderTrailsResult {
    bool success = false;
    std::vector<TrailContainer> trails;  // empty unless success
  };
  // Rebuilds the generated strokes in place; false at the first that
  // cannot be rebuilt (those before it are rebuilt already).
  static bool process_non_normal_trails(std::vector<TrailContainer>& trails, CIMAGESIZE page_size, int machine_type,
                                        int page);
  // Rebuilds, then redraws each named layer into `image` (a white scratch
  // image of the page size when null), which ends holding the last layer.
  static bool render_trails(std::vector<TrailContainer>& trails, CIMAGESIZE page_size, int machine_type, int page,
                            const std::vector<std::string>& layer_names, CIMAGE* image);
  static RenderTrailsResult render_page_trails(std::vector<TrailContainer> trails, CIMAGESIZE page_size,
                                               int machine_type, int page, const std::vector<std::string>& layer_names);
  // The layers 0 to 3 that occur among the strokes, ascending.
  static RenderTrailsResult render_page_trails(std::vector<TrailContainer> trails, CIMAGESIZE page_size,
                                               int machine_type, int page);
  // A Java list of JniTrailData rendered and handed back as a new list; an
  // empty list for null, null when the rendering fails.
  static jobject render_page_trails_from_jni(JNIEnv* env, jobject jni_trails, int rotation_code, int machine_type,
                                             int page);
  // For every page: MAINLAYER from the stored bitmap and redrawn from the
  // strokes, and their difference, as PNG files in
  // drawpath_compare_folder() + the file's name + "/". The context is not used.
  static void compare_different_drawpath_bitmap(QvCommon* common, std::string path);
  // The diagnostic's folder ("/sdcard/EXPORT/drawpath_compare/" by default).
  static void set_drawpath_compare_folder(const std::string& folder);
  static std::string drawpath_compare_folder();
};
