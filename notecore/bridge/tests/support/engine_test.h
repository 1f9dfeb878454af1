// Base fixture of the tests that call the engine in the JVM: the engine is
// loaded once per process, the fixture's up-call records are cleared before
// each test, and each test must leave no pending exception and no JNI check
// warning behind.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/jvm_support.h"

namespace jvmtest {

class EngineTest : public ::testing::Test {
 protected:
  static constexpr const char* kNoteClass = "com/example/libpennibrix/PenniBrixNote";

  void SetUp() override {
    env_ = mainEnv();
    static bool loaded = false;
    if (!loaded) {
      std::string error;
      ASSERT_TRUE(loadEngine(env_, &error)) << error;
      loaded = true;
    }
    callStaticVoid(env_, kNoteClass, "resetUpcalls");
  }
  void TearDown() override {
    EXPECT_FALSE(env_->ExceptionCheck());
    EXPECT_FALSE(vmReportedJniProblem()) << vmOutput();
  }

  JNIEnv* env_ = nullptr;
};

}  // namespace jvmtest
