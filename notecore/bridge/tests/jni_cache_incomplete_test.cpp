// A Java side lacking one catalogue class: the load hook names the class and
// fails the load instead of leaving the engine to crash later.
#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <string>

#include "native-lib.h"
#include "support/jvm_support.h"

namespace {

bool androidLogHas(const std::string& needle) {
  for (const auto& line : platform::logCapturedLines()) {
    if (line.text.find(needle) != std::string::npos) return true;
  }
  return false;
}

TEST(JniCacheIncomplete, MissingClassFailsTheLoadAndNamesTheClass) {
  jvmtest::startVm(jvmtest::incompleteClassPath());
  JNIEnv* env = jvmtest::mainEnv();
  platform::logCaptureBegin();
  std::string error;
  EXPECT_FALSE(jvmtest::loadEngine(env, &error));
  platform::logCaptureEnd();
  EXPECT_NE(error.find("UnsatisfiedLinkError"), std::string::npos) << error;
  EXPECT_TRUE(androidLogHas("jni cache: missing class com/example/libpennibrix/JniVec4i"));
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_FALSE(jni_cache_ready());
  // The classes found before the missing one are released again.
  EXPECT_EQ(g_jni_pennibrix_class, nullptr);
  EXPECT_EQ(g_jni_long_class, nullptr);
  EXPECT_EQ(g_jni_jstring_utf8, nullptr);
  // The fill is not tried again.
  EXPECT_EQ(JNI_OnLoad(jvm, nullptr), JNI_ERR);
  EXPECT_EQ(g_jni_pennibrix_class, nullptr);
  EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput();
}

}  // namespace
