#include "draw_line/wpainter.h"

#include "tools/ulog.h"

namespace wd {

bool DEBUG_PAINTER_ANTI_MODE = false;

void set_DEBUG_PAINTER_ANTI_MODE(bool on) { DEBUG_PAINTER_ANTI_MODE = on; }

wPainter::wPainter() {
  LOG(INFO) << "init painter";
  // The state record starts as after a reset of its stroke fields.
  m_pointStateInfo.preWidth = -1;
  m_pointStateInfo.difStartPointX = -1;
  m_pointStateInfo.difStartPointY = -1;
  m_pointStateInfo.difEndPointX = -1;
  m_pointStateInfo.difEndPointY = -1;
  setBrush(MY_BRUSH());
  m_linePoints.reserve(LINE_POINTS_CAPACITY);
  m_lineWidths.reserve(LINE_POINTS_CAPACITY);
  clearNotImagePara();
  setDrawOffset(cv::Point(0, 0));
  m_circleWorkMat = cv::Mat::zeros(CIRCLE_WORK_SIZE, CIRCLE_WORK_SIZE, CV_8UC1);
  LOG(INFO) << "end init";
}

wPainter::~wPainter() {
  m_dirQueue.clear();
  m_dirQueueBackup.clear();
}

void wPainter::setBrush(MY_BRUSH brush) {
  m_curBrush = std::move(brush);
  BRUSH_MEM_CHOOSE::getInstance()->chooseBrushMem(m_curBrush, m_brushMats, m_brushOffsets, m_brushMat);
}

void wPainter::setDrawOffset(cv::Point offset) {
  if (offset != m_drawOffset) {
    LOG(INFO) << "not same, set offset " << "[" << m_drawOffset.x << ", " << m_drawOffset.y << "]";
  }
  m_drawOffset = offset;
  m_bitOrigin = cv::Point(offset.x * m_scale + m_marginBytes * 8, offset.y * m_scale + m_marginRows);
}

void wPainter::clearNotImagePara() {
  m_nearStart = true;
  m_samplePoints.clear();
  m_rawSamples.clear();
  m_dirQueue.clear();
  m_antiPoints.clear();
  m_pointStateInfo.dirAgainstCount = 0;
  m_pointStateInfo.dirWithCount = 0;
  m_dirFlipped = false;
  m_pointStateInfo.difStartPointX = -1;
  m_pointStateInfo.difStartPointY = -1;
  m_pointStateInfo.preWidth = -1;
  m_pointStateInfo.sameWidthCount = 0;
  m_rotateAngle = 0;
  m_sampleCount = 0;
  m_widthSum = 0.0f;
  m_widthCount = 0;
  m_strokeDirtyBitRect = cv::Rect(0, 0, 0, 0);
  m_strokeDirtyRect = cv::Rect(0, 0, 0, 0);
}

void wPainter::realTimeDrawRestoreSamePointDraw2ParaToOriginal() {
  if (!m_liveMode) return;
  m_lastSample = m_lastSampleBackup;
  m_pointStateInfo = m_pointStateInfoBackup;
  m_dirQueue = m_dirQueueBackup;
  LOG_FIRST_N(WARNING, 1) << "realTimeDrawRestoreSamePointDraw2ParaToOriginal";
}

}  // namespace wd
