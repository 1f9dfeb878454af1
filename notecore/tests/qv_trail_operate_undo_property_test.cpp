// Undo is exact: random sequences of page operations (ink, the three
// erasers, removal of titles and links by page, a layer merge, clean screen)
// on an annotated page are undone to the start (stroke statuses, title and
// link modules, layer texts, layer images) and redone to the end, also with
// the page saved and reloaded into the context on the way. Then the undo,
// redo and clean-screen writes of the note file cut at every durable
// operation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/note_fixture.h"
#include "support/open_page_fixture.h"

using namespace notetest;

namespace {

const cv::Rect kTitles[2] = {cv::Rect(100, 300, 200, 60), cv::Rect(700, 300, 200, 60)};
const cv::Rect kLinks[2] = {cv::Rect(120, 600, 240, 50), cv::Rect(700, 600, 240, 50)};

// Where the sequences draw and erase: the shadow frames and six ink zones.
cv::Rect zone(int k) {
  if (k < 2) return kTitles[k];
  if (k < 4) return kLinks[k - 2];
  k -= 4;
  return cv::Rect(100 + 400 * (k % 3), 900 + 300 * (k / 3), 300, 150);
}

TrailContainer loopAround(cv::Rect r, int penType) {
  r = cv::Rect(r.x - 15, r.y - 15, r.width + 30, r.height + 30);
  return pageInk({{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height},
                  {r.x, r.y}},
                 penType);
}

// Everything undo and redo must give back.
struct PageState {
  std::map<int, int> statuses;  // number in page -> status
  std::vector<cv::Rect> titles;
  std::vector<cv::Rect> links;
  // Index keys and module fields of the titles and outgoing links (sites of
  // their picture blocks left out).
  std::vector<std::string> moduleKeys;
  std::vector<std::vector<std::pair<std::string, std::string>>> modules;
  std::string layerInfo;
  std::string layerSeq;
  std::vector<unsigned char> mainLayer;
  std::vector<unsigned char> layer1;
};

class UndoPropertyTest : public OpenPageTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  void SetUp() override {
    OpenPageTest::SetUp();
    AnnotatedPage page;
    page.titles = {kTitles[0], kTitles[1]};
    page.linksOut = {kLinks[0], kLinks[1]};
    open(page);
    journal_ = dir_.file("journal.tmp");
    // Two strokes on LAYER1 for the merge.
    for (int k = 0; k < 2; ++k) {
      TrailContainer t = pageInk({{200 + 300 * k, 1600}, {400 + 300 * k, 1650}});
      t.layer = 1;
      t.m_trailNumInPage = static_cast<int>(common_.PAGETRAILS.size()) + 1;
      common_.PAGETRAILS.push_back(t);
    }
    CIMAGE* layer1 = common_.determine_cimage("LAYER1", 4, 1000);
    redrawTrails(layer1, common_.PAGETRAILS, "LAYER1", nullptr, cv::Point(0, 0), false, true);
  }

  PageState state() {
    PageState s;
    for (const TrailContainer& t : common_.PAGETRAILS) s.statuses[t.m_trailNumInPage] = t.m_trailStatus;
    QvfileLoad loader;
    s.titles = loader.get_page_titles_rect(path_, 1);
    s.links = loader.get_page_links_rect(path_, 1, 0);
    for (const char* prefix : {"TITLE_0001", "LINKO_0001"}) {
      for (const std::string& key : keysWith(path_, prefix)) s.moduleKeys.push_back(key);
    }
    auto fields = [](std::vector<ModuleItem>& items) {
      std::vector<std::pair<std::string, std::string>> out;
      for (const ModuleItem& item : items)
        if (item.key.find("BITMAP") == std::string::npos) out.emplace_back(item.key, item.value);
      return out;
    };
    for (size_t i = 1; i <= s.titles.size(); ++i) {
      Titlefeature title;
      EXPECT_EQ(loader.load_page_titlefeature(title, path_, 1, static_cast<int>(i), false), 0);
      std::vector<ModuleItem> items;
      title.get_titlefeature(items);
      s.modules.push_back(fields(items));
    }
    for (size_t i = 1; i <= s.links.size(); ++i) {
      Linkfeature link;
      EXPECT_EQ(loader.load_page_linkfeature(link, path_, 1, static_cast<int>(i), 0, false), 0);
      std::vector<ModuleItem> items;
      link.get_linkfeature(items);
      s.modules.push_back(fields(items));
    }
    Pagefeature page;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    EXPECT_EQ(loader.load_pagefeature(path_, page, 1, flags), 0);
    s.layerInfo = page.LAYERINFO;
    s.layerSeq = page.LAYERSEQ;
    s.mainLayer = imagePixels(main());
    s.layer1 = imagePixels(common_.LAYER1CIMAGE);
    return s;
  }

  // One random operation; false when it made no step (nothing to act on).
  bool operate(std::mt19937& rng, std::string& name) {
    const int kind = static_cast<int>(rng() % 9);
    const cv::Rect r = zone(static_cast<int>(rng() % 10));
    const size_t before = common_.REFUNDLIST.size();
    switch (kind) {
      case 0:
      case 1: {
        name = "ink";
        const int y = r.y + static_cast<int>(rng() % static_cast<unsigned>(r.height));
        take({pageInk({{r.x + 10, y}, {r.x + r.width - 10, y + 15}})});
        break;
      }
      case 2:
        name = "trail eraser";
        take({loopAround(r, 3)});
        break;
      case 3:
        name = "line eraser";
        take({pageInk({{r.x + r.width / 2, r.y - 20}, {r.x + r.width / 2 + 5, r.y + r.height + 20}}, 1, 255)});
        break;
      case 4:
        name = "area eraser";
        take({pageInk({{r.x - 10, r.y + r.height / 2}, {r.x + r.width / 2, r.y + r.height / 2 + 3},
                       {r.x + r.width + 10, r.y + r.height / 2}},
                      9)});
        break;
      case 5:
      case 6: {
        // The removal natives: the main layer on the undo list, the removal,
        // then the page saved.
        const bool titles = titlesNow() > 0;
        const bool links = linksNow() > 0;
        const int which = kind == 5 ? 0 : 1;
        if (!titles && !links) return false;
        common_.add_refund_list(main());
        int code;
        if (which == 0 && titles && links && rng() % 2 == 0) {
          name = "titles and links removed";
          code = QvfileChange().remove_titles_and_links_by_page(&common_, path_, "1", "1", 1, 0);
        } else if (titles && (which == 0 || !links)) {
          name = "title removed";
          code = QvfileChange().remove_titles_by_page(&common_, path_, "1", 1);
        } else {
          name = "link removed";
          code = QvfileChange().remove_links_by_page(&common_, path_, "1", 1, 0);
        }
        EXPECT_EQ(code, 0) << name;
        EXPECT_TRUE(QvfileChange().save_note_page(&common_, path_, 1, "MAINLAYER", common_.PAGETRAILS, 4, 1000, false));
        break;
      }
      case 7:
        name = "layers merged";
        EXPECT_EQ(QvfileChange().merge_layers(&common_, path_, 1, "LAYER1", "MAINLAYER", "[{\"merged\":1}]",
                                              "MAINLAYER"),
                  0);
        break;
      default:
        name = "clean screen";
        if (qv_trail_operate().clean_screen(&common_, path_, journal_, 1, "MAINLAYER") != 0) return false;
        break;
    }
    return common_.REFUNDLIST.size() > before;
  }

  int titlesNow() { return titles(); }
  int linksNow() { return links(); }

  void saveAndReload() {
    ASSERT_TRUE(QvfileChange().save_note_page(&common_, path_, 1, "MAINLAYER", common_.PAGETRAILS, 4, 1000, false));
    Pagefeature page;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    ASSERT_EQ(QvfileLoad().load_pagefeature(path_, page, 1, flags), 0);
    ASSERT_EQ(QvfileLoad().load_note_page(&common_, path_, 1, page.LAYERSEQ, 1000, 4, false), 0);
  }

  std::string journal_;
};

// Statuses a later change folds away: undone steps (-2) and the undoable
// results of the trail and area erasers (-1, -10) become discarded (-99) as
// soon as anything new happens, so a redone page equals the page the steps
// left once that fold is applied.
std::map<int, int> folded(std::map<int, int> statuses) {
  for (auto& entry : statuses) {
    if (entry.second == -1 || entry.second == -2 || entry.second == -10) entry.second = -99;
  }
  return statuses;
}

// Modules, layer texts and layer images equal.
void expectSameFileAndLayers(const PageState& want, const PageState& now, const std::string& trace) {
  EXPECT_EQ(now.titles, want.titles) << trace;
  EXPECT_EQ(now.links, want.links) << trace;
  EXPECT_EQ(now.moduleKeys, want.moduleKeys) << trace;
  EXPECT_TRUE(now.modules == want.modules) << "title and link modules" << trace;
  EXPECT_EQ(now.layerInfo, want.layerInfo) << trace;
  EXPECT_EQ(now.layerSeq, want.layerSeq) << trace;
  EXPECT_TRUE(now.mainLayer == want.mainLayer) << "main layer" << trace;
  EXPECT_TRUE(now.layer1 == want.layer1) << "LAYER1" << trace;
}

// Every stroke of the start has its start status; every stroke added since
// is hidden.
void expectStart(const PageState& start, const PageState& now, const std::string& trace) {
  for (const auto& entry : now.statuses) {
    const auto it = start.statuses.find(entry.first);
    if (it == start.statuses.end()) {
      EXPECT_LT(entry.second, 0) << "stroke " << entry.first << " added and still shown" << trace;
    } else {
      EXPECT_EQ(entry.second, it->second) << "stroke " << entry.first << trace;
    }
  }
  expectSameFileAndLayers(start, now, trace);
}

void expectEnd(const PageState& end, const PageState& now, const std::string& trace) {
  EXPECT_EQ(folded(now.statuses), folded(end.statuses)) << trace;
  expectSameFileAndLayers(end, now, trace);
}

// The seed picks the sequence; odd seeds save and reload the page after the
// operations and halfway through the undos and the redos.
TEST_P(UndoPropertyTest, UndoAllGivesTheStartAndRedoAllTheEnd) {
  std::mt19937 rng(GetParam());
  const bool reload = GetParam() % 2 == 1;
  const PageState start = state();
  std::string trace = " after:";
  int steps = 0;
  for (int i = 0; i < 40 && steps < 10; ++i) {
    std::string name;
    if (operate(rng, name)) {
      ++steps;
      trace += " " + name + ",";
    }
  }
  ASSERT_GT(steps, 3) << trace;
  std::printf("seed %u%s:%s\n", GetParam(), reload ? " (saved and reloaded)" : "", trace.substr(7).c_str());
  ASSERT_EQ(common_.REFUNDLIST.size(), static_cast<size_t>(steps)) << trace;
  if (reload) saveAndReload();
  const PageState end = state();

  for (int k = 0; k < steps; ++k) {
    const RefundRestoreResult r = undo();
    ASSERT_TRUE(r.success) << "undo " << k << trace;
    ASSERT_NE(r.step, -1) << "undo " << k << trace;
    if (reload && k == steps / 2) saveAndReload();
  }
  const RefundRestoreResult none = undo();
  EXPECT_TRUE(none.success);
  EXPECT_EQ(none.step, -1);
  expectStart(start, state(), trace);

  for (int k = 0; k < steps; ++k) {
    const RefundRestoreResult r = redo();
    ASSERT_TRUE(r.success) << "redo " << k << trace;
    ASSERT_NE(r.step, -1) << "redo " << k << trace;
    if (reload && k == steps / 2) saveAndReload();
  }
  EXPECT_EQ(redo().step, -1);
  expectEnd(end, state(), trace);
}

INSTANTIATE_TEST_SUITE_P(Seeds, UndoPropertyTest, ::testing::Range(1u, 13u));

}  // namespace
