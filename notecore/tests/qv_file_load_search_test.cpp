// Five-star searches and content checks over notes whose page numbers have
// gaps, written by the engine's own writers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_file/qv_file_load.h"
#include "support/imaging_fixture.h"
#include "support/note_reader_fixture.h"

using imagingtest::FixturePage;
using imagingtest::ImagingNote;
using testsupport::FileLogCapture;

namespace {

// Checks searches over a whole note and the rule that decides whether strokes count as content.
// The tests that need a file write the same note through writeNote and put each question to a new
// QvfileLoad with the path, so no loader object carries anything from one call to the next.
// ContentRuleOfStrokeLists needs no file and hands one-stroke lists to static functions. The
// strokes start from stroke(), whose defaults are layer 0 and colour 0.
TrailContainer stroke(int layer = 0, int colour = 0) {
  TrailContainer t;
  t.layer = layer;
  t.penColor = colour;
  return t;
}

class SearchTest : public notetest::ReaderTest {
 protected:
  // Pages 1, 2, 5 and 9: marks on 2 and 9; page 5 without content; a title
  // on page 7's key prefix (no page 7) and a keyword key of page 2.
  std::string writeNote() {
    const std::string path = dir_.file("s.note");
    ImagingNote note(path, 3);
    for (int n : {1, 2, 5, 9}) {
      FixturePage p;
      p.number = n;
      if (n == 2 || n == 9) p.fivestars.resize(1);
      // Page 9's stroke lies on layer 2, and page 1's has colour 1 where the others have 2; the
      // layer and black checks rest on these differences.
      if (n != 5) p.trails = {stroke(n == 9 ? 2 : 0, n == 1 ? 1 : 2)};
      // Page 5 is left with this deleted stroke alone, so it is empty by the stroke's status and
      // not for lack of strokes.
      TrailContainer deleted = stroke();
      deleted.m_trailStatus = -1;
      p.trails.push_back(deleted);
      note.addPage(p);
    }
    // Page 7 is never added, so the title query for page 7 can succeed only through the index key.
    note.addTitle(7, {1, 2, 3, 4});
    note.addEntry("KEYWORD_00020001", 24);
    note.addEntry("STYLE_style_lines", 24);
    EXPECT_TRUE(note.finish());
    digests_[path] = calculateFileMD5(path);
    return path;
  }
};

}  // namespace

TEST_F(SearchTest, FiveStarPages) {
  const std::string path = writeNote();
  // The 42 put in first shows that found pages are appended.
  std::vector<int> pages = {42};
  ASSERT_EQ(QvfileLoad().search_fivestars(path, pages), 0);
  EXPECT_EQ(pages, (std::vector<int>{42, 2, 9}));
  std::vector<int> list = {5, 2, 9};
  std::vector<PageContainFivestar> found;
  ASSERT_EQ(QvfileLoad().search_fivestars_with_pagelist(path, list, found), 0);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].page_num, 2);
  EXPECT_EQ(found[0].list_index, 1);
  EXPECT_EQ(found[1].page_num, 9);
  EXPECT_EQ(found[1].list_index, 2);
  // The list is reversed but page 2 is still found first: its list_index is 1 and page 9's is 0,
  // so results follow page order, not list order.
  list = {9, 2};
  found.clear();
  ASSERT_EQ(QvfileLoad().search_fivestars_with_pagelist(path, list, found), 0);
  EXPECT_EQ(found[0].list_index, 1);
  EXPECT_EQ(found[1].list_index, 0);
  std::vector<int> ask = {9, 1};
  std::vector<bool> answers;
  ASSERT_EQ(QvfileLoad().check_pages_contain_fivestar(path, ask, answers), 0);
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  // Page 3 does not exist: page 1 adds its answer to the two already there, then the call ends
  // with 13, which makes three.
  ask = {1, 3};
  FileLogCapture log;
  EXPECT_EQ(QvfileLoad().check_pages_contain_fivestar(path, ask, answers), 13);
  EXPECT_EQ(answers.size(), 3u);
  EXPECT_EQ(QvfileLoad().check_pages_contain_fivestar(dir_.file("none.note"), ask, answers), 2);
  EXPECT_EQ(log.count("searching path not exist"), 1);
  EXPECT_EQ(QvfileLoad().search_fivestars(dir_.file("none.note"), pages), 14);
}

TEST_F(SearchTest, ContentChecks) {
  const std::string path = writeNote();
  EXPECT_FALSE(QvfileLoad().check_page_trails_empty(path, 1));
  EXPECT_TRUE(QvfileLoad().check_page_trails_empty(path, 5));
  EXPECT_TRUE(QvfileLoad().check_page_trails_empty(path, 3));  // unreadable counts as empty
  EXPECT_EQ(QvfileLoad().count_nonempty_pages(path), 3);
  EXPECT_EQ(QvfileLoad().count_nonempty_pages(""), 0);
  bool empty = false, black = false;
  QvfileLoad().check_page_trails_empty_and_color_black(path, 1, empty, black);
  EXPECT_FALSE(empty);
  EXPECT_TRUE(black);
  QvfileLoad().check_page_trails_empty_and_color_black(path, 2, empty, black);
  EXPECT_FALSE(black);
  // black is still false from page 2, so the last check shows only that an unreadable page does
  // not set it to true.
  QvfileLoad().check_page_trails_empty_and_color_black(path, 3, empty, black);
  EXPECT_TRUE(empty);
  EXPECT_FALSE(black);
  EXPECT_FALSE(QvfileLoad().check_layer_trails_empty(path, 9, "LAYER2"));
  EXPECT_TRUE(QvfileLoad().check_layer_trails_empty(path, 9, "MAINLAYER"));
  EXPECT_TRUE(QvfileLoad().check_layer_trails_empty(path, 9, "anything"));
  EXPECT_TRUE(QvfileLoad().check_file_contain_style(path, "style_lines"));
  EXPECT_FALSE(QvfileLoad().check_file_contain_style(path, "style_dots"));
}

TEST_F(SearchTest, ContentRuleOfStrokeLists) {
  struct Case {
    const char* what;
    TrailContainer t;
    bool empty;
    bool black;
  };
  std::vector<Case> cases;
  // Changes one property of the default stroke, so a case differs from plain ink only in what its
  // label names.
  auto with = [](auto change) {
    TrailContainer t = stroke();
    change(t);
    return t;
  };
  cases.push_back({"ink", stroke(), false, true});
  cases.push_back({"colour 1", stroke(0, 1), false, true});
  cases.push_back({"colour 2", stroke(0, 2), false, false});
  cases.push_back({"deleted", with([](TrailContainer& t) { t.m_trailStatus = -2; }), true, true});
  for (int pen : {3, 4, 9}) cases.push_back({"pen", with([pen](TrailContainer& t) { t.penType = pen; }), true, true});
  // White does not count as ink, so 255 leaves black true where colour 2 makes it false.
  cases.push_back({"white", stroke(0, 255), true, true});
  cases.push_back({"box marker", with([](TrailContainer& t) { t.preNum = -3; }), true, true});
  cases.push_back({"text box", with([](TrailContainer& t) { t.m_trailType = 5000000; }), false, false});
  cases.push_back({"title", with([](TrailContainer& t) { t.m_trailType = 1000000; }), false, false});
  for (const Case& c : cases) {
    bool empty = false, black = false;
    QvfileLoad::check_trails_empty_and_color_black({c.t}, empty, black);
    EXPECT_EQ(empty, c.empty) << c.what;
    EXPECT_EQ(black, c.black) << c.what;
    EXPECT_EQ(QvfileLoad::check_trails_empty({c.t}), c.empty) << c.what;
  }
  // Pictures never count for the colour test, but do for the plain one.
  TrailContainer picture = stroke(0, 7);
  // The colour is neither 0 nor 1, yet black comes out true because the picture is left out.
  picture.m_trailType = 2000000;
  bool empty = false, black = false;
  QvfileLoad::check_trails_empty_and_color_black({picture}, empty, black);
  EXPECT_TRUE(empty);
  EXPECT_TRUE(black);
  EXPECT_FALSE(QvfileLoad::check_trails_empty({picture}));
}

TEST_F(SearchTest, StarsKeywordsAndTitlesOfPageLists) {
  const std::string path = writeNote();
  struct Case {
    std::vector<int> pages;
    int type;
    bool expected;
  };
  // Type 0 asks for titles, 1 for keywords and 2 for stars, while 3 matches nothing. One page with
  // a hit is enough, as {1, 9} shows, but {3, 9} gives false because page 3 is missing, despite
  // the star on page 9.
  for (const Case& c : std::vector<Case>{{{7}, 0, true},
                                         {{1, 2}, 0, false},
                                         {{2}, 1, true},
                                         {{1}, 1, false},
                                         {{1, 9}, 2, true},
                                         {{1, 5}, 2, false},
                                         {{3, 9}, 2, false},
                                         {{}, 0, false},
                                         {{2}, 3, false}}) {
    std::vector<int> pages = c.pages;
    EXPECT_EQ(QvfileLoad().check_pages_contain_fivestar_keyword_title(path, pages, c.type), c.expected)
        << c.type << " " << (pages.empty() ? 0 : pages[0]);
  }
}
