// Operations on the strokes of a page. The stroke block parsers read the
// strokes of a page stroke block (TOTALPATH) from an open stream whose
// position stands after the block's marker word (raw form: the marker is the
// stroke count) or after the count (compressed forms). The layout is in
// docs/page-stroke-block.md.
//
// Every count and length read from the block is checked against the bytes
// left in the file (and in the block, when the caller bounds it) before
// anything is allocated; the walk
// over unpacked bytes checks every record against the unpacked length. A
// record that cannot be read or decoded ends the parse with an error code
// and leaves the strokes decoded before it in the list, so that no caller
// mistakes a damaged block for a page without strokes.
#pragma once

#include <jni.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_shadowinfo.h"

class QvCommon;

// How an eraser's area is built for the shadow eraser: kind 0 the inside of
// the closed eraser path, 1 and 2 the eraser stroke as drawn; any other kind
// does nothing. The flags choose what is handled (titles, links) and what is
// marked erased (text boxes, pictures: reported either way).
struct ERASER_DELETE_TYPE {
  int32_t kind = 0;
  bool handle_titles = true;
  bool handle_links = true;
  bool erase_textboxes = true;
  bool erase_pictures = false;
  // The page's titles and links are read, matched and rewritten under one
  // exclusive hold of the note: the caller's when it holds the note (false:
  // the journal replay, inside its native's hold), else (true: the stroke
  // intake) the step's own, taken for the title and link step only and only
  // when a first look finds the eraser over a title or link, so that the
  // intake's other strokes never wait behind a save. With true, a thread
  // that holds the note exclusively already is held under; one that holds
  // it only shared, or a lock that cannot be had, leaves the shadow strokes
  // (titles, links, text boxes, pictures) as they are.
  bool lock_note = false;
};

// One shadow stroke hit by an eraser: the title's or link's 1-based position
// among the page's titles or outgoing links (0 for text boxes and pictures),
// the stroke's number in page and its shadow rectangle.
struct ShadowRedoUndo {
  int32_t ordinal = 0;
  int32_t trailNumInPage = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};
struct TitleRedoUndo : ShadowRedoUndo {};
struct LinkRedoUndo : ShadowRedoUndo {};
struct TextboxRedoUndo : ShadowRedoUndo {};
struct BitmapRedoUndo : ShadowRedoUndo {};

// Everything one shadow-eraser call reports.
struct ShadowEraseHits {
  std::vector<TitleRedoUndo> titles;
  std::vector<LinkRedoUndo> links;
  std::vector<TextboxRedoUndo> textboxes;
  std::vector<BitmapRedoUndo> bitmaps;
  bool touchedTextbox = false;
  // Titles, links or text boxes were hit.
  bool deleted() const { return !titles.empty() || !links.empty() || !textboxes.empty(); }
  // Appends the numbers in page of the hit titles, links and text boxes.
  void append_numbers(std::vector<int>& nums) const {
    for (const auto& r : titles) nums.push_back(r.trailNumInPage);
    for (const auto& r : links) nums.push_back(r.trailNumInPage);
    for (const auto& r : textboxes) nums.push_back(r.trailNumInPage);
  }
};

// What one undo or redo step did. `step` is the step code taken (-1 when the
// image list was empty); the recognition lists name the strokes whose
// recognition must be redone (filled only while real-time recognition is on);
// `textboxes` holds the digest text boxes a code-51 step made visible; the
// flags say whether a title or link module was dropped or put back and
// whether a text box was hidden or shown.
struct RefundRestoreResult {
  bool success = false;
  int step = -1;
  std::vector<int> trail_nums;
  std::vector<TrailContainer> trails;
  std::vector<TextboxInfo> textboxes;
  bool title_changed = false;
  bool link_changed = false;
  bool textbox_changed = false;
};

// What a selection holds by kind, for the lasso menu: the counts of the live
// strokes and the numbers in page of all strokes (deleted ones too).
struct TrailKindCounts {
  bool valid = false;
  int lasso_links = 0;
  int picture_links = 0;
  int text_links = 0;
  int todo_links = 0;
  int titles = 0;
  int pictures = 0;
  int plain_textboxes = 0;
  int quote_digests = 0;
  int create_digests = 0;
  int five_stars = 0;
  int geometry_shapes = 0;
  int straight_lines = 0;
  int curves = 0;
  int circles = 0;
  int ellipses = 0;
  int polygons = 0;
  int ordinary = 0;
  std::vector<int> trail_nums;
};

// Whether a shape from Java can be made into points: its points and centre
// within the 16-bit page coordinates, radii 0..32767, an angle that stays
// finite in single precision and a pen width other than INT_MIN. Logs
// "geometry out of range" when not.
bool geometry_info_fits(const GeometryInfo& info);

class qv_trail_operate {
 public:
  // `block_left`: a bound on the bytes after the stream position, or -1 for
  // the end of the file alone. The page record passes -1: a block's length
  // field serves the block copy, not the strokes.
  // Results: 0 done, 9 unpacking failed, 11 out of memory, 17 read or
  // decode failure. The stream is not closed; its position afterwards is
  // wherever the parse stopped.

  // Raw form: `count` times [u32 L][L record bytes]. A count of 0 or less
  // reads nothing.
  int parse_trails_directly(FILE*& file, int count, std::vector<TrailContainer>& trails, int64_t block_left = -1);
  // The same walk with an earlier record layout's decoder: a record that does
  // not decode logs `decoder_log` and ends the parse with `decode_failure`.
  using RecordDecoderFn = int (*)(unsigned char*, int, TrailContainer&);
  int parse_trails_directly(FILE*& file, int count, std::vector<TrailContainer>& trails, RecordDecoderFn decoder,
                            const char* decoder_log, int decode_failure, int64_t block_left = -1);
  // Compressed forms: [u32 R][u32 P][P packed bytes], unpacking to `count`
  // times [u32 L][L record bytes]. `raw_len` receives R, then the number of
  // bytes unpacked; `packed_len` is not used (P is read from the block).
  int parse_trails_lz4(FILE*& file, int count, std::vector<TrailContainer>& trails, int& raw_len, int packed_len,
                       int64_t block_left = -1);
  int parse_trails_zlib(FILE*& file, int count, std::vector<TrailContainer>& trails, int& raw_len, int packed_len,
                        int64_t block_left = -1);

  // ---- Generated strokes ----------------------------------------------------------
  // The frame rectangle is field 4 of the SHADOW_INFO (page pixels of the
  // page of machineType and rotation); the stroke is numbered after
  // `trails`. Titles are two-point strokes, links closed five-point ones.
  bool generate_title_trail(std::vector<TrailContainer>& trails, int machineType, int rotation, int drawVersion,
                            TrailContainer& trail, int pageNum, SHADOW_INFO info);
  bool generate_link_trail(std::vector<TrailContainer>& trails, int machineType, int rotation, int drawVersion,
                           TrailContainer& trail, int pageNum, SHADOW_INFO info);
  // A picture stroke (kind 2000000) over info.rect, on the note context's
  // current layer, holding the picture (PNG) and its copy resized to the
  // rectangle; with `flag` the picture is field 12 of the stroke's own
  // shadow attributes. False, the stroke untouched, for a picture that does
  // not decode or an empty rectangle.
  bool generate_bitmap_trail(QvCommon* common, TrailContainer& trail, BitmapInfo info, bool flag);
  // A text box (kind 5000000) or digest (5000001 for text type 3, 5000002
  // for 4) over info.text_rect, its line height measured through Java. False,
  // the stroke untouched, for a text type above 4.
  bool generate_textbox_trail(std::vector<TrailContainer>& trails, int machineType, int rotation, int drawVersion,
                              TrailContainer& trail, int pageNum, std::string layerName, int controlCode,
                              TextboxInfo info);
  bool generate_digest_trail(std::vector<TrailContainer>& trails, int machineType, int rotation, int drawVersion,
                             TrailContainer& trail, int pageNum, std::string layerName, int controlCode,
                             TextboxInfo info);
  // A geometry stroke from a shape in page pixels; a shape that
  // geometry_info_fits refuses gets the stroke's attributes and no points.
  void generate_geometry_trail(TrailContainer& trail, std::string machineName, int rotation, int drawVersion,
                               int pageNum, std::string layerName, int numInPage, GeometryInfo info);
  // The shape of a geometry stroke in page pixels; false (info untouched)
  // for other strokes and for a circle or ellipse of fewer than five points.
  bool parse_trail_geometryinfo(TrailContainer& trail, GeometryInfo& info, int rotation, std::string machineName);
  // Java lists (java/util/ArrayList): JniGeometryInfo of the live geometry
  // strokes; JniTextboxInfo of the live text boxes; Pair(value, JniTextboxInfo).
  jobject get_geometryinfo_from_trails(JNIEnv* env, std::vector<TrailContainer>& trails, int rotation,
                                       std::string machineName);
  // JniTextboxInfo of a live text box; null otherwise.
  jobject get_textboxinfo_from_trail(JNIEnv* env, TrailContainer& trail);
  jobject get_textboxinfo_from_trails(JNIEnv* env, std::vector<TrailContainer>& trails);
  jobject get_pair_1_from_trails(JNIEnv* env, int value, std::vector<TrailContainer>& trails);
  // The point turned about the centre; coordinates cut toward zero.
  cv::Point rotate_point(cv::Point point, cv::Point2f centre, float degrees);
  // Replaces the stroke's samples by the closed ellipse (angle in radians).
  void generate_ellipse_points(cv::Point2f centre, int a, int b, float angle, TrailContainer& trail);

  // ---- Eraser over titles, links, text boxes and pictures ----------------------
  // Builds the eraser's area in the context's LASSOLAYER image (0 outside,
  // 254/255 inside), marks the live shadow strokes it hits with status -1,
  // drops the hit title and link modules of the page from the note file and
  // appends one record per hit to the lists. `erasedCount` is the number of
  // strokes the eraser step erased; `touchedTextbox` is set when a kind-1
  // eraser touches a live text box and is otherwise left alone.
  void eraser_delete_shadow(QvCommon* common, std::string path, int pageNum, TrailContainer eraser, int machineType,
                            int rotation, int erasedCount, std::vector<TitleRedoUndo>& titles,
                            std::vector<LinkRedoUndo>& links, std::vector<TextboxRedoUndo>& textboxes,
                            std::vector<BitmapRedoUndo>& bitmaps, ERASER_DELETE_TYPE type, bool& touchedTextbox);
  void eraser_delete_shadow(QvCommon* common, std::string path, int pageNum, TrailContainer eraser, int machineType,
                            int rotation, int erasedCount, ERASER_DELETE_TYPE type, ShadowEraseHits& hits) {
    eraser_delete_shadow(common, path, pageNum, eraser, machineType, rotation, erasedCount, hits.titles, hits.links,
                         hits.textboxes, hits.bitmaps, type, hits.touchedTextbox);
  }
  // Whether a live main-layer five-star mark of one of the pages lies inside
  // a title or outgoing-link rectangle of its page. Both five-star
  // operations return false at a page with a title that cannot be read (or
  // holds no rectangle); the clearing leaves that page as it is.
  bool check_page_shadow_rect_contain_fivestar(std::string path, std::vector<int> pages);
  // Clears (status -7) every main-layer five-star mark of the pages that lies
  // outside all title and link rectangles, rewrites each page that has
  // strokes, then loads page `reloadPage` into the context.
  bool clear_pages_fivestar(QvCommon* common, std::string path, std::vector<int> pages, int reloadPage);

  // ---- Stroke intake ----------------------------------------------------------------
  // Asks the handwriting client for its queued strokes one at a time and
  // appends those written by `appName` (one of the accepted applications)
  // with at least two points, in the context's draw version. An ask is tried
  // three times, 20 ms apart. False when an ask failed three times in a row;
  // strokes appended before stay. A client that cannot be reached is an
  // empty queue. At most 1,000 strokes are asked for in one call (the
  // pending count is the client's); the rest stays queued.
  bool ask_trail_process(JNIEnv* env, QvCommon* common, std::vector<TrailContainer>& trails,
                         const std::string& appName);
  // The client's queued strokes applied to the open page (transforms, then
  // the journal); `codes` receives one process-mode code per returned
  // stroke. Empty when the asks fail or nothing was accepted. With
  // `longPress` 1 the first stroke (the gesture's start) is dropped. Strokes
  // of "keyboard" come back as received, neither applied nor journaled.
  std::vector<TrailContainer> get_trailcontainer(JNIEnv* env, QvCommon* common, std::string journalPath,
                                                 std::string layerName, std::vector<int>& codes,
                                                 const std::string& appName, const std::string& path, int pageNum,
                                                 int longPress);
  // The same road for a Java list of JniTrailContainer: no application
  // filter, no point-count test, the strokes' draw version as Java set it.
  // Empty, nothing applied, when reading the list raised a Java exception
  // (left pending).
  std::vector<TrailContainer> get_jni_trailcontainer(JNIEnv* env, QvCommon* common, jobject trails,
                                                     std::string journalPath, std::string layerName,
                                                     std::vector<int>& codes, const std::string& path, int pageNum,
                                                     int longPress);

  // ---- Strokes taken in applied to the open page -----------------------------
  // Applies the batch to the context's open page (ink drawn, erasers erase,
  // five-star marks and control strokes filed) and returns the strokes to
  // report, appending one process-mode code per returned stroke to `codes`:
  // 0 ink, five-star mark or set-aside geometry stroke; 1 control stroke; 4
  // ink from a negative thickness; 5/6/7 trail eraser (shadows deleted /
  // strokes only / nothing); 8 to 12 line eraser (shadows or touched text
  // box / five-star marks / pictures / strokes only / nothing); 13/14/15 area
  // eraser. Titles, links and text boxes deleted by an eraser are saved into
  // the page at the end of the batch.
  std::vector<TrailContainer> transform_trails(QvCommon* common, std::vector<TrailContainer>& trails,
                                               std::string layerName, std::vector<int>& codes, std::string path,
                                               int pageNum, int machineType, int rotation);
  // A picture placed on the page: built from `info`, drawn into the layer and
  // appended to the page strokes (no undo snapshot). True.
  bool get_bitmap(QvCommon* common, std::string path, int pageNum, std::string layerName, BitmapInfo info,
                  TrailContainer& trail);
  // Appends copies of the strokes to the context's page strokes.
  void add_pagetrails(QvCommon* common, std::vector<TrailContainer> trails);

  // ---- Undo and redo of the open page ------------------------------------------
  // One step each (`steps` is not used): undo takes the newest live step
  // stroke of the page strokes, reverses it (statuses, title and link
  // modules, merged layers) and puts the layer image of `layerName` back from
  // the undo list, moving the current image to the redo list; redo takes the
  // oldest undone step and applies it again. A page whose titles, links or
  // text boxes changed is saved. Nothing to undo or redo is a success with
  // step -1.
  RefundRestoreResult refund_note_data_process(QvCommon* common, std::string path, int pageNum, std::string layerName,
                                               int steps, int machineType, int rotation);
  RefundRestoreResult restore_note_data_process(QvCommon* common, std::string path, int pageNum,
                                                std::string layerName, int steps, int machineType, int rotation);
  // Empties the undo and redo lists.
  void clear_refund_restore(QvCommon* common);
  // Gives every stroke named by the step stroke's control numbers the status
  // and appends copies of the titles, links and text boxes among them.
  void refund_restore_trail_process(std::vector<TrailContainer>& trails, const TrailContainer& step,
                                    std::vector<TrailContainer>& titles, std::vector<TrailContainer>& links,
                                    std::vector<TrailContainer>& textboxes, int status);
  // The line eraser's step: positive control numbers are the pieces it made
  // (and the shadow strokes it deleted), the others the negated numbers of
  // the strokes it cut. Restoring discards the pieces and shows the cut
  // strokes and shadow strokes again; repeating does the reverse.
  void refund_restore_eraseline_process(QvCommon* common, const TrailContainer& step,
                                        std::vector<TrailContainer>& titles, std::vector<TrailContainer>& links,
                                        std::vector<TrailContainer>& textboxes, bool restoring);

  // ---- Title, link and merged-layer modules matched to strokes -----------------
  // Operation 1 puts the module of the stroke back; any other value drops
  // the page's module whose rectangle matches the stroke's (within 1, in the
  // file's page frame). `useRectOri` takes the stroke's second rectangle.
  // The list forms drop every page module that matches one of the strokes.
  bool process_title_by_trail(QvCommon* common, std::string path, int pageNum, TrailContainer trail, int operation,
                              bool useRectOri, int machineType, int rotation);
  bool process_title_by_trails(QvCommon* common, std::string path, int pageNum, std::vector<TrailContainer> trails,
                               int operation, int machineType, int rotation);
  bool process_link_by_trail(QvCommon* common, std::string path, int pageNum, TrailContainer trail, int operation,
                             bool useRectOri, int machineType, int rotation);
  bool process_link_by_trails(QvCommon* common, std::string path, int pageNum, std::vector<TrailContainer> trails,
                              int operation, int machineType, int rotation);
  // Un-does (0) or re-does (1) the layer merge that the control stroke
  // (step 800) records: the strokes it names swap between merged (-15) and
  // live, both layers are redrawn and the page's layer texts are set back
  // or again.
  bool process_merge_layers(QvCommon* common, std::string path, int pageNum, TrailContainer control, int operation);

  // ---- Clean screen and bracket deletion -------------------------------------
  // Hides every live stroke of the layer in one undoable step (control
  // stroke 600, journaled before anything changes) and whitens its image;
  // on the main layer the page's titles and outgoing links go too. 0 done, 1
  // nothing to clear, -1 failure (nothing changed).
  int clean_screen(QvCommon* common, std::string path, std::string journalPath, int pageNum, std::string layerName);
  // Discards (-99) the strokes of a bracket gesture and redraws the main
  // layer: form 1 the newest stroke (count 1), form 2 the newest live
  // gesture stroke (count 1); with any other count both discard the newest
  // live gesture stroke after the first and the stroke before it.
  bool delete_mark_bracket_process_1(QvCommon* common, int count);
  bool delete_mark_bracket_process_2(QvCommon* common, int count);
  bool delete_mark_bracket_process_1(std::vector<TrailContainer>& trails, CIMAGE* image, int count);
  bool delete_mark_bracket_process_2(std::vector<TrailContainer>& trails, CIMAGE* image, int count);

  // ---- Selection of shadow strokes -----------------------------------------------
  // Adds to the lasso's m_controlNums the titles, links (with the strokes
  // they control), text boxes and pictures of its layer that the lasso
  // selects by their rectangles, leaves out the strokes of titles and links
  // it does not select, and sorts the numbers. The flags say which kinds
  // count as shadow strokes when deciding whether ink is selected already.
  // True when a shadow stroke joined the selection.
  bool selectline_shadow_trails(QvCommon* common, TrailContainer& lasso, bool titles, bool links, bool pictures,
                                bool textboxes);
  bool selectline_shadow_trails_from_file(std::vector<TrailContainer>& trails, std::string machineName,
                                          int rotation, TrailContainer& lasso, bool titles, bool links,
                                          bool pictures, bool textboxes);
  // Counts the live strokes by kind; strokes controlled by a title or link
  // count only through it.
  TrailKindCounts calculate_trail_type(const std::vector<TrailContainer>& trails);

  // ---- Stroke journal ------------------------------------------------------------
  // Appends [u32 length][record] per stroke, in the file's page frame, to the
  // journal; erasers that erased nothing are left out. An empty path, "NULL"
  // and "nullptr" keep no journal. True also when there was nothing to write.
  // A failed append is cut back to the last whole entry. Every tenth append
  // of a context is synced to storage.
  bool save_trails_to_tmpfile(QvCommon* common, std::string path, int pageNum, std::vector<TrailContainer> trails,
                              std::string journalPath);
};
