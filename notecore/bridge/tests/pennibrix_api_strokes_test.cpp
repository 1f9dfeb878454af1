// The facade's stroke queries, page stroke modifications, fill pen and page
// requests, with the JVM for the Java stroke lists; every change is checked
// by reading the file or the note context back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "native-lib.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_trail_convert.h"
#include "support/durable_write_fixture.h"
#include "support/engine_note_writer.h"
#include "support/engine_test.h"
#include "support/note_natives_fixture.h"
#include "support/native_support.h"
#include "support/note_fixture.h"
#include "support/page_strokes.h"
#include "support/pen_stroke.h"
#include "support/test_support.h"

namespace {

using jvmtest::drawnInk;
using jvmtest::fileInk;
using jvmtest::inkSquare;
using jvmtest::pageInk;

constexpr int kMachine = jvmtest::kStrokePageMachine;
const CIMAGESIZE kPage = jvmtest::strokePage();

// Flattens the file index into "key=site" strings, so one prefix can test a key alone or a key
// together with its value. A failed load is reported here and gives whatever was read, possibly
// nothing; a later check that a key is absent could then hold without meaning anything.
std::vector<std::string> indexKeys(const std::string& path) {
  Fileindex index;
  EXPECT_EQ(0, QvfileLoad().load_fileindex(path, index));
  std::vector<std::string> keys;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) keys.push_back(e.key + "=" + std::to_string(e.site));
  return keys;
}

// rfind with start position 0 can match only at the beginning of the string, so a key that merely
// contains the prefix does not count. "TITLE_0001" finds a title whatever follows those
// characters.
bool hasKeyPrefix(const std::vector<std::string>& keys, const std::string& prefix) {
  for (const std::string& k : keys) {
    if (k.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// All read flags are set so that the fields checked later, such as PAGETEXTBOX and DISABLE, are
// really loaded from the file.
Pagefeature pageRecord(const std::string& path, int page = 1) {
  Pagefeature record;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  EXPECT_EQ(0, QvfileLoad().load_pagefeature(path, record, page, flags));
  return record;
}

class PennibrixStrokesTest : public jvmtest::NoteNativesTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so the machine type set after it is the one the tests see.
    NoteNativesTest::SetUp();
    MACHINETYPE = kMachine;
  }

  // A one-page note of machine type 4 holding the strokes.
  std::string note(const std::vector<TrailContainer>& strokes, const std::string& disable = "none") {
    // The running number gives every call a new file, n0.note and then n1.note, so a test can hold
    // several notes at once.
    const std::string path = dir_.file("n" + std::to_string(count_++) + ".note");
    testsupport::EngineNotePage page;
    page.machineType = kMachine;
    page.strokes = strokes;
    page.disable = disable;
    EXPECT_TRUE(testsupport::writeEngineNote(path, page));
    return path;
  }
  // A fixture note with all four drawable layers (or only MAINLAYER), one
  // title and one outgoing link, and plain pen strokes on layers 0 and 1.
  std::string layeredNote(bool allLayers) {
    // Shares the counter with note() but uses another first letter, so the two helpers cannot
    // overwrite each other's files.
    const std::string path = dir_.file("f" + std::to_string(count_++) + ".note");
    notetest::FixtureOptions options;
    options.strokes = 2;
    options.allLayers = allLayers;
    // The fixture options take the converted machine type, whereas the page in note() takes the
    // plain number.
    options.machine = convert_machine_type(kMachine);
    notetest::buildFixtureNote(path, options);
    return path;
  }
  // The same page is given as source and target size, so the coordinates reach Java without
  // scaling.
  jobject javaTrails(std::vector<TrailContainer> trails) {
    return generate_jnitraildatas_by_trails(env_, kPage, kPage, trails, false, false, cv::Rect(), {});
  }
  jint size(jobject list) { return listSize(list); }
  // Reads a field declared as Object, which is also what a generic field looks like to JNI; a
  // field declared with another type would not be found under this signature. The class reference
  // is released here, and the returned value is a local reference left to the caller.
  jobject objectField(jobject o, const char* name) {
    jclass cls = env_->GetObjectClass(o);
    jobject v = env_->GetObjectField(o, env_->GetFieldID(cls, name, "Ljava/lang/Object;"));
    env_->DeleteLocalRef(cls);
    jvmtest::expectNoException(env_, name);
    return v;
  }
  jobject at(jobject list, jint i) { return listGet(list, i); }

  int count_ = 0;
};

// ---- Page queries -------------------------------------------------------------

TEST_F(PennibrixStrokesTest, DisableRectsComeBackConvertedAndNoneGivesAnEmptyList) {
  const std::string none = note({});
  jobject empty = PennibrixApi::get_page_disable_rects(env_, none, 1, 1000);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0, size(empty));

  // The entries are separated by bars. The one that is no rectangle and the empty end after the
  // last bar are dropped, so a single rectangle remains.
  const std::string one = note({}, "10,20,30,40|garbage|");
  jobject same = PennibrixApi::get_page_disable_rects(env_, one, 1, 1000);
  ASSERT_EQ(1, size(same));
  jobject r = at(same, 0);
  // The four fields hold x, y, width and height in that order.
  EXPECT_EQ(10, jvmtest::intField(env_, r, "arg0"));
  EXPECT_EQ(20, jvmtest::intField(env_, r, "arg1"));
  EXPECT_EQ(30, jvmtest::intField(env_, r, "arg2"));
  EXPECT_EQ(40, jvmtest::intField(env_, r, "arg3"));
  // Turned to the landscape code: the same rectangle at another place.
  jobject turned = PennibrixApi::get_page_disable_rects(env_, one, 1, 1090);
  ASSERT_EQ(1, size(turned));
  // The expected place comes from the engine's own rotation helper, so this checks that the query
  // converts to the requested code, not the arithmetic of the conversion.
  const cv::Rect expect = convert_to_rotation_rect(cv::Rect(10, 20, 30, 40), 1000, 1090,
                                                   convert_machine_type(kMachine), convert_machine_type(kMachine));
  EXPECT_EQ(expect.x, jvmtest::intField(env_, at(turned, 0), "arg0"));
  EXPECT_EQ(expect.width, jvmtest::intField(env_, at(turned, 0), "arg2"));
  // A page that does not exist: the empty list.
  EXPECT_EQ(0, size(PennibrixApi::get_page_disable_rects(env_, one, 9, 1000)));
}

TEST_F(PennibrixStrokesTest, RealRectOfNoStrokesIsZeroAndOfStrokesCoversThem) {
  // Without strokes the answer is still an object, with zeros in it, so Java needs no null check.
  jobject zero = PennibrixApi::get_trails_real_rect(env_, kMachine, 1000, javaTrails({}));
  EXPECT_EQ(0, jvmtest::intField(env_, zero, "arg2"));
  EXPECT_EQ(0, jvmtest::intField(env_, zero, "arg0"));
  jobject r = PennibrixApi::get_trails_real_rect(env_, kMachine, 1000, javaTrails(drawnInk({pageInk({{200, 300}, {400, 500}})})));
  // The points span x 200 to 400. Since the pen's width can push the edges outwards, the test asks
  // for a left edge of at most 200 and a right edge of at least 400 instead of exact values.
  EXPECT_LE(jvmtest::intField(env_, r, "arg0"), 200);
  EXPECT_GE(jvmtest::intField(env_, r, "arg0") + jvmtest::intField(env_, r, "arg2"), 400);
  // The points are 200 apart in y, so 150 is a loose lower bound.
  EXPECT_GT(jvmtest::intField(env_, r, "arg3"), 150);
}

TEST_F(PennibrixStrokesTest, StickerStrokesMoveToTheOriginAndOnlyMainLayerStrokesMakeOne) {
  const std::string sticker = dir_.file("a.sticker");
  ASSERT_TRUE(PennibrixApi::generate_sticker_by_trails(env_, kMachine, 1000,
                                                       javaTrails({pageInk({{120, 300}, {520, 500}})}), sticker));
  cv::Rect rect;
  ASSERT_TRUE(QvfileLoad().get_sticker_rect(sticker, rect));
  // The strokes start at x 120, y 300 on the page, so zeros here mean that they were shifted and
  // not stored where they were drawn.
  EXPECT_EQ(0, rect.x);
  EXPECT_EQ(0, rect.y);
  // From x 120 to 520 the stroke is 400 wide; a little less is accepted.
  EXPECT_GT(rect.width, 390);
  Fileindex index;
  ASSERT_EQ(0, QvfileLoad().load_fileindex(sticker, index));
  cv::Mat picture;
  ASSERT_EQ(0, QvfileLoad().get_sticker_mat(sticker, index, picture));
  // The stored picture has to match the stored rectangle exactly, to the pixel.
  EXPECT_EQ(rect.height, picture.rows);
  EXPECT_EQ(rect.width, picture.cols);

  const std::string refused = dir_.file("b.sticker");
  // The second stroke is on layer 1, and that one alone makes the whole request fail; it is not
  // just left out of the sticker.
  EXPECT_FALSE(PennibrixApi::generate_sticker_by_trails(
      env_, kMachine, 1000, javaTrails({pageInk({{120, 300}, {520, 500}}), pageInk({{10, 10}, {90, 90}}, 1)}), refused));
  // A refusal leaves no file behind, which also lets the next refused call use the same path.
  EXPECT_FALSE(notetest::pathExists(refused));
  EXPECT_FALSE(PennibrixApi::generate_sticker_by_trails(env_, kMachine, 1000, javaTrails({}), refused));
  EXPECT_FALSE(notetest::pathExists(refused));
}

// Strokes whose outline reaches far below the page: no sticker can hold
// their picture, so none is made.
TEST_F(PennibrixStrokesTest, StickerOfStrokesNoPictureCanHoldIsRefused) {
  std::vector<TrailContainer> trails = drawnInk({pageInk({{120, 300}, {520, 500}})});
  // Guards the access to the first outline below.
  ASSERT_FALSE(trails[0].m_contoursSrc.empty());
  // Only the outline gets the far point, while the stroke's own points stay where they were. The
  // refusal therefore shows that the sticker's size follows from the outline.
  trails[0].m_contoursSrc[0].push_back(cv::Point2f(300, 5000));
  trails[0].m_flagDrawUseCont = 1;
  const std::string sticker = dir_.file("far.sticker");
  testsupport::FileLogCapture log;
  EXPECT_FALSE(PennibrixApi::generate_sticker_by_trails(env_, kMachine, 1000, javaTrails(trails), sticker));
  EXPECT_TRUE(log.contains("Invalid sticker rectangle: "));
  EXPECT_FALSE(notetest::pathExists(sticker));
}

TEST_F(PennibrixStrokesTest, DigestResizeScalesPageOneAndKeepsItsStrokes) {
  const std::string path = note(drawnInk({pageInk({{300, 300}, {500, 500}}, 0, 1), pageInk({{600, 300}, {700, 400}}, 0, 2)}));
  // The factor 1 is the control case: the rewrite alone must not lose a stroke.
  ASSERT_TRUE(PennibrixApi::digest_pages_resize(path, 1.0f));
  EXPECT_EQ(2u, fileInk(path).size());
  ASSERT_TRUE(PennibrixApi::digest_pages_resize(path, 0.5f));
  const std::vector<TrailContainer> half = fileInk(path);
  ASSERT_EQ(2u, half.size());
  // The main layer was saved with the strokes drawn.
  const notetest::PageReadBack back = notetest::readPage(path, 1, kPage.width, kPage.height);
  ASSERT_FALSE(back.layers.empty());
  // Factors that are not positive numbers are refused; the file stays.
  const std::string before = notetest::fileBytes(path);
  // Any ordered comparison with NaN is false, so a plain test for "zero or less" would let it
  // through; it has to be refused on its own account.
  EXPECT_FALSE(PennibrixApi::digest_pages_resize(path, std::nanf("")));
  EXPECT_FALSE(PennibrixApi::digest_pages_resize(path, 0.0f));
  EXPECT_FALSE(PennibrixApi::digest_pages_resize(dir_.file("missing.note"), 1.0f));
  EXPECT_EQ(before, notetest::fileBytes(path));
}

TEST_F(PennibrixStrokesTest, LassoOnAFilePageSelectsTheStrokesInside) {
  const std::string path = note(drawnInk({pageInk({{300, 300}, {400, 400}}, 0, 1), pageInk({{900, 900}, {1000, 1000}}, 0, 2)}));
  // A closed square from 200 to 600, its first point repeated at the end. The stroke from 300 to
  // 400 lies inside and the one from 900 to 1000 outside.
  TrailContainer lasso = pageInk({{200, 200}, {600, 200}, {600, 600}, {200, 600}, {200, 200}});
  std::vector<TrailContainer> one = {lasso};
  // The query takes a single Java stroke, and the converter makes lists, so the lasso travels as a
  // list of one and is taken out again.
  jobject lassoList = generate_jnitrails_by_trails(env_, kPage, kPage, one, false, false, cv::Rect(), {});
  ASSERT_EQ(1, size(lassoList));
  jobject picked = PennibrixApi::get_specify_trails_from_file(env_, path, 1, "MAINLAYER", at(lassoList, 0));
  ASSERT_NE(nullptr, picked);
  const std::vector<TrailContainer> back = generate_trails_by_jnitrails(env_, picked);
  ASSERT_EQ(1u, back.size());
  EXPECT_EQ(1, back[0].m_trailNumInPage);
  // A page that does not exist: an empty list.
  EXPECT_EQ(0, size(PennibrixApi::get_specify_trails_from_file(env_, path, 5, "MAINLAYER", at(lassoList, 0))));
}

// ---- Stroke queries ------------------------------------------------------------

TEST_F(PennibrixStrokesTest, FilePageQueriesOfAMissingPage) {
  const std::string path = note({pageInk({{300, 300}, {400, 400}}, 0, 1)});
  PennibrixApi api;
  jobject all = api.get_file_page_trails(env_, path, 1);
  ASSERT_NE(nullptr, all);
  EXPECT_EQ(1, size(all));
  // A missing page gives null here but an empty list from the recognition query below. Callers
  // depend on this difference, so the two must not be brought into line by accident.
  EXPECT_EQ(nullptr, api.get_file_page_trails(env_, path, 4));
  jobject recogn = api.get_recogn_data_pointer_event_with_file(env_, path, 4, false);
  ASSERT_NE(nullptr, recogn);
  EXPECT_EQ(0, size(recogn));
  jobject boxes = api.get_filepage_textboxinfo(env_, path, 1);
  ASSERT_NE(nullptr, boxes);
  EXPECT_EQ(0, size(boxes));
  jobject pairs = api.get_file_textboxinfo(env_, path);
  ASSERT_NE(nullptr, pairs);
  EXPECT_EQ(0, size(pairs));
  QvCommon common;
  // Without a note path the long-press lasso reports code 55, and the query after it an empty
  // result.
  EXPECT_EQ(55, api.lasso_shadow_trails_by_long_press(&common, "", 1, "MAINLAYER", cv::Point(1, 1), false));
  EXPECT_TRUE(api.get_specific_shadow_trails_by_file("", 1, 0, 0).empty());
}

TEST_F(PennibrixStrokesTest, GeometryOfTheOpenPageKeepsLiveShapesOfTheListedLayers) {
  QvCommon common;
  qv_trail_operate op;
  GeometryInfo info;
  info.points = {{100, 100}, {300, 100}};
  // Builds a geometry stroke and then overwrites its status, so that live and removed shapes are
  // otherwise made alike.
  auto shape = [&](int layer, int number, int status) {
    TrailContainer t;
    op.generate_geometry_trail(t, convert_machine_type(kMachine), 1000, 3, 1, convert_layer(layer), number, info);
    t.rrd.predictName = "straightLine";
    t.m_trailStatus = status;
    return t;
  };
  // Each stroke after the first differs from it in one respect that matters: number 2 is on layer
  // 1, number 3 has a negative status, and number 4 is plain ink.
  common.PAGETRAILS = {shape(0, 1, 0), shape(1, 2, 0), shape(0, 3, -1), pageInk({{5, 5}, {50, 50}}, 0, 4)};
  // Makes sure the generated stroke counts as geometry at all; otherwise the empty result expected
  // further down would prove nothing.
  ASSERT_TRUE(is_geometrytrail(common.PAGETRAILS[0]));
  PennibrixApi api;
  const std::vector<TrailContainer> main =
      generate_trails_by_jnitrails(env_, api.get_cur_page_geometry_trails(env_, &common, "MAINLAYER,BGLAYER"));
  // Number 2 is on a layer that is not listed, 3 is not live and 4 is no geometry, so only number
  // 1 is left. Listing LAYER1 as well brings number 2 back.
  ASSERT_EQ(1u, main.size());
  EXPECT_EQ(1, main[0].m_trailNumInPage);
  EXPECT_EQ(2u, generate_trails_by_jnitrails(env_, api.get_cur_page_geometry_trails(env_, &common, "MAINLAYER,LAYER1"))
                    .size());
  EXPECT_EQ(0, size(api.get_cur_page_geometry_trails(env_, &common, "BGLAYER")));
  // One shape and one pen stroke are selected, and only the shape may be reported.
  common.REGIONALTRAILS = {common.PAGETRAILS[0], common.PAGETRAILS[3]};
  EXPECT_EQ(1, size(PennibrixApi::get_lasso_geometryinfo(env_, &common)));
  EXPECT_EQ(nullptr, PennibrixApi::get_lasso_geometryinfo(env_, nullptr));
}

TEST_F(PennibrixStrokesTest, OpenPageAndSelectionStrokesGoToJava) {
  const std::string path = note({});
  QvCommon common;
  common.PAGETRAILS = {pageInk({{10, 10}, {20, 20}}, 0, 1), pageInk({{30, 30}, {40, 40}}, 0, 2)};
  common.REGIONALTRAILS = {common.PAGETRAILS[1]};
  PennibrixApi api;
  EXPECT_EQ(2, size(api.get_cur_page_trails(env_, &common, path)));
  EXPECT_EQ(1, size(api.get_region_trails(env_, &common, path)));
  // The open page still holds two strokes, yet a note file that cannot be found gives an empty
  // list.
  EXPECT_EQ(0, size(api.get_cur_page_trails(env_, &common, dir_.file("missing.note"))));
  EXPECT_EQ(0, size(api.get_curpage_textboxinfo(env_, &common)));
  EXPECT_EQ(0, size(api.get_lasso_textboxinfo(env_, &common)));
}

TEST_F(PennibrixStrokesTest, SelectionStrokeOnTheOpenPagePicksWhatItEncloses) {
  QvCommon common;
  // The same lasso and strokes as in the file test, but the strokes come from the context and no
  // file is involved. Number 1 must again be the only one picked.
  common.PAGETRAILS = drawnInk({pageInk({{300, 300}, {400, 400}}, 0, 1), pageInk({{900, 900}, {1000, 1000}}, 0, 2)});
  std::vector<TrailContainer> one = {pageInk({{200, 200}, {600, 200}, {600, 600}, {200, 600}, {200, 200}})};
  jobject lassoList = generate_jnitrails_by_trails(env_, kPage, kPage, one, false, false, cv::Rect(), {});
  PennibrixApi api;
  const std::vector<TrailContainer> picked =
      generate_trails_by_jnitrails(env_, api.get_specify_trails(env_, &common, at(lassoList, 0)));
  ASSERT_EQ(1u, picked.size());
  EXPECT_EQ(1, picked[0].m_trailNumInPage);
}

// ---- Page stroke modification ---------------------------------------------------

TEST_F(PennibrixStrokesTest, ReplacementWithNoStrokesBlanksEveryLayerAndDropsTitlesAndLinks) {
  std::string path = layeredNote(true);
  // The title and the strokes have to be there first, or their absence after the call would say
  // nothing.
  ASSERT_TRUE(hasKeyPrefix(indexKeys(path), "TITLE_0001"));
  ASSERT_FALSE(fileInk(path).empty());
  PennibrixApi api;
  // An empty list is a valid replacement that clears the page, not an error.
  ASSERT_TRUE(api.modify_page_trails_from_file(env_, path, 1, javaTrails({})));
  EXPECT_TRUE(fileInk(path).empty());
  const std::vector<std::string> keys = indexKeys(path);
  EXPECT_FALSE(hasKeyPrefix(keys, "TITLE_0001"));
  EXPECT_FALSE(hasKeyPrefix(keys, "LINKO_0001"));
  // The entries have the form "key=site", so this checks the value of the DIRTY entry as well as
  // its presence.
  EXPECT_TRUE(hasKeyPrefix(keys, "DIRTY=1"));
  const Pagefeature record = pageRecord(path);
  EXPECT_EQ(0, record.PAGETEXTBOX);
  EXPECT_EQ("none", record.DISABLE);
  const notetest::PageReadBack back = notetest::readPage(path, 1, kPage.width, kPage.height);
  // The layers are blanked, not removed: all four are still stored.
  ASSERT_EQ(4u, back.layers.size());
  for (const std::vector<unsigned char>& layer : back.layers) {
    // Two empty vectors would compare equal, so a layer without pixels has to be ruled out before
    // the comparison with white.
    ASSERT_FALSE(layer.empty());
    EXPECT_EQ(std::vector<unsigned char>(layer.size(), 255), layer);
  }
}

TEST_F(PennibrixStrokesTest, ReplacementDrawsTheNewStrokesIntoTheirLayers) {
  std::string path = layeredNote(true);
  PennibrixApi api;
  ASSERT_TRUE(api.modify_page_trails_from_file(
      env_, path, 1, javaTrails({pageInk({{100, 100}, {500, 500}}, 0, 1), pageInk({{700, 700}, {900, 900}}, 2, 2)})));
  const std::vector<TrailContainer> back = fileInk(path);
  ASSERT_EQ(2u, back.size());
  EXPECT_EQ(2, back[1].layer);
  const notetest::PageReadBack layers = notetest::readPage(path, 1, kPage.width, kPage.height);
  ASSERT_EQ(4u, layers.layers.size());
  // The layers are flat byte arrays indexed by row times width plus column. The first stroke
  // passes through (300, 300) and the second through (800, 800), so each is looked for in the
  // layer it belongs to, and the second also in the main layer, where it must not show.
  EXPECT_LT(layers.layers[0][300 * kPage.width + 300], 128);
  EXPECT_EQ(255, layers.layers[0][800 * kPage.width + 800]);
  EXPECT_LT(layers.layers[2][800 * kPage.width + 800], 128);
}

TEST_F(PennibrixStrokesTest, StrokesOnALayerThePageLacksLeaveTheFileAsItWas) {
  std::string path = layeredNote(false);
  const std::string before = notetest::fileBytes(path);
  PennibrixApi api;
  // The fixture has only the main layer, and the stroke asks for layer 2. The call must fail as a
  // whole without creating the layer or changing a byte.
  EXPECT_FALSE(api.modify_page_trails_from_file(env_, path, 1, javaTrails({pageInk({{100, 100}, {500, 500}}, 2, 1)})));
  EXPECT_EQ(before, notetest::fileBytes(path));
}

TEST_F(PennibrixStrokesTest, AFailedAppendIsCutBackToTheOldFile) {
  std::string path = layeredNote(true);
  const std::string before = notetest::fileBytes(path);
  PennibrixApi api;
  // The failing write is moved from the first one to later ones, so that the append breaks off
  // with different amounts already written. All rounds use the same file, which works only because
  // each failure restores it.
  for (int nth : {0, 3, 6}) {
    notetest::failOneOperation(QvIoOp::Write, nth);
    // A new list for each round, so that no round starts from what the previous call did to its
    // strokes.
    std::vector<TrailContainer> trails = {pageInk({{100, 100}, {500, 500}}, 0, 1)};
    EXPECT_FALSE(api.write_page_trails_to_file(path, 1, trails, {"MAINLAYER"})) << nth;
    // The injected failure is removed before the file is compared and before the next round sets
    // its own.
    qv_set_io_seam(nullptr);
    EXPECT_EQ(before, notetest::fileBytes(path)) << nth;
  }
}

TEST_F(PennibrixStrokesTest, ModificationPlans) {
  const std::vector<TrailContainer> page = {pageInk({{1, 1}, {9, 9}}, 0, 1), pageInk({{1, 1}, {9, 9}}, 1, 2)};
  TrailContainer box = pageInk({{1, 1}, {9, 9}}, 0, 3);
  // The type number is the only thing that sets this stroke apart from ordinary ink, and it is
  // enough to make a plan report special strokes.
  box.m_trailType = 5000000;
  const std::vector<TrailContainer> withBox = {page[0], page[1], box};
  using Plan = PennibrixApi::ModifyPageTrailsCachePrepareResult;
  // Layer 4 is outside the layers that can be modified, so the plan fails although stroke 1
  // exists.
  const Plan badLayer = PennibrixApi::prepare_modify_page_trails_from_jni(env_, 4, intList({1}), nullptr, page);
  EXPECT_FALSE(badLayer.success);
  // A request that neither deletes nor inserts is refused and does not pass as an empty success.
  const Plan nothing = PennibrixApi::prepare_modify_page_trails_from_jni(env_, 0, nullptr, nullptr, page);
  EXPECT_FALSE(nothing.success);
  // The request names layer 1, but the new stroke carries layer 0; it is refused, not moved to the
  // named layer.
  const Plan insertMismatch = PennibrixApi::prepare_modify_page_trails_from_jni(
      env_, 1, nullptr, javaTrails({pageInk({{5, 5}, {6, 6}}, 0, 9)}), page);
  EXPECT_FALSE(insertMismatch.success);
  // Stroke 2 exists, but on layer 1, so deleting it through layer 0 fails.
  const Plan deleteMismatch = PennibrixApi::prepare_modify_page_trails_from_jni(env_, 0, intList({2}), nullptr, page);
  EXPECT_FALSE(deleteMismatch.success);
  // A number that is not on the page is no error, unlike one on the wrong layer. The plan succeeds
  // with the strokes unchanged and names no layer to redraw.
  const Plan missed = PennibrixApi::prepare_modify_page_trails_from_jni(env_, 0, intList({7}), nullptr, page);
  ASSERT_TRUE(missed.success);
  EXPECT_EQ(2u, missed.trails.size());
  EXPECT_TRUE(missed.layer_names.empty());
  EXPECT_FALSE(missed.has_special_trails);
  const Plan ink1 = PennibrixApi::prepare_modify_page_trails_from_jni(
      env_, 1, intList({2}), javaTrails({pageInk({{5, 5}, {6, 6}}, 1, 9)}), page);
  ASSERT_TRUE(ink1.success);
  ASSERT_EQ(2u, ink1.trails.size());
  EXPECT_EQ(1, ink1.trails[0].m_trailNumInPage);
  // Strokes that stay keep their order and the new ones go to the end: 1 and 2 minus 2 plus 9
  // gives 1, 9.
  EXPECT_EQ(9, ink1.trails[1].m_trailNumInPage);
  EXPECT_EQ(std::vector<std::string>{"LAYER1"}, ink1.layer_names);
  EXPECT_FALSE(ink1.has_special_trails);
  const Plan boxGone = PennibrixApi::prepare_modify_page_trails_from_jni(env_, 0, intList({3}), nullptr, withBox);
  ASSERT_TRUE(boxGone.success);
  // The strokes left over are plain ink, so the deleted box alone has to raise the flag.
  EXPECT_TRUE(boxGone.has_special_trails);
  EXPECT_EQ(2u, boxGone.trails.size());
}

TEST_F(PennibrixStrokesTest, ModifyInFileDeletesAndInsertsOnOneLayer) {
  std::string path = layeredNote(true);
  const std::vector<TrailContainer> before = fileInk(path);
  ASSERT_EQ(2u, before.size());
  PennibrixApi api;
  // The deletion and the insertion are one request on layer 0. The stroke on layer 1 must come
  // through untouched, which is why it ends up first in the list read back.
  ASSERT_TRUE(api.modify_page_trails_in_file(env_, path, 1, 0, intList({before[0].m_trailNumInPage}),
                                             javaTrails({pageInk({{100, 100}, {200, 200}}, 0, 40)})));
  const std::vector<TrailContainer> after = fileInk(path);
  ASSERT_EQ(2u, after.size());
  EXPECT_EQ(before[1].m_trailNumInPage, after[0].m_trailNumInPage);
  EXPECT_EQ(40, after[1].m_trailNumInPage);
  const std::string kept = notetest::fileBytes(path);
  // Layer 5 and, on the next line, page 3 do not exist; both requests are turned down before
  // anything is written.
  EXPECT_FALSE(api.modify_page_trails_in_file(env_, path, 1, 5, intList({40}), nullptr));
  EXPECT_FALSE(api.modify_page_trails_in_file(env_, path, 3, 0, intList({40}), nullptr));
  EXPECT_EQ(kept, notetest::fileBytes(path));
}

TEST_F(PennibrixStrokesTest, ModifyInCacheReplacesTheOpenPageAndForgetsUndo) {
  QvCommon common;
  // The layer image has to exist before the call, because the new stroke is looked for in its
  // pixels below.
  common.init_layer_cimage("MAINLAYER", kMachine, 1000, true);
  common.PAGETRAILS = {pageInk({{100, 100}, {200, 200}}, 0, 1)};
  // Puts an entry on the undo list first, so that finding the list empty afterwards means
  // something. The old entries describe strokes that the replacement has discarded.
  common.add_refund_list(common.MAINLAYERCIMAGE);
  ASSERT_FALSE(common.REFUNDLIST.empty());
  std::vector<TrailContainer> next = {pageInk({{500, 500}, {700, 700}}, 0, 2)};
  PennibrixApi api;
  ASSERT_TRUE(api.modify_page_trails_in_cache(&common, 0, 1, next));
  ASSERT_EQ(1u, common.PAGETRAILS.size());
  EXPECT_EQ(2, common.PAGETRAILS[0].m_trailNumInPage);
  EXPECT_TRUE(common.REFUNDLIST.empty());
  EXPECT_EQ(1, common.UNSAVED_STEPS);
  // This square lies around the middle of the new stroke, and the one in the next check around the
  // middle of the old.
  EXPECT_GT(testsupport::inkedPixels(common.MAINLAYERCIMAGE, cv::Rect(550, 550, 100, 100)), 0);
  EXPECT_EQ(0, testsupport::inkedPixels(common.MAINLAYERCIMAGE, cv::Rect(120, 120, 60, 60)));
  std::vector<TrailContainer> more = next;
  EXPECT_FALSE(api.modify_page_trails_in_cache(&common, 4, 1, more));
  EXPECT_FALSE(api.modify_page_trails_in_cache(nullptr, 0, 1, more));
}

TEST_F(PennibrixStrokesTest, ATextBoxWrittenToOnePageIsListedWithItsPage) {
  const std::string path = dir_.file("three.note");
  notetest::FixtureOptions options;
  options.pages = 3;
  options.strokes = 2;
  options.machine = convert_machine_type(kMachine);
  notetest::buildFixtureNote(path, options);
  // The strokes already on page 2 are read first and handed back together with the box.
  std::vector<TrailContainer> page2 = fileInk(path, 2);
  TextboxInfo info;
  info.full_text = "box";
  info.text_rect = cv::Rect(100, 120, 200, 80);
  TrailContainer box;
  ASSERT_TRUE(qv_trail_operate().generate_textbox_trail(page2, kMachine, 1000, 3, box, 2, "MAINLAYER", 30, info));
  box.m_trailNumInPage = 50;
  page2.push_back(box);
  std::string target = path;
  PennibrixApi api;
  ASSERT_TRUE(api.write_page_trails_to_file(target, 2, page2, {"MAINLAYER"}));
  const Pagefeature record = pageRecord(path, 2);
  // Writing the box also updates the page record: the text box field becomes 1 and DISABLE is no
  // longer "none". The later queries for boxes and disable rectangles are checked against the same
  // file.
  EXPECT_EQ(1, record.PAGETEXTBOX);
  EXPECT_NE("none", record.DISABLE);

  jobject pairs = api.get_file_textboxinfo(env_, path);
  // Each entry pairs a page number with that page's boxes. Of the three pages only the second has
  // one, so pages without boxes get no entry.
  ASSERT_EQ(1, size(pairs));
  jobject pair = at(pairs, 0);
  jobject first = objectField(pair, "first");
  // The page number arrives as a boxed Integer and has to be unpacked through its intValue method.
  const jint pageNumber = env_->CallIntMethod(first, g_jni_integer_method_intvalue);
  jvmtest::expectNoException(env_, "intValue");
  EXPECT_EQ(2, pageNumber);
  EXPECT_EQ(1, size(objectField(pair, "second")));
  EXPECT_EQ(1, size(api.get_filepage_textboxinfo(env_, path, 2)));
  EXPECT_EQ(0, size(api.get_filepage_textboxinfo(env_, path, 1)));
  // The disable rectangle of the text box comes back for the page.
  EXPECT_EQ(1, size(PennibrixApi::get_page_disable_rects(env_, path, 2, 1000)));
}

TEST_F(PennibrixStrokesTest, CleaningALayer) {
  std::string path = layeredNote(true);
  PennibrixApi api;
  const std::string before = notetest::fileBytes(path);
  std::string layer3 = "LAYER3";
  // The fixture has no stroke on LAYER3, so the call succeeds without writing; even the DIRTY
  // entry stays as it was. An unknown layer name, in contrast, fails.
  ASSERT_TRUE(api.clean_page_layer_from_file(path, 1, layer3));
  EXPECT_EQ(before, notetest::fileBytes(path));
  std::string bogus = "NOLAYER";
  EXPECT_FALSE(api.clean_page_layer_from_file(path, 1, bogus));
  EXPECT_EQ(before, notetest::fileBytes(path));

  std::string main = "MAINLAYER";
  ASSERT_TRUE(api.clean_page_layer_from_file(path, 1, main));
  const std::vector<TrailContainer> after = fileInk(path);
  // One stroke was on each of layers 0 and 1, so only the one on layer 1 is left.
  ASSERT_EQ(1u, after.size());
  EXPECT_EQ(1, after[0].layer);
  const std::vector<std::string> keys = indexKeys(path);
  // The title and the link belong to the main layer's content here and go with it.
  EXPECT_FALSE(hasKeyPrefix(keys, "TITLE_0001"));
  EXPECT_FALSE(hasKeyPrefix(keys, "LINKO_0001"));
  EXPECT_TRUE(hasKeyPrefix(keys, "DIRTY=1"));
  const notetest::PageReadBack back = notetest::readPage(path, 1, kPage.width, kPage.height);
  ASSERT_FALSE(back.layers.empty());
  EXPECT_EQ(std::vector<unsigned char>(back.layers[0].size(), 255), back.layers[0]);
}

// ---- Fill pen -------------------------------------------------------------------

class FillPenTest : public PennibrixStrokesTest {
 protected:
  void SetUp() override {
    PennibrixStrokesTest::SetUp();
    // The image is created first, then the square's strokes are put on the page and drawn into it,
    // so that the page list and the pixels agree before the first tap.
    common_.init_layer_cimage("MAINLAYER", kMachine, 1000, true);
    common_.PAGETRAILS = inkSquare(300, 300, 400, 1);
    redrawTrails(common_.MAINLAYERCIMAGE, common_.PAGETRAILS, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  }
  // Rows are widthStep bytes apart, which need not equal the width, so the offset has to use the
  // step.
  int pixel(int x, int y) { return common_.MAINLAYERCIMAGE->p[y * common_.MAINLAYERCIMAGE->widthStep + x]; }

  QvCommon common_;
  PennibrixApi api_;
};

TEST_F(FillPenTest, CreateRecolourAndEraseAFill) {
  const cv::Point inside(500, 500);
  // The colour 255 means erase, and with no fill at this place yet there is nothing to erase.
  EXPECT_FALSE(api_.generate_fill_trail(&common_, 1, "MAINLAYER", inside, 255));
  ASSERT_TRUE(api_.generate_fill_trail(&common_, 1, "MAINLAYER", inside, 128));
  // The square consists of four strokes numbered from 1, so the fill becomes the fifth stroke and
  // gets number 5.
  ASSERT_EQ(5u, common_.PAGETRAILS.size());
  // This reference points into the vector, and a later call that adds strokes can make it invalid,
  // so it is used only before the next one.
  const TrailContainer& fill = common_.PAGETRAILS.back();
  EXPECT_EQ(13, fill.penType);
  EXPECT_EQ(128, fill.penColor);
  EXPECT_EQ(5, fill.m_trailNumInPage);
  EXPECT_EQ(1, common_.UNSAVED_STEPS);
  EXPECT_EQ(1u, common_.REFUNDLIST.size());
  // The drawn gray may be off by up to two levels from the requested colour, so an exact match is
  // not asked for.
  EXPECT_NEAR(128, pixel(500, 500), 2);
  EXPECT_EQ(255, pixel(100, 100));

  // Filling again with the colour already there is refused and adds neither a stroke nor a step.
  EXPECT_FALSE(api_.generate_fill_trail(&common_, 1, "MAINLAYER", inside, 128));
  // Recolouring adds two strokes: the new fill, number 6, and a control stroke with code 1 that
  // names the old and the new fill, 5 and 6. The old fill stays in the list with a negative
  // status, so five strokes become seven.
  ASSERT_TRUE(api_.generate_fill_trail(&common_, 1, "MAINLAYER", inside, 64));
  ASSERT_EQ(7u, common_.PAGETRAILS.size());
  EXPECT_EQ(-5, common_.PAGETRAILS[4].m_trailStatus);
  EXPECT_EQ(64, common_.PAGETRAILS[5].penColor);
  EXPECT_EQ(6, common_.PAGETRAILS[5].m_trailNumInPage);
  EXPECT_EQ(1, common_.PAGETRAILS[6].m_copy);
  EXPECT_EQ((std::vector<int>{5, 6}), common_.PAGETRAILS[6].m_controlNums);
  EXPECT_NEAR(64, pixel(500, 500), 2);

  // Erasing adds only a control stroke, with code 14 and the number 6 it acts on, so seven become
  // eight. The erased fill gets status -16, not the -5 of a recoloured one.
  ASSERT_TRUE(api_.generate_fill_trail(&common_, 1, "MAINLAYER", inside, 255));
  ASSERT_EQ(8u, common_.PAGETRAILS.size());
  EXPECT_EQ(-16, common_.PAGETRAILS[5].m_trailStatus);
  EXPECT_EQ(14, common_.PAGETRAILS[7].m_copy);
  EXPECT_EQ(std::vector<int>{6}, common_.PAGETRAILS[7].m_controlNums);
  EXPECT_EQ(255, pixel(500, 500));
  // Three calls were accepted and each counts as one step; the two refused ones left no trace.
  EXPECT_EQ(3, common_.UNSAVED_STEPS);
}

TEST_F(FillPenTest, RefusedTapsChangeNothing) {
  // A refusal has to come before anything is recorded, so the stroke count, the step counter and
  // the undo list are all compared after the whole series.
  const size_t strokes = common_.PAGETRAILS.size();
  // On the ink itself, on another layer name, off the page, with a colour
  // that is no gray value, and without a context.
  EXPECT_FALSE(api_.generate_fill_trail(&common_, 1, "MAINLAYER", cv::Point(300, 500), 128));
  EXPECT_FALSE(api_.generate_fill_trail(&common_, 1, "NOLAYER", cv::Point(500, 500), 128));
  EXPECT_FALSE(api_.generate_fill_trail(&common_, 1, "MAINLAYER", cv::Point(-4, 500), 128));
  EXPECT_FALSE(api_.generate_fill_trail(&common_, 1, "MAINLAYER", cv::Point(500, 99999), 128));
  EXPECT_FALSE(api_.generate_fill_trail(&common_, 1, "MAINLAYER", cv::Point(500, 500), 300));
  EXPECT_FALSE(api_.generate_fill_trail(nullptr, 1, "MAINLAYER", cv::Point(500, 500), 128));
  EXPECT_EQ(strokes, common_.PAGETRAILS.size());
  EXPECT_EQ(0, common_.UNSAVED_STEPS);
  EXPECT_TRUE(common_.REFUNDLIST.empty());
}

}  // namespace
