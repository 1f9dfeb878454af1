// Defragmentation: compact copies that read back equal, stroke conversion,
// page keys, refusals, failures that put the old file back, leftover side
// files, and that no lock is taken inside.
#include "qv_backup/qv_file_defrag.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_md5.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/bytes_read.h"
#include "support/durable_write_fixture.h"
#include "support/note_digest.h"
#include "support/note_fixture.h"

using namespace notetest;

namespace {

constexpr int W = 1404;
constexpr int H = 1872;

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> indexKeys(const std::string& path) {
  Fileindex index;
  std::vector<std::string> keys;
  if (QvfileLoad().load_fileindex(path, index) != 0) return keys;
  std::vector<ModuleItem> items;
  index.get_fileindex_moduleitems(items);
  for (const ModuleItem& i : items) keys.push_back(i.key + "=" + (i.key == "DIRTY" ? i.value : ""));
  return keys;
}

std::vector<TrailContainer> pageStrokes(const std::string& path, int page) {
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  EXPECT_EQ(QvfileLoad().load_pagefeature(path, pf, page, flags), 0);
  return pf.trails;
}

class DefragTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    path_ = dir_.file("a.note");
    side_ = path_ + ".defrag";
    FixtureOptions o;
    o.pages = 3;
    old_ = buildFixtureNote(path_, o);
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    qv_set_io_seam_write_errno(EIO);
    DurableWriteTest::TearDown();
  }
  int defrag(int flag = 0, const std::string& backup = "none") {
    return QvFileDefrag().defrag_note_file(path_, backup, flag);
  }
  // Appends dead bytes: each setter writes a new page module, index and tail.
  void addDeadBytes() {
    for (const char* lang : {"de", "fr", "it", "es"}) ASSERT_TRUE(QvfileChange().set_page_recogn_language(path_, 2, lang));
  }

  std::string path_, side_, old_;
};

TEST_F(DefragTest, DeadBytesGoAndTheNoteReadsBackEqual) {
  addDeadBytes();
  const std::vector<std::string> before = noteDigest(path_);
  const long sizeBefore = static_cast<long>(fileBytes(path_).size());
  std::vector<PageReadBack> pages;
  for (int p = 1; p <= 3; ++p) pages.push_back(readPage(path_, p, W, H));
  testsupport::FileLogCapture log;
  ASSERT_EQ(defrag(), 0);
  EXPECT_LT(static_cast<long>(fileBytes(path_).size()), sizeBefore);
  EXPECT_EQ(noteDigest(path_), before);
  for (int p = 1; p <= 3; ++p) {
    const PageReadBack back = readPage(path_, p, W, H);
    EXPECT_EQ(back.layers, pages[p - 1].layers);
    EXPECT_EQ(back.strokes, pages[p - 1].strokes);
  }
  EXPECT_FALSE(exists(side_));
  EXPECT_TRUE(verify_file_useful(path_, false));
  EXPECT_TRUE(log.contains("after defrag size:"));
  // The save counter starts again; the unused template and the stored white
  // page are gone, a fresh white page is the last template.
  const std::vector<std::string> keys = indexKeys(path_);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "DIRTY=0"), keys.end());
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "STYLE_unused_style="), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "STYLE_style_white="), 1);
  // A second run finds nothing more to drop.
  const std::string once = fileBytes(path_);
  ASSERT_EQ(defrag(), 0);
  EXPECT_EQ(fileBytes(path_).size(), once.size());
}

// Makes the BGLAYER module of a page unreadable: its length word is cut to
// one that runs past the end of the file.
void breakBackground(const std::string& path, int page) {
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(path, pf, page, flags), 0);
  ASSERT_GT(pf.BGLAYER, 0);
  FILE* fp = fopen(path.c_str(), "rb+");
  ASSERT_NE(fp, nullptr);
  const unsigned char huge[4] = {0xFF, 0xFF, 0xFF, 0x7F};
  ASSERT_EQ(fseek(fp, pf.BGLAYER, SEEK_SET), 0);
  ASSERT_EQ(fwrite(huge, 1, 4, fp), 4u);
  fclose(fp);
}

// The file a defragmentation writes, byte for byte (the digest of its bytes
// as the engine wrote it when the page writers still read the file module
// anew for every page): notes with a title and a link on every page and dead
// bytes, compacted and converted, and one whose page 2 background cannot be
// read (the white style instead).
TEST_F(DefragTest, WritesTheSameBytesAsBefore) {
  struct Case {
    const char* name;
    int flag;
    bool brokenBackground;
    const char* md5;
  };
  const Case cases[] = {
      {"compacted", 0, false, "6e627e4aa3371d995c0be886d6b9cd93"},
      {"converted", 1, false, "313e7faea61c63d9bba030e3a3bd6a61"},
      {"background unreadable", 0, true, "fb3af982058369ae5270c4337cd27619"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureOptions o;
    o.pages = 6;
    o.sideBlocks = true;
    buildFixtureNote(path_, o);
    addDeadBytes();
    if (c.brokenBackground) breakBackground(path_, 2);
    testsupport::FileLogCapture log;
    ASSERT_EQ(defrag(c.flag), 0);
    EXPECT_EQ(calculateFileMD5(path_), c.md5);
    EXPECT_EQ(log.contains("bglayer load_layerfeature error, user style_white instead"), c.brokenBackground);
  }
}

// Appends a new index holding every entry of the current one and `extra`
// entries of a kind no reader looks at (site 0), then the tail.
void growIndex(const std::string& path, int extra) {
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  std::vector<ModuleItem> items;
  index.get_fileindex_moduleitems(items);
  for (int i = 0; i < extra; ++i) items.push_back({"UNUSED_" + std::to_string(100000 + i), "0"});
  FILE* fp = fopen(path.c_str(), "rb+");
  ASSERT_NE(fp, nullptr);
  ASSERT_TRUE(seek_to_filetail(fp));
  const long indexSite = ftell(fp);
  ASSERT_TRUE(write_moduleitem_to_file(fp, items, true));
  ASSERT_TRUE(write_tailstr_to_file(fp, static_cast<unsigned long>(indexSite)));
  ASSERT_TRUE(qvfff(fp, true, false, true));
}

// A defragmentation reads its source's index a few times, not once a page:
// growing the index by about a megabyte of entries that no page refers to
// adds far fewer than one index length a page to what it reads.
TEST_F(DefragTest, ReadsTheIndexAFewTimesNotOnceAPage) {
  constexpr int kPages = 60;
  FixtureOptions o;
  o.pages = kPages;
  o.strokes = 4;
  o.allLayers = false;
  if (bytesReadSoFar() < 0) GTEST_SKIP() << "no /proc/self/io";
  int64_t read[2] = {0, 0};
  int64_t size[2] = {0, 0};
  for (int grown = 0; grown < 2; ++grown) {
    buildFixtureNote(path_, o);
    growIndex(path_, grown == 1 ? 60000 : 0);
    size[grown] = static_cast<int64_t>(fileBytes(path_).size());
    const int64_t before = bytesReadSoFar();
    ASSERT_EQ(defrag(), 0);
    read[grown] = bytesReadSoFar() - before;
  }
  const int64_t extraIndex = size[1] - size[0];
  ASSERT_GT(extraIndex, 1000000);
  const double indexReads = static_cast<double>(read[1] - read[0]) / static_cast<double>(extraIndex);
  EXPECT_LT(indexReads, kPages / 2) << "bytes read: " << read[0] << " with the plain index, " << read[1]
                                    << " with " << extraIndex << " bytes more index";
}

// The comparison above can fail: a changed page value or another layer
// bitmap changes the digest.
TEST_F(DefragTest, DigestSeesChanges) {
  const std::vector<std::string> before = noteDigest(path_);
  ASSERT_TRUE(QvfileChange().set_page_recogn_language(path_, 3, "de"));
  EXPECT_NE(noteDigest(path_), before);
  FixtureOptions o;
  o.pages = 3;
  o.strokes = 11;
  buildFixtureNote(path_, o);
  EXPECT_NE(noteDigest(path_), before);
}

// Page blocks of recognition, external links and id tables, the file's
// highlight block and a stored cover: each copied, each still found.
TEST_F(DefragTest, EveryKindOfBlockIsCarriedOver) {
  FILE* fp = fopen(path_.c_str(), "rb+");
  ASSERT_TRUE(fp != nullptr);
  ASSERT_TRUE(seek_to_filetail(fp));
  auto block = [&fp](const std::string& bytes) {
    const int site = static_cast<int>(ftell(fp));
    EXPECT_TRUE(write_data_to_file(fp, bytes.data(), static_cast<int>(bytes.size())));
    return site;
  };
  Fileindex index;
  Filefeature ff;
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath_trails = false;
  ASSERT_EQ(QvfileLoad().load_fileindex_filefeature(path_, index, ff), 0);
  ASSERT_EQ(QvfileLoad().load_pagefeature(path_, pf, index, 2, flags), 0);
  pf.RECOGNFILE = block("recognition result file");
  pf.RECOGNTEXT = block("cmVjb2duaXNlZA==");
  pf.EXTERNALLINKINFO = block("external links of page 2");
  pf.IDTABLE = block("1=one;2=two");
  ff.HIGHLIGHTINFO = block("aGlnaGxpZ2h0");
  const int cover = block("cover picture bytes");
  std::vector<ModuleItem> items;
  pf.get_pagefeature(items);
  const int page = static_cast<int>(ftell(fp));
  ASSERT_TRUE(write_moduleitem_to_file(fp, items, false));
  ff.get_filefeature(items, 0);
  const int file = static_cast<int>(ftell(fp));
  ASSERT_TRUE(write_moduleitem_to_file(fp, items, false));
  index.get_fileindex_moduleitems(items);
  for (ModuleItem& i : items) {
    if (i.key == "PAGE2") i.value = std::to_string(page);
    if (i.key == "FILE_FEATURE") i.value = std::to_string(file);
  }
  items.push_back({"COVER_2", std::to_string(cover)});
  const long indexSite = ftell(fp);
  ASSERT_TRUE(write_moduleitem_to_file(fp, items, true));
  ASSERT_TRUE(write_tailstr_to_file(fp, static_cast<unsigned long>(indexSite)));
  ASSERT_TRUE(qvfff(fp, true, false, true));
  ASSERT_TRUE(verify_file_useful(path_, false));
  const std::vector<std::string> before = noteDigest(path_);
  ASSERT_EQ(std::count(before.begin(), before.end(), "COVER_2:" + std::string("none")), 0);
  ASSERT_EQ(defrag(), 0);
  EXPECT_EQ(noteDigest(path_), before);
  QvfileLoad load;
  EXPECT_EQ(load.get_idtable(path_, 2), "1=one;2=two");
  EXPECT_EQ(load.get_page_recogn_text(path_, 2), "cmVjb2duaXNlZA==");
  EXPECT_EQ(load.get_page_external_linkinfo(path_, 2), "external links of page 2");
  const std::vector<std::string> keys = indexKeys(path_);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "COVER_2="), 1);
}

TEST_F(DefragTest, MarkFileKeepsItsPageNumbersWithGaps) {
  const std::string mark = dir_.file("a.mark");
  FixtureOptions o;
  o.pages = 5;
  o.tag = "mark";
  o.allLayers = false;
  buildFixtureNote(mark, o);
  // Drop pages 3 and 4 from the index.
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(mark, index), 0);
  std::vector<ModuleQvIndexItem> kept;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) {
    if (e.key != "PAGE3" && e.key != "PAGE4" && e.key.rfind("KEYWORD_0003", 0) != 0 &&
        e.key.rfind("KEYWORD_0004", 0) != 0) {
      kept.push_back(e);
    }
  }
  ASSERT_TRUE(generate_fileindex(mark, kept));
  const std::vector<std::string> before = noteDigest(mark);
  ASSERT_EQ(QvFileDefrag().defrag_mark_file(mark, "", 0), 0);
  EXPECT_EQ(noteDigest(mark), before);
  const std::vector<std::string> keys = indexKeys(mark);
  for (const char* page : {"PAGE1=", "PAGE2=", "PAGE5="}) EXPECT_EQ(std::count(keys.begin(), keys.end(), page), 1);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "PAGE3="), 0);
  // A mark page keeps MAINLAYER alone.
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(mark, pf, 5, flags), 0);
  EXPECT_GT(pf.fetch_layer_site("MAINLAYER"), 0);
  for (const char* l : {"LAYER1", "LAYER2", "LAYER3", "BGLAYER"}) EXPECT_EQ(pf.fetch_layer_site(l), 0) << l;
}

TEST_F(DefragTest, NoteWithAPageGapFailsAndIsPutBack) {
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex(path_, index), 0);
  std::vector<ModuleQvIndexItem> kept;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) {
    if (e.key != "PAGE2") kept.push_back(e);
  }
  ASSERT_TRUE(generate_fileindex(path_, kept));
  const std::string gapped = fileBytes(path_);
  testsupport::FileLogCapture log;
  EXPECT_EQ(defrag(), 18);
  EXPECT_TRUE(log.contains("write_style_with_dedup in failed"));
  EXPECT_EQ(fileBytes(path_), gapped);
  EXPECT_FALSE(exists(side_));
}

TEST_F(DefragTest, RefusalsLeaveTheFileAlone) {
  struct Case {
    const char* name;
    std::string path;
    int flag;
    int code;
    const char* log;
  };
  const std::string damaged = dir_.file("damaged.note");
  writeBytes(damaged, old_.substr(0, old_.size() - 5));
  const std::string folder = dir_.file("folder.note");
  mkdir(folder.c_str(), 0755);
  const Case cases[] = {
      {"missing", dir_.file("missing.note"), 0, 21, "file not exists"},
      {"flag 3", path_, 3, 24, "process_flag error"},
      {"flag -1", path_, -1, 24, "process_flag error"},
      {"damaged", damaged, 0, 5, "file_path is not normal"},
      {"a folder", folder, 0, 5, "file_path is not normal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = fileBytes(c.path);
    testsupport::FileLogCapture log;
    EXPECT_EQ(QvFileDefrag().defrag_note_file(c.path, "none", c.flag), c.code);
    EXPECT_TRUE(log.contains(c.log));
    EXPECT_EQ(fileBytes(c.path), bytes);
    EXPECT_FALSE(exists(c.path + ".defrag"));
  }
}

TEST_F(DefragTest, BackupIsMadeFirstUnlessNone) {
  const std::string backup = dir_.file("bak/a.note");
  ASSERT_EQ(defrag(0, ""), 0);
  EXPECT_FALSE(exists(backup));
  const std::string compact = fileBytes(path_);
  ASSERT_EQ(defrag(0, backup), 0);
  EXPECT_EQ(fileBytes(backup), compact);
  // A backup that cannot be made ends before anything is renamed.
  writeBytes(dir_.file("blocked"), "x");
  testsupport::FileLogCapture log;
  EXPECT_EQ(defrag(0, dir_.file("blocked/a.note")), 5);
  EXPECT_TRUE(log.contains("generate_backupfile_by_srcfile failed"));
  EXPECT_FALSE(exists(side_));
}

// A full disk at any write of the rewrite: 18, the old file back byte for
// byte, no side file, and the errno in the log.
TEST_F(DefragTest, FullDiskAtEveryWritePutsTheOldFileBack) {
  int writes = 0;
  qv_set_io_seam([&](QvIoOp op, size_t bytes) {
    if (op == QvIoOp::Write) ++writes;
    return bytes;
  });
  ASSERT_EQ(defrag(), 0);
  qv_set_io_seam(nullptr);
  ASSERT_GT(writes, 20);
  qv_set_io_seam_write_errno(ENOSPC);
  for (int nth = 0; nth < writes; nth += 3) {
    SCOPED_TRACE(nth);
    writeBytes(path_, old_);
    failOneOperation(QvIoOp::Write, nth);
    testsupport::FileLogCapture log;
    EXPECT_EQ(defrag(), 18);
    qv_set_io_seam(nullptr);
    EXPECT_TRUE(log.contains("No space left on device"));
    EXPECT_EQ(fileBytes(path_), old_);
    EXPECT_FALSE(exists(side_));
  }
}

// A rename, sync or removal that fails: the step's result, the note at its
// path with the old bytes or compacted, never only under the side name.
TEST_F(DefragTest, FailingRenamesSyncsAndRemovals) {
  struct Case {
    QvIoOp kind;
    int nth;
    int code;
    bool compacted;
    const char* log;
  };
  const Case cases[] = {
      {QvIoOp::Rename, 0, 37, false, "defrag file rename error.errno:"},
      {QvIoOp::Sync, 0, 37, false, "defrag file rename error.errno:"},  // the rename happened, its sync failed
      {QvIoOp::Sync, 1, 33, false, "qvfff error"},
      {QvIoOp::Remove, 0, 0, true, "Failed to remove file.errno:"},
  };
  addDeadBytes();
  const std::string aged = fileBytes(path_);
  const std::vector<std::string> digest = noteDigest(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    writeBytes(path_, aged);
    failOneOperation(c.kind, c.nth);
    testsupport::FileLogCapture log;
    EXPECT_EQ(defrag(), c.code);
    qv_set_io_seam(nullptr);
    EXPECT_TRUE(log.contains(c.log));
    if (c.compacted) {
      EXPECT_LT(fileBytes(path_).size(), aged.size());
    } else {
      EXPECT_EQ(fileBytes(path_), aged);
      EXPECT_FALSE(exists(side_));
    }
    EXPECT_EQ(noteDigest(path_), digest);
    std::remove(side_.c_str());
  }
}

// When the old file cannot even be put back, the side file is the only whole
// copy: it stays.
TEST_F(DefragTest, FailedRollbackKeepsTheSideFile) {
  int renames = 0;
  int writes = 0;
  qv_set_io_seam([&](QvIoOp op, size_t bytes) -> size_t {
    if (op == QvIoOp::Write && ++writes == 10) return 0;
    if (op == QvIoOp::Rename && ++renames == 2) return 0;
    return bytes;
  });
  testsupport::FileLogCapture log;
  EXPECT_EQ(defrag(), 18);
  qv_set_io_seam(nullptr);
  EXPECT_TRUE(log.contains("rollback rename error.errno:"));
  EXPECT_EQ(fileBytes(side_), old_);
  // The next run finds the path unusable and takes the side file back.
  EXPECT_EQ(defrag(), 0);
  EXPECT_FALSE(exists(side_));
  EXPECT_EQ(noteDigest(path_), [&] {
    writeBytes(dir_.file("old.note"), old_);
    return noteDigest(dir_.file("old.note"));
  }());
}

TEST_F(DefragTest, LeftoverSideFiles) {
  const std::vector<std::string> oldDigest = noteDigest(path_);
  struct Case {
    const char* name;
    bool pathPresent;
    bool pathSound;
    bool sideSound;
    int code;
    bool sideKept;
  };
  const Case cases[] = {
      {"path missing, side sound: recovered and compacted", false, false, true, 0, false},
      {"path damaged, side sound: recovered and compacted", true, false, true, 0, false},
      {"path missing, side damaged: kept", false, false, false, 21, true},
      {"path damaged, side damaged: kept", true, false, false, 5, true},
      {"path sound, side damaged: replaced by this run", true, true, false, 0, false},
  };
  const std::string damaged = old_.substr(0, old_.size() - 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path_.c_str());
    if (c.pathPresent) writeBytes(path_, c.pathSound ? old_ : damaged);
    writeBytes(side_, c.sideSound ? old_ : damaged);
    const std::string sideBytes = fileBytes(side_);
    EXPECT_EQ(defrag(), c.code);
    EXPECT_EQ(exists(side_), c.sideKept);
    if (c.sideKept) {
      EXPECT_EQ(fileBytes(side_), sideBytes);
    }
    if (c.code == 0) {
      EXPECT_EQ(noteDigest(path_), oldDigest);
    }
  }
}

// The callers hold the file lock around the call; the defragmentation must
// not take it again on the same thread.
TEST_F(DefragTest, RunsUnderTheCallersFileLock) {
  EXPECT_EQ(underFileLock(path_, [&] { return defrag(); }), 0);
}

TEST_F(DefragTest, StrokeConversionKeepsEveryStroke) {
  const std::vector<TrailContainer> before = pageStrokes(path_, 1);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(defrag(1), 0);
  std::vector<TrailContainer> after = pageStrokes(path_, 1);
  ASSERT_EQ(after.size(), before.size());
  // Redrawing the layers draws five-star marks as the standard star (every
  // drawing generation does), so their samples and width change; they stay
  // five-star marks. Every other stroke keeps its samples.
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].trailNum, before[i].trailNum);
    EXPECT_EQ(is_fivestar_trail(after[i]), is_fivestar_trail(before[i])) << i;
    if (!is_fivestar_trail(before[i])) EXPECT_EQ(after[i].m_points.size(), before[i].m_points.size()) << i;
    EXPECT_TRUE(after[i].m_drawVersion != 1 && after[i].m_drawVersion != 400) << i;
  }
  // Already converted: a second run keeps the stored layers and strokes.
  const PageReadBack converted = readPage(path_, 1, W, H);
  ASSERT_EQ(defrag(1), 0);
  const PageReadBack again = readPage(path_, 1, W, H);
  EXPECT_EQ(again.layers, converted.layers);
  EXPECT_EQ(again.strokes, converted.strokes);
  ASSERT_EQ(defrag(2), 0);
  after = pageStrokes(path_, 1);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].m_drawVersion, before[i].m_drawVersion) << i;
    if (!is_fivestar_trail(before[i])) EXPECT_EQ(after[i].m_thickness, before[i].m_thickness) << i;
  }
}

// The word after a page stroke block's length: a compressed form's marker,
// or the stroke count of a raw block.
int32_t strokeBlockWord(const std::string& path, int page) {
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath_trails = false;
  EXPECT_EQ(QvfileLoad().load_pagefeature(path, pf, page, flags), 0);
  const std::string bytes = fileBytes(path);
  int32_t word = 0;
  if (pf.TOTALPATH > 0 && static_cast<size_t>(pf.TOTALPATH) + 8 <= bytes.size()) {
    memcpy(&word, bytes.data() + pf.TOTALPATH + 4, 4);
  }
  return word;
}

TEST_F(DefragTest, CompressedStrokeBlocksStayCompressedOnlyWhenCompacting) {
  for (const auto& [type, marker] : {std::pair<int, int32_t>{TOTALPATH_LZ4, TOTALPATH_LZ4_MARKER},
                                     std::pair<int, int32_t>{TOTALPATH_ZLIB, TOTALPATH_ZLIB_MARKER}}) {
    SCOPED_TRACE(type);
    writeBytes(path_, old_);
    std::vector<TrailContainer> strokes = fixtureStrokes(1, 12);
    DIRTYDATA dirty;
    G_TRAILS_COMPRESS_TYPE = type;
    const int saved = QvfileChange().save_note_page_path(path_, 1, strokes, dirty, true);
    G_TRAILS_COMPRESS_TYPE = TOTALPATH_RAW;
    ASSERT_EQ(saved, 0);
    ASSERT_EQ(strokeBlockWord(path_, 1), marker);
    const std::vector<std::string> records = strokeBytes(pageStrokes(path_, 1));
    ASSERT_EQ(defrag(0), 0);
    EXPECT_EQ(strokeBlockWord(path_, 1), marker);
    EXPECT_EQ(strokeBytes(pageStrokes(path_, 1)), records);
    ASSERT_EQ(defrag(1), 0);
    EXPECT_EQ(strokeBlockWord(path_, 1), static_cast<int32_t>(records.size()));
    EXPECT_EQ(pageStrokes(path_, 1).size(), records.size());
  }
}

TEST(DrawVersionByType, Table) {
  struct Case {
    std::vector<int> versions;
    int type;
    bool redraw;
    std::vector<int> after;
  };
  const Case cases[] = {
      {{1, 3}, 1, true, {3, 3}},     {{400}, 1, true, {4}},       {{3, 4}, 1, false, {3, 4}},
      {{3, 4}, 2, true, {1, 400}},   {{}, 2, true, {}},           {{1, 3}, 2, false, {1, 3}},
      {{1}, 0, false, {1}},
  };
  for (const Case& c : cases) {
    std::vector<TrailContainer> trails(c.versions.size());
    for (size_t i = 0; i < trails.size(); ++i) trails[i].m_drawVersion = c.versions[i];
    EXPECT_EQ(reset_trails_drawversion_by_type(trails, c.type), c.redraw);
    std::vector<int> after;
    for (const TrailContainer& t : trails) after.push_back(t.m_drawVersion);
    EXPECT_EQ(after, c.after);
  }
}

}  // namespace
