// The note-file reader: a stateless class whose operations each open a note,
// mark or sticker file read-only ("rb"), read what they need and close it
// again on every path. It never writes a file and takes no lock; a caller
// that reads while another operation may append to the same file holds the
// per-path FileLock itself. Records belong to the caller.
//
// Result codes are those of qv_base_definitions.h (0 success); every failure
// is logged once at error level where it happens. docs/note-file-reader.md
// describes the version and tail rules of the loaders.
#pragma once

#include <jni.h>
#include <opencv2/core.hpp>

#include <string>
#include <utility>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_load_image.h"
#include "tools/pagerange.h"

class Fileindex;
class Filefeature;
class Pagefeature;
class Layerfeature;
struct PagefeatureReadFlag;
class QvCommon;

// Largest side of a sticker picture: the longest side of any page image.
constexpr int STICKER_MAX_SIDE = kLongestPageSide;
// Whether a sticker of this rectangle has a picture a page can hold (both
// sides 1..STICKER_MAX_SIDE): what sticker writers check before they make
// the picture and the reader before it decodes one.
bool sticker_rect_fits(const cv::Rect& rect);

class QvfileLoad {
 public:
  QvfileLoad() {}

  // ---- File opening and index loading
  // The current index (the block the tail names). Refuses versions outside
  // QVFILE_HISTORY_VERSIONS (17); files from "QV_FILE_VER_20230015" on must
  // end with the "tail" tag (3). 0, 1, 3, 11, 17, 25, 38.
  int load_fileindex(std::string path, Fileindex& fileindex);
  // The first 24 bytes (type tag and version), unexamined. 0, 1, 11, 25, 31, 38.
  int get_fileheader(std::string path, std::string& header);

  // ---- Module loading
  // Per-module loaders; the path forms load the index first (14 when that fails).
  int load_filefeature(std::string path, Filefeature& filefeature);
  int load_filefeature(std::string path, Fileindex& fileindex, Filefeature& filefeature);
  // 6 (path form) or 5 (index form) when the page is not in the index.
  int load_pagefeature(std::string path, Pagefeature& pagefeature, int pagenum, PagefeatureReadFlag& flags);
  int load_pagefeature(std::string path, Pagefeature& pagefeature, Fileindex& fileindex, int pagenum,
                       PagefeatureReadFlag& flags);
  // The oldest page key set, for the first upgrade steps.
  int fetch_pagefeature_old1(std::string path, Pagefeature& pagefeature, int pagenum);
  // One-open loaders: index and modules through one stream. They accept any
  // version text; only files whose version is not below the comparison value
  // ("QV_FILE_VER_20230015" for the first, QVFILE_VERSION for the others)
  // have their "tail" tag verified.
  int load_fileindex_filefeature(std::string path, Fileindex& fileindex, Filefeature& filefeature);
  int load_fileindex_pagefeature(std::string path, Fileindex& fileindex, Pagefeature& pagefeature, int pagenum);
  int load_fileindex_filefeature_pagefeature(std::string path, Fileindex& fileindex, Filefeature& filefeature,
                                             Pagefeature& pagefeature, int pagenum);
  int load_fileindex_filefeature_pagefeature(std::string path, Fileindex& fileindex, Filefeature& filefeature,
                                             Pagefeature& pagefeature, int pagenum, PagefeatureReadFlag& flags);
  int load_fileindex_filefeature_pagefeature_without_parsetrail(std::string path, Fileindex& fileindex,
                                                                Filefeature& filefeature,
                                                                Pagefeature& pagefeature, int pagenum);
  // One layer module by name (MAINLAYER, LAYER1, LAYER2, LAYER3, BGLAYER);
  // a layer the page lacks (site 0) gives 0 and leaves the record alone.
  int load_layerfeature(std::string path, Layerfeature& layerfeature, Pagefeature& pagefeature,
                        std::string layer_name);
  // The five layer modules in order; 27 at the first failure.
  int load_layersfeature(std::string path, Layerfeature& mainlayer, Layerfeature& layer1, Layerfeature& layer2,
                         Layerfeature& layer3, Layerfeature& bglayer, Pagefeature pagefeature);
  // The five layer modules with bitmaps at the size of `image` (a white
  // 8-bit image of the target page): the four drawing layers redrawn from
  // `trails` (already scaled to the target), the template resized. `image`
  // holds the last layer drawn afterwards. 0, 5 (user template not
  // decodable), 9, 11, 13, 24 (no usable image), 27.
  int load_layersfeature_by_redraw(std::string path, Layerfeature& mainlayer, Layerfeature& layer1,
                                   Layerfeature& layer2, Layerfeature& layer3, Layerfeature& bglayer,
                                   Pagefeature pagefeature, std::vector<TrailContainer>& trails, CIMAGE* image);

  // ---- Page lookups and page lists
  // Number of the page whose PAGEID equals `pageid`, trying `pagenum` first
  // (1 when below 2), then every page from the highest number down; 0 when
  // none matches or a read fails.
  int get_pagenum_by_pageid(std::string path, std::string pageid, int pagenum);
  int get_pagenum_by_pageid(Fileindex& fileindex, std::string path, std::string pageid, int pagenum);
  // The same search for files of a known kind and version, cancelled (0) by
  // the context's STOP_SEARCH_PAGEID, which it then clears.
  int get_pagenum_by_pageid_with_stopflag(QvCommon* common, std::string path, std::string pageid, int pagenum);
  // PAGEID of the page, "none" when it has none or cannot be read.
  std::string get_pageid_by_pagenum(std::string path, Fileindex& fileindex, int pagenum);
  // Number of pages, -1 when the index cannot be loaded.
  int get_file_pages_num(std::string path);
  // Page numbers ascending (gaps kept), empty when the index cannot be loaded.
  std::vector<int> get_file_pages(std::string path);
  std::string get_page_layerinfo(std::string path, int pagenum);  // "none" on failure
  std::string get_page_layerseq(std::string path, int pagenum);   // "nolayer" on failure
  int get_page_orientation(std::string path, int pagenum);        // -1 on failure
  // get_page_orientation of every listed page, in list order, with the index
  // read once and one stream for the page modules: linear in the list and
  // the index. A page read once is not read again.
  std::vector<int> get_pages_orientation(const std::string& path, const std::vector<int>& pages);

  // ---- File-level queries
  // Each answers its neutral value when the file cannot be read.
  int get_file_dirtypages(std::string path);                       // "DIRTY" entry, 0
  std::vector<std::string> get_pdfstyle_list(std::string path);    // "PDFSTYLELIST" block, empty
  std::string get_highlight_info(std::string path);                // HIGHLIGHTINFO block decoded, "none"
  int get_final_operate_pagenum(std::string path);                 // FINALOPERATION_PAGE, 1
  int get_mark_file_parse_type(std::string path);                  // FILE_PARSE_TYPE, 0
  int get_app_file_version(std::string path);                      // APP_VERSION, 0
  int get_file_recogn_type(std::string path);                      // FILE_RECOGN_TYPE, -1
  std::string get_file_recogn_language(std::string path);          // FILE_RECOGN_LANGUAGE, "none"
  std::string get_final_pdfstyle(std::string path);                // PDFSTYLE, "none"

  // ---- Titles, keywords, links and data blocks
  // Titles, keywords and links are found through their index keys: "TITLE_",
  // "KEYWORD_", "LINKO_" (outgoing, inout_flag 0) or "LINKI_" followed by the
  // page as four digits. The n-th one of a page or of the note counts from 1
  // in ascending key order. Lists are appended to, never cleared; what was
  // appended before a failure stays. The list records are declared in
  // qv_file/qv_file_load_text.h, the module records in qv_file_format/.

  // One title: 0, 2 (file missing or not opened), 3 (index), 4 (no title),
  // 6 (number out of range, module unreadable), 25 (close).
  int load_page_titlefeature(class Titlefeature& title, std::string path, int page_num, int title_num,
                             bool read_bitmap);
  int load_page_titlefeature(class Titlefeature& title, Fileindex& fileindex, std::string path, int page_num,
                             int title_num, bool read_bitmap);
  int load_note_titlefeature(class Titlefeature& title, std::string path, int title_num, bool read_bitmap);
  // Page of the n-th title of the note; 0 on failure. `title` is not read.
  int get_note_title_pagenum(class Titlefeature& title, std::string path, int title_num);
  // Counts; 0 when the index cannot be read.
  int get_file_titles_num(std::string path);
  int get_page_titles_num(std::string path, int page_num);
  // Every title with its bitmap, through the caller's index; 0 without titles.
  int load_note_titlefeature_list(std::vector<class Titlefeature>& titles, Fileindex& fileindex, std::string path);
  // 5 when the note has no title (also when its index cannot be read).
  int load_note_title_list(std::string path, std::vector<struct TitleInfo>& infos);
  int load_note_title_list_for_export(std::string path, std::vector<int>& pages, std::vector<struct TitleInfo>& infos);
  // The page's titles; a title that cannot be loaded is left out.
  std::vector<struct TitleInfo> get_page_titles_titleinfo(std::string path, int page_num);
  // Rectangles of a page's titles, in key order; titles that cannot be read
  // or whose TITLERECT is not four numbers are left out (logged).
  std::vector<cv::Rect> get_page_titles_rect(std::string path, int page_num);

  // One keyword with its text: 0, 2, 3, 4, 6, 25.
  int load_page_keywordfeature(class Keywordfeature& keyword, std::string path, int page_num, int keyword_num);
  int load_page_keywordfeature(class Keywordfeature& keyword, Fileindex& fileindex, std::string path, int page_num,
                               int keyword_num);
  int load_note_keywordfeature(class Keywordfeature& keyword, std::string path, int keyword_num);
  // Counts; -1 when the index cannot be read.
  int get_note_keywords_num(std::string path);
  int get_page_keywords_num(std::string path, int page_num);
  // 5 when the note has no keyword (also when its index cannot be read).
  int load_note_keyword_list(std::string path, std::vector<struct KeywordInfo>& infos);
  int load_note_keyword_list_for_export(std::string path, std::vector<int>& pages,
                                        std::vector<struct KeywordInfo>& infos);
  // Every keyword through the caller's index, texts read on one stream;
  // 0 without keywords, 17 when a text block cannot be read.
  int load_note_keywordfeature_list(std::string path, Fileindex& fileindex, std::vector<class Keywordfeature>& keywords);
  // The text block at `site` of an open stream (left open): 0, 11, 17, 38.
  int get_keyword_by_site(FILE*& fp, int site, int& len, std::string& text);

  // One link: 0, 2, 3, 4, 6, 25.
  int load_page_linkfeature(class Linkfeature& link, std::string path, int page_num, int link_seq, int inout_flag,
                            bool read_bitmap);
  int load_page_linkfeature(class Linkfeature& link, Fileindex& fileindex, std::string path, int page_num,
                            int link_seq, int inout_flag, bool read_bitmap);
  int load_note_linkfeature(class Linkfeature& link, std::string path, int link_seq, int inout_flag,
                            bool read_bitmap);
  // Every link of that direction with its bitmap; 0 without links.
  int load_note_linkfeature_list(std::vector<class Linkfeature>& links, Fileindex& fileindex, std::string path,
                                 int inout_flag);
  // Counts; 0 when the index cannot be read.
  int get_note_links_num(std::string path, int inout_flag);
  int get_page_links_num(std::string path, int page_num, int inout_flag);
  // Rectangles of a page's outgoing (0) or incoming links, as the titles'.
  std::vector<cv::Rect> get_page_links_rect(std::string path, int page_num, int inout_flag);
  // Every outgoing link of the note; 5 when there is none.
  int load_note_linkinfo_list(std::string path, std::vector<struct LinkInfo>& infos);
  // The outgoing internal (type 0) and web (type 4) links of the pages whose
  // target can be placed; 13 when a module cannot be loaded, 17 without FILE_ID.
  int load_note_linkinfo_list_for_export(std::string path, std::vector<int>& pages,
                                         std::vector<struct LinkInfo>& infos);

  // Page data blocks (recognition text and file, external links, ID table):
  // u32 length, then the bytes, at the site the page module holds.
  // Texts up to the first zero byte; empty when missing or unreadable.
  std::string get_page_recogn_text(std::string path, int page_num);
  std::string get_page_external_linkinfo(std::string path, int page_num);
  std::string get_idtable(std::string path, int page_num);
  // Writes the recognition file's bytes to `recogn_path`, replacing it only
  // once the copy is whole; true when done.
  bool get_page_recogn_file(std::string path, int page_num, std::string recogn_path);
  // RECOGNLANGUAGE; "none" when the page cannot be read.
  std::string get_page_recogn_language(std::string path, int page_num);
  // Length fields of the blocks `page` names; 0 when none or unreadable.
  int get_page_recogn_text_len(std::string path, Pagefeature& page);
  int get_page_recogn_file_len(std::string path, Pagefeature& page);
  int get_page_external_linkinfo_len(std::string path, Pagefeature& page);
  int get_page_idtable_len(std::string path, Pagefeature& page);
  // The first `len` bytes of the block into `buf`: 0, 1 (not opened), 5, 6,
  // 17, 21, 25, 33, 38.
  int get_page_recogn_text(std::string path, Pagefeature& page, unsigned char* buf, int len);
  int get_page_recogn_file_data(std::string path, Pagefeature& page, unsigned char* buf, int len);
  int get_page_external_linkinfo(std::string path, Pagefeature& page, unsigned char* buf, int len);
  int get_page_idtable(std::string path, Pagefeature& page, unsigned char* buf, int len);
  // External links of the listed pages that lie over their template; 17 when
  // a page module cannot be loaded.
  int get_external_linkinfo_for_export(std::string path, std::vector<int>& pages,
                                       std::vector<struct ExternalLinkInfo>& infos);
  // ---- end of titles, keywords, links and data blocks

  // ---- Page images
  // A page image is 8-bit BGRA at the target page size (get_cimagesize of an
  // orientation code and a machine-type name). A layer sequence lists layer
  // names joined by ","; the first lies on top, BGLAYER means "over the
  // page template". Stored bitmaps are decoded when the page widths of the
  // file and the target agree; otherwise the page's strokes are rescaled by
  // target width / file width and redrawn. Files below
  // "QV_FILE_VER_20230015" decode bitmaps with the old code table.

  // 0, 13, 17, 24; `out` is replaced only on success.
  int get_page_mat(std::string path, int pagenum, std::string layerseq, Pagefeature& page, cv::Mat& out,
                   int target_rotation, int source_rotation, int mark_flag, std::string machine_name,
                   int mark_colour);
  // For files below "QV_FILE_VER_20230015": stored bitmaps at `size`. 0, 17, 24.
  int get_page_mat_1_to_14(std::string path, int pagenum, std::string layerseq, Pagefeature& page, cv::Mat& out,
                           CIMAGESIZE size, int mark_flag, std::string machine_name, int mark_colour);
  // Either composition; 17 when it fails.
  int get_rle_mat(bool redraw, cv::Mat& out, CIMAGESIZE size, std::string layerseq, std::string path,
                  Pagefeature& page, std::vector<TrailContainer>& trails, int mark_flag, int mark_colour);
  // From the stored bitmaps: 0, 11, 27, 44.
  int get_rle_mat_directly(std::string path, Pagefeature& page, std::string layerseq, CIMAGESIZE size, cv::Mat& out,
                           int mark_flag, int mark_colour);
  // From the strokes: 0, 58.
  int get_rle_mat_redraw(std::vector<TrailContainer>& trails, std::string layerseq, CIMAGESIZE size, cv::Mat& out,
                         int mark_flag, int mark_colour);
  // The page template at the target size: 0, 5, 9, 11, 17, 24, 27.
  int get_page_style(std::string path, int pagenum, cv::Mat& out, int target_rotation, int unused,
                     std::string machine_name);
  // One stored layer decoded into the caller's image: 0, 9, 24, 26, 27.
  int get_layer_cimage(std::string path, int pagenum, std::string layer, CIMAGE* image);
  int get_layer_cimage(std::string path, Pagefeature& page, std::string layer, CIMAGE* image);
  // The page's strokes in stored order, replacing the list: 0, 26.
  int get_page_trails(std::vector<TrailContainer>& trails, std::string path, int pagenum);

  // ---- Layer image lists and preloading
  // One coloured image per layer, then the template; code 0, 13, 17, 24.
  // A set trimming rectangle stretches its part of the page over the page.
  PreLoadPageInfo get_page_matlist(std::string path, int pagenum, Pagefeature& page, int target_rotation,
                                   int source_rotation, cv::Rect trimming, int mark_flag, std::string machine_name);
  PreLoadPageInfo get_page_matlist_1_to_14(std::string path, int pagenum, Pagefeature& page, CIMAGESIZE size,
                                           int mark_flag, std::string machine_name);
  PreLoadPageInfo get_layers_matlist(bool redraw, CIMAGESIZE size, std::string layerseq, std::string path,
                                     Pagefeature& page, std::vector<TrailContainer>& trails, int mark_flag);
  PreLoadPageInfo get_layers_matlist_directly(std::string path, Pagefeature& page, std::string layerseq,
                                              CIMAGESIZE size, int mark_flag);
  PreLoadPageInfo get_layers_matlist_redraw(std::vector<TrailContainer>& trails, std::string layerseq,
                                            CIMAGESIZE size, int mark_flag);

  // ---- Page loading into the note context, mark pictures
  // Strokes into PAGETRAILS, the listed layers' images at the target size,
  // their save flags set: 0, 17, 60, 61. PAGE_LOAD_FAILED tells afterwards
  // whether the context holds the page.
  int load_note_page(QvCommon* common, std::string path, int pagenum, std::string layerseq, int target_rotation,
                     int machine_type, bool trimming);
  // The page's strokes into the context's PAGETRAILS: 0, 26.
  int get_page_trails(QvCommon* common, std::string path, int pagenum);
  // One layer into the context's image, redrawn when the widths differ: 0, 17.
  int get_layer_cimage(QvCommon* common, std::string path, int pagenum, std::string layer, int machine_type,
                       int target_rotation, int source_rotation);
  // A mark page's main layer written as an image file: 0, 2, 5, 11, 26, 27
  // (and 18 when the file cannot be written).
  int get_mark_thum_by_thread(std::string path, int pagenum, cv::Size size, std::string out_path,
                              bool match_orientation);
  // A mark page's main layer as a BGRA image: 0, 2, 5, 9, 26, 27.
  int get_mark_page_mat_by_thread(cv::Mat& out, std::string path, int pagenum);
  // Whether a live picture stroke lies on one of the pages (all when empty).
  bool is_file_contain_bitmap_trail(std::string path, std::vector<int> pages);

  // ---- Covers and page pictures at a given size
  // The cover as an image file in `cover_dir`: (true, its path) when it exists.
  std::pair<bool, std::string> get_file_cover(QvCommon* common, std::string note_path, int page_no,
                                              std::string cover_dir, int cover_width, int cover_height,
                                              int flag_type, bool recover_flag);
  bool check_file_cover_setted(std::string note_path);
  // 0, 24, 26, 59 (18 when the picture cannot be written).
  int get_page_png_with_specify_size(QvCommon* common, std::string path, int page, std::string layer_seq,
                                     cv::Size size, std::string save_path, bool adapt_flag);
  // 0, 5, 24, 26 (18 when the picture cannot be written).
  int get_page_png_with_specify_size_for_pc(QvCommon* common, std::string path, int page, std::string layer_seq,
                                            cv::Size size, std::string save_path, bool adapt_flag);
  bool get_note_page_cimage_for_pc(std::string path, int page, cv::Mat& out);
  bool get_mark_page_cimage_for_pc(std::string path, int page, cv::Mat& out, int mark_colour);

  // ---- Stickers ("stck" files)
  bool get_sticker_rect(std::string path, Fileindex fileindex, cv::Rect& rect);
  bool get_sticker_rect(std::string path, cv::Rect& rect);
  // STICKERROTATION, -1 without.
  int get_sticker_rotation(Fileindex fileindex);
  // The gray picture (rows = rectangle height): 0, 2, 5, 9, 11, 17, 25, 38, 55.
  int get_sticker_mat(std::string path, Fileindex fileindex, cv::Mat& out);
  // 0, 1, 17, 25, 38, 55.
  int get_sticker_trails(std::string path, Fileindex fileindex, std::vector<TrailContainer>& trails);
  // 0, 14, 17 (18 when the picture cannot be written).
  int generate_sticker_png_with_specify_size(std::string path, cv::Size size, std::string save_path);

  // ---- Shadow strokes and text boxes by position
  // Long-press selection of the title, link, picture or text box under the
  // point on the context's page: (0, 5 or 24, the chosen stroke's type).
  std::pair<int, int> get_specific_shadow_trails(QvCommon* common, std::string path, int page,
                                                 std::string layer_name, cv::Point press_point, bool flag);
  // The pen strokes of the n-th title (type 0) or outgoing link (1) of a page.
  std::vector<TrailContainer> get_specific_shadow_trails_by_file(std::string path, int page, int shadow_type,
                                                                 int shadow_num);
  // The Java text box under the point, or null.
  jobject get_specific_textboxinfo_by_point(JNIEnv* env, QvCommon* common, const std::string& layer_name,
                                            const cv::Point& point);

  // ---- Five-star search and content checks
  int search_fivestars(std::string path, std::vector<int>& pages);
  int search_fivestars_with_pagelist(std::string path, std::vector<int>& pagelist,
                                     std::vector<PageContainFivestar>& found);
  int check_pages_contain_fivestar(std::string path, std::vector<int>& pages, std::vector<bool>& answers);
  bool check_file_contain_style(std::string path, std::string style);
  static bool check_trails_empty(const std::vector<TrailContainer>& trails);
  bool check_page_trails_empty(std::string path, int page);
  int count_nonempty_pages(std::string path);
  static void check_trails_empty_and_color_black(const std::vector<TrailContainer>& trails, bool& empty,
                                                 bool& black);
  void check_page_trails_empty_and_color_black(std::string path, int page, bool& empty, bool& black);
  bool check_layer_trails_empty(std::string path, int page, std::string layer);
  bool check_pages_contain_fivestar_keyword_title(std::string path, std::vector<int>& pages, int flag_type);
};
