// The keyword natives from the JVM: a session that makes, reads back, lists
// and removes keywords, and bad input (null and empty arguments, page and
// keyword numbers out of range, texts of invalid UTF-8 in the file).
#include <gtest/gtest.h>

#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "support/note_natives_fixture.h"

namespace {

constexpr const char* kSetAsKeyword = "(Ljava/lang/String;ILjava/lang/String;I)Z";
constexpr const char* kCount = "(Ljava/lang/String;I)I";
constexpr const char* kNoteCount = "(Ljava/lang/String;)I";
constexpr const char* kPageData = "(Ljava/lang/String;II)Lcom/example/libpennibrix/JniKeywordInfo;";
constexpr const char* kNoteData = "(Ljava/lang/String;I)Lcom/example/libpennibrix/JniKeywordInfo;";
constexpr const char* kList = "(Ljava/lang/String;)Ljava/util/ArrayList;";
constexpr const char* kExportList = "(Ljava/lang/String;Ljava/util/ArrayList;)Ljava/util/ArrayList;";
constexpr const char* kRemove = "(Ljava/lang/String;I)Z";
constexpr const char* kRemoveByPage = "(Ljava/lang/String;II)Z";

class KeywordNativesTest : public jvmtest::NoteNativesTest {
 protected:
  bool setAsKeyword(const std::string& path, int page, const char* text, int source = 1) {
    return jvmtest::callBoolean(env_, note_, "setAsKeyword", kSetAsKeyword, js(path), page, jvmtest::jstr(env_, text),
                                source) == JNI_TRUE;
  }
  // "text/page/number" of a JniKeywordInfo, "<null>" for null.
  std::string info(jobject k) {
    if (k == nullptr) return "<null>";
    return stringField(k, "arg0") + "/" + std::to_string(jvmtest::intField(env_, k, "arg1")) + "/" +
           std::to_string(jvmtest::intField(env_, k, "arg2"));
  }
  std::vector<std::string> infos(jobject list) {
    std::vector<std::string> out;
    for (jint i = 0; i < listSize(list); ++i) out.push_back(info(listGet(list, i)));
    return out;
  }
};

TEST_F(KeywordNativesTest, SessionMakesReadsListsAndRemovesKeywords) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("k.note", 5);
  ASSERT_TRUE(setAsKeyword(path, 2, "alpha"));
  ASSERT_TRUE(setAsKeyword(path, 5, "beta"));
  ASSERT_TRUE(setAsKeyword(path, 2, "\xC3\xA4gamma"));

  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchPageKeywordNum", kCount, js(path), 2), 2);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchPageKeywordNum", kCount, js(path), 3), 0);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchNoteKeywordNum", kNoteCount, js(path)), 3);

  // Keywords without a position share y 0: the page's order is the order of making.
  std::vector<std::string> all = infos(jvmtest::callObject(env_, note_, "loadNoteKeywordList", kList, js(path)));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2], "beta/5/3");
  EXPECT_EQ(jvmtest::callObject(env_, note_, "loadNoteKeywordData", kNoteData, js(path), 3) != nullptr, true);
  EXPECT_EQ(info(jvmtest::callObject(env_, note_, "loadNoteKeywordData", kNoteData, js(path), 3)), "beta/5/3");
  EXPECT_EQ(info(jvmtest::callObject(env_, note_, "loadNoteKeywordAndPage", kNoteData, js(path), 3)), "beta/5/3");
  // The page form carries the numbers as passed in.
  const std::string first = info(jvmtest::callObject(env_, note_, "loadPageKeywordData", kPageData, js(path), 2, 1));
  EXPECT_EQ(first.substr(first.size() - 4), "/2/1");

  // Export: pages [5, 2]: positions in the page list, index order.
  std::vector<std::string> exported =
      infos(jvmtest::callObject(env_, note_, "loadNoteKeywordListForExport", kExportList, js(path), intList({5, 2})));
  ASSERT_EQ(exported.size(), 3u);
  EXPECT_EQ(exported[0].substr(exported[0].size() - 4), "/2/1");
  EXPECT_EQ(exported[2], "beta/5/0");
  EXPECT_EQ(infos(jvmtest::callObject(env_, note_, "loadNoteKeywordListForExport", kExportList, js(path),
                                      intList({3}))).size(),
            0u);

  // The non-ASCII text comes back whole.
  bool sawUmlaut = false;
  for (const std::string& k : all) sawUmlaut |= k.rfind("\xC3\xA4gamma/2/", 0) == 0;
  EXPECT_TRUE(sawUmlaut);

  // Remove the second keyword of page 2, then the note's last keyword.
  const std::string second = info(jvmtest::callObject(env_, note_, "loadPageKeywordData", kPageData, js(path), 2, 2));
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "removeKeywordByPage", kRemoveByPage, js(path), 2, 1));
  // The page's former second keyword is now its first.
  EXPECT_EQ(info(jvmtest::callObject(env_, note_, "loadPageKeywordData", kPageData, js(path), 2, 1)),
            second.substr(0, second.size() - 1) + "1");
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "removeKeyword", kRemove, js(path), 2));
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchNoteKeywordNum", kNoteCount, js(path)), 1);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchPageKeywordNum", kCount, js(path), 5), 0);
  // Number 0 removes nothing and succeeds; past the count fails.
  EXPECT_TRUE(jvmtest::callBoolean(env_, note_, "removeKeyword", kRemove, js(path), 0));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "removeKeyword", kRemove, js(path), 2));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "removeKeywordByPage", kRemoveByPage, js(path), 2, 2));
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchNoteKeywordNum", kNoteCount, js(path)), 1);
}

TEST_F(KeywordNativesTest, BadArgumentsGiveTheFailureResult) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("k.note", 2);
  ASSERT_TRUE(setAsKeyword(path, 1, "alpha"));
  const std::string before = testsupport::readFile(path);

  // The writer: empty or null text, source 2, lasso source without a context,
  // pages out of range, null path.
  EXPECT_FALSE(setAsKeyword(path, 1, ""));
  EXPECT_FALSE(setAsKeyword(path, 1, nullptr));
  EXPECT_FALSE(setAsKeyword(path, 1, "x", 2));
  EXPECT_FALSE(setAsKeyword(path, 1, "x", -1));
  EXPECT_FALSE(setAsKeyword(path, 1, "x", 0));
  for (int page : {0, -1, 10000}) EXPECT_FALSE(setAsKeyword(path, page, "x")) << page;
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "setAsKeyword", kSetAsKeyword, nullptr, 1, js("x"), 1));
  EXPECT_TRUE(testsupport::readFile(path) == before) << "the file changed";

  // Counts: an empty path gives 0 for a page and -1 for the note.
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchPageKeywordNum", kCount, nullptr, 1), 0);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchNoteKeywordNum", kNoteCount, nullptr), -1);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchNoteKeywordNum", kNoteCount, js(dir_.file("missing.note"))), -1);

  // Readers: numbers and pages out of range, null paths.
  for (int n : {0, -1, 2}) {
    EXPECT_EQ(jvmtest::callObject(env_, note_, "loadNoteKeywordData", kNoteData, js(path), n), nullptr) << n;
    EXPECT_EQ(jvmtest::callObject(env_, note_, "loadNoteKeywordAndPage", kNoteData, js(path), n), nullptr) << n;
    EXPECT_EQ(jvmtest::callObject(env_, note_, "loadPageKeywordData", kPageData, js(path), 1, n), nullptr) << n;
  }
  for (int page : {0, -5, 3, 10000}) {
    EXPECT_EQ(jvmtest::callObject(env_, note_, "loadPageKeywordData", kPageData, js(path), page, 1), nullptr);
  }
  EXPECT_EQ(jvmtest::callObject(env_, note_, "loadNoteKeywordData", kNoteData, nullptr, 1), nullptr);
  jobject list = jvmtest::callObject(env_, note_, "loadNoteKeywordList", kList, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(listSize(list), 0);
  // A null page list: an empty list, not a crash.
  list = jvmtest::callObject(env_, note_, "loadNoteKeywordListForExport", kExportList, js(path), nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(listSize(list), 0);
  // A list holding a null element skips it.
  jobject pages = intList({1});
  listAdd(pages, nullptr);
  list = jvmtest::callObject(env_, note_, "loadNoteKeywordListForExport", kExportList, js(path), pages);
  EXPECT_EQ(listSize(list), 1);

  // Removers: null path, negative numbers.
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "removeKeyword", kRemove, nullptr, 1));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "removeKeywordByPage", kRemoveByPage, nullptr, 1, 1));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "removeKeyword", kRemove, js(path), -1));
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "removeKeywordByPage", kRemoveByPage, js(path), 1, -1));
  EXPECT_TRUE(testsupport::readFile(path) == before) << "the file changed";
}

TEST_F(KeywordNativesTest, InvalidUtf8InAStoredKeywordReachesJavaReplaced) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("k.note", 1);
  // Written by the engine directly: the natives only ever store Java's text.
  ASSERT_EQ(QvfileAdd().create_keyword(nullptr, path, 1, "a\xFF\xC3(\xED\xA0", 1), 0);
  jobject k = jvmtest::callObject(env_, note_, "loadNoteKeywordData", kNoteData, js(path), 1);
  ASSERT_NE(k, nullptr);
  jclass cls = env_->GetObjectClass(k);
  jobject s = env_->GetObjectField(k, env_->GetFieldID(cls, "arg0", "Ljava/lang/String;"));
  EXPECT_EQ(units(s), u"a\uFFFD\uFFFD(\uFFFD\uFFFD");
  jobject list = jvmtest::callObject(env_, note_, "loadNoteKeywordList", kList, js(path));
  EXPECT_EQ(listSize(list), 1);
  EXPECT_NE(jvmtest::callObject(env_, note_, "loadPageKeywordData", kPageData, js(path), 1, 1), nullptr);

  // A character beyond the 16 bits, stored as Java gives it, comes back whole.
  const std::u16string emoji = u"k\U0001F600";
  jstring java = env_->NewString(reinterpret_cast<const jchar*>(emoji.data()), static_cast<jsize>(emoji.size()));
  const std::string other = makeNote("e.note", 1);
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "setAsKeyword", kSetAsKeyword, js(other), 1, java, 1));
  jobject back = jvmtest::callObject(env_, note_, "loadNoteKeywordData", kNoteData, js(other), 1);
  ASSERT_NE(back, nullptr);
  jobject backText = env_->GetObjectField(back, env_->GetFieldID(cls, "arg0", "Ljava/lang/String;"));
  EXPECT_EQ(units(backText), emoji);
}

}  // namespace

namespace {

TEST_F(KeywordNativesTest, BeginAndEndLinesNameTheNative) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = makeNote("k.note", 1);
  ASSERT_TRUE(setAsKeyword(path, 1, "alpha"));
  testsupport::FileLogCapture log;
  EXPECT_EQ(jvmtest::callObject(env_, note_, "loadNoteKeywordAndPage", kNoteData, js(path), 5), nullptr);
  EXPECT_EQ(jvmtest::callObject(env_, note_, "loadNoteKeywordData", kNoteData, js(path), 5), nullptr);
  EXPECT_NE(jvmtest::callObject(env_, note_, "loadNoteKeywordAndPage", kNoteData, js(path), 1), nullptr);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchNoteKeywordNum", kNoteCount, js(path)), 1);
  EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchPageKeywordNum", kCount, js(path), 1), 1);
  // The failed loadNoteKeywordAndPage wrote no End line; loadNoteKeywordData always does.
  EXPECT_EQ(log.count("loadNoteKeywordAndPage Begin.//////////"), 2);
  EXPECT_EQ(log.count("loadNoteKeywordAndPage End.//////////"), 1);
  EXPECT_EQ(log.count("loadNoteKeywordData End.//////////"), 1);
  EXPECT_TRUE(log.contains("get_note_keywords_num End.////////// cost time:"));
  EXPECT_TRUE(log.contains("get_page_keywords_num Begin.//////////"));
  EXPECT_TRUE(log.contains("Note KEYWORD num:1"));
}

}  // namespace
