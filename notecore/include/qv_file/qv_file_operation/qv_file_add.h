// Page and annotation creation on note files (class QvfileAdd): template
// blocks, blank pages and layers, keywords. Stateless: callers build one per
// call. Nothing here takes a lock; the natives that call it hold the file's
// FileLock.
#pragma once

#include <opencv2/core.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "basestruct.h"

class QvCommon;
class Pagefeature;
class Layerfeature;

// Style key of a template: the name followed by the MD5 when the MD5 is
// neither empty nor "0", else the name alone.
std::string style_key(const std::string& name, const std::string& md5);

// The system template file of a style key inside the template folder
// (get_system_style_dir). A key that is not a plain file name (empty, holding
// "/" or "..", or resolving outside the folder) is refused with a log line
// and gives false.
bool system_style_file(const std::string& key, std::string& file);

// Appends the template block from its source: the picture file whole
// (`user`), else the system template file of `key`. 0; 17 the source cannot
// be read (the stream stays open); 18 the block cannot be written (the block
// writer has closed the stream).
int append_style_block(FILE*& fp, bool user, const std::string& key, const std::string& picture);

// One PDF page template to set: its name, MD5, picture file and page.
struct Pdf_Style_Info {
  std::string name;
  std::string md5;
  std::string picture;
  int page = 0;
};

// One template to store: picture file (user template), name, MD5 and type
// (0 system, 1 user).
// The picture of a title or link: `strokes`, taken on a screen of
// `screenMachine` at `screenRotation`, rescaled to the stored page (rotation
// code `pageCode` of `fileModel`, inside `trimming` when one is set), drawn
// for `layerName` and cut to `titleRect` (stored page coordinates). `inside`:
// the rectangle lies on the page, so the strokes are drawn where they are;
// otherwise they are drawn with the rectangle's corner at the page origin.
// Parts of the rectangle without page pixels stay white. `coded` gets the
// KELVO_RLE bytes of the titleRect.width x titleRect.height gray picture.
// 0; 11 the page image cannot be made; 10 coding failed; 24 an empty
// rectangle.
int make_title_picture(const cv::Rect& titleRect, bool inside, std::vector<TrailContainer> strokes,
                       int screenMachine, int screenRotation, int pageCode, const std::string& fileModel,
                       const cv::Rect& trimming, const std::string& layerName, std::vector<unsigned char>& coded);

struct SourceStyleInfo {
  std::string source;
  std::string name;
  std::string md5;
  int type = 0;
};

class QvfileAdd {
 public:
  QvfileAdd() {}

  // ---- Template blocks
  // Appends the template block of the named template at the stream's
  // position: a "user_" template copies the picture file whole, any other
  // name the stored length and data of its system template file. A failed
  // block writer closes the stream. The MD5 is not used.
  bool generate_styledata(FILE*& fp, std::string name, std::string md5, std::string picture_path);

  // ---- Pages and layers (0 done; see each for its codes). Every change is
  // appended; a failure cuts the file back to its old tail.
  // One blank page that becomes page `page`, with the template of
  // `style_page` (0: the page before) or page 1. 0, 1, 3, 5, 14, 17, 18, 24,
  // 26, 33.
  int create_note_page(QvCommon* common, std::string path, int page, int style_page, int orientation,
                       bool reset_images);
  // `count` blank pages at `page`, cancelled by the context's multi-page
  // byte (52). 0, 1, 3, 14, 17, 18, 24, 26, 33, 52.
  int create_note_muti_pages(QvCommon* common, std::string path, int page, int count, int style_page,
                             int orientation);
  // A page of a mark file. 0, 1, 13, 14, 17, 18, 24, 25, 33.
  int create_mark_page(QvCommon* common, std::string path, int page, int orientation);
  // Layer "LAYER1".."LAYER3" of a note page. 0, 1, 17, 18, 24, 26, 33.
  int create_note_page_layer(QvCommon* common, std::string path, int page, std::string layer_name);

  // ---- Templates set on one page: [template block], background layer
  // module, page module (EXTERNALLINKINFO 0), FILE_FEATURE with
  // STYLEUSAGETYPE, index and tail. `exists`: the file already holds the
  // template, whose data or picture is then not used. The user and PDF
  // setters count a new template in the context's change counter; their
  // picture is copied whole and closed (`picture` becomes null).
  // 0, 1, 14, 17, 18, 24 (PDF usage type), 25 (system), 26, 27, 33.
  int generate_systemstyle(std::string path, int page, std::string name, unsigned char* data, int length,
                           bool exists);
  int generate_userstyle(QvCommon* common, std::string path, int page, std::string name, std::string md5,
                         FILE*& picture, bool exists);
  int generate_pdfstyle(QvCommon* common, std::string path, int page, std::string name, std::string md5,
                        FILE*& picture, bool exists, int usage_type);

  // ---- Templates on many pages and template lists: one FILE_FEATURE, index
  // and tail per call. The batch and the list stop on their cancel bytes
  // (52); everything appended is then cut back.
  // Each entry's picture on its page; templates shared by entries are
  // stored once. 0, 1, 14, 17, 18, 24, 26, 27, 33.
  int generate_pdfstyles(QvCommon* common, std::string path, std::vector<Pdf_Style_Info> styles, int usage_type);
  // One template (type 0 system, 1 user) on the listed pages. 0, 1, 13, 14,
  // 17, 18, 24, 26, 27, 33, 52.
  int generate_style_by_batch(QvCommon* common, std::string path, std::vector<int> pages, int type,
                              std::string picture, std::string name, std::string md5);
  // Stores one template without a page. 0, 1, 5, 14, 17, 18, 24, 33.
  int add_style_data(std::string path, std::string picture, int type, std::string name, std::string md5);
  // Stores a list; unusable sources are logged and skipped. 0, 1, 14, 17,
  // 18, 33, 52.
  int add_styles_data(QvCommon* common, std::string path, std::vector<SourceStyleInfo> styles);

  // ---- Page duplication within a note
  // Copies page `source_page` to position `target_page` (1..9999; the pages
  // from there on move up by one): new drawing layers, recognition,
  // external link, id table and stroke blocks, keywords, titles and links
  // under the new number, a new page id; BGLAYER is shared. A failure cuts
  // the file back to its old tail. 0, 1, 3, 13, 17, 18, 24, 25, 33, 38, 47
  // (a title or link unreadable), 51 (a keyword unreadable).
  int copy_note_page(std::string path, int source_page, int target_page);
  // Appends MAINLAYER, LAYER1, LAYER2, LAYER3 (those whose site in `page` is
  // above 0) at the end of `file` and stores their new sites in `page`;
  // BGLAYER is the caller's. 0, or 5 at the first failure.
  int copy_layersfeature(FILE*& file, Pagefeature& page, Layerfeature& mainlayer, Layerfeature& layer1,
                         Layerfeature& layer2, Layerfeature& layer3);
  // One layer: its held bitmap as a new block (LAYERBITMAP renewed; the other
  // sites kept), then its module, whose site becomes the page's site of
  // `layer_name`. A drawing layer the page lacks is skipped. 0, 1, 18, 38.
  int copy_note_page_layer(Pagefeature& page, Layerfeature& layer, FILE*& file, std::string layer_name);

  // ---- Keywords
  // Source 0: the lasso selection of `common`; source 1: no position.
  // 0, 1, 14, 17, 18, 24, 25, 33.
  int create_keyword(QvCommon* common, std::string path, int page, std::string text, int keyword_source);

  // ---- Titles and links put back (undo and redo of their removal)
  // Appends the title module of the title shadow stroke `title_stroke` of
  // page `page` again: the picture of the context's page strokes that the
  // stroke's control numbers name, the module (level from the first four
  // characters of predictName, style the stroke type), a TITLE_ entry of
  // page, y, x, height and width, index and tail. `machine_type` and
  // `rotation` are those of the stroke's screen coordinates. The context's
  // change counter moves only when the title reached the file; a failure
  // cuts the file back. 0, 1, 10, 11, 17, 18, 24, 25, 33.
  int restore_title(QvCommon* common, std::string path, int page, TrailContainer title_stroke, int machine_type,
                    int rotation);
  // The same for a link shadow stroke: every module field from its shadow
  // attributes, always under a LINKO_ entry. 0, 1, 10, 11, 14, 17, 18, 24,
  // 25, 33, 40.
  int restore_link(QvCommon* common, std::string path, int page, TrailContainer link_stroke, int machine_type,
                   int rotation);
};
