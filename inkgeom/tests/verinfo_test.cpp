/*
 * Checks the build date and version texts of the library for their form and against each other.
 * The two date functions must agree, the logged version line must carry that same date and the
 * OpenCV version the test was built with, and the info text must begin with a fixed prefix.
 */
#include "tools/verinfo.h"

#include <gtest/gtest.h>
#include <opencv2/core/version.hpp>

#include <cstring>
#include <regex>
#include <string>

#include "support/test_support.h"

namespace {

TEST(VerinfoTest, CompiledDatesAreTheSameDateInBothForms) {
  std::string dashed = get_compiled_date_yyyy_mm_dd();
  std::string compact = get_compiled_date_yyyymmdd();
  ASSERT_TRUE(std::regex_match(dashed, std::regex(R"(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01]))"))) << dashed;
  ASSERT_TRUE(std::regex_match(compact, std::regex(R"(\d{8})"))) << compact;
  EXPECT_EQ(compact, dashed.substr(0, 4) + dashed.substr(5, 2) + dashed.substr(8, 2));
  EXPECT_GE(std::stoi(dashed.substr(0, 4)), 2024);
  // The same buffers are handed out on every call.
  EXPECT_EQ(get_compiled_date_yyyymmdd(), get_compiled_date_yyyymmdd());
}

TEST(VerinfoTest, VersionLineNamesBuildDateTimeOpenCvAndBranch) {
  testsupport::FileLogCapture capture;
  showLibRecgVersion();
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].severity, google::GLOG_INFO);
  std::smatch m;
  // The match results keep iterators into text, so it must outlive every use of m.
  const std::string& text = lines[0].text;
  // The day is padded with a blank, as in __DATE__, so its first character may be a space.
  ASSERT_TRUE(std::regex_match(
      text, m,
      std::regex(R"(lib compile data is ([A-Z][a-z]{2}) ([ 123]\d) (\d{4}) \d{2}:\d{2}:\d{2}, cv (.*), branch libnew)")))
      << text;
  EXPECT_EQ(m[4].str(), CV_VERSION);

  // The date in the line is the date of get_compiled_date_yyyymmdd.
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (m[1].str() == kMonths[i]) month = i + 1;
  }
  // Zero means the month name was not in the table.
  ASSERT_GT(month, 0);
  int day = std::stoi(m[2].str());
  auto twoDigits = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
  // std::stoi skips the padding blank: May, day " 7" and 2024 give 20240507.
  std::string expected = m[3].str() + twoDigits(month) + twoDigits(day);
  EXPECT_EQ(std::string(get_compiled_date_yyyymmdd()), expected);
}

TEST(VerinfoTest, LibraryInfoTextStartsWithVersion) {
  ASSERT_NE(RECOGNITION_LIB_INFO, nullptr);
  const char* prefix = "libinkgeom version: 2022-12-16-01, ";
  EXPECT_EQ(std::strncmp(RECOGNITION_LIB_INFO, prefix, std::strlen(prefix)), 0) << RECOGNITION_LIB_INFO;
  EXPECT_GT(std::strlen(RECOGNITION_LIB_INFO), std::strlen(prefix));
}

}  // namespace
