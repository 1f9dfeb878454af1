#include <android-base/file.h>
#include <android-base/properties.h>
#include <gtest/gtest.h>
#include <platform/property_store.h>
#include <utils/SystemClock.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class BaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/base_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    platform::propertySetStoreFile(dir_ + "/properties");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(BaseTest, PropertiesReadBackAndDefault) {
  struct Case {
    const char* key;
    const char* stored;  // null: not set
    const char* expected;
  } cases[] = {
      {"ro.boot.a", "value", "value"},
      {"ro.boot.b", nullptr, "DEF"},
      {"ro.boot.c", "", "DEF"},
      {"persist.sys.x", "12 34", "12 34"},
  };
  for (const Case& c : cases) {
    if (c.stored != nullptr) {
      ASSERT_TRUE(android::base::SetProperty(c.key, c.stored)) << c.key;
    }
    EXPECT_EQ(android::base::GetProperty(c.key, "DEF"), c.expected) << c.key;
  }
}

TEST_F(BaseTest, UnstorableValuesAreRefused) {
  EXPECT_FALSE(android::base::SetProperty("ro.x", std::string(200, 'v')));
  EXPECT_FALSE(android::base::SetProperty("bad=key", "v"));
  EXPECT_EQ(android::base::GetProperty("ro.x", "DEF"), "DEF");
}

TEST_F(BaseTest, WriteReplacesAndReadReturnsWholeFile) {
  std::string path = dir_ + "/node";
  ASSERT_TRUE(android::base::WriteStringToFile("longer text", path));
  ASSERT_TRUE(android::base::WriteStringToFile("0", path));
  std::string content;
  ASSERT_TRUE(android::base::ReadFileToString(path, &content));
  EXPECT_EQ(content, "0");
  std::string big(100000, 'z');
  ASSERT_TRUE(android::base::WriteStringToFile(big, path));
  ASSERT_TRUE(android::base::ReadFileToString(path, &content));
  EXPECT_EQ(content, big);
}

TEST_F(BaseTest, SymbolicLinksAtThePathEndAreRefusedUnlessFollowed) {
  std::string target = dir_ + "/target";
  std::string link = dir_ + "/link";
  ASSERT_TRUE(android::base::WriteStringToFile("t", target));
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  std::string content = "stale";
  EXPECT_FALSE(android::base::ReadFileToString(link, &content));
  EXPECT_EQ(content, "");
  EXPECT_FALSE(android::base::WriteStringToFile("x", link));
  EXPECT_TRUE(android::base::ReadFileToString(link, &content, true));
  EXPECT_EQ(content, "t");
}

TEST_F(BaseTest, MissingFilesFail) {
  std::string content;
  EXPECT_FALSE(android::base::ReadFileToString(dir_ + "/none", &content));
  EXPECT_FALSE(android::base::WriteStringToFile("x", dir_ + "/no/such/dir"));
}

TEST(SystemClockTest, CountsForward) {
  int64_t a = android::elapsedRealtime();
  int64_t b = android::elapsedRealtime();
  EXPECT_GT(a, 0);
  EXPECT_GE(b, a);
}

}  // namespace
