// The packed disc stamps of pens 6 and 7 in the collectors (the pencil and
// the speed pen draw straight into the packed target). Takes a segment's
// points laid out in the scratch buffer, its records, the stroke's state and
// the packed target; gives the segment's discs set as bits (the pencil's
// only where they pass its grain), the width hold carried in the state and
// the stroke's ink box widened by what was set.
#pragma once

#include <cstddef>

#include "segmentstart.h"
#include "basestruct.h"
#include "draw_line/drawpara.h"
#include "draw_line/segmentrecords.h"

namespace drawline_detail {

// The most bytes the pencil's held box keeps between segments on a thread:
// the box of a usual segment is a few hundred bytes, one across a page some
// MiB, which is let go once its segment is stamped.
constexpr size_t kStampScratchKept = size_t{1} << 20;

// Pens 6 and 7: the discs of the segment's n points pts, the width following
// the state's one unit per `hold` + 1 points from the target the thickness
// alone sets (s.A times the scale); nothing stamped under the outside mark.
void holdDiscPoints(DRAW_PARA& para, CIMAGE* target, kelvoPoint* pts, int n, const PointInfo2Draw* p1,
                    const PointInfo2Draw* p2, PointStateInfo* state, const Segment& s, int scale, int hold,
                    bool outside);

// The bytes the held box's buffer keeps on this thread (at most
// kStampScratchKept after a segment).
size_t packedStampsScratchKept();

}  // namespace drawline_detail
