// The recognition bookkeeping natives from the JVM: file and page types,
// result-file status and languages written and read back, pages found by id,
// the page recognition takes next, the page clipboard's data, the strokes
// recognition needs, and hostile input for every one of them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_jni/qv_jni_clipboard.h"
#include "support/hostile_natives.h"
#include "support/imaging_fixture.h"
#include "support/note_natives_fixture.h"
#include "support/pen_stroke.h"

namespace {

// Calls the natives on note_ with notes made for each test, and checks what they stored through
// the engine's loaders as well as through the fetch natives. State builds up within a test: a file
// must be marked for recognition before one of its pages is offered, and page ids are read from
// the note because the lookups by id need them. The clipboard test points a process-wide folder
// setting at a temporary folder, and TearDown puts it back. The last test describes each native as
// a small function answering whether it failed, and runs these over a table of bad inputs.
constexpr const char* kPageInt = "(Ljava/lang/String;I)I";
// Shared by the setters of the page type and of the result-file status: path, page number, value.
constexpr const char* kSetPageInt = "(Ljava/lang/String;II)Z";
constexpr const char* kFileInt = "(Ljava/lang/String;)I";
constexpr const char* kSetFileInt = "(Ljava/lang/String;I)Z";
constexpr const char* kFileStatus = "(Ljava/lang/String;IZ)I";
// The page id comes before the page number, and the new status is last. The setter of a page's
// language keeps the same order, with the language in place of the status.
constexpr const char* kByPageid = "(Ljava/lang/String;Ljava/lang/String;II)Z";
constexpr const char* kInfo = "(Ljava/lang/String;I)Lcom/example/libpennibrix/JniPageInfoForRecogn;";
constexpr const char* kPageLanguage = "(Ljava/lang/String;Ljava/lang/String;I)Ljava/lang/String;";
constexpr const char* kSetPageLanguage = "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;)Z";
constexpr const char* kFileLanguage = "(Ljava/lang/String;)Ljava/lang/String;";
constexpr const char* kSetFileLanguage = "(Ljava/lang/String;Ljava/lang/String;)Z";
constexpr const char* kTrailIds = "(Ljava/lang/String;I)Ljava/util/ArrayList;";

class RecognMetaTest : public jvmtest::NoteNativesTest {
 protected:
  // The folder is a setting of the process, not of the fixture, so without this the temporary
  // folder would stay in force for later tests.
  void TearDown() override {
    qvjni::setSpecifyFileDir("/storage/emulated/0/.data/libSpecifyFile/");
    jvmtest::NoteNativesTest::TearDown();
  }
  // Looks the id up in the note's own index, so the tests need not assume what an id looks like.
  std::string pageId(const std::string& path, int page) {
    Fileindex index;
    EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 0);
    return QvfileLoad().get_pageid_by_pagenum(path, index, page);
  }
  // Reads the stored page record with every read flag set, so a test can check a field without
  // going through the fetch native.
  Pagefeature page(const std::string& path, int number) {
    Pagefeature record;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    EXPECT_EQ(QvfileLoad().load_pagefeature(path, record, number, flags), 0);
    return record;
  }
  // The native is chosen by name. This works for those that share the descriptor, so one with
  // further arguments has to be called directly.
  int pageInt(const char* name, const std::string& path, int number) {
    return jvmtest::callInt(env_, note_, name, kPageInt, js(path), number);
  }
  bool setPageInt(const char* name, const std::string& path, int number, int value) {
    return jvmtest::callBoolean(env_, note_, name, kSetPageInt, js(path), number, value) == JNI_TRUE;
  }
  // Flattens the record to file id, page id and page number. When no page is offered the record
  // still exists and reads "none/none/-1", which differs from the "<null>" of a missing object.
  std::string info(const std::string& path, int mode) {
    jobject i = jvmtest::callObject(env_, note_, "fetchPageInfoForRecogn", kInfo, js(path), mode);
    if (i == nullptr) return "<null>";
    return stringField(i, "arg0") + "/" + stringField(i, "arg1") + "/" + std::to_string(jvmtest::intField(env_, i, "arg2"));
  }
  std::vector<int> ints(jobject list) {
    std::vector<int> out;
    for (jint i = 0; i < listSize(list); ++i) {
      jobject e = listGet(list, i);
      out.push_back(env_->CallIntMethod(e, g_jni_integer_method_intvalue));
      // An exception left pending would make most of the JNI calls that follow invalid, so it is
      // checked after each element.
      jvmtest::expectNoException(env_, "Integer.intValue");
    }
    return out;
  }
};

TEST_F(RecognMetaTest, PageTypeAndResultFileStatusAreCheckedWrittenAndReadBack) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeNote("r.note", 3);
  // A page that was never given a type reads 0, while -1 is kept for failure, as the page 0 call
  // below shows.
  EXPECT_EQ(pageInt("fetchPageRecognType", path, 2), 0);
  ASSERT_TRUE(setPageInt("setPageRecognType", path, 2, 1));
  EXPECT_EQ(pageInt("fetchPageRecognType", path, 2), 1);
  EXPECT_EQ(page(path, 2).RECOGNTYPE, 1);
  const std::string before = testsupport::readFile(path);
  EXPECT_TRUE(setPageInt("setPageRecognType", path, 2, 1));  // already stored: nothing written
  // Only 0 and 1 are page types, so 2 is refused and the file stays byte for byte the same.
  EXPECT_FALSE(setPageInt("setPageRecognType", path, 2, 2));
  EXPECT_EQ(testsupport::readFile(path), before);
  EXPECT_EQ(pageInt("fetchPageRecognType", path, 0), -1);

  // Covers the whole accepted range. The values 4 and -1 tried afterwards lie just outside it at
  // either end.
  for (int status : {0, 1, 2, 3}) {
    EXPECT_TRUE(setPageInt("setPageRecognFileStatus", path, 3, status)) << status;
    EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchPageRecognFileStatus", kFileStatus, js(path), 3, JNI_TRUE), status);
  }
  for (int status : {4, -1}) EXPECT_FALSE(setPageInt("setPageRecognFileStatus", path, 3, status)) << status;
  // Still the last value the loop stored, so the two refused calls changed nothing.
  EXPECT_EQ(page(path, 3).RECOGNFILESTATUS, 3);
}

TEST_F(RecognMetaTest, FileTypeAndLanguage) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeNote("r.note", 1);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchFileRecognType", kFileInt, js(path)), 0);
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "setFileRecognType", kSetFileInt, js(path), 1));
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchFileRecognType", kFileInt, js(path)), 1);
  // A language that was never set reads as the text "none". An empty path, further down, gives
  // null instead.
  EXPECT_EQ(text(jvmtest::callObject(env_, note_, "fetchFileRecognLanguage", kFileLanguage, js(path))), "none");
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "setFileRecognLanguage", kSetFileLanguage, js(path), js("zh_CN")));
  EXPECT_EQ(text(jvmtest::callObject(env_, note_, "fetchFileRecognLanguage", kFileLanguage, js(path))), "zh_CN");
  // The capture starts after the good calls, so the counts cover the refused ones that follow.
  testsupport::FileLogCapture log;
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "setFileRecognLanguage", kSetFileLanguage, js(path), js("")));
  EXPECT_EQ(log.count("para recogn_language is empty"), 1);
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "setFileRecognType", kSetFileInt, js(""), 1));
  EXPECT_EQ(jvmtest::callObject(env_, note_, "fetchFileRecognLanguage", kFileLanguage, js("")), nullptr);
  // The two calls with an empty path must both have logged it, hence at least two lines.
  EXPECT_GE(log.count("para file_path is empty"), 2);
}

TEST_F(RecognMetaTest, PagesFoundByIdGetStatusAndLanguage) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeNote("r.note", 3);
  const std::string id3 = pageId(path, 3);
  // The number 1 is deliberately wrong for this id. The id decides: page 3 gets the status, and
  // page 1 keeps its 0.
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "setPageRecognFileStatusByPageid", kByPageid, js(path), js(id3), 1, 2));
  EXPECT_EQ(page(path, 3).RECOGNFILESTATUS, 2);
  EXPECT_EQ(page(path, 1).RECOGNFILESTATUS, 0);
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "setPageRecognLanguage", kSetPageLanguage, js(path), js(id3), 2,
                                   js("en_US")));
  EXPECT_EQ(text(jvmtest::callObject(env_, note_, "fetchPageRecognLanguage", kPageLanguage, js(path), js(id3), 1)),
            "en_US");

  const std::string before = testsupport::readFile(path);
  testsupport::FileLogCapture log;
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "setPageRecognFileStatusByPageid", kByPageid, js(path),
                                    js("no-such-id"), 1, 1));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "setPageRecognLanguage", kSetPageLanguage, js(path),
                                    js("no-such-id"), 1, js("de")));
  // An unknown id gives "none" and not null, the same text as for a language that isn't set. Only
  // the log line tells the two apart.
  EXPECT_EQ(text(jvmtest::callObject(env_, note_, "fetchPageRecognLanguage", kPageLanguage, js(path),
                                     js("no-such-id"), 1)),
            "none");
  EXPECT_GE(log.count("pageid error"), 3);
  EXPECT_EQ(testsupport::readFile(path), before);
}

TEST_F(RecognMetaTest, NextPageForRecognitionByMode) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeNote("r.note", 3);
  // Page 2 has its status from here on, yet the first query finds nothing, because the file itself
  // is not yet marked for recognition.
  ASSERT_TRUE(setPageInt("setPageRecognFileStatus", path, 2, 1));
  EXPECT_EQ(info(path, 0), "none/none/-1");  // not a recognition file
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "setFileRecognType", kSetFileInt, js(path), 1));
  ASSERT_TRUE(setPageInt("setPageRecognFileStatus", path, 3, 1));
  // Pages 2 and 3 now have the same result-file status, and this recognition status is set on page
  // 3 alone. Mode 0 then gives page 2 and mode 1 gives page 3.
  ASSERT_TRUE(QvfileChange().set_page_recogn_status(path, 3, 1));
  Filefeature file;
  ASSERT_EQ(QvfileLoad().load_filefeature(path, file), 0);
  EXPECT_EQ(info(path, 0), file.FILE_ID + "/" + pageId(path, 2) + "/2");
  EXPECT_EQ(info(path, 1), file.FILE_ID + "/" + pageId(path, 3) + "/3");
  // A mode other than the two above offers no page, although two are waiting.
  EXPECT_EQ(info(path, 2), "none/none/-1");
}

TEST_F(RecognMetaTest, ClipboardLookupsReadTheCopyFileFirst) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string folder = dir_.file("clip");
  ASSERT_TRUE(create_directories(folder + "/"));
  // Given without a closing slash, unlike the folder in TearDown. The files are found either way.
  qvjni::setSpecifyFileDir(folder);
  // With no clipboard file in the folder the type falls back to 0 and the language to null.
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchSpecifyFileRecognType", "()I"), 0);
  EXPECT_EQ(jvmtest::callObject(env_, note_, "fetchSpecifyFileRecognLanguage", "()Ljava/lang/String;"), nullptr);

  const std::string cut = makeNote("clip/" + std::string(qvjni::kCutUnused));
  ASSERT_TRUE(QvfileChange().set_file_recogn_language(cut, "de"));
  EXPECT_EQ(text(jvmtest::callObject(env_, note_, "fetchSpecifyFileRecognLanguage", "()Ljava/lang/String;")), "de");
  // The cut file stays in place, so reading "fr" and no longer "de" shows that the copy file is
  // asked first.
  const std::string copy = makeNote("clip/" + std::string(qvjni::kCopyUsed));
  ASSERT_TRUE(QvfileChange().set_file_recogn_type(copy, 1));
  ASSERT_TRUE(QvfileChange().set_file_recogn_language(copy, "fr"));
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchSpecifyFileRecognType", "()I"), 1);
  EXPECT_EQ(text(jvmtest::callObject(env_, note_, "fetchSpecifyFileRecognLanguage", "()Ljava/lang/String;")), "fr");
  // An unreadable first file is not passed over.
  {
    std::ofstream junk(folder + "/" + qvjni::kCopyUnused, std::ios::binary);
    junk << "not a note";
  }
  // The junk stands under a name that is looked up before the readable copy file. Moving on to the
  // next file would give that one's type, 1, so 0 shows that the search stopped.
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchSpecifyFileRecognType", "()I"), 0);
}

TEST_F(RecognMetaTest, TrailIdsLeaveOutStrokesOffThePageAndOtherKinds) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = dir_.file("t.note");
  imagingtest::ImagingNote file(path, 4);
  imagingtest::FixturePage p;
  p.layerseq = "MAINLAYER";
  int number = 0;
  // Numbers the strokes in the order they are added, starting from 1. The expected ids at the end
  // therefore depend on the order of these calls.
  const auto stroke = [&](std::vector<cv::Point> points, int penType) {
    TrailContainer t = testsupport::penStroke(std::move(points), 1404, 1872, penType);
    t.m_trailNumInPage = ++number;
    t.pageNum = 1;
    p.trails.push_back(t);
  };
  stroke({{10, 10}, {50, 60}}, 1);          // 1: kept
  // Both points lie outside the 1404 by 1872 page: 1500 and 1600 exceed the width, and 1900 and
  // 2000 the height.
  stroke({{1500, 1900}, {1600, 2000}}, 1);  // 2: every point off the page
  for (int pen : {4, 5, 11, 13}) stroke({{10, 10}, {50, 60}}, pen);  // 3..6: not for recognition
  // The first point is off the page at x = 1500, but (100, 100) is on it. One such point is enough
  // to keep the stroke.
  stroke({{1500, 10}, {100, 100}}, 2);      // 7: one point on the page
  file.addPage(p);
  ASSERT_TRUE(file.finish());
  // Strokes 1 and 7 remain: 2 falls out by its position and 3 to 6 by their pen type.
  EXPECT_EQ(ints(jvmtest::callObject(env_, note_, "getPageRecognitionTrailId", kTrailIds, js(path), 1)),
            (std::vector<int>{1, 7}));
}

// ---- Hostile input

using jvmtest::Bad;

// A null page id.
constexpr Bad kNullId = jvmtest::tableCase(0);

// One row of the native table. The two flags say which bad cases make sense for the native, and
// the function hides its arguments and its own way of reporting failure.
struct Call {
  const char* name;
  bool takesPage;
  bool takesId;
  // Calls the native; whether it answered its failure.
  std::function<bool(jstring path, int page, jstring id)> failed;
};

TEST_F(RecognMetaTest, EveryNativeAnswersHostileInputWithItsFailure) {
  const std::string good = makeNote("g.note", 1);
  // These stored values differ from the failure answers: a type of 1 is not -1, and "it" and "pl"
  // are not "none". The type and the status of page 1 also give fetchPageInfoForRecogn a page to
  // offer for good input.
  ASSERT_TRUE(QvfileChange().set_file_recogn_type(good, 1));
  ASSERT_TRUE(QvfileChange().set_page_recogn_file_status(good, 1, 1));
  ASSERT_TRUE(QvfileChange().set_file_recogn_language(good, "it"));
  ASSERT_TRUE(QvfileChange().set_page_recogn_language(good, 1, "pl"));
  jvmtest::writeRandomBytes(dir_.file("random.note"), 3);
  const std::string id = pageId(good, 1);
  // Values the writers are given differ from the stored ones, so a good call writes.
  int flip = 0;
  const std::vector<Call> calls = {
      {"fetchPageRecognType", true, false,
       [&](jstring p, int n, jstring) { return jvmtest::callInt(env_, note_, "fetchPageRecognType", kPageInt, p, n) == -1; }},
      {"setPageRecognType", true, false,
       [&](jstring p, int n, jstring) {
         // The remainder keeps the value at 0 or 1, the two types the native accepts. Another
         // value would make the good call fail.
         return !jvmtest::callBoolean(env_, note_, "setPageRecognType", kSetPageInt, p, n, (++flip) % 2);
       }},
      {"fetchFileRecognType", false, false,
       [&](jstring p, int, jstring) { return jvmtest::callInt(env_, note_, "fetchFileRecognType", kFileInt, p) == -1; }},
      {"setFileRecognType", false, false,
       [&](jstring p, int, jstring) {
         return !jvmtest::callBoolean(env_, note_, "setFileRecognType", kSetFileInt, p, 1);
       }},
      {"fetchPageRecognFileStatus", true, false,
       [&](jstring p, int n, jstring) {
         return jvmtest::callInt(env_, note_, "fetchPageRecognFileStatus", kFileStatus, p, n, JNI_FALSE) == -1;
       }},
      {"setPageRecognFileStatus", true, false,
       [&](jstring p, int n, jstring) {
         return !jvmtest::callBoolean(env_, note_, "setPageRecognFileStatus", kSetPageInt, p, n, 1);
       }},
      {"setPageRecognFileStatusByPageid", true, true,
       [&](jstring p, int n, jstring i) {
         return !jvmtest::callBoolean(env_, note_, "setPageRecognFileStatusByPageid", kByPageid, p, i, n, 1);
       }},
      {"fetchPageInfoForRecogn", false, false,
       [&](jstring p, int, jstring) {
         jobject i = jvmtest::callObject(env_, note_, "fetchPageInfoForRecogn", kInfo, p, 0);
         // Failure here is a record filled with "none" and -1. A null object does not count as the
         // expected answer.
         return i != nullptr && jvmtest::intField(env_, i, "arg2") == -1 && stringField(i, "arg0") == "none";
       }},
      {"fetchPageRecognLanguage", true, true,
       [&](jstring p, int n, jstring i) {
         return text(jvmtest::callObject(env_, note_, "fetchPageRecognLanguage", kPageLanguage, p, i, n)) == "none";
       }},
      {"setPageRecognLanguage", true, true,
       [&](jstring p, int n, jstring i) {
         return !jvmtest::callBoolean(env_, note_, "setPageRecognLanguage", kSetPageLanguage, p, i, n,
                                      js("l" + std::to_string(++flip)));
       }},
      {"fetchFileRecognLanguage", false, false,
       [&](jstring p, int, jstring) {
         jobject s = jvmtest::callObject(env_, note_, "fetchFileRecognLanguage", kFileLanguage, p);
         // Both answers count as failure, since an empty path gives null where other bad input may
         // give "none".
         return s == nullptr || text(s) == "none";
       }},
      {"setFileRecognLanguage", false, false,
       [&](jstring p, int, jstring) {
         return !jvmtest::callBoolean(env_, note_, "setFileRecognLanguage", kSetFileLanguage, p,
                                      js("f" + std::to_string(++flip)));
       }},
      {"getPageRecognitionTrailId", true, false,
       [&](jstring p, int n, jstring) {
         jobject list = jvmtest::callObject(env_, note_, "getPageRecognitionTrailId", kTrailIds, p, n);
         // The failure answer is an empty list and not null, so it looks the same as a page
         // without strokes. That is why the good case is left out for this native.
         return list != nullptr && listSize(list) == 0;
       }},
  };
  const std::vector<jvmtest::BadCase> cases = {
      {"good input", Bad::kGood},   {"a null path", Bad::kNullPath},   {"an empty path", Bad::kEmptyPath},
      {"a missing file", Bad::kMissingPath}, {"a folder", Bad::kFolder}, {"random bytes", Bad::kRandomFile},
      {"page 0", Bad::kPage0},      {"page -1", Bad::kPageNegative},  {"a page past the end", Bad::kPagePastEnd},
      {"a null page id", kNullId},
  };
  // Drops the pairs that would prove nothing, such as a bad page number for a native that takes no
  // page. Pairs left out here don't add to the number of runs checked at the end.
  const auto applies = [](const Call& c, Bad bad) {
    const bool pageCase = jvmtest::isPageCase(bad);
    if (pageCase && !c.takesPage) return false;
    if (bad == kNullId && !c.takesId) return false;
    // The page-id natives find the page by its id: a wrong number is only a first guess.
    if (pageCase && c.takesId) return false;
    // The stroke list of a page without strokes is empty even when good.
    if (bad == Bad::kGood && std::string(c.name) == "getPageRecognitionTrailId") return false;
    return true;
  };
  const jvmtest::BadPaths paths = {dir_.file("missing.note"), dir_.path(), dir_.file("random.note"), ""};
  const int runs = jvmtest::runBadInputTable(calls, cases, applies, [&](const Call& c, const jvmtest::BadCase& bad) {
    jvmtest::LocalFrame frame(env_, 64);
    const std::string before = testsupport::readFile(good);
    // The note has one page, so 1 is the valid number and 2 the first one past its end.
    const bool failed = c.failed(jvmtest::badPathString(env_, bad.kind, good, paths), jvmtest::badPage(bad.kind, 1, 2),
                                 bad.kind == kNullId ? nullptr : js(id));
    // A good call may write, so the file is compared for the bad cases only.
    if (bad.kind != Bad::kGood) {
      EXPECT_EQ(testsupport::readFile(good), before) << c.name << " with " << bad.label;
    }
    return failed;
  });
  // Guards against filters that drop too much. If the helpers class the cases as labelled, the 13
  // natives give 12 good runs, 65 for the five bad paths, 15 for the three bad page numbers and 3
  // for the null id: 95 in all.
  EXPECT_GT(runs, 80);
}

}  // namespace
