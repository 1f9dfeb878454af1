// Stroke record decoders, the current layout and every earlier one. The first
// input byte picks the decoder, the rest is the record. A record that decodes
// is written again in the current layout, which must decode, and writing
// that stroke again must give the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_trail.h"
#include "support/fuzz_support.h"

namespace {

using Decoder = int (*)(unsigned char*, int, TrailContainer&);

const Decoder kDecoders[] = {data_to_trail,     data_to_trail_001, data_to_trail_002, data_to_trail_016,
                             data_to_trail_007, data_to_trail_009, data_to_trail_010};

std::vector<unsigned char> encode(const TrailContainer& trail) {
  const int size = get_trail_size(trail);
  FUZZ_CHECK(size >= TRAIL_RECORD_FIXED_SIZE);
  std::vector<unsigned char> out(static_cast<size_t>(size));
  trail_to_data(trail, out.data());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const Decoder decode = kDecoders[data[0] % (sizeof kDecoders / sizeof kDecoders[0])];
  // The decoders take a mutable pointer; give them a copy of their own.
  std::vector<unsigned char> record(data + 1, data + size);
  TrailContainer trail;
  if (decode(record.data(), static_cast<int>(record.size()), trail) != 0) return 0;

  std::vector<unsigned char> first = encode(trail);
  TrailContainer again;
  FUZZ_CHECK(data_to_trail(first.data(), static_cast<int>(first.size()), again) == 0);
  std::vector<unsigned char> second = encode(again);
  FUZZ_CHECK(first == second);
  return 0;
}
