#include "qv_basic/qv_base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "support/test_support.h"

namespace {

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"none", "bm9uZQ=="},
  };
  for (const auto& v : vectors) {
    base64 codec;
    EXPECT_EQ(v.second, codec.encode(v.first));
    EXPECT_EQ(v.first, codec.decode(v.second));
  }
}

TEST(Base64, LenientDecoding) {
  base64 codec;
  EXPECT_EQ("f", codec.decode("Zg==="));
  EXPECT_EQ("", codec.decode(""));
  EXPECT_EQ("", codec.decode("==="));
  // '*' is not in the alphabet and counts as 0: "Z*" gives 0x64.
  EXPECT_EQ(std::string(1, '\x64'), codec.decode("Z*"));
  // A single trailing character gives nothing.
  EXPECT_EQ("foo", codec.decode("Zm9vY"));
}

TEST(Base64, MatchesCoreutils) {
  std::mt19937 rng(7);
  std::string bytes(4099, '\0');
  for (auto& c : bytes) c = static_cast<char>(rng());
  testsupport::TempDir dir;
  const std::string in = dir.file("in.bin");
  FILE* f = std::fopen(in.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  const std::string cmd = "base64 -w0 '" + in + "' > '" + dir.file("out.txt") + "'";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "coreutils base64 not available";
  const std::string expected = testsupport::readFile(dir.file("out.txt"));
  base64 codec;
  EXPECT_EQ(expected, codec.encode(bytes));
  EXPECT_EQ(bytes, codec.decode(expected));
}

}  // namespace
