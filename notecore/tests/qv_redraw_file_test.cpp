// Pages written by the engine's own writers, read back and redrawn: the
// redraw of the read page equals the redraw of the strokes it was written
// from, and a page redrawn at another device's page size keeps its strokes on
// the page (the layer loader that copies a page into a file of another size).
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>
#include <vector>

#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/engine_note_writer.h"
#include "support/every_kind_page.h"
#include "support/test_support.h"

namespace {

using Image = std::unique_ptr<CIMAGE, void (*)(CIMAGE*)>;
constexpr int kW = 1404, kH = 1872;  // "R7Q"

Image whiteImage(int w, int h) { return Image(kelvoCreateImage(w, h, 1, 255), kelvoDestroyImage); }

const testsupport::EveryKindLayout kAt{};
const cv::Rect kTitle = kAt.title, kLink = kAt.link, kPicture = kAt.picture, kStar = kAt.star;
const int kPenRow = kAt.penRow, kLineRow = kAt.lineRow;

std::vector<TrailContainer> mixedPage() { return testsupport::everyKindPage(false); }

TrailContainer penStroke(std::vector<cv::Point> page) { return testsupport::digitiserPenStroke(page, 3); }

int inked(const CIMAGE* image, cv::Rect r) { return testsupport::inkedPixels(image, r); }

class RedrawFileTest : public ::testing::Test {
 protected:
  std::string write(const testsupport::EngineNotePage& page) {
    const std::string path = dir_.file("page.note");
    EXPECT_TRUE(testsupport::writeEngineNote(path, page));
    return path;
  }
  Pagefeature readPage(const std::string& path) {
    Fileindex index;
    Filefeature file;
    Pagefeature page;
    EXPECT_EQ(0, QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, file, page, 1));
    return page;
  }
  testsupport::TempDir dir_;
};

TEST_F(RedrawFileTest, PageReadFromTheFileRedrawsAsItsStrokes) {
  testsupport::EngineNotePage note;
  note.strokes = mixedPage();
  std::vector<TrailContainer> original = note.strokes;
  const std::string path = write(note);
  Pagefeature page = readPage(path);
  ASSERT_EQ(original.size(), page.trails.size());

  Image fromFile = whiteImage(kW, kH), fromList = whiteImage(kW, kH);
  redrawTrails(fromFile.get(), page.trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  redrawTrails(fromList.get(), original, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  EXPECT_EQ(0, cv::countNonZero(cimage2Mat(fromFile.get()) != cimage2Mat(fromList.get())));

  const CIMAGE* im = fromFile.get();
  auto at = [&](int x, int y) { return im->p[static_cast<size_t>(y) * im->widthStep + x]; };
  EXPECT_EQ(201, at(200, 140));                               // title paper
  EXPECT_EQ(255, at(200, 90));
  EXPECT_EQ(0, at(98, 398));                                  // dashed link, first dash
  EXPECT_EQ(255, at(106, 398));                               // and its gap
  EXPECT_EQ(157, at(630, 120));                               // picture
  EXPECT_EQ(255, at(661, 120));
  EXPECT_GT(inked(im, cv::Rect(100, kPenRow - 5, 400, 11)), 1500);   // pen strokes
  EXPECT_GT(inked(im, cv::Rect(100, kAt.plainPenRow - 5, 400, 11)), 1500);
  EXPECT_GT(inked(im, cv::Rect(100, kLineRow - 5, 400, 11)), 1000);  // straight line
  EXPECT_GT(inked(im, kStar), 300);                                  // five-star mark
  // Nothing outside the strokes' areas.
  const int all = inked(im, cv::Rect(0, 0, kW, kH));
  const int known = inked(im, cv::Rect(90, 90, 320, 420)) + inked(im, kPicture) +
                    inked(im, cv::Rect(90, kPenRow - 10, 420, 21)) +
                    inked(im, cv::Rect(90, kAt.plainPenRow - 10, 420, 21)) +
                    inked(im, cv::Rect(90, kLineRow - 10, 420, 21)) +
                    inked(im, cv::Rect(kStar.x - 10, kStar.y - 10, kStar.width + 20, kStar.height + 20));
  EXPECT_EQ(all, known);
  // The stored rectangles are the ones the strokes were made for.
  EXPECT_EQ(kTitle, parse_shadowtrail_rect(page.trails[2]));
  EXPECT_EQ(kLink, parse_shadowtrail_rect(page.trails[3]));
  EXPECT_EQ(kPicture, parse_shadowtrail_rect(page.trails[4]));
}

// The run-length bitmap a layer record holds, as a w x h image (black when
// it does not decode to exactly that size).
Image decoded(Layerfeature& layer, int w, int h) {
  Image image(kelvoCreateImage(w, h, 1, 0), kelvoDestroyImage);
  unsigned char* pixels = image->p;
  EXPECT_TRUE(layer.m_compress_layer_data != nullptr &&
              uncompress_data_by_rle(pixels, w * h, layer.m_compress_layer_data, layer.m_compress_layer_len));
  return image;
}

// The strokes of the 1404-wide page scaled to the 1920 x 2560 page of "T7".
std::vector<TrailContainer> scaledToT7(std::vector<TrailContainer> trails) {
  convert_to_rotation_trails(trails, 1000, 1000, "R7Q", "T7");
  return trails;
}

TEST_F(RedrawFileTest, LayersRedrawnAtAnotherPageSizeKeepTheirStrokesOnThePage) {
  testsupport::EngineNotePage note;
  note.templateGray = 230;
  note.strokes = mixedPage();
  // A stroke close to the lower right corner of the page.
  note.strokes.push_back(penStroke({{1300, 1850}, {1350, 1855}, {1395, 1860}}));
  const std::string path = write(note);
  Pagefeature page = readPage(path);
  std::vector<TrailContainer> scaled = scaledToT7(page.trails);

  const int w = 1920, h = 2560;
  Image target = whiteImage(w, h);
  Layerfeature main, l1, l2, l3, bg;
  ASSERT_EQ(0, QvfileLoad().load_layersfeature_by_redraw(path, main, l1, l2, l3, bg, page, scaled, target.get()));

  Image layer = decoded(main, w, h);
  const double k = 1920.0 / 1404.0;
  // Every stroke is on the page where the scale puts it.
  EXPECT_GT(inked(layer.get(), cv::Rect(static_cast<int>(100 * k), static_cast<int>(kPenRow * k) - 8,
                                        static_cast<int>(400 * k), 17)),
            2000);
  const cv::Rect corner(static_cast<int>(1300 * k) - 10, static_cast<int>(1850 * k) - 10, w, h);
  EXPECT_GT(inked(layer.get(), corner), 100);
  EXPECT_EQ(201, layer->p[static_cast<size_t>(140 * k) * w + static_cast<size_t>(200 * k)]);
  const cv::Rect star(static_cast<int>(kStar.x * k), static_cast<int>(kStar.y * k),
                      static_cast<int>(kStar.width * k), static_cast<int>(kStar.height * k));
  EXPECT_GT(inked(layer.get(), star), 400);
  // The layers the page lacks still get a (white) bitmap of the new size.
  Image other = decoded(l2, w, h);
  EXPECT_EQ(0, cv::countNonZero(cimage2Mat(other.get()) != 255));
  // The template is resized to the new page.
  Image background = decoded(bg, w, h);
  EXPECT_EQ(0, cv::countNonZero(cimage2Mat(background.get()) != 230));
}

TEST_F(RedrawFileTest, UserTemplateIsResizedAsPngAndABrokenOneGivesFive) {
  testsupport::EngineNotePage note;
  note.pageStyle = "user_template";
  note.templatePng = mat_to_pngstring(cv::Mat(1872, 1404, CV_8UC4, cv::Scalar(10, 20, 30, 255)));
  note.strokes = {penStroke({{100, 100}, {200, 100}})};
  const std::string path = write(note);
  Pagefeature page = readPage(path);
  Image target = whiteImage(700, 936);
  Layerfeature main, l1, l2, l3, bg;
  ASSERT_EQ(0, QvfileLoad().load_layersfeature_by_redraw(path, main, l1, l2, l3, bg, page, page.trails, target.get()));
  const cv::Mat png(1, bg.m_compress_layer_len, CV_8UC1, bg.m_compress_layer_data);
  const cv::Mat decoded = cv::imdecode(png, cv::IMREAD_UNCHANGED);
  EXPECT_EQ(cv::Size(700, 936), decoded.size());
  EXPECT_EQ(cv::Vec4b(10, 20, 30, 255), decoded.at<cv::Vec4b>(400, 300));

  testsupport::EngineNotePage broken = note;
  broken.templatePng = "\x89PNG not really";
  const std::string brokenPath = dir_.file("broken.note");
  ASSERT_TRUE(testsupport::writeEngineNote(brokenPath, broken));
  Pagefeature brokenPage = readPage(brokenPath);
  Layerfeature m2, a1, a2, a3, b2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(5, QvfileLoad().load_layersfeature_by_redraw(brokenPath, m2, a1, a2, a3, b2, brokenPage,
                                                         brokenPage.trails, target.get()));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Failed to decode PNG data"));
  // The drawing layers were redrawn before the template was refused.
  EXPECT_GT(m2.m_compress_layer_len, 0);
}

TEST_F(RedrawFileTest, BadTargetsAndMissingFilesAreRefused) {
  testsupport::FileLogCapture log;
  Layerfeature main, l1, l2, l3, bg;
  Pagefeature page;
  std::vector<TrailContainer> none;
  Image empty(kelvoCreateImage(0, 0, 1, 255), kelvoDestroyImage);
  EXPECT_EQ(24, QvfileLoad().load_layersfeature_by_redraw(dir_.file("x.note"), main, l1, l2, l3, bg, page, none,
                                                          empty.get()));
  Image target = whiteImage(100, 100);
  EXPECT_EQ(13, QvfileLoad().load_layersfeature_by_redraw(dir_.file("x.note"), main, l1, l2, l3, bg, page, none,
                                                          target.get()));
  EXPECT_EQ(1, log.count("load_filefeature error"));
}

}  // namespace
