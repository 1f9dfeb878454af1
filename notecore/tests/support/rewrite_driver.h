// A whole-file rewrite built from the block writers, as a defragmentation
// drives them: header, FILE_FEATURE, PDFSTYLELIST, styles, then per page its
// four layers, background and strokes and the page module, then index and
// tail.
#pragma once

#include <string>

namespace notetest {

struct RewriteOptions {
  bool unoriginal = false;  // strokes re-encoded from the parsed list
  bool renumber = false;
  bool dedup = true;  // styles the pages use, each once
};

// 0 or the first writer's code (-1 for the driver's own steps).
int rewriteNote(const std::string& src, const std::string& dst, const RewriteOptions& options);

}  // namespace notetest
