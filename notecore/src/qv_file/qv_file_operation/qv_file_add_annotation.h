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
class Linkfeature;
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

// A title or link rectangle that a picture can be made for: not empty,
// meeting the page and at most twice its size each way (room for a frame
// widened over the page's edge); the picture's sizes then stay far inside
// the 16 bits of the image sizes.
bool rect_fits_page(const cv::Rect& r, const CIMAGESIZE& page);
// Wholly inside the page.
bool rect_within_page(const cv::Rect& r, const CIMAGESIZE& page);
// The screen page test of a lasso selection's rectangle: its corner at
// least two pixels inside the right and bottom edges, its far corner at
// least one pixel inside the left and top ones, and it fits the screen page
// (rect_fits_page).
bool selection_on_screen(const cv::Rect& r, const CIMAGESIZE& screen);

// Index, FILE_FEATURE and the ORIENTATION of `page` for a title or link.
// 0; 24 without a note context; `readCode` when the read fails or the page
// lies outside the four key digits (1..9999).
int load_annotation_page(QvCommon* common, const std::string& path, int page, Fileindex& index,
                         Filefeature& filefeature, Pagefeature& pagefeature, int readCode);

// The context's lasso selection (SHADOW_RECT_CV, REGIONALTRAILS drawn for
// `layer`) as a title or link of `page`: the screen page test (5), the page
// read (14), the rectangle on the stored page and its picture
// (make_title_picture). 0, 5, 10, 11, 14, 24.
int selection_picture(QvCommon* common, const std::string& path, int page, const std::string& layer,
                      Fileindex& index, cv::Rect& stored, std::vector<unsigned char>& picture);

// One appended annotation: the picture block, the module that `module`
// fills for the picture's site, the change counter (when `dirty` is given;
// it moves only on success), the entry `key` at the module's site (a refused
// key gives `insertCode`), the sorted index and the tail. A failure cuts the
// file back. 0, 1, 17, 18, 25, 33 or `insertCode`.
int append_annotation(const std::string& path, Fileindex& index, const std::vector<unsigned char>& picture,
                      const std::function<void(int bitmapSite, std::vector<ModuleItem>& items)>& module,
                      const std::string& key, int insertCode, DIRTYDATA* dirty);

// A link text through its Base64 setter `set`; an empty text is kept as
// "none" in `field`, as modules hold unset texts.
void set_link_text(Linkfeature& link, void (Linkfeature::*set)(std::string), std::string& field,
                   const std::string& text);
// The module of `link` for append_annotation: LINKRECT and LINKRECTORI the
// text of `stored`, LINKBITMAP the picture's site, set in `link` itself.
std::function<void(int bitmapSite, std::vector<ModuleItem>& items)> link_module(Linkfeature& link,
                                                                                const cv::Rect& stored);

}  // namespace qvadd
