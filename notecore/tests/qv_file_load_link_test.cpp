// Link reading: selection by direction and page, numbering in key order, the
// record lists, and the two LinkInfo lists with their target pages.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_load_text.h"
#include "support/note_reader_fixture.h"

using notetest::NoteFileBuilder;
using testsupport::FileLogCapture;

namespace {

using Entries = std::vector<std::pair<std::string, int64_t>>;

// Pads to four digits, 12 becoming "0012", so that keys sort as text in the same order as their
// numbers, up to 9999.
std::string four(int v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%04d", v);
  return buf;
}

// Standard Base64, computed by OpenSSL.
std::string b64(const std::string& bytes) {
  // Four characters for each started group of three bytes, plus one for the zero byte that
  // EVP_EncodeBlock adds. For the 9 bytes of "full text" that is 12 + 1; the returned count leaves
  // the zero out, so the resize cuts it off.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Describes one link to be written. The constructor takes what most tests vary; the remaining
// fields are set on the object or through incoming, withBitmap and broken. "none" is the stored
// text for a value that is not set.
struct LinkDef {
  LinkDef(int page_, int top_, int type_, std::string file_ = "none", std::string fileid_ = "none",
          std::string pageid_ = "none", int objpage_ = 0)
      : page(page_), top(top_), type(type_), file(std::move(file_)), fileid(std::move(fileid_)),
        pageid(std::move(pageid_)), objpage(objpage_) {}
  int page;
  // Sets the position in key order within the page and also yields the rectangle, so a test can
  // recognise a link by its LINKRECT.
  int top;
  int type;
  std::string file;
  std::string fileid;
  std::string pageid;
  int objpage;
  // 0 is an outgoing link (LINKO_ key), anything else is written with a LINKI_ key.
  int inout = 0;
  std::string bitmap;  // bytes of the bitmap block; none when empty
  // The index entry is written as usual but points to a block that is no module, so the link is
  // counted and fails when it is read.
  bool broken = false;
  std::string rect;    // LINKRECT text; the key's rectangle when empty
};

// The key holds page, top, left, height and width. Page 12 with top 300 gives
// LINKO_00120300030100200030, so sorting the keys orders links by page and then by top.
std::string linkKey(const LinkDef& l) {
  return std::string(l.inout == 0 ? "LINKO_" : "LINKI_") + four(l.page) + four(l.top) + four(l.top + 1) +
         four(20) + four(30);
}

// The order here is left, top, width, height, unlike in the key. Left is top + 1 and width differs
// from height, so swapped values show up: top 300 gives "301,300,30,20".
std::string linkRect(const LinkDef& l) { return std::to_string(l.top + 1) + "," + std::to_string(l.top) + ",30,20"; }

// A note with `pages` pages (PAGEID "<idStem><n>") and the links in the
// given index order.
NoteFileBuilder buildLinks(int pages, const std::vector<LinkDef>& links, const std::string& fileId = "Fnote",
                           const std::string& idStem = "P") {
  NoteFileBuilder b;
  Entries entries = {{"FILE_FEATURE", b.module({{"FILE_TYPE", "NOTE"}, {"FILE_ID", fileId}})}};
  for (int p = 1; p <= pages; ++p) {
    entries.emplace_back("PAGE" + std::to_string(p),
                         b.module({{"PAGEID", idStem + std::to_string(p)}, {"LAYERSEQ", "MAINLAYER,BGLAYER"}}));
  }
  // One block shared by all broken links of the note.
  const uint32_t garbage = b.block("not a module");
  for (const LinkDef& l : links) {
    // The bitmap block has to be written before the module, which stores its site. A site of 0
    // stands for no bitmap.
    const uint32_t bitmap = l.bitmap.empty() ? 0 : b.block(l.bitmap);
    const uint32_t site = l.broken ? garbage
                                   : b.module({{"LINKTYPE", std::to_string(l.type)},
                                               {"LINKINOUT", std::to_string(l.inout)},
                                               {"LINKBITMAP", std::to_string(bitmap)},
                                               {"LINKSTYLE", std::to_string(20000000 + l.top)},
                                               {"LINKTIMESTAMP", "20260101120000000001"},
                                               {"LINKRECT", l.rect.empty() ? linkRect(l) : l.rect},
                                               {"LINKRECTORI", linkRect(l)},
                                               {"LINKPROTOCAL", "KELVO_RLE"},
                                               {"LINKFILE", l.file == "none" ? "none" : b64(l.file)},
                                               {"LINKFILEID", l.fileid},
                                               {"PAGEID", l.pageid},
                                               {"OBJPAGE", std::to_string(l.objpage)},
                                               {"FONTSIZE", "12.500000"},
                                               {"FONTPATH", b64("/fonts/a.ttf")},
                                               {"FULLTEXT", b64("full text")},
                                               {"SHOWTEXT", b64("shown")},
                                               {"ANTI", "0"},
                                               {"BOLD", "1"},
                                               {"ITALIC", "1"}});
    // Entries keep the order given by the test and are not sorted, so key order in a result must
    // come from the reader.
    entries.emplace_back(linkKey(l), site);
  }
  // The index needs the sites of all modules, and the tail needs the site of the index, so these
  // two come last.
  b.tail(b.index(entries));
  return b;
}

// Like the two helpers below, this takes and returns a copy, so calls can be nested, as in
// incoming(withBitmap(...)).
LinkDef incoming(LinkDef l) {
  l.inout = 1;
  return l;
}

LinkDef withBitmap(LinkDef l, const std::string& bytes) {
  l.bitmap = bytes;
  return l;
}

LinkDef broken(LinkDef l) {
  l.broken = true;
  return l;
}

class LinkReadTest : public notetest::ReaderTest {};

TEST_F(LinkReadTest, PageLinkRectangles) {
  // In key order the outgoing links have tops 100, 200 and 300, and the broken one is the second.
  const std::string path = make("l.note", buildLinks(12, {LinkDef(12, 300, 2), broken(LinkDef(12, 200, 2)),
                                                         LinkDef(12, 100, 2), incoming(LinkDef(12, 50, 2))}));
  QvfileLoad loader;
  FileLogCapture log;
  // The unreadable link is logged and skipped, and the one after it is still returned. The record
  // lists behave differently and stop at such a link.
  EXPECT_EQ(loader.get_page_links_rect(path, 12, 0), (std::vector<cv::Rect>{{101, 100, 30, 20}, {301, 300, 30, 20}}));
  // The logged index counts from 1 in key order, so top 200 is number 2 even though it is also
  // second in the index here.
  EXPECT_EQ(log.count("load_page_linkfeature error. link_index:2"), 1);
  EXPECT_EQ(loader.get_page_links_rect(path, 12, 1), (std::vector<cv::Rect>{{51, 50, 30, 20}}));
  // A page without links and a file that cannot be opened both give an empty list, so the caller
  // cannot tell them apart.
  EXPECT_TRUE(loader.get_page_links_rect(path, 5, 0).empty());
  EXPECT_TRUE(loader.get_page_links_rect(dir_.file("missing"), 12, 0).empty());
}

}  // namespace

TEST_F(LinkReadTest, PageLinksInKeyOrderWithBothForms) {
  // Page 12: three outgoing links, index order tops 300, 100, 200; page 120
  // one; one incoming link on page 12.
  const std::string path = make("l.note", buildLinks(120, {LinkDef(12, 300, 2), LinkDef(120, 50, 2),
                                                          LinkDef(12, 100, 2), incoming(LinkDef(12, 400, 2)),
                                                          LinkDef(12, 200, 2)}));
  QvfileLoad loader;
  Fileindex index;
  ASSERT_EQ(loader.load_fileindex(path, index), 0);
  EXPECT_EQ(loader.get_page_links_num(path, 12, 0), 3);
  EXPECT_EQ(loader.get_page_links_num(path, 12, 1), 1);
  // Pages 12 and 120 appear as "0012" and "0120" in the keys; neither may pick up the links of the
  // other.
  EXPECT_EQ(loader.get_page_links_num(path, 120, 0), 1);
  EXPECT_EQ(loader.get_page_links_num(path, 5, 0), 0);
  EXPECT_EQ(loader.get_note_links_num(path, 0), 4);
  // Any direction other than 0 is expected to mean incoming; 7 counts the single incoming link.
  EXPECT_EQ(loader.get_note_links_num(path, 7), 1);
  struct Case {
    int page, seq, inout, code;
    std::string rect;
  };
  // Link numbers start at 1. With three links on page 12, numbers 0 and 4 give 6, while page 5
  // without any link gives 4.
  const std::vector<Case> cases = {
      {12, 1, 0, 0, "101,100,30,20"}, {12, 2, 0, 0, "201,200,30,20"}, {12, 3, 0, 0, "301,300,30,20"},
      {120, 1, 0, 0, "51,50,30,20"},  {12, 1, 1, 0, "401,400,30,20"}, {12, 0, 0, 6, "none"},
      {12, 4, 0, 6, "none"},          {5, 1, 0, 4, "none"},
  };
  for (const Case& c : cases) {
    // Form 0 gets just the path, form 1 the index loaded above; both must give the same code and
    // record.
    for (int form = 0; form < 2; ++form) {
      SCOPED_TRACE("page " + std::to_string(c.page) + " seq " + std::to_string(c.seq) + " form " +
                   std::to_string(form));
      FileLogCapture log;
      // A new record for each call, so the "none" expected on a refusal cannot be left over from
      // an earlier row.
      Linkfeature link;
      const int code = form == 0 ? loader.load_page_linkfeature(link, path, c.page, c.seq, c.inout, false)
                                 : loader.load_page_linkfeature(link, index, path, c.page, c.seq, c.inout, false);
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(link.LINKRECT, c.rect);
      if (c.code == 6) {
        EXPECT_TRUE(log.contains("Link link_seq incorrect"));
      }
      if (c.code == 4) {
        EXPECT_TRUE(log.contains("No Link"));
      }
    }
  }
  Linkfeature link;
  // The code for a missing file depends on the form: 2 when the index is passed in, 3 when the
  // call has to load it from the path itself.
  EXPECT_EQ(loader.load_page_linkfeature(link, index, dir_.file("missing"), 12, 1, 0, false), 2);
  EXPECT_EQ(loader.load_page_linkfeature(link, dir_.file("missing"), 12, 1, 0, false), 3);
}

TEST_F(LinkReadTest, NoteLinksAndRecordLists) {
  const std::string path =
      make("l.note", buildLinks(3, {withBitmap(LinkDef(3, 10, 2), "\x01\x02\x03"), LinkDef(1, 20, 2),
                                    incoming(withBitmap(LinkDef(2, 30, 2), "\x09"))}));
  QvfileLoad loader;
  Linkfeature first;
  // Numbering runs over the whole note in key order, so the link on page 1 is number 1 although
  // page 3 comes first in the index. The bitmap is asked for here, but this link has none and the
  // length stays 0.
  ASSERT_EQ(loader.load_note_linkfeature(first, path, 1, 0, true), 0);
  EXPECT_EQ(first.LINKRECT, "21,20,30,20");
  EXPECT_EQ(first.m_compress_link_len, 0);
  Linkfeature second;
  ASSERT_EQ(loader.load_note_linkfeature(second, path, 2, 0, true), 0);
  ASSERT_EQ(second.m_compress_link_len, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(second.m_compress_link_data), 3), "\x01\x02\x03");
  Linkfeature in;
  // This link does have a bitmap; with the last argument false it is not loaded and the length is
  // 0.
  ASSERT_EQ(loader.load_note_linkfeature(in, path, 1, 1, false), 0);
  EXPECT_EQ(in.LINKINOUT, 1);
  EXPECT_EQ(in.m_compress_link_len, 0);
  // The note has two outgoing links, so number 3 is out of range.
  EXPECT_EQ(loader.load_note_linkfeature(in, path, 3, 0, false), 6);
  EXPECT_EQ(loader.load_note_linkfeature(in, dir_.file("missing"), 1, 0, false), 2);

  Fileindex index;
  ASSERT_EQ(loader.load_fileindex(path, index), 0);
  std::vector<Linkfeature> links;
  ASSERT_EQ(loader.load_note_linkfeature_list(links, index, path, 0), 0);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].LINKRECT, "21,20,30,20");
  EXPECT_EQ(links[1].m_compress_link_len, 3);
  // The list is not cleared: the incoming link is added behind the two outgoing ones, giving
  // three.
  ASSERT_EQ(loader.load_note_linkfeature_list(links, index, path, 1), 0);
  ASSERT_EQ(links.size(), 3u);
  ASSERT_EQ(links[2].m_compress_link_len, 1);
  EXPECT_EQ(links[2].m_compress_link_data[0], 0x09);

  const std::string none = make("n.note", buildLinks(1, {}));
  Fileindex noneIndex;
  ASSERT_EQ(loader.load_fileindex(none, noneIndex), 0);
  FileLogCapture log;
  // A note without links is no error for the list: the code is 0, the message is logged and the
  // three records already in the list stay.
  EXPECT_EQ(loader.load_note_linkfeature_list(links, noneIndex, none, 0), 0);
  EXPECT_EQ(links.size(), 3u);
  EXPECT_TRUE(log.contains("No Link"));
}

TEST_F(LinkReadTest, UnreadableModuleStopsTheRecordList) {
  // The broken link is the second of three in key order, so the lists hold the first link and
  // never reach the third.
  const std::string path = make("l.note", buildLinks(1, {LinkDef(1, 10, 2), broken(LinkDef(1, 20, 2)), LinkDef(1, 30, 2)}));
  QvfileLoad loader;
  Fileindex index;
  ASSERT_EQ(loader.load_fileindex(path, index), 0);
  std::vector<Linkfeature> links;
  FileLogCapture log;
  EXPECT_EQ(loader.load_note_linkfeature_list(links, index, path, 0), 6);
  // Records read before the failure stay in the list, so a caller that gets 6 may hold a partial
  // result.
  EXPECT_EQ(links.size(), 1u);
  EXPECT_TRUE(log.contains("read_moduleitem_from_file error"));
  std::vector<LinkInfo> infos;
  EXPECT_EQ(loader.load_note_linkinfo_list(path, infos), 6);
  EXPECT_EQ(infos.size(), 1u);
}

TEST_F(LinkReadTest, IncomingLinksOnlyGiveNoLists) {
  const std::string path = make("l.note", buildLinks(2, {incoming(LinkDef(1, 10, 0))}));
  QvfileLoad loader;
  std::vector<LinkInfo> infos;
  std::vector<int> pages = {1, 2};
  FileLogCapture log;
  EXPECT_EQ(loader.load_note_linkinfo_list(path, infos), 5);
  EXPECT_EQ(loader.load_note_linkinfo_list_for_export(path, pages, infos), 5);
  EXPECT_EQ(log.count("no linko exist"), 2);
  EXPECT_TRUE(infos.empty());
  // This call also gives 5 for a file that cannot be opened, so 5 alone does not prove that the
  // note has no outgoing links. The export call tells the two apart with 2.
  EXPECT_EQ(loader.load_note_linkinfo_list(dir_.file("missing"), infos), 5);
  EXPECT_EQ(loader.load_note_linkinfo_list_for_export(dir_.file("missing"), pages, infos), 2);
}

TEST_F(LinkReadTest, NoteListPlacesTargets) {
  // The page ids differ by file, Q1 to Q3 here and P1 to P3 in the note, so the page found shows
  // which file was searched.
  const std::string other = make("other.note", buildLinks(3, {}, "Fother", "Q"));
  const std::string path = dir_.file("l.note");
  const std::vector<LinkDef> links = {
      LinkDef(1, 10, 0, other, "Fother", "Q2"),          // found in the linked file
      LinkDef(1, 20, 0, other, "Fnote", "P3"),           // not there, found in the note
      LinkDef(1, 30, 0, other, "Fother", "nowhere"),     // found nowhere
      LinkDef(2, 10, 2, "none", "none", "none", 7),      // page number stored
      LinkDef(2, 20, 1, other, "Fother", "none", 5),     // whole file: no page
      LinkDef(2, 30, 0, dir_.file("gone.note"), "F", "P1"),  // missing file, found in the note
  };
  make("l.note", buildLinks(3, links));
  QvfileLoad loader;
  std::vector<LinkInfo> infos;
  FileLogCapture log;
  ASSERT_EQ(loader.load_note_linkinfo_list(path, infos), 0);
  ASSERT_EQ(infos.size(), 6u);
  struct Expect {
    int page, seq, type, target;
    std::string file;
  };
  // list_seq runs on across pages and does not restart at page 2. Where the page is found in the
  // note itself, link_file becomes the note's own path (second and sixth link); where it is found
  // nowhere, the stored file stays and the target is 0.
  const std::vector<Expect> expected = {{1, 1, 0, 2, other},      {1, 2, 0, 3, path}, {1, 3, 0, 0, other},
                                        {2, 4, 2, 7, "none"},     {2, 5, 1, 0, other}, {2, 6, 0, 1, path}};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(infos[i].page_num, expected[i].page);
    EXPECT_EQ(infos[i].list_seq, expected[i].seq);
    EXPECT_EQ(infos[i].link_type, expected[i].type);
    EXPECT_EQ(infos[i].target_page, expected[i].target);
    EXPECT_EQ(infos[i].link_file, expected[i].file);
    // This list leaves page_index and link_seq at 0; the export list fills them.
    EXPECT_EQ(infos[i].page_index, 0);
    EXPECT_EQ(infos[i].link_seq, 0);
  }
  const LinkInfo& l = infos[0];
  EXPECT_EQ((std::vector<int>{l.rect_x, l.rect_y, l.rect_width, l.rect_height}), (std::vector<int>{11, 10, 30, 20}));
  EXPECT_EQ(l.link_style, 20000010);
  EXPECT_EQ(l.link_inout, 0);
  EXPECT_EQ(l.link_timestamp, "20260101120000000001");
  EXPECT_EQ(l.link_fileid, "Fother");
  EXPECT_EQ(l.link_pageid, "Q2");
  EXPECT_FLOAT_EQ(l.font_size, 12.5f);
  EXPECT_EQ(l.font_path, "/fonts/a.ttf");
  EXPECT_EQ(l.full_text, "full text");
  EXPECT_EQ(l.show_text, "shown");
  EXPECT_EQ((std::vector<int>{l.anti, l.bold, l.italic}), (std::vector<int>{0, 1, 1}));
  // The second, third and sixth link miss in the linked file, the missing file included; of these,
  // just the third also misses in the note. The type 1 and type 2 links are not looked up by page
  // id.
  EXPECT_EQ(log.count("objfile can't find page according to pageid"), 3);
  EXPECT_EQ(log.count("current file can't find page according to pageid"), 1);
}

TEST_F(LinkReadTest, StoredTargetThatIsNoRegularFileCountsAsMissing) {
  // A FIFO would block an ordinary open for reading; a folder and a device
  // node are no note files either. Each counts as a file without the page.
  const std::string fifo = dir_.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir_.file("folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string path = dir_.file("l.note");
  // The FIFO and the folder name pages that the note has, so the search falls back to the note.
  // The device node names a page that exists nowhere, so its stored path stays with target 0.
  make("l.note", buildLinks(2, {LinkDef(1, 10, 0, fifo, "F", "P2"), LinkDef(1, 20, 0, folder, "F", "P1"),
                                LinkDef(1, 30, 0, "/dev/null", "F", "none-such")}));
  QvfileLoad loader;
  std::vector<LinkInfo> infos;
  alarm(20);  // a reader that blocks on the FIFO ends the test program
  const int code = loader.load_note_linkinfo_list(path, infos);
  // Cancelled before the first ASSERT, which could leave the function with the alarm still running
  // and end a later test.
  alarm(0);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0].target_page, 2);
  EXPECT_EQ(infos[0].link_file, path);
  EXPECT_EQ(infos[1].target_page, 1);
  EXPECT_EQ(infos[1].link_file, path);
  EXPECT_EQ(infos[2].target_page, 0);
  EXPECT_EQ(infos[2].link_file, "/dev/null");
}

TEST_F(LinkReadTest, ExportListKeepsInternalAndWebLinks) {
  const std::string other = make("other.note", buildLinks(1, {}, "Fother", "Q"));
  // The path is needed before the note exists, because some of its links name the note itself as
  // their target file.
  const std::string path = dir_.file("l.note");
  // Page 3 in key order: type 0 into another file, type 2, type 4. Page 5:
  // type 0 into the note (to page 3, exported), type 0 into the note to page
  // 4 (not exported), type 1. Page 4: one link, not exported.
  make("l.note", buildLinks(5, {LinkDef(3, 10, 0, other, "Fother", "Q1", 9), LinkDef(3, 20, 2, "none", "none", "none", 4),
                                LinkDef(5, 10, 0, path, "Fnote", "P3", 3), LinkDef(3, 30, 4, "none", "none", "none", 6),
                                LinkDef(5, 20, 0, path, "Fnote", "P4", 4), LinkDef(5, 30, 1, other, "Fother"),
                                LinkDef(4, 10, 4)}));
  QvfileLoad loader;
  std::vector<int> pages = {3, 5};
  std::vector<LinkInfo> infos;
  FileLogCapture log;
  ASSERT_EQ(loader.load_note_linkinfo_list_for_export(path, pages, infos), 0);
  ASSERT_EQ(infos.size(), 3u);
  struct Expect {
    int page, list_seq, page_index, link_seq, type, target;
  };
  // page_index is the position in the pages list from 0, and link_seq the place among the page's
  // links from 1. The first link keeps its stored page 9, though Q1 is page 1 of the other file.
  // The last one points to page 3 of the note, which is first in the export, so its target becomes
  // 0.
  const std::vector<Expect> expected = {{3, 1, 0, 1, 0, 9}, {3, 2, 0, 3, 4, 6}, {5, 3, 1, 1, 0, 0}};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(infos[i].page_num, expected[i].page);
    EXPECT_EQ(infos[i].list_seq, expected[i].list_seq);
    EXPECT_EQ(infos[i].page_index, expected[i].page_index);
    EXPECT_EQ(infos[i].link_seq, expected[i].link_seq);
    EXPECT_EQ(infos[i].link_type, expected[i].type);
    EXPECT_EQ(infos[i].target_page, expected[i].target);
  }
  EXPECT_EQ(infos[0].link_file, other);
  EXPECT_EQ(infos[2].show_text, "shown");
  // Pages 3 and 5 have six outgoing links, of which three are kept. The message comes for two of
  // the three that are dropped.
  EXPECT_EQ(log.count("neither internal link nor web link"), 2);
}

TEST_F(LinkReadTest, ExportListRefusals) {
  const std::string path = make("l.note", buildLinks(2, {LinkDef(1, 10, 4)}));
  QvfileLoad loader;
  std::vector<LinkInfo> infos;
  FileLogCapture log;
  // Page 1 exists and has a link, but one unknown page fails the whole call.
  std::vector<int> missingPage = {1, 9};
  EXPECT_EQ(loader.load_note_linkinfo_list_for_export(path, missingPage, infos), 13);
  EXPECT_TRUE(log.contains("load_pagefeature error 9"));
  std::vector<int> noLinks = {2};
  EXPECT_EQ(loader.load_note_linkinfo_list_for_export(path, noLinks, infos), 4);
  EXPECT_TRUE(log.contains("No LinkO"));
  // An empty page list gives the same code as pages without links.
  std::vector<int> empty;
  EXPECT_EQ(loader.load_note_linkinfo_list_for_export(path, empty, infos), 4);
  EXPECT_TRUE(infos.empty());

  // A FILE_ID of "none" counts as not set and refuses the export, even though page 1 has a web
  // link that could be exported.
  const std::string noId = make("noid.note", buildLinks(2, {LinkDef(1, 10, 4)}, "none"));
  std::vector<int> pages = {1};
  EXPECT_EQ(loader.load_note_linkinfo_list_for_export(noId, pages, infos), 17);
  EXPECT_TRUE(log.contains("fileid not set, error"));
}

TEST_F(LinkReadTest, ExportLinkSeqCountsDroppedLinks) {
  // The first link of page 1 is a type 2 link and is dropped; the second
  // keeps link_seq 2.
  const std::string path = make("l.note", buildLinks(1, {LinkDef(1, 10, 2), LinkDef(1, 20, 4)}));
  QvfileLoad loader;
  std::vector<int> pages = {1};
  std::vector<LinkInfo> infos;
  ASSERT_EQ(loader.load_note_linkinfo_list_for_export(path, pages, infos), 0);
  ASSERT_EQ(infos.size(), 1u);
  // list_seq counts the links that were kept, so it is 1 here while link_seq is 2.
  EXPECT_EQ(infos[0].list_seq, 1);
  EXPECT_EQ(infos[0].link_seq, 2);
}

TEST_F(LinkReadTest, UnusableRectangleOrKey) {
  LinkDef noRect(1, 20, 4);
  // Just the LINKRECT text is unusable; the key and LINKRECTORI still hold a rectangle, and
  // neither is used in its place.
  noRect.rect = "none";
  NoteFileBuilder b = buildLinks(1, {LinkDef(1, 10, 4), noRect});
  QvfileLoad loader;
  const std::string path = make("l.note", b);
  std::vector<LinkInfo> infos;
  FileLogCapture log;
  // The link with top 10 sorts first and is already in the list when the second one fails.
  EXPECT_EQ(loader.load_note_linkinfo_list(path, infos), 6);
  EXPECT_EQ(infos.size(), 1u);
  EXPECT_TRUE(log.contains("LINKRECT error"));
  std::vector<int> pages = {1};
  std::vector<LinkInfo> exported;
  EXPECT_EQ(loader.load_note_linkinfo_list_for_export(path, pages, exported), 6);
  EXPECT_EQ(exported.size(), 1u);
  Linkfeature link;
  // The single record is returned with its text as stored, since the rectangle is not parsed here;
  // the info lists need numbers and fail.
  EXPECT_EQ(loader.load_page_linkfeature(link, path, 1, 2, 0, false), 0);
  EXPECT_EQ(link.LINKRECT, "none");

  // An outgoing key without page digits: counted, never selected for a page.
  NoteFileBuilder k;
  const uint32_t m = k.module({{"LINKTYPE", "4"}, {"LINKRECT", "1,2,3,4"}});
  // The modules inside the braces are written while the arguments are evaluated, so they are in
  // the file before the index that refers to them.
  k.tail(k.index({{"FILE_FEATURE", k.module({{"FILE_TYPE", "NOTE"}, {"FILE_ID", "F"}})},
                  {"PAGE1", k.module({{"PAGEID", "P1"}})},
                  {"LINKO_zz", m}}));
  const std::string odd = make("k.note", k);
  EXPECT_EQ(loader.get_note_links_num(odd, 0), 1);
  infos.clear();
  // This list takes page_num from the key, so "zz" in place of the digits stops it.
  EXPECT_EQ(loader.load_note_linkinfo_list(odd, infos), 6);
  EXPECT_TRUE(log.contains("link key page error:LINKO_zz"));
  // Selection by page never matches the key, so the export sees no link at all instead of a bad
  // one.
  EXPECT_EQ(loader.load_note_linkinfo_list_for_export(odd, pages, infos), 4);
  // Numbering over the whole note does not need the page digits, so the same link loads normally
  // as number 1.
  EXPECT_EQ(loader.load_note_linkfeature(link, odd, 1, 0, false), 0);
  EXPECT_EQ(link.LINKRECT, "1,2,3,4");
}
