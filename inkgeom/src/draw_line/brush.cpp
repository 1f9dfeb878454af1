/*
 * Turns a trail's brush fields into a nib description and keeps the masks drawn from such
 * descriptions in a bounded set of slots. A brush's shape is printed into a text key, and
 * chooseBrushMem looks that key up: a new key takes the next slot and has its nib painted by
 * getBrushMat, while a known one gets its stored mask back. The caller also receives pointers to
 * the slot's shifted masks and offsets. slotOf later maps those pointers back to a slot, and
 * maskWordsOf packs a narrow mask into one eight-byte word per row.
 */
#include "draw_line/brush.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "basestruct.h"
#include "tools/ulog.h"

namespace wd {

const char* brushCapName(int capStyle) {
  switch (capStyle) {
    case CAP_ROUND:
      return "CAP_ROUND";
    case CAP_ROUNDED_RECTANGLE:
      return "CAP_ROUNDED_RECTANGLE";
    default:
      return "UNKNOWN";
  }
}

MY_BRUSH::MY_BRUSH() { getDiscretizeAngle(false); }

MY_BRUSH::MY_BRUSH(const TrailContainer& trail) {
  // The brush block: version, two texts, cap code, eight floats (unnamed,
  // angle, ratio, corner radius, nib model, tilt, direction, speed), the
  // direction mode, an unnamed float, the speed smoothing and two more floats.
  version = trail.m_brushCode;
  name = trail.m_brushName;
  extraName = trail.m_brushText;
  // Any code other than the rounded rectangle becomes round, so a brush built from a trail has one
  // of the two known caps.
  capStyle = trail.m_brushCapStyle == CAP_ROUNDED_RECTANGLE ? CAP_ROUNDED_RECTANGLE : CAP_ROUND;
  auxParam1 = trail.m_brushScale[0];
  angle = trail.m_brushScale[1];
  ratio = trail.m_brushRatio;
  cornerRadius = trail.m_brushCornerRadius;
  nibModelOn = trail.m_brushParamsA[0];
  tiltFactor = trail.m_brushParamsA[1];
  moveDirFactor = trail.m_brushParamsA[2];
  speedAdjustOn = trail.m_brushParamsA[3];
  moveDirMode = static_cast<int>(trail.m_brushParamsB[0]);
  auxParam2 = trail.m_brushParamsB[1];
  speedSmoothOn = trail.m_brushParamsB[2];
  auxParam3 = trail.m_brushParamsB[3];
  auxParam4 = trail.m_brushWeight;
  // The presets run last because they overwrite fields just read from the trail, among them the
  // angle, ratio and cap.
  if (trail.penType == 15) {
    setCalligraphy2Para();
  } else if (trail.penType == 14) {
    setCalligraphyPara();
  }
}

// Folds the angle into half a turn and rounds it to tens, so that nearby angles share a key. For
// -25: fmod keeps the sign, adding 360 gives 335, modulo 180 leaves 155, and 15.5 rounds up to 16,
// giving 160. At ratio 1 the angle is dropped altogether.
void MY_BRUSH::getDiscretizeAngle(bool) {
  if (ratio == 1.0f) {
    discretizeAngle = 0.0f;
    return;
  }
  // Out-of-range angles (NaN, infinities, beyond the integers) count as 0.
  double a = std::isfinite(angle) && std::fabs(angle) < 1e9 ? static_cast<double>(std::lround(angle)) : 0.0;
  double d = std::fmod(a, 360.0);
  if (d < 0) d += 360.0;
  long m = std::lround(d) % 180;
  discretizeAngle = static_cast<float>(std::lround(m / 10.0) * 10);
}

std::string MY_BRUSH::getBrushInfoString() const {
  char text[256];
  std::snprintf(text, sizeof text, "cap_%s_discretizeAngle_%f_ratio_%f_cornerRadius_%f", brushCapName(capStyle),
                discretizeAngle, ratio, cornerRadius);
  return text;
}

void MY_BRUSH::setCalligraphyPara() {
  angle = 0.0f;
  capStyle = CAP_ROUND;
  moveDirFactor = 1.0f;
  ratio = 1.0f;
  nibModelOn = 1.0f;
  moveDirMode = 2;
  thinStrokeRatio = 0.17f;
}

void MY_BRUSH::setCalligraphy2Para() {
  moveDirFactor = 1.0f;
  nibModelOn = 1.0f;
  moveDirMode = 2;
  capStyle = CAP_ROUND;
  thinStrokeRatio = 0.39f;
  angle = -25.0f;
  // The value getDiscretizeAngle would give for -25, set directly here.
  discretizeAngle = 160.0f;
  nibAngleOffset = static_cast<float>(25.0 * CV_PI / 180.0);
  ratio = 0.35f;
}

BRUSH_MEM_CHOOSE* BRUSH_MEM_CHOOSE::getInstance() {
  static BRUSH_MEM_CHOOSE instance;
  return &instance;
}

// Formats the key only when one of the four fields differs from the last call's. The comparison is
// bytewise, so a NaN equal in its bits still counts as unchanged. The reference returned is to
// lastKey_, which the next call with other fields overwrites.
const std::string& BRUSH_MEM_CHOOSE::keyOf(const MY_BRUSH& brush) {
  KeyFields fields;
  fields.capStyle = brush.capStyle;
  fields.discretizeAngle = brush.discretizeAngle;
  fields.ratio = brush.ratio;
  fields.cornerRadius = brush.cornerRadius;
  if (!lastKeySet_ || std::memcmp(&fields, &lastKeyFields_, sizeof fields) != 0) {
    lastKey_ = brush.getBrushInfoString();
    lastKeyFields_ = fields;
    lastKeySet_ = true;
  }
  return lastKey_;
}

void BRUSH_MEM_CHOOSE::chooseBrushMem(MY_BRUSH& brush, std::vector<cv::Mat>* (&masks)[SHIFTS],
                                      std::vector<cv::Point>* (&offsets)[SHIFTS], cv::Mat& originMask) {
  std::lock_guard<std::mutex> lock(mutex);
  const std::string& key = keyOf(brush);
  // A copy, so a cap that getBrushMat forces to round changes curBrush and leaves the caller's
  // brush alone.
  curBrush = brush;
  auto found = indexByKey.find(key);
  if (found == indexByKey.end()) {
    if (static_cast<int>(indexByKey.size()) < MAX_BRUSHES) {
      // Slots are given out in order of arrival, so the map's size before the insertion is the
      // next free one. originMasks grows by one in the same branch, which keeps its positions
      // equal to the slot numbers.
      const int slot = static_cast<int>(indexByKey.size());
      indexByKey[key] = slot;
      curIndex = slot;
      allocCurBrushMem(slot);
      originMask = getBrushMat(curBrush, maskSize);
      originMasks.push_back(originMask);
      LOG(INFO) << "insert " << slot << "  brush  map, " << key << " index " << slot << " set origin brush"
                << brushCapName(curBrush.capStyle);
    } else {
      curIndex = forcedCount % MAX_BRUSHES;
      LOG(ERROR) << "insert this brush buffer map  " << key << " force set to " << curIndex << " origin "
                 << forcedCount;
      forcedCount += 1;
    }
  } else {
    curIndex = found->second;
    originMask = originMasks[curIndex];
  }
  for (int i = 0; i < SHIFTS; ++i) {
    masks[i] = &shiftedMasks[curIndex][i];
    offsets[i] = &maskOffsets[curIndex][i];
  }
}

// Finds the slot whose masks these pointers are, or -1 unless all of them belong to the same slot
// in shift order. On success the word caches are grown to one entry per mask, so that both can be
// indexed alike.
int BRUSH_MEM_CHOOSE::slotOf(std::vector<cv::Mat>* const (&masks)[SHIFTS]) {
  for (int s = 0; s < MAX_BRUSHES; ++s) {
    if (masks[0] != &shiftedMasks[s][0]) continue;
    for (int k = 1; k < SHIFTS; ++k)
      if (masks[k] != &shiftedMasks[s][k]) return -1;
    for (int k = 0; k < SHIFTS; ++k)
      if (maskWords[s][k].size() < shiftedMasks[s][k].size()) maskWords[s][k].resize(shiftedMasks[s][k].size());
    return s;
  }
  return -1;
}

const MaskWords& maskWordsOf(MaskWords& words, const cv::Mat& mask) {
  // Only the data address and the size are compared, so the words hold as long as the mask's
  // pixels stay as they were when packed.
  if (words.source == mask.data && words.maskRows == mask.rows && words.maskCols == mask.cols) return words;
  MaskWords w;
  w.source = mask.data;
  w.maskRows = mask.rows;
  w.maskCols = mask.cols;
  // Only whole blocks of 16 columns count: a mask 20 wide is read up to column 15, and one
  // narrower than 16 gets no words.
  const int bytes = 16 * (mask.cols / 16);
  if (mask.data == nullptr || mask.type() != CV_8UC1 || bytes < 8) {
    words = std::move(w);
    return words;
  }
  // The bytes and rows that hold bits.
  int lo = bytes, hi = -1, top = -1, bottom = -1;
  for (int y = 0; y < mask.rows; ++y) {
    const uint8_t* row = mask.ptr<uint8_t>(y);
    for (int x = 0; x < bytes; ++x) {
      if (row[x] == 0) continue;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
      if (top < 0) top = y;
      bottom = y;
    }
  }
  // A blank mask leaves hi at -1 and lo at bytes, so it fits too, with no words stored.
  w.fits = hi - lo < 8;
  if (w.fits && top >= 0) {
    // Eight bytes from the first that holds bits, moved left to stay in the blocks.
    w.byte = std::min(lo, bytes - 8);
    w.first = top;
    w.words.resize(static_cast<size_t>(bottom - top + 1));
    // With 16 bytes and bits in 12 to 15, byte is 8 and each word covers 8 to 15, so the copy
    // never passes the last block. Blank rows between top and bottom become zero words, keeping
    // the index equal to y - top.
    for (int y = top; y <= bottom; ++y) std::memcpy(&w.words[y - top], mask.ptr<uint8_t>(y) + w.byte, 8);
  }
  words = std::move(w);
  return words;
}

bool BRUSH_MEM_CHOOSE::allocCurBrushMem(int slot) {
  if (slot >= MAX_BRUSHES || slot < 0) {
    LOG_FIRST_N(ERROR, 10) << "init error mem " << indexByKey.size() << "brush index " << slot;
    return false;
  }
  LOG(INFO) << "init " << brushCapName(curBrush.capStyle) << "brush index" << slot << "  (*8)";
  for (int i = 0; i < SHIFTS; ++i) {
    shiftedMasks[slot][i].reserve(maskSize);
    maskOffsets[slot][i].reserve(maskSize);
    shiftedMasks[slot][i].resize(shiftedMasks[slot][i].size() + maskSize);
    maskOffsets[slot][i].resize(maskOffsets[slot][i].size() + maskSize, unbuiltMaskOffset());
  }
  masksChanged();
  return true;
}

cv::Mat BRUSH_MEM_CHOOSE::getBrushMat(MY_BRUSH& brush, int size) {
  cv::Mat mask = cv::Mat::zeros(size, size, CV_8UC1);
  const cv::Point centre(size / 2, size / 2);
  if (brush.capStyle == CAP_ROUNDED_RECTANGLE) {
    // The cast drops the fraction; roundedRectContour then limits the radius to half the shorter
    // side.
    const int radius = static_cast<int>(brush.cornerRadius * 11);
    LOG(ERROR) << "m_curBrush.cornerRadius ======================" << radius;
    // Heights beyond the square are cut by the square anyway.
    const float height = std::min(std::max(brush.ratio * size, 0.0f), static_cast<float>(size));
    drawRoundedRect(mask, cv::Rect(0, 0, size, static_cast<int>(height)), cv::Scalar(255), -1, radius, 10, 4, 0);
  } else if (brush.capStyle == CAP_ROUND) {
    LOG(INFO) << "get brush mat, ratio " << brush.ratio << ", angle" << brush.angle;
    if (brush.ratio != 1.0f) {
      // Half the minor axis: ratio 0.5 at size 100 gives 25. The clamp bounds large ratios before
      // the conversion to int.
      const double half = std::min(std::max(brush.ratio * 0.5 * size, 0.0), static_cast<double>(size));
      const int minor = static_cast<int>(std::lround(half));
      cv::ellipse(mask, centre, cv::Size(size / 2, minor), brush.angle + 180.0, 0, 360, cv::Scalar(255),
                  -1, 8);
    } else {
      cv::circle(mask, centre, size / 2, cv::Scalar(255), -1, 8);
    }
  } else {
    cv::circle(mask, centre, size / 2, cv::Scalar(255), -1, 8);
    brush.capStyle = CAP_ROUND;
    LOG_FIRST_N(ERROR, 5) << "m_curBrush.capStyle  " << 0 << " force to circle";
  }
  return mask;
}

std::vector<cv::Point> roundedRectContour(const cv::Rect& r, int radius, int segments) {
  std::vector<cv::Point> contour;
  if (segments < 0) return contour;
  // A 100 by 40 rectangle with radius 30 gets R = 20, so T and B coincide and the short sides
  // become half circles.
  const int R = std::min(std::min(r.height / 2, r.width / 2), radius);
  const double L = r.x + R, G = r.x + r.width - R, T = r.y + R, B = r.y + r.height - R;
  const double quarter = CV_PI / 2;
  // With no segments each corner gives a single point, and the division by zero is avoided.
  const double step = segments > 0 ? quarter / segments : 0.0;
  contour.reserve(4 * (segments + 1));
  auto emit = [&](double cx, double cy, double theta) {
    contour.emplace_back(static_cast<int>(std::lround(cx + R * std::cos(theta))),
                         static_cast<int>(std::lround(cy - R * std::sin(theta))));
  };
  // The corners run top left, top right, bottom right, bottom left, with the angle falling from pi
  // to -pi. As y grows downwards and the sine is subtracted, this goes clockwise on screen in one
  // unbroken outline; 10 segments give 44 points.
  for (int i = 0; i <= segments; ++i) emit(L, T, CV_PI - i * step);
  for (int n = segments; n >= 0; --n) emit(G, T, n * step);
  for (int n = segments; n >= 0; --n) emit(G, B, n * step - quarter);
  for (int j = 0; j <= segments; ++j) emit(L, B, -quarter - j * step);
  return contour;
}

void drawRoundedRect(cv::Mat& img, const cv::Rect& r, const cv::Scalar& colour, int thickness, int radius,
                     int segments, int lineType, int shift) {
  if (img.empty()) return;
  std::vector<std::vector<cv::Point>> contours{roundedRectContour(r, radius, segments)};
  if (contours[0].empty()) return;
  // A negative thickness means filled, as in OpenCV's own drawing calls; otherwise the closed
  // outline is drawn.
  if (thickness < 0) {
    cv::fillPoly(img, contours, colour, lineType, shift);
  } else {
    cv::polylines(img, contours, true, colour, thickness, lineType, shift);
  }
}

}  // namespace wd
