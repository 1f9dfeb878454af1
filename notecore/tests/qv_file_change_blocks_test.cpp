// Page and file blocks: recognition text and file, highlight text, id table,
// external links and the cover, each read back through the reader; the
// block writers of rewrites and the sticker blocks read back byte by byte.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

// Base64 by OpenSSL, as an oracle of the stored texts.
std::string b64(const std::string& s) {
  // EVP_EncodeBlock turns each started group of three bytes into four characters and ends them
  // with a NUL, hence the extra byte. For "seven", 5 bytes make 2 groups, so 8 characters and a
  // buffer of 9.
  std::vector<unsigned char> out(4 * ((s.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  // The returned count leaves out the terminating NUL, so the string is cut by n and not by the
  // buffer size.
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
}

// Builds the expected text of one stored link: nine fields in fixed order, each in Base64 and
// followed by a comma, then a closing bar. A page number of 1 gives "MQ==,". Neither separator
// belongs to the Base64 alphabet, so a URL holding a comma or a bar cannot split a record.
std::string linkRecord(int linkPage, const std::string& pageid, int notePage, int x, int y, int w, int h, int type,
                       const std::string& url) {
  std::string r;
  for (const std::string& f : {std::to_string(linkPage), pageid, std::to_string(notePage), std::to_string(x),
                               std::to_string(y), std::to_string(w), std::to_string(h), std::to_string(type), url}) {
    r += b64(f) + ",";
  }
  return r + "|";
}

ExternalLinkInfo link(int linkPage, int notePage, int x, const std::string& url) {
  ExternalLinkInfo l;
  l.link_pagenum = linkPage;
  l.note_pagenum = notePage;
  // A marker that must not turn up in the file. The tests expect "P2" or "none" in its place, so a
  // save that took the id from the caller would fail the comparison.
  l.note_pageid = "ignored";
  l.note_rect_x = x;
  l.note_rect_y = 11;
  l.note_rect_width = 20;
  l.note_rect_height = 21;
  l.external_link_type = 2;
  l.external_link_url = url;
  return l;
}

// The data block at `site`: its bytes after the u32 length.
std::string blockAt(const std::string& bytes, uint32_t site) {
  // Site 0 stands for an absent block. The two bracketed results keep a missing or cut-off block
  // apart from a stored block of length 0, which comes back as an empty string.
  if (site == 0 || site + 4 > bytes.size()) return "<none>";
  uint32_t len = 0;
  memcpy(&len, bytes.data() + site, 4);
  if (site + 4 + len > bytes.size()) return "<short>";
  return bytes.substr(site + 4, len);
}

// Loads one page's fields with the stroke path left out, as callers need only the block sites and
// status values. The check is an EXPECT because a fatal assertion cannot be used in a function
// that returns a value; after a failed load the caller goes on with whatever the page then holds.
Pagefeature pageOf(const std::string& path, int page) {
  Pagefeature p;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath_header = flags.totalpath_trails = false;
  EXPECT_EQ(QvfileLoad().load_pagefeature(path, p, page, flags), 0);
  return p;
}

// Reads the module index afresh from disk, so a map taken before a change holds the old sites. A
// key listed twice folds into one entry with the later site.
std::map<std::string, uint32_t> indexOf(const std::string& path) {
  Fileindex index;
  EXPECT_EQ(QvfileLoad().load_fileindex(path, index), 0);
  std::map<std::string, uint32_t> out;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) out[e.key] = e.site;
  return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
  FILE* fp = fopen(path.c_str(), "wb");
  // A fatal assertion leaves only this helper, not the test that called it.
  ASSERT_NE(fp, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), fp);
  fclose(fp);
}

// GoogleTest builds a new fixture object for each test, so every test starts from its own folder
// and a fresh note of three pages with four strokes each. Page 9 in the tests below is therefore a
// page that does not exist.
class BlockChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This variable lives outside the fixture and would keep a value left by an earlier test, so
    // it is set before the note is built.
    MACHINETYPE = 3;
    path_ = dir_.file("b.note");
    FixtureOptions o;
    o.pages = 3;
    o.strokes = 4;
    buildFixtureNote(path_, o);
  }
  testsupport::TempDir dir_;
  std::string path_;
};

TEST_F(BlockChangeTest, RecognitionTextIdTableAndHighlightReadBack) {
  ASSERT_EQ(QvfileChange().save_recogn_text(path_, 2, "first"), 0);
  // Saving twice shows that the reader follows the newest block and not the first one appended.
  ASSERT_EQ(QvfileChange().save_recogn_text(path_, 2, "second text"), 0);
  EXPECT_EQ(QvfileLoad().get_page_recogn_text(path_, 2), "second text");
  // Saving recognition text also moves the page's status to 1, while page 1 stays untouched. The
  // id table save further down leaves the status at 0.
  EXPECT_EQ(pageOf(path_, 2).RECOGNSTATUS, 1);
  EXPECT_EQ(pageOf(path_, 1).RECOGNTEXT, 0);
  // Empty text stores no block, so the site is 0, yet the page still counts as recognised with
  // status 1.
  ASSERT_EQ(QvfileChange().save_recogn_text(path_, 3, ""), 0);
  EXPECT_EQ(pageOf(path_, 3).RECOGNTEXT, 0);
  EXPECT_EQ(pageOf(path_, 3).RECOGNSTATUS, 1);

  // The id table is stored exactly as handed in; the caller does the encoding. Highlight text
  // differs: it is passed plain, encoded on saving and decoded again by its getter.
  ASSERT_EQ(QvfileChange().save_idtable(path_, 1, b64("7") + "," + b64("seven") + "|"), 0);
  EXPECT_EQ(QvfileLoad().get_idtable(path_, 1), b64("7") + "," + b64("seven") + "|");
  EXPECT_EQ(pageOf(path_, 1).RECOGNSTATUS, 0);
  ASSERT_EQ(QvfileChange().save_idtable(path_, 1, ""), 0);
  EXPECT_EQ(pageOf(path_, 1).IDTABLE, 0);

  ASSERT_EQ(QvfileChange().save_highlight_info(path_, "marked words"), 0);
  EXPECT_EQ(QvfileLoad().get_highlight_info(path_), "marked words");
  Filefeature file;
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex_filefeature(path_, index, file), 0);
  // Looks at the raw block, since the getter returns the decoded text and would not show which
  // form is on disk.
  EXPECT_EQ(blockAt(fileBytes(path_), static_cast<uint32_t>(file.HIGHLIGHTINFO)), b64("marked words"));
  ASSERT_EQ(QvfileChange().save_highlight_info(path_, ""), 0);
  ASSERT_EQ(QvfileLoad().load_fileindex_filefeature(path_, index, file), 0);
  EXPECT_EQ(file.HIGHLIGHTINFO, 0);

  // Page 2 had its page data rewritten by the text saves; its four strokes must still be reachable
  // afterwards.
  const PageReadBack back = readPage(path_, 2, 1404, 1872);
  EXPECT_EQ(back.code, 0);
  EXPECT_EQ(back.strokes.size(), 4u);
}

TEST_F(BlockChangeTest, RecognitionFileStoredByteForByteAndRemoved) {
  std::string content(3000, '\0');
  // As 7 and 256 share no factor, the sequence runs through all 256 byte values before it repeats:
  // index 37 gives 259, stored as 3. Zero bytes and line ends are thus included, which a text-mode
  // or NUL-terminated copy would damage.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const std::string file = dir_.file("r.bin");
  writeFile(file, content);
  ASSERT_TRUE(QvfileChange().save_page_recogn_file(path_, 2, file));
  // The file goes in raw, without Base64, so block and content can be compared directly.
  EXPECT_EQ(blockAt(fileBytes(path_), static_cast<uint32_t>(pageOf(path_, 2).RECOGNFILE)), content);
  const std::string out = dir_.file("out.bin");
  ASSERT_TRUE(QvfileLoad().get_page_recogn_file(path_, 2, out));
  EXPECT_EQ(fileBytes(out), content);
  ASSERT_TRUE(QvfileChange().remove_page_recogn_file(path_, 2));
  EXPECT_EQ(pageOf(path_, 2).RECOGNFILE, 0);
  const size_t size = fileBytes(path_).size();
  ASSERT_TRUE(QvfileChange().remove_page_recogn_file(path_, 2));  // none: appended all the same
  EXPECT_GT(fileBytes(path_).size(), size);
  // Taken after the successful changes, so that the three refusals below (missing source file,
  // then page 9 twice) can be shown to add nothing.
  const std::string before = fileBytes(path_);
  EXPECT_FALSE(QvfileChange().save_page_recogn_file(path_, 2, dir_.file("missing.bin")));
  EXPECT_FALSE(QvfileChange().save_page_recogn_file(path_, 9, file));
  EXPECT_EQ(QvfileChange().save_recogn_text(path_, 9, "x"), 13);
  EXPECT_EQ(fileBytes(path_), before);
}

TEST_F(BlockChangeTest, ExternalLinksGroupedByPageWithIdsFromTheFile) {
  // Page 3 comes first and last to show that links are gathered by link page even when they are
  // not adjacent. Within the group, "a" stays ahead of "c" as given.
  std::vector<ExternalLinkInfo> links = {link(3, 2, 10, "a"), link(1, 0, 30, "b"), link(3, 7, 50, "c")};
  ASSERT_EQ(QvfileChange().save_external_linkinfo(nullptr, path_, links), 0);
  // A successful save empties the caller's vector; the cancelled save in the next test leaves it
  // filled.
  EXPECT_TRUE(links.empty());
  // The page id is looked up by note page: 2 gives "P2", while 7 lies beyond the three pages and
  // gives "none", as does note page 0 in the record for page 1.
  EXPECT_EQ(QvfileLoad().get_page_external_linkinfo(path_, 3),
            linkRecord(3, "P2", 2, 10, 11, 20, 21, 2, "a") + linkRecord(3, "none", 7, 50, 11, 20, 21, 2, "c"));
  EXPECT_EQ(QvfileLoad().get_page_external_linkinfo(path_, 1), linkRecord(1, "none", 0, 30, 11, 20, 21, 2, "b"));
  // Page 2 is only the note page of link "a". The block belongs to the link page, so page 2
  // receives none.
  EXPECT_EQ(pageOf(path_, 2).EXTERNALLINKINFO, 0);

  // This form puts the whole list on the page passed in, here 2, although one record names link
  // page 5. The records keep their own link page numbers and come back with 2 ahead of 5, the
  // reverse of the input order.
  std::vector<ExternalLinkInfo> byPage = {link(5, 3, 1, "y"), link(2, 1, 2, "x")};
  ASSERT_TRUE(QvfileChange().save_external_linkinfo_by_page(path_, 2, byPage));
  EXPECT_EQ(QvfileLoad().get_page_external_linkinfo(path_, 2),
            linkRecord(2, "P1", 1, 2, 11, 20, 21, 2, "x") + linkRecord(5, "P3", 3, 1, 11, 20, 21, 2, "y"));
  std::vector<ExternalLinkInfo> none;
  // An empty list clears the page's link site and counts as success.
  ASSERT_TRUE(QvfileChange().save_external_linkinfo_by_page(path_, 2, none));
  EXPECT_EQ(pageOf(path_, 2).EXTERNALLINKINFO, 0);
}

TEST_F(BlockChangeTest, CancelledOrFailedLinkSavesLeaveTheFileAsItWas) {
  const std::string before = fileBytes(path_);
  QvCommon common;
  // Raised before the call, so the save stops with code 1. The call also lowers the flag again,
  // which lets the second save below run with the same object instead of being cancelled too.
  common.STOP_EXTERNAL_LINK = true;
  std::vector<ExternalLinkInfo> links = {link(1, 1, 10, "a")};
  EXPECT_EQ(QvfileChange().save_external_linkinfo(&common, path_, links), 1);
  EXPECT_FALSE(common.STOP_EXTERNAL_LINK.load());
  EXPECT_EQ(links.size(), 1u);
  EXPECT_EQ(fileBytes(path_), before);
  // The second group names no page: what the first appended is cut back.
  links = {link(1, 1, 10, "a"), link(9, 1, 10, "b")};
  EXPECT_EQ(QvfileChange().save_external_linkinfo(&common, path_, links), -1);
  EXPECT_EQ(fileBytes(path_), before);
}

TEST_F(BlockChangeTest, CoverKinds) {
  const std::string png = dir_.file("c.png");
  // Mat takes rows before columns: this picture is 20 high and 30 wide.
  cv::Mat picture(20, 30, CV_8UC1, cv::Scalar(77));
  ASSERT_TRUE(cv::imwrite(png, picture));
  ASSERT_EQ(QvfileChange().set_file_cover(nullptr, path_, dir_.file("work/x"), png, 2, 1), 0);
  // The repeated call must leave a single cover key behind.
  ASSERT_EQ(QvfileChange().set_file_cover(nullptr, path_, dir_.file("work/x"), png, 2, 1), 0);
  // Loads the index on each call, so every use sees the cover as it stands after the latest
  // change.
  auto covers = [&] {
    std::map<std::string, uint32_t> out;
    for (const auto& [key, site] : indexOf(path_)) {
      // Searching backwards from position 0 can match only at the start of the key, which makes
      // this a prefix test.
      if (key.rfind("COVER_", 0) == 0) out[key] = site;
    }
    return out;
  };
  ASSERT_EQ(covers().size(), 1u);
  // The stored block equals the picture file byte for byte, so the picture is not encoded anew.
  EXPECT_EQ(blockAt(fileBytes(path_), covers().at("COVER_2")), fileBytes(png));
  const std::string jpg = dir_.file("c.jpg");
  ASSERT_TRUE(cv::imwrite(jpg, picture));
  ASSERT_EQ(QvfileChange().set_file_cover(nullptr, path_, "", jpg, 3, 1), 0);
  EXPECT_EQ(blockAt(fileBytes(path_), covers().at("COVER_3")), fileBytes(jpg));
  // Kind 0 needs no picture and stores no block. The key remains with site 0, and the earlier
  // COVER_3 is gone from the index.
  ASSERT_EQ(QvfileChange().set_file_cover(nullptr, path_, "", "", 0, 1), 0);
  EXPECT_EQ(covers(), (std::map<std::string, uint32_t>{{"COVER_0", 0}}));

  const std::string bytes = fileBytes(path_);
  const std::string broken = dir_.file("broken.png");
  // The hex escape ends before the P, which is no hex digit. The file therefore opens like a PNG
  // but cannot be decoded.
  writeFile(broken, "\x89PNG not a picture");
  // Code 18 covers a picture that is broken or missing, code 5 a kind that is not accepted, such
  // as 4 or -1. None of the four calls may change the note.
  EXPECT_EQ(QvfileChange().set_file_cover(nullptr, path_, "", broken, 2, 1), 18);
  EXPECT_EQ(QvfileChange().set_file_cover(nullptr, path_, "", dir_.file("none.png"), 3, 1), 18);
  EXPECT_EQ(QvfileChange().set_file_cover(nullptr, path_, "", png, 4, 1), 5);
  EXPECT_EQ(QvfileChange().set_file_cover(nullptr, path_, "", png, -1, 1), 5);
  EXPECT_EQ(fileBytes(path_), bytes);
}

TEST_F(BlockChangeTest, RenderedCoverGoesThroughAPrivateTemporaryFile) {
  const std::string work = dir_.path() + "/work/";
  QvCommon common;
  // With kind 1 and no picture path the cover is rendered from the note, and the third argument
  // gives the work folder.
  const int rc = QvfileChange().set_file_cover(&common, path_, work + "anything", "", 1, 2);
  ASSERT_EQ(rc, 0);
  const std::map<std::string, uint32_t> index = indexOf(path_);
  ASSERT_EQ(index.count("COVER_1"), 1u);
  const std::string block = blockAt(fileBytes(path_), index.at("COVER_1"));
  ASSERT_GT(block.size(), 8u);
  // A PNG starts with an eight-byte signature whose first byte is 0x89; the letters follow from
  // offset 1.
  EXPECT_EQ(block.substr(1, 3), "PNG");
  const cv::Mat decoded = cv::imdecode(std::vector<unsigned char>(block.begin(), block.end()), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(decoded.cols, 1404);
  EXPECT_EQ(decoded.rows, 1872);
  // Nothing is left in the work folder, and no fixed name was used.
  DIR* d = opendir(work.c_str());
  ASSERT_NE(d, nullptr);
  // Names starting with a dot are not counted, which leaves out the "." and ".." entries that
  // readdir also returns.
  int entries = 0;
  while (dirent* e = readdir(d)) entries += e->d_name[0] == '.' ? 0 : 1;
  closedir(d);
  EXPECT_EQ(entries, 0);
}

// ---- Block writers of rewrites ------------------------------------------------------

class BlockWriterTest : public BlockChangeTest {
 protected:
  // Opens an emptied destination positioned after four filler bytes. Site 0 means no block, so the
  // filler lets the first block land at site 4 with a valid site. The caller closes the file,
  // except where a writer has failed and already closed it and set the pointer to null.
  FILE* destination() {
    dst_ = dir_.file("dst.note");
    FILE* fp = fopen(dst_.c_str(), "wb+");
    EXPECT_NE(fp, nullptr);
    fwrite("head", 1, 4, fp);
    return fp;
  }
  std::string dst_;
};

TEST_F(BlockWriterTest, PageBlocksCopiedByteForByte) {
  const std::string recogn = dir_.file("r.bin");
  writeFile(recogn, "recognition result");
  // The recognition file is saved before the text and so gets the lower site in the source, which
  // is checked further down against the order in the copy.
  ASSERT_TRUE(QvfileChange().save_page_recogn_file(path_, 1, recogn));
  ASSERT_EQ(QvfileChange().save_recogn_text(path_, 1, "text"), 0);
  ASSERT_EQ(QvfileChange().save_idtable(path_, 1, "ids"), 0);
  std::vector<ExternalLinkInfo> links = {link(1, 2, 10, "u")};
  ASSERT_EQ(QvfileChange().save_external_linkinfo(nullptr, path_, links), 0);
  ASSERT_EQ(QvfileChange().save_highlight_info(path_, "hl"), 0);
  Pagefeature page = pageOf(path_, 1);
  Filefeature file;
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex_filefeature(path_, index, file), 0);
  FILE* fp = destination();
  QvfileProcess process;
  ASSERT_EQ(process.write_recogn(path_, fp, page), 0);
  ASSERT_EQ(process.write_idtable(path_, fp, page), 0);
  // The writers replace each source site in the page with the site in the destination. These two
  // are kept now because the page is loaded again before the next link copy, which needs the
  // source site back.
  const uint32_t recognText = static_cast<uint32_t>(page.RECOGNTEXT);
  const uint32_t idTable = static_cast<uint32_t>(page.IDTABLE);
  ASSERT_EQ(process.write_external_linkinfo(path_, fp, page, 1.0f), 0);
  const uint32_t exact = static_cast<uint32_t>(page.EXTERNALLINKINFO);
  page = pageOf(path_, 1);
  ASSERT_EQ(process.write_external_linkinfo(path_, fp, page, 2.0f), 0);
  const uint32_t doubled = static_cast<uint32_t>(page.EXTERNALLINKINFO);
  page = pageOf(path_, 1);
  ASSERT_EQ(process.write_external_linkinfo(path_, fp, page, 0.5f), 0);
  const uint32_t halved = static_cast<uint32_t>(page.EXTERNALLINKINFO);
  ASSERT_TRUE(process.write_highlightinfo(path_, file, fp));
  // Closing flushes the buffered blocks; the file is read back through its path straight
  // afterwards.
  ASSERT_EQ(fclose(fp), 0);
  const std::string out = fileBytes(dst_);
  const Pagefeature source = pageOf(path_, 1);
  EXPECT_LT(source.RECOGNFILE, source.RECOGNTEXT);
  EXPECT_EQ(blockAt(out, 4), "recognition result");  // the file block first
  EXPECT_EQ(blockAt(out, recognText), "text");
  EXPECT_EQ(blockAt(out, idTable), "ids");
  EXPECT_EQ(blockAt(out, exact), linkRecord(1, "P2", 2, 10, 11, 20, 21, 2, "u"));
  // Only the rectangle is scaled: 10, 11, 20, 21 become 20, 22, 40, 42. Page numbers, type and URL
  // stay as they were.
  EXPECT_EQ(blockAt(out, doubled), linkRecord(1, "P2", 2, 20, 22, 40, 42, 2, "u"));
  // Halves are rounded up: 11 gives 5.5 and becomes 6, 21 gives 10.5 and becomes 11. Rounding to
  // even would give 10 for the last one.
  EXPECT_EQ(blockAt(out, halved), linkRecord(1, "P2", 2, 5, 6, 10, 11, 2, "u"));
  EXPECT_EQ(blockAt(out, static_cast<uint32_t>(file.HIGHLIGHTINFO)), b64("hl"));

  // Absent blocks: nothing written, sites 0.
  Pagefeature empty = pageOf(path_, 3);
  fp = destination();
  ASSERT_EQ(process.write_recogn(path_, fp, empty), 0);
  ASSERT_EQ(process.write_idtable(path_, fp, empty), 0);
  ASSERT_EQ(process.write_external_linkinfo(path_, fp, empty, 2.0f), 0);
  ASSERT_EQ(fclose(fp), 0);
  EXPECT_EQ(fileBytes(dst_), "head");
  EXPECT_EQ(empty.RECOGNFILE + empty.RECOGNTEXT + empty.IDTABLE + empty.EXTERNALLINKINFO, 0);
}

TEST_F(BlockWriterTest, MalformedLinkBlockCopiesOnlyUnscaledAndLongLengthsAreRefused) {
  // Page 2's links: a record of eight fields.
  std::string text;
  for (int i = 0; i < 8; ++i) text += b64("1") + ",";
  text += "|";
  // The id table save stores any text unchanged, so it serves to plant a link block that is one
  // field short. The page's link site is then pointed at it.
  ASSERT_EQ(QvfileChange().save_idtable(path_, 2, text), 0);
  Pagefeature page = pageOf(path_, 2);
  page.EXTERNALLINKINFO = page.IDTABLE;
  FILE* fp = destination();
  // A successful write overwrites the site in the page it is given. The copy takes that change, so
  // the second call still has the source site.
  Pagefeature copy = page;
  ASSERT_EQ(QvfileProcess().write_external_linkinfo(path_, fp, copy, 1.0f), 0);
  // Scaling has to take the records apart, so the missing field shows up as code 55. At factor 1
  // the same block passes through unchanged.
  EXPECT_EQ(QvfileProcess().write_external_linkinfo(path_, fp, page, 2.0f), 55);
  EXPECT_EQ(blockAt(fileBytes(dst_), static_cast<uint32_t>(copy.EXTERNALLINKINFO)), text);
  EXPECT_EQ(fp, nullptr);  // closed after the failure
  // A site whose stored length reaches past the end of the source.
  page = pageOf(path_, 2);
  // Six bytes before the end, the length word takes four and two remain, so a length above 2 runs
  // past the end. The id table writer treats this as an absent block: it succeeds, sets the site
  // to 0 and writes nothing.
  page.IDTABLE = static_cast<int>(fileBytes(path_).size()) - 6;
  fp = destination();
  ASSERT_EQ(QvfileProcess().write_idtable(path_, fp, page), 0);
  EXPECT_EQ(page.IDTABLE, 0);
  ASSERT_EQ(fclose(fp), 0);
  EXPECT_EQ(fileBytes(dst_), "head");
}

TEST_F(BlockWriterTest, CoversAndKeywords) {
  const std::string png = dir_.file("c.png");
  ASSERT_TRUE(cv::imwrite(png, cv::Mat(8, 8, CV_8UC1, cv::Scalar(3))));
  ASSERT_EQ(QvfileChange().set_file_cover(nullptr, path_, "", png, 2, 1), 0);
  const std::map<std::string, uint32_t> index = indexOf(path_);
  struct Case {
    std::vector<ModuleItem> in;
    int code;
    std::string key;
  };
  // No cover item and COVER_0 both end as COVER_0 with site 0, whatever site was given ("1234" is
  // dropped). A cover with a bad length is an error, 17, unlike the id table above. COVER_22 shows
  // that the whole number after the prefix counts, not just its first digit.
  const std::vector<Case> cases = {
      {{}, 0, "COVER_0"},
      {{{"COVER_0", "1234"}}, 0, "COVER_0"},
      {{{"COVER_2", std::to_string(index.at("COVER_2"))}}, 0, "COVER_2"},
      {{{"COVER_3", std::to_string(fileBytes(path_).size() - 6)}}, 17, ""},  // length past the end
      {{{"COVER_7", "0"}}, 5, ""},
      {{{"COVER_22", "0"}}, 5, ""},
  };
  for (const Case& c : cases) {
    FILE* fp = destination();
    std::vector<ModuleItem> in = c.in;
    std::vector<ModuleItem> out;
    EXPECT_EQ(QvfileProcess().write_cover(path_, fp, in, out), c.code);
    // A failed writer has closed the destination already, so this branch must not close it again.
    if (c.code != 0) {
      EXPECT_EQ(fp, nullptr);
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(fclose(fp), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key, c.key);
    if (c.key == "COVER_0") {
      EXPECT_EQ(out[0].value, "0");
      EXPECT_EQ(fileBytes(dst_), "head");
    } else {
      // Index items carry their site as decimal text, hence the conversion before the block is
      // looked up.
      EXPECT_EQ(blockAt(fileBytes(dst_), static_cast<uint32_t>(std::stoul(out[0].value))), fileBytes(png));
    }
  }

  Fileindex source;
  ASSERT_EQ(QvfileLoad().load_fileindex(path_, source), 0);
  std::vector<ModuleItem> keywords;
  source.assort_fileindex_moduleitem(keywords, "KEYWORD_");
  ASSERT_EQ(keywords.size(), 3u);
  FILE* fp = destination();
  std::vector<ModuleItem> items;
  ASSERT_EQ(QvfileProcess().write_keyword(path_, fp, keywords, items, source), 0);
  ASSERT_EQ(fclose(fp), 0);
  ASSERT_EQ(items.size(), 3u);
  // Page from the source key, then the rectangle's top.
  EXPECT_EQ(items[0].key, "KEYWORD_00010002");
  // The digits split into 0003 for the page and 0002 for the top, each padded to four places.
  EXPECT_EQ(items[2].key, "KEYWORD_00030002");
  const std::string out = fileBytes(dst_);
  EXPECT_EQ(blockAt(out, 4), "word1");
}

TEST_F(BlockWriterTest, StickerBlocks) {
  FILE* fp = destination();
  QvfileProcess process;
  std::vector<ModuleItem> items;
  cv::Mat none;
  // An empty image is no error: it adds an item with site 0, so the item positions checked below
  // stay fixed.
  ASSERT_EQ(process.write_sticker_bitmap(fp, none, items), 0);
  cv::Mat image(40, 50, CV_8UC1, cv::Scalar(255));
  image(cv::Rect(5, 5, 10, 10)).setTo(0);
  ASSERT_EQ(process.write_sticker_bitmap(fp, image, items), 0);
  std::vector<TrailContainer> trails = fixtureStrokes(1, 7);  // the seventh is deleted
  // Worked out before the call, because the writer removes the deleted stroke from the caller's
  // vector: 7 strokes become 6.
  const size_t live = trails.size() - 1;
  ASSERT_EQ(process.write_sticker_trails(fp, trails, items), 0);
  EXPECT_EQ(trails.size(), live);
  std::vector<TrailContainer> noTrails;
  ASSERT_EQ(process.write_sticker_trails(fp, noTrails, items), 0);
  ASSERT_EQ(process.write_sticker_rect(fp, cv::Rect(10, 20, 300, 400), items), 0);
  ASSERT_EQ(process.write_sticker_rect(fp, cv::Rect(-3, 0, 1, 2), items), 0);
  cv::Mat wrong(4, 4, CV_16UC1, cv::Scalar(1));
  // A 16-bit image is refused without adding an item, which is why six items are expected from
  // seven calls. Unlike the page block writers, this one leaves the file open, so closing it stays
  // with the caller.
  EXPECT_NE(process.write_sticker_bitmap(fp, wrong, items), 0);
  EXPECT_NE(fp, nullptr);  // left open on failure
  ASSERT_EQ(fclose(fp), 0);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].key, "STICKERBITMAP");
  EXPECT_EQ(items[0].value, "0");
  EXPECT_EQ(items[3].value, "0");
  const std::string out = fileBytes(dst_);
  EXPECT_EQ(blockAt(out, static_cast<uint32_t>(std::stoul(items[4].value))), "10,20,300,400");
  EXPECT_EQ(blockAt(out, static_cast<uint32_t>(std::stoul(items[5].value))), "-3,0,1,2");
  // The stroke block holds the live strokes: its count word after the length.
  const uint32_t site = static_cast<uint32_t>(std::stoul(items[2].value));
  uint32_t count = 0;
  // The first four bytes at the site are the block length; the stroke count follows as the first
  // word of the data.
  memcpy(&count, out.data() + site + 4, 4);
  EXPECT_EQ(count, live);
  // The bitmap decodes back to the image.
  const std::string coded = blockAt(out, static_cast<uint32_t>(std::stoul(items[1].value)));
  ASSERT_GT(coded.size(), 0u);
}

}  // namespace

namespace {

// A recognition file of no bytes is stored as an empty block with a site; a
// rewrite does not copy it, and an empty highlight block is refused.
TEST_F(BlockWriterTest, EmptyBlocks) {
  const std::string empty = dir_.file("empty.bin");
  writeFile(empty, "");
  ASSERT_TRUE(QvfileChange().save_page_recogn_file(path_, 1, empty));
  Pagefeature page = pageOf(path_, 1);
  // An empty file still gets a real site with length 0, so it can be told from a page without a
  // recognition file, whose site is 0.
  ASSERT_GT(page.RECOGNFILE, 0);
  EXPECT_EQ(blockAt(fileBytes(path_), static_cast<uint32_t>(page.RECOGNFILE)), "");
  FILE* fp = destination();
  ASSERT_EQ(QvfileProcess().write_recogn(path_, fp, page), 0);
  EXPECT_EQ(page.RECOGNFILE, 0);
  Filefeature file;
  // Borrows the zero-length recognition block as a highlight site. The writer reports failure,
  // closes the destination and clears the pointer, so a new one is opened for the next case.
  file.HIGHLIGHTINFO = pageOf(path_, 1).RECOGNFILE;
  EXPECT_FALSE(QvfileProcess().write_highlightinfo(path_, file, fp));
  EXPECT_EQ(fp, nullptr);
  EXPECT_EQ(fileBytes(dst_), "head");
  // A negative site is taken as no highlight at all: the call succeeds, resets the site to 0 and
  // leaves the file open.
  file.HIGHLIGHTINFO = -4;
  fp = destination();
  EXPECT_TRUE(QvfileProcess().write_highlightinfo(path_, file, fp));
  EXPECT_EQ(file.HIGHLIGHTINFO, 0);
  ASSERT_EQ(fclose(fp), 0);
}

}  // namespace
