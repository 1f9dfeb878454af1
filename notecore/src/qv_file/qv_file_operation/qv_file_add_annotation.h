// Pieces that the title and link writers of QvfileAdd share.
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"

class Filefeature;
class Pagefeature;
class QvCommon;

namespace qvadd {

// The strokes of `strokes` whose in-page numbers the frame's control numbers
// name, in list order.
std::vector<TrailContainer> framed_strokes(const std::vector<TrailContainer>& strokes, const TrailContainer& frame);

// `prefix` + page, then the rectangle's y, x, height and width, four digits
// each (negative rectangle numbers as "0000").
std::string annotation_key(const std::string& prefix, int page, const cv::Rect& rect);

// "[w x h from (x, y)]".
std::string rect_log(const cv::Rect& r);

// Index, FILE_FEATURE and the ORIENTATION of `page` for a title or link put
// back. 0; 24 without a note context; `readCode` when the read fails.
int load_annotation_page(QvCommon* common, const std::string& path, int page, Fileindex& index,
                         Filefeature& filefeature, Pagefeature& pagefeature, int readCode);

// One appended annotation: the picture block, the module that `module`
// fills for the picture's site, the change counter (when `dirty` is given;
// it moves only on success), the entry `key` at the module's site (a refused
// key gives `insertCode`), the sorted index and the tail. A failure cuts the
// file back. 0, 1, 17, 18, 25, 33 or `insertCode`.
int append_annotation(const std::string& path, Fileindex& index, const std::vector<unsigned char>& picture,
                      const std::function<void(int bitmapSite, std::vector<ModuleItem>& items)>& module,
                      const std::string& key, int insertCode, DIRTYDATA* dirty);

}  // namespace qvadd
