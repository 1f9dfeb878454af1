/*
 * Exercises packing with tar_folder, unpacking with untar_folder and the mtar_* calls beneath
 * them. Most tests build a tree under src/notes in a temporary folder, pack it, and then read the
 * archive bytes directly, unpack it, or hand it to GNU tar; whole trees are compared through
 * snapshot(). Archives that a folder walk would not produce come from Builder, special_entry and
 * pax_record. Other tests fix the return codes, the log lines and what is left on disk when a step
 * is refused or fails. The system's tar program must be installed.
 */
#include "qv_basic/qv_microtar.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qv_basic/qv_fileio.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;

// The parent folder must already exist; otherwise the stream fails to open and nothing is written
// or reported.
void write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The same length and seed give the same bytes again, so a test can call this a second time for
// the expected contents instead of keeping a copy.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Runs a shell command; its exit status, with stdout and stderr in `output`.
int run(const std::string& cmd, std::string* output = nullptr) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  // -1 lies outside the 0 to 255 range of exit statuses, so a command that did not start or was
  // ended by a signal cannot be taken for success.
  if (p == nullptr) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // All output is read before the pipe is closed. Closing earlier could end the command with
  // SIGPIPE and change the status reported here.
  const int status = pclose(p);
  if (output != nullptr) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// There is no escaping: a path containing a single quote would end the quoted part early.
std::string quote(const std::string& s) { return "'" + s + "'"; }

// Relative path -> "D" for a folder or "F:" + contents for a file; other
// kinds are recorded as "?".
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    // symlink_status looks at the entry itself, so a link is recorded as "?" and not as the file
    // or folder it points to.
    const auto st = it->symlink_status();
    if (fs::is_directory(st)) {
      out[rel] = "D";
    } else if (fs::is_regular_file(st)) {
      // The prefix keeps a file that contains just "D" apart from a folder.
      out[rel] = "F:" + readFile(it->path().string());
    } else {
      out[rel] = "?";
    }
  }
  return out;
}

// A folder "notes" with nested folders, empty files and sizes around the
// record edges.
void make_tree(const std::string& notes) {
  fs::create_directories(notes + "/sub/deeper");
  fs::create_directories(notes + "/empty dir");
  write_file(notes + "/a.txt", std::string(700, 'a'));
  write_file(notes + "/b", "");
  write_file(notes + "/one", "1");
  // The three sizes around a 512-byte record need 1, 0 and 511 bytes of padding. Together with the
  // empty file, the one-byte file and the 100000-byte file they cover the rounding of data to
  // whole records.
  write_file(notes + "/r511", random_bytes(511, 1));
  write_file(notes + "/sub/r512", random_bytes(512, 2));
  write_file(notes + "/sub/r513", random_bytes(513, 3));
  write_file(notes + "/sub/deeper/big.bin", random_bytes(100000, 4));
  write_file(notes + "/sub/deeper/with space.note", random_bytes(4103, 5));
  write_file(notes + "/z last", "tail");
}

// One parsed archive entry. The padding is kept apart from the data so that a test can check that
// it is zero.
struct Entry {
  std::string name;
  char type;
  std::string mode_field;  // the mode field's text
  unsigned size;
  std::string data;        // the entry's data (without padding)
  std::string padding;
};

// Splits an archive written by tar_folder into its entries.
std::vector<Entry> parse(const std::string& archive, size_t* end_offset = nullptr) {
  std::vector<Entry> entries;
  size_t off = 0;
  // A header's checksum field starts with a digit, so a NUL at offset 148 marks the null records
  // that end the archive. The length test also stops the loop when less than a whole record is
  // left.
  while (off + 512 <= archive.size() && archive[off + 148] != '\0') {
    const char* h = archive.data() + off;
    Entry e;
    // A name of exactly 100 bytes fills its field and has no NUL, hence strnlen with the field's
    // width and not strlen.
    e.name.assign(h, strnlen(h, 100));
    e.type = h[156];
    e.mode_field.assign(h + 100, strnlen(h + 100, 8));
    // Sizes are octal text. The 12-byte copy gives strtoul an end even if the field itself has no
    // NUL.
    e.size = static_cast<unsigned>(std::strtoul(std::string(h + 124, 12).c_str(), nullptr, 8));
    // Data takes whole records: 700 bytes become (700 + 511) / 512 = 2 records, 1024 bytes, while
    // 0 bytes take none.
    const size_t padded = (e.size + 511) / 512 * 512;
    e.data = archive.substr(off + 512, e.size);
    e.padding = archive.substr(off + 512 + e.size, padded - e.size);
    entries.push_back(e);
    off += 512 + padded;
  }
  // This is the offset of the first null record, just behind the padding of the last entry.
  if (end_offset != nullptr) *end_offset = off;
  return entries;
}

// Names come back in readdir order, which is not sorted. The packing test uses it to predict the
// order of the entries in the archive. The folder must exist.
std::vector<std::string> listing_order(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (struct dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

// Each test gets its own temporary folder. The tree to pack sits one level down, in src/notes,
// because stored names begin with "notes"; an unpacked result can then be compared directly with
// src.
class TarTest : public ::testing::Test {
 protected:
  std::string src_root() const { return dir_.file("src"); }
  std::string notes() const { return dir_.file("src/notes"); }
  testsupport::TempDir dir_;
};

TEST_F(TarTest, PacksSmallFolderExactly) {
  fs::create_directories(notes());
  write_file(notes() + "/a.txt", std::string(700, 'x'));
  write_file(notes() + "/b", "");
  const std::string archive = dir_.file("out.tar");
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);

  const std::string bytes = readFile(archive);
  // In this sum are the folder header, the a.txt header with its two data records, the header of
  // the empty file b, and two null records: 3584 bytes in all.
  ASSERT_EQ(bytes.size(), 512u + 512 + 1024 + 512 + 1024);
  size_t end = 0;
  const auto entries = parse(bytes, &end);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "notes");
  EXPECT_EQ(entries[0].type, '5');
  EXPECT_EQ(entries[0].mode_field, "775");
  EXPECT_EQ(entries[0].size, 0u);

  const auto order = listing_order(notes());
  ASSERT_EQ(order.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const Entry& e = entries[i + 1];
    EXPECT_EQ(e.name, "notes/" + order[i]);
    EXPECT_EQ(e.type, '0');
    EXPECT_EQ(e.mode_field, "664");
    if (order[i] == "a.txt") {
      EXPECT_EQ(e.size, 700u);
      EXPECT_EQ(e.data, std::string(700, 'x'));
      // 700 bytes leave 324 of the second record unused, since 1024 - 700 = 324.
      EXPECT_EQ(e.padding, std::string(324, '\0'));
    } else {
      EXPECT_EQ(e.size, 0u);
    }
  }
  // Field texts of the a.txt header.
  const size_t a_off = order[0] == "a.txt" ? 512 : 1024;
  // 700 is 1274 in octal: 512 + 2 * 64 + 7 * 8 + 4. The a.txt header sits at 512, right behind the
  // folder header, or at 1024 when b was listed first, because b has a header but no data.
  EXPECT_EQ(std::string(bytes.data() + a_off + 124, 5), std::string("1274\0", 5));
  EXPECT_EQ(std::string(bytes.data() + a_off + 108, 2), std::string("0\0", 2));
  EXPECT_EQ(std::string(bytes.data() + a_off + 116, 8), std::string(8, '\0'));
  EXPECT_EQ(std::string(bytes.data() + a_off + 136, 2), std::string("0\0", 2));
  // From the link name to the end of the header all bytes are zero, so a short name gets no ustar
  // magic and no prefix.
  EXPECT_EQ(std::string(bytes.data() + a_off + 157, 355), std::string(355, '\0'));
  EXPECT_EQ(end, bytes.size() - 1024);
  EXPECT_EQ(bytes.substr(end), std::string(1024, '\0'));
}

TEST_F(TarTest, ChecksumFieldIsSixOctalDigitsZeroBlank) {
  make_tree(notes());
  const std::string archive = dir_.file("out.tar");
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);
  const std::string bytes = readFile(archive);
  size_t off = 0;
  int headers = 0;
  while (off + 512 <= bytes.size() && bytes[off + 148] != '\0') {
    const unsigned char* h = reinterpret_cast<const unsigned char*>(bytes.data() + off);
    // The checksum is taken as if its own eight bytes were blanks, and 8 * 32 = 256. The loop
    // below therefore leaves out bytes 148 to 155.
    unsigned sum = 256;
    for (int i = 0; i < 512; ++i) {
      if (i < 148 || i >= 156) sum += h[i];
    }
    char want[8];
    // Six octal digits are enough for any header: 504 bytes of 255 plus 256 make 128776, which is
    // 373410 in octal.
    std::snprintf(want, sizeof want, "%06o", sum);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h) + 148, 6), want);
    EXPECT_EQ(h[154], 0);
    EXPECT_EQ(h[155], ' ');
    const unsigned size = static_cast<unsigned>(std::strtoul(std::string(bytes.data() + off + 124, 12).c_str(), nullptr, 8));
    off += 512 + (size + 511) / 512 * 512;
    ++headers;
  }
  EXPECT_EQ(headers, 13);  // 4 folders, 9 files
}

// GNU tar lists and extracts what tar_folder writes, byte for byte.
TEST_F(TarTest, GnuTarListsAndExtractsOurArchive) {
  make_tree(notes());
  const std::string archive = dir_.file("out.tar");
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);

  std::string listing;
  ASSERT_EQ(run("tar -tf " + quote(archive), &listing), 0) << listing;
  // Sets are compared because the listing follows the folder's own order, which differs between
  // file systems.
  std::set<std::string> listed;
  size_t start = 0;
  while (start < listing.size()) {
    const size_t nl = listing.find('\n', start);
    listed.insert(listing.substr(start, nl - start));
    start = nl + 1;
  }
  // Folder names are expected without a trailing slash, as the archive stores them. The top folder
  // is added by hand because snapshot() leaves out its own root.
  std::set<std::string> expected = {"notes"};
  for (const auto& [rel, kind] : snapshot(notes())) expected.insert("notes/" + rel);
  EXPECT_EQ(listed, expected);

  const std::string out = dir_.file("gnu_out");
  fs::create_directories(out);
  std::string msg;
  ASSERT_EQ(run("tar -xf " + quote(archive) + " -C " + quote(out), &msg), 0) << msg;
  // GNU tar can print a warning and still return 0, so the output has to be empty as well.
  EXPECT_EQ(msg, "");
  EXPECT_EQ(snapshot(out), snapshot(src_root()));
}

TEST_F(TarTest, RoundTripThroughUntarFolder) {
  make_tree(notes());
  const std::string archive = dir_.file("out.tar");
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);
  const std::string out = dir_.file("ours");
  // The destination does not exist yet; untar_folder makes it.
  ASSERT_EQ(untar_folder(archive.c_str(), out.c_str()), 0);
  EXPECT_EQ(snapshot(out), snapshot(src_root()));
}

// Archives GNU tar writes in version 7 format extract identically, names of
// exactly 100 bytes and files typed NUL included.
TEST_F(TarTest, ExtractsGnuV7Archive) {
  make_tree(notes());
  const std::string hundred = std::string(94, 'n');  // "notes/" + 94 = 100 bytes
  write_file(notes() + "/" + hundred, "full field");
  fs::create_directories(notes() + "/sub/" + std::string(89, 'd'));  // "notes/sub/" + 89 + "/" = 100
  const std::string archive = dir_.file("gnu.tar");
  std::string msg;
  // With -C and the relative name "notes", the stored names start at "notes" and carry nothing of
  // the temporary folder's path.
  ASSERT_EQ(run("tar --format=v7 -cf " + quote(archive) + " -C " + quote(src_root()) + " notes", &msg), 0) << msg;

  testsupport::FileLogCapture log;
  const std::string out = dir_.file("ours");
  ASSERT_EQ(untar_folder(archive.c_str(), out.c_str()), 0);
  EXPECT_EQ(snapshot(out), snapshot(src_root()));
  // The name fills all 100 bytes and has no NUL behind it. A reader that ran on past the field
  // would add the mode digits to the file name.
  EXPECT_EQ(readFile(out + "/notes/" + hundred), "full field");
  EXPECT_TRUE(log.contains("Finish extracting the tar file"));
}

TEST_F(TarTest, ExtractsSpecimenArchiveAndLogsEnd) {
  fs::create_directories(notes());
  write_file(notes() + "/a.txt", random_bytes(700, 9));
  write_file(notes() + "/b", "");
  const std::string archive = dir_.file("out.tar");
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);
  testsupport::FileLogCapture log;
  const std::string d = dir_.file("D");
  ASSERT_EQ(untar_folder(archive.c_str(), d.c_str()), 0);
  EXPECT_TRUE(fs::is_directory(d + "/notes"));
  EXPECT_EQ(readFile(d + "/notes/a.txt"), random_bytes(700, 9));
  EXPECT_TRUE(fs::is_regular_file(d + "/notes/b"));
  EXPECT_EQ(fs::file_size(d + "/notes/b"), 0u);
  EXPECT_EQ(log.count("End of archive reached."), 1);
  EXPECT_EQ(log.count("No more records to process. End of tar file"), 1);
  EXPECT_EQ(log.count("Finish extracting the tar file"), 1);
  // Extracting again over the same files replaces them.
  write_file(d + "/notes/a.txt", "changed");
  ASSERT_EQ(untar_folder(archive.c_str(), d.c_str()), 0);
  EXPECT_EQ(readFile(d + "/notes/a.txt"), random_bytes(700, 9));
}

TEST_F(TarTest, DamagedChecksumFails) {
  fs::create_directories(notes());
  write_file(notes() + "/a.txt", "abc");
  const std::string archive = dir_.file("out.tar");
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);
  const std::string good = readFile(archive);

  {  // first header
    testsupport::FileLogCapture log;
    std::string bad = good;
    // Byte 20 lies in the name field behind the end of "notes". The visible name stays the same,
    // so the checksum is what gives the damage away.
    bad[20] = 'X';
    write_file(dir_.file("bad1.tar"), bad);
    EXPECT_EQ(untar_folder(dir_.file("bad1.tar").c_str(), dir_.file("o1").c_str()), MTAR_BAD_CHECKSUM);
    EXPECT_TRUE(log.contains("Failed to open tar file:" + dir_.file("bad1.tar") + ", error:mtar bad checksum"));
    // The first header is already checked when the archive is opened, before the destination
    // folder is made.
    EXPECT_FALSE(fs::exists(dir_.file("o1")));
  }
  {  // second header
    testsupport::FileLogCapture log;
    std::string bad = good;
    // The folder entry has no data, so the second header starts at byte 512.
    bad[512 + 1] = 'X';
    write_file(dir_.file("bad2.tar"), bad);
    EXPECT_EQ(untar_folder(dir_.file("bad2.tar").c_str(), dir_.file("o2").c_str()), MTAR_BAD_CHECKSUM);
    EXPECT_TRUE(log.contains("Failed to read header, error: mtar bad checksum"));
    EXPECT_TRUE(log.contains("Failed to untar content, error:mtar bad checksum"));
    // What was extracted before the damaged header stays on disk; a failure part way does not undo
    // earlier entries.
    EXPECT_TRUE(fs::is_directory(dir_.file("o2/notes")));
  }
}

TEST_F(TarTest, OpenOfNullOnlyArchiveFails) {
  write_file(dir_.file("null.tar"), std::string(1024, '\0'));
  mtar_t tar;
  // Opening for reading already looks at the first record. Nulls there, a missing file and a file
  // shorter than one record give three different codes.
  EXPECT_EQ(mtar_open(&tar, dir_.file("null.tar").c_str(), "r"), MTAR_NULL_RECORD);
  EXPECT_EQ(untar_folder(dir_.file("null.tar").c_str(), dir_.file("o").c_str()), MTAR_NULL_RECORD);
  EXPECT_EQ(mtar_open(&tar, dir_.file("missing.tar").c_str(), "r"), MTAR_OPEN_FAILED);
  write_file(dir_.file("short.tar"), std::string(100, 'x'));
  EXPECT_EQ(mtar_open(&tar, dir_.file("short.tar").c_str(), "r"), MTAR_READ_FAILED);
}

// Builds an archive entry by entry through the library.
struct Builder {
  // Writes entries with whatever names a test asks for, including ones that walking a folder could
  // not give. Calls must run in archive order and end with finish(). EXPECT is used since ASSERT
  // cannot return from a constructor.
  explicit Builder(const std::string& path) { EXPECT_EQ(mtar_open(&tar, path.c_str(), "w"), 0); }
  void dir(const std::string& name) { EXPECT_EQ(mtar_write_dir_header(&tar, name.c_str()), 0); }
  void file(const std::string& name, const std::string& data) {
    // The header carries the size, so it goes first and must match the data that follows. Empty
    // files are a header alone.
    EXPECT_EQ(mtar_write_file_header(&tar, name.c_str(), static_cast<unsigned>(data.size())), 0);
    if (!data.empty()) {
      EXPECT_EQ(mtar_write_data(&tar, data.data(), static_cast<unsigned>(data.size())), 0);
    }
  }
  void finish() {
    EXPECT_EQ(mtar_finalize(&tar), 0);
    EXPECT_EQ(mtar_close(&tar, "w"), 0);
  }
  mtar_t tar;
};

TEST_F(TarTest, UnsafeNamesAreNotExtracted) {
  const std::string archive = dir_.file("evil.tar");
  Builder b(archive);
  b.dir("ok");
  b.file("/tmp/abs.txt", "abs");
  b.file("../up.txt", "up");
  b.file("ok/../../up2.txt", "up2");
  b.dir("..");
  b.file("ok/..", "dots");
  b.file("ok/in.txt", "in");
  b.file("ok/..x", "fine");  // ".." only as a whole component is refused
  b.finish();
  // The destination is one level below "dest", so an entry that climbed out by one step would land
  // in "dest" and show up in the snapshot.
  const std::string dest = dir_.file("dest/inner");
  testsupport::FileLogCapture log;
  // Names that are refused are skipped and logged, and the call still returns 0, so the good
  // entries around them are extracted.
  ASSERT_EQ(untar_folder(archive.c_str(), dest.c_str()), 0);
  EXPECT_EQ(snapshot(dir_.file("dest")),
            (std::map<std::string, std::string>{{"inner", "D"},
                                                {"inner/ok", "D"},
                                                {"inner/ok/in.txt", "F:in"},
                                                {"inner/ok/..x", "F:fine"}}));
  EXPECT_FALSE(fs::exists(dir_.file("up.txt")));
  EXPECT_FALSE(fs::exists(dir_.file("up2.txt")));
  // The five are the absolute path, the two files that climb out, the folder ".." and the file
  // "ok/..".
  EXPECT_EQ(log.count("Entry outside the destination, skipped: "), 5);
}

TEST_F(TarTest, FolderPathChecks) {
  testsupport::FileLogCapture log;
  // Refused are a path without a slash and one that ends in a slash, which leaves no last part to
  // name the top entry with.
  EXPECT_EQ(tar_folder("notes", dir_.file("x.tar").c_str()), MTAR_OPEN_FAILED);
  EXPECT_EQ(log.count("Invalid folder path"), 1);
  EXPECT_EQ(tar_folder((dir_.path() + "/").c_str(), dir_.file("x.tar").c_str()), MTAR_OPEN_FAILED);
  EXPECT_EQ(log.count("Invalid folder path"), 2);
  EXPECT_EQ(tar_folder(dir_.file("absent").c_str(), dir_.file("x.tar").c_str()), MTAR_OPEN_FAILED);
  EXPECT_TRUE(log.contains("Failed to open directory"));
  // None of the refused calls left an archive behind.
  EXPECT_FALSE(fs::exists(dir_.file("x.tar")));
}

TEST_F(TarTest, ArchiveFolderIsMadeFirst) {
  fs::create_directories(notes());
  write_file(notes() + "/a", "a");
  const std::string archive = dir_.file("x/y/z/out.tar");
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);
  EXPECT_TRUE(fs::is_regular_file(archive));
  write_file(dir_.file("blocker"), "");
  testsupport::FileLogCapture log;
  // "blocker" is a regular file, so it cannot serve as the archive's folder.
  EXPECT_EQ(tar_folder(notes().c_str(), dir_.file("blocker/out.tar").c_str()), MTAR_OPEN_FAILED);
  EXPECT_TRUE(log.contains("Failed to create directory for tar file: " + dir_.file("blocker")));
}

TEST_F(TarTest, SymbolicLinksAreNotFollowed) {
  make_tree(notes());
  fs::create_directories(dir_.file("outside/dir"));
  write_file(dir_.file("outside/secret"), "secret");
  write_file(dir_.file("outside/dir/inner"), "inner");
  fs::create_symlink(dir_.file("outside/secret"), notes() + "/link_to_file");
  // One link sits at the top and one in a subfolder, one to a file and one to a folder, so both
  // kinds are met and at both depths.
  fs::create_directory_symlink(dir_.file("outside/dir"), notes() + "/sub/link_to_dir");
  const std::string archive = dir_.file("out.tar");
  testsupport::FileLogCapture log;
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);
  EXPECT_EQ(log.count("Unsupported file type in TAR: Symbolic Link"), 2);
  for (const auto& e : parse(readFile(archive))) {
    EXPECT_EQ(e.name.find("link_to"), std::string::npos) << e.name;
    EXPECT_EQ(e.data.find("secret"), std::string::npos);
  }
  // The same 13 entries as for the tree without links.
  EXPECT_EQ(parse(readFile(archive)).size(), 13u);
}

TEST_F(TarTest, FifoIsReportedAndLeftOut) {
  fs::create_directories(notes());
  // A plain open of a FIFO for reading waits until a writer appears, so a packer that opened it
  // that way would hang here.
  ASSERT_EQ(mkfifo((notes() + "/pipe").c_str(), 0644), 0);
  write_file(notes() + "/a", "a");
  testsupport::FileLogCapture log;
  ASSERT_EQ(tar_folder(notes().c_str(), dir_.file("out.tar").c_str()), 0);
  EXPECT_TRUE(log.contains("Unsupported file type in TAR: FIFO (Named Pipe)"));
  EXPECT_EQ(parse(readFile(dir_.file("out.tar"))).size(), 2u);
}

// A file the packer cannot open gets no header at all. Runs as an
// unprivileged user in a child process, since root reads any file.
TEST_F(TarTest, UnreadableFileIsSkippedWithoutHeader) {
  fs::create_directories(notes());
  write_file(notes() + "/readable", "yes");
  write_file(notes() + "/locked", "no");
  ASSERT_EQ(chmod((notes() + "/locked").c_str(), 0000), 0);
  // The child may run as another user and still has to create out.tar in this folder.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  const std::string archive = dir_.file("out.tar");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after setuid the process may no longer change its group.
    // Status 3 tells a failed switch apart from status 1, a failed packing.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    // _exit ends the child without running destructors, so it does not remove the temporary folder
    // that the parent still needs.
    _exit(tar_folder(notes().c_str(), archive.c_str()) == 0 ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const auto entries = parse(readFile(archive));
  // Just the folder and the readable file. A header for the locked file without its data would
  // show up here as a third entry.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, "notes/readable");
  EXPECT_EQ(entries[1].data, "yes");
  std::string msg;
  EXPECT_EQ(run("tar -tf " + quote(archive), &msg), 0) << msg;
}

TEST_F(TarTest, FileTooLargeForSizeFieldIsSkipped) {
  fs::create_directories(notes());
  write_file(notes() + "/small", "small");
  {
    const int fd = open((notes() + "/huge").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 2^32 is one more than a 32-bit unsigned size can hold; cut to 32 bits it would be stored as
    // 0. ftruncate gives the length without writing the data.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(1) << 32), 0);  // sparse, 4 GiB
    close(fd);
  }
  testsupport::FileLogCapture log;
  const std::string archive = dir_.file("out.tar");
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);
  EXPECT_TRUE(log.contains("File too large for TAR, skipped: " + notes() + "/huge size:4294967296"));
  const auto entries = parse(readFile(archive));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, "notes/small");
  // The folder header, the header of "small" with its one data record, and two null records.
  EXPECT_EQ(fs::file_size(archive), 512u * 3 + 1024);
}

// Stored names the name field cannot hold keep their place: split into the
// ustar prefix and name where a folder boundary allows it, else behind a GNU
// long-name record. Names that fit keep the plain header. GNU tar and the
// unpacker both give back the whole tree.
TEST_F(TarTest, LongStoredNamesAreKeptInFormsGnuTarReads) {
  fs::create_directories(notes());
  const std::string fits(93, 'f');                                            // "notes/" + 93 = 99
  const std::string edge(94, 'g');                                            // 100
  const std::string split = std::string(70, 'a') + "/" + std::string(90, 'b');  // prefix and name
  const std::string unsplit(140, 'c');                                         // no boundary fits
  const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(120, 'h');
  fs::create_directories(notes() + "/" + std::string(70, 'a'));
  fs::create_directories(notes() + "/" + std::string(120, 'd') + "/" + std::string(120, 'e'));
  fs::create_directories(notes() + "/" + std::string(100, 'k') + "/x");
  write_file(notes() + "/" + fits, "fits");
  write_file(notes() + "/" + edge, "edge");
  // The stored name has 167 characters and divides at the last slash into a prefix of 76, which
  // fits 155, and a name of 90, which fits 100.
  write_file(notes() + "/" + split, std::string(700, 's'));
  // The one slash is behind "notes", and the 140 characters after it are too many for the name
  // field.
  write_file(notes() + "/" + unsplit, "unsplit");
  // At 368 characters this is beyond the 256 that prefix, slash and name can hold together.
  write_file(notes() + "/" + deep, "deep");
  write_file(notes() + "/" + std::string(100, 'k') + "/x/y", "y");
  testsupport::FileLogCapture log;
  const std::string archive = dir_.file("out.tar");
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);
  EXPECT_FALSE(log.contains("skipped"));

  // The header forms: plain for a name that fits, ustar for the split name,
  // a GNU record before the name no folder boundary can split.
  const std::string bytes = readFile(archive);
  std::map<std::string, std::string> forms;
  std::string long_name;
  for (size_t off = 0; off + 512 <= bytes.size() && bytes[off + 148] != '\0';) {
    const char* h = bytes.data() + off;
    const unsigned size = static_cast<unsigned>(std::strtoul(std::string(h + 124, 12).c_str(), nullptr, 8));
    const std::string magic(h + 257, 8);
    if (h[156] == 'L') {
      EXPECT_EQ(std::string(h, strnlen(h, 100)), "././@LongLink");
      // The data of the long-name record is the name with a closing NUL, so the name itself is
      // size - 1 characters long.
      long_name.assign(h + 512, size - 1);
      EXPECT_EQ(h[512 + size - 1], '\0');
    } else {
      std::string name(h, strnlen(h, 100));
      std::string form = "v7";
      // The literal is written in two parts because "\000" in one piece would be read as a single
      // octal escape and not as a NUL followed by two digits.
      if (magic == std::string("ustar\0" "00", 8)) {
        form = "ustar";
        // The slash between prefix and name is not stored in either field and has to be put back.
        name = std::string(h + 345, strnlen(h + 345, 155)) + "/" + name;
      } else if (!long_name.empty()) {
        form = "gnu";
        EXPECT_EQ(magic, std::string("ustar  \0", 8));
        // The header behind a long-name record still holds the first 100 characters of the name.
        EXPECT_EQ(name, long_name.substr(0, 100));
        name = long_name;
      } else {
        EXPECT_EQ(magic, std::string(8, '\0'));
      }
      forms[name] = form;
      // A long name applies to the next entry alone. If it were kept, the following entries would
      // be counted as "gnu" too.
      long_name.clear();
    }
    off += 512 + (size + 511) / 512 * 512;
  }
  EXPECT_EQ(forms["notes/" + fits], "v7");
  // The plain header is used up to 99 characters. A name of exactly 100 is split instead, into
  // "notes" and 94 characters.
  EXPECT_EQ(forms["notes/" + edge], "ustar");
  EXPECT_EQ(forms["notes/" + split], "ustar");
  EXPECT_EQ(forms["notes/" + unsplit], "gnu");
  EXPECT_EQ(forms["notes/" + deep], "gnu");
  EXPECT_EQ(forms["notes/" + std::string(120, 'd')], "gnu");
  EXPECT_EQ(forms["notes/" + std::string(120, 'd') + "/" + std::string(120, 'e')], "gnu");
  EXPECT_EQ(forms["notes/" + std::string(100, 'k')], "ustar");  // a name field filled to its end
  // One more than the snapshot, for the "notes" folder itself.
  EXPECT_EQ(forms.size(), snapshot(notes()).size() + 1);

  std::string msg;
  ASSERT_EQ(run("tar -tf " + quote(archive), &msg), 0) << msg;
  EXPECT_NE(msg.find("notes/" + unsplit + "\n"), std::string::npos) << msg;
  EXPECT_NE(msg.find("notes/" + split + "\n"), std::string::npos) << msg;
  const std::string gnu = dir_.file("gnu");
  fs::create_directories(gnu);
  ASSERT_EQ(run("tar -xf " + quote(archive) + " -C " + quote(gnu), &msg), 0) << msg;
  EXPECT_EQ(msg, "");
  EXPECT_EQ(snapshot(gnu), snapshot(src_root()));
  const std::string ours = dir_.file("ours");
  ASSERT_EQ(untar_folder(archive.c_str(), ours.c_str()), 0);
  EXPECT_EQ(snapshot(ours), snapshot(src_root()));
}

// A stored name longer than the unpacker takes (1023 characters) fails the
// packing: no archive that lacks a file is reported as made.
TEST_F(TarTest, StoredNameBeyondWhatTheUnpackerTakesFailsThePacking) {
  std::string folder = notes();
  // Six levels of 200 characters, 'p' to 'u'. Down to 't' the stored name has 5 + 5 * 201 = 1010
  // characters and still fits; the 'u' folder brings it to 1211.
  for (int i = 0; i < 6; ++i) folder += "/" + std::string(200, static_cast<char>('p' + i));
  fs::create_directories(folder);
  write_file(folder + "/file", "x");
  write_file(notes() + "/short", "s");
  testsupport::FileLogCapture log;
  const std::string archive = dir_.file("out.tar");
  EXPECT_EQ(tar_folder(notes().c_str(), archive.c_str()), MTAR_FAILURE);
  EXPECT_TRUE(log.contains("Name too long for TAR: "));
  // A name that is too long fails the whole call, unlike links or files that cannot be opened,
  // which are left out while the packing succeeds.
  EXPECT_FALSE(log.contains("Finish packing the tar file"));
  // A folder path of more than 1023 characters with short stored names packs.
  const std::string inner = folder.substr(0, folder.rfind('/'));
  // Here the walk starts at the 't' folder, so the longest stored name is 200 + 1 + 200 + 5 = 406
  // characters. The limit is on the name in the archive, not on the path on disk.
  const std::string archive2 = dir_.file("inner.tar");
  ASSERT_GT(inner.size(), 1023u);
  ASSERT_EQ(tar_folder(inner.c_str(), archive2.c_str()), 0);
  const std::string out = dir_.file("o");
  ASSERT_EQ(untar_folder(archive2.c_str(), out.c_str()), 0);
  // The top entry is named after the last part of the packed path, here 200 times 't'.
  const std::string base = inner.substr(inner.rfind('/') + 1);
  EXPECT_EQ(readFile(out + "/" + base + "/" + std::string(200, 'u') + "/file"), "x");
}

// An archive that cannot be flushed at the end is a failure, not a success.
TEST_F(TarTest, FailedFinalFlushIsFailure) {
  fs::create_directories(notes());
  write_file(notes() + "/a", "a");
  testsupport::FileLogCapture log;
  // The sync of the last flush fails.
  qv_set_io_seam([](QvIoOp op, size_t n) -> size_t { return op == QvIoOp::Sync ? 0 : n; });
  const std::string archive = dir_.file("archive.tar");
  EXPECT_EQ(tar_folder(notes().c_str(), archive.c_str()), MTAR_WRITE_FAILED);
  // The hook is global. Left in place, it would make later syncs in this process fail as well.
  qv_set_io_seam(nullptr);
  EXPECT_TRUE(log.contains("Failed to close tar file, error:mtar could not write"));
  EXPECT_FALSE(log.contains("Finish packing the tar file"));
  // The archive the call made does not stay half made.
  EXPECT_FALSE(fs::exists(archive));
  // A device is no archive: refused at the open, nothing written to it.
  EXPECT_EQ(tar_folder(notes().c_str(), "/dev/full"), MTAR_OPEN_FAILED);
}

// The archive is opened once: entries packed before a subfolder survive it.
TEST_F(TarTest, SubfoldersJoinTheOneArchive) {
  fs::create_directories(notes() + "/s1/s2");
  write_file(notes() + "/top", "top");
  write_file(notes() + "/s1/mid", "mid");
  write_file(notes() + "/s1/s2/low", "low");
  const std::string archive = dir_.file("out.tar");
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);
  std::map<std::string, std::string> got;
  std::vector<std::string> names;
  for (const auto& e : parse(readFile(archive))) {
    got[e.name] = e.data;
    names.push_back(e.name);
  }
  // Folder entries carry no data and so map to an empty string. Had the archive been opened again
  // for a subfolder, the earlier names would be gone.
  EXPECT_EQ(got, (std::map<std::string, std::string>{{"notes", ""},
                                                     {"notes/top", "top"},
                                                     {"notes/s1", ""},
                                                     {"notes/s1/mid", "mid"},
                                                     {"notes/s1/s2", ""},
                                                     {"notes/s1/s2/low", "low"}}));
  // Each folder comes before what it holds.
  auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  // An unpacker working front to back needs the folder in place before its files. A name that is
  // missing gets the end position, but the comparison above has already caught that case.
  EXPECT_LT(at("notes/s1"), at("notes/s1/mid"));
  EXPECT_LT(at("notes/s1/s2"), at("notes/s1/s2/low"));
}

TEST_F(TarTest, ArchiveInsideThePackedFolderIsLeftOut) {
  fs::create_directories(notes());
  write_file(notes() + "/a", "a");
  // The archive lies in the folder being packed, so the walk comes across the file it is writing.
  const std::string archive = notes() + "/self.tar";
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);
  const auto entries = parse(readFile(archive));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, "notes/a");
}

// A path longer than the unpacker's path buffer is refused, not cut.
TEST_F(TarTest, UnpackerRefusesPathTooLong) {
  std::string dest = dir_.path();
  while (dest.size() < 960) dest += "/" + std::string(200, 'p');
  // Cutting to exactly 960 characters makes the two names below fall on either side of the limit,
  // whatever the length of the temporary path.
  dest = dest.substr(0, 960);
  const std::string archive = dir_.file("long.tar");
  Builder b(archive);
  b.dir("short");
  b.file("short/" + std::string(56, 'q'), "kept");  // 960 + 1 + 62 = 1023
  // One character more gives 960 + 1 + 63 = 1024, which leaves no room for the closing NUL in a
  // 1024-byte buffer.
  b.file("short/" + std::string(57, 'r'), "refused");
  b.finish();
  testsupport::FileLogCapture log;
  // A path that is too long ends the call with a failure, whereas a name that points outside the
  // destination is skipped and the call succeeds.
  EXPECT_EQ(untar_folder(archive.c_str(), dest.c_str()), MTAR_FAILURE);
  EXPECT_TRUE(log.contains("Path too long for the destination: "));
  EXPECT_EQ(readFile(dest + "/short/" + std::string(56, 'q')), "kept");
  EXPECT_EQ(listing_order(dest + "/short").size(), 1u);
}

TEST_F(TarTest, UnpackerDoesNotFollowLinksInDestination) {
  fs::create_directories(notes());
  write_file(notes() + "/a.txt", "payload");
  const std::string archive = dir_.file("out.tar");
  ASSERT_EQ(tar_folder(notes().c_str(), archive.c_str()), 0);

  {  // the folder itself is a link
    const std::string dest = dir_.file("d1");
    fs::create_directories(dest);
    fs::create_directories(dir_.file("victim1"));
    fs::create_directory_symlink(dir_.file("victim1"), dest + "/notes");
    testsupport::FileLogCapture log;
    // mkdir on an existing link reports that the name exists, so the unpacker must look at what is
    // there and not take it for its folder.
    EXPECT_EQ(untar_folder(archive.c_str(), dest.c_str()), MTAR_WRITE_FAILED);
    EXPECT_TRUE(log.contains("Failed to create directory: " + dest + "/notes"));
    EXPECT_TRUE(fs::is_empty(dir_.file("victim1")));
  }
  {  // the file is a link
    const std::string dest = dir_.file("d2");
    fs::create_directories(dest + "/notes");
    write_file(dir_.file("victim2"), "original");
    // Opening this name for writing in the plain way would follow the link and empty victim2.
    fs::create_symlink(dir_.file("victim2"), dest + "/notes/a.txt");
    testsupport::FileLogCapture log;
    EXPECT_EQ(untar_folder(archive.c_str(), dest.c_str()), MTAR_WRITE_FAILED);
    EXPECT_TRUE(log.contains("Failed to create file: " + dest + "/notes/a.txt"));
    EXPECT_EQ(readFile(dir_.file("victim2")), "original");
  }
  {  // a folder on the way to a file is a link (archive without its folder entry)
    const std::string evil = dir_.file("nodir.tar");
    Builder b(evil);
    // No folder entry comes first, so the link is met as the parent of a file. The check has to
    // cover the folders on the way, not just the last part of the path.
    b.file("notes/a.txt", "payload");
    b.finish();
    const std::string dest = dir_.file("d3");
    fs::create_directories(dest);
    fs::create_directories(dir_.file("victim3"));
    fs::create_directory_symlink(dir_.file("victim3"), dest + "/notes");
    EXPECT_EQ(untar_folder(evil.c_str(), dest.c_str()), MTAR_WRITE_FAILED);
    EXPECT_TRUE(fs::is_empty(dir_.file("victim3")));
  }
}

TEST_F(TarTest, OtherEntryTypesAreOnlyLogged) {
  fs::create_directories(notes());
  write_file(notes() + "/a", "a");
  fs::create_symlink("a", notes() + "/l");
  write_file(notes() + "/z", "z");
  const std::string archive = dir_.file("gnu.tar");
  std::string msg;
  // GNU tar makes this archive because tar_folder leaves links out and could not provide the
  // entry.
  ASSERT_EQ(run("tar --format=v7 -cf " + quote(archive) + " -C " + quote(src_root()) + " notes", &msg), 0) << msg;
  testsupport::FileLogCapture log;
  const std::string out = dir_.file("o");
  ASSERT_EQ(untar_folder(archive.c_str(), out.c_str()), 0);
  EXPECT_TRUE(log.contains("Unsupported file type in TAR: 50"));  // '2', a symbolic link
  // The link does not stop the unpacking; both regular files are there.
  EXPECT_EQ(snapshot(out), (std::map<std::string, std::string>{
                               {"notes", "D"}, {"notes/a", "F:a"}, {"notes/z", "F:z"}}));
}

TEST_F(TarTest, MakeDirsCases) {
  const std::string base = dir_.path();
  struct Case {
    std::string path;
    int rc;
    std::string check;  // folder that must exist afterwards ("" none)
  };
  // A regular file that the cases below use both as the final folder and as a parent on the way.
  write_file(base + "/file", "");
  // The order matters: the second case repeats the first and so meets folders that exist. Doubled
  // slashes count as one. The last path is longer than the 1023 characters the unpacker can take.
  const std::vector<Case> cases = {
      {base + "/a/b/c", 0, base + "/a/b/c"},
      {base + "/a/b/c", 0, base + "/a/b/c"},  // already there
      {base + "/t/u/", 0, base + "/t/u"},     // one trailing slash removed
      {base + "//v//w", 0, base + "/v/w"},
      {base + "/file", MTAR_WRITE_FAILED, ""},
      {base + "/file/x", MTAR_WRITE_FAILED, ""},
      {base + "/" + std::string(1100, 'x'), MTAR_WRITE_FAILED, ""},
  };
  for (const auto& c : cases) {
    // The message shows just the first 80 characters, so a failure of the 1100-character case
    // stays readable.
    EXPECT_EQ(tar_make_dirs(c.path.c_str()), c.rc) << c.path.substr(0, 80);
    if (!c.check.empty()) {
      EXPECT_TRUE(fs::is_directory(c.check)) << c.check;
    }
  }
}

TEST_F(TarTest, FindAndReadDataThroughTheHandle) {
  const std::string archive = dir_.file("lib.tar");
  Builder b(archive);
  b.dir("d");
  b.file("d/one", std::string(1000, '1'));
  b.file("d/two", "22");
  b.finish();

  mtar_t tar;
  ASSERT_EQ(mtar_open(&tar, archive.c_str(), "r"), 0);
  mtar_header_t h;
  ASSERT_EQ(mtar_find(&tar, "d/two", &h), 0);
  EXPECT_EQ(h.size, 2u);
  EXPECT_EQ(h.type, static_cast<unsigned>('0'));
  EXPECT_EQ(h.mode, 0664u);
  // The "d" header takes one record, the "d/one" header another and its 1000 bytes two more, so
  // "d/two" starts at record 4.
  EXPECT_EQ(tar.header_pos, 512u * 4);
  // A null header pointer is accepted when the caller just wants to know whether the name is
  // there.
  EXPECT_EQ(mtar_find(&tar, "d/three", nullptr), MTAR_NOT_FOUND);

  // "d/one" lies before the entry found last, so the search cannot just go forward from the
  // current position.
  ASSERT_EQ(mtar_find(&tar, "d/one", &h), 0);
  // header_pos is the start of the entry's header, and the data begins one record later. The
  // caller places the handle there and sets `remaining` itself before the first read.
  ASSERT_EQ(mtar_seek(&tar, tar.header_pos + 512), 0);
  tar.remaining = h.size;
  char block[512];
  // A value that no read here returns, so the check below shows that the call sets the count.
  unsigned count = 99;
  ASSERT_EQ(mtar_read_data(&tar, block, 512, count), 0);
  EXPECT_EQ(count, 512u);
  ASSERT_EQ(mtar_read_data(&tar, block, 512, count), 0);
  // The count covers file data alone: 1000 - 512 = 488. The buffer must still take a whole record,
  // since the 24 padding bytes are copied too.
  EXPECT_EQ(count, 488u);
  EXPECT_EQ(std::string(block, 488), std::string(488, '1'));
  EXPECT_EQ(std::string(block + 488, 24), std::string(24, '\0'));  // padding comes along
  EXPECT_EQ(tar.pos, tar.header_pos);                              // back at the header
  ASSERT_EQ(mtar_read_data(&tar, block, 512, count), 0);
  // At the end of the data the call succeeds with a count of 0, which a reading loop can use to
  // stop.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(mtar_close(&tar, "r"), 0);
}

// Codes -1 to -8 have their own text. Everything else gets the unknown text, and that includes 0,
// the success code.
TEST(TarErrorText, Table) {
  const std::vector<std::pair<int, std::string>> cases = {
      {-1, "mtar failure"},          {-2, "mtar could not open"}, {-3, "mtar could not read"},
      {-4, "mtar could not write"},  {-5, "mtar could not seek"}, {-6, "mtar bad checksum"},
      {-7, "mtar null record"},      {-8, "mtar file not found"}, {0, "mtar unknown error"},
      {-9, "mtar unknown error"},    {3, "mtar unknown error"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(mtar_error_text(code), text) << code;
}

}  // namespace

namespace {

// A tree whose stored names pass 100 characters: folders of 60 and 70
// characters and a file name of 45.
void make_long_tree(const std::string& notes) {
  // With "notes/" in front, the deep file's stored name has 6 + 60 + 1 + 70 + 1 + 45 = 183
  // characters and the 'g' file's has 147.
  const std::string a = std::string(60, 'a'), b = std::string(70, 'b');
  fs::create_directories(notes + "/" + a + "/" + b);
  write_file(notes + "/" + a + "/" + b + "/" + std::string(41, 'f') + ".txt", "deep");
  write_file(notes + "/" + a + "/" + std::string(80, 'g'), std::string(700, 'x'));
  write_file(notes + "/short", "s");
}

// Writes one header of `type` whose data is `data`.
void special_entry(mtar_t* tar, char type, const std::string& name, const std::string& data) {
  // The header starts zeroed, so fields not set here are written as 0. snprintf cuts a name that
  // is too long for the field.
  mtar_header_t h{};
  h.mode = 0644;
  h.type = static_cast<unsigned char>(type);
  h.size = static_cast<unsigned>(data.size());
  std::snprintf(h.name, sizeof h.name, "%s", name.c_str());
  // ASSERT leaves this helper alone; the calling test goes on after a failure.
  ASSERT_EQ(mtar_write_header(tar, &h), 0);
  if (!data.empty()) {
    ASSERT_EQ(mtar_write_data(tar, data.data(), static_cast<unsigned>(data.size())), 0);
  }
}

// One pax record: its decimal length (counting itself), a blank, key=value
// and a newline.
std::string pax_record(const std::string& key, const std::string& value) {
  const std::string body = " " + key + "=" + value + "\n";
  // The length counts its own digits, so it is searched for upwards. For path=../escaped the body
  // has 17 characters: 18 fails because 2 + 17 is 19, and 19 fits, giving "19 path=../escaped".
  size_t n = body.size() + 1;
  while (std::to_string(n).size() + body.size() != n) ++n;
  return std::to_string(n) + body;
}

}  // namespace

// GNU tar stores long names in the ustar prefix field, in GNU long-name
// records or in pax path records; each entry lands at its full name.
TEST_F(TarTest, LongNamesOfUstarGnuAndPaxArchivesKeepTheirPlace) {
  make_long_tree(notes());
  for (const char* format : {"ustar", "gnu", "pax"}) {
    // Adds the format's name to failure messages, since the same checks run three times.
    SCOPED_TRACE(format);
    const std::string archive = dir_.file(std::string(format) + ".tar");
    std::string msg;
    ASSERT_EQ(run(std::string("tar --format=") + format + " -cf " + quote(archive) + " -C " + quote(src_root()) +
                      " notes",
                  &msg),
              0)
        << msg;
    const std::string out = dir_.file(std::string("out-") + format);
    testsupport::FileLogCapture log;
    ASSERT_EQ(untar_folder(archive.c_str(), out.c_str()), 0);
    EXPECT_EQ(snapshot(out + "/notes"), snapshot(notes()));
    // One more for "notes" itself. A long-name or pax record that was extracted as a file of its
    // own would raise the count.
    EXPECT_EQ(snapshot(out).size(), snapshot(notes()).size() + 1);  // nothing elsewhere
    EXPECT_FALSE(log.contains("Unsupported file type in TAR"));
  }
}

// Long-name records that cannot be honoured refuse the entry they name: it
// is written under no other name.
TEST_F(TarTest, LongNameRecordsThatCannotBeHonouredRefuseTheirEntry) {
  const std::string archive = dir_.file("long-records.tar");
  {
    Builder b(archive);
    b.dir("d");
    // 2000 characters are more than the unpacker takes for a name. The next entry must then be
    // dropped; falling back to "d/cut-gnu" from its own header would put it in the wrong place.
    special_entry(&b.tar, 'L', "././@LongLink", std::string(2000, 'n') + '\0');
    b.file("d/cut-gnu", "1");
    // The record claims 17 characters but has 20.
    special_entry(&b.tar, 'x', "d/PaxHeaders/cut-pax", "17 path=d/unfinished");  // length and newline wrong
    b.file("d/cut-pax", "2");
    // The record itself is well formed. Its path replaces "d/up" and has to pass the same check as
    // a name from a header.
    special_entry(&b.tar, 'x', "d/PaxHeaders/up", pax_record("path", "../escaped"));
    b.file("d/up", "3");
    // The path comes second, so the reader must step over the mtime record by its length to reach
    // it.
    special_entry(&b.tar, 'x', "d/PaxHeaders/ok", pax_record("mtime", "1.5") + pax_record("path", "d/from-pax"));
    b.file("d/ok", "4");
    special_entry(&b.tar, 'L', "././@LongLink", std::string("d/from-gnu") + '\0');
    b.file("d/ok2", "5");
    // No record precedes this entry, so it shows that a long name is not carried over to later
    // entries.
    b.file("d/plain", "6");
    b.finish();
  }
  const std::string out = dir_.file("o");
  testsupport::FileLogCapture log;
  ASSERT_EQ(untar_folder(archive.c_str(), out.c_str()), 0);
  EXPECT_EQ(snapshot(out), (std::map<std::string, std::string>{{"d", "D"},
                                                               {"d/from-pax", "F:4"},
                                                               {"d/from-gnu", "F:5"},
                                                               {"d/plain", "F:6"}}));
  // The GNU name that is too long and the broken pax record. The path that climbs out is readable
  // and is logged as outside the destination instead.
  EXPECT_EQ(log.count("Entry with a long name that cannot be read, skipped: "), 2);
  EXPECT_TRUE(log.contains("Entry outside the destination, skipped: ../escaped"));
  EXPECT_FALSE(fs::exists(dir_.file("escaped")));
}
