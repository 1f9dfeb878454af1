// The sample note: handwriting with pressure in every pen the rasteriser
// has, a title and a link over its words, written with the engine's own
// writers, and the same on every run.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "sample_note.h"
#include "support/test_support.h"

namespace {

// Ink is whatever is_shadowtrail rejects with all four of its flags set; the title's and the
// link's strokes are not ink.
bool isInk(const TrailContainer& t) { return !is_shadowtrail(t, true, true, true, true); }

// Serialises a stroke so that two can be compared byte by byte. trail_to_data is given no length,
// so the buffer must first be sized by get_trail_size; the string keeps its length, so zero bytes
// inside the record are compared too.
std::string recordOf(const TrailContainer& t) {
  std::string record(static_cast<size_t>(get_trail_size(t)), '\0');
  trail_to_data(t, reinterpret_cast<unsigned char*>(&record[0]));
  return record;
}

// Looks for at least one ink stroke for each pair of pen type and draw version. Both must match,
// since pen 1 is listed in versions 1, 3 and 4 and a match on the type alone would hide a missing
// version.
TEST(SampleNote, WritesWithEveryPenOfTheRasteriser) {
  const std::vector<TrailContainer> trails = sample::strokes();
  struct Case {
    int pen;
    int drawVersion;
    const char* what;
  };
  const Case cases[] = {
      {1, 3, "pressure pen, anti-aliased"},
      {2, 3, "second pressure pen, anti-aliased"},
      {1, 1, "pressure pen, first generation"},
      {1, 4, "pressure pen, brush generation"},
      {6, 3, "pencil, anti-aliased"},
      {7, 3, "speed-width pen, anti-aliased"},
      {12, 4, "brush"},
      {14, 4, "calligraphy"},
      {15, 4, "slanted calligraphy"},
      {5, 3, "square marker"},
      {11, 3, "disc marker"},
  };
  for (const Case& c : cases) {
    const auto n = std::count_if(trails.begin(), trails.end(), [&c](const TrailContainer& t) {
      return isInk(t) && t.penType == c.pen && t.m_drawVersion == c.drawVersion;
    });
    EXPECT_GE(n, 1) << c.what;
  }
  EXPECT_GT(std::count_if(trails.begin(), trails.end(), isInk), 150);
}

TEST(SampleNote, StrokesAreHandwritingWithPressure) {
  for (const TrailContainer& t : sample::strokes()) {
    // The marker pens 5 and 11 are left out with the shadow strokes: the limits below on samples,
    // pressure and height are for written words.
    if (!isInk(t) || t.penType == 5 || t.penType == 11) continue;
    // Points, pressures, angles, draw flags and timestamps are parallel lists with one entry per
    // sample. These checks must come before minmax_element, whose results may be dereferenced only
    // because the pressures are then known not to be empty.
    ASSERT_GE(t.m_points.size(), 30u) << t.m_trailNumInPage;
    ASSERT_EQ(t.m_points.size(), t.pressures.size());
    ASSERT_EQ(t.m_points.size(), t.angles.size());
    ASSERT_EQ(t.m_points.size(), t.flagDraw.size());
    ASSERT_EQ(t.m_points.size(), t.timestamp.size());
    const auto [low, high] = std::minmax_element(t.pressures.begin(), t.pressures.end());
    EXPECT_GT(*high - *low, 400) << "pressure of stroke " << t.m_trailNumInPage;
    // One pen-down movement, without jumps between samples, up and down
    // through the letters.
    for (size_t i = 1; i < t.m_points.size(); ++i) {
      // The step is the sum of both axis distances: a move of (20, -9) counts 29 and passes, one
      // of (20, 10) counts 30 and fails.
      const cv::Point d = t.m_points[i] - t.m_points[i - 1];
      EXPECT_LT(std::abs(d.x) + std::abs(d.y), 30) << t.m_trailNumInPage;
    }
    // The box counts both end rows, so samples from y = 100 to y = 114 just reach 15.
    EXPECT_GE(cv::boundingRect(t.m_points).height, 15) << t.m_trailNumInPage;
  }
}

TEST(SampleNote, HasATitleAndALinkOverItsWords) {
  std::vector<TrailContainer> trails = sample::strokes();
  // The numbers of all ink strokes are gathered in a pass of their own, because the shadow strokes
  // name the words they cover by m_trailNumInPage.
  std::vector<int> ink;
  for (const TrailContainer& t : trails) {
    if (isInk(t)) ink.push_back(t.m_trailNumInPage);
  }
  int titles = 0;
  int links = 0;
  for (TrailContainer& t : trails) {
    if (isInk(t)) continue;
    titles += is_titletrail(t);
    links += is_linktrail(t);
    EXPECT_FALSE(parse_shadowtrail_rect(t).empty());
    ASSERT_FALSE(t.m_controlNums.empty());
    // Each control number must belong to an ink stroke of this page; one left over from a
    // renumbering of the words would fail here.
    for (int n : t.m_controlNums) EXPECT_NE(ink.end(), std::find(ink.begin(), ink.end(), n)) << n;
  }
  EXPECT_EQ(1, titles);
  EXPECT_EQ(1, links);

  // The note holds them as its title and outgoing link of page 1, with
  // their pictures.
  testsupport::TempDir dir;
  const std::string path = dir.file("sample.note");
  ASSERT_TRUE(sample::writeSampleNote(path));
  Titlefeature title;
  // The loaders return 0 on success, so the fields are read only after that is asserted.
  ASSERT_EQ(0, QvfileLoad().load_page_titlefeature(title, path, 1, 1, true));
  EXPECT_GT(title.TITLEBITMAP, 0);
  EXPECT_GT(title.m_compress_title_len, 0);
  Linkfeature link;
  ASSERT_EQ(0, QvfileLoad().load_page_linkfeature(link, path, 1, 1, 0, true));
  EXPECT_GT(link.LINKBITMAP, 0);
  EXPECT_EQ(1, QvfileLoad().get_page_links_num(path, 1, 0));
}

// Compares the strokes by their serialised records, then two notes written under different names
// by their whole contents. A file name or a changing clock reading stored in the note would make
// the files differ.
TEST(SampleNote, IsTheSameOnEveryRun) {
  const std::vector<TrailContainer> a = sample::strokes();
  const std::vector<TrailContainer> b = sample::strokes();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(recordOf(a[i]), recordOf(b[i])) << i;
  testsupport::TempDir dir;
  ASSERT_TRUE(sample::writeSampleNote(dir.file("one.note")));
  ASSERT_TRUE(sample::writeSampleNote(dir.file("two.note")));
  EXPECT_EQ(testsupport::readFile(dir.file("one.note")), testsupport::readFile(dir.file("two.note")));
}

}  // namespace
