// Change operations on note files (class QvfileChange) and the records they take.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"

// One external link of a page: a rectangle on a note page with a link type and
// a target text, kept by the note application. The Java mirror carries the
// same field names.
struct ExternalLinkInfo {
  // Page whose external-link block holds the record.
  int32_t link_pagenum = 0;
  // Page id (PAGEID) of page note_pagenum of the same file.
  std::string note_pageid = "none";
  std::string external_link_url = "none";
  int32_t note_pagenum = 0;
  int32_t external_link_type = 0;
  int32_t note_rect_x = 0;
  int32_t note_rect_y = 0;
  int32_t note_rect_width = 0;
  int32_t note_rect_height = 0;
  // Filled only when links are exported (position of the link's page among the
  // exported pages and the target's position); never stored.
  int32_t link_index = 0;
  int32_t link_objpage = 0;
};

class Filefeature;
class Pagefeature;
class Layerfeature;
class QvCommon;

// The change operations: every edit of a note file becomes appended blocks,
// a module, a new index and a new tail. Nothing already in the file is
// rewritten. The class has no state; callers build one per call. It takes no
// lock: the natives that call it hold the file's FileLock for the call.
//
// A failed append is cut back: the file is truncated to its length before the
// append, so it ends with its old tail again, and the operation reports the
// failure. Where the truncation itself fails the file is left without a tail
// at its end and every later append refuses it until it is repaired.
class QvfileChange {
 public:
  QvfileChange() {}

  // ---- Page save
  // Appends every flagged layer of `layers` (BGLAYER never) and then the
  // strokes, rescaled to the file's page when the device page width differs
  // or the context has a trimming rectangle. True when all were appended; on
  // failure the file is cut back to its length before the save. A context
  // whose page load failed is refused and the file left alone.
  bool save_note_page(QvCommon* common, std::string path, int page, std::string layers,
                      std::vector<TrailContainer>& trails, int machineType, int rotation, bool deleteFlag);
  // Codes one layer image and appends it through change_layer.
  bool save_note_page_layer(std::string path, int page, std::string layerName, unsigned char* pixels, int length);
  // Bitmap block, layer module, page module, index, tail. 0, 1, 13, 15, 17,
  // 18, 25, 33.
  int change_layer(std::string path, Layerfeature& layer, int page, std::string layerName);
  // Stroke block, page module, index, tail; `trails` loses its deleted
  // strokes when `deleteFlag` is set. 0, 1, 13, 17, 18, 24, 33, 54.
  int save_note_page_path(std::string path, int page, std::vector<TrailContainer>& trails, DIRTYDATA& dirty,
                          bool deleteFlag);

  // ---- Stroke blocks (the stream stands at the end of the file)
  // On success `site` is the block's site (0 for no strokes: nothing written)
  // and the stream stays open; on failure the stream is closed. 0, 10, 11, 18.
  int save_trails_directly(FILE*& fp, std::vector<TrailContainer>& trails, int& site);
  int save_trails_zlib(FILE*& fp, std::vector<TrailContainer>& trails, int& site);
  int save_trails_lz4(FILE*& fp, std::vector<TrailContainer>& trails, int& site);

  // ---- Module changes
  // FILE_FEATURE, index, tail. 0, 1, 14, 18, 25, 33, 38.
  int change_filefeature(std::string path, Filefeature& filefeature);
  // The page module, index, tail; the first form reads the index itself.
  // 0, 1, 14, 17, 18, 25, 33.
  int update_pagefeature(std::string path, Pagefeature& pagefeature, int page);
  int update_pagefeature(std::string path, Pagefeature& pagefeature, Fileindex& fileindex, int page);

  // ---- Setters: an unchanged value appends nothing and succeeds.
  bool set_page_recogn_status(std::string path, int page, int status);
  bool set_page_recogn_type(std::string path, int page, int type);
  bool set_page_recogn_file_status(std::string path, int page, int status);
  bool set_page_recogn_language(std::string path, int page, std::string language);
  // Page PAGESTYLE, PAGESTYLEMD5 (empty: "0"), EXTERNALLINKINFO 0; then the
  // file's STYLEUSAGETYPE (0, 1 or 2).
  bool set_page_style(std::string path, int page, std::string style, std::string styleMd5, int styleUsageType);
  // 0 written, 1 unchanged, -1 failed.
  int set_final_operate_page(std::string path, int page);
  int set_final_pdfstyle(std::string path, std::string style, std::string styleMd5);
  int set_style_usage_type(std::string path, int styleUsageType);
  bool set_app_file_version(std::string path, int version);
  bool set_file_recogn_type(std::string path, int type);
  bool set_file_recogn_language(std::string path, std::string language);
  // APPLY_EQUIPMENT: 2 "R8Q", 3 "R7Q", 4 "T8", 5 "T7", any other "NULL".
  bool set_machine_type(std::string path, int machineType);

  // ---- Layers of a page
  // LAYERINFO is passed with ':' and stored with '#'.
  bool set_page_layerinfo(std::string path, int page, std::string layerInfo);
  // 1 both unchanged, 0 written, -1 failed.
  int set_page_layerinfo_layerseq(std::string path, int page, std::string layerInfo, std::string layerSeq);
  // Clears the layer's site in the page module and whitens the context's
  // image of it. 0, 1, 14, 17, 18, 25, 33.
  int remove_layer_of_page(QvCommon* common, std::string path, int page, std::string layerName);
  // Moves the live strokes of one layer of the context's open page to
  // another with an undo control stroke (m_copy 800), redraws the target
  // image and stores the new layer texts. 0, 3, 17; 24 when the page has no
  // stroke numbers left for the moved strokes.
  int merge_layers(QvCommon* common, std::string path, int page, std::string sourceLayer, std::string targetLayer,
                   std::string layerInfo, std::string layerSeq);

  // ---- Page and file blocks: the block (none for an empty text, site 0),
  // the module that points to it, index and tail.
  // RECOGNTEXT and RECOGNSTATUS 1. 0, 1, 13, 17, 18, 25, 33.
  int save_recogn_text(std::string path, int page, std::string text);
  // The whole file as RECOGNFILE; removal sets it to 0.
  bool save_page_recogn_file(std::string path, int page, std::string recogn_path);
  bool remove_page_recogn_file(std::string path, int page);
  // HIGHLIGHTINFO of FILE_FEATURE: the base64 form of the text.
  // 0, 1, 13, 17, 18, 25, 33.
  int save_highlight_info(std::string path, std::string text);
  // PDFSTYLELIST: each entry in Base64 followed by ","; the index entry
  // names the block (added when missing). Entries must not be empty.
  // 0, 1, 3, 14, 17, 18, 24, 33.
  int save_pdfstyle_list(std::string path, const std::vector<std::string>& entries);
  // IDTABLE, the text as given. Codes as save_recogn_text.
  int save_idtable(std::string path, int page, std::string text);
  // The links grouped by link_pagenum in list order, one block and page
  // module per page, then one index and tail; the list is consumed. Page
  // ids come from the file. The context's STOP_EXTERNAL_LINK is read (and
  // cleared) before each page: a cancel cuts the file back to its length
  // before the call. 0 stored, 1 cancelled, -1 failed (cut back as well).
  int save_external_linkinfo(QvCommon* common, std::string path, std::vector<ExternalLinkInfo>& links);
  // Every record of the list, sorted by link_pagenum, as page `page`'s block.
  bool save_external_linkinfo_by_page(std::string path, int page, std::vector<ExternalLinkInfo>& links);
  // The cover entry COVER_<type>: 0 none, 1 page `page` rendered at its own
  // size (through a private temporary PNG next to `work_path`), 2 a PNG and
  // 3 a JPEG file at `image_path` stored byte for byte. Every other cover
  // entry leaves the index. 0, 5, 14, 17, 18, 25, 33, 36.
  int set_file_cover(QvCommon* common, std::string path, std::string work_path, std::string image_path,
                     int cover_type, int page);

  // ---- Pages
  // Removes one page: its index entries go, the page-numbered entries of the
  // later pages move down by one (values unchanged); the only page of a note
  // becomes a blank page instead. Numbers below 1 or above 9999 are refused
  // (5). The context's change counter is raised once the file is open and
  // stays raised when a later step fails. 0, 1, 3, 5, 13, 14, 18, 25, 26,
  // 27, 33, 40.
  int remove_page_of_note(QvCommon* common, std::string path, int page_num);
  // Removes the listed pages, numbered as when the call began, largest
  // first; numbers beyond the page count are skipped, a number listed twice
  // also removes the page that took its number. A list with a number below 1
  // or above 9999 is refused (5) with nothing written. The change counter
  // takes the list's length - 1 and then the usual step, as above.
  int remove_pages_of_note(QvCommon* common, std::string path, std::vector<int> page_nums);
  // Moves a page to a new number; the pages between shift by one. 0, 1, 3,
  // 5, 14, 18, 25, 33, 40.
  int move_page(std::string path, int src_page_num, int dst_page_num);
  // Mark files: the page's PAGE and TITLE_ entries leave the index, nothing
  // is renumbered. 0, 1, 14, 18, 25, 33, 40.
  int remove_page_of_mark(QvCommon* common, std::string path, int page);
  int delete_mark_page(QvCommon* common, std::string path, int page);

  // ---- Keywords: the entry of the keyword with that 1-based position among
  // the KEYWORD_ keys of the note (or of the page) leaves the index; 0 drops
  // nothing. 0, 1, 3, 14, 18, 25, 33, 40.
  int remove_keyword_of_note(std::string path, int keyword_num);
  int remove_keyword_of_page(std::string path, int page, int keyword_num);
  // ---- Stroke journal replay
  // Applies the journal's strokes of the page of its last stroke that the
  // saved page does not hold yet (number in page at least the page's next
  // number), saves the page, removes the journal and brings the context back
  // to the device's page. A journal ending in a torn entry (a writer cut off
  // in the middle of an append) is read up to its last whole entry. A record
  // that does not decode, or a last stroke without a page, leave file and
  // journal as they are and give true.
  bool load_notedata_from_tmpfile(QvCommon* common, std::string path, std::string journalPath);
  // The same for a mark file: page `page`, main layer only; a record that
  // does not decode gives false.
  bool load_markdata_from_tmpfile(QvCommon* common, std::string path, std::string journalPath, int page);
  // Applies one journal stroke to the context's page as intake applied it
  // (ink, the three erasers, clean screen, five-star mark, region selection)
  // and appends it to the page strokes; strokes the eraser marked (-1, -2,
  // -10) are dropped for good (-99).
  void process_tmpfile_trail(QvCommon* common, TrailContainer& trail, std::string layerName, std::string path,
                             int page, int machineType, int rotation);

  // ---- Titles and links
  // Each writes first and changes the note context only once the file holds
  // the change; a failure cuts the file back and leaves the context as it
  // was. Ordinal lists are decimals joined by ","; any other piece is refused
  // (24) before anything is read.
  //
  // The title_num-th title of the note (key order) goes: the title stroke of
  // its page that matches its rectangle is marked -99, that page's strokes,
  // main-layer bitmap, layer and page modules are appended and the entry
  // dropped. When the page is cur_page_num the context gets the page's
  // strokes and main layer. 0, 1, 3, 10, 11, 14, 17, 18, 25, 33, 40, 47.
  int remove_title_by_note(QvCommon* common, std::string path, int title_num, int delete_page_num,
                           int cur_page_num);
  // The same for the link_num-th link of a direction (0 outgoing).
  int remove_link_by_note(QvCommon* common, std::string path, int link_num, int delete_page_num, int cur_page_num,
                          int inout_flag);
  // The listed titles (links) of the context's page cur_page_num: their
  // entries leave the index, their strokes are marked -8 (-11) in the
  // context and named by one control stroke (m_copy 200, links 300, both
  // 301) appended to it; the main layer image is redrawn. No page data is
  // written: the caller saves the page. 0, 1, 14, 17, 18, 24, 25, 33, 47
  // (a title ordinal the page lacks), 56 (a link ordinal).
  int remove_titles_by_page(QvCommon* common, std::string path, std::string title_nums, int cur_page_num);
  int remove_links_by_page(QvCommon* common, std::string path, std::string nums_of_link, int cur_page_num,
                           int inout_flag);
  int remove_titles_and_links_by_page(QvCommon* common, std::string path, std::string nums_of_title,
                                      std::string nums_of_link, int cur_page_num, int inout_flag);
  // Clean screen of the main layer: the context's strokes as the page's
  // stroke block, a white main-layer bitmap (the context's image whitened),
  // no five-star marks, and the page's TITLE_ and LINKO_ entries dropped.
  // 0, 1, 11, 14, 17, 18, 24, 25, 26, 33, 40.
  int clean_screen_titles_and_linkos(QvCommon* common, std::string path, int page);
  // A new target for the link_num-th outgoing link of the context's page:
  // a new module (same picture), its entry pointed at it, index and tail;
  // then the context's matching link stroke is replaced by a copy with the
  // new link info (-13 for the old one; pictures: changed in place). The
  // same target again writes nothing. 0, 2, 4, 6, 13, 17, 18, 24, 25, 33,
  // 38, 55 (change_png_linkinfo on a link that is no picture link).
  int change_lasso_linkinfo(QvCommon* common, std::string path, int page_num, int link_num, int link_type,
                            std::string dst_file_path, int dst_page);
  int change_png_linkinfo(QvCommon* common, std::string path, int page_num, int link_num, int link_type,
                          std::string dst_file_path, int dst_page_num);

  // ---- Titles and links of a page
  // Drop from the index the page's title entries (or link entries: 0
  // outgoing, any other value incoming) whose 1-based positions in key order
  // are listed in the ","-separated text; index and tail appended. No stroke
  // or bitmap is touched. 0, 1, 14, 18, 25, 33.
  int erase_titles_by_page(QvCommon* common, std::string path, int page, std::string ordinals);
  int erase_links_by_page(QvCommon* common, std::string path, int page, std::string ordinals, int inoutFlag);

  // ---- Page comparison
  // Page `page` of both files: strokes, keywords and template each equal.
  // True when both pages were loaded; the context then holds the page of
  // the second file.
  bool compare_note_pages(QvCommon* common, std::string path1, std::string path2, int page, bool& trailsEqual,
                          bool& keywordsEqual, bool& bglayerEqual);
  // Equal lengths and, stroke by stroke, equal in-page number, pen type,
  // colour, stroke type, point count and status.
  bool compare_trails(std::vector<TrailContainer>& trails1, std::vector<TrailContainer>& trails2);
  bool compare_keywords(std::string path1, std::string path2, int page);
  bool compare_bglayer(std::string path1, std::string path2, int page);
};
