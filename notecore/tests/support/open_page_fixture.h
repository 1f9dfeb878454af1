// A note page open in a note context, as the stroke operations see it: an
// annotated fixture note (titles and outgoing links with their shadow strokes
// on the main layer), its strokes in PAGETRAILS and its main layer drawn;
// strokes are taken in through the transforms and undone and redone through
// the undo operations.
#pragma once

#include <string>
#include <vector>

#include "qv_basic/qv_drawing.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/annotated_note.h"
#include "support/durable_write_fixture.h"
#include "support/pen_stroke.h"

namespace notetest {

constexpr int kPageW = 1404;
constexpr int kPageH = 1872;

// A pen stroke through page points of page 1.
inline TrailContainer pageInk(std::vector<cv::Point> points, int penType = 1, int colour = 0) {
  TrailContainer t = testsupport::penStroke(std::move(points), kPageW, kPageH, penType, colour, 1, 300);
  t.pageNum = 1;
  return t;
}

inline std::vector<unsigned char> imagePixels(const CIMAGE* image) {
  return std::vector<unsigned char>(image->p, image->p + static_cast<size_t>(image->widthStep) * image->height);
}

class OpenPageTest : public DurableWriteTest {
 protected:
  // Writes the annotated note and opens its page 1 in the context.
  void open(const AnnotatedPage& page) {
    path_ = dir_.file("a.note");
    bytes_ = buildAnnotatedNote(path_, {page});
    common_.ROTATION_TYPE = 1000;
    common_.PAGETRAILS = annotatedStrokes(1, page);
    CIMAGE* image = common_.determine_cimage("MAINLAYER", 4, 1000);
    redrawTrails(image, common_.PAGETRAILS, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
    common_.SAVE_MAINLAYER = true;
  }
  std::vector<TrailContainer> take(const std::vector<TrailContainer>& batch, const std::string& layer = "MAINLAYER") {
    std::vector<TrailContainer> in = batch;
    std::vector<int> codes;
    return qv_trail_operate().transform_trails(&common_, in, layer, codes, path_, 1, 4, 1000);
  }
  RefundRestoreResult undo(const std::string& layer = "MAINLAYER") {
    return qv_trail_operate().refund_note_data_process(&common_, path_, 1, layer, 1, 4, 1000);
  }
  RefundRestoreResult redo(const std::string& layer = "MAINLAYER") {
    return qv_trail_operate().restore_note_data_process(&common_, path_, 1, layer, 1, 4, 1000);
  }
  std::vector<int> statuses() const {
    std::vector<int> out;
    for (const TrailContainer& t : common_.PAGETRAILS) out.push_back(t.m_trailStatus);
    return out;
  }
  int status(int number) const {
    for (const TrailContainer& t : common_.PAGETRAILS)
      if (t.m_trailNumInPage == number) return t.m_trailStatus;
    return 1000;
  }
  CIMAGE* main() { return common_.MAINLAYERCIMAGE; }
  int titles() { return QvfileLoad().get_page_titles_num(path_, 1); }
  int links() { return QvfileLoad().get_page_links_num(path_, 1, 0); }

  std::string path_;
  std::string bytes_;
  QvCommon common_;
};

}  // namespace notetest
