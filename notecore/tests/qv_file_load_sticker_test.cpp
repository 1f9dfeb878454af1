// Sticker files: rectangle, orientation, picture and strokes, and the
// picture written at a requested size; bad lengths and rectangles.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_trail.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "support/imaging_fixture.h"
#include "support/note_reader_fixture.h"

using imagingtest::ImagingNote;
using testsupport::FileLogCapture;

namespace {

// Writes small sticker files and reads their parts back. StickerDef describes a sticker,
// writeSticker turns it into index entries and blocks, and index() loads the index that most of
// the getters need beside the path. The later tests then leave parts out, give bad rectangles,
// overwrite a length or cut the file short. rle copies the compressed bytes into a string and
// frees the buffer the compressor allocated, so callers have nothing to release.
std::string rle(const cv::Mat& gray) {
  unsigned char* code = nullptr;
  int length = 0;
  compress_data_by_rle(gray.data, static_cast<int>(gray.total()), code, length);
  std::string bytes(reinterpret_cast<char*>(code), static_cast<size_t>(length));
  free(code);
  return bytes;
}

// The defaults give a complete sticker, so a test sets only the part it wants different.
struct StickerDef {
  std::string rect = "10,20,300,200";
  bool picture = true;
  bool trails = true;
  int32_t marker = 2;  // raw form: the stroke count
  int rotation = 1090;
};

class StickerTest : public notetest::ReaderTest {
 protected:
  std::string writeSticker(const std::string& name, const StickerDef& d) {
    const std::string path = dir_.file(name);
    ImagingNote note(path, 3, "stck");
    note.addBlock("STICKERRECT", d.rect);
    // The stored picture is 300 by 200 whatever d.rect says, so a rectangle that disagrees with it
    // can be tested on its own.
    cv::Mat gray(200, 300, CV_8UC1, cv::Scalar(255));
    gray(cv::Rect(10, 10, 30, 30)).setTo(0);
    picture_ = gray;
    if (d.picture) {
      note.addBlock("STICKERBITMAP", rle(gray));
    } else {
      // The key stays in the index with the value 0, which is a different case from a key that is
      // absent; MissingParts tries both.
      note.addEntry("STICKERBITMAP", 0);
    }
    if (d.trails) {
      std::vector<std::string> records;
      for (int i = 0; i < d.marker; ++i) {
        TrailContainer t;
        t.m_trailNumInPage = i + 1;
        // The buffer must have the size get_trail_size gives for this stroke before trail_to_data
        // fills it.
        std::string r(static_cast<size_t>(get_trail_size(t)), '\0');
        trail_to_data(t, reinterpret_cast<unsigned char*>(&r[0]));
        records.push_back(r);
      }
      note.addBlock("STICKERTRAILS", notetest::rawStrokePayload(d.marker, records));
    } else {
      note.addEntry("STICKERTRAILS", 0);
    }
    // The entry's value is the rotation itself, not the place of a block.
    note.addEntry("STICKERROTATION", d.rotation);
    EXPECT_TRUE(note.finish());
    digests_[path] = calculateFileMD5(path);
    return path;
  }

  // EXPECT is used because ASSERT cannot stand in a function that returns a value; on failure the
  // caller gets the index as far as it was filled.
  Fileindex index(const std::string& path) {
    Fileindex i;
    EXPECT_EQ(QvfileLoad().load_fileindex(path, i), 0);
    return i;
  }

  cv::Mat picture_;
};

}  // namespace

TEST_F(StickerTest, ReadsWhatWasWritten) {
  const std::string path = writeSticker("s.stck", {});
  cv::Rect rect;
  ASSERT_TRUE(QvfileLoad().get_sticker_rect(path, rect));
  EXPECT_EQ(rect, cv::Rect(10, 20, 300, 200));
  EXPECT_EQ(QvfileLoad().get_sticker_rotation(index(path)), 1090);
  cv::Mat picture;
  ASSERT_EQ(QvfileLoad().get_sticker_mat(path, index(path), picture), 0);
  EXPECT_EQ(picture.rows, 200);
  EXPECT_EQ(picture.cols, 300);
  EXPECT_EQ(cv::norm(picture, picture_, cv::NORM_INF), 0);
  // Five strokes go in and two come out, so the list is replaced, not appended to.
  std::vector<TrailContainer> trails(5);
  ASSERT_EQ(QvfileLoad().get_sticker_trails(path, index(path), trails), 0);
  ASSERT_EQ(trails.size(), 2u);
  EXPECT_EQ(trails[1].m_trailNumInPage, 2);
  const std::string out = dir_.file("s.png");
  // A width of 0 means no requested size: the picture keeps its own 300 columns, where the next
  // call scales it to 150.
  ASSERT_EQ(QvfileLoad().generate_sticker_png_with_specify_size(path, cv::Size(0, 50), out), 0);
  EXPECT_EQ(cv::imread(out).cols, 300);
  ASSERT_EQ(QvfileLoad().generate_sticker_png_with_specify_size(path, cv::Size(150, 100), out), 0);
  EXPECT_EQ(cv::imread(out).cols, 150);
  // The directory "no" does not exist, so the failure comes from writing the picture and has its
  // own code, 18.
  EXPECT_EQ(QvfileLoad().generate_sticker_png_with_specify_size(path, cv::Size(15, 10), dir_.file("no/x.png")), 18);
}

TEST_F(StickerTest, MissingParts) {
  StickerDef d;
  d.picture = false;
  d.trails = false;
  const std::string path = writeSticker("s.stck", d);
  cv::Mat picture;
  FileLogCapture log;
  EXPECT_EQ(QvfileLoad().get_sticker_mat(path, index(path), picture), 55);
  EXPECT_EQ(log.count("no STICKEBITMAP"), 1);
  EXPECT_EQ(QvfileLoad().generate_sticker_png_with_specify_size(path, cv::Size(), dir_.file("x.png")), 17);
  std::vector<TrailContainer> trails(3);
  // On failure the three strokes stay as they were; a block that states zero strokes, further
  // down, succeeds and empties the list.
  EXPECT_EQ(QvfileLoad().get_sticker_trails(path, index(path), trails), 55);
  EXPECT_EQ(trails.size(), 3u);
  cv::Rect rect;
  EXPECT_TRUE(QvfileLoad().get_sticker_rect(path, rect));
  // Entries missing from the index.
  Fileindex bare;
  EXPECT_FALSE(QvfileLoad().get_sticker_rect(path, bare, rect));
  EXPECT_EQ(log.count("no sticker rect"), 1);
  EXPECT_EQ(QvfileLoad().get_sticker_rotation(bare), -1);
  StickerDef zero;
  zero.marker = 0;
  const std::string none = writeSticker("z.stck", zero);
  trails.resize(2);
  EXPECT_EQ(QvfileLoad().get_sticker_trails(none, index(none), trails), 0);
  EXPECT_TRUE(trails.empty());
}

TEST_F(StickerTest, RectanglesAndLengthsAreCheckedFirst) {
  struct Case {
    std::string rect;
    int expected;
  };
  // A rectangle too large for any page, or without area, makes no picture.
  for (const Case& c : std::vector<Case>{{"0,0,30000,30000", 17}, {"0,0,0,200", 17}, {"0,0,-5,20", 17},
                                         {"garbage", 17}, {"1,1,300,200", 0}}) {
    StickerDef d;
    // The same name is written again on each pass; writeSticker renews the digest along with the
    // file.
    d.rect = c.rect;
    const std::string path = writeSticker("r.stck", d);
    cv::Mat picture;
    EXPECT_EQ(QvfileLoad().get_sticker_mat(path, index(path), picture), c.expected) << c.rect;
  }
  // A picture block whose length runs past the end of the file.
  const std::string path = writeSticker("l.stck", {});
  std::string bytes = testsupport::readFile(path);
  const int site = index(path).fetch_module_site_by_key("STICKERBITMAP");
  // Still positive as a signed 32-bit number, so only a comparison with the file's size can reject
  // it. It replaces the four length bytes at the start of the block.
  const uint32_t huge = 0x7ffffff0;
  memcpy(&bytes[site], &huge, 4);
  const std::string cut = make("long.stck", bytes);
  cv::Mat picture;
  FileLogCapture log;
  EXPECT_EQ(QvfileLoad().get_sticker_mat(cut, index(cut), picture), 17);
  EXPECT_EQ(log.count("sticker_bitmap_length:"), 1);
  EXPECT_TRUE(picture.empty());
  // Cut-off copies fail without harm.
  for (size_t n : {size_t(0), size_t(24), bytes.size() / 2, bytes.size() - 3}) {
    const std::string part = make("cut" + std::to_string(n) + ".stck", testsupport::readFile(path).substr(0, n));
    cv::Rect rect;
    // The index comes from the uncut file, so the getters are sent to places that the shortened
    // copy may no longer have. Their results are not checked, since a cut can leave some parts
    // readable.
    Fileindex whole = index(path);
    QvfileLoad().get_sticker_rect(part, whole, rect);
    QvfileLoad().get_sticker_mat(part, whole, picture);
    std::vector<TrailContainer> trails;
    QvfileLoad().get_sticker_trails(part, whole, trails);
    EXPECT_NE(QvfileLoad().generate_sticker_png_with_specify_size(part, cv::Size(), dir_.file("c.png")), 0);
  }
}
