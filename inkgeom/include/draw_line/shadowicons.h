// Run tables of the icons stamped at the lower right of a link: the chain
// link and the to-do calendar sheet, one table per draw scale 1, 2 and 4.
// Each record is (row, first column, row, last column) of one black run in
// the icon's square of 50 x scale pixels; a record whose first column lies
// past its last draws nothing. Generated once by tools/gen_shadow_icons.py.
#pragma once

#include <cstdint>

extern const int32_t LinkArr1X[84][4];
extern const int32_t LinkArr2X[174][4];
extern const int32_t LinkArr4X[346][4];
extern const int32_t toDoArr1X[82][4];
extern const int32_t toDoArr2X[168][4];
extern const int32_t toDoArr4X[337][4];
