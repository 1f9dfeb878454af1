// The page stroke block parsers, all three forms. The input is a stroke
// block as a page module's TOTALPATH names it: u32 length, i32 marker (the
// stroke count of a raw block, -1 LZ4, -2 zlib), for the packed forms the
// i32 count, then the records or [u32 raw length][u32 packed length][bytes].
// The block is read as the page reader does, from a stream, bounded once by
// the block's length field and once by the end of the file only. Strokes
// that are returned must write and decode again.
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/fuzz_support.h"
#include "support/memory_file.h"

namespace {

void parseBlock(const fuzzsupport::MemoryFile& file, bool boundByLength) {
  FILE* fp = file.openRead();
  FUZZ_CHECK(fp != nullptr);
  uint32_t length = 0, word = 0;
  if (!read_u32_from_stream(fp, length) || !read_u32_from_stream(fp, word)) {
    std::fclose(fp);
    return;
  }
  const int32_t marker = static_cast<int32_t>(word);
  const bool packed = marker == TOTALPATH_LZ4_MARKER || marker == TOTALPATH_ZLIB_MARKER;
  int32_t count = marker;
  if (packed) {
    uint32_t n = 0;
    if (!read_u32_from_stream(fp, n)) {
      std::fclose(fp);
      return;
    }
    count = static_cast<int32_t>(n);
  }
  const int64_t stored = static_cast<int64_t>(length);
  const int64_t left = boundByLength ? std::max<int64_t>(packed ? stored - 12 : stored - 4, 0) : -1;

  qv_trail_operate operate;
  std::vector<TrailContainer> trails;
  int rawLen = 0;
  if (marker == TOTALPATH_LZ4_MARKER) {
    operate.parse_trails_lz4(fp, count, trails, rawLen, 0, left);
  } else if (marker == TOTALPATH_ZLIB_MARKER) {
    operate.parse_trails_zlib(fp, count, trails, rawLen, 0, left);
  } else {
    operate.parse_trails_directly(fp, count, trails, left);
  }
  std::fclose(fp);
  FUZZ_CHECK(count <= 0 || trails.size() <= static_cast<size_t>(count));
  for (const TrailContainer& trail : trails) {
    std::vector<unsigned char> bytes(static_cast<size_t>(get_trail_size(trail)));
    trail_to_data(trail, bytes.data());
    TrailContainer again;
    FUZZ_CHECK(data_to_trail(bytes.data(), static_cast<int>(bytes.size()), again) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static fuzzsupport::MemoryFile file;
  FUZZ_CHECK(file.assign(data, size));
  parseBlock(file, true);
  parseBlock(file, false);
  return 0;
}
