// Base fixture of the JVM tests of the annotation, template and recognition
// natives: a temporary folder with a system template folder holding
// "style_a" (gray 200) and "style_b" (gray 120), a user template picture, and
// notes of any number of blank pages made with the engine's own writers. The
// JNI receiver is a PenniBrixNote without a note context unless a test makes
// one.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>
#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "support/engine_test.h"
#include "support/native_support.h"
#include "support/test_support.h"

namespace jvmtest {

class NoteNativesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    MACHINETYPE = 3;
    styles_ = dir_.file("styles");
    ASSERT_EQ(mkdir(styles_.c_str(), 0755), 0);
    set_system_style_dir(styles_ + "/");
    makeTemplate("style_a", 200);
    makeTemplate("style_b", 120);
    picture_ = dir_.file("picture.png");
    ASSERT_TRUE(cv::imwrite(picture_, cv::Mat(1872, 1404, CV_8UC1, cv::Scalar(90))));
    note_ = newNote(env_, 0);
  }
  void TearDown() override {
    if (contextNote_ != nullptr) {
      callVoid(env_, contextNote_, "freeCommon", "()V");
      env_->DeleteGlobalRef(contextNote_);
      contextNote_ = nullptr;
    }
    set_system_style_dir("/vendor/etc/notestyle/");
    EngineTest::TearDown();
  }

  // A PenniBrixNote with a note context, its canvas set up for the machine
  // type unless it is 0; freed when the test ends.
  void makeContext(int machineType = 0) {
    contextNote_ = env_->NewGlobalRef(
        callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;"));
    ASSERT_NE(contextNote_, nullptr);
    if (machineType != 0) {
      ASSERT_TRUE(callBoolean(env_, contextNote_, "noteInitProcess", "(I)Z", machineType));
    }
    contextCommon_ = reinterpret_cast<QvCommon*>(static_cast<intptr_t>(notePointer(env_, contextNote_)));
  }

  void makeTemplate(const std::string& name, int gray) {
    const std::string png = dir_.file(name + ".png");
    ASSERT_TRUE(cv::imwrite(png, cv::Mat(1872, 1404, CV_8UC1, cv::Scalar(gray))));
    ASSERT_TRUE(generate_styledata_file(png, styles_ + "/" + name, false));
  }

  // A note of `pages` blank pages of "style_a".
  std::string makeNote(const std::string& name, int pages = 1) {
    const std::string path = dir_.file(name);
    QvCommon common;
    EXPECT_EQ(QvFileCreate().create_note(&common, path, picture_, 3, "style_a", "0", 1000), 0);
    for (int page = 2; page <= pages; ++page) {
      EXPECT_EQ(QvfileAdd().create_note_page(nullptr, path, page, 0, 1000, false), 0);
    }
    return path;
  }

  jstring js(const std::string& text) { return jstr(env_, text.c_str()); }
  std::string text(jobject s) {
    if (s == nullptr) return "<null>";
    const char* chars = env_->GetStringUTFChars(static_cast<jstring>(s), nullptr);
    std::string out(chars);
    env_->ReleaseStringUTFChars(static_cast<jstring>(s), chars);
    return out;
  }
  // A java.util.ArrayList of Integer.
  jobject intList(const std::vector<int>& values) {
    jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
    for (int v : values) {
      jobject boxed = env_->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, v);
      expectNoException(env_, "Integer.valueOf");
      env_->CallBooleanMethod(list, g_jni_list_method_add, boxed);
      expectNoException(env_, "ArrayList.add");
      env_->DeleteLocalRef(boxed);
    }
    return list;
  }
  jint listSize(jobject list) {
    const jint n = env_->CallIntMethod(list, g_jni_list_method_size);
    expectNoException(env_, "ArrayList.size");
    return n;
  }
  jobject listGet(jobject list, jint i) {
    jobject element = env_->CallObjectMethod(list, g_jni_list_method_get, i);
    expectNoException(env_, "ArrayList.get");
    return element;
  }
  void listAdd(jobject list, jobject element) {
    env_->CallBooleanMethod(list, g_jni_list_method_add, element);
    expectNoException(env_, "ArrayList.add");
  }
  std::string stringField(jobject object, const char* name) {
    jclass cls = env_->GetObjectClass(object);
    jobject value = env_->GetObjectField(object, env_->GetFieldID(cls, name, "Ljava/lang/String;"));
    env_->DeleteLocalRef(cls);
    return text(value);
  }
  // The Java string's UTF-16 units.
  std::u16string units(jobject s) {
    const jsize n = env_->GetStringLength(static_cast<jstring>(s));
    std::u16string out(static_cast<size_t>(n), u'\0');
    env_->GetStringRegion(static_cast<jstring>(s), 0, n, reinterpret_cast<jchar*>(&out[0]));
    return out;
  }

  testsupport::TempDir dir_;
  std::string styles_;
  std::string picture_;
  jobject note_ = nullptr;
  // Set by makeContext.
  jobject contextNote_ = nullptr;
  QvCommon* contextCommon_ = nullptr;
};

}  // namespace jvmtest
