// The per-stroke renderer, the page redraw, single-stroke drawing and stroke
// outlines: batching of anti-aliased pen strokes, skip rules, drawing order,
// picture links and the shared drawing context.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "draw_line/points2line.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "support/pen_stroke.h"
#include "support/shadow_stroke.h"
#include "support/test_support.h"

namespace {

using Image = std::unique_ptr<CIMAGE, void (*)(CIMAGE*)>;
using testsupport::inkedPixels;
using testsupport::penStroke;

// The tests read pixels as p[y * W + x], which holds only while a row's stride equals its width.
// 400 is a multiple of 4, so padding rows to four bytes would add nothing; keep that in mind when
// changing W.
constexpr int W = 400, H = 300;

Image whiteImage(int w = W, int h = H) { return Image(kelvoCreateImage(w, h, 1, 255), kelvoDestroyImage); }

// A horizontal pen stroke across row y from x0 to x1 on the W x H page.
TrailContainer line(int y, int x0 = 50, int x1 = 150, int colour = 0, int version = 3, int pen = 1) {
  // Three samples, the middle one halfway: the defaults give x 50, 100 and 150. The stroke is made
  // for the W x H page even when a test draws it into an image of another size.
  return penStroke({{x0, y}, {(x0 + x1) / 2, y}, {x1, y}}, W, H, pen, colour, version);
}

// The batch state of one redraw, as the page redraw starts it.
struct Batch {
  // draw_line_process reads these fields and writes them back, so one Batch has to live through
  // all the calls that belong together. The -1 values match no stroke used here, so the first
  // stroke starts a batch of its own. Version 1 is also what the state returns to once a plain or
  // shadow stroke has been drawn.
  int blend = -1, colour = -1, pen = -1, version = 1;
  bool pending = false;
  std::vector<FlagRect> list;
};

// A drawing context that keeps anti-aliased strokes until their batch is
// resolved, as the page redraw's does.
DRAW_PARA& deferringContext() {
  // Static because a batch spans several process calls: the ink of a waiting stroke is kept in the
  // context, not in the layer, and a later call can resolve it only if it is given the same
  // context.
  static DRAW_PARA para;
  para.mapEachTrailToDst = false;
  return para;
}

// Draws one stroke as one step of a page redraw. With closeAtEnd the batch is resolved at the end
// of the call even when t itself is skipped; without it an anti-aliased stroke stays pending in b.
void process(CIMAGE* image, TrailContainer& t, Batch& b, bool closeAtEnd, const std::string& layer = "MAINLAYER",
             cv::Point offset = cv::Point(0, 0)) {
  // Held for this one call, not for the batch. It is taken before deferringContext() is evaluated,
  // so the shared context is also set up under the lock.
  std::lock_guard<std::mutex> lock(REDRAW_MUTEX);
  draw_line_process(deferringContext(), image, t, layer, nullptr, offset, false, b.blend, b.colour, b.pen, b.version,
                    b.pending, b.list, closeAtEnd, true);
}

int inkAround(const CIMAGE* image, int y, int x0 = 50, int x1 = 150) {
  // Thirteen rows, y - 6 to y + 6, and both end columns. Strokes 60 rows apart never share a band:
  // row 60 covers 54 to 66, row 120 covers 114 to 126. With 101 columns by default, a count above
  // 100 means about one inked pixel per column.
  return inkedPixels(image, cv::Rect(x0, y - 6, x1 - x0 + 1, 13));
}

TEST(WriteLists, DifferInLengthOrAnyField) {
  const FlagRect a{1, 2, 3, 4, 1, 0};
  EXPECT_FALSE(write_lists_differ({}, {}));
  EXPECT_FALSE(write_lists_differ({a}, {a}));
  EXPECT_TRUE(write_lists_differ({a}, {}));
  for (int field = 0; field < 6; ++field) {
    // A fresh copy in each pass, so exactly one field differs from a. All six fields count, flag
    // and coorOrigin as well as the box; a field added to FlagRect needs an entry here and a
    // higher loop limit.
    FlagRect b = a;
    int* fields[] = {&b.x, &b.y, &b.width, &b.height, &b.flag, &b.coorOrigin};
    *fields[field] += 1;
    EXPECT_TRUE(write_lists_differ({a}, {b})) << field;
  }
}

TEST(DrawLineProcess, LikeStrokesWaitAndAreResolvedTogether) {
  Image image = whiteImage();
  Batch b;
  // The first two strokes agree in pen, colour and version and so may share a batch; the third
  // differs in colour alone, which is enough to close it.
  TrailContainer first = line(60), second = line(120), other = line(200, 50, 150, 100);
  process(image.get(), first, b, false);
  EXPECT_TRUE(b.pending);
  // Pending means that the layer is still blank at this row: the ink reaches it only when the
  // batch is resolved.
  EXPECT_EQ(0, inkAround(image.get(), 60));
  process(image.get(), second, b, false);
  EXPECT_EQ(0, inkAround(image.get(), 60));
  EXPECT_EQ(0, inkAround(image.get(), 120));
  // Another colour resolves the two waiting strokes before it is drawn.
  process(image.get(), other, b, false);
  EXPECT_GT(inkAround(image.get(), 60), 100);
  EXPECT_GT(inkAround(image.get(), 120), 100);
  EXPECT_EQ(0, inkAround(image.get(), 200));
  // The state now describes the new batch, whose only stroke is the one at row 200, itself still
  // waiting.
  EXPECT_EQ(100, b.colour);
  TrailContainer none = line(250);
  // A negative status keeps the stroke from being drawn, yet the call must still honour
  // closeAtEnd. Otherwise a page ending in a skipped stroke would lose its last batch.
  none.m_trailStatus = -1;
  process(image.get(), none, b, true);
  EXPECT_GT(inkAround(image.get(), 200), 100);
  EXPECT_EQ(0, inkAround(image.get(), 250));
  EXPECT_FALSE(b.pending);
  // The strokes of a batch keep their outlines.
  EXPECT_FALSE(first.m_contoursSrc.empty());
}

TEST(DrawLineProcess, PlainStrokeResolvesTheBatchAndIsDrawnAtOnce) {
  Image image = whiteImage();
  Batch b;
  // Version 1 marks the plain stroke. It has the same pen and colour as its neighbours, so it is
  // the version that ends the batch.
  TrailContainer aa = line(60), plain = line(120, 50, 150, 0, 1), again = line(200);
  process(image.get(), aa, b, false);
  process(image.get(), plain, b, false);
  EXPECT_GT(inkAround(image.get(), 60), 100);
  EXPECT_GT(inkAround(image.get(), 120), 100);
  EXPECT_FALSE(b.pending);
  // Nothing waits after a plain stroke, and the version is back at its starting value, so the next
  // anti-aliased stroke opens a new batch although its pen and colour are those of the first.
  EXPECT_EQ(1, b.version);
  process(image.get(), again, b, false);
  EXPECT_TRUE(b.pending);
  EXPECT_EQ(0, inkAround(image.get(), 200));
  // Pen 3 is never painted by this renderer; the call serves only to close the batch.
  TrailContainer skipped = line(250, 50, 150, 0, 3, 3);
  process(image.get(), skipped, b, true);
  EXPECT_GT(inkAround(image.get(), 200), 100);
  EXPECT_EQ(0, inkAround(image.get(), 250));
}

TEST(DrawLineProcess, ShadowStrokeBetweenLikeStrokesResolvesTheFirst) {
  Image image = whiteImage();
  Batch b;
  TrailContainer first = line(60), second = line(120);
  TrailContainer title = testsupport::shadowStroke(1201000, cv::Rect(300, 200, 40, 30), cv::Rect(300, 200, 40, 30));
  process(image.get(), first, b, false);
  process(image.get(), title, b, false);
  EXPECT_GT(inkAround(image.get(), 60), 100);
  // Pixel (310, 210) lies inside the title's rectangle, x 300 to 339 and y 200 to 229. The title
  // is painted at once, and the stroke that waited before it is resolved in the same call.
  EXPECT_EQ(201, image->p[210 * W + 310]);
  EXPECT_EQ(1, b.version);
  process(image.get(), second, b, false);
  EXPECT_EQ(0, inkAround(image.get(), 120));
  // Drawing the title a second time ends the second batch just as it ended the first.
  process(image.get(), title, b, true);
  EXPECT_GT(inkAround(image.get(), 120), 100);
}

struct SkipCase {
  int pen, colour, layer, status, preNum, trailNum;
  const char* layerName;
  bool drawn;
};

TEST(DrawLineProcess, SkipRules) {
  // White ink (255) is dropped for pens 1 and 16 but painted for pen 2; for pen 0 it is dropped
  // when preNum and trailNum are both -3, not when only preNum is. Pens 3, 4 and 9 and a negative
  // status are skipped whatever the colour. A stroke shows only on its own layer, so layer 2
  // appears on LAYER2 and not on LAYER1, and an unknown layer name accepts layer 0 as MAINLAYER
  // does.
  const SkipCase cases[] = {
      {1, 0, 0, 0, 0, 0, "MAINLAYER", true},      {1, 255, 0, 0, 0, 0, "MAINLAYER", false},
      {16, 255, 0, 0, 0, 0, "MAINLAYER", false},  {2, 255, 0, 0, 0, 0, "MAINLAYER", true},
      {0, 255, 0, 0, -3, -3, "MAINLAYER", false}, {0, 255, 0, 0, -3, 0, "MAINLAYER", true},
      {3, 0, 0, 0, 0, 0, "MAINLAYER", false},     {4, 0, 0, 0, 0, 0, "MAINLAYER", false},
      {9, 0, 0, 0, 0, 0, "MAINLAYER", false},     {1, 0, 0, -2, 0, 0, "MAINLAYER", false},
      {1, 0, 2, 0, 0, 0, "LAYER1", false},        {1, 0, 2, 0, 0, 0, "LAYER2", true},
      {1, 0, 4, 0, 0, 0, "BGLAYER", true},        {1, 0, 0, 0, 0, 0, "no such layer", true},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.pen) + " " + std::to_string(c.colour) + " " + c.layerName);
    // On a gray-100 paper white ink shows as well.
    Image image = whiteImage();
    setCimageValue(image.get(), 100);
    Batch b;
    // Version 1 is painted directly, so the outcome depends on the skip rules alone and not on a
    // batch being resolved.
    TrailContainer t = line(100, 50, 150, c.colour, 1, c.pen);
    t.layer = c.layer;
    t.m_trailStatus = c.status;
    t.preNum = c.preNum;
    t.trailNum = c.trailNum;
    process(image.get(), t, b, true, c.layerName);
    // Compared with the paper's own 100, so that lighter ink counts as well as darker.
    EXPECT_EQ(c.drawn, cv::countNonZero(cimage2Mat(image.get()) != 100) > 0);
  }
}

TEST(DrawLineProcess, ShiftedStrokeIsDrawnAtScaleOneAndKeepsItsOutline) {
  Image doubled = whiteImage(2 * W, 2 * H);
  Batch b;
  TrailContainer t = line(100);
  process(doubled.get(), t, b, true, "MAINLAYER", cv::Point(30, 40));
  // A stroke drawn with an offset gets no outline stored in it, unlike one drawn in place.
  EXPECT_TRUE(t.m_contoursSrc.empty());
  // Scale 1 into the double-size image: the stroke keeps its page-size
  // mapping (x 100..300 at row 200 of the double image), moved by the offset.
  EXPECT_GT(inkedPixels(doubled.get(), cv::Rect(130, 230, 201, 21)), 100);
  // The stroke runs from x 50 to 150 at row 100, which maps to x 100 to 300 at row 200 and, moved
  // by (30, 40), to x 130 to 330 at row 240. All ink must lie within x 110 to 350 and y 225 to
  // 255; an offset doubled along with the page would put it at row 280.
  EXPECT_EQ(inkedPixels(doubled.get(), cv::Rect(0, 0, 2 * W, 2 * H)),
            inkedPixels(doubled.get(), cv::Rect(110, 225, 241, 31)));
}

// A picture link with a w x h thumbnail of gray 60 (its left half) on white.
TrailContainer pictureLink(cv::Rect rect, int w, int h, int codedLength = -1) {
  TrailContainer t = testsupport::shadowStroke(24000001, rect, cv::Rect(rect.x, rect.y, w, h));
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) pixels[static_cast<size_t>(y) * w + x] = 60;
  // A codedLength of 0 or more encodes just that many leading pixels, giving a buffer that
  // disagrees with the w x h rectangle. It must not exceed w * h, the size of the pixel buffer.
  const int n = codedLength < 0 ? w * h : codedLength;
  unsigned char* coded = nullptr;
  int codedLen = 0;
  EXPECT_TRUE(compress_data_by_rle(pixels.data(), n, coded, codedLen));
  // Copied by length because coded bytes may include zeros. The buffer was allocated by the
  // compressor and is released here once the string has its own copy.
  t.m_linkImageString.assign(reinterpret_cast<char*>(coded), static_cast<size_t>(codedLen));
  free_pointer(coded);
  return t;
}

TEST(DrawLineProcess, PictureLinkThumbnailIsScaledIntoItsRectangle) {
  testsupport::FileLogCapture log;
  Image image = whiteImage();
  Batch b;
  TrailContainer link = pictureLink(cv::Rect(100, 100, 40, 20), 20, 10);
  // The offset moves the rectangle to x 105 to 144 and y 105 to 124. The 20 x 10 thumbnail doubles
  // in both directions, so its gray half covers x 105 to 124: (124, 124) is its last gray pixel
  // and (126, 110) is already in the white half.
  process(image.get(), link, b, true, "MAINLAYER", cv::Point(5, 5));
  EXPECT_EQ(60, image->p[110 * W + 106]);
  EXPECT_EQ(60, image->p[124 * W + 124]);
  EXPECT_EQ(255, image->p[110 * W + 126]);
  // Ink left of column 125 is all ink minus the ink from 125 on. It must be exactly the gray half,
  // 10 x 10 pixels scaled to 20 x 20.
  EXPECT_EQ(20 * 20, inkedPixels(image.get(), cv::Rect(0, 0, W, H)) - inkedPixels(image.get(), cv::Rect(125, 0, W, H)));

  // Wholly outside the image: nothing placed, nothing logged.
  Image other = whiteImage();
  TrailContainer outside = pictureLink(cv::Rect(1000, 100, 40, 20), 20, 10);
  process(other.get(), outside, b, true);
  EXPECT_EQ(0, inkedPixels(other.get(), cv::Rect(0, 0, W, H)));
  EXPECT_EQ(0, log.count("picture link"));

  // A buffer of another length than its rectangle is not a picture.
  TrailContainer wrong = pictureLink(cv::Rect(10, 10, 40, 20), 20, 10, 150);
  process(other.get(), wrong, b, true);
  TrailContainer garbage = pictureLink(cv::Rect(10, 10, 40, 20), 20, 10);
  // With no coded data at all the failure comes earlier, when the decoded length is read, hence
  // the different log line below.
  garbage.m_linkImageString.clear();
  process(other.get(), garbage, b, true);
  EXPECT_EQ(0, inkedPixels(other.get(), cv::Rect(0, 0, W, H)));
  EXPECT_EQ(1, log.count("does not fit its rectangle"));
  EXPECT_EQ(1, log.count("get_uncompress_data_len error"));
}

// A stored rectangle larger than the page coordinates reach would scale the
// thumbnail into a picture of that size (300000 x 300000 is 90 GB): the link
// is left undrawn before anything of its size is made.
TEST(DrawLineProcess, PictureLinkLargerThanThePageCoordinatesIsNotDrawn) {
  // Both sides too long, then only the width, then only the height: one side out of range is
  // enough. The thumbnail itself is valid each time, so the rectangle is the sole reason for
  // leaving the link undrawn.
  for (const cv::Rect rect : {cv::Rect(0, 0, 300000, 300000), cv::Rect(10, 10, 40000, 20), cv::Rect(10, 10, 20, 40000)}) {
    SCOPED_TRACE(testing::Message() << rect);
    testsupport::FileLogCapture log;
    Image image = whiteImage();
    Batch b;
    TrailContainer link = pictureLink(rect, 20, 10);
    process(image.get(), link, b, true);
    EXPECT_EQ(0, inkedPixels(image.get(), cv::Rect(0, 0, W, H)));
    EXPECT_EQ(1, log.count("picture link rectangle out of range"));
  }
}

TEST(RedrawTrails, BackgroundLayerIsLeftUntouched) {
  testsupport::FileLogCapture log;
  Image image = whiteImage();
  // A marker pixel: its survival shows that the layer was not even whitened. The stroke belongs to
  // layer 4, which draw_line_process does paint on BGLAYER, so it is the page redraw that returns
  // early, before its time is logged.
  image->p[5] = 7;
  std::vector<TrailContainer> trails = {line(100)};
  trails[0].layer = 4;
  redrawTrails(image.get(), trails, "BGLAYER", nullptr, cv::Point(0, 0), false, true);
  EXPECT_EQ(7, image->p[5]);
  EXPECT_EQ(1, inkedPixels(image.get(), cv::Rect(0, 0, W, H)));
  EXPECT_EQ(0, log.count("redrawTrails cost time:"));
}

TEST(RedrawTrails, EmptyListWhitensTheImageAndLogsItsTime) {
  testsupport::FileLogCapture log;
  Image image = whiteImage();
  image->p[5] = 7;
  std::vector<TrailContainer> none;
  redrawTrails(image.get(), none, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  EXPECT_EQ(0, inkedPixels(image.get(), cv::Rect(0, 0, W, H)));
  EXPECT_EQ(1, log.count("redrawTrails cost time:"));
}

// A picture stroke: a gray-157 block over rect.
TrailContainer picture(cv::Rect rect) {
  TrailContainer t = testsupport::shadowStroke(2000000, rect, rect);
  SHADOW_INFO info = testsupport::shadowInfoOf(t);
  // The pixels travel as a PNG string inside the stroke's serialized link information, so the
  // information is unpacked, given the block and packed again.
  info.show_text = mat_to_pngstring(cv::Mat(rect.height, rect.width, CV_8UC1, cv::Scalar(157)));
  t.m_linkInfo = serialize_shadowinfo(info);
  return t;
}

TEST(RedrawTrails, PicturesLieUnderInkWhateverTheListOrder) {
  Image image = whiteImage();
  std::vector<TrailContainer> trails;
  trails.push_back(line(100, 50, 150, 0, 3, 1));  // before the picture in the list, drawn over it
  trails.push_back(picture(cv::Rect(80, 80, 40, 90)));
  trails.push_back(line(140, 50, 150, 0, 1, 1));  // a plain stroke after it, also over it
  // Pen 13 is drawn first of all (the stroke renderer itself paints nothing
  // for it); it must not disturb the rest.
  trails.push_back(line(200, 50, 150, 0, 3, 13));
  redrawTrails(image.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  const unsigned char* p = image->p;
  // The picture covers x 80 to 119 and y 80 to 169. Both pen strokes cross it at x 100 and must be
  // dark there, while (100, 160) and (85, 85) are picture without ink and keep its gray.
  EXPECT_LT(p[100 * W + 100], 100);
  EXPECT_LT(p[140 * W + 100], 100);
  EXPECT_EQ(157, p[160 * W + 100]);
  EXPECT_EQ(157, p[85 * W + 85]);
  EXPECT_GT(inkAround(image.get(), 100), 100);
}

TEST(RedrawTrails, LastStrokeAPictureStillResolvesThePenStrokes) {
  Image image = whiteImage();
  // The last list entry is no pen stroke, so the two waiting strokes must be resolved without a
  // further pen stroke to trigger it.
  std::vector<TrailContainer> trails = {line(60), line(120), picture(cv::Rect(300, 200, 20, 20))};
  redrawTrails(image.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  EXPECT_GT(inkAround(image.get(), 60), 100);
  EXPECT_GT(inkAround(image.get(), 120), 100);
  EXPECT_EQ(157, image->p[210 * W + 310]);
  // The next redraw starts from a clean render image: nothing left behind.
  std::vector<TrailContainer> none;
  redrawTrails(image.get(), none, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  EXPECT_EQ(0, inkedPixels(image.get(), cv::Rect(0, 0, W, H)));
  // The empty redraw has no strokes to resolve, so ink left in the render image could stay hidden
  // there. A redraw with a batch of its own would bring it into the layer.
  std::vector<TrailContainer> one = {line(250)};
  redrawTrails(image.get(), one, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  EXPECT_EQ(0, inkAround(image.get(), 60) + inkAround(image.get(), 120));
  EXPECT_GT(inkAround(image.get(), 250), 100);
}

TEST(RedrawTrails, SameStrokesGiveTheSameLayerAsSingleDrawing) {
  Image redrawn = whiteImage(), single = whiteImage();
  std::vector<TrailContainer> trails = {line(60), line(120, 40, 300, 80), line(180, 60, 200, 0, 1)};
  // Copied before the redraw, because drawing stores outlines in the strokes; the single drawing
  // has to start from the samples too.
  std::vector<TrailContainer> copies = trails;
  redrawTrails(redrawn.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  for (TrailContainer& t : copies) draw_line_hw(single.get(), t, 0, nullptr, cv::Point(0, 0), false);
  EXPECT_EQ(0, cv::countNonZero(cimage2Mat(redrawn.get()) != cimage2Mat(single.get())));
}

// A layer image of twice the page is drawn at draw times 2: every drawing
// generation puts a stroke's ink at twice its page place, with twice its width.
TEST(RedrawTrails, TwiceThePageDrawsStrokesAtTwiceTheirPlace) {
  struct Case {
    int version, pen;
  };
  // Versions 1, 3 and 4 with several pens each, since the generations scale a stroke by different
  // code.
  const Case cases[] = {{1, 1}, {3, 1}, {3, 5}, {3, 11}, {3, 12}, {4, 1}, {4, 12}};
  const int pw = 1404, ph = 1872;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " pen " << c.pen);
    const TrailContainer t =
        penStroke({{100, 200}, {300, 200}, {500, 400}, {600, 420}}, pw, ph, c.pen, 0, c.version);
    Image page = whiteImage(pw, ph), twice = whiteImage(2 * pw, 2 * ph);
    // The comparison means something only if the larger image really is drawn at scale 2.
    ASSERT_EQ(get_draw_times(twice.get()), 2);
    std::vector<TrailContainer> onPage = {t}, onTwice = {t};
    redrawTrails(page.get(), onPage, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
    redrawTrails(twice.get(), onTwice, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
    const cv::Rect ink = cv::boundingRect(cimage2Mat(page.get()) < 255);
    const cv::Rect inkTwice = cv::boundingRect(cimage2Mat(twice.get()) < 255);
    ASSERT_GT(ink.area(), 0);
    // Two pixels here are one page pixel. Comparing all four sides checks the width as well as the
    // place: ink reaching 4 above row 200 has its top at 196 and must reach 392; with the width
    // left as it was it would stop at 396.
    EXPECT_LE(std::abs(inkTwice.x - 2 * ink.x), 2) << inkTwice << " vs " << ink;
    EXPECT_LE(std::abs(inkTwice.y - 2 * ink.y), 2) << inkTwice << " vs " << ink;
    EXPECT_LE(std::abs(inkTwice.br().x - 2 * ink.br().x), 2) << inkTwice << " vs " << ink;
    EXPECT_LE(std::abs(inkTwice.br().y - 2 * ink.br().y), 2) << inkTwice << " vs " << ink;
  }
}

TEST(RedrawTrails, HalftoneInkIsResolvedAndLeavesNothingBehind) {
  Image image = whiteImage();
  std::vector<TrailContainer> trails = {line(60, 50, 150, -101), line(120, 50, 150, -101)};
  redrawTrails(image.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  // The limit is half that of solid ink, as a halftone leaves part of the stroke's pixels white.
  EXPECT_GT(inkAround(image.get(), 60), 50);
  EXPECT_GT(inkAround(image.get(), 120), 50);
  // The next redraw of another stroke shows only that stroke.
  std::vector<TrailContainer> other = {line(250)};
  redrawTrails(image.get(), other, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  EXPECT_EQ(0, inkAround(image.get(), 60) + inkAround(image.get(), 120));
  EXPECT_GT(inkAround(image.get(), 250), 100);
}

TEST(RedrawTrails, BadStrokesAreLoggedAndTheRestOfThePageDrawn) {
  testsupport::FileLogCapture log;
  Image image = whiteImage();
  // Good strokes open and close the list: the one at row 250 shows that no bad entry ended the
  // redraw, the one at row 60 that ink drawn earlier is kept. What becomes of the stroke at row
  // 120 is not asserted.
  std::vector<TrailContainer> trails;
  trails.push_back(line(60));
  trails.push_back(testsupport::brokenPicture(cv::Rect(200, 200, 20, 20)));
  trails.push_back(testsupport::inconsistentTitle());
  TrailContainer badLink = pictureLink(cv::Rect(10, 10, 40, 20), 20, 10);
  // Half of the coded bytes, so the data breaks off in the middle.
  badLink.m_linkImageString.resize(badLink.m_linkImageString.size() / 2);
  trails.push_back(badLink);
  TrailContainer unequal = line(120);
  // One pressure fewer than there are points.
  unequal.pressures.pop_back();
  trails.push_back(unequal);
  TrailContainer far = line(150, 50000, 60000);
  trails.push_back(far);
  trails.push_back(line(250));
  redrawTrails(image.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  EXPECT_GT(inkAround(image.get(), 60), 100);
  EXPECT_GT(inkAround(image.get(), 250), 100);
  EXPECT_EQ(0, inkedPixels(image.get(), cv::Rect(200, 200, 20, 20)));
  EXPECT_EQ(1, log.count("copy_mat failed"));
  EXPECT_EQ(1, log.count("redrawTrails cost time:"));
}

TEST(RedrawTrails, BadImagesAreRefusedWithALogLine) {
  testsupport::FileLogCapture log;
  std::vector<TrailContainer> trails = {line(60)};
  // A layer without pixels and a null layer are refused alike, each with one log line and without
  // touching the strokes' drawing.
  Image empty(kelvoCreateImage(0, 0, 1, 255), kelvoDestroyImage);
  redrawTrails(empty.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  redrawTrails(nullptr, trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  EXPECT_EQ(2, log.count("redrawTrails: no layer image"));
}

TEST(DrawLineHw, PenStrokesGoThroughTheRenderer) {
  Image image = whiteImage();
  TrailContainer t = line(100);
  draw_line_hw(image.get(), t, 0, nullptr, cv::Point(0, 0), false);
  EXPECT_GT(inkAround(image.get(), 100), 100);
  EXPECT_FALSE(t.m_contoursSrc.empty());
  // After the shared context is replaced, drawing goes on with the new one.
  {
    // The block frees the mutex before drawing resumes. fresh is declared after the lock and so
    // destroyed before it: the old context, which the swap moves into fresh, is released while the
    // lock is still held.
    std::lock_guard<std::mutex> lock(REDRAW_MUTEX);
    DRAW_PARA fresh;
    swap(fresh, G_DRAW_PARA);
  }
  TrailContainer u = line(200);
  draw_line_hw(image.get(), u, 0, nullptr, cv::Point(0, 0), false);
  EXPECT_GT(inkAround(image.get(), 200), 100);
}

TEST(DrawLineHw, TextBoxGetsItsOutlineOnly) {
  Image image = whiteImage();
  TrailContainer box = testsupport::shadowStroke(5000000, cv::Rect(100, 100, 80, 40), cv::Rect(100, 100, 80, 40));
  // The closed outline of the box, starting and ending at its lower right corner. The far edges
  // are inclusive: 100 + 80 - 1 = 179 and 100 + 40 - 1 = 139.
  box.m_points = {{179, 139}, {179, 100}, {100, 100}, {100, 139}, {179, 139}};
  box.pressures.assign(5, 0);
  box.flagDraw.assign(5, true);
  box.maxX = W;
  box.maxY = H;
  box.m_emrPointAxis = 0;
  draw_line_hw(image.get(), box, 0, nullptr, cv::Point(0, 0), false);
  // A text box leaves the layer white; the call only gives the stroke its outline and must hand it
  // back with its own type.
  EXPECT_EQ(0, inkedPixels(image.get(), cv::Rect(0, 0, W, H)));
  EXPECT_EQ(5000000, box.m_trailType);
  EXPECT_FALSE(box.m_contoursSrc.empty());
}

TEST(TrailContours, GeometryStrokeOutsideTheImageIsShiftedBack) {
  const int w = 1404, h = 1872;
  // The samples run from x -20 to 79, so part of the stroke lies left of the image, and the box
  // set in rrd below starts at the same -20.
  TrailContainer t = penStroke({{-20, 30}, {40, 35}, {79, 59}}, w, h, 1, 0, 3, 100);
  t.rrd.predictName = "straightLine";
  t.rrd.upLeftPointX = -20;
  t.rrd.upLeftPointY = 10;
  t.rrd.downRightPointX = 79;
  t.rrd.downRightPointY = 59;
  Image image = whiteImage(w, h);
  generate_trail_contours(image.get(), t, false, nullptr, 3, cv::Point(0, 0));
  ASSERT_FALSE(t.m_contoursSrc.empty());
  float minX = 1e9f, maxX = -1e9f;
  for (const auto& c : t.m_contoursSrc)
    for (const cv::Point2f& p : c) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
    }
  // Own coordinates: the outline starts left of the image as the stroke does.
  EXPECT_LT(minX, 0.0f);
  EXPECT_GT(maxX, 70.0f);
  // The box in rrd must be back in the stroke's own coordinates together with the outline.
  EXPECT_LT(t.rrd.upLeftPointX, 0);
  EXPECT_GT(t.rrd.downRightPointX, 70);
}

TEST(TrailContours, SharedContextIsNotRebuiltPerCall) {
  TrailContainer a = line(100), b = line(150);
  Image image = whiteImage();
  generate_trail_contours(image.get(), a, false, nullptr, 3, cv::Point(0, 0));
  // The address of the working image's pixels stands for its identity: the same address after the
  // second call shows that the buffer was reused. The null check matters because two empty images
  // would compare equal as well.
  const uchar* work = G_DRAW_PARA.image2drawUsingCon.data;
  ASSERT_NE(nullptr, work);
  generate_trail_contours(image.get(), b, false, nullptr, 3, cv::Point(0, 0));
  EXPECT_EQ(work, G_DRAW_PARA.image2drawUsingCon.data);
  EXPECT_FALSE(b.m_contoursSrc.empty());
  EXPECT_FLOAT_EQ(0.2f, G_DRAW_PARA.sparseConDistance);
}

TEST(TrailContours, ShadowKindsAreOutlinedAsLinksAndKeepTheirKind) {
  for (int type : {2000000, 5000000, 5000002, 25000000, 25000002, 25000003, 1201000, 22000000}) {
    SCOPED_TRACE(type);
    TrailContainer t = testsupport::shadowStroke(type, cv::Rect(100, 100, 80, 40), cv::Rect(100, 100, 80, 40));
    t.m_points = {{179, 139}, {179, 100}, {100, 100}, {100, 139}, {179, 139}};
    t.pressures.assign(5, 0);
    t.flagDraw.assign(5, true);
    t.maxX = W;
    t.maxY = H;
    t.m_emrPointAxis = 0;
    Image image = whiteImage();
    generate_trail_contours(image.get(), t, false, nullptr, 3, cv::Point(0, 0));
    // The kind must survive the call, since later drawing and skip decisions read it from the
    // stroke. Only the type is checked here, not the outline.
    EXPECT_EQ(type, t.m_trailType);
  }
}

}  // namespace
