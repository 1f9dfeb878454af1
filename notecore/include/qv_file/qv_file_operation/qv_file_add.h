// Page and annotation creation on note files (class QvfileAdd): template
// blocks, blank pages and layers, keywords. Stateless: callers build one per
// call. Nothing here takes a lock; the natives that call it hold the file's
// FileLock.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_record_block.h"

class QvCommon;
class Pagefeature;
class Layerfeature;
class Linkfeature;
struct CrossFileMergeSession;

// Style key of a template: the name followed by the MD5 when the MD5 is
// neither empty nor "0", else the name alone.
std::string style_key(const std::string& name, const std::string& md5);

// Whether a template name or style key is a plain name: not empty, not ".",
// without "/", "..", a zero byte, or the index's delimiters "<", ">" and ":".
bool is_plain_style_name(const std::string& key);

// The system template file of a style key inside the template folder
// (get_system_style_dir). A key that is not a plain name (is_plain_style_name)
// or that resolves outside the folder is refused with a log line and gives
// false.
bool system_style_file(const std::string& key, std::string& file);

// The stored length and data of a system template file (u32 length, then
// the data; `data` holds length + 1 bytes, the last 0). The length must be
// above 0 and fit in the file's size; false (logged) otherwise or when the
// file cannot be read.
bool read_system_style(const std::string& file, MallocBytes& data, uint32_t& length);

// Appends the template block from its source: the picture file whole
// (`user`), else the system template file of `key`. 0; 17 the source cannot
// be read (the stream stays open); 18 the block cannot be written (the block
// writer has closed the stream).
int append_style_block(FILE*& fp, bool user, const std::string& key, const std::string& picture);

// One PDF page template to set: its name, MD5, picture file and page.
struct Pdf_Style_Info {
  std::string name;
  std::string md5;
  std::string picture;
  int page = 0;
};

// One template to store: picture file (user template), name, MD5 and type
// (0 system, 1 user).
// The picture of a title or link: `strokes`, taken on a screen of
// `screenMachine` at `screenRotation`, rescaled to the stored page (rotation
// code `pageCode` of `fileModel`, inside `trimming` when one is set), drawn
// for `layerName` and cut to `titleRect` (stored page coordinates). `inside`:
// the rectangle lies on the page, so the strokes are drawn where they are;
// otherwise they are drawn with the rectangle's corner at the page origin.
// Parts of the rectangle without page pixels stay white. `coded` gets the
// KELVO_RLE bytes of the titleRect.width x titleRect.height gray picture.
// 0; 11 the page image cannot be made; 10 coding failed; 24 an empty
// rectangle.
int make_title_picture(const cv::Rect& titleRect, bool inside, std::vector<TrailContainer> strokes,
                       int screenMachine, int screenRotation, int pageCode, const std::string& fileModel,
                       const cv::Rect& trimming, const std::string& layerName, std::vector<unsigned char>& coded);

struct SourceStyleInfo {
  std::string source;
  std::string name;
  std::string md5;
  int type = 0;
};

class QvfileAdd {
 public:
  QvfileAdd() {}

  // ---- Template blocks
  // Appends the template block of the named template at the stream's
  // position: a "user_" template copies the picture file whole, any other
  // name the stored length and data of its system template file. A failed
  // block writer closes the stream. The MD5 is not used.
  bool generate_styledata(FILE*& fp, std::string name, std::string md5, std::string picture_path);

  // ---- Pages and layers (0 done; see each for its codes). Every change is
  // appended; a failure cuts the file back to its old tail.
  // One blank page that becomes page `page`, with the template of
  // `style_page` (0: the page before) or page 1. 0, 1, 3, 5, 14, 17, 18, 24,
  // 26, 33.
  int create_note_page(QvCommon* common, std::string path, int page, int style_page, int orientation,
                       bool reset_images);
  // `count` blank pages at `page`, cancelled by the context's multi-page
  // byte (52). 0, 1, 3, 14, 17, 18, 24, 26, 33, 52.
  int create_note_muti_pages(QvCommon* common, std::string path, int page, int count, int style_page,
                             int orientation);
  // A page of a mark file. 0, 1, 13, 14, 17, 18, 24, 25, 33.
  int create_mark_page(QvCommon* common, std::string path, int page, int orientation);
  // Layer "LAYER1".."LAYER3" of a note page. 0, 1, 17, 18, 24, 26, 33.
  int create_note_page_layer(QvCommon* common, std::string path, int page, std::string layer_name);

  // ---- Templates set on one page: [template block], background layer
  // module, page module (EXTERNALLINKINFO 0), FILE_FEATURE with
  // STYLEUSAGETYPE, index and tail. `exists`: the file already holds the
  // template, whose data or picture is then not used. The user and PDF
  // setters count a new template in the context's change counter; their
  // picture is copied whole and closed (`picture` becomes null).
  // 0, 1, 14, 17, 18, 24 (PDF usage type), 25 (system), 26, 27, 33.
  int generate_systemstyle(std::string path, int page, std::string name, unsigned char* data, int length,
                           bool exists);
  int generate_userstyle(QvCommon* common, std::string path, int page, std::string name, std::string md5,
                         FILE*& picture, bool exists);
  int generate_pdfstyle(QvCommon* common, std::string path, int page, std::string name, std::string md5,
                        FILE*& picture, bool exists, int usage_type);

  // ---- Templates on many pages and template lists: one FILE_FEATURE, index
  // and tail per call. The batch and the list stop on their cancel bytes
  // (52); everything appended is then cut back.
  // Each entry's picture on its page; templates shared by entries are
  // stored once. 0, 1, 14, 17, 18, 24, 26, 27, 33.
  int generate_pdfstyles(QvCommon* common, std::string path, std::vector<Pdf_Style_Info> styles, int usage_type);
  // One template (type 0 system, 1 user) on the listed pages. 0, 1, 13, 14,
  // 17, 18, 24, 26, 27, 33, 52.
  int generate_style_by_batch(QvCommon* common, std::string path, std::vector<int> pages, int type,
                              std::string picture, std::string name, std::string md5);
  // Stores one template without a page. 0, 1, 5, 14, 17, 18, 24, 33.
  int add_style_data(std::string path, std::string picture, int type, std::string name, std::string md5);
  // Stores a list; unusable sources are logged and skipped. 0, 1, 14, 17,
  // 18, 33, 52.
  int add_styles_data(QvCommon* common, std::string path, std::vector<SourceStyleInfo> styles);

  // ---- Page duplication within a note
  // Copies page `source_page` to position `target_page` (1..9999; the pages
  // from there on move up by one): new drawing layers, recognition,
  // external link, id table and stroke blocks, keywords, titles and links
  // under the new number, a new page id; BGLAYER is shared. A failure cuts
  // the file back to its old tail. 0, 1, 3, 13, 17, 18, 24, 25, 33, 38, 47
  // (a title or link unreadable), 51 (a keyword unreadable).
  int copy_note_page(std::string path, int source_page, int target_page);
  // Appends MAINLAYER, LAYER1, LAYER2, LAYER3 (those whose site in `page` is
  // above 0) at the end of `file` and stores their new sites in `page`;
  // BGLAYER is the caller's. 0, or 5 at the first failure.
  int copy_layersfeature(FILE*& file, Pagefeature& page, Layerfeature& mainlayer, Layerfeature& layer1,
                         Layerfeature& layer2, Layerfeature& layer3);
  // One layer: its held bitmap as a new block (LAYERBITMAP renewed; the other
  // sites kept), then its module, whose site becomes the page's site of
  // `layer_name`. A drawing layer the page lacks is skipped. 0, 1, 18, 38.
  int copy_note_page_layer(Pagefeature& page, Layerfeature& layer, FILE*& file, std::string layer_name);

  // ---- Keywords
  // Source 0: the lasso selection of `common`; source 1: no position.
  // 0, 1, 14, 17, 18, 24, 25, 33.
  int create_keyword(QvCommon* common, std::string path, int page, std::string text, int keyword_source);

  // ---- Titles, links and text links made on the open page. Each appends its
  // picture block, module, an entry of page, y, x, height and width, index
  // and tail; a failure cuts the file back. Rectangles are converted to the
  // stored page; one that misses the page or outgrows it is refused before
  // any picture is made.
  // A title of the context's lasso selection (SHADOW_RECT_CV, raised to the
  // minimum side first and kept so; REGIONALTRAILS of REGIONALLAYER): the
  // module, then, with the old main layer on the undo list, the title shadow
  // stroke drawn into the main layer and added to PAGETRAILS, and the page
  // saved. 0; 28 the title was not written (nothing drawn); 54 the page save
  // failed after it.
  int create_title(QvCommon* common, std::string path, int page, int level, int style);
  // A link of the lasso selection (REGIONALTRAILS drawn on "MAINLAYER")
  // from the caller's record, under LINKO_ (LINKINOUT 0) or LINKI_. The
  // caller draws the shadow stroke and saves the page. On success `link`
  // holds the written LINKRECT, LINKRECTORI and LINKBITMAP. 0, 1, 5 (the
  // selection is off the screen page), 10, 11, 14, 17, 18, 24, 25, 33.
  int create_link(QvCommon* common, std::string path, Linkfeature& link, int page);
  // A text link at (link_rect_x, link_rect_y) of the screen: its frame sized
  // around `show_text` measured through Java, the shadow stroke drawn into
  // the main layer and added to PAGETRAILS, then the module (picture of that
  // stroke alone) under LINKO_. For link types 0 and 1 an empty or "none"
  // file id is read from the target, for type 0 the page id too. On success
  // the redo list is emptied and the change counter moves. 0, or -1 on any
  // failure (the stroke stays drawn when the write fails).
  int create_textlink(QvCommon* common, std::string src_file_path, int i_src_page, std::string dst_file_path,
                      int i_dst_page, int link_style, int link_type, int link_rect_x, int link_rect_y,
                      float font_size, std::string font_path, std::string full_text, std::string show_text,
                      int anti, int bold, int italic, std::string link_fileid, std::string link_pageid);

  // ---- Titles and links put back (undo and redo of their removal)
  // Appends the title module of the title shadow stroke `title_stroke` of
  // page `page` again: the picture of the context's page strokes that the
  // stroke's control numbers name, the module (level from the first four
  // characters of predictName, style the stroke type), a TITLE_ entry of
  // page, y, x, height and width, index and tail. `machine_type` and
  // `rotation` are those of the stroke's screen coordinates. The context's
  // change counter moves only when the title reached the file; a failure
  // cuts the file back. 0, 1, 10, 11, 17, 18, 24, 25, 33.
  int restore_title(QvCommon* common, std::string path, int page, TrailContainer title_stroke, int machine_type,
                    int rotation);
  // The same for a link shadow stroke: every module field from its shadow
  // attributes, always under a LINKO_ entry. 0, 1, 10, 11, 14, 17, 18, 24,
  // 25, 33, 40.
  int restore_link(QvCommon* common, std::string path, int page, TrailContainer link_stroke, int machine_type,
                   int rotation);
  // A link module read with its picture (load_page_linkfeature with the
  // bitmap) appended again as it was: the same picture bytes, every field,
  // and its LINKO_ or LINKI_ entry of page `page` at its stored rectangle.
  // For putting back a link whose removal was followed by a failure. A
  // failure cuts the file back. 0, 1, 14, 17, 18, 24 (no picture held or an
  // unusable LINKRECT), 25, 33, 40.
  int restore_link_module(std::string path, int page, const Linkfeature& link);
  // ---- Pages copied between files
  // One source page into a destination the caller holds open, written at its
  // end: layers, template (stored once per destination), recognition,
  // external link, id table and stroke blocks, page module, keywords,
  // titles and outgoing links. The entries go into `dst_index` (append mode:
  // added at its end; insert mode: inserted at `dst_page_num`, moving that
  // page and later ones up); the caller writes the index. A null `src_fp` is
  // opened "rb" and left open for the caller. 0, 3, 9, 10, 11, 17, 18, 24
  // (destination page outside 1..9999), 38, 47, 51, 56. After a failure the
  // written blocks stay and `dst_fp` may have been closed by a block writer.
  // By redraw, between page sizes (exactly one file of machine type 5):
  // strokes rescaled and rewritten, layers redrawn, template, title and link
  // bitmaps resized, rectangles scaled.
  int copy_cross_file_merge_page_by_redraw(FILE*& dst_fp, FILE*& src_fp, Fileindex& src_index, Fileindex& dst_index,
                                           Filefeature& src_filefeature, Filefeature& dst_filefeature,
                                           std::string src_file_path, int src_page_num, int dst_page_num,
                                           bool renew_pageid, std::string* out_pageid, bool append_mode);
  // Every block as stored; a `target_file_type` beginning with "mark" skips
  // the template.
  int copy_cross_file_merge_page_directly(FILE*& dst_fp, FILE*& src_fp, Fileindex& src_index, Fileindex& dst_index,
                                          std::string src_file_path, int src_page_num, int dst_page_num,
                                          bool renew_pageid, std::string target_file_type, std::string* out_pageid,
                                          bool append_mode);

  // Pages of one file inserted at `dst_page_num` of another, in ascending
  // source order; a missing destination is created ("note" unless
  // `target_file_type` begins with "mark"). The destination keeps its index
  // and tail until the new ones are written; any failure cuts it back to its
  // old length. 0, 1, 3, 5, 9, 10, 11, 13, 17, 18, 24, 25, 33, 38, 47, 51, 56.
  int copy_pages_cross_file(std::string src_file_path, std::vector<int> pages, std::string dst_file_path,
                            int dst_page_num, bool renew_pageid, std::string target_file_type);
  // Layer bitmaps, template, external links and outgoing links of the pages
  // (no strokes, recognition data, id table, keywords or titles) into a note;
  // cut back on failure. 0, 1, 3, 5, 17, 18, 24, 25, 33, 38, 56.
  int copy_note_pages_bitmap_cross_file(std::string src_file_path, std::vector<int> pages, std::string dst_file_path,
                                        int dst_page_num, bool renew_pageid);

  // ---- Merge session: pages and keywords of any number of sources appended
  // to one destination, whose index is kept in `session` and written once.
  // The destination keeps its old index and tail until finish writes the new
  // ones; abort, and a failed finish, cut it back to its length at begin.
  // Creates a missing destination from `filefeature`, opens it and loads its
  // index. 0, 1, 5 (already active, or the folder cannot be made), 17, 18,
  // 24, 33.
  int begin_cross_file_merge_session(std::string dst_file_path, Filefeature& filefeature,
                                     std::string target_file_type, CrossFileMergeSession& session);
  // Page `src_page_num` of the source as page `dst_page_num` (a number the
  // destination does not hold yet: else 24), copied directly or by redraw by
  // the two machine types. 0, 5 (not active), 13, 24, or the copier's code.
  int append_cross_file_merge_page(CrossFileMergeSession& session, std::string src_file_path, Fileindex& src_index,
                                   int src_page_num, int dst_page_num, bool renew_pageid, std::string* out_pageid);
  // The keywords of a source page onto a destination page, each text once.
  // 0 (also with nothing to copy), 5, 6, 17, 18, 24, 38, 51.
  int append_cross_file_merge_keywords_only(CrossFileMergeSession& session, std::string dst_file_path,
                                            std::string src_file_path, Fileindex& src_index, int src_page_num,
                                            int dst_page_num, bool* added);
  // Index and tail, flush, sync, close. 0, 5, 18, 33, 38 (the destination is
  // then cut back).
  int finish_cross_file_merge_session(CrossFileMergeSession& session);
  // Closes everything and cuts the destination back to its length at begin.
  void abort_cross_file_merge_session(CrossFileMergeSession& session);
};

// ---- Cross-file copies: session record and supporting functions

// State of one merge session; the caller owns it and passes it to every
// session call. Between a successful begin and finish or abort it owns the
// destination stream and the source streams; destroying it closes none of
// them, so a begun session is finished or aborted first.
struct CrossFileMergeSession {
  FILE* dst_fp = nullptr;
  Fileindex dst_index;
  Filefeature dst_filefeature;
  std::string target_file_type;
  bool active = false;
  std::map<std::string, FILE*> src_fp_by_path;
  std::map<std::string, Filefeature> src_filefeature_by_path;
  // The destination and its length at begin, where abort cuts it back to.
  std::string dst_file_path;
  int64_t dst_old_length = -1;
};

// Creates a missing destination: header, FILE_FEATURE of `filefeature`
// (HIGHLIGHTINFO 0: its block stays in the source), index and tail, made
// durable. An existing path is used as it stands (0). The path must end in
// "." + kind ("note" unless the type begins with "mark"); a creation that
// fails removes the file again. 0, 1, 5, 18, 24, 33.
int create_merge_destination_file(std::string dst_file_path, Filefeature& filefeature, std::string target_file_type);
// The same file, checked as for `dst_file_path`, made at `created_path`
// instead (a new name: an existing file there fails), for a caller that
// locks it before it renames it to `dst_file_path`.
int create_merge_destination_file(const std::string& dst_file_path, Filefeature& filefeature,
                                  const std::string& target_file_type, const std::string& created_path);
// Opens an existing note "rb+" for appending after its tail: the file must
// end in its tail (current versions), the stream is placed at the end and
// `old_length` receives the length to cut back to. 0; 1 the file cannot be
// opened; 18 it does not end in its tail (nothing is left open).
int open_file_for_cross_file_append(const std::string& path, FILE*& fp, int64_t& old_length);
// The index block (sorted) and its tail at the end, then flush, sync, close.
// 0, 18 (also a null stream), 33, 38.
int finalize_cross_file_index_write(FILE*& fp, Fileindex& index, bool sort);
// Closes every source stream of the session and empties both source maps.
void close_cross_file_merge_src_resources(CrossFileMergeSession& session);

// Source readers of the copiers, through the caller's stream slot (opened
// "rb" when null).
bool open_cross_file_source(FILE*& src_fp, const std::string& src_file_path);
// The page module of `page_num` with every key and its strokes. 0, 1, 5, 17.
int load_cross_file_pagefeature_from_index(FILE*& src_fp, const std::string& src_file_path, Fileindex& src_index,
                                           Pagefeature& page, int page_num);
// One layer module with its bitmap (a layer the page lacks stays empty).
// 0, 1, 17, 34.
int load_cross_file_layersfeature_from_page(FILE*& src_fp, const std::string& src_file_path, Pagefeature& page,
                                            Layerfeature& layer, const std::string& layer_name);
