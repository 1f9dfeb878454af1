#include "qv_basic/qv_md5.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "qv_basic/qv_fileio.h"
#include "tools/ulog.h"

namespace {

inline uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline uint32_t load_le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void store_le32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// T[i] = floor(2^32 * |sin(i + 1)|).
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

void MD5_Init(MD5_CTX* ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->count = 0;
}

void MD5_Transform(MD5_CTX* ctx, const unsigned char* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = load_le32(block + 4 * i);
  uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      case 1: f = (d & b) | (~d & c); k = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    const uint32_t rotated = rotl(a + f + kT[i] + x[k], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;
}

void MD5_Update(MD5_CTX* ctx, const unsigned char* data, unsigned long len) {
  if (len == 0) return;
  size_t used = static_cast<size_t>((ctx->count >> 3) & 63);
  ctx->count += static_cast<uint64_t>(len) << 3;
  if (used != 0) {
    const size_t take = 64 - used;
    if (len < take) {
      std::memcpy(ctx->buffer + used, data, len);
      return;
    }
    std::memcpy(ctx->buffer + used, data, take);
    MD5_Transform(ctx, ctx->buffer);
    data += take;
    len -= take;
  }
  for (; len >= 64; data += 64, len -= 64) MD5_Transform(ctx, data);
  if (len != 0) std::memcpy(ctx->buffer, data, len);
}

void MD5_Final(MD5_CTX* ctx, unsigned char digest[16]) {
  unsigned char length[8];
  const uint64_t bits = ctx->count;
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (8 * i));
  // 0x80, then zeros up to 56 bytes modulo 64, then the bit count.
  static const unsigned char kPad[64] = {0x80};
  const size_t used = static_cast<size_t>((bits >> 3) & 63);
  const size_t pad = used < 56 ? 56 - used : 120 - used;
  MD5_Update(ctx, kPad, pad);
  MD5_Update(ctx, length, 8);
  for (int i = 0; i < 4; ++i) store_le32(digest + 4 * i, ctx->state[i]);
  std::memset(ctx, 0, sizeof *ctx);
}

std::string calculateFileMD5(const std::string& path) {
  FILE* f = qv_fopen(path, "rb");
  if (f == nullptr) {
    std::cerr << "Error opening file: " << path << std::endl;
    return std::string();
  }
  MD5_CTX ctx;
  MD5_Init(&ctx);
  unsigned char piece[64];
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) MD5_Update(&ctx, piece, got);
  const bool failed = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  unsigned char digest[16];
  MD5_Final(&ctx, digest);
  if (failed) {
    LOG(ERROR) << "calculateFileMD5 read error: " << path << ", errno:" << err << ",errmsg:" << strerror(err);
    return std::string();
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex(32, '0');
  for (int i = 0; i < 16; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  LOG(INFO) << "calculateFileMD5:" << hex;
  return hex;
}
