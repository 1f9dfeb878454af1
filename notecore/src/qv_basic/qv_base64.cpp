/*
 * Converts between raw bytes and padded Base64 text. The constructor fills two mirrored lookup
 * tables, which must be ready before either direction runs. Encoding walks the input three bytes
 * at a time and hands a remainder of one or two bytes to its own helper; decoding drops trailing
 * '=' and turns groups of up to four characters back into bytes.
 */
#include "qv_basic/qv_base64.h"

#include <algorithm>

base64::base64() {
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) {
    index_to_char_[i] = alphabet[i];
    char_to_index_[alphabet[i]] = static_cast<unsigned char>(i);
  }
}

void base64::e_three(const unsigned char* in, std::string& out) const {
  out += index_to_char_[in[0] >> 2];
  // Bits that straddle two bytes are joined here: "Man" (0x4D 0x61 0x6E) gives the indices 19, 22,
  // 5 and 46, written "TWFu".
  out += index_to_char_[((in[0] & 0x03) << 4) | (in[1] >> 4)];
  out += index_to_char_[((in[1] & 0x0F) << 2) | (in[2] >> 6)];
  out += index_to_char_[in[2] & 0x3F];
}

void base64::e_two(const unsigned char* in, std::string& out) const {
  out += index_to_char_[in[0] >> 2];
  out += index_to_char_[((in[0] & 0x03) << 4) | (in[1] >> 4)];
  out += index_to_char_[(in[1] & 0x0F) << 2];
  out += '=';
}

void base64::e_one(const unsigned char* in, std::string& out) const {
  out += index_to_char_[in[0] >> 2];
  out += index_to_char_[(in[0] & 0x03) << 4];
  out += "==";
}

std::string base64::encode(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) e_three(p + i, out);
  if (bytes.size() - i == 2) e_two(p + i, out);
  if (bytes.size() - i == 1) e_one(p + i, out);
  return out;
}

unsigned char base64::value(char c) {
  // operator[] adds an unknown character with the value 0.
  return char_to_index_[c];
}

void base64::d_four(const char* in, size_t n, std::string& out) {
  unsigned char v[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < n; ++i) v[i] = value(in[i]);
  // n characters yield n - 1 bytes, so a lone character yields none; "TWE" gives v = 19, 22, 4 and
  // the bytes 'M' and 'a'.
  if (n >= 2) out += static_cast<char>((v[0] << 2) | (v[1] >> 4));
  if (n >= 3) out += static_cast<char>((v[1] << 4) | (v[2] >> 2));
  if (n >= 4) out += static_cast<char>((v[2] << 6) | v[3]);
}

std::string base64::decode(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == '=') --end;
  std::string out;
  out.reserve(end / 4 * 3 + 3);
  for (size_t i = 0; i < end; i += 4) d_four(text.data() + i, std::min<size_t>(4, end - i), out);
  return out;
}
