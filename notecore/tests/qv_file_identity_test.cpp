// File type and version readers and the identifier makers.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <set>

#include "qv_basic/qv_file.h"
#include "support/note_file_builder.h"
#include "support/test_support.h"

using notetest::NoteFileBuilder;
using testsupport::FileLogCapture;
using testsupport::TempDir;

namespace {

// Each test writes small files byte by byte and puts the readers on them. The header that most of
// them describe has a 4-character tag at offset 0 and a 20-character version at offset 4.
class IdentityTest : public ::testing::Test {
 protected:
  std::string make(const std::string& bytes) {
    // The counter gives the files the names f0, f1 and so on, so one test can keep several files
    // without overwriting the first.
    const std::string path = dir_.file("f" + std::to_string(n_++));
    FILE* fp = fopen(path.c_str(), "wb");
    // fwrite with an explicit size keeps the zero bytes that some tests put into the header; fputs
    // would stop at the first one.
    fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
    return path;
  }
  TempDir dir_;
  int n_ = 0;
};

// Spelled out as ASCII ranges so that the answer does not change with the locale, as it can with
// the library's isalnum.
bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

TEST_F(IdentityTest, TaggedFile) {
  NoteFileBuilder b("note", "QV_FILE_VER_20230015");
  notetest::buildSimpleNote(b);
  const std::string path = make(b.bytes());
  FileLogCapture log;
  EXPECT_EQ(get_file_type(path), "note");
  EXPECT_EQ(get_file_version(path), "QV_FILE_VER_20230015");
  EXPECT_EQ(get_fileversion(path), "QV_FILE_VER_20230015");
  EXPECT_TRUE(log.contains("file_type:note"));
  EXPECT_TRUE(log.contains("file_version:QV_FILE_VER_20230015"));
  EXPECT_TRUE(is_q_series_note(path));
}

// get_fileversion wants at least 28 bytes: the 24-byte header with 3 more bytes is refused, and
// with 4 more it is read. get_file_version has no such limit and reads the version from the
// 27-byte file.
TEST_F(IdentityTest, ShortFile) {
  const std::string header = "markQV_FILE_VER_20260016";
  const std::string path = make(header + "xyz");  // 27 bytes
  FileLogCapture log;
  EXPECT_EQ(get_fileversion(path), "");
  EXPECT_TRUE(log.contains("filesize error"));
  EXPECT_EQ(get_file_version(path), "QV_FILE_VER_20260016");
  EXPECT_FALSE(is_q_series_note(path));
  EXPECT_EQ(get_fileversion(make(header + "wxyz")), "QV_FILE_VER_20260016");  // 28 bytes
}

// This format has no tag, and its version text starts at offset 0. The type reader therefore
// returns the first four letters, "QV_F", and get_file_version_oldr7 is the one that reads the 20
// characters from the start. At 60 bytes the file is long enough, so size is not why
// get_fileversion returns nothing.
TEST_F(IdentityTest, OldestFormat) {
  const std::string path = make("QV_FILE_RSR_20190529" + std::string(40, 'x'));
  FileLogCapture log;
  EXPECT_EQ(get_file_type(path), "QV_F");
  EXPECT_EQ(get_file_version(path), "");
  EXPECT_TRUE(log.contains("file type error"));
  EXPECT_EQ(get_file_version_oldr7(path), "QV_FILE_RSR_20190529");
  EXPECT_EQ(get_fileversion(path), "");
  EXPECT_FALSE(is_q_series_note(path));
}

TEST_F(IdentityTest, MissingFile) {
  FileLogCapture log;
  const std::string path = dir_.file("none");
  EXPECT_EQ(get_file_type(path), "");
  EXPECT_EQ(get_file_version(path), "");
  EXPECT_EQ(get_file_version_oldr7(path), "");
  // The first three readers fail without this log line, so the count must be checked before
  // get_fileversion runs, which adds exactly one. Error number 2 is ENOENT.
  EXPECT_EQ(log.count("open file failed"), 0);
  EXPECT_EQ(get_fileversion(path), "");
  EXPECT_EQ(log.count("open file failed-----errno:2,errmsg:"), 1);
  EXPECT_EQ(get_fileversion(""), "");
  EXPECT_TRUE(log.contains("ERROR para file_path is null"));
  EXPECT_FALSE(is_q_series_note(path));
}

TEST_F(IdentityTest, TextsEndAtZeroBytes) {
  // The explicit lengths matter: a string built from the bare literal would end at its zero byte,
  // after "no". The file has 4 + 16 + 12 = 32 bytes, enough for a full header.
  const std::string path = make(std::string("no\0e", 4) + std::string("QV_FILE_VER_2026", 16) + std::string(12, '\0'));
  EXPECT_EQ(get_file_type(path), "no");
  EXPECT_EQ(get_file_version_oldr7(path), "no");
  const std::string stck = make("stckQV_FILE_VER_2026" + std::string(12, '\0'));
  EXPECT_EQ(get_file_version(stck), "QV_FILE_VER_2026");
  EXPECT_FALSE(is_q_series_note(stck));
}

// The newest accepted version here is 20260016, and 20260017 is already outside. The tag is
// compared with its case, so "NOTE" is refused with a version that "stck" is accepted with.
TEST_F(IdentityTest, QSeriesMembership) {
  struct Case {
    const char* tag;
    const char* version;
    bool member;
  };
  const Case cases[] = {{"note", "QV_FILE_VER_20200001", true}, {"mark", "QV_FILE_VER_20220013", true},
                        {"stck", "QV_FILE_VER_20260016", true}, {"note", "QV_FILE_VER_20260017", false},
                        {"NOTE", "QV_FILE_VER_20260016", false}};
  for (const Case& c : cases) {
    NoteFileBuilder b(c.tag, c.version);
    notetest::buildSimpleNote(b);
    EXPECT_EQ(is_q_series_note(make(b.bytes())), c.member) << c.tag << c.version;
  }
}

// The stamp has 20 digits: 14 for the local date and time down to the second, and 6 more that are
// checked just for being digits. The clock is read before and after the call because the second
// may change in between; a match with either reading is enough.
TEST_F(IdentityTest, LocalTimeStamp) {
  const time_t before = testsupport::realtimeSeconds();
  const std::string stamp = get_localtime_ms();
  const time_t after = testsupport::realtimeSeconds();
  ASSERT_EQ(stamp.size(), 20u);
  for (char c : stamp) EXPECT_TRUE(c >= '0' && c <= '9') << stamp;
  char b[20], a[20];
  tm lb{}, la{};
  localtime_r(&before, &lb);
  localtime_r(&after, &la);
  strftime(b, sizeof b, "%Y%m%d%H%M%S", &lb);
  strftime(a, sizeof a, "%Y%m%d%H%M%S", &la);
  EXPECT_TRUE(stamp.substr(0, 14) == b || stamp.substr(0, 14) == a) << stamp;
}

// An identifier is one letter, 20 digits at positions 1 to 20 and 12 letters or digits at
// positions 21 to 32, which makes 33 characters.
TEST_F(IdentityTest, Identifiers) {
  FileLogCapture log;
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string f = generate_fileid();
    const std::string p = generate_pageid(false);
    ASSERT_EQ(f.size(), 33u);
    ASSERT_EQ(p.size(), 33u);
    EXPECT_EQ(f[0], 'F');
    EXPECT_EQ(p[0], 'P');
    for (size_t k = 1; k < 21; ++k) EXPECT_TRUE(f[k] >= '0' && f[k] <= '9');
    for (size_t k = 21; k < 33; ++k) EXPECT_TRUE(isAlnum(f[k]) && isAlnum(p[k]));
    // Only the last 12 characters go into the set. With the letter and the digits included, a
    // repeated ending could hide behind a different prefix. Two endings in each of 200 rounds must
    // give 400 different ones.
    seen.insert(f.substr(21));
    seen.insert(p.substr(21));
  }
  EXPECT_EQ(seen.size(), 400u);
  EXPECT_EQ(log.count("fileid:F"), 200);
  // generate_fileid logs on each call, while generate_pageid logs when its argument is true, so
  // the loop with false must leave no page line.
  EXPECT_EQ(log.count("pageid:"), 0);
  const std::string logged = generate_pageid(true);
  EXPECT_TRUE(log.contains("pageid:" + logged));
}

TEST_F(IdentityTest, IdentifierCharactersCoverTheAlphabet) {
  std::set<char> chars;
  for (int i = 0; i < 400; ++i) {
    const std::string id = generate_pageid(false);
    chars.insert(id.begin() + 21, id.end());
  }
  // 62 is 10 digits plus 26 capital and 26 small letters. The loop draws 400 * 12 = 4800
  // characters, so with an even draw it is practically impossible for one of them to be absent by
  // chance.
  EXPECT_EQ(chars.size(), 62u);
}
