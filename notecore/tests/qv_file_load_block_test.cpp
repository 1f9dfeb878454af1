// Page data blocks: recognition text and file, external links and ID table
// as texts, as raw length and bytes, the recognition-file copy, the
// recognition language and the external links of an export.
#include <gtest/gtest.h>
#include <dirent.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/note_reader_fixture.h"

using notetest::NoteFileBuilder;
using testsupport::FileLogCapture;
using testsupport::readFile;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;
using Entries = std::vector<std::pair<std::string, int64_t>>;

// EVP_EncodeBlock writes 4 characters for each started group of 3 bytes and then a zero byte,
// which is the reason for the + 1. Its result does not count that zero, so the resize drops it:
// the 2 bytes of "P4" need a buffer of 5 and give a text of 4.
std::string b64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// A note whose pages have the given module items; `blocks` come first and
// their sites replace "@k" values (k the block's position).
NoteFileBuilder buildPages(const std::vector<std::string>& blocks, const std::vector<Items>& pages) {
  NoteFileBuilder b;
  std::vector<uint32_t> sites;
  // The blocks have to be written before the page modules, because a module stores the site of its
  // block as text and that site is known once the block is in place.
  for (const std::string& block : blocks) sites.push_back(b.block(block));
  Entries entries = {{"FILE_FEATURE", b.module({{"FILE_TYPE", "NOTE"}, {"FILE_ID", "Fnote"}})}};
  for (size_t p = 0; p < pages.size(); ++p) {
    // Works on a copy, since the placeholders are replaced in place and the caller's pages are
    // const.
    Items items = pages[p];
    for (auto& item : items) {
      // "@1" becomes the site of blocks[1] in decimal. The test for an empty value comes first
      // because an empty one is legal, as in the language test. A value that starts with "@"
      // cannot be stored literally through this helper.
      if (!item.second.empty() && item.second[0] == '@') item.second = std::to_string(sites[std::stoul(item.second.substr(1))]);
    }
    // Pages are numbered from 1, so pages[0] becomes PAGE1.
    entries.emplace_back("PAGE" + std::to_string(p + 1), b.module(items));
  }
  // The index returns its own site, which the tail then records, so the index has to be written
  // first.
  b.tail(b.index(entries));
  return b;
}

// Installed as the system sync so that no call through the hook flushes the disks of the machine
// that runs the tests.
void noSync() {}

class BlockReadTest : public notetest::ReaderTest {
 protected:
  void SetUp() override { qv_set_system_sync(noSync); }
  // The hook is cleared before the base class cleans up, so noSync does not stay installed for
  // other tests.
  void TearDown() override {
    qv_set_system_sync(nullptr);
    notetest::ReaderTest::TearDown();
  }

  // Names in the test folder.
  std::vector<std::string> folderNames() {
    // The names come in whatever order readdir gives, so callers sort them before comparing. A
    // folder that cannot be opened gives an empty list, which the comparisons below would report
    // as a mismatch.
    std::vector<std::string> names;
    DIR* d = opendir(dir_.path().c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return names;
  }
};

// Asks for the whole line and for INFO severity, so a message that has been raised to an error no
// longer matches. hasErrorLine below is looser on the text and accepts a part of the line.
bool hasInfoLine(const FileLogCapture& log, const std::string& text) {
  for (const auto& line : log.lines()) {
    if (line.text == text && line.severity == google::GLOG_INFO) return true;
  }
  return false;
}

bool hasErrorLine(const FileLogCapture& log, const std::string& text) {
  for (const auto& line : log.lines()) {
    if (line.text.find(text) != std::string::npos && line.severity == google::GLOG_ERROR) return true;
  }
  return false;
}

}  // namespace

// Page 1 has all three blocks, page 2 has none, and on page 3 all three items point at one block
// with a zero byte inside. The text readers stop at that zero, so "ab", zero, "cd" gives "ab".
TEST_F(BlockReadTest, TextReaders) {
  const std::vector<std::string> blocks = {"recognised words", "1,abc|2,def|", std::string("ab\0cd", 5), "links"};
  const std::string path = make("b.note", buildPages(blocks, {
      {{"RECOGNTEXT", "@0"}, {"IDTABLE", "@1"}, {"EXTERNALLINKINFO", "@3"}},
      {{"PAGEID", "P2"}},
      {{"RECOGNTEXT", "@2"}, {"IDTABLE", "@2"}, {"EXTERNALLINKINFO", "@2"}},
  }));
  QvfileLoad loader;
  EXPECT_EQ(loader.get_page_recogn_text(path, 1), "recognised words");
  EXPECT_EQ(loader.get_idtable(path, 1), "1,abc|2,def|");
  EXPECT_EQ(loader.get_page_external_linkinfo(path, 1), "links");
  EXPECT_EQ(loader.get_page_recogn_text(path, 3), "ab");
  EXPECT_EQ(loader.get_idtable(path, 3), "ab");
  EXPECT_EQ(loader.get_page_external_linkinfo(path, 3), "ab");

  FileLogCapture log;
  // All three readers return an empty text for a page without the item, but they log it
  // differently: a page without an ID table or links is normal and logged as INFO, while missing
  // recognition text is logged as an error.
  EXPECT_EQ(loader.get_idtable(path, 2), "");
  EXPECT_EQ(loader.get_page_external_linkinfo(path, 2), "");
  EXPECT_EQ(loader.get_page_recogn_text(path, 2), "");
  EXPECT_TRUE(hasInfoLine(log, "no idtable saved"));
  EXPECT_TRUE(hasInfoLine(log, "no ExternalLinkInfo"));
  EXPECT_TRUE(hasErrorLine(log, "no recogntext saved"));

  // Page 9 is not in the index, and the other path does not exist. Both also give an empty text,
  // so a caller can tell the reasons apart just by the log.
  EXPECT_EQ(loader.get_idtable(path, 9), "");
  EXPECT_TRUE(log.contains("load_pagefeature error"));
  EXPECT_EQ(loader.get_idtable(dir_.file("missing"), 1), "");
  EXPECT_TRUE(log.contains("file not exist"));
}

TEST_F(BlockReadTest, TextReadersRefuseBlocksOutsideTheFile) {
  // Page 1: a site beyond the end; page 2: a length past the end; page 3: a
  // length of 2^32 - 1.
  const std::vector<std::string> blocks = {};
  NoteFileBuilder b;
  // blockWithLength stores the given length in front of far fewer bytes, so the length word itself
  // is readable but what it claims is not there.
  const uint32_t longBlock = b.blockWithLength(5000, "short");
  const uint32_t hugeBlock = b.blockWithLength(0xFFFFFFFFu, "x");
  const std::string l = std::to_string(longBlock);
  const std::string h = std::to_string(hugeBlock);
  Entries entries = {{"FILE_FEATURE", b.module({{"FILE_TYPE", "NOTE"}})}};
  entries.emplace_back("PAGE1", b.module({{"EXTERNALLINKINFO", "999999"}, {"IDTABLE", "999999"}, {"RECOGNTEXT", "999999"}}));
  entries.emplace_back("PAGE2", b.module({{"EXTERNALLINKINFO", l}, {"IDTABLE", l}, {"RECOGNTEXT", l}}));
  entries.emplace_back("PAGE3", b.module({{"EXTERNALLINKINFO", h}, {"IDTABLE", h}, {"RECOGNTEXT", h}}));
  b.tail(b.index(entries));
  const std::string path = make("b.note", b);
  QvfileLoad loader;
  FileLogCapture log;
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(loader.get_page_external_linkinfo(path, page), "");
    EXPECT_EQ(loader.get_idtable(path, page), "");
    EXPECT_EQ(loader.get_page_recogn_text(path, page), "");
  }
  // Exactly one site error for the links: page 1 fails at its site, while pages 2 and 3 have a
  // readable length word and fail one step later, at the length.
  EXPECT_EQ(log.count("ExternalLinkInfo site error"), 1);
  EXPECT_TRUE(log.contains("ExternalLinkInfo len error:5000"));
  // The length is logged as an unsigned number, 4294967295 and not -1.
  EXPECT_TRUE(log.contains("ExternalLinkInfo len error:4294967295"));
  EXPECT_TRUE(log.contains("IdTable len error:5000"));
  EXPECT_TRUE(log.contains("recogntext len error:4294967295"));
  // The length is compared with the file before memory is asked for, so even a claim of almost 4
  // GiB never turns into a failed allocation.
  EXPECT_EQ(log.count("malloc failed"), 0);
}

// These readers work in pairs: the first gives the stored length, the second copies as many bytes
// as the caller asks for into the caller's buffer. They take a Pagefeature filled in by hand, so
// this file needs no modules, index or tail. Unlike the text readers they keep zero bytes, so all
// 6 bytes of the table arrive.
TEST_F(BlockReadTest, RawPairsGiveLengthThenBytes) {
  NoteFileBuilder b;
  const uint32_t table = b.block(std::string("1,a\0b|", 6));
  const uint32_t longBlock = b.blockWithLength(5000, "short");
  const uint32_t negative = b.blockWithLength(0x80000000u, "x");
  b.raw("tail-ish bytes");
  const std::string path = make("raw.bin", b);
  const int size = static_cast<int>(b.size());
  QvfileLoad loader;

  Pagefeature page;
  page.IDTABLE = static_cast<int>(table);
  page.RECOGNTEXT = static_cast<int>(table);
  page.RECOGNFILE = static_cast<int>(table);
  page.EXTERNALLINKINFO = static_cast<int>(table);
  EXPECT_EQ(loader.get_page_idtable_len(path, page), 6);
  EXPECT_EQ(loader.get_page_recogn_text_len(path, page), 6);
  EXPECT_EQ(loader.get_page_recogn_file_len(path, page), 6);
  EXPECT_EQ(loader.get_page_external_linkinfo_len(path, page), 6);
  using Reader = int (QvfileLoad::*)(std::string, Pagefeature&, unsigned char*, int);
  // The four data readers share one signature and can run through one loop. Some of the names also
  // belong to text readers with other parameters; the element type Reader picks the right
  // overload.
  const std::vector<Reader> readers = {&QvfileLoad::get_page_idtable, &QvfileLoad::get_page_recogn_text,
                                       &QvfileLoad::get_page_recogn_file_data, &QvfileLoad::get_page_external_linkinfo};
  for (Reader read : readers) {
    unsigned char buf[6] = {0};
    EXPECT_EQ((loader.*read)(path, page, buf, 6), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), std::string("1,a\0b|", 6));
  }

  struct Case {
    int site;
    int len;      // length asked of the data reader
    int length;   // what the length reader gives
    int code;     // what the data reader gives
    const char* lengthLine;
    const char* dataLine;
  };
  // The two readers of a pair check different things. The length reader judges the stored length,
  // while the data reader goes by the length it is given. So a stored length of 2147483648, one
  // above the largest int, reads as 0, yet asking for 1 byte at the same site succeeds. A site of
  // 0 or below gives code 6, a site with just 2 bytes left gives 5, and a request that runs past
  // the end or is negative gives 17.
  const std::vector<Case> cases = {
      {0, 4, 0, 6, "IdTable is 0", "IdTable error"},
      {-8, 4, 0, 6, "fseek failed-----errno:", "IdTable error"},
      {size - 2, 4, 0, 5, "IdTable site error", "IdTable site error"},
      {static_cast<int>(longBlock), 100, 0, 17, "IdTable length error:5000", nullptr},
      {static_cast<int>(negative), 1, 0, 0, "IdTable length error:2147483648", nullptr},
      {static_cast<int>(table), 7, 6, 0, nullptr, nullptr},  // reads on into the next block
      {static_cast<int>(table), size, 6, 17, nullptr, "read data error-----errno:"},
      {static_cast<int>(table), -1, 6, 17, nullptr, nullptr},
      {static_cast<int>(table), 0, 6, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("site " + std::to_string(c.site) + " len " + std::to_string(c.len));
    FileLogCapture log;
    page.IDTABLE = c.site;
    EXPECT_EQ(loader.get_page_idtable_len(path, page), c.length);
    // At least one byte is allocated, so the buffer has a real address even when the length asked
    // for is 0 or -1.
    std::vector<unsigned char> buf(static_cast<size_t>(c.len > 0 ? c.len : 1), 0xEE);
    EXPECT_EQ(loader.get_page_idtable(path, page, buf.data(), c.len), c.code);
    if (c.lengthLine != nullptr) {
      EXPECT_TRUE(log.contains(c.lengthLine));
    }
    if (c.dataLine != nullptr) {
      EXPECT_TRUE(log.contains(c.dataLine));
    }
  }
  // The loop has overwritten IDTABLE, so it is set back to a good site; otherwise the calls below
  // could fail for that reason and not for the missing file.
  page.IDTABLE = static_cast<int>(table);
  unsigned char buf[4];
  FileLogCapture log;
  EXPECT_EQ(loader.get_page_idtable_len(dir_.file("missing"), page), 0);
  EXPECT_EQ(loader.get_page_idtable(dir_.file("missing"), page, buf, 4), 21);
  // One line from each of the two readers, which shows that both check for the file themselves.
  EXPECT_EQ(log.count("file not exist"), 2);
  // Each pair names its own block in its lines.
  page.RECOGNFILE = 0;
  page.EXTERNALLINKINFO = -1;
  EXPECT_EQ(loader.get_page_recogn_file_len(path, page), 0);
  EXPECT_TRUE(log.contains("m_recognfile is 0"));
  // The data readers name their block in the log by a text of their own, so the lines tell which
  // item of the page was bad, although the code is 6 for each of them.
  EXPECT_EQ(loader.get_page_recogn_file_data(path, page, buf, 4), 6);
  EXPECT_TRUE(log.contains("recogn_file_site error"));
  EXPECT_EQ(loader.get_page_external_linkinfo(path, page, buf, 4), 6);
  EXPECT_TRUE(log.contains("external_linkinfo_site error"));
}

TEST_F(BlockReadTest, RecognitionFileIsCopiedInChunks) {
  // 2.5 MiB is 2621440 bytes, more than two whole pieces of 1 MiB and not a multiple of it, so a
  // last short piece is needed.
  std::string content(2 * 1024 * 1024 + 512 * 1024, '\0');
  // The i / 7 term keeps the pattern from repeating every 256 bytes. Bytes that lie 1 MiB apart
  // differ by 36 or 37, so a piece that is copied twice or in the wrong place shows up in the
  // comparison.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  const std::string path = make("r.note", buildPages({content, "x"}, {{{"RECOGNFILE", "@0"}}, {{"RECOGNFILE", "@1"}}}));
  const std::string out = dir_.file("out.bin");
  {
    FILE* fp = fopen(out.c_str(), "wb");
    fputs("an older and longer file that is replaced", fp);
    fclose(fp);
  }
  QvfileLoad loader;
  ASSERT_TRUE(loader.get_page_recogn_file(path, 1, out));
  EXPECT_EQ(readFile(out), content);
  // The target now holds 2.5 MiB, so a copy that wrote over the old content without cutting it
  // would leave the rest behind the "x".
  ASSERT_TRUE(loader.get_page_recogn_file(path, 2, out));
  EXPECT_EQ(readFile(out), "x");
  // Nothing but the note and the copy is left in the folder.
  std::vector<std::string> names = folderNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.bin", "r.note"}));
}

// A copy that fails must not touch a target that already exists: after each case the old content
// "previous" is read back in full.
TEST_F(BlockReadTest, FailedRecognitionFileCopyLeavesTheTargetAlone) {
  NoteFileBuilder b;
  const uint32_t empty = b.block("");
  const uint32_t longBlock = b.blockWithLength(3u * 1024 * 1024, "only a few bytes");
  // This length is read as a signed number here: 0xFFFFFFF0 appears in the log as -16, and is
  // refused like the zero length of page 1.
  const uint32_t negative = b.blockWithLength(0xFFFFFFF0u, "x");
  const uint32_t good = b.block("data");
  Entries entries = {{"FILE_FEATURE", b.module({{"FILE_TYPE", "NOTE"}})}};
  entries.emplace_back("PAGE1", b.module({{"RECOGNFILE", std::to_string(empty)}}));
  entries.emplace_back("PAGE2", b.module({{"RECOGNFILE", std::to_string(longBlock)}}));
  entries.emplace_back("PAGE3", b.module({{"RECOGNFILE", std::to_string(negative)}}));
  entries.emplace_back("PAGE4", b.module({{"RECOGNFILE", "0"}}));
  entries.emplace_back("PAGE5", b.module({{"RECOGNFILE", "99999999"}}));
  entries.emplace_back("PAGE6", b.module({{"RECOGNFILE", std::to_string(good)}}));
  b.tail(b.index(entries));
  const std::string path = make("r.note", b);
  const std::string out = dir_.file("out.bin");
  {
    FILE* fp = fopen(out.c_str(), "wb");
    fputs("previous", fp);
    fclose(fp);
  }
  QvfileLoad loader;
  struct Case {
    int page;
    const char* line;
  };
  // The pages stand for the steps of the copy: page 9 is not in the index, page 4 has no site,
  // page 5 has a site past the end, and pages 1 to 3 have a length that is zero, too large or
  // negative. The length 3145728 is 3 MiB, while just a few bytes follow it.
  const std::vector<Case> cases = {{1, "recognfile length error0"},
                                   {2, "recognfile length error3145728"},
                                   {3, "recognfile length error-16"},
                                   {4, "m_recognfile is 0"},
                                   {5, "recognfile site error"},
                                   {9, "load_pagefeature error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    FileLogCapture log;
    EXPECT_FALSE(loader.get_page_recogn_file(path, c.page, out));
    EXPECT_TRUE(log.contains(c.line));
    EXPECT_EQ(readFile(out), "previous");
  }
  FileLogCapture log;
  // Page 6 has a good block, so the folder that does not exist is the sole reason for this
  // failure.
  EXPECT_FALSE(loader.get_page_recogn_file(path, 6, dir_.file("no/such/folder/out.bin")));
  EXPECT_TRUE(log.contains("open recogn_path error:" + dir_.file("no/such/folder/out.bin")));
  EXPECT_FALSE(loader.get_page_recogn_file(dir_.file("missing"), 6, out));
  EXPECT_TRUE(log.contains("file not exist"));
  std::vector<std::string> names = folderNames();
  std::sort(names.begin(), names.end());
  // No partly written or temporary file may stay behind after the failures, and the failed path
  // must not have created its folder.
  EXPECT_EQ(names, (std::vector<std::string>{"out.bin", "r.note"}));
}

TEST_F(BlockReadTest, RecognitionLanguage) {
  const std::string path = make("l.note", buildPages({}, {{{"RECOGNLANGUAGE", "zh_CN"}}, {{"PAGEID", "P2"}},
                                                          {{"RECOGNLANGUAGE", ""}}}));
  QvfileLoad loader;
  // "none" is the answer when the item, the page or the file is missing. An item that is present
  // but empty is a different case: page 3 gives an empty text and a log line, so callers have to
  // expect both values.
  EXPECT_EQ(loader.get_page_recogn_language(path, 1), "zh_CN");
  EXPECT_EQ(loader.get_page_recogn_language(path, 2), "none");
  EXPECT_EQ(loader.get_page_recogn_language(path, 9), "none");
  EXPECT_EQ(loader.get_page_recogn_language(dir_.file("missing"), 1), "none");
  FileLogCapture log;
  EXPECT_EQ(loader.get_page_recogn_language(path, 3), "");
  EXPECT_TRUE(log.contains("no RecognLanguage saved"));
}

namespace {

// One stored external-link record: nine Base64 fields each followed by ",",
// closed by "|".
std::string extRecord(int linkPage, const std::string& pageId, int notePage, int x, int y, int w, int h, int type,
                      const std::string& url) {
  const std::vector<std::string> fields = {std::to_string(linkPage), pageId, std::to_string(notePage),
                                           std::to_string(x), std::to_string(y), std::to_string(w),
                                           std::to_string(h), std::to_string(type), url};
  std::string text;
  // Base64 text contains neither "," nor "|", so the separators stay unambiguous whatever a page
  // identifier or URL holds. The number 4, for example, is stored as "NA==,".
  for (const std::string& f : fields) text += b64(f) + ",";
  return text + "|";
}

}  // namespace

TEST_F(BlockReadTest, ExternalLinksOfAnExport) {
  // Page 2 lies over its template and holds three records: to exported page
  // 4 by id, to page 3 (not exported) by id, and a type 1 record. Page 4 does
  // not name BGLAYER, so its records are not read. Page 5 holds a record of
  // eight fields and one whose number field is no number.
  const std::string page2 = extRecord(2, "P4", 4, 10, 20, 30, 40, 0, "none") +
                            extRecord(2, "P3", 3, 1, 2, 3, 4, 0, "none") +
                            extRecord(2, "none", 7, 5, 6, 7, 8, 1, "https://example.org/a");
  const std::string page4 = extRecord(4, "P2", 2, 0, 0, 1, 1, 0, "none");
  std::string bad = b64("5") + "," + b64("P2") + "," + b64("2") + "," + b64("0") + "," + b64("0") + "," + b64("1") +
                    "," + b64("1") + "," + b64("0") + ",|" + extRecord(5, "P2", 2, 9, 9, 9, 9, 0, "none");
  // The first "9" in the text is the x field of the second record, since the eight-field record
  // before it has no such value. It becomes the Base64 form of "nine", so the field decodes well
  // but is not a number.
  bad = bad.replace(bad.find(b64("9")), b64("9").size(), b64("nine"));
  const std::string path = make("e.note", buildPages({page2, page4, bad + extRecord(5, "P5", 5, 1, 1, 1, 1, 2, "u")}, {
      {{"PAGEID", "P1"}, {"LAYERSEQ", "MAINLAYER,BGLAYER"}},
      {{"PAGEID", "P2"}, {"LAYERSEQ", "MAINLAYER,BGLAYER"}, {"EXTERNALLINKINFO", "@0"}},
      {{"PAGEID", "P3"}, {"LAYERSEQ", "MAINLAYER"}},
      {{"PAGEID", "P4"}, {"LAYERSEQ", "MAINLAYER,LAYER1"}, {"EXTERNALLINKINFO", "@1"}},
      {{"PAGEID", "P5"}, {"LAYERSEQ", "BGLAYER"}, {"EXTERNALLINKINFO", "@2"}},
  }));
  QvfileLoad loader;
  // The positions in this list matter as much as the page numbers: page 2 is at 0, page 4 at 1 and
  // page 5 at 2.
  std::vector<int> pages = {2, 4, 5};
  std::vector<ExternalLinkInfo> infos;
  FileLogCapture log;
  ASSERT_EQ(loader.get_external_linkinfo_for_export(path, pages, infos), 0);
  // Of the records read, three remain. The one to P3 is dropped because page 3 is not exported,
  // and the two malformed ones on page 5 are skipped while the good record behind them is still
  // taken.
  ASSERT_EQ(infos.size(), 3u);
  const ExternalLinkInfo& a = infos[0];
  EXPECT_EQ(a.link_pagenum, 2);
  EXPECT_EQ(a.note_pageid, "P4");
  EXPECT_EQ(a.note_pagenum, 4);
  EXPECT_EQ((std::vector<int>{a.note_rect_x, a.note_rect_y, a.note_rect_width, a.note_rect_height}),
            (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(a.external_link_type, 0);
  EXPECT_EQ(a.external_link_url, "none");
  // link_index is the position of the page that carries the link, here 0 for page 2. For a type 0
  // link, link_objpage is the position of the target in the export list: P4 is at 1, although its
  // page number is 4.
  EXPECT_EQ(a.link_index, 0);
  EXPECT_EQ(a.link_objpage, 1);
  const ExternalLinkInfo& c = infos[1];
  EXPECT_EQ(c.external_link_type, 1);
  EXPECT_EQ(c.external_link_url, "https://example.org/a");
  // A type 1 link keeps the page number from its record as link_objpage, here 7, a page that is
  // neither in the list nor in the note.
  EXPECT_EQ(c.link_objpage, 7);
  EXPECT_EQ(c.link_index, 0);
  const ExternalLinkInfo& d = infos[2];
  EXPECT_EQ(d.link_pagenum, 5);
  EXPECT_EQ(d.external_link_type, 2);
  // Page 5 is at position 2 in the list, so the 5 shows that a type 2 link keeps its stored page
  // number too. The position does appear in link_index.
  EXPECT_EQ(d.link_objpage, 5);
  EXPECT_EQ(d.link_index, 2);
  // One line for the record with eight fields and one for the field that is no number. The record
  // dropped because its target is not exported is not counted as an error.
  EXPECT_EQ(log.count("external linkinfo record error"), 2);

  std::vector<int> withMissing = {2, 9};
  // Page 2 could be read, but one missing page makes the whole call fail, and the records from the
  // earlier call stay as they were: neither replaced nor added to.
  EXPECT_EQ(loader.get_external_linkinfo_for_export(path, withMissing, infos), 17);
  EXPECT_TRUE(log.contains("load_pagefeature error 9"));
  EXPECT_EQ(infos.size(), 3u);
  std::vector<int> none;
  // An empty page list is a success that leaves the vector alone, so a caller who reuses it will
  // still find the three earlier records.
  EXPECT_EQ(loader.get_external_linkinfo_for_export(path, none, infos), 0);
  EXPECT_EQ(infos.size(), 3u);
}
