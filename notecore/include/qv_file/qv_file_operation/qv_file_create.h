// Creation of new note, mark and sticker files (class QvFileCreate). Each
// file is complete when the call returns 0: header, blocks, index and tail.
// A path that exists is refused; a creation that fails after it opened the
// path removes what it wrote, so no half-written file is left behind.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "basestruct.h"

class QvCommon;

class QvFileCreate {
 public:
  QvFileCreate() {}

  // A note with one blank page of the named template. Codes 0, 1, 5, 18,
  // 19, 24, 25, 33.
  int create_note(QvCommon* context, std::string note_path, std::string style_path, int machine_type,
                  std::string style_name, std::string style_md5, int page_orientation);
  // An empty mark: FILE_FEATURE and the index only. 0, 1, 5, 18, 19, 24, 25, 33.
  int create_mark(QvCommon* context, std::string mark_path, int machine_type);
  // A sticker: bitmap, strokes (the list loses its deleted ones) and
  // rectangle. 0, 1, 5, 18, 19, 24, 33.
  int create_sticker(std::string sticker_path, int machine_type, cv::Mat& bitmap, std::vector<TrailContainer>& trails,
                     cv::Rect rect, int rotation);
};
