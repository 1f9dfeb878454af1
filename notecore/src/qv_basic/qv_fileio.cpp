// The file unit: the opener and its rules, whole-file reads and writes,
// owned streams, the durable file I/O with its test seam, and the reader of
// paths named by stored data.
#include "qv_basic/qv_fileio.h"

#include <android/log.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "qv_basic/qv_base_definitions.h"
#include "tools/ulog.h"

namespace {

QvSystemSyncFn g_systemSync = ::sync;
QvIoSeamFn g_ioSeam;
int g_ioSeamErrno = EIO;

// How many of `bytes` bytes the seam lets reach the file.
size_t ioAllowed(QvIoOp op, size_t bytes) {
  if (!g_ioSeam) return bytes;
  const size_t allowed = g_ioSeam(op, bytes);
  return allowed < bytes ? allowed : bytes;
}

// Whether a sync, rename, remove or truncation may happen; errno is EIO when
// the seam refuses it.
bool ioHappens(QvIoOp op) {
  if (ioAllowed(op, 1) == 1) return true;
  errno = EIO;
  return false;
}

void systemSync() { g_systemSync(); }

void pauseMs(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

double nowMs() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

bool fileSyncMachine() { return MACHINETYPE == 4 || MACHINETYPE == 5; }

// What an open asks the path to be.
enum class Want { File, Folder };

bool fits(mode_t m, Want want) { return want == Want::File ? S_ISREG(m) : S_ISDIR(m); }

const char* kindText(mode_t m) {
  if (S_ISDIR(m)) return "a folder";
  if (S_ISREG(m)) return "a regular file";
  if (S_ISFIFO(m)) return "a FIFO";
  if (S_ISSOCK(m)) return "a socket";
  if (S_ISCHR(m) || S_ISBLK(m)) return "a device";
  if (S_ISLNK(m)) return "a link";
  return "a special file";
}

// The errno of a refusal: a folder where a file is meant, a file where a
// folder is meant, anything else.
int refusalErrno(mode_t m, Want want) {
  if (want == Want::File && S_ISDIR(m)) return EISDIR;
  if (want == Want::Folder && S_ISREG(m)) return ENOTDIR;
  return EINVAL;
}

void logRefused(const std::string& path, const char* what, Want want) {
  LOG(ERROR) << "open refused, " << what << " where " << (want == Want::File ? "a file" : "a folder")
             << " is meant:" << path;
}

// Closes `fd` keeping the errno `err`; -1.
int closeWith(int fd, int err) {
  ::close(fd);
  errno = err;
  return -1;
}

// The opener every other open of the unit goes through. O_TRUNC is applied
// only once the descriptor is known to name a regular file. An open that may
// make or cut a file never follows a link at the last name: the write would
// change or make a file elsewhere.
int openChecked(int dirfd, const std::string& path, int flags, mode_t perm, bool* created) {
  if (created != nullptr) *created = false;
  const Want want = (flags & O_DIRECTORY) != 0 ? Want::Folder : Want::File;
  const bool cut = (flags & O_TRUNC) != 0;
  // What is there already is looked at first, so that a device is never
  // opened: an open can act on one. A link a write does not follow is looked
  // through, so a link to a device is refused as the device.
  struct stat st {};
  const int statFlags = (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0;
  if ((flags & (O_CREAT | O_TRUNC)) != 0) flags |= O_NOFOLLOW;
  flags &= ~O_TRUNC;
  if (fstatat(dirfd, path.c_str(), &st, statFlags) == 0 && !S_ISLNK(st.st_mode) && !fits(st.st_mode, want)) {
    logRefused(path, kindText(st.st_mode), want);
    errno = refusalErrno(st.st_mode, want);
    return -1;
  }
  const int base = flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  bool made = false;
  int fd = -1;
  if ((flags & O_CREAT) != 0 && (flags & O_EXCL) == 0) {
    // Made new or opened as it is: which one is told to the caller.
    fd = openat(dirfd, path.c_str(), base | O_EXCL, perm);
    made = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = openat(dirfd, path.c_str(), base & ~O_CREAT);
  } else {
    fd = openat(dirfd, path.c_str(), base, perm);
    made = fd >= 0 && (flags & O_CREAT) != 0;
  }
  if (fd < 0) {
    // A socket, or a FIFO without a reader opened for writing.
    if (errno == ENXIO) {
      logRefused(path, "a socket or FIFO", want);
      errno = EINVAL;
    } else if (errno == ELOOP && (flags & O_NOFOLLOW) != 0 &&
               fstatat(dirfd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      logRefused(path, "a link", want);
      errno = ELOOP;
    }
    return -1;
  }
  if (fstat(fd, &st) != 0) return closeWith(fd, errno);
  if (!fits(st.st_mode, want)) {
    logRefused(path, kindText(st.st_mode), want);
    return closeWith(fd, refusalErrno(st.st_mode, want));
  }
  const int now = fcntl(fd, F_GETFL);
  if (now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) return closeWith(fd, errno);
  if (cut && st.st_size > 0 && ftruncate(fd, 0) != 0) return closeWith(fd, errno);
  if (created != nullptr) *created = made;
  return fd;
}

// The open flags and the fdopen mode of an fopen mode; false for a mode the
// unit does not take.
bool parseMode(const char* mode, int& flags, const char*& streamMode) {
  if (mode == nullptr) return false;
  const bool plus = strchr(mode, '+') != nullptr;
  const bool exclusive = strchr(mode, 'x') != nullptr;
  switch (mode[0]) {
    case 'r':
      flags = plus ? O_RDWR : O_RDONLY;
      streamMode = plus ? "rb+" : "rb";
      break;
    case 'w':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      streamMode = plus ? "wb+" : "wb";
      break;
    case 'a':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      streamMode = plus ? "ab+" : "ab";
      break;
    default: return false;
  }
  if (exclusive) {
    if ((flags & O_CREAT) == 0) return false;
    flags |= O_EXCL;
  }
  return true;
}

// The folder part of `path`: the text before its last '/', "/" for a name
// right under the root, "." for a bare name.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The folder that holds `path`, opened to act on the entry `name` in it (a
// link on the way to the folder is followed, one at `name` is not). -1 with
// errno set when the folder cannot be opened; `name` is empty when the path
// names no entry of its own (it ends with '/', or is "." or "..").
int openFolderOf(const std::string& path, std::string& name) {
  const size_t slash = path.rfind('/');
  const std::string folder = folderOf(path);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") name.clear();
  // O_PATH: the folder is only named, so no right to read it is needed and
  // nothing can wait.
  return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Closes a descriptor when the scope ends.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// What a removal or replacement finds at a path that names no entry of its
// own: ENOENT when nothing is there, otherwise a refusal logged with `act`
// (a path ending with '/' names a folder wherever it resolves).
void refuseFolderPath(const std::string& path, const char* act) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;
  LOG(ERROR) << act << " refused, " << kindText(st.st_mode) << " where a file is meant:" << path;
  errno = refusalErrno(st.st_mode, Want::File);
}

// Removes the file made at `path` when its name still leads to that file,
// and never what took the name since.
void unlinkIfSame(const std::string& path, const struct stat& made) {
  struct stat now {};
  if (lstat(path.c_str(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino) {
    unlink(path.c_str());
  }
}

bool truncateFile(const std::string& path, int64_t length) {
  const int fd = qv_open(path, O_WRONLY);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(length)) != 0) {
    closeWith(fd, errno);
    return false;
  }
  return ::close(fd) == 0;
}

}  // namespace

// ---- Opening ------------------------------------------------------------------

FILE* qv_fopen(const std::string& path, const char* mode, bool& created) {
  created = false;
  int flags = 0;
  const char* streamMode = nullptr;
  if (!parseMode(mode, flags, streamMode)) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = openChecked(AT_FDCWD, path, flags, 0666, &created);
  if (fd < 0) return nullptr;
  FILE* fp = fdopen(fd, streamMode);
  if (fp == nullptr) {
    const int err = errno;
    ::close(fd);
    if (created) unlink(path.c_str());
    created = false;
    errno = err;
  }
  return fp;
}

FILE* qv_fopen(const std::string& path, const char* mode) {
  bool created = false;
  return qv_fopen(path, mode, created);
}

int qv_open(const std::string& path, int flags, mode_t perm, bool* created) {
  return openChecked(AT_FDCWD, path, flags, perm, created);
}

int qv_openat(int dirfd, const std::string& name, int flags, mode_t perm, bool* created) {
  return openChecked(dirfd, name, flags, perm, created);
}

DIR* qv_opendir(const std::string& path) {
  const int fd = qv_open(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) closeWith(fd, errno);
  return dir;
}

bool qv_is_regular_file(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- Whole files ----------------------------------------------------------------

bool qv_read_file(const std::string& path, std::vector<unsigned char>& bytes, size_t limit) {
  bytes.clear();
  const int fd = qv_open(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    closeWith(fd, errno);
    return false;
  }
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) {
    closeWith(fd, EFBIG);
    return false;
  }
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  errno = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // A file that ends early (it shrank while it was read) is a read error.
  const int err = got == bytes.size() ? 0 : (errno != 0 ? errno : EIO);
  const bool closed = ::close(fd) == 0;
  if (err != 0 || !closed) {
    bytes.clear();
    if (err != 0) errno = err;
    return false;
  }
  return true;
}

bool qv_write_file(const std::string& path, const void* data, size_t size, bool sync) {
  QvNewFile file(path);
  if (!file.open("wb")) return false;
  if (size > 0 && !qvfwrite(data, size, 1, file.fp(), QV_WRITE_ANYWHERE)) return false;
  if (!qvfff(file.fp(), true, sync, true)) return false;
  file.keep();
  return true;
}

namespace {

// Removes the entry `name` of the folder `dirfd` (`path` names it in logs)
// when it is a regular file or a link that does not lead to anything else;
// nothing there counts as removed. `removed` tells whether an entry went.
bool removeEntry(int dirfd, const char* name, const std::string& path, bool& removed) {
  removed = false;
  struct stat st {};
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  struct stat target = st;
  // A link goes only when what it leads to could go itself (or is gone).
  if (S_ISLNK(st.st_mode) && fstatat(dirfd, name, &target, 0) != 0) target.st_mode = S_IFREG;
  if (!S_ISREG(target.st_mode)) {
    LOG(ERROR) << "remove refused, " << kindText(target.st_mode) << " where a file is meant:" << path;
    errno = refusalErrno(target.st_mode, Want::File);
    return false;
  }
  if (!ioHappens(QvIoOp::Remove)) return false;
  if (unlinkat(dirfd, name, 0) != 0) return errno == ENOENT;
  removed = true;
  return true;
}

// The folder of `path` opened for acting on its entry `name`; false with
// errno set when it cannot be. A file on the way where the path asks for a
// folder (`a.note/`, `a.note/x`) is refused (ENOTDIR) and logged with `act`.
bool openEntryFolder(const std::string& path, FdCloser& folder, std::string& name, const char* act) {
  folder.fd = openFolderOf(path, name);
  if (folder.fd >= 0) return true;
  if (errno == ENOTDIR) {
    LOG(ERROR) << act << " refused, a file on the way where a folder is meant:" << path;
    errno = ENOTDIR;
  }
  return false;
}

// qv_remove_file acting in the folder it opens into `folder`, which stays
// open for the caller (a sync of the very folder the entry went from).
bool removeInFolder(const std::string& path, FdCloser& folder, bool& removed) {
  // The entry is checked and removed in the one folder opened for it, so a
  // folder on the way swapped for a link after the check changes nothing.
  removed = false;
  std::string name;
  if (!openEntryFolder(path, folder, name, "remove")) return errno == ENOENT;
  if (name.empty()) {
    errno = ENOENT;
    refuseFolderPath(path, "remove");
    return errno == ENOENT;
  }
  return removeEntry(folder.fd, name.c_str(), path, removed);
}

// The source of a rename, taken in its folder opened once: a regular file,
// or (when `linkMoves`) a link that leads to one, which moves as rename(2)
// moves it. `st` is the file (the link followed). False with errno set:
// `missing` tells that nothing usable is there (ENOENT, a link leading
// nowhere, a folder that cannot be opened); anything else is a refusal,
// logged here.
bool takeSource(const std::string& from, bool linkMoves, FdCloser& folder, std::string& name, struct stat& st,
                bool& missing) {
  missing = false;
  if (!openEntryFolder(from, folder, name, "rename")) {
    missing = errno != ENOTDIR;
    return false;
  }
  if (name.empty()) {
    // A path that names no entry of its own ("dir/", ".").
    errno = ENOENT;
    refuseFolderPath(from, "rename");
    missing = errno == ENOENT;
    return false;
  }
  if (fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      (linkMoves && S_ISLNK(st.st_mode) && fstatat(folder.fd, name.c_str(), &st, 0) != 0)) {
    missing = true;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    LOG(ERROR) << "rename refused, " << kindText(st.st_mode) << " where a file is meant:" << from;
    errno = S_ISLNK(st.st_mode) ? ELOOP : refusalErrno(st.st_mode, Want::File);
    return false;
  }
  return true;
}

// Both ends of a replacing rename, each in its folder opened once.
struct RenameEnds {
  FdCloser fromFolder{-1};
  std::string fromName;
  FdCloser toFolder{-1};
  std::string toName;
  // The two names lead to one file: there is nothing to move.
  bool oneFile = false;
};

// Takes the source (see takeSource) and the target's folder; false with
// errno set, `missing` as takeSource tells it.
bool openRenameEnds(const std::string& from, const std::string& to, RenameEnds& ends, bool& missing) {
  struct stat source {};
  if (!takeSource(from, true, ends.fromFolder, ends.fromName, source, missing)) return false;
  if (!openEntryFolder(to, ends.toFolder, ends.toName, "rename")) return false;
  if (ends.toName.empty()) {
    errno = ENOTDIR;
    refuseFolderPath(to, "rename");
    return false;
  }
  struct stat target {};
  ends.oneFile = fstatat(ends.toFolder.fd, ends.toName.c_str(), &target, 0) == 0 &&
                 target.st_dev == source.st_dev && target.st_ino == source.st_ino;
  return true;
}

bool renameEnds(const RenameEnds& ends) {
  return ioHappens(QvIoOp::Rename) &&
         renameat(ends.fromFolder.fd, ends.fromName.c_str(), ends.toFolder.fd, ends.toName.c_str()) == 0;
}

}  // namespace

bool qv_remove_file(const std::string& path) {
  FdCloser folder{-1};
  bool removed = false;
  return removeInFolder(path, folder, removed);
}

int qv_mkstemps(std::string& pattern, int suffixLength) {
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemps(name.data(), suffixLength, O_CLOEXEC);
  if (fd >= 0) pattern = name.data();
  return fd;
}

bool qv_rename_over(const std::string& from, const std::string& to) {
  // Source and target are checked and acted on in the folders opened for
  // them.
  RenameEnds ends;
  bool missing = false;
  if (!openRenameEnds(from, to, ends, missing)) return false;
  if (ends.oneFile) return true;
  struct stat st {};
  if (fstatat(ends.toFolder.fd, ends.toName.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode)) {
    LOG(ERROR) << "rename refused, " << kindText(st.st_mode) << " where a file is meant:" << to;
    errno = refusalErrno(st.st_mode, Want::File);
    return false;
  }
  return renameEnds(ends);
}

// ---- Pictures -------------------------------------------------------------------

cv::Mat qv_imread(const std::string& path, int flags, size_t limit) {
  std::vector<unsigned char> bytes;
  if (!qv_read_file(path, bytes, limit) || bytes.empty()) return cv::Mat();
  return cv::imdecode(bytes, flags);
}

bool qv_imwrite(const std::string& path, const cv::Mat& image, const std::vector<int>& params) {
  // cv::imwrite picks the codec by what follows the path's last '.'.
  const size_t dot = path.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);
  std::vector<unsigned char> bytes;
  if (!cv::imencode(extension, image, bytes, params)) return false;
  return qv_write_file(path, bytes.data(), bytes.size(), false);
}

// ---- Owned streams ------------------------------------------------------------

int qv_finish_stream(FILE*& fp, int code, const char* line) {
  if (fp == nullptr) return code;
  const int rc = fclose(fp);
  fp = nullptr;
  if (rc != 0) {
    LOG(ERROR) << line;
    return QV_ERR_CLOSE;
  }
  return code;
}

QvReadStream::~QvReadStream() {
  if (fp_ != nullptr) fclose(fp_);
}

bool QvReadStream::open(const std::string& path) {
  if (fp_ != nullptr) fclose(fp_);
  fp_ = qv_fopen(path, "rb");
  return fp_ != nullptr;
}

bool QvReadStream::openLogged(const std::string& path, const char* errmsg) {
  if (open(path)) return true;
  const int err = errno;
  LOG(ERROR) << "open file failed-----errno:" << err << errmsg << strerror(err);
  return false;
}

bool QvReadStream::close() { return qvfff(fp_, false, false, true); }

int QvReadStream::finish(int code, const char* line) { return qv_finish_stream(fp_, code, line); }

QvNewFile::~QvNewFile() {
  if (fp_ != nullptr) fclose(fp_);
  if (created_ && !kept_) unlinkIfSame(path_, made_);
}

bool QvNewFile::open(const char* mode) {
  if (fp_ != nullptr) return false;
  fp_ = qv_fopen(path_, mode, created_);
  if (fp_ != nullptr && fstat(fileno(fp_), &made_) != 0) made_ = {};
  return fp_ != nullptr;
}

QvOutputFile::QvOutputFile(const std::string& path) : path_(path) {
  const int fd = qv_open(path, O_RDWR | O_CREAT, 0666, &created_);
  if (fd < 0) return;
  if (fstat(fd, &made_) != 0) made_ = {};
  fp_ = fdopen(fd, "rb+");
  if (fp_ == nullptr) {
    const int err = errno;
    ::close(fd);
    if (created_) unlinkIfSame(path_, made_);
    created_ = false;
    errno = err;
  }
}

QvOutputFile::~QvOutputFile() {
  if (fp_ != nullptr) fclose(fp_);
  if (created_ && !kept_) unlinkIfSame(path_, made_);
}

bool QvOutputFile::close() {
  if (fp_ == nullptr) return true;
  const int rc = fclose(fp_);
  fp_ = nullptr;
  return rc == 0;
}

// ---- Durable file I/O -------------------------------------------------------

void qv_set_system_sync(QvSystemSyncFn fn) { g_systemSync = fn != nullptr ? fn : ::sync; }

void qv_set_io_seam(QvIoSeamFn seam) { g_ioSeam = std::move(seam); }
void qv_set_io_seam_write_errno(int err) { g_ioSeamErrno = err; }

size_t qv_io_allowed(QvIoOp op, size_t bytes) {
  const size_t allowed = ioAllowed(op, bytes);
  if (allowed < bytes) errno = op == QvIoOp::Write ? g_ioSeamErrno : EIO;
  return allowed;
}

bool qvtruncate(const std::string& path, int64_t length) {
  if (length < 0) {
    LOG(ERROR) << "truncate length error:" << length;
    return false;
  }
  if (!ioHappens(QvIoOp::Truncate) || !truncateFile(path, length)) {
    LOG(ERROR) << "truncate file failed, path:" << path << " errno:" << errno << ",errmsg:" << strerror(errno);
    return false;
  }
  if (!qvsync(path)) {
    LOG(ERROR) << "qvsync after truncate failed, path:" << path;
    return false;
  }
  return true;
}

bool qvfwrite(const void* data, size_t size, size_t count, FILE*& stream, int mode) {
  double start = nowMs();
  if (stream == nullptr) {
    LOG(ERROR) << "stream is nullptr";
    return false;
  }
  if (data == nullptr) {
    LOG(ERROR) << "ptr is nullptr";
    return false;
  }
  const off_t pos = ftello(stream);
  if (mode == QV_WRITE_AT_START) {
    if (pos != 0) {
      LOG(ERROR) << "file handle position is not equal to 0";
      return false;
    }
  } else if (mode == QV_WRITE_APPEND) {
    if (pos <= 0) {
      LOG(ERROR) << "file handle position is less than or equal to 0";
      return false;
    }
  } else if (mode != QV_WRITE_ANYWHERE) {
    return false;
  }
  // A failed ftell (-1) reads as a huge unsigned position and is refused.
  const uint64_t upos = static_cast<uint64_t>(static_cast<int64_t>(pos));
  const bool overflow = count != 0 && size > UINT64_MAX / count;
  const uint64_t total = overflow ? UINT64_MAX : static_cast<uint64_t>(size) * count;
  if (upos >= QV_MAX_FILE_SIZE || total >= QV_MAX_FILE_SIZE - upos) {
    LOG(ERROR) << "file will larger than 2G";
    return false;
  }
  const size_t allowed = ioAllowed(QvIoOp::Write, static_cast<size_t>(total));
  if (allowed < total) {
    // The bytes before the cut reach the file, as a cut in the middle of the
    // write leaves them.
    if (allowed > 0) (void)fwrite(data, 1, allowed, stream);
    (void)fflush(stream);
    errno = g_ioSeamErrno;
    LOG(ERROR) << "fwrite error----errno:" << errno << ",errmsg:" << strerror(errno);
    return false;
  }
  start = nowMs();
  if (fwrite(data, size, count, stream) < count) {
    LOG(ERROR) << "fwrite error----errno:" << errno << ",errmsg:" << strerror(errno);
    return false;
  }
  const double cost = nowMs() - start;
  if (cost > 100.0) {
    LOG(WARNING) << "write speed is slow, size:" << size << " cost time:" << cost;
    __android_log_print(ANDROID_LOG_INFO, QV_LOG_TAG, "write speed is slow, size:%zu cost time:%f", size, cost);
  }
  return true;
}

bool qvfff(FILE*& stream, bool flush, bool sync, bool close) {
  if (stream == nullptr) return true;
  bool failed = false;
  if (flush && fflush(stream) != 0) {
    LOG(ERROR) << "fflush failed, errno=" << errno << ", errmsg=" << strerror(errno);
    failed = true;
  }
  if (!failed && sync && !qvsync(fileno(stream))) {
    LOG(ERROR) << "qvsync failed, errno=" << errno << ", errmsg=" << strerror(errno);
    failed = true;
  }
  if (!failed) {
    if (!close) return true;
    const int rc = fclose(stream);
    stream = nullptr;
    if (rc != 0) {
      LOG(ERROR) << "fclose failed, errno=" << errno << ", errmsg=" << strerror(errno);
      return false;
    }
    return true;
  }
  if (fclose(stream) != 0) {
    LOG(ERROR) << "fclose on error failed, errno=" << errno << ", errmsg=" << strerror(errno);
  }
  stream = nullptr;
  return false;
}

namespace {

// File-and-folder sync of an open descriptor (machine types 4 and 5).
bool fsyncWithParent(int fd, std::string& mode, double& fileMs, double& dirMs) {
  const double t = nowMs();
  const int rc = fsync(fd);
  fileMs = nowMs() - t;
  if (rc == -1) {
    LOG(ERROR) << "fsync file failed, errno=" << errno << ", errmsg=" << strerror(errno);
    systemSync();
    mode = "sync";
    pauseMs(5);
    return false;
  }
  if (qvsync_parent_dir_by_fd(fd, &dirMs)) {
    mode = "fsync";
    pauseMs(5);
    return true;
  }
  LOG(ERROR) << "qvsync_parent_dir_by_fd failed";
  return false;
}

void logSyncCost(const std::string& mode, double fileMs, double dirMs, double totalMs) {
  if (mode == "fsync") {
    LOG(INFO) << "fsync cost time: file:" << fileMs << " dir:" << dirMs << " total:" << totalMs;
  } else {
    LOG(INFO) << mode << " cost time: " << totalMs;
  }
}

}  // namespace

namespace {

// Syncs fd and its folder, or the whole system where the machine does not
// sync files (or without a descriptor); logs the cost counted from start.
bool syncAndLog(int fd, double start) {
  std::string mode;
  double fileMs = 0.0;
  double dirMs = 0.0;
  bool ok;
  if (!fileSyncMachine() || fd < 0) {
    systemSync();
    mode = "sync";
    pauseMs(5);
    ok = true;
  } else {
    ok = fsyncWithParent(fd, mode, fileMs, dirMs);
  }
  logSyncCost(mode, fileMs, dirMs, nowMs() - start);
  return ok;
}

}  // namespace

bool qvsync(int fd) {
  if (!ioHappens(QvIoOp::Sync)) return false;
  return syncAndLog(fd, nowMs());
}

bool qvsync(const std::string& path) {
  if (!ioHappens(QvIoOp::Sync)) return false;
  const double start = nowMs();
  const int fd = qv_open(path, O_RDWR);
  const bool ok = syncAndLog(fd, start);
  if (fd >= 0 && ::close(fd) != 0) {
    LOG(ERROR) << "close file failed, errno=" << errno << ", errmsg=" << strerror(errno);
  }
  return ok;
}

bool qvsync_parent_dir_by_fd(int fd, double* elapsed) {
  if (fd < 0) return false;
  char name[64];
  snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  char link[4096];
  const ssize_t n = readlink(name, link, sizeof link - 1);
  if (n <= 0) {
    LOG(WARNING) << "readlink fd path failed, fd=" << fd << ", errno=" << errno << ", errmsg=" << strerror(errno);
    return false;
  }
  link[n] = '\0';
  return qvsync_parent_dir(std::string(link), elapsed);
}

bool qvsync_parent_dir(const std::string& path, double* elapsed) {
  const double start = nowMs();
  bool ok = true;
  if (!path.empty()) {
    const size_t slash = path.rfind('/');
    std::string dir;
    if (slash == std::string::npos) {
      dir = ".";
    } else if (slash == 0) {
      dir = "/";
    } else {
      dir = path.substr(0, slash);
    }
    const int fd = qv_open(dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
      LOG(ERROR) << "open parent dir failed, path=" << dir << ", errno=" << errno << ", errmsg=" << strerror(errno);
      ok = false;
    } else {
      if (fsync(fd) == -1) {
        LOG(ERROR) << "fsync parent dir failed, path=" << dir << ", errno=" << errno
                   << ", errmsg=" << strerror(errno);
        ok = false;
      }
      if (::close(fd) != 0) {
        LOG(ERROR) << "close parent dir failed, path=" << dir << ", errno=" << errno
                   << ", errmsg=" << strerror(errno);
        ok = false;
      }
    }
  }
  if (elapsed != nullptr) *elapsed = nowMs() - start;
  return ok;
}

bool rename_sync_file(const char* path) {
  int fd = -1;
  for (int attempt = 0; attempt < 5 && fd < 0; ++attempt) {
    fd = qv_open(path, O_RDWR);
    if (fd < 0) {
      systemSync();
      pauseMs(100);
      LOG(INFO) << "open file after rename error, sync...";
    }
  }
  if (fd < 0) {
    LOG(ERROR) << "open file failed-----" << path << " errno:" << errno << ",errmsg:" << strerror(errno);
    return false;
  }
  if (!qvsync(fd)) {
    LOG(ERROR) << "qvsync file failed";
    if (::close(fd) != 0) LOG(ERROR) << "close file failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    return false;
  }
  if (::close(fd) != 0) {
    LOG(ERROR) << "close file failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    return false;
  }
  return true;
}

namespace {

// fsync of the folder opened (O_PATH) as `dirfd`, which holds `path`.
bool fsyncFolder(int dirfd, const std::string& path) {
  const int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool ok = fd >= 0 && fsync(fd) == 0;
  const int err = errno;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) {
    LOG(ERROR) << "fsync parent dir failed, path=" << folderOf(path) << ", errno=" << err
               << ", errmsg=" << strerror(err);
    errno = err;
  }
  return ok;
}

// Makes the entries of that folder durable as a sync of the unit does: the
// seam is asked, machine types 4 and 5 fsync the folder, the others sync the
// whole system; a pause of 5 ms follows.
bool syncFolder(int dirfd, const std::string& path) {
  if (!ioHappens(QvIoOp::Sync)) return false;
  if (fileSyncMachine()) {
    if (!fsyncFolder(dirfd, path)) return false;
  } else {
    systemSync();
  }
  pauseMs(5);
  return true;
}

}  // namespace

bool qvrename(const char* from, const char* to) {
  // Source and target are checked, removed and renamed in the folders
  // opened for them, each once.
  RenameEnds ends;
  bool missing = false;
  if (!openRenameEnds(from, to, ends, missing)) {
    const int err = errno;
    if (missing) {
      LOG(ERROR) << "qvrename: old file not exist. path:" << from << ", errno:" << err << ", errmsg:" << strerror(err);
    } else {
      LOG(ERROR) << "Failed to rename file.errno:" << err << ",errmsg:" << strerror(err);
    }
    errno = err;
    return false;
  }
  // Two names of one file: removing the target would remove the file. As
  // rename(2) does, nothing happens.
  if (ends.oneFile) {
    LOG(INFO) << "qvrename: both names are one file, nothing to do:" << from << " " << to;
    return true;
  }
  bool removed = false;
  if (!removeEntry(ends.toFolder.fd, ends.toName.c_str(), to, removed)) {
    const int err = errno;
    LOG(ERROR) << "remove file failed";
    LOG(ERROR) << "Failed to remove file.errno:" << err << ",errmsg:" << strerror(err);
    errno = err;
    return false;
  }
  if (removed && fileSyncMachine() && !fsyncFolder(ends.toFolder.fd, to)) {
    LOG(WARNING) << "qvsync_parent_dir after qvremove failed, path:" << to;
  }
  if (!renameEnds(ends)) {
    const int err = errno;
    LOG(ERROR) << "Failed to rename file.errno:" << err << ",errmsg:" << strerror(err);
    errno = err;
    return false;
  }
  if (!rename_sync_file(to)) {
    LOG(WARNING) << "rename_sync_file _new_path failed";
    return false;
  }
  return true;
}

namespace {

// What tests make qvrename_noreplace meet instead of the calls (0: the call
// is made).
int g_renameFlagRefusal = 0;
int g_linkRefusal = 0;

// A link refused because the file system has none (FUSE answers with one of
// these), not because of this name.
bool linksUnsupported(int err) { return err == EPERM || err == EOPNOTSUPP || err == EXDEV || err == ENOSYS; }

// Gives the entry `fromName` of the folder `fromDir` the name `toName` in
// the folder `toDir` unless something has that name (EEXIST). A file system
// that cannot refuse in the rename itself answers EINVAL: there the new name
// is made as a second link, which refuses an existing name too, made durable,
// and only then does the old name go; when it cannot go, the new name goes
// again and the call fails with nothing changed. A file system with neither
// (FUSE, as on shared storage) gets a plain rename right after a check that
// the name is free: a file made there in between would be replaced.
bool renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName, const std::string& to) {
  if (g_renameFlagRefusal != 0) {
    errno = g_renameFlagRefusal;
  } else if (renameat2(fromDir, fromName, toDir, toName, RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (g_linkRefusal != 0) {
    errno = g_linkRefusal;
  } else if (linkat(fromDir, fromName, toDir, toName, 0) == 0) {
    if (syncFolder(toDir, to) && unlinkat(fromDir, fromName, 0) == 0) return true;
    const int err = errno;
    unlinkat(toDir, toName, 0);
    errno = err;
    return false;
  }
  if (!linksUnsupported(errno)) return false;
  struct stat st {};
  if (fstatat(toDir, toName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT || renameat(fromDir, fromName, toDir, toName) != 0) return false;
  LOG(WARNING) << "qvrename_noreplace: no rename that refuses and no link here, renamed after a check that the "
                  "name is free (a file made there meanwhile is replaced):"
               << to;
  return true;
}

}  // namespace

void qv_set_rename_noreplace_refusals(int renameFlagErrno, int linkErrno) {
  g_renameFlagRefusal = renameFlagErrno;
  g_linkRefusal = linkErrno;
}

void qv_set_rename_noreplace_by_link(bool byLink) { qv_set_rename_noreplace_refusals(byLink ? EINVAL : 0, 0); }

bool qvrename_noreplace(const char* from, const char* to) {
  // Only a regular file is moved, and the one that was checked: the source
  // is looked at and moved in its folder, opened once.
  FdCloser fromFolder{-1};
  std::string fromName;
  struct stat st {};
  bool missing = false;
  if (!takeSource(from, false, fromFolder, fromName, st, missing)) {
    const int err = errno;
    if (missing) {
      LOG(ERROR) << "qvrename_noreplace: old file not exist. path:" << from << ", errno:" << err
                 << ", errmsg:" << strerror(err);
    }
    errno = err;
    return false;
  }
  std::string name;
  const FdCloser folder{openFolderOf(to, name)};
  if (folder.fd >= 0 && name.empty()) {
    errno = EEXIST;
    refuseFolderPath(to, "rename");
  }
  if (folder.fd < 0 || name.empty() || !ioHappens(QvIoOp::Rename) ||
      !renameNoReplace(fromFolder.fd, fromName.c_str(), folder.fd, name.c_str(), to)) {
    const int err = errno;
    LOG(ERROR) << "Failed to rename file.errno:" << err << ",errmsg:" << strerror(err);
    errno = err;
    return false;
  }
  if (!rename_sync_file(to)) {
    LOG(WARNING) << "rename_sync_file _new_path failed";
    return false;
  }
  return true;
}

bool qvremove(const char* path) {
  // Checked and removed in its folder, opened once; that folder is synced
  // when an entry went.
  FdCloser folder{-1};
  bool removed = false;
  if (!removeInFolder(path, folder, removed)) {
    const int err = errno;
    LOG(ERROR) << "remove file failed";
    errno = err;
    return false;
  }
  if (removed && fileSyncMachine() && !fsyncFolder(folder.fd, path)) {
    LOG(WARNING) << "qvsync_parent_dir after qvremove failed, path:" << path;
  }
  return true;
}

bool QVFILE::open(const char* path, const char* mode, bool flush, bool sync, bool close) {
  FILE* fp = qv_fopen(path, mode);
  if (fp == nullptr) return false;
  reset(fp);
  m_flush = flush;
  m_sync = sync;
  m_close = close;
  LOG(INFO) << "test QVFILE打开文件";
  return true;
}

bool QVFILE::close(bool flush, bool sync, bool close) {
  if (m_fp == nullptr) return true;
  const bool ok = qvfff(m_fp, flush, sync, close);
  // The record lets go of the stream whatever the close flag said.
  m_fp = nullptr;
  m_flush = false;
  m_sync = false;
  m_close = true;
  LOG(INFO) << "test QVFILE手动释放";
  return ok;
}

void QVFILE::reset(FILE* stream) {
  LOG(INFO) << "test QVFILE自动释放";
  if (m_fp != nullptr && m_fp != stream) (void)qvfff(m_fp, m_flush, m_sync, m_close);
  m_fp = stream;
}

// ---- Paths named by stored data ---------------------------------------------

StoredPathFile::StoredPathFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return;
  const int fd = qv_open(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    LOG(WARNING) << "stored path not opened-----errno:" << errno << ",errmsg:" << strerror(errno);
    return;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) >= QV_MAX_FILE_SIZE) {
    LOG(WARNING) << "stored path is not a regular file of a usable size:" << path;
    close(fd);
    return;
  }
  fd_ = fd;
  size_ = static_cast<int64_t>(st.st_size);
  read_path_ = "/proc/self/fd/" + std::to_string(fd);
}

StoredPathFile::~StoredPathFile() {
  if (fd_ >= 0) close(fd_);
}
