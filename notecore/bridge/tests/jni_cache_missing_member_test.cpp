// A Java side whose class lacks one cached member: the load fails and names it.
#include <gtest/gtest.h>
#include <platform/log_capture.h>

#include <string>

#include "native-lib.h"
#include "support/jvm_support.h"

namespace {

// JniVec4i itself is found here and only its getW lookup fails, so the load has to stop halfway
// through one class.
TEST(JniCacheMissingMember, MissingMethodFailsTheLoadAndNamesTheMember) {
  jvmtest::startVm(jvmtest::missingMemberClassPath());
  JNIEnv* env = jvmtest::mainEnv();
  platform::logCaptureBegin();
  std::string error;
  EXPECT_FALSE(jvmtest::loadEngine(env, &error));
  platform::logCaptureEnd();
  EXPECT_NE(error.find("UnsatisfiedLinkError"), std::string::npos) << error;
  bool named = false;
  // The message may be on whichever captured line, among others, so one match is enough.
  for (const auto& line : platform::logCapturedLines()) {
    named |= line.text.find("jni cache: missing member com/example/libpennibrix/JniVec4i.getW ()I") !=
             std::string::npos;
  }
  EXPECT_TRUE(named);
  EXPECT_FALSE(jni_cache_ready());
  // This class had already been found when its member lookup failed, so null here means the
  // failing class is dropped too.
  EXPECT_EQ(g_jni_vec4i_class, nullptr);
  EXPECT_EQ(g_jni_rect_class, nullptr);
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput();
}

}  // namespace
