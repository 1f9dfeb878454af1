// A trail list buffer: a whole stroke list packed into one byte string that
// can travel inside another record. Layout (integers little-endian):
//   prefix text (no terminator) | i32 count | i32 value1 | i32 value2 |
//   count times [i32 record size n][n bytes of stroke record]
// The lasso operations use the prefix "TEXTBOX_TRAILS".
#pragma once

#include <string>
#include <vector>

#include "basestruct.h"

// Packs the strokes behind the prefix and the two caller values.
std::string generate_trails_buffer(std::vector<TrailContainer>& trails, std::string prefix, int value1, int value2);
// Unpacks a buffer made with the same prefix. A buffer without the prefix or
// too short for the header gives no strokes and both values 0; a damaged or
// truncated record ends the list, and the strokes before it are returned.
std::vector<TrailContainer> parse_trails_buffer(std::string buffer, std::string prefix, int& value1, int& value2);
