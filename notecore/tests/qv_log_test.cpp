/*
 * Makes the debug dump calls and compares the lines they log with the exact expected text, read
 * back through a FileLogCapture. The calls depend on process-wide state: G_DEBUGMODE turns string
 * collecting on, G_DEBUGSTRING holds pieces between calls, and G_DEBUG_DOWNLOAD_DIR names the
 * folder for the XML dump. A capture has to exist before the call it watches, so blocks open a new
 * one where they need an empty log. The helper texts() reduces a capture to its message texts so
 * that whole vectors can be compared.
 */
#include "qv_basic/qv_log.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include "qv_basic/qv_base_definitions.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> texts(const testsupport::FileLogCapture& log) {
  std::vector<std::string> out;
  for (const auto& l : log.lines()) out.push_back(l.text);
  return out;
}

TEST(DebugDump, StringCollectsOnlyInDebugMode) {
  G_DEBUGMODE = false;
  G_DEBUGSTRING.clear();
  {
    testsupport::FileLogCapture log;
    DEBUG_STRING("a/b/note.cpp", 12, true, "k", "v");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ("", G_DEBUGSTRING);
  }
  G_DEBUGMODE = true;
  {
    testsupport::FileLogCapture log;
    DEBUG_STRING("a/b/note.cpp", 12, true, "k", "v");
    // The source path is cut to its last part, and the same call empties the buffer once the line
    // is out.
    EXPECT_EQ(std::vector<std::string>{"DEBUGLOG(note.cpp:12) k:v"}, texts(log));
    EXPECT_EQ("", G_DEBUGSTRING);
  }
  {
    testsupport::FileLogCapture log;
    DEBUG_STRING("x.cpp", 1, false, "a", "1");
    DEBUG_STRING("x.cpp", 2, false, "b", "2");
    EXPECT_TRUE(log.lines().empty());
    DEBUG_STRING("plain.cpp", 3, true, "c", "3");
    // Held pieces come first and run together with no separator. The place shown is that of the
    // flushing call, not of the calls that added "a" and "b".
    EXPECT_EQ(std::vector<std::string>{"DEBUGLOG(plain.cpp:3) a:1b:2c:3"}, texts(log));
  }
  // The flag outlives this test, so it is turned off again for whatever runs next in the process.
  G_DEBUGMODE = false;
}

TEST(DebugDump, TrailsDump) {
  {
    testsupport::FileLogCapture log;
    std::vector<TrailContainer> none;
    DEBUG_TRAILS(none);
    EXPECT_EQ((std::vector<std::string>{"logTrails*******************************************begin",
                                        "logTrails*******************************************end"}),
              texts(log));
  }
  TrailContainer t;
  t.m_trailNumInPage = 4;
  t.m_controlNums = {1, -2};
  t.m_points = {{3, 4}, {5, 6}};
  t.pressures = {7, 8};
  t.angles = {kelvoPoint{1, -1}};
  t.flagDraw = {true, false};
  t.rrd = RecogResultData{"line", 10, 20, 0, 0, 19, 24};
  std::vector<TrailContainer> one = {t};
  testsupport::FileLogCapture log;
  DEBUG_TRAILS(one);
  const auto lines = texts(log);
  // One begin line, eight lines for the single trail and one end line.
  ASSERT_EQ(10u, lines.size());
  EXPECT_EQ(0u, lines[1].find("TRAIL INFO: length:411 m_trailNumInPage:4 m_trailStatus:0"));
  EXPECT_NE(std::string::npos, lines[1].find(" m_controlNums:1|-2|"));
  // Both corners belong to the rectangle: columns 10 to 19 give a width of 10, rows 20 to 24 a
  // height of 5.
  EXPECT_NE(std::string::npos, lines[2].find(" rrd.rect:[10 x 5 from (10, 20)]"));
  EXPECT_NE(std::string::npos, lines[3].find(" mpoints size:2 mcontours size:0"));
  EXPECT_EQ(0u, lines[4].find("m_groupNum:0m_groupNest:0m_groupEnd:0"));
  EXPECT_EQ("m_points:3,4|5,6|", lines[5]);
  EXPECT_EQ("pressures:7|8|", lines[6]);
  EXPECT_EQ("angles:1,-1|", lines[7]);
  EXPECT_EQ("flagDraw:1|0|", lines[8]);
}

TEST(DebugDump, RunHereAndLasso) {
  testsupport::FileLogCapture log;
  DEBUG_RUNHERE("f.cpp", 9);
  LassoOperate op;
  op.fontSize = 36.5f;
  op.sFontPath = "/fonts/a.ttf";
  op.rect = cv::Rect(1, 2, 30, 40);
  DEBUG_LASSO_OPERATE(op);
  const auto lines = texts(log);
  ASSERT_EQ(24u, lines.size());
  EXPECT_EQ("test run here in file: f.cpp at line: 9", lines[0]);
  EXPECT_EQ("lasso_operate log begin ...........................................", lines[1]);
  EXPECT_EQ("font_size:36.5", lines[3]);
  EXPECT_EQ("font_path:/fonts/a.ttf", lines[4]);
  EXPECT_EQ("text_frame_fill_color:255", lines[21]);
  EXPECT_EQ("move_rect:[30 x 40 from (1, 2)]", lines[22]);
  EXPECT_EQ("lasso_operate log end ...........................................", lines[23]);
}

TEST(DebugDump, XmlFilesGoToTheDownloadFolder) {
  testsupport::TempDir dir;
  G_DEBUG_DOWNLOAD_DIR = dir.path() + "/";
  TrailContainer t;
  t.pageNum = 3;
  t.m_trailNumInPage = 7;
  std::vector<TrailContainer> trails = {t};
  DEBUG_ZX_WRITE_TRAILS_XML(trails);
  std::vector<std::string> names;
  DIR* d = opendir(dir.path().c_str());
  ASSERT_NE(nullptr, d);
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(d);
  ASSERT_EQ(1u, names.size());
  // 17 digits of time, then the page and the number; the writer adds its
  // counter before the extension.
  EXPECT_EQ(std::string::npos, names[0].substr(0, 17).find_first_not_of("0123456789")) << names[0];
  EXPECT_EQ(17u, names[0].find("PAGE_3_7_trail")) << names[0];
}

}  // namespace
