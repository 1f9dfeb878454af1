// Note files for the imaging tests, written through the engine's own
// container writers and module records: header, FILE_FEATURE, per page its
// layer bitmaps, template, strokes and page module, titles, links, a cover
// and any raw index entry, then the index and the tail.
#pragma once

#include <opencv2/core.hpp>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_trail_list.h"

namespace imagingtest {

struct FixtureLayer {
  std::string name;
  cv::Mat gray;  // CV_8UC1 at the page size; empty: a module without bitmap
};

struct FixturePage {
  int number = 1;
  std::string layerseq = "MAINLAYER,BGLAYER";
  std::vector<FixtureLayer> layers;
  // "style_..." with `systemTemplate` (gray at the page size), "user_..."
  // with `userTemplate` (picture file bytes), or "none".
  std::string style = "none";
  cv::Mat systemTemplate;
  std::string userTemplate;
  int orientation = 1000;
  std::string pageid = "none";
  std::vector<TrailContainer> trails;
  std::vector<FivestarInfo> fivestars;
  int recognStatus = 0;
  int recognFileStatus = 0;
};

class ImagingNote {
 public:
  // Starts the file: header (tag and version) and FILE_FEATURE of the
  // machine type. `fileId` "none" leaves the file without an id.
  ImagingNote(const std::string& path, int machineType, const std::string& tag = "note",
              const std::string& version = QVFILE_VERSION, const std::string& fileId = "F1",
              int recognType = 0);
  ~ImagingNote();

  void addPage(const FixturePage& page);
  // A title module over `rect` of a page (key by its rectangle).
  void addTitle(int page, cv::Rect rect);
  // An outgoing link module over `rect` of a page.
  void addLink(int page, cv::Rect rect);
  // A stored cover: key "COVER_1" .. "COVER_3" and the picture file bytes.
  void addCover(const std::string& key, const std::string& bytes);
  // A data block and an index entry naming its site.
  int addBlock(const std::string& key, const std::string& bytes);
  // An index entry with a literal site value.
  void addEntry(const std::string& key, int site);
  // Index and tail; false when a write failed.
  bool finish();

  // Page size of the file's machine type at an orientation code.
  CIMAGESIZE pageSize(int orientation) const;

 private:
  int tell();
  int writeBlock(const std::string& bytes);
  int writeLayer(const std::string& name, int bitmapSite);
  // A module keyed by its page and rectangle.
  void addModule(const std::string& prefix, int page, cv::Rect rect, std::vector<ModuleItem>& items);

  std::string path_;
  int machineType_;
  FILE* fp_ = nullptr;
  std::vector<ModuleQvIndexItem> entries_;
};

// Gray page of the size, white with black filled rectangles.
cv::Mat inkedPage(CIMAGESIZE size, const std::vector<cv::Rect>& ink, int value = 0);
// The stored layers of a page drawn one by one: each coloured as a note
// layer and laid over the ones below by alpha (first name on top), over
// `under` (the template), or without it over the bottom layer.
cv::Mat composeByHand(const std::vector<cv::Mat>& grayTopFirst, const cv::Mat& under);

}  // namespace imagingtest
