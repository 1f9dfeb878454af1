// Compare and merge from a real JVM: Java compare results with their
// summary in the Java argument order, a compare stopped half-way by another
// Java thread and a second one refused meanwhile, merges by page id and page
// number read back, the refusals of merge requests and page lists, the
// progress natives, covers and the index rebuilt for a damaged file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_file.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_operation/qv_file_conflict.h"
#include "qv_jni/qv_jni_compare.h"
#include "support/durable_write_fixture.h"
#include "support/note_natives_fixture.h"
#include "support/native_support.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

namespace {

using namespace jvmtest;

// The low nine bits are set. The compares here pass this one value as their J argument, so a
// difference a test expects is not missed because its bit was left out.
constexpr jlong kAll = 0x1FF;
// JNI finds a method by its whole descriptor, return type included. The two compare descriptors
// differ only in the result class, so using one for the other native makes the lookup fail.
constexpr const char* kById =
    "(Ljava/lang/String;Ljava/lang/String;J)Lcom/example/libpennibrix/PageIdCompareResult;";
constexpr const char* kByNo =
    "(Ljava/lang/String;Ljava/lang/String;J)Lcom/example/libpennibrix/PageNoCompareResult;";
// The second parameter is java.util.List, so Java's type check admits other list classes and the
// native itself has to refuse them.
constexpr const char* kMerge = "(Ljava/lang/String;Ljava/util/List;Ljava/lang/String;)Z";
constexpr const char* kProgress = "()Lcom/example/libpennibrix/OperationProgress;";

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The cancel requests live in the process, not in a Java object, so one left by a test would still
// stand in the next. Two tests here end with such a request set, which is why both SetUp and
// TearDown call this.
void resetControlRecords() {
  reset_collect_file_differences_by_page_id_cancel();
  reset_collect_file_differences_by_page_no_cancel();
  reset_merge_files_by_page_id_list_cancel();
  reset_merge_files_by_page_no_list_cancel();
}

// Gives each test two note paths in its own folder, a clean set of cancel requests and a large
// frame of local references. The helpers build the input files, make Java lists of pairs and read
// result records by their argN fields.
class CompareNativesTest : public NoteNativesTest {
 protected:
  void SetUp() override {
    NoteNativesTest::SetUp();
    // The tests create many Java objects from native code, and local references are otherwise kept
    // until the thread returns to Java. The frame is pushed after the base set-up and popped
    // before the base tear-down, so the two nest.
    ASSERT_EQ(env_->PushLocalFrame(4096), 0);
    // MACHINETYPE is a global that natives can change, so it is fixed before files are built or
    // compared.
    MACHINETYPE = 4;
    resetControlRecords();
    a_ = dir_.file("a.note");
    b_ = dir_.file("b.note");
  }
  void TearDown() override {
    resetControlRecords();
    // Passing null keeps no reference: every local reference made since SetUp ends here, including
    // those held in a test's vectors.
    env_->PopLocalFrame(nullptr);
    NoteNativesTest::TearDown();
  }
  // Three pages P1..P3; the copy has P2's strokes edited and lacks P3.
  void buildPair() {
    notetest::FixtureOptions o;
    o.pages = 3;
    o.strokes = 6;
    // buildFixtureNote writes the note at a_ and also returns its bytes. Writing those bytes to b_
    // gives both files the same page ids, which the compare by id needs in order to match them.
    notetest::writeBytes(b_, notetest::buildFixtureNote(a_, o));
    std::vector<TrailContainer> edited = notetest::fixtureStrokes(2, 9);
    DIRTYDATA dirty;
    ASSERT_EQ(QvfileChange().save_note_page_path(b_, 2, edited, dirty, false), 0);
    // Page 3 is the last one, so removing it leaves P1 and P2 with the numbers 1 and 2 in both
    // files.
    ASSERT_EQ(QvfileChange().remove_page_of_note(nullptr, b_, 3), 0);
  }
  // The tag makes this a mark file, the kind that the compare by page number accepts. Page count
  // is the only thing callers vary.
  std::string mark(const std::string& name, int pages) {
    notetest::FixtureOptions o;
    o.pages = pages;
    o.tag = "mark";
    o.strokes = 4;
    const std::string path = dir_.file(name);
    notetest::buildFixtureNote(path, o);
    return path;
  }
  jobject field(JNIEnv* env, jobject o, const char* name, const char* sig) { return objectField(env, o, name, sig); }
  // Entry i of the vector is field argi, so summary(r)[6] is arg6, the count of pages found only
  // in the second file.
  std::vector<int> summary(jobject result) {
    jobject s = field(env_, result, "arg4", "Lcom/example/libpennibrix/CompareSummary;");
    std::vector<int> out;
    for (const char* name : {"arg0", "arg1", "arg2", "arg3", "arg4", "arg5", "arg6", "arg7"}) {
      out.push_back(intField(env_, s, name));
    }
    return out;
  }
  jobject items(jobject result) { return field(env_, result, "arg5", "Ljava/util/List;"); }
  jint size(jobject list) { return listSize(list); }
  // Uses the class and constructor ids cached by the native library, so that cache must be filled
  // before a test builds a pair. Either member may be null, which the refusal cases depend on.
  jobject pair(jobject first, jobject second) {
    return env_->NewObject(g_jni_pair_1_class, g_jni_pair_1_method_init, first, second);
  }
  // A generic Java list holds objects, so a page number has to be boxed. A page id is passed as a
  // string instead, and the parsers tell the two apart.
  jobject integer(int v) {
    jobject boxed = env_->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, v);
    expectNoException(env_, "valueOf");
    return boxed;
  }
  // Elements are added in vector order and a null goes in as a Java null. The same reference may
  // be added many times, so a list of 10000 entries can share one pair.
  jobject list(const std::vector<jobject>& elements) {
    jobject l = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
    for (jobject e : elements) listAdd(l, e);
    return l;
  }
  // A null picks or cover reaches the native unchanged. The signature is the same for merging by
  // id and by number; only the type of each pair's second member differs.
  bool merge(const char* native, const std::string& dst, jobject picks, jobject cover = nullptr) {
    return callStaticBoolean(env_, native, kMerge, js(dst), picks, cover);
  }

  std::string a_, b_;
};

TEST_F(CompareNativesTest, ComparisonByPageIdAsJavaRecords) {
  buildPair();
  jobject r = callStaticObject(env_, "collectFileDifferencesByPageId", kById, js(a_), js(b_), kAll);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(intField(env_, r, "arg0"), 0);
  EXPECT_EQ(text(field(env_, r, "arg1", "Ljava/lang/String;")), "");
  EXPECT_EQ(text(field(env_, r, "arg2", "Ljava/lang/String;")), a_);
  EXPECT_EQ(text(field(env_, r, "arg3", "Ljava/lang/String;")), b_);
  // file1, file2, overlap, equal, diff, file1-only, file2-only, error.
  EXPECT_EQ(summary(r), (std::vector<int>{3, 2, 2, 1, 1, 1, 0, 0}));
  // One item stands for each distinct page: P1 and P2 are in both files and P3 only in the first,
  // so 2 + 1 = 3. The same sums hold in the summary, where 3 = 2 + 1 and 2 = 2 + 0.
  jobject list = items(r);
  ASSERT_EQ(size(list), 3);
  jobject second = listGet(list, 1);
  EXPECT_EQ(text(field(env_, second, "arg0", "Ljava/lang/String;")), "P2");
  // arg1 and arg2 are the page's number in the first and second file. P2 has 2 in both, as only
  // the page after it was removed.
  EXPECT_EQ(intField(env_, second, "arg1"), 2);
  EXPECT_EQ(intField(env_, second, "arg2"), 2);
  EXPECT_EQ(intField(env_, second, "arg3"), 1000);
  EXPECT_EQ(intField(env_, second, "arg4"), 0);
  // Tests the strokes bit alone, so other difference bits may be set without failing the check.
  EXPECT_NE(longField(env_, second, "arg5") & COMPARE_TRAILS, 0);
  // P3 is missing from the second file: its number there is 0, and arg4 is 1 where a page present
  // in both files has 0.
  jobject third = listGet(list, 2);
  EXPECT_EQ(intField(env_, third, "arg2"), 0);
  EXPECT_EQ(intField(env_, third, "arg4"), 1);
  EXPECT_GE(longField(env_, r, "arg6"), 0);
  // Notes are not compared by page number.
  jobject n = callStaticObject(env_, "collectFileDifferencesByPageNo", kByNo, js(a_), js(b_), kAll);
  // A refusal still returns a result object, with status 2 and a message, so callers must look at
  // the status and not just test for null.
  EXPECT_EQ(intField(env_, n, "arg0"), 2);
  EXPECT_EQ(text(field(env_, n, "arg1", "Ljava/lang/String;")), "only mark file supported");
}

TEST_F(CompareNativesTest, EmptyPathsAnswerStatusTwoAndLeaveTheStopRequest) {
  // Set before the calls to show that an empty path is refused before the request is cleared. A
  // compare that really starts does clear an earlier one.
  request_cancel_collect_file_differences_by_page_id();
  for (const auto& [one, two] : {std::make_pair(std::string(), a_), std::make_pair(a_, std::string())}) {
    jobject r = callStaticObject(env_, "collectFileDifferencesByPageId", kById, js(one), js(two), kAll);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(intField(env_, r, "arg0"), 2);
    EXPECT_EQ(text(field(env_, r, "arg1", "Ljava/lang/String;")), "file path is empty");
    EXPECT_EQ(size(items(r)), 0);
    EXPECT_EQ(summary(r), std::vector<int>(8, 0));
  }
  EXPECT_TRUE(is_collect_file_differences_by_page_id_cancelled());
  // Null Java strings end in the same status 2 as empty ones, and no exception is raised.
  jobject r = callStaticObject(env_, "collectFileDifferencesByPageId", kById, nullptr, nullptr, kAll);
  EXPECT_EQ(intField(env_, r, "arg0"), 2);
}

TEST_F(CompareNativesTest, MarksByPageNumber) {
  // The files have 3 and 4 pages. Pages pair up by number, so 1 to 3 match and page 4 exists only
  // in the second file, giving 3 + 1 = 4 items.
  const std::string ma = mark("a.mark", 3);
  const std::string mb = mark("b.mark", 4);
  jobject r = callStaticObject(env_, "collectFileDifferencesByPageNo", kByNo, js(ma), js(mb), kAll);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(intField(env_, r, "arg0"), 0);
  EXPECT_EQ(summary(r)[0], 3);
  EXPECT_EQ(summary(r)[1], 4);
  EXPECT_EQ(summary(r)[6], 1);
  jobject list = items(r);
  ASSERT_EQ(size(list), 4);
  jobject last = listGet(list, 3);
  EXPECT_EQ(intField(env_, last, "arg0"), 4);
  // For an item compared by number, arg2 says where the page is, and 2 means only in the second
  // file.
  EXPECT_EQ(intField(env_, last, "arg2"), 2);
}

// The compare runs on a second Java thread; this one polls its progress,
// starts a second compare (refused) and stops the first half-way.
TEST_F(CompareNativesTest, StopHalfWayFromAnotherJavaThread) {
  // At 1000 pages of 20 strokes each file holds 20000 strokes, so the compare should still be busy
  // when the polling loop sees its second page.
  notetest::FixtureOptions o;
  o.pages = 1000;
  o.strokes = 20;
  notetest::buildFixtureNote(a_, o);
  // The second note is built with another keyword prefix, so the two files do not have identical
  // content.
  o.keywordPrefix = "other";
  notetest::buildFixtureNote(b_, o);
  // A stop before the compare begins has no effect on it.
  callStaticVoidNative(env_, "stopCollectFileDifferencesByPageId", "()V");
  // A JNIEnv belongs to one thread, so the runner cannot use env_. The JavaVM pointer can be
  // shared and gives the runner an environment of its own.
  JavaVM* vm = startVm();
  // finished is read while the runner works, so it is atomic. status and message are plain because
  // they are read only after join.
  std::atomic<bool> finished{false};
  int status = -1;
  std::string message;
  std::thread runner([&] {
    JNIEnv* env = nullptr;
    vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
    // The strings are made on this thread, since local references from the main thread are not
    // valid here.
    jstring p1 = env->NewStringUTF(a_.c_str());
    jstring p2 = env->NewStringUTF(b_.c_str());
    jobject r = env->CallStaticObjectMethod(noteClass(env), staticNative(env, "collectFileDifferencesByPageId", kById),
                                            p1, p2, kAll);
    // A pending exception must be cleared before further JNI calls and before detaching. If no
    // result came back, status stays -1 and the check for 1 after the join fails.
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (r != nullptr) {
      jclass cls = env->GetObjectClass(r);
      status = env->GetIntField(r, env->GetFieldID(cls, "arg0", "I"));
      auto jmessage = static_cast<jstring>(env->GetObjectField(r, env->GetFieldID(cls, "arg1", "Ljava/lang/String;")));
      const char* chars = env->GetStringUTFChars(jmessage, nullptr);
      // The characters are copied into message before they are released, so the text outlives both
      // the Java string and this thread.
      message = chars;
      env->ReleaseStringUTFChars(jmessage, chars);
    }
    finished = true;
    vm->DetachCurrentThread();
  });
  int current = 0;
  // Waits until the compare reports page 2 of 1000, which proves it is under way with nearly all
  // its work ahead. The loop also ends on finished, so a compare that returns early cannot leave
  // it spinning.
  while (!finished && current < 2) {
    jobject p = callStaticObject(env_, "getCollectFileDifferencesByPageIdProgress", kProgress);
    current = intField(env_, p, "arg1");
    if (current >= 2) {
      EXPECT_EQ(text(field(env_, p, "arg0", "Ljava/lang/String;")), a_);
      EXPECT_EQ(intField(env_, p, "arg2"), 1000);
    }
    // The number of polls has no bound, so each progress object is dropped at once instead of
    // filling the local frame.
    env_->DeleteLocalRef(p);
    std::this_thread::yield();
  }
  ASSERT_FALSE(finished) << "the compare ended before it could be stopped";
  // Must come before the stop request: once stopped, the first compare could end and this one
  // would run instead of being refused. It returns status 2 at once and does not wait.
  jobject second = callStaticObject(env_, "collectFileDifferencesByPageId", kById, js(a_), js(b_), kAll);
  EXPECT_EQ(intField(env_, second, "arg0"), 2);
  EXPECT_EQ(text(field(env_, second, "arg1", "Ljava/lang/String;")), "compare already running");
  callStaticVoidNative(env_, "stopCollectFileDifferencesByPageId", "()V");
  runner.join();
  // Status 1 means stopped by request, apart from 0 for a finished compare and 2 for a refused
  // one.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(message, "user cancel");
  jobject idle = callStaticObject(env_, "getCollectFileDifferencesByPageIdProgress", kProgress);
  // A total of 0 marks an idle record, so the stopped compare left no stale 1000 behind.
  EXPECT_EQ(intField(env_, idle, "arg2"), 0);
}

TEST_F(CompareNativesTest, MergesByPageIdAndByPageNumberReadBack) {
  buildPair();
  const std::string dst = dir_.file("merged.note");
  // The picks mix both files and are out of page order, so the result shows that the merge follows
  // the list. P3 can come only from a_.
  jobject picks = list({pair(js(b_), js("P2")), pair(js(a_), js("P3")), pair(js(a_), js("P1"))});
  ASSERT_TRUE(merge("mergeFilesByPageIdList", dst, picks, nullptr));
  EXPECT_TRUE(verify_file_useful(dst, true));
  EXPECT_EQ(notetest::pageIds(dst), (std::vector<std::string>{"P2", "P3", "P1"}));
  // Page 1 of the merged note is the first pick, P2 as b_ has it, which is page 2 there. The
  // stroke counts of the two are compared.
  std::vector<TrailContainer> got, want;
  ASSERT_EQ(QvfileLoad().get_page_trails(got, dst, 1), 0);
  ASSERT_EQ(QvfileLoad().get_page_trails(want, b_, 2), 0);
  EXPECT_EQ(got.size(), want.size());
  // An existing destination is refused before the list is read.
  const std::string before = testsupport::readFile(dst);
  EXPECT_FALSE(merge("mergeFilesByPageIdList", dst, nullptr));
  EXPECT_EQ(testsupport::readFile(dst), before);

  const std::string ma = mark("a.mark", 3);
  const std::string mb = mark("b.mark", 2);
  const std::string mdst = dir_.file("merged.mark");
  // The second member is a page number here: page 1 of one mark and page 3 of the other make two
  // pages. The empty cover string is accepted, as the null cover was above.
  ASSERT_TRUE(merge("mergeFilesByPageNoList", mdst, list({pair(js(mb), integer(1)), pair(js(ma), integer(3))}),
                    js("")));
  EXPECT_TRUE(verify_file_useful(mdst, true));
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(mdst, index), 0);
  EXPECT_EQ(index.get_all_page_nums().size(), 2u);
  jobject p = callStaticObject(env_, "getMergeFilesByPageNoListProgress", kProgress);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(intField(env_, p, "arg2"), 0);
}

TEST_F(CompareNativesTest, RefusedMergeRequestsMakeNothing) {
  buildPair();
  const std::string dst = dir_.file("m.note");
  jobject good = pair(js(a_), js("P1"));
  struct Case {
    const char* label;
    const char* native;
    jobject picks;
  };
  // The limit is 9999 entries and is inclusive. 10000 is refused for its size, while a list of
  // 9999 passes that check and is then refused for the bad entry at index 2.
  std::vector<jobject> many(10000, good);
  std::vector<jobject> nines(9999, good);
  nines[2] = pair(js(a_), nullptr);
  // A LinkedList is a java.util.List, so the call itself is valid and reaches the native.
  jobject linked = env_->NewObject(env_->FindClass("java/util/LinkedList"),
                                   env_->GetMethodID(env_->FindClass("java/util/LinkedList"), "<init>", "()V"));
  const std::vector<Case> cases = {
      {"null list", "mergeFilesByPageIdList", nullptr},
      {"empty list", "mergeFilesByPageIdList", list({})},
      {"10000 elements", "mergeFilesByPageIdList", list(many)},
      {"null second at index 2 of 9999", "mergeFilesByPageIdList", list(nines)},
      {"null element", "mergeFilesByPageIdList", list({good, nullptr})},
      {"null path", "mergeFilesByPageIdList", list({pair(nullptr, js("P1"))})},
      {"integer page id", "mergeFilesByPageIdList", list({pair(js(a_), integer(1))})},
      {"not a pair", "mergeFilesByPageIdList", list({js("x")})},
      {"not an ArrayList", "mergeFilesByPageIdList", linked},
      {"string page number", "mergeFilesByPageNoList", list({pair(js(a_), js("1"))})},
      {"unknown page id", "mergeFilesByPageIdList", list({pair(js(a_), js("P9"))})},
      {"missing source", "mergeFilesByPageIdList", list({pair(js(dir_.file("none.note")), js("P1"))})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh capture for each case starts the counts at zero, so a line logged by an earlier case
    // cannot satisfy a later one.
    testsupport::FileLogCapture log;
    EXPECT_FALSE(merge(c.native, dst, c.picks));
    // Beyond showing that nothing was made, this matters to the next case, because an existing
    // destination would be a reason of its own for refusal.
    EXPECT_FALSE(exists(dst));
    // The label selects the extra log checks here and below, so renaming a case can silently drop
    // them.
    if (std::string(c.label) == "10000 elements") {
      EXPECT_EQ(log.count("page_source_list size exceeds 9999, size: 10000"), 1);
    }
    if (std::string(c.label).find("9999") != std::string::npos) {
      EXPECT_EQ(log.count("size exceeds"), 0);
      EXPECT_EQ(log.count("get second field failed at index 2"), 1);
    }
  }
  EXPECT_FALSE(merge("mergeFilesByPageIdList", "", list({good})));
  // A stop request before the merge is cleared by it.
  callStaticVoidNative(env_, "stopMergeFilesByPageIdList", "()V");
  // The same pair and destination now succeed, so neither of them caused the refusals above.
  EXPECT_TRUE(merge("mergeFilesByPageIdList", dst, list({good})));
}

TEST_F(CompareNativesTest, ParsersKeepTheListOrder) {
  std::vector<std::pair<std::string, std::string>> ids;
  ASSERT_TRUE(kelvo_qv_process::parse_page_source_list_jobj(
      env_, list({pair(js("/x"), js("A")), pair(js("/y"), js("B"))}), ids));
  EXPECT_EQ(ids, (std::vector<std::pair<std::string, std::string>>{{"/x", "A"}, {"/y", "B"}}));
  std::vector<std::pair<std::string, int>> numbers;
  ASSERT_TRUE(kelvo_qv_process::parse_page_source_list_with_pagenum_jobj(
      env_, list({pair(js("/x"), integer(7)), pair(js("/y"), integer(-2))}), numbers));
  // The parser hands on -2 unchanged. It checks the types of the pair's members, not whether the
  // page can exist.
  EXPECT_EQ(numbers, (std::vector<std::pair<std::string, int>>{{"/x", 7}, {"/y", -2}}));
  // numbers still holds two entries from the call above. With a stop request set, the parser
  // returns false and empties the vector, so no old picks remain in it.
  request_cancel_merge_files_by_page_no_list();
  EXPECT_FALSE(kelvo_qv_process::parse_page_source_list_with_pagenum_jobj(env_, list({pair(js("/x"), integer(7))}),
                                                                          numbers));
  EXPECT_TRUE(numbers.empty());
  // The item lists clamp their range.
  std::vector<PageIdCompareItem> three(3);
  // From index 1 of three items, asking for more than there are yields items 1 and 2. Starting at
  // 5, past the end, yields an empty list and not null.
  EXPECT_EQ(size(kelvo_qv_process::create_page_id_compare_item_list_jobj(env_, three, 1, 10)), 2);
  EXPECT_EQ(size(kelvo_qv_process::create_page_id_compare_item_list_jobj(env_, three, 5, 1)), 0);
}

TEST_F(CompareNativesTest, MergeProgressWithABrokenCacheIsNull) {
  // The id is a process-wide cache entry and has to be put back. The checks in between are EXPECT,
  // not ASSERT, so a failure cannot skip the restoring line.
  const jmethodID saved = g_jni_operationprogress_method_init;
  g_jni_operationprogress_method_init = nullptr;
  EXPECT_EQ(callStaticObject(env_, "getMergeFilesByPageIdListProgress", kProgress), nullptr);
  EXPECT_EQ(callStaticObject(env_, "getMergeFilesByPageNoListProgress", kProgress), nullptr);
  g_jni_operationprogress_method_init = saved;
  EXPECT_NE(callStaticObject(env_, "getMergeFilesByPageIdListProgress", kProgress), nullptr);
}

TEST_F(CompareNativesTest, CoversAndDamagedFiles) {
  buildPair();
  const char* sig = "(Ljava/lang/String;Ljava/lang/String;)Z";
  // The native is held to the answer of the C++ call on the same files, whichever answer that is.
  EXPECT_EQ(callStaticBoolean(env_, "compareFileCover", sig, js(a_), js(b_)) == JNI_TRUE,
            PennibrixApi().compare_file_cover(a_, b_));
  EXPECT_FALSE(callStaticBoolean(env_, "compareFileCover", sig, js(""), js(b_)));
  EXPECT_FALSE(callStaticBoolean(env_, "compareFileCover", sig, js(a_), nullptr));
  // A file cut inside its last index gets a new index of the pages found.
  const std::string bytes = testsupport::readFile(a_);
  notetest::writeBytes(a_, bytes.substr(0, bytes.size() - 30));
  // If the shortened file still passed, the repair below would prove nothing, so the test stops
  // here.
  ASSERT_FALSE(verify_file_useful(a_, true));
  ASSERT_TRUE(callStaticBoolean(env_, "extractValidPagesFromCorruptFile", "(Ljava/lang/String;)Z", js(a_)));
  EXPECT_TRUE(verify_file_useful(a_, false));
  // The cut reached only the index, so all three pages are found again.
  EXPECT_EQ(notetest::pageIds(a_).size(), 3u);
  EXPECT_FALSE(callStaticBoolean(env_, "extractValidPagesFromCorruptFile", "(Ljava/lang/String;)Z",
                                 js(dir_.file("missing.note"))));
}

}  // namespace
