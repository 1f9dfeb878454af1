// The anti-aliasing conversion of version-15 files: strokes of draw versions
// 1 and 400 switched to the anti-aliased versions 3 and 4, layers (for a
// sticker its image) redrawn with them, ANTIALIASING_CONVERT set to 2. The
// version string stays "QV_FILE_VER_20230015".
#include <algorithm>

#include "draw_line/cimage.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "qv_file_update_internal.h"
#include "tools/ulog.h"

int QvfileUpdate::read_path_data_v15_for_antialiasing(std::string path, int totalpath_site,
                                                      std::vector<TrailContainer>& strokes, int& count) {
  // Site 0 stands for a page without a stroke block: success is returned with `strokes` and
  // `count` as the caller passed them.
  if (totalpath_site == 0) return QV_SUCCESS;
  const int code = read_raw_stroke_block(path, totalpath_site, strokes, count, nullptr);
  if (code != QV_SUCCESS) return code;
  // Switched right after reading, so that the layers drawn from these strokes and the strokes
  // stored later use the same draw versions.
  reset_trails_drawversion(strokes, true);
  count = static_cast<int>(strokes.size());
  return QV_SUCCESS;
}

namespace {

int readSwitched(QvfileUpdate& update, UpdateStepContext& c, std::vector<TrailContainer>& strokes) {
  int count = 0;
  // TOTALPATH is still the position in the side file at this point, so the page callbacks call
  // this first, before c.page goes to the writers of the new file.
  if (update.read_path_data_v15_for_antialiasing(c.side, c.page.TOTALPATH, strokes, count) != 0) {
    LOG(ERROR) << "read_path_data_v15_for_antialiasing error";
    return QV_ERR_READ;
  }
  return QV_SUCCESS;
}

}  // namespace

// Reads and writes the same version string. The 2 stored in ANTIALIASING_CONVERT is what tells
// ladder_step that the conversion is done and update_file_v16 may follow.
int QvfileUpdate::antialiasing_convert_note_15(QvCommon* common, std::string path, std::string backupPath) {
  WholeFileStep s =
      update_note_step_frame("antialiasing_convert_note_15", QVNOTEFILE + "QV_FILE_VER_20230015", backupPath);
  s.fileModule = [](UpdateStepContext& c) {
    const int code = update_copy_highlight(c);
    // Set inside fileModule because the file record is written right after this hook; set in
    // fileBlocks, it would miss the stored record. If the copy failed, its code ends the step and
    // the value goes nowhere.
    c.filefeature.ANTIALIASING_CONVERT = 2;
    return code;
  };
  s.fileBlocks = [](UpdateStepContext& c) {
    UpdateTitleLinkWriters w;
    w.titles = [](UpdateStepContext& x) {
      return x.process.write_title(x.side, x.fp, x.lists["TITLE_"], x.items, x.index);
    };
    w.titleLog = "##### write title";
    w.links = [](UpdateStepContext& x) {
      return x.process.write_link(x.side, x.fp, x.lists["LINKO_"], x.items, x.index);
    };
    return update_note_file_blocks(c, w);
  };
  s.pageBlocks = [this](UpdateStepContext& c, int) {
    std::vector<TrailContainer> strokes;
    // Each call runs only while `code` is still QV_SUCCESS, so the first failure skips the rest
    // and its code reaches the frame, which restores the source.
    int code = readSwitched(*this, c, strokes);
    // Both redraw flags are true: copied bitmaps would still show the strokes as drawn before the
    // switch, while the block written next holds the switched ones.
    if (code == QV_SUCCESS) code = update_write_layers(c, strokes, true, true, false);
    if (code == QV_SUCCESS) code = update_write_strokes(c, strokes);
    if (code == QV_SUCCESS) code = update_write_page_tail_blocks(c, true);
    return code;
  };
  return run_whole_file_step(common, path, s);
}

int QvfileUpdate::antialiasing_convert_mark_15(QvCommon* common, std::string path, std::string backupPath) {
  WholeFileStep s =
      update_mark_step_frame("antialiasing_convert_mark_15", QVMARKFILE + "QV_FILE_VER_20230015", backupPath);
  s.fileModule = [](UpdateStepContext& c) {
    const int code = update_copy_highlight(c);
    c.filefeature.ANTIALIASING_CONVERT = 2;
    return code;
  };
  s.fileBlocks = update_mark_file_blocks;
  s.pageBlocks = [this](UpdateStepContext& c, int) {
    std::vector<TrailContainer> strokes;
    int code = readSwitched(*this, c, strokes);
    Layerfeature layer;
    // This callback writes MAINLAYER alone, redrawn from the switched strokes; unlike the note
    // callback it writes no LAYER1 to LAYER3 and no background.
    if (code == QV_SUCCESS &&
        c.process.write_layer_bitmap(c.side, c.fp, c.page, layer, strokes, c.size, "MAINLAYER", true) != 0) {
      LOG(ERROR) << "write_layer_bitmap error";
      code = QV_ERR_WRITE;
    }
    if (code == QV_SUCCESS) code = update_write_strokes(c, strokes);
    if (code == QV_SUCCESS) code = update_write_page_tail_blocks(c, true);
    return code;
  };
  return run_whole_file_step(common, path, s);
}

namespace {

// The sticker redrawn on a white page of its rotation's size and cut to its
// rectangle; the part of the rectangle outside the page stays white.
int stickerImage(std::vector<TrailContainer>& strokes, const cv::Rect& rect, int rotation,
                 const std::string& machine, cv::Mat& out) {
  const CIMAGESIZE size = get_cimagesize(rotation, machine);
  CIMAGE* page = kelvoCreateImage(size.width, size.height, 1, 255);
  if (page == nullptr) {
    LOG(ERROR) << "failed to kelvoCreateImage";
    return QV_ERR_ALLOC;
  }
  redrawTrails(page, strokes, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  // Negative sizes are raised to 0, and the image starts out white, so whatever the copy below
  // does not cover stays white.
  out = cv::Mat(std::max(rect.height, 0), std::max(rect.width, 0), CV_8UC1, cv::Scalar(255));
  // On a 1000 x 1400 page, a rectangle at (-20, 100) of 200 x 150 is clipped to (0, 100) and 180 x
  // 150. It is pasted at x = 0 - (-20) = 20, y = 0, which leaves the first 20 columns white.
  const cv::Rect clip = rect & cv::Rect(0, 0, size.width, size.height);
  if (clip.width > 0 && clip.height > 0) {
    cimage2Mat(page)(clip).copyTo(out(cv::Rect(clip.x - rect.x, clip.y - rect.y, clip.width, clip.height)));
  }
  free_cimage(page);
  return QV_SUCCESS;
}

}  // namespace

int QvfileUpdate::antialiasing_convert_sticker_15(QvCommon*, std::string path, std::string backupPath) {
  WholeFileStep s;
  s.name = "antialiasing_convert_sticker_15";
  s.header = QVSTICKERFILE + "QV_FILE_VER_20230015";
  s.sourceCheck = true;
  s.backupPath = backupPath;
  // With no key groups the frame finds no pages, so all sticker content has to be written by
  // fileBlocks.
  s.prefixes = {};
  s.fileModule = [](UpdateStepContext& c) {
    c.filefeature.ANTIALIASING_CONVERT = 2;
    return static_cast<int>(QV_SUCCESS);
  };
  s.fileBlocks = [this](UpdateStepContext& c) {
    // This index entry holds the rotation itself and not a file position, so its value is carried
    // over unchanged.
    const int rotation = c.index.fetch_module_site_by_key("STICKERROTATION");
    c.items.push_back({"STICKERROTATION", std::to_string(rotation)});
    std::vector<TrailContainer> strokes;
    if (m_load.get_sticker_trails(c.side, c.index, strokes) != 0) {
      LOG(ERROR) << "failed to get_sticker_trails";
      return static_cast<int>(QV_ERR_READ);
    }
    cv::Rect rect;
    if (!m_load.get_sticker_rect(c.side, c.index, rect)) {
      LOG(ERROR) << "failed to get_sticker_rect";
      return static_cast<int>(QV_ERR_READ);
    }
    // Unlike notes and marks, each stroke gets draw version 3 whatever it had before. This must
    // precede stickerImage, so that the image and the stored strokes agree.
    for (TrailContainer& t : strokes) {
      t.layer = 0;
      t.m_drawVersion = 3;
    }
    cv::Mat image;
    const int code = stickerImage(strokes, rect, rotation, c.filefeature.fetch_machine_type(), image);
    if (code != QV_SUCCESS) return code;
    if (c.process.write_sticker_bitmap(c.fp, image, c.items) != 0) {
      LOG(ERROR) << "write_sticker_bitmap error";
      return static_cast<int>(QV_ERR_WRITE);
    }
    if (c.process.write_sticker_trails(c.fp, strokes, c.items) != 0) {
      LOG(ERROR) << "write_sticker_trails error";
      return static_cast<int>(QV_ERR_WRITE);
    }
    // The rectangle is stored as read, not clipped to the page, and so keeps matching the image,
    // which was created at its full size.
    if (c.process.write_sticker_rect(c.fp, rect, c.items) != 0) {
      LOG(ERROR) << "write_sticker_rect error";
      return static_cast<int>(QV_ERR_WRITE);
    }
    return static_cast<int>(QV_SUCCESS);
  };
  // The null QvCommon turns off progress and cancellation in the frame.
  return run_whole_file_step(nullptr, path, s);
}
