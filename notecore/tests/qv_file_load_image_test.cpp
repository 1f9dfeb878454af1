// Page images from stored layers and templates, per-layer lists, pages
// loaded into the note context and the mark readers, over notes written by
// the engine's own writers (pages 1, 2 and 5: numbers with a gap).
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_utility.h"
#include "draw_line/cimage.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "support/imaging_fixture.h"
#include "support/note_reader_fixture.h"

using imagingtest::composeByHand;
using imagingtest::FixturePage;
using imagingtest::ImagingNote;
using imagingtest::inkedPage;
using testsupport::FileLogCapture;

namespace {

// Composes, lists and loads pages through QvfileLoad and compares the pixels with the bitmaps that
// went into the file. writeNote keeps those bitmaps in main_, layer1_ and style_, so the expected
// picture can be put together by hand and compared through maxDiff, where 0 means identical
// pixels. drawingRecord supplies the page record that the composing calls take beside the path and
// page number. Failure checks look at the log as well as the return code, because some failures
// still return 0.
const CIMAGESIZE R7Q = get_cimagesize(1000, "R7Q");

// Largest difference of two images of one size and type; 256 when they differ in either.
int maxDiff(const cv::Mat& a, const cv::Mat& b) {
  // absdiff throws on images of different size or type. 256 is more than two 8-bit values can
  // differ by, so it cannot be mistaken for a real difference.
  if (a.size() != b.size() || a.type() != b.type()) return 256;
  cv::Mat d;
  // minMaxLoc with a location or several channels is restrictive, so both images are viewed as one
  // channel; a difference in alpha alone then counts too.
  cv::absdiff(a.reshape(1), b.reshape(1), d);
  double m = 0;
  cv::minMaxLoc(d, nullptr, &m);
  return static_cast<int>(m);
}

// The bitmaps are filled by writeNote. Tests that build their own note must not compare against
// them, since they are still empty there.
class ImageTest : public notetest::ReaderTest {
 protected:
  // Matches the 3 passed to ImagingNote, so the stored pages have the size of the current device.
  void SetUp() override { MACHINETYPE = 3; }

  // Three pages (1, 2, 5) of two layers over a system template; page 2 over
  // a user template; a title, a link, a stored cover and a five-star mark.
  std::string writeNote(const std::string& name) {
    const std::string path = dir_.file(name);
    ImagingNote note(path, 3);
    main_ = inkedPage(R7Q, {{100, 100, 300, 40}, {600, 900, 50, 50}});
    // This block covers x 120 to 159 and y 90 to 289, and the first block of main_ covers x 100 to
    // 399 and y 100 to 139. They share a 40 by 40 square, and the different ink value shows there
    // which layer is on top.
    layer1_ = inkedPage(R7Q, {{120, 90, 40, 200}}, 90);
    style_ = inkedPage(R7Q, {{0, 300, R7Q.width, 2}, {0, 600, R7Q.width, 2}}, 200);
    for (int n : {1, 2, 5}) {
      FixturePage p;
      p.number = n;
      // The sequence runs from the top layer down, with the template last.
      p.layerseq = "MAINLAYER,LAYER1,BGLAYER";
      p.layers = {{"MAINLAYER", main_}, {"LAYER1", layer1_}};
      p.pageid = "P" + std::to_string(n);
      if (n == 2) {
        std::vector<uchar> png;
        // Page 2 holds the same picture as encoded bytes where the other pages get it as a bitmap,
        // so both kinds of template must lead to the same page.
        cv::imencode(".png", style_, png);
        p.style = "user_lines";
        p.userTemplate.assign(png.begin(), png.end());
        // One default mark is enough to have page 2 found by the five-star search.
        p.fivestars.resize(1);
      } else {
        p.style = "style_lines";
        p.systemTemplate = style_;
      }
      note.addPage(p);
    }
    note.addTitle(1, {100, 100, 300, 40});
    note.addLink(5, {600, 900, 50, 50});
    std::vector<uchar> cover;
    cv::imencode(".png", inkedPage({40, 30, 1000}, {{1, 1, 5, 5}}), cover);
    note.addCover("COVER_2", std::string(cover.begin(), cover.end()));
    // EXPECT and not ASSERT, because the gtest ASSERT macros return without a value and cannot be
    // used in a function that returns a string.
    EXPECT_TRUE(note.finish());
    return track(path);
  }

  // Records the digest so that TearDown checks that reading left it alone.
  std::string track(const std::string& path) {
    // Call this only once the note is finished; a later write to the file would look like damage
    // done by reading.
    digests_[path] = calculateFileMD5(path);
    return path;
  }

  // Reads the whole page record except the strokes, which composing from stored bitmaps does not
  // need.
  Pagefeature drawingRecord(const std::string& path, int page) {
    Pagefeature record;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    // Must follow set_all(true), which would switch the three stroke flags on again.
    flags.totalpath = flags.totalpath_header = flags.totalpath_trails = false;
    EXPECT_EQ(QvfileLoad().load_pagefeature(path, record, page, flags), 0);
    return record;
  }

  cv::Mat main_, layer1_, style_;
};

}  // namespace

TEST_F(ImageTest, PageComposesLikeTheLayersDrawnOneByOne) {
  const std::string path = writeNote("n.note");
  Pagefeature record = drawingRecord(path, 5);
  cv::Mat page;
  // The two equal orientation codes and the machine name match the stored page, so the stored
  // bitmaps are used and an exact comparison is possible.
  ASSERT_EQ(QvfileLoad().get_page_mat(path, 5, record.LAYERSEQ, record, page, 1000, 1000, 0, "R7Q", -1), 0);
  // composeByHand takes the layers in the order of the sequence, top one first.
  const cv::Mat expected = composeByHand({main_, layer1_}, gray_to_bgra_style(style_));
  EXPECT_EQ(maxDiff(page, expected), 0);
  // Ink of MAINLAYER lies over LAYER1 where both have ink.
  EXPECT_EQ(page.at<cv::Vec4b>(100, 130), gray_to_bgra_note(main_).at<cv::Vec4b>(100, 130));
  // The user template of page 2 gives the same page.
  Pagefeature record2 = drawingRecord(path, 2);
  cv::Mat page2;
  ASSERT_EQ(QvfileLoad().get_page_mat(path, 2, record2.LAYERSEQ, record2, page2, 1000, 1000, 0, "R7Q", -1), 0);
  // Compared with the picture expected for page 5, since both pages have the same layers and
  // differ only in how the template is stored.
  EXPECT_EQ(maxDiff(page2, expected), 0);
}

// The sequence passed in decides the result, not the one stored in the page record. The template
// appears only when BGLAYER is named.
TEST_F(ImageTest, StackingFollowsTheSequence) {
  const std::string path = writeNote("n.note");
  Pagefeature record = drawingRecord(path, 1);
  struct Case {
    std::string seq;
    std::vector<cv::Mat> layers;
    bool overTemplate;
  };
  const std::vector<Case> cases = {
      {"LAYER1,MAINLAYER", {layer1_, main_}, false},
      {"MAINLAYER,LAYER1", {main_, layer1_}, false},
      {"MAINLAYER", {main_}, false},
      {"BGLAYER", {}, true},
      {"LAYER1,BGLAYER", {layer1_}, true},
  };
  for (const Case& c : cases) {
    cv::Mat page;
    ASSERT_EQ(QvfileLoad().get_page_mat(path, 1, c.seq, record, page, 1000, 1000, 0, "R7Q", -1), 0) << c.seq;
    const cv::Mat under = c.overTemplate ? gray_to_bgra_style(style_) : cv::Mat();
    // The first two cases differ only in the 40 by 40 square where the layers overlap, so an exact
    // comparison is needed to tell them apart.
    EXPECT_EQ(maxDiff(page, composeByHand(c.layers, under)), 0) << c.seq;
  }
}

TEST_F(ImageTest, FailuresOfThePageImage) {
  const std::string path = writeNote("n.note");
  Pagefeature record = drawingRecord(path, 1);
  cv::Mat page;
  FileLogCapture log;
  EXPECT_EQ(QvfileLoad().get_page_mat(path, 0, "MAINLAYER", record, page, 1000, 1000, 0, "R7Q", -1), 24);
  EXPECT_EQ(log.count("illegal para pagenum"), 1);
  EXPECT_EQ(QvfileLoad().get_page_mat(path, -3, "MAINLAYER", record, page, 1000, 1000, 0, "R7Q", -1), 24);
  // "nolayer" is treated here as a layer name that cannot be loaded, which gives 17 and leaves the
  // image empty.
  EXPECT_EQ(QvfileLoad().get_page_mat(path, 1, "nolayer", record, page, 1000, 1000, 0, "R7Q", -1), 17);
  EXPECT_EQ(log.count("load_layerfeature error"), 1);
  EXPECT_TRUE(page.empty());
  // An empty sequence returns 0 although no image is made, so a caller has to check the image and
  // not just the code.
  EXPECT_EQ(QvfileLoad().get_page_mat(path, 1, "", record, page, 1000, 1000, 0, "R7Q", -1), 0);
  EXPECT_EQ(log.count("no layer open"), 1);
  EXPECT_TRUE(page.empty());
  // A page the file does not have (3 lies in the gap) on the template step.
  Pagefeature none;
  // A template that cannot be found is logged but does not fail the call, so the code is 0 again.
  EXPECT_EQ(QvfileLoad().get_page_mat(path, 3, "BGLAYER", none, page, 1000, 1000, 0, "R7Q", -1), 0);
  EXPECT_EQ(log.count("get_page_style failed"), 1);
  EXPECT_EQ(QvfileLoad().get_page_mat(dir_.file("missing.note"), 1, "MAINLAYER", record, page, 1000, 1000, 0,
                                      "R7Q", -1),
            13);
}

TEST_F(ImageTest, TemplateNamedNoneRendersTheLayersAlone) {
  const std::string path = dir_.file("plain.note");
  {
    ImagingNote note(path, 3);
    // No style is set, so the page keeps the fixture's default, which the loader reports as an
    // unknown style type.
    FixturePage p;
    p.layers = {{"MAINLAYER", inkedPage(R7Q, {{10, 10, 20, 20}})}};
    note.addPage(p);
    ASSERT_TRUE(note.finish());
  }
  track(path);
  Pagefeature record = drawingRecord(path, 1);
  cv::Mat page;
  FileLogCapture log;
  ASSERT_EQ(QvfileLoad().get_page_mat(path, 1, "MAINLAYER,BGLAYER", record, page, 1000, 1000, 0, "R7Q", -1), 0);
  EXPECT_EQ(log.count("unknown style type"), 1);
  EXPECT_EQ(log.count("get_page_style failed"), 1);
  EXPECT_EQ(page.at<cv::Vec4b>(15, 15)[3], 255);
  // Outside the ink the pixel stays fully transparent because no template was laid under it.
  EXPECT_EQ(page.at<cv::Vec4b>(500, 500)[3], 0);
}

TEST_F(ImageTest, OtherDeviceWidthRedrawsAtTheTargetSize) {
  const std::string path = writeNote("n.note");
  Pagefeature record = drawingRecord(path, 1);
  cv::Mat page;
  FileLogCapture log;
  // T7 has another width than the stored page, so the bitmaps cannot be used and the page is drawn
  // again from its strokes.
  ASSERT_EQ(QvfileLoad().get_page_mat(path, 1, "MAINLAYER,BGLAYER", record, page, 1000, 1000, 0, "T7", -1), 0);
  const CIMAGESIZE t7 = get_cimagesize(1000, "T7");
  EXPECT_EQ(page.cols, t7.width);
  EXPECT_EQ(page.rows, t7.height);
  EXPECT_EQ(log.count("page trails size:0"), 1);  // the strokes were read: the redraw branch
  // Codes 1090 and 2090 of one machine share the width: stored bitmaps.
  Fileindex index;
  // A second capture starts its own count, so the stroke message logged by the redraw above is not
  // included.
  FileLogCapture log2;
  ASSERT_EQ(QvfileLoad().get_page_mat(path, 1, "MAINLAYER", record, page, 2090, 1090, 0, "R7Q", -1), 0);
  EXPECT_EQ(log2.count("page trails size"), 0);
}

TEST_F(ImageTest, LayerIntoACallerImage) {
  const std::string path = writeNote("n.note");
  // The caller creates the image at the page's size and has to destroy it; get_layer_cimage only
  // fills it.
  CIMAGE* image = kelvoCreateImage(R7Q.width, R7Q.height, 1, 7);
  ASSERT_EQ(QvfileLoad().get_layer_cimage(path, 5, "MAINLAYER", image), 0);
  EXPECT_EQ(maxDiff(cimage2Mat(image), main_), 0);
  FileLogCapture log;
  // Three causes have three codes: 27 for a layer without data, 26 for a page that is not in the
  // file and 24 for a null image.
  EXPECT_EQ(QvfileLoad().get_layer_cimage(path, 5, "LAYER2", image), 27);
  EXPECT_EQ(log.count("layer2 have no data"), 1);
  EXPECT_EQ(QvfileLoad().get_layer_cimage(path, 4, "MAINLAYER", image), 26);
  EXPECT_EQ(QvfileLoad().get_layer_cimage(path, 5, "MAINLAYER", nullptr), 24);
  EXPECT_EQ(log.count("layer_cimage nullptr"), 1);
  kelvoDestroyImage(image);
}

TEST_F(ImageTest, PreloadListsEveryLayerAndTheTemplate) {
  const std::string path = writeNote("n.note");
  Pagefeature record = drawingRecord(path, 5);
  // An empty rectangle means no trimming, so the layers come from the stored bitmaps.
  PreLoadPageInfo info = QvfileLoad().get_page_matlist(path, 5, record, 1000, 1000, cv::Rect(), 0, "R7Q");
  ASSERT_EQ(info.code, 0);
  // The template counts as a layer of its own and comes last, as in the sequence.
  ASSERT_EQ(info.layers.size(), 3u);
  EXPECT_EQ(info.layers[0].layer_name, "MAINLAYER");
  EXPECT_EQ(info.layers[1].layer_name, "LAYER1");
  EXPECT_EQ(info.layers[2].layer_name, "BGLAYER");
  EXPECT_EQ(maxDiff(info.layers[0].layer_mat, gray_to_bgra_note(main_)), 0);
  EXPECT_EQ(maxDiff(info.layers[1].layer_mat, gray_to_bgra_note(layer1_)), 0);
  EXPECT_EQ(maxDiff(info.layers[2].layer_mat, gray_to_bgra_style(style_)), 0);
  // Each layer has its own pixels; with a shared buffer, loading the second would overwrite the
  // first.
  EXPECT_NE(info.layers[0].layer_mat.data, info.layers[1].layer_mat.data);
  // Mark layers always take the gray mark colours.
  PreLoadPageInfo mark = QvfileLoad().get_page_matlist(path, 5, record, 1000, 1000, cv::Rect(), 1, "R7Q");
  EXPECT_EQ(maxDiff(mark.layers[0].layer_mat, gray_to_bgra_mark(main_, -1)), 0);

  FileLogCapture log;
  record.LAYERSEQ = "nolayer";
  // For "nolayer" this call returns 0 with an empty list, whereas get_page_mat returns 17 for the
  // same sequence.
  info = QvfileLoad().get_page_matlist(path, 5, record, 1000, 1000, cv::Rect(), 0, "R7Q");
  EXPECT_EQ(info.code, 0);
  EXPECT_TRUE(info.layers.empty());
  EXPECT_EQ(log.count("no layers open"), 1);
  EXPECT_EQ(QvfileLoad().get_page_matlist(path, 0, record, 1000, 1000, cv::Rect(), 0, "R7Q").code, 24);
  // A layer that cannot be loaded ends the list; a failing template gives 17.
  record.LAYERSEQ = "MAINLAYER,LAYER9,LAYER1";
  info = QvfileLoad().get_page_matlist(path, 5, record, 1000, 1000, cv::Rect(), 0, "R7Q");
  EXPECT_EQ(info.code, 0);
  // LAYER1 exists but stands after LAYER9, so it is not reached. The code stays 0, and a short
  // list is the only sign in the result.
  EXPECT_EQ(info.layers.size(), 1u);
  record.LAYERSEQ = "MAINLAYER,BGLAYER";
  // Page 3 is not in the file, yet the main layer loads because the record of page 5 is passed in.
  // The template is looked up by page number, and that step gives 17 while the layer already
  // listed is kept.
  info = QvfileLoad().get_page_matlist(path, 3, record, 1000, 1000, cv::Rect(), 0, "R7Q");
  EXPECT_EQ(info.code, 17);
  EXPECT_EQ(info.layers.size(), 1u);
}

TEST_F(ImageTest, TrimmingRedrawsEveryLayerAtTheTargetSize) {
  const std::string path = writeNote("n.note");
  Pagefeature record = drawingRecord(path, 1);
  FileLogCapture log;
  PreLoadPageInfo info =
      QvfileLoad().get_page_matlist(path, 1, record, 1000, 1000, cv::Rect(100, 100, 702, 936), 0, "R7Q");
  EXPECT_EQ(info.code, 0);
  EXPECT_EQ(log.count("need TRIMMING_RECT_CV process"), 1);
  ASSERT_EQ(info.layers.size(), 3u);
  // The rectangle is 702 wide, but the redrawn layer has the full page width, so the trimmed part
  // is enlarged to fill the page.
  EXPECT_EQ(info.layers[0].layer_mat.cols, R7Q.width);
}

TEST_F(ImageTest, PageLoadFillsTheContext) {
  const std::string path = writeNote("n.note");
  QvCommon common;
  ASSERT_EQ(QvfileLoad().load_note_page(&common, path, 5, "MAINLAYER,BGLAYER", 1000, 3, false), 0);
  ASSERT_NE(common.MAINLAYERCIMAGE, nullptr);
  EXPECT_EQ(maxDiff(cimage2Mat(common.MAINLAYERCIMAGE), main_), 0);
  // The flags follow the sequence: the two layers named in it are marked and LAYER1 is not,
  // although the page stores it.
  EXPECT_TRUE(common.SAVE_MAINLAYER);
  EXPECT_TRUE(common.SAVE_BGLAYER);
  EXPECT_FALSE(common.SAVE_LAYER1);
  // The template layer is marked but gets no image in the context, so code after this call must
  // not assume one.
  EXPECT_EQ(common.BGLAYERCIMAGE, nullptr);
  // A missing layer fails after the layers before it.
  QvCommon second;
  FileLogCapture log;
  // LAYER1 is loaded and marked before LAYER2 fails with 61, so a failed call can leave the
  // context partly filled.
  EXPECT_EQ(QvfileLoad().load_note_page(&second, path, 5, "LAYER1,LAYER2", 1000, 3, false), 61);
  EXPECT_TRUE(second.SAVE_LAYER1);
  EXPECT_FALSE(second.SAVE_LAYER2);
  EXPECT_EQ(log.count("get_layer_cimage error"), 1);
  // Trimming without a rectangle is no trimming.
  EXPECT_EQ(QvfileLoad().load_note_page(&second, path, 1, "MAINLAYER", 1000, 3, true), 0);
  // The logged text says that the trim area equals the image size and is handled as no trimming.
  EXPECT_EQ(log.count("切边区域与CIMAGE大小一致，视为不切边处理"), 1);
  // A page that is not in the file gives 60, as opposed to 61 for a missing layer on a page that
  // is.
  EXPECT_EQ(QvfileLoad().load_note_page(&second, path, 3, "MAINLAYER", 1000, 3, false), 60);
  // A page of another device width is redrawn at the device's size.
  EXPECT_EQ(QvfileLoad().load_note_page(&second, path, 1, "MAINLAYER", 1000, 5, false), 0);
  EXPECT_EQ(second.MAINLAYERCIMAGE->width, get_cimagesize(1000, "T7").width);
}

TEST_F(ImageTest, OneLayerIntoTheContext) {
  const std::string path = writeNote("n.note");
  QvCommon common;
  ASSERT_EQ(QvfileLoad().get_layer_cimage(&common, path, 2, "LAYER1", 3, 1000, 1000), 0);
  EXPECT_EQ(maxDiff(cimage2Mat(common.LAYER1CIMAGE), layer1_), 0);
  // Loading a single layer fills its image but leaves the save flag alone, unlike load_note_page.
  EXPECT_FALSE(common.SAVE_LAYER1);
  // A layer without data gives 17 here, while the form that fills a caller's image gives 27. An
  // unknown layer name gets the same 17.
  EXPECT_EQ(QvfileLoad().get_layer_cimage(&common, path, 2, "LAYER2", 3, 1000, 1000), 17);
  EXPECT_EQ(QvfileLoad().get_layer_cimage(&common, path, 2, "NOLAYER", 3, 1000, 1000), 17);
}

TEST_F(ImageTest, MarkThumbnailAndPageImage) {
  const std::string path = dir_.file("m.mark");
  const CIMAGESIZE land = get_cimagesize(1090, "R7Q");
  {
    ImagingNote note(path, 3, "mark");
    FixturePage inked;
    inked.number = 1;
    inked.orientation = 1090;
    inked.layerseq = "MAINLAYER";
    inked.layers = {{"MAINLAYER", inkedPage(land, {{50, 50, 100, 100}})}};
    note.addPage(inked);
    // The copy keeps the orientation and sequence. Only the number and the bitmap change, so the
    // page has a stored layer but no ink.
    FixturePage blank = inked;
    blank.number = 2;
    blank.layers = {{"MAINLAYER", inkedPage(land, {})}};
    note.addPage(blank);
    ASSERT_TRUE(note.finish());
  }
  track(path);
  const std::string thumb = dir_.file("t.png");
  // The page is landscape, so the 300 by 400 request is written as 400 by 300.
  ASSERT_EQ(QvfileLoad().get_mark_thum_by_thread(path, 1, cv::Size(300, 400), thumb, true), 0);
  const cv::Mat written = cv::imread(thumb, cv::IMREAD_UNCHANGED);
  EXPECT_EQ(written.cols, 400);
  EXPECT_EQ(written.rows, 300);
  FileLogCapture log;
  // A page without ink is reported with 5 and no thumbnail is written, though the page itself
  // exists and is readable.
  EXPECT_EQ(QvfileLoad().get_mark_thum_by_thread(path, 2, cv::Size(300, 400), dir_.file("b.png"), true), 5);
  EXPECT_EQ(log.count("current page color is empty"), 1);
  EXPECT_FALSE(testsupport::readFile(dir_.file("b.png")).size() > 0);
  EXPECT_EQ(QvfileLoad().get_mark_thum_by_thread(dir_.file("none.mark"), 1, cv::Size(3, 4), thumb, true), 2);
  EXPECT_EQ(QvfileLoad().get_mark_thum_by_thread(path, 1, cv::Size(300, 400), dir_.file("no/dir/t.png"), true), 18);
  cv::Mat page;
  ASSERT_EQ(QvfileLoad().get_mark_page_mat_by_thread(page, path, 1), 0);
  EXPECT_EQ(page.cols, land.width);
  // The same code 5 for an empty page as the thumbnail call, but with its own log text.
  EXPECT_EQ(QvfileLoad().get_mark_page_mat_by_thread(page, path, 2), 5);
  EXPECT_EQ(log.count("current page is empty"), 1);
  // Page 0 gives 26 here, the code other calls use for a page not in the file, and not the 24 for
  // an illegal number.
  EXPECT_EQ(QvfileLoad().get_mark_page_mat_by_thread(page, path, 0), 26);
}

TEST_F(ImageTest, PictureStrokesOnListedPages) {
  const std::string path = dir_.file("p.note");
  {
    ImagingNote note(path, 3);
    for (int n : {1, 4}) {
      FixturePage p;
      p.number = n;
      TrailContainer picture;
      picture.m_trailType = 2000000;
      // Page 1 has a picture stroke that no longer counts because it is erased; page 4 has a live
      // one.
      picture.m_trailStatus = n == 1 ? -1 : 0;  // erased on page 1
      p.trails = {picture, TrailContainer()};
      note.addPage(p);
    }
    ASSERT_TRUE(note.finish());
  }
  track(path);
  // An empty list means all pages of the file. There are two pages, so counting from 1 to 2 would
  // miss page 4.
  EXPECT_TRUE(QvfileLoad().is_file_contain_bitmap_trail(path, {}));  // page 4 despite the gap
  EXPECT_FALSE(QvfileLoad().is_file_contain_bitmap_trail(path, {1}));
  EXPECT_TRUE(QvfileLoad().is_file_contain_bitmap_trail(path, {4}));
  EXPECT_FALSE(QvfileLoad().is_file_contain_bitmap_trail(path, {2}));
  // A file that cannot be opened also gives false, so false does not prove that the file has no
  // pictures.
  EXPECT_FALSE(QvfileLoad().is_file_contain_bitmap_trail(dir_.file("none.note"), {}));
}

TEST_F(ImageTest, CutOffFilesFailWithoutHarm) {
  const std::string whole = writeNote("whole.note");
  const std::string bytes = testsupport::readFile(whole);
  // The cuts run from an empty file to one that lacks just its last byte, which already breaks the
  // tail that leads to the index.
  for (size_t cut : {size_t(0), size_t(10), size_t(30), bytes.size() / 3, bytes.size() / 2, bytes.size() - 9,
                     bytes.size() - 1}) {
    const std::string path = make("cut" + std::to_string(cut) + ".note", bytes.substr(0, cut));
    // Left at its defaults, since the page record cannot be read from a file whose index is out of
    // reach.
    Pagefeature record;
    cv::Mat page;
    EXPECT_NE(QvfileLoad().get_page_mat(path, 1, "MAINLAYER,BGLAYER", record, page, 1000, 1000, 0, "R7Q", -1), 0);
    EXPECT_NE(QvfileLoad().get_page_matlist(path, 1, record, 1000, 1000, cv::Rect(), 0, "R7Q").code, 0);
    QvCommon common;
    EXPECT_NE(QvfileLoad().load_note_page(&common, path, 1, "MAINLAYER", 1000, 3, false), 0);
    EXPECT_NE(QvfileLoad().get_mark_page_mat_by_thread(page, path, 1), 0);
  }
}

// Checks the note from writeNote on its own. If this fails, look at the fixture or the writers
// before the tests that compare images.
TEST_F(ImageTest, FixtureReadsBackWhatWasWritten) {
  const std::string path = writeNote("n.note");
  EXPECT_EQ(QvfileLoad().get_file_pages(path), (std::vector<int>{1, 2, 5}));
  std::vector<int> stars;
  ASSERT_EQ(QvfileLoad().search_fivestars(path, stars), 0);
  EXPECT_EQ(stars, (std::vector<int>{2}));
  EXPECT_EQ(QvfileLoad().get_page_titles_num(path, 1), 1);
  EXPECT_EQ(QvfileLoad().get_page_links_num(path, 5, 0), 1);
  EXPECT_EQ(QvfileLoad().get_page_titles_rect(path, 1), (std::vector<cv::Rect>{{100, 100, 300, 40}}));
  EXPECT_TRUE(QvfileLoad().check_file_cover_setted(path));
  // The 0 near the end allows a stored cover only, so success shows that the COVER_2 entry was
  // found and decoded.
  auto cover = QvfileLoad().get_file_cover(nullptr, path, 0, dir_.file("covers"), 40, 30, 0, false);
  ASSERT_TRUE(cover.first);
  EXPECT_EQ(cv::imread(cover.second, cv::IMREAD_UNCHANGED).cols, 40);
  EXPECT_EQ(QvfileLoad().get_page_layerseq(path, 5), "MAINLAYER,LAYER1,BGLAYER");
}

TEST_F(ImageTest, TemplatesThatDoNotDecode) {
  const std::string path = dir_.file("bad.note");
  {
    ImagingNote note(path, 3);
    FixturePage empty;
    empty.style = "user_empty";  // a user template without bytes
    empty.layers = {{"MAINLAYER", inkedPage(R7Q, {{10, 10, 20, 20}})}};
    note.addPage(empty);
    // Copied from the first page, so the two differ only in the page number and the template
    // bytes: none at all, and bytes that are not a picture.
    FixturePage garbage = empty;
    garbage.number = 2;
    garbage.userTemplate = "no picture here";
    note.addPage(garbage);
    ASSERT_TRUE(note.finish());
  }
  track(path);
  for (int page : {1, 2}) {
    cv::Mat style;
    // Asked for directly, a template that does not decode is an error with code 5; inside
    // get_page_mat below the same failure is only logged.
    EXPECT_EQ(QvfileLoad().get_page_style(path, page, style, 1000, 0, "R7Q"), 5) << page;
    Pagefeature record = drawingRecord(path, page);
    cv::Mat image;
    FileLogCapture log;
    ASSERT_EQ(QvfileLoad().get_page_mat(path, page, "MAINLAYER,BGLAYER", record, image, 1000, 1000, 0, "R7Q", -1), 0);
    EXPECT_EQ(log.count("get_page_style failed"), 1);
    EXPECT_EQ(image.at<cv::Vec4b>(500, 500)[3], 0);  // the layers alone
  }
}
