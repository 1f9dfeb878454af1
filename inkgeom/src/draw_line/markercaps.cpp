// The marker's flat caps: the line each cap logs and the byte drawer's caps
// (the cap rule itself is inline in markercaps.h).
#include "markercaps.h"

#include "draw_line/cimage.h"
#include "draw_line/pentip.h"
#include "tools/ulog.h"

namespace drawline_detail {

void logCap(cv::Point a, cv::Point b, int colour) {
  LOG_INFO_KEPT << " drawTangentRectangle point1 "
            << "[" << a.x << ", " << a.y << "]"
            << " point2 "
            << "[" << b.x << ", " << b.y << "]"
            << "color " << colour;
}

void markerSegmentCaps(CIMAGE* image, CIMAGE* mask, PointInfo2Draw* p1, PointInfo2Draw* p2, PointStateInfo* state,
                       int w, int colour, DiscTrail* trail) {
  // The caps' views, made when a cap is drawn; at once where making them
  // logs a refusal, as it always did.
  cv::Mat imageView, maskView;
  bool viewed = false;
  auto views = [&] {
    if (viewed) return;
    imageView = cimage2Mat(image);
    maskView = cimage2Mat(mask);
    viewed = true;
  };
  if (!ByteCanvas(image, mask, false).ok()) views();
  const bool secondVariant = state->straightLineFlag == 1;
  markerCaps(p1, p2, state, p2->pointIndex == -1, state->fillDirFlag == 1, [&](cv::Point at, cv::Point away) {
    // The second cap's pixels are not followed; the first's lie in the box
    // its fill reports.
    if (trail != nullptr && secondVariant) trail->reach.giveUp();
    views();
    if (secondVariant) {
      drawTangentRectangleVer2(imageView, maskView, at, away, w, colour, false);
      return;
    }
    const cv::Rect box = capVer1(imageView, maskView, at, away, w, colour);
    if (trail != nullptr && box.width > 0 && box.height > 0)
      trail->reach.cover(box.x, box.y, int64_t{box.x} + box.width - 1, int64_t{box.y} + box.height - 1);
  });
}

}  // namespace drawline_detail
