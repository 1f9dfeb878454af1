// Base64 of RFC 4648 (standard alphabet, "=" padding), as the shadow-stroke
// attributes and the link modules store their texts. Decoding is lenient: all
// trailing "=" are dropped and a character outside the alphabet counts as 0.
// One object per thread: decoding may add entries to its table.
#pragma once

#include <map>
#include <string>

class base64 {
 public:
  base64();
  std::string encode(const std::string& bytes);
  std::string decode(const std::string& text);

 private:
  // Three bytes to four characters, two to three and "=", one to two and "==".
  void e_three(const unsigned char* in, std::string& out) const;
  void e_two(const unsigned char* in, std::string& out) const;
  void e_one(const unsigned char* in, std::string& out) const;
  // Two to four characters to one to three bytes.
  void d_four(const char* in, size_t n, std::string& out);
  unsigned char value(char c);

  char index_to_char_[64];
  std::map<char, unsigned char> char_to_index_;
};
