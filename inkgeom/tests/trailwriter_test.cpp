// Stroke debug dumps: XML files per stroke, the comma-separated text file and
// the file-system probe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <platform/log_capture.h>

#include "support/test_support.h"
#include "trailwriter.h"

namespace {

namespace fs = std::filesystem;

// The top-level keys of a stroke XML file, in the order they are written.
const std::vector<std::string> kXmlKeys = {
    "m_renderFlag",     "m_filterFlag",      "m_rotateAngle",    "penType",         "penColor",
    "m_thickness",      "recMod",            "fontWidth",        "fontHeight",      "flagPenUp",
    "pageNum",          "trailNum",          "flagSpecial",      "preNum",          "layer",
    "maxX",             "maxY",              "writeAppName",     "m_emrPointAxis",  "m_mupdfChapter",
    "m_mupdfPosition",  "m_mupdfOffsetX",    "m_mupdfOffsetY",   "m_trailNumInPage", "m_trailFather",
    "m_trailStatus",    "m_copy",            "m_beforeShiftRect", "m_beforeShiftAngle", "m_afterShiftRect",
    "m_afterShiftAngle", "m_linkInfo",       "m_linkImageString", "m_customString", "m_groupNum",
    "m_groupNest",      "m_trailType",       "m_drawVersion",    "m_groupEnd",      "m_recognFlag",
    "walcomEmrType",    "m_factorResize",    "predictName",      "upLeftPointX",    "upLeftPointY",
    "keyPointX",        "keyPointY",         "downRightPointX",  "downRightPointY", "m_points",
    "angles",           "pressures",         "m_hierarchy",      "m_contoursSrc",   "m_MarkPenDFillDir",
    "disableAreaList",
};

// A stroke whose every stored member differs from the default.
TrailContainer makeStoredStroke() {
  // The defaults seen in the tests below, such as 5000 for preNum, 32 for fontWidth and "none" for
  // m_linkInfo, are avoided here, because a key that the reader skipped would otherwise compare
  // equal by chance. A new stored member needs a line here, one in kXmlKeys and one in
  // expectStoredMembersEqual.
  TrailContainer t;
  t.m_renderFlag = 0;
  t.m_filterFlag = 1;
  t.m_rotateAngle = 90;
  t.penType = 10;
  t.penColor = 17;
  t.m_thickness = 120;
  t.recMod = 3;
  t.fontWidth = 40;
  t.fontHeight = 41;
  t.flagPenUp = 1;
  t.pageNum = 2;
  t.trailNum = 7;
  t.flagSpecial = 1;
  t.preNum = -5;
  t.layer = 3;
  t.maxX = 16224;
  t.maxY = 21632;
  // The brackets and braces are characters with which cv::FileStorage opens and closes collections
  // when they are streamed in, so this text must come through as plain data.
  t.writeAppName = "[notes] {app}";
  t.m_emrPointAxis = 2;
  t.m_mupdfChapter = 4;
  t.m_mupdfPosition = 5;
  t.m_mupdfOffsetX = -6;
  t.m_mupdfOffsetY = 7;
  t.m_trailNumInPage = 33;
  t.m_trailFather = 12;
  t.m_trailStatus = -4;
  t.m_copy = 604;
  t.m_beforeShiftRect = cv::Rect(-1, 2, 30, 40);
  t.m_beforeShiftAngle = 15;
  t.m_afterShiftRect = cv::Rect(5, 6, 70, 80);
  t.m_afterShiftAngle = -15;
  t.m_linkInfo = "aGVsbG8=|d29ybGQ=";
  t.m_linkImageString = "";
  // Quotes, angle brackets and an ampersand need escaping in XML, and the leading brace must not
  // start a map.
  t.m_customString = "{\"a\":[1,2],\"b\":\"<&>\"}";
  t.m_groupNum = 8;
  t.m_groupNest = 2;
  t.m_trailType = 20000005;
  t.m_drawVersion = 3;
  t.m_groupEnd = true;
  t.m_recognFlag = 1;
  t.walcomEmrType = 2;
  // This takes about 17 significant digits to survive as text, and the comparison after reading is
  // exact, so a dump with fewer digits fails.
  t.m_factorResize = 1.2345678901234567;
  t.rrd.predictName = "line & <circle>";
  t.rrd.upLeftPointX = 10;
  t.rrd.upLeftPointY = 20;
  t.rrd.keyPointX = 15;
  t.rrd.keyPointY = 25;
  t.rrd.downRightPointX = 20;
  t.rrd.downRightPointY = 30;
  t.m_points = {{10, 20}, {11, 22}, {-3, 40000}};
  // The last sample holds both ends of the signed 16-bit range. The last pressure below, 65535, is
  // the top of the unsigned one.
  t.angles = {{3, -4}, {3, -5}, {-32768, 32767}};
  t.pressures = {500, 510, 65535};
  // The false in the middle matters: the round trip expects three true flags back, which shows
  // that the reader fills them in instead of finding them in the file. The non-zero time stamps
  // below serve the same purpose.
  t.flagDraw = {true, false, true};
  t.timestamp = {111, 222, 333};
  // In OpenCV's order of next, previous, first child and parent, contour 0 has contour 1 as its
  // child and contour 1 names contour 0 as its parent. The -1 entries mean none and must keep
  // their sign.
  t.m_hierarchy = {{-1, -1, 1, -1}, {-1, -1, -1, 0}};
  // The contours have three points and one point, so the nesting must be kept as well as the
  // values. Numbers such as 0.1 and -7.3 have no exact binary form and check that enough digits
  // are written for a float.
  t.m_contoursSrc = {{{1.5f, 2.25f}, {3.f, 4.f}, {0.1f, -7.3f}}, {{9.f, 9.5f}}};
  t.m_MarkPenDFillDir = {{0.5f, -0.25f}, {1e-3f, 2.f}};
  // The last two values of an area are 1 in the first and 0 in the second. Its flag must come back
  // as given, whereas coorOrigin is expected to be 0 after reading even where it was 1 here.
  t.disableAreaList = {FlagRect{1, 2, 3, 4, 1, 1}, FlagRect{-5, 6, 7, 8, 0, 0}};
  // Members that the dump does not hold.
  t.m_redrawWidth = 999;
  // The key-order test searches the whole file for this very text to show that user data stays out
  // of it.
  t.m_userData = "not stored";
  t.epaPoints = {{1, 1}};
  return t;
}

// Only tags at the very start of a line match, which leaves out nested elements because the
// storage indents them. Closing tags and the XML declaration fail the pattern, since a letter or
// underscore must follow the bracket. The root element also starts a line and is dropped by name.
std::vector<std::string> topLevelKeys(const std::string& xml) {
  std::vector<std::string> keys;
  const std::regex key("^<([A-Za-z_][A-Za-z0-9_]*)>", std::regex::multiline);
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), key); it != std::sregex_iterator(); ++it) {
    if ((*it)[1] != "opencv_storage") keys.push_back((*it)[1]);
  }
  return keys;
}

// Binary mode keeps line ends as given, so the byte counts in the tests hold. An existing file is
// replaced, and the stream is closed on return, before a reader opens the path.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The shell's "command -v" exits with 0 when it finds the program, and its output is thrown away
// to keep the test log short.
bool haveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

// Every stored member of `b` equals that of `a`.
void expectStoredMembersEqual(const TrailContainer& a, const TrailContainer& b) {
  // The source is `a` and the stroke read back is `b`. The checks are EXPECT, so one run reports
  // every differing scalar instead of stopping at the first.
  EXPECT_EQ(b.m_renderFlag, a.m_renderFlag);
  EXPECT_EQ(b.m_filterFlag, a.m_filterFlag);
  EXPECT_EQ(b.m_rotateAngle, a.m_rotateAngle);
  EXPECT_EQ(b.penType, a.penType);
  EXPECT_EQ(b.penColor, a.penColor);
  EXPECT_EQ(b.m_thickness, a.m_thickness);
  EXPECT_EQ(b.recMod, a.recMod);
  EXPECT_EQ(b.fontWidth, a.fontWidth);
  EXPECT_EQ(b.fontHeight, a.fontHeight);
  EXPECT_EQ(b.flagPenUp, a.flagPenUp);
  EXPECT_EQ(b.pageNum, a.pageNum);
  EXPECT_EQ(b.trailNum, a.trailNum);
  EXPECT_EQ(b.flagSpecial, a.flagSpecial);
  EXPECT_EQ(b.preNum, a.preNum);
  EXPECT_EQ(b.layer, a.layer);
  EXPECT_EQ(b.maxX, a.maxX);
  EXPECT_EQ(b.maxY, a.maxY);
  EXPECT_EQ(b.writeAppName, a.writeAppName);
  EXPECT_EQ(b.m_emrPointAxis, a.m_emrPointAxis);
  EXPECT_EQ(b.m_mupdfChapter, a.m_mupdfChapter);
  EXPECT_EQ(b.m_mupdfPosition, a.m_mupdfPosition);
  EXPECT_EQ(b.m_mupdfOffsetX, a.m_mupdfOffsetX);
  EXPECT_EQ(b.m_mupdfOffsetY, a.m_mupdfOffsetY);
  EXPECT_EQ(b.m_trailNumInPage, a.m_trailNumInPage);
  EXPECT_EQ(b.m_trailFather, a.m_trailFather);
  EXPECT_EQ(b.m_trailStatus, a.m_trailStatus);
  EXPECT_EQ(b.m_copy, a.m_copy);
  EXPECT_EQ(b.m_beforeShiftRect, a.m_beforeShiftRect);
  EXPECT_EQ(b.m_beforeShiftAngle, a.m_beforeShiftAngle);
  EXPECT_EQ(b.m_afterShiftRect, a.m_afterShiftRect);
  EXPECT_EQ(b.m_afterShiftAngle, a.m_afterShiftAngle);
  EXPECT_EQ(b.m_linkInfo, a.m_linkInfo);
  EXPECT_EQ(b.m_linkImageString, a.m_linkImageString);
  EXPECT_EQ(b.m_customString, a.m_customString);
  EXPECT_EQ(b.m_groupNum, a.m_groupNum);
  EXPECT_EQ(b.m_groupNest, a.m_groupNest);
  EXPECT_EQ(b.m_trailType, a.m_trailType);
  EXPECT_EQ(b.m_drawVersion, a.m_drawVersion);
  EXPECT_EQ(b.m_groupEnd, a.m_groupEnd);
  EXPECT_EQ(b.m_recognFlag, a.m_recognFlag);
  EXPECT_EQ(b.walcomEmrType, a.walcomEmrType);
  // This compares doubles for equality without a tolerance, so the written text must identify the
  // exact value.
  EXPECT_EQ(b.m_factorResize, a.m_factorResize);
  EXPECT_EQ(b.rrd.predictName, a.rrd.predictName);
  EXPECT_EQ(b.rrd.upLeftPointX, a.rrd.upLeftPointX);
  EXPECT_EQ(b.rrd.upLeftPointY, a.rrd.upLeftPointY);
  EXPECT_EQ(b.rrd.keyPointX, a.rrd.keyPointX);
  EXPECT_EQ(b.rrd.keyPointY, a.rrd.keyPointY);
  EXPECT_EQ(b.rrd.downRightPointX, a.rrd.downRightPointX);
  EXPECT_EQ(b.rrd.downRightPointY, a.rrd.downRightPointY);
  EXPECT_EQ(b.m_points, a.m_points);
  // The sizes are asserted first because the loop indexes both vectors. A failed ASSERT leaves
  // this helper only, and the calling test goes on.
  ASSERT_EQ(b.angles.size(), a.angles.size());
  for (size_t i = 0; i < a.angles.size(); ++i) {
    EXPECT_EQ(b.angles[i].x, a.angles[i].x);
    EXPECT_EQ(b.angles[i].y, a.angles[i].y);
  }
  EXPECT_EQ(b.pressures, a.pressures);
  EXPECT_EQ(b.m_hierarchy, a.m_hierarchy);
  EXPECT_EQ(b.m_contoursSrc, a.m_contoursSrc);
  EXPECT_EQ(b.m_MarkPenDFillDir, a.m_MarkPenDFillDir);
  // The loop leaves out coorOrigin, which does not survive the dump. The round-trip test checks it
  // separately.
  ASSERT_EQ(b.disableAreaList.size(), a.disableAreaList.size());
  for (size_t i = 0; i < a.disableAreaList.size(); ++i) {
    EXPECT_EQ(b.disableAreaList[i].x, a.disableAreaList[i].x);
    EXPECT_EQ(b.disableAreaList[i].y, a.disableAreaList[i].y);
    EXPECT_EQ(b.disableAreaList[i].width, a.disableAreaList[i].width);
    EXPECT_EQ(b.disableAreaList[i].height, a.disableAreaList[i].height);
    EXPECT_EQ(b.disableAreaList[i].flag, a.disableAreaList[i].flag);
  }
}

// The stroke a reader gives when it finds nothing: every stored member 0 or
// empty, the others at their defaults.
void expectZeroedStroke(const TrailContainer& t) {
  // Several of these members have defaults other than zero, such as 5000 for preNum, 32 for
  // fontWidth and "others" for predictName. Zero or empty here therefore shows that the reader
  // assigns each key even when it is absent, and does not return a freshly constructed stroke.
  EXPECT_EQ(t.m_renderFlag, 0);
  EXPECT_EQ(t.preNum, 0);
  EXPECT_EQ(t.fontWidth, 0);
  EXPECT_EQ(t.m_trailFather, 0);
  EXPECT_EQ(t.walcomEmrType, 0);
  EXPECT_EQ(t.m_emrPointAxis, 0);
  EXPECT_EQ(t.m_drawVersion, 0);
  EXPECT_EQ(t.m_beforeShiftRect, cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(t.m_afterShiftRect, cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(t.m_factorResize, 0.0);
  EXPECT_EQ(t.writeAppName, "");
  EXPECT_EQ(t.m_linkInfo, "");
  EXPECT_EQ(t.m_linkImageString, "");
  EXPECT_EQ(t.rrd.predictName, "");
  EXPECT_TRUE(t.m_points.empty());
  EXPECT_TRUE(t.flagDraw.empty());
  EXPECT_TRUE(t.timestamp.empty());
  EXPECT_TRUE(t.m_contoursSrc.empty());
  EXPECT_TRUE(t.disableAreaList.empty());
  // These members have no key in the file, so the reader leaves them as the constructor set them.
  EXPECT_EQ(t.m_redrawWidth, SCREEN_WIDTH);
  EXPECT_EQ(t.m_factorRedraw, 1.0);
  EXPECT_FLOAT_EQ(t.m_brushFactor, 1.0f);
}

}  // namespace

// ---- XML dumps -------------------------------------------------------------------

TEST(TrailWriterXmlTest, FileNamesCarryTheProcessCounter) {
  testsupport::TempDir dir;
  // The folder is handed over with its trailing slash, as in the other dumps of these tests.
  const std::string folder = dir.path() + "/";
  const TrailContainer t;
  // The counter gives the number that the next dump will take. It must still be at its start value
  // here, so no earlier dump may have run in the same process. The tests below that expect 1000000
  // in a file name rely on this too.
  EXPECT_EQ(TRAILWRITER::fileCounter(), 1000000);
  struct Case {
    const char* name;
    const char* expectedFile;
  };
  // The number goes in front of the first dot, so "a.b.xml" becomes "a1000002.b.xml", and it goes
  // at the end of a name without a dot. Using "trail.xml" twice shows that a repeated name does
  // not overwrite the earlier file.
  const Case cases[] = {
      {"trail.xml", "trail1000000.xml"},
      {"trail.xml", "trail1000001.xml"},
      {"a.b.xml", "a1000002.b.xml"},
      {"plain", "plain1000003"},
      {"PAGE_2_5_trail.xml", "PAGE_2_5_trail1000004.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRAILWRITER::writeTrail2xml(c.name, t, folder);
    EXPECT_TRUE(fs::exists(dir.file(c.expectedFile)));
  }
  // Five dumps move the counter from 1000000 to 1000005.
  EXPECT_EQ(TRAILWRITER::fileCounter(), 1000005);
  // Counting the directory entries rules out extra files, such as temporary ones left behind by a
  // dump.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
}

TEST(TrailWriterXmlTest, ListDumpWritesOneNumberedFilePerStroke) {
  testsupport::TempDir dir;
  std::vector<TrailContainer> strokes(3);
  // The numbers 10, 11 and 12 mark the strokes, so the check below can tell which stroke went into
  // which file.
  for (int i = 0; i < 3; ++i) strokes[i].m_trailNumInPage = 10 + i;
  TRAILWRITER::writeTrails2xml("s_trail.xml", strokes, dir.path() + "/");
  for (int i = 0; i < 3; ++i) {
    const std::string path = dir.file("s_trail" + std::to_string(1000000 + i) + ".xml");
    // This has to be an ASSERT, because reading a missing file gives a zeroed stroke and would
    // turn a missing dump into a confusing number mismatch.
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(TRAILWRITER::readTrailXml(path).m_trailNumInPage, 10 + i);
  }
}

TEST(TrailWriterXmlTest, FileHoldsTheKeysInOrderAndIsWellFormedXml) {
  testsupport::TempDir dir;
  TRAILWRITER::writeTrail2xml("k.xml", makeStoredStroke(), dir.path() + "/");
  const std::string path = dir.file("k1000000.xml");
  const std::string xml = testsupport::readFile(path);
  // Searching backwards from position 0 can match only at the start, so this tests that the file
  // begins with the declaration.
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  // The vectors are compared in order, so a key that is moved, renamed, added or dropped fails
  // here.
  EXPECT_EQ(topLevelKeys(xml), kXmlKeys);
  // Rectangles are four integers; flags and byte fields are integers.
  EXPECT_NE(xml.find("<m_beforeShiftRect>\n  -1 2 30 40</m_beforeShiftRect>"), std::string::npos);
  EXPECT_NE(xml.find("<m_groupEnd>1</m_groupEnd>"), std::string::npos);
  EXPECT_NE(xml.find("<m_renderFlag>0</m_renderFlag>"), std::string::npos);
  // The redraw size, draw flags, time stamps and user data are not stored.
  EXPECT_EQ(xml.find("m_redrawWidth"), std::string::npos);
  EXPECT_EQ(xml.find("flagDraw"), std::string::npos);
  EXPECT_EQ(xml.find("timestamp"), std::string::npos);
  EXPECT_EQ(xml.find("not stored"), std::string::npos);

  // The skip comes after the checks that need no outside tool. A failure recorded by them still
  // counts, and only the well-formedness check is left out.
  if (!haveXmllint()) GTEST_SKIP() << "xmllint not installed";
  // The path is quoted for the shell. With --noout the tool prints nothing but errors, and it
  // exits with 0 when the file parses.
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
}

TEST(TrailWriterXmlTest, RoundTripKeepsEveryStoredMember) {
  testsupport::TempDir dir;
  const TrailContainer src = makeStoredStroke();
  TRAILWRITER::writeTrail2xml("r.xml", src, dir.path() + "/");
  const TrailContainer back = TRAILWRITER::readTrailXml(dir.file("r1000000.xml"));
  expectStoredMembersEqual(src, back);
  // Read points get a true draw flag and a zero time stamp each.
  EXPECT_EQ(back.flagDraw, std::vector<bool>(3, true));
  // The source had 111, 222 and 333 here, so the zeros show that the reader sizes this vector by
  // the number of points and does not restore it.
  EXPECT_EQ(back.timestamp, std::vector<int64_t>(3, 0));
  for (const auto& f : back.disableAreaList) EXPECT_EQ(f.coorOrigin, 0);
  // Members outside the dump keep their defaults.
  EXPECT_EQ(back.m_redrawWidth, SCREEN_WIDTH);
  EXPECT_TRUE(back.m_userData.empty());
  EXPECT_TRUE(back.epaPoints.empty());
}

TEST(TrailWriterXmlTest, RoundTripOfADefaultStroke) {
  testsupport::TempDir dir;
  const TrailContainer src;
  TRAILWRITER::writeTrail2xml("d.xml", src, dir.path() + "/");
  const TrailContainer back = TRAILWRITER::readTrailXml(dir.file("d1000000.xml"));
  // A default stroke has empty vectors and default texts, so this covers keys whose collections
  // hold no element.
  expectStoredMembersEqual(src, back);
  EXPECT_TRUE(back.flagDraw.empty());
  // These literals pin the defaults themselves, which the comparison above would not notice if
  // they changed on both sides.
  EXPECT_EQ(back.m_linkInfo, "none");
  EXPECT_EQ(back.rrd.predictName, "others");
}

TEST(TrailWriterXmlTest, TextsOfEveryShapeRoundTrip) {
  // Each text could be mistaken for something else: brackets and braces for collection marks,
  // "123" and "1.5e3" for numbers, "%d %s" for a format. Outer spaces, a line break, an empty text
  // and multi-byte characters must also come back unchanged.
  const std::string texts[] = {
      "",      "[",          "]",           "{",        "}",       "[:",    "{\"k\":1}", "a<b>&\"c\"'d'",
      "  pad  ", "line1\nline2", "123",     "1.5e3",    "中文筆記", "-",    "%d %s",
  };
  testsupport::TempDir dir;
  // This runs in step with the process counter, because each pass makes exactly one dump. A second
  // dump in the loop would make the file names drift apart.
  int n = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    TrailContainer t;
    t.writeAppName = text;
    // The same text goes into three members at different places among the keys, so one that opened
    // or closed a collection by mistake would upset its neighbours.
    t.m_customString = text;
    t.rrd.predictName = text;
    t.penType = 42;
    TRAILWRITER::writeTrail2xml("t.xml", t, dir.path() + "/");
    const TrailContainer back = TRAILWRITER::readTrailXml(dir.file("t" + std::to_string(1000000 + n++) + ".xml"));
    EXPECT_EQ(back.writeAppName, text);
    EXPECT_EQ(back.m_customString, text);
    EXPECT_EQ(back.rrd.predictName, text);
    EXPECT_EQ(back.penType, 42);  // the keys after the text are in place
    // The default font width of 32 is written and read back. A lost key would give 0.
    EXPECT_EQ(back.fontWidth, 32);
  }
}

TEST(TrailWriterXmlTest, FolderThatCannotBeOpenedWritesNothingAndStillCounts) {
  testsupport::TempDir dir;
  TRAILWRITER::writeTrail2xml("x.xml", TrailContainer(), dir.path() + "/missing/");
  // The writer does not create the missing folder.
  EXPECT_FALSE(fs::exists(dir.path() + "/missing"));
  // The failed dump has used up number 1000000, so a gap in the file numbers can mean a dump that
  // could not be written.
  EXPECT_EQ(TRAILWRITER::fileCounter(), 1000001);
}

TEST(TrailWriterXmlTest, TextTooLongForTheStorageLeavesNoFileAndIsLogged) {
  testsupport::TempDir dir;
  TrailContainer t;
  // 5000 characters are over the limit for a single text, while the 4095 tried below still fit.
  t.m_linkImageString.assign(5000, 'A');
  testsupport::FileLogCapture capture;
  TRAILWRITER::writeTrail2xml("long.xml", t, dir.path() + "/");
  // The storage is already open when the long text is refused, so this also checks that no partial
  // file stays behind to be read later as a valid stroke.
  EXPECT_FALSE(fs::exists(dir.file("long1000000.xml")));
  EXPECT_EQ(capture.count("writeTrail2xml failed, " + dir.file("long1000000.xml") + " not written"), 1);
  // The next dump is unaffected; 4095 characters still read back.
  t.m_linkImageString.assign(4095, 'A');
  // The failed dump took number 1000000, which is why this one lands in "long1000001.xml".
  TRAILWRITER::writeTrail2xml("long.xml", t, dir.path() + "/");
  EXPECT_EQ(TRAILWRITER::readTrailXml(dir.file("long1000001.xml")).m_linkImageString, std::string(4095, 'A'));
}

TEST(TrailWriterXmlTest, MissingFileGivesTheZeroedStroke) {
  testsupport::TempDir dir;
  // A missing file is no error for the caller: the reader returns normally, and only the zeroed
  // members tell that nothing was read.
  const TrailContainer t = TRAILWRITER::readTrailXml(dir.file("none.xml"));
  expectZeroedStroke(t);
}

TEST(TrailWriterXmlTest, InvalidFileGivesTheZeroedStrokeAndALog) {
  testsupport::TempDir dir;
  const std::string path = dir.file("bad.xml");
  // The file breaks off inside a closing tag, after the value 5 of penType is already complete.
  writeText(path, "<?xml version=\"1.0\"?>\n<opencv_storage>\n<penType>5</pen");
  testsupport::FileLogCapture capture;
  const TrailContainer t = TRAILWRITER::readTrailXml(path);
  expectZeroedStroke(t);
  // The 5 in front of the break must not leak out. A file that does not parse gives nothing at
  // all, not the part that could be read.
  EXPECT_EQ(t.penType, 0);
  EXPECT_EQ(capture.count("readTrailXml cannot parse " + path), 1);
}

TEST(TrailWriterXmlTest, HandWrittenFileReadsWhatItHolds) {
  testsupport::TempDir dir;
  const std::string path = dir.file("hand.xml");
  // Each key tries one conversion rule of the reader, and the checks below follow the same order.
  // The keys left out show what a missing entry gives.
  writeText(path,
            "<?xml version=\"1.0\"?>\n<opencv_storage>\n"
            "<penType>12</penType>\n"
            "<penColor>\"text\"</penColor>\n"          // not a number: 0
            "<m_thickness>2.6</m_thickness>\n"          // a real is rounded
            "<m_renderFlag>7</m_renderFlag>\n"          // any non-zero flag reads as 1
            "<m_beforeShiftRect>1 2 3</m_beforeShiftRect>\n"
            "<m_afterShiftRect>1 2 3 4.5</m_afterShiftRect>\n"
            "<m_points><_>1 2</_><_>3 4</_></m_points>\n"
            "<pressures><_>70000</_><_>9</_><_>10</_></pressures>\n"  // narrowed to 16 bits
            "<angles><_>40000 -1</_></angles>\n"
            "<disableAreaList><_>1 2 3 4 5</_></disableAreaList>\n"
            "</opencv_storage>\n");
  const TrailContainer t = TRAILWRITER::readTrailXml(path);
  EXPECT_EQ(t.penType, 12);
  EXPECT_EQ(t.penColor, 0);
  EXPECT_EQ(t.m_thickness, 3);
  EXPECT_EQ(t.m_renderFlag, 1);
  // A rectangle needs exactly four integers. Three values, or a 4.5 among four, reject the whole
  // rectangle and not just the odd entry.
  EXPECT_EQ(t.m_beforeShiftRect, cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(t.m_afterShiftRect, cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(t.m_points, (std::vector<cv::Point>{{1, 2}, {3, 4}}));
  // 70000 does not fit 16 bits and keeps its remainder, 70000 - 65536 = 4464. There are three
  // pressures for two points, so the reader does not match the lengths of these lists to each
  // other.
  EXPECT_EQ(t.pressures, (std::vector<uint16_t>{4464, 9, 10}));
  ASSERT_EQ(t.angles.size(), 1u);
  // 40000 is above 32767 and wraps to 40000 - 65536 = -25536, whereas -1 fits and stays.
  EXPECT_EQ(t.angles[0].x, -25536);
  EXPECT_EQ(t.angles[0].y, -1);
  ASSERT_EQ(t.disableAreaList.size(), 1u);
  // The five numbers of an area are x, y, width, height and flag.
  EXPECT_EQ(t.disableAreaList[0].flag, 5);
  EXPECT_EQ(t.disableAreaList[0].coorOrigin, 0);
  // One draw flag is made for each of the two points, not for each pressure.
  EXPECT_EQ(t.flagDraw.size(), 2u);
  EXPECT_EQ(t.fontWidth, 0);  // missing
  EXPECT_EQ(t.writeAppName, "");
}

// ---- Text dumps --------------------------------------------------------------------

namespace {

// Sets just the members that a text dump holds: the samples, and the eight values that follow them
// on a stroke's first line. The rest stay at their defaults, which is what a stroke read back from
// text is compared with.
TrailContainer textStroke(const std::vector<cv::Point>& points, const std::vector<uint16_t>& pressures,
                          const std::vector<kelvoPoint>& angles, int page, int trail, int thickness, int penType,
                          int penColor, int maxX, int maxY) {
  TrailContainer t;
  t.m_points = points;
  t.pressures = pressures;
  t.angles = angles;
  t.pageNum = page;
  t.trailNum = trail;
  t.flagSpecial = 0;
  t.m_thickness = thickness;
  t.penType = penType;
  t.penColor = penColor;
  t.maxX = maxX;
  t.maxY = maxY;
  return t;
}

// Two points on page 2, trail 7. The append test spells out the exact lines this stroke gives.
TrailContainer exampleStroke() {
  return textStroke({{10, 20}, {11, 22}}, {500, 510}, {{3, -4}, {3, -5}}, 2, 7, 100, 10, 0, 16224, 21632);
}

}  // namespace

TEST(TrailWriterTextTest, SaveSingleTrailAppendsOneLinePerPoint) {
  testsupport::TempDir dir;
  const std::string path = dir.file("trails.txt");
  platform::logCaptureBegin();
  testing::internal::CaptureStdout();
  // The dump prints to standard output as well as to the log, so both are captured around the
  // calls.
  EXPECT_TRUE(TRAILWRITER::saveSingleTrail(exampleStroke(), path));
  EXPECT_TRUE(TRAILWRITER::saveSingleTrail(exampleStroke(), path));
  const std::string out = testing::internal::GetCapturedStdout();
  platform::logCaptureEnd();

  // The first line of a stroke has 13 fields: x, y, pressure and the two angle values, then page
  // 2, trail 7, special flag 0, thickness 100, pen type 10, pen colour 0 and the maximum x and y.
  // The lines after it have only the first five, so a 13-field line marks where a stroke begins.
  const std::string lines =
      "10,20,500,3,-4,2,7,0,100,10,0,16224,21632\n"
      "11,22,510,3,-5\n";
  // The second call adds to the file and does not replace it, which is how several strokes come to
  // share one file.
  EXPECT_EQ(testsupport::readFile(path), lines + lines);
  EXPECT_EQ(out, "筆記的粗細是 100!\n筆記的粗細是 100!\n");
  // The captured lines can still be read after the capture has ended.
  const auto logged = platform::logCapturedLines();
  ASSERT_EQ(logged.size(), 2u);
  // Priority 6 is the error level of the Android log.
  EXPECT_EQ(logged[0].priority, 6);
  EXPECT_EQ(logged[0].tag, "drawPath");
  EXPECT_EQ(logged[0].text, "this is not relese version, save trail " + path);
}

TEST(TrailWriterTextTest, SaveSingleTrailWritesZeroForMissingSamples) {
  testsupport::TempDir dir;
  const std::string path = dir.file("short.txt");
  // Three points come with one pressure and no angles. The points decide how many lines are
  // written, and each absent sample becomes 0, so the second line is "3,4,0,0,0".
  const TrailContainer t = textStroke({{1, 2}, {3, 4}, {5, 6}}, {65535}, {}, 1, 0, 50, 2, 255, 100, 200);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(TRAILWRITER::saveSingleTrail(t, path));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testsupport::readFile(path), "1,2,65535,0,0,1,0,0,50,2,255,100,200\n3,4,0,0,0\n5,6,0,0,0\n");
}

TEST(TrailWriterTextTest, SaveSingleTrailWithoutPointsWritesNothing) {
  testsupport::TempDir dir;
  const std::string path = dir.file("empty.txt");
  testing::internal::CaptureStdout();
  // A stroke without points counts as success. The file is created by opening it but gets no line,
  // not even the stroke's header values.
  EXPECT_TRUE(TRAILWRITER::saveSingleTrail(TrailContainer(), path));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(testsupport::readFile(path), "");
}

TEST(TrailWriterTextTest, SaveSingleTrailToAnUnopenablePathFails) {
  testsupport::TempDir dir;
  testing::internal::CaptureStdout();
  // The parent folder does not exist and is not created. The output holds only the failure
  // message, so the thickness line is printed only after the file has opened.
  EXPECT_FALSE(TRAILWRITER::saveSingleTrail(exampleStroke(), dir.file("missing/t.txt")));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "fail to write txt.");
}

TEST(TrailWriterTextTest, GetFromTxtReadsTheStrokesOfOnePage) {
  testsupport::TempDir dir;
  const std::string path = dir.file("pages.txt");
  const TrailContainer a = exampleStroke();
  // This stroke on page 3 lies between the two on page 2. Its second line has no page field, so
  // the reader has to remember that the whole stroke is being skipped.
  const TrailContainer b = textStroke({{1, 1}, {2, 2}}, {1, 2}, {{1, 1}, {2, 2}}, 3, 8, 50, 2, 0, 100, 200);
  const TrailContainer c =
      textStroke({{30, 40}, {31, 41}, {32, 42}}, {600, 601, 602}, {{-1, 1}, {-1, 2}, {-1, 3}}, 2, 9, 120, 11, 5,
                 1000, 2000);
  testing::internal::CaptureStdout();
  for (const auto* t : {&a, &b, &c}) ASSERT_TRUE(TRAILWRITER::saveSingleTrail(*t, path));
  testing::internal::GetCapturedStdout();

  struct Case {
    int page;
    std::vector<const TrailContainer*> expected;
  };
  // Page 2 gives two strokes in file order, page 3 gives one, and page 4, which is not in the
  // file, gives an empty list.
  const Case cases[] = {{2, {&a, &c}}, {3, {&b}}, {4, {}}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.page);
    const std::vector<TrailContainer> got = TRAILWRITER::getFromTxt(cs.page, path);
    ASSERT_EQ(got.size(), cs.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const TrailContainer& want = *cs.expected[i];
      EXPECT_EQ(got[i].m_points, want.m_points);
      EXPECT_EQ(got[i].pressures, want.pressures);
      ASSERT_EQ(got[i].angles.size(), want.angles.size());
      for (size_t k = 0; k < want.angles.size(); ++k) {
        EXPECT_EQ(got[i].angles[k].x, want.angles[k].x);
        EXPECT_EQ(got[i].angles[k].y, want.angles[k].y);
      }
      EXPECT_EQ(got[i].m_thickness, want.m_thickness);
      EXPECT_EQ(got[i].penType, want.penType);
      EXPECT_EQ(got[i].penColor, want.penColor);
      EXPECT_EQ(got[i].maxX, want.maxX);
      EXPECT_EQ(got[i].maxY, want.maxY);
      // Everything else keeps its default.
      EXPECT_EQ(got[i].pageNum, 0);
      EXPECT_EQ(got[i].trailNum, 0);
      EXPECT_EQ(got[i].preNum, 5000);
      EXPECT_TRUE(got[i].flagDraw.empty());
    }
  }
}

TEST(TrailWriterTextTest, GetFromTxtOfAMissingFileIsEmpty) {
  testsupport::TempDir dir;
  const std::string path = dir.file("none.txt");
  testing::internal::CaptureStdout();
  // A missing file and a page without strokes both give an empty list, and only the printed
  // message tells them apart.
  EXPECT_TRUE(TRAILWRITER::getFromTxt(2, path).empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "fuction getTrailFromTxt. file " + path + " can't be opened.\n");
}

TEST(TrailWriterTextTest, GetFromTxtReadsAnOverlongLineInPieces) {
  testsupport::TempDir dir;
  const std::string path = dir.file("long.txt");
  // 13-field header, then a line of 100 characters: the first 85 are read as
  // one line, the rest as the next one.
  std::string longLine = "5,6,7,8,9," + std::string(90, ' ');
  longLine.back() = '\n';
  writeText(path, "1,2,3,4,5,2,0,0,100,1,0,10,10\n" + longLine);
  const std::vector<TrailContainer> got = TRAILWRITER::getFromTxt(2, path);
  // Both pieces belong to the one stroke that the header opened, because neither has the fields of
  // a new header.
  ASSERT_EQ(got.size(), 1u);
  // The second piece parses nothing and repeats the previous point with no pressure.
  EXPECT_EQ(got[0].m_points, (std::vector<cv::Point>{{1, 2}, {5, 6}, {5, 6}}));
  // The pressures are 3 from the header line, 7 from the first piece and 65535 for the piece that
  // held no numbers.
  EXPECT_EQ(got[0].pressures, (std::vector<uint16_t>{3, 7, 65535}));
}

TEST(TrailWriterTextTest, SpecialTrailPagesAreSortedAndDistinct) {
  testsupport::TempDir dir;
  const std::string path = dir.file("special.txt");
  // The third field is read as the page, the sixth as the trail and the seventh as the special
  // flag. Page 3 has flag 0 and must not appear in the result.
  writeText(path,
            "1,2,5,0,0,7,1,0\n"
            "3,4,5,0,0,8,1,0\n"
            "9,9,3,0,0,11,0,0\n"
            "5,6,2,0,0,9,1,0\n"
            "7,8,5,0,0,10,1,0\n");
  // The 99 must be gone afterwards, since the call replaces the list and does not add to it.
  std::vector<int> pages = {99};
  testing::internal::CaptureStdout();
  TRAILWRITER::getSpecialTrailPageNum(path, pages);
  const std::string out = testing::internal::GetCapturedStdout();
  // Page 5 is met before page 2 and again after it, yet the result is ascending and names each
  // page once.
  EXPECT_EQ(pages, (std::vector<int>{2, 5}));
  // The second line, flagged and on the same page as the line before it, prints nothing. The last
  // line does print, because page 2 came in between.
  EXPECT_EQ(out,
            "pageNum is 5,trailNum, is 7, flagSpecial，is 1,x is 1,y is 2!\n"
            "pageNum is 2,trailNum, is 9, flagSpecial，is 1,x is 5,y is 6!\n"
            "pageNum is 5,trailNum, is 10, flagSpecial，is 1,x is 7,y is 8!\n");
}

TEST(TrailWriterTextTest, SpecialTrailPagesOfAMissingFileClearTheList) {
  testsupport::TempDir dir;
  const std::string path = dir.file("none.txt");
  std::vector<int> pages = {1, 2};
  testing::internal::CaptureStdout();
  // The list is emptied even though nothing could be read, so a caller cannot go on with the pages
  // of an earlier call.
  TRAILWRITER::getSpecialTrailPageNum(path, pages);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "fuction getSpecialTrailPageNum.\ncan't open file " + path + ".\n");
  EXPECT_TRUE(pages.empty());
}

TEST(TrailWriterTextTest, DeleteTrailTxt) {
  testsupport::TempDir dir;
  const std::string path = dir.file("del.txt");
  writeText(path, "1,2\n");
  testing::internal::CaptureStdout();
  TRAILWRITER::deleteTrailTxt(path);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "delete trailTxt succeed!");
  EXPECT_FALSE(fs::exists(path));
  testing::internal::CaptureStdout();
  // The file is gone by now, so the second call takes the failure path. It prints its message and
  // does not throw.
  TRAILWRITER::deleteTrailTxt(path);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "delete trailTxt failed!");
}

// ---- File-system probe --------------------------------------------------------------

TEST(WriteFileTest, CreatesAnEmptyFileInTheCurrentFolderByDefault) {
  testsupport::TempDir dir;
  // An empty folder makes the file name relative, so it resolves against the current directory.
  // This needs a process in which no folder has been set before.
  EXPECT_EQ(getWriteFileFolder(), "");
  // The current directory belongs to the whole process. It is put back before the first ASSERT, so
  // a failure cannot leave later tests inside a temporary folder.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  writeFile();
  fs::current_path(previous);
  ASSERT_TRUE(fs::exists(dir.file("file.txt")));
  EXPECT_EQ(fs::file_size(dir.file("file.txt")), 0u);
}

TEST(WriteFileTest, WritesIntoTheFolderSetAndTruncates) {
  testsupport::TempDir dir;
  writeText(dir.file("file.txt"), "old contents");
  // The folder must end in a slash, and the test does not reset it, so it stays set for whatever
  // runs later in the same process.
  setWriteFileFolder(dir.path() + "/");
  EXPECT_EQ(getWriteFileFolder(), dir.path() + "/");
  writeFile();
  // The old text had 12 bytes, so a size of 0 shows that the file was emptied and not opened for
  // appending.
  EXPECT_EQ(fs::file_size(dir.file("file.txt")), 0u);
}

TEST(WriteFileTest, FolderThatCannotBeWrittenIsLogged) {
  testsupport::TempDir dir;
  setWriteFileFolder(dir.path() + "/missing/");
  testsupport::FileLogCapture capture;
  writeFile();
  const auto lines = capture.lines();
  // The probe returns nothing, so this single error line is the only sign of failure that a caller
  // gets.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].severity, google::GLOG_ERROR);
  EXPECT_EQ(lines[0].text, "open file fail: " + dir.path() + "/missing/file.txt");
}
