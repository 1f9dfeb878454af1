// File copies, the partial sync of a note-file copy and the range locks.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_file.h"
#include "support/bytes_read.h"
#include "support/durable_write_fixture.h"
#include "support/note_file_builder.h"
#include "support/test_support.h"

using notetest::bytesReadSoFar;
using notetest::le32;
using notetest::NoteFileBuilder;
using notetest::writeBytes;
using testsupport::FileLogCapture;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

// Runs the copy functions, syncFile and the lock calls on files made in the fixture's folder, then
// compares the bytes left on disk, the return values and the log. The sync tests share one chain:
// baseNote builds a note, appendChanges grows it as a source, and siteOf finds the index site from
// which the sync is expected to move bytes. The log is part of the result, as a partial sync and a
// whole copy can leave the same bytes and differ only in the "not a prefix" message. Failure tests
// put a hook into the I/O calls and must take it out again before they end.
constexpr int MiB = 1 << 20;

// The same seed gives the same bytes on each run, so two notes built with equal arguments match
// byte for byte and a failure can be repeated. Only the low 8 bits of each generator step are
// kept.
std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

using CopyTest = notetest::DurableWriteTest;

// A sound note: header, file module, a page with a bitmap block, index, tail.
// `extraPages` more pages make the file and its index longer.
NoteFileBuilder baseNote(const std::string& fileId, int extraPages = 0) {
  // Blocks are written before the modules that name them, because a page stores the offset its
  // bitmap got and the index stores the offsets of the modules. The random block has a fixed seed,
  // so notes with different file ids still hold the same bitmap.
  NoteFileBuilder b;
  const uint32_t file = b.module({{"FILE_TYPE", "NOTE"}, {"FILE_ID", fileId}});
  const uint32_t bitmap = b.block(randomBytes(3 * MiB / 2, 7));
  const uint32_t page = b.module({{"PAGESTYLE", "style_white"}, {"MAINLAYER", std::to_string(bitmap)}});
  std::vector<std::pair<std::string, int64_t>> index = {{"FILE_FEATURE", file}, {"PAGE0001", page}};
  for (int i = 0; i < extraPages; ++i) {
    const uint32_t more = b.module({{"PAGESTYLE", "style_white"}, {"N", std::to_string(i)}});
    // The fixed "PAGE000" prefix gives four digits only while i + 2 is below 10: i = 0 makes
    // PAGE0002 and i = 7 makes PAGE0009. More than 8 extra pages would give names of another
    // length.
    index.emplace_back("PAGE000" + std::to_string(i + 2), more);
  }
  b.tail(b.index(index));
  return b;
}

// The index site stored in the last 4 bytes of note bytes.
uint32_t siteOf(const std::string& note) {
  // The note must hold at least 4 bytes, or the pointer would start before its data. The result is
  // an offset from the start of the note, so it can be used directly to cut the string or pick a
  // byte in it.
  return qv::decodeFixed32(reinterpret_cast<const unsigned char*>(note.data() + note.size() - 4));
}

// The note plus appended changes: a new page block, page module, index and tail.
std::string appendChanges(const std::string& note, int round) {
  NoteFileBuilder b("", "");
  // The old note goes in first and whole, with its index and tail, so it stays an exact prefix of
  // the result. New blocks land behind the old tail, and the last 4 bytes then lead to the new
  // index.
  b.raw(note);
  const uint32_t bitmap = b.block(randomBytes(MiB + 123, 100 + round));
  const uint32_t page = b.module({{"PAGESTYLE", "style_white"}, {"MAINLAYER", std::to_string(bitmap)}});
  // 24 is the offset of the file module that baseNote wrote; it is reused, not written again.
  // PAGE0001 now points to the new page, while the old page stays in the file with no entry in the
  // new index.
  b.tail(b.index({{"FILE_FEATURE", 24}, {"PAGE0001", page}}));
  return b.bytes();
}

}  // namespace

// ---- Whole and partial copies -------------------------------------------------------

TEST_F(CopyTest, CopiesEqualTheSourceByteForByte) {
  // The sizes lie on both sides of 1 MiB, to catch an error at a chunk edge, and include an empty
  // file. All are far below the 2 GiB limit, so copies with the limit switched on must still be
  // complete.
  const size_t sizes[] = {0, 1, MiB - 1, MiB, MiB + 1, 3 * MiB + MiB / 2};
  for (size_t size : sizes) {
    const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
    const std::string src = dir_.file("src");
    writeBytes(src, bytes);
    writeBytes(dir_.file("old"), std::string(5 * MiB, 'o'));  // longer old content is replaced
    EXPECT_TRUE(copyFile(src, dir_.file("old"), false)) << size;
    EXPECT_EQ(readFile(dir_.file("old")), bytes) << size;
    // This destination, like the next two, is left from the round before, so after the first round
    // the copy meets shorter old content, where "old" is made longer than the source each time.
    EXPECT_TRUE(copyFile(src, dir_.file("limited"), true)) << size;
    EXPECT_EQ(readFile(dir_.file("limited")), bytes) << size;
    EXPECT_TRUE(copy_file_by_syscall(src, dir_.file("syscall"))) << size;
    EXPECT_EQ(readFile(dir_.file("syscall")), bytes) << size;
    EXPECT_TRUE(copy_file_by_sendfile(src, dir_.file("sendfile"), true)) << size;
    EXPECT_EQ(readFile(dir_.file("sendfile")), bytes) << size;
  }
  EXPECT_EQ(systemSyncs(), 0);
}

TEST_F(CopyTest, CopyPartOfFileLengths) {
  const std::string bytes = randomBytes(2 * MiB + 17, 3);
  writeBytes(dir_.file("src"), bytes);
  const struct {
    int length;
    // Zero and negative lengths succeed and leave an empty file. A length past the end is cut to
    // the source: 3 MiB asks for 3145728 bytes and gets the 2097169 that exist.
    size_t expected;
  } cases[] = {{0, 0}, {-5, 0}, {1, 1}, {MiB, MiB}, {MiB + 1, MiB + 1}, {2 * MiB + 17, 2 * MiB + 17},
               {3 * MiB, 2 * MiB + 17}};
  for (const auto& c : cases) {
    // The old content is 16 bytes, so for length 1 the test fails if the destination is
    // overwritten without being shortened.
    writeBytes(dir_.file("dst"), "previous content");
    EXPECT_TRUE(copyPartOfFile(dir_.file("src"), dir_.file("dst"), c.length)) << c.length;
    EXPECT_EQ(readFile(dir_.file("dst")), bytes.substr(0, c.expected)) << c.length;
  }
}

TEST_F(CopyTest, MissingSourceLeavesDestinationUntouched) {
  const std::string backup = dir_.file("backup");
  const std::string missing = dir_.file("missing");
  FileLogCapture log;
  writeBytes(backup, "the only good copy");
  EXPECT_FALSE(copyFile(missing, backup, false));
  EXPECT_FALSE(copyFile(missing, backup, true));
  EXPECT_FALSE(copyPartOfFile(missing, backup, 10));
  // With length 0 there is nothing to copy, yet a missing source must still fail. If the length
  // were looked at first, this call would empty the backup and report success.
  EXPECT_FALSE(copyPartOfFile(missing, backup, 0));
  EXPECT_FALSE(copy_file_by_syscall(missing, backup));
  // One message for each of the five calls above. The sendfile copy is called after this count
  // because it reports a missing source by its return value alone.
  EXPECT_EQ(log.count("ERROR para src_fp is null"), 5);
  const int before = log.count("");
  EXPECT_FALSE(copy_file_by_sendfile(missing, backup, false));
  EXPECT_EQ(log.count(""), before);  // logs nothing
  EXPECT_EQ(readFile(backup), "the only good copy");
}

TEST_F(CopyTest, ReadErrorIsAFailureNotAnEnd) {
  // /proc/self/mem is a regular file whose first bytes cannot be read (EIO).
  const std::string unreadable = "/proc/self/mem";
  const std::string backup = dir_.file("backup");
  writeBytes(backup, "keep me");
  FileLogCapture log;
  // The open succeeds here and the first read fails, so an unchanged backup shows that the
  // destination is not emptied merely because the source could be opened. Taking the short read
  // for the end of the file would give an empty copy and a true result.
  EXPECT_FALSE(copyFile(unreadable, backup, false));
  EXPECT_FALSE(copyPartOfFile(unreadable, backup, 100));
  EXPECT_EQ(log.count("fread failed-----errno:5"), 2);
  EXPECT_EQ(readFile(backup), "keep me");
  // A folder is no source: refused at the open, the backup untouched.
  const std::string folder = dir_.file("folder");
  // On Linux a folder can be opened for reading with fopen and fails only at the read, so it has
  // to be refused as a separate case. It gives the same message as a missing source.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_FALSE(copyFile(folder, backup, false));
  EXPECT_FALSE(copyPartOfFile(folder, backup, 100));
  EXPECT_EQ(log.count("ERROR para src_fp is null"), 2);
  EXPECT_EQ(readFile(backup), "keep me");
}

TEST_F(CopyTest, DestinationThatCannotBeCreated) {
  writeBytes(dir_.file("src"), "abc");
  FileLogCapture log;
  EXPECT_FALSE(copyFile(dir_.file("src"), dir_.file("no/such/dst"), false));
  EXPECT_FALSE(copyPartOfFile(dir_.file("src"), dir_.file("no/such/dst"), 2));
  EXPECT_EQ(log.count("open dst_path file error:" + dir_.file("no/such/dst")), 2);
  EXPECT_FALSE(copy_file_by_sendfile(dir_.file("src"), dir_.file("no/such/dst"), false));
  EXPECT_TRUE(log.contains("copyFile cost time:"));
}

TEST_F(CopyTest, FailedSyncIsReported) {
  writeBytes(dir_.file("empty"), "");
  const std::string dst = dir_.file("dst");
  FileLogCapture log;
  // Every sync fails (EIO).
  qv_set_io_seam([](QvIoOp op, size_t n) -> size_t { return op == QvIoOp::Sync ? 0 : n; });
  EXPECT_FALSE(copy_file_by_sendfile(dir_.file("empty"), dst, false));
  EXPECT_TRUE(log.contains("fsync failed: Input/output error"));
  EXPECT_FALSE(copyFile(dir_.file("empty"), dst, false));
  EXPECT_FALSE(copyPartOfFile(dir_.file("empty"), dst, 0));
  EXPECT_EQ(log.count("qvsync failed, errno=5"), 2);
  EXPECT_EQ(log.count("fclose error"), 2);
  EXPECT_FALSE(copy_file_by_syscall(dir_.file("empty"), dst));
  EXPECT_TRUE(log.contains("qvsync failed-----errno:"));
  // The hook is set by a free function and outlives the calls above. They use EXPECT rather than
  // ASSERT, since an ASSERT that fails leaves the test at once and would skip this line.
  qv_set_io_seam(nullptr);
  // A device is no destination: refused at the open, nothing written to it.
  EXPECT_FALSE(copyFile(dir_.file("empty"), "/dev/null", false));
  EXPECT_TRUE(log.contains("open dst_path file error:/dev/null"));
}

TEST_F(CopyTest, FailedWriteIsReported) {
  writeBytes(dir_.file("src"), randomBytes(MiB + 5, 9));
  FileLogCapture log;
  // The disk is full.
  qv_set_io_seam_write_errno(ENOSPC);
  qv_set_io_seam([](QvIoOp op, size_t n) -> size_t { return op == QvIoOp::Write ? 0 : n; });
  EXPECT_FALSE(copy_file_by_sendfile(dir_.file("src"), dir_.file("dst"), false));
  EXPECT_TRUE(log.contains("sendfile failed: No space left on device"));
  EXPECT_FALSE(copyFile(dir_.file("src"), dir_.file("dst2"), false));
  EXPECT_TRUE(log.contains("fwrite error----errno:28"));
  qv_set_io_seam(nullptr);
  qv_set_io_seam_write_errno(EIO);
  // A copy that failed leaves no destination it made.
  EXPECT_FALSE(notetest::pathExists(dir_.file("dst2")));
  // The hook is off now, so these failures come from the system itself: /dev/full answers writes
  // with ENOSPC.
  EXPECT_FALSE(copy_file_by_sendfile(dir_.file("src"), "/dev/full", false));
  EXPECT_FALSE(copyFile(dir_.file("src"), "/dev/full", false));
}

// ---- One file as a block of another -------------------------------------------------

TEST_F(CopyTest, CopyFileToSpecifiedSite) {
  const std::string content = randomBytes(MiB + MiB / 2, 11);
  writeBytes(dir_.file("src"), content);
  writeBytes(dir_.file("dst"), std::string(40, 'h'));
  FILE* src = fopen(dir_.file("src").c_str(), "rb");
  FILE* dst = fopen(dir_.file("dst").c_str(), "rb+");
  ASSERT_NE(src, nullptr);
  ASSERT_NE(dst, nullptr);
  FileLogCapture log;
  EXPECT_FALSE(copyFileToSpecifiedSite(src, dst, 0));
  EXPECT_TRUE(log.contains("para specified_site error.0"));
  EXPECT_NE(src, nullptr);
  EXPECT_EQ(ftell(dst), 0);  // untouched
  // The block is a 4-byte little-endian length followed by the content. At site 30 it covers the
  // last 10 of the 40 'h' bytes and runs on past the old end: 30 + 4 + 1572864 gives a file of
  // 1572898 bytes.
  EXPECT_TRUE(copyFileToSpecifiedSite(src, dst, 30));
  EXPECT_NE(src, nullptr);
  EXPECT_NE(dst, nullptr);
  // The call leaves both streams open, so the caller closes them. This must come before the file
  // is read back, because fclose writes out what the stream still buffers.
  fclose(src);
  fclose(dst);
  EXPECT_EQ(readFile(dir_.file("dst")), std::string(30, 'h') + le32(static_cast<uint32_t>(content.size())) + content);
  EXPECT_TRUE(log.contains("copyFileToSpecifiedSite cost time:"));

  FILE* none = nullptr;
  FILE* some = fopen(dir_.file("dst").c_str(), "rb+");
  EXPECT_FALSE(copyFileToSpecifiedSite(none, some, 4));
  EXPECT_TRUE(log.contains("src_fp error"));
  EXPECT_FALSE(copyFileToSpecifiedSite(some, none, 4));
  EXPECT_TRUE(log.contains("dst_fp error"));
  fclose(some);
}

TEST_F(CopyTest, CopyEmptyFileToSpecifiedSite) {
  writeBytes(dir_.file("src"), "");
  writeBytes(dir_.file("dst"), "12345678");
  FILE* src = fopen(dir_.file("src").c_str(), "rb");
  FILE* dst = fopen(dir_.file("dst").c_str(), "rb+");
  // Only the length is written: four zero bytes at offset 2 replace "3456". The "78" behind them
  // stays, so the function overwrites in place and does not cut the destination after the block.
  ASSERT_TRUE(copyFileToSpecifiedSite(src, dst, 2));
  fclose(src);
  fclose(dst);
  EXPECT_EQ(readFile(dir_.file("dst")), std::string("12") + le32(0) + "78");
}

// ---- Partial sync of a note-file copy ----------------------------------------------

TEST_F(CopyTest, SyncAfterAppendsEqualsFullCopy) {
  const std::string original = baseNote("F1").bytes();
  const std::string dst = dir_.file("copy.note");
  writeBytes(dst, original);
  std::string src = original;
  for (int round = 0; round < 3; ++round) {
    // The source keeps growing and the copy is not made anew, so each round syncs onto the result
    // of the round before. An error left by one sync would show up in the next.
    src = appendChanges(src, round);
    writeBytes(dir_.file("main.note"), src);
    // syncFile refuses an unsound source, so this check keeps a badly built note from looking like
    // a fault of the sync.
    ASSERT_TRUE(verify_file_useful(dir_.file("main.note"), false));
    FileLogCapture log;
    const struct stat before = [&] { struct stat st {}; stat(dst.c_str(), &st); return st; }();
    EXPECT_EQ(syncFile(dir_.file("main.note"), dst), 0) << round;
    EXPECT_FALSE(log.contains("not a prefix")) << round;
    struct stat after {};
    stat(dst.c_str(), &after);
    // An equal inode number shows that the copy was updated in place and not replaced by a new
    // file under the same name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    ASSERT_TRUE(copyFile(dir_.file("main.note"), dir_.file("full.note"), false));
    EXPECT_EQ(readFile(dst), readFile(dir_.file("full.note"))) << round;
    EXPECT_EQ(readFile(dst), src) << round;
  }
}

// The sync moves the bytes behind the copy's index site and checks the copy
// against the source at a few places only: what it reads grows with the
// change, not with the file.
TEST_F(CopyTest, SyncReadsAboutTheChangeNotTheWholeFile) {
  if (bytesReadSoFar() < 0) GTEST_SKIP() << "no /proc/self/io";
  NoteFileBuilder b;
  const uint32_t file = b.module({{"FILE_TYPE", "NOTE"}, {"FILE_ID", "F1"}});
  std::vector<std::pair<std::string, int64_t>> index = {{"FILE_FEATURE", file}};
  for (int i = 0; i < 24; ++i) {
    const uint32_t bitmap = b.block(randomBytes(MiB, 200 + i));
    const uint32_t page = b.module({{"PAGESTYLE", "style_white"}, {"MAINLAYER", std::to_string(bitmap)}});
    // Adding 1000 and dropping the first digit pads the number with zeros: i = 0 gives 1001 and
    // PAGE001, i = 23 gives 1024 and PAGE024.
    index.emplace_back("PAGE" + std::to_string(1001 + i).substr(1), page);
  }
  b.tail(b.index(index));
  const std::string original = b.bytes();
  const std::string changed = appendChanges(original, 0);
  // Counted from the copy's index site and not from its end, because the sync starts there. The
  // old index and tail are therefore part of the change, though the source holds the same bytes at
  // those offsets.
  const int64_t change = static_cast<int64_t>(changed.size()) - siteOf(original);
  writeBytes(dir_.file("copy.note"), original);
  writeBytes(dir_.file("main.note"), changed);

  // The counter covers the whole process, so it is read right before and right after the sync. The
  // readFile call below would otherwise add the full size of the copy.
  const int64_t before = bytesReadSoFar();
  FileLogCapture log;
  ASSERT_EQ(syncFile(dir_.file("main.note"), dir_.file("copy.note")), 0);
  const int64_t read = bytesReadSoFar() - before;
  EXPECT_FALSE(log.contains("not a prefix"));
  EXPECT_EQ(readFile(dir_.file("copy.note")), changed);
  // The change is a little over 1 MiB, so the limit is a little over 2 MiB. The file is over 25
  // MiB, so reading it whole would clearly break the limit, while the extra MiB leaves room for
  // the checks.
  EXPECT_LT(read, change + MiB) << "file " << changed.size() << " bytes, change " << change << " bytes";
}

// A copy whose header, named blocks, last bytes before its index or index
// block differ from the source at the same offsets is copied whole.
TEST_F(CopyTest, SyncCopiesWholeWhenHeaderBlocksOrIndexDiffer) {
  const std::string original = baseNote("F1", 3).bytes();
  const uint32_t site = siteOf(original);
  const std::string changed = appendChanges(original, 1);
  const struct {
    const char* what;
    size_t offset;  // byte of the copy that is changed
    bool whole;
  } cases[] = {
      {"header", 2, true},
      {"file module", 24 + 6, true},
      {"byte just before the index", site - 1, true},
      {"index block", site + 6, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string copy = original;
    // XOR with a nonzero mask always changes the byte. The copy's tail is not touched, so its
    // index site can still be read and the sync reaches the comparison instead of refusing with
    // -1.
    copy[c.offset] = static_cast<char>(copy[c.offset] ^ 0x5A);
    writeBytes(dir_.file("copy.note"), copy);
    writeBytes(dir_.file("main.note"), changed);
    FileLogCapture log;
    EXPECT_EQ(syncFile(dir_.file("main.note"), dir_.file("copy.note")), 0);
    EXPECT_EQ(log.contains("dst is not a prefix of src, copy the whole file"), c.whole);
    EXPECT_EQ(readFile(dir_.file("copy.note")), changed);
  }
}

TEST_F(CopyTest, SyncToShorterSourceCutsTheCopy) {
  // Both share everything before the copy's index; the source's index is shorter.
  const std::string longer = baseNote("F1", 3).bytes();
  NoteFileBuilder shorter("", "");
  // Cutting at the index site keeps all the modules and blocks, so the new index can still name
  // the file module at 24. With one entry instead of five it makes the note shorter than the copy.
  shorter.raw(longer.substr(0, siteOf(longer)));
  shorter.tail(shorter.index({{"FILE_FEATURE", 24}}));
  ASSERT_LT(shorter.size(), longer.size());
  writeBytes(dir_.file("dst.note"), longer);
  writeBytes(dir_.file("src.note"), shorter.bytes());
  ASSERT_TRUE(verify_file_useful(dir_.file("src.note"), false));
  FileLogCapture log;
  EXPECT_EQ(syncFile(dir_.file("src.note"), dir_.file("dst.note")), 0);
  EXPECT_FALSE(log.contains("not a prefix"));
  // Bytes left behind the new end would make the copy end in its old tail, and its last 4 bytes
  // would lead to the old index site.
  EXPECT_EQ(readFile(dir_.file("dst.note")), shorter.bytes());
}

TEST_F(CopyTest, SyncFallsBackToWholeCopyWhenNotAPrefix) {
  const struct {
    const char* what;
    std::string dst;
  } cases[] = {
      {"other file id", baseNote("F2").bytes()},
      {"other header", [] {
         std::string b = baseNote("F1").bytes();
         // Four bytes replace four bytes, so no offset moves. The other case also keeps its
         // length, as "F1" and "F2" are equally long; only the content can tell these copies from
         // a true prefix.
         b.replace(0, 4, "mark");
         return b;
       }()},
  };
  const std::string src = appendChanges(baseNote("F1").bytes(), 0);
  writeBytes(dir_.file("src.note"), src);
  for (const auto& c : cases) {
    writeBytes(dir_.file("dst.note"), c.dst);
    FileLogCapture log;
    EXPECT_EQ(syncFile(dir_.file("src.note"), dir_.file("dst.note")), 0) << c.what;
    EXPECT_TRUE(log.contains("dst is not a prefix of src, copy the whole file")) << c.what;
    EXPECT_EQ(readFile(dir_.file("dst.note")), src) << c.what;
  }
}

TEST_F(CopyTest, SyncRefusals) {
  const std::string dst = baseNote("F1").bytes();
  const uint32_t site = siteOf(dst);
  std::string untagged = dst;
  // The tail is 8 bytes, a 4-byte tag and then the 4-byte site. This spoils the tag and keeps the
  // site, so the refusal must come from the tag check.
  untagged.replace(untagged.size() - 8, 4, "tale");
  std::string unsound = appendChanges(dst, 0);
  // The last byte is the highest one of the little-endian site, so the site becomes at least
  // 0x7F000000, about 2.1 billion, in a note of a few MiB.
  unsound[unsound.size() - 1] = 0x7F;  // index site far past the end
  const struct {
    const char* what;
    std::string src;
    std::string dst;
    const char* message;
  } cases[] = {
      {"source shorter than the site", dst.substr(0, site - 1), dst, "less than fileindex_site:"},
      {"copy without tail tag", appendChanges(dst, 0), untagged, "read fileindex_site from dst failed, dst:"},
      {"copy too short for a tail", appendChanges(dst, 0), "note", "read fileindex_site from dst failed, dst:"},
      {"unsound source", unsound, dst, "syncFile src file not sound"},
  };
  for (const auto& c : cases) {
    writeBytes(dir_.file("src.note"), c.src);
    writeBytes(dir_.file("dst.note"), c.dst);
    FileLogCapture log;
    // Unlike a copy that is not a prefix, which is replaced whole with result 0, these cases give
    // -1 and the copy must keep its old bytes.
    EXPECT_EQ(syncFile(dir_.file("src.note"), dir_.file("dst.note")), -1) << c.what;
    EXPECT_TRUE(log.contains(c.message)) << c.what;
    EXPECT_EQ(readFile(dir_.file("dst.note")), c.dst) << c.what;
  }
  FileLogCapture log;
  // A missing copy is refused as well: syncFile updates an existing file and does not fall back to
  // a whole copy here.
  EXPECT_EQ(syncFile(dir_.file("src.note"), dir_.file("missing.note")), -1);
  EXPECT_TRUE(log.contains("open dst_file file error:" + dir_.file("missing.note")));
  writeBytes(dir_.file("dst.note"), dst);
  EXPECT_EQ(syncFile(dir_.file("missing.note"), dir_.file("dst.note")), -1);
  EXPECT_TRUE(log.contains("open src_file failed:" + dir_.file("missing.note")));
  EXPECT_EQ(readFile(dir_.file("dst.note")), dst);
}

TEST_F(CopyTest, SyncOfOlderVersionWithBareSite) {
  // Versions before the tail tag end with the bare 4-byte index site.
  NoteFileBuilder older("note", "QV_FILE_VER_20210012");
  const uint32_t file = older.module({{"FILE_TYPE", "NOTE"}});
  const uint32_t page = older.module({{"PAGESTYLE", "style_white"}});
  // No tail call here: the site stands alone at the end. In SyncRefusals a note from baseNote with
  // a spoiled tag is refused, so accepting this one depends on the version in its header.
  older.raw(le32(older.index({{"FILE_FEATURE", file}, {"PAGE0001", page}})));
  NoteFileBuilder newer("", "");
  newer.raw(older.bytes());
  const uint32_t page2 = newer.module({{"PAGESTYLE", "style_white"}, {"R", "1"}});
  newer.raw(le32(newer.index({{"FILE_FEATURE", file}, {"PAGE0001", page2}})));
  writeBytes(dir_.file("dst.note"), older.bytes());
  writeBytes(dir_.file("src.note"), newer.bytes());
  ASSERT_TRUE(verify_file_useful(dir_.file("dst.note"), false));
  ASSERT_TRUE(verify_file_useful(dir_.file("src.note"), false));
  FileLogCapture log;
  EXPECT_EQ(syncFile(dir_.file("src.note"), dir_.file("dst.note")), 0);
  EXPECT_FALSE(log.contains("not a prefix"));
  EXPECT_EQ(readFile(dir_.file("dst.note")), newer.bytes());
}

// ---- Range locks --------------------------------------------------------------------

namespace {

// The lock type another process sees on [start, start + len) of the path.
short lockSeenByOtherProcess(const std::string& path, long start, long len) {
  // The check needs a second process because F_GETLK does not report locks held by the caller
  // itself, and a forked child does not inherit its parent's record locks. The file is opened in
  // the child for another reason too: closing any descriptor of a file drops all such locks the
  // process holds on it.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    const int fd = open(path.c_str(), O_RDWR);
    struct flock probe {};
    // A write lock conflicts with both read and write locks, so asking for one finds either kind.
    // F_GETLK sets l_type to the kind found, or to F_UNLCK if the range is free; -1 is sent if the
    // open or the query failed.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = len;
    short seen = -1;
    if (fd >= 0 && fcntl(fd, F_GETLK, &probe) == 0) seen = probe.l_type;
    (void)!write(pipeFds[1], &seen, sizeof seen);
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // test process, which could print output twice.
    _exit(0);
  }
  // The parent must close its own write end before reading. Otherwise a child that died without
  // writing would leave the read waiting forever instead of returning at the end of the pipe.
  close(pipeFds[1]);
  short seen = -1;
  (void)!read(pipeFds[0], &seen, sizeof seen);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return seen;
}

}  // namespace

TEST_F(CopyTest, RangeLocks) {
  const std::string path = dir_.file("locked");
  writeBytes(path, std::string(100, 'x'));
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The arguments are start and length, so this locks bytes 10 to 29. Byte 15 is inside, and byte
  // 30 is the first one outside.
  EXPECT_TRUE(write_lock(fd, 10, 20));
  EXPECT_EQ(lockSeenByOtherProcess(path, 15, 1), F_WRLCK);
  EXPECT_EQ(lockSeenByOtherProcess(path, 30, 5), F_UNLCK);  // outside the range
  EXPECT_TRUE(unlock(fd, 10, 20));
  EXPECT_EQ(lockSeenByOtherProcess(path, 15, 1), F_UNLCK);
  EXPECT_TRUE(read_lock(fd, 0, 0));  // to the end of the file
  EXPECT_EQ(lockSeenByOtherProcess(path, 99, 1), F_RDLCK);
  EXPECT_TRUE(unlock(fd, 0, 0));
  close(fd);

  FileLogCapture log;
  EXPECT_FALSE(write_lock(-1, 0, 0));
  EXPECT_FALSE(read_lock(-1, 0, 0));
  EXPECT_FALSE(unlock(-1, 0, 0));
  EXPECT_EQ(log.count(""), 0);  // refused without a system call
  // A write lock needs a descriptor open for writing and a read lock one open for reading. With
  // the wrong mode fcntl fails with EBADF, which is 9.
  const int readOnly = open(path.c_str(), O_RDONLY);
  EXPECT_FALSE(write_lock(readOnly, 0, 0));
  EXPECT_TRUE(log.contains("Error acquiring write lock-----errno:9,errmsg:Bad file descriptor"));
  close(readOnly);
  const int writeOnly = open(path.c_str(), O_WRONLY);
  EXPECT_FALSE(read_lock(writeOnly, 0, 0));
  EXPECT_TRUE(log.contains("Error acquiring read lock-----errno:9"));
  close(writeOnly);
  // The number is not negative, so it passes the early refusal and fails in the system call. No
  // file may be opened between the close and this line, or the number could be in use again.
  EXPECT_FALSE(unlock(writeOnly, 0, 0));  // closed descriptor
  EXPECT_TRUE(log.contains("Error releasing lock-----errno:9"));
}

// ---- The 2 GiB limit ------------------------------------------------------------------

// Writes 4 GiB; the slowest test of the file.
TEST_F(CopyTest, TwoGibLimitStopsAtTheLargestFile) {
  // Each copy writes 2 GiB of real blocks: run only where the disk has room.
  struct statvfs fs {};
  // The widening cast comes before the multiplication so that the byte count cannot overflow a
  // narrower type. Each copy is deleted before the next one starts, so the two never take up space
  // together.
  if (statvfs(dir_.path().c_str(), &fs) != 0 ||
      static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < 6ULL * 1024 * 1024 * 1024) {
    GTEST_SKIP() << "less than 6 GiB free for the 2 GiB copies";
  }
  // A sparse source one chunk and a few bytes beyond 2 GiB.
  const std::string src = dir_.file("huge");
  {
    FILE* fp = fopen(src.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    // Seeking past the end before writing leaves a hole that takes almost no disk space. The size
    // becomes 2148532227 bytes: 2 GiB, 1 MiB and the 3 bytes of "end".
    ASSERT_EQ(fseeko(fp, static_cast<off_t>(0x80000000LL + MiB), SEEK_SET), 0);
    ASSERT_EQ(fwrite("end", 1, 3, fp), 3u);
    ASSERT_EQ(fclose(fp), 0);
  }
  struct stat st {};
  FileLogCapture log;
  ASSERT_TRUE(copy_file_by_sendfile(src, dir_.file("sent"), true));
  ASSERT_EQ(stat(dir_.file("sent").c_str(), &st), 0);
  // The limit is 2147483647, one byte less than 2 GiB and the largest signed 32-bit value. The
  // copy leaves out the last 1048580 bytes of the source and still returns true, so the result
  // alone does not tell a caller that it was cut.
  EXPECT_EQ(st.st_size, 0x7FFFFFFF);
  unlink(dir_.file("sent").c_str());

  ASSERT_TRUE(copyFile(src, dir_.file("copied"), true));
  EXPECT_TRUE(log.contains("copyFile hit 2GB limit, stop copying"));
  ASSERT_EQ(stat(dir_.file("copied").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0x7FFFFFFF);
  unlink(dir_.file("copied").c_str());
}
