// One lasso request from Java (the mirror of JniOperateTrails).
#pragma once

#include <jni.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

struct LassoOperate {
  std::string sFilePath;
  int32_t angle = 0;
  // 1, 2 or 3 mirror kinds; any other value no mirroring.
  int32_t flipType = 0;
  // Target rectangle; x and y carry the note context's screen offset.
  cv::Rect rect{0, 0, 0, 0};
  int32_t ipage = 0;
  std::string slayer;
  // Step code, 1 to 66.
  int32_t operation = 0;
  int32_t titlechange = 0;
  int32_t titleStyle = 0;
  int32_t linkchange = 0;
  int32_t linkStyle = 0;
  std::string linkDstPath;
  int32_t linkDstPage = 0;
  int32_t linkType = 0;
  int32_t linkThickness = 0;
  // Java left, top, right, bottom stored unconverted in x, y, width, height.
  cv::Rect linkRect{0, 0, 0, 0};
  float linkFontSize = 0.0f;
  std::string linkFontPath;
  std::string linkFullText;
  std::string linkShowText;
  int32_t linkAnti = 1;
  int32_t linkBold = 1;
  int32_t linkItalic = 0;
  std::string linkFileid;
  std::string linkPageid;
  float fontSize = 0.0f;
  std::string sFontPath;
  std::string sFullText;
  std::string sShowText;
  // The picture as 8-bit gray PNG bytes.
  std::string bitmap;
  cv::Rect bitmapRect{0, 0, 0, 0};
  float bitmapAngle = 0.0f;
  int32_t text_type = 0;
  int32_t text_color = 0;
  int32_t text_typeface = 0;
  float letter_spacing = 0.0f;
  float line_spacing_extra = 0.0f;
  float line_spacing_multiplier = 0.0f;
  int32_t text_align = 0;
  int32_t text_anti_alias = 0;
  int32_t text_bold = 0;
  int32_t text_shadow_layer = 0;
  int32_t text_vertical = 0;
  int32_t text_italics = 0;
  int32_t text_frame_width_type = 0;
  int32_t text_frame_width = 0;
  int32_t text_frame_style = 0;
  int32_t text_frame_stroke_color = 0;
  int32_t text_frame_fill_color = 255;
  int32_t text_editable = 0;
  std::string text_digest_data;
  int32_t geometry_pentype = 0;
  int32_t geometry_pencolor = 0;
  int32_t geometry_penwidth = 0;
  std::string geometry_type = "straightLine";
  std::vector<cv::Point> geometry_points;
  cv::Point ellipseCenter{0, 0};
  int32_t ellipseMajorRadius = 0;
  int32_t ellipseMinorRadius = 0;
  double ellipseAngle = 0.0;
};

// The shadow-stroke changes one lasso step carries (titles, links, text).
struct ModiShadow {
  int32_t titlechange = 0;
  int32_t titleStyle = 0;
  int32_t linkchange = 0;
  int32_t linkStyle = 0;
  std::string linkDstPath;
  int32_t linkDstPage = 0;
  int32_t linkType = 0;
  int32_t linkThickness = 0;
  // Filled by the shadow-stroke refit with the link target's ids.
  std::string linkFileid;
  std::string linkPageid;
  float fontSize = 0.0f;
  std::string fontPath;
  std::string fullText;
  std::string showText;
  // Orientation code of the page.
  int32_t orientation = 1000;
};

// The request's shadow changes; linkFileid and linkPageid stay empty.
ModiShadow make_modi_shadow(const LassoOperate& op, int orientation);

class QvCommon;

// Reads lasso requests from Java and runs them on a note context. Stateless.
class QvlassoProcess {
 public:
  QvlassoProcess() = default;
  ~QvlassoProcess() = default;

  // Fills `op` from a JniOperateTrails object; null object fields leave the
  // record's values, null strings read as empty, null list elements are
  // skipped. No Java reference outlives the call.
  void qv_parse_jni_operate_trails(JNIEnv* env, jobject object, QvCommon* common, LassoOperate& op);
  // Runs the step of op.operation on the note context; false for a code that
  // is not a step, a null context or a failed step (its undo entry removed).
  // Steps that may append to the note file expect the caller to hold the
  // file's FileLock (lasso_operation_writes_file).
  bool qv_lasso_process(QvCommon* common, LassoOperate& op);
};

// Whether the step may append to the note file at op.sFilePath and so runs
// with the file's FileLock held by its caller.
bool lasso_operation_writes_file(int operation);

// ---- Lasso steps of pictures, stickers, text boxes, digests and shapes.
// Each step runs on the note context's lasso state for one request. It
// pushes its own undo image and removes that one entry again when it fails
// after the push; on success it empties the redo list where the step
// changes the page and counts the change in UNSAVED_STEPS. A layer image
// the context cannot give is refused before anything changes. None takes a
// file lock: the caller holds the file's FileLock where the step needs it.
// No exception leaves these functions.

#include "basestruct.h"
#include "draw_line/cimage.h"

class QvCommon;

// Steps 17, 20, 21, 23, 24 and 60 to 66; false for any other code.
bool lasso_pictures_and_stickers(QvCommon* common, const LassoOperate& op);
// Steps 30, 31, 40 to 43 and 50 to 53; false for any other code.
bool lasso_texts_and_shapes(QvCommon* common, const LassoOperate& op);

// Mirrors a picture stroke by the Java flip value (1 left-right, 2
// top-bottom, 3 both); any other value leaves it.
void flip_single_picture_trail(TrailContainer& trail, int flipType);
// REFUNDCIMAGE becomes a copy of the layer image (remade white at the
// layer's size when missing or of another size); false when it cannot.
bool keep_lasso_backup_image(QvCommon* common, CIMAGE* layerImage);

// Step 17: the strokes the region stands for are live again, layer redrawn.
bool unhide_and_redraw_lasso_trails(QvCommon* common, const LassoOperate& op);
// Step 20: the request's picture on the page as the new region.
bool insert_lasso_picture(QvCommon* common, const LassoOperate& op);
// Step 21: the region's strokes replaced by the request's picture (or by the
// region's own picture when the request carries none).
bool replace_lasso_picture(QvCommon* common, const LassoOperate& op);
// The end of steps 60 to 62: the region into the copy buffer.
bool copy_region_to_copy_buffer(QvCommon* common, const LassoOperate& op);
// Step 63: a picture as the region and the copy buffer, page unchanged.
bool picture_to_copy_buffer(QvCommon* common, const LassoOperate& op);
// Steps 64 and 65: the region cut into the copy buffer (64: the request's
// picture becomes the region and the buffer).
bool cut_lasso_region_to_copy_buffer(QvCommon* common, const LassoOperate& op);
// Step 66: renumbered copies of the copy buffer float as the region.
bool paste_lasso_copy_buffer(QvCommon* common, const LassoOperate& op);
// Step 23: the region written as a sticker file at op.linkDstPath.
bool write_lasso_sticker(QvCommon* common, const LassoOperate& op);
// Step 24: the strokes of the sticker file at op.linkDstPath as the region.
bool load_lasso_sticker(QvCommon* common, const LassoOperate& op);

// Steps 30 and 31: a plain text box made (or put in place of the region)
// and the page saved.
bool create_lasso_textbox(QvCommon* common, const LassoOperate& op);
// Steps 50 to 52: a digest made (50, with a text link when linkStyle is not
// 0), put in place of the region's digest (51) or made from the region's
// strokes (52), and the page saved.
bool create_lasso_digest(QvCommon* common, const LassoOperate& op);
// Step 53: the strokes a made digest keeps, renumbered, as the region.
bool unpack_lasso_digest(QvCommon* common, const LassoOperate& op);
// Steps 40 to 43: a geometry or five-star stroke as the region (41: in place
// of the region's strokes), not yet on the page.
bool create_lasso_geometry(QvCommon* common, const LassoOperate& op);
