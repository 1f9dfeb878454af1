// The keyword record: one keyword module (key set KEYWORD) with the text of
// its keyword text block. Module layout: docs/layer-title-keyword-link-modules.md.
#pragma once

#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"

class Keywordfeature {
 public:
  Keywordfeature();
  ~Keywordfeature();
  Keywordfeature(const Keywordfeature& other);
  Keywordfeature& operator=(const Keywordfeature& other);

  // Fills the record from a keyword module's items; KEYWORDPAGE becomes
  // `page`, and a non-zero KEYWORDSITE reads the text block of the file at
  // `path` into KEYWORDLEN and KEYWORD. 0 or 1, 11, 17, 25, 38; the first
  // failure ends the walk.
  int set_keywordfeature(std::vector<ModuleItem>& items, std::string path, int page);
  // The same without a file: a non-zero KEYWORDSITE takes `len` and `text`.
  // Always 0.
  int set_keywordfeature(std::vector<ModuleItem>& items, int page, int len, std::string text);
  // The 7 items in writing order with the record's values (replacing `items`).
  void get_keywordfeature(std::vector<ModuleItem>& items);
  // A site greater than 0 replaces KEYWORDSITE.
  void change_keywordsite(int site);

  int KEYWORDPAGE;
  int KEYWORDSEQNO;
  std::string KEYWORDRECT;
  std::string KEYWORDRECTORI;
  int KEYWORDSITE;
  int KEYWORDLEN;
  std::string KEYWORD;

 private:
  // One item other than KEYWORDSITE; false when the key is KEYWORDSITE.
  bool takeItem(const ModuleItem& item, int page);
};
