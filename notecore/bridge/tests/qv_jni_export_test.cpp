// The export natives from the JVM: PNG pictures read back with libpng and
// compared with the engine's drawing of the page, EPS files rendered by
// Ghostscript, InkML documents checked by xmllint; and every native with
// hostile input (null strings and arrays, arrays with null elements, empty,
// missing, folder and random-byte paths, pages 0, negative and past the end,
// a freed context), which answers its failure result and writes nothing.
#include <gtest/gtest.h>
#include <png.h>

#include <opencv2/imgproc.hpp>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "support/engine_test.h"
#include "support/hostile_natives.h"
#include "support/imaging_fixture.h"
#include "support/native_support.h"
#include "support/pen_stroke.h"
#include "support/test_support.h"
#include "support/vector_render.h"

namespace {

// Page size in pixels. The stroke outlines, the template, the reference drawings and the rendered
// EPS files share it, so their pixels can be compared one to one.
constexpr int kW = 1404, kH = 1872;
constexpr const char* kPng = "(Ljava/lang/String;IILjava/lang/String;I)Z";
constexpr const char* kMarkEps = "(Ljava/lang/String;IIIZLjava/lang/String;DZI)Z";
constexpr const char* kMarkEpsFiles = "(Ljava/lang/String;[I[Ljava/lang/String;IIZDZI)[Z";
constexpr const char* kMarkEpsByTrails = "(Ljava/lang/String;IIIZLjava/lang/String;D)Z";
constexpr const char* kNoteEps = "(Ljava/lang/String;IIIZLjava/lang/String;Z)Z";
constexpr const char* kNoteEpsFiles = "(Ljava/lang/String;[I[Ljava/lang/String;IIZZ)[Z";
constexpr const char* kNoteEpsByTrails = "(Ljava/lang/String;IIIZLjava/lang/String;)Z";
constexpr const char* kInkml = "(Ljava/lang/String;Ljava/lang/String;)Z";

// Follows links and is true for folders as well as files; a failed stat of whatever cause counts
// as absent.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The PNG as RGBA through libpng's simplified reader; empty when it fails.
cv::Mat readPng(const std::string& path) {
  // libpng requires the structure to be zeroed and its version set before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return cv::Mat();
  // Set after the header is read, because that call fills in the file's own format. Asking for
  // RGBA here makes libpng convert gray or palette pictures too, so callers can rely on four
  // channels.
  image.format = PNG_FORMAT_RGBA;
  cv::Mat rgba(static_cast<int>(image.height), static_cast<int>(image.width), CV_8UC4);
  // The positive row step means top row first. On success this call releases libpng's state
  // itself, so only the failure branch frees it.
  if (!png_image_finish_read(&image, nullptr, rgba.data, static_cast<png_int_32>(rgba.step), nullptr)) {
    png_image_free(&image);
    return cv::Mat();
  }
  return rgba;
}

// Renders an EPS to a gray PNG beside it and reads that back; an empty matrix means Ghostscript or
// the reading failed. The path is put between single quotes in the command, so it must not contain
// one.
cv::Mat renderEps(const std::string& eps, int width, int height) {
  const std::string png = eps + ".png";
  // At 72 dpi one PostScript point is one pixel, so page coordinates need no scaling. The -g
  // option fixes the raster size, and the closing showpage brings the page out for an EPS that
  // does not do so itself.
  const std::string cmd = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pnggray -r72 -g" + std::to_string(width) + "x" +
                          std::to_string(height) + " -sOutputFile='" + png + "' -f '" + eps + "' -c showpage";
  if (!testsupport::runCommand(cmd)) return cv::Mat();
  return readPng(png);
}

// Ink of one mask without ink of the other within `reach` pixels, both ways.
int strayInk(const cv::Mat& inkA, const cv::Mat& inkB, int reach) {
  // No pixel count can be -1, so a comparison with 0 fails for masks of different size, where the
  // operators below would throw.
  if (inkA.size() != inkB.size()) return -1;
  // The kernel is a square centred on the pixel: a reach of 2 gives 5 x 5, so ink two pixels off
  // in both directions at once still counts as near.
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1));
  cv::Mat nearA, nearB;
  cv::dilate(inkA, nearA, kernel);
  cv::dilate(inkB, nearB, kernel);
  // The masks must hold only 0 and 255, as OpenCV comparisons give them, because ~ inverts bits: a
  // value of 1 would become 254 and still count as set. Testing both directions finds missing ink
  // as well as extra ink.
  return cv::countNonZero(inkA & ~nearB) + cv::countNonZero(inkB & ~nearA);
}

// Copies one plane out of a picture from readPng: 0 is red, 1 green, 3 alpha. For gray pictures
// any of the first three serves.
cv::Mat channel(const cv::Mat& rgba, int k) {
  cv::Mat c;
  cv::extractChannel(rgba, c, k);
  return c;
}

// A pen stroke with its outline, as strokes are stored.
TrailContainer stroke(const std::vector<cv::Point>& page, int colour = 0, int version = 3) {
  TrailContainer t = testsupport::digitiserPenStroke(page, version, 3);
  t.penColor = colour;
  generate_trail_contours_on_page(t, kW, kH);
  return t;
}

// Shared ground for the export tests: SetUp builds the strokes, note() stores them in a file in a
// folder of the test's own, and drawn() gives the engine's picture of the same strokes to compare
// an export with. The other helpers turn C++ values into JNI arguments and results back.
class ExportNativesTest : public jvmtest::EngineTest {
 protected:
  void SetUp() override {
    jvmtest::EngineTest::SetUp();
    // A global of the engine, set for each test before any stroke is made.
    MACHINETYPE = 3;
    // Colours 0, 157 and 201 all lie below the threshold of 250 used for ink masks, so even the
    // lightest stroke counts as ink.
    gray_ = {stroke({{200, 200}, {600, 260}, {900, 240}}), stroke({{200, 700}, {500, 900}, {800, 800}}, 157),
             stroke({{300, 1300}, {700, 1250}, {1100, 1400}}, 201)};
    TrailContainer removed = stroke({{1000, 1600}, {1300, 1700}});
    // This status marks the stroke as removed. It lies apart from the others, whose points end at
    // y 1400, so a test can look at its area alone and expect no ink.
    removed.m_trailStatus = -16;
    gray_.push_back(removed);
    // Plain black strokes of version 1, where stroke() otherwise makes version 3.
    black_ = {stroke({{200, 200}, {900, 260}}, 0, 1), stroke({{300, 900}, {800, 1000}}, 0, 1)};
    ASSERT_TRUE(create_directories(dir_.file("out/")));
  }

  imagingtest::FixturePage page(int number, const std::vector<TrailContainer>& trails, const std::string& seq) {
    imagingtest::FixturePage p;
    p.number = number;
    p.layerseq = seq;
    // The layer bitmap is drawn from the very strokes stored with the page, so exports made from
    // the bitmap and exports made from the strokes can be held against the same reference.
    p.layers = {{"MAINLAYER", drawn(trails)}};
    p.trails = trails;
    return p;
  }
  // Page 1 gray strokes, 2 none, 3 plain black strokes, 4 gray without the
  // background layer, 5 without layers; the template is gray 200.
  std::string note(const std::string& name = "n.note", const std::string& tag = "note") {
    const std::string path = dir_.file(name);
    imagingtest::ImagingNote file(path, 3, tag);
    std::vector<imagingtest::FixturePage> pages = {page(1, gray_, "MAINLAYER,BGLAYER"),
                                                   page(2, {}, "MAINLAYER,BGLAYER"),
                                                   page(3, black_, "MAINLAYER,BGLAYER"),
                                                   page(4, gray_, "MAINLAYER"), page(5, gray_, "nolayer")};
    for (auto& p : pages) {
      // Only a note gets a template. In a mark the layer order loses BGLAYER, while "nolayer" is
      // kept so that page 5 still names no stored layer.
      if (tag == "note") {
        p.style = "style_g";
        p.systemTemplate = cv::Mat(kH, kW, CV_8UC1, cv::Scalar(200));
      } else {
        p.layerseq = p.layerseq == "nolayer" ? p.layerseq : "MAINLAYER";
      }
      file.addPage(p);
    }
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(file.finish());
    return path;
  }
  // The strokes are taken by value, so the engine draws from a copy and the fixture's lists stay
  // as they were.
  cv::Mat drawn(std::vector<TrailContainer> trails, int times = 1) {
    std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> image(kelvoCreateImage(kW * times, kH * times, 1, 255),
                                                     kelvoDestroyImage);
    redrawTrails(image.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
    // The image is destroyed on return, so the result needs pixels of its own.
    return cimage2Mat(image.get()).clone();
  }
  jstring js(const std::string& s) { return jvmtest::jstr(env_, s.c_str()); }
  // Makes a new note object for the instance native; the caller ends its use with freeCommon.
  jobject receiver() {
    return jvmtest::callStaticObject(env_, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;");
  }
  // The noBg argument matters for a page without background layer: 0 leaves undrawn pixels
  // transparent, 1 makes them white.
  bool png(jobject note, const std::string& path, int page, int times, const std::string& out, int noBg) {
    return jvmtest::callBoolean(env_, note, "exportNotePNG", kPng, js(path), page, times, js(out), noBg);
  }
  jintArray ints(const std::vector<int>& v) {
    jintArray a = env_->NewIntArray(static_cast<jsize>(v.size()));
    env_->SetIntArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
    return a;
  }
  // Slots start as null, and the one at nullAt is left so. With one path and nullAt 0 the array
  // has length 1 and a null element; the default -1 matches no index.
  jobjectArray strings(const std::vector<std::string>& v, int nullAt = -1) {
    jobjectArray a = env_->NewObjectArray(static_cast<jsize>(v.size()), env_->FindClass("java/lang/String"), nullptr);
    for (size_t i = 0; i < v.size(); ++i) {
      if (static_cast<int>(i) != nullAt) env_->SetObjectArrayElement(a, static_cast<jsize>(i), js(v[i]));
    }
    return a;
  }
  // A null array gives an empty vector, so a caller that must tell null from an empty array has to
  // test the reference itself.
  std::vector<bool> booleans(jobject array) {
    std::vector<bool> out;
    if (array == nullptr) return out;
    const jsize n = env_->GetArrayLength(static_cast<jbooleanArray>(array));
    // A vector of jboolean, since std::vector<bool> has no plain array for JNI to write into.
    std::vector<jboolean> values(static_cast<size_t>(n));
    if (n > 0) env_->GetBooleanArrayRegion(static_cast<jbooleanArray>(array), 0, n, values.data());
    for (jboolean b : values) out.push_back(b != 0);
    return out;
  }

  testsupport::TempDir dir_;
  std::vector<TrailContainer> gray_, black_;
};

}  // namespace

TEST_F(ExportNativesTest, NotePngComposesStrokesOverTheTemplate) {
  // Holds the local references that the helpers below create for strings, arrays and objects.
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = note();
  jobject n = receiver();
  const std::string out = dir_.file("out/sub/p1.png");  // the folder is made
  ASSERT_TRUE(png(n, path, 1, 1, out, 1));
  const cv::Mat picture = readPng(out);
  ASSERT_EQ(picture.size(), cv::Size(kW, kH));
  // The engine's drawing of the strokes over the template, pixel for pixel.
  const cv::Mat layer = drawn(gray_);
  // Comparison masks are 255 where true, so this is 255 on strokes and 0 on the white paper.
  const cv::Mat ink = layer < 250;
  cv::Mat expected = imagingtest::composeByHand({layer}, gray_to_bgra_style(cv::Mat(kH, kW, CV_8UC1, cv::Scalar(200))));
  // The composition is in BGRA order and readPng gives RGBA.
  cv::cvtColor(expected, expected, cv::COLOR_BGRA2RGBA);
  cv::Mat diff;
  cv::absdiff(picture, expected, diff);
  double worst = 0;
  // minMaxLoc takes a single channel, so the four are laid side by side; one limit of 2 levels
  // then covers colour and alpha alike.
  cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
  EXPECT_LE(worst, 2);
  // No stroke comes near this pixel, so it shows the bare template.
  const cv::Vec4b background = expected.at<cv::Vec4b>(50, 50);
  EXPECT_EQ(picture.at<cv::Vec4b>(50, 50), background);
  // Marks pixels whose green value is more than 3 levels from the template's. Both pictures go
  // through the same test, so a stroke of nearly the template's shade drops out of both and does
  // not upset the comparison.
  auto marked = [&](const cv::Mat& rgba) {
    cv::Mat d;
    cv::absdiff(channel(rgba, 1), cv::Scalar(background[1]), d);
    return d > 3;
  };
  // The removed stroke runs from (1000,1600) to (1300,1700); the rectangle adds 20 pixels on each
  // side, x 980 to 1320 and y 1580 to 1720.
  EXPECT_EQ(cv::countNonZero(marked(picture)(cv::Rect(980, 1580, 340, 140))), 0);  // removed stroke

  // Twice the size: the strokes drawn at twice the size.
  const std::string big = dir_.file("out/p1x2.png");
  ASSERT_TRUE(png(n, path, 1, 2, big, 1));
  const cv::Mat twice = readPng(big);
  ASSERT_EQ(twice.size(), cv::Size(2 * kW, 2 * kH));
  cv::Mat half;
  // Nearest-neighbour sampling keeps the mask at 0 and 255, as strayInk needs; smoothing would
  // make values between them.
  cv::resize(marked(twice), half, cv::Size(kW, kH), 0, 0, cv::INTER_NEAREST);
  EXPECT_EQ(strayInk(half, marked(picture), 3), 0);

  // Without the background layer: transparent (type 0) or white (type 1) where nothing is drawn.
  for (int type : {0, 1}) {
    const std::string p4 = dir_.file("out/p4_" + std::to_string(type) + ".png");
    ASSERT_TRUE(png(n, path, 4, 1, p4, type));
    const cv::Mat bare = readPng(p4);
    ASSERT_EQ(bare.size(), cv::Size(kW, kH));
    EXPECT_EQ(bare.at<cv::Vec4b>(50, 50)[3], type == 0 ? 0 : 255);
    // For type 0 the alpha test leaves out transparent pixels whatever their colour; for type 1
    // alpha is 255 everywhere and the green test alone separates ink from paper.
    EXPECT_EQ(strayInk(channel(bare, 3) > 0 & channel(bare, 1) < 250, ink, 1), 0);
    // Without layers: a blank picture.
    const std::string p5 = dir_.file("out/p5_" + std::to_string(type) + ".png");
    ASSERT_TRUE(png(n, path, 5, 1, p5, type));
    const cv::Mat blank = readPng(p5);
    ASSERT_EQ(blank.size(), cv::Size(kW, kH));
    // Counts pixels that differ from the wanted alpha, so 0 means that the whole picture has it.
    // The next check asks for a red value of 255 even where the picture is transparent.
    EXPECT_EQ(cv::countNonZero(channel(blank, 3) != (type == 0 ? 0 : 255)), 0);
    EXPECT_EQ(cv::countNonZero(channel(blank, 0) != 255), 0);
  }
  jvmtest::callVoid(env_, n, "freeCommon", "()V");
}

TEST_F(ExportNativesTest, EpsNativesExportEveryPageWithStrokes) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = note();
  const std::string p1 = dir_.file("out/p1.eps"), p3 = dir_.file("out/p3.eps");
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "exportNoteEpsFile", kNoteEps, js(path), 1, 0, 2, JNI_TRUE, js(p1),
                                         JNI_FALSE));
  const cv::Mat grayShown = renderEps(p1, kW, kH);
  ASSERT_FALSE(grayShown.empty());
  EXPECT_EQ(strayInk(channel(grayShown, 0) < 250, drawn(gray_) < 250, 2), 0);
  // All-black strokes with an ".eps" path: exported by bitmap.
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "exportNoteEpsFile", kNoteEps, js(path), 3, 0, 2, JNI_TRUE, js(p3),
                                         JNI_FALSE));
  const cv::Mat shown = renderEps(p3, kW, kH);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(strayInk(channel(shown, 0) < 250, drawn(black_) < 250, 2), 0);
  // A page without strokes exports nothing.
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "exportNoteEpsFile", kNoteEps, js(path), 2, 0, 2, JNI_TRUE,
                                          js(dir_.file("out/p2.eps")), JNI_FALSE));
  EXPECT_FALSE(exists(dir_.file("out/p2.eps")));
  // By strokes into a content stream.
  const std::string stream = dir_.file("out/p3.pdfStream");
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "exportNoteEpsFileByTrails", kNoteEpsByTrails, js(path), 3, 0, 2,
                                         JNI_TRUE, js(stream)));
  EXPECT_FALSE(testsupport::renderVectorFile(stream, kW, kH, dir_.path()).empty());
  // Batches: a result per page, null for a parameter error.
  jobject results = jvmtest::callStaticObject(env_, "exportNoteEpsFiles", kNoteEpsFiles, js(path), ints({1, 2, 3}),
                                              strings({p1 + ".a.eps", p1 + ".b.eps", p1 + ".c.eps"}), 0, 1,
                                              JNI_TRUE, JNI_FALSE);
  // Page 2 has no strokes and answers false, yet page 3 after it is still exported: one failed
  // page does not end the batch.
  EXPECT_EQ(booleans(results), (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(renderEps(p1 + ".c.eps", kW, kH).empty());
  // Three pages but only two output paths is a parameter error, so there is no array at all.
  EXPECT_EQ(jvmtest::callStaticObject(env_, "exportNoteEpsFiles", kNoteEpsFiles, js(path), ints({1, 2, 3}),
                                      strings({p1, p3}), 0, 1, JNI_TRUE, JNI_FALSE),
            nullptr);
}

TEST_F(ExportNativesTest, MarkEpsNativesTurnAndScale) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = note("m.mark", "mark");
  const std::string turned = dir_.file("out/m90.eps");
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "exportMarkEpsFile", kMarkEps, js(path), 1, 0, 2, JNI_TRUE,
                                         js(turned), 1.0, JNI_TRUE, 90));
  cv::Mat expected;
  // The ink mask is made first and turned afterwards; a quarter turn only moves pixels, so the
  // mask stays exact.
  cv::rotate(drawn(gray_) < 250, expected, cv::ROTATE_90_CLOCKWISE);
  // Width and height are swapped, because the turned page is 1872 wide and 1404 high.
  const cv::Mat shown = renderEps(turned, kH, kW);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(strayInk(channel(shown, 0) < 250, expected, 2), 0);
  // Factor 2: traced from an image of twice the page size, written at page size.
  const std::string fine = dir_.file("out/fine.eps");
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "exportMarkEpsFile", kMarkEps, js(path), 1, 0, 2, JNI_TRUE, js(fine),
                                         2.0, JNI_TRUE, 0));
  const cv::Mat fineShown = renderEps(fine, kW, kH);
  ASSERT_FALSE(fineShown.empty());
  // Looser than the checks at factor 1, which allow 2 pixels of reach and no stray ink: here the
  // reach is 3 and up to 50 pixels may stray.
  EXPECT_LE(strayInk(channel(fineShown, 0) < 250, drawn(gray_) < 250, 3), 50);
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "exportMarkEpsFile", kMarkEps, js(path), 2, 0, 2, JNI_TRUE,
                                          js(dir_.file("out/m2.eps")), 1.0, JNI_TRUE, 0));
  // Batch with factor 0 (scale 1) and an empty page.
  jobject results = jvmtest::callStaticObject(env_, "exportMarkEpsFiles", kMarkEpsFiles, js(path), ints({1, 2}),
                                              strings({dir_.file("out/b1.eps"), dir_.file("out/b2.eps")}), 0, 0,
                                              JNI_TRUE, 0.0, JNI_TRUE, 0);
  EXPECT_EQ(booleans(results), (std::vector<bool>{true, false}));
  const std::string stream = dir_.file("out/m.pdfStream");
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "exportMarkEpsFileByTrails", kMarkEpsByTrails, js(path), 3, 0, 2,
                                         JNI_TRUE, js(stream), 1.0));
  EXPECT_FALSE(testsupport::renderVectorFile(stream, kW, kH, dir_.path()).empty());
}

TEST_F(ExportNativesTest, InkmlNativeWritesADocumentPerPageAndLayer) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = note("book.note");
  const std::string save = dir_.file("ink/");
  // The ink folder does not exist yet, so the export has to make it along with book_inkml, named
  // after the note file without its extension.
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "exportNoteInkxmlByTrails", kInkml, js(path), js(save)));
  // Page 5 is expected although its layer order names no stored layer, because it still has
  // strokes; page 2 has none and gets no document.
  for (int page : {1, 3, 4, 5}) {
    EXPECT_TRUE(testsupport::xmlWellFormed(save + "book_inkml/page_000" + std::to_string(page) + "_layer_0.inkml"))
        << page;
  }
  EXPECT_FALSE(exists(save + "book_inkml/page_0002_layer_0.inkml"));
}

// A link planted at the export's folder name, leading to a folder elsewhere:
// the export fails with an error line and writes nothing there.
TEST_F(ExportNativesTest, InkmlRefusesALinkAtItsFolder) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = note("book.note");
  const std::string save = dir_.file("ink/");
  const std::string outside = dir_.file("outside");
  ASSERT_TRUE(create_directories(save));
  ASSERT_TRUE(create_directories(outside + "/"));
  // The link has to be in place before the export runs, and the save folder must exist first to
  // hold it.
  ASSERT_EQ(symlink(outside.c_str(), (save + "book_inkml").c_str()), 0);
  testsupport::FileLogCapture log;
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "exportNoteInkxmlByTrails", kInkml, js(path), js(save)));
  EXPECT_TRUE(log.contains("inkml_save_path error"));
  EXPECT_FALSE(exists(outside + "/page_0001_layer_0.inkml"));
  // Looking through the whole folder also finds a file written under a name other than the one
  // checked above.
  DIR* folder = opendir(outside.c_str());
  ASSERT_NE(folder, nullptr);
  // Names beginning with a dot are not counted, which leaves out the "." and ".." entries.
  int entries = 0;
  while (const dirent* entry = readdir(folder)) entries += entry->d_name[0] != '.';
  closedir(folder);
  EXPECT_EQ(entries, 0) << "a file was written into the folder the link leads to";
}

// ---- Hostile input ---------------------------------------------------------------------

namespace {

using jvmtest::Bad;
using jvmtest::BadCase;

// A null output path, null page and path arrays, a null path in the array
// and empty arrays.
constexpr Bad kNullOut = jvmtest::tableCase(0);
// The numbers given to tableCase must differ from one another, since fails() and applies() tell
// the cases apart by comparing these values.
constexpr Bad kNullPages = jvmtest::tableCase(1);
constexpr Bad kNullPaths = jvmtest::tableCase(2);
constexpr Bad kNullPathElement = jvmtest::tableCase(3);
constexpr Bad kEmptyArrays = jvmtest::tableCase(4);

// The freed-context case must stay last. It is the one in which exportNotePNG is expected to write
// its file, and a native's cases share one output path, so a case run after it would seem to have
// written that file.
const std::vector<BadCase> kBadCases = {
    {"null path", Bad::kNullPath},        {"null output", kNullOut},
    {"empty path", Bad::kEmptyPath},      {"missing path", Bad::kMissingPath},
    {"folder", Bad::kFolder},             {"random bytes", Bad::kRandomFile},
    {"page 0", Bad::kPage0},              {"page -1", Bad::kPageNegative},
    {"page past the end", Bad::kPagePastEnd}, {"null pages", kNullPages},
    {"null paths", kNullPaths},           {"null path element", kNullPathElement},
    {"empty arrays", kEmptyArrays},       {"freed context", Bad::kFreedContext},
};

// Spoils one argument at a time: fails() starts from a good file and page 1 and replaces only what
// the case names, so a failure can be put down to that input.
class ExportBadInputTest : public ExportNativesTest {
 protected:
  void SetUp() override {
    ExportNativesTest::SetUp();
    note_ = note();
    mark_ = note("m.mark", "mark");
    jvmtest::writeRandomBytes(dir_.file("random.note"), 11);
  }

  // One native with one bad input; whether it answered its failure result.
  bool fails(const char* native, const BadCase& c) {
    // A frame for each call, as the table makes many calls within one test.
    jvmtest::LocalFrame frame(env_, 64);
    const std::string name = native;
    // The natives with "Mark" in their name get the mark file, the others the note.
    const bool mark = name.find("Mark") != std::string::npos;
    const jvmtest::BadPaths paths = {dir_.file(mark ? "missing.mark" : "missing.note"), dir_.path(),
                                     dir_.file("random.note"), ""};
    const std::string path = jvmtest::badPath(c.kind, mark ? mark_ : note_, paths);
    // Page 1 is the good page, and 9 lies beyond the five pages that note() writes.
    const int page = jvmtest::badPage(c.kind, 1, 9);
    // The native's name is part of the path, so a file left by one native is not blamed on
    // another.
    out_ = dir_.file("bad/" + name + (name == "exportNotePNG" ? ".png" : ".eps"));
    jstring jpath = c.kind == Bad::kNullPath ? nullptr : js(path);
    jstring jout = c.kind == kNullOut ? nullptr : js(out_);
    jintArray pages = c.kind == kNullPages ? nullptr : ints(c.kind == kEmptyArrays ? std::vector<int>{}
                                                                                    : std::vector<int>{page});
    jobjectArray outs = c.kind == kNullPaths
                            ? nullptr
                            : strings(c.kind == kEmptyArrays ? std::vector<std::string>{}
                                                             : std::vector<std::string>{out_},
                                      c.kind == kNullPathElement ? 0 : -1);
    if (name == "exportNotePNG") {
      jobject n = receiver();
      // The context is freed once on either route: before the export in the freed-context case,
      // after it in the others.
      if (c.kind == Bad::kFreedContext) jvmtest::callVoid(env_, n, "freeCommon", "()V");
      const bool r = jvmtest::callBoolean(env_, n, native, kPng, jpath, page, 1, jout, 1);
      if (c.kind != Bad::kFreedContext) jvmtest::callVoid(env_, n, "freeCommon", "()V");
      // Nothing of the context is used: a freed one changes nothing.
      if (c.kind == Bad::kFreedContext) return r && exists(out_);
      return !r;
    }
    if (name == "exportMarkEpsFile") {
      return !jvmtest::callStaticBoolean(env_, native, kMarkEps, jpath, page, 0, 2, JNI_TRUE, jout, 1.0, JNI_TRUE,
                                         0);
    }
    if (name == "exportMarkEpsFileByTrails") {
      return !jvmtest::callStaticBoolean(env_, native, kMarkEpsByTrails, jpath, page, 0, 2, JNI_TRUE, jout, 1.0);
    }
    if (name == "exportNoteEpsFile") {
      return !jvmtest::callStaticBoolean(env_, native, kNoteEps, jpath, page, 0, 2, JNI_TRUE, jout, JNI_FALSE);
    }
    if (name == "exportNoteEpsFileByTrails") {
      return !jvmtest::callStaticBoolean(env_, native, kNoteEpsByTrails, jpath, page, 0, 2, JNI_TRUE, jout);
    }
    if (name == "exportNoteInkxmlByTrails") {
      // This native takes a folder, so the output path and its Java string are made anew, keeping
      // null for the null-output case.
      out_ = dir_.file("bad/ink/");
      jout = c.kind == kNullOut ? nullptr : js(out_);
      return !jvmtest::callStaticBoolean(env_, native, kInkml, jpath, jout);
    }
    // Only the two batch natives get this far. They receive the bad page or path inside their
    // arrays.
    jobject results = name == "exportNoteEpsFiles"
                          ? jvmtest::callStaticObject(env_, native, kNoteEpsFiles, jpath, pages, outs, 0, 2,
                                                      JNI_TRUE, JNI_FALSE)
                          : jvmtest::callStaticObject(env_, native, kMarkEpsFiles, jpath, pages, outs, 0, 2,
                                                      JNI_TRUE, 1.0, JNI_TRUE, 0);
    // Parameter errors give null; a page that cannot be exported gives false.
    const std::vector<bool> answers = booleans(results);
    // An empty result array also passes, since none_of is true when there is nothing to test.
    return results == nullptr || std::none_of(answers.begin(), answers.end(), [](bool b) { return b; });
  }

  // Which cases a native's arguments can express.
  static bool applies(const std::string& native, Bad kind) {
    // "Files" picks out the two batch natives only; names such as exportNoteEpsFileByTrails have
    // no "s" after "File".
    const bool batch = native.find("Files") != std::string::npos;
    const bool inkml = native == "exportNoteInkxmlByTrails";
    switch (kind) {
      // The InkML native has no page argument, so no page can be wrong.
      case Bad::kPage0: case Bad::kPageNegative: case Bad::kPagePastEnd: return !inkml;
      // The other natives are static and have no context that could be freed.
      case Bad::kFreedContext: return native == "exportNotePNG";
      default: break;
    }
    if (kind == kNullOut) return !batch;
    if (kind == kNullPages || kind == kNullPaths || kind == kNullPathElement || kind == kEmptyArrays) return batch;
    return true;
  }

  // fails() sets out_ on each call, and the test then reads it to see whether anything was written
  // there.
  std::string note_, mark_, out_;
};

}  // namespace

TEST_F(ExportBadInputTest, EveryNativeAnswersItsFailureResult) {
  struct Export {
    const char* name;
  };
  const std::vector<Export> natives = {{"exportNotePNG"},          {"exportMarkEpsFile"},
                                       {"exportMarkEpsFiles"},     {"exportMarkEpsFileByTrails"},
                                       {"exportNoteEpsFile"},      {"exportNoteEpsFiles"},
                                       {"exportNoteEpsFileByTrails"}, {"exportNoteInkxmlByTrails"}};
  // Every case is a failure: the table has no good input.
  jvmtest::runBadInputTable(
      natives, kBadCases, [](const Export& n, Bad kind) { return applies(n.name, kind); },
      [&](const Export& n, const BadCase& c) {
        // Has to come before the file check, because it sets out_ for this native.
        const bool failed = fails(n.name, c);
        // Two cases are left out: the freed context, where a written file is right, and the null
        // output, where out_ was never handed to the native.
        if (c.kind != Bad::kFreedContext && c.kind != kNullOut) {
          // For InkML out_ is a folder and not an exported document, so its existence does not
          // show that one was written.
          EXPECT_FALSE(exists(out_) && std::string(n.name) != "exportNoteInkxmlByTrails")
              << n.name << " wrote with " << c.label;
        }
        // A pending Java exception would also spoil the JNI calls of the cases that follow.
        EXPECT_FALSE(env_->ExceptionCheck());
        return failed;
      });
}

TEST_F(ExportBadInputTest, PictureSizesAreBoundedBeforeAnImageIsMade) {
  jvmtest::LocalFrame frame(env_, 64);
  jobject n = receiver();
  testsupport::FileLogCapture log;
  // Zero and a negative factor give no picture at all. Factor 18 would need 25272 x 33696 pixels,
  // about 3.4 billion bytes in RGBA, and 1 << 20 sides of more than a billion pixels each.
  for (int times : {0, -3, 18, 1 << 20}) {
    EXPECT_FALSE(png(n, note_, 1, times, dir_.file("out/t.png"), 1)) << times;
  }
  // One check after the loop is enough, because all the factors use the same output path.
  EXPECT_FALSE(exists(dir_.file("out/t.png")));
  EXPECT_TRUE(log.contains("png size out of range"));
  // A path OpenCV cannot write is reported.
  EXPECT_FALSE(png(n, note_, 1, 1, dir_.file("out/p.unknownformat"), 1));
  EXPECT_TRUE(log.contains("imwrite"));
  jvmtest::callVoid(env_, n, "freeCommon", "()V");
}
