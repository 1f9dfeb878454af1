// The stroke records and stroke blocks of the note versions before
// "QV_FILE_VER_20200007", written for tests and fuzz seeds from the layouts
// of those versions.
#pragma once

#include <string>
#include <vector>

#include "basestruct.h"

namespace notetest {

// Record layouts: 1 the first versions (a skipped word after the head, wide
// elements, ends after epaGrays), 2 "...03" (then status and control
// numbers), 3 "...05" (then the group fields), 4 "...06" (the current
// element widths).
std::string legacyTrailRecord(const TrailContainer& trail, int layout);
// The stroke block of the layout: [u32 block length] u32 count, then each
// record behind its u32 length.
std::string legacyStrokeBlock(const std::vector<TrailContainer>& trails, int layout);
// The layout of a version string, 0 for none of the four.
int legacyLayoutOf(const std::string& version);

}  // namespace notetest
