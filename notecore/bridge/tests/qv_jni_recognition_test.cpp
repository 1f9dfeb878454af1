// The page recognition data natives from the JVM: status, text and result
// file of a page found by its page id, and bad input (unknown ids, null
// arguments, statuses out of range, stored text that is not UTF-8).
#include <gtest/gtest.h>

#include "qv_basic/qv_base64.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/note_natives_fixture.h"

namespace {

constexpr const char* kFetchStatus = "(Ljava/lang/String;Ljava/lang/String;IZ)I";
constexpr const char* kSetStatus = "(Ljava/lang/String;Ljava/lang/String;II)Z";
constexpr const char* kSaveText = "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;)Z";
constexpr const char* kFetchText = "(Ljava/lang/String;Ljava/lang/String;I)Ljava/lang/String;";
constexpr const char* kSaveFile = "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;Z)Z";
constexpr const char* kRemoveFile = "(Ljava/lang/String;Ljava/lang/String;I)Z";
constexpr const char* kGenerateFile = "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;Z)Z";

class RecognitionNativesTest : public jvmtest::NoteNativesTest {
 protected:
  // Loads the index from the file on each call and looks the id up by page number, counted from 1.
  // A failed load is recorded by EXPECT and does not stop the caller.
  std::string pageId(const std::string& path, int page) {
    Fileindex index;
    EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 0);
    return QvfileLoad().get_pageid_by_pagenum(path, index, page);
  }
  // Passes the log flag as JNI_FALSE. Checks that need logging on call the native directly.
  jint status(const std::string& path, const std::string& id, int page) {
    return jvmtest::callInt(env_, note_, "fetchPageRecognStatus", kFetchStatus, js(path), js(id), page, JNI_FALSE);
  }
  bool setStatus(const std::string& path, const std::string& id, int page, int value) {
    return jvmtest::callBoolean(env_, note_, "setPageRecognStatus", kSetStatus, js(path), js(id), page, value);
  }
  jobject fetchText(const std::string& path, const std::string& id, int page) {
    return jvmtest::callObject(env_, note_, "fetchPageRecognText", kFetchText, js(path), js(id), page);
  }
  bool generate(const std::string& path, const std::string& id, int page, const std::string& out) {
    return jvmtest::callBoolean(env_, note_, "generatePageRecognFile", kGenerateFile, js(path), js(id), page, js(out),
                                JNI_TRUE);
  }
  // Binary mode and the explicit size keep zero bytes intact. The ASSERT leaves only this helper
  // when the file can't be opened; the calling test goes on.
  void writeFile(const std::string& path, const std::string& bytes) {
    FILE* fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
  }
};

TEST_F(RecognitionNativesTest, SessionStoresAndReadsStatusTextAndFile) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("r.note", 3);
  const std::string id2 = pageId(path, 2);
  // Everything below addresses the page by this id, so the test stops here if the lookup gave
  // "none".
  ASSERT_NE(id2, "none");

  // Status: the page id finds the page even with a wrong page number.
  EXPECT_EQ(status(path, id2, 2), 0);
  EXPECT_TRUE(setStatus(path, id2, 3, 2));
  EXPECT_EQ(status(path, id2, 1), 2);
  // The whole file is kept for a byte-for-byte comparison. The check below uses == inside
  // EXPECT_TRUE so that a failure prints the short message and not the binary content.
  const std::string afterStatus = testsupport::readFile(path);
  EXPECT_TRUE(setStatus(path, id2, 2, 2));  // the same status: nothing written
  EXPECT_TRUE(testsupport::readFile(path) == afterStatus) << "the file changed";

  // Text with characters outside ASCII comes back whole; saving sets status 1.
  const std::string words = "h\xC3\xA9llo \xE4\xB8\xAD";
  // The sample has a two-byte character (C3 A9) and a three-byte one (E4 B8 AD), so both lengths
  // have to survive the way to Java and back.
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "savePageRecognText", kSaveText, js(path), js(id2), 2, js(words)));
  EXPECT_EQ(text(fetchText(path, id2, 2)), words);
  // The status was 2 until here, so reading 1 shows that saving the text wrote it.
  EXPECT_EQ(status(path, id2, 2), 1);
  // An empty text stores no block: nothing to fetch.
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "savePageRecognText", kSaveText, js(path), js(id2), 2, js("")));
  // The answer is a null reference, not an empty Java string.
  EXPECT_EQ(fetchText(path, id2, 2), nullptr);

  // Result files: the second save wins; removal leaves nothing to generate.
  const std::string first = dir_.file("first.bin");
  const std::string second = dir_.file("second.bin");
  // The length 7 is needed: built from the literal alone, the string would end at the zero byte
  // after "one".
  writeFile(first, std::string("one\0one", 7));
  writeFile(second, "two two two");
  // The last argument decides whether the source file is removed once stored. The first save
  // passes JNI_FALSE and its source keeps its bytes; the second passes JNI_TRUE and its source
  // reads back empty.
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "savePageRecognFile", kSaveFile, js(path), js(id2), 2, js(first),
                                   JNI_FALSE));
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "savePageRecognFile", kSaveFile, js(path), js(id2), 2, js(second),
                                   JNI_TRUE));
  EXPECT_FALSE(testsupport::readFile(first).empty());
  EXPECT_TRUE(testsupport::readFile(second).empty());  // removed after the save
  // Nothing in the test makes the folders deep/er, so the export has to create them.
  const std::string out = dir_.file("deep/er/out.bin");
  writeFile(dir_.file("old.bin"), "x");
  EXPECT_TRUE(generate(path, id2, 2, out));
  EXPECT_EQ(testsupport::readFile(out), "two two two");
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "removePageRecognFile", kRemoveFile, js(path), js(id2), 2));
  // The same output path worked a moment ago, so the failure comes from the removed result file
  // and not from the path.
  EXPECT_FALSE(generate(path, id2, 2, out));
}

TEST_F(RecognitionNativesTest, BadArgumentsGiveTheFailureResult) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("r.note", 2);
  const std::string id = pageId(path, 1);
  // Compared once at the end, so a single check covers all the refused calls in between.
  const std::string before = testsupport::readFile(path);
  const std::string result = dir_.file("result.bin");
  writeFile(result, "data");

  // 3 lies just above the 2 stored in the session test, and -1 just below 0.
  for (int value : {3, -1, 100}) EXPECT_FALSE(setStatus(path, id, 1, value)) << value;
  // Unknown ids, empty and null ids and paths.
  for (const char* badId : {"P0000", ""}) {
    // Page number 1 exists in the note, so these failures also show that a bad id does not fall
    // back to the page number.
    EXPECT_EQ(status(path, badId, 1), -1);
    EXPECT_FALSE(setStatus(path, badId, 1, 1));
    EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "savePageRecognText", kSaveText, js(path), js(badId), 1, js("t")));
    EXPECT_EQ(fetchText(path, badId, 1), nullptr);
    EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "savePageRecognFile", kSaveFile, js(path), js(badId), 1,
                                      js(result), JNI_FALSE));
    EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "removePageRecognFile", kRemoveFile, js(path), js(badId), 1));
    EXPECT_FALSE(generate(path, badId, 1, dir_.file("o.bin")));
  }
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchPageRecognStatus", kFetchStatus, nullptr, js(id), 1, JNI_TRUE), -1);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchPageRecognStatus", kFetchStatus, js(path), nullptr, 1, JNI_TRUE), -1);
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "setPageRecognStatus", kSetStatus, nullptr, js(id), 1, 1));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "savePageRecognText", kSaveText, js(path), js(id), 1, nullptr));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "savePageRecognText", kSaveText, nullptr, js(id), 1, js("t")));
  EXPECT_EQ(jvmtest::callObject(env_, note_, "fetchPageRecognText", kFetchText, nullptr, js(id), 1), nullptr);
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "savePageRecognFile", kSaveFile, js(path), js(id), 1, nullptr,
                                    JNI_TRUE));
  // The path is well formed but nothing was written there, so the save has to fail without
  // touching the stored page.
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "savePageRecognFile", kSaveFile, js(path), js(id), 1,
                                    js(dir_.file("missing.bin")), JNI_FALSE));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generatePageRecognFile", kGenerateFile, js(path), js(id), 1, nullptr,
                                    JNI_FALSE));
  EXPECT_FALSE(generate(path, id, 1, dir_.file("o.bin")));  // no result file stored
  // A missing note.
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "savePageRecognText", kSaveText, js(dir_.file("no.note")), js(id), 1,
                                    js("t")));
  EXPECT_TRUE(testsupport::readFile(path) == before) << "the file changed";
  EXPECT_EQ(testsupport::readFile(result), "data");
}

TEST_F(RecognitionNativesTest, StoredTextThatIsNotUtf8ReachesJavaReplaced) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = makeNote("r.note", 1);
  const std::string id = pageId(path, 1);
  // Written through the C++ side, because a Java string could not carry these bytes. The text is
  // stored as base64, which the reader has to undo before it meets the bad bytes.
  ASSERT_EQ(QvfileChange().save_recogn_text(path, 1, base64().encode("ok\xFF\xC0!")), 0);
  jobject s = fetchText(path, id, 1);
  ASSERT_NE(s, nullptr);
  // Neither FF nor C0 can occur in valid UTF-8. Each becomes its own U+FFFD, so the five bytes
  // give five UTF-16 units and the "!" after them is kept.
  EXPECT_EQ(units(s), u"ok\uFFFD\uFFFD!");
}

TEST_F(RecognitionNativesTest, TheLogFlagSilencesTheReadersButNotTheirFailures) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = makeNote("r.note", 1);
  const std::string id = pageId(path, 1);
  // Created after the note and the id are ready, so what those steps log is not searched.
  testsupport::FileLogCapture log;
  EXPECT_EQ(status(path, id, 1), 0);
  EXPECT_FALSE(log.contains("get_recognstatus"));
  EXPECT_FALSE(log.contains("RecognStatus:"));
  // The flag is still off here, yet the failure is logged.
  EXPECT_EQ(status(path, "P0000", 1), -1);
  EXPECT_TRUE(log.contains("page_id error"));
  // The quiet checks have to come first: the capture keeps what it has seen, so after this call
  // the "get_recognstatus" lines would be found.
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchPageRecognStatus", kFetchStatus, js(path), js(id), 1, JNI_TRUE), 0);
  EXPECT_TRUE(log.contains("get_recognstatus Begin.//////////"));
  EXPECT_TRUE(log.contains("get_recognstatus End.////////// cost time:"));
  EXPECT_TRUE(log.contains("RecognStatus:0"));
}

}  // namespace
