// The cross-file page natives from the JVM: copy, cut and paste through the
// page clipboard with the page identities each step gives, the clipboard's
// state answers, direct copies and moves of page lists, and the refusals
// (bad page numbers, a destination that is the clipboard or the source, and
// clipboard files that are damaged, too large or links); and the locks the
// direct copies and the file sync hold on their destination and source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "qv_basic/qv_fileio.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "support/lock_waits.h"
#include "support/page_natives_fixture.h"

namespace {

constexpr const char* kOperate = "(Ljava/lang/String;II)Z";
constexpr const char* kPaste = "(Ljava/lang/String;I)Z";
constexpr const char* kState = "()I";
constexpr const char* kCross = "(Ljava/lang/String;Ljava/util/ArrayList;Ljava/lang/String;II)Z";
constexpr const char* kBitmapCross = "(Ljava/lang/String;Ljava/util/ArrayList;Ljava/lang/String;)Z";

class CrossNativesTest : public jvmtest::PageNativesTest {
 protected:
  bool operate(const std::string& src, int page, int type) {
    return jvmtest::callBoolean(env_, context_, "operateSpecifyPage", kOperate, js(src), page, type) == JNI_TRUE;
  }
  bool paste(const std::string& dst, int page) {
    return jvmtest::callStaticBoolean(env_, "pasteSpecifyPage", kPaste, js(dst), page) == JNI_TRUE;
  }
  int state() { return jvmtest::callStaticInt(env_, "checkIfOperateSpecifyPageFileExists", kState); }
  // The clipboard files that exist, in a fixed order.
  std::vector<std::string> clipFiles() {
    std::vector<std::string> out;
    for (const char* name : {qvjni::kCopyUnused, qvjni::kCopyUsed, qvjni::kCutUnused, qvjni::kCutUsed,
                             qvjni::kTempSpecify}) {
      if (exists(clip(name))) out.push_back(name);
    }
    return out;
  }
};

TEST_F(CrossNativesTest, CopiedPagePastedTwiceGetsNewIdentities) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string src = makeNote("src.note", 4);
  const std::string dst = makeNote("dst.note", 2);
  const std::vector<std::string> srcIds = pageIds(src);
  const std::vector<std::string> dstIds = pageIds(dst);
  EXPECT_EQ(state(), 0);

  ASSERT_TRUE(operate(src, 3, 0));
  EXPECT_EQ(clipFiles(), std::vector<std::string>{qvjni::kCopyUnused});
  EXPECT_EQ(pageId(clip(qvjni::kCopyUnused), 1), srcIds[2]) << "the clipboard keeps the page's identity";
  EXPECT_EQ(pages(clip(qvjni::kCopyUnused)), 1);
  EXPECT_EQ(state(), 2);

  ASSERT_TRUE(paste(dst, 2));
  EXPECT_EQ(clipFiles(), std::vector<std::string>{qvjni::kCopyUsed});
  EXPECT_EQ(state(), 4);
  ASSERT_TRUE(paste(dst, 1));
  EXPECT_EQ(clipFiles(), std::vector<std::string>{qvjni::kCopyUsed});

  const std::vector<std::string> after = pageIds(dst);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[1], dstIds[0]);
  EXPECT_EQ(after[3], dstIds[1]);
  for (int i : {0, 2}) {
    EXPECT_NE(after[i], srcIds[2]) << i;
    EXPECT_FALSE(after[i].empty()) << i;
  }
  EXPECT_NE(after[0], after[2]);
  EXPECT_EQ(pageIds(src), srcIds) << "a copy leaves the source";
}

TEST_F(CrossNativesTest, CutPageKeepsItsIdentityOnTheFirstPasteOnly) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string src = makeNote("src.note", 5);
  const std::string dst = makeNote("dst.note", 1);
  const std::vector<std::string> srcIds = pageIds(src);

  ASSERT_TRUE(operate(src, 2, 1));
  EXPECT_EQ(pages(src), 4);
  EXPECT_EQ(pageIds(src), (std::vector<std::string>{srcIds[0], srcIds[2], srcIds[3], srcIds[4]}));
  EXPECT_EQ(state(), 1);

  ASSERT_TRUE(paste(dst, 1));
  EXPECT_EQ(pageId(dst, 1), srcIds[1]) << "a cut page moves with its identity";
  EXPECT_EQ(clipFiles(), std::vector<std::string>{qvjni::kCutUsed});
  EXPECT_EQ(state(), 3);
  ASSERT_TRUE(paste(dst, 3));
  EXPECT_NE(pageId(dst, 3), srcIds[1]);
  EXPECT_EQ(pages(dst), 3);
}

// Which file a sequence of clipboard steps leaves, and what the state native
// answers for it.
TEST_F(CrossNativesTest, ClipboardStatesFollowTheirTable) {
  jvmtest::LocalFrame frame(env_, 256);
  struct Case {
    const char* label;
    std::vector<int> steps;  // 0 copy, 1 cut, 2 paste
    const char* file;        // null: empty
    int answer;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, nullptr, 0},
      {"copy", {0}, qvjni::kCopyUnused, 2},
      {"cut", {1}, qvjni::kCutUnused, 1},
      {"copy, paste", {0, 2}, qvjni::kCopyUsed, 4},
      {"cut, paste", {1, 2}, qvjni::kCutUsed, 3},
      {"copy, paste, paste", {0, 2, 2}, qvjni::kCopyUsed, 4},
      {"copy, cut", {0, 1}, qvjni::kCutUnused, 1},
      {"cut, paste, copy", {1, 2, 0}, qvjni::kCopyUnused, 2},
      {"copy, paste, cut, paste", {0, 2, 1, 2}, qvjni::kCutUsed, 3},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(system(("rm -rf '" + clip_ + "'").c_str()), 0);
    const std::string src = makeNote("s" + std::to_string(n) + ".note", 4);
    const std::string dst = makeNote("d" + std::to_string(n++) + ".note", 1);
    for (int s : c.steps) {
      if (s == 2) {
        EXPECT_TRUE(paste(dst, 1));
      } else {
        EXPECT_TRUE(operate(src, 1, s));
      }
    }
    EXPECT_EQ(clipFiles(), c.file == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.file});
    EXPECT_EQ(state(), c.answer);
  }
}

TEST_F(CrossNativesTest, RefusedStepsLeaveTheClipboardAndFilesAlone) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string src = makeNote("src.note", 3);
  const std::string dst = makeNote("dst.note", 1);
  testsupport::FileLogCapture log;
  // Empty clipboard: no paste.
  EXPECT_FALSE(paste(dst, 1));
  EXPECT_TRUE(log.contains("operate file not exist. not support paste"));
  ASSERT_TRUE(operate(src, 1, 0));
  const std::string srcBytes = testsupport::readFile(src);
  const std::string dstBytes = testsupport::readFile(dst);
  const std::string clipBytes = testsupport::readFile(clip(qvjni::kCopyUnused));

  for (int page : {0, -1}) EXPECT_FALSE(operate(src, page, 0)) << page;
  EXPECT_TRUE(log.contains("page_num error"));
  EXPECT_FALSE(operate(src, 9, 1)) << "a page past the end";
  EXPECT_FALSE(operate(dir_.file("missing.note"), 1, 0));
  for (int page : {0, -3}) EXPECT_FALSE(paste(dst, page)) << page;
  EXPECT_TRUE(log.contains("dst_page_num error"));
  EXPECT_FALSE(paste(dir_.file("missing.note"), 1));
  EXPECT_TRUE(log.contains("dst_path not exist"));
  // The clipboard file that would be taken, named directly and through a
  // doubled slash.
  EXPECT_FALSE(paste(clip(qvjni::kCopyUnused), 1));
  EXPECT_TRUE(log.contains("wrong dst_path, same with COPY_SPECIFY_PAGE_UNUSED"));
  EXPECT_FALSE(paste(clip_ + "/" + qvjni::kCopyUnused, 1));
  // The temporary file as a source.
  std::ofstream(clip(qvjni::kTempSpecify)) << "x";
  EXPECT_FALSE(operate(clip(qvjni::kTempSpecify), 1, 0));
  EXPECT_TRUE(log.contains("src_file_path is the same with tmp_file_path"));

  EXPECT_EQ(testsupport::readFile(src), srcBytes);
  EXPECT_EQ(testsupport::readFile(dst), dstBytes);
  EXPECT_EQ(testsupport::readFile(clip(qvjni::kCopyUnused)), clipBytes);
  EXPECT_EQ(state(), 2);
}

// Clipboard files are in shared storage: a file of random bytes, a file past
// the size bound and a link to another note are not pasted.
TEST_F(CrossNativesTest, HostileClipboardFilesAreNotPasted) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string dst = makeNote("dst.note", 1);
  const std::string other = makeNote("other.note", 2);
  ASSERT_EQ(mkdir(clip_.c_str(), 0755), 0);
  const std::string dstBytes = testsupport::readFile(dst);
  const std::string file = clip(qvjni::kCopyUnused);
  struct Case {
    const char* label;
    const char* why;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"random bytes", "specify file damaged", [&] { randomFile(std::string("clip/") + qvjni::kCopyUnused, 8192); }},
      {"a note cut short", "specify file damaged",
       [&] {
         const std::string bytes = testsupport::readFile(other);
         std::ofstream(file, std::ios::binary) << bytes.substr(0, bytes.size() - 7);
       }},
      {"a sparse file past the bound", "specify file too large",
       [&] {
         const std::string bytes = testsupport::readFile(other);
         std::ofstream(file, std::ios::binary) << bytes;
         ASSERT_EQ(truncate(file.c_str(), qvjni::kSpecifyFileLimit + 1), 0);
       }},
      {"a link to another note", "specify file is not a regular file", [&] { ASSERT_EQ(symlink(other.c_str(), file.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    unlink(file.c_str());
    c.make();
    testsupport::FileLogCapture log;
    EXPECT_FALSE(paste(dst, 1));
    EXPECT_EQ(log.count(c.why), 1);
    EXPECT_EQ(testsupport::readFile(dst), dstBytes);
    EXPECT_TRUE(exists(file)) << "the clipboard file stays as it was";
    EXPECT_EQ(text(jvmtest::callStaticObject(env_, "fetchSpecifyFileLayerinfo", "()Ljava/lang/String;")), "none");
    EXPECT_EQ(log.count(c.why), 2);
  }
}

TEST_F(CrossNativesTest, PageListsCopiedAndMovedBetweenFiles) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string src = makeNote("src.note", 4);
  const std::string dst = makeNote("dst.note", 1);
  const std::vector<std::string> srcIds = pageIds(src);
  const std::string dstId = pageId(dst, 1);

  // Copy pages 2 and 4 before page 1: new identities, the source unchanged.
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "operateNotePagesCrossFile", kCross, js(src), intList({2, 4}),
                                   js(dst), 1, 0));
  std::vector<std::string> ids = pageIds(dst);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[2], dstId);
  EXPECT_NE(ids[0], srcIds[1]);
  EXPECT_NE(ids[1], srcIds[3]);
  EXPECT_EQ(pageIds(src), srcIds);

  // Move pages 1 and 3 to the end of a new file: identities kept, the
  // source loses them.
  const std::string moved = dir_.file("moved.note");
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "operateNotePagesCrossFile", kCross, js(src), intList({1, 3}),
                                   js(moved), 1, 1));
  EXPECT_EQ(pageIds(moved), (std::vector<std::string>{srcIds[0], srcIds[2]}));
  EXPECT_EQ(pageIds(src), (std::vector<std::string>{srcIds[1], srcIds[3]}));

  // Refusals: the same file (also written another way), empty paths, null
  // lists and lists with a null element.
  const std::string before = testsupport::readFile(src);
  testsupport::FileLogCapture log;
  for (const std::string& same : {src, dir_.path() + "//src.note"}) {
    EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "operateNotePagesCrossFile", kCross, js(src), intList({1}),
                                      js(same), 1, 1));
  }
  EXPECT_EQ(log.count("src_file_path is the same with dst_file_path"), 2);
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "operateNotePagesCrossFile", kCross, js(src), intList({1}),
                                    js(""), 1, 0));
  EXPECT_TRUE(log.contains("dst_file_path is empty"));
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "operateNotePagesCrossFile", kCross, js(src), nullptr, js(dst),
                                    1, 0));
  jobject withNull = intList({1});
  listAdd(withNull, nullptr);
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "operateNotePagesCrossFile", kCross, js(src), withNull, js(dst),
                                    1, 1));
  EXPECT_EQ(testsupport::readFile(src), before);
}

TEST_F(CrossNativesTest, BitmapCopyBuildsANewFile) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string src = makeNote("src.note", 3);
  const std::string srcBytes = testsupport::readFile(src);
  const std::string dst = dir_.file("copy.note");
  std::ofstream(dst) << "old contents";
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "copyNotePagesBitmapCrossFile", kBitmapCross, js(src),
                                         intList({3, 1}), js(dst)));
  EXPECT_EQ(pages(dst), 2);
  EXPECT_TRUE(verify_file_useful(dst, true));

  // Not a ".note" path: false, after the file there was removed.
  const std::string other = dir_.file("copy.txt");
  std::ofstream(other) << "old";
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "copyNotePagesBitmapCrossFile", kBitmapCross, js(src), intList({1}),
                                          js(other)));
  EXPECT_FALSE(exists(other));
  // The source itself as the destination is refused before anything goes.
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "copyNotePagesBitmapCrossFile", kBitmapCross, js(src), intList({1}),
                                          js(src)));
  EXPECT_EQ(testsupport::readFile(src), srcBytes);
}

// ---- Locks of the writers of two notes -------------------------------------------

constexpr const char* kTwoPaths = "(Ljava/lang/String;Ljava/lang/String;)Z";
constexpr auto kDeadline = std::chrono::seconds(30);

// A native that writes `dst` from `src`, called on a second Java thread.
struct TwoNoteWriter {
  const char* name;
  std::function<bool(JNIEnv*, jobject context, jobject pages, const std::string& src, const std::string& dst)> call;
  // The destination as the native finds it: an older copy of the source for
  // the sync, another note for the others.
  bool copyOfSource;
};
void PrintTo(const TwoNoteWriter& writer, std::ostream* out) { *out << writer.name; }

class TwoNoteLockTest : public CrossNativesTest, public ::testing::WithParamInterface<TwoNoteWriter> {
 protected:
  void SetUp() override {
    CrossNativesTest::SetUp();
    ASSERT_EQ(env_->GetJavaVM(&vm_), JNI_OK);
    // Global, for the second thread; the main thread's local references are
    // dropped, as they would pile up over the tests.
    jobject local = context_;
    context_ = env_->NewGlobalRef(local);
    env_->DeleteLocalRef(local);
    local = intList({1});
    pages_ = env_->NewGlobalRef(local);
    env_->DeleteLocalRef(local);
    src_ = makeNote("src.note", 2);
    if (GetParam().copyOfSource) {
      const std::string whole = testsupport::readFile(src_);
      ASSERT_TRUE(qv_write_file(dir_.file("dst.note"), whole.data(), whole.size(), false));
      dst_ = dir_.file("dst.note");
      ASSERT_EQ(QvfileAdd().create_note_page(nullptr, src_, 3, 0, 1000, false), 0);
    } else {
      dst_ = makeNote("dst.note", 1);
    }
  }
  void TearDown() override {
    if (runner_.joinable()) runner_.join();
    env_->DeleteGlobalRef(pages_);
    jobject context = context_;
    context_ = nullptr;
    jvmtest::callVoid(env_, context, "freeCommon", "()V");
    env_->DeleteGlobalRef(context);
    CrossNativesTest::TearDown();
  }
  // The writer started on its own Java thread; the future gives its answer.
  std::future<bool> start() {
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> done = answer->get_future();
    runner_ = std::thread([this, answer] {
      JNIEnv* env = nullptr;
      if (vm_->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
        answer->set_value(false);
        return;
      }
      const bool ok = GetParam().call(env, context_, pages_, src_, dst_);
      if (env->ExceptionCheck()) env->ExceptionClear();
      vm_->DetachCurrentThread();
      answer->set_value(ok);
    });
    return done;
  }

  JavaVM* vm_ = nullptr;
  jobject pages_ = nullptr;
  std::string src_;
  std::string dst_;
  std::thread runner_;
};

// A holder of the destination keeps the writer out: it waits without
// touching the destination and writes it once the holder has gone.
TEST_P(TwoNoteLockTest, WaitsForAHolderOfTheDestination) {
  const std::string before = testsupport::readFile(dst_);
  FileLock holder(dst_);
  ASSERT_TRUE(holder.lock());
  std::future<bool> done = start();
  EXPECT_TRUE(jvmtest::waitsForLock(dst_, done, kDeadline)) << "it did not wait for the holder";
  EXPECT_TRUE(testsupport::readFile(dst_) == before) << "the destination changed under its holder";
  holder.unlock();
  ASSERT_EQ(done.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(done.get());
  EXPECT_FALSE(testsupport::readFile(dst_) == before);
}

// Readers of the source do not keep it out: it only reads the source.
TEST_P(TwoNoteLockTest, DoesNotWaitForAReaderOfTheSource) {
  const std::string source = testsupport::readFile(src_);
  FileLock reader(src_, FileLock::Mode::kShared);
  ASSERT_TRUE(reader.lock());
  std::future<bool> done = start();
  ASSERT_EQ(done.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(done.get());
  reader.unlock();
  EXPECT_TRUE(testsupport::readFile(src_) == source);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, TwoNoteLockTest,
    ::testing::Values(
        TwoNoteWriter{"copyNotePagesBitmapCrossFile",
                      [](JNIEnv* env, jobject, jobject pages, const std::string& src, const std::string& dst) {
                        return jvmtest::callStaticBoolean(env, "copyNotePagesBitmapCrossFile", kBitmapCross,
                                                          jvmtest::jstr(env, src.c_str()), pages,
                                                          jvmtest::jstr(env, dst.c_str())) == JNI_TRUE;
                      },
                      false},
        TwoNoteWriter{"operateNotePagesCrossFile",
                      [](JNIEnv* env, jobject context, jobject pages, const std::string& src, const std::string& dst) {
                        return jvmtest::callBoolean(env, context, "operateNotePagesCrossFile", kCross,
                                                    jvmtest::jstr(env, src.c_str()), pages,
                                                    jvmtest::jstr(env, dst.c_str()), 1, 0) == JNI_TRUE;
                      },
                      false},
        TwoNoteWriter{"syncFile",
                      [](JNIEnv* env, jobject, jobject, const std::string& src, const std::string& dst) {
                        return jvmtest::callStaticBoolean(env, "syncFile", kTwoPaths, jvmtest::jstr(env, src.c_str()),
                                                          jvmtest::jstr(env, dst.c_str())) == JNI_TRUE;
                      },
                      true}),
    [](const ::testing::TestParamInfo<TwoNoteWriter>& info) { return std::string(info.param.name); });

}  // namespace
