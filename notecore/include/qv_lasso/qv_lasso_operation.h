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
