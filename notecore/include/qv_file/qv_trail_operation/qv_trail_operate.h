// Operations on the strokes of a page. The stroke block parsers read the
// strokes of a page stroke block (TOTALPATH) from an open stream whose
// position stands after the block's marker word (raw form: the marker is the
// stroke count) or after the count (compressed forms). The layout is in
// docs/page-stroke-block.md.
//
// Every count and length read from the block is checked against the bytes
// left in the file (and in the block, when the caller bounds it) before
// anything is allocated; the walk
// over unpacked bytes checks every record against the unpacked length. A
// record that cannot be read or decoded ends the parse with an error code
// and leaves the strokes decoded before it in the list, so that no caller
// mistakes a damaged block for a page without strokes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "basestruct.h"

class qv_trail_operate {
 public:
  // `block_left`: a bound on the bytes after the stream position, or -1 for
  // the end of the file alone. The page record passes -1: a block's length
  // field serves the block copy, not the strokes.
  // Results: 0 done, 9 unpacking failed, 11 out of memory, 17 read or
  // decode failure. The stream is not closed; its position afterwards is
  // wherever the parse stopped.

  // Raw form: `count` times [u32 L][L record bytes]. A count of 0 or less
  // reads nothing.
  int parse_trails_directly(FILE*& file, int count, std::vector<TrailContainer>& trails, int64_t block_left = -1);
  // Compressed forms: [u32 R][u32 P][P packed bytes], unpacking to `count`
  // times [u32 L][L record bytes]. `raw_len` receives R, then the number of
  // bytes unpacked; `packed_len` is not used (P is read from the block).
  int parse_trails_lz4(FILE*& file, int count, std::vector<TrailContainer>& trails, int& raw_len, int packed_len,
                       int64_t block_left = -1);
  int parse_trails_zlib(FILE*& file, int count, std::vector<TrailContainer>& trails, int& raw_len, int packed_len,
                        int64_t block_left = -1);
};
