// The run-length bitmap codec. The first input byte picks the mode:
// - even: the rest is a coded stream. Its decoded length must be exact (the
//   stream decodes into that many pixels and refuses one pixel fewer), both
//   palettes decode it, and coding the pixels again and decoding gives the
//   same pixels and the same length.
// - odd: the rest is pixels; coding and decoding gives them back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv_basic/qv_compression.h"
#include "support/fuzz_support.h"

namespace {

// Largest image a stream may decode to here; bigger streams are skipped.
constexpr int kMaxPixels = 1 << 17;

// Codes the pixels, checks the stream's length and decodes it back.
void roundTrip(std::vector<unsigned char>& pixels) {
  unsigned char* coded = nullptr;
  int codedLen = -1;
  FUZZ_CHECK(compress_data_by_rle(pixels.data(), static_cast<int>(pixels.size()), coded, codedLen));
  FUZZ_CHECK(codedLen >= 0 && codedLen % 2 == 0);
  FUZZ_CHECK((codedLen == 0) == pixels.empty());
  int len = -1;
  if (codedLen > 0) {
    FUZZ_CHECK(get_uncompress_data_len(len, coded, codedLen));
    FUZZ_CHECK(len == static_cast<int>(pixels.size()));
    std::vector<unsigned char> back(pixels.size(), 0x5A);
    unsigned char* out = back.data();
    FUZZ_CHECK(uncompress_data_by_rle(out, len, coded, codedLen));
    FUZZ_CHECK(back == pixels);
  }
  std::free(coded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  std::vector<unsigned char> rest(data + 1, data + size);
  const int restLen = static_cast<int>(rest.size());
  if (data[0] % 2 == 1) {
    roundTrip(rest);
    return 0;
  }

  int len = -1;
  if (!get_uncompress_data_len(len, rest.data(), restLen)) return 0;
  FUZZ_CHECK(len >= 0);
  if (len > kMaxPixels) return 0;
  // One byte more than the image, so that a write past it shows as a
  // changed guard byte (and, past that, as a sanitizer report).
  std::vector<unsigned char> pixels(static_cast<size_t>(len) + 1, 0x5A);
  unsigned char* out = pixels.data();
  FUZZ_CHECK(uncompress_data_by_rle(out, len, rest.data(), restLen));
  FUZZ_CHECK(pixels[static_cast<size_t>(len)] == 0x5A);
  std::vector<unsigned char> oldPixels(static_cast<size_t>(len) + 1, 0x5A);
  out = oldPixels.data();
  FUZZ_CHECK(uncompress_data_by_rle_1_to_14(out, len, rest.data(), restLen));
  FUZZ_CHECK(oldPixels[static_cast<size_t>(len)] == 0x5A);
  if (len > 0) {
    std::vector<unsigned char> shortImage(static_cast<size_t>(len), 0x5A);
    out = shortImage.data();
    FUZZ_CHECK(!uncompress_data_by_rle(out, len - 1, rest.data(), restLen));
  }
  pixels.pop_back();
  roundTrip(pixels);
  return 0;
}
