// The natives that render note and mark pages, called from Java on fixture
// files written by the engine's writers, compared with the pages the reader
// composes directly.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>

#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "support/engine_test.h"
#include "support/imaging_fixture.h"
#include "support/native_support.h"
#include "support/pen_stroke.h"
#include "support/test_support.h"

namespace {

using imagingtest::FixturePage;
using imagingtest::ImagingNote;
using jvmtest::bitmapRgba;
using jvmtest::newBitmap;

// Each test writes a two-page note or mark into a temporary folder, calls natives through the JVM
// and compares what they put into a bitmap, a PNG or the native context with an expected result.
// Expected pages come from QvfileLoad or from the context's own layer image, and BGRA results are
// turned to RGBA because the bitmaps are read back in that order. Static natives need just a path,
// while instance natives first need open(), which makes the Java note whose native context
// TearDown frees. Refused calls are checked by their answer and, in several tests, by the line
// they log.
constexpr const char* kStrSig = "Ljava/lang/String;";

// A stroke in page pixels of a 1404 x 1872 page.
TrailContainer pen(std::vector<cv::Point> points, int layer = 0) {
  // The size is fixed to the portrait page, and the landscape strokes of page 2 pass through here
  // as well, so a change of these numbers reaches both fixture pages.
  TrailContainer t = testsupport::penStroke(std::move(points), 1404, 1872);
  // The layer is set after the stroke is built; in the fixture 0 goes with MAINLAYER and 1 with
  // LAYER1.
  t.layer = layer;
  return t;
}

class QvJniPageRenderTest : public jvmtest::EngineTest {
 protected:
  void SetUp() override {
    jvmtest::EngineTest::SetUp();
    // MACHINETYPE lives outside this class, so each test sets it again; 3 is the type that
    // writeFixture gives to ImagingNote, and files and screen have to agree on it.
    MACHINETYPE = 3;
  }
  void TearDown() override {
    // Runs only after a test has called open(). It has to come before the base TearDown, while
    // env_ can still make calls, and the reference that open() returned is dead afterwards.
    if (note_ != nullptr) jvmtest::callVoid(env_, note_, "freeCommon", "()V");
    jvmtest::EngineTest::TearDown();
  }
  // A note (or mark) of two pages: page 1 portrait with two layers over a
  // ruled template, page 2 landscape with MAINLAYER alone.
  std::string writeFixture(const std::string& name, const std::string& tag = "note") {
    const std::string path = dir_.file(name);
    ImagingNote note(path, 3, tag);
    // 1000 is portrait and 1090 landscape throughout these tests; for machine type 3 the sizes are
    // 1404 x 1872 and 1872 x 1404.
    const CIMAGESIZE portrait = note.pageSize(1000);
    const CIMAGESIZE landscape = note.pageSize(1090);
    FixturePage one;
    one.number = 1;
    // BGLAYER is the template and lies under the other two layers. Naming it here is what makes
    // page 1 opaque and what the preview test counts as its third layer.
    one.layerseq = "LAYER1,MAINLAYER,BGLAYER";
    // Rectangles are x, y, width, height. MAINLAYER inks x 100 to 399 and y 100 to 139, LAYER1 x
    // 150 to 649 and y 120 to 139, so both have ink in x 150 to 399, y 120 to 139, and a wrong
    // stacking order changes pixels there.
    one.layers = {{"MAINLAYER", imagingtest::inkedPage(portrait, {{100, 100, 300, 40}, {200, 900, 40, 600}})},
                  {"LAYER1", imagingtest::inkedPage(portrait, {{150, 120, 500, 20}}, 158)}};
    one.style = "style_ruled";
    // White paper with a gray line at rows 100, 200 and so on up to 1800. Column 1000 is clear of
    // all ink, so a test can read the template alone there.
    cv::Mat paper(portrait.height, portrait.width, CV_8UC1, cv::Scalar(255));
    for (int y = 100; y < portrait.height; y += 100) paper.row(y).setTo(200);
    one.systemTemplate = paper;
    // The strokes run corner to corner through the first rectangle of each layer: 100 + 300 = 400
    // and 100 + 40 = 140, then 150 + 500 = 650 and 120 + 20 = 140. A page shown at its own
    // rotation uses the stored layers, a turned one is drawn from these strokes, so the fixture
    // needs both.
    one.trails = {pen({{100, 100}, {400, 140}}), pen({{150, 120}, {650, 140}}, 1)};
    note.addPage(one);
    FixturePage two;
    two.number = 2;
    // Without BGLAYER in the list this page has no template, which loadNoteRLEDataAnti reports
    // with 0 instead of 1.
    two.layerseq = "MAINLAYER";
    two.orientation = 1090;
    two.layers = {{"MAINLAYER", imagingtest::inkedPage(landscape, {{50, 60, 700, 30}})}};
    two.trails = {pen({{50, 60}, {750, 90}})};
    note.addPage(two);
    // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    EXPECT_TRUE(note.finish());
    return path;
  }
  // The page as the reader composes it at the file's own size, as RGBA.
  cv::Mat composed(const std::string& path, int page, bool mark = false) {
    QvfileLoad load;
    Fileindex index;
    Filefeature file;
    Pagefeature record;
    EXPECT_EQ(0, load.load_fileindex_filefeature_pagefeature(path, index, file, record, page));
    cv::Mat bgra;
    // The page's own orientation is passed twice, so nothing is turned and the result has the
    // stored size. The mark flag chooses between note and mark colours, and the machine type comes
    // from the file itself.
    EXPECT_EQ(0, load.get_page_mat(path, page, record.LAYERSEQ, record, bgra, record.ORIENTATION, record.ORIENTATION,
                                   mark, file.fetch_machine_type(), -1));
    cv::Mat rgba;
    cv::cvtColor(bgra, rgba, cv::COLOR_BGRA2RGBA);
    return rgba;
  }
  // A portrait page as the reader renders it for a machine type 3 screen at
  // the rotation (the page's own layer sequence when `layers` is empty), as RGBA.
  cv::Mat atRotation(const std::string& path, int page, const std::string& layers, int rotation) {
    QvfileLoad load;
    Pagefeature record;
    PagefeatureReadFlag all;
    all.set_all(true);
    // Every field of the page record is asked for, since get_page_mat works from the record and
    // not just from its layer list.
    EXPECT_EQ(0, load.load_pagefeature(path, record, page, all));
    cv::Mat bgra;
    // The page's orientation is given as 1000, so this helper is for portrait pages only; page 2
    // would need 1090. The mark flag is 0 even when the path is a mark file, and the test of
    // loadMarkPageBitmap relies on that.
    EXPECT_EQ(0, load.get_page_mat(path, page, layers.empty() ? record.LAYERSEQ : layers, record, bgra, rotation, 1000,
                                   0, "R7Q", -1));
    cv::Mat rgba;
    cv::cvtColor(bgra, rgba, cv::COLOR_BGRA2RGBA);
    return rgba;
  }
  bool getPageBitmap(const std::string& path, int page, jobject bitmap) {
    return jvmtest::callStaticBoolean(env_, "getPageBitmap", "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z",
                                      jvmtest::jstr(env_, path.c_str()), page, bitmap);
  }
  QvCommon& open() {
    // A global reference is needed because the tests open a LocalFrame first, and its local
    // references are gone by the time TearDown calls freeCommon.
    note_ = env_->NewGlobalRef(
        jvmtest::callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;"));
    // The Java note carries the address of its native context as a long. Reading it back lets a
    // test look at the very layer images that the instance natives fill.
    return *reinterpret_cast<QvCommon*>(static_cast<intptr_t>(jvmtest::notePointer(env_, note_)));
  }
  static bool same(const cv::Mat& a, const cv::Mat& b) {
    // Size and type are compared first because cv::norm throws on matrices that differ in either.
    // A largest difference of 0 then means that every channel of every pixel is equal.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
  }
  testsupport::TempDir dir_;
  jobject note_ = nullptr;
};

TEST_F(QvJniPageRenderTest, PageBitmapIsTheComposedPagePixelForPixel) {
  jvmtest::LocalFrame frame(env_);
  const std::string path = writeFixture("a.note");
  const cv::Mat expected = composed(path, 1);
  ASSERT_EQ(cv::Size(1404, 1872), expected.size());
  // Packed rows and padded rows.
  for (int stride : {0, 1404 * 4 + 64}) {
    // A packed row has 1404 * 4 = 5616 bytes, the padded one 5680. A native that copied the page
    // as one block would pass with the first and be 64 bytes, or 16 pixels, further off with each
    // row of the second.
    jobject bitmap = newBitmap(env_, 1404, 1872, "ARGB_8888", stride);
    ASSERT_TRUE(getPageBitmap(path, 1, bitmap));
    EXPECT_TRUE(same(expected, bitmapRgba(env_, bitmap))) << "stride " << stride;
    // A count of 0 shows that the native unlocked the pixels as often as it locked them.
    EXPECT_EQ(0, jvmtest::bitmapLockCount(env_, bitmap));
  }
  // The template shows under the layers and the top layer lies on top.
  EXPECT_LT(expected.at<cv::Vec4b>(100, 1000)[0], 255);
  // Row 101 is plain paper just below the ruled line of row 100. Its alpha of 255 shows that white
  // template paper is drawn opaque and not left transparent.
  EXPECT_EQ(255, expected.at<cv::Vec4b>(101, 1000)[3]);
}

TEST_F(QvJniPageRenderTest, OtherBitmapSizesGetTheAreaResizedPage) {
  jvmtest::LocalFrame frame(env_);
  const std::string path = writeFixture("a.note");
  const cv::Mat page = composed(path, 1);
  // 351 x 468 is exactly a quarter of 1404 x 1872, so each pixel averages a 4 x 4 block; 500 x 200
  // changes the proportions and has no whole-number ratio.
  for (const cv::Size size : {cv::Size(351, 468), cv::Size(500, 200)}) {
    jobject bitmap = newBitmap(env_, size.width, size.height);
    ASSERT_TRUE(getPageBitmap(path, 1, bitmap));
    cv::Mat expected;
    cv::resize(page, expected, size, 0, 0, cv::INTER_AREA);
    // The resize runs on BGRA; channel order does not change an area average.
    EXPECT_LE(cv::norm(expected, bitmapRgba(env_, bitmap), cv::NORM_INF), 1) << size;
  }
  // A landscape page into a portrait bitmap is squeezed, not turned.
  jobject portrait = newBitmap(env_, 468, 702);
  // Page 2 is 1872 x 1404, so the width shrinks by 4 and the height by 2.
  ASSERT_TRUE(getPageBitmap(path, 2, portrait));
  cv::Mat squeezed;
  cv::resize(composed(path, 2), squeezed, cv::Size(468, 702), 0, 0, cv::INTER_AREA);
  EXPECT_LE(cv::norm(squeezed, bitmapRgba(env_, portrait), cv::NORM_INF), 1);
}

TEST_F(QvJniPageRenderTest, MarkFilesGetMarkColoursAndUnknownTagsNoteColours) {
  jvmtest::LocalFrame frame(env_);
  const std::string mark = writeFixture("m.mark", "mark");
  jobject bitmap = newBitmap(env_, 1404, 1872);
  ASSERT_TRUE(getPageBitmap(mark, 1, bitmap));
  EXPECT_TRUE(same(composed(mark, 1, true), bitmapRgba(env_, bitmap)));
  // Without this check the one above could pass on a page whose note and mark colours happen to
  // look alike.
  EXPECT_FALSE(same(composed(mark, 1, false), bitmapRgba(env_, bitmap)));

  testsupport::FileLogCapture log;
  const std::string odd = writeFixture("o.note", "oddx");
  // The bitmap still holds the mark page, so equality with the note page also shows that every
  // pixel was written anew.
  ASSERT_TRUE(getPageBitmap(odd, 1, bitmap));
  EXPECT_TRUE(same(composed(odd, 1, false), bitmapRgba(env_, bitmap)));
  EXPECT_EQ(1, log.count("unknown file header type in getPageBitmap, fallback as note: oddx"));
}

TEST_F(QvJniPageRenderTest, PagesOutsideTheFileLeaveTheBitmapAlone) {
  jvmtest::LocalFrame frame(env_);
  const std::string path = writeFixture("a.note");
  jobject bitmap = newBitmap(env_, 1404, 1872);
  // Sevens are a pattern that a rendered page would not leave everywhere, so a partly filled or
  // cleared bitmap is noticed below.
  jvmtest::bitmapBytes(env_, bitmap).setTo(7);
  testsupport::FileLogCapture log;
  // Pages count from 1 and the fixture has two, so 3 is the first number past the end.
  for (int page : {0, -1, 3}) EXPECT_FALSE(getPageBitmap(path, page, bitmap));
  EXPECT_EQ(3, log.count("load_fileindex_filefeature_pagefeature error"));
  EXPECT_EQ(0, cv::countNonZero(jvmtest::bitmapBytes(env_, bitmap) != 7));
}

TEST_F(QvJniPageRenderTest, RotatedRenderingRedrawsTheStrokesAtTheRotatedSize) {
  jvmtest::LocalFrame frame(env_);
  const std::string path = writeFixture("a.note");
  const char* sig = "(Ljava/lang/String;IILandroid/graphics/Bitmap;)I";
  jobject own = newBitmap(env_, 1404, 1872);
  // At the page's own rotation the result equals the composed page; the answer 1 says that the
  // page has a template.
  EXPECT_EQ(1, jvmtest::callStaticInt(env_, "loadNoteRLEDataAnti", sig, jvmtest::jstr(env_, path.c_str()), 1, 1000, own));
  EXPECT_TRUE(same(composed(path, 1), bitmapRgba(env_, own)));
  // Page 2 lists no template: 0.
  jobject landscape = newBitmap(env_, 1872, 1404);
  EXPECT_EQ(0, jvmtest::callStaticInt(env_, "loadNoteRLEDataAnti", sig, jvmtest::jstr(env_, path.c_str()), 2, 1090,
                                      landscape));
  // A portrait page shown on a landscape screen: redrawn from its strokes.
  jobject turned = newBitmap(env_, 1872, 1404);
  ASSERT_EQ(1, jvmtest::callStaticInt(env_, "loadNoteRLEDataAnti", sig, jvmtest::jstr(env_, path.c_str()), 1, 1090,
                                      turned));
  // The empty layer list makes atRotation use the page's own sequence, template included.
  EXPECT_TRUE(same(atRotation(path, 1, "", 1090), bitmapRgba(env_, turned)));
  // The bitmap must have the rendered size: no resizing here.
  testsupport::FileLogCapture log;
  // The same size mismatch that getPageBitmap answers by resizing is an error here, told apart
  // from the template answers 0 and 1 by -1.
  EXPECT_EQ(-1, jvmtest::callStaticInt(env_, "loadNoteRLEDataAnti", sig, jvmtest::jstr(env_, path.c_str()), 1, 1000,
                                       newBitmap(env_, 100, 100)));
  EXPECT_EQ(1, log.count("bitmap does not match cimage"));
}

TEST_F(QvJniPageRenderTest, LayerLoadedIntoTheContextShowsAgainWithoutTheFile) {
  jvmtest::LocalFrame frame(env_);
  const std::string path = writeFixture("a.note");
  QvCommon& common = open();
  const char* sig = "(Ljava/lang/String;ILjava/lang/String;Landroid/graphics/Bitmap;)Z";
  jobject first = newBitmap(env_, 1404, 1872);
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "loadNoteDataByLayer", sig, jvmtest::jstr(env_, path.c_str()), 1,
                                   jvmtest::jstr(env_, "MAINLAYER"), first));
  // The decoded layer in note colours.
  CIMAGE stored{};
  cv::Mat gray(1872, 1404, CV_8UC1, cv::Scalar(255));
  // The CIMAGE points at the memory of `gray`, so decoding into it fills the matrix. `gray` owns
  // the pixels and has to outlive `stored`.
  setCimageData(&stored, gray.data, 1404, 1872, 1404, 1);
  ASSERT_EQ(0, QvfileLoad().get_layer_cimage(path, 1, "MAINLAYER", &stored));
  cv::Mat expected(1872, 1404, CV_8UC4);
  // The pixels are written as one run of 32-bit values, which works because a freshly allocated
  // cv::Mat has no gaps between its rows.
  ASSERT_TRUE(gray_to_pixels(gray, reinterpret_cast<uint32_t*>(expected.data), QV_CONVERT_NOTE));
  EXPECT_TRUE(same(expected, bitmapRgba(env_, first)));
  // The context keeps the decoded gray layer, not the coloured pixels, so colours are applied
  // again on each load from it.
  EXPECT_TRUE(same(gray, cimage2Mat(common.MAINLAYERCIMAGE)));

  // With the file gone, the next load can only be served from the context, although it is still
  // given the path.
  std::remove(path.c_str());
  jobject again = newBitmap(env_, 1404, 1872);
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "loadBuffDataByLayer", sig, jvmtest::jstr(env_, path.c_str()), 1,
                                   jvmtest::jstr(env_, "MAINLAYER"), again));
  EXPECT_TRUE(same(expected, bitmapRgba(env_, again)));

  testsupport::FileLogCapture log;
  // The file no longer exists, so the log line below is what shows that the layer name was the
  // reason for the refusal.
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "loadNoteDataByLayer", sig, jvmtest::jstr(env_, path.c_str()), 1,
                                    jvmtest::jstr(env_, "BGLAYER"), again));
  EXPECT_EQ(1, log.count("not support bglayer error"));
}

TEST_F(QvJniPageRenderTest, PreviewListsTheLayersAndAMissingFileGivesCode55) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = writeFixture("a.note");
  const char* sig = "(Ljava/lang/String;IILandroid/graphics/Rect;)Lcom/example/libpennibrix/JniPreLoadPageInfo;";
  jobject info = jvmtest::callStaticObject(env_, "preLoadNotePage", sig, jvmtest::jstr(env_, path.c_str()), 1, 0,
                                           jvmtest::newRect(env_, 0, 0, 0, 0));
  // A call that fails still returns an object, and its return_code tells the outcome, so null is
  // wrong in both halves of this test.
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(0, jvmtest::intField(env_, info, "return_code"));
  jclass cls = env_->GetObjectClass(info);
  jobject list = env_->GetObjectField(info, env_->GetFieldID(cls, "layerInfoList", "Ljava/util/List;"));
  const int n = env_->CallIntMethod(list, env_->GetMethodID(env_->GetObjectClass(list), "size", "()I"));
  jvmtest::expectNoException(env_, "size");
  EXPECT_EQ(3, n);  // LAYER1, MAINLAYER and the template

  jobject missing = jvmtest::callStaticObject(env_, "preLoadNotePage", sig,
                                              jvmtest::jstr(env_, dir_.file("none.note").c_str()), 1, 0, nullptr);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(55, jvmtest::intField(env_, missing, "return_code"));
  // The class taken from the first object serves here too, as both come from the same native. The
  // list must be present and empty, not null, or the size() call would have no receiver.
  jobject empty = env_->GetObjectField(missing, env_->GetFieldID(cls, "layerInfoList", "Ljava/util/List;"));
  EXPECT_EQ(0, env_->CallIntMethod(empty, env_->GetMethodID(env_->GetObjectClass(empty), "size", "()I")));
  jvmtest::expectNoException(env_, "size");
}

TEST_F(QvJniPageRenderTest, PagesForAComputerTurnToTheBitmap) {
  jvmtest::LocalFrame frame(env_);
  const std::string path = writeFixture("a.note");
  const char* sig = "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z";
  cv::Mat page;
  ASSERT_TRUE(QvfileLoad().get_note_page_cimage_for_pc(path, 1, page));
  jobject landscape = newBitmap(env_, 1872, 1404);
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "loadNotePageBitmapForPC", sig, jvmtest::jstr(env_, path.c_str()), 1,
                                         landscape));
  cv::Mat turned;
  // A 1404 x 1872 page turned by 90 degrees fits the 1872 x 1404 bitmap exactly. The direction
  // matters: a clockwise turn has the same size but other pixels.
  cv::rotate(page, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
  cv::cvtColor(turned, turned, cv::COLOR_BGRA2RGBA);
  EXPECT_TRUE(same(turned, bitmapRgba(env_, landscape)));
  testsupport::FileLogCapture log;
  // 1000 x 800 fits the page neither upright nor turned, and this native does not scale.
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "loadNotePageBitmapForPC", sig, jvmtest::jstr(env_, path.c_str()), 1,
                                          newBitmap(env_, 1000, 800)));
  EXPECT_EQ(1, log.count("bitmap does not match cimage"));
}

TEST_F(QvJniPageRenderTest, ThumbnailsAreWrittenIntoNewFolders) {
  jvmtest::LocalFrame frame(env_);
  const std::string path = writeFixture("a.note");
  open();
  // Neither folder exists yet. cv::imwrite does not create folders, so the native has to make both
  // levels before it writes.
  const std::string out = dir_.file("thumbs/deep/one.png");
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "generateThumbnails", "(Ljava/lang/String;ILjava/lang/String;IIZ)Z",
                                   jvmtest::jstr(env_, path.c_str()), 1, jvmtest::jstr(env_, out.c_str()), 351, 468,
                                   jboolean(false)));
  // cv::imread gives an empty matrix when it cannot read a file, so a missing PNG fails here as
  // size 0 x 0.
  EXPECT_EQ(cv::Size(351, 468), cv::imread(out, cv::IMREAD_UNCHANGED).size());
  const std::string pc = dir_.file("pc/one.png");
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "generateNoteThumbnailForPC", "(Ljava/lang/String;ILjava/lang/String;II)Z",
                                   jvmtest::jstr(env_, path.c_str()), 1, jvmtest::jstr(env_, pc.c_str()), 351, 468));
  EXPECT_FALSE(cv::imread(pc, cv::IMREAD_UNCHANGED).empty());

  testsupport::FileLogCapture log;
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "generateThumbnails", "(Ljava/lang/String;ILjava/lang/String;IIZ)Z",
                                    jvmtest::jstr(env_, dir_.file("none").c_str()), 1, jvmtest::jstr(env_, out.c_str()),
                                    351, 468, jboolean(false)));
  EXPECT_EQ(1, log.count("para error.(empty or not exist)"));
}

// ---- Mark pages ------------------------------------------------------------------------

TEST_F(QvJniPageRenderTest, MarkLayerGoesThroughTheContextInMarkColours) {
  jvmtest::LocalFrame frame(env_);
  const std::string path = writeFixture("m.mark", "mark");
  QvCommon& common = open();
  const char* sig = "(Ljava/lang/String;ILandroid/graphics/Bitmap;Z)Z";
  jobject bitmap = newBitmap(env_, 1404, 1872);
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "loadMarkData", sig, jvmtest::jstr(env_, path.c_str()), 1, bitmap,
                                   jboolean(false)));
  EXPECT_TRUE(common.SAVE_MAINLAYER);
  cv::Mat expected(1872, 1404, CV_8UC4);
  // The expected colours are made from the context's own layer, so this comparison covers the
  // colouring only; the pixel check below covers the decoding.
  ASSERT_TRUE(gray_to_pixels(cimage2Mat(common.MAINLAYERCIMAGE), reinterpret_cast<uint32_t*>(expected.data),
                             QV_CONVERT_BLACK_MARK));
  EXPECT_TRUE(same(expected, bitmapRgba(env_, bitmap)));
  // Row 120, column 200 lies inside the rectangle from (100, 100) to (399, 139). Ink is 0, and a
  // layer left white would read 255 here.
  EXPECT_EQ(0, cimage2Mat(common.MAINLAYERCIMAGE).at<uint8_t>(120, 200));

  jobject again = newBitmap(env_, 1404, 1872);
  ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "loadMarkBuffData", sig, jvmtest::jstr(env_, path.c_str()), 1, again,
                                   jboolean(false)));
  EXPECT_TRUE(same(expected, bitmapRgba(env_, again)));

  // A bitmap of the other orientation is refused before the file is read.
  testsupport::FileLogCapture log;
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "loadMarkData", sig, jvmtest::jstr(env_, path.c_str()), 1,
                                    newBitmap(env_, 1872, 1404), jboolean(false)));
  int refusals = 0;
  // Compares the whole text of each line, so a longer message that merely contains these words is
  // not counted.
  for (const auto& line : log.lines()) refusals += line.text == "bitmap size error";
  EXPECT_EQ(1, refusals);
  EXPECT_FALSE(jvmtest::callBoolean(env_, note_, "loadMarkData", sig, jvmtest::jstr(env_, ""), 1, bitmap,
                                    jboolean(false)));
  EXPECT_EQ(1, log.count("para is empty"));
}

TEST_F(QvJniPageRenderTest, MarkPageAtTheScreensRotationIsTheReadersRendering) {
  jvmtest::LocalFrame frame(env_);
  const std::string path = writeFixture("m.mark", "mark");
  open();
  const char* sig = "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z";
  for (int rotation : {1000, 1090}) {
    SCOPED_TRACE(rotation);
    // loadMarkPageBitmap has no rotation parameter; it takes the rotation from the context, so
    // this call has to come first.
    ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "screenRotation", "(III)Z", rotation, 0, 0));
    const CIMAGESIZE size = get_cimagesize(rotation, "R7Q");
    jobject bitmap = newBitmap(env_, size.width, size.height);
    ASSERT_TRUE(jvmtest::callBoolean(env_, note_, "loadMarkPageBitmap", sig, jvmtest::jstr(env_, path.c_str()), 1,
                                     bitmap));
    // Only MAINLAYER is asked for, although the page lists LAYER1 and a template as well; the
    // native has to leave both out.
    EXPECT_TRUE(same(atRotation(path, 1, "MAINLAYER", rotation), bitmapRgba(env_, bitmap)));
    // Ink only where the main layer's strokes are: no template under it.
    EXPECT_EQ(0, bitmapRgba(env_, bitmap).at<cv::Vec4b>(size.height - 1, size.width - 1)[3]);
  }
}

TEST_F(QvJniPageRenderTest, MarkPagesForThreadsAndComputers) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = writeFixture("m.mark", "mark");
  cv::Mat expected;
  ASSERT_EQ(0, QvfileLoad().get_mark_page_mat_by_thread(expected, path, 1));
  cv::cvtColor(expected, expected, cv::COLOR_BGRA2RGBA);
  jobject bitmap = newBitmap(env_, 1404, 1872);
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "fetchMarkDataForThread", "(Ljava/lang/String;ILandroid/graphics/Bitmap;)Z",
                                         jvmtest::jstr(env_, path.c_str()), 1, bitmap));
  EXPECT_TRUE(same(expected, bitmapRgba(env_, bitmap)));

  const std::string png = dir_.file("pc.png");
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "loadMarkPagePngForPC", "(Ljava/lang/String;IIILjava/lang/String;)Z",
                                         jvmtest::jstr(env_, path.c_str()), 1, 936, 702,
                                         jvmtest::jstr(env_, png.c_str())));
  // IMREAD_UNCHANGED keeps the alpha channel; the default mode would drop it and channels[3] would
  // not exist.
  const cv::Mat written = cv::imread(png, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(cv::Size(936, 702), written.size());
  std::vector<cv::Mat> channels;
  cv::split(written, channels);
  EXPECT_EQ(0, cv::countNonZero(channels[3] != 255));  // opaque: ink over white

  const std::string coloured = dir_.file("colour.png");
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "loadMarkPageWithColorPngForPC",
                                         "(Ljava/lang/String;IIIILjava/lang/String;)Z",
                                         jvmtest::jstr(env_, path.c_str()), 1, 0, 702, 936,
                                         jvmtest::jstr(env_, coloured.c_str())));
  EXPECT_EQ(cv::Size(702, 936), cv::imread(coloured, cv::IMREAD_UNCHANGED).size());

  jobject colourBitmap = newBitmap(env_, 1404, 1872);
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "loadMarkDataWithColor", "(Ljava/lang/String;ILandroid/graphics/Bitmap;I)Z",
                                         jvmtest::jstr(env_, path.c_str()), 1, colourBitmap, 0));
  // An inked pixel carries colour table 2's entry bytes in stored order.
  const uint32_t entry = qv_gray_table(QV_CONVERT_BLUE_MARK)[0];
  cv::Vec4b bytes;
  // Copying the bytes keeps them in memory order, which is how the bitmap's channels are compared;
  // shifting the value apart would depend on the byte order.
  std::memcpy(bytes.val, &entry, 4);
  EXPECT_EQ(bytes, bitmapRgba(env_, colourBitmap).at<cv::Vec4b>(120, 200));

  const std::string thumb = dir_.file("t/mark.png");
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "generateMarkThumbnails", "(Ljava/lang/String;ILjava/lang/String;IIZ)Z",
                                         jvmtest::jstr(env_, path.c_str()), 1, jvmtest::jstr(env_, thumb.c_str()), 351,
                                         468, jboolean(false)));
  EXPECT_EQ(cv::Size(351, 468), cv::imread(thumb, cv::IMREAD_UNCHANGED).size());
}

}  // namespace
