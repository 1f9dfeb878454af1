// Format upgrades of note, mark and sticker files (class QvfileUpdate): the
// checks that tell whether a file needs one, the version ladder that names
// the step for a file's kind and version, the frame that every whole-file
// step runs (the old file moved to path + ".update", the new file written at
// the path from it, verified, and the side file removed or moved back), and
// the steps that only rewrite a header in place.
//
// No lock inside: the natives that run an upgrade hold the path's FileLock;
// each whole-file step moves that hold onto its new file before the side
// file goes (FileLock::hold_rewritten).
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_process.h"

class QvCommon;

// Suffix of the side file of whole-file upgrade steps.
constexpr const char* QV_UPDATE_SIDE_SUFFIX = ".update";

// The step the version ladder names for a file.
struct UpdateLadderStep {
  // Name of the step's member, or empty when the file is refused or current.
  std::string step;
  // Version the step writes.
  std::string target;
  // Rewrites only the header (no side file).
  bool inPlace = false;
  // The file already has the current version.
  bool current = false;
  // Log text of a refusal.
  std::string refusal;
};

// What a whole-file step does inside the shared frame. Every callback
// returns 0 or a code; the frame logs `...Log` on a failure and rolls back.
struct UpdateStepContext;
struct WholeFileStep {
  // Log name ("update_file_v1").
  std::string name;
  // Type tag followed by the target version (24 characters).
  std::string header;
  // Runs the source check with this backup path (steps from the sixth on).
  bool sourceCheck = false;
  std::string backupPath;
  // Log text of a failed move aside.
  std::string renameLog = "note file rename error.errno:";
  // Index prefixes whose items the context receives before the blocks.
  std::vector<std::string> prefixes = {"STYLE", "PAGE", "KEYWORD_", "TITLE_"};
  // Reads the page module from the side file (default: load_pagefeature
  // with every key and the strokes).
  std::function<int(UpdateStepContext&, int page)> loadPage;
  // The file-level blocks (the styles before the first page).
  std::function<int(UpdateStepContext&)> fileBlocks;
  // The page's layers, strokes and further blocks; the frame then writes
  // the page module. Default: layers copied, strokes renumbered.
  std::function<int(UpdateStepContext&, int page)> pageBlocks;
  // Runs on the file record and the index items before the file module is
  // written (copies the highlight block, sets keys and the identifiers of
  // the new file).
  std::function<int(UpdateStepContext&)> fileModule;
  // The new index starts with the entry "DIRTY" "0".
  bool dirtyEntry = false;
  // Pages taken from the PAGE keys in page-number order (mark files keep
  // their numbers, gaps included); progress is the ordinal. Else 1..count.
  bool pagesByKey = false;
  // A cancel also clears the cancel flag.
  bool cancelClears = false;
};

// The state of one run of a whole-file step.
struct UpdateStepContext {
  QvCommon* common = nullptr;
  std::string path;
  std::string side;
  FILE* fp = nullptr;
  Fileindex index;
  Filefeature filefeature;
  std::map<std::string, std::vector<ModuleItem>> lists;
  std::vector<ModuleItem> items;
  Pagefeature page;
  CIMAGESIZE size;
  QvfileProcess process;
  QvfileLoad load;
};

class QvfileUpdate {
 public:
  QvfileUpdate() {}

  // ---- Steps 14 and 15, the anti-aliasing conversion and the mark page
  // orientation passes (qv_file_update_steps.cpp, qv_file_update_antialias.cpp,
  // qv_file_update_orientation.cpp).
  // Note "QV_FILE_VER_20220013" to "QV_FILE_VER_20230014": the header only
  // when the index has no TITLE_ and no LINKO_ entry, else the whole file
  // with title and link bitmaps cut to their rectangles and title and link
  // strokes rebuilt. 0, 1, 13, 14, 17, 18, 33, 35, 37, 38, 52.
  int update_notefile_v14(QvCommon* common, std::string path, std::string backupPath);
  int read_path_data_v14(std::string path, int totalpath_site, std::vector<TrailContainer>& strokes,
                         int& count);
  // "QV_FILE_VER_20230014" to "...15": pen colours and title styles moved,
  // layers redrawn, highlight and id-table blocks copied.
  int update_notefile_v15(QvCommon* common, std::string path, std::string backupPath);
  int update_markfile_v15(QvCommon* common, std::string path, std::string backupPath);
  int read_path_data_v15(std::string path, int totalpath_site, std::vector<TrailContainer>& strokes,
                         int& count);
  // Version 15 files whose ANTIALIASING_CONVERT is not 2: strokes switched
  // to the anti-aliased draw versions, layers (sticker: its image) redrawn,
  // ANTIALIASING_CONVERT set to 2; the version stays.
  int antialiasing_convert_note_15(QvCommon* common, std::string path, std::string backupPath);
  int antialiasing_convert_mark_15(QvCommon* common, std::string path, std::string backupPath);
  int antialiasing_convert_sticker_15(QvCommon* common, std::string path, std::string backupPath);
  int read_path_data_v15_for_antialiasing(std::string path, int totalpath_site,
                                          std::vector<TrailContainer>& strokes, int& count);
  // Mark files of "QV_FILE_VER_20230015" and later (code 5 below): the
  // pages whose number less one is in `pages` become landscape; the
  // orientation pass also turns the others back to portrait. Gated by
  // HORIZONTAL_CHECK (the one-time pass runs while it is not 0, the
  // repeatable one while it is not 1); both write 0.
  int generate_mark_horizontal_page(QvCommon* common, std::string path, std::string backupPath,
                                    std::vector<int>& pages);
  int generate_mark_page_orientation(QvCommon* common, std::string path, std::string backupPath,
                                     std::vector<int>& pages);
  // ---- End of steps 14 and 15, anti-aliasing and orientation.

  // ---- Checks from the first 24 bytes: 0 current, 48 not a note or mark
  // file (and not of the oldest format), 49 to be upgraded, 50 newer than
  // this engine, 53 (launcher only) older than "QV_FILE_VER_20210009", 55 no
  // such path.
  int update_check(std::string path);
  int update_check_for_launcher(std::string path);

  // The step for a file of `kind` ("note", "mark", "stck"; anything else the
  // oldest format's tag-less header) and `version`; `antialiasingConvert`
  // is the file module's ANTIALIASING_CONVERT (for version 15).
  static UpdateLadderStep ladder_step(const std::string& kind, const std::string& version, int antialiasingConvert);

  // Runs a whole-file step through the frame. A side file left by an
  // earlier interrupted step is settled first: put back over a missing or
  // unsound file, or kept (the step then fails) when it is unsound too. 0,
  // 1, 13, 14, 17, 18, 33, 35, 37, 52.
  int run_whole_file_step(QvCommon* common, const std::string& path, WholeFileStep& step);

  // ---- In-place steps: only the header (and for update_file_13 a tail).
  // "QV_FILE_VER_20220012" to "...13": the tail record is appended before
  // the header changes. `type` 1 writes the mark tag, else the note tag.
  // 0, 1, 17, 18, 25, 33, 38.
  int update_file_13(std::string path, int type);
  // Mark "QV_FILE_VER_20210010" to "QV_FILE_VER_20220011". 0, 1, 18, 25, 33,
  // 35, 38.
  int update_markfile_v8(QvCommon* common, std::string path, std::string backupPath);
  // Mark "QV_FILE_VER_20220013" to "QV_FILE_VER_20230014". As above.
  int update_markfile_v14(std::string path, std::string backupPath);
  // "QV_FILE_VER_20230015" to "QV_FILE_VER_20260016", the type tag kept.
  // 0, 1, 18, 24, 25, 33, 35, 38.
  int update_file_v16(std::string path, std::string backupPath);

  // ---- Files written before "QV_FILE_VER_20200007" and the oldest format.
  // Stroke readers of the first four versions: the raw block at `site` (of
  // one layer, `layer`, in version 1; of the page in the others) decoded in
  // the version's record layout, its stored erasing replayed, the strokes
  // thinned and appended to `trails`; `count` is then its size. Site 0 reads
  // nothing. 0, 1, 11, 17, 25, 38, 46 (a record that does not decode), 52
  // (version 1 only: cancelled).
  int read_path_data_v1(QvCommon* common, std::string path, int site, int layer, std::vector<TrailContainer>& trails,
                        int& count);
  int read_path_data_v2(std::string path, int site, std::vector<TrailContainer>& trails, int& count);
  int read_path_data_v3(std::string path, int site, std::vector<TrailContainer>& trails, int& count);
  int read_path_data_v4(std::string path, int site, std::vector<TrailContainer>& trails, int& count);
  // Note steps of "QV_FILE_VER_20200001"/"...02", "...03", "...05" and
  // "...06" to "QV_FILE_VER_20200007". 0, 1, 13, 14, 17, 18, 33, 35, 37, 52.
  int update_file_v1(QvCommon* common, std::string path);
  int update_file_v2(QvCommon* common, std::string path);
  int update_file_v3(QvCommon* common, std::string path);
  int update_file_v4(QvCommon* common, std::string path);
  // Stroke readers of "QV_FILE_VER_20200007"/"...08" (v5), "...09" (v9),
  // "...10" (v10) and "QV_FILE_VER_20220011" (v11): the page's raw block
  // appended to `trails`, marker colours moved to their odd codes (not in
  // v11), title strokes given their box and attributes (v11 only). Site 0
  // reads nothing. 0, 1, 11, 17, 25, 38, 46 (v11: the list then emptied).
  int read_path_data_v5(std::string path, int site, std::vector<TrailContainer>& trails, int& count);
  int read_path_data_v9(std::string path, int site, std::vector<TrailContainer>& trails, int& count);
  int read_path_data_v10(std::string path, int site, std::vector<TrailContainer>& trails, int& count);
  int read_path_data_v11(std::string path, int site, std::vector<TrailContainer>& trails, int& count);
  // Note steps: "QV_FILE_VER_20200007" to "...08" (layers with marker strokes
  // redrawn), "...08" to "QV_FILE_VER_20210009" (layer sequences name the
  // background), "QV_FILE_VER_20220011" to "QV_FILE_VER_20220013" (DIRTY,
  // FILE_ID and PAGEIDs from the old file's MD5, or from a fresh identifier
  // when it cannot be computed).
  int update_file_v5(QvCommon* common, std::string path);
  int update_file_v6(QvCommon* common, std::string path, std::string backupPath);
  // "QV_FILE_VER_20210009" to "QV_FILE_VER_20210010": white line erasers
  // applied to the strokes before them and removed; covers kept, styles
  // copied once. A cancel clears the cancel flag.
  int update_file_v7(QvCommon* common, std::string path, std::string backupPath);
  // "QV_FILE_VER_20210010" to "QV_FILE_VER_20220011": every page title gets
  // a title stroke among its page's strokes (control numbers of the strokes
  // inside it, the main layer redrawn); a file without titles only gets its
  // header changed in place. 0, 1, 13, 14, 17, 18, 25, 33, 35, 37, 38, 52.
  int update_file_v8(QvCommon* common, std::string path, std::string backupPath);
  int update_file_v9(QvCommon* common, std::string path, std::string backupPath);

  // ---- Mark steps (qv_file_update_legacy_marks.cpp): the file module, the
  // keywords and per page MAINLAYER, the strokes (renumbered) and the page
  // module, pages under the numbers of their PAGE keys. "...01"/"...02"
  // (no strokes read), "...03", "...05", "...06" to "QV_FILE_VER_20200007"
  // (the first three with five-star lists rebuilt from the strokes);
  // "...07" to "...08" (main layer redrawn under marker strokes); "...08" to
  // "QV_FILE_VER_20210009"; "...09" to "QV_FILE_VER_20210010" (white line
  // erasers applied); "QV_FILE_VER_20220011" to "QV_FILE_VER_20220013"
  // (DIRTY, FILE_ID and page ids as the note step gives them). The first six
  // neither test the cancel flag nor report progress; the last two clear the
  // flag when they see it. 0, 1, 13, 14, 17, 18, 33, 35, 37, 52.
  int update_markfile_v1(QvCommon* common, std::string path);
  int update_markfile_v2(QvCommon* common, std::string path);
  int update_markfile_v3(QvCommon* common, std::string path);
  int update_markfile_v4(QvCommon* common, std::string path);
  int update_markfile_v5(QvCommon* common, std::string path);
  int update_markfile_v6(QvCommon* common, std::string path, std::string backupPath);
  int update_markfile_v7(QvCommon* common, std::string path, std::string backupPath);
  int update_markfile_v9(QvCommon* common, std::string path, std::string backupPath);

  // ---- The oldest format (qv_file_update_oldest.cpp): a tag-less
  // "QV_FILE_RSR_20190529" file whose name ends with ".note" or ".mark" (any
  // case) rewritten as a "QV_FILE_VER_20230015" note or mark: per page the
  // 16-bit screen frame as the main layer, strokes traced from it, five-star
  // marks from the page's FIVESTAR items, a white background (notes). The
  // old file waits at path + ".update" and is put back on any failure; a
  // failed rename back keeps it there. 0, 1, 5, 9, 10, 11, 17, 18, 25, 33,
  // 35, 37, 38, 55 (nothing touched), 57 (not of that format).
  int upgrade_non_q_format_file(QvCommon* common, std::string path);

 private:
  QvfileLoad m_load;
};

// Opens the file "rb+", lets `write` change it, then flush, sync, close and
// verify. 0, 1, 18, 25, 33, 35, 38 (or the code of `write`).
int rewrite_file_in_place(const std::string& path, const std::function<int(FILE*&)>& write);
// The 24-byte header at offset 0 of an open file. 0, 18, 38.
int write_header_at_start(FILE*& fp, const std::string& header);
// The page's five-star list rebuilt from its live main-layer five-star
// strokes of at least five points.
void collect_page_fivestars(Pagefeature& page, std::vector<TrailContainer>& trails);
// A stroke of the layer is a marker (pen type 5 or 11) of colour 0, 1, 48,
// 49, 80 or 81.
bool is_layertrails_contain_markpen(std::vector<TrailContainer>& trails, int layer);
// LAYERSEQ names BGLAYER: "none" becomes "BGLAYER", "nolayer" stays, any
// other sequence without it gets it appended.
void normalize_layerseq_bglayer(Pagefeature& page);
// Every stroke's in-page number raised by 1; the live pen strokes drawn into
// a scratch page image, which recomputes their outlines. False, nothing
// changed, when a number is the int limit already.
bool redraw_trails_for_contours(std::vector<TrailContainer>& trails, CIMAGESIZE size);
// The layer's white line erasers applied one by one and removed (pieces
// numbered from `counter` on); the rest appended to `out`. False, the cancel
// flag cleared, when it was set between two erasers.
bool cut_layer_trails_by_line_eraser(QvCommon* common, int& counter, std::vector<TrailContainer>& layer,
                                     std::vector<TrailContainer>& out);

// Logs maxX and maxY of the first stroke that has both, else the page's
// height and width.
void log_trails_maxxy(std::vector<TrailContainer>& trails, CIMAGESIZE size);
// Each generated title stroke of `page` (in list order) given the control
// numbers of the page strokes inside its rectangle and the next free in-page
// number, then appended; `added` tells whether one was. A title stroke
// without its two corners is left out.
void add_title_trails_for_page(std::vector<TrailContainer>& titles, std::vector<TrailContainer>& trails,
                               CIMAGESIZE size, unsigned int page, bool& added, const std::string& machineName);

// The base of the identifiers an upgrade derives from the old file at
// `side`: its MD5 as 32 lower-case hex digits, or, when it cannot be
// computed, a fresh unique text of the same length made as file ids are, so
// that no two such files share their FILE_ID and page ids.
std::string update_identifier_base(const std::string& side);

// An in-place step stopped inside its version write leaves a version made of
// a prefix of the new one and the rest of the old one, which no reader
// takes. Such a version is put back to the old one (the step had not
// finished; nothing else of the file changed), durably. True when the
// header was put back; false when the version is a known one or no step
// explains it.
bool restore_torn_update_header(const std::string& path);

// The version-12 step stopped inside its tail record leaves the old file
// with the first bytes of the record behind it: those bytes are cut off
// again (durably). True when they were.
bool restore_torn_update_tail(const std::string& path);

// Whether a backup path a caller chose may be used by the backup check: a
// regular file or a path that does not exist yet (never a link, folder or
// device), and not a side-file name that crash recovery removes. "none" and
// the empty path mean no backup and are accepted.
bool is_usable_backup_path(const std::string& path, const std::string& backupPath);

// ---- Whole-file steps 14 and 15, the anti-aliasing conversion and the mark
// page orientation passes (qv_file_update_steps.cpp,
// qv_file_update_antialias.cpp, qv_file_update_orientation.cpp).
//
// Stroke readers of these steps: the raw stroke block at `site` of the file
// at the path, each decoded stroke passed through `perStroke` (may be
// empty) and appended to `strokes`; `count` is then the list's length. Site
// 0: 0 at once, nothing touched. 0, 1, 11, 17 (site beyond the file, a short
// read, or a record that does not decode: the list is then emptied), 25, 38.
int read_raw_stroke_block(const std::string& path, int site, std::vector<TrailContainer>& strokes, int& count,
                          const std::function<void(TrailContainer&)>& perStroke);
// A title stroke's type mapped by the version-15 title style map (1048254 to
// 1157254, 1080000 to 1201000) and its link-info text rewritten with field 2
// equal to the type. Other strokes: nothing.
void convertTitleTrailStyle(TrailContainer& trail);
