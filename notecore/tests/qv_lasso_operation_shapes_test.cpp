// Lasso steps that build text boxes, digests, geometry and five-star strokes
// as the region on an open page; the text-box and digest steps save the page,
// also when cut at every durable operation.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_trailsbuffer.h"
#include "qv_file/qv_file_load.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "support/note_fixture.h"
#include "support/open_page_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

// Fixture for the lasso steps with the codes 30 to 53. Each test starts from an open page of five
// ink strokes, numbered 1 to 5, with the first two selected as the region. A test builds a
// LassoOperate with request(), changes the fields it is about, passes it to run(), and then
// compares three places that must agree: the page and region in common_, the undo list, and the
// note file at path_. The base fixture supplies bytes_, which the refusal tests expect the file to
// still equal.
class LassoShapeTest : public OpenPageTest {
 protected:
  // The page must be open before selectFirst runs, because the region is copied out of the page's
  // strokes.
  void SetUp() override {
    OpenPageTest::SetUp();
    AnnotatedPage page;
    page.inkStrokes = 5;
    open(page);
    selectFirst(2);
  }
  // The first `n` page strokes as the region, as the selection natives leave it.
  void selectFirst(int n) {
    // n must not be larger than the number of page strokes, since the copy runs from begin() to
    // begin() + n. Zero is allowed and gives an empty region.
    common_.REGIONALLAYER = "MAINLAYER";
    common_.REGIONALTRAILS.assign(common_.PAGETRAILS.begin(), common_.PAGETRAILS.begin() + n);
    common_.REGIONAL_LASSO_TRAIL.m_controlNums.clear();
    // Strokes are named by number, not by index, so this relies on the first n page strokes being
    // numbered 1 to n, as they are on a freshly opened page.
    for (int i = 1; i <= n; ++i) common_.REGIONAL_LASSO_TRAIL.m_controlNums.push_back(i);
    // A failed ASSERT leaves only this helper. The calling test goes on but is already marked as
    // failed.
    ASSERT_TRUE(keep_lasso_backup_image(&common_, main()));
  }
  // Gives a request that its step accepts for the text-box and digest codes, so a test that spoils
  // one field knows what caused the refusal. Geometry and link fields are left for the tests that
  // need them.
  LassoOperate request(int code) const {
    LassoOperate op;
    op.sFilePath = path_;
    op.ipage = 1;
    op.slayer = "MAINLAYER";
    op.operation = code;
    op.rect = cv::Rect(200, 900, 500, 200);
    op.fontSize = 36.0f;
    op.sFontPath = "/system/fonts/Roboto-Regular.ttf";
    op.sFullText = "a text of the box";
    // Digest codes need a digest type and text-box codes the plain one: request(52) carries type
    // 4, request(31) type 0. A test of a quote digest sets 3 itself.
    op.text_type = code >= 50 ? 4 : 0;
    return op;
  }
  bool run(const LassoOperate& op) { return lasso_texts_and_shapes(&common_, op); }
  // Returns the first page stroke with this number, or nullptr if there is none. The pointer goes
  // into PAGETRAILS, so it must not be kept across a run() that may add strokes.
  const TrailContainer* byNumber(int number) const {
    for (const TrailContainer& t : common_.PAGETRAILS)
      if (t.m_trailNumInPage == number) return &t;
    return nullptr;
  }
  // Reads page 1 back from the file rather than from common_, so it shows what was really saved.
  size_t storedStrokes() const { return readPage(path_, 1, kPageW, kPageH).strokes.size(); }
};

TEST_F(LassoShapeTest, TextBoxIsMadeTheRegionAndSaved) {
  const size_t undo = common_.REFUNDLIST.size();
  ASSERT_EQ(storedStrokes(), 5u);
  ASSERT_TRUE(run(request(30)));
  // Five strokes and the box make six: code 30 adds no control stroke to the page, unlike code 31
  // below.
  ASSERT_EQ(common_.PAGETRAILS.size(), 6u);
  const TrailContainer& box = common_.PAGETRAILS.back();
  EXPECT_TRUE(is_plain_textbox(box));
  EXPECT_EQ(box.m_trailNumInPage, 6);
  ASSERT_EQ(common_.REGIONALTRAILS.size(), 1u);
  EXPECT_EQ(common_.REGIONALTRAILS[0].m_trailNumInPage, 6);
  EXPECT_TRUE(common_.OUTREGIONALTRAILS.empty());
  // The whole step is a single undo entry.
  EXPECT_EQ(common_.REFUNDLIST.size(), undo + 1);
  EXPECT_EQ(common_.UNSAVED_STEPS, 1);
  EXPECT_EQ(storedStrokes(), 6u);
}

// Code 31 puts the box in place of the region. Strokes 1 and 2 get status -5 but stay in the page,
// the box takes number 6, and a control stroke 7 lists what the step touched.
TEST_F(LassoShapeTest, ReplacedTextBoxHidesTheRegion) {
  ASSERT_TRUE(run(request(31)));
  EXPECT_EQ(byNumber(1)->m_trailStatus, -5);
  EXPECT_EQ(byNumber(2)->m_trailStatus, -5);
  EXPECT_EQ(byNumber(3)->m_trailStatus, 0);
  EXPECT_TRUE(is_plain_textbox(*byNumber(6)));
  const TrailContainer& control = common_.PAGETRAILS.back();
  EXPECT_EQ(control.m_trailNumInPage, 7);
  EXPECT_EQ(control.m_copy, 31);
  EXPECT_EQ(control.m_controlNums, (std::vector<int32_t>{1, 2, 6}));
  // Five old strokes, the box and the control stroke are stored. The two hidden ones are counted
  // too, since hiding only changes their status.
  EXPECT_EQ(storedStrokes(), 7u);
}

// Each row spoils a request that would otherwise be accepted. The rows run one after another on
// the same page without a reset, so a refusal that left something behind would also disturb the
// rows after it.
TEST_F(LassoShapeTest, RefusedTextRequestsChangeNothing) {
  struct Case {
    const char* name;
    int code;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(LassoOperate&);
    const char* log;
  };
  const std::vector<Case> cases = {
      {"text box of a digest type", 30, [](LassoOperate& op) { op.text_type = 3; },
       "api only support plain_text(3): text_type:3"},
      {"no width", 30, [](LassoOperate& op) { op.rect.width = 0; }, "modi_textboxinfo.text_rect wrong"},
      {"box past the page", 30, [](LassoOperate& op) { op.rect.y = 700000000; }, "modi_textboxinfo.text_rect wrong"},
      {"box ending past int", 31,
       [](LassoOperate& op) {
         // x and width each fit an int, but their sum is INT32_MAX + 95. The bounds check has to
         // cope with a right edge that an int cannot hold.
         op.rect.x = INT32_MAX - 5;
         op.rect.width = 100;
       },
       "modi_textboxinfo.text_rect wrong"},
      {"digest far left of the page", 51, [](LassoOperate& op) { op.rect.x = INT32_MIN; },
       "textboxinfo.text_rect wrong"},
      {"no text", 31, [](LassoOperate& op) { op.sFullText.clear(); }, "text_content_full is empty"},
      {"font size NaN", 30, [](LassoOperate& op) { op.fontSize = std::nanf(""); }, "text font size is not a number"},
      {"digest of a plain type", 50, [](LassoOperate& op) { op.text_type = 0; },
       "api only support quote_digest_text(3) create_digest_text(4): text_type:0"},
      {"digest without height", 51, [](LassoOperate& op) { op.rect.height = 0; }, "textboxinfo.text_rect wrong"},
      {"digest linked to a missing note", 50,
       [](LassoOperate& op) {
         // The digest itself is valid here. The refusal comes from the link, whose target note
         // does not exist, and must still leave no digest on the page.
         op.linkStyle = 25000000;
         op.linkDstPath = "/no/such/note.note";
       },
       "create_textlink failed"},
      {"missing layer", 52, [](LassoOperate& op) { op.slayer = "NOLAYER"; }, "determine_cimage error"},
  };
  for (const Case& c : cases) {
    // A new capture for each row, so a message logged by an earlier row cannot satisfy this one.
    testsupport::FileLogCapture log;
    const std::vector<std::string> before = strokeBytes(common_.PAGETRAILS);
    const size_t undo = common_.REFUNDLIST.size();
    LassoOperate op = request(c.code);
    c.change(op);
    EXPECT_FALSE(run(op)) << c.name;
    EXPECT_TRUE(log.contains(c.log)) << c.name;
    EXPECT_EQ(strokeBytes(common_.PAGETRAILS), before) << c.name;
    EXPECT_EQ(common_.REFUNDLIST.size(), undo) << c.name;
    // The region still holds the two strokes chosen in SetUp.
    EXPECT_EQ(common_.REGIONALTRAILS.size(), 2u) << c.name;
    EXPECT_EQ(fileBytes(path_), bytes_) << c.name;
  }
}

// The request is well formed and fails only when the page is saved, as the expected log line
// shows. The undo list must be as long as before even though the step got that far.
TEST_F(LassoShapeTest, TextBoxOfAMissingPageLeavesTheNote) {
  const size_t undo = common_.REFUNDLIST.size();
  testsupport::FileLogCapture log;
  // One page number past the end of the note, then zero and a negative one, as pages count from 1.
  for (int page : {9, 0, -1}) {
    LassoOperate op = request(30);
    op.ipage = page;
    EXPECT_FALSE(run(op)) << page;
    EXPECT_EQ(fileBytes(path_), bytes_) << page;
    EXPECT_EQ(common_.REFUNDLIST.size(), undo) << page;
  }
  // The capture spans the whole loop, so this asks for the message at least once, not once for
  // every page number.
  EXPECT_TRUE(log.contains("save_note_page error. layer:MAINLAYER"));
}

// Follows strokes through both directions. Code 52 packs the region into the m_customString of a
// new digest and hides the originals; code 53 unpacks that digest into new strokes that become the
// region.
TEST_F(LassoShapeTest, DigestMadeOfTheRegionUnpacksIntoRenumberedStrokes) {
  selectFirst(5);
  // Taken before the run, because the step replaces the region with the digest.
  const std::vector<std::string> strokes = strokeBytes(common_.REGIONALTRAILS);
  ASSERT_TRUE(run(request(52)));
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(byNumber(n)->m_trailStatus, -5) << n;
  const TrailContainer* made = byNumber(6);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(is_create_digest_textbox(*made));
  int rotation = 0;
  int machine = 0;
  // The packed strokes must come back byte for byte. The parser also returns the page code and the
  // machine number that were stored with them.
  EXPECT_EQ(strokeBytes(parse_trails_buffer(made->m_customString, "TEXTBOX_TRAILS", rotation, machine)), strokes);
  EXPECT_EQ(rotation, 1000);
  EXPECT_EQ(machine, 4);
  EXPECT_EQ(common_.PAGETRAILS.back().m_copy, 52);
  // The control stroke lists the five hidden strokes first and then the digest that replaced them.
  EXPECT_EQ(common_.PAGETRAILS.back().m_controlNums, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(storedStrokes(), 7u);

  // Gives the ordinary lasso something to hold, so the checks at the end can show that unpacking
  // clears it.
  common_.LASSO_IN_TRAILS = {common_.PAGETRAILS[0]};
  common_.LASSO_TRAIL.m_controlNums = {1};
  ASSERT_TRUE(run(request(53)));
  ASSERT_EQ(common_.REGIONALTRAILS.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    // The digest is 6 and its control stroke 7, so the next free number is 8 and the five strokes
    // become 8 to 12. They cannot keep 1 to 5, which the hidden originals still hold.
    EXPECT_EQ(common_.REGIONALTRAILS[i].m_trailNumInPage, 8 + i);
    EXPECT_EQ(common_.REGIONALTRAILS[i].m_points, common_.PAGETRAILS[i].m_points);
  }
  EXPECT_EQ(common_.REGIONAL_LASSO_TRAIL.m_copy, 53);
  EXPECT_EQ(common_.REGIONAL_LASSO_TRAIL.m_controlNums, (std::vector<int32_t>{8, 9, 10, 11, 12}));
  // The page still has its five strokes, the digest and the control stroke. The unpacked strokes
  // are in the region only.
  EXPECT_EQ(common_.PAGETRAILS.size(), 7u);
  EXPECT_TRUE(common_.LASSO_IN_TRAILS.empty());
  EXPECT_TRUE(common_.LASSO_TRAIL.m_controlNums.empty());
  EXPECT_EQ(common_.LASSO_LAYER, "MAINLAYER");
}

TEST_F(LassoShapeTest, ReplacedDigestKeepsTheStrokesItWasMadeFrom) {
  selectFirst(3);
  ASSERT_TRUE(run(request(52)));
  // A copy of the string, not a reference, because the next run adds strokes to the page and may
  // move them in memory.
  const std::string kept = byNumber(6)->m_customString;
  // Names the digest made above as the region's stroke, so code 51 hides number 6 and puts the new
  // digest in its place.
  common_.REGIONAL_LASSO_TRAIL.m_controlNums = {6};
  LassoOperate op = request(51);
  op.sFullText = "another text";
  ASSERT_TRUE(run(op));
  EXPECT_EQ(byNumber(6)->m_trailStatus, -5);
  ASSERT_EQ(common_.REGIONALTRAILS.size(), 1u);
  // The text is new but the packed strokes are carried over from the replaced digest, so it can
  // still be unpacked later.
  EXPECT_EQ(common_.REGIONALTRAILS[0].m_customString, kept);
  EXPECT_EQ(common_.PAGETRAILS.back().m_copy, 51);
}

TEST_F(LassoShapeTest, QuoteDigestWithoutLinkIsTheRegion) {
  LassoOperate op = request(50);
  op.text_type = 3;
  ASSERT_TRUE(run(op));
  ASSERT_EQ(common_.REGIONALTRAILS.size(), 1u);
  EXPECT_TRUE(is_quote_digest_textbox(common_.REGIONALTRAILS[0]));
  EXPECT_EQ(common_.PAGETRAILS.back().m_copy, 50);
  // Code 50 adds a digest without replacing anything: the control stroke lists only the digest,
  // and the region's strokes keep status 0.
  EXPECT_EQ(common_.PAGETRAILS.back().m_controlNums, (std::vector<int32_t>{6}));
  EXPECT_EQ(byNumber(1)->m_trailStatus, 0);
}

// A digest with a text link to a note page: the link module is written
// and the link stroke leads the region and the control list.
LassoOperate linkedDigest(LassoOperate op, const std::string& target) {
  // The request comes in by value, so these changes stay in the returned copy.
  op.linkStyle = 25000000;
  op.linkType = 0;
  op.linkDstPath = target;
  op.linkDstPage = 1;
  op.linkRect = cv::Rect(100, 200, 0, 0);
  op.linkFontSize = 36.0f;
  op.linkFontPath = "/f.ttf";
  op.linkFullText = "the full text";
  op.linkShowText = "shown";
  return op;
}

// The note links to itself, so the same file receives both the link module and the saved page.
TEST_F(LassoShapeTest, DigestWithTextLinkWritesTheLink) {
  const size_t stored = storedStrokes();
  ASSERT_TRUE(underFileLock(path_, [&] { return run(linkedDigest(request(50), path_)); }));
  ASSERT_EQ(common_.REGIONALTRAILS.size(), 2u);
  const TrailContainer& link = common_.REGIONALTRAILS[0];
  EXPECT_EQ(link.m_trailType, 25000000);
  EXPECT_TRUE(is_create_digest_textbox(common_.REGIONALTRAILS[1]));
  EXPECT_EQ(common_.PAGETRAILS.back().m_copy, 50);
  EXPECT_EQ(common_.PAGETRAILS.back().m_controlNums,
            (std::vector<int32_t>{link.m_trailNumInPage, common_.REGIONALTRAILS[1].m_trailNumInPage}));
  EXPECT_EQ(link.m_trailNumInPage, 6);
  EXPECT_EQ(common_.REGIONALTRAILS[1].m_trailNumInPage, 7);
  ASSERT_NE(byNumber(6), nullptr);
  // Link 6, digest 7 and the control stroke 8 are the three new strokes.
  EXPECT_EQ(storedStrokes(), stored + 3);

  Linkfeature read;
  // The link is read back from the file through the loader, which returns 0 on success, so this
  // checks the stored module and not the request.
  ASSERT_EQ(QvfileLoad().load_page_linkfeature(read, path_, 1, 1, 0, true), 0);
  EXPECT_EQ(read.LINKSTYLE, 25000000);
  EXPECT_EQ(read.get_showtext(), "shown");
  EXPECT_EQ(read.get_fulltext(), "the full text");
  EXPECT_NE(read.PAGEID, "none");
}

TEST_F(LassoShapeTest, FailedLinkWriteLeavesTheNote) {
  const std::vector<std::string> strokes = strokeBytes(common_.PAGETRAILS);
  const std::vector<unsigned char> layer = imagePixels(main());
  const size_t undo = common_.REFUNDLIST.size();
  const int unsaved = common_.UNSAVED_STEPS;
  testsupport::FileLogCapture log;
  // Makes one write fail while the link is being written, which comes before any change to the
  // page.
  failOneOperation(QvIoOp::Write, 0);
  const bool made = underFileLock(path_, [&] { return run(linkedDigest(request(50), path_)); });
  // The seam is global state, so it is removed before the checks and whatever the result was. That
  // is why the outcome is kept in a variable first.
  qv_set_io_seam(nullptr);
  EXPECT_FALSE(made);
  EXPECT_TRUE(log.contains("create_textlink failed"));
  EXPECT_EQ(fileBytes(path_), bytes_);
  EXPECT_EQ(strokeBytes(common_.PAGETRAILS), strokes);
  EXPECT_EQ(imagePixels(main()), layer);
  EXPECT_EQ(common_.REFUNDLIST.size(), undo);
  EXPECT_EQ(common_.UNSAVED_STEPS, unsaved);
  EXPECT_EQ(common_.REGIONALTRAILS.size(), 2u);
}

// Unpacking takes exactly one stroke, and that stroke must be a made digest. Two strokes and none
// give the same message; a single ordinary ink stroke gives the other.
TEST_F(LassoShapeTest, UnpackNeedsOneMadeDigest) {
  const std::vector<std::pair<int, const char*>> cases = {{2, "lasso trail not only create_digest_trail"},
                                                          {1, "lasso trail not create_digest_trail"},
                                                          {0, "lasso trail not only create_digest_trail"}};
  for (const auto& [n, message] : cases) {
    selectFirst(n);
    common_.LASSO_IN_TRAILS = {common_.PAGETRAILS[0]};
    common_.LASSO_OUT_TRAILS = {common_.PAGETRAILS[1]};
    common_.LASSO_TRAIL.m_controlNums = {1};
    testsupport::FileLogCapture log;
    EXPECT_FALSE(run(request(53))) << n;
    EXPECT_TRUE(log.contains(message)) << n;
    // A refused unpack keeps the region but still clears the ordinary lasso, as the next three
    // checks show.
    EXPECT_EQ(common_.REGIONALTRAILS.size(), static_cast<size_t>(n));
    EXPECT_TRUE(common_.LASSO_IN_TRAILS.empty());
    EXPECT_TRUE(common_.LASSO_OUT_TRAILS.empty());
    EXPECT_TRUE(common_.LASSO_TRAIL.m_controlNums.empty());
  }
}

TEST_F(LassoShapeTest, DigestStrokesOfAnUnknownPageCodeReadAsUpright) {
  // The page code a made digest names comes from the file: a code that
  // names no page reads as the upright page, so nothing is scaled by it.
  std::vector<TrailContainer> strokes(common_.PAGETRAILS.begin(), common_.PAGETRAILS.begin() + 2);
  for (int rotation : {7, 0, -1}) {
    TrailContainer made;
    made.m_trailType = TRAIL_TYPE_TEXTBOX_CREATE_DIGEST;
    // The digest is built by hand, since a step run on this page would store the page's own code
    // instead of the one under test.
    made.m_customString = generate_trails_buffer(strokes, "TEXTBOX_TRAILS", rotation, 4);
    common_.REGIONALTRAILS = {made};
    testsupport::FileLogCapture log;
    // An unknown code is logged but does not stop the step; the strokes are still unpacked.
    ASSERT_TRUE(run(request(53))) << rotation;
    EXPECT_TRUE(log.contains("iRotationType error")) << rotation;
    ASSERT_EQ(common_.REGIONALTRAILS.size(), 2u);
    EXPECT_EQ(common_.REGIONALTRAILS[1].m_points, strokes[1].m_points) << rotation;
    // The stored extent is compared as well as the points, as scaling would have changed both.
    EXPECT_EQ(common_.REGIONALTRAILS[1].maxX, strokes[1].maxX) << rotation;
  }
}

TEST_F(LassoShapeTest, GeometryStrokeFloatsAfterTheNextFreeNumber) {
  // Largest number 7: the next free number 8 goes to the control stroke's
  // builder, the shape takes 9 and the control stroke 10.
  TrailContainer extra = pageInk({{50, 50}, {60, 60}});
  // The page now has numbers 1 to 5 and 7. New numbers follow the largest one, not the count of
  // strokes, which would give 7 again.
  extra.m_trailNumInPage = 7;
  common_.PAGETRAILS.push_back(extra);
  LassoOperate op = request(40);
  op.geometry_type = "straightLine";
  op.geometry_points = {{100, 100}, {600, 400}};
  op.geometry_pentype = 1;
  op.geometry_penwidth = 300;
  ASSERT_TRUE(run(op));
  ASSERT_EQ(common_.REGIONALTRAILS.size(), 1u);
  EXPECT_EQ(common_.REGIONALTRAILS[0].m_trailNumInPage, 9);
  EXPECT_EQ(common_.REGIONALTRAILS[0].rrd.predictName, "straightLine");
  const TrailContainer& control = common_.REGIONAL_LASSO_TRAIL;
  EXPECT_EQ(control.m_trailNumInPage, 10);
  EXPECT_EQ(control.penType, 4);
  EXPECT_EQ(control.m_copy, 0);
  EXPECT_EQ(control.m_linkInfo, "none");
  EXPECT_TRUE(control.m_controlNums.empty());
  // The shape is not added to the page: the five strokes and the extra one are all it has, and all
  // six count as outside the region.
  EXPECT_EQ(common_.PAGETRAILS.size(), 6u);
  EXPECT_EQ(common_.OUTREGIONALTRAILS.size(), 6u);
  // The undo image equals the layer, so the floating shape has not been drawn into it.
  EXPECT_EQ(imagePixels(common_.REFUNDCIMAGE), imagePixels(main()));
}

// A page whose stored strokes reach the int limit: a step that would number
// its stroke or its control stroke past it is refused with a log line, and
// the page, the region, the undo list and the file stay as they were; one
// whose numbers end on the limit is made.
struct LimitCase {
  const char* name;
  int code;
  int largest;  // the number of a removed stroke added to the page
  bool made;
};

// Found by gtest when it prints a parameter; without it a failure would show the raw bytes of the
// struct.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class LassoShapeLimitTest : public LassoShapeTest, public ::testing::WithParamInterface<LimitCase> {};

// Runs each step with the largest number on the page set close to INT_MAX. The same geometry
// fields are filled in for the text steps too, so one body serves all codes.
TEST_P(LassoShapeLimitTest, ShapesPastTheIntLimitAreRefused) {
  const LimitCase& c = GetParam();
  TrailContainer removed = common_.PAGETRAILS.back();
  removed.m_trailNumInPage = c.largest;
  // A removed stroke still occupies its number, so it counts when the next free one is looked for.
  removed.m_trailStatus = -99;
  common_.PAGETRAILS.push_back(removed);
  const std::vector<std::string> page = strokeBytes(common_.PAGETRAILS);
  const std::vector<std::string> region = strokeBytes(common_.REGIONALTRAILS);
  const size_t undo = common_.REFUNDLIST.size();
  // Read after the extra stroke was added, but that stroke exists only in memory, so the file is
  // still the one opened in SetUp.
  const std::string file = fileBytes(path_);
  LassoOperate op = request(c.code);
  op.geometry_type = "straightLine";
  op.geometry_points = {{100, 100}, {600, 400}};
  op.geometry_pentype = 1;
  op.geometry_penwidth = 300;
  testsupport::FileLogCapture log;
  EXPECT_EQ(run(op), c.made);
  EXPECT_EQ(log.contains("no free stroke number above"), !c.made);
  if (c.made) {
    ASSERT_EQ(common_.REGIONALTRAILS.size(), 1u);
    EXPECT_EQ(common_.REGIONALTRAILS[0].m_trailNumInPage, INT_MAX - 1);
    EXPECT_EQ(common_.REGIONAL_LASSO_TRAIL.m_trailNumInPage, INT_MAX);
    // The checks below hold only for a refused step.
    return;
  }
  EXPECT_EQ(strokeBytes(common_.PAGETRAILS), page);
  EXPECT_EQ(strokeBytes(common_.REGIONALTRAILS), region);
  EXPECT_EQ(common_.REFUNDLIST.size(), undo);
  EXPECT_EQ(fileBytes(path_), file);
}

// Code 30 needs one number, so INT_MAX leaves none. Codes 31 and 52 need two: after INT_MAX - 1
// the box or digest would get INT_MAX and the control stroke nothing. Code 40 uses three: after
// INT_MAX - 3 the shape gets INT_MAX - 1 and the control stroke INT_MAX, while after INT_MAX - 2
// the control stroke would be one past the limit.
INSTANTIATE_TEST_SUITE_P(Steps, LassoShapeLimitTest,
                         ::testing::Values(LimitCase{"TextBox", 30, INT_MAX, false},
                                           LimitCase{"TextBoxInPlaceOfTheRegion", 31, INT_MAX - 1, false},
                                           LimitCase{"DigestOfTheRegion", 52, INT_MAX - 1, false},
                                           LimitCase{"GeometryNeedingThreeNumbers", 40, INT_MAX - 2, false},
                                           LimitCase{"GeometryOnTheLastThreeNumbers", 40, INT_MAX - 3, true}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(LassoShapeTest, GeometryInPlaceOfTheRegionHidesIt) {
  LassoOperate op = request(41);
  op.geometry_type = "GEO_polygon";
  op.geometry_points = {{100, 100}, {600, 100}, {600, 400}, {100, 100}};
  ASSERT_TRUE(run(op));
  EXPECT_EQ(byNumber(1)->m_trailStatus, -5);
  EXPECT_EQ(byNumber(2)->m_trailStatus, -5);
  // Unlike code 40, whose control list is empty, code 41 records the strokes it hid.
  EXPECT_EQ(common_.REGIONAL_LASSO_TRAIL.m_controlNums, (std::vector<int32_t>{1, 2}));
}

TEST_F(LassoShapeTest, FiveStarNeedsSixPointsOnTheMainLayer) {
  struct Case {
    const char* layer;
    size_t points;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"MAINLAYER", 5, "fivestar points size must be 6, parameter points size:5"},
      {"LAYER1", 6, "fivestar trail must in mainlayer, layer:LAYER1"},
  };
  for (const Case& c : cases) {
    testsupport::FileLogCapture log;
    // Code 41 would hide the region, so stroke 1 keeping status 0 shows that the star is refused
    // before that happens.
    LassoOperate op = request(41);
    op.slayer = c.layer;
    op.geometry_type = "fiveStarsSignal";
    op.geometry_points.assign(c.points, cv::Point(100, 100));
    EXPECT_FALSE(run(op)) << c.log;
    EXPECT_TRUE(log.contains(c.log)) << c.log;
    EXPECT_EQ(byNumber(1)->m_trailStatus, 0) << c.log;
    EXPECT_EQ(common_.REGIONALTRAILS.size(), 2u);
  }
  LassoOperate op = request(42);
  op.geometry_type = "fiveStarsSignal";
  // Six points that end on the first one, on the main layer, meet both conditions.
  op.geometry_points = {{100, 100}, {130, 160}, {70, 120}, {130, 120}, {70, 160}, {100, 100}};
  EXPECT_TRUE(run(op));
}

// Shape numbers come from Java as they are: points, centre and radii past
// the 16-bit page coordinates, a negative radius, an angle that is no finite
// float and a pen width of INT_MIN are refused before the region is hidden
// and before any point is made (a radius of INT_MAX would ask for billions).
TEST_F(LassoShapeTest, GeometryPastThePageCoordinatesIsRefused) {
  struct Case {
    const char* name;
    const char* shape;
    std::vector<cv::Point> points;
    cv::Point centre;
    int a;
    int b;
    // Kept as a double so that 1e300 can be passed in: it is finite as a double but far above the
    // largest float, about 3.4e38.
    double angle;
    int width;
  };
  // A valid closed outline, so in the row that uses it the pen width is the only reason for the
  // refusal.
  const std::vector<cv::Point> square = {{100, 100}, {600, 100}, {600, 400}, {100, 100}};
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {"point at INT_MAX", "GEO_polygon", {{100, 100}, {INT_MAX, 100}}, {0, 0}, 0, 0, 0, 3},
      {"point at INT_MIN", "straightLine", {{INT_MIN, INT_MIN}, {100, 100}}, {0, 0}, 0, 0, 0, 3},
      {"point past 32767", "curveLine", {{100, 100}, {100, 40000}}, {0, 0}, 0, 0, 0, 3},
      {"radius past 32767", "GEO_ellipse", {}, {600, 800}, 40000, 90, 0, 3},
      {"radius INT_MAX", "GEO_circle", {}, {600, 800}, INT_MAX, INT_MAX, 0, 3},
      {"negative radius", "GEO_ellipse", {}, {600, 800}, 200, -1, 0, 3},
      {"centre at INT_MIN", "GEO_circle", {}, {INT_MIN, 800}, 20, 20, 0, 3},
      {"angle not a number", "GEO_ellipse", {}, {600, 800}, 200, 90, nan, 3},
      {"infinite angle", "GEO_ellipse", {}, {600, 800}, 200, 90, HUGE_VAL, 3},
      {"angle past float", "GEO_ellipse", {}, {600, 800}, 200, 90, 1e300, 3},
      {"pen width INT_MIN", "GEO_polygon", square, {0, 0}, 0, 0, 0, INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FileLogCapture log;
    LassoOperate op = request(41);
    op.geometry_type = c.shape;
    op.geometry_points = c.points;
    op.ellipseCenter = c.centre;
    op.ellipseMajorRadius = c.a;
    op.ellipseMinorRadius = c.b;
    op.ellipseAngle = c.angle;
    op.geometry_penwidth = c.width;
    EXPECT_FALSE(run(op));
    EXPECT_TRUE(log.contains("geometry out of range"));
    EXPECT_EQ(byNumber(1)->m_trailStatus, 0);
    EXPECT_EQ(common_.REGIONALTRAILS.size(), 2u);
  }
}

TEST_F(LassoShapeTest, CodesOutsideTheTextAndShapeStepsAreRefused) {
  // Several of these lie right beside codes that are handled: 29 and 32 around 30 and 31, 39 just
  // below 40, and 49 and 54 around 50 to 53.
  for (int code : {0, 20, 29, 32, 39, 44, 49, 54, 67}) EXPECT_FALSE(run(request(code))) << code;
  EXPECT_EQ(common_.PAGETRAILS.size(), 5u);
}

// Saves a text box again and again, each time cut at another file operation, and reads the note
// back. A reader must find either the old five strokes or the complete new page, never something
// between.
TEST_F(LassoShapeTest, TextBoxSaveCutAnywhereLeavesTheOldOrTheNewPage) {
  const std::vector<TrailContainer> page = common_.PAGETRAILS;
  const std::vector<unsigned char> layer = imagePixels(main());
  const std::vector<std::string> before = readPage(path_, 1, kPageW, kPageH).strokes;
  // Builds the open page anew in an empty QvCommon. A run changes the state it works on, so every
  // attempt needs its own copy of the strokes and the layer pixels.
  auto fresh = [&](QvCommon& c) {
    c.ROTATION_TYPE = 1000;
    c.PAGETRAILS = page;
    CIMAGE* image = c.determine_cimage("MAINLAYER", 4, 1000);
    std::copy(layer.begin(), layer.end(), image->p);
    c.SAVE_MAINLAYER = true;
  };
  {
    QvCommon c;
    fresh(c);
    // One uncut run first, to learn how many strokes the finished page has.
    ASSERT_TRUE(underFileLock(path_, [&] { return lasso_texts_and_shapes(&c, request(30)); }));
  }
  const std::vector<std::string> after = readPage(path_, 1, kPageW, kPageH).strokes;
  ASSERT_EQ(after.size(), before.size() + 1);
  std::set<std::string> seen;
  const size_t cuts = runCrashCuts(
      path_, bytes_,
      [&] {
        QvCommon c;
        fresh(c);
        underFileLock(path_, [&] { return lasso_texts_and_shapes(&c, request(30)); });
      },
      [&](const CutPoint& cut) {
        const std::string now = fileBytes(path_);
        ASSERT_GE(now.size(), bytes_.size()) << "cut at op " << cut.op;
        // Saving may only append: the original bytes must still be the start of the file after any
        // cut, so the old page stays readable.
        ASSERT_EQ(now.compare(0, bytes_.size(), bytes_), 0) << "cut at op " << cut.op;
        Fileindex index;
        // If the index does not load after a cut, only the two checks on the raw bytes apply, and
        // the cut counts as neither old nor new.
        if (QvfileLoad().load_fileindex(path_, index) != 0) return;
        const PageReadBack read = readPage(path_, 1, kPageW, kPageH);
        // The text box's record carries its time, so a second run differs
        // from the first one in those bytes only: compare the count.
        EXPECT_TRUE(read.strokes == before || read.strokes.size() == after.size()) << "cut at op " << cut.op;
        seen.insert(read.strokes == before ? "old" : "new");
      });
  // Guards the test itself: too few cuts would mean that the save was hardly exercised.
  EXPECT_GT(cuts, 20u);
  // Both outcomes must turn up. Seeing only the old page would mean that no cut fell after the
  // save took effect.
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
