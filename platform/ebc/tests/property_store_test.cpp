#include <cutils/properties.h>
#include <platform/property_store.h>

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
  EXPECT_EQ(-1, property_set("k", longText.c_str()));
}

}  // namespace
