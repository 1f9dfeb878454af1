// Page save and stroke block writing: round trips through the reader, the
// append rules of the container (old bytes a prefix, new index and tail), the
// three stroke block forms, staging boundaries, cut back after failures and
// bad input.
#include <gtest/gtest.h>
#include <platform/log_capture.h>
#include <sys/stat.h>

#include <cstdio>
#include <cmath>
#include <cstring>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/durable_write_fixture.h"
#include "support/note_file_builder.h"
#include "support/note_fixture.h"

using namespace notetest;
using testsupport::FileLogCapture;

namespace {

// Size of the fixture page in pixels. The width is also the target of the scaling from a 1920 wide
// device further down.
constexpr int W = 1404;
constexpr int H = 1872;

// Base of the save tests: one fixture note at path_ and its bytes in old_. Each check of an append
// or a cut back measures against old_, so a test that rebuilds the note has to store the new bytes
// there as well.
class SaveTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    G_TRAILS_COMPRESS_TYPE = 0;
    path_ = dir_.file("a.note");
    old_ = buildFixtureNote(path_, options_);
  }
  void TearDown() override {
    // The compression type and the I/O seam are globals that tests change. Resetting them here
    // also covers a test that a failed ASSERT ended early.
    G_TRAILS_COMPRESS_TYPE = 0;
    qv_set_io_seam(nullptr);
    DurableWriteTest::TearDown();
  }

  // The container rules after an append: the old file is a byte prefix, the
  // file ends with a tail that names a readable index reaching every module.
  void expectAppended() {
    // An ASSERT in this helper ends the helper but not the calling test, which goes on with its
    // own checks.
    const std::string now = fileBytes(path_);
    ASSERT_GT(now.size(), old_.size());
    EXPECT_EQ(now.compare(0, old_.size(), old_), 0) << "old bytes changed";
    // The last eight bytes are the word "tail" and a 32-bit site of the index. That site must lie
    // at or beyond the old size, because an index in the old part would mean that the append wrote
    // no index of its own.
    EXPECT_EQ(now.compare(now.size() - 8, 4, "tail"), 0);
    const uint32_t site = qv::decodeFixed32(reinterpret_cast<const unsigned char*>(now.data()) + now.size() - 4);
    EXPECT_GE(site, old_.size());
    EXPECT_TRUE(verify_file_useful(path_, false));
  }
  int tails() const {
    const std::string now = fileBytes(path_);
    int n = 0;
    // Counts the four letters wherever they occur, including a chance match inside module data, so
    // the tests compare the count before and after a save and do not rely on the number itself.
    for (size_t at = now.find("tail"); at != std::string::npos; at = now.find("tail", at + 1)) ++n;
    return n;
  }
  // The fixture strokes without those marked as deleted, which is what a page must give back after
  // a save.
  std::vector<TrailContainer> liveStrokes(int page, int count) {
    std::vector<TrailContainer> s = fixtureStrokes(page, count);
    delete_trails(s, true);
    return s;
  }

  // Changing the options has no effect on the note that SetUp has already built; it must be built
  // again.
  FixtureOptions options_;
  std::string path_;
  std::string old_;
};

TEST_F(SaveTest, StrokeBlockInEachFormReadsBackEqual) {
  struct Case {
    int type;
    int32_t marker;  // 0: raw block
  };
  for (const Case c : {Case{0, 0}, Case{1, TOTALPATH_LZ4_MARKER}, Case{2, TOTALPATH_ZLIB_MARKER}}) {
    SCOPED_TRACE(c.type);
    // Each round starts from a new note, since the save before it has appended to the file.
    old_ = buildFixtureNote(path_, options_);
    G_TRAILS_COMPRESS_TYPE = c.type;
    std::vector<TrailContainer> strokes = fixtureStrokes(1, 40);
    DIRTYDATA dirty;
    QvfileChange change;
    ASSERT_EQ(underFileLock(path_, [&] { return change.save_note_page_path(path_, 1, strokes, dirty, true); }), 0);
    expectAppended();
    std::vector<TrailContainer> expect = fixtureStrokes(1, 40);
    delete_trails(expect, true);
    EXPECT_EQ(strokes.size(), expect.size());  // the caller's list lost its deleted strokes
    const PageReadBack back = readPage(path_, 1, W, H);
    ASSERT_EQ(back.code, 0);
    EXPECT_EQ(back.strokes, strokeBytes(expect));
    // The block's own words.
    Pagefeature pf;
    PagefeatureReadFlag flags;
    // Reads just the field needed here. TOTALPATH is the file offset of the stroke block, so the
    // words below can be decoded straight from the file's bytes.
    flags.totalpath = true;
    ASSERT_EQ(QvfileLoad().load_pagefeature(path_, pf, 1, flags), 0);
    const std::string bytes = fileBytes(path_);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + pf.TOTALPATH;
    const uint32_t length = qv::decodeFixed32(p);
    if (c.marker == 0) {
      EXPECT_EQ(static_cast<int32_t>(qv::decodeFixed32(p + 4)), static_cast<int32_t>(expect.size()));
      // The length word does not count itself. It covers the 4 bytes of the stroke count and, for
      // each record, a 4-byte size word and the record, so two records of 100 and 50 bytes give 4
      // + 104 + 54 = 162.
      size_t raw = 4;
      for (const std::string& r : strokeBytes(expect)) raw += 4 + r.size();
      EXPECT_EQ(length, raw);
    } else {
      // A compressed block has its marker in the place where a raw block has the stroke count. Its
      // length must be 20 more than the word at offset 16, so 1000 there requires 1020.
      EXPECT_EQ(static_cast<int32_t>(qv::decodeFixed32(p + 4)), c.marker);
      EXPECT_EQ(length, qv::decodeFixed32(p + 16) + 20);
    }
  }
}

TEST_F(SaveTest, UnknownCompressTypeRefusedAndFileUnchanged) {
  G_TRAILS_COMPRESS_TYPE = 7;
  std::vector<TrailContainer> strokes = fixtureStrokes(1, 3);
  DIRTYDATA dirty;
  FileLogCapture log;
  // The type is a global that can hold any number, so an unknown one has to be refused before the
  // first byte is written.
  EXPECT_EQ(QvfileChange().save_note_page_path(path_, 1, strokes, dirty, false), 24);
  EXPECT_TRUE(log.contains("wrong G_TRAILS_COMPRESS_TYPE7"));
  EXPECT_EQ(fileBytes(path_), old_);
}

TEST_F(SaveTest, NoStrokesWritesNoBlock) {
  std::vector<TrailContainer> strokes;
  DIRTYDATA dirty;
  ASSERT_EQ(QvfileChange().save_note_page_path(path_, 1, strokes, dirty, true), 0);
  expectAppended();
  const PageReadBack back = readPage(path_, 1, W, H);
  ASSERT_EQ(back.code, 0);
  EXPECT_TRUE(back.strokes.empty());
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(path_, pf, 1, flags), 0);
  // Without strokes there is no block to point at and the offset is 0, but the page module, index
  // and tail are still written, as expectAppended shows.
  EXPECT_EQ(pf.TOTALPATH, 0);
  EXPECT_EQ(pf.PAGETEXTBOX, 0);
  EXPECT_EQ(pf.DISABLE, "none");
}

TEST_F(SaveTest, TextBoxesAndFiveStarsReachThePageModule) {
  std::vector<TrailContainer> strokes = fixtureStrokes(1, 7);
  DIRTYDATA dirty;
  ASSERT_EQ(QvfileChange().save_note_page_path(path_, 1, strokes, dirty, true), 0);
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(path_, pf, 1, flags), 0);
  // These fields are derived from the strokes being saved: the seven fixture strokes give a text
  // box flag, a DISABLE value and one five-star entry, where the empty list of the previous test
  // gives 0 and "none".
  EXPECT_EQ(pf.PAGETEXTBOX, 1);
  EXPECT_NE(pf.DISABLE, "none");
  EXPECT_EQ(pf.fivestars.size(), 1u);
}

TEST_F(SaveTest, DirtyCounterCountsSavesWhileOn) {
  DIRTYDATA dirty;
  dirty.on = true;
  dirty.count = 5;
  std::vector<TrailContainer> strokes = fixtureStrokes(1, 3);
  QvfileChange change;
  ASSERT_EQ(change.save_note_page_path(path_, 1, strokes, dirty, false), 0);
  ASSERT_EQ(change.save_note_page_path(path_, 1, strokes, dirty, false), 0);
  // Two saves take the counter from 5 to 7, and the file holds the same number. The third save
  // runs with the counter off and leaves the 7 in the file.
  EXPECT_EQ(dirty.count, 7u);
  EXPECT_EQ(QvfileLoad().get_file_dirtypages(path_), 7);
  dirty.on = false;
  ASSERT_EQ(change.save_note_page_path(path_, 1, strokes, dirty, false), 0);
  EXPECT_EQ(QvfileLoad().get_file_dirtypages(path_), 7);
}

// Records around the 2 MiB staging buffer: the staged bytes plus the next
// record at exactly 2 MiB stay staged, one byte more is written first, and a
// record larger than the buffer gets its own; the file holds the records in
// list order either way.
TEST_F(SaveTest, StagingBoundariesKeepListOrder) {
  const int limit = 2097152;
  // Builds a stroke whose record has exactly the given size by filling its custom string with the
  // bytes that are missing. The size asked for must not be smaller than the stroke without that
  // string, or the subtraction goes negative.
  auto sized = [](int recordSize) {
    TrailContainer t = fixtureStrokes(1, 1)[0];
    t.m_customString.clear();
    t.m_customString.assign(static_cast<size_t>(recordSize - get_trail_size(t)), 'c');
    return t;
  };
  // The second record takes 1004 bytes with its size word.
  for (int first : {limit - 4, limit - 3, limit - 1008, limit - 1007, limit + 10}) {
    SCOPED_TRACE(first);
    old_ = buildFixtureNote(path_, options_);
    std::vector<TrailContainer> strokes = {sized(first), sized(1000), sized(1001), fixtureStrokes(1, 2)[1]};
    ASSERT_EQ(get_trail_size(strokes[0]), first);
    const std::vector<std::string> expect = strokeBytes(strokes);
    FILE* fp = fopen(path_.c_str(), "rb+");
    ASSERT_TRUE(seek_to_filetail(fp));
    int site = -1;
    ASSERT_EQ(QvfileChange().save_trails_directly(fp, strokes, site), 0);
    // The test closes the file itself, so the call must hand the pointer back open.
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    EXPECT_EQ(site, static_cast<int>(old_.size()));
    const std::string bytes = fileBytes(path_);
    std::string want;
    size_t total = 4;
    for (const std::string& r : expect) {
      want += le32(static_cast<uint32_t>(r.size())) + r;
      total += 4 + r.size();
    }
    // Compares everything behind the old bytes, so the call may write the block and nothing else:
    // length, a count of 4, then the records in list order. The index and tail are left to the
    // caller.
    EXPECT_EQ(bytes.substr(old_.size()), le32(static_cast<uint32_t>(total)) + le32(4) + want);
  }
}

TEST_F(SaveTest, EmptyListWritesNothing) {
  FILE* fp = fopen(path_.c_str(), "rb+");
  ASSERT_TRUE(seek_to_filetail(fp));
  std::vector<TrailContainer> none;
  QvfileChange change;
  int site = 99;
  EXPECT_EQ(change.save_trails_directly(fp, none, site), 0);
  // The raw form reports an empty list by setting the site to 0, whereas the two compressed forms
  // leave it untouched, as the 99 below shows.
  EXPECT_EQ(site, 0);
  site = 99;
  EXPECT_EQ(change.save_trails_lz4(fp, none, site), 0);
  EXPECT_EQ(change.save_trails_zlib(fp, none, site), 0);
  EXPECT_EQ(site, 99);
  fclose(fp);
  EXPECT_EQ(fileBytes(path_), old_);
}

// Adds a context with two flagged layers and a stroke list, as save_note_page expects them.
class PageSaveTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    common_.DIRTY_DATA.on = true;
    for (const char* name : {"MAINLAYER", "LAYER2"}) {
      CIMAGE* image = common_.determine_cimage(name, 4, 1000);
      ASSERT_NE(image, nullptr);
      // The two layers get different seeds, 91 and 92, so that a mix-up between them shows when
      // they are read back.
      const std::vector<unsigned char> px = fixtureLayerPixels(3, W, H, name[0] == 'M' ? 91 : 92);
      memcpy(image->p, px.data(), px.size());
      common_.change_layer_save_flag(name);
    }
    common_.PAGETRAILS = fixtureStrokes(1, 14);
  }
  QvCommon common_;
};

TEST_F(PageSaveTest, FlaggedLayersAndStrokesReadBack) {
  common_.SAVE_BGLAYER = true;  // named but never written
  const PageReadBack before = readPage(path_, 1, W, H);
  ASSERT_EQ(before.code, 0);
  const int tailsBefore = tails();
  ASSERT_TRUE(underFileLock(path_, [&] {
    // The layer list holds more than is due for writing: LAYER1 has no flag and must keep its old
    // pixels, and the empty name between the two commas must be passed over.
    return QvfileChange().save_note_page(&common_, path_, 1, "MAINLAYER,LAYER1,,LAYER2,BGLAYER", common_.PAGETRAILS,
                                         4, 1000, true);
  }));
  expectAppended();
  EXPECT_EQ(tails() - tailsBefore, 3);  // two layers, then the strokes
  const PageReadBack back = readPage(path_, 1, W, H);
  ASSERT_EQ(back.code, 0);
  EXPECT_EQ(back.layers[0], fixtureLayerPixels(3, W, H, 91));
  EXPECT_EQ(back.layers[1], before.layers[1]);
  EXPECT_EQ(back.layers[2], fixtureLayerPixels(3, W, H, 92));
  EXPECT_EQ(back.layers[3], before.layers[3]);
  EXPECT_EQ(back.strokes, strokeBytes(liveStrokes(1, 14)));
  EXPECT_EQ(common_.PAGETRAILS.size(), liveStrokes(1, 14).size());  // no copy: the context's list was saved
  // One save raises the counter once, from 0 to 1, although it appends three times.
  EXPECT_EQ(QvfileLoad().get_file_dirtypages(path_), 1);
  // The other modules are still reached by the new index.
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path_, index), 0);
  EXPECT_EQ(index.fetch_modulesiis_totalnum("TITLE_"), 1);
  EXPECT_EQ(index.fetch_modulesiis_totalnum("STYLE_"), 3);
  EXPECT_GT(index.fetch_module_site_by_key("FILE_FEATURE"), 0);
}

// The whole save appends exactly what its steps append when each of them
// reads the file afresh, and every index it writes is in the written order.
TEST_F(PageSaveTest, SaveAppendsWhatItsStepsAppendOneByOne) {
  for (const bool dirtyOn : {true, false}) {
    SCOPED_TRACE(dirtyOn);
    writeBytes(path_, old_);
    const std::string stepwise = dir_.file("b.note");
    writeBytes(stepwise, old_);
    common_.DIRTY_DATA = DIRTYDATA{};
    common_.DIRTY_DATA.on = dirtyOn;
    // A copy of the counter taken before the save, so that both paths start from the same value
    // and must end at the same one.
    DIRTYDATA dirty = common_.DIRTY_DATA;
    std::vector<TrailContainer> strokes = fixtureStrokes(1, 14);
    QvfileChange change;
    ASSERT_TRUE(change.save_note_page(&common_, path_, 1, "MAINLAYER,LAYER2", common_.PAGETRAILS, 4, 1000, true));
    for (const char* name : {"MAINLAYER", "LAYER2"}) {
      CIMAGE* image = common_.determine_cimage(name, 4, 1000);
      // The step below passes width * height as the byte count, which is right only for one byte
      // per pixel.
      ASSERT_EQ(image->depth, 1);
      ASSERT_TRUE(change.save_note_page_layer(stepwise, 1, name, image->p, image->width * image->height));
    }
    // The strokes come after the layers because the whole save appends in that order; any other
    // order would give different bytes.
    ASSERT_EQ(change.save_note_page_path(stepwise, 1, strokes, dirty, true), 0);
    EXPECT_EQ(common_.DIRTY_DATA.count, dirty.count);
    const std::string whole = fileBytes(path_);
    EXPECT_GT(whole.size(), old_.size());
    // Compared with == inside EXPECT_TRUE so that a failure prints the message and not the
    // contents of two whole files.
    EXPECT_TRUE(whole == fileBytes(stepwise)) << "the save differs from its steps";
    expectAppended();
    // Every tail the save appended names an index in the written order.
    for (size_t at = whole.find("tail", old_.size()); at != std::string::npos; at = whole.find("tail", at + 1)) {
      const std::string cut = dir_.file("cut.note");
      // Cutting right behind a tail and its 4-byte site gives the file as it stood after that
      // append, so the intermediate indexes are checked as well as the last one.
      writeBytes(cut, whole.substr(0, at + 8));
      Fileindex index;
      ASSERT_EQ(QvfileLoad().load_fileindex(cut, index), 0);
      std::vector<ModuleQvIndexItem> sorted = index.m_fileindex_modulesiis;
      sort_modulesii_asc(sorted);
      ASSERT_EQ(sorted.size(), index.m_fileindex_modulesiis.size());
      for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(index.m_fileindex_modulesiis[i].key, sorted[i].key);
    }
  }
}

TEST_F(PageSaveTest, NoFlaggedLayerWritesOnlyTheStrokes) {
  common_.SAVE_MAINLAYER = common_.SAVE_LAYER2 = false;
  const int tailsBefore = tails();
  ASSERT_TRUE(QvfileChange().save_note_page(&common_, path_, 1, "MAINLAYER,LAYER2", common_.PAGETRAILS, 4, 1000,
                                            false));
  // The single new tail belongs to the strokes: a layer that is listed but not flagged must not
  // cause an append.
  EXPECT_EQ(tails() - tailsBefore, 1);
  expectAppended();
}

TEST_F(PageSaveTest, OtherDeviceWidthRescalesIntoTheSaveImage) {
  // A T7 device (1920 wide) saving into a T8 file (1404 wide).
  std::vector<TrailContainer> strokes = fixtureStrokes(1, 14);
  const std::vector<TrailContainer> original = strokes;
  ASSERT_TRUE(QvfileChange().save_note_page(&common_, path_, 1, "MAINLAYER", strokes, 5, 1000, true));
  // The strokes are scaled for the file, and this must happen on a copy because the caller goes on
  // drawing with its own coordinates.
  EXPECT_EQ(strokeBytes(strokes), strokeBytes(original));  // the caller's list is not touched
  ASSERT_NE(common_.SAVEVERTCIMAGE, nullptr);
  EXPECT_EQ(common_.SAVEVERTCIMAGE->width, W);
  EXPECT_EQ(common_.SAVEVERTCIMAGE->height, H);
  const PageReadBack back = readPage(path_, 1, W, H);
  ASSERT_EQ(back.code, 0);
  ASSERT_EQ(back.layers[0].size(), static_cast<size_t>(W) * H);
  QvfileLoad loader;
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(loader.load_pagefeature(path_, pf, 1, flags), 0);
  std::vector<TrailContainer> live = original;
  delete_trails(live, true);
  ASSERT_EQ(pf.trails.size(), live.size());
  const double k = 1404.0 / 1920.0;
  // The scale is 1404 / 1920 = 0.73125, so an x of 100 is stored as 73 after rounding to the
  // nearest integer.
  EXPECT_EQ(pf.trails[0].m_points[0].x, static_cast<int>(std::lround(live[0].m_points[0].x * k)));
}

TEST_F(PageSaveTest, TrimmingRectangleMapsTheStrokes) {
  common_.TRIMMING_RECT_CV = cv::Rect(0, 0, W / 2, H / 2);
  std::vector<TrailContainer> strokes = fixtureStrokes(1, 14);
  ASSERT_TRUE(QvfileChange().save_note_page(&common_, path_, 1, "MAINLAYER", strokes, 4, 1000, true));
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(path_, pf, 1, flags), 0);
  std::vector<TrailContainer> live = fixtureStrokes(1, 14);
  delete_trails(live, true);
  ASSERT_EQ(pf.trails.size(), live.size());
  // The rectangle covers the upper left quarter of the page, so the stored points must differ from
  // the drawn ones; the exact mapping is not checked. The rectangle in the context must come out
  // of the save unchanged.
  EXPECT_NE(pf.trails[0].m_points[0], live[0].m_points[0]);
  EXPECT_EQ(common_.TRIMMING_RECT_CV, cv::Rect(0, 0, W / 2, H / 2));
}

TEST_F(PageSaveTest, FlaggedLayerWithoutModuleFailsAndCutsBack) {
  options_.allLayers = false;
  old_ = buildFixtureNote(path_, options_);
  FileLogCapture log;
  // MAINLAYER is written first, then LAYER2 has no module ("none" is not NOTE).
  EXPECT_FALSE(QvfileChange().save_note_page(&common_, path_, 1, "MAINLAYER,LAYER2", common_.PAGETRAILS, 4, 1000,
                                             true));
  EXPECT_TRUE(log.contains("page type is :none"));
  // The layer written first was a complete append of its own, yet it goes too: a save that fails
  // at a later step leaves nothing of its earlier steps.
  EXPECT_EQ(fileBytes(path_), old_);
}

TEST_F(PageSaveTest, BadInputLeavesTheFileUnchanged) {
  QvfileChange change;
  DIRTYDATA dirty;
  std::vector<TrailContainer> strokes = fixtureStrokes(1, 3);
  FileLogCapture log;
  EXPECT_EQ(change.save_note_page_path(path_, 0, strokes, dirty, false), 24);
  EXPECT_TRUE(log.contains("para iPage value error, page not exist"));
  EXPECT_EQ(change.save_note_page_path(path_, -3, strokes, dirty, false), 24);
  // The note has one page, so 2 is a valid number without a page and gets 13, while 0 and -3 are
  // refused with 24.
  EXPECT_EQ(change.save_note_page_path(path_, 2, strokes, dirty, false), 13);  // past the end
  EXPECT_FALSE(change.save_note_page(&common_, path_, 0, "MAINLAYER", strokes, 4, 1000, false));
  EXPECT_FALSE(change.save_note_page(&common_, path_, 9, "MAINLAYER", strokes, 4, 1000, false));
  EXPECT_FALSE(change.save_note_page(nullptr, path_, 1, "MAINLAYER", strokes, 4, 1000, false));
  EXPECT_EQ(fileBytes(path_), old_);
  EXPECT_FALSE(change.save_note_page(&common_, dir_.file("missing.note"), 1, "MAINLAYER", strokes, 4, 1000, false));
  // A damaged tail: the reader refuses, nothing is appended.
  std::string damaged = old_;
  // Eight bytes from the end is the first letter of "tail", so the file no longer ends in a valid
  // tail although all the rest is intact.
  damaged[damaged.size() - 8] = 'x';
  writeBytes(path_, damaged);
  EXPECT_FALSE(change.save_note_page(&common_, path_, 1, "MAINLAYER", strokes, 4, 1000, false));
  EXPECT_NE(change.save_note_page_path(path_, 1, strokes, dirty, false), 0);
  EXPECT_EQ(fileBytes(path_), damaged);
}

// A write, sync or close that fails (a full disk, an I/O error) makes the
// operation fail and the file is cut back to its old tail.
TEST_F(PageSaveTest, FailedAppendIsCutBack) {
  struct Case {
    QvIoOp kind;
    int nth;
  };
  // The numbers reach into different stages of the save, which must make at least ten writes and
  // three syncs. With fewer, the chosen operation would never come, the save would succeed and the
  // check would fail.
  for (const Case c : {Case{QvIoOp::Write, 0}, Case{QvIoOp::Write, 2}, Case{QvIoOp::Write, 5},
                       Case{QvIoOp::Write, 9}, Case{QvIoOp::Sync, 0}, Case{QvIoOp::Sync, 2}}) {
    SCOPED_TRACE(static_cast<int>(c.kind) * 100 + c.nth);
    writeBytes(path_, old_);
    std::vector<TrailContainer> strokes = fixtureStrokes(1, 14);
    failOneOperation(c.kind, c.nth);
    EXPECT_FALSE(QvfileChange().save_note_page(&common_, path_, 1, "MAINLAYER,LAYER2", strokes, 4, 1000, true));
    // Removed before the file is read and before the next round writes the old bytes back.
    qv_set_io_seam(nullptr);
    EXPECT_EQ(fileBytes(path_), old_);
  }
}

// When the cut back fails as well the file ends without a tail and every
// later append refuses it.
TEST_F(PageSaveTest, FileWithoutTailRefusesAppends) {
  // Lets half of the third write through and then refuses the truncation that would undo it. The
  // counter is static because a lambda without captures has no other place to keep it between
  // calls.
  qv_set_io_seam([](QvIoOp op, size_t bytes) -> size_t {
    static int writes = 0;
    if (op == QvIoOp::Truncate) return 0;
    if (op == QvIoOp::Write && ++writes == 3) return bytes / 2;
    return bytes;
  });
  std::vector<TrailContainer> strokes = fixtureStrokes(1, 14);
  DIRTYDATA dirty;
  EXPECT_NE(QvfileChange().save_note_page_path(path_, 1, strokes, dirty, false), 0);
  qv_set_io_seam(nullptr);
  const std::string cut = fileBytes(path_);
  // First makes sure that the damage is the intended one: the old bytes are intact and a piece of
  // the failed append follows them, with no tail at the end.
  ASSERT_GT(cut.size(), old_.size());
  EXPECT_EQ(cut.compare(0, old_.size(), old_), 0);
  FileLogCapture log;
  EXPECT_NE(QvfileChange().save_note_page_path(path_, 1, strokes, dirty, false), 0);
  // The refused append must not add to the damage, so the old bytes at the front stay as they are.
  EXPECT_EQ(fileBytes(path_), cut);
}

}  // namespace
