// A whole-file upgrade step as the first steps run it, for tests of the
// step's frame: keywords, titles and styles, then the pages with their
// layers copied and strokes renumbered, into "noteQV_FILE_VER_20260016".
#pragma once

#include "qv_file/qv_file_operation/qv_file_update.h"

namespace notetest {

inline WholeFileStep sampleWholeFileStep() {
  WholeFileStep s;
  s.name = "update_file_test";
  s.header = "noteQV_FILE_VER_20260016";
  s.fileBlocks = [](UpdateStepContext& c) {
    if (c.process.write_keyword(c.side, c.fp, c.lists["KEYWORD_"], c.items, c.index) != 0) return 18;
    if (c.process.write_title(c.side, c.fp, c.lists["TITLE_"], c.items, c.index) != 0) return 18;
    if (c.process.write_style(c.side, c.fp, c.lists["STYLE"], c.items, c.filefeature) != 0) return 18;
    return 0;
  };
  return s;
}

}  // namespace notetest
