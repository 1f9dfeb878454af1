// The page template natives from the JVM: a session that sets system, user
// and PDF templates on pages, reads them back, draws and exports them and
// compares pages; and bad input (names that are not plain, template files
// whose stored length lies, pages out of range, null strings and lists).
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "qv_file/qv_file_operation/qv_file_add.h"
#include "support/note_file_builder.h"
#include "support/note_natives_fixture.h"

namespace {

constexpr const char* kGetStyle = "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z";
constexpr const char* kChangeStyle = "(Ljava/lang/String;ILjava/lang/String;)Z";
constexpr const char* kChangeUserStyle =
    "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;)Z";
constexpr const char* kChangePdfStyle =
    "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)Z";
constexpr const char* kChangePdfStyles = "(Ljava/lang/String;Ljava/util/ArrayList;)Z";
constexpr const char* kBatch =
    "(Ljava/lang/String;Ljava/util/ArrayList;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)I";
constexpr const char* kFetch = "(Ljava/lang/String;I)Ljava/lang/String;";
constexpr const char* kDataFile = "(Ljava/lang/String;Ljava/lang/String;Z)Z";
constexpr const char* kUserDataFile = "(Ljava/lang/String;Ljava/lang/String;)Z";
constexpr const char* kExport = "(Ljava/lang/String;ILjava/lang/String;)Z";
constexpr const char* kCompare = "(Ljava/lang/String;II)Z";

class TemplateNativesTest : public jvmtest::NoteNativesTest {
 protected:
  std::string style(const std::string& path, int page) {
    return text(jvmtest::callObject(env_, note_, "fetchPageStyle", kFetch, js(path), page));
  }
  std::string md5(const std::string& path, int page) {
    return text(jvmtest::callObject(env_, note_, "fetchPageStyleMD5", kFetch, js(path), page));
  }
  bool changeStyle(const std::string& path, int page, const char* name) {
    return jvmtest::callBoolean(env_, note_, "changeStyle", kChangeStyle, js(path), page, jvmtest::jstr(env_, name));
  }
  bool changeUserStyle(const std::string& path, const char* picture, int page, const char* name, const char* md5) {
    return jvmtest::callBoolean(env_, note_, "changeUserStyle", kChangeUserStyle, js(path),
                                jvmtest::jstr(env_, picture), page, jvmtest::jstr(env_, name),
                                jvmtest::jstr(env_, md5));
  }
  bool compare(const std::string& path, int a, int b) {
    return jvmtest::callBoolean(env_, note_, "compareStyles", kCompare, js(path), a, b);
  }
  int exportGray(const std::string& path, int page, bool* result) {
    const std::string out = dir_.file("out/bg" + std::to_string(page) + ".png");
    *result = jvmtest::callBoolean(env_, note_, "exportNoteBgStylePng", kExport, js(path), page, js(out));
    const cv::Mat picture = cv::imread(out, cv::IMREAD_GRAYSCALE);
    return picture.empty() ? -1 : picture.at<unsigned char>(picture.rows / 2, picture.cols / 2);
  }
  jobject pdfStyle(const char* name, const char* md5, const std::string& picture, int page) {
    jclass cls = env_->FindClass("com/example/libpennibrix/JniPdfStyle");
    jmethodID init = env_->GetMethodID(cls, "<init>", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V");
    return env_->NewObject(cls, init, js(name), js(md5), js(picture), page);
  }
  // The RGBA of the bitmap's centre after getStyle.
  cv::Vec4b drawn(const std::string& path, int page, bool* ok) {
    jobject bitmap = jvmtest::newBitmap(env_, 351, 468);
    *ok = jvmtest::callBoolean(env_, note_, "getStyle", kGetStyle, js(path), page, bitmap);
    return jvmtest::bitmapRgba(env_, bitmap).at<cv::Vec4b>(234, 175);
  }
};

TEST_F(TemplateNativesTest, SessionSetsReadsDrawsExportsAndComparesTemplates) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("t.note", 3);
  EXPECT_EQ(style(path, 1), "style_a");
  EXPECT_EQ(md5(path, 1), "0");

  // System template on page 2.
  ASSERT_TRUE(changeStyle(path, 2, "style_b"));
  EXPECT_EQ(style(path, 2), "style_b");
  EXPECT_FALSE(compare(path, 1, 2));
  EXPECT_TRUE(compare(path, 1, 3));
  bool ok = false;
  const cv::Vec4b a = drawn(path, 1, &ok);
  EXPECT_TRUE(ok);
  const cv::Vec4b b = drawn(path, 2, &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(a, b);
  EXPECT_EQ(exportGray(path, 2, &ok), 120);
  EXPECT_TRUE(ok);

  // User template on page 3, by MD5; a second page with the same name and
  // another MD5 does not share it.
  ASSERT_TRUE(changeUserStyle(path, picture_.c_str(), 3, "user_p", "m1"));
  EXPECT_EQ(style(path, 3), "user_p");
  EXPECT_EQ(md5(path, 3), "m1");
  EXPECT_EQ(exportGray(path, 3, &ok), 90);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(changeUserStyle(path, picture_.c_str(), 2, "user_p", "m2"));
  EXPECT_FALSE(compare(path, 2, 3));

  // PDF templates, one and a list.
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "changePdfStyle", kChangePdfStyle, js(path), 1, js(picture_),
                                   js("pdf_a"), js("m3"), JNI_FALSE));
  EXPECT_EQ(style(path, 1), "pdf_a");
  jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
  listAdd(list, pdfStyle("pdf_b", "m4", picture_, 2));
  listAdd(list, nullptr);
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "changePdfStyles", kChangePdfStyles, js(path), list));
  EXPECT_EQ(style(path, 2), "pdf_b");
  EXPECT_EQ(md5(path, 2), "m4");

  // One system template on many pages; numbers below 1 are dropped.
  EXPECT_EQ(jvmtest::callInt(env_, note_, "batchChangeStyle", kBatch, js(path), intList({1, 0, 3, -2}), 0, js(""),
                             js("style_b"), js("0")),
            0);
  EXPECT_EQ(style(path, 1), "style_b");
  EXPECT_EQ(style(path, 3), "style_b");
  EXPECT_EQ(style(path, 2), "pdf_b");
  EXPECT_TRUE(compare(path, 1, 3));

  // Data files from pictures.
  const std::string data = dir_.file("out/style_c");
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "generateStyleDataFile", kDataFile, js(picture_), js(data), JNI_TRUE));
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "generateUserStyleDataFile", kUserDataFile, js(picture_),
                                   js(dir_.file("out/user_c"))));
  EXPECT_FALSE(testsupport::readFile(data).empty());
}

TEST_F(TemplateNativesTest, NamesThatAreNotPlainAreRefused) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("t.note", 2);
  // A system template outside the folder that a path-like name would reach.
  makeTemplate("outside", 10);
  ASSERT_EQ(rename(dir_.file("styles/outside").c_str(), dir_.file("outside").c_str()), 0);
  const std::string before = testsupport::readFile(path);
  for (const char* name : {"../outside", "a/b", "", "..", ".", "style_<b>", "style:b"}) {
    EXPECT_FALSE(changeStyle(path, 2, name)) << name;
    EXPECT_FALSE(changeUserStyle(path, picture_.c_str(), 2, name, "0")) << name;
    EXPECT_EQ(jvmtest::callInt(env_, note_, "batchChangeStyle", kBatch, js(path), intList({1}), 1, js(picture_),
                               jvmtest::jstr(env_, name), js("0")),
              -1)
        << name;
  }
  jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
  listAdd(list, pdfStyle("../pdf", "m", picture_, 1));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "changePdfStyles", kChangePdfStyles, js(path), list));
  EXPECT_TRUE(testsupport::readFile(path) == before) << "the file changed";
}

TEST_F(TemplateNativesTest, SystemTemplateFilesWhoseLengthLiesAreRefused) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("t.note", 1);
  const std::string before = testsupport::readFile(path);
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"style_long", notetest::le32(1000) + "abc"},       // longer than the file
      {"style_negative", notetest::le32(0xFFFFFFF0u) + "abc"},  // negative as a signed length
      {"style_zero", notetest::le32(0)},
      {"style_short", "ab"},                               // no whole length field
  };
  for (const auto& f : files) {
    FILE* fp = fopen((styles_ + "/" + f.name).c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite(f.bytes.data(), 1, f.bytes.size(), fp);
    fclose(fp);
    EXPECT_FALSE(changeStyle(path, 1, f.name)) << f.name;
  }
  EXPECT_FALSE(changeStyle(path, 1, "style_missing"));
  EXPECT_TRUE(testsupport::readFile(path) == before) << "the file changed";
}

TEST_F(TemplateNativesTest, BadPagesNullsAndListsGiveTheFailureResult) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("t.note", 2);
  const std::string before = testsupport::readFile(path);
  bool ok = true;
  for (int page : {0, -1, 3, 10000}) {
    EXPECT_EQ(style(path, page), "<null>") << page;
    EXPECT_EQ(md5(path, page), "<null>") << page;
    drawn(path, page, &ok);
    EXPECT_FALSE(ok) << page;
    EXPECT_EQ(exportGray(path, page, &ok), -1) << page;
    EXPECT_FALSE(ok) << page;
    EXPECT_FALSE(compare(path, 1, page)) << page;
    EXPECT_FALSE(changeStyle(path, page, "style_b")) << page;
    EXPECT_FALSE(changeUserStyle(path, picture_.c_str(), page, "user_p", "0")) << page;
  }
  // Null strings.
  EXPECT_FALSE(changeStyle(path, 1, nullptr));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "changeStyle", kChangeStyle, nullptr, 1, js("style_b")));
  EXPECT_FALSE(changeUserStyle(path, picture_.c_str(), 1, "user_p", nullptr));
  EXPECT_FALSE(changeUserStyle(path, nullptr, 1, "user_p", "0"));
  EXPECT_FALSE(changeUserStyle(path, dir_.file("missing.png").c_str(), 1, "user_p", "0"));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "changePdfStyle", kChangePdfStyle, js(path), 1, nullptr, js("pdf_a"),
                                    js("m"), JNI_FALSE));
  // The template is said to be stored but is not: the setter fails.
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "changePdfStyle", kChangePdfStyle, js(path), 1, js(picture_),
                                    js("pdf_a"), js("m"), JNI_TRUE));
  EXPECT_EQ(style(path, 1), "style_a");
  EXPECT_EQ(text(jvmtest::callObject(env_, note_, "fetchPageStyle", kFetch, nullptr, 1)), "<null>");
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "getStyle", kGetStyle, js(path), 1, nullptr));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generateStyleDataFile", kDataFile, nullptr, js("x"), JNI_FALSE));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generateUserStyleDataFile", kUserDataFile, js(picture_), nullptr));
  // Null and odd lists.
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "changePdfStyles", kChangePdfStyles, js(path), nullptr));
  jobject strings = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
  listAdd(strings, js("not a template"));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "changePdfStyles", kChangePdfStyles, js(path), strings));
  EXPECT_EQ(jvmtest::callInt(env_, note_, "batchChangeStyle", kBatch, js(path), nullptr, 0, js(""), js("style_b"),
                             js("0")),
            -1);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "batchChangeStyle", kBatch, js(path), strings, 0, js(""), js("style_b"),
                             js("0")),
            -1);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "batchChangeStyle", kBatch, js(path), intList({}), 0, js(""), js("style_b"),
                             js("0")),
            0);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "batchChangeStyle", kBatch, js(path), intList({1}), 2, js(""),
                             js("style_b"), js("0")),
            -1);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "batchChangeStyle", kBatch, js(path), intList({1}), 0, js(""),
                             js("style_b"), nullptr),
            -1);
  EXPECT_TRUE(testsupport::readFile(path) == before) << "the file changed";
}

TEST_F(TemplateNativesTest, InvalidUtf8InAStoredTemplateNameReachesJavaReplaced) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = makeNote("t.note", 1);
  FILE* picture = fopen(picture_.c_str(), "rb");
  ASSERT_EQ(QvfileAdd().generate_userstyle(nullptr, path, 1, "user_\xFF\xFE", "0", picture, false), 0);
  if (picture != nullptr) fclose(picture);
  jobject name = jvmtest::callObject(env_, note_, "fetchPageStyle", kFetch, js(path), 1);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(units(name), u"user_\uFFFD\uFFFD");
}

TEST_F(TemplateNativesTest, StopNativesSetTheCancelBytesAndABatchClearsAStaleStop) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = makeNote("t.note", 2);
  QvCommon common;
  jobject note = jvmtest::newNote(env_, static_cast<jlong>(reinterpret_cast<intptr_t>(&common)));
  testsupport::FileLogCapture log;
  jvmtest::callVoid(env_, note, "stopAddStyleDataWithList", "()V");
  EXPECT_TRUE(common.STOP_ADD_STYLES.load());
  jvmtest::callVoid(env_, note, "stopbatchChangeStyle", "()V");
  EXPECT_TRUE(common.STOP_BATCH_STYLE.load());
  EXPECT_TRUE(log.contains("stopbatchChangeStyle suc.//////////"));
  EXPECT_TRUE(log.contains("stopAddStyleDataWithList suc.//////////"));
  // A stop left from before the batch began does not cancel it.
  EXPECT_EQ(jvmtest::callInt(env_, note, "batchChangeStyle", kBatch, js(path), intList({1, 2}), 0, js(""),
                             js("style_b"), js("0")),
            0);
  EXPECT_FALSE(common.STOP_BATCH_STYLE.load());
  EXPECT_EQ(style(path, 2), "style_b");
  // Without a note context the stop natives do nothing and raise nothing.
  jvmtest::callVoid(env_, note_, "stopbatchChangeStyle", "()V");
}

}  // namespace
