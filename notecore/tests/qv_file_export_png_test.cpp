// PNG export of a note page from strokes whose stored values the page cannot
// hold: the README's sample note with one coordinate of its first stroke set
// to an int32 limit, exported at twice the page size as the tablet does. The
// damaged stroke draws inside its own band of the page or not at all; every
// other stroke comes out as in the undamaged note.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <string>

#include "qv_file/qv_file_operation/qv_file_export.h"
#include "support/altered_sample.h"
#include "support/test_support.h"

using testsupport::TempDir;

namespace {

constexpr int kTimes = 2;

class PngExportValuesTest : public ::testing::Test {
 protected:
  // The exported page of the sample note with `change` applied to its first
  // stroke, in gray; empty when the export failed.
  cv::Mat exported(const std::string& name, const std::function<void(TrailContainer&)>& change) {
    const std::string note = dir_.file(name + ".note");
    EXPECT_TRUE(notetest::writeAlteredSample(note, change));
    const std::string png = dir_.file(name + ".png");
    if (!QvfileExport().export_note_png(note, 1, kTimes, png, 1)) return cv::Mat();
    return cv::imread(png, cv::IMREAD_GRAYSCALE);
  }

  TempDir dir_;
};

}  // namespace

TEST_F(PngExportValuesTest, SamplePointAtAnIntLimitDrawsOnlyAlongItsOwnStroke) {
  const cv::Mat clean = exported("clean", [](TrailContainer&) {});
  ASSERT_FALSE(clean.empty());
  ASSERT_EQ(clean.size(), cv::Size(sample::kWidth * kTimes, sample::kHeight * kTimes));
  // Only the rows of the first stroke may change (its damaged point, held to
  // the page range, pulls a line across the page within them).
  const cv::Rect first = cv::boundingRect(sample::strokes().front().m_points);
  const cv::Rect band(0, (first.y - 30) * kTimes, clean.cols, (first.height + 60) * kTimes);
  cv::Mat elsewhere(clean.size(), CV_8UC1, cv::Scalar(255));
  elsewhere(band).setTo(0);
  for (int value : {INT_MAX, INT_MIN}) {
    SCOPED_TRACE(value);
    const cv::Mat damaged = exported("x" + std::to_string(value), [&](TrailContainer& t) { t.m_points[0].x = value; });
    ASSERT_EQ(damaged.size(), clean.size());
    cv::Mat changed = damaged != clean;
    EXPECT_GT(cv::countNonZero(damaged(band) < 128), 0);  // the rest of the stroke is drawn
    EXPECT_EQ(cv::countNonZero(changed & elsewhere), 0);
  }
}
