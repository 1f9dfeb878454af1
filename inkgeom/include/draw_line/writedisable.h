// Write-disable areas: a page may carry areas where ink must not land
// (flag below 1) and areas that alone may receive ink (flag 1 or more). The
// caller of the renderer passes a write list, every stroke carries its own in
// disableAreaList; this unit merges and compares such lists and paints a
// list into a mask image: 255 where ink may not go, 0 where it may. Callers
// that want the opposite sense invert the flags first (mapRectTo4bit).
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "basestruct.h"

// Repaints the whole mask: rectangle (x, y, w, h) covers (x * scale + difX,
// y * scale + difY, w * scale, h * scale), clipped. With writable areas the
// mask starts 255, writable areas are painted 0, then disabled ones 255;
// without, it starts 0 and disabled areas are painted 255.
void updateMask(cv::Mat& mask, const std::vector<FlagRect>& list, int difX, int difY, int scale);
// 1 when both lists hold equal rectangles (all six fields) in the same order.
int checkListSame(const std::vector<FlagRect>& a, const std::vector<FlagRect>& b);
// b, then every element of a that b does not hold (repeats within a stay).
std::vector<FlagRect> unionDisableAreas(const std::vector<FlagRect>& a, const std::vector<FlagRect>& b);
// Appends to b every element of a that b does not hold yet.
void unionDisableArea2secondArea(const std::vector<FlagRect>& a, std::vector<FlagRect>& b);
// The mask for a stroke: allWritable when neither the stroke nor the list has
// areas; else the stroke's areas are merged into list and the mask is rebuilt
// unless the offset is (0, 0) and list equals preList (then it is reused).
cv::Mat getDisableAreaMask(const TrailContainer& trail, std::vector<FlagRect>& list, std::vector<FlagRect>& preList,
                           cv::Mat& mask, cv::Mat& allWritable, cv::Point offset, int baseDifX, int baseDifY,
                           int scale);

namespace writedisable {
// updateMask with the label of its "safe rect" log line.
void paintMask(cv::Mat& mask, const std::vector<FlagRect>& list, int difX, int difY, int scale, const char* label);
}  // namespace writedisable
