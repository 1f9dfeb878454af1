#include "sample_note.h"

#include <opencv2/imgproc.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/imaging_fixture.h"

namespace sample {

namespace {

constexpr int kRotation = 1000;
// Title style 1AAABBB: the paper inside the title turns gray 201, its ink 0.
constexpr int kTitleStyle = 1201000;
// Link type number of a solid box with the chain-link icon.
constexpr int kLinkBox = 22000000;
// Link target: the page numbered OBJPAGE.
constexpr int kLinkToPageNumber = 2;
// Room right of the linked words for the 42-pixel link icon, which sits 50
// pixels inside the frame's lower right corner.
constexpr int kIconRoom = 56;

void noSync() {}

cv::Rect boundsOf(const std::vector<TrailContainer>& trails, size_t first, size_t count) {
  cv::Rect r;
  for (size_t i = first; i < first + count && i < trails.size(); ++i) {
    const cv::Rect b = cv::boundingRect(trails[i].m_points);
    r = r.empty() ? b : (r | b);
  }
  return r;
}

std::vector<int> numbersOf(const std::vector<TrailContainer>& trails, size_t first, size_t count) {
  std::vector<int> numbers;
  for (size_t i = first; i < first + count && i < trails.size(); ++i) numbers.push_back(trails[i].m_trailNumInPage);
  return numbers;
}

// The title's and the link's shadow strokes, as the engine builds them when
// the user makes a title or a link of selected words, appended to `trails`.
void addTitleAndLink(std::vector<TrailContainer>& trails, const cv::Rect& title, const std::vector<int>& titled,
                     const cv::Rect& link, const std::vector<int>& linked) {
  qv_trail_operate op;
  SHADOW_INFO titleInfo;
  titleInfo.style = kTitleStyle;
  titleInfo.rect = title;
  titleInfo.rect_ori = title;
  TrailContainer titleStroke;
  op.generate_title_trail(trails, kMachineType, kRotation, 3, titleStroke, 1, titleInfo);
  titleStroke.m_controlNums = titled;

  SHADOW_INFO linkInfo;
  linkInfo.style = kLinkBox;
  linkInfo.link_type = kLinkToPageNumber;
  linkInfo.obj_page = 1;
  linkInfo.rect = link;
  linkInfo.rect_ori = link;
  TrailContainer linkStroke;
  op.generate_link_trail(trails, kMachineType, kRotation, 3, linkStroke, 1, linkInfo);
  linkStroke.m_controlNums = linked;
  // The link's number follows the title's.
  linkStroke.m_trailNumInPage = titleStroke.m_trailNumInPage + 1;

  trails.push_back(std::move(titleStroke));
  trails.push_back(std::move(linkStroke));
}

// A straight marker stroke across a line of writing, `rise` pixels above
// its rule.
TrailContainer markerStroke(Handwriting& hand, int rule, int x0, int x1, int rise, const Pen& pen, int number) {
  const int points = std::max(2, (x1 - x0) / 6);
  TrailContainer t = hand.word(x0, kFirstRule + rule * kRuleSpacing, 1, points, pen);
  for (int i = 0; i < points; ++i) {
    t.m_points[static_cast<size_t>(i)] =
        cv::Point(x0 + (x1 - x0) * i / (points - 1), kFirstRule + rule * kRuleSpacing - rise + (i % 3 == 0 ? 1 : 0));
  }
  t.trailNum = number;
  t.m_trailNumInPage = number;
  return t;
}

void append(std::vector<TrailContainer>& to, std::vector<TrailContainer> more) {
  for (TrailContainer& t : more) to.push_back(std::move(t));
}

// The rectangle round words: a few pixels of room on every side, and room
// for the icon at the right of a link.
cv::Rect frameAround(const cv::Rect& words, int extraRight) {
  return cv::Rect(words.x - 8, words.y - 8, words.width + 16 + extraRight, words.height + 16);
}

struct SamplePage {
  std::vector<TrailContainer> trails;
  cv::Rect title;
  cv::Rect link;
};

// Title line: three words on the first rule, the title over them. Then a
// line per pen; then a line highlighted by each marker pen (square and
// disc, gray inks 201 and 157), a line with the link round the words in its
// middle, and
// a paragraph in the pressure pen; the last rules stay free.
SamplePage buildSamplePage() {
  Handwriting hand(2026);
  SamplePage page;
  std::vector<TrailContainer>& trails = page.trails;
  auto number = [&trails] { return static_cast<int>(trails.size()); };
  const Pen ink{1, 3, 200, 0};
  const int right = kPageWidth - kMargin;
  for (int i = 0; i < 3; ++i) {
    trails.push_back(hand.word(kMargin + i * 130, kFirstRule, 4 + i % 2, 60, {1, 3, 400, 0}));
    trails.back().trailNum = trails.back().m_trailNumInPage = number() - 1;
  }
  int rule = 1;
  for (const Pen& pen : samplePens()) append(trails, handwrittenLine(hand, rule++, kMargin, right, 60, pen, number()));
  for (const Pen& marker : {Pen{5, 3, 2400, 201}, Pen{11, 3, 2400, 157}}) {
    append(trails, handwrittenLine(hand, rule, kMargin, right, 60, ink, number()));
    trails.push_back(markerStroke(hand, rule, kMargin + 200, kMargin + 700, 12, marker, number()));
    ++rule;
  }
  // The linked words, with room for the link's icon after them.
  append(trails, handwrittenLine(hand, rule, kMargin, 400, 60, ink, number()));
  const size_t linked = trails.size();
  append(trails, handwrittenLine(hand, rule, 420, 640, 60, ink, number()));
  const size_t linkedCount = trails.size() - linked;
  append(trails, handwrittenLine(hand, rule++, 640 + kIconRoom + 40, right, 60, ink, number()));
  for (; rule < 19; ++rule) append(trails, handwrittenLine(hand, rule, kMargin, right, 60, ink, number()));
  page.title = frameAround(boundsOf(trails, 0, 3), 0);
  page.link = frameAround(boundsOf(trails, linked, linkedCount), kIconRoom);
  addTitleAndLink(trails, page.title, numbersOf(trails, 0, 3), page.link, numbersOf(trails, linked, linkedCount));
  return page;
}

const SamplePage& samplePage() {
  static const SamplePage page = buildSamplePage();
  return page;
}

}  // namespace

std::vector<Pen> samplePens() {
  return {
      {1, 3, 200, 0},   // pressure pen, anti-aliased (packed-bit generation)
      {2, 3, 200, 0},   // the second pressure pen
      {1, 1, 200, 0},   // pressure pen, first generation (not anti-aliased)
      {1, 4, 200, 0},   // pressure pen through the painter (brush generation)
      {6, 3, 300, 0},   // pencil, anti-aliased (packed-bit generation)
      {7, 3, 300, 0},   // speed-width pen, anti-aliased
      {12, 4, 400, 0},  // brush
      {14, 4, 600, 0},  // calligraphy
      {15, 4, 600, 0},  // calligraphy with a slanted nib
  };
}

std::vector<TrailContainer> strokes() { return samplePage().trails; }
cv::Rect titleRect() { return samplePage().title; }
cv::Rect linkRect() { return samplePage().link; }

std::vector<TrailContainer> realisticPage(int words, int points, const Pen& pen, bool titleAndLink) {
  std::vector<TrailContainer> trails = handwrittenPage(words, points, pen);
  if (titleAndLink && trails.size() >= 22) {
    addTitleAndLink(trails, frameAround(boundsOf(trails, 0, 3), 0), numbersOf(trails, 0, 3),
                    frameAround(boundsOf(trails, 20, 2), kIconRoom), numbersOf(trails, 20, 2));
  }
  return trails;
}

cv::Mat drawMainLayer(std::vector<TrailContainer>& trails) {
  cv::Mat gray(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
  CIMAGE image{};
  setCimageData(&image, gray.data, kWidth, kHeight, kWidth, 1);
  redrawTrails(&image, trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, false);
  return gray;
}

cv::Mat ruledPaper() {
  cv::Mat paper(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
  for (int y = kFirstRule; y < kHeight; y += kRuleSpacing) paper.row(y).setTo(200);
  return paper;
}

bool writeSampleNote(const std::string& path, const NoteOptions& options) {
  std::vector<TrailContainer> trails = options.words > 0
                                           ? realisticPage(options.words, options.points, options.pen,
                                                           options.titlesAndLinks)
                                           : strokes();
  if (!options.titlesAndLinks && options.words == 0) trails.resize(trails.size() - 2);
  const cv::Mat main = drawMainLayer(trails);
  {
    imagingtest::ImagingNote note(path, options.machineType);
    for (int n = 1; n <= options.pages; ++n) {
      imagingtest::FixturePage page;
      page.number = n;
      page.layerseq = "MAINLAYER,BGLAYER";
      page.layers = {{"MAINLAYER", main}};
      page.style = "style_ruled";
      page.systemTemplate = ruledPaper();
      page.trails = trails;
      for (TrailContainer& t : page.trails) t.pageNum = n;
      note.addPage(page);
    }
    if (!note.finish()) return false;
  }
  if (!options.titlesAndLinks) return true;

  // The title and link modules, with their pictures, through the engine's
  // writers, as undoing their removal writes them. A sample needs no
  // durable writes: no sync, and the machine type that syncs the system.
  QvCommon common;
  common.PAGETRAILS = trails;
  const int machine = MACHINETYPE;
  MACHINETYPE = kMachineType;
  qv_set_system_sync(noSync);
  bool written = true;
  QvfileAdd add;
  for (int n = 1; n <= options.pages && written; ++n) {
    TrailContainer title = trails[trails.size() - 2];
    TrailContainer link = trails.back();
    title.pageNum = link.pageNum = n;
    written = add.restore_title(&common, path, n, title, kMachineType, kRotation) == 0 &&
              add.restore_link(&common, path, n, link, kMachineType, kRotation) == 0;
  }
  qv_set_system_sync(nullptr);
  MACHINETYPE = machine;
  return written;
}

std::string benchNote(int pages) {
  const char* dir = std::getenv("INKNOTE_BENCH_DIR");
  const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp/inknote-bench";
  mkdir(folder.c_str(), 0777);
  // The name says what the note holds: a generator that writes other pages
  // takes another name.
  const std::string path = folder + "/handwriting-300x60-" + std::to_string(pages) + ".note";
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return path;
  // Written aside and renamed, so that a run stopped half-way leaves no
  // half-written note behind to be taken for a whole one.
  const std::string partial = path + ".part" + std::to_string(getpid());
  NoteOptions options;
  options.pages = pages;
  options.words = 300;
  if (!writeSampleNote(partial, options) || rename(partial.c_str(), path.c_str()) != 0) {
    unlink(partial.c_str());
    return std::string();
  }
  return path;
}

}  // namespace sample
