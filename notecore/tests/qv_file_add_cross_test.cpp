// Pages copied between notes: copies between files of one page size read back
// equal to their sources, copies into a file of the other page size read back
// rescaled; the page-list copy, the bitmap copy and the merge session keep the
// destination readable as it was after a refusal, a failed write, an abort or
// any crash cut, and cut it back to its old length on failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/durable_write_fixture.h"
#include "support/index_map.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

using Entries = std::map<std::string, uint32_t>;

bool exists(const std::string& path) {
  FILE* fp = fopen(path.c_str(), "rb");
  if (fp == nullptr) return false;
  fclose(fp);
  return true;
}

CIMAGESIZE sizeOf(const std::string& machine) { return get_cimagesize(1000, machine); }

// A fixture note with recognition text, an id table and an external link on
// every page; returns its bytes.
std::string makeNote(const std::string& path, int pages, const std::string& machine, const std::string& word) {
  FixtureOptions o;
  o.pages = pages;
  o.strokes = 8;
  o.machine = machine;
  o.keywordPrefix = word;
  o.linkRect = "40,60,200,80";
  buildFixtureNote(path, o);
  QvfileChange change;
  for (int page = 1; page <= pages; ++page) {
    EXPECT_EQ(change.save_recogn_text(path, page, word + "-recogn-" + std::to_string(page)), 0);
    EXPECT_EQ(change.save_idtable(path, page, word + "-ids-" + std::to_string(page)), 0);
    ExternalLinkInfo link;
    link.link_pagenum = page;
    link.note_pagenum = page;
    link.note_rect_x = 100;
    link.note_rect_y = 140;
    link.note_rect_width = 300;
    link.note_rect_height = 50;
    link.external_link_url = "https://example.org/" + std::to_string(page);
    std::vector<ExternalLinkInfo> links = {link};
    EXPECT_TRUE(change.save_external_linkinfo_by_page(path, page, links));
  }
  return fileBytes(path);
}

// What a page holds besides its layers and strokes, read back by the reader.
struct PageContent {
  std::vector<std::string> keywords;  // text | rectangle
  std::vector<std::string> titles;    // rectangle | decoded pixel sum
  std::vector<std::string> links;     // rectangle | object page | font size
  std::string recogn;
  std::string idtable;
  bool hasExternalLinks = false;
};

long pixelSum(const std::vector<unsigned char>& px) {
  long sum = 0;
  for (unsigned char p : px) sum += p;
  return sum;
}

PageContent contentOf(const std::string& path, int page) {
  PageContent c;
  QvfileLoad load;
  for (int i = 1; i <= load.get_page_keywords_num(path, page); ++i) {
    Keywordfeature k;
    EXPECT_EQ(load.load_page_keywordfeature(k, path, page, i), 0);
    c.keywords.push_back(k.KEYWORD + "|" + k.KEYWORDRECT);
  }
  for (int i = 1; i <= load.get_page_titles_num(path, page); ++i) {
    Titlefeature t;
    EXPECT_EQ(load.load_page_titlefeature(t, path, page, i, true), 0);
    const cv::Rect r = string_to_rect(t.TITLERECT);
    std::vector<unsigned char> px(static_cast<size_t>(r.area()), 255);
    unsigned char* p = px.data();
    EXPECT_TRUE(t.get_uncompress_title_data(p, r.area(), 0)) << t.TITLERECT;
    c.titles.push_back(t.TITLERECT + "|" + std::to_string(pixelSum(px)));
  }
  for (int i = 1; i <= load.get_page_links_num(path, page, 0); ++i) {
    Linkfeature l;
    EXPECT_EQ(load.load_page_linkfeature(l, path, page, i, 0, true), 0);
    c.links.push_back(l.LINKRECT + "|" + std::to_string(l.OBJPAGE) + "|" + std::to_string(l.FONTSIZE));
  }
  c.recogn = load.get_page_recogn_text(path, page);
  c.idtable = load.get_idtable(path, page);
  c.hasExternalLinks = !load.get_page_external_linkinfo(path, page).empty();
  return c;
}

bool operator==(const PageContent& a, const PageContent& b) {
  return a.keywords == b.keywords && a.titles == b.titles && a.links == b.links && a.recogn == b.recogn &&
         a.idtable == b.idtable && a.hasExternalLinks == b.hasExternalLinks;
}

// What a rescaled stroke must keep or get: kind, pen, layer, number,
// samples, shadow attributes and redraw size. The bounding corners are
// computed again by the redraw and are left out.
std::vector<std::string> strokeFields(const std::vector<TrailContainer>& trails) {
  std::vector<std::string> out;
  for (const TrailContainer& t : trails) {
    std::string f = std::to_string(t.m_trailType) + "," + std::to_string(t.penType) + "," +
                    std::to_string(t.penColor) + "," + std::to_string(t.layer) + "," +
                    std::to_string(t.m_trailNumInPage) + "," + std::to_string(t.m_trailStatus) + "," +
                    std::to_string(t.m_redrawWidth) + "x" + std::to_string(t.m_redrawHeight) + "|" + t.m_linkInfo + "|";
    for (const cv::Point& p : t.m_points) f += std::to_string(p.x) + " " + std::to_string(p.y) + ";";
    for (uint16_t p : t.pressures) f += std::to_string(p) + ";";
    out.push_back(f);
  }
  return out;
}

std::vector<TrailContainer> pageStrokes(const std::string& path, int page) {
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  EXPECT_EQ(QvfileLoad().load_pagefeature(path, pf, page, flags), 0);
  return pf.trails;
}

std::map<std::string, std::string> itemsOf(const PageReadBack& page) {
  return {page.pageItems.begin(), page.pageItems.end()};
}

// Page keys whose blocks a copy renews.
const std::set<std::string> kRenewed = {"MAINLAYER",        "LAYER1",  "LAYER2",   "LAYER3", "BGLAYER",
                                        "RECOGNTEXT",       "RECOGNFILE", "TOTALPATH",
                                        "EXTERNALLINKINFO", "IDTABLE"};

// A copy between files of one page size: every block and value equal but
// the sites (and the PAGEID when `renewed`).
void expectSameSizeCopy(const std::string& dst, int dstPage, const std::string& src, int srcPage, bool renewed) {
  const CIMAGESIZE size = sizeOf("T8");
  const PageReadBack copy = readPage(dst, dstPage, size.width, size.height);
  const PageReadBack source = readPage(src, srcPage, size.width, size.height);
  ASSERT_EQ(copy.code, 0);
  EXPECT_EQ(copy.layers, source.layers);
  EXPECT_EQ(copy.strokes, source.strokes);
  auto a = itemsOf(copy);
  auto b = itemsOf(source);
  for (const auto& item : b) {
    if (kRenewed.count(item.first) != 0) continue;
    if (item.first == "PAGEID" && renewed) {
      EXPECT_NE(a[item.first], item.second);
    } else {
      EXPECT_EQ(a[item.first], item.second) << item.first;
    }
  }
  EXPECT_TRUE(contentOf(dst, dstPage) == contentOf(src, srcPage));
}

// A copy from a 1404-wide page into a 1920-wide one: strokes, rectangles and
// bitmaps rescaled, texts and recognition data equal.
void expectRescaledCopy(const std::string& dst, int dstPage, const std::string& src, int srcPage) {
  const CIMAGESIZE to = sizeOf("T7");
  const float u = 1920.0f / 1404.0f;
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(src, pf, srcPage, flags), 0);
  std::vector<TrailContainer> scaled = pf.trails;
  convert_to_rotation_trails(scaled, 1000, 1000, "T8", "T7");
  const PageReadBack copy = readPage(dst, dstPage, to.width, to.height);
  ASSERT_EQ(copy.code, 0);
  EXPECT_EQ(strokeFields(pageStrokes(dst, dstPage)), strokeFields(scaled));
  EXPECT_EQ(copy.strokes, strokeBytes(scaled));
  for (size_t l = 0; l < copy.layers.size(); ++l) {
    EXPECT_EQ(copy.layers[l].size(), static_cast<size_t>(to.width) * to.height) << l;
  }
  // Some ink of the redrawn page lies where the scaled strokes are.
  EXPECT_LT(pixelSum(copy.layers[0]), 255L * to.width * to.height);
  const PageContent source = contentOf(src, srcPage);
  const PageContent c = contentOf(dst, dstPage);
  ASSERT_EQ(c.keywords.size(), source.keywords.size());
  ASSERT_EQ(c.titles.size(), source.titles.size());
  ASSERT_EQ(c.links.size(), source.links.size());
  for (size_t i = 0; i < c.keywords.size(); ++i) {
    const std::string text = source.keywords[i].substr(0, source.keywords[i].find('|'));
    const cv::Rect r = string_to_rect(source.keywords[i].substr(source.keywords[i].find('|') + 1));
    EXPECT_EQ(c.keywords[i], text + "|" + rect_to_string(resize_rect(r, u)));
  }
  for (size_t i = 0; i < c.titles.size(); ++i) {
    const cv::Rect r = string_to_rect(source.titles[i].substr(0, source.titles[i].find('|')));
    EXPECT_EQ(c.titles[i].substr(0, c.titles[i].find('|')), rect_to_string(resize_rect(r, u)));
  }
  for (size_t i = 0; i < c.links.size(); ++i) {
    const cv::Rect r = string_to_rect(source.links[i].substr(0, source.links[i].find('|')));
    EXPECT_EQ(c.links[i].substr(0, c.links[i].find('|')), rect_to_string(resize_rect(r, u)));
  }
  EXPECT_EQ(c.recogn, source.recogn);
  EXPECT_EQ(c.idtable, source.idtable);
  EXPECT_TRUE(c.hasExternalLinks);
  // The TITLE_ key is rebuilt from the scaled rectangle.
  const cv::Rect t = resize_rect(cv::Rect(10, 10, 64, 32), u);
  const std::string key = "TITLE_" + padding_zero_page(dstPage, false) + padding_zero_page(t.y, true) +
                          padding_zero_page(t.x, true) + padding_zero_page(t.height, true) +
                          padding_zero_page(t.width, true);
  EXPECT_EQ(indexOf(dst).count(key), 1u) << key;
}

class CrossCopyTest : public DurableWriteTest {
 protected:
  void SetUp() override {
    DurableWriteTest::SetUp();
    src_ = dir_.file("src.note");
    dst_ = dir_.file("dst.note");
    srcBytes_ = makeNote(src_, 5, "T8", "src");
    dstBytes_ = makeNote(dst_, 3, "T8", "dst");
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    DurableWriteTest::TearDown();
  }
  std::string src_, dst_, srcBytes_, dstBytes_;
};

// Pages [5, 1, 3] at page 2 of a three-page note: 1, s1, s3, s5, then the
// former pages 2 and 3; annotations of the moved pages move with them.
TEST_F(CrossCopyTest, PageListLandsInSourceOrderBeforeTheOldPage) {
  const PageContent old2 = contentOf(dst_, 2);
  const PageContent old3 = contentOf(dst_, 3);
  ASSERT_EQ(QvfileAdd().copy_pages_cross_file(src_, {5, 1, 3}, dst_, 2, false, ""), 0);
  EXPECT_TRUE(verify_file_useful(dst_, true));
  EXPECT_EQ(QvfileLoad().get_file_pages_num(dst_), 6);
  expectSameSizeCopy(dst_, 2, src_, 1, false);
  expectSameSizeCopy(dst_, 3, src_, 3, false);
  expectSameSizeCopy(dst_, 4, src_, 5, false);
  EXPECT_TRUE(contentOf(dst_, 5) == old2);
  EXPECT_TRUE(contentOf(dst_, 6) == old3);
  // The source is only read; the shared template is stored once.
  EXPECT_EQ(fileBytes(src_), srcBytes_);
  // The destination held the template already: every copy's background
  // points at that one block.
  const Entries e = indexOf(dst_);
  ASSERT_EQ(e.count("STYLE_style_a"), 1u);
  for (int page = 2; page <= 4; ++page) {
    Layerfeature bg;
    Pagefeature pf;
    PagefeatureReadFlag flags;
    flags.set_all(false);
    flags.bglayer = true;
    ASSERT_EQ(QvfileLoad().load_pagefeature(dst_, pf, page, flags), 0);
    ASSERT_EQ(QvfileLoad().load_layerfeature(dst_, bg, pf, "BGLAYER"), 0);
    EXPECT_EQ(static_cast<uint32_t>(bg.LAYERBITMAP), e.at("STYLE_style_a")) << page;
  }
}

TEST_F(CrossCopyTest, RenewedPageIdsAndAMissingDestination) {
  const std::string fresh = dir_.file("sub/NEW.NOTE");
  ASSERT_EQ(QvfileAdd().copy_pages_cross_file(src_, {2, 4}, fresh, 1, true, ""), 0);
  EXPECT_TRUE(verify_file_useful(fresh, false));
  expectSameSizeCopy(fresh, 1, src_, 2, true);
  expectSameSizeCopy(fresh, 2, src_, 4, true);
  Filefeature a, b;
  ASSERT_EQ(QvfileLoad().load_filefeature(fresh, a), 0);
  ASSERT_EQ(QvfileLoad().load_filefeature(src_, b), 0);
  EXPECT_EQ(a.FILE_ID, b.FILE_ID);
  EXPECT_EQ(a.APPLY_EQUIPMENT, b.APPLY_EQUIPMENT);
  EXPECT_EQ(a.HIGHLIGHTINFO, 0);
  // A mark target must end in ".mark".
  EXPECT_EQ(QvfileAdd().copy_pages_cross_file(src_, {1}, dir_.file("x.note"), 1, true, "mark"), 24);
  EXPECT_FALSE(exists(dir_.file("x.note")));
}

// Into a note of the other page size: the page is redrawn and rescaled.
TEST_F(CrossCopyTest, DifferentPageSizesAreRescaled) {
  const std::string big = dir_.file("big.note");
  makeNote(big, 2, "T7", "big");
  ASSERT_EQ(QvfileAdd().copy_pages_cross_file(src_, {3, 1}, big, 3, false, ""), 0);
  EXPECT_TRUE(verify_file_useful(big, true));
  EXPECT_EQ(QvfileLoad().get_file_pages_num(big), 4);
  expectRescaledCopy(big, 3, src_, 1);
  expectRescaledCopy(big, 4, src_, 3);
}

// Sites of blocks a copy does not carry over are 0 in the copy, never the
// source's offsets.
TEST_F(CrossCopyTest, SourceOnlySitesAreZeroInTheCopy) {
  std::string bytes = srcBytes_;
  for (const std::string& from : {std::string("<LAYERPATH:0>"), std::string("<LAYERRECOGN:0>")}) {
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes[at + from.size() - 2] = '7';
  }
  writeBytes(src_, bytes);
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(false);
  flags.mainlayer = true;
  Layerfeature layer;
  ASSERT_EQ(QvfileLoad().load_pagefeature(src_, pf, 1, flags), 0);
  ASSERT_EQ(QvfileLoad().load_layerfeature(src_, layer, pf, "MAINLAYER"), 0);
  ASSERT_EQ(layer.LAYERPATH, 7);
  for (const std::string& machine : {std::string("T8"), std::string("T7")}) {
    SCOPED_TRACE(machine);
    const std::string to = dir_.file("to" + machine + ".note");
    makeNote(to, 1, machine, "to");
    ASSERT_EQ(QvfileAdd().copy_pages_cross_file(src_, {1}, to, 1, false, ""), 0);
    Pagefeature copy;
    Layerfeature copied;
    ASSERT_EQ(QvfileLoad().load_pagefeature(to, copy, 1, flags), 0);
    ASSERT_EQ(QvfileLoad().load_layerfeature(to, copied, copy, "MAINLAYER"), 0);
    EXPECT_EQ(copied.LAYERPATH, 0);
    EXPECT_EQ(copied.LAYERRECOGN, 0);
    EXPECT_GT(copied.m_compress_layer_len, 0);
  }
}

// Same file as source and destination: the pages are copied within it and
// both stay readable.
TEST_F(CrossCopyTest, SameFileCopiesWithinIt) {
  ASSERT_EQ(QvfileAdd().copy_pages_cross_file(src_, {2}, src_, 6, true, ""), 0);
  EXPECT_TRUE(verify_file_useful(src_, true));
  EXPECT_EQ(QvfileLoad().get_file_pages_num(src_), 6);
  expectSameSizeCopy(src_, 6, src_, 2, true);
}

// Refusals and failed reads leave both files as they were.
TEST_F(CrossCopyTest, BadInputLeavesBothFilesAsTheyWere) {
  struct Case {
    const char* name;
    std::string src;
    std::vector<int> pages;
    int dstPage;
    int code;
  };
  const Case cases[] = {
      {"empty list", src_, {}, 1, 24},
      {"missing source", dir_.file("none.note"), {1}, 1, 13},
      {"page not in source", src_, {2, 9}, 1, 17},
      {"page 0", src_, {0}, 1, 17},
      {"destination page 0", src_, {1}, 0, 24},
      {"destination page beyond the key digits", src_, {1}, 10000, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QvfileAdd().copy_pages_cross_file(c.src, c.pages, dst_, c.dstPage, false, ""), c.code);
    EXPECT_EQ(fileBytes(dst_), dstBytes_);
    EXPECT_EQ(QvfileAdd().copy_note_pages_bitmap_cross_file(c.src, c.pages, dst_, c.dstPage, false),
              c.code == 13 ? 17 : c.code);
    EXPECT_EQ(fileBytes(dst_), dstBytes_);
  }
  EXPECT_EQ(fileBytes(src_), srcBytes_);
  // A damaged source: the tail cut off, or a page module overwritten.
  writeBytes(src_, srcBytes_.substr(0, srcBytes_.size() - 3));
  EXPECT_NE(QvfileAdd().copy_pages_cross_file(src_, {1}, dst_, 1, false, ""), 0);
  EXPECT_EQ(fileBytes(dst_), dstBytes_);
  std::string damaged = srcBytes_;
  writeBytes(src_, srcBytes_);
  const uint32_t site = indexOf(src_).at("PAGE3");
  for (size_t i = site + 4; i < site + 40; ++i) damaged[i] = '#';
  writeBytes(src_, damaged);
  EXPECT_EQ(QvfileAdd().copy_pages_cross_file(src_, {1, 3}, dst_, 1, false, ""), 17);
  EXPECT_EQ(fileBytes(dst_), dstBytes_);
  EXPECT_EQ(QvfileAdd().copy_note_pages_bitmap_cross_file(src_, {1, 3}, dst_, 1, false), 17);
  EXPECT_EQ(fileBytes(dst_), dstBytes_);
}

// A page listed twice is copied twice.
TEST_F(CrossCopyTest, DuplicatePagesAreCopiedTwice) {
  ASSERT_EQ(QvfileAdd().copy_pages_cross_file(src_, {2, 2}, dst_, 4, false, ""), 0);
  EXPECT_EQ(QvfileLoad().get_file_pages_num(dst_), 5);
  expectSameSizeCopy(dst_, 4, src_, 2, false);
  expectSameSizeCopy(dst_, 5, src_, 2, false);
}

// A write that fails (a full disk) is reported and the destination is cut
// back to its old bytes.
TEST_F(CrossCopyTest, FailedWritesAreCutBack) {
  qv_set_io_seam_write_errno(ENOSPC);
  for (int nth : {0, 1, 2, 5, 9, 14, 20, 30, 45}) {
    SCOPED_TRACE(nth);
    failOneOperation(QvIoOp::Write, nth);
    EXPECT_NE(QvfileAdd().copy_pages_cross_file(src_, {1, 2}, dst_, 2, false, ""), 0);
    failOneOperation(QvIoOp::Write, nth);
    EXPECT_NE(QvfileAdd().copy_note_pages_bitmap_cross_file(src_, {1, 2}, dst_, 2, false), 0);
    qv_set_io_seam(nullptr);
    EXPECT_EQ(fileBytes(dst_), dstBytes_);
  }
  failOneOperation(QvIoOp::Sync, 0);
  EXPECT_NE(QvfileAdd().copy_pages_cross_file(src_, {1}, dst_, 1, false, ""), 0);
  qv_set_io_seam(nullptr);
  EXPECT_EQ(fileBytes(dst_), dstBytes_);
  qv_set_io_seam_write_errno(EIO);
}

// Layer bitmaps, template and links without strokes, recognition data, id
// table, keywords or titles.
TEST_F(CrossCopyTest, BitmapCopyKeepsTheLayersAndLinksOnly) {
  const std::string fresh = dir_.file("bitmap.note");
  ASSERT_EQ(QvfileAdd().copy_note_pages_bitmap_cross_file(src_, {4, 2}, fresh, 1, false), 0);
  EXPECT_TRUE(verify_file_useful(fresh, true));
  EXPECT_EQ(QvfileLoad().get_file_pages_num(fresh), 2);
  for (int page : {1, 2}) {
    const int from = page == 1 ? 2 : 4;
    const PageReadBack copy = readPage(fresh, page, 1404, 1872);
    const PageReadBack source = readPage(src_, from, 1404, 1872);
    ASSERT_EQ(copy.code, 0);
    EXPECT_EQ(copy.layers, source.layers);
    EXPECT_TRUE(copy.strokes.empty());
    auto items = itemsOf(copy);
    for (const char* key : {"TOTALPATH", "RECOGNFILE", "RECOGNTEXT", "IDTABLE"}) EXPECT_EQ(items[key], "0") << key;
    EXPECT_EQ(items["PAGEID"], itemsOf(source)["PAGEID"]);
    const PageContent c = contentOf(fresh, page);
    EXPECT_TRUE(c.keywords.empty());
    EXPECT_TRUE(c.titles.empty());
    EXPECT_EQ(c.links, contentOf(src_, from).links);
    EXPECT_TRUE(c.hasExternalLinks);
  }
  Filefeature a;
  ASSERT_EQ(QvfileLoad().load_filefeature(fresh, a), 0);
  EXPECT_EQ(a.FILE_ID, "FTEST");
  EXPECT_EQ(a.ANTIALIASING_CONVERT, 0);
  EXPECT_EQ(QvfileAdd().copy_note_pages_bitmap_cross_file(src_, {1}, dir_.file("b.mark"), 1, false), 24);
  // A destination page outside the key digits creates nothing.
  EXPECT_EQ(QvfileAdd().copy_note_pages_bitmap_cross_file(src_, {1}, dir_.file("c.note"), 0, false), 24);
  EXPECT_EQ(QvfileAdd().copy_pages_cross_file(src_, {1}, dir_.file("c.note"), 10000, false, ""), 24);
  EXPECT_FALSE(exists(dir_.file("c.note")));
}

// ---- Merge session

class MergeSessionTest : public CrossCopyTest {};

TEST_F(MergeSessionTest, PagesOfSeveralSourcesAndKeywordsOnly) {
  const std::string big = dir_.file("big.note");
  makeNote(big, 2, "T7", "big");
  Filefeature first;
  ASSERT_EQ(QvfileLoad().load_filefeature(src_, first), 0);
  Fileindex srcIndex, bigIndex;
  ASSERT_EQ(QvfileLoad().load_fileindex(src_, srcIndex), 0);
  ASSERT_EQ(QvfileLoad().load_fileindex(big, bigIndex), 0);
  srcIndex.sort_fileindex_modules();
  bigIndex.sort_fileindex_modules();
  const std::string merged = dir_.file("merged.note");
  QvfileAdd add;
  CrossFileMergeSession s;
  ASSERT_EQ(add.begin_cross_file_merge_session(merged, first, "note", s), 0);
  EXPECT_EQ(add.begin_cross_file_merge_session(merged, first, "note", s), 5);
  std::string pageid;
  ASSERT_EQ(add.append_cross_file_merge_page(s, src_, srcIndex, 3, 1, false, &pageid), 0);
  EXPECT_EQ(pageid, "P3");
  ASSERT_EQ(add.append_cross_file_merge_page(s, src_, srcIndex, 1, 2, true, &pageid), 0);
  EXPECT_NE(pageid, "P1");
  // A page number the destination holds already is refused.
  EXPECT_EQ(add.append_cross_file_merge_page(s, src_, srcIndex, 2, 2, false, nullptr), 24);
  // From a page-size-5 note: redrawn at 1404 x 1872.
  ASSERT_EQ(add.append_cross_file_merge_page(s, big, bigIndex, 2, 3, false, nullptr), 0);
  bool added = true;
  EXPECT_EQ(add.append_cross_file_merge_keywords_only(s, merged, src_, srcIndex, 0, 1, &added), 24);
  EXPECT_FALSE(added);
  ASSERT_EQ(add.append_cross_file_merge_keywords_only(s, merged, src_, srcIndex, 5, 1, &added), 0);
  EXPECT_TRUE(added);
  ASSERT_EQ(add.append_cross_file_merge_keywords_only(s, merged, src_, srcIndex, 5, 1, &added), 0);
  EXPECT_FALSE(added);
  // Keywords already on the page (the copied page 3's own) are not added again.
  ASSERT_EQ(add.append_cross_file_merge_keywords_only(s, merged, src_, srcIndex, 3, 1, &added), 0);
  EXPECT_FALSE(added);
  ASSERT_EQ(add.finish_cross_file_merge_session(s), 0);
  EXPECT_FALSE(s.active);
  EXPECT_EQ(add.finish_cross_file_merge_session(s), 5);

  EXPECT_TRUE(verify_file_useful(merged, true));
  EXPECT_EQ(QvfileLoad().get_file_pages_num(merged), 3);
  expectSameSizeCopy(merged, 2, src_, 1, true);
  const PageContent one = contentOf(merged, 1);
  ASSERT_EQ(one.keywords.size(), 2u);
  EXPECT_EQ(one.keywords[0].substr(0, 4), "src3");
  EXPECT_EQ(one.keywords[1].substr(0, 4), "src5");
  const CIMAGESIZE small = sizeOf("T8");
  const PageReadBack redrawn = readPage(merged, 3, small.width, small.height);
  ASSERT_EQ(redrawn.code, 0);
  Pagefeature pf;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  ASSERT_EQ(QvfileLoad().load_pagefeature(big, pf, 2, flags), 0);
  std::vector<TrailContainer> scaled = pf.trails;
  convert_to_rotation_trails(scaled, 1000, 1000, "T7", "T8");
  EXPECT_EQ(strokeFields(pageStrokes(merged, 3)), strokeFields(scaled));
  EXPECT_EQ(contentOf(merged, 3).recogn, contentOf(big, 2).recogn);
}

// Abort and a failed finish put the destination back as begin found it; an
// existing destination reads as before until finish.
TEST_F(MergeSessionTest, AbortAndFailuresCutTheDestinationBack) {
  Filefeature first;
  ASSERT_EQ(QvfileLoad().load_filefeature(src_, first), 0);
  Fileindex srcIndex;
  ASSERT_EQ(QvfileLoad().load_fileindex(src_, srcIndex), 0);
  srcIndex.sort_fileindex_modules();
  QvfileAdd add;
  {
    CrossFileMergeSession s;
    ASSERT_EQ(add.begin_cross_file_merge_session(dst_, first, "note", s), 0);
    ASSERT_EQ(add.append_cross_file_merge_page(s, src_, srcIndex, 1, 4, false, nullptr), 0);
    fflush(s.dst_fp);
    // The old index and tail are still in place under the new blocks.
    EXPECT_EQ(fileBytes(dst_).compare(0, dstBytes_.size(), dstBytes_), 0);
    add.abort_cross_file_merge_session(s);
    EXPECT_FALSE(s.active);
    EXPECT_EQ(fileBytes(dst_), dstBytes_);
  }
  {
    // A failing page copy: the caller aborts.
    CrossFileMergeSession s;
    ASSERT_EQ(add.begin_cross_file_merge_session(dst_, first, "note", s), 0);
    EXPECT_EQ(add.append_cross_file_merge_page(s, src_, srcIndex, 9, 4, false, nullptr), 17);
    EXPECT_EQ(add.append_cross_file_merge_page(s, dir_.file("none.note"), srcIndex, 1, 4, false, nullptr), 13);
    add.abort_cross_file_merge_session(s);
    EXPECT_EQ(fileBytes(dst_), dstBytes_);
  }
  qv_set_io_seam_write_errno(ENOSPC);
  for (int nth : {0, 3, 10, 25}) {
    SCOPED_TRACE(nth);
    CrossFileMergeSession s;
    ASSERT_EQ(add.begin_cross_file_merge_session(dst_, first, "note", s), 0);
    failOneOperation(QvIoOp::Write, nth);
    int code = add.append_cross_file_merge_page(s, src_, srcIndex, 2, 4, false, nullptr);
    if (code == 0) code = add.finish_cross_file_merge_session(s);
    EXPECT_NE(code, 0);
    add.abort_cross_file_merge_session(s);
    qv_set_io_seam(nullptr);
    EXPECT_EQ(fileBytes(dst_), dstBytes_);
  }
  qv_set_io_seam_write_errno(EIO);
  // An abort of a record never begun closes nothing.
  CrossFileMergeSession idle;
  add.abort_cross_file_merge_session(idle);
  EXPECT_FALSE(idle.active);
  // A damaged destination (no tail) is not opened.
  writeBytes(dst_, dstBytes_.substr(0, dstBytes_.size() - 2));
  CrossFileMergeSession s;
  EXPECT_EQ(add.begin_cross_file_merge_session(dst_, first, "note", s), 17);
  EXPECT_FALSE(s.active);
  EXPECT_EQ(s.dst_fp, nullptr);
  // A mark kind for a ".note" path creates nothing.
  EXPECT_EQ(add.begin_cross_file_merge_session(dir_.file("m.note"), first, "mark", s), 24);
  EXPECT_FALSE(exists(dir_.file("m.note")));
}

// A session without appends on a new path: a note of FILE_FEATURE alone,
// the given record's (its highlight block, left in the source, as 0).
TEST_F(MergeSessionTest, EmptySessionMakesANoteOfTheGivenRecord) {
  Filefeature first;
  ASSERT_EQ(QvfileLoad().load_filefeature(src_, first), 0);
  first.HIGHLIGHTINFO = 1234;
  const std::string merged = dir_.file("Empty.NOTE");
  QvfileAdd add;
  CrossFileMergeSession s;
  ASSERT_EQ(add.begin_cross_file_merge_session(merged, first, "", s), 0);
  ASSERT_EQ(add.finish_cross_file_merge_session(s), 0);
  EXPECT_TRUE(verify_file_useful(merged, false));
  EXPECT_EQ(indexOf(merged), (Entries{{"FILE_FEATURE", 24}}));
  Filefeature made;
  ASSERT_EQ(QvfileLoad().load_filefeature(merged, made), 0);
  std::vector<ModuleItem> a, b;
  first.HIGHLIGHTINFO = 0;
  first.get_filefeature(a, FILEFEATURE_ALL_KEYS);
  made.get_filefeature(b, FILEFEATURE_ALL_KEYS);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].value, b[i].value) << a[i].key;
  EXPECT_EQ(fileBytes(merged).substr(0, 4), "note");
}

// The destination as its own source: the page is copied within it, and the
// source's FILE_FEATURE is read through the caller's index, not its tail.
TEST_F(MergeSessionTest, DestinationAsItsOwnSource) {
  Filefeature first;
  Fileindex index;
  ASSERT_EQ(QvfileLoad().load_fileindex_filefeature(src_, index, first), 0);
  index.sort_fileindex_modules();
  QvfileAdd add;
  CrossFileMergeSession s;
  ASSERT_EQ(add.begin_cross_file_merge_session(src_, first, "note", s), 0);
  // An index without FILE_FEATURE: the source cannot be placed.
  Fileindex empty;
  EXPECT_EQ(add.append_cross_file_merge_page(s, dst_, empty, 1, 7, false, nullptr), 13);
  // Another note's page first: the destination then no longer ends in a
  // tail when the session first reads it as a source.
  Fileindex other;
  ASSERT_EQ(QvfileLoad().load_fileindex(dst_, other), 0);
  other.sort_fileindex_modules();
  ASSERT_EQ(add.append_cross_file_merge_page(s, dst_, other, 1, 6, true, nullptr), 0);
  ASSERT_EQ(add.append_cross_file_merge_page(s, src_, index, 2, 7, true, nullptr), 0);
  ASSERT_EQ(add.append_cross_file_merge_page(s, src_, index, 4, 8, true, nullptr), 0);
  ASSERT_EQ(add.finish_cross_file_merge_session(s), 0);
  EXPECT_TRUE(verify_file_useful(src_, true));
  EXPECT_EQ(QvfileLoad().get_file_pages_num(src_), 8);
  expectSameSizeCopy(src_, 6, dst_, 1, true);
  expectSameSizeCopy(src_, 7, src_, 2, true);
  expectSameSizeCopy(src_, 8, src_, 4, true);
}

// A page without template data (a mark page) into a note target: the copy
// fails at the template, with no empty template block written before it.
TEST_F(MergeSessionTest, PageWithoutTemplateDataIntoANote) {
  FixtureOptions o;
  o.tag = "mark";
  o.pageStyle = "none";
  o.pages = 2;
  o.strokes = 5;
  const std::string mark = dir_.file("src.mark");
  buildFixtureNote(mark, o);
  Fileindex markIndex;
  ASSERT_EQ(QvfileLoad().load_fileindex(mark, markIndex), 0);
  markIndex.sort_fileindex_modules();
  Filefeature first;
  ASSERT_EQ(QvfileLoad().load_filefeature(src_, first), 0);
  QvfileAdd add;
  CrossFileMergeSession s;
  ASSERT_EQ(add.begin_cross_file_merge_session(dst_, first, "note", s), 0);
  EXPECT_EQ(add.append_cross_file_merge_page(s, mark, markIndex, 1, 4, false, nullptr), 18);
  ASSERT_NE(s.dst_fp, nullptr);
  fflush(s.dst_fp);
  const std::string now = fileBytes(dst_);
  ASSERT_GT(now.size(), dstBytes_.size());
  EXPECT_EQ(now.back(), '>');  // the layer module, not a length word of 0
  add.abort_cross_file_merge_session(s);
  EXPECT_EQ(fileBytes(dst_), dstBytes_);
}

// Mark pages between page sizes: redrawn without a background, which a page
// without template data does not have.
TEST_F(MergeSessionTest, MarkPagesBetweenPageSizes) {
  FixtureOptions o;
  o.tag = "mark";
  o.pageStyle = "none";
  o.pages = 2;
  o.strokes = 6;
  const std::string mark = dir_.file("src.mark");
  buildFixtureNote(mark, o);
  Fileindex markIndex;
  Filefeature markFeature;
  ASSERT_EQ(QvfileLoad().load_fileindex_filefeature(mark, markIndex, markFeature), 0);
  markIndex.sort_fileindex_modules();
  markFeature.APPLY_EQUIPMENT = "T7";
  const std::string merged = dir_.file("big.mark");
  QvfileAdd add;
  CrossFileMergeSession s;
  ASSERT_EQ(add.begin_cross_file_merge_session(merged, markFeature, "mark", s), 0);
  ASSERT_EQ(add.append_cross_file_merge_page(s, mark, markIndex, 2, 1, false, nullptr), 0);
  ASSERT_EQ(add.finish_cross_file_merge_session(s), 0);
  EXPECT_TRUE(verify_file_useful(merged, true));
  const CIMAGESIZE big = sizeOf("T7");
  const PageReadBack copy = readPage(merged, 1, big.width, big.height);
  ASSERT_EQ(copy.code, 0);
  EXPECT_EQ(itemsOf(copy)["BGLAYER"], "0");
  std::vector<TrailContainer> scaled = pageStrokes(mark, 2);
  convert_to_rotation_trails(scaled, 1000, 1000, "T8", "T7");
  EXPECT_EQ(copy.strokes, strokeBytes(scaled));
  EXPECT_EQ(contentOf(merged, 1).keywords.size(), 1u);
}

// ---- Crash cuts

// After a stop at any durable operation the old bytes are still the file's
// start, and it reads as before or as after (or waits for repair from its old
// tail).
void expectCutsKeepTheOldNote(const std::string& path, const std::string& old, const std::function<void()>& run) {
  const Entries before = indexOf(path);
  writeBytes(path, old);
  run();
  const Entries after = indexOf(path);
  ASSERT_NE(after, before);
  std::set<int> seen;
  runCrashCuts(path, old, run, [&](const CutPoint& cut) {
    const std::string now = fileBytes(path);
    ASSERT_GE(now.size(), old.size()) << "cut at op " << cut.op;
    ASSERT_EQ(now.compare(0, old.size(), old), 0) << "cut at op " << cut.op << " byte " << cut.bytes;
    Fileindex index;
    if (QvfileLoad().load_fileindex(path, index) != 0) return;
    const Entries read = indexOf(path);
    ASSERT_TRUE(read == before || read == after) << "cut at op " << cut.op << " byte " << cut.bytes;
    seen.insert(read == before ? 0 : 1);
  });
  EXPECT_EQ(seen, (std::set<int>{0, 1}));
}

TEST_F(CrossCopyTest, CrashCutsOfThePageListCopy) {
  expectCutsKeepTheOldNote(dst_, dstBytes_, [&] { QvfileAdd().copy_pages_cross_file(src_, {2}, dst_, 1, false, ""); });
}

TEST_F(CrossCopyTest, CrashCutsOfTheRedrawCopy) {
  const std::string big = dir_.file("big.note");
  const std::string bigBytes = makeNote(big, 1, "T7", "big");
  expectCutsKeepTheOldNote(big, bigBytes, [&] { QvfileAdd().copy_pages_cross_file(src_, {2}, big, 1, false, ""); });
}

TEST_F(CrossCopyTest, CrashCutsOfTheBitmapCopy) {
  expectCutsKeepTheOldNote(dst_, dstBytes_,
                           [&] { QvfileAdd().copy_note_pages_bitmap_cross_file(src_, {2}, dst_, 1, false); });
}

TEST_F(MergeSessionTest, CrashCutsOfASession) {
  Filefeature first;
  ASSERT_EQ(QvfileLoad().load_filefeature(src_, first), 0);
  Fileindex srcIndex;
  ASSERT_EQ(QvfileLoad().load_fileindex(src_, srcIndex), 0);
  srcIndex.sort_fileindex_modules();
  expectCutsKeepTheOldNote(dst_, dstBytes_, [&] {
    QvfileAdd add;
    CrossFileMergeSession s;
    if (add.begin_cross_file_merge_session(dst_, first, "note", s) != 0) return;
    int code = add.append_cross_file_merge_page(s, src_, srcIndex, 2, 4, false, nullptr);
    if (code == 0) code = add.append_cross_file_merge_keywords_only(s, dst_, src_, srcIndex, 3, 1, nullptr);
    if (code == 0) code = add.finish_cross_file_merge_session(s);
    if (code != 0) add.abort_cross_file_merge_session(s);
  });
}

// A destination the session creates: missing, not yet a note, or whole.
TEST_F(MergeSessionTest, CrashCutsOfANewDestination) {
  Filefeature first;
  ASSERT_EQ(QvfileLoad().load_filefeature(src_, first), 0);
  Fileindex srcIndex;
  ASSERT_EQ(QvfileLoad().load_fileindex(src_, srcIndex), 0);
  srcIndex.sort_fileindex_modules();
  const std::string merged = dir_.file("merged.note");
  auto run = [&] {
    remove(merged.c_str());
    QvfileAdd add;
    CrossFileMergeSession s;
    if (add.begin_cross_file_merge_session(merged, first, "note", s) != 0) return;
    int code = add.append_cross_file_merge_page(s, src_, srcIndex, 2, 1, false, nullptr);
    if (code == 0) code = add.finish_cross_file_merge_session(s);
    if (code != 0) add.abort_cross_file_merge_session(s);
  };
  run();
  const Entries whole = indexOf(merged);
  ASSERT_EQ(whole.count("PAGE1"), 1u);
  std::set<size_t> seen;
  runCrashCuts(dir_.file("anchor"), "x", run,
               [&](const CutPoint&) {
                 if (!exists(merged)) return;
                 Fileindex index;
                 if (QvfileLoad().load_fileindex(merged, index) != 0) return;
                 const Entries read = indexOf(merged);
                 ASSERT_TRUE(read.size() == 1 || read == whole);
                 seen.insert(read.size());
               },
               merged);
  EXPECT_EQ(seen.count(whole.size()), 1u);
}

}  // namespace
