// File verification and the last step of an upgrade.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "qv_basic/qv_file.h"
#include "support/note_file_builder.h"
#include "support/test_support.h"

using notetest::le32;
using notetest::NoteFileBuilder;
using testsupport::FileLogCapture;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// Counts calls made through the system sync hook. It is shared by the whole program, so SetUp sets
// it back to zero before each test and UpdateCheck can expect an absolute number at its end.
int g_systemSyncs = 0;
void countingSync() { ++g_systemSyncs; }

class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MACHINETYPE = 4;
    g_systemSyncs = 0;
    qv_set_system_sync(countingSync);
  }
  void TearDown() override { qv_set_system_sync(nullptr); }

  // Writes the bytes exactly as given, embedded zeros included, and returns the full path. Mode
  // "wb" cuts an existing file, so a test may reuse one name for many variants. The name matters,
  // since its extension is what the flag of verify_file_useful is tested against.
  std::string make(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    FILE* fp = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
    return path;
  }
  // Builds the same bytes for the same arguments on each call. UpdateCheckMissingFile depends on
  // that when it compares a file on disk with a second call.
  static std::string sound(const std::string& tag = "note", const std::string& version = "QV_FILE_VER_20260016") {
    NoteFileBuilder b(tag, version);
    notetest::buildSimpleNote(b);
    return b.bytes();
  }
  // Verifies `bytes` as t.note and expects `message` when it fails.
  void expectRefused(const std::string& bytes, const std::string& message, const std::string& name = "t.note") {
    // The capture has to exist before the verification runs. A new one for each call keeps a
    // message from an earlier case from satisfying this one. The message is matched as a part of
    // the log, so a prefix such as "negative:" is enough.
    FileLogCapture log;
    EXPECT_FALSE(verify_file_useful(make(name, bytes), false)) << message;
    EXPECT_TRUE(log.contains(message)) << message;
  }

  TempDir dir_;
};

}  // namespace

// With the flag set, the extension has to fit the tag, whatever its case (a.NOTE). With it clear
// the extension does not matter, which is why the "stck" file passes as a.sticker here and fails
// in ExtensionFlag.
TEST_F(VerifyTest, SoundFiles) {
  EXPECT_TRUE(verify_file_useful(make("a.note", sound()), false));
  EXPECT_TRUE(verify_file_useful(make("a.note", sound()), true));
  EXPECT_TRUE(verify_file_useful(make("a.mark", sound("mark")), true));
  EXPECT_TRUE(verify_file_useful(make("a.NOTE", sound()), true));
  EXPECT_TRUE(verify_file_useful(make("a.sticker", sound("stck")), false));
}

// The results fit a comparison of the tag with the start of the text after the last dot:
// "notebook" begins with "note" and passes, "no" is too short, and "stic" differs from "stck".
TEST_F(VerifyTest, ExtensionFlag) {
  FileLogCapture log;
  EXPECT_FALSE(verify_file_useful(make("a.sticker", sound("stck")), true));
  EXPECT_TRUE(log.contains("file type error"));
  EXPECT_FALSE(verify_file_useful(make("a.mark", sound("note")), true));
  EXPECT_FALSE(verify_file_useful(make("noext", sound()), true));
  EXPECT_FALSE(verify_file_useful(make("a.no", sound()), true));
  EXPECT_TRUE(verify_file_useful(make("dir.x.notebook", sound()), true));
}

TEST_F(VerifyTest, PathAndTagFailures) {
  FileLogCapture log;
  EXPECT_FALSE(verify_file_useful("", false));
  EXPECT_TRUE(log.contains("ERROR para file_path is null"));
  EXPECT_FALSE(verify_file_useful(dir_.file("none"), false));
  EXPECT_TRUE(log.contains("file_path not exist"));
  // Unlike the extension, the tag inside the file is matched with its case.
  expectRefused("NOTE" + sound().substr(4), "file type error");
  expectRefused("no", "idenification read file failed-----errno:");
  // These 11 bytes hold a whole tag but end inside the version text; a full header takes 24 bytes,
  // 4 for the tag and 20 for the version.
  expectRefused("noteQV_FILE", "idenification read file failed-----errno:");
}

// The tail tag is enforced from version 20220013 on; 20220012 is the last version here whose file
// passes with a different one.
TEST_F(VerifyTest, TailTagRuleByVersion) {
  struct Case {
    const char* version;
    bool ok;
  };
  const Case cases[] = {{"QV_FILE_VER_20220012", true},  {"QV_FILE_VER_20200001", true},
                        {"QV_FILE_VER_20220013", false}, {"QV_FILE_VER_20260016", false}};
  for (const Case& c : cases) {
    NoteFileBuilder b("note", c.version);
    const uint32_t file = b.module({{"FILE_TYPE", "NOTE"}});
    const uint32_t index = b.index({{"FILE_FEATURE", file}});
    // The tail is written by hand with a wrong tag but the correct index site, so the tag alone
    // decides the outcome.
    b.raw("TAIL" + le32(index));
    FileLogCapture log;
    EXPECT_EQ(verify_file_useful(make("t.note", b.bytes()), false), c.ok) << c.version;
    EXPECT_EQ(log.contains("file tail string error"), !c.ok) << c.version;
  }
}

TEST_F(VerifyTest, TailSiteAndIndexBlock) {
  // Each block below copies this builder, so it starts from the same header and module and brings
  // in a single kind of damage.
  NoteFileBuilder base;
  const uint32_t file = base.module({{"FILE_TYPE", "NOTE"}});
  {
    NoteFileBuilder b = base;
    b.index({{"FILE_FEATURE", file}});
    // The size of the finished file: what is built so far plus the 8 bytes of the tail, a 4-byte
    // tag and a 4-byte site. It has to be worked out before the tail is added, because the tail's
    // own site is derived from it.
    const uint32_t size = b.size() + 8;
    b.tail(size - 4);  // site at the tail itself
    expectRefused(b.bytes(), "file tail site data value error");
  }
  {
    NoteFileBuilder b = base;
    b.tail(0xFFFFFFF0u);
    expectRefused(b.bytes(), "file tail site data value error");
  }
  {
    NoteFileBuilder b = base;
    const uint32_t index = b.blockWithLength(500, "<FILE_FEATURE:24>");
    b.tail(index);
    expectRefused(b.bytes(), "read_data_len is error cause it's negative:500");
  }
  {
    // The length reaches the tail's last byte but not beyond: s + 4 + L counts.
    NoteFileBuilder b = base;
    const std::string text = "<FILE_FEATURE:24>";
    // The text has 17 characters, so the stored length is 26, while only 25 bytes follow the
    // length field: the text and the 8-byte tail.
    const uint32_t index = b.blockWithLength(static_cast<uint32_t>(text.size()) + 9, text);
    b.tail(index);
    expectRefused(b.bytes(), "read_data_len is error cause it's negative:");
  }
  {
    NoteFileBuilder b = base;
    // The length is read as a signed number, so 0xFFFFFFFF shows up as -1 in the message.
    const uint32_t index = b.blockWithLength(0xFFFFFFFFu, "");
    b.tail(index);
    expectRefused(b.bytes(), "read_data_len is error cause it's negative:-1");
  }
  {
    NoteFileBuilder b = base;
    // The length is right here, so the length check passes and the refusal comes from parsing: the
    // item lacks its angle brackets.
    const uint32_t index = b.block("FILE_FEATURE:24");
    b.tail(index);
    expectRefused(b.bytes(), "read_moduleitem_from_file error");
  }
}

TEST_F(VerifyTest, IndexEntries) {
  {
    // DIRTY and STICKERROTATION are no sites; 0 and texts without a number are skipped.
    NoteFileBuilder b;
    const uint32_t file = b.module({{"FILE_TYPE", "NOTE"}});
    b.raw("");
    // FILE_FEATURE is the one entry with a site to follow. 99999 and 1090 both lie past the end of
    // this small file, so treating either as a site would make the check fail.
    const uint32_t index =
        b.module({{"FILE_FEATURE", std::to_string(file)}, {"DIRTY", "99999"}, {"STICKERROTATION", "1090"},
                  {"PAGE1", "0"}, {"TITLE_1", "abc"}});
    b.tail(index);
    EXPECT_TRUE(verify_file_useful(make("t.note", b.bytes()), false));
  }
  {
    NoteFileBuilder b;
    const uint32_t index = b.index({{"PAGE1", 100000}});
    b.tail(index);
    expectRefused(b.bytes(), "data offset error");
  }
  {
    // A site behind the index block.
    NoteFileBuilder b;
    // Nothing precedes the index, so it starts at 24, right after the header. The entry names 42,
    // which is past the index site, and that alone is enough for a refusal.
    const uint32_t index = b.index({{"PAGE1", 24 + 18}});
    b.module({{"A", "1"}});
    b.tail(index);
    expectRefused(b.bytes(), "data offset error");
  }
  {
    NoteFileBuilder b;
    const uint32_t index = b.index({{"PAGE1", -5}});
    b.tail(index);
    expectRefused(b.bytes(), "data offset error");
  }
  {
    // A block whose length reaches past the end of the file.
    NoteFileBuilder b;
    const uint32_t data = b.blockWithLength(4000, "abc");
    const uint32_t index = b.index({{"PAGE1", data}});
    b.tail(index);
    expectRefused(b.bytes(), "read_data_len is error cause it's negative:4000");
  }
  {
    // An entry naming the index itself is allowed (site equal to the index site).
    NoteFileBuilder b;
    // Taken before the index is added, since the entry has to hold the offset at which the index
    // is about to land. Together with the case of the site behind the index, this fixes the limit:
    // a site may equal the index site but not exceed it.
    const uint32_t next = b.size();
    const uint32_t index = b.index({{"SELF", next}});
    b.tail(index);
    EXPECT_TRUE(verify_file_useful(make("t.note", b.bytes()), false));
  }
}

TEST_F(VerifyTest, UpdateCheck) {
  const std::string good = sound();
  std::string damaged = good;
  // Losing 3 bytes shifts the last 8 bytes of the file, so they no longer form a valid tail.
  damaged.resize(damaged.size() - 3);
  struct Case {
    const char* name;
    const std::string* file;
    const std::string* backup;
    int code;
    const std::string* fileAfter;
    bool backupAfter;
  };
  // A good file wins and its backup goes, even a damaged one. A damaged file is replaced by a good
  // backup, which is then gone. If neither verifies, both stay untouched, and the code tells a
  // missing backup (21) from a damaged one (35).
  const Case cases[] = {
      {"good, no backup", &good, nullptr, 0, &good, false},
      {"good, backup removed", &good, &damaged, 0, &good, false},
      {"damaged, good backup", &damaged, &good, 0, &good, false},
      {"damaged, no backup", &damaged, nullptr, 21, &damaged, false},
      {"both damaged", &damaged, &damaged, 35, &damaged, true},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so a backup left by one case cannot be found by the next.
    TempDir dir;
    const std::string path = dir.file("n.note");
    const std::string bak = dir.file("n.note.bak");
    FILE* fp = fopen(path.c_str(), "wb");
    fwrite(c.file->data(), 1, c.file->size(), fp);
    fclose(fp);
    if (c.backup != nullptr) {
      fp = fopen(bak.c_str(), "wb");
      fwrite(c.backup->data(), 1, c.backup->size(), fp);
      fclose(fp);
    }
    EXPECT_EQ(update_file_check(path, bak), c.code) << c.name;
    EXPECT_EQ(readFile(path), *c.fileAfter) << c.name;
    EXPECT_EQ(access(bak.c_str(), F_OK) == 0, c.backupAfter) << c.name;
  }
  // None of the outcomes, the restore included, may call the system sync hook.
  EXPECT_EQ(g_systemSyncs, 0);
}

// A missing file is not restored even though the backup is sound: the answer is 21, as for a
// damaged file without a backup, and the backup keeps its bytes.
TEST_F(VerifyTest, UpdateCheckMissingFile) {
  const std::string bak = make("n.bak", sound());
  FileLogCapture log;
  EXPECT_EQ(update_file_check(dir_.file("none"), bak), 21);
  EXPECT_TRUE(log.contains("src file not exist"));
  EXPECT_EQ(readFile(bak), sound());
}

// An append cut at any byte leaves a file that does not verify (its last
// 8 bytes are no valid tail); the complete append and the untouched file do.
TEST_F(VerifyTest, TornAppendNeverVerifies) {
  NoteFileBuilder b;
  notetest::buildSimpleNote(b);
  // The old file, tail included, stays as a prefix and the new blocks follow it. A cut at exactly
  // this size therefore gives back the old file, which must still verify.
  const uint32_t oldSize = b.size();
  const uint32_t data = b.block("stroke bytes");
  const uint32_t page = b.module({{"PAGESTYLE", "grid"}, {"TOTALPATH", std::to_string(data)}});
  // The new index points back to the block at 24 in the old part, so an append need not write that
  // block again.
  const uint32_t index = b.index({{"FILE_FEATURE", 24}, {"PAGE1", page}});
  b.tail(index);
  const std::string full = b.bytes();
  for (uint32_t cut = oldSize; cut <= full.size(); ++cut) {
    const bool ok = verify_file_useful(make("t.note", full.substr(0, cut)), false);
    EXPECT_EQ(ok, cut == oldSize || cut == full.size()) << cut;
  }
}

// Every single-byte change of a sound file is read without a crash, and
// changes inside the index, the tail or a length field are caught.
TEST_F(VerifyTest, ByteChangesAreReadSafely) {
  NoteFileBuilder b;
  const uint32_t index = notetest::buildSimpleNote(b);
  const std::string good = b.bytes();
  for (size_t at = 0; at < good.size(); ++at) {
    // 0x3E is the '>' that closes an item. In the top byte of a length or site, 0x7F gives a huge
    // positive number and 0xFF a negative one.
    for (unsigned char v : {0x00, 0x3E, 0x7F, 0xFF}) {
      std::string bytes = good;
      // Writing the value already there would leave the file sound, and the expected refusal below
      // would then fail.
      if (static_cast<unsigned char>(bytes[at]) == v) continue;
      bytes[at] = static_cast<char>(v);
      const bool ok = verify_file_useful(make("t.note", bytes), false);
      const bool inTail = at >= good.size() - 8;
      const bool inIndexLength = at >= index && at < index + 4;
      // Elsewhere either answer is accepted, and the test only asks that the call returns.
      if (inTail || inIndexLength) {
        EXPECT_FALSE(ok) << at << " " << int(v);
      }
      FILE* fp = fopen(dir_.file("t.note").c_str(), "rb");
      std::vector<ModuleItem> items;
      // The parser is also run directly at the original index site, even when verification refused
      // the file, so it meets damaged bytes that the earlier checks would have kept from it.
      if (read_moduleitem_from_file(fp, items, static_cast<int>(index))) fclose(fp);
    }
  }
}
