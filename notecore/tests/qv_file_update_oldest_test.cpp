// The upgrade of the oldest tag-less files: screen frames become main
// layers and traced strokes, five-star items become five-star strokes, the
// kind follows the file name, refusals touch nothing, failures put the old
// file back, and a failed rename back keeps the side file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "qv_backup/qv_update_drivers.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_md5.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/durable_write_fixture.h"
#include "support/legacy_note.h"
#include "support/note_file_builder.h"
#include "support/note_fixture.h"
#include "support/oldest_note.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

// Size of a page as read back, one byte per pixel, so a layer holds 1404 * 1872 = 2628288 bytes.
constexpr int W = 1404;
constexpr int H = 1872;

// Page 7: a black and a light-gray bar; page 8: no bitmap; page 9: a
// dark-gray bar and two FIVESTAR items, one of them short.
std::vector<OldestPage> threePages() {
  // The numbers 7, 8 and 9 differ from the positions 1, 2 and 3, which shows whether an upgrade
  // numbers pages by position or keeps their own numbers. The bars lie apart so that each can be
  // probed by a single pixel.
  OldestPage a;
  a.number = 7;
  a.frame = oldestWhiteFrame();
  oldestFillRect(a.frame, 100, 200, 200, 60, kOldBlack);
  oldestFillRect(a.frame, 600, 700, 150, 40, kOldLightGray);
  OldestPage b;
  b.number = 8;
  OldestPage c;
  c.number = 9;
  c.frame = oldestWhiteFrame();
  oldestFillRect(c.frame, 900, 300, 100, 50, kOldDarkGray);
  c.fivestars = {"10,20,30", "100,200,300,400"};
  return {a, b, c};
}

// Pixels are stored row by row: row 200, column 1173 is byte 200 * 1404 + 1173 = 281973. The
// read-back code has to be checked first, because the layer must exist and have the full width.
int pixel(const PageReadBack& p, int row, int col) { return p.layers[0][static_cast<size_t>(row) * W + col]; }

// Gives the value of the first entry with that key. An absent key yields "missing", so a failed
// comparison shows it apart from an empty value.
std::string item(const PageReadBack& p, const std::string& key) {
  for (const auto& [k, v] : p.pageItems) {
    if (k == key) return v;
  }
  return "missing";
}

class OldestUpgradeTest : public DurableWriteTest {
 protected:
  // The seam outlives a test, and the hook set below refers to a local counter. Clearing it here
  // covers a test that stops at a failed assertion before clearing it itself.
  void TearDown() override {
    qv_set_io_seam(nullptr);
    DurableWriteTest::TearDown();
  }
};

}  // namespace

// Follows three old pages through the upgrade to a note: one with two bars, one without a bitmap
// and one with five-star items. Layers are checked by single pixels, strokes by colour and
// numbering.
TEST_F(OldestUpgradeTest, NotePagesBecomeLayersAndTracedStrokes) {
  const std::string path = dir_.file("old.note");
  buildOldestNote(path, threePages());
  // The page identifiers contain the hash of the old file, which can no longer be computed once
  // the upgrade has replaced it.
  const std::string md5 = calculateFileMD5(path);
  QvCommon common;
  // A recognisable value that must turn up as m_drawVersion of the five-star stroke on the third
  // page.
  common.DRAWVERSION = 4;
  ASSERT_EQ(0, QvfileUpdate().upgrade_non_q_format_file(&common, path));
  EXPECT_EQ("noteQV_FILE_VER_20230015", fileBytes(path).substr(0, 24));
  EXPECT_FALSE(pathExists(path + ".update"));
  ASSERT_TRUE(verify_file_useful(path, false));
  Filefeature f;
  ASSERT_EQ(0, QvfileLoad().load_filefeature(path, f));
  EXPECT_EQ(1, f.ANTIALIASING_CONVERT);
  EXPECT_EQ(0, f.HORIZONTAL_CHECK);
  // A note numbers its pages by position.
  const std::vector<std::string> keys = fileIndexKeys(path);
  for (const char* key : {"PAGE1", "PAGE2", "PAGE3", "DIRTY", "FILE_FEATURE", "STYLE_style_white"}) {
    EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), key)) << key;
  }
  EXPECT_EQ(keys.end(), std::find(keys.begin(), keys.end(), "PAGE7"));

  const PageReadBack first = readPage(path, 1, W, H);
  ASSERT_EQ(0, first.code);
  // Frame column x, line y lands on page row x, column 1403 - y.
  EXPECT_EQ(0, pixel(first, 200, W - 1 - 230));
  EXPECT_EQ(201, pixel(first, 675, W - 1 - 720));
  // Row 1000 stands for frame column 1000, which neither bar reaches, so the page is white there.
  EXPECT_EQ(255, pixel(first, 1000, 700));
  EXPECT_EQ("MAINLAYER,BGLAYER", item(first, "LAYERSEQ"));
  // The identifier keeps the old page number 7 although the page is now stored as PAGE1.
  EXPECT_EQ(md5 + "PAGEID0007", item(first, "PAGEID"));
  EXPECT_EQ("style_white", item(first, "PAGESTYLE"));
  QvfileLoad load;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  Pagefeature p1;
  ASSERT_EQ(0, load.load_pagefeature(path, p1, 1, flags));
  // Each of the two bars must give at least one stroke; how many the tracing makes of a bar is
  // left open.
  ASSERT_GE(p1.trails.size(), 2u);
  EXPECT_GT(p1.BGLAYER, 0);
  std::vector<int> colours;
  for (size_t i = 0; i < p1.trails.size(); ++i) {
    const TrailContainer& t = p1.trails[i];
    colours.push_back(t.penColor);
    EXPECT_EQ(1, t.pageNum);
    EXPECT_EQ(0, t.layer);
    EXPECT_EQ(15819, t.maxX);
    EXPECT_EQ(static_cast<int>(i) + 1, t.m_trailNumInPage);  // numbered on from the largest, 1 first
  }
  // Black strokes first, then light gray.
  EXPECT_TRUE(colours.front() == 0 || colours.front() == 1) << colours.front();
  // Two neighbouring values are accepted for each shade: 0 or 1 for black, 201 or 202 for light
  // gray, 157 or 158 for dark gray. Checking only the first and last stroke relies on the tracing
  // going shade by shade.
  EXPECT_TRUE(colours.back() == 201 || colours.back() == 202) << colours.back();

  const PageReadBack second = readPage(path, 2, W, H);
  ASSERT_EQ(0, second.code);
  // A page without a bitmap still gets a complete layer, with every pixel white.
  EXPECT_EQ(std::vector<unsigned char>(static_cast<size_t>(W) * H, 255), second.layers[0]);
  EXPECT_TRUE(second.strokes.empty());
  EXPECT_EQ("0", item(second, "TOTALPATH"));

  Pagefeature p3;
  ASSERT_EQ(0, load.load_pagefeature(path, p3, 3, flags));
  ASSERT_EQ(1u, p3.fivestars.size());  // the short item is skipped
  ASSERT_FALSE(p3.trails.empty());
  // The five-star stroke comes before the traced ones, so it is found at index 0 even though the
  // number of traced strokes is not fixed.
  EXPECT_EQ("fiveStarsSignal", p3.trails[0].rrd.predictName);
  EXPECT_EQ(4, p3.trails[0].m_drawVersion);
  bool darkGray = false;
  for (const TrailContainer& t : p3.trails) darkGray = darkGray || t.penColor == 157 || t.penColor == 158;
  EXPECT_TRUE(darkGray);
}

// The capitals in the name show that the extension is matched without regard to case. The other
// differences from a note are checked here too: page numbers are kept and there is no background
// layer.
TEST_F(OldestUpgradeTest, MarkNameInCapitalsKeepsThePageNumbers) {
  const std::string path = dir_.file("OLD.MARK");
  std::vector<OldestPage> pages = threePages();
  // Drops page 9 and leaves one page with a bitmap and one without.
  pages.pop_back();
  // The third argument reappears in lower case in the page style, style_white_r7q, and goes
  // together with HORIZONTAL_CHECK being 1, where the note built without it has 0.
  buildOldestNote(path, pages, "R7Q");
  ASSERT_EQ(0, QvfileUpdate().upgrade_non_q_format_file(nullptr, path));
  EXPECT_EQ("markQV_FILE_VER_20230015", fileBytes(path).substr(0, 24));
  const std::vector<std::string> keys = fileIndexKeys(path);
  EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), "PAGE7"));
  EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), "PAGE8"));
  EXPECT_EQ(keys.end(), std::find(keys.begin(), keys.end(), "PAGE1"));
  const PageReadBack p = readPage(path, 7, W, H);
  ASSERT_EQ(0, p.code);
  EXPECT_EQ("MAINLAYER", item(p, "LAYERSEQ"));
  EXPECT_EQ("0", item(p, "BGLAYER"));
  EXPECT_EQ("none", item(p, "LAYERINFO"));
  EXPECT_EQ("style_white_r7q", item(p, "PAGESTYLE"));
  Filefeature f;
  ASSERT_EQ(0, QvfileLoad().load_filefeature(path, f));
  EXPECT_EQ(1, f.HORIZONTAL_CHECK);
}

// Code 55 stands for refusals made before anything is touched: a missing file, a side file already
// present, or a name that is neither note nor mark. Code 57 comes later, once the header has been
// read, and the file must then be back at its path.
TEST_F(OldestUpgradeTest, RefusalsAndWrongHeaders) {
  const std::string note = dir_.file("r.note");
  const std::string old = buildOldestNote(note, threePages());
  QvfileUpdate u;
  EXPECT_EQ(55, u.upgrade_non_q_format_file(nullptr, dir_.file("missing.note")));
  // An existing side file may be the sole copy left by an earlier failed run, so it must be
  // neither overwritten nor removed.
  writeBytes(note + ".update", "earlier");
  EXPECT_EQ(55, u.upgrade_non_q_format_file(nullptr, note));
  EXPECT_EQ(old, fileBytes(note));
  EXPECT_EQ("earlier", fileBytes(note + ".update"));
  // Needed for the calls on this path further down, which would otherwise be refused with 55
  // again.
  std::remove((note + ".update").c_str());
  const std::string other = dir_.file("r.txt");
  writeBytes(other, old);
  EXPECT_EQ(55, u.upgrade_non_q_format_file(nullptr, other));
  EXPECT_EQ(old, fileBytes(other));
  EXPECT_FALSE(pathExists(other + ".update"));
  // Not the oldest version: back at its path.
  std::string newer = old;
  // The oldest files have no tag, so the version starts at byte 0. The replacement has the same 20
  // characters and leaves the rest in place.
  newer.replace(0, 20, "QV_FILE_VER_20200001");
  writeBytes(note, newer);
  EXPECT_EQ(57, u.upgrade_non_q_format_file(nullptr, note));
  EXPECT_EQ(newer, fileBytes(note));
  EXPECT_FALSE(pathExists(note + ".update"));
  // No page in the index.
  buildOldestNote(note, {});
  EXPECT_EQ(5, u.upgrade_non_q_format_file(nullptr, note));
  EXPECT_FALSE(pathExists(note + ".update"));
}

TEST_F(OldestUpgradeTest, DamagedFramesAndFields) {
  const std::string path = dir_.file("d.note");
  struct Case {
    const char* name;
    std::string raw;
    std::vector<std::string> fivestars;
    int code;
  };
  // A frame shorter than the page leaves the rest white.
  std::vector<uint16_t> half(static_cast<size_t>(kOldFrameCols) * 10, kOldBlack);
  // Ten frame lines at two bytes per sample. The bytes are all zero, and the pixel check below
  // expects them as black.
  std::string halfRaw(half.size() * 2, '\0');
  // compressBound gives the largest size the output can need. compress then stores the real size
  // in len, and the resize cuts off the unused end so that the block holds only the zlib data.
  uLongf len = compressBound(halfRaw.size());
  std::string z(len, '\0');
  compress(reinterpret_cast<Bytef*>(&z[0]), &len, reinterpret_cast<const Bytef*>(halfRaw.data()), halfRaw.size());
  z.resize(len);
  // Bad five-star fields do not stop an upgrade, and neither does a frame that is too short; a
  // block that is not zlib data ends it with code 9.
  const Case cases[] = {
      {"short frame", z, {}, 0},
      {"not zlib", std::string(64, 'x'), {}, 9},
      {"fields that are no numbers", z, {"a,b,c,d", "1,2,3,4"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OldestPage p;
    p.rawData = c.raw;
    p.fivestars = c.fivestars;
    const std::string old = buildOldestNote(path, {p});
    EXPECT_EQ(c.code, QvfileUpdate().upgrade_non_q_format_file(nullptr, path));
    EXPECT_FALSE(pathExists(path + ".update"));
    if (c.code != 0) {
      EXPECT_EQ(old, fileBytes(path));
      continue;
    }
    const PageReadBack back = readPage(path, 1, W, H);
    ASSERT_EQ(0, back.code);
    EXPECT_EQ(0, pixel(back, 5, W - 1 - 5));      // the ten frame lines that were there
    EXPECT_EQ(255, pixel(back, 5, W - 1 - 100));  // the rest white
  }
  // A block length beyond the file and a non-decimal data site.
  std::string old = buildOldestNote(path, threePages());
  std::string bad = old;
  const size_t data = bad.find("<DATA:");
  const size_t end = bad.find('>', data);
  // "<DATA:" has six characters, so the decimal position starts at data + 6 and ends before the
  // closing bracket. The search stops at the first such entry, so only that block is damaged.
  const int site = std::stoi(bad.substr(data + 6, end - data - 6));
  // The first four bytes at that position are the block length. 0x7ffffff0 is 2147483632, far more
  // than the file holds, so the reader has to compare it with the file size before using it.
  bad.replace(static_cast<size_t>(site), 4, le32(0x7ffffff0u));
  writeBytes(path, bad);
  EXPECT_EQ(17, QvfileUpdate().upgrade_non_q_format_file(nullptr, path));
  EXPECT_EQ(bad, fileBytes(path));
  // Starts again from the undamaged bytes, so the second run fails because of the position alone.
  bad = old;
  bad[data + 6] = 'q';
  writeBytes(path, bad);
  EXPECT_EQ(17, QvfileUpdate().upgrade_non_q_format_file(nullptr, path));
  EXPECT_EQ(bad, fileBytes(path));
}

// Works by the same all-or-nothing rule as the mark steps: either a file that verifies or the
// exact input back at its path, and no side file in both cases.
TEST_F(OldestUpgradeTest, CutOffAndMutatedOldFilesEndWithACode) {
  const std::string path = dir_.file("m.note");
  std::vector<OldestPage> pages = threePages();
  pages.resize(2);
  const std::string old = buildOldestNote(path, pages);
  for (const std::string& input : damagedCopies(old, 5u, 15, 15)) {
    writeBytes(path, input);
    const int rc = QvfileUpdate().upgrade_non_q_format_file(nullptr, path);
    EXPECT_FALSE(pathExists(path + ".update"));
    if (rc == 0) {
      EXPECT_TRUE(verify_file_useful(path, false));
    } else {
      EXPECT_EQ(input, fileBytes(path)) << rc;
    }
  }
}

TEST_F(OldestUpgradeTest, AFailedRenameBackKeepsTheSideFile) {
  const std::string path = dir_.file("k.note");
  std::string old = buildOldestNote(path, threePages());
  // This version is refused only after the file has been moved aside, which forces the rename back
  // that the test lets fail.
  old.replace(0, 20, "QV_FILE_VER_20200001");
  writeBytes(path, old);
  int renames = 0;
  qv_set_io_seam([&](QvIoOp op, size_t bytes) -> size_t {
    // The first rename moves the old file aside and has to succeed; the second would bring it
    // back. Returning 0 makes an operation fail, so calls with a byte count of 0 get 1 instead and
    // go through.
    if (op == QvIoOp::Rename && ++renames == 2) return 0;  // the rename back
    return bytes == 0 ? 1 : bytes;
  });
  EXPECT_EQ(57, QvfileUpdate().upgrade_non_q_format_file(nullptr, path));
  // The hook holds a reference to the local counter and must be gone before the test returns.
  qv_set_io_seam(nullptr);
  EXPECT_EQ(2, renames);
  ASSERT_TRUE(pathExists(path + ".update"));
  // With the rename back failed, the side file holds the old content, so deleting it during
  // cleanup would lose the user's note.
  EXPECT_EQ(old, fileBytes(path + ".update"));
}

// Goes through the API instead of a single step: the drivers must recognise the oldest format,
// convert it first and then carry on until the file has the current version.
TEST_F(OldestUpgradeTest, DriversConvertThenClimb) {
  for (const char* name : {"climb.note", "climb.mark"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_.file(name);
    buildOldestNote(path, threePages());
    std::vector<std::string> steps;
    // The observer writes into a vector that lives for one pass of the loop, so it is removed
    // after the call and set again for the next name.
    set_update_step_observer([&](const std::string& step) { steps.push_back(step); });
    QvCommon common;
    PennibrixApi api;
    const bool mark = std::string(name).find("mark") != std::string::npos;
    ASSERT_TRUE(mark ? api.update_mark_file(&common, path, "none") : api.update_note_file(&common, path, "none"));
    set_update_step_observer(nullptr);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ("upgrade_non_q_format_file", steps[0]);
    EXPECT_EQ(QVFILE_VERSION, get_file_version(path));
    EXPECT_EQ(mark ? "mark" : "note", get_file_type(path));
    EXPECT_TRUE(verify_file_useful(path, false));
    QvfileLoad load;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    Pagefeature p;
    // The first old page is number 7: a mark keeps that number through all later steps, while a
    // note has it as page 1.
    ASSERT_EQ(0, load.load_pagefeature(path, p, mark ? 7 : 1, flags));
    EXPECT_FALSE(p.trails.empty());
  }
}
