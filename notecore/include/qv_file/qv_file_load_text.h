// Plain records of the title, keyword and link lists that QvfileLoad builds
// and the Java bridge mirrors field by field (JniTitleInfo, JniKeywordInfo,
// JniLinkInfo). Values, owned by the caller's vectors.
#pragma once

#include <cstdint>
#include <string>

// One title of a title list; the fields in the order of the nine-integer
// JniTitleInfo constructor.
struct TitleInfo {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Page from the title's index key.
  int32_t page_num = 0;
  // 1-based position in the list being built.
  int32_t list_seq = 0;
  // Export list only: 0-based position of the page in the caller's page list.
  int32_t page_index = 0;
  // Export list only: 1-based position among the titles of its page, in
  // index order.
  int32_t title_num = 0;
  // TITLESTYLE of the title module.
  int32_t style = 0;
};

// One keyword of a keyword list.
struct KeywordInfo {
  std::string keyword;
  // Length stored in front of the keyword's text block.
  int32_t keyword_len = 0;
  int32_t page_num = 0;
  // Note list: 1-based keyword number; export list: 0-based position of the
  // keyword's page in the caller's page list.
  int32_t keyword_index = 0;
};

// One link of a link list; the fields in the order of the JniLinkInfo
// constructor.
struct LinkInfo {
  int32_t rect_x = 0;
  int32_t rect_y = 0;
  int32_t rect_width = 0;
  int32_t rect_height = 0;
  int32_t page_num = 0;
  int32_t list_seq = 0;
  // Export list only: 0-based position of page_num in the caller's page list.
  int32_t page_index = 0;
  // Export list only: 1-based position among the "LINKO_" entries of its
  // page, in index order.
  int32_t link_seq = 0;
  int32_t link_style = 1000;
  int32_t link_inout = 0;
  int32_t link_type = 0;
  std::string link_timestamp = "none";
  // Decoded LINKFILE, or the note's own path when the target page was found
  // there.
  std::string link_file = "none";
  std::string link_fileid = "none";
  std::string link_pageid = "none";
  int32_t target_page = 0;
  float font_size = 0.0f;
  std::string font_path = "none";
  std::string full_text = "none";
  std::string show_text = "none";
  int32_t anti = 1;
  int32_t bold = 1;
  int32_t italic = 0;
};

class Linkfeature;
// The parts of a LinkInfo that come straight from a link module: style,
// direction, type, time stamp, the decoded target path, file and page ids,
// and the text-link fields (texts decoded).
void fill_linkinfo_from_record(LinkInfo& info, Linkfeature& link);
