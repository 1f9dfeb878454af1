// The link natives from the JVM: links made from a lasso selection and as
// text, re-targeted, re-made and removed; the external links of pages; the
// link queries, pictures and lists; a failed re-make that puts the old link
// back; stored target paths that are no regular file; a writer of the note
// called from the text link's up-call; and a table of bad input for every
// native.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/annotated_note.h"
#include "support/durable_write_fixture.h"
#include "support/fonts_folder.h"
#include "support/hostile_natives.h"
#include "support/note_natives_fixture.h"

namespace {

constexpr const char* kSetAsLink = "(Ljava/lang/String;ILjava/lang/String;IIIILjava/lang/String;)I";
constexpr const char* kSetAsLinkWithText =
    "(Ljava/lang/String;ILjava/lang/String;IIIIIIIFLjava/lang/String;Ljava/lang/String;Ljava/lang/String;IIILjava/"
    "lang/String;Ljava/lang/String;)I";
constexpr const char* kChangeLink =
    "(Ljava/lang/String;IIIILjava/lang/String;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/"
    "String;Ljava/lang/String;)Z";
constexpr const char* kChangePng = "(Ljava/lang/String;IIILjava/lang/String;I)Z";
constexpr const char* kRemoveLink = "(Ljava/lang/String;IIII)Z";
constexpr const char* kRemoveByPage = "(Ljava/lang/String;Ljava/lang/String;II)Z";
constexpr const char* kRemoveBoth = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;II)Z";
constexpr const char* kGetExternal = "(Ljava/lang/String;II)Ljava/util/ArrayList;";
constexpr const char* kListForPages = "(Ljava/lang/String;Ljava/util/ArrayList;)Ljava/util/ArrayList;";
constexpr const char* kSetExternal = "(Ljava/lang/String;Ljava/util/ArrayList;)I";
constexpr const char* kModiExternal = "(Ljava/lang/String;IILcom/example/libpennibrix/JniExternalLinkInfo;)Z";
constexpr const char* kPageCount = "(Ljava/lang/String;II)I";
constexpr const char* kNoteCount = "(Ljava/lang/String;I)I";
constexpr const char* kRect = "(Ljava/lang/String;III)Lcom/example/libpennibrix/JniRect;";
constexpr const char* kPagePng = "(Ljava/lang/String;IIILjava/lang/String;)Z";
constexpr const char* kNotePng = "(Ljava/lang/String;IILjava/lang/String;)Z";
constexpr const char* kNoteList = "(Ljava/lang/String;)Ljava/util/ArrayList;";
constexpr const char* kPageInfo = "(Ljava/lang/String;IIII)Lcom/example/libpennibrix/JniLinkInfo;";
constexpr const char* kRegion = "()Ljava/util/ArrayList;";

constexpr const char* kExternalClass = "com/example/libpennibrix/JniExternalLinkInfo";

// The outgoing links of page 1: a lasso link and a picture link (the index
// orders them by y), and one incoming link.
const cv::Rect kLassoLink(100, 300, 200, 80);
const cv::Rect kPictureLink(500, 900, 120, 60);
const cv::Rect kIncoming(600, 1200, 50, 50);
const cv::Rect kTitle(100, 100, 300, 90);

class LinkNativesTest : public jvmtest::NoteNativesTest {
 protected:
  void SetUp() override {
    NoteNativesTest::SetUp();
    MACHINETYPE = 4;
    path_ = dir_.file("l.note");
    first_.inkStrokes = 3;
    first_.titles = {kTitle};
    first_.linksOut = {kLassoLink, kPictureLink};
    first_.pictureLinks = {false, true};
    first_.linksIn = {kIncoming};
    notetest::buildAnnotatedNote(path_, {first_, notetest::AnnotatedPage()});
    // A target note of its own file and page ids, none of which the note has.
    target_ = makeNote("target.note", 2);
    targetFileId_ = PennibrixApi().fetch_fileid(target_);
    targetPageId_ = PennibrixApi().fetch_pageid(target_, 2);
    ASSERT_FALSE(targetFileId_.empty());
    ASSERT_FALSE(targetPageId_.empty());
    openPage();
    withContext_ = jvmtest::newNote(env_, static_cast<jlong>(reinterpret_cast<intptr_t>(&common_)));
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    NoteNativesTest::TearDown();
  }

  // The context holds page 1 of the note as the file has it.
  void openPage() {
    common_.PAGETRAILS = notetest::annotatedStrokes(1, first_);
    common_.REGIONALLAYER = "MAINLAYER";
    common_.init_layer_cimage("MAINLAYER", 4, 1000, true);
  }
  // Lassoes ink strokes [from, to) of page 1.
  void select(size_t from, size_t to) {
    common_.REGIONALTRAILS.assign(common_.PAGETRAILS.begin() + from, common_.PAGETRAILS.begin() + to);
    cv::Rect r = get_points_rect(common_.REGIONALTRAILS[0], 1000, "T8");
    for (TrailContainer& t : common_.REGIONALTRAILS) r |= get_points_rect(t, 1000, "T8");
    common_.SHADOW_RECT_CV = qv_bigger_rect(r, 4);
  }

  jint setAsLink(jobject note, const std::string& dst, int dstPage, int type, const std::string& todo = "none",
                 int page = 1) {
    return jvmtest::callInt(env_, note, "setAsLink", kSetAsLink, js(path_), page, js(dst), dstPage, 20000000, type,
                            3, js(todo));
  }
  jint pageCount(int page, int inout = 0) {
    return jvmtest::callInt(env_, note_, "fetchPageLinkNum", kPageCount, js(path_), page, inout);
  }
  jint noteCount(int inout = 0) { return jvmtest::callInt(env_, note_, "fetchNoteLinkNum", kNoteCount, js(path_), inout); }
  jobject pageInfo(int page, int n, int inout = 0, int rotation = 0, const std::string& path = "") {
    return jvmtest::callObject(env_, note_, "loadPageLinkInfo", kPageInfo, js(path.empty() ? path_ : path), page, n,
                               inout, rotation);
  }
  std::vector<int> ints(jobject o, const std::vector<int>& args) {
    std::vector<int> out;
    for (int i : args) out.push_back(jvmtest::intField(env_, o, ("arg" + std::to_string(i)).c_str()));
    return out;
  }
  int arg(jobject o, int i) { return jvmtest::intField(env_, o, ("arg" + std::to_string(i)).c_str()); }
  std::string sarg(jobject o, int i) { return stringField(o, ("arg" + std::to_string(i)).c_str()); }
  std::vector<int> rectOf(jobject r) {
    return {jvmtest::intField(env_, r, "arg0"), jvmtest::intField(env_, r, "arg1"), jvmtest::intField(env_, r, "arg2"),
            jvmtest::intField(env_, r, "arg3")};
  }
  // The ordinal of the page's first outgoing link of that type; 0 when none.
  int linkOfType(int page, int type) {
    for (int n = 1; n <= pageCount(page); ++n) {
      if (stored(page, n).LINKTYPE == type) return n;
    }
    return 0;
  }
  Linkfeature stored(int page, int n, bool bitmap = false) {
    Linkfeature link;
    EXPECT_EQ(QvfileLoad().load_page_linkfeature(link, path_, page, n, 0, bitmap), 0);
    return link;
  }
  jobject external(int linkPage, const std::string& pageId, int notePage, cv::Rect r, int type, const std::string& url) {
    jclass cls = env_->FindClass(kExternalClass);
    jobject o = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "(ILjava/lang/String;IIIIIILjava/lang/String;II)V"),
                                linkPage, js(pageId), notePage, r.x, r.y, r.width, r.height, type, js(url), 0, 0);
    env_->DeleteLocalRef(cls);
    jvmtest::expectNoException(env_, "new JniExternalLinkInfo");
    return o;
  }
  jobject externalList(const std::vector<jobject>& items) {
    jobject list = intList({});
    for (jobject o : items) listAdd(list, o);
    return list;
  }
  std::vector<int> externalInts(jobject o) {
    std::vector<int> out;
    for (const char* f : {"link_pagenum", "note_pagenum", "note_rect_x", "note_rect_y", "note_rect_width",
                          "note_rect_height", "external_link_type", "link_index", "link_objpage"}) {
      out.push_back(jvmtest::intField(env_, o, f));
    }
    return out;
  }

  notetest::AnnotatedPage first_;
  QvCommon common_;
  std::string path_;
  std::string target_;
  std::string targetFileId_;
  std::string targetPageId_;
  jobject withContext_ = nullptr;
};

TEST_F(LinkNativesTest, SetAsLinkMakesALinkOfTheSelectionAndWidensItsFrame) {
  jvmtest::LocalFrame frame(env_, 256);
  select(0, 2);
  const cv::Rect selection = common_.SHADOW_RECT_CV;
  const size_t strokes = common_.PAGETRAILS.size();
  ASSERT_EQ(setAsLink(withContext_, target_, 2, 0), 0);
  EXPECT_EQ(common_.SHADOW_RECT_CV.width, selection.width + 10 + 56);
  EXPECT_EQ(common_.SHADOW_RECT_CV.height, std::max(selection.height, 56));
  EXPECT_EQ(common_.UNSAVED_STEPS, 1);
  EXPECT_EQ(common_.REFUNDLIST.size(), 1u);
  ASSERT_EQ(common_.PAGETRAILS.size(), strokes + 1);
  EXPECT_EQ(common_.PAGETRAILS.back().m_trailType, 20000000);
  EXPECT_EQ(pageCount(1), 3);

  // The new link's target is page 2 of the target note, found again by page
  // id.
  const int n = linkOfType(1, 0);
  ASSERT_GT(n, 0);
  jobject info = pageInfo(1, n);
  EXPECT_EQ(ints(info, {0, 1, 2, 3}),
            (std::vector<int>{selection.x, selection.y, selection.width + 66, std::max(selection.height, 56)}));
  EXPECT_EQ(ints(info, {4, 5, 8, 9, 10, 15, 23}), (std::vector<int>{1, n, 20000000, 0, 0, 2, 2}));
  EXPECT_EQ(sarg(info, 12), target_);
  EXPECT_EQ(sarg(info, 13), targetFileId_);
  EXPECT_EQ(sarg(info, 14), targetPageId_);
  // The saved page holds the link stroke.
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(path_, page, 1, flags), 0);
  EXPECT_EQ(page.trails.size(), strokes + 1);

  // A to-do link keeps its id as file id; a negative target page is stored
  // as 0; a web link stores only its text.
  select(2, 3);
  ASSERT_EQ(setAsLink(withContext_, "todo-target", -5, 6, "TODO-7"), 0);
  select(0, 1);
  ASSERT_EQ(setAsLink(withContext_, "https://example.org/a?b=c", 3, 4), 0);
  bool todo = false;
  bool web = false;
  for (int n = 1; n <= pageCount(1); ++n) {
    const Linkfeature link = stored(1, n);
    if (link.LINKTYPE == 6) {
      todo = true;
      EXPECT_EQ(link.LINKFILEID, "TODO-7");
      EXPECT_EQ(link.PAGEID, "none");
      EXPECT_EQ(link.OBJPAGE, 0);
    } else if (link.LINKTYPE == 4) {
      web = true;
      EXPECT_EQ(Linkfeature(link).get_filepath(), "https://example.org/a?b=c");
      EXPECT_EQ(link.LINKFILEID, "none");
    }
  }
  EXPECT_TRUE(todo && web);
  EXPECT_EQ(common_.UNSAVED_STEPS, 3);
}

TEST_F(LinkNativesTest, SetAsLinkThatFailsKeepsTheSelectionFrameAndTheFile) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string before = testsupport::readFile(path_);
  select(0, 2);
  const cv::Rect selection = common_.SHADOW_RECT_CV;
  // Targets that are no usable note: missing, random bytes, a FIFO, a
  // symbolic link to a good note.
  const std::string random = dir_.file("random.note");
  notetest::writeBytes(random, std::string(4096, '\x5a'));
  const std::string fifo = dir_.file("fifo.note");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string link = dir_.file("link.note");
  ASSERT_EQ(symlink(target_.c_str(), link.c_str()), 0);
  for (const std::string& dst : {dir_.file("missing.note"), random, fifo, link, std::string()}) {
    EXPECT_EQ(setAsLink(withContext_, dst, 1, 0), -2) << dst;
    EXPECT_EQ(common_.SHADOW_RECT_CV, selection);
  }
  EXPECT_EQ(setAsLink(withContext_, fifo, 1, 1), -1);
  // A selection off the page fails in the creation.
  common_.SHADOW_RECT_CV = cv::Rect(5000, 5000, 40, 40);
  EXPECT_EQ(setAsLink(withContext_, target_, 1, 0), -1);
  EXPECT_EQ(common_.SHADOW_RECT_CV, cv::Rect(5000, 5000, 40, 40));
  EXPECT_TRUE(testsupport::readFile(path_) == before) << "the file changed";
  EXPECT_EQ(common_.UNSAVED_STEPS, 0);
  EXPECT_TRUE(common_.REFUNDLIST.empty());
}

TEST_F(LinkNativesTest, TextLinksAreMadeAndLinksRetargetedAndRemade) {
  jvmtest::LocalFrame frame(env_, 256);
  // A text link at (700, 1500): its size follows the measured text.
  ASSERT_EQ(jvmtest::callInt(env_, withContext_, "setAsLinkWithText", kSetAsLinkWithText, js(path_), 1, js(target_),
                             1, 25000000, 0, 700, 1500, 9999, 9999, 36.0f, js("/f.ttf"), js("full text"), js("abcd"),
                             1, 0, 1, js("none"), js("none")),
            0);
  EXPECT_EQ(pageCount(1), 3);
  jobject text = pageInfo(1, 3);
  EXPECT_EQ(ints(text, {0, 1, 2, 3, 8}), (std::vector<int>{700, 1500, 106, 56, 25000000}));
  // The stored font lies outside the fonts folder, so Java is handed the
  // default font in its place.
  EXPECT_EQ(sarg(text, 17), QvjavaCaller::defaultFontPath());
  EXPECT_EQ(sarg(text, 18), "full text");
  EXPECT_EQ(sarg(text, 19), "abcd");
  EXPECT_EQ(ints(text, {20, 21, 22}), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(sarg(text, 13), targetFileId_);

  // The lasso link gets a new target; style and texts from Java are ignored.
  ASSERT_TRUE(jvmtest::callBoolean(env_, withContext_, "changeLinkOInfo", kChangeLink, js(path_), 1, 1, 0, 25000000,
                                   js(target_), 2, js("/x.ttf"), js("x"), js("y"), js("none"), js("none")));
  Linkfeature lasso = stored(1, 1);
  EXPECT_EQ(lasso.LINKSTYLE, 20000000);
  EXPECT_EQ(lasso.LINKTYPE, 0);
  EXPECT_EQ(lasso.get_filepath(), target_);
  EXPECT_EQ(lasso.PAGEID, targetPageId_);

  // The picture link is made anew as a text link in the standard font at
  // its old place.
  ASSERT_TRUE(jvmtest::callBoolean(env_, withContext_, "changeLinkOInfo", kChangeLink, js(path_), 1, 2, 0, 25000001,
                                   js(target_), 1, js("/x.ttf"), js("shown"), js("whole"), js("FILE"), js("PAGE")));
  EXPECT_EQ(pageCount(1), 3);
  bool remade = false;
  for (int n = 1; n <= 3; ++n) {
    Linkfeature l = stored(1, n);
    if (l.LINKSTYLE != 25000001) continue;
    remade = true;
    const cv::Rect r = string_to_rect(l.LINKRECT);
    EXPECT_EQ(r.tl(), kPictureLink.tl());
    EXPECT_EQ(l.get_fontpath(), "/system/fonts/Roboto-Regular.ttf");
    EXPECT_EQ(l.get_showtext(), "shown");
    EXPECT_EQ(l.LINKFILEID, "FILE");
    EXPECT_EQ(l.PAGEID, "PAGE");
  }
  EXPECT_TRUE(remade);
  for (const Linkfeature& l : {stored(1, 1), stored(1, 2), stored(1, 3)}) EXPECT_NE(l.LINKSTYLE, 24000000);
  // A font inside the fonts folder reaches Java as stored.
  {
    jvmtest::FontsFolder fonts;
    const std::string inside = fonts.font("f.ttf");
    ASSERT_EQ(jvmtest::callInt(env_, withContext_, "setAsLinkWithText", kSetAsLinkWithText, js(path_), 1,
                               js(target_), 1, 25000000, 0, 700, 1200, 9999, 9999, 36.0f, js(inside.c_str()),
                               js("inside"), js("efgh"), 1, 0, 1, js("none"), js("none")),
              0);
    ASSERT_EQ(pageCount(1), 4);
    int found = 0;
    for (int n = 1; n <= 4; ++n) {
      jobject info = pageInfo(1, n);
      if (sarg(info, 19) != "efgh") continue;
      ++found;
      EXPECT_EQ(sarg(info, 17), inside);
    }
    EXPECT_EQ(found, 1);
  }
}

// Ends the process with a message when it is not let go within `seconds`: a
// native that waits for its own thread's hold would otherwise hang the test.
class Watchdog {
 public:
  Watchdog(unsigned seconds, std::string message)
      : thread_([this, seconds, message = std::move(message)] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::fprintf(stderr, "%s\n", message.c_str());
            std::fflush(stderr);
            _exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

// A writer native of the note called from the text measuring up-call of
// setAsLinkWithText runs on the thread that holds the note: it is refused at
// once instead of waiting for that hold, and the text link is made.
TEST_F(LinkNativesTest, WriterCalledFromTheTextUpcallIsRefusedAndTheLinkMade) {
  struct Case {
    const char* writer;
    const char* shown;
    int y;
  };
  const std::vector<Case> cases = {{"saveCurrentLayers", "abcd", 1500}, {"setAsKeyword", "efgh", 1200}};
  const jint keywords = jvmtest::callInt(env_, note_, "fetchPageKeywordNum", "(Ljava/lang/String;I)I", js(path_), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    jvmtest::LocalFrame frame(env_, 64);
    const jint links = pageCount(1);
    jclass cls = env_->FindClass("com/example/libpennibrix/NestedWriter");
    ASSERT_NE(cls, nullptr);
    jobject nested = env_->NewObject(
        cls, env_->GetMethodID(cls, "<init>",
                               "(Lcom/example/libpennibrix/PenniBrixNote;Ljava/lang/String;Ljava/lang/String;"
                               "Ljava/lang/String;I)V"),
        withContext_, js(c.writer), js("measureText"), js(path_), 1);
    jvmtest::expectNoException(env_, "new NestedWriter");
    jvmtest::setStaticObject(env_, kNoteClass, "nestedWriter", "Lcom/example/libpennibrix/NestedWriter;", nested);
    testsupport::FileLogCapture log;
    jint made = -1;
    {
      Watchdog watchdog(60, std::string("setAsLinkWithText still runs after 60 s: the nested ") + c.writer +
                                " waits for its own thread's hold of the note");
      made = jvmtest::callInt(env_, withContext_, "setAsLinkWithText", kSetAsLinkWithText, js(path_), 1,
                              js(target_), 1, 25000000, 0, 700, c.y, 9999, 9999, 36.0f, js("/f.ttf"),
                              js("full text"), js(c.shown), 1, 0, 1, js("none"), js("none"));
    }
    jvmtest::setStaticObject(env_, kNoteClass, "nestedWriter", "Lcom/example/libpennibrix/NestedWriter;", nullptr);
    EXPECT_EQ(stringField(nested, "answers"), "false");
    EXPECT_EQ(log.count("file_lock refused: this thread already holds the file: " + path_), 1);
    EXPECT_EQ(log.count("file_lock error"), 1);

    // The native's own result: the link is made, and the note holds it whole
    // beside the links it had.
    ASSERT_EQ(made, 0);
    EXPECT_TRUE(verify_file_useful(path_, false));
    ASSERT_EQ(pageCount(1), links + 1);
    int found = 0;
    for (int n = 1; n <= links + 1; ++n) {
      const Linkfeature link = stored(1, n, true);
      if (Linkfeature(link).get_showtext() != c.shown) continue;
      ++found;
      EXPECT_EQ(link.LINKRECT, rect_to_string(cv::Rect(700, c.y, 106, 56)));
      EXPECT_EQ(link.LINKFILEID, targetFileId_);
    }
    EXPECT_EQ(found, 1);
    Pagefeature page;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    ASSERT_EQ(QvfileLoad().load_pagefeature(path_, page, 1, flags), 0);
    EXPECT_EQ(page.trails.size(), common_.PAGETRAILS.size());
    // The refused writer left nothing of its own.
    EXPECT_EQ(jvmtest::callInt(env_, note_, "fetchPageKeywordNum", "(Ljava/lang/String;I)I", js(path_), 1), keywords);
  }
}

// A stored link placed past the page coordinates is not remade: its place
// would be scaled past int. The link and the page stay as they were.
TEST_F(LinkNativesTest, RemakeOfALinkStoredPastThePageCoordinatesIsRefused) {
  jvmtest::LocalFrame frame(env_, 64);
  Linkfeature far = stored(1, 2, true);
  far.LINKRECT = "2100000000,200,300,60";
  ASSERT_EQ(QvfileChange().remove_links_by_page(&common_, path_, "2", 1, 0), 0);
  ASSERT_EQ(QvfileAdd().restore_link_module(path_, 1, far), 0);
  int number = 0;
  for (int n = 1; n <= pageCount(1); ++n) {
    if (stored(1, n).LINKRECT == far.LINKRECT) number = n;
  }
  ASSERT_NE(number, 0);
  const std::string bytes = testsupport::readFile(path_);
  testsupport::FileLogCapture log;
  EXPECT_FALSE(jvmtest::callBoolean(env_, withContext_, "changeLinkOInfo", kChangeLink, js(path_), 1, number, 0,
                                    25000000, js(target_), 1, js("/x.ttf"), js("shown"), js("whole"), js("none"),
                                    js("none")));
  EXPECT_TRUE(log.contains("link rect error:2100000000,200,300,60"));
  EXPECT_EQ(testsupport::readFile(path_), bytes);
}

TEST_F(LinkNativesTest, FailedRemakePutsTheOldLinkBack) {
  jvmtest::LocalFrame frame(env_, 256);
  const Linkfeature old = stored(1, 2, true);
  const std::vector<TrailContainer> strokes = common_.PAGETRAILS;
  const std::string png = dir_.file("old.png");
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "generatePageLinkPng", kPagePng, js(path_), 1, 2, 0, js(png)));
  const cv::Mat picture = cv::imread(png, cv::IMREAD_UNCHANGED);

  // The writes of the removal alone, counted on a copy.
  const std::string copy = dir_.file("copy.note");
  notetest::writeBytes(copy, testsupport::readFile(path_));
  int removalWrites = 0;
  {
    QvCommon scratch;
    scratch.PAGETRAILS = strokes;
    scratch.init_layer_cimage("MAINLAYER", 4, 1000, true);
    qv_set_io_seam([&](QvIoOp op, size_t bytes) {
      if (op == QvIoOp::Write) ++removalWrites;
      return bytes;
    });
    ASSERT_EQ(QvfileChange().remove_links_by_page(&scratch, copy, "2", 1, 0), 0);
    qv_set_io_seam(nullptr);
  }
  ASSERT_GT(removalWrites, 0);
  // The first write after the removal (the new link's) fails.
  int writes = 0;
  qv_set_io_seam([&](QvIoOp op, size_t bytes) -> size_t {
    if (op != QvIoOp::Write) return bytes;
    return ++writes == removalWrites + 1 ? 0 : bytes;
  });
  EXPECT_FALSE(jvmtest::callBoolean(env_, withContext_, "changeLinkOInfo", kChangeLink, js(path_), 1, 2, 0, 25000000,
                                    js(target_), 1, js("/x.ttf"), js("shown"), js("whole"), js("none"), js("none")));
  qv_set_io_seam(nullptr);
  EXPECT_GT(writes, removalWrites + 1);  // the put-back wrote

  // The link is there again, whole, and the page is as it was.
  EXPECT_EQ(pageCount(1), 2);
  const Linkfeature back = stored(1, 2);
  EXPECT_EQ(back.LINKSTYLE, 24000000);
  EXPECT_EQ(back.LINKRECT, old.LINKRECT);
  EXPECT_EQ(back.OBJPAGE, old.OBJPAGE);
  EXPECT_EQ(back.LINKFILE, old.LINKFILE);
  EXPECT_EQ(back.LINKTIMESTAMP, old.LINKTIMESTAMP);
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "generatePageLinkPng", kPagePng, js(path_), 1, 2, 0, js(png)));
  EXPECT_EQ(cv::countNonZero(cv::imread(png, cv::IMREAD_UNCHANGED) != picture), 0);
  ASSERT_EQ(common_.PAGETRAILS.size(), strokes.size());
  for (size_t i = 0; i < strokes.size(); ++i) EXPECT_EQ(common_.PAGETRAILS[i].m_trailStatus, strokes[i].m_trailStatus);
  EXPECT_TRUE(common_.REFUNDLIST.empty());
  EXPECT_TRUE(verify_file_useful(path_, false));
}

TEST_F(LinkNativesTest, PictureLinksAreRetargetedAndLinksRemoved) {
  jvmtest::LocalFrame frame(env_, 256);
  EXPECT_FALSE(jvmtest::callBoolean(env_, withContext_, "changePngLinkInfo", kChangePng, js(path_), 1, 1, 0,
                                    js(target_), 2));  // a lasso link
  ASSERT_TRUE(jvmtest::callBoolean(env_, withContext_, "changePngLinkInfo", kChangePng, js(path_), 1, 2, 0,
                                   js(target_), 2));
  EXPECT_EQ(stored(1, 2).get_filepath(), target_);
  EXPECT_EQ(stored(1, 2).LINKTYPE, 0);
  EXPECT_TRUE(common_.REFUNDLIST.empty());

  // The page's second link, then the title and the first link together.
  ASSERT_TRUE(jvmtest::callBoolean(env_, withContext_, "removeLinksByPage", kRemoveByPage, js(path_), js("2"), 1, 0));
  EXPECT_EQ(pageCount(1), 1);
  EXPECT_EQ(string_to_rect(stored(1, 1).LINKRECT), kLassoLink);
  EXPECT_EQ(common_.REFUNDLIST.size(), 1u);
  ASSERT_TRUE(jvmtest::callBoolean(env_, withContext_, "removeTitlesAndLinksByPage", kRemoveBoth, js(path_), js("1"),
                                   js("1"), 1, 0));
  EXPECT_EQ(pageCount(1), 0);
  EXPECT_EQ(QvfileLoad().get_page_titles_num(path_, 1), 0);
  // The incoming link, counted over the note.
  EXPECT_EQ(noteCount(1), 1);
  ASSERT_TRUE(jvmtest::callBoolean(env_, withContext_, "removeLink", kRemoveLink, js(path_), 1, 1, 1, 1));
  EXPECT_EQ(noteCount(1), 0);
  EXPECT_TRUE(verify_file_useful(path_, false));
}

TEST_F(LinkNativesTest, ExternalLinksAreSetReadTurnedAndRetargeted) {
  jvmtest::LocalFrame frame(env_, 256);
  EXPECT_EQ(listSize(jvmtest::callObject(env_, note_, "getExternalLinkInfo", kGetExternal, js(path_), 1, 0)), 0);
  jobject links = externalList({external(1, "ignored", 2, cv::Rect(10, 20, 30, 40), 0, "u,1|x"),
                                external(2, "ignored", 1, cv::Rect(50, 60, 70, 80), 4, "https://e.org"),
                                external(1, "ignored", 9, cv::Rect(1, 2, 3, 4), 3, "third"),
                                external(0, "dropped", 1, cv::Rect(1, 1, 1, 1), 0, "dropped")});
  ASSERT_EQ(jvmtest::callInt(env_, withContext_, "setExternalLinkInfo", kSetExternal, js(path_), links), 0);
  jobject page1 = jvmtest::callObject(env_, note_, "getExternalLinkInfo", kGetExternal, js(path_), 1, 0);
  ASSERT_EQ(listSize(page1), 2);
  EXPECT_EQ(externalInts(listGet(page1, 0)), (std::vector<int>{1, 2, 10, 20, 30, 40, 0, 0, 0}));
  EXPECT_EQ(stringField(listGet(page1, 0), "note_pageid"), "P2");  // taken from the note
  EXPECT_EQ(stringField(listGet(page1, 0), "external_link_url"), "u,1|x");
  EXPECT_EQ(stringField(listGet(page1, 1), "note_pageid"), "none");  // page 9 does not exist
  // Page 1 was rewritten before page 2's block: its id is still found.
  jobject page2 = jvmtest::callObject(env_, note_, "getExternalLinkInfo", kGetExternal, js(path_), 2, 0);
  ASSERT_EQ(listSize(page2), 1);
  EXPECT_EQ(stringField(listGet(page2, 0), "note_pageid"), "P1");
  // On a device of another page width the rectangles are scaled.
  MACHINETYPE = 5;
  jobject scaled = jvmtest::callObject(env_, note_, "getExternalLinkInfo", kGetExternal, js(path_), 1, 0);
  EXPECT_EQ(jvmtest::intField(env_, listGet(scaled, 0), "note_rect_width"),
            convert_to_rotation_rect(cv::Rect(10, 20, 30, 40), 1000, 1000, "T8", "T7").width);
  MACHINETYPE = 4;

  // The export list: link type 0 into an exported page, others by number.
  jobject exported =
      jvmtest::callObject(env_, note_, "getExternalLinkInfoForExport", kListForPages, js(path_), intList({2, 1}));
  ASSERT_EQ(listSize(exported), 3);
  EXPECT_EQ(externalInts(listGet(exported, 0)), (std::vector<int>{2, 1, 50, 60, 70, 80, 4, 0, 1}));
  EXPECT_EQ(externalInts(listGet(exported, 1)), (std::vector<int>{1, 2, 10, 20, 30, 40, 0, 1, 0}));
  EXPECT_EQ(listSize(jvmtest::callObject(env_, note_, "getExternalLinkInfoForExport", kListForPages, js(path_),
                                         intList({1}))),
            1);  // the link into page 2 is left out

  // Re-target the record shown at (10, 20, 30, 40); one that matches no
  // record leaves the block as it was.
  ASSERT_TRUE(jvmtest::callBoolean(env_, withContext_, "modiExternalLinkInfo", kModiExternal, js(path_), 1, 0,
                                   external(7, "x", 1, cv::Rect(10, 20, 30, 40), 5, "new")));
  page1 = jvmtest::callObject(env_, note_, "getExternalLinkInfo", kGetExternal, js(path_), 1, 0);
  ASSERT_EQ(listSize(page1), 2);
  EXPECT_EQ(externalInts(listGet(page1, 0)), (std::vector<int>{1, 1, 10, 20, 30, 40, 5, 0, 0}));
  EXPECT_EQ(stringField(listGet(page1, 0), "note_pageid"), "P1");
  EXPECT_EQ(stringField(listGet(page1, 0), "external_link_url"), "new");
  ASSERT_TRUE(jvmtest::callBoolean(env_, withContext_, "modiExternalLinkInfo", kModiExternal, js(path_), 1, 0,
                                   external(1, "x", 1, cv::Rect(9, 9, 9, 9), 5, "none")));
  EXPECT_EQ(listSize(jvmtest::callObject(env_, note_, "getExternalLinkInfo", kGetExternal, js(path_), 1, 0)), 2);
}

TEST_F(LinkNativesTest, AStopDuringTheSaveEndsItBeforeTheNextPage) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string before = testsupport::readFile(path_);
  // The stop arrives while the first page's block is written.
  // (A global reference: the call runs inside another native's frame.)
  jobject receiver = env_->NewGlobalRef(withContext_);
  jmethodID stop = jvmtest::instanceNative(env_, "stopSetExternalLinkInfo", "()V");
  bool stopped = false;
  qv_set_io_seam([&](QvIoOp op, size_t bytes) {
    if (op == QvIoOp::Write && !stopped) {
      stopped = true;
      env_->CallVoidMethod(receiver, stop);
    }
    return bytes;
  });
  jobject links = externalList({external(1, "a", 2, cv::Rect(1, 2, 3, 4), 0, "a"),
                                external(2, "b", 1, cv::Rect(5, 6, 7, 8), 0, "b")});
  EXPECT_EQ(jvmtest::callInt(env_, withContext_, "setExternalLinkInfo", kSetExternal, js(path_), links), 1);
  qv_set_io_seam(nullptr);
  env_->DeleteGlobalRef(receiver);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(testsupport::readFile(path_) == before) << "the file changed";
  EXPECT_FALSE(common_.STOP_EXTERNAL_LINK.load());
  // A stop with no save running is cleared by the next save.
  jvmtest::callVoid(env_, withContext_, "stopSetExternalLinkInfo", "()V");
  EXPECT_EQ(jvmtest::callInt(env_, withContext_, "setExternalLinkInfo", kSetExternal, js(path_), links), 0);
}

TEST_F(LinkNativesTest, AMalformedRecordEmptiesThePageList) {
  jvmtest::LocalFrame frame(env_, 64);
  // Two records written as the engine writes a page's block.
  std::vector<ExternalLinkInfo> records(2);
  records[0].link_pagenum = records[1].link_pagenum = 1;
  records[0].note_pagenum = 2;
  ASSERT_TRUE(QvfileChange().save_external_linkinfo_by_page(path_, 1, records));
  EXPECT_EQ(listSize(jvmtest::callObject(env_, note_, "getExternalLinkInfo", kGetExternal, js(path_), 1, 0)), 2);
  // The writer makes no short record: the block's text is cut in the file.
  std::string bytes = testsupport::readFile(path_);
  const std::string stored = QvfileLoad().get_page_external_linkinfo(path_, 1);
  ASSERT_FALSE(stored.empty());
  const size_t at = bytes.rfind(stored);
  ASSERT_NE(at, std::string::npos);
  // Same length: the second record cut after two fields.
  std::string broken = stored;
  const size_t second = broken.find('|') + 1;
  ASSERT_LT(second, broken.size());
  const size_t comma = broken.find(',', broken.find(',', second) + 1);
  std::fill(broken.begin() + static_cast<long>(comma), broken.end(), '|');
  bytes.replace(at, stored.size(), broken);
  notetest::writeBytes(path_, bytes);
  EXPECT_EQ(listSize(jvmtest::callObject(env_, note_, "getExternalLinkInfo", kGetExternal, js(path_), 1, 0)), 0);
  const std::string kept = testsupport::readFile(path_);
  EXPECT_FALSE(jvmtest::callBoolean(env_, withContext_, "modiExternalLinkInfo", kModiExternal, js(path_), 1, 0,
                                    external(1, "x", 1, cv::Rect(1, 2, 3, 4), 5, "new")));
  EXPECT_TRUE(testsupport::readFile(path_) == kept) << "the file changed";
}

TEST_F(LinkNativesTest, QueriesCountsRectanglesPicturesAndLists) {
  jvmtest::LocalFrame frame(env_, 512);
  EXPECT_EQ(pageCount(1), 2);
  EXPECT_EQ(pageCount(1, 1), 1);
  EXPECT_EQ(pageCount(2), 0);
  EXPECT_EQ(noteCount(), 2);
  EXPECT_EQ(rectOf(jvmtest::callObject(env_, note_, "fetchPageLinkRect", kRect, js(path_), 1, 2, 0)),
            (std::vector<int>{500, 900, 120, 60}));
  EXPECT_EQ(rectOf(jvmtest::callObject(env_, note_, "fetchPageLinkRect", kRect, js(path_), 1, 1, 1)),
            (std::vector<int>{600, 1200, 50, 50}));

  // Pictures: the stored gray (60) at the stored size.
  const std::string png = dir_.file("png/deep/l.png");
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "generatePageLinkPng", kPagePng, js(path_), 1, 2, 0, js(png)));
  cv::Mat picture = cv::imread(png, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(picture.size(), kPictureLink.size());
  EXPECT_EQ(cv::countNonZero(picture != 60), 0);
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "generateNoteLinkPng", kNotePng, js(path_), 0, 1, js(png)));
  EXPECT_EQ(cv::imread(png, cv::IMREAD_UNCHANGED).size(), kLassoLink.size());
  // A PNG that cannot be written is a failure.
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generateNoteLinkPng", kNotePng, js(path_), 0, 1,
                                    js(dir_.file("x.unknown-format"))));

  // loadPageLinkInfo: the outgoing link also when asked for direction 1.
  jobject info = pageInfo(1, 2, 1);
  EXPECT_EQ(ints(info, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 23}),
            (std::vector<int>{500, 900, 120, 60, 1, 2, 0, 0, 24000000, 1, 3, 2, 0}));
  EXPECT_EQ(sarg(info, 11), "20260101");
  EXPECT_EQ(sarg(info, 12), notetest::kAnnotatedTarget);
  MACHINETYPE = 5;
  EXPECT_EQ(arg(pageInfo(1, 2), 2), convert_to_rotation_rect(kPictureLink, 1000, 1000, "T8", "T7").width);
  MACHINETYPE = 4;

  // Lists of the whole note and of an export.
  jobject list = jvmtest::callObject(env_, note_, "loadNoteLinkOList", kNoteList, js(path_));
  ASSERT_EQ(listSize(list), 2);
  EXPECT_EQ(ints(listGet(list, 1), {0, 4, 5, 8, 10}), (std::vector<int>{500, 1, 2, 24000000, 3}));
  // Only page and web links are exported.
  EXPECT_EQ(listSize(jvmtest::callObject(env_, note_, "loadNoteLinkOListForExport", kListForPages, js(path_),
                                         intList({1, 2}))),
            0);
}

// Page links whose stored target is a note, a symbolic link to it, a FIFO
// and a device: only the regular file is opened.
TEST_F(LinkNativesTest, StoredTargetsAreOpenedOnlyAsRegularFiles) {
  jvmtest::LocalFrame frame(env_, 512);
  const std::string viaLink = dir_.file("via-link.note");
  ASSERT_EQ(symlink(target_.c_str(), viaLink.c_str()), 0);
  const std::string fifo = dir_.file("target.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::string target;
    int page;
  };
  for (const Case& c : {Case{target_, 2}, Case{viaLink, 0}, Case{fifo, 0}, Case{"/dev/zero", 0}}) {
    SCOPED_TRACE(c.target);
    select(0, 2);
    common_.SHADOW_RECT_CV = cv::Rect(200, 1600, 60, 40);
    // Made as a link to the good note, then pointed at the case's path.
    ASSERT_EQ(setAsLink(withContext_, target_, 2, 0), 0);
    const int n = linkOfType(1, 0);
    ASSERT_GT(n, 0);
    Linkfeature link = stored(1, n, true);
    link.set_filepath(c.target);
    ASSERT_EQ(QvfileChange().erase_links_by_page(&common_, path_, 1, std::to_string(n), 0), 0);
    ASSERT_EQ(QvfileAdd().restore_link_module(path_, 1, link), 0);
    EXPECT_EQ(arg(pageInfo(1, n), 23), c.page);
    jobject list = jvmtest::callObject(env_, note_, "loadNoteLinkOList", kNoteList, js(path_));
    bool seen = false;
    for (jint i = 0; i < listSize(list); ++i) {
      jobject e = listGet(list, i);
      if (arg(e, 10) != 0) continue;
      seen = true;
      EXPECT_EQ(arg(e, 15), c.page);
      EXPECT_EQ(sarg(e, 12), c.target);
    }
    EXPECT_TRUE(seen);
    ASSERT_TRUE(jvmtest::callBoolean(env_, withContext_, "removeLinksByPage", kRemoveByPage, js(path_),
                                     js(std::to_string(n)), 1, 0));
  }
}

TEST_F(LinkNativesTest, RegionListHoldsOnlyTheSelectedLinks) {
  jvmtest::LocalFrame frame(env_, 256);
  EXPECT_EQ(listSize(jvmtest::callObject(env_, withContext_, "loadRegionLinkInfo", kRegion)), 0);
  // Select everything: ink, the title and both links.
  common_.REGIONALTRAILS = common_.PAGETRAILS;
  jobject list = jvmtest::callObject(env_, withContext_, "loadRegionLinkInfo", kRegion);
  ASSERT_EQ(listSize(list), 2);
  jobject lasso = listGet(list, 0);
  EXPECT_EQ(ints(lasso, {0, 1, 2, 3, 4, 5, 8, 9, 10, 15}),
            (std::vector<int>{kLassoLink.x, kLassoLink.y, kLassoLink.width, kLassoLink.height, 0, 0, 20000000, 0, 3,
                              2}));
  EXPECT_EQ(sarg(lasso, 12), notetest::kAnnotatedTarget);
  EXPECT_EQ(arg(listGet(list, 1), 0), kPictureLink.x);
  EXPECT_EQ(jvmtest::callObject(env_, note_, "loadRegionLinkInfo", kRegion), nullptr);  // no context
}

// ---- Bad input -------------------------------------------------------------

enum Arg { kPath, kPage, kNum, kInt, kStr, kList, kExternal };
enum Result { kBoolean, kInteger, kObject, kList0, kRectZero, kVoid };

struct Native {
  const char* name;
  const char* signature;
  Result result;
  std::vector<Arg> args;
  bool writes;
  // Whether it reads the note context (a freed one is then a failure).
  bool context = true;
};

const std::vector<Native>& natives() {
  static const std::vector<Native> all = {
      {"setAsLink", kSetAsLink, kInteger, {kPath, kPage, kStr, kInt, kInt, kInt, kInt, kStr}, true},
      {"setAsLinkWithText", kSetAsLinkWithText, kInteger,
       {kPath, kPage, kStr, kInt, kInt, kInt, kInt, kInt, kInt, kInt, kInt, kStr, kStr, kStr, kInt, kInt, kInt, kStr,
        kStr},
       true},
      {"changeLinkOInfo", kChangeLink, kBoolean,
       {kPath, kPage, kNum, kInt, kInt, kStr, kInt, kStr, kStr, kStr, kStr, kStr}, true},
      {"changePngLinkInfo", kChangePng, kBoolean, {kPath, kPage, kNum, kInt, kStr, kInt}, true},
      {"removeLink", kRemoveLink, kBoolean, {kPath, kInt, kNum, kPage, kPage}, true},
      {"removeLinksByPage", kRemoveByPage, kBoolean, {kPath, kStr, kPage, kInt}, true},
      {"removeTitlesAndLinksByPage", kRemoveBoth, kBoolean, {kPath, kStr, kStr, kPage, kInt}, true},
      {"getExternalLinkInfo", kGetExternal, kList0, {kPath, kPage, kInt}, false, false},
      {"getExternalLinkInfoForExport", kListForPages, kObject, {kPath, kList}, false, false},
      {"setExternalLinkInfo", kSetExternal, kInteger, {kPath, kList}, true},
      {"modiExternalLinkInfo", kModiExternal, kBoolean, {kPath, kPage, kInt, kExternal}, true},
      {"fetchPageLinkNum", kPageCount, kInteger, {kPath, kPage, kInt}, false, false},
      {"fetchNoteLinkNum", kNoteCount, kInteger, {kPath, kInt}, false, false},
      {"fetchPageLinkRect", kRect, kRectZero, {kPath, kPage, kNum, kInt}, false, false},
      {"generatePageLinkPng", kPagePng, kBoolean, {kPath, kPage, kNum, kInt, kStr}, false, false},
      {"generateNoteLinkPng", kNotePng, kBoolean, {kPath, kInt, kNum, kStr}, false, false},
      {"loadNoteLinkOList", kNoteList, kObject, {kPath}, false, false},
      {"loadNoteLinkOListForExport", kListForPages, kObject, {kPath, kList}, false, false},
      {"loadPageLinkInfo", kPageInfo, kObject, {kPath, kPage, kNum, kInt, kInt}, false, false},
  };
  return all;
}

using jvmtest::Bad;

// Link numbers 0 and past the end, a null first string and a null link record.
constexpr Bad kNum0 = jvmtest::tableCase(0);
constexpr Bad kNumPastEnd = jvmtest::tableCase(1);
constexpr Bad kNullString = jvmtest::tableCase(2);
constexpr Bad kNullObject = jvmtest::tableCase(3);

// Whether the case has an argument of the native to act on.
bool applies(const Native& n, Bad c) {
  const auto has = [&](Arg a) { return std::find(n.args.begin(), n.args.end(), a) != n.args.end(); };
  if (jvmtest::isPageCase(c)) return has(kPage);
  if (c == kNum0 || c == kNumPastEnd) return has(kNum);
  if (c == kNullString) return has(kStr);
  if (jvmtest::isListCase(c)) return has(kList);
  if (c == kNullObject) return has(kExternal);
  if (c == Bad::kFreedContext) return n.context;
  return true;
}

class LinkBadInputTest : public LinkNativesTest {
 protected:
  // Calls the native with the case's input; whether it answered its failure.
  bool run(const Native& n, Bad c) {
    jvmtest::LocalFrame frame(env_, 128);
    const jvmtest::BadPaths paths = {dir_.file("missing.note"), dir_.file(""), random_, ""};
    // The open page is page 1 for the writers; a freed context is one that
    // freeCommon released.
    jobject receiver = c == Bad::kFreedContext ? jvmtest::freedNote(env_) : withContext_;
    std::vector<jvalue> values;
    bool firstString = true;
    for (Arg a : n.args) {
      jvalue v{};
      switch (a) {
        case kPath: v.l = jvmtest::badPathString(env_, c, path_, paths); break;
        case kPage: v.i = jvmtest::badPage(c, 1, 3, -3); break;
        case kNum: v.i = c == kNum0 ? 0 : c == kNumPastEnd ? 9 : 2; break;
        case kInt: v.i = 0; break;
        case kStr:
          if (c == kNullString && firstString) {
            v.l = nullptr;
          } else {
            v.l = js(dir_.file("out/x.png"));
          }
          firstString = false;
          break;
        case kList: v.l = jvmtest::badList(env_, c, [&] { return intList({1}); }); break;
        case kExternal:
          v.l = c == kNullObject ? nullptr : external(1, "x", 1, cv::Rect(1, 2, 3, 4), 0, "u");
          break;
      }
      if (a == kList && std::string(n.name) == "setExternalLinkInfo" && c != Bad::kNullList && c != Bad::kNotAList) {
        jobject list = intList({});
        listAdd(list, external(1, "x", 1, cv::Rect(1, 2, 3, 4), 0, "u"));
        if (c == Bad::kNullElement) listAdd(list, nullptr);
        v.l = list;
      }
      values.push_back(v);
    }
    jvmtest::FailureCheck check = {jvmtest::Failure::kCustom};
    switch (n.result) {
      case kBoolean: check.kind = jvmtest::Failure::kFalse; break;
      case kVoid: check.kind = jvmtest::Failure::kNone; break;
      default: break;
    }
    check.custom = [&](const jvalue& answer) {
      jobject r = answer.l;
      switch (n.result) {
        case kInteger: return std::string(n.name).find("Num") != std::string::npos ? answer.i == 0 : answer.i != 0;
        case kList0: return r != nullptr && listSize(r) == 0;
        case kRectZero: return r != nullptr && rectOf(r) == std::vector<int>(4, 0);
        default:
          if (r == nullptr) return true;
          if (env_->IsInstanceOf(r, g_jni_list_class)) return listSize(r) == 0;
          // The default JniLinkInfo.
          return arg(r, 0) == 0 && arg(r, 2) == 0 && arg(r, 8) == 0 && sarg(r, 11) == "<null>";
      }
    };
    return jvmtest::answersFailure(env_, receiver, n.name, n.signature, values, check);
  }

  // The note as built, with one external link on page 1, open in the context.
  void fresh() {
    notetest::buildAnnotatedNote(path_, {first_, notetest::AnnotatedPage()});
    std::vector<ExternalLinkInfo> records(1);
    records[0].link_pagenum = 1;
    records[0].note_rect_width = records[0].note_rect_height = 10;
    ASSERT_TRUE(QvfileChange().save_external_linkinfo_by_page(path_, 1, records));
    openPage();
    common_.REFUNDLIST.clear();
  }

  std::string random_;
};

TEST_F(LinkBadInputTest, EveryNativeAnswersItsFailureAndLeavesTheFile) {
  ASSERT_TRUE(create_directories(dir_.file("out/")));
  random_ = dir_.file("random.note");
  jvmtest::writeRandomBytes(random_, 11);
  const std::vector<jvmtest::BadCase> cases = {
      {"good input", Bad::kGood},            {"null path", Bad::kNullPath},         {"empty path", Bad::kEmptyPath},
      {"missing path", Bad::kMissingPath},   {"folder", Bad::kFolder},
      {"random bytes", Bad::kRandomFile},    {"page 0", Bad::kPage0},
      {"page -3", Bad::kPageNegative},       {"page past the end", Bad::kPagePastEnd},
      {"link 0", kNum0},                     {"link past the end", kNumPastEnd},
      {"null string", kNullString},          {"null list", Bad::kNullList},
      {"null list element", Bad::kNullElement}, {"not a list", Bad::kNotAList},
      {"null object", kNullObject},          {"freed context", Bad::kFreedContext},
  };
  for (const Native& n : natives()) {
    for (const jvmtest::BadCase& c : cases) {
      if (!applies(n, c.kind)) continue;
      SCOPED_TRACE(std::string(n.name) + " with " + c.label);
      fresh();
      const std::string before = testsupport::readFile(path_);
      const bool failed = run(n, c.kind);
      // Good input succeeds where the table's good arguments make a valid
      // call (the others get a target or list they refuse).
      static const std::set<std::string> succeed = {
          "removeLink",       "getExternalLinkInfo", "setExternalLinkInfo", "modiExternalLinkInfo",
          "fetchPageLinkNum", "fetchNoteLinkNum",    "fetchPageLinkRect",   "generatePageLinkPng",
          "generateNoteLinkPng", "loadNoteLinkOList", "loadPageLinkInfo"};
      if (c.kind == Bad::kGood) {
        if (succeed.count(n.name) != 0) {
          EXPECT_FALSE(failed);
        }
        continue;
      }
      EXPECT_TRUE(failed);
      if (n.writes) {
        EXPECT_TRUE(testsupport::readFile(path_) == before) << "the file changed";
      }
    }
  }
  // Hostile texts reach the file only as data: a link to such a target is
  // made and read back unchanged, and a hostile number list is refused.
  select(0, 2);
  const std::string hostile = "../../%s%n%x\n,|" + std::string(500, 'A');
  ASSERT_EQ(setAsLink(withContext_, hostile, 1, 3), 0);
  bool found = false;
  for (int i = 1; i <= pageCount(1); ++i) found = found || stored(1, i).get_filepath() == hostile;
  EXPECT_TRUE(found);
  const std::string before = testsupport::readFile(path_);
  EXPECT_FALSE(jvmtest::callBoolean(env_, withContext_, "removeLinksByPage", kRemoveByPage, js(path_),
                                    js("1;rm -rf /"), 1, 0));
  EXPECT_TRUE(testsupport::readFile(path_) == before);
}

}  // namespace
