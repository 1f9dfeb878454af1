/*
 * Checks the MD5 code against three references: the RFC 1321 vectors, OpenSSL's digest and the
 * md5sum program. In-memory data goes through MD5_Init, MD5_Update and MD5_Final in that order,
 * while calculateFileMD5 is given files written to a temporary folder. Digests are compared as
 * lower-case hex text. The last tests fix what a failure looks like: an empty string and no digest
 * line in the log.
 */
#include "qv_basic/qv_md5.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

// The high four bits of a byte come first and zeros are kept, so 16 bytes give exactly 32
// characters; 0x0c becomes "0c".
std::string hex_of(const unsigned char* d, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kHex[d[i] >> 4];
    s += kHex[d[i] & 15];
  }
  return s;
}

std::string md5_of(const std::string& data) {
  MD5_CTX ctx;
  MD5_Init(&ctx);
  MD5_Update(&ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  unsigned char d[16];
  MD5_Final(&ctx, d);
  return hex_of(d, 16);
}

std::string openssl_md5(const std::string& data) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // EXPECT_EQ is used because ASSERT_EQ returns without a value and does not compile in a function
  // that returns a string.
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), d, &n, EVP_md5(), nullptr), 1);
  return hex_of(d, n);
}

// The program prints the digest followed by the file name, so the first 32 characters are the
// answer. The path is put between single quotes for the shell and must not contain one itself.
std::string md5sum_of(const std::string& path) {
  const std::string cmd = "md5sum '" + path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "";
  char buf[128] = {0};
  const size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  return std::string(buf, n < 32 ? n : 32);
}

// The stream is closed when the function returns, so the data is flushed before a caller hashes
// the file.
void write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

struct Vector {
  const char* message;
  const char* digest;
};

// RFC 1321, appendix A.5.
const Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Test, Rfc1321Suite) {
  for (const auto& v : kRfc1321) {
    EXPECT_EQ(md5_of(v.message), v.digest) << '"' << v.message << '"';
    EXPECT_EQ(openssl_md5(v.message), v.digest);
  }
}

TEST(Md5Test, Rfc1321SuiteAsFiles) {
  testsupport::TempDir dir;
  testsupport::FileLogCapture log;
  int i = 0;
  for (const auto& v : kRfc1321) {
    const std::string path = dir.file("m" + std::to_string(i++));
    write_file(path, v.message);
    EXPECT_EQ(calculateFileMD5(path), v.digest);
    EXPECT_EQ(md5sum_of(path), v.digest);
    EXPECT_TRUE(log.contains(std::string("calculateFileMD5:") + v.digest));
  }
}

// Every length around the block and padding edges, and every way of cutting
// the input into two updates, equal OpenSSL's digest.
TEST(Md5Test, MatchesOpenSslAtEveryLengthAndSplit) {
  std::mt19937 rng(5);
  std::string data(300, '\0');
  for (auto& c : data) c = static_cast<char>(rng());
  for (size_t len = 0; len <= data.size(); ++len) {
    const std::string m = data.substr(0, len);
    const std::string want = openssl_md5(m);
    ASSERT_EQ(md5_of(m), want) << len;
    // Trying every cut costs len + 1 digests per length, 10011 for lengths 0 to 140. That range
    // already crosses the 64-byte block edge twice, so longer inputs are hashed in one piece.
    if (len > 140) continue;
    // The cuts at 0 and at len make one of the two updates empty, which must leave the digest
    // unchanged.
    for (size_t cut = 0; cut <= len; ++cut) {
      MD5_CTX ctx;
      MD5_Init(&ctx);
      MD5_Update(&ctx, reinterpret_cast<const unsigned char*>(m.data()), cut);
      MD5_Update(&ctx, reinterpret_cast<const unsigned char*>(m.data()) + cut, len - cut);
      unsigned char d[16];
      MD5_Final(&ctx, d);
      ASSERT_EQ(hex_of(d, 16), want) << len << " cut " << cut;
    }
  }
}

TEST(Md5Test, FinalClearsContext) {
  MD5_CTX ctx;
  // Filling the context with junk first shows that MD5_Init sets the fields itself and does not
  // rely on zeroed memory.
  std::memset(&ctx, 0xAB, sizeof ctx);
  MD5_Init(&ctx);
  EXPECT_EQ(ctx.state[0], 0x67452301u);
  EXPECT_EQ(ctx.state[1], 0xefcdab89u);
  EXPECT_EQ(ctx.state[2], 0x98badcfeu);
  EXPECT_EQ(ctx.state[3], 0x10325476u);
  EXPECT_EQ(ctx.count, 0u);
  const unsigned char msg[] = "some bytes";
  MD5_Update(&ctx, msg, 10);
  // The counter holds bits, not bytes: 10 bytes are 80 bits.
  EXPECT_EQ(ctx.count, 80u);
  unsigned char d[16];
  MD5_Final(&ctx, d);
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(&ctx);
  for (size_t i = 0; i < sizeof ctx; ++i) ASSERT_EQ(raw[i], 0) << i;
}

TEST(Md5Test, FilesAroundOnePiece) {
  testsupport::TempDir dir;
  for (const size_t len : {63u, 64u, 65u, 128u, 129u}) {
    std::string data(len, '\0');
    // 31 is odd, so the values repeat only after 256 bytes. Within these short files all bytes
    // differ, and a block read twice or out of order changes the digest.
    for (size_t i = 0; i < len; ++i) data[i] = static_cast<char>(i * 31 + 7);
    const std::string path = dir.file("f" + std::to_string(len));
    write_file(path, data);
    EXPECT_EQ(calculateFileMD5(path), openssl_md5(data)) << len;
  }
}

TEST(Md5Test, LargeFileMatchesOpenSslAndMd5sum) {
  testsupport::TempDir dir;
  const std::string path = dir.file("big.bin");
  std::string data(50u * 1024 * 1024 + 13, '\0');
  std::mt19937_64 rng(77);
  // Whole groups of 8 bytes are filled. The size is 5 more than a multiple of 8, so the last 5
  // bytes stay zero.
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    const uint64_t v = rng();
    std::memcpy(&data[i], &v, 8);
  }
  write_file(path, data);
  const std::string want = openssl_md5(data);
  EXPECT_EQ(calculateFileMD5(path), want);
  EXPECT_EQ(md5sum_of(path), want);
}

TEST(Md5Test, MissingFileGivesEmptyAndNoLog) {
  testsupport::TempDir dir;
  testsupport::FileLogCapture log;
  // Capturing has to start before the call, since the open error goes to stderr and not to the
  // log.
  testing::internal::CaptureStderr();
  EXPECT_EQ(calculateFileMD5(dir.file("absent")), "");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error opening file: " + dir.file("absent") + "\n"), std::string::npos);
  EXPECT_TRUE(log.lines().empty());
}

// A read that fails part way is a failure, not the digest of what was read.
TEST(Md5Test, ReadErrorIsFailure) {
  testsupport::TempDir dir;
  testsupport::FileLogCapture log;
  // /proc/self/mem is a regular file whose first bytes cannot be read.
  EXPECT_EQ(calculateFileMD5("/proc/self/mem"), "");
  EXPECT_TRUE(log.contains("calculateFileMD5 read error: /proc/self/mem"));
  // The colon directly after the name marks the digest line. The error line has " read error"
  // there and so does not match.
  EXPECT_FALSE(log.contains("calculateFileMD5:"));
  // A folder is refused at the open.
  EXPECT_EQ(calculateFileMD5(dir.path()), "");
  EXPECT_FALSE(log.contains("calculateFileMD5:"));
}

}  // namespace
