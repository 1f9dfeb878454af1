// Fixture of the JVM tests of the page, mark-page, clipboard and page-id
// natives: the note fixture with the page clipboard moved into the test's
// temporary folder (not made yet: the natives make it), a note context, and
// readers of page ids and Java lists.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "qv_c_api/pennibrix_api.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_jni/qv_jni_clipboard.h"
#include "support/hostile_natives.h"
#include "support/imaging_fixture.h"
#include "support/note_natives_fixture.h"
#include "support/pen_stroke.h"

namespace jvmtest {

class PageNativesTest : public NoteNativesTest {
 protected:
  void SetUp() override {
    NoteNativesTest::SetUp();
    clip_ = dir_.file("clip/");
    qvjni::setSpecifyFileDir(clip_);
    context_ = callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;");
  }
  void TearDown() override {
    if (context_ != nullptr) callVoid(env_, context_, "freeCommon", "()V");
    qvjni::setSpecifyFileDir("/storage/emulated/0/.data/libSpecifyFile/");
    NoteNativesTest::TearDown();
  }

  std::string clip(const char* name) const { return clip_ + name; }
  static bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
  }
  static std::string pageId(const std::string& path, int page) { return PennibrixApi().fetch_pageid(path, page); }
  static std::vector<std::string> pageIds(const std::string& path) {
    std::vector<std::string> ids;
    const int n = QvfileLoad().get_file_pages_num(path);
    for (int page = 1; page <= n; ++page) ids.push_back(pageId(path, page));
    return ids;
  }
  static int pages(const std::string& path) { return QvfileLoad().get_file_pages_num(path); }
  // The page record with the keys `select` turns on.
  static Pagefeature pageRecord(const std::string& path, int page,
                                const std::function<void(PagefeatureReadFlag&)>& select) {
    Pagefeature record;
    PagefeatureReadFlag flags;
    flags.set_all(false);
    select(flags);
    EXPECT_EQ(QvfileLoad().load_pagefeature(path, record, page, flags), 0);
    return record;
  }
  // A file ("note" or "mark") of pages of the given orientations with ink on
  // the main layer; the pages listed in `stroked` hold a pen stroke.
  std::string inkedFile(const std::string& name, const std::string& tag, const std::vector<int>& orientations,
                        const std::vector<int>& stroked, const std::string& version = QVFILE_VERSION) {
    const std::string path = dir_.file(name);
    imagingtest::ImagingNote file(path, 3, tag, version);
    for (size_t i = 0; i < orientations.size(); ++i) {
      imagingtest::FixturePage page;
      page.number = static_cast<int>(i) + 1;
      page.orientation = orientations[i];
      page.layerseq = "MAINLAYER";
      page.layers = {{"MAINLAYER", imagingtest::inkedPage(file.pageSize(orientations[i]), {{10, 10, 50, 50}})}};
      if (std::find(stroked.begin(), stroked.end(), page.number) != stroked.end()) {
        page.trails = {testsupport::penStroke({{10, 10}, {60, 60}}, 1404, 1872)};
      }
      file.addPage(page);
    }
    EXPECT_TRUE(file.finish());
    return path;
  }
  // A file of random bytes.
  std::string randomFile(const std::string& name, size_t size = 4096, unsigned seed = 7) {
    const std::string path = dir_.file(name);
    writeRandomBytes(path, seed, size);
    return path;
  }

  // A java.util.ArrayList of String (null texts become null elements).
  jobject stringList(const std::vector<const char*>& texts) {
    jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
    for (const char* t : texts) {
      jstring s = t == nullptr ? nullptr : jstr(env_, t);
      listAdd(list, s);
      if (s != nullptr) env_->DeleteLocalRef(s);
    }
    return list;
  }
  std::vector<std::string> strings(jobject list) {
    std::vector<std::string> out;
    for (jint i = 0; i < listSize(list); ++i) out.push_back(text(listGet(list, i)));
    return out;
  }
  std::vector<int> ints(jobject list) {
    std::vector<int> out;
    for (jint i = 0; i < listSize(list); ++i) {
      jobject e = listGet(list, i);
      out.push_back(env_->CallIntMethod(e, g_jni_integer_method_intvalue));
      expectNoException(env_, "Integer.intValue");
      env_->DeleteLocalRef(e);
    }
    return out;
  }

  std::string clip_;
  jobject context_ = nullptr;
};

}  // namespace jvmtest
