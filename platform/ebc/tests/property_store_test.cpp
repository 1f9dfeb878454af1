/*
 * Checks the property calls against a real file: what a read gives for missing, empty or overlong
 * values, which writes are refused, and whether writers in separate processes keep each other's
 * entries. The store path is state of the whole process, so each test first points it at its own
 * temporary folder or clears it to let the environment decide. The result of property_get is
 * checked as the length of the text left in the buffer.
 */
#include <cutils/properties.h>
#include <platform/property_store.h>

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(PropertyStore, MissingOrEmptyReadsAsDefault) {
  testsupport::TempDir dir;
  platform::propertySetStoreFile(dir.file("props"));
  char value[PROPERTY_VALUE_MAX];
  EXPECT_EQ(3, property_get("a.b", value, "def"));
  EXPECT_STREQ("def", value);
  ASSERT_EQ(0, property_set("a.b", ""));
  property_get("a.b", value, "def");
  EXPECT_STREQ("def", value);
  EXPECT_EQ(0, property_get("a.b", value, nullptr));
  EXPECT_STREQ("", value);
}

TEST(PropertyStore, SetValuesPersistInTheFile) {
  testsupport::TempDir dir;
  platform::propertySetStoreFile(dir.file("props"));
  ASSERT_EQ(0, property_set("ro.x", "ORIENTATION_90"));
  ASSERT_EQ(0, property_set("ro.y", "1"));
  ASSERT_EQ(0, property_set("ro.x", "ORIENTATION_180"));
  char value[PROPERTY_VALUE_MAX];
  property_get("ro.x", value, "");
  EXPECT_STREQ("ORIENTATION_180", value);
  EXPECT_EQ("ro.x=ORIENTATION_180\nro.y=1\n", testsupport::readFile(dir.file("props")));
  // In the file '=' ends a key and a newline ends an entry, so text holding them there could not
  // be read back.
  EXPECT_EQ(-1, property_set("bad=key", "v"));
  EXPECT_EQ(-1, property_set("k", "two\nlines"));
}

TEST(PropertyStore, EnvironmentNamesTheStoreWhenNoneIsSet) {
  testsupport::TempDir dir;
  platform::propertySetStoreFile("");
  setenv("INKNOTE_PROPERTY_FILE", dir.file("env-props").c_str(), 1);
  ASSERT_EQ(0, property_set("k", "v"));
  char value[PROPERTY_VALUE_MAX];
  property_get("k", value, "");
  EXPECT_STREQ("v", value);
  unsetenv("INKNOTE_PROPERTY_FILE");
  // The variable counts at the time of the call: once it is unset, reads fall back to the default
  // and writes fail.
  property_get("k", value, "none");
  EXPECT_STREQ("none", value);
  EXPECT_EQ(-1, property_set("k", "v"));
}

TEST(PropertyStore, LongValuesAreCut) {
  testsupport::TempDir dir;
  platform::propertySetStoreFile(dir.file("props"));
  std::string longText(200, 'x');
  char value[PROPERTY_VALUE_MAX];
  EXPECT_EQ(PROPERTY_VALUE_MAX - 1, property_get("none", value, longText.c_str()));
  // An overlong default is cut to fit, but an overlong value is refused whole.
  EXPECT_EQ(-1, property_set("k", longText.c_str()));
}

// Processes setting properties at once lose none of them.
TEST(PropertyStore, ConcurrentSettersFromSeveralProcessesKeepEveryValue) {
  testsupport::TempDir dir;
  platform::propertySetStoreFile(dir.file("props"));
  constexpr int kProcesses = 6;
  constexpr int kKeys = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "p" + std::to_string(p) + ".k" + std::to_string(k);
        if (property_set(key.c_str(), "v") != 0) ++failures;
      }
      // _exit skips destructors, so a child does not run that of dir while its siblings still
      // write there.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  char value[PROPERTY_VALUE_MAX];
  int present = 0;
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "p" + std::to_string(p) + ".k" + std::to_string(k);
      // A lost key reads as the empty default with length 0, so the count falls short of 6 * 40 =
      // 240.
      if (property_get(key.c_str(), value, "") == 1) ++present;
    }
  }
  EXPECT_EQ(kProcesses * kKeys, present);
}

}  // namespace
