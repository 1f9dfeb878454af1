// Lasso steps of pictures and stickers on an open page: pictures placed,
// replaced and put into the copy buffer, the region brought back, cut and
// pasted, and the region written to a sticker file and read back.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "support/note_fixture.h"
#include "support/open_page_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

// An 80 x 60 picture whose left half is black, as PNG bytes. The black half makes it easy to tell
// from the page whether the picture was drawn.
std::string grayPicture() {
  cv::Mat picture(60, 80, CV_8UC1, cv::Scalar(255));
  cv::rectangle(picture, cv::Rect(0, 0, 40, 60), cv::Scalar(0), cv::FILLED);
  return mat_to_pngstring(picture);
}

// Field 10 of the stroke's shadow info holds the angle as text. The stroke is taken by value
// because the decoder wants a non-const one, and so const strokes can be passed too.
float pictureAngle(TrailContainer trail) { return std::stof(decode_trail_shadowinfo_field(trail, 10)); }

// Each test starts from a page of three strokes with strokes 1 and 2 selected. Tests change a
// prepared request and send it through run, then compare the page, the region, the copy buffer and
// the undo list with what they were.
class LassoPictureTest : public OpenPageTest {
 protected:
  void SetUp() override {
    OpenPageTest::SetUp();
    AnnotatedPage page;
    page.inkStrokes = 3;
    open(page);
    // Region of strokes 1 and 2, as the selection natives leave it.
    common_.REGIONALLAYER = "MAINLAYER";
    // The region holds copies of the strokes. A later change of status in PAGETRAILS does not
    // reach them, which is why tests can check both lists separately.
    common_.REGIONALTRAILS = {common_.PAGETRAILS[0], common_.PAGETRAILS[1]};
    // The numbers have to match the strokes put into the region above.
    common_.REGIONAL_LASSO_TRAIL.m_controlNums = {1, 2};
    ASSERT_TRUE(keep_lasso_backup_image(&common_, main()));
  }
  // A request with the picture and its place filled in for each code, so a test sets just what it
  // is about. The rectangle of 160 x 120 is twice the picture's size.
  LassoOperate request(int code) const {
    LassoOperate op;
    op.sFilePath = path_;
    op.ipage = 1;
    op.slayer = "MAINLAYER";
    op.operation = code;
    op.bitmap = grayPicture();
    op.bitmapRect = cv::Rect(300, 400, 160, 120);
    return op;
  }
  bool run(const LassoOperate& op) { return lasso_pictures_and_stickers(&common_, op); }
  // Finds a stroke by its number and not by its position, or gives nullptr. The pointer goes into
  // PAGETRAILS and must be fetched again after a step that adds strokes, since the vector may
  // move.
  const TrailContainer* byNumber(int number) const {
    for (const TrailContainer& t : common_.PAGETRAILS)
      if (t.m_trailNumInPage == number) return &t;
    return nullptr;
  }
};

TEST_F(LassoPictureTest, InsertedPictureIsDrawnAndBecomesTheRegion) {
  const size_t undo = common_.REFUNDLIST.size();
  // The place must be blank beforehand, or the count of dark pixels at the end would prove
  // nothing.
  ASSERT_EQ(testsupport::inkedPixels(main(), cv::Rect(300, 400, 160, 120)), 0);
  ASSERT_TRUE(run(request(20)));
  ASSERT_EQ(common_.PAGETRAILS.size(), 4u);
  const TrailContainer& picture = common_.PAGETRAILS.back();
  EXPECT_TRUE(is_bitmaptrail(picture));
  EXPECT_EQ(picture.m_trailNumInPage, 4);
  // The new stroke records the code of the step that made it.
  EXPECT_EQ(picture.m_copy, 20);
  ASSERT_EQ(common_.REGIONALTRAILS.size(), 1u);
  EXPECT_EQ(common_.REGIONALTRAILS[0].m_trailNumInPage, 4);
  // The region now is the picture itself, and the numbers 1 and 2 of the earlier selection must
  // not stay behind.
  EXPECT_TRUE(common_.REGIONAL_LASSO_TRAIL.m_controlNums.empty());
  EXPECT_EQ(common_.REFUNDLIST.size(), undo + 1);
  EXPECT_EQ(common_.UNSAVED_STEPS, 1);
  // The black half covers about 80 x 120 = 9600 pixels of the enlarged picture; 1000 leaves ample
  // room for edges and drawing.
  EXPECT_GT(testsupport::inkedPixels(main(), cv::Rect(300, 400, 160, 120)), 1000);
}

TEST_F(LassoPictureTest, InsertedPictureTakesTheMirrorOfTheFlipValue) {
  // Java flip value -> angle of a picture inserted at 30 degrees.
  const std::vector<std::pair<int, float>> table = {{0, 30.0f}, {1, 150.0f}, {2, 330.0f}, {3, 210.0f}, {7, 30.0f}};
  for (const auto& [flip, angle] : table) {
    // A new state for each row keeps the pictures of earlier rows out of the result.
    QvCommon fresh;
    fresh.ROTATION_TYPE = 1000;
    LassoOperate op = request(20);
    op.flipType = flip;
    op.bitmapAngle = 30.0f;
    ASSERT_TRUE(lasso_pictures_and_stickers(&fresh, op)) << flip;
    EXPECT_NEAR(pictureAngle(fresh.PAGETRAILS.back()), angle, 1e-3) << flip;
  }
}

TEST_F(LassoPictureTest, PictureRequestsThatCannotBeBuiltChangeNothing) {
  struct Case {
    const char* name;
    int code;
    std::string bitmap;
    cv::Rect rect;
    float angle;
    const char* log;
  };
  // Code 20 needs picture bytes of its own, while code 63 without bytes looks for a picture in the
  // region, which holds just ink here. Code 64 is a cut, so its angle has to be checked before any
  // stroke is marked.
  const std::vector<Case> cases = {
      {"empty picture", 20, "", {300, 400, 160, 120}, 0.0f, "empty bitmap value"},
      {"undecodable", 20, "not a png", {300, 400, 160, 120}, 0.0f, "generate_bitmap_trail error"},
      {"zero rectangle", 21, grayPicture(), {300, 400, 0, 0}, 0.0f, "generate_bitmap_trail error"},
      {"angle NaN", 64, grayPicture(), {300, 400, 160, 120}, std::nanf(""), "bitmap angle is not a number"},
      {"nothing to reuse", 63, "", {300, 400, 160, 120}, 0.0f, "no picture in the lasso region"},
      // The picture is made at the rectangle's size: sides past the page
      // coordinates are refused before it is (300000 squared is 90 GB).
      {"huge rectangle", 20, grayPicture(), {300, 400, 300000, 300000}, 0.0f, "generate_bitmap_trail error"},
      {"too wide", 21, grayPicture(), {300, 400, 40000, 20}, 0.0f, "generate_bitmap_trail error"},
      // A place no page can hold: its corners would wrap.
      {"far past the page", 20, grayPicture(), {INT32_MAX, 400, 160, 120}, 0.0f, "generate_bitmap_trail error"},
      {"far left of the page", 21, grayPicture(), {300, INT32_MIN, 160, 120}, 0.0f, "generate_bitmap_trail error"},
  };
  for (const Case& c : cases) {
    // One capture for each case, so the expected line can't come from an earlier one.
    testsupport::FileLogCapture log;
    // The cases share one page. Each compares it with its state just before the call, so a refused
    // step that changed something is caught at its own case.
    const std::vector<std::string> before = strokeBytes(common_.PAGETRAILS);
    const size_t undo = common_.REFUNDLIST.size();
    LassoOperate op = request(c.code);
    op.bitmap = c.bitmap;
    op.bitmapRect = c.rect;
    op.bitmapAngle = c.angle;
    EXPECT_FALSE(run(op)) << c.name;
    EXPECT_TRUE(log.contains(c.log)) << c.name;
    EXPECT_EQ(strokeBytes(common_.PAGETRAILS), before) << c.name;
    EXPECT_EQ(common_.REFUNDLIST.size(), undo) << c.name;
    EXPECT_EQ(common_.REGIONALTRAILS.size(), 2u) << c.name;
    EXPECT_EQ(common_.UNSAVED_STEPS, 0) << c.name;
  }
}

TEST_F(LassoPictureTest, MissingLayerIsRefusedBeforeAnyChange) {
  // The region and the request both name the absent layer, so the refusal is about the layer and
  // not about two names that differ.
  common_.REGIONALLAYER = "NOLAYER";
  for (int code : {17, 20, 21, 60, 61, 62, 63, 64, 65, 66}) {
    // The paste, code 66, needs a filled copy buffer; with an empty one it would be refused for
    // another reason.
    common_.COPYTRAILS = common_.REGIONALTRAILS;
    const std::vector<std::string> before = strokeBytes(common_.PAGETRAILS);
    const size_t undo = common_.REFUNDLIST.size();
    LassoOperate op = request(code);
    op.slayer = "NOLAYER";
    EXPECT_FALSE(run(op)) << code;
    EXPECT_EQ(strokeBytes(common_.PAGETRAILS), before) << code;
    EXPECT_EQ(common_.REFUNDLIST.size(), undo) << code;
    EXPECT_EQ(common_.REGIONALTRAILS.size(), 2u) << code;
    EXPECT_EQ(common_.REGIONALLAYER, "NOLAYER") << code;
    EXPECT_EQ(common_.UNSAVED_STEPS, 0) << code;
  }
}

TEST_F(LassoPictureTest, CodesOutsideThePictureStepsAreRefused) {
  // The list takes the neighbours of the handled codes, such as 19 and 22 around 20 and 21, or 59
  // and 67 around 60 to 66.
  for (int code : {0, 1, 18, 19, 22, 25, 30, 59, 67}) EXPECT_FALSE(run(request(code))) << code;
  EXPECT_EQ(common_.PAGETRAILS.size(), 3u);
}

TEST_F(LassoPictureTest, UnhideBringsTheRegionBackAndCopiesIt) {
  // Status -5 marks strokes hidden by a replacement. The region's copies still have the status
  // from before.
  common_.PAGETRAILS[0].m_trailStatus = -5;
  common_.PAGETRAILS[1].m_trailStatus = -5;
  const size_t undo = common_.REFUNDLIST.size();
  ASSERT_TRUE(run(request(62)));
  EXPECT_EQ(common_.PAGETRAILS[0].m_trailStatus, 0);
  EXPECT_EQ(common_.PAGETRAILS[1].m_trailStatus, 0);
  // Bringing the strokes back adds no undo entry, yet it counts as an unsaved step below.
  EXPECT_EQ(common_.REFUNDLIST.size(), undo);
  EXPECT_EQ(strokeBytes(common_.COPYTRAILS), strokeBytes(common_.REGIONALTRAILS));
  EXPECT_EQ(common_.COPY_LASSO_TRAIL.m_controlNums, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(common_.COPYLAYER, "MAINLAYER");
  EXPECT_GT(common_.COPY_RECT_CV.width, 0);
  EXPECT_EQ(common_.UNSAVED_STEPS, 1);
}

TEST_F(LassoPictureTest, ReplacedRegionIsHiddenUnderOneControlStroke) {
  const size_t undo = common_.REFUNDLIST.size();
  ASSERT_TRUE(run(request(21)));
  // Three strokes, the picture as number 4 and the control stroke as number 5. The picture comes
  // first because the control stroke lists its number.
  ASSERT_EQ(common_.PAGETRAILS.size(), 5u);
  EXPECT_EQ(byNumber(1)->m_trailStatus, -5);
  EXPECT_EQ(byNumber(2)->m_trailStatus, -5);
  EXPECT_EQ(byNumber(3)->m_trailStatus, 0);
  EXPECT_TRUE(is_bitmaptrail(*byNumber(4)));
  const TrailContainer& control = common_.PAGETRAILS.back();
  EXPECT_EQ(control.m_trailNumInPage, 5);
  EXPECT_EQ(control.m_copy, 21);
  EXPECT_EQ(control.penType, 4);
  // The control stroke names the hidden strokes and the new picture together, so the replacement
  // is held as one step. It also takes one undo entry and not two.
  EXPECT_EQ(control.m_controlNums, (std::vector<int32_t>{1, 2, 4}));
  ASSERT_EQ(common_.REGIONALTRAILS.size(), 1u);
  EXPECT_EQ(common_.REGIONALTRAILS[0].m_trailNumInPage, 4);
  EXPECT_EQ(common_.REFUNDLIST.size(), undo + 1);
}

TEST_F(LassoPictureTest, ReplacementWithoutPictureBytesReusesTheRegionsPicture) {
  ASSERT_TRUE(run(request(20)));
  // Field 12 is the stored picture of the stroke. It is read before the replacement to compare
  // with afterwards.
  const std::string stored = decode_trail_shadowinfo_field(common_.PAGETRAILS.back(), 12);
  // Inserting left this list empty. It must name the picture for the replacement to hide stroke 4.
  common_.REGIONAL_LASSO_TRAIL.m_controlNums = {4};
  LassoOperate op = request(21);
  // Without bytes the step takes the picture from the region, but at the new rectangle.
  op.bitmap.clear();
  op.bitmapRect = cv::Rect(500, 700, 80, 60);
  ASSERT_TRUE(run(op));
  // The inserted picture has number 4, so the replacement gets 5.
  const TrailContainer* replacement = byNumber(5);
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(decode_trail_shadowinfo_field(*const_cast<TrailContainer*>(replacement), 12), stored);
  EXPECT_EQ(byNumber(4)->m_trailStatus, -5);
}

TEST_F(LassoPictureTest, PictureIntoTheCopyBufferLeavesThePage) {
  // A marker value: it must still be there afterwards, which shows that the step does not reset
  // the control stroke of the copy buffer.
  common_.COPY_LASSO_TRAIL.m_copy = 77;
  const std::vector<std::string> before = strokeBytes(common_.PAGETRAILS);
  const size_t undo = common_.REFUNDLIST.size();
  ASSERT_TRUE(run(request(63)));
  // Filling the copy buffer is no change of the page, so the strokes and the undo list stay as
  // they were.
  EXPECT_EQ(strokeBytes(common_.PAGETRAILS), before);
  EXPECT_EQ(common_.REFUNDLIST.size(), undo);
  ASSERT_EQ(common_.COPYTRAILS.size(), 1u);
  EXPECT_TRUE(is_bitmaptrail(common_.COPYTRAILS[0]));
  EXPECT_EQ(common_.COPY_LASSO_TRAIL.m_copy, 77);
  EXPECT_GT(common_.SHADOW_RECT_CV.width, 0);
}

TEST_F(LassoPictureTest, CutMarksTheRegionAndFillsTheCopyBuffer) {
  for (int code : {64, 65}) {
    SCOPED_TRACE(code);
    QvCommon& c = common_;
    // The first pass adds a control stroke and marks two others. Cutting the page back to three
    // strokes and clearing the status gives both codes the same start.
    c.PAGETRAILS.resize(3);
    for (TrailContainer& t : c.PAGETRAILS) t.m_trailStatus = 0;
    c.REGIONALTRAILS = {c.PAGETRAILS[0], c.PAGETRAILS[1]};
    c.REGIONAL_LASSO_TRAIL.m_controlNums = {1, 2};
    // The list would be empty anyway without this entry. A cut must clear it, because steps that
    // were undone no longer fit the changed page.
    c.RESTORELIST.emplace_back(nullptr, 0);
    const size_t undo = c.REFUNDLIST.size();
    ASSERT_TRUE(run(request(code)));
    ASSERT_EQ(c.PAGETRAILS.size(), 4u);
    // Cut strokes get status -3, unlike the -5 of replaced ones, and remain in the list with their
    // numbers.
    EXPECT_EQ(c.PAGETRAILS[0].m_trailStatus, -3);
    EXPECT_EQ(c.PAGETRAILS[1].m_trailStatus, -3);
    EXPECT_EQ(c.PAGETRAILS[2].m_trailStatus, 0);
    // Both codes write 4 into the control stroke and not the code of the request.
    EXPECT_EQ(c.PAGETRAILS[3].m_copy, 4);
    EXPECT_EQ(c.PAGETRAILS[3].m_trailNumInPage, 4);
    EXPECT_EQ(c.REFUNDLIST.size(), undo + 1);
    EXPECT_TRUE(c.RESTORELIST.empty());
    // Code 65 puts the cut strokes into the copy buffer. Code 64 puts the request's picture there
    // instead, which has no list of stroke numbers.
    if (code == 65) {
      EXPECT_EQ(c.COPYTRAILS.size(), 2u);
      EXPECT_EQ(c.COPY_LASSO_TRAIL.m_controlNums, (std::vector<int32_t>{1, 2}));
    } else {
      ASSERT_EQ(c.COPYTRAILS.size(), 1u);
      EXPECT_TRUE(is_bitmaptrail(c.COPYTRAILS[0]));
      EXPECT_TRUE(c.COPY_LASSO_TRAIL.m_controlNums.empty());
    }
  }
}

// The size makes the cost of finding strokes matter: searching the whole page for each of 100000
// numbers could take up to about 10 billion comparisons.
TEST_F(LassoPictureTest, CutOfAHundredThousandStrokes) {
  std::vector<TrailContainer> many;
  many.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    // The remainder and the quotient of i spread the strokes, with x and y starting between 10 and
    // 1009, so they do not all lie on one spot.
    TrailContainer t = pageInk({{10 + i % 1000, 10 + i / 100}, {12 + i % 1000, 14 + i / 100}});
    // Numbers 1 to 3 belong to the page's own strokes, so the new ones run from 4 to 100003.
    t.m_trailNumInPage = 4 + i;
    many.push_back(t);
  }
  common_.PAGETRAILS.insert(common_.PAGETRAILS.end(), many.begin(), many.end());
  common_.REGIONALTRAILS = many;
  common_.REGIONAL_LASSO_TRAIL.m_controlNums.clear();
  for (const TrailContainer& t : many) common_.REGIONAL_LASSO_TRAIL.m_controlNums.push_back(t.m_trailNumInPage);
  ASSERT_TRUE(run(request(65)));
  EXPECT_EQ(common_.COPYTRAILS.size(), 100000u);
  // Index 2 is the stroke that was not selected. Indexes 3 and 100002 are the first and last of
  // the cut ones, so a range that is off by one shows here.
  EXPECT_EQ(common_.PAGETRAILS[2].m_trailStatus, 0);
  EXPECT_EQ(common_.PAGETRAILS[3].m_trailStatus, -3);
  EXPECT_EQ(common_.PAGETRAILS[100002].m_trailStatus, -3);
  EXPECT_EQ(common_.PAGETRAILS.back().m_controlNums.size(), 100000u);
}

TEST_F(LassoPictureTest, PastesRenumberCopiesAndKeepTheCopyBuffer) {
  common_.COPYTRAILS = common_.REGIONALTRAILS;
  const std::vector<std::string> buffer = strokeBytes(common_.COPYTRAILS);
  LassoOperate op = request(66);
  // A rectangle of no size means that the paste neither moves nor scales.
  op.rect = cv::Rect(0, 0, 0, 0);
  ASSERT_TRUE(run(op));
  ASSERT_TRUE(run(op));
  EXPECT_EQ(strokeBytes(common_.COPYTRAILS), buffer);
  // Each paste adds one control stroke to the page list. The pasted strokes themselves are found
  // in the region.
  ASSERT_EQ(common_.PAGETRAILS.size(), 5u);
  // Both references are taken after the second paste, since adding strokes can move the vector's
  // elements.
  const TrailContainer& first = common_.PAGETRAILS[3];
  const TrailContainer& second = common_.PAGETRAILS[4];
  EXPECT_EQ(first.m_copy, 66);
  EXPECT_EQ(second.m_copy, 66);
  // The page ends at 3, so the first paste numbers its strokes 4 and 5 and its control stroke
  // takes 6. The second therefore goes on with 7 and 8, and no number is used twice.
  EXPECT_EQ(first.m_controlNums, (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(second.m_controlNums, (std::vector<int32_t>{7, 8}));
  ASSERT_EQ(common_.REGIONALTRAILS.size(), 2u);
  EXPECT_EQ(common_.REGIONALTRAILS[0].m_trailNumInPage, 7);
  // Pasted strokes carry 98, while their control stroke carries the code 66.
  EXPECT_EQ(common_.REGIONALTRAILS[0].m_copy, 98);
  // A target of no size leaves the strokes where they were copied.
  EXPECT_EQ(common_.REGIONALTRAILS[1].m_points, common_.COPYTRAILS[1].m_points);
  EXPECT_EQ(common_.REGIONAL_LASSO_TRAIL.m_controlNums, second.m_controlNums);
  EXPECT_GT(common_.SHADOW_RECT_CV.width, 0);
  EXPECT_EQ(common_.UNSAVED_STEPS, 2);
}

TEST_F(LassoPictureTest, PasteOfAnEmptyCopyBufferIsRefused) {
  common_.COPYTRAILS.clear();
  const size_t undo = common_.REFUNDLIST.size();
  testsupport::FileLogCapture log;
  // The rest of the request is valid, so the empty buffer is what stops the step; neither a
  // control stroke nor an undo entry may be left.
  EXPECT_FALSE(run(request(66)));
  EXPECT_TRUE(log.contains("resize_lasso_trails error"));
  EXPECT_EQ(common_.PAGETRAILS.size(), 3u);
  EXPECT_EQ(common_.REFUNDLIST.size(), undo);
}

TEST_F(LassoPictureTest, StickerWrittenFromTheRegionLoadsBackAsTheRegion) {
  LassoOperate write = request(23);
  write.linkDstPath = dir_.file("s.sticker");
  const std::vector<std::string> page = strokeBytes(common_.PAGETRAILS);
  ASSERT_TRUE(run(write));
  // Writing a sticker goes to its own file: the bytes of the open note must be the same as before.
  EXPECT_EQ(fileBytes(path_), bytes_);
  EXPECT_EQ(strokeBytes(common_.PAGETRAILS), page);
  ASSERT_TRUE(pathExists(write.linkDstPath));

  LassoOperate load = request(24);
  load.linkDstPath = write.linkDstPath;
  ASSERT_TRUE(run(load));
  EXPECT_EQ(strokeBytes(common_.PAGETRAILS), page);
  ASSERT_EQ(common_.REGIONALTRAILS.size(), 2u);
  // Loaded strokes get the next free numbers of this page, 4 and 5, but stay in the region and are
  // not added to the page.
  EXPECT_EQ(common_.REGIONALTRAILS[0].m_trailNumInPage, 4);
  EXPECT_EQ(common_.REGIONALTRAILS[1].m_trailNumInPage, 5);
  EXPECT_EQ(common_.REGIONALTRAILS[0].m_copy, 97);
  EXPECT_EQ(common_.REGIONAL_LASSO_TRAIL.m_copy, 24);
  EXPECT_EQ(common_.REGIONAL_LASSO_TRAIL.m_controlNums, (std::vector<int32_t>{4, 5}));
  // The three strokes of the page are all outside the region now, because the region consists of
  // the loaded ones.
  EXPECT_EQ(common_.OUTREGIONALTRAILS.size(), 3u);
  EXPECT_GT(common_.RECT_CV.width, 0);
  // The kept picture of the page equals the main image, since nothing of the sticker has been
  // drawn into it.
  EXPECT_EQ(imagePixels(common_.REFUNDCIMAGE), imagePixels(main()));
}

TEST_F(LassoPictureTest, StickerOfAWiderDeviceIsScaledToThisPage) {
  const std::string sticker = dir_.file("wide.sticker");
  cv::Mat picture(20, 20, CV_8UC1, cv::Scalar(255));
  std::vector<TrailContainer> strokes = {pageInk({{100, 100}, {400, 300}})};
  // The stroke states the coordinate range of the device it was written on. The open page is 1404
  // wide, so the loader has to scale by 1404 / 1920 = 0.73125.
  strokes[0].maxX = 1920;
  strokes[0].maxY = 2560;
  ASSERT_EQ(QvFileCreate().create_sticker(sticker, 5, picture, strokes, {0, 0, 300, 200}, 1000), 0);
  // The stored strokes are read back directly, and the expected values are worked out from them,
  // so the test does not depend on how the writer places the points.
  std::vector<TrailContainer> stored;
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(sticker, index), 0);
  ASSERT_EQ(QvfileLoad().get_sticker_trails(sticker, index, stored), 0);
  ASSERT_EQ(stored.size(), 1u);
  LassoOperate load = request(24);
  load.linkDstPath = sticker;
  ASSERT_TRUE(run(load));
  ASSERT_EQ(common_.REGIONALTRAILS.size(), 1u);
  // A stored range of 1920 becomes 1404, and a stored x of 400 would become 292.5, rounded to 293.
  EXPECT_EQ(common_.REGIONALTRAILS[0].maxX, static_cast<int>(std::lround(stored[0].maxX * 1404.0 / 1920.0)));
  EXPECT_EQ(common_.REGIONALTRAILS[0].m_points[1].x,
            static_cast<int>(std::lround(stored[0].m_points[1].x * 1404.0 / 1920.0)));
}

TEST_F(LassoPictureTest, StickerThatCannotBeReadLeavesTheRegion) {
  const std::string empty = dir_.file("empty.sticker");
  cv::Mat picture(20, 20, CV_8UC1, cv::Scalar(255));
  // The writer leaves deleted strokes out: the sticker holds no stroke list.
  std::vector<TrailContainer> deleted = {pageInk({{10, 10}, {20, 20}})};
  deleted[0].m_trailStatus = -16;
  // Writing succeeds even though no stroke is left to store, so the failure has to be found when
  // the sticker is loaded.
  ASSERT_EQ(QvFileCreate().create_sticker(empty, 4, picture, deleted, {0, 0, 20, 20}, 1000), 0);
  // The first file has a readable index but no strokes; the second does not exist. The two
  // messages show at which of these steps loading stopped.
  const std::vector<std::pair<std::string, const char*>> cases = {{empty, "get_sticker_trails error"},
                                                                   {dir_.file("missing.sticker"), "load_fileindex error"}};
  for (const auto& [path, message] : cases) {
    testsupport::FileLogCapture log;
    LassoOperate load = request(24);
    load.linkDstPath = path;
    EXPECT_FALSE(run(load)) << path;
    EXPECT_TRUE(log.contains(message)) << path;
    // The old region may be replaced only after the sticker was read, so strokes 1 and 2 must
    // still be selected.
    EXPECT_EQ(common_.REGIONALTRAILS.size(), 2u);
    EXPECT_EQ(common_.REGIONAL_LASSO_TRAIL.m_controlNums, (std::vector<int32_t>{1, 2}));
  }
}

TEST_F(LassoPictureTest, StickerOfAnEmptyRegionIsRefused) {
  common_.REGIONALTRAILS.clear();
  LassoOperate write = request(23);
  write.linkDstPath = dir_.file("s.sticker");
  EXPECT_FALSE(run(write));
  // The refusal has to come before the file is created, or an unusable sticker would be left on
  // disk.
  EXPECT_FALSE(pathExists(write.linkDstPath));
}

// A region whose outline reaches far past the page asks for a picture no
// sticker can hold (the point at 300000 would be 90 GB): the step
// refuses it before any picture is made and writes nothing.
TEST_F(LassoPictureTest, StickerOfARegionNoPictureCanHoldIsRefused) {
  // The first two points are too far in both directions, the third in height alone, so each side
  // needs its own check.
  const std::vector<cv::Point2f> points = {{5000, 5000}, {300000, 300000}, {100, 5000}};
  for (size_t i = 0; i < points.size(); ++i) {
    const cv::Point2f far = points[i];
    SCOPED_TRACE(testing::Message() << far);
    // Each pass starts from fresh copies, or the far points of earlier passes would stay in the
    // outline.
    common_.REGIONALTRAILS = {common_.PAGETRAILS[0], common_.PAGETRAILS[1]};
    ASSERT_FALSE(common_.REGIONALTRAILS[0].m_contoursSrc.empty());
    common_.REGIONALTRAILS[0].m_contoursSrc[0].push_back(far);
    // Taken after the far point was added, so the comparison shows that the refused step left the
    // region with it.
    const std::vector<std::string> region = strokeBytes(common_.REGIONALTRAILS);
    testsupport::FileLogCapture log;
    LassoOperate write = request(23);
    write.linkDstPath = dir_.file("far" + std::to_string(i) + ".sticker");
    EXPECT_FALSE(run(write));
    EXPECT_TRUE(log.contains("sticker rect out of range:"));
    EXPECT_FALSE(pathExists(write.linkDstPath));
    EXPECT_EQ(strokeBytes(common_.REGIONALTRAILS), region);
    EXPECT_EQ(fileBytes(path_), bytes_);
  }
}

TEST_F(LassoPictureTest, StickerCutAnywhereIsWholeOrUnusable) {
  LassoOperate write = request(23);
  write.linkDstPath = dir_.file("s.sticker");
  ASSERT_TRUE(run(write));
  // The size of an undisturbed sticker is the measure for the ones written during the cuts.
  const std::string whole = fileBytes(write.linkDstPath);
  const std::string anchor = dir_.file("anchor");
  const size_t states = runCrashCuts(
      anchor, "x",
      [&] {
        // The sticker of the run before is removed, so a file found after a cut was written by
        // this run.
        remove(write.linkDstPath.c_str());
        run(write);
      },
      [&](const CutPoint& cut) {
        EXPECT_EQ(fileBytes(path_), bytes_) << "cut at op " << cut.op;
        // After a cut there may be no file, or one that the check rejects. A file that passes the
        // check must have its full size.
        if (!pathExists(write.linkDstPath) || !verify_file_useful(write.linkDstPath, false)) return;
        EXPECT_EQ(fileBytes(write.linkDstPath).size(), whole.size()) << "cut at op " << cut.op << " byte " << cut.bytes;
      },
      write.linkDstPath);
  // If the write were hardly cut at all, the checks above would pass without testing anything; the
  // lower bound rules that out.
  EXPECT_GT(states, 20u);
}

}  // namespace
