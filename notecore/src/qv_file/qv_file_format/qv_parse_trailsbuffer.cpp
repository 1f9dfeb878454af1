/*
 * Packs a list of trails into one byte string and unpacks it again. The layout is the prefix,
 * three 32-bit numbers (trail count, value1, value2), then for each trail a 32-bit size and its
 * bytes. The parser returns an empty list with both values 0 when the prefix or the 12 header
 * bytes are missing. At a record it cannot read it stops and returns the trails decoded before it.
 */
#include "qv_file/qv_file_format/qv_parse_trailsbuffer.h"

#include <cstdint>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_trail.h"
#include "tools/ulog.h"

std::string generate_trails_buffer(std::vector<TrailContainer>& trails, std::string prefix, int value1, int value2) {
  std::vector<int> sizes;
  sizes.reserve(trails.size());
  // The 12 bytes are the three header numbers. A 2-byte prefix with trails of 10 and 20 bytes
  // gives 2 + 12 + 14 + 24 = 52.
  uint64_t total = prefix.size() + 12;
  for (const TrailContainer& trail : trails) {
    sizes.push_back(get_trail_size(trail));
    total += 4 + static_cast<uint64_t>(sizes.back());
  }
  std::string buffer(total, '\0');
  unsigned char* out = reinterpret_cast<unsigned char*>(&buffer[0]);
  size_t pos = 0;
  buffer.replace(0, prefix.size(), prefix);
  pos += prefix.size();
  for (int32_t v : {static_cast<int32_t>(trails.size()), static_cast<int32_t>(value1), static_cast<int32_t>(value2)}) {
    qv::encodeFixed32(out + pos, static_cast<uint32_t>(v));
    pos += 4;
  }
  for (size_t i = 0; i < trails.size(); ++i) {
    qv::encodeFixed32(out + pos, static_cast<uint32_t>(sizes[i]));
    pos += 4;
    trail_to_data(trails[i], out + pos);
    pos += static_cast<size_t>(sizes[i]);
  }
  return buffer;
}

std::vector<TrailContainer> parse_trails_buffer(std::string buffer, std::string prefix, int& value1, int& value2) {
  value1 = 0;
  value2 = 0;
  std::vector<TrailContainer> trails;
  if (buffer.size() < prefix.size() + 12 || buffer.compare(0, prefix.size(), prefix) != 0) return trails;

  qv::ByteReader reader(reinterpret_cast<const unsigned char*>(buffer.data()), buffer.size());
  reader.skip(prefix.size());
  int32_t count = 0;
  int32_t first = 0;
  int32_t second = 0;
  reader.readI32(count);
  reader.readI32(first);
  reader.readI32(second);
  value1 = first;
  value2 = second;
  for (int32_t i = 0; i < count; ++i) {
    int32_t size = 0;
    if (!reader.readI32(size) || !reader.fits(size, 1)) {
      LOG(ERROR) << "trails buffer record " << i << " runs past the buffer";
      break;
    }
    // data_to_trail takes a writable buffer; decode a copy of the record.
    std::vector<unsigned char> record(reader.cursor(), reader.cursor() + size);
    // The added byte keeps the pointer valid for a record of size 0; it is not counted in the size
    // passed on.
    record.push_back(0);
    TrailContainer trail;
    if (data_to_trail(record.data(), size, trail) != 0) {
      LOG(ERROR) << "trails buffer record " << i << " cannot be decoded";
      break;
    }
    trails.push_back(std::move(trail));
    reader.skip(static_cast<size_t>(size));
  }
  return trails;
}
