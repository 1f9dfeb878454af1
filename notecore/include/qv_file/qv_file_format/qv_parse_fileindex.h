// The file index in memory: the entries of a file's current index block
// (key and site), their lookups, changes, page insertion with renumbering,
// the classification by key prefix and the page enumeration.
//
// Keys: "PAGE<n>", "TITLE_<page><top><left><height><width>",
// "KEYWORD_<page><top>", "LINKO_..." / "LINKI_..." (as titles),
// "STYLE_<name>", "FILE_FEATURE", "COVER_<k>", "DIRTY" (whose site field is
// the change counter), "PDFSTYLELIST" and the sticker keys. The fields after
// the title, keyword and link prefixes are four characters each, filled with
// '0' on the left. docs/note-file-container.md describes the block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"

// Highest page number a file holds: the four page digits of the annotation
// keys. Page numbers from Java are held to 1..MAX_PAGE_NUMBER before they are
// used in any sum.
constexpr int MAX_PAGE_NUMBER = 9999;

// Change tracking of a note context: while `on`, every index rewrite counts
// one more change and stores the count under "DIRTY".
struct DIRTYDATA {
  bool on = false;
  uint32_t count = 0;
};

class Fileindex {
 public:
  // Reads the index block at `site` of the open stream and replaces every
  // entry with the block's entries, in block order. False, after one error
  // line, for a bad stream, site or length, a failed read or a block text
  // that is not a list of <key:site> entries; the entries then stay as they
  // were (an empty block text leaves the list empty). The stream stays open.
  bool get_fileindex_modulesiis(FILE*& file, int site);
  // Replaces every entry with one per item (value read as a decimal site),
  // then sorts.
  void set_fileindex_modulesiis(std::vector<ModuleItem>& items);
  // Sorts, then gives every entry out as an item (site in decimal).
  void get_fileindex_moduleitems(std::vector<ModuleItem>& out);
  void sort_fileindex_modules();
  // Appends without sorting and without looking for an existing key.
  void append_modulesii_tail(const std::string& key, int site);
  void append_moduleitems_tail(const std::vector<ModuleItem>& items);

  // Lookups take the first match in the current order.
  // Exact key: its site, or -1.
  int fetch_module_site_by_key(std::string key);
  // prefix + page in decimal: its site, or -1.
  int fetch_modulesii_site_for_page(std::string prefix, int page);
  // prefix + name: its site, or 0.
  int fetch_modulesii_site_for_style(std::string prefix, std::string name);
  // "PDFSTYLELIST": its site, or 0.
  int fetch_modulesii_site_for_pdfstylelist();
  // Number of keys that begin with the prefix.
  int fetch_modulesiis_totalnum(std::string prefix);
  bool is_style_exists(std::string name);

  // 0 done, 5 no such entry, 24 empty key.
  int change_modulesii_site_by_key(std::string key, int site);
  // 0 done, 4 the entry's site is 0, 5 no such entry, 24 empty prefix.
  int change_modulesii_site_for_page(std::string prefix, int page, int site);
  // Counts one change when the record is on and stores it under "DIRTY".
  int change_modulesii_site_for_dirtypages(DIRTYDATA& dirty);
  int change_modulesii_site_for_pdfstylelist(int site);

  // Inserts an entry; a "PAGE<e>" key where page e exists moves that page
  // and every later page up by one. 0, or 24 for an empty key.
  int insert_modulesii(std::string key, int site);
  // Inserts one "PAGE<page>" entry for each site, renumbering the index once:
  // the same entries, in the same order, as insert_modulesii("PAGE<page>",
  // site) followed by insert_titlefeature_moduleitems({}, page),
  // insert_keywordfeature_moduleitems({}, page) and
  // insert_linkfeature_moduleitems({}, page, 0) for every site in turn
  // would give (so the last site ends at `page`, the first at page + count
  // - 1, and later pages with their titles, keywords and outgoing links move
  // up by the count), logging the same lines as often.
  void insert_page_modulesiis(int page, const std::vector<int>& sites);
  // Moves the title, keyword or link entries of page `page` and later pages
  // one page up, then adds the items and sorts. Always 0.
  int insert_titlefeature_moduleitems(std::vector<ModuleItem> items, int page);
  int insert_keywordfeature_moduleitems(std::vector<ModuleItem> items, int page);
  // direction 1 renumbers "LINKI_" keys, any other value "LINKO_" keys.
  int insert_linkfeature_moduleitems(std::vector<ModuleItem> items, int page, int direction);

  // Classification; each empties its output first.
  void assort_fileindex_moduleitem_no_sort(std::vector<ModuleItem>& out, std::string prefix);
  void assort_fileindex_moduleitem(std::vector<ModuleItem>& out, std::string prefix);
  void assort_fileindex_modulesii(std::vector<ModuleQvIndexItem>& out, std::string prefix);
  void assort_fileindex_modulesii_not_in(std::vector<ModuleQvIndexItem>& out, std::string prefix);
  // Sorts, then distributes every entry by prefix: COVER_, STYLE, PAGE,
  // KEYWORD_, TITLE_, FILE_FEATURE, LINKO_, LINKI_, DIRTY, PDFSTYLELIST;
  // entries of no such prefix go nowhere.
  void assort_fileindex_module_by_key(std::vector<ModuleItem>& covers, std::vector<ModuleItem>& styles,
                                      std::vector<ModuleItem>& pages, std::vector<ModuleItem>& keywords,
                                      std::vector<ModuleItem>& titles, std::vector<ModuleItem>& filefeatures,
                                      std::vector<ModuleItem>& linkouts, std::vector<ModuleItem>& linkins,
                                      std::vector<ModuleItem>& dirties, std::vector<ModuleItem>& pdfstylelists);

  // Number of "PAGE" entries.
  int get_total_pages_count();
  // Page numbers of the "PAGE" entries, ascending.
  std::vector<int> get_all_page_nums();

  std::vector<ModuleQvIndexItem> m_fileindex_modulesiis;

 private:
  int renumber_annotations(const std::string& prefix, std::vector<ModuleItem>& items, int page);
};
