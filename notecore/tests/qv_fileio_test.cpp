// The file unit's opener and the helpers built on it: what each open mode
// does with each kind of thing at the path (never waiting), the flags of the
// descriptors it hands out, files made by a failed write going again, whole
// file reads and writes, removal and replacement that leave what is not a
// regular file alone, and pictures read and written through the unit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "support/durable_write_fixture.h"
#include "support/planted_link.h"
#include "support/test_support.h"

namespace {

using notetest::pathExists;
using notetest::writeBytes;
using testsupport::readFile;

// What is at the path before the open.
enum class At { kFile, kNothing, kFolder, kFifo, kSocket, kDevZero, kLinkToFile, kDanglingLink };

const char* label(At at) {
  switch (at) {
    case At::kFile: return "a regular file";
    case At::kNothing: return "nothing";
    case At::kFolder: return "a folder";
    case At::kFifo: return "a FIFO";
    case At::kSocket: return "a socket";
    case At::kDevZero: return "a link to /dev/zero";
    case At::kLinkToFile: return "a link to a regular file";
    case At::kDanglingLink: return "a dangling link";
  }
  return "";
}

// A call that blocks ends the test program with the step's name instead of
// hanging the run.
char g_step[256] = "";
void onAlarm(int) {
  const char head[] = "\nblocked: ";
  (void)!write(STDERR_FILENO, head, sizeof head - 1);
  (void)!write(STDERR_FILENO, g_step, strnlen(g_step, sizeof g_step));
  _exit(3);
}

class FileIoTest : public notetest::DurableWriteTest {
 protected:
  void SetUp() override {
    notetest::DurableWriteTest::SetUp();
    signal(SIGALRM, &onAlarm);
    alarm(20);
  }
  void TearDown() override {
    alarm(0);
    signal(SIGALRM, SIG_DFL);
    qv_set_io_seam(nullptr);
    notetest::DurableWriteTest::TearDown();
  }

  // Makes `at` at a fresh path and returns the path.
  std::string make(At at, const std::string& name) {
    const std::string path = dir_.file(name);
    const std::string target = dir_.file(name + ".target");
    switch (at) {
      case At::kFile: writeBytes(path, "content"); break;
      case At::kNothing: break;
      case At::kFolder: EXPECT_EQ(mkdir(path.c_str(), 0755), 0); break;
      case At::kFifo: EXPECT_EQ(mkfifo(path.c_str(), 0644), 0); break;
      case At::kSocket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof address.sun_path);
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
        break;
      }
      case At::kDevZero: EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
      case At::kLinkToFile:
        writeBytes(target, "content");
        EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
        break;
      case At::kDanglingLink: EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0); break;
    }
    return path;
  }

  // A folder `box` holding a file "f" ("checked"), and a folder elsewhere
  // holding one of the same name ("elsewhere"). The seam swaps `box` for a
  // link to the other folder (moving it to `checked`) at the first `op`.
  struct SwappedFolder {
    std::string box, checked, elsewhere;
    bool swapped = false;
  };
  void swapFolderAt(QvIoOp op, const std::string& tag, SwappedFolder& f) {
    f.box = dir_.file(tag + ".box");
    f.checked = dir_.file(tag + ".checked");
    f.elsewhere = dir_.file(tag + ".elsewhere");
    ASSERT_EQ(mkdir(f.box.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(f.elsewhere.c_str(), 0755), 0);
    writeBytes(f.box + "/f", "checked");
    writeBytes(f.elsewhere + "/f", "elsewhere");
    qv_set_io_seam([op, &f](QvIoOp asked, size_t n) {
      if (asked == op && !f.swapped) {
        f.swapped = true;
        EXPECT_EQ(rename(f.box.c_str(), f.checked.c_str()), 0);
        EXPECT_EQ(symlink(f.elsewhere.c_str(), f.box.c_str()), 0);
      }
      return n;
    });
  }
};

// 0 for an open that succeeds, else its errno.
struct OpenCase {
  At at;
  const char* mode;
  int error;
  // Whether the open made the file.
  bool created = false;
};

TEST_F(FileIoTest, EachModeOpensOnlyARegularFileAndNeverWaits) {
  const std::vector<OpenCase> cases = {
      {At::kFile, "rb", 0},           {At::kFile, "rb+", 0},          {At::kFile, "wb", 0},
      {At::kFile, "wb+", 0},          {At::kFile, "wb+x", EEXIST},    {At::kFile, "ab+", 0},
      {At::kNothing, "rb", ENOENT},   {At::kNothing, "rb+", ENOENT},  {At::kNothing, "wb", 0, true},
      {At::kNothing, "wb+", 0, true}, {At::kNothing, "wb+x", 0, true}, {At::kNothing, "ab+", 0, true},
      // A file is read through a link; a write never goes through one (it
      // would change or make a file elsewhere).
      {At::kLinkToFile, "rb", 0},     {At::kLinkToFile, "wb+", ELOOP}, {At::kLinkToFile, "wb+x", EEXIST},
      {At::kLinkToFile, "ab+", ELOOP},
      {At::kDanglingLink, "rb", ENOENT}, {At::kDanglingLink, "wb+", ELOOP}, {At::kDanglingLink, "ab+", ELOOP},
  };
  std::vector<OpenCase> all = cases;
  for (At at : {At::kFolder, At::kFifo, At::kSocket, At::kDevZero}) {
    for (const char* mode : {"rb", "rb+", "wb", "wb+", "wb+x", "ab+"}) {
      all.push_back({at, mode, at == At::kFolder ? EISDIR : EINVAL});
    }
  }
  int n = 0;
  for (const OpenCase& c : all) {
    SCOPED_TRACE(std::string(label(c.at)) + " opened \"" + c.mode + "\"");
    snprintf(g_step, sizeof g_step, "%s opened \"%s\"", label(c.at), c.mode);
    const std::string path = make(c.at, "case" + std::to_string(n++));
    bool created = true;
    errno = 0;
    FILE* fp = qv_fopen(path, c.mode, created);
    EXPECT_EQ(fp != nullptr ? 0 : errno, c.error);
    EXPECT_EQ(created, c.created);
    if (fp != nullptr) fclose(fp);
    // Only a regular file opened to be written is cut.
    if (c.at == At::kFile) {
      EXPECT_EQ(readFile(path), c.error == 0 && c.mode[0] == 'w' ? "" : "content");
    }
  }
}

TEST_F(FileIoTest, AFolderIsOpenedWhereAFolderIsMeant) {
  for (At at : {At::kFolder, At::kFile, At::kFifo, At::kSocket, At::kDevZero, At::kNothing}) {
    SCOPED_TRACE(label(at));
    const std::string path = make(at, std::string("f") + std::to_string(static_cast<int>(at)));
    errno = 0;
    DIR* dir = qv_opendir(path);
    const int expected = at == At::kFolder ? 0 : at == At::kFile ? ENOTDIR : at == At::kNothing ? ENOENT : EINVAL;
    EXPECT_EQ(dir != nullptr ? 0 : errno, expected);
    if (dir != nullptr) closedir(dir);
  }
}

TEST_F(FileIoTest, DescriptorsAreCloseOnExecAndBlockingAgain) {
  const std::string path = make(At::kFile, "a");
  const int fd = qv_open(path, O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);
  FILE* fp = qv_fopen(path, "ab+");
  ASSERT_NE(fp, nullptr);
  EXPECT_NE(fcntl(fileno(fp), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fcntl(fileno(fp), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(fileno(fp), F_GETFL) & O_APPEND, 0);
  fclose(fp);
  std::string pattern = dir_.file("tmpXXXXXX.png");
  const int tmp = qv_mkstemps(pattern, 4);
  ASSERT_GE(tmp, 0);
  EXPECT_NE(fcntl(tmp, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(pattern.size(), dir_.file("tmpXXXXXX.png").size());
  EXPECT_TRUE(qv_is_regular_file(pattern));
  close(tmp);
}

TEST_F(FileIoTest, ARefusedKindIsLoggedWithThePath) {
  const std::string fifo = make(At::kFifo, "pipe");
  testsupport::FileLogCapture log;
  EXPECT_EQ(qv_fopen(fifo, "rb"), nullptr);
  EXPECT_EQ(log.count("open refused, a FIFO where a file is meant:" + fifo), 1);
  // Other failures are the caller's to log.
  EXPECT_EQ(qv_fopen(dir_.file("missing"), "rb"), nullptr);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(FileIoTest, ANewFileGoesAgainUnlessKept) {
  const std::string fresh = dir_.file("new");
  {
    QvNewFile file(fresh);
    ASSERT_TRUE(file.open("wb+"));
    EXPECT_TRUE(file.created());
    fputs("half", file.fp());
  }
  EXPECT_FALSE(pathExists(fresh));
  {
    QvNewFile file(fresh);
    ASSERT_TRUE(file.open("wb+"));
    fputs("whole", file.fp());
    ASSERT_TRUE(qvfff(file.fp(), true, true, true));
    file.keep();
  }
  EXPECT_EQ(readFile(fresh), "whole");
  // A file that was there is never removed, kept or not.
  {
    QvNewFile file(fresh);
    ASSERT_TRUE(file.open("ab+"));
    EXPECT_FALSE(file.created());
  }
  EXPECT_EQ(readFile(fresh), "whole");
}

TEST_F(FileIoTest, AWholeFileWriteThatFailsLeavesNothingItMade) {
  const std::string fresh = dir_.file("out.bin");
  const std::string bytes(4096, 'x');
  ASSERT_TRUE(qv_write_file(fresh, bytes.data(), bytes.size(), true));
  EXPECT_EQ(readFile(fresh), bytes);
  ASSERT_EQ(unlink(fresh.c_str()), 0);
  // The disk fills after 100 bytes.
  qv_set_io_seam([](QvIoOp op, size_t n) { return op == QvIoOp::Write ? std::min<size_t>(n, 100) : n; });
  EXPECT_FALSE(qv_write_file(fresh, bytes.data(), bytes.size(), true));
  EXPECT_FALSE(pathExists(fresh));
  qv_set_io_seam(nullptr);
  for (At at : {At::kFolder, At::kFifo, At::kDevZero}) {
    SCOPED_TRACE(label(at));
    const std::string path = make(at, std::string("w") + std::to_string(static_cast<int>(at)));
    EXPECT_FALSE(qv_write_file(path, bytes.data(), bytes.size(), false));
  }
}

TEST_F(FileIoTest, AWholeFileReadIsBoundedAndRefusesSpecialFiles) {
  const std::string path = make(At::kFile, "in");
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(qv_read_file(path, bytes, 7));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "content");
  EXPECT_FALSE(qv_read_file(path, bytes, 6));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(bytes.empty());
  for (At at : {At::kFolder, At::kFifo, At::kSocket, At::kDevZero}) {
    SCOPED_TRACE(label(at));
    snprintf(g_step, sizeof g_step, "qv_read_file of %s", label(at));
    EXPECT_FALSE(qv_read_file(make(at, std::string("r") + std::to_string(static_cast<int>(at))), bytes, 1 << 20));
  }
}

TEST_F(FileIoTest, RemovalAndReplacementLeaveWhatIsNotARegularFile) {
  struct RemoveCase {
    At at;
    bool removed;
  };
  for (const RemoveCase& c : std::vector<RemoveCase>{{At::kFile, true},
                                                     {At::kNothing, true},
                                                     {At::kLinkToFile, true},
                                                     {At::kDanglingLink, true},
                                                     {At::kFolder, false},
                                                     {At::kFifo, false},
                                                     {At::kSocket, false},
                                                     {At::kDevZero, false}}) {
    SCOPED_TRACE(label(c.at));
    const std::string name = std::string("d") + std::to_string(static_cast<int>(c.at));
    const std::string path = make(c.at, name);
    EXPECT_EQ(qv_remove_file(path), c.removed);
    EXPECT_EQ(pathExists(path), !c.removed && c.at != At::kNothing);
    // A link goes, never what it leads to.
    if (c.at == At::kLinkToFile) {
      EXPECT_EQ(readFile(dir_.file(name + ".target")), "content");
    }

    const std::string from = make(At::kFile, name + ".from");
    const std::string to = make(c.at, name + ".to");
    const bool replaces = c.removed;
    EXPECT_EQ(qv_rename_over(from, to), replaces);
    EXPECT_EQ(pathExists(from), !replaces);
  }
}

TEST_F(FileIoTest, PicturesAreReadAndWrittenThroughTheUnit) {
  const cv::Mat picture(20, 30, CV_8UC1, cv::Scalar(77));
  const std::string png = dir_.file("p.png");
  ASSERT_TRUE(qv_imwrite(png, picture));
  const cv::Mat back = qv_imread(png, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(back.size(), picture.size());
  EXPECT_EQ(cv::countNonZero(back != picture), 0);
  // The same bytes cv::imwrite makes.
  std::vector<unsigned char> expected;
  ASSERT_TRUE(cv::imencode(".png", picture, expected));
  EXPECT_EQ(readFile(png), std::string(expected.begin(), expected.end()));
  // A bound the file passes is refused; special files are refused at once.
  EXPECT_TRUE(qv_imread(png, cv::IMREAD_UNCHANGED, 10).empty());
  for (At at : {At::kFifo, At::kSocket, At::kDevZero, At::kFolder}) {
    SCOPED_TRACE(label(at));
    snprintf(g_step, sizeof g_step, "picture at %s", label(at));
    const std::string path = make(at, std::string("pic") + std::to_string(static_cast<int>(at)) + ".png");
    EXPECT_TRUE(qv_imread(path, cv::IMREAD_UNCHANGED).empty());
    EXPECT_FALSE(qv_imwrite(path, picture));
  }
  // A picture that cannot be written leaves no file.
  qv_set_io_seam([](QvIoOp op, size_t n) { return op == QvIoOp::Write ? 0 : n; });
  EXPECT_FALSE(qv_imwrite(dir_.file("cut.png"), picture));
  EXPECT_FALSE(pathExists(dir_.file("cut.png")));
}

// Every open that makes or replaces a file refuses a link at the last name,
// whether it leads to a file or to nothing: what the link leads to stays as
// it was (or is not made), the link stays, and the refusal is logged with
// the path.
TEST_F(FileIoTest, AWriteNeverFollowsALinkAtTheLastName) {
  const std::string source = make(At::kFile, "source");
  const cv::Mat picture(4, 6, CV_8UC1, cv::Scalar(9));
  auto fopenWrites = [](const char* mode) {
    return [mode](const std::string& path) {
      FILE* fp = qv_fopen(path, mode);
      if (fp == nullptr) return false;
      fputs("written", fp);
      fclose(fp);
      return true;
    };
  };
  auto openWrites = [](int flags) {
    return [flags](const std::string& path) {
      const int fd = qv_open(path, flags);
      if (fd < 0) return false;
      EXPECT_EQ(write(fd, "written", 7), 7);
      close(fd);
      return true;
    };
  };
  struct Writer {
    const char* name;
    std::function<bool(const std::string&)> write;
  };
  const std::vector<Writer> writers = {
      {"qv_fopen \"wb\"", fopenWrites("wb")},
      {"qv_fopen \"wb+\"", fopenWrites("wb+")},
      {"qv_fopen \"ab\"", fopenWrites("ab")},
      {"qv_fopen \"ab+\"", fopenWrites("ab+")},
      {"qv_open to replace", openWrites(O_WRONLY | O_CREAT | O_TRUNC)},
      {"qv_open to make", openWrites(O_RDWR | O_CREAT)},
      {"qv_open to append", openWrites(O_WRONLY | O_CREAT | O_APPEND)},
      {"qv_write_file", [](const std::string& path) { return qv_write_file(path, "written", 7, true); }},
      {"qv_imwrite", [&](const std::string& path) { return qv_imwrite(path, picture); }},
      {"QvNewFile",
       [](const std::string& path) {
         QvNewFile file(path);
         if (!file.open("wb+")) return false;
         fputs("written", file.fp());
         file.keep();
         return qvfff(file.fp(), true, false, true);
       }},
      {"QvOutputFile",
       [](const std::string& path) {
         QvOutputFile file(path);
         file.keep();
         return file.ok();
       }},
      {"copyFile", [&](const std::string& path) { return copyFile(source, path, false); }},
      {"copy_file_by_sendfile", [&](const std::string& path) { return copy_file_by_sendfile(source, path, false); }},
  };
  int n = 0;
  for (const Writer& w : writers) {
    for (bool dangling : {false, true}) {
      // Named as a picture, for qv_imwrite.
      const std::string tag = std::to_string(n++);
      const testsupport::PlantedLink link(dir_.file("link" + tag + ".png"), dir_.file("target" + tag), dangling);
      SCOPED_TRACE(std::string(w.name) + " at " + link.kind());
      snprintf(g_step, sizeof g_step, "%s at %s", w.name, link.kind());
      testsupport::FileLogCapture log;
      EXPECT_FALSE(w.write(link.path()));
      EXPECT_TRUE(log.contains("open refused, a link where a file is meant:" + link.path()));
      EXPECT_TRUE(link.untouched());
    }
  }
}

// An output file is written through the stream opened when it was checked,
// whatever takes its name later; a file made by a write that is not kept
// goes, but never what took its name since.
TEST_F(FileIoTest, AnOutputIsWrittenAndRemovedAsTheFileThatWasChecked) {
  const std::string out = dir_.file("out.eps");
  const std::string checked = dir_.file("checked.eps");
  {
    QvOutputFile file(out);
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(rename(out.c_str(), checked.c_str()), 0);
    const testsupport::PlantedLink link(out, dir_.file("outside"), false);
    fputs("written", file.stream());
    file.keep();
    EXPECT_TRUE(file.close());
    EXPECT_TRUE(link.untouched());
  }
  EXPECT_EQ(readFile(checked), "written");
  for (bool output : {false, true}) {
    SCOPED_TRACE(output ? "QvOutputFile" : "QvNewFile");
    const std::string made = dir_.file(output ? "made.eps" : "made.bin");
    {
      std::unique_ptr<QvOutputFile> outputFile;
      std::unique_ptr<QvNewFile> newFile;
      if (output) {
        outputFile = std::make_unique<QvOutputFile>(made);
        ASSERT_TRUE(outputFile->ok());
      } else {
        newFile = std::make_unique<QvNewFile>(made);
        ASSERT_TRUE(newFile->open("wb+"));
      }
      // Another file takes the name before the unkept file would go.
      ASSERT_EQ(unlink(made.c_str()), 0);
      writeBytes(made, "another");
    }
    EXPECT_EQ(readFile(made), "another");
  }
}

// Removal and replacement act on the entry they checked: a folder on the way
// to it that is swapped for a link after the check (from the test seam,
// which stands between the check and the act) does not lead them into
// another folder. So do the durable rename and removal built on them (the
// rename removes the target first: it is swapped under its rename into the
// emptied folder).
TEST_F(FileIoTest, RemovalAndReplacementActInTheFolderTheyChecked) {
  struct Case {
    const char* name;
    QvIoOp op;
    std::function<bool(const std::string& from, const std::string& to)> act;
  };
  const std::vector<Case> cases = {
      {"qv_remove_file", QvIoOp::Remove, [](const std::string&, const std::string& to) { return qv_remove_file(to); }},
      {"qvremove", QvIoOp::Remove, [](const std::string&, const std::string& to) { return qvremove(to.c_str()); }},
      {"qv_rename_over", QvIoOp::Rename,
       [](const std::string& from, const std::string& to) { return qv_rename_over(from, to); }},
      {"qvrename", QvIoOp::Rename,
       [](const std::string& from, const std::string& to) { return qvrename(from.c_str(), to.c_str()); }},
  };
  for (const Case& c : cases) {
    const std::string tag = c.name;
    SCOPED_TRACE(tag);
    const std::string from = make(At::kFile, tag + ".from");
    SwappedFolder f;
    swapFolderAt(c.op, tag, f);
    EXPECT_TRUE(c.act(from, f.box + "/f"));
    qv_set_io_seam(nullptr);
    EXPECT_TRUE(f.swapped);
    EXPECT_EQ(readFile(f.elsewhere + "/f"), "elsewhere");
    if (c.op == QvIoOp::Remove) {
      EXPECT_FALSE(pathExists(f.checked + "/f"));
    } else {
      EXPECT_EQ(readFile(f.checked + "/f"), "content");
      EXPECT_FALSE(pathExists(from));
    }
  }
}

}  // namespace

namespace {

// The four ways of putting a file at a path: the durable rename, the plain
// replacing one, and (where the target must be free) the one that never
// replaces.
struct RenameWay {
  const char* name;
  std::function<bool(const std::string& from, const std::string& to)> rename;
};

const std::vector<RenameWay>& replacingRenames() {
  static const std::vector<RenameWay> ways = {
      {"qvrename", [](const std::string& from, const std::string& to) { return qvrename(from.c_str(), to.c_str()); }},
      {"qv_rename_over", [](const std::string& from, const std::string& to) { return qv_rename_over(from, to); }},
  };
  return ways;
}

}  // namespace

// Two names of one file (the same path spelt again, or another hard link
// of it, or a link that leads to it) are left as they are, as rename(2)
// leaves two links of one file: nothing is removed first and the call
// answers true.
TEST_F(FileIoTest, ARenameOntoItsOwnFileKeepsIt) {
  struct Case {
    const char* name;
    // The second name of the file `a` of the folder `folder`.
    std::function<std::string(const std::string& folder, const std::string& a)> other;
  };
  const std::vector<Case> cases = {
      {"the same path", [](const std::string&, const std::string& a) { return a; }},
      {"DIR/./a", [](const std::string& folder, const std::string&) { return folder + "/./a"; }},
      {"DIR/sub/../a",
       [](const std::string& folder, const std::string&) {
         EXPECT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
         return folder + "/sub/../a";
       }},
      {"a hard link",
       [](const std::string& folder, const std::string& a) {
         EXPECT_EQ(link(a.c_str(), (folder + "/b").c_str()), 0);
         return folder + "/b";
       }},
      {"a link leading to it",
       [](const std::string& folder, const std::string& a) {
         EXPECT_EQ(symlink(a.c_str(), (folder + "/l").c_str()), 0);
         return folder + "/l";
       }},
  };
  int n = 0;
  for (const RenameWay& way : replacingRenames()) {
    for (const Case& c : cases) {
      for (bool sourceFirst : {true, false}) {
        SCOPED_TRACE(std::string(way.name) + ", " + c.name + (sourceFirst ? ", from a" : ", onto a"));
        const std::string folder = dir_.file("one" + std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string a = folder + "/a";
        writeBytes(a, "content");
        const std::string other = c.other(folder, a);
        errno = 0;
        EXPECT_TRUE(sourceFirst ? way.rename(a, other) : way.rename(other, a)) << strerror(errno);
        EXPECT_EQ(readFile(a), "content");
        EXPECT_EQ(readFile(other), "content");
      }
    }
  }
}

// The durable removal answers for what is at the path: a path that asks for
// a folder where a file is (`a.note/`) is refused (ENOTDIR) and logged, and
// a link that leads nowhere goes, as qv_remove_file removes it.
TEST_F(FileIoTest, DurableRemovalAnswersForWhatIsThere) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& base)> make;
    bool removed;
    int err;
    // What stays at `base` after the call (empty: nothing).
    const char* left;
  };
  const std::vector<Case> cases = {
      {"a.note/ on a regular file",
       [](const std::string& base) {
         writeBytes(base, "content");
         return base + "/";
       },
       false, ENOTDIR, "content"},
      {"a.note/x under a regular file",
       [](const std::string& base) {
         writeBytes(base, "content");
         return base + "/x";
       },
       false, ENOTDIR, "content"},
      {"a.note/ on nothing", [](const std::string& base) { return base + "/"; }, true, 0, ""},
      {"a dangling link",
       [](const std::string& base) {
         EXPECT_EQ(symlink((base + ".none").c_str(), base.c_str()), 0);
         return base;
       },
       true, 0, ""},
      {"a regular file",
       [](const std::string& base) {
         writeBytes(base, "content");
         return base;
       },
       true, 0, ""},
  };
  int n = 0;
  for (const bool durable : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(durable ? "qvremove, " : "qv_remove_file, ") + c.name);
      const std::string base = dir_.file("r" + std::to_string(n++) + ".note");
      const std::string path = c.make(base);
      testsupport::FileLogCapture log;
      errno = 0;
      EXPECT_EQ(durable ? qvremove(path.c_str()) : qv_remove_file(path), c.removed);
      if (!c.removed) {
        EXPECT_EQ(errno, c.err);
        EXPECT_TRUE(log.contains("remove refused, "));
        EXPECT_TRUE(log.contains(path));
      }
      if (std::string(c.left).empty()) {
        EXPECT_FALSE(pathExists(base));
      } else {
        EXPECT_EQ(readFile(base), c.left);
      }
    }
  }
}

// The replacing renames move only a regular file (or a link that leads to
// one, which moves as rename(2) moves it); anything else at the source is
// refused with the target kept as it was.
TEST_F(FileIoTest, AReplacingRenameMovesOnlyARegularFile) {
  struct Case {
    At at;
    bool moved;
    int err;
  };
  const std::vector<Case> cases = {{At::kFile, true, 0},           {At::kLinkToFile, true, 0},
                                   {At::kNothing, false, ENOENT},   {At::kDanglingLink, false, ENOENT},
                                   {At::kFolder, false, EISDIR},    {At::kFifo, false, EINVAL},
                                   {At::kSocket, false, EINVAL},    {At::kDevZero, false, EINVAL}};
  int n = 0;
  for (const RenameWay& way : replacingRenames()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.name) + ", " + label(c.at));
      const std::string from = make(c.at, "s" + std::to_string(n));
      const std::string to = dir_.file("t" + std::to_string(n++));
      writeBytes(to, "old");
      struct stat before {};
      const bool wasThere = lstat(from.c_str(), &before) == 0;
      errno = 0;
      EXPECT_EQ(way.rename(from, to), c.moved);
      if (c.moved) {
        EXPECT_FALSE(pathExists(from));
        EXPECT_EQ(readFile(to), "content");
        continue;
      }
      EXPECT_EQ(errno, c.err);
      EXPECT_EQ(readFile(to), "old");
      struct stat after {};
      EXPECT_EQ(lstat(from.c_str(), &after) == 0, wasThere);
      if (wasThere) {
        EXPECT_EQ(after.st_ino, before.st_ino);
      }
    }
  }
}

// The renames take the source, too, in the folder they checked: a folder on
// the way to it swapped for a link to another folder after the check (from
// the test seam, between the check and the rename) does not make them move
// the other folder's file.
TEST_F(FileIoTest, RenamesTakeTheSourceInTheFolderTheyChecked) {
  std::vector<RenameWay> ways = replacingRenames();
  ways.push_back({"qvrename_noreplace", [](const std::string& from, const std::string& to) {
                    return qvrename_noreplace(from.c_str(), to.c_str());
                  }});
  for (const RenameWay& way : ways) {
    const std::string tag = way.name;
    SCOPED_TRACE(tag);
    const std::string to = dir_.file(tag + ".to");
    SwappedFolder f;
    swapFolderAt(QvIoOp::Rename, tag, f);
    EXPECT_TRUE(way.rename(f.box + "/f", to));
    qv_set_io_seam(nullptr);
    EXPECT_TRUE(f.swapped);
    EXPECT_EQ(readFile(to), "checked");
    EXPECT_EQ(readFile(f.elsewhere + "/f"), "elsewhere");
    EXPECT_FALSE(pathExists(f.checked + "/f"));
  }
}
