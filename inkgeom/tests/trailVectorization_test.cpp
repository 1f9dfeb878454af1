// Stroke vectorisation: the three entry points through every format, checked
// with xmllint, rsvg-convert and Ghostscript against the drawn stroke.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "support/planted_link.h"
#include "support/test_support.h"
#include "support/vector_render.h"
#include "trace/trailVectorization.h"

namespace {

using testsupport::FileLogCapture;
using testsupport::readFile;
using testsupport::TempDir;

// Writes `text` as the whole content of `path`.
void writeText(const std::string& path, const std::string& text) {
  // Binary mode keeps the bytes as given and trunc drops any earlier content, so a later readFile
  // can be compared byte for byte.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Page size in pixels. The two sides differ, so a mix-up of height and width in a call or an
// output changes what the tests see.
constexpr int W = 120;
constexpr int H = 90;

// The points span x 15..105 and y 20..60. The link test's expected icon position is worked out
// from these extremes, and the picture test relies on the top left corner staying free of ink.
const std::vector<cv::Point> kPath = {{15, 20}, {40, 30}, {60, 60}, {90, 55}, {105, 25}};

// A stroke along kPath whose sample points map one to one onto a W x H page
// and whose outline is the path drawn `thickness` pixels wide.
TrailContainer makeStroke(int penType, int thicknessPx, cv::Mat* drawn = nullptr) {
  // Builds the stroke twice from one path: as sample points, which polyline pens are drawn from,
  // and as an outline traced from a drawn picture, which the other pens use. The same picture
  // serves as the reference for rendered output.
  TrailContainer t;
  t.penType = penType;
  t.penColor = 0;
  // Thickness is stored in hundredths of a pixel: 3 pixels become 300. The line width test relies
  // on this, since 200 at scale 2.0 must come out as 4.000000.
  t.m_thickness = thicknessPx * 100;
  // The largest coordinate, not the size: 119 for a page 120 wide. Together with maxY this is what
  // keeps the sample points at scale one.
  t.maxX = W - 1;
  t.maxY = H - 1;
  t.m_emrPointAxis = 0;
  t.m_points = kPath;
  cv::Mat page(H, W, CV_8UC1, cv::Scalar(255));
  cv::polylines(page, kPath, false, cv::Scalar(0), thicknessPx, cv::LINE_8);
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hierarchy;
  // findContours takes non-zero pixels as foreground, so the black ink is turned into a mask
  // first. RETR_CCOMP also returns the borders of holes, and CHAIN_APPROX_NONE keeps every border
  // pixel instead of only the corners of straight runs.
  cv::findContours(page == 0, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
  for (const auto& c : contours) {
    std::vector<cv::Point2f> f;
    for (const auto& p : c) f.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    // Contours are added in the order found, because the entries of m_hierarchy refer to them by
    // index. Skipping or reordering one here would break that match.
    t.m_contoursSrc.push_back(f);
  }
  t.m_hierarchy = hierarchy;
  if (drawn) *drawn = page;
  return t;
}

using Entry = int (*)(const char*, const TrailContainer&, int, int, uint8_t, uint8_t, uint8_t, uint8_t, bool,
                      HEADER_OPERATION, double, const char*, const std::string&);

// Calls an entry point with what the tests share: black ink, scale 1.0 and the W x H page. Tests
// that need another scale or page size call the entry directly.
int callEntry(Entry entry, const std::string& path, const TrailContainer& t, bool append, HEADER_OPERATION op,
              uint8_t alpha = 255, const char* image = nullptr, const std::string& type = "png") {
  // Height comes before width in the entry points. Both are plain ints, so the compiler would not
  // notice a swap.
  return entry(path.c_str(), t, H, W, 0, 0, 0, alpha, append, op, 1.0, image, type);
}

// Writes one stroke as a whole document of the path's format.
int writeDocument(Entry entry, const std::string& path, const TrailContainer& t) {
  // For EPS and pdfStream this one call gives something that can be rendered. An SVG needs a
  // second call with WRITE_FOOTER, appended, before it is well formed; the same stroke is passed
  // again there. A failed first call skips the footer and its result is returned.
  int r = callEntry(entry, path, t, false, WRITE_HEADER);
  // The length test comes first because size() is unsigned: for a path shorter than four
  // characters the subtraction would wrap around and substr would throw.
  if (r == 1 && path.size() > 4 && path.substr(path.size() - 4) == ".svg") {
    r = callEntry(entry, path, t, true, WRITE_FOOTER);
  }
  return r;
}

// One pen to test. The thickness is in whole pixels, as makeStroke takes it, and the name becomes
// part of both the test name and the output file name.
struct StrokeCase {
  const char* name;
  int penType;
  int thickness;
};

// An entry point with a format it writes.
struct Writer {
  const char* name;
  Entry entry;
  std::string suffix;
};

// GoogleTest finds these overloads by argument-dependent lookup, so they have to stay in the same
// namespace as the two types. They make a failing parameter print as a readable name rather than
// raw bytes.
void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Writer& w, std::ostream* os) { *os << w.name << w.suffix; }

// The parameter is a pair built by Combine below, so six pens and five writers give thirty cases.
class StrokeThroughReaders : public ::testing::TestWithParam<std::tuple<StrokeCase, Writer>> {};

// Writes one stroke as a whole document, renders that with an outside program and compares the ink
// with the OpenCV drawing the outline came from. The check is about the picture, so it does not
// depend on how the writer phrases its output.
TEST_P(StrokeThroughReaders, RenderedInkMatchesTheDrawnStroke) {
  const auto& [sc, writer] = GetParam();
  const Entry entry = writer.entry;
  const std::string& suffix = writer.suffix;
  cv::Mat drawn;
  const TrailContainer t = makeStroke(sc.penType, sc.thickness, &drawn);
  TempDir dir;
  const std::string path = dir.file(std::string(sc.name) + suffix);
  ASSERT_EQ(writeDocument(entry, path, t), 1);
  if (suffix == ".svg") {
    EXPECT_TRUE(testsupport::xmlWellFormed(path)) << readFile(path);
  }
  const auto ink = testsupport::compareRenderedInk(path, drawn, dir.path());
  // Stops here if nothing was rendered, since the distance and coverage below would then say
  // nothing about the stroke.
  ASSERT_TRUE(ink.rendered) << readFile(path);
  // Polylines end flat at their end points, where the drawn reference has
  // round ends half a line width longer.
  const bool polyline = (sc.penType == 0 || sc.penType == 10) && suffix != ".eps";
  // The distance is an upper limit and the coverage a lower one, and both are needed: a few well
  // placed specks could pass the first alone, and a page full of ink the second.
  EXPECT_LE(ink.distance, polyline ? 2.5 : 2.0) << readFile(path);
  EXPECT_GE(ink.covered, polyline ? 0.55 : 0.7);
}

// trailVectorization appears once for each format it chooses by suffix. The other two entry points
// write a single format each.
const Writer kWriters[] = {
    {"trailVectorization", trailVectorization, ".svg"},
    {"trailVectorization", trailVectorization, ".eps"},
    {"trailVectorization", trailVectorization, ".pdfStream"},
    {"trail2pdfStream", trail2pdfStream, ".pdfStream"},
    {"trail2svgStream", trail2svgStream, ".svg"},
};

// Pens 0 and 10 are drawn as polylines outside EPS, which is why the test above loosens its limits
// for them; the other four go through their outline.
const StrokeCase kStrokes[] = {
    {"ballpoint_pen0", 0, 3}, {"pencil_pen1", 1, 4}, {"brush_pen2", 2, 6},
    {"marker_pen5", 5, 8},    {"pen10", 10, 2},      {"marker_pen11", 11, 10},
};

INSTANTIATE_TEST_SUITE_P(Pens, StrokeThroughReaders,
                         ::testing::Combine(::testing::ValuesIn(kStrokes), ::testing::ValuesIn(kWriters)),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // wants unique names, so the suffix loses its dot but stays in, as
                           // trailVectorization occurs three times. An example is
                           // ballpoint_pen0_trailVectorization_svg.
                           const Writer& w = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) + "_" + w.name + "_" + w.suffix.substr(1);
                         });

// Appends a second stroke to a file begun by a first and expects both in the rendering. The
// reference is put together from the two separate drawings.
TEST(TrailVectorization, ManyStrokesMakeOneDrawing) {
  TempDir dir;
  cv::Mat a;
  cv::Mat b;
  TrailContainer first = makeStroke(1, 4, &a);
  TrailContainer second = makeStroke(5, 6, &b);
  // Only the outline moves, not m_points. That is enough because pen 5 is drawn from its outline.
  // The lowest ink ends near y 73, still inside the page height of 90.
  for (auto& c : second.m_contoursSrc) {
    for (auto& p : c) p.y += 10;
  }
  cv::Mat both;
  cv::Mat shifted;
  // Rows of the matrix read x' = x and y' = y + 10, the same shift as the outline got.
  // Nearest-neighbour sampling keeps the picture pure black and white, and the white border value
  // fills the ten rows freed at the top.
  const cv::Mat down = (cv::Mat_<double>(2, 3) << 1, 0, 0, 0, 1, 10);
  cv::warpAffine(b, shifted, down, b.size(), cv::INTER_NEAREST,
                 cv::BORDER_CONSTANT, cv::Scalar(255));
  // Black is 0, so the smaller value keeps a pixel dark when either stroke covers it.
  cv::min(a, shifted, both);
  for (const std::string suffix : {".svg", ".eps", ".pdfStream"}) {
    const std::string path = dir.file("page" + suffix);
    ASSERT_EQ(callEntry(trailVectorization, path, first, false, WRITE_HEADER), 1);
    // Alpha 128 must appear in the SVG as 128 / 255 = 0.501961, which is checked below.
    ASSERT_EQ(callEntry(trailVectorization, path, second, true, WRITE_BODY, 128), 1);
    if (suffix == ".svg") {
      ASSERT_EQ(callEntry(trailVectorization, path, first, true, WRITE_FOOTER), 1);
      EXPECT_TRUE(testsupport::xmlWellFormed(path));
      EXPECT_NE(readFile(path).find(";opacity:0.501961; \"  />\n"), std::string::npos);
    }
    const auto ink = testsupport::compareRenderedInk(path, both, dir.path());
    ASSERT_TRUE(ink.rendered) << suffix;
    EXPECT_LE(ink.distance, 2.0) << suffix;
  }
}

// Reads the line width straight from the pdfStream text. Each call writes anew, so a search sees
// only the latest stroke.
TEST(TrailVectorization, PolylineLineWidths) {
  TempDir dir;
  const std::string path = dir.file("w.pdfStream");
  TrailContainer pen0 = makeStroke(0, 2);
  pen0.m_thickness = 200;
  ASSERT_EQ(trail2pdfStream(path.c_str(), pen0, H, W, 0, 0, 0, 255, false, WRITE_HEADER, 2.0, nullptr, "png"), 1);
  // rfind with position 0 can match only at the very start, so this is a prefix test. The width is
  // 200 / 100 * 2.0 = 4, and the alpha of 255 shows up in the name of the graphics state.
  EXPECT_EQ(readFile(path).rfind("q\n0.000000 0.000000 0.000000 rg\n/QVK255  gs\n4.000000 w\n", 0), 0u);
  TrailContainer star = makeStroke(0, 1);
  // Pen 1 is normally drawn from its outline, but with this predictName a line width is expected.
  // Thickness 100 at scale 2.0 gives 2.0 for draw version 3 and 1.8 for version 1.
  star.rrd.predictName = "fiveStarsSignal";
  star.penType = 1;
  star.m_drawVersion = 3;
  ASSERT_EQ(trail2pdfStream(path.c_str(), star, H, W, 0, 0, 0, 255, false, WRITE_HEADER, 2.0, nullptr, "png"), 1);
  EXPECT_NE(readFile(path).find("\n2.000000 w\n"), std::string::npos);
  star.m_drawVersion = 1;
  star.m_thickness = 100;
  ASSERT_EQ(trail2pdfStream(path.c_str(), star, H, W, 0, 0, 0, 255, false, WRITE_HEADER, 2.0, nullptr, "png"), 1);
  EXPECT_NE(readFile(path).find("\n1.800000 w\n"), std::string::npos);
  // Without sample points a polyline pen is drawn from its outline.
  TrailContainer bare = makeStroke(0, 3);
  bare.m_points.clear();
  ASSERT_EQ(trail2pdfStream(path.c_str(), bare, H, W, 0, 0, 0, 255, false, WRITE_HEADER, 1.0, nullptr, "png"), 1);
  // In PDF content "c" appends a curve and "w" sets the line width, so finding curves and no width
  // shows that the outline was used.
  EXPECT_NE(readFile(path).find(" c\n"), std::string::npos);
  EXPECT_EQ(readFile(path).find(" w\n"), std::string::npos);
}

// An unusable factor does not cost the stroke in trail2pdfStream: it logs a line, still returns 1
// and still writes curves. trail2svgStream is stricter, as a later test shows.
TEST(TrailVectorization, ResizeFactorChoosesTheReduction) {
  TempDir dir;
  const std::string path = dir.file("r.pdfStream");
  for (double f : {0.5, 16.0, 0.0625, 20.0, std::nan("")}) {
    TrailContainer t = makeStroke(1, 4);
    t.m_factorResize = f;
    FileLogCapture logs;
    ASSERT_EQ(trail2pdfStream(path.c_str(), t, H, W, 0, 0, 0, 255, false, WRITE_HEADER, 1.0, nullptr, "png"), 1);
    // The range is open below and closed above: 0.0625 itself is reported, 16 is not. The
    // condition is a negated range test because every comparison with NaN is false, which puts NaN
    // among the reported values.
    const bool unreduced = !(f > 0.0625 && f <= 16);
    EXPECT_EQ(logs.contains(" bad  resize size  to vectorization"), unreduced) << f;
    EXPECT_NE(readFile(path).find(" c\n"), std::string::npos) << f;
  }
}

// For an .svg name trailVectorization logs "bad suffix " once and still succeeds. The count is
// exact, so a change in how the formats are tried shows up here.
TEST(TrailVectorization, SvgGoesThroughTheFragmentWriterFirst) {
  TempDir dir;
  const std::string path = dir.file("s.svg");
  FileLogCapture logs;
  ASSERT_EQ(callEntry(trailVectorization, path, makeStroke(1, 3), false, WRITE_HEADER), 1);
  EXPECT_EQ(logs.count("bad suffix "), 1);
}

// Packs three bytes into 24 bits and writes them as four letters of six bits. Bytes missing at the
// end count as zero and their letters become "=": the single byte 0x4D gives "TQ==". Empty input
// gives an empty string.
std::string base64(const std::vector<uint8_t>& bytes) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t v = (bytes[i] << 16) | ((i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? t[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? t[v & 63] : '=';
  }
  return out;
}

// A picture is embedded when type and data are both acceptable; otherwise it is dropped with a log
// line while the stroke is still written and the call returns 1.
TEST(TrailVectorization, EmbeddedPictureOnlyForKnownTypesAndBase64) {
  TempDir dir;
  cv::Mat picture(H, W, CV_8UC1, cv::Scalar(255));
  // A black square in the corner, away from the stroke, so that dark ink at pixel (5, 5) can come
  // only from the embedded picture.
  picture(cv::Rect(0, 0, 20, 20)).setTo(0);
  std::vector<uint8_t> png;
  ASSERT_TRUE(cv::imencode(".png", picture, png));
  const std::string data = base64(png);
  const TrailContainer t = makeStroke(1, 3);
  const std::string good = dir.file("good.svg");
  // The picture goes in with the header call; the footer call passes none.
  ASSERT_EQ(callEntry(trail2svgStream, good, t, false, WRITE_HEADER, 255, data.c_str(), "png"), 1);
  ASSERT_EQ(callEntry(trail2svgStream, good, t, true, WRITE_FOOTER), 1);
  EXPECT_TRUE(testsupport::xmlWellFormed(good));
  EXPECT_NE(readFile(good).find("<image xlink:href=\"data:image/png;base64," + data + "\" height=\"90\" width=\"120\" />\n"),
            std::string::npos);
  const cv::Mat rendered = testsupport::renderVectorFile(good, W, H, dir.path());
  ASSERT_FALSE(rendered.empty());
  EXPECT_LT(rendered.at<uint8_t>(5, 5), 60);

  struct Bad {
    const char* type;
    std::string data;
  };
  // The first two entries have a type that is not accepted, the others data that is not base64.
  // The last holds valid letters, but three of them do not make a whole group of four.
  const std::vector<Bad> bad = {
      {"svg+xml", data},
      {"png\"/><script>alert(1)</script><x a=\"", data},
      {"png", "AAAA\"/><script>x</script>"},
      {"png", "not base64!"},
      {"jpeg", "AAA"},
  };
  for (const auto& b : bad) {
    const std::string path = dir.file("bad.svg");
    FileLogCapture logs;
    ASSERT_EQ(callEntry(trail2svgStream, path, t, false, WRITE_HEADER, 255, b.data.c_str(), b.type), 1);
    ASSERT_EQ(callEntry(trail2svgStream, path, t, true, WRITE_FOOTER), 1);
    const std::string text = readFile(path);
    EXPECT_EQ(text.find("<image"), std::string::npos) << b.type;
    // Looks for the word itself, so it also catches type or data text that reaches the file
    // outside an image element.
    EXPECT_EQ(text.find("script"), std::string::npos) << b.type;
    EXPECT_TRUE(testsupport::xmlWellFormed(path)) << b.type;
    EXPECT_TRUE(logs.contains("picture left out")) << b.type;
  }
}

// A title is given by two opposite corners alone and has no outline. The trail type, not the pen,
// selects the shadow drawn for it.
TrailContainer titleStroke(int type, cv::Point a, cv::Point b) {
  TrailContainer t;
  t.m_trailType = type;
  t.maxX = W - 1;
  t.maxY = H - 1;
  t.m_emrPointAxis = 0;
  t.m_points = {a, b};
  return t;
}

// The search resumes one character after each hit, so overlapping matches would count too; the
// needle used here cannot overlap itself.
int countOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Most calls use WRITE_BODY without appending, so the file holds the bare shadow elements of one
// title and can be counted or compared whole. Only the last pair makes a complete document, which
// is why well-formedness is checked just there.
TEST(TrailVectorization, TitleShadows) {
  TempDir dir;
  const std::string path = dir.file("t.svg");
  ASSERT_EQ(callEntry(trailVectorization, path, titleStroke(1000000, {0, 0}, {24, 24}), false, WRITE_BODY), 1);
  std::string text = readFile(path);
  EXPECT_EQ(countOf(text, "<line "), 6);
  EXPECT_NE(text.find("<line x1=\"25\" y1=\"25\" x2=\"25\" y2=\"25\""), std::string::npos);
  ASSERT_EQ(callEntry(trailVectorization, path, titleStroke(1000000, {0, 0}, {19, 29}), false, WRITE_BODY), 1);
  EXPECT_EQ(countOf(readFile(path), "<line "), 2);
  // Both corners belong to the box, so its sides are 49 - 10 + 1 = 40 and 39 - 20 + 1 = 20.
  ASSERT_EQ(callEntry(trailVectorization, path, titleStroke(1128000, {10, 20}, {49, 39}), false, WRITE_BODY), 1);
  EXPECT_EQ(readFile(path),
            "<rect x=\"10\" y=\"20\" width=\"40\" height=\"20\" style=\"fill:#808080;fill-opacity:0.5\"/>\n");
  // A whole document with a title renders its shadow.
  ASSERT_EQ(callEntry(trailVectorization, path, titleStroke(1000000, {10, 10}, {69, 49}), false, WRITE_HEADER), 1);
  ASSERT_EQ(callEntry(trailVectorization, path, titleStroke(1000000, {10, 10}, {69, 49}), true, WRITE_FOOTER), 1);
  EXPECT_TRUE(testsupport::xmlWellFormed(path));
}

// The trail type turns an ordinary pen 0 stroke into a link: an extra icon group placed from the
// extent of the points, and a dashed line. The width stays that of the pen, 200 / 100 = 2.
TEST(TrailVectorization, LinkStrokeGetsItsIconAndDashes) {
  TempDir dir;
  const std::string path = dir.file("l.svg");
  TrailContainer link = makeStroke(0, 2);
  link.m_trailType = 21000001;
  ASSERT_EQ(callEntry(trailVectorization, path, link, false, WRITE_HEADER), 1);
  ASSERT_EQ(callEntry(trailVectorization, path, link, true, WRITE_FOOTER), 1);
  const std::string text = readFile(path);
  EXPECT_TRUE(testsupport::xmlWellFormed(path));
  // Points span x 15..105 and y 20..60: X = 15 + 91 - 50, Y = 20 + 41 - 8.
  EXPECT_NE(text.find("<g id = \"groupLink\" transform = \"translate(56 53)  rotate(-90)\">\n"), std::string::npos);
  EXPECT_NE(text.find("stroke-dasharray:4 6;stroke:rgb(0,0,0);stroke-width:2.000000\" />\n"), std::string::npos);
}

// A call that must be refused; log is the text trailVectorization is expected to write for it.
struct Refusal {
  const char* name;
  std::string path;
  int height;
  int width;
  double scale;
  const char* log;
};

// Refused input must give -1 and leave the disk unchanged: no new file appears, and an existing
// one keeps its content.
TEST(TrailVectorization, RefusalsLeaveTheFileAlone) {
  TempDir dir;
  const TrailContainer t = makeStroke(1, 3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Refusal> cases = {
      {"zero height", dir.file("a.svg"), 0, W, 1.0, " fileName==NULL || 0 _ 120"},
      {"wide", dir.file("b.svg"), H, 10000, 1.0, " fileName==NULL || 90 _ 10000"},
      {"zero scale", dir.file("c.svg"), H, W, 0.0, "bad scale"},
      {"negative scale", dir.file("d.eps"), H, W, -1.0, "bad scale"},
      {"NaN scale", dir.file("e.pdfStream"), H, W, nan, "bad scale"},
      {"infinite scale", dir.file("f.svg"), H, W, inf, "bad scale"},
      {"unknown suffix", dir.file("g.pdf"), H, W, 1.0, "bad suffix "},
      {"no stem", ".svg", H, W, 1.0, "bad filename .svg"},
      {"missing folder", dir.file("missing/h.svg"), H, W, 1.0, "fail to open file"},
  };
  for (const auto& c : cases) {
    // All three entry points refuse each case, though a name may be refused by one of them for its
    // suffix. The log text is therefore checked below with a fresh capture around
    // trailVectorization alone.
    for (Entry e : {trailVectorization, trail2pdfStream, trail2svgStream}) {
      FileLogCapture logs;
      EXPECT_EQ(e(c.path.c_str(), t, c.height, c.width, 0, 0, 0, 255, false, WRITE_HEADER, c.scale, nullptr, "png"),
                -1)
          << c.name;
      EXPECT_FALSE(std::filesystem::exists(c.path)) << c.name;
    }
    FileLogCapture logs;
    trailVectorization(c.path.c_str(), t, c.height, c.width, 0, 0, 0, 255, false, WRITE_HEADER, c.scale, nullptr,
                       "png");
    EXPECT_TRUE(logs.contains(c.log)) << c.name;
  }
  EXPECT_EQ(trailVectorization(nullptr, t, H, W, 0, 0, 0, 255, false, WRITE_HEADER, 1.0, nullptr, "png"), -1);
  // A stroke without outline leaves an existing file as it was.
  const std::string kept = dir.file("kept.eps");
  ASSERT_EQ(callEntry(trailVectorization, kept, t, false, WRITE_HEADER), 1);
  const std::string before = readFile(kept);
  TrailContainer empty = makeStroke(1, 3);
  empty.m_contoursSrc.clear();
  FileLogCapture logs;
  for (Entry e : {trailVectorization, trail2pdfStream, trail2svgStream}) {
    EXPECT_EQ(callEntry(e, kept, empty, true, WRITE_BODY), -1);
  }
  EXPECT_EQ(readFile(kept), before);
  EXPECT_TRUE(logs.contains("contour is  empty1 0_1_0"));
}

// A link at the output's name is never followed, whatever it leads to: the
// writer refuses the name as a file it cannot open, and what the link leads
// to stays as it was (or missing).
TEST(TrailVectorization, ALinkAtTheOutputIsNotFollowed) {
  TempDir dir;
  const TrailContainer t = makeStroke(1, 3);
  struct Served {
    Entry entry;
    std::string suffix;
  };
  const Served served[] = {{trailVectorization, ".svg"},      {trailVectorization, ".eps"},
                           {trailVectorization, ".pdfStream"}, {trail2pdfStream, ".pdfStream"},
                           {trail2svgStream, ".svg"}};
  int n = 0;
  // Covers a link with and without a target, each written anew and appended, for five writers:
  // twenty links. The counter gives every one its own name, so no round sees what another left.
  for (bool dangling : {false, true}) {
    for (const Served& s : served) {
      for (bool append : {false, true}) {
        const std::string tag = std::to_string(n++);
        // The link carries a suffix the writer serves, so the refusal cannot come from the name's
        // format.
        const testsupport::PlantedLink link(dir.file("link" + tag + s.suffix), dir.file("outside" + tag), dangling);
        SCOPED_TRACE(link.path() + (append ? " appended, " : " written, ") + link.kind());
        FileLogCapture logs;
        EXPECT_EQ(callEntry(s.entry, link.path(), t, append, WRITE_HEADER), -1);
        EXPECT_TRUE(logs.contains("fail to open file"));
        EXPECT_TRUE(link.untouched());
      }
    }
  }
}

using StreamEntry = int (*)(FILE*, const char*, const TrailContainer&, int, int, uint8_t, uint8_t, uint8_t, uint8_t,
                            bool, HEADER_OPERATION, double, const char*, const std::string&);

// The stream forms write into the stream they are given, whatever is at the
// name they are told (a link to a file outside here): the name only chooses
// the format. They write what the path forms write, stroke after stroke, and
// writing anew cuts what the stream's file held, as the path forms' "w" does.
TEST(TrailVectorization, StreamFormsWriteIntoTheGivenStreamOnly) {
  TempDir dir;
  struct Forms {
    Entry byPath;
    StreamEntry byStream;
    std::string suffix;
  };
  const Forms forms[] = {{trailVectorization, trailVectorizationTo, ".svg"},
                         {trailVectorization, trailVectorizationTo, ".eps"},
                         {trailVectorization, trailVectorizationTo, ".pdfStream"},
                         {trail2pdfStream, trail2pdfStreamTo, ".pdfStream"},
                         {trail2svgStream, trail2svgStreamTo, ".svg"}};
  const TrailContainer first = makeStroke(1, 4);
  TrailContainer second = makeStroke(5, 6);
  // A factor other than the default makes the comparison cover a resized stroke as well.
  second.m_factorResize = 0.5;
  const std::string outside = dir.file("outside");
  writeText(outside, "outside");
  int n = 0;
  for (const Forms& f : forms) {
    SCOPED_TRACE(f.suffix);
    const std::string byPath = dir.file("p" + std::to_string(n) + f.suffix);
    const std::string held = dir.file("s" + std::to_string(n));
    const std::string name = dir.file("n" + std::to_string(n++) + f.suffix);
    // The name given to the stream form is a link to another file. If the writer opened that name,
    // the content of outside would change, which is checked after the strokes are written.
    std::filesystem::create_symlink(outside, name);
    writeText(byPath, "stale text of an earlier export");
    writeText(held, "stale text of an earlier export");
    // "r+" opens for writing without cutting the file, so the old text is still there when the
    // first call starts. Any of it left behind would make the two files differ.
    FILE* stream = std::fopen(held.c_str(), "r+");
    ASSERT_NE(stream, nullptr);
    // Mirrors callEntry with the same colour, page and scale, so that a difference in the output
    // can come only from the stream form.
    auto intoStream = [&](const TrailContainer& t, bool append, HEADER_OPERATION op, uint8_t alpha) {
      return f.byStream(stream, name.c_str(), t, H, W, 0, 0, 0, alpha, append, op, 1.0, nullptr, "png");
    };
    ASSERT_EQ(callEntry(f.byPath, byPath, first, false, WRITE_HEADER), 1);
    ASSERT_EQ(intoStream(first, false, WRITE_HEADER, 255), 1);
    ASSERT_EQ(callEntry(f.byPath, byPath, second, true, WRITE_BODY, 128), 1);
    ASSERT_EQ(intoStream(second, true, WRITE_BODY, 128), 1);
    if (f.suffix == ".svg") {
      ASSERT_EQ(callEntry(f.byPath, byPath, first, true, WRITE_FOOTER), 1);
      ASSERT_EQ(intoStream(first, true, WRITE_FOOTER, 255), 1);
    }
    // Closing flushes the stream's buffer; the file has to be complete before it is read back and
    // compared.
    std::fclose(stream);
    EXPECT_EQ(readFile(held), readFile(byPath));
    EXPECT_EQ(readFile(outside), "outside");
    EXPECT_TRUE(std::filesystem::is_symlink(name));
  }
  const TrailContainer t = makeStroke(1, 3);
  for (StreamEntry e : std::vector<StreamEntry>{trailVectorizationTo, trail2pdfStreamTo, trail2svgStreamTo}) {
    FileLogCapture logs;
    EXPECT_EQ(e(nullptr, "a.pdfStream", t, H, W, 0, 0, 0, 255, false, WRITE_HEADER, 1.0, nullptr, "png"), -1);
    EXPECT_EQ(e(nullptr, "a.svg", t, H, W, 0, 0, 0, 255, false, WRITE_HEADER, 1.0, nullptr, "png"), -1);
    EXPECT_TRUE(logs.contains("fail to open file"));
  }
}

// An outline stroke whose stored outline holds a value no page can hold is
// left out by every entry point: -1, a log line, the file as it was.
TEST(TrailVectorization, OutlineValuesNoPageHoldsLeaveTheStrokeOut) {
  // The check covers more than NaN and infinity. 1.85e38 is finite, but doubling it passes the
  // float limit of about 3.4e38, and 3.0e7 would survive ordinary arithmetic yet is still refused.
  TempDir dir;
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.85e38f, 4.1587e29f, 3.0e7f};
  struct Format {
    std::string suffix;
    std::vector<Entry> entries;  // the entry points that write it
  };
  const Format formats[] = {{".pdfStream", {trailVectorization, trail2pdfStream}},
                            {".eps", {trailVectorization}},
                            {".svg", {trailVectorization, trail2svgStream}}};
  for (const Format& format : formats) {
    const std::string& suffix = format.suffix;
    const std::string kept = dir.file("kept" + suffix);
    ASSERT_EQ(callEntry(trailVectorization, kept, makeStroke(1, 3), false, WRITE_HEADER), 1);
    const std::string before = readFile(kept);
    for (float v : values) {
      SCOPED_TRACE(suffix + " " + std::to_string(v));
      TrailContainer t = makeStroke(1, 3);
      // One bad coordinate in one point is enough to refuse the whole stroke.
      t.m_contoursSrc.front()[3].y = v;
      for (Entry e : format.entries) {
        FileLogCapture logs;
        EXPECT_EQ(callEntry(e, kept, t, true, WRITE_BODY), -1);
        EXPECT_TRUE(logs.contains("outline values out of range"));
      }
      EXPECT_EQ(readFile(kept), before);
      // A new file is not even started.
      const std::string fresh = dir.file("fresh" + suffix);
      EXPECT_EQ(callEntry(trailVectorization, fresh, t, false, WRITE_HEADER), -1);
      EXPECT_FALSE(std::filesystem::exists(fresh));
    }
  }
  // Polylines are drawn from their samples, whatever the outline holds.
  TrailContainer line = makeStroke(0, 3);
  // Pen 0 has sample points here, so the NaN in its outline is never a reason to refuse it.
  line.m_contoursSrc.front()[0].x = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(callEntry(trail2pdfStream, dir.file("line.pdfStream"), line, false, WRITE_HEADER), 1);
}

// Zero, negative, NaN and infinite factors give -1 before a file is created.
TEST(TrailVectorization, SvgStreamRefusesABadResizeFactor) {
  TempDir dir;
  for (double f : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    TrailContainer t = makeStroke(1, 3);
    t.m_factorResize = f;
    const std::string path = dir.file("f.svg");
    FileLogCapture logs;
    EXPECT_EQ(callEntry(trail2svgStream, path, t, false, WRITE_HEADER), -1) << f;
    EXPECT_TRUE(logs.contains("bad  resize factor to vectorization")) << f;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  TrailContainer half = makeStroke(1, 3);
  half.m_factorResize = 0.5;
  cv::Mat drawn;
  // Called just for its picture. The reference is the stroke at full size, since a factor of 0.5
  // must not change where the ink ends up on the page.
  makeStroke(1, 3, &drawn);
  const std::string path = dir.file("half.svg");
  ASSERT_EQ(callEntry(trail2svgStream, path, half, false, WRITE_HEADER), 1);
  ASSERT_EQ(callEntry(trail2svgStream, path, half, true, WRITE_FOOTER), 1);
  const auto ink = testsupport::compareRenderedInk(path, drawn, dir.path());
  ASSERT_TRUE(ink.rendered);
  EXPECT_LE(ink.distance, 2.0);
}

// ---- Geometry --------------------------------------------------------------------------

TEST(StrokeGeometry, DenseContourOfASquare) {
  const std::vector<cv::Point2f> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const auto dense = keyPoints2ContourPoints(square, 1.0f);
  // The result fits one starting corner plus ten inner points on each of four edges: 1 + 4 * 10 =
  // 41. An edge of 10 is cut into 11 parts, so the points lie 10 / 11 apart and the other corners
  // are stepped over.
  ASSERT_EQ(dense.size(), 41u);
  int corners = 0;
  for (const auto& p : dense) {
    for (const auto& c : square) corners += p == c;
  }
  EXPECT_EQ(corners, 1);
  EXPECT_NEAR(dense[1].x, 10.0 / 11, 1e-5);
  // A single point closes onto itself and comes back twice; an empty contour stays empty.
  EXPECT_EQ(keyPoints2ContourPoints({{3, 4}}, 1.0f), (std::vector<cv::Point2f>{{3, 4}, {3, 4}}));
  EXPECT_TRUE(keyPoints2ContourPoints({}, 1.0f).empty());
}

// Too many points, or a spacing of zero or infinity, give an empty result. The first contour would
// need billions of points, so the time limit shows that the count is judged from the lengths and
// not by generating them.
TEST(StrokeGeometry, PointCapHoldsBeforeTheEdgeIsWalked) {
  FileLogCapture logs;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(keyPoints2ContourPoints({{0, 0}, {1e9f, 0}, {1e9f, 1e9f}}, 1.0f).empty());
  EXPECT_TRUE(keyPoints2ContourPoints({{0, 0}, {60000, 0}, {60000, 60000}}, 1.0f).empty());
  EXPECT_TRUE(keyPoints2ContourPoints({{0, 0}, {1, 0}}, std::numeric_limits<float>::infinity()).empty());
  EXPECT_TRUE(keyPoints2ContourPoints({{0, 0}, {1, 0}}, 0.0f).empty());
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  EXPECT_TRUE(logs.contains("bad size"));
  // A contour below the cap: edges of 40000, 1 and about 40000 plus the starting point make 80002.
  // The refused one above would need roughly 205000.
  EXPECT_EQ(keyPoints2ContourPoints({{0, 0}, {40000, 0}, {40000, 1}}, 1.0f).size(), 80002u);
}

TEST(StrokeGeometry, ResizedFitJoinsIntegerLinePoints) {
  std::vector<cv::Point2f> seen;
  // A static can be used by a lambda without capture, so the recorder still converts to a plain
  // function pointer. It is assigned separately because a static initialiser runs once, while seen
  // is a new object whenever the test runs.
  static std::vector<cv::Point2f>* sink;
  sink = &seen;
  ContourFit record = [](int h, int w, const std::vector<cv::Point2f>& c) {
    *sink = c;
    // Returns the page size it was given as a point, which lets the result show both the size used
    // for fitting and the scaling back.
    return std::vector<cv::Point2f>{{static_cast<float>(w), static_cast<float>(h)}};
  };
  const auto out = resizeContour2bezierPoints(20, 30, {{0, 0}, {1.5f, 0}, {1.5f, 1.5f}}, record, 2.0);
  // Corners (0, 0), (3, 0), (3, 3): 4 + 3 + 3 points, the last edge ending where it began.
  ASSERT_EQ(seen.size(), 10u);
  // A corner shared by two edges appears once. The diagonal back from (3, 3) also takes three
  // points, since a step may move in x and y together.
  EXPECT_EQ(seen[3], cv::Point2f(3, 0));
  EXPECT_EQ(seen[6], cv::Point2f(3, 3));
  EXPECT_EQ(seen[9], cv::Point2f(0, 0));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], cv::Point2f(30, 20));  // fitted in 60 x 40, divided by 2
  FileLogCapture logs;
  // An oversized contour is emptied but the fit is still called, so the recorder's one point comes
  // back while seen is empty. A scale of zero returns nothing at all.
  EXPECT_TRUE(resizeContour2bezierPoints(20, 30, {{0, 0}, {1e6f, 0}}, record, 1.0).size() == 1u);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(logs.contains("bad cont"));
  EXPECT_TRUE(resizeContour2bezierPoints(20, 30, {{0, 0}}, record, 0.0).empty());
  const auto fitted = resizeContour2bezierPoints(H, W, makeStroke(1, 3).m_contoursSrc[0], contour2bezeirPoints, 1.0);
  // Thirteen is what a chain of four cubic segments takes: 3 * 4 + 1, as neighbours share an end
  // point.
  EXPECT_GE(fitted.size(), 13u);
}

TEST(StrokeGeometry, LinePoints) {
  // A line this short gives just its two ends, and so do two equal points. Longer ones are divided
  // evenly: with n = 5 the step is 4 / 5 = 0.8, so the last point lies at 4 * 0.8 = 3.2.
  EXPECT_EQ(getLinePoints({0, 0}, {2, 0}), (std::vector<cv::Point2f>{{0, 0}, {2, 0}}));
  EXPECT_EQ(getLinePoints({1, 1}, {1, 1}).size(), 2u);
  const auto p = getLinePoints({0, 0}, {0, 4});
  ASSERT_EQ(p.size(), 5u);  // n = round(4.5) = 5, `to` left out
  EXPECT_NEAR(p[4].y, 3.2, 1e-5);
}

TEST(StrokeGeometry, CurveSampling) {
  FileLogCapture logs;
  // A chain needs 3 * k + 1 points, so six are refused with an empty result and a log line. The
  // seven below make two segments that share (30, 0).
  EXPECT_TRUE(bezierCurve2con(std::vector<cv::Point2f>(6, cv::Point2f(1, 1))).empty());
  EXPECT_TRUE(logs.contains("bezierPointsSize 6"));
  const std::vector<cv::Point2f> chain = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}, {30, 20}, {30, 30}};
  const auto points = bezierCurve2con(chain);
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.front(), cv::Point(0, 0));  // t = 1 gives the segment's first point
  EXPECT_EQ(points.back(), cv::Point(30, 30));
  // The parameter runs backwards from the usual form: 1 yields the first control point and 0 the
  // last.
  EXPECT_EQ(bezier3funcX(1.0f, {1, 2}, {3, 4}, {5, 6}, {7, 8}), 1.0f);
  EXPECT_EQ(bezier3funcY(0.0f, {1, 2}, {3, 4}, {5, 6}, {7, 8}), 8.0f);
  // The right and bottom edges count as inside here, unlike cv::Rect::contains, which leaves them
  // out.
  EXPECT_TRUE(judgePointInRect({10, 10}, cv::Rect(0, 0, 10, 10)));
  EXPECT_FALSE(judgePointInRect({11, 10}, cv::Rect(0, 0, 10, 10)));
  const auto curve = contour2bezierCurve({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  ASSERT_EQ(curve.size(), 13u);
  // The curve starts at the middle of the first edge, between (0, 0) and (10, 0), rather than at a
  // corner. Four corners give four segments and so 13 points, while two points are too few to form
  // a closed curve and stay two.
  EXPECT_EQ(curve[0], cv::Point2f(5, 0));
  EXPECT_EQ(contour2bezierCurve({{0, 0}, {1, 1}}).size(), 2u);
}

}  // namespace
