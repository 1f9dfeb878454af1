// EPS and InkML exports of note and mark pages, every output checked by a
// real reader: EPS pages rendered by Ghostscript and compared with the page
// the engine draws, PDF content streams wrapped into a one-page PDF and
// rendered the same way, InkML documents checked by xmllint and their traces
// drawn back against the page's strokes.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_operation/qv_file_export.h"
#include "qv_psd/qv_psd.h"
#include "support/altered_sample.h"
#include "support/imaging_fixture.h"
#include "support/pen_stroke.h"
#include "support/planted_link.h"
#include "support/stop_at_log.h"
#include "support/test_support.h"
#include "support/vector_render.h"

using imagingtest::FixturePage;
using imagingtest::ImagingNote;
using testsupport::FileLogCapture;
using testsupport::TempDir;

namespace {

constexpr int kW = 1404, kH = 1872;  // "R7Q", upright
using Image = std::unique_ptr<CIMAGE, void (*)(CIMAGE*)>;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The EPS rendered by Ghostscript at one point per pixel into a gray image of
// the page size (the files end without showpage; the reader adds it).
cv::Mat renderEps(const std::string& eps, int width, int height, bool colour = false) {
  const std::string png = eps + (colour ? ".rgb.png" : ".png");
  // Device colours without colour management, so CMYK maps back to RGB exactly.
  const std::string cmd = std::string("gs -q -dSAFER -dNOPAUSE -dBATCH -dUseFastColor=true -sDEVICE=") +
                          (colour ? "png16m" : "pnggray") +
                          " -r72 -g" + std::to_string(width) + "x" + std::to_string(height) +
                          " -sOutputFile=" + quoted(png) + " -f " + quoted(eps) + " -c showpage";
  if (!testsupport::runCommand(cmd)) return cv::Mat();
  return cv::imread(png, colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
}

// Ink pixels (below `threshold`) of one image that have no ink of the other
// within `reach` pixels, counted both ways.
int strayInk(const cv::Mat& a, const cv::Mat& b, int reach, int threshold = 250) {
  if (a.size() != b.size()) return -1;
  const cv::Mat inkA = a < threshold, inkB = b < threshold;
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1));
  cv::Mat nearA, nearB;
  cv::dilate(inkA, nearA, kernel);
  cv::dilate(inkB, nearB, kernel);
  return cv::countNonZero(inkA & ~nearB) + cv::countNonZero(inkB & ~nearA);
}

// What a reader shows of a colour the vectoriser writes into EPS: it writes
// c = (255 - channel) / 255 and k = (255 - largest channel) / 255, which a
// reader without colour management shows as 1 - min(1, c + k).
int epsShown(int channel, int largest) {
  const double c = (255.0 - channel) / 255, k = (255.0 - largest) / 255;
  return static_cast<int>(std::lround(255 * (1 - std::min(1.0, c + k))));
}

TrailContainer stroke(const std::vector<cv::Point>& page, int version = 3, int colour = 0, int layer = 0) {
  TrailContainer t = testsupport::digitiserPenStroke(page, version, 3);
  t.penColor = colour;
  t.layer = layer;
  return t;
}

// The engine's own drawing of a layer's strokes.
cv::Mat engineLayer(std::vector<TrailContainer> trails, const std::string& layer, int width = kW, int height = kH) {
  Image image(kelvoCreateImage(width, height, 1, 255), kelvoDestroyImage);
  redrawTrails(image.get(), trails, layer, nullptr, cv::Point(0, 0), false, true);
  return cimage2Mat(image.get()).clone();
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override { MACHINETYPE = 3; }

  std::string note(const std::vector<FixturePage>& pages, const std::string& tag = "note",
                   const std::string& name = "n.note") {
    const std::string path = dir_.file(name);
    ImagingNote file(path, 3, tag);
    for (const FixturePage& p : pages) file.addPage(p);
    EXPECT_TRUE(file.finish());
    return path;
  }
  static FixturePage strokePage(int number, std::vector<TrailContainer> trails,
                                const std::string& seq = "MAINLAYER,BGLAYER") {
    FixturePage p;
    p.number = number;
    p.layerseq = seq;
    p.layers = {{"MAINLAYER", cv::Mat()}};
    p.trails = std::move(trails);
    return p;
  }

  TempDir dir_;
};

// Strokes of three grays and a removed one far from them.
std::vector<TrailContainer> grayStrokes() {
  std::vector<TrailContainer> trails = {stroke({{200, 200}, {600, 260}, {900, 240}}),
                                        stroke({{200, 700}, {500, 900}, {800, 800}}, 3, 157),
                                        stroke({{300, 1300}, {700, 1250}, {1100, 1400}}, 3, 201)};
  TrailContainer removed = stroke({{1000, 1600}, {1300, 1700}});
  removed.m_trailStatus = -16;
  trails.push_back(removed);
  return trails;
}

}  // namespace

TEST_F(ExportTest, RedrawnNotePageRendersWhereTheEngineDrawsIt) {
  const std::vector<TrailContainer> trails = grayStrokes();
  const std::string path = note({strokePage(1, trails)});
  const std::string eps = dir_.file("p1.eps");
  ASSERT_TRUE(QvfileExport().export_note_epsfile_by_bitmap(path, 1, 2, true, eps, false));
  EXPECT_EQ(testsupport::readFile(eps).rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
  const cv::Mat shown = renderEps(eps, kW, kH);
  ASSERT_FALSE(shown.empty());
  const cv::Mat drawn = engineLayer(trails, "MAINLAYER");
  ASSERT_GT(cv::countNonZero(drawn < 250), 1000);
  EXPECT_EQ(strayInk(shown, drawn, 2), 0);
  // The removed stroke leaves its place empty.
  EXPECT_EQ(cv::countNonZero(shown(cv::Rect(980, 1580, 340, 140)) < 250), 0);
  // Gray levels keep their shade (colour type 2) inside each stroke.
  cv::Mat inner;
  for (int level : {0, 157, 201}) {
    cv::erode(drawn == level, inner, cv::Mat());
    ASSERT_GT(cv::countNonZero(inner), 50) << level;
    EXPECT_NEAR(cv::mean(shown, inner)[0], epsShown(level, level), 6) << level;
  }
}

TEST_F(ExportTest, StoredNoteLayersAreTracedInTheColourOfTheType) {
  FixturePage p = strokePage(1, {stroke({{10, 10}, {20, 20}}, 1)});
  cv::Mat main = imagingtest::inkedPage({kW, kH, 1000}, {{100, 100, 300, 60}});
  main(cv::Rect(100, 400, 200, 200)).setTo(157);
  p.layers = {{"MAINLAYER", main}};
  const std::string path = note({p});
  struct Case {
    int type;
    cv::Vec3b black;  // RGB of the black level
  };
  for (const Case& c : {Case{0, {0, 0, 255}}, Case{1, {228, 0, 0}}, Case{5, {0, 0, 0}}}) {
    SCOPED_TRACE(c.type);
    const std::string eps = dir_.file("stored" + std::to_string(c.type) + ".eps");
    ASSERT_TRUE(QvfileExport().export_note_epsfile_by_bitmap(path, 1, c.type, true, eps, false));
    const cv::Mat shown = renderEps(eps, kW, kH, true);
    ASSERT_FALSE(shown.empty());
    cv::Mat gray;
    cv::cvtColor(shown, gray, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(strayInk(gray, main, 2, 254), 0);
    const cv::Vec3b at = shown.at<cv::Vec3b>(130, 250);  // BGR
    const int largest = std::max({c.black[0], c.black[1], c.black[2]});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[2 - k], epsShown(c.black[k], largest), 6) << k;
  }
}

TEST_F(ExportTest, PagesWithoutDrawingLayersWriteNothing) {
  const std::string path =
      note({strokePage(1, grayStrokes(), "nolayer"), strokePage(2, grayStrokes(), "BGLAYER")});
  for (int page : {1, 2}) {
    const std::string eps = dir_.file("none" + std::to_string(page) + ".eps");
    EXPECT_TRUE(QvfileExport().export_note_epsfile_by_bitmap(path, page, 0, true, eps, false));
    EXPECT_TRUE(QvfileExport().export_note_epsfile_by_trails(path, page, 0, true, eps + ".pdfStream", 1.0));
    EXPECT_FALSE(exists(eps));
    EXPECT_FALSE(exists(eps + ".pdfStream"));
  }
}

// grayStrokes() as pen 0 strokes, which the stroke route writes as
// polylines of their points.
std::vector<TrailContainer> grayLines() {
  std::vector<TrailContainer> trails = grayStrokes();
  for (TrailContainer& t : trails) {
    t.penType = 0;
    t.m_drawVersion = 1;
    t.m_thickness = 500;
  }
  return trails;
}

TEST_F(ExportTest, StrokeRouteWritesContentStreamsAndRefusesEps) {
  std::vector<TrailContainer> trails = grayLines();
  const std::string path = note({strokePage(1, trails)});
  FileLogCapture log;
  EXPECT_FALSE(QvfileExport().export_note_epsfile_by_trails(path, 1, 2, true, dir_.file("s.eps"), 1.0));
  EXPECT_TRUE(log.contains("trail2pdfStream error"));
  EXPECT_FALSE(QvfileExport().export_note_epsfile_by_trails(path, 1, 2, true, dir_.file("z.pdfStream"), 0.0));
  const std::string stream = dir_.file("s.pdfStream");
  ASSERT_TRUE(QvfileExport().export_note_epsfile_by_trails(path, 1, 2, true, stream, 1.0));
  const cv::Mat shown = testsupport::renderVectorFile(stream, kW, kH, dir_.path());
  ASSERT_EQ(shown.size(), cv::Size(kW, kH));
  // Each live stroke's points carry ink; the removed stroke has none.
  for (size_t i = 0; i + 1 < trails.size(); ++i) {
    const cv::Rect box = get_points_rect(trails[i], 1000, "R7Q");
    ASSERT_GT(box.area(), 0);
    EXPECT_GT(cv::countNonZero(shown(box & cv::Rect(0, 0, kW, kH)) < 250), 100) << i;
  }
  EXPECT_EQ(cv::countNonZero(shown(cv::Rect(980, 1580, 340, 140)) < 250), 0);
  // No ink far from the strokes.
  cv::Mat lines(kH, kW, CV_8UC1, cv::Scalar(255));
  for (size_t i = 0; i + 1 < trails.size(); ++i) {
    std::vector<cv::Point> pts;
    for (const cv::Point& q : trails[i].m_points) pts.push_back(get_lup0point_by_rup0point(q, trails[i].maxX, trails[i].maxY, 1000, "R7Q"));
    cv::polylines(lines, pts, false, cv::Scalar(0), 12);
  }
  EXPECT_EQ(cv::countNonZero((shown < 250) & (lines == 255)), 0);
}

namespace {

// "r g b a" (channels 0..255) of each group of a content stream, in order.
std::vector<std::string> streamColours(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(testsupport::readFile(path));
  std::string line, colour;
  while (std::getline(in, line)) {
    if (line.size() > 3 && line.compare(line.size() - 3, 3, " rg") == 0) {
      std::istringstream v(line);
      double r, g, b;
      v >> r >> g >> b;
      colour = std::to_string(std::lround(r * 255)) + " " + std::to_string(std::lround(g * 255)) + " " +
               std::to_string(std::lround(b * 255));
    } else if (line.rfind("/QVK", 0) == 0) {
      out.push_back(colour + " " + std::to_string(std::stoi(line.substr(4))));
    }
  }
  return out;
}

TrailContainer outlined(TrailContainer t, int pen, int colour) {
  t.penType = pen;
  t.penColor = colour;
  generate_trail_contours_on_page(t, kW, kH);
  return t;
}

}  // namespace

// ---- Outputs reached through links ------------------------------------------

namespace {

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// One export: where it writes inside an export folder, how it is run with
// that folder and the line it fails with.
struct ExportRoute {
  const char* name;
  std::function<std::string(const std::string&)> output;
  std::function<bool(const std::string&)> run;
  const char* failLine;
};

}  // namespace

// A link planted at an export's output path is not followed, whether it
// leads to a file outside the export folder or to nothing yet: the export
// fails with its error line, the file outside stays as it was (or is not
// made) and the link stays a link.
TEST_F(ExportTest, ALinkAtTheOutputPathIsNotFollowed) {
  const std::vector<TrailContainer> lines = grayLines();
  const std::string notePath = note({strokePage(1, grayStrokes(), "MAINLAYER")});
  const std::string lineNote = note({strokePage(1, lines)}, "note", "lines.note");
  const std::string markPath = note({strokePage(1, grayStrokes(), "MAINLAYER")}, "mark", "m.mark");
  const std::string lineMark = note({strokePage(1, lines, "MAINLAYER")}, "mark", "lines.mark");
  auto in = [](const char* name) { return [name](const std::string& folder) { return folder + name; }; };
  const ExportRoute routes[] = {
      {"note by bitmap", in("/out.eps"),
       [&](const std::string& f) {
         return QvfileExport().export_note_epsfile_by_bitmap(notePath, 1, 2, true, f + "/out.eps", false);
       },
       "bitmap2eps error"},
      {"note by strokes", in("/out.pdfStream"),
       [&](const std::string& f) {
         return QvfileExport().export_note_epsfile_by_trails(lineNote, 1, 2, true, f + "/out.pdfStream", 1.0);
       },
       "trail2pdfStream error"},
      {"mark by bitmap", in("/out.eps"),
       [&](const std::string& f) {
         return QvfileExport().export_mark_epsfile_by_bitmap(markPath, 1, 2, true, f + "/out.eps", 1.0, true, 0);
       },
       "bitmap2eps error"},
      {"mark by strokes", in("/out.pdfStream"),
       [&](const std::string& f) {
         return QvfileExport().export_mark_epsfile_by_trails(lineMark, 1, 2, true, f + "/out.pdfStream", 1.0, 0);
       },
       "bitmap2eps error"},
      {"png", in("/out.png"),
       [&](const std::string& f) { return QvfileExport().export_note_png(notePath, 1, 1, f + "/out.png", 1); },
       "imwrite failed:"},
      {"inkml", in("/n_inkml/page_0001_layer_0.inkml"),
       [&](const std::string& f) { return QvfileExport().export_note_inkml_by_trails(notePath, f + "/"); },
       "inkml save error:"},
  };
  const std::string outside = dir_.file("outside");
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  int n = 0;
  for (const ExportRoute& route : routes) {
    for (bool dangling : {false, true}) {
      const std::string tag = std::to_string(n++);
      const std::string folder = dir_.file("export" + tag);
      const std::string output = route.output(folder);
      std::filesystem::create_directories(output.substr(0, output.rfind('/')));
      // Written where nothing is in the way.
      ASSERT_TRUE(route.run(folder)) << route.name;
      ASSERT_TRUE(exists(output));
      ASSERT_EQ(unlink(output.c_str()), 0);
      const testsupport::PlantedLink link(output, outside + "/file" + tag, dangling);
      SCOPED_TRACE(std::string(route.name) + ", " + link.kind());
      FileLogCapture log;
      EXPECT_FALSE(route.run(folder));
      EXPECT_TRUE(log.contains(route.failLine));
      EXPECT_TRUE(link.untouched());
    }
  }
}

// An export by bitmap writes its grey levels one after another through the
// one file it opened and checked: a link swapped in at the output's name
// between two levels is not followed, and every level reaches the file that
// was checked.
TEST_F(ExportTest, ALinkSwappedInBetweenGreyLevelsIsNotFollowed) {
  const std::string path = note({strokePage(1, grayStrokes())});
  const std::string whole = dir_.file("whole.eps");
  ASSERT_TRUE(QvfileExport().export_note_epsfile_by_bitmap(path, 1, 2, true, whole, false));
  const std::string out = dir_.file("out.eps");
  const std::string checked = dir_.file("checked.eps");
  const std::string outside = dir_.file("outside.eps");
  writeText(outside, "outside");
  bool ok = false;
  {
    // The dark grey level comes after the light one.
    notetest::StopAtLogLine swap("darkgrey_flag process", 1, [&] {
      EXPECT_EQ(rename(out.c_str(), checked.c_str()), 0);
      EXPECT_EQ(symlink(outside.c_str(), out.c_str()), 0);
    });
    ok = QvfileExport().export_note_epsfile_by_bitmap(path, 1, 2, true, out, false);
    EXPECT_TRUE(swap.stopped());
  }
  EXPECT_TRUE(ok);
  EXPECT_EQ(testsupport::readFile(outside), "outside");
  EXPECT_EQ(testsupport::readFile(checked), testsupport::readFile(whole));
}

TEST_F(ExportTest, StrokeColoursFollowTheTables) {
  const TrailContainer base = stroke({{100, 100}, {300, 140}}, 1);
  // Note, colour type 0: blue tones; the marker shades fixed; other colours skipped.
  const std::string path = note({strokePage(1, {outlined(base, 1, 0), outlined(base, 1, 157), outlined(base, 5, 158),
                                                outlined(base, 5, 202), outlined(base, 1, 201), outlined(base, 1, 99),
                                                outlined(base, 1, 254)})});
  const std::string out = dir_.file("note.pdfStream");
  ASSERT_TRUE(QvfileExport().export_note_epsfile_by_trails(path, 1, 0, true, out, 1.0));
  EXPECT_EQ(streamColours(out), (std::vector<std::string>{"0 0 255 255", "56 108 255 255", "0 0 0 48", "0 0 0 80",
                                                          "133 176 248 255", "255 255 255 255"}));
  // Mark, colour type 2: a pen-1 stroke of colour 1 keeps the colour before it;
  // a marker's 1 is black.
  const std::string mark = note({strokePage(1, {outlined(base, 1, 157), outlined(base, 1, 1), outlined(base, 5, 1),
                                                outlined(base, 1, 201)}, "MAINLAYER")},
                                "mark", "c.mark");
  const std::string markOut = dir_.file("mark.pdfStream");
  ASSERT_TRUE(QvfileExport().export_mark_epsfile_by_trails(mark, 1, 2, true, markOut, 1.0, 0));
  EXPECT_EQ(streamColours(markOut),
            (std::vector<std::string>{"0 0 0 128", "0 0 0 128", "0 0 0 255", "0 0 0 72"}));
}

TEST_F(ExportTest, MarkPageTurnsByTheAngleAndRefusesAZeroScale) {
  const std::vector<TrailContainer> trails = grayStrokes();
  FixturePage p = strokePage(1, trails, "MAINLAYER");
  const std::string path = note({p}, "mark", "m.mark");
  FileLogCapture log;
  EXPECT_FALSE(QvfileExport().export_mark_epsfile_by_bitmap(path, 1, 2, true, dir_.file("zero.eps"), 0.0, true, 0));
  EXPECT_FALSE(exists(dir_.file("zero.eps")));
  const cv::Mat drawn = engineLayer(trails, "MAINLAYER");
  cv::Mat turned;
  cv::rotate(drawn, turned, cv::ROTATE_90_CLOCKWISE);
  for (int angle : {90, 450, -270}) {
    SCOPED_TRACE(angle);
    const std::string eps = dir_.file("mark" + std::to_string(angle + 1000) + ".eps");
    ASSERT_TRUE(QvfileExport().export_mark_epsfile_by_bitmap(path, 1, 2, true, eps, 1.0, true, angle));
    const cv::Mat shown = renderEps(eps, kH, kW);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(strayInk(shown, turned, 2), 0);
  }
  // A finer image traced at scale 0.5 comes out at page size.
  const std::string fine = dir_.file("fine.eps");
  ASSERT_TRUE(QvfileExport().export_mark_epsfile_by_bitmap(path, 1, 2, true, fine, 0.5, true, 0));
  const cv::Mat shown = renderEps(fine, kW, kH);
  ASSERT_FALSE(shown.empty());
  EXPECT_LE(strayInk(shown, drawn, 3), cv::countNonZero(drawn < 250) / 100);
  // The stored bitmap exists at page size only.
  EXPECT_FALSE(QvfileExport().export_mark_epsfile_by_bitmap(path, 1, 2, true, dir_.file("s.eps"), 0.5, false, 0));
}

TEST_F(ExportTest, BatchesGiveOneResultPerPage) {
  const std::string path = note({strokePage(1, grayStrokes()), strokePage(2, {}), strokePage(3, grayStrokes())});
  QvfileExport exporter;
  EXPECT_TRUE(exporter.export_note_epsfile_batch(path, {1, 2, 3}, {dir_.file("a.eps"), dir_.file("b.eps")}, 0, true,
                                                 false)
                  .empty());
  const std::vector<std::string> outs = {dir_.file("1.eps"), dir_.file("2.eps"), dir_.file("3.eps")};
  EXPECT_EQ(exporter.export_note_epsfile_batch(path, {1, 2, 3}, outs, 0, true, false),
            (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(renderEps(outs[2], kW, kH).empty());
  EXPECT_FALSE(exists(outs[1]));
  EXPECT_EQ(exporter.export_note_epsfile_batch(path, {1, 9}, {outs[0], outs[1]}, 0, true, false),
            (std::vector<bool>{true, false}));
}

TEST_F(ExportTest, AllBlackBatchPagesWithEpsPathsGoByBitmap) {
  // Plain black strokes only: the stroke route cannot write ".eps".
  std::vector<TrailContainer> black = {stroke({{200, 200}, {900, 260}}, 1), stroke({{300, 900}, {800, 1000}}, 1)};
  FixturePage p = strokePage(1, black);
  p.layers = {{"MAINLAYER", engineLayer(black, "MAINLAYER")}};
  const std::string path = note({p});
  const std::string eps = dir_.file("black.eps");
  EXPECT_EQ(QvfileExport().export_note_epsfile_batch(path, {1}, {eps}, 2, true, false), std::vector<bool>{true});
  const cv::Mat shown = renderEps(eps, kW, kH);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(strayInk(shown, engineLayer(black, "MAINLAYER"), 2), 0);
}

// ---- InkML -------------------------------------------------------------------------------

namespace {

struct Trace {
  int id = 0, penType = 0, emrWidth = 0, emrHeight = 0, pageWidth = 0, pageHeight = 0;
  std::vector<cv::Point> points;
  int pressures = 0;
};

struct InkmlDoc {
  std::string id;
  std::vector<Trace> traces;
};

InkmlDoc readInkml(const std::string& path) {
  InkmlDoc doc;
  tinyxml2::XMLDocument xml;
  if (xml.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) return doc;
  const tinyxml2::XMLElement* ink = xml.FirstChildElement("ink");
  if (ink == nullptr) return doc;
  doc.id = ink->Attribute("documentID") ? ink->Attribute("documentID") : "";
  for (const tinyxml2::XMLElement* t = ink->FirstChildElement("trace"); t; t = t->NextSiblingElement("trace")) {
    Trace trace;
    trace.id = t->IntAttribute("ID");
    trace.penType = t->IntAttribute("penType");
    trace.emrWidth = t->IntAttribute("emrWidth");
    trace.emrHeight = t->IntAttribute("emrHeight");
    trace.pageWidth = t->IntAttribute("pageWidth");
    trace.pageHeight = t->IntAttribute("pageHeight");
    for (const tinyxml2::XMLElement* p = t->FirstChildElement("point"); p; p = p->NextSiblingElement("point")) {
      trace.points.emplace_back(p->IntAttribute("x"), p->IntAttribute("y"));
      trace.pressures += p->Attribute("pressure") != nullptr;
    }
    doc.traces.push_back(trace);
  }
  return doc;
}

// Page-pixel polylines, from the traces (digitiser units of the upright
// page) and from the strokes (through the engine's frame conversion).
cv::Mat drawTraces(const InkmlDoc& doc) {
  cv::Mat m(kH, kW, CV_8UC1, cv::Scalar(255));
  for (const Trace& t : doc.traces) {
    std::vector<cv::Point> pts;
    for (const cv::Point& p : t.points) {
      pts.emplace_back(static_cast<int>(std::lround(double(p.x) * t.pageWidth / t.emrWidth)),
                       static_cast<int>(std::lround(double(p.y) * t.pageHeight / t.emrHeight)));
    }
    cv::polylines(m, pts, false, cv::Scalar(0), 3);
  }
  return m;
}

cv::Mat drawStrokes(const std::vector<TrailContainer>& trails) {
  cv::Mat m(kH, kW, CV_8UC1, cv::Scalar(255));
  for (const TrailContainer& t : trails) {
    std::vector<cv::Point> pts;
    for (const cv::Point& p : t.m_points) pts.push_back(get_lup0point_by_rup0point(p, t.maxX, t.maxY, 1000, "R7Q"));
    cv::polylines(m, pts, false, cv::Scalar(0), 3);
  }
  return m;
}

class InkmlTest : public ExportTest {
 protected:
  void TearDown() override { set_inkml_seed_source(nullptr); }
};

}  // namespace

TEST_F(InkmlTest, LayersOfEachPageBecomeDocumentsThatDrawAsTheStrokes) {
  std::vector<TrailContainer> first = grayStrokes();  // layer 0, last one removed
  first[0].m_trailNumInPage = 7;
  first[0].pressures.resize(first[0].m_points.size() - 1);
  first[0].timestamp = {100, 200, 300};
  TrailContainer top = stroke({{600, 600}, {700, 700}}, 3, 0, 3);
  first.push_back(top);
  TrailContainer title = stroke({{50, 50}, {80, 80}});
  title.m_trailType = 1000001;
  first.push_back(title);
  const std::string path = note({strokePage(1, first), strokePage(2, {}), strokePage(3, {stroke({{5, 5}, {9, 9}})})},
                                "note", "book.note");
  const std::string save = dir_.path() + "/out/";
  ASSERT_TRUE(QvfileExport().export_note_inkml_by_trails(path, save));
  const std::string folder = save + "book_inkml/";
  for (const char* name : {"page_0001_layer_0.inkml", "page_0001_layer_3.inkml", "page_0003_layer_0.inkml"}) {
    EXPECT_TRUE(testsupport::xmlWellFormed(folder + name)) << name;
  }
  for (const char* name : {"page_0001_layer_1.inkml", "page_0001_layer_2.inkml", "page_0002_layer_0.inkml"}) {
    EXPECT_FALSE(exists(folder + name)) << name;
  }
  const InkmlDoc doc = readInkml(folder + "page_0001_layer_0.inkml");
  ASSERT_EQ(doc.traces.size(), 3u);  // the removed stroke and the title are left out
  EXPECT_EQ(doc.id.size(), 5u + 33u);
  EXPECT_EQ(doc.traces[0].id, 7);
  EXPECT_EQ(doc.traces[0].pageWidth, kW);
  EXPECT_EQ(doc.traces[0].emrWidth, first[0].maxY);
  EXPECT_EQ(doc.traces[0].emrHeight, first[0].maxX);
  EXPECT_EQ(doc.traces[0].pressures, static_cast<int>(first[0].m_points.size()) - 1);
  const std::vector<TrailContainer> live(first.begin(), first.begin() + 3);
  EXPECT_EQ(strayInk(drawTraces(doc), drawStrokes(live), 1), 0);
  EXPECT_EQ(strayInk(drawTraces(readInkml(folder + "page_0001_layer_3.inkml")), drawStrokes({top}), 1), 0);
}

TEST_F(InkmlTest, PointsCarryPressureAndTimeWhileTheStrokeHasThem) {
  TrailContainer t = stroke({{10, 10}, {20, 20}, {30, 30}, {40, 40}});
  t.pressures = {1, 2, 3};
  t.timestamp = {100, 200};
  TrailContainer none;  // no points: no trace
  const std::string path = dir_.file("one.inkml");
  ASSERT_TRUE(write_inkml_document({t, none}, path, 21632, 16224, kW, kH));
  ASSERT_TRUE(testsupport::xmlWellFormed(path));
  tinyxml2::XMLDocument xml;
  ASSERT_EQ(xml.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* ink = xml.FirstChildElement("ink");
  ASSERT_NE(ink, nullptr);
  EXPECT_STREQ(ink->Attribute("xmlns"), "http://www.w3.org/2003/InkML");
  const tinyxml2::XMLElement* trace = ink->FirstChildElement("trace");
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(trace->NextSiblingElement("trace"), nullptr);
  int i = 0;
  for (const tinyxml2::XMLElement* p = trace->FirstChildElement("point"); p; p = p->NextSiblingElement("point"), ++i) {
    EXPECT_EQ(p->IntAttribute("x"), 21632 - t.m_points[i].y);
    EXPECT_EQ(p->IntAttribute("y"), t.m_points[i].x);
    EXPECT_EQ(p->Attribute("pressure") != nullptr, i < 3) << i;
    EXPECT_EQ(p->Attribute("time") != nullptr, i < 2) << i;
  }
  EXPECT_EQ(i, 4);
  EXPECT_NE(testsupport::readFile(path).find("time=\"200\""), std::string::npos);
  // A file that cannot be written is reported.
  EXPECT_FALSE(write_inkml_document({t}, dir_.path() + "/missing/one.inkml", 1, 1, kW, kH));
}

TEST_F(InkmlTest, SeededIdentifiersRepeatAndFailuresAreReported) {
  const std::string path = note({strokePage(1, grayStrokes())}, "note", "seed.note");
  auto idOf = [&](const std::string& save) {
    EXPECT_TRUE(QvfileExport().export_note_inkml_by_trails(path, save));
    return readInkml(save + "seed_inkml/page_0001_layer_0.inkml").id;
  };
  set_inkml_seed_source([] { return 42u; });
  const std::string a = idOf(dir_.path() + "/a/"), b = idOf(dir_.path() + "/b/");
  EXPECT_EQ(a, b);
  set_inkml_seed_source([] { return 43u; });
  EXPECT_NE(idOf(dir_.path() + "/c/"), a);
  set_inkml_seed_source(nullptr);
  EXPECT_NE(idOf(dir_.path() + "/d/"), idOf(dir_.path() + "/e/"));
  // Groups of 8, 3, 3, 3 and 12 lower-case hexadecimal digits.
  ASSERT_EQ(a.size(), 38u);
  for (size_t i = 5; i < a.size(); ++i) {
    const bool dash = i == 13 || i == 17 || i == 21 || i == 25;
    EXPECT_TRUE(dash ? a[i] == '-' : std::isxdigit(a[i]) && !std::isupper(a[i])) << i;
  }
  // A document that cannot be saved (its name is taken by a folder) fails the export.
  const std::string blocked = dir_.path() + "/f/";
  ASSERT_TRUE(create_directories(blocked + "seed_inkml/page_0001_layer_0.inkml/"));
  EXPECT_FALSE(QvfileExport().export_note_inkml_by_trails(path, blocked));
  FileLogCapture log;
  EXPECT_FALSE(QvfileExport().export_note_inkml_by_trails(dir_.file("x.mark"), dir_.path() + "/g/"));
  EXPECT_TRUE(log.contains("note_path error"));
  EXPECT_FALSE(exists(dir_.path() + "/g"));
}

// ---- PSD helpers ---------------------------------------------------------------------------

TEST(PsdTest, SwapsAndSpecialResourceIds) {
  using namespace kelvo_qv_process::pennibrixpsd;
  EXPECT_EQ(swapInt32(0x12345678u), 0x78563412u);
  EXPECT_EQ(swapShort16(0x1234), 0x3412);
  for (int id : {1065, 1074, 1075, 1076, 1078, 1080, 1082, 1083, 1088, 3000}) {
    EXPECT_TRUE(checkIfImageSourceUniqueIdentifierInImageResourceIDs(static_cast<uint16_t>(id))) << id;
  }
  FileLogCapture log;
  for (int id : {0, 1064, 1066, 1077, 1079, 1089, 2999, 3001, 65535}) {
    EXPECT_FALSE(checkIfImageSourceUniqueIdentifierInImageResourceIDs(static_cast<uint16_t>(id))) << id;
  }
  EXPECT_EQ(log.count("ImageSourceUniqueIdentifier not in Special Image Resource IDs"), 9);
}

// Strokes redrawn at a multiple of the page are scaled once: at exactly twice
// the page (where the page redraw has draw times 2) as at any other factor,
// the lines lie at twice their page place and are twice as wide.
TEST(RedrawScaledLayer, TwiceThePageDrawsLinesAtTwiceTheirPlaceAndWidth) {
  const CIMAGESIZE page{kW, kH, 0};
  const int machine = convert_machine_type(std::string("R7Q"));
  for (int version : {1, 3, 4}) {
    SCOPED_TRACE(version);
    const std::vector<TrailContainer> trails = {
        testsupport::penStroke({{100, 200}, {300, 200}, {500, 200}}, kW, kH, 1, 0, version)};
    Image once(kelvoCreateImage(kW, kH, 1, 255), kelvoDestroyImage);
    Image twice(kelvoCreateImage(2 * kW, 2 * kH, 1, 255), kelvoDestroyImage);
    std::vector<TrailContainer> a = trails, b = trails;
    ASSERT_TRUE(redraw_scaled_layer(once.get(), a, "MAINLAYER", page, machine));
    ASSERT_TRUE(redraw_scaled_layer(twice.get(), b, "MAINLAYER", page, machine));
    const cv::Mat inkOnce = cimage2Mat(once.get()) < 255, inkTwice = cimage2Mat(twice.get()) < 255;
    const int width = cv::countNonZero(inkOnce.col(300)), widthTwice = cv::countNonZero(inkTwice.col(600));
    ASSERT_GT(width, 0);
    EXPECT_LE(std::abs(widthTwice - 2 * width), 2) << widthTwice << " vs " << width;
    const cv::Rect box = cv::boundingRect(inkOnce), boxTwice = cv::boundingRect(inkTwice);
    EXPECT_LE(std::abs(boxTwice.x - 2 * box.x), 2) << boxTwice << " vs " << box;
    EXPECT_LE(std::abs(boxTwice.y - 2 * box.y), 2) << boxTwice << " vs " << box;
    EXPECT_LE(std::abs(boxTwice.br().x - 2 * box.br().x), 2) << boxTwice << " vs " << box;
  }
}

// ---- Outline values no page can hold ------------------------------------------

namespace {

// Whether the text writes a number that is not finite ("nan", "-nan", "inf").
bool writesNonFinite(const std::string& text) {
  static const std::regex number(R"((^|[^A-Za-z])[-+]?(nan|inf)([^A-Za-z]|$))", std::regex::icase);
  return std::regex_search(text, number);
}

// The damaged outline values: not numbers, infinite, and finite but far past
// any page (the Bezier fit turns the last into not-a-number).
const std::vector<float>& damagedValues() {
  static const std::vector<float> values = {std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::infinity(),
                                            -std::numeric_limits<float>::infinity(), 1.85e38f, 4.1587e29f};
  return values;
}

// The sample strokes with outlines; the first one's first outline point at x.
std::vector<TrailContainer> sampleWithOutlineX(float x) {
  std::vector<TrailContainer> trails = sample::strokes();
  for (TrailContainer& t : trails) generate_trail_contours_on_page(t, kW, kH);
  std::vector<cv::Point2f>& outline = trails.front().m_contoursSrc.front();
  outline[outline.size() / 2].x = x;
  return trails;
}

}  // namespace

TEST_F(ExportTest, ContentStreamOfTheSampleLeavesOutAnOutlineTheFitCannotWrite) {
  const std::string path = dir_.file("sample.note");
  ASSERT_TRUE(notetest::writeAlteredSample(path, [](TrailContainer& t) {
    ASSERT_FALSE(t.m_contoursSrc.empty());
    std::vector<cv::Point2f>& outline = t.m_contoursSrc.front();
    outline[outline.size() / 2].x = 1.85e38f;
  }));
  const std::vector<cv::Point2f> stored = notetest::firstStoredStroke(path).m_contoursSrc.front();
  ASSERT_EQ(stored[stored.size() / 2].x, 1.85e38f);
  const std::string stream = dir_.file("sample.pdfStream");
  FileLogCapture log;
  // The damaged stroke is left out, and the result says so.
  EXPECT_FALSE(QvfileExport().export_note_epsfile_by_trails(path, 1, 2, true, stream, 1.0));
  EXPECT_TRUE(log.contains("outline values out of range"));
  const std::string text = testsupport::readFile(stream);
  EXPECT_FALSE(writesNonFinite(text));
  const cv::Mat shown = testsupport::renderVectorFile(stream, kW, kH, dir_.path());
  ASSERT_EQ(shown.size(), cv::Size(kW, kH));
  // The other strokes are there: the wave across the frame's middle.
  EXPECT_GT(cv::countNonZero(shown(cv::Rect(260, 400, 880, 350)) < 250), 1000);
}

TEST_F(ExportTest, EveryRouteWritesWellFormedFilesAroundDamagedOutlineValues) {
  for (float x : damagedValues()) {
    SCOPED_TRACE(x);
    const std::string tag = std::to_string(static_cast<int>(std::fpclassify(x))) + (x < 0 ? "n" : "p") +
                            std::to_string(std::isfinite(x) ? static_cast<int>(std::log10(x)) : 0);
    const std::vector<TrailContainer> trails = sampleWithOutlineX(x);
    const std::string notePath = note({strokePage(1, trails)}, "note", tag + ".note");
    const std::string markPath = note({strokePage(1, trails, "MAINLAYER")}, "mark", tag + ".mark");
    FileLogCapture log;
    struct Output {
      std::string path;
      bool written;  // the route's result
      bool whole;    // every stroke could be written
    };
    std::vector<Output> outputs;
    auto add = [&](const std::string& name, bool result, bool whole) {
      outputs.push_back({dir_.file(tag + name), result, whole});
    };
    QvfileExport exporter;
    add("-strokes.pdfStream",
        exporter.export_note_epsfile_by_trails(notePath, 1, 2, true, dir_.file(tag + "-strokes.pdfStream"), 1.0),
        false);
    add("-mark-strokes.pdfStream",
        exporter.export_mark_epsfile_by_trails(markPath, 1, 2, true, dir_.file(tag + "-mark-strokes.pdfStream"), 1.0,
                                               0),
        false);
    for (const std::string suffix : {".eps", ".pdfStream", ".svg"}) {
      add("-bitmap" + suffix,
          exporter.export_note_epsfile_by_bitmap(notePath, 1, 2, true, dir_.file(tag + "-bitmap" + suffix), false),
          true);
    }
    add("-mark-bitmap.eps",
        exporter.export_mark_epsfile_by_bitmap(markPath, 1, 2, true, dir_.file(tag + "-mark-bitmap.eps"), 1.0, true,
                                               0),
        true);
    for (const Output& out : outputs) {
      SCOPED_TRACE(out.path);
      EXPECT_EQ(out.written, out.whole);
      ASSERT_TRUE(exists(out.path));
      EXPECT_FALSE(writesNonFinite(testsupport::readFile(out.path)));
      if (out.path.size() > 4 && out.path.compare(out.path.size() - 4, 4, ".svg") == 0) {
        EXPECT_TRUE(testsupport::xmlWellFormed(out.path));
      }
      const cv::Mat shown = testsupport::renderVectorFile(out.path, kW, kH, dir_.path());
      ASSERT_EQ(shown.size(), cv::Size(kW, kH));
      EXPECT_GT(cv::countNonZero(shown(cv::Rect(260, 400, 880, 350)) < 250), 1000);
    }
    EXPECT_EQ(log.contains("outline values out of range"), true);
    // InkML writes the sample points, which the outline does not touch.
    ASSERT_TRUE(exporter.export_note_inkml_by_trails(notePath, dir_.path() + "/"));
    const std::string inkml = dir_.file(tag + "_inkml/page_0001_layer_0.inkml");
    ASSERT_TRUE(exists(inkml));
    EXPECT_TRUE(testsupport::xmlWellFormed(inkml));
    EXPECT_FALSE(writesNonFinite(testsupport::readFile(inkml)));
  }
}

TEST_F(ExportTest, PenZeroOfAStoredThicknessPastAnyPenKeepsAPositiveLineWidth) {
  std::vector<TrailContainer> trails = {stroke({{200, 200}, {600, 260}, {900, 240}})};
  trails[0].penType = 0;
  trails[0].m_drawVersion = 1;
  trails[0].m_thickness = INT_MAX;
  const std::string path = note({strokePage(1, trails)});
  const std::string stream = dir_.file("wide.pdfStream");
  ASSERT_TRUE(QvfileExport().export_note_epsfile_by_trails(path, 1, 2, true, stream, 1.0));
  // Widened by 1.8 within the int range: the line width is the largest one.
  std::istringstream in(testsupport::readFile(stream));
  std::string line;
  double width = 0;
  while (std::getline(in, line)) {
    if (line.size() > 2 && line.compare(line.size() - 2, 2, " w") == 0) width = std::stod(line);
  }
  EXPECT_DOUBLE_EQ(width, INT_MAX / 100.0);
}

// A damaged note's sample points at the int32 limits are written as stored:
// x = emr width - y computed in 64 bits, never wrapped.
TEST_F(InkmlTest, PointsAtTheIntLimitsAreWrittenAsStored) {
  TrailContainer t = stroke({{100, 100}, {200, 200}});
  t.m_points = {{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}};
  const std::string path = dir_.file("limits.inkml");
  ASSERT_TRUE(write_inkml_document({t}, path, 21632, 16224, kW, kH));
  EXPECT_TRUE(testsupport::xmlWellFormed(path));
  tinyxml2::XMLDocument xml;
  ASSERT_EQ(xml.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* point = xml.FirstChildElement("ink")->FirstChildElement("trace")->FirstChildElement("point");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->Int64Attribute("x"), 21632 + int64_t{1} * 2147483648);
  EXPECT_EQ(point->Int64Attribute("y"), INT_MAX);
  point = point->NextSiblingElement("point");
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->Int64Attribute("x"), 21632 - int64_t{INT_MAX});
  EXPECT_EQ(point->Int64Attribute("y"), INT_MIN);
}
