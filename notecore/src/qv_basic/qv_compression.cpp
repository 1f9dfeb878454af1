#include "qv_basic/qv_compression.h"

#include <lz4.h>
#include <zlib.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qv_basic/qv_byte_reader.h"
#include "tools/ulog.h"

namespace {

using Palette = std::array<unsigned char, 256>;

// Current palette: eight gray levels swap with the letters 'a'..'h', every
// other byte maps to itself. The table is its own inverse, so it codes and
// decodes.
Palette make_current_palette() {
  Palette t;
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  const unsigned char pairs[8][2] = {{0x00, 'a'}, {0xFF, 'b'}, {0x30, 'c'}, {0x50, 'd'},
                                     {0xFE, 'e'}, {0x01, 'f'}, {0x31, 'g'}, {0x51, 'h'}};
  for (const auto& p : pairs) {
    t[p[0]] = p[1];
    t[p[1]] = p[0];
  }
  return t;
}

// Old palette (decoding only): a code whose entry is 0xFF paints nothing
// (its run stays white).
Palette make_old_palette() {
  Palette t;
  t.fill(0xFF);
  t['a'] = 0x00;
  t['c'] = 0x9D;
  t['d'] = 0xC9;
  t['e'] = 0xFE;
  t['f'] = 0x01;
  t['g'] = 0x9E;
  t['h'] = 0xCA;
  return t;
}

const Palette kCurrent = make_current_palette();
const Palette kOld = make_old_palette();

// For coding in the old palette: each pixel becomes the pixel whose current
// code is the old code of the nearest level the old palette can show (0x00,
// 0x01, 0x9D, 0x9E, 0xC9, 0xCA, 0xFE, or white, 'b', which it leaves
// unpainted), so that the current coder writes old codes.
Palette make_old_coding() {
  Palette t;
  for (int v = 0; v < 256; ++v) {
    unsigned char code = 'b';
    int best = 0xFF - v;
    for (int c = 0; c < 256; ++c) {
      if (kOld[c] == 0xFF) continue;
      const int distance = std::abs(kOld[c] - v);
      if (distance < best) {
        best = distance;
        code = static_cast<unsigned char>(c);
      }
    }
    t[v] = kCurrent[code];
  }
  return t;
}

const Palette kOldCoding = make_old_coding();

// Pixels of one pair's length byte: 1..128, or 128..16384 in steps of 128.
inline int run_length(unsigned char l) { return l < 0x80 ? l + 1 : ((l & 0x7F) + 1) * 128; }

// Appends the pairs of one run (value already coded) to out.
inline unsigned char* put_run(unsigned char* out, unsigned char code, size_t n) {
  if (n < 128) {  // the common case: one pair
    out[0] = code;
    out[1] = static_cast<unsigned char>(n - 1);
    return out + 2;
  }
  for (size_t k = n / 16384; k > 0; --k) {
    *out++ = code;
    *out++ = 0xFF;
  }
  const size_t r = n % 16384;
  if (r >= 128) {
    *out++ = code;
    *out++ = static_cast<unsigned char>(0x7F + r / 128);
  }
  if (n % 128 != 0) {
    *out++ = code;
    *out++ = static_cast<unsigned char>(n % 128 - 1);
  }
  return out;
}

// Codes the n bytes of src as runs of equal bytes (each as long as it goes)
// into out; returns the end of what was written.
#if defined(__SSE2__)
// Sixty-four bytes at a time: a byte that differs from the one before it
// starts a run, so the run boundaries of a block come out as one bit mask
// (and white paper as an empty one).
unsigned char* code_runs(const unsigned char* src, size_t n, unsigned char* out) {
  size_t start = 0;
  size_t pos = 1;
  for (; pos + 64 <= n; pos += 64) {
    uint64_t boundaries = 0;
    for (int k = 0; k < 4; ++k) {
      const unsigned char* at = src + pos + 16 * k;
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
      const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, before)));
      boundaries |= static_cast<uint64_t>(~same & 0xFFFFu) << (16 * k);
    }
    while (boundaries != 0) {
      const size_t at = pos + static_cast<size_t>(__builtin_ctzll(boundaries));
      out = put_run(out, kCurrent[src[start]], at - start);
      start = at;
      boundaries &= boundaries - 1;
    }
  }
  for (; pos < n; ++pos) {
    if (src[pos] != src[pos - 1]) {
      out = put_run(out, kCurrent[src[start]], pos - start);
      start = pos;
    }
  }
  return put_run(out, kCurrent[src[start]], n - start);
}
#else
// Eight bytes at a time once the position is word-aligned.
inline size_t run_at(const unsigned char* src, size_t i, size_t len) {
  const unsigned char v = src[i];
  uint64_t pattern;
  std::memset(&pattern, v, sizeof pattern);
  size_t j = i + 1;
  while (j < len && (j & 7) != 0 && src[j] == v) ++j;
  if ((j & 7) == 0) {
    while (j + 8 <= len) {
      uint64_t w;
      std::memcpy(&w, src + j, sizeof w);
      if (w != pattern) break;
      j += 8;
    }
  }
  while (j < len && src[j] == v) ++j;
  return j - i;
}

unsigned char* code_runs(const unsigned char* src, size_t n, unsigned char* out) {
  for (size_t i = 0; i < n;) {
    const size_t run = run_at(src, i, n);
    out = put_run(out, kCurrent[src[i]], run);
    i += run;
  }
  return out;
}
#endif

// Runs of at most this many pixels are written with four 8-byte stores and
// no call; longer ones with memset.
constexpr size_t kShortRun = 32;
// The longest run one pair carries.
constexpr size_t kLongestRun = 16384;

inline void fill_short_run(unsigned char* out, unsigned char pixel) {
  const uint64_t word = pixel * UINT64_C(0x0101010101010101);
  std::memcpy(out, &word, 8);
  std::memcpy(out + 8, &word, 8);
  std::memcpy(out + 16, &word, 8);
  std::memcpy(out + 24, &word, 8);
}

// Writes every run, white ones too, so each pixel is written once and no
// white pre-fill is needed: the table gives 0xFF for every code that leaves
// its run white ('b' in the current palette, the codes the old palette does
// not paint). What no run covers is filled white at the end, so the image
// is the same as white paper with the painting runs drawn on it.
bool decode_rle(const Palette& table, unsigned char* dst, int dst_len, const unsigned char* src, int src_len) {
  if (src == nullptr) {
    LOG(ERROR) << "src_data_value nullptr";
    return false;
  }
  if (dst == nullptr) {
    LOG(ERROR) << "dst_data_value malloc fail";
    return false;
  }
  if (dst_len < 0 || src_len < 0) {
    LOG(ERROR) << "rle negative length, dst_len=" << dst_len << ", src_len=" << src_len;
    return false;
  }
  qv::ByteReader in(src, static_cast<size_t>(src_len));
  unsigned char* out = dst;
  unsigned char* const end = dst + dst_len;
  uint16_t pair = 0;  // code in the low byte, length byte in the high one
  // While the image has room for the longest run plus a short run's stores,
  // no run can overflow and a short run may be written whole words past its
  // end: the next run, or the white fill after the last, writes over them.
  while (static_cast<size_t>(end - out) >= kLongestRun + kShortRun && in.readU16(pair)) {
    const unsigned char pixel = table[pair & 0xFF];
    const size_t n = static_cast<size_t>(run_length(static_cast<unsigned char>(pair >> 8)));
    fill_short_run(out, pixel);
    if (n > kShortRun) std::memset(out, pixel, n);
    out += n;
  }
  // The last runs, each to its exact end.
  while (in.readU16(pair)) {
    const size_t n = static_cast<size_t>(run_length(static_cast<unsigned char>(pair >> 8)));
    const size_t space = static_cast<size_t>(end - out);
    if (n > space) {
      LOG(ERROR) << "Buffer overflow detected: remaining_space=" << space << ", i_value_num=" << n;
      std::memset(out, 0xFF, space);
      return false;
    }
    std::memset(out, table[pair & 0xFF], n);
    out += n;
  }
  std::memset(out, 0xFF, static_cast<size_t>(end - out));
  return true;
}

}  // namespace

bool compress_data_by_rle(unsigned char* src, int len, unsigned char*& dst, int& dst_len) {
  if (len <= 0) {
    if (len < 0) {
      LOG(ERROR) << "compress_data_by_rle negative length " << len;
      return false;
    }
    dst_len = 0;
    return true;
  }
  if (src == nullptr) {
    LOG(ERROR) << "compress_data_by_rle src nullptr";
    return false;
  }
  const size_t n = static_cast<size_t>(len);
  unsigned char* scratch = static_cast<unsigned char*>(std::malloc(2 * n));
  if (scratch == nullptr) {
    LOG(ERROR) << (len % 8 == 0 ? "compress_data_by_rle ori_dst_data_value malloc failed"
                                : "malloc ori_dst_data_value failed");
    return false;
  }
  unsigned char* out = code_runs(src, n, scratch);
  const size_t coded = static_cast<size_t>(out - scratch);
  // At most one pair per pixel, but 2 x len can pass INT_MAX.
  if (coded > static_cast<size_t>(INT_MAX)) {
    LOG(ERROR) << "compress_data_by_rle coded size too large: " << coded;
    std::free(scratch);
    return false;
  }
  unsigned char* result = static_cast<unsigned char*>(std::malloc(coded));
  if (result == nullptr) {
    LOG(ERROR) << (len % 8 == 0 ? "malloc dest_data failed malloc" : "malloc dest_data failed");
    std::free(scratch);
    return false;
  }
  std::memcpy(result, scratch, coded);
  std::free(scratch);
  dst = result;
  dst_len = static_cast<int>(coded);
  return true;
}

bool compress_data_by_rle_1_to_14(unsigned char* src, int len, unsigned char*& dst, int& dst_len) {
  if (len <= 0 || src == nullptr) return compress_data_by_rle(src, len, dst, dst_len);
  std::vector<unsigned char> levels(static_cast<size_t>(len));
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = kOldCoding[src[i]];
  return compress_data_by_rle(levels.data(), len, dst, dst_len);
}

bool uncompress_data_by_rle(unsigned char*& dst, int dst_len, unsigned char* src, int src_len) {
  return decode_rle(kCurrent, dst, dst_len, src, src_len);
}

bool uncompress_data_by_rle_1_to_14(unsigned char*& dst, int dst_len, unsigned char* src, int src_len) {
  return decode_rle(kOld, dst, dst_len, src, src_len);
}

bool get_uncompress_data_len(int& out_len, unsigned char* src, int src_len) {
  if (src == nullptr) {
    LOG(ERROR) << "src_data_value nullptr";
    return false;
  }
  out_len = 0;
  if (src_len < 0) {
    LOG(ERROR) << "get_uncompress_data_len negative length " << src_len;
    return false;
  }
  int64_t total = 0;
  const size_t pairs = static_cast<size_t>(src_len) / 2;
  for (size_t k = 0; k < pairs; ++k) total += run_length(src[2 * k + 1]);
  if (total > INT_MAX) {
    LOG(ERROR) << "get_uncompress_data_len stream too long: " << total;
    return false;
  }
  out_len = static_cast<int>(total);
  return true;
}

void convert_shadow_color_rle(unsigned char* src, int len) {
  if (src == nullptr || len <= 0) return;
  const size_t pairs = static_cast<size_t>(len) / 2;
  for (size_t k = 0; k < pairs; ++k) {
    unsigned char& code = src[2 * k];
    switch (code) {
      case 'c': code = 0x9D; break;
      case 'd': code = 0xC9; break;
      case 'g': code = 0x9E; break;
      case 'h': code = 0xCA; break;
      default: break;
    }
  }
}

int compress_data_by_lz4(const char* src, char* dst, int src_len, int dst_capacity) {
  LOG(INFO) << "lz4 compress begin";
  const int rc = LZ4_compress_fast(src, dst, src_len, dst_capacity, 9);
  if (rc > 0) return rc;
  LOG(ERROR) << " Compression failed" << rc;
  return rc;
}

int uncompress_data_by_lz4(const char* src, char* dst, int compressed_len, int dst_capacity) {
  if (dst != nullptr && dst_capacity > 0) std::memset(dst, 0xFF, static_cast<size_t>(dst_capacity));
  const int rc = LZ4_decompress_safe(src, dst, compressed_len, dst_capacity);
  if (rc >= 0) return rc;
  LOG(ERROR) << " Decompression failed" << rc;
  return rc;
}

bool compress_data_by_zlib(unsigned char* src, unsigned long src_len, unsigned char*& dst,
                           unsigned long& dst_len) {
  if (src == nullptr || src_len == 0) {
    LOG(ERROR) << "Invalid source data";
    return false;
  }
  uLongf bound = compressBound(src_len);
  dst = new (std::nothrow) unsigned char[bound];
  if (dst == nullptr) {
    LOG(ERROR) << "Failed to allocate memory for compressed data";
    return false;
  }
  const int rc = compress(dst, &bound, src, src_len);
  if (rc != Z_OK) {
    LOG(ERROR) << "compress error:" << rc;
    delete[] dst;
    dst = nullptr;
    dst_len = 0;
    return false;
  }
  dst_len = bound;
  return true;
}

bool uncompress_data_by_zlib(unsigned char* src, unsigned long src_len, unsigned char*& dst,
                             unsigned long dst_len) {
  if (src == nullptr || src_len == 0 || dst_len == 0) {
    LOG(ERROR) << "Invalid source data";
    return false;
  }
  dst = new (std::nothrow) unsigned char[dst_len]();
  if (dst == nullptr) {
    LOG(ERROR) << "Failed to allocate memory for decompressed data";
    return false;
  }
  uLongf out_len = dst_len;
  const int rc = uncompress(dst, &out_len, src, src_len);
  if (rc != Z_OK) {
    LOG(ERROR) << "uncompress error:" << rc;
    delete[] dst;
    dst = nullptr;
    return false;
  }
  return true;
}
