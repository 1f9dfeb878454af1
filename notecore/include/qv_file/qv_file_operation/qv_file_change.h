// Change operations on note files and the records they take.
#pragma once

#include <cstdint>
#include <string>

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
