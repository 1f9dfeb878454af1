// Frozen output of the stroke library's identity tests: results reduced to
// 64-bit FNV-1a digests, one text line a case, compared with a fixture file
// that an environment variable writes again after a deliberate change.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// 64-bit FNV-1a over bytes and the bytes of values.
struct Fnv1a {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  template <typename T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
  // The first `width` bytes of each of `rows` rows, `step` bytes apart.
  void rows(const unsigned char* p, int rows, size_t width, size_t step) {
    for (int y = 0; y < rows; ++y) bytes(p + static_cast<size_t>(y) * step, width);
  }
  std::string hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
  }
};

// The lines of a fixture file, without blank lines and '#' comments.
inline std::vector<std::string> fixtureLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// Compares the lines with those of the fixture. With the environment
// variable `freeze` set, the fixture is written again instead (`header`, one
// or more '#' lines, first) and the test is skipped, so that a freeze run
// never passes as a comparison. The first 20 differing lines are reported.
inline void expectFrozenLines(const std::vector<std::string>& got, const std::string& fixture, const char* freeze,
                              const std::string& header) {
  if (std::getenv(freeze) != nullptr) {
    std::ofstream out(fixture);
    out << header << "\n";
    for (const std::string& line : got) out << line << "\n";
    GTEST_SKIP() << "wrote " << fixture;
  }
  const std::vector<std::string> expected = fixtureLines(fixture);
  ASSERT_EQ(expected.size(), got.size()) << fixture;
  int differing = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == expected[i]) continue;
    if (++differing <= 20) ADD_FAILURE() << "expected " << expected[i] << "\n     got " << got[i];
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace testsupport
