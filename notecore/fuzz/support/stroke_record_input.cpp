/*
 * Writer and reader mirror each other: a four-byte length, then that many record bytes, so records
 * can be appended and read back one after another.
 */
#include "support/stroke_record_input.h"

#include <vector>

#include "qv_basic/qv_trail.h"

namespace fuzzsupport {

void appendStrokeRecord(std::string& out, const TrailContainer& trail) {
  std::vector<unsigned char> record(static_cast<size_t>(get_trail_size(trail)));
  trail_to_data(trail, record.data());
  unsigned char length[4];
  qv::ByteWriter(length).putU32(static_cast<uint32_t>(record.size()));
  out.append(reinterpret_cast<const char*>(length), 4);
  out.append(reinterpret_cast<const char*>(record.data()), record.size());
}

bool readStrokeRecord(qv::ByteReader& in, TrailContainer& trail) {
  uint32_t length = 0;
  // The length comes from the input, so it is checked against the bytes left before a buffer of
  // that size is allocated.
  if (!in.readU32(length) || !in.fits(length, 1)) return false;
  std::vector<unsigned char> record(length);
  if (!in.readBytes(record.data(), length)) return false;
  return data_to_trail(record.data(), static_cast<int>(length), trail) == 0;
}

}  // namespace fuzzsupport
