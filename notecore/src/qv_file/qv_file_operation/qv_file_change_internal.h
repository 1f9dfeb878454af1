// Pieces of the change operations that the block writers of file rewrites
// share (qv_file_change.cpp defines them).
#pragma once

#include <opencv2/core.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"

namespace qvchange {

// Staging buffer of the raw stroke block writers.
constexpr size_t TRAIL_STAGING_BYTES = 2097152;

// Appends a raw stroke block (u32 length, u32 count, then per stroke u32 size
// and the record) through one 2 MiB staging buffer; a record larger than the
// buffer gets a buffer of its own. With `renumber` each stroke's in-page
// number becomes its position first. No strokes: nothing written, `site` 0.
// 0, 11 or 18; the stream is left open.
int write_raw_trails(FILE*& fp, std::vector<TrailContainer>& trails, bool renumber, int& site);

// Position of a stream that is being appended to (files stay below 2 GiB).
int stream_site(FILE* fp);

}  // namespace qvchange
