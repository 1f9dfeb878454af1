// The handwriting client of the Binder tests: the Java fixture
// TestHandwritingService, installed as the client's binder, with its reply
// queues and request log.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "qv_basic/qv_jni.h"
#include "support/jvm_support.h"

namespace jvmtest {

constexpr const char* kHandwritingService = "com/example/libpennibrix/TestHandwritingService";

// A fresh client with empty queues; the engine's cached binder is dropped so
// that the next exchange asks for it again.
inline void installHandwritingClient(JNIEnv* env) {
  callStaticVoid(env, kHandwritingService, "install");
  deleteGlobalBinder(env);
}

// Queues a reply script through the static method (String)V `method`
// ("queueStrokeReply" or "queueEraserReply").
inline void queueClientReply(JNIEnv* env, const char* method, const std::string& script) {
  LocalFrame frame(env);
  jclass cls = env->FindClass(kHandwritingService);
  jmethodID m = env->GetStaticMethodID(cls, method, "(Ljava/lang/String;)V");
  env->CallStaticVoidMethod(cls, m, env->NewStringUTF(script.c_str()));
  EXPECT_FALSE(env->ExceptionCheck());
}

// The requests the client received, one line each.
inline std::vector<std::string> clientRequests(JNIEnv* env) {
  LocalFrame frame(env);
  jclass cls = env->FindClass(kHandwritingService);
  const jint n = env->CallStaticIntMethod(cls, env->GetStaticMethodID(cls, "requestCount", "()I"));
  EXPECT_FALSE(env->ExceptionCheck());
  jmethodID at = env->GetStaticMethodID(cls, "request", "(I)Ljava/lang/String;");
  std::vector<std::string> out;
  for (jint i = 0; i < n; ++i) {
    auto s = static_cast<jstring>(env->CallStaticObjectMethod(cls, at, i));
    EXPECT_FALSE(env->ExceptionCheck());
    out.push_back(jstring2str(env, s));
    env->DeleteLocalRef(s);
  }
  return out;
}

// Makes every later transaction fail (or answer again).
inline void setClientFailing(JNIEnv* env, bool fail) {
  LocalFrame frame(env);
  jclass cls = env->FindClass(kHandwritingService);
  env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, "setFailTransactions", "(Z)V"), fail);
  EXPECT_FALSE(env->ExceptionCheck());
}

// Base fixture of the tests that talk to the client: the engine loaded, a
// fresh client installed; no pending exception and no JNI check warning
// may be left behind.
class HandwritingClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = mainEnv();
    std::string error;
    ASSERT_TRUE(loadEngineOnce(env_, &error)) << error;
    installHandwritingClient(env_);
  }
  void TearDown() override {
    deleteGlobalBinder(env_);
    EXPECT_FALSE(env_->ExceptionCheck());
    EXPECT_FALSE(vmReportedJniProblem()) << vmOutput();
  }

  JNIEnv* env_ = nullptr;
};

}  // namespace jvmtest
