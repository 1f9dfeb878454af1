// The page and layer natives of notes from the JVM: inserting, removing,
// moving and duplicating pages read back through their identities, layer
// descriptions written and read, the last operated page and the dirty count,
// empty-page tests, layer removal and merging on the note context, the stop
// of a multi-page insertion, and the quick-access renumbering table.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "draw_line/cimage.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "support/imaging_fixture.h"
#include "support/page_natives_fixture.h"
#include "support/pen_stroke.h"

namespace {

// JNI method descriptors: a method is found by its name together with this text, so one must
// change in step with the Java declaration or the lookup fails. Methods of the same shape share
// one, as movePage and copyNotePage share kMove.
constexpr const char* kCreatePage = "(Ljava/lang/String;III)Z";
constexpr const char* kPathPage = "(Ljava/lang/String;I)Z";
constexpr const char* kPathPageLayer = "(Ljava/lang/String;ILjava/lang/String;)Z";
constexpr const char* kPathInt = "(Ljava/lang/String;)I";
constexpr const char* kMove = "(Ljava/lang/String;II)Z";
constexpr const char* kQuick = "(IILjava/util/ArrayList;)Ljava/util/ArrayList;";
constexpr const char* kLayerinfo = "(Ljava/lang/String;I)Ljava/lang/String;";
constexpr const char* kSetLayerinfo = "(Ljava/lang/String;ILjava/lang/String;)Z";
constexpr const char* kSetLayerinfoSeq = "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;)Z";
constexpr const char* kMulti = "(Ljava/lang/String;IIII)I";
// After path and page come the source layer, the target layer, the description to store and the
// layer order to store. Four of them are plain strings in a row, so a swapped pair would still
// match the descriptor.
constexpr const char* kMerge =
    "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I";

// Pairs the Java calls with native access to the same note context, so a test can plant strokes
// and counters, call through the JVM and then look at what the call did to them.
class PageNativesJvmTest : public jvmtest::PageNativesTest {
 protected:
  // Reads the native pointer held by the Java context and returns the object itself, not a copy.
  // Writes through this reference are what the natives called on context_ see.
  QvCommon& common() { return *reinterpret_cast<QvCommon*>(jvmtest::notePointer(env_, context_)); }
  // A null result becomes the one-element list "<null>", so a table row can expect null in the
  // same form as a list of numbers.
  std::vector<std::string> quick(int src, int dst, const std::vector<const char*>& texts) {
    jobject out = jvmtest::callStaticObject(env_, "moveQuickAccess", kQuick, src, dst, stringList(texts));
    if (out == nullptr) return {"<null>"};
    return strings(out);
  }
  std::string layerinfo(const std::string& path, int page) {
    return text(jvmtest::callStaticObject(env_, "fetchPageLayerinfo", kLayerinfo, js(path), page));
  }
  // Reads the order straight from the page record, not through a Java native, and asks for the
  // layerseq field alone. Use the returned record for that field only.
  std::string storedSeq(const std::string& path, int page) {
    return pageRecord(path, page, [](PagefeatureReadFlag& f) { f.layerseq = true; }).LAYERSEQ;
  }
};

// Each row: the move, the list as Java gives it and the list it gets back.
TEST_F(PageNativesJvmTest, QuickAccessListsFollowAPageMove) {
  jvmtest::LocalFrame frame(env_, 512);
  struct Case {
    int src, dst;
    std::vector<const char*> in;
    std::vector<std::string> out;
  };
  // Numbers between the two positions shift by one and the order of the list stays. For 3 to 1,
  // page 3 becomes 1, 1 becomes 2, 2 becomes 3 and 5 is untouched, so 1,2,3,5 turns into 2,3,1,5.
  // Texts are parsed and written back as plain numbers: "007" returns as "7", and "+2" in the move
  // 1 to 2 returns as "1", while "x", a lone space and 99999999999 are dropped. A list without
  // entries gives null.
  const std::vector<Case> cases = {
      {3, 1, {"1", "2", "3", "5"}, {"2", "3", "1", "5"}},
      {1, 3, {"1", "2", "3", "5"}, {"3", "1", "2", "5"}},
      {2, 2, {"007", " 4"}, {"7", "4"}},
      {4, 2, {"1", "2", "3", "4", "5"}, {"1", "3", "4", "2", "5"}},
      {2, 4, {"1", "2", "3", "4", "5"}, {"1", "4", "2", "3", "5"}},
      {5, 1, {"12a", "5", "", "-2"}, {"1", "0", "-2"}},
      {1, 2, {"x", " ", "99999999999", "+2"}, {"1"}},
      {3, 1, {}, {"<null>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.src) + " -> " + std::to_string(c.dst));
    EXPECT_EQ(quick(c.src, c.dst, c.in), c.out);
  }
  EXPECT_EQ(jvmtest::callStaticObject(env_, "moveQuickAccess", kQuick, 1, 2, nullptr), nullptr);
  // One null element voids the whole answer; the valid "1" beside it is not returned.
  EXPECT_EQ(quick(1, 2, {"1", nullptr}), std::vector<std::string>{"<null>"});
}

TEST_F(PageNativesJvmTest, PagesInsertedRemovedMovedAndCopied) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("p.note", 3);
  std::vector<std::string> ids = pageIds(path);
  EXPECT_EQ(jvmtest::callStaticInt(env_, "fetchTotalPageNumOfNote", kPathInt, js(path)), 3);

  // Insertion with and without clearing the open page.
  common().PAGETRAILS = {testsupport::penStroke({{1, 1}, {9, 9}}, 1404, 1872)};
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "createNotePageWithoutClearCache", kCreatePage, js(path), 2, 1,
                                   1000));
  EXPECT_EQ(common().PAGETRAILS.size(), 1u);
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "createPageForNote", kCreatePage, js(path), 5, 1, 1090));
  EXPECT_TRUE(common().PAGETRAILS.empty());
  EXPECT_EQ(pages(path), 5);
  // With the old pages A, B, C, inserting at 2 gives A, new, B, C, and inserting at 5 appends one
  // more. The old identities therefore sit at indexes 0, 2 and 3.
  std::vector<std::string> now = pageIds(path);
  EXPECT_EQ(now[0], ids[0]);
  EXPECT_EQ(now[2], ids[1]);
  EXPECT_EQ(now[3], ids[2]);
  ids = now;

  // Move 1 to 4, copy 2 to the end, remove 3, remove pages 1 and 2.
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "movePage", kMove, js(path), 1, 4));
  // Position 4 is counted in the finished order: the first page ends up fourth and pages 2 to 4
  // each move one place forward, while the fifth stays.
  EXPECT_EQ(pageIds(path), (std::vector<std::string>{ids[1], ids[2], ids[3], ids[0], ids[4]}));
  ids = pageIds(path);
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "copyNotePage", kMove, js(path), 2, 6));
  EXPECT_EQ(pages(path), 6);
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "removePage", kPathPage, js(path), 3));
  // From N, B, C, A, M the copy gives N, B, C, A, M, B2, and removing 3 takes out C. The list {1,
  // 2} refers to the numbering before the call, so N and B go and A, M, B2 remain. Renumbering
  // between the two removals would have taken A instead of B.
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "removePages", "(Ljava/lang/String;Ljava/util/ArrayList;)Z",
                                   js(path), intList({1, 2})));
  now = pageIds(path);
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[0], ids[3]);
  EXPECT_EQ(now[1], ids[4]);

  // Refusals change nothing.
  const std::string before = testsupport::readFile(path);
  // Page 1 is a valid entry, yet the null after it must refuse the whole call before page 1 is
  // removed; the byte comparison further down would show a partial removal.
  jobject withNull = intList({1});
  listAdd(withNull, nullptr);
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "removePages", "(Ljava/lang/String;Ljava/util/ArrayList;)Z",
                                    js(path), withNull));
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "removePages", "(Ljava/lang/String;Ljava/util/ArrayList;)Z",
                                    js(path), nullptr));
  for (int page : {0, -1}) {
    EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "removePage", kPathPage, js(path), page)) << page;
    EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "movePage", kMove, js(path), page, 1)) << page;
    EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "copyNotePage", kMove, js(path), page, 1)) << page;
  }
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "createPageForNote", kCreatePage, js(path), 10000, 1, 1000));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "movePage", kMove, js(""), 1, 2));
  EXPECT_EQ(testsupport::readFile(path), before);
  EXPECT_EQ(jvmtest::callStaticInt(env_, "fetchTotalPageNumOfNote", kPathInt, js("")), -1);
  // A file that does not exist answers -1, which keeps it distinct from a page count.
  EXPECT_EQ(jvmtest::callStaticInt(env_, "fetchTotalPageNumOfNote", kPathInt, js(dir_.file("none.note"))), -1);
}

TEST_F(PageNativesJvmTest, FinalOperatedPageAndDirtyCount) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeNote("p.note", 4);
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "setFinalOperPage", kPathPage, js(path), 3));
  EXPECT_EQ(jvmtest::callStaticInt(env_, "fetchFinalOperatePage", kPathInt, js(path)), 3);
  const std::string bytes = testsupport::readFile(path);
  // Storing the value already held succeeds without touching the file, so true means the page is
  // stored, not that something was written.
  EXPECT_TRUE(jvmtest::callStaticBoolean(env_, "setFinalOperPage", kPathPage, js(path), 3)) << "already stored";
  EXPECT_EQ(testsupport::readFile(path), bytes);
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "setFinalOperPage", kPathPage, js(path), 0));
  EXPECT_EQ(jvmtest::callStaticInt(env_, "fetchFinalOperatePage", kPathInt, js("")), 1);

  // The dirty count: with dirty tracking on, a change stores the count.
  common().DIRTY_DATA.count = 41;
  jvmtest::callVoid(env_, context_, "resetFileDirtyPages", "(Ljava/lang/String;)V", js(path));
  const int stored = jvmtest::callStaticInt(env_, "fetchFileDirtyPages", kPathInt, js(path));
  EXPECT_EQ(common().DIRTY_DATA.count, static_cast<uint32_t>(stored));
  // For a file that does not exist the call still runs through, and the count in the context ends
  // at 0.
  jvmtest::callVoid(env_, context_, "resetFileDirtyPages", "(Ljava/lang/String;)V", js(dir_.file("none.note")));
  EXPECT_EQ(common().DIRTY_DATA.count, 0u);
  common().DIRTY_DATA.count = 5;
  jvmtest::callVoid(env_, context_, "resetFileDirtyPages", "(Ljava/lang/String;)V", js(""));
  EXPECT_EQ(common().DIRTY_DATA.count, 5u) << "an empty path changes nothing";
  EXPECT_EQ(jvmtest::callStaticInt(env_, "fetchFileDirtyPages", kPathInt, js("")), 0);
}

TEST_F(PageNativesJvmTest, LayerDescriptionsWrittenAndRead) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeNote("p.note", 2);
  EXPECT_EQ(layerinfo(path, 0), "none");
  EXPECT_EQ(text(jvmtest::callStaticObject(env_, "fetchPageLayerinfo", kLayerinfo, js(""), 1)), "<null>");
  const std::string info = "[{\"name\":\"MAINLAYER\",\"tag\":\"a#b\"}]";
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "setPageLayerinfo", kSetLayerinfo, js(path), 2, js(info)));
  // The separator changes on the way in and out: ':' is stored as '#', and reading turns '#' back
  // into ':'. A '#' that was in the text from the start cannot be told apart, so "a#b" comes back
  // as "a:b". Texts holding '#' do not survive the round trip.
  EXPECT_EQ(layerinfo(path, 2), "[{\"name\":\"MAINLAYER\",\"tag\":\"a:b\"}]");
  EXPECT_EQ(QvfileLoad().get_page_layerinfo(path, 2), "[{\"name\"#\"MAINLAYER\",\"tag\"#\"a#b\"}]");

  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "setPageLayerinfoandseq", kSetLayerinfoSeq, js(path), 1, js(""),
                                         js("")));
  EXPECT_EQ(layerinfo(path, 1), "none");
  EXPECT_EQ(storedSeq(path, 1), "nolayer");
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "setPageLayerinfoandseq", kSetLayerinfoSeq, js(path), 1,
                                         js("[{\"n\":1}]"), js("MAINLAYER,LAYER1")));
  const std::string bytes = testsupport::readFile(path);
  EXPECT_TRUE(jvmtest::callStaticBoolean(env_, "setPageLayerinfoandseq", kSetLayerinfoSeq, js(path), 1,
                                         js("[{\"n\":1}]"), js("MAINLAYER,LAYER1")));
  EXPECT_EQ(testsupport::readFile(path), bytes) << "the same texts append nothing";
  EXPECT_EQ(storedSeq(path, 1), "MAINLAYER,LAYER1");
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "setPageLayerinfoandseq", kSetLayerinfoSeq, js(""), 1, js("x"),
                                          js("y")));
  // The note has two pages, so a description for page 7 is refused and no page is created for it.
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "setPageLayerinfo", kSetLayerinfo, js(path), 7, js(info)));

  // The clipboard's page: "none" without a clipboard, its description after a copy.
  EXPECT_EQ(text(jvmtest::callStaticObject(env_, "fetchSpecifyFileLayerinfo", "()Ljava/lang/String;")), "none");
  // Copies page 2, whose description was written above. The clipboard's answer has to match the
  // note's own, which includes the change from '#' back to ':'.
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "operateSpecifyPage", "(Ljava/lang/String;II)Z", js(path), 2, 0));
  EXPECT_EQ(text(jvmtest::callStaticObject(env_, "fetchSpecifyFileLayerinfo", "()Ljava/lang/String;")),
            layerinfo(path, 2));
}

TEST_F(PageNativesJvmTest, EmptyPagesAndLayers) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string blank = makeNote("blank.note", 1);
  const std::string inked = inkedFile("inked.note", "note", {1000}, {1});
  const char* kLayerEmpty = "(Ljava/lang/String;ILjava/lang/String;Z)Z";
  EXPECT_TRUE(jvmtest::callStaticBoolean(env_, "checkNotePageEmpty", kPathPage, js(blank), 1));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "checkNotePageEmpty", kPathPage, js(inked), 1));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "checkNotePageEmpty", kPathPage, js(""), 1));
  // True here means that no content was found, not that the page exists: this note was made with
  // one page and is asked about page 5.
  EXPECT_TRUE(jvmtest::callStaticBoolean(env_, "checkNotePageEmpty", kPathPage, js(inked), 5)) << "no page module";
  for (jboolean logOn : {JNI_TRUE, JNI_FALSE}) {
    // Captured anew in each pass, so the Begin line logged with the flag on cannot satisfy or
    // spoil the check made with it off. The flag governs that line only; the "para is empty"
    // message appears in both passes.
    testsupport::FileLogCapture log;
    EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "checkNotePageLayerEmpty", kLayerEmpty, js(inked), 1,
                                            js("MAINLAYER"), logOn));
    EXPECT_TRUE(jvmtest::callStaticBoolean(env_, "checkNotePageLayerEmpty", kLayerEmpty, js(inked), 1, js("LAYER2"),
                                           logOn));
    EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "checkNotePageLayerEmpty", kLayerEmpty, js(inked), 1, js(""),
                                            logOn));
    EXPECT_EQ(log.contains("check_layer_trails_empty Begin"), logOn == JNI_TRUE);
    EXPECT_TRUE(log.contains("para is empty"));
  }
}

TEST_F(PageNativesJvmTest, LayersAddedAndRemovedOnFileAndContext) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeNote("p.note", 2);
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "createLayerForNote", kPathPageLayer, js(path), 2, js("LAYER2")));
  TrailContainer onLayer2 = testsupport::penStroke({{1, 1}, {9, 9}}, 1404, 1872);
  // Strokes carry their layer as a number: 2 belongs to "LAYER2" and 0 to "MAINLAYER". One stroke
  // on each shows that a removal touches only its own layer.
  onLayer2.layer = 2;
  TrailContainer onMain = onLayer2;
  onMain.layer = 0;
  common().PAGETRAILS = {onLayer2, onMain};
  common().UNSAVED_STEPS = 0;

  const std::string before = testsupport::readFile(path);
  testsupport::FileLogCapture log;
  // An unknown layer name is refused before anything changes: the file bytes and the unsaved step
  // count both stay as they were.
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "removeLayer", kPathPageLayer, js(path), 2, js("LAYER9")));
  EXPECT_TRUE(log.contains("Layer error"));
  EXPECT_EQ(testsupport::readFile(path), before);
  EXPECT_EQ(common().UNSAVED_STEPS, 0);

  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "removeLayer", kPathPageLayer, js(path), 2, js("LAYER2")));
  // Removing a layer does not erase its strokes from the list. The stroke stays at index 0 and is
  // marked with status -99, so code walking PAGETRAILS has to look at the status.
  EXPECT_EQ(common().PAGETRAILS[0].m_trailStatus, -99);
  EXPECT_EQ(common().PAGETRAILS[1].m_trailStatus, 0);
  EXPECT_EQ(common().UNSAVED_STEPS, 1);
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "createLayerForNote", kPathPageLayer, js(path), 0,
                                    js("LAYER1")));
}

// Marker merges: refused exactly when a marker pixel of the source would
// land on a darker pixel of the destination and both layers hold markers.
TEST_F(PageNativesJvmTest, MarkerMergesFollowTheirTable) {
  jvmtest::LocalFrame frame(env_, 256);
  struct Case {
    const char* label;
    int sourcePixel, targetPixel;
    bool targetHasMarker;
    int answer;
  };
  // Answer 1 is a refusal, 0 a completed merge. The rows sit on either side of the limit: marker
  // value 202 may land on 201 but not on 200, and 158 on 157 but not on 156. The last two rows
  // lift one condition each: a target without marker strokes, and a source pixel that is not a
  // marker value.
  const std::vector<Case> cases = {
      {"light marker on black", 202, 0, true, 1},
      {"light marker on light gray", 202, 201, true, 0},
      {"light marker on 200", 202, 200, true, 1},
      {"dark marker on 156", 158, 156, true, 1},
      {"dark marker on 157", 158, 157, true, 0},
      {"light marker on black, one marker layer", 202, 0, false, 0},
      {"plain ink on black", 0, 0, true, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh note for each row, so a description stored by an earlier merge cannot pass for the
    // result of this one.
    const std::string path = makeNote("m" + std::to_string(n++) + ".note", 1);
    QvCommon& ctx = common();
    TrailContainer source = testsupport::penStroke({{1, 1}, {9, 9}}, 1404, 1872, 5, 201);
    source.layer = 1;
    // Pen values 5 and 11 count as markers, 1 does not. The source always has a marker stroke, so
    // this choice alone decides whether both layers hold one.
    TrailContainer target = testsupport::penStroke({{1, 1}, {9, 9}}, 1404, 1872, c.targetHasMarker ? 11 : 1);
    target.layer = 0;
    ctx.PAGETRAILS = {source, target};
    ctx.UNSAVED_STEPS = 0;
    // Uses the context's own machine type and rotation to reach the layer bitmaps that the merge
    // works on; the pixels planted below must be in those.
    CIMAGE* src = ctx.determine_cimage("LAYER1", MACHINETYPE, ctx.ROTATION_TYPE);
    CIMAGE* dst = ctx.determine_cimage("MAINLAYER", MACHINETYPE, ctx.ROTATION_TYPE);
    ASSERT_TRUE(src != nullptr && dst != nullptr);
    // Both bitmaps are set to 255 throughout, row padding included, so the single pair at offset
    // 5000 decides the answer. A dark pixel left from the previous row could otherwise cause a
    // refusal.
    memset(src->p, 255, static_cast<size_t>(src->widthStep) * src->height);
    memset(dst->p, 255, static_cast<size_t>(dst->widthStep) * dst->height);
    src->p[5000] = static_cast<unsigned char>(c.sourcePixel);
    dst->p[5000] = static_cast<unsigned char>(c.targetPixel);
    const std::string before = testsupport::readFile(path);
    EXPECT_EQ(jvmtest::callInt(env_, context_, "mergeLayers", kMerge, js(path), 1, js("LAYER1"), js("MAINLAYER"),
                               js("[{\"n\":2}]"), js("MAINLAYER")),
              c.answer);
    // A refusal must come before the first change: file, strokes, source pixel and step count are
    // compared with their state before the call.
    if (c.answer == 1) {
      EXPECT_EQ(testsupport::readFile(path), before);
      EXPECT_EQ(ctx.PAGETRAILS.size(), 2u);
      EXPECT_EQ(src->p[5000], c.sourcePixel);
      EXPECT_EQ(ctx.UNSAVED_STEPS, 0);
    } else {
      // A completed merge counts as one unsaved step, while the new description and layer order
      // are already in the file.
      EXPECT_EQ(ctx.UNSAVED_STEPS, 1);
      EXPECT_EQ(layerinfo(path, 1), "[{\"n\":2}]");
      EXPECT_EQ(storedSeq(path, 1), "MAINLAYER");
    }
  }
}

TEST_F(PageNativesJvmTest, MultiPageInsertionAndItsStop) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeNote("p.note", 1);
  // A stop before the start is forgotten.
  jvmtest::callVoid(env_, context_, "stopCreateMutiPagesForNote", "()V");
  ASSERT_EQ(jvmtest::callInt(env_, context_, "createMutiPagesForNote", kMulti, js(path), 2, 3, 1, 1000), 0);
  EXPECT_EQ(pages(path), 4);
  EXPECT_EQ(jvmtest::callInt(env_, context_, "createMutiPagesForNote", kMulti, js(path), 0, 3, 1, 1000), -1);

  // A stop from another thread while a long insertion runs.
  std::atomic<bool> done{false};
  JavaVM* vm = nullptr;
  ASSERT_EQ(env_->GetJavaVM(&vm), JNI_OK);
  // A JNI local reference is valid only in the thread that made it, so the second thread needs a
  // global one. It may be deleted only after the join, as the stopper uses it until then.
  jobject shared = env_->NewGlobalRef(context_);
  std::thread stopper([&] {
    JNIEnv* other = nullptr;
    // A JNIEnv belongs to one thread, hence the attach. If it fails the thread just ends, the
    // insertion runs to completion and the check for answer 1 fails instead of hanging.
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&other), nullptr) != JNI_OK) return;
    jclass cls = other->GetObjectClass(shared);
    jmethodID stop = other->GetMethodID(cls, "stopCreateMutiPagesForNote", "()V");
    // The stop is repeated because starting an insertion clears earlier ones; a single call that
    // came too soon would be lost.
    while (!done) {
      other->CallVoidMethod(shared, stop);
      // With a Java exception pending, further method calls are not allowed, so the loop ends and
      // goes on to the detach.
      if (other->ExceptionCheck()) break;
      std::this_thread::yield();
    }
    other->DeleteLocalRef(cls);
    vm->DetachCurrentThread();
  });
  // The answer is kept and checked only after the join. An ASSERT between here and the join could
  // return with the thread still joinable, which would terminate the process.
  const int answer = jvmtest::callInt(env_, context_, "createMutiPagesForNote", kMulti, js(path), 5, 2000, 1, 1000);
  // Has to precede the join, since the stopper loops until it sees this flag.
  done = true;
  stopper.join();
  env_->DeleteGlobalRef(shared);
  EXPECT_EQ(answer, 1);
  // Four pages plus 2000 would make 2004, so a lower total shows that the insertion was cut short.
  EXPECT_LT(pages(path), 2004);
  // The next insertion clears what the stopper left.
  const int total = pages(path);
  EXPECT_EQ(jvmtest::callInt(env_, context_, "createMutiPagesForNote", kMulti, js(path), 1, 2, 1, 1000), 0);
  EXPECT_EQ(pages(path), total + 2);
}

}  // namespace
