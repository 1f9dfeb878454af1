// Upgrade steps 14 and 15: their stroke readers (title and link rebuild, pen
// colour and title style maps), the header-only and whole-file courses of
// step 14, the note and mark steps 15, blocks the steps copy (highlight, id
// table, recognition), and bad input (strokes that do not decode, unknown
// title styles, a cancel).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"

using namespace notetest;

namespace {

// One snapshot of a note, taken before or after a step. pages is zero-based while page numbers
// start at 1, so pages[0] holds page 1.
struct Loaded {
  Fileindex index;
  Filefeature file;
  std::vector<Pagefeature> pages;
};

// Reads pages 1 to pages with the full set of read flags. The checks are EXPECT, and a page that
// fails to load is still pushed, so index n - 1 keeps meaning page n and a caller can index the
// vector without a bounds error.
Loaded loadAll(const std::string& path, int pages) {
  Loaded out;
  QvfileLoad load;
  EXPECT_EQ(load.load_fileindex(path, out.index), 0);
  EXPECT_EQ(load.load_filefeature(path, out.file), 0);
  for (int n = 1; n <= pages; ++n) {
    Pagefeature page;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    EXPECT_EQ(load.load_pagefeature(path, page, out.index, n, flags), 0) << n;
    out.pages.push_back(page);
  }
  return out;
}

// Returns the content of the length-prefixed block at site. A site of zero or less, or a failed
// read, gives an empty string, so a block that was not copied shows up as a failed comparison with
// the expected text.
std::string blockAt(const std::string& path, long site) {
  int length = 0;
  if (site <= 0 || !read_length_from_file(path, site, length)) return "";
  // The buffer and the read are one byte longer than the block; the resize below drops that extra
  // byte again, so callers compare the block's own bytes.
  std::string bytes(static_cast<size_t>(length) + 1, '\0');
  if (!read_data_from_file(path, site, reinterpret_cast<unsigned char*>(&bytes[0]), length + 1)) return "";
  bytes.resize(static_cast<size_t>(length));
  return bytes;
}

class UpdateStepsTest : public DurableWriteTest {
 protected:
  // Builds the note and returns its exact bytes, for tests that compare the whole file. Two option
  // values act as "not set": 1 page becomes 3 and 12 strokes become 8, so a test cannot ask for
  // those two numbers through here.
  std::string make(const std::string& version, FixtureOptions o = FixtureOptions()) {
    path_ = dir_.file(o.tag == "mark" ? "a.mark" : "a.note");
    o.version = version;
    if (o.linkRect.empty()) o.linkRect = "20,20,40,40";
    // Comparing the strings orders the versions because prefix and digit count are the same:
    // 20220013 sorts before 20230014 and gets the old bitmaps, while 20230014 itself does not.
    o.oldPageBitmaps = version < "QV_FILE_VER_20230014";
    if (o.pages == 1) o.pages = 3;
    if (o.strokes == 12) o.strokes = 8;
    pages_ = o.pages;
    return buildFixtureNote(path_, o);
  }
  std::string path_;
  int pages_ = 0;
  QvCommon common_;
};

}  // namespace

TEST_F(UpdateStepsTest, Step14ReaderRebuildsTitleAndLinkStrokes) {
  make("QV_FILE_VER_20220013");
  const Loaded before = loadAll(path_, 1);
  std::vector<TrailContainer> strokes;
  int count = -1;
  ASSERT_EQ(QvfileUpdate().read_path_data_v14(path_, before.pages[0].TOTALPATH, strokes, count), 0);
  // The loop below pairs strokes by position, so a differing count has to end the test before
  // before.pages[0].trails[i] is read.
  ASSERT_EQ(count, static_cast<int>(before.pages[0].trails.size()));
  int titles = 0, links = 0;
  for (size_t i = 0; i < strokes.size(); ++i) {
    const TrailContainer& t = strokes[i];
    const TrailContainer& old = before.pages[0].trails[i];
    EXPECT_EQ(t.trailNum, old.trailNum);
    if (is_titletrail(t) || is_linktrail(t)) {
      // A rebuilt title has two points and a link five, the fifth repeating the first so that the
      // outline closes. The size is asserted because the loop below indexes by n.
      const size_t n = is_titletrail(t) ? 2u : 5u;
      is_titletrail(t) ? ++titles : ++links;
      ASSERT_EQ(t.m_points.size(), n);
      EXPECT_EQ(t.m_points.front(), is_titletrail(t) ? t.m_points.front() : t.m_points.back());
      for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(t.pressures[k], 0);
        EXPECT_TRUE(t.flagDraw[k]);
      }
      EXPECT_EQ(t.m_renderFlag, 1);
      if (is_linktrail(t)) EXPECT_FALSE(t.m_contoursSrc.empty());
    } else {
      // An ordinary stroke has to pass through the reader unchanged, which is compared on its
      // serialised bytes and so covers more than the fields named above.
      EXPECT_EQ(strokeBytes({t}), strokeBytes({old})) << i;
    }
  }
  // Without these two counts the test would also pass on a page that has neither titles nor links,
  // with the rebuild branch not entered at all.
  EXPECT_GT(titles, 0);
  EXPECT_GT(links, 0);
  // Site 0: nothing read, nothing touched.
  count = 77;
  // 77 is a marker: a reader that reset the count for an empty site would return 0 here as well,
  // but would lose the marker.
  EXPECT_EQ(QvfileUpdate().read_path_data_v14(path_, 0, strokes, count), 0);
  EXPECT_EQ(count, 77);
}

TEST_F(UpdateStepsTest, Step14WithoutTitlesOrLinksChangesOnlyTheVersion) {
  FixtureOptions o;
  o.titlesAndLinks = false;
  std::string old = make("QV_FILE_VER_20220013", o);
  ASSERT_EQ(QvfileUpdate().update_notefile_v14(&common_, path_, "none"), 0);
  // The version is the 20 characters behind the 4-character tag. With nothing to rebuild, those
  // bytes may be the sole difference from the old file, so a step that rewrote the file in another
  // layout would fail here.
  old.replace(4, 20, "QV_FILE_VER_20230014");
  EXPECT_EQ(fileBytes(path_), old);
  EXPECT_FALSE(pathExists(path_ + ".update"));
}

TEST_F(UpdateStepsTest, Step14RewritesTitlesAndCopiesSideBlocks) {
  FixtureOptions o;
  o.sideBlocks = true;
  make("QV_FILE_VER_20220013", o);
  const Loaded before = loadAll(path_, pages_);
  ASSERT_EQ(QvfileUpdate().update_notefile_v14(&common_, path_, "none"), 0);
  EXPECT_EQ(get_file_version(path_), "QV_FILE_VER_20230014");
  EXPECT_FALSE(pathExists(path_ + ".update"));
  Loaded after = loadAll(path_, pages_);
  // One title entry per page is expected in the new index, 3 for the default fixture, and the
  // DIRTY entry of the old index must not be carried over.
  EXPECT_EQ(after.index.fetch_modulesiis_totalnum("TITLE_"), pages_);
  EXPECT_EQ(after.index.fetch_module_site_by_key("DIRTY"), 0);
  // No site of the new file points into the old one: the blocks are copied.
  EXPECT_EQ(blockAt(path_, after.file.HIGHLIGHTINFO), "highlight-block");
  for (int n = 0; n < pages_; ++n) {
    EXPECT_EQ(blockAt(path_, after.pages[n].IDTABLE), "idtable-" + std::to_string(n + 1));
    EXPECT_EQ(blockAt(path_, after.pages[n].RECOGNTEXT), "recognised text " + std::to_string(n + 1));
    // Titles and links are rebuilt in place of the old strokes, so the number of strokes on a page
    // stays the same.
    EXPECT_EQ(after.pages[n].trails.size(), before.pages[n].trails.size());
  }
  Titlefeature title;
  ASSERT_EQ(QvfileLoad().load_note_titlefeature(title, path_, 1, false), 0);
  int pixels = 0;
  std::string bitmap = blockAt(path_, title.TITLEBITMAP);
  ASSERT_FALSE(bitmap.empty());
  // The bitmap is stored compressed, so its size is taken from the uncompressed length: 64 * 32 =
  // 2048.
  ASSERT_TRUE(get_uncompress_data_len(pixels, reinterpret_cast<unsigned char*>(&bitmap[0]),
                                      static_cast<int>(bitmap.size())));
  EXPECT_EQ(pixels, 64 * 32);
}

TEST(UpdateStepsConvert, TitleStyleMap) {
  struct Case {
    int type;
    int expected;
  };
  // The three digits after the leading 1 go through the pen colour map and the last three are
  // kept: 1|048|254 becomes 1|157|254 and 1|080|000 becomes 1|201|000. Groups such as 000 and 255
  // map to themselves, and the last two numbers lie outside the title styles.
  const Case cases[] = {{1048254, 1157254}, {1080000, 1201000}, {1000001, 1000001}, {1255255, 1255255},
                        {1, 1},             {20000000, 20000000}};
  for (const Case& c : cases) {
    TrailContainer t;
    t.m_trailType = c.type;
    t.m_linkInfo = "none";
    convertTitleTrailStyle(t);
    EXPECT_EQ(t.m_trailType, c.expected) << c.type;
    // A title also gets its link info rewritten, even when its style number stays the same, and
    // the style parsed back from it must agree with the trail type. Other strokes keep "none".
    if (is_titletrail(c.type)) {
      SHADOW_INFO info;
      ASSERT_TRUE(parse_trail_shadowinfo(t, info));
      EXPECT_EQ(info.style, c.expected);
      EXPECT_NE(t.m_linkInfo, "none");
    } else {
      EXPECT_EQ(t.m_linkInfo, "none");
    }
  }
}

TEST_F(UpdateStepsTest, Step15ReaderMapsColoursAndSetsRedraw) {
  make("QV_FILE_VER_20230014");
  const Loaded before = loadAll(path_, 1);
  std::vector<TrailContainer> strokes;
  int count = 0;
  ASSERT_EQ(QvfileUpdate().read_path_data_v15(path_, before.pages[0].TOTALPATH, strokes, count), 0);
  ASSERT_EQ(strokes.size(), before.pages[0].trails.size());
  for (size_t i = 0; i < strokes.size(); ++i) {
    TrailContainer expected = before.pages[0].trails[i];
    // The expected colour comes from the same conversion, so this loop proves that the reader
    // applies it; the fixed pairs at the end of the test pin the map itself.
    convert_trail_pencolor(expected);
    EXPECT_EQ(strokes[i].penColor, expected.penColor);
    EXPECT_EQ(strokes[i].m_drawVersion, 1);
    EXPECT_EQ(strokes[i].m_renderFlag, 1);
    EXPECT_EQ(strokes[i].m_points, before.pages[0].trails[i].m_points);
  }
  TrailContainer t;
  // Colour 0 is the unmapped case. The others are the neighbours 48 and 49, 80 and 81, which must
  // stay distinct after the conversion.
  for (const auto& [from, to] : std::vector<std::pair<int, int>>{{48, 157}, {49, 158}, {80, 201}, {81, 202}, {0, 0}}) {
    t.penColor = from;
    EXPECT_EQ(convert_trail_pencolor(t).penColor, to);
  }
}

TEST_F(UpdateStepsTest, NoteStep15RedrawsAndCopies) {
  FixtureOptions o;
  o.sideBlocks = true;
  o.orientation = 1000;
  make("QV_FILE_VER_20230014", o);
  ASSERT_EQ(QvfileUpdate().update_notefile_v15(&common_, path_, "none"), 0);
  EXPECT_EQ(get_file_version(path_), "QV_FILE_VER_20230015");
  EXPECT_EQ(get_file_type(path_), "note");
  const Loaded after = loadAll(path_, pages_);
  EXPECT_EQ(blockAt(path_, after.file.HIGHLIGHTINFO), "highlight-block");
  for (const Pagefeature& p : after.pages) {
    EXPECT_EQ(p.ORIENTATION, 1000);
    // A main layer site other than 0 shows that the page was given a layer again by the redraw.
    EXPECT_NE(p.MAINLAYER, 0);
    for (const TrailContainer& t : p.trails) EXPECT_EQ(t.m_drawVersion, 1);
  }
  EXPECT_EQ(common_.UPDATE_PAGE.load(), pages_);
}

TEST_F(UpdateStepsTest, MarkStep15TurnsLandscapePages) {
  // The thumbnail type decides the course: with 21 the pages turn to orientation 1090 and their
  // points move, with 1 they stay at 1000 with the same points. HORIZONTAL_CHECK becomes 1 in
  // both.
  for (int thumbnail : {21, 1}) {
    SCOPED_TRACE(thumbnail);
    FixtureOptions o;
    o.tag = "mark";
    o.allLayers = false;
    o.thumbnailType = thumbnail;
    make("QV_FILE_VER_20230014", o);
    const Loaded before = loadAll(path_, pages_);
    ASSERT_EQ(QvfileUpdate().update_markfile_v15(&common_, path_, "none"), 0);
    EXPECT_EQ(get_file_type(path_), "mark");
    const Loaded after = loadAll(path_, pages_);
    EXPECT_EQ(after.file.HORIZONTAL_CHECK, 1);
    for (int n = 0; n < pages_; ++n) {
      EXPECT_EQ(after.pages[n].ORIENTATION, thumbnail == 21 ? 1090 : 1000);
      ASSERT_EQ(after.pages[n].trails.size(), before.pages[n].trails.size());
      const bool same = after.pages[n].trails[0].m_points == before.pages[n].trails[0].m_points;
      EXPECT_EQ(same, thumbnail != 21);
    }
  }
}

TEST_F(UpdateStepsTest, BadInputFailsAndLeavesTheFile) {
  struct Case {
    const char* name;
    std::string version;
    // The lambdas in the table capture nothing, so they convert to plain function pointers; the
    // shared QvCommon is passed in as an argument for that reason.
    int (*step)(QvCommon*, const std::string&);
  };
  const Case cases[] = {
      {"step 14", "QV_FILE_VER_20220013",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_notefile_v14(c, p, "none"); }},
      {"note step 15", "QV_FILE_VER_20230014",
       [](QvCommon* c, const std::string& p) { return QvfileUpdate().update_notefile_v15(c, p, "none"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string old = make(c.version);
    const Loaded before = loadAll(path_, 1);
    // A stroke count far beyond the records: the strokes do not decode.
    std::string broken = old;
    // The stroke block starts with its 4-byte length, so the count sits at offset 4. The bytes ff
    // ff 00 00 read as 65535. The string needs its explicit length because the zero bytes would
    // end the literal early.
    const size_t countAt = static_cast<size_t>(before.pages[0].TOTALPATH) + 4;
    broken.replace(countAt, 4, std::string("\xff\xff\x00\x00", 4));
    writeBytes(path_, broken);
    EXPECT_NE(c.step(&common_, path_), 0);
    EXPECT_EQ(fileBytes(path_), broken);
    EXPECT_FALSE(pathExists(path_ + ".update"));
    // A cancel: the old file back, byte for byte.
    writeBytes(path_, old);
    // The flag is raised before the step starts, so the step must not clear it on entry. It is
    // lowered again below because both cases share common_.
    common_.STOP_FILE_UPDATE = true;
    EXPECT_EQ(c.step(&common_, path_), 52);
    EXPECT_EQ(fileBytes(path_), old);
    common_.STOP_FILE_UPDATE = false;
  }
}
