// The README's command: scripts/render with no arguments writes page 1 of the
// sample note into ./page.png through the Java example.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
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

  // Every black-ink stroke is inked along its samples (the marker pens'
  // gray ink is checked below).
  int samples = 0;
  int inked = 0;
  std::vector<TrailContainer> trails = sample::strokes();
  for (const TrailContainer& t : trails) {
    if (is_shadowtrail(t, true, true, true, true) || t.penType == 5 || t.penType == 11) continue;
    for (const cv::Point& p : t.m_points) {
      ++samples;
      inked += dark(png.at<cv::Vec4b>(p));
    }
  }
  EXPECT_GT(inked, samples * 95 / 100) << inked << " of " << samples;
  // Paper away from the writing and the rules: opaque white.
  for (const cv::Point p : {cv::Point(30, 700), cv::Point(700, 1700), cv::Point(700, 1810), cv::Point(1300, 130)}) {
    EXPECT_EQ(cv::Vec4b(255, 255, 255, 255), png.at<cv::Vec4b>(p)) << p;
  }
  // The ruled paper shows under the page.
  const cv::Vec4b rule = png.at<cv::Vec4b>(160, 30);
  EXPECT_LT(rule[0], 255);
  EXPECT_GT(rule[0], 128);

  // The title's paper is gray, the link has its frame and its icon, and the
  // markers lay gray ink over the writing.
  int titles = 0;
  int links = 0;
  int markerSamples = 0;
  int markerInked = 0;
  for (TrailContainer& t : trails) {
    if (t.penType == 5 || t.penType == 11) {
      for (const cv::Point& p : t.m_points) {
        ++markerSamples;
        const cv::Vec4b px = png.at<cv::Vec4b>(p);
        markerInked += px[0] < 250 && px[3] == 255;
      }
    }
    const cv::Rect r = parse_shadowtrail_rect(t);
    if (is_titletrail(t)) {
      ++titles;
      int gray = 0;
      for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
          const cv::Vec4b px = png.at<cv::Vec4b>(y, x);
          gray += px[0] > 128 && px[0] < 250;
        }
      }
      EXPECT_GT(gray, r.area() / 2) << "title paper";
    } else if (is_linktrail(t)) {
      ++links;
      int frame = 0;
      for (int x = r.x; x < r.x + r.width; ++x) frame += dark(png.at<cv::Vec4b>(r.y, x)) + dark(png.at<cv::Vec4b>(r.y + r.height, x));
      EXPECT_GT(frame, 2 * r.width * 9 / 10) << "link frame";
      const cv::Rect icon(r.x + r.width - 50, r.y + r.height - 50, 42, 42);
      int iconInk = 0;
      for (int y = icon.y; y < icon.y + icon.height; ++y) {
        for (int x = icon.x; x < icon.x + icon.width; ++x) iconInk += dark(png.at<cv::Vec4b>(y, x));
      }
      EXPECT_GT(iconInk, 150) << "link icon";
    }
  }
  EXPECT_EQ(1, titles);
  EXPECT_EQ(1, links);
  ASSERT_GT(markerSamples, 0);
  EXPECT_GT(markerInked, markerSamples * 9 / 10);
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
