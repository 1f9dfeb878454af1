// The README's command: scripts/render with no arguments writes page 1 of the
// sample note into ./page.png through the Java example.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "sample_note.h"
#include "support/test_support.h"

namespace {

#if defined(INKNOTE_RENDER_SANITIZED)
#define SKIP_IN_SANITIZED_BUILD() GTEST_SKIP() << "the sanitized engine does not load into a plain java process"
#else
#define SKIP_IN_SANITIZED_BUILD() (void)0
#endif

// Runs the command in `folder`; its exit status.
int render(const std::string& folder, const std::string& arguments = "") {
  const std::string command = "cd '" + folder + "' && RENDER_NO_BUILD=1 RENDER_JAVA_OPTS=-Xcheck:jni RENDER_LOG=render.log BUILD_DIR='" +
                              std::string(INKNOTE_BUILD_DIR) + "' '" + INKNOTE_RENDER_SCRIPT + "' " + arguments +
                              " >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool dark(const cv::Vec4b& bgra) { return bgra[3] == 255 && bgra[0] < 128 && bgra[1] < 128 && bgra[2] < 128; }

TEST(RenderCommand, SamplePageBecomesAPngWithInkWhereTheStrokesAre) {
  SKIP_IN_SANITIZED_BUILD();
  testsupport::TempDir dir;
  ASSERT_EQ(0, render(dir.path())) << testsupport::readFile(dir.file("err.txt"));
  const cv::Mat png = cv::imread(dir.file("page.png"), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(CV_8UC4, png.type());
  ASSERT_EQ(cv::Size(sample::kWidth, sample::kHeight), png.size());

  // Every stroke is inked along its samples.
  int samples = 0;
  int inked = 0;
  for (const TrailContainer& t : sample::strokes()) {
    for (const cv::Point& p : t.m_points) {
      ++samples;
      inked += dark(png.at<cv::Vec4b>(p));
    }
  }
  EXPECT_GT(inked, samples * 95 / 100) << inked << " of " << samples;
  // Paper away from the strokes and the rules: opaque white.
  for (const cv::Point p : {cv::Point(100, 1020), cv::Point(700, 1810), cv::Point(1300, 130)}) {
    EXPECT_EQ(cv::Vec4b(255, 255, 255, 255), png.at<cv::Vec4b>(p)) << p;
  }
  // The ruled paper shows under the page.
  const cv::Vec4b rule = png.at<cv::Vec4b>(160, 100);
  EXPECT_LT(rule[0], 255);
  EXPECT_GT(rule[0], 128);
  // -Xcheck:jni had nothing to say.
  const std::string log = testsupport::readFile(dir.file("render.log"));
  EXPECT_EQ(std::string::npos, log.find("WARNING in native method")) << log;
}

TEST(RenderCommand, AMissingPageFailsWithAMessage) {
  SKIP_IN_SANITIZED_BUILD();
  testsupport::TempDir dir;
  const std::string sample = std::string(INKNOTE_BUILD_DIR) + "/examples/sample.note";
  EXPECT_EQ(1, render(dir.path(), "'" + sample + "' 9 out.png"));
  EXPECT_NE(std::string::npos, testsupport::readFile(dir.file("err.txt")).find("cannot be rendered"));
  EXPECT_EQ(2, render(dir.path(), "only-one-argument"));
}

}  // namespace
