// Page removal, page move, mark page deletion and keyword removal: the index
// before and after against the mapping each operation must give, the pages
// read back through the reader, and bad input that leaves the file as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/allocation_count.h"
#include "support/durable_write_fixture.h"
#include "support/note_digest.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

// Page width and height in pixels, passed to readPage for each page this suite reads back.
constexpr int W = 1404;
constexpr int H = 1872;

using Index = std::map<std::string, uint32_t>;

// Loads the index from disk and flattens it into a sorted map, so comparisons built on it see
// neither entry order nor duplicates: a key listed twice keeps the site of its later entry. A
// failed load is recorded without stopping the test, and the map then holds whatever was loaded,
// so a later at() on a key that is not there throws.
Index readIndex(const std::string& path) {
  Fileindex index;
  EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  Index out;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) out[e.key] = e.site;
  return out;
}

// Goes through a new loader each time, so the number comes from the file just written and not from
// an object that took part in the change.
int finalPage(const std::string& path) { return QvfileLoad().get_final_operate_pagenum(path); }

// Pads to the four page digits that title, keyword and link keys carry, so 7 becomes "0007". The
// buffer has room for seven characters and the terminator.
std::string four(int n) {
  char b[8];
  snprintf(b, sizeof b, "%04d", n);
  return b;
}

// The page a key belongs to by the test's own reading of the key layout;
// 0 for keys of no page.
int pageOf(const std::string& key, std::string& prefix) {
  // In these four families the page is exactly the four characters after the prefix:
  // "TITLE_00030010001000100010" gives 3 and the rest identifies the annotation. std::stoi throws
  // when they do not start as a number, so keys such as "TITLE_ab12..." must not be passed in.
  for (const char* p : {"KEYWORD_", "TITLE_", "LINKO_", "LINKI_"}) {
    const std::string s = p;
    if (key.compare(0, s.size(), s) == 0) {
      prefix = s;
      return std::stoi(key.substr(s.size(), 4));
    }
  }
  // PAGE keys carry the number without padding, so everything after the prefix is parsed: "PAGE12"
  // gives 12. A bare "PAGE" would make std::stoi throw.
  if (key.compare(0, 4, "PAGE") == 0) {
    prefix = "PAGE";
    return std::stoi(key.substr(4));
  }
  // The prefix is left as the caller passed it, which is why mapped() looks at it only for a
  // nonzero page.
  return 0;
}

// The inverse of pageOf: puts another page number into a key and keeps what follows the four
// digits. "KEYWORD_00020001" moved to page 4 becomes "KEYWORD_00040001", while "PAGE2" becomes
// "PAGE4" without padding.
std::string withPage(const std::string& key, const std::string& prefix, int page) {
  if (prefix == "PAGE") return "PAGE" + std::to_string(page);
  return prefix + four(page) + key.substr(prefix.size() + 4);
}

// The index expected after moving each page n to map(n) (0: removed);
// FILE_FEATURE and DIRTY are compared apart.
Index mapped(const Index& before, const std::function<int(int)>& map) {
  Index out;
  for (const auto& [key, site] : before) {
    if (key == "FILE_FEATURE" || key == "DIRTY") continue;
    std::string prefix;
    const int n = pageOf(key, prefix);
    // Keys of no page, such as STYLE_ entries, must come through with the same site. An annotation
    // whose digits are 0000 also lands here and would be expected to stay, so this model does not
    // fit an index holding such entries; MoveDropsAnnotationsOfNoPage checks those by hand.
    if (n == 0) {
      out[key] = site;
    } else if (map(n) != 0) {
      // The site is carried over unchanged: renumbering may rename an entry but must not point it
      // at another module.
      out[withPage(key, prefix, map(n))] = site;
    }
  }
  return out;
}

// Takes the map by value, so the caller keeps its full index and can still compare the two removed
// entries itself. FILE_FEATURE needs this because its site moves with a change even when no page
// entry does.
Index withoutFileKeys(Index index) {
  index.erase("FILE_FEATURE");
  index.erase("DIRTY");
  return index;
}

// Fixture for the page operations. Tests build a note with note(), snapshot it with readIndex,
// strokesOf or fileBytes, run one change and compare; the files live in a temporary directory
// owned by the test object.
class PageChangeTest : public ::testing::Test {
 protected:
  // MACHINETYPE is a global, so it is set again before each test and a value left by an earlier
  // one does not carry over.
  void SetUp() override { MACHINETYPE = 3; }

  // A note of `pages` pages whose index also holds an incoming link of every
  // page and a DIRTY entry.
  std::string note(int pages, const std::string& name = "n.note") {
    const std::string path = dir_.file(name);
    FixtureOptions o;
    o.pages = pages;
    o.strokes = 6;
    buildFixtureNote(path, o);
    Fileindex index;
    EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 0);
    std::vector<ModuleQvIndexItem> entries = index.m_fileindex_modulesiis;
    for (int p = 1; p <= pages; ++p) {
      // The incoming link borrows the site of the page's outgoing link, so the extra entry points
      // at a module that exists and no new module has to be written for it.
      const uint32_t site = static_cast<uint32_t>(index.fetch_module_site_by_key("LINKO_" + four(p) + "0020002000200020"));
      entries.push_back({"LINKI_" + four(p) + "0030003000300030", site});
    }
    // For DIRTY the site field holds the change counter itself and not a file offset, which is why
    // a bare 7 is a valid value here.
    entries.push_back({"DIRTY", 7});
    EXPECT_TRUE(generate_fileindex(path, entries));
    return path;
  }

  std::vector<std::string> strokesOf(const std::string& path, int page) {
    const PageReadBack back = readPage(path, page, W, H);
    // A helper that returns a value cannot use ASSERT, so a failed read is only recorded, with the
    // page number, and the strokes read so far are returned.
    EXPECT_EQ(back.code, 0) << page;
    return back.strokes;
  }

  testsupport::TempDir dir_;
};

// Pairs an operation with the page mapping it must give. The mapping is written out by hand and
// shares no code with the engine, so the two can disagree.
struct MappingCase {
  const char* name;
  std::function<int(const std::string&)> run;
  std::function<int(int)> map;  // old page -> new page, 0 removed
};

TEST_F(PageChangeTest, RemovalAndMoveRenumberEveryPageKeyAndNothingElse) {
  // In the list cases a number refers to the pages as they stand when its turn comes. "remove 3
  // twice" takes old page 3 and then old page 4, which has become 3, so old page 5 ends as 3. In
  // "remove 9 and 5" the 9 lies beyond the note and is passed over without an error. A move shifts
  // just the pages between its two ends: moving 2 to 4 turns 3 into 2 and 4 into 3, and leaves 1
  // and 5 alone.
  const std::vector<MappingCase> cases = {
      {"remove first", [](const std::string& p) { return QvfileChange().remove_page_of_note(nullptr, p, 1); },
       [](int n) { return n == 1 ? 0 : n - 1; }},
      {"remove middle", [](const std::string& p) { return QvfileChange().remove_page_of_note(nullptr, p, 3); },
       [](int n) { return n == 3 ? 0 : n > 3 ? n - 1 : n; }},
      {"remove last", [](const std::string& p) { return QvfileChange().remove_page_of_note(nullptr, p, 5); },
       [](int n) { return n == 5 ? 0 : n; }},
      {"remove 4 and 2", [](const std::string& p) { return QvfileChange().remove_pages_of_note(nullptr, p, {4, 2}); },
       [](int n) { return n == 2 || n == 4 ? 0 : n == 1 ? 1 : n == 3 ? 2 : 3; }},
      {"remove 9 and 5", [](const std::string& p) { return QvfileChange().remove_pages_of_note(nullptr, p, {9, 5}); },
       [](int n) { return n == 5 ? 0 : n; }},
      {"remove 3 twice", [](const std::string& p) { return QvfileChange().remove_pages_of_note(nullptr, p, {3, 3}); },
       [](int n) { return n == 3 || n == 4 ? 0 : n == 5 ? 3 : n; }},
      {"move 2 to 4", [](const std::string& p) { return QvfileChange().move_page(p, 2, 4); },
       [](int n) { return n == 2 ? 4 : (n == 3 || n == 4) ? n - 1 : n; }},
      {"move 4 to 2", [](const std::string& p) { return QvfileChange().move_page(p, 4, 2); },
       [](int n) { return n == 4 ? 2 : (n == 2 || n == 3) ? n + 1 : n; }},
      {"move 5 to 1", [](const std::string& p) { return QvfileChange().move_page(p, 5, 1); },
       [](int n) { return n == 5 ? 1 : n + 1; }},
      {"move 1 to 5", [](const std::string& p) { return QvfileChange().move_page(p, 1, 5); },
       [](int n) { return n == 1 ? 5 : n - 1; }},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = note(5, std::string(c.name) + ".note");
    const Index before = readIndex(path);
    std::vector<std::vector<std::string>> strokes;
    // The strokes are collected under the old page numbers before the change, with page p at index
    // p - 1, since afterwards the old numbering can no longer be read from the file.
    for (int p = 1; p <= 5; ++p) strokes.push_back(strokesOf(path, p));
    const std::string oldBytes = fileBytes(path);
    ASSERT_EQ(c.run(path), 0);
    const std::string now = fileBytes(path);
    ASSERT_EQ(now.compare(0, oldBytes.size(), oldBytes), 0);  // appended only
    const Index after = readIndex(path);
    // Whole maps are compared, so a key left behind, a key too many and a changed site all fail
    // here.
    EXPECT_EQ(withoutFileKeys(after), mapped(before, c.map));
    EXPECT_EQ(after.at("DIRTY"), before.at("DIRTY"));  // no context: not advanced
    // The change writes a new FILE_FEATURE module, and as the file only grows its site must lie
    // behind the old one.
    EXPECT_GT(after.at("FILE_FEATURE"), before.at("FILE_FEATURE"));
    for (int p = 1; p <= 5; ++p) {
      // Reads each surviving page under its new number. For "remove first", old page 3 is read as
      // page 2 and must hold the strokes stored at index 2.
      if (c.map(p) != 0) EXPECT_EQ(strokesOf(path, c.map(p)), strokes[p - 1]) << "old page " << p;
    }
  }
}

TEST_F(PageChangeTest, TwoMovesThatUndoEachOtherGiveTheIndexBack) {
  const std::string path = note(5);
  const Index before = readIndex(path);
  ASSERT_EQ(QvfileChange().move_page(path, 2, 4), 0);
  // After a move the final operation page is the number the page was moved from, the first
  // argument, and not its destination: 2 here and 4 after the move back.
  EXPECT_EQ(finalPage(path), 2);
  ASSERT_EQ(QvfileChange().move_page(path, 4, 2), 0);
  EXPECT_EQ(finalPage(path), 4);
  // Sites are compared along with keys, so the two moves must leave every other module where it
  // was and rename entries only.
  EXPECT_EQ(withoutFileKeys(readIndex(path)), withoutFileKeys(before));
}

TEST_F(PageChangeTest, MoveDropsAnnotationsOfNoPage) {
  const std::string path = note(3);
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  std::vector<ModuleQvIndexItem> entries = index.m_fileindex_modulesiis;
  // Neither entry belongs to a page of this three-page note: one names page 0, the other page 9.
  // Their site of 100 is a filler that no check here looks at.
  entries.push_back({"TITLE_00000005000500050005", 100});
  entries.push_back({"TITLE_00090005000500050005", 100});
  ASSERT_TRUE(generate_fileindex(path, entries));
  ASSERT_EQ(QvfileChange().move_page(path, 1, 3), 0);
  const Index after = readIndex(path);
  EXPECT_EQ(after.count("TITLE_00000005000500050005"), 0u);
  EXPECT_EQ(after.count("TITLE_00090005000500050005"), 0u);
  // The title of old page 1 must survive under page 3, which shows that the move drops the two
  // stray entries and not titles in general.
  EXPECT_EQ(after.count("TITLE_00030010001000100010"), 1u);
}

TEST_F(PageChangeTest, FinalOperationPageFollowsTheRemovals) {
  struct Case {
    int final;
    int removed;
    int expected;
  };
  // The expected values follow a cap at the remaining page count, not the renumbering. With four
  // pages left a final page of 5 becomes 4, but a final page of 4 stays 4 although page 3 before
  // it is gone.
  for (const Case& c : std::vector<Case>{{5, 3, 4}, {2, 3, 2}, {4, 3, 4}, {5, 5, 4}}) {
    const std::string path = note(5, "f" + std::to_string(c.final) + std::to_string(c.removed) + ".note");
    ASSERT_EQ(QvfileChange().set_final_operate_page(path, c.final), 0);
    ASSERT_EQ(QvfileChange().remove_page_of_note(nullptr, path, c.removed), 0);
    EXPECT_EQ(finalPage(path), c.expected) << c.final << " " << c.removed;
  }
  const std::string path = note(5, "list.note");
  ASSERT_EQ(QvfileChange().set_final_operate_page(path, 5), 0);
  ASSERT_EQ(QvfileChange().remove_pages_of_note(nullptr, path, {5, 4}), 0);
  // Two of five pages are gone, so the cap is now 3.
  EXPECT_EQ(finalPage(path), 3);
}

TEST_F(PageChangeTest, TheOnlyPageBecomesABlankPage) {
  for (bool listForm : {false, true}) {
    SCOPED_TRACE(listForm);
    const std::string path = note(listForm ? 2 : 1, listForm ? "two.note" : "one.note");
    // For the one-page note this call has to answer 1, where the calls on five-page notes in the
    // previous test have to answer 0.
    if (!listForm) ASSERT_EQ(QvfileChange().set_final_operate_page(path, 1), 1);
    // The list names both pages in ascending order and still has to empty the note: old page 2
    // must not survive by becoming page 1 when the first page goes.
    const int rc = listForm ? QvfileChange().remove_pages_of_note(nullptr, path, {1, 2})
                            : QvfileChange().remove_page_of_note(nullptr, path, 1);
    ASSERT_EQ(rc, 0);
    const Index after = readIndex(path);
    EXPECT_EQ(after.count("PAGE1"), 1u);
    EXPECT_EQ(after.count("PAGE2"), 0u);
    for (const auto& [key, site] : after) {
      // rfind with position 0 can match only at the start of the key, so each line says that no
      // key begins with that prefix. A blank page must not inherit annotations from the page it
      // replaces.
      EXPECT_NE(key.rfind("TITLE_", 0), 0u) << key;
      EXPECT_NE(key.rfind("KEYWORD_", 0), 0u) << key;
      EXPECT_NE(key.rfind("LINKO_", 0), 0u) << key;
      EXPECT_NE(key.rfind("LINKI_", 0), 0u) << key;
    }
    // Styles belong to no page, so even one that no page uses stays in the index.
    EXPECT_EQ(after.count("STYLE_unused_style"), 1u);
    const PageReadBack back = readPage(path, 1, W, H);
    ASSERT_EQ(back.code, 0);
    EXPECT_TRUE(back.strokes.empty());
    ASSERT_FALSE(back.layers[0].empty());
    // The first layer must decode to a full image of 255 bytes, while the layers above it must
    // have no pixels at all. The check for a nonempty layer comes first because an empty one would
    // compare equal to an empty vector.
    EXPECT_EQ(back.layers[0], std::vector<unsigned char>(back.layers[0].size(), 255));
    for (size_t l = 1; l < back.layers.size(); ++l) EXPECT_TRUE(back.layers[l].empty()) << l;
    Pagefeature page;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    ASSERT_EQ(QvfileLoad().load_pagefeature(path, page, 1, flags), 0);
    // The reset writes a page with a new id. A TOTALPATH of 0 means that it has no stroke block,
    // which agrees with the empty stroke list above.
    EXPECT_NE(page.PAGEID, "P1");
    EXPECT_EQ(page.PAGESTYLE, "style_a");
    EXPECT_EQ(page.LAYERSEQ, "MAINLAYER,BGLAYER");
    EXPECT_EQ(page.TOTALPATH, 0);
    EXPECT_EQ(finalPage(path), 1);
  }
}

TEST_F(PageChangeTest, ChangeCounterMovesOnlyWithTracking) {
  const std::string path = note(5);
  QvCommon common;
  common.DIRTY_DATA.on = true;
  common.DIRTY_DATA.count = 7;
  ASSERT_EQ(QvfileChange().remove_page_of_note(&common, path, 2), 0);
  EXPECT_EQ(readIndex(path).at("DIRTY"), 8u);
  // Four pages are left, so 9 names none of them, yet it counts: a list of three raises the
  // counter by 3, from 8 to 11, in the context and in the file.
  ASSERT_EQ(QvfileChange().remove_pages_of_note(&common, path, {1, 2, 9}), 0);
  EXPECT_EQ(readIndex(path).at("DIRTY"), 11u);
  EXPECT_EQ(common.DIRTY_DATA.count, 11u);
  // With tracking off the removal itself still succeeds, but the DIRTY entry keeps its 11.
  common.DIRTY_DATA.on = false;
  ASSERT_EQ(QvfileChange().remove_page_of_note(&common, path, 1), 0);
  EXPECT_EQ(readIndex(path).at("DIRTY"), 11u);
}

TEST_F(PageChangeTest, BadInputLeavesTheFileAsItWas) {
  const std::string path = note(3);
  const std::string bytes = fileBytes(path);
  QvCommon common;
  common.DIRTY_DATA.on = true;
  struct Case {
    const char* name;
    int expected;
    std::function<int()> run;
  };
  // The codes tell two checks apart. 0, -2 and 10000 are refused as page numbers with 5, whereas 4
  // passes that check and fails with 3 because the note has three pages. The keyword calls answer
  // 3 both for a negative number and for one beyond the last keyword.
  const std::vector<Case> cases = {
      {"remove page 0", 5, [&] { return QvfileChange().remove_page_of_note(&common, path, 0); }},
      {"remove page -2", 5, [&] { return QvfileChange().remove_page_of_note(&common, path, -2); }},
      {"remove page 10000", 5, [&] { return QvfileChange().remove_page_of_note(&common, path, 10000); }},
      {"remove beyond the count", 3, [&] { return QvfileChange().remove_page_of_note(&common, path, 4); }},
      {"list with 0", 5, [&] { return QvfileChange().remove_pages_of_note(&common, path, {0, 1}); }},
      {"missing file", 13, [&] { return QvfileChange().remove_page_of_note(&common, dir_.file("none"), 1); }},
      {"move equal", 3, [&] { return QvfileChange().move_page(path, 2, 2); }},
      {"move beyond", 3, [&] { return QvfileChange().move_page(path, 2, 4); }},
      {"move 0", 5, [&] { return QvfileChange().move_page(path, 0, 2); }},
      {"move to 10000", 5, [&] { return QvfileChange().move_page(path, 1, 10000); }},
      {"keyword beyond", 3, [&] { return QvfileChange().remove_keyword_of_note(path, 4); }},
      {"keyword negative", 3, [&] { return QvfileChange().remove_keyword_of_note(path, -1); }},
      {"page keyword beyond", 3, [&] { return QvfileChange().remove_keyword_of_page(path, 2, 2); }},
  };
  // All cases share one note, which works because each has to leave it byte for byte as it was; a
  // case that wrote something would also disturb those after it.
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(), c.expected) << c.name;
    EXPECT_EQ(fileBytes(path), bytes) << c.name;
  }
  // Only the removal beyond the count got as far as raising the counter.
  EXPECT_EQ(common.DIRTY_DATA.count, 1u);
}

// The counter is raised before anything is written and stays raised when the
// removal fails later; a list adds its length - 1 before the usual step.
TEST_F(PageChangeTest, ChangeCounterFollowsTheListAndStaysRaisedOnFailure) {
  const std::string path = note(5);
  QvCommon common;
  common.DIRTY_DATA.on = true;
  common.DIRTY_DATA.count = 7;
  // An empty list is a success that changes nothing: its length - 1 would be -1, and neither the
  // context nor the file may see that.
  ASSERT_EQ(QvfileChange().remove_pages_of_note(&common, path, {}), 0);
  EXPECT_EQ(common.DIRTY_DATA.count, 7u);
  EXPECT_EQ(readIndex(path).at("DIRTY"), 7u);
  const std::string bytes = fileBytes(path);
  // Page 9 does not exist in a five-page note, so the call fails, but the context has gone from 7
  // to 8 while the file still says 7. After a failure the two may differ.
  EXPECT_EQ(QvfileChange().remove_page_of_note(&common, path, 9), 3);
  EXPECT_EQ(common.DIRTY_DATA.count, 8u);
  EXPECT_EQ(fileBytes(path), bytes);

  // A one-page note whose template entry is gone: the reset fails with 5.
  const std::string one = note(1, "one.note");
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(one, index), 0);
  std::vector<ModuleQvIndexItem> entries;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) {
    // Dropping the STYLE_ entries takes away the template that the blank page needs, so the
    // removal of the only page gets as far as the reset and fails there.
    if (e.key.rfind("STYLE_", 0) != 0) entries.push_back(e);
  }
  ASSERT_TRUE(generate_fileindex(one, entries));
  // The list of two adds 1 for its length and 1 for the usual step, so 8 becomes 10 despite the
  // failure; the single removal below makes it 11.
  EXPECT_EQ(QvfileChange().remove_pages_of_note(&common, one, {1, 4}), 5);
  EXPECT_EQ(common.DIRTY_DATA.count, 10u);
  EXPECT_EQ(QvfileChange().remove_page_of_note(&common, one, 1), 5);
  EXPECT_EQ(common.DIRTY_DATA.count, 11u);

  // With tracking off the list still adds its length - 1; the entry stays.
  common.DIRTY_DATA.on = false;
  const uint32_t entry = readIndex(path).at("DIRTY");
  // Three listed pages add 2 and the usual step is left out, so the context goes from 11 to 13
  // while the file keeps its entry.
  ASSERT_EQ(QvfileChange().remove_pages_of_note(&common, path, {1, 2, 9}), 0);
  EXPECT_EQ(common.DIRTY_DATA.count, 13u);
  EXPECT_EQ(readIndex(path).at("DIRTY"), entry);
}

// Adds to the index entries that a damaged or hand-edited file may hold: a
// page listed twice, PAGE keys with leading zeros, without a number, with
// more digits than a page number has or with letters after it, and
// annotations of pages the note does not have or whose page digits are not
// digits.
void addOddEntries(const std::string& path) {
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  std::vector<ModuleQvIndexItem> entries = index.m_fileindex_modulesiis;
  // Looks up real sites so that most odd keys point at modules that exist. PAGE7 is among the keys
  // looked up, so the note passed in needs at least seven pages.
  const auto site = [&index](const std::string& key) {
    return static_cast<uint32_t>(index.fetch_module_site_by_key(key));
  };
  const uint32_t title = site("TITLE_" + four(3) + "0010001000100010");
  for (const auto& [key, value] : std::vector<std::pair<std::string, uint32_t>>{
           {"PAGE4", site("PAGE5")},
           {"PAGE007", site("PAGE7")},
           {"PAGE0", site("PAGE1")},
           {"PAGE", 0},
           {"PAGE12x", site("PAGE2")},
           {"PAGE0000000003", site("PAGE3")},
           {"TITLE_" + four(50) + "0010001000100010", title},
           {"TITLE_" + four(9) + "0010001000100010", title},
           {"TITLE_ab120010001000100010", title},
           {"KEYWORD_" + four(4) + "0777", 0},
           {"LINKI_" + four(11) + "0040004000400040", 0}}) {
    // The entries are added next to the regular ones and not in place of them. PAGE4 is therefore
    // in the list twice, the second time with the site of page 5.
    entries.push_back({key, value});
  }
  ASSERT_TRUE(generate_fileindex(path, entries));
}

// What a removal of several pages writes, byte for byte as the engine wrote
// it when it took each listed page out of the whole index one after another
// (digests of the file with the random page ids masked): plain lists, pages
// listed twice and beyond the last page, every page (the last one then reset
// to a blank page), and an index with odd entries.
TEST_F(PageChangeTest, RemovingSeveralPagesWritesTheSameBytesAsBefore) {
  struct Case {
    const char* name;
    int pages;
    bool oddIndex;
    bool tracking;
    std::vector<int> list;
    int code;
    const char* md5;
  };
  // The digests depend on the exact bytes, including the order of the index entries. A change to
  // the fixture note, to addOddEntries or to the starting counter therefore changes them as much
  // as a change in the engine does.
  const Case cases[] = {
      {"every odd page", 12, false, false, {1, 3, 5, 7, 9, 11}, 0, "646753c6801e3c6ef09bc7d43ca1347d"},
      {"repeated and beyond the last", 12, false, true, {3, 3, 5, 20, 12, 1, 12}, 0, "83a2e90430eada6f28a05d97ba7199de"},
      {"every page", 5, false, false, {5, 4, 3, 2, 1}, 0, "335f71fe648d87cdecbda96c3b4193c6"},
      {"more than every page", 3, false, true, {1, 1, 1, 1, 1, 2}, 0, "01993835facd0bbab85c77e5fcf6262c"},
      {"odd index", 12, true, false, {2, 4, 4, 9, 13}, 0, "96b31d87eb22f2bd949debbdc998a903"},
      {"odd index, from the first page", 12, true, true, {1, 1, 1, 6, 7, 8}, 0, "fd8c9ed6b1b4ea5abbf65db9b49b161f"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = note(c.pages, "remove" + std::to_string(n++) + ".note");
    if (c.oddIndex) addOddEntries(path);
    QvCommon common;
    common.DIRTY_DATA.on = c.tracking;
    // A fixed starting value, because with tracking on the raised counter is written to the file
    // and so enters the digest.
    common.DIRTY_DATA.count = 3;
    EXPECT_EQ(QvfileChange().remove_pages_of_note(&common, path, c.list), c.code);
    EXPECT_EQ(fileDigestWithoutPageIds(path), c.md5);
  }
}

// Removing many pages in one call renumbers the index once, not once a page:
// taking 150 pages out of a 300-page note allocates less than three times
// what taking one page out does.
TEST_F(PageChangeTest, RemovingManyPagesWorksTheIndexOnce) {
  const std::string path = note(300);
  const std::string bytes = fileBytes(path);
  long long before = allocationCount();
  ASSERT_EQ(QvfileChange().remove_pages_of_note(nullptr, path, {7}), 0);
  const long long one = allocationCount() - before;
  // Puts the 300 pages back, so that both measurements start from the same file and differ only in
  // the list.
  writeBytes(path, bytes);
  std::vector<int> odd;
  for (int p = 1; p <= 300; p += 2) odd.push_back(p);
  before = allocationCount();
  ASSERT_EQ(QvfileChange().remove_pages_of_note(nullptr, path, odd), 0);
  const long long many = allocationCount() - before;
  // The limit is a ratio and not a fixed number, as the count for one page depends on the library
  // and the note size. Work repeated for each of the 150 listed pages would exceed it by far.
  EXPECT_LT(many, 3 * one) << "allocations: " << one << " for one page, " << many << " for " << odd.size();
}

TEST_F(PageChangeTest, MarkPageDeletionRenumbersNothing) {
  const std::string path = note(3);
  struct Case {
    int final;
    int deleted;
    int expected;
  };
  // Unlike the removal from a note, the final page steps down when a lower page is deleted: 2
  // becomes 1 and 3 becomes 2 when page 1 goes. Deleting the final page itself keeps the number,
  // as in 2 and 2, unless it was the last one, where 3 falls back to 2.
  for (const Case& c : std::vector<Case>{{1, 1, 1}, {2, 1, 1}, {3, 1, 2}, {1, 2, 1}, {2, 2, 2}, {3, 2, 2},
                                          {1, 3, 1}, {2, 3, 2}, {3, 3, 2}}) {
    const std::string p = note(3, "m" + std::to_string(c.final) + std::to_string(c.deleted) + ".note");
    QvfileChange().set_final_operate_page(p, c.final);
    const Index before = readIndex(p);
    ASSERT_EQ(QvfileChange().remove_page_of_mark(nullptr, p, c.deleted), 0);
    EXPECT_EQ(finalPage(p), c.expected) << c.final << " " << c.deleted;
    Index expected = withoutFileKeys(before);
    // Just the PAGE entry and the title of the deleted page go. Its keyword and link entries stay,
    // and later pages keep their numbers, so a gap remains in the PAGE keys.
    expected.erase("PAGE" + std::to_string(c.deleted));
    expected.erase("TITLE_" + four(c.deleted) + "0010001000100010");
    EXPECT_EQ(withoutFileKeys(readIndex(p)), expected);
  }
  // Page 0 names no page but its title entries go all the same.
  {
    const std::string p = note(3, "m0.note");
    Fileindex index;
    ASSERT_EQ(QvfileLoad().load_fileindex(p, index), 0);
    std::vector<ModuleQvIndexItem> entries = index.m_fileindex_modulesiis;
    entries.push_back({"TITLE_00000005000500050005", 100});
    entries.push_back({"TITLE_00000006000600060006", 100});
    // A keyword of page 0 is added as a counterweight: both titles of page 0 must go and this
    // entry must stay.
    entries.push_back({"KEYWORD_00000005000500050005", 100});
    ASSERT_TRUE(generate_fileindex(p, entries));
    Index expected = withoutFileKeys(readIndex(p));
    expected.erase("TITLE_00000005000500050005");
    expected.erase("TITLE_00000006000600060006");
    ASSERT_EQ(QvfileChange().delete_mark_page(nullptr, p, 0), 0);
    EXPECT_EQ(withoutFileKeys(readIndex(p)), expected);
  }
  // A number no page has: only the FILE_FEATURE module, index and tail.
  const std::string bytes = fileBytes(path);
  const Index before = readIndex(path);
  ASSERT_EQ(QvfileChange().delete_mark_page(nullptr, path, 8), 0);
  EXPECT_GT(fileBytes(path).size(), bytes.size());
  EXPECT_EQ(withoutFileKeys(readIndex(path)), withoutFileKeys(before));
}

TEST_F(PageChangeTest, KeywordRemovalByNoteAndByPage) {
  const std::string path = note(3);
  const Index before = readIndex(path);
  // Here the number counts keywords through the whole note. With one keyword on each page the
  // second is the one on page 2; the call by page below counts within page 3 instead.
  ASSERT_EQ(QvfileChange().remove_keyword_of_note(path, 2), 0);
  Index expected = withoutFileKeys(before);
  expected.erase("KEYWORD_00020001");
  EXPECT_EQ(withoutFileKeys(readIndex(path)), expected);
  ASSERT_EQ(QvfileChange().remove_keyword_of_page(path, 3, 1), 0);
  expected.erase("KEYWORD_00030001");
  EXPECT_EQ(withoutFileKeys(readIndex(path)), expected);
  const size_t size = fileBytes(path).size();
  ASSERT_EQ(QvfileChange().remove_keyword_of_note(path, 0), 0);  // drops nothing, still appends
  EXPECT_GT(fileBytes(path).size(), size);
  EXPECT_EQ(withoutFileKeys(readIndex(path)), expected);
  // Two of the three keywords are gone, so the one left is now number 1, and after this no
  // KEYWORD_ entry may remain.
  ASSERT_EQ(QvfileChange().remove_keyword_of_note(path, 1), 0);
  for (const auto& [key, site] : readIndex(path)) EXPECT_NE(key.rfind("KEYWORD_", 0), 0u) << key;
}

}  // namespace

namespace {

// Every write and every sync of each change failed in turn, as a full disk
// fails it: the change reports the failure and the file is cut back to its
// old bytes.
TEST_F(PageChangeTest, FailedWritesAreCutBack) {
  // Success is reduced to a bool so that removals, moves and the save calls can all run through
  // the same loop.
  struct Operation {
    const char* name;
    std::function<bool(const std::string&)> run;  // true on success
  };
  const std::vector<Operation> operations = {
      {"remove page", [](const std::string& p) { return QvfileChange().remove_page_of_note(nullptr, p, 2) == 0; }},
      {"remove pages", [](const std::string& p) { return QvfileChange().remove_pages_of_note(nullptr, p, {1, 3}) == 0; }},
      {"move", [](const std::string& p) { return QvfileChange().move_page(p, 3, 1) == 0; }},
      {"mark page", [](const std::string& p) { return QvfileChange().delete_mark_page(nullptr, p, 1) == 0; }},
      {"keyword", [](const std::string& p) { return QvfileChange().remove_keyword_of_page(p, 2, 1) == 0; }},
      {"recognition text", [](const std::string& p) { return QvfileChange().save_recogn_text(p, 1, "t") == 0; }},
      {"highlight", [](const std::string& p) { return QvfileChange().save_highlight_info(p, "h") == 0; }},
      {"links", [](const std::string& p) {
         ExternalLinkInfo a;
         a.link_pagenum = 2;
         ExternalLinkInfo b = a;
         b.link_pagenum = 1;
         std::vector<ExternalLinkInfo> links = {a, b};
         return QvfileChange().save_external_linkinfo(nullptr, p, links) == 0;
       }},
  };
  for (const Operation& op : operations) {
    for (QvIoOp kind : {QvIoOp::Write, QvIoOp::Sync}) {
      int failed = 0;
      // Fails operation 0, then 1 and so on until the change succeeds because it has fewer
      // operations than that. A change with five writes fails for nth 0 to 4 and succeeds for 5,
      // which leaves failed at 5.
      for (int nth = 0;; ++nth, ++failed) {
        const std::string path = note(3, "w.note");
        const std::string bytes = fileBytes(path);
        // Armed only after the note is built and its bytes are taken, and removed before the file
        // is compared, so that the failure hits the change alone.
        failOneOperation(kind, nth);
        const bool ok = op.run(path);
        qv_set_io_seam(nullptr);
        if (ok) break;  // past the last operation of this kind
        EXPECT_EQ(fileBytes(path), bytes) << op.name << " op " << nth;
        // Ends the test if a change never succeeds, since the loop has no other bound.
        ASSERT_LT(nth, 64) << op.name;
      }
      // Guards against a loop that passes without testing anything: if the failures did not reach
      // the writes, the first round would succeed and failed would be 0.
      if (kind == QvIoOp::Write) EXPECT_GE(failed, 3) << op.name;
    }
  }
}

}  // namespace
