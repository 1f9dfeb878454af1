// The note context: images by layer name, canvas set-up, save flags, the
// undo list's bound, redo invalidation and a clean release.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "support/stroke_fixtures.h"
#include "support/test_support.h"

using testsupport::FileLogCapture;

namespace {

class QvCommonTest : public ::testing::Test {
 protected:
  void SetUp() override { MACHINETYPE = 3; }
  void TearDown() override { MACHINETYPE = 3; }
};

// A white image of the screen page size (machine 3, portrait) with one dark
// pixel at `x`, so that snapshots differ.
CIMAGE* screenImage(int x) {
  const CIMAGESIZE s = get_cimagesize(1000, "R7Q");
  CIMAGE* image = kelvoCreateImage(s.width, s.height, 1, 255);
  image->p[x] = 0;
  return image;
}

// Pixel 0..n of the decoded snapshot.
std::vector<unsigned char> decode(const RefundEntry& entry) {
  const CIMAGESIZE s = get_cimagesize(1000, "R7Q");
  unsigned char* out = static_cast<unsigned char*>(malloc(static_cast<size_t>(s.width) * s.height));
  EXPECT_TRUE(uncompress_data_by_rle(out, s.width * s.height, entry.data, entry.length));
  std::vector<unsigned char> head(out, out + 32);
  free(out);
  return head;
}

}  // namespace

TEST_F(QvCommonTest, NewContextValues) {
  QvCommon c;
  EXPECT_EQ(c.MAINLAYERCIMAGE, nullptr);
  EXPECT_EQ(c.SAVEVERTCIMAGE, nullptr);
  EXPECT_TRUE(c.RECOGN_FIVESTAR_FLAG);
  EXPECT_FALSE(c.REALTIMERECOGN);
  EXPECT_FALSE(c.STOP_FILE_UPDATE);
  EXPECT_FALSE(c.STOP_BATCH_STYLE);
  EXPECT_EQ(c.UPDATE_PAGE, 1);
  EXPECT_TRUE(c.UPDATE_FILE_PATH.empty());
  EXPECT_EQ(c.ROTATION_TYPE, 1000);
  EXPECT_EQ(c.REGIONALROTATIONTYPE, 1000);
  EXPECT_EQ(c.COPYROTATIONTYPE, 1000);
  EXPECT_EQ(c.TRAILMAXX, 15819);
  EXPECT_EQ(c.TRAILMAXY, 11864);
  EXPECT_EQ(c.DRAWVERSION, 3);
  EXPECT_EQ(c.UNSAVED_STEPS, 0);
  EXPECT_FALSE(c.DIRTY_DATA.on);
  EXPECT_EQ(c.DIRTY_DATA.count, 0u);
  EXPECT_EQ(c.TRIMMING_RECT_CV, cv::Rect(0, 0, 0, 0));
}

TEST_F(QvCommonTest, ConstructionAndDestructionLog) {
  FileLogCapture log;
  { QvCommon c; }
  EXPECT_EQ(log.count("QvCommon begin"), 1);
  EXPECT_EQ(log.count("QvCommon end"), 1);
  EXPECT_EQ(log.count("~QvCommon"), 1);
}

TEST_F(QvCommonTest, LayerImagesByName) {
  QvCommon c;
  const CIMAGESIZE portrait = get_cimagesize(1000, "R7Q");
  struct Case {
    std::string name;
    CIMAGE* QvCommon::*field;
    int number;
  };
  const std::vector<Case> cases = {
      {"MAINLAYER", &QvCommon::MAINLAYERCIMAGE, 0}, {"LAYER1", &QvCommon::LAYER1CIMAGE, 1},
      {"LAYER2", &QvCommon::LAYER2CIMAGE, 2},       {"LAYER3", &QvCommon::LAYER3CIMAGE, 3},
      {"BGLAYER", &QvCommon::BGLAYERCIMAGE, 4},     {"LASSOLAYER", &QvCommon::LASSOLAYERCIMAGE, -1},
  };
  for (const Case& k : cases) {
    int n = 99;
    EXPECT_EQ(c.determine_cimage_and_seq(n, k.name), nullptr) << k.name;  // nothing made yet
    CIMAGE* image = c.determine_cimage(k.name, 3, 1000);
    ASSERT_NE(image, nullptr) << k.name;
    EXPECT_EQ(image, c.*k.field) << k.name;
    EXPECT_EQ(image->width, portrait.width);
    EXPECT_EQ(image->height, portrait.height);
    EXPECT_EQ(image->depth, 1);
    EXPECT_EQ(image->p[0], 255);
    EXPECT_EQ(c.determine_cimage_and_seq(n, k.name), k.number < 0 ? nullptr : image) << k.name;
    EXPECT_EQ(n, k.number) << k.name;
  }
  FileLogCapture log;
  EXPECT_EQ(c.determine_cimage("mainlayer", 3, 1000), nullptr);
  EXPECT_EQ(log.count("determine_cimage error"), 1);
  int n = 0;
  EXPECT_EQ(c.determine_cimage_and_seq(n, "LAYER4"), nullptr);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(log.count("determine_cimage_and_seq error"), 1);
}

TEST_F(QvCommonTest, InitKeepsAFittingImageUnlessForced) {
  QvCommon c;
  c.init_layer_cimage("LAYER2", 3, 1000, false);
  CIMAGE* first = c.LAYER2CIMAGE;
  ASSERT_NE(first, nullptr);
  first->p[10] = 7;
  c.init_layer_cimage("LAYER2", 3, 1000, false);
  EXPECT_EQ(c.LAYER2CIMAGE, first);
  EXPECT_EQ(c.LAYER2CIMAGE->p[10], 7);
  c.init_layer_cimage("LAYER2", 3, 1000, true);
  EXPECT_EQ(c.LAYER2CIMAGE->p[10], 255);
  // Another size replaces it.
  c.init_layer_cimage("LAYER2", 3, 1090, false);
  const CIMAGESIZE landscape = get_cimagesize(1090, "R7Q");
  EXPECT_EQ(c.LAYER2CIMAGE->width, landscape.width);
  EXPECT_EQ(c.LAYER2CIMAGE->height, landscape.height);
  c.init_layer_cimage("NOLAYER", 3, 1000, false);  // does nothing
}

TEST_F(QvCommonTest, RotationResizesOnlyExistingImages) {
  QvCommon c;
  c.generate_layer_cimage_by_rotation("LAYER1", 1090);
  EXPECT_EQ(c.LAYER1CIMAGE, nullptr);
  c.determine_cimage("LAYER1", 3, 1000);
  c.LAYER1CIMAGE->p[0] = 1;
  c.generate_layer_cimage_by_rotation("LAYER1", 1000);  // same size: kept
  EXPECT_EQ(c.LAYER1CIMAGE->p[0], 1);
  c.generate_layer_cimage_by_rotation("LAYER1", 1090);
  const CIMAGESIZE landscape = get_cimagesize(1090, "R7Q");
  EXPECT_EQ(c.LAYER1CIMAGE->width, landscape.width);
  EXPECT_EQ(c.LAYER1CIMAGE->p[0], 255);
}

TEST_F(QvCommonTest, CanvasSetUpMakesWorkingImagesOnce) {
  QvCommon c;
  ASSERT_TRUE(c.note_init_process(3));
  EXPECT_EQ(MACHINETYPE, 3);
  const CIMAGESIZE v3 = get_cimagesize(1000, "R7Q");
  const CIMAGESIZE h3 = get_cimagesize(1090, "R7Q");
  EXPECT_EQ(ROTATION_VERT_RECT_CV, cv::Rect(0, 0, v3.width, v3.height));
  EXPECT_EQ(ROTATION_HORI_RECT_CV, cv::Rect(0, 0, h3.width, h3.height));
  const CIMAGESIZE ud = get_cimagesize(2090, "R7Q");
  const CIMAGESIZE lr = get_cimagesize(2000, "R7Q");
  EXPECT_EQ(ROTATION_UD_RECT_CV, cv::Rect(0, 0, ud.width, ud.height));
  EXPECT_EQ(ROTATION_LR_RECT_CV, cv::Rect(0, 0, lr.width, lr.height));
  ASSERT_NE(c.SAVEVERTCIMAGE, nullptr);
  ASSERT_NE(c.SAVEHORICIMAGE, nullptr);
  EXPECT_EQ(c.SAVEVERTCIMAGE->width, v3.width);
  EXPECT_EQ(c.SAVEHORICIMAGE->width, h3.width);
  EXPECT_EQ(c.MAINLAYERCIMAGE, nullptr);
  c.TRIMMING_RECT_CV = cv::Rect(1, 2, 3, 4);
  ASSERT_TRUE(c.note_init_process(5));
  EXPECT_EQ(MACHINETYPE, 5);
  EXPECT_EQ(c.TRIMMING_RECT_CV, cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(c.SAVEVERTCIMAGE->width, v3.width);  // kept at the size of type 3
  EXPECT_EQ(c.SAVEHORICIMAGE->width, h3.width);
  // The saver resizes them.
  const CIMAGESIZE v5 = get_cimagesize(1000, "T7");
  ASSERT_TRUE(c.init_save_cimage(v5, false));
  EXPECT_EQ(c.SAVEVERTCIMAGE->width, v5.width);
  EXPECT_EQ(c.SAVEHORICIMAGE->height, v5.height);
}

TEST_F(QvCommonTest, MarkSetUpMakesTheMainLayer) {
  QvCommon c;
  FileLogCapture log;
  ASSERT_TRUE(c.mark_init_process(3));
  ASSERT_NE(c.MAINLAYERCIMAGE, nullptr);
  EXPECT_EQ(c.MAINLAYERCIMAGE->width, get_cimagesize(1000, "R7Q").width);
  EXPECT_EQ(log.count("MAINLAYERCIMAGE create"), 1);
  ASSERT_TRUE(c.mark_init_process(3));
  EXPECT_EQ(log.count("MAINLAYERCIMAGE create"), 1);
}

TEST_F(QvCommonTest, SaveFlags) {
  QvCommon c;
  FileLogCapture log;
  c.change_layer_save_flag("MAINLAYER");
  c.log_layer_save_flag();
  EXPECT_EQ(log.count(" M:1 F:0 S:0 T:0 B:0"), 1);
  c.change_layer_save_flag("LASSOLAYER");
  EXPECT_EQ(log.count("Unknown LAYER NAME"), 1);
  for (const char* name : {"LAYER1", "LAYER2", "LAYER3", "BGLAYER"}) {
    EXPECT_FALSE(c.get_layer_save_flag(name));
    c.change_layer_save_flag(name);
    EXPECT_TRUE(c.get_layer_save_flag(name));
  }
  EXPECT_FALSE(c.get_layer_save_flag("LASSOLAYER"));
  c.log_layer_save_flag();
  EXPECT_EQ(log.count(" M:1 F:1 S:1 T:1 B:1"), 1);
}

TEST_F(QvCommonTest, ResetBlanksImagesAndEmptiesStrokes) {
  QvCommon c;
  c.determine_cimage("MAINLAYER", 3, 1000)->p[5] = 0;
  c.determine_cimage("LASSOLAYER", 3, 1000)->p[5] = 0;
  c.determine_cimage("LAYER3", 3, 1000)->p[5] = 0;
  c.PAGETRAILS.resize(3);
  c.reset_cimage_by_layer("LAYER3");
  EXPECT_EQ(c.LAYER3CIMAGE->p[5], 255);
  EXPECT_EQ(c.MAINLAYERCIMAGE->p[5], 0);
  c.reset_cimages();
  EXPECT_EQ(c.MAINLAYERCIMAGE->p[5], 255);
  EXPECT_EQ(c.LASSOLAYERCIMAGE->p[5], 255);
  EXPECT_TRUE(c.PAGETRAILS.empty());
}

TEST_F(QvCommonTest, UndoListHoldsTwentyNewestSnapshots) {
  QvCommon c;
  for (int i = 0; i < 21; ++i) {
    CIMAGE* image = screenImage(i);
    c.add_refund_list(image);
    kelvoDestroyImage(image);
  }
  ASSERT_EQ(c.REFUNDLIST.size(), 20u);
  EXPECT_EQ(decode(c.REFUNDLIST.front())[1], 0);  // snapshot 0 dropped; 1 is oldest
  EXPECT_EQ(decode(c.REFUNDLIST.front())[0], 255);
  EXPECT_EQ(decode(c.REFUNDLIST.back())[20], 0);
  c.cancel_refund_list();
  EXPECT_EQ(c.REFUNDLIST.size(), 19u);
  EXPECT_EQ(decode(c.REFUNDLIST.back())[19], 0);
}

TEST_F(QvCommonTest, NullOrWrongSnapshotOnAFullList) {
  QvCommon c;
  CIMAGE* image = screenImage(0);
  for (int i = 0; i < 20; ++i) c.add_refund_list(image);
  kelvoDestroyImage(image);
  FileLogCapture log;
  c.add_refund_list(nullptr);
  EXPECT_EQ(c.REFUNDLIST.size(), 19u);
  EXPECT_EQ(log.count("addRefundList cimage is nullptr"), 1);
  const CIMAGESIZE landscape = get_cimagesize(1090, "R7Q");
  CIMAGE* wide = kelvoCreateImage(landscape.width + 2, landscape.height, 1, 255);
  c.add_refund_list(wide);
  kelvoDestroyImage(wide);
  EXPECT_EQ(c.REFUNDLIST.size(), 19u);
  EXPECT_EQ(log.count("wrong refund curimage size"), 1);
  c.free_refund();
  EXPECT_EQ(c.REFUNDLIST.size(), 18u);
  c.free_refunds();
  EXPECT_TRUE(c.REFUNDLIST.empty());
  c.free_refund();  // nothing on an empty list
  c.cancel_refund_list();
}

TEST_F(QvCommonTest, RedoInvalidationMarksRestorableStrokes) {
  QvCommon c;
  for (int status : {-1, -2, -4, -10, 0}) {
    TrailContainer t;
    t.m_trailStatus = status;
    c.PAGETRAILS.push_back(t);
  }
  CIMAGE* image = screenImage(0);
  c.add_refund_list(image);
  kelvoDestroyImage(image);
  c.RESTORELIST.push_back(std::move(c.REFUNDLIST.back()));
  c.REFUNDLIST.pop_back();
  c.clean_restore_list();
  EXPECT_TRUE(c.RESTORELIST.empty());
  std::vector<int> statuses;
  for (const TrailContainer& t : c.PAGETRAILS) statuses.push_back(t.m_trailStatus);
  EXPECT_EQ(statuses, (std::vector<int>{-99, -99, -4, -99, 0}));
}

TEST_F(QvCommonTest, UpgradeProgressIsReadWhileWritten) {
  QvCommon c;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      c.UPDATE_FILE_PATH.set(i % 2 == 0 ? std::string(64, 'a') : std::string(64, 'b'));
      c.UPDATE_PAGE = i;
    }
    done = true;
  });
  while (!done) {
    const std::string p = c.UPDATE_FILE_PATH.get();
    if (!p.empty()) {
      ASSERT_EQ(p.size(), 64u);
      ASSERT_EQ(p.find_first_not_of(p[0]), std::string::npos);
    }
  }
  writer.join();
  c.UPDATE_FILE_PATH = "";
  EXPECT_TRUE(c.UPDATE_FILE_PATH.empty());
  c.UPDATE_FILE_PATH = "/a/b.note";
  EXPECT_EQ(static_cast<std::string>(c.UPDATE_FILE_PATH), "/a/b.note");
}

TEST_F(QvCommonTest, ManyContextsComeAndGo) {
  const int before = numOfCimages.load();
  g_logCimageOpFlag = 1;
  for (int i = 0; i < 50; ++i) {
    QvCommon c;
    ASSERT_TRUE(c.note_init_process(3));
    c.determine_cimage("MAINLAYER", 3, 1000);
    c.determine_cimage("LASSOLAYER", 3, 1000);
    CIMAGE* image = screenImage(i);
    c.add_refund_list(image);
    kelvoDestroyImage(image);
    c.PAGETRAILS.resize(4);
  }
  g_logCimageOpFlag = 0;
  EXPECT_EQ(numOfCimages.load(), before);
}

namespace {

// Runs the byte and the packed-bit eraser once over a small page, so that the
// stroke library keeps its work images.
void eraseOnceOfEachKind() {
  for (int version : {1, 3}) {
    std::vector<TrailContainer> trails = {testsupport::bar(1, 20, 40, 180, 60)};
    TrailContainer line = testsupport::bar(2, 95, 20, 105, 80);
    line.penColor = 255;
    line.m_drawVersion = version;
    trails.push_back(line);
    std::vector<int> five;
    std::vector<TrailContainer> unused;
    ASSERT_TRUE(eraseTrail(line, trails, five, unused, 1));
  }
}

}  // namespace

TEST_F(QvCommonTest, DestroyingAContextReleasesTheKeptEraserImages) {
  g_logCimageOpFlag = 1;
  releaseEraseTrailBigImageFindByBit();
  const int before = numOfCimages.load();
  eraseOnceOfEachKind();
  ASSERT_GT(numOfCimages.load(), before);
  { QvCommon c; }
  EXPECT_EQ(numOfCimages.load(), before);
  g_logCimageOpFlag = 0;
}
