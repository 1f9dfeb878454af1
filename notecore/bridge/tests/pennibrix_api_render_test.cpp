// The facade's rendering of stroke lists, with the JVM for the text up-calls
// and the Java stroke lists.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "draw_line/cimage.h"
#include "native-lib.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_trail_convert.h"
#include "support/engine_test.h"
#include "support/imaging_fixture.h"
#include "support/native_support.h"
#include "support/pen_stroke.h"
#include "support/shadow_stroke.h"
#include "support/test_support.h"

namespace {

// The image built by hand below takes its width and height from here. The 1000 is the same code
// that the Java-side calls get as a separate argument, so both have to change together.
const CIMAGESIZE kPage{1404, 1872, 1000};

// The layer is set after the stroke is made, because penStroke is given only the points and the
// page size.
TrailContainer pen(std::vector<cv::Point> points, int layer) {
  TrailContainer t = testsupport::penStroke(std::move(points), kPage.width, kPage.height);
  t.layer = layer;
  return t;
}

// Makes a text box or a digest box that fits the strokes already in the page list, so boxes have
// to be added one after the other. A digest gets text type 3 and code 50, a plain box type 0 and
// code 30. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
TrailContainer textbox(std::vector<TrailContainer>& page, bool digest, int numberInPage) {
  TextboxInfo info;
  info.full_text = "box";
  info.text_type = digest ? 3 : 0;
  info.text_rect = cv::Rect(100, 100, 200, 80);
  TrailContainer t;
  qv_trail_operate op;
  const bool made = digest ? op.generate_digest_trail(page, 3, 1000, 3, t, 1, "MAINLAYER", 50, info)
                           : op.generate_textbox_trail(page, 3, 1000, 3, t, 1, "MAINLAYER", 30, info);
  EXPECT_TRUE(made);
  t.m_trailNumInPage = numberInPage;
  // Cleared so that a 30 or 50 found after the rendering can only have been put there by the
  // rebuild.
  t.m_copy = 0;
  return t;
}

class PennibrixRenderTest : public jvmtest::EngineTest {
 protected:
  testsupport::TempDir dir_;
};

TEST_F(PennibrixRenderTest, EmptyListRendersToNothing) {
  std::vector<TrailContainer> none;
  // An empty list counts as success in both entry points, so success alone does not say that
  // anything was drawn.
  EXPECT_TRUE(PennibrixApi::process_non_normal_trails(none, kPage, 3, 1));
  const PennibrixApi::RenderTrailsResult result = PennibrixApi::render_page_trails({}, kPage, 3, 1);
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.trails.empty());
}

TEST_F(PennibrixRenderTest, LayersOfTheStrokesAreDrawnAscendingAndTheBackgroundIsNot) {
  // The input order 2, 0, 4 is deliberately not ascending. The result keeps the order of the
  // input, so index 0 is still the stroke of layer 2, and index 2, on layer 4, is the one left
  // without an outline.
  std::vector<TrailContainer> trails = {pen({{100, 100}, {300, 300}}, 2), pen({{500, 500}, {700, 600}}, 0),
                                        pen({{900, 900}, {1000, 1200}}, 4)};
  const PennibrixApi::RenderTrailsResult result = PennibrixApi::render_page_trails(trails, kPage, 3, 1);
  ASSERT_TRUE(result.success);
  ASSERT_EQ(3u, result.trails.size());
  EXPECT_FALSE(result.trails[0].m_contoursSrc.empty());
  EXPECT_FALSE(result.trails[1].m_contoursSrc.empty());
  EXPECT_TRUE(result.trails[2].m_contoursSrc.empty());

  // With an image: it holds the last layer drawn, LAYER2, alone.
  cv::Mat gray(kPage.height, kPage.width, CV_8UC1, cv::Scalar(255));
  CIMAGE image{};
  // The image is laid over the pixels of gray, with a row step equal to the width, so gray has to
  // outlive it and the checks below can read the drawing straight from the matrix.
  setCimageData(&image, gray.data, kPage.width, kPage.height, kPage.width, 1);
  ASSERT_TRUE(PennibrixApi::render_trails(trails, kPage, 3, 1, {"MAINLAYER", "LAYER2"}, &image));
  // The point (200, 200) lies halfway along the layer 2 stroke from (100, 100) to (300, 300).
  EXPECT_LT(gray.at<uint8_t>(200, 200), 128);
  // OpenCV takes the row first, so this is x 600, y 550, the middle of the main layer stroke. With
  // the two swapped the point would miss that stroke and be white in any case.
  EXPECT_EQ(255, gray.at<uint8_t>(550, 600));
}

TEST_F(PennibrixRenderTest, RebuiltTextBoxesKeepTheirNumberAndCarryTheirControlCode) {
  std::vector<TrailContainer> page;
  page.push_back(textbox(page, false, 7));
  page.push_back(textbox(page, true, 9));
  // A stroke of another kind goes through the same call; for this one the test asks only that the
  // call still succeeds.
  TrailContainer picture = testsupport::shadowStroke(2000000, cv::Rect(400, 400, 50, 50), cv::Rect(400, 400, 50, 50));
  page.push_back(picture);
  ASSERT_TRUE(PennibrixApi::process_non_normal_trails(page, kPage, 3, 1));
  EXPECT_EQ(7, page[0].m_trailNumInPage);
  EXPECT_EQ(30, page[0].m_copy);
  EXPECT_EQ(9, page[1].m_trailNumInPage);
  EXPECT_EQ(50, page[1].m_copy);
}

TEST_F(PennibrixRenderTest, AnUnreadableTextBoxFailsTheRendering) {
  jvmtest::LocalFrame frame(env_);
  std::vector<TrailContainer> page;
  page.push_back(textbox(page, false, 1));
  // More attributes than a text box has.
  SHADOW_INFO shadow = testsupport::shadowInfoOf(page[0]);
  shadow.show_text = std::string(30, ',');
  page[0].m_linkInfo = serialize_shadowinfo(shadow);
  testsupport::FileLogCapture log;
  EXPECT_FALSE(PennibrixApi::render_page_trails(page, kPage, 3, 1).success);
  EXPECT_EQ(1, log.count("parse_trail_textboxinfo error"));
  jobject list = generate_jnitraildatas_by_trails(env_, kPage, kPage, page, false, false, {}, {});
  // A failed rendering returns null to Java, while a missing list gives an empty list, as the next
  // test shows. Callers can tell the two apart.
  EXPECT_EQ(nullptr, PennibrixApi::render_page_trails_from_jni(env_, list, 1000, 3, 1));
  EXPECT_EQ(1, log.count("render_page_trails error"));
}

TEST_F(PennibrixRenderTest, JavaListsComeBackRenderedWithTheirOutlines) {
  jvmtest::LocalFrame frame(env_);
  jobject none = PennibrixApi::render_page_trails_from_jni(env_, nullptr, 1000, 3, 1);
  ASSERT_NE(nullptr, none);
  EXPECT_EQ(0, env_->CallIntMethod(none, g_jni_list_method_size));
  // The size is only meaningful if the call left no exception pending, and JNI allows hardly any
  // further call while one is.
  jvmtest::expectNoException(env_, "size");

  std::vector<TrailContainer> trails = {pen({{100, 100}, {300, 300}}, 0), pen({{500, 500}, {700, 600}}, 1)};
  jobject list = generate_jnitraildatas_by_trails(env_, kPage, kPage, trails, false, false, {}, {});
  jobject rendered = PennibrixApi::render_page_trails_from_jni(env_, list, 1000, 3, 1);
  ASSERT_NE(nullptr, rendered);
  const std::vector<TrailContainer> back = generate_trails_by_jnitraildatas(env_, rendered);
  ASSERT_EQ(2u, back.size());
  for (const TrailContainer& t : back) EXPECT_FALSE(t.m_contoursSrc.empty());
  // Rendering adds outlines, but the points have to survive the way to Java and back unchanged.
  EXPECT_EQ(trails[1].m_points, back[1].m_points);
}

TEST_F(PennibrixRenderTest, DrawpathComparisonWritesThreePicturesAPage) {
  const std::string path = dir_.file("three.note");
  {
    // The inner block ends the life of the note writer before the comparison opens the file.
    imagingtest::ImagingNote note(path, 3);
    for (int n = 1; n <= 3; ++n) {
      imagingtest::FixturePage page;
      page.number = n;
      page.layerseq = "MAINLAYER";
      std::vector<TrailContainer> trails = {pen({{100, 100 * n}, {600, 100 * n + 50}}, 0)};
      // The stored layer holds a block 500 wide and 50 high over the area that the thin stroke
      // crosses. On page 2 both span y 200 to 250, so the stored and the redrawn picture are sure
      // to differ.
      page.layers = {{"MAINLAYER", imagingtest::inkedPage(kPage, {{100, 100 * n, 500, 50}})}};
      page.trails = trails;
      note.addPage(page);
    }
    ASSERT_TRUE(note.finish());
  }
  // The folder has to be set before the comparison runs. The pictures go into a subfolder named
  // after the note without its extension, here export/three.
  PennibrixApi::set_drawpath_compare_folder(dir_.file("export"));
  PennibrixApi::compare_different_drawpath_bitmap(nullptr, path);
  for (int n = 1; n <= 3; ++n) {
    for (const char* prefix : {"directly_", "redraw_", "diff_"}) {
      const std::string file = dir_.file("export/three/") + prefix + std::to_string(n) + ".png";
      const cv::Mat png = cv::imread(file, cv::IMREAD_UNCHANGED);
      EXPECT_EQ(cv::Size(kPage.width, kPage.height), png.size()) << file;
    }
  }
  // The stored layer differs from the redrawn stroke: the difference shows magenta.
  const cv::Mat diff = cv::imread(dir_.file("export/three/diff_1.png"), cv::IMREAD_UNCHANGED);
  // countNonZero accepts one channel only, so reshape(1) lays the channels side by side and the
  // count is of channel values, not of pixels.
  EXPECT_GT(cv::countNonZero(diff.reshape(1) == 255), 0);

  // A name that is not a plain file name is refused; nothing is written outside.
  testsupport::FileLogCapture log;
  // The last part of this path is "..", which as a folder name would lead out of the export
  // folder.
  PennibrixApi::compare_different_drawpath_bitmap(nullptr, dir_.path() + "/..");
  EXPECT_EQ(1, log.count("not a plain file name"));
}

}  // namespace
