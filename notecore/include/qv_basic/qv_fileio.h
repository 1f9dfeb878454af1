// The engine's one door to the file system: every open, read, write, sync,
// rename and remove of a note, side file, journal, template, picture,
// sticker, export and archive entry goes through this unit, so that its rules
// hold everywhere:
// - an open never waits: the descriptor is opened with O_NONBLOCK (a FIFO
//   without a writer cannot freeze a call) and the flag is cleared before any
//   I/O;
// - only a regular file is opened where a file is meant and only a folder
//   where a folder is meant; a folder where a file is meant is refused with
//   EISDIR, a file where a folder is meant with ENOTDIR, anything else (FIFO,
//   socket, device) with EINVAL, before a byte is read, written or cut;
// - an open that may make or cut a file (a write) never follows a link at the
//   last name (O_NOFOLLOW): it is refused with ELOOP, as the write would
//   change or make a file elsewhere;
// - every descriptor is close-on-exec and never becomes a controlling
//   terminal;
// - the test seam of the crash-cut tests stands under every write, sync,
//   rename, remove and truncation.
// A refused kind is logged here with the path; every other failure is left
// to the caller, which logs its own line (errno is kept for it).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// ---- Opening ------------------------------------------------------------------

// The most a picture file read whole may hold: no note file, and so no page
// picture, can reach 2 GiB.
constexpr size_t QV_MAX_PICTURE_FILE_SIZE = 0x7FFFFFFF;

// fopen under the unit's rules. `mode` is an fopen mode: "r", "r+", "w",
// "w+", "a" or "a+", with "b" anywhere and "x" for a file that must be new.
// "w" and "w+" cut an existing file to 0 only once it passed the check.
// Null with errno set on failure.
FILE* qv_fopen(const std::string& path, const char* mode);
// The same; `created` tells whether the open made the file.
FILE* qv_fopen(const std::string& path, const char* mode, bool& created);

// open(2) under the unit's rules: the access mode with O_CREAT, O_EXCL,
// O_TRUNC, O_APPEND and O_NOFOLLOW as open takes them (O_CREAT and O_TRUNC
// bring O_NOFOLLOW); O_DIRECTORY asks for a folder. -1 with errno set on
// failure.
// `created`, when given, tells whether the open made the file.
int qv_open(const std::string& path, int flags, mode_t perm = 0666, bool* created = nullptr);
// The same relative to an open folder.
int qv_openat(int dirfd, const std::string& name, int flags, mode_t perm = 0666, bool* created = nullptr);
// A folder for reading its entries; null with errno set on failure.
DIR* qv_opendir(const std::string& path);

// Whether the path names a regular file (links followed); false for anything
// else and for a path with nothing at it.
bool qv_is_regular_file(const std::string& path);

// ---- Whole files ----------------------------------------------------------------

// Reads the whole regular file into `bytes`. A file longer than `limit` is
// refused (EFBIG) before anything is read. False with errno set on failure.
bool qv_read_file(const std::string& path, std::vector<unsigned char>& bytes, size_t limit);
// Writes `size` bytes as the whole content of a new or replaced regular file
// at `path`, flushed, synced (when `sync`) and closed. A failure removes a
// file the call made, so it leaves nothing that was not there.
bool qv_write_file(const std::string& path, const void* data, size_t size, bool sync);
// Removes a regular file, or a link that does not lead to anything else; a
// missing path counts as removed. A folder, FIFO, socket or device (or a link
// to one) is left in place and refused (errno EISDIR or EINVAL), and so is a
// path that asks for a folder where a file is ("a.note/", ENOTDIR). The entry
// is checked and removed relative to its folder, opened once.
bool qv_remove_file(const std::string& path);

// A new regular file named by `pattern`, whose six 'X' before the last
// `suffixLength` characters become a unique text (mkstemps); `pattern` gets
// the name. The descriptor, or -1 with errno set.
int qv_mkstemps(std::string& pattern, int suffixLength);
// Puts the file `from` in the place of `to` in one step (rename(2)), when `to`
// names nothing or a regular file; anything else at `to` is refused (EISDIR or
// EINVAL) and left as it is. Only a regular file moves, or a link that leads
// to one (the link moves): a missing source or a link leading nowhere fails
// with ENOENT, a folder (EISDIR), FIFO, socket or device (EINVAL) is refused.
// Two names of one file (the same path spelt again, a hard link, a link to
// it) are left as they are and the call answers true, as rename(2) does.
// Source and target are checked and acted on relative to their folders, each
// opened once.
bool qv_rename_over(const std::string& from, const std::string& to);

// ---- Pictures -------------------------------------------------------------------
// cv::imread and cv::imwrite by path open files themselves; these take their
// place. Like them they may throw cv::Exception for bytes or images the codecs
// refuse.

// The picture file decoded as cv::imread decodes it (`flags` as imread takes
// them), its bytes read through the unit (at most `limit`); empty when it
// cannot be read or decoded.
cv::Mat qv_imread(const std::string& path, int flags, size_t limit = QV_MAX_PICTURE_FILE_SIZE);
// The image encoded as cv::imwrite encodes it (the codec by the path's
// extension, `params` as imwrite takes them) and written through the unit as
// a new or replaced file; false when it cannot be encoded or written, and
// then no file the call made is left.
bool qv_imwrite(const std::string& path, const cv::Mat& image, const std::vector<int>& params = {});

// ---- Owned streams ------------------------------------------------------------

// Closes a stream that is still open; a failed close logs `line` and gives
// QV_ERR_CLOSE in place of `code`.
int qv_finish_stream(FILE*& fp, int code, const char* line = "fclose error");

// A read-only stream for one operation: whatever path leaves the scope, the
// stream is closed; finish() and close() report a failed close.
class QvReadStream {
 public:
  QvReadStream() = default;
  ~QvReadStream();
  QvReadStream(const QvReadStream&) = delete;
  QvReadStream& operator=(const QvReadStream&) = delete;

  // Opens a regular file for reading (qv_fopen "rb").
  bool open(const std::string& path);
  // open() that logs "open file failed-----errno:", the errno, `errmsg` and
  // the system's text when the file cannot be opened.
  bool openLogged(const std::string& path, const char* errmsg = ",errmsg:");
  FILE*& fp() { return fp_; }
  bool isOpen() const { return fp_ != nullptr; }
  // Explicit close of a success path (close only); false when it failed.
  bool close();
  // Close at the end of an operation; QV_ERR_CLOSE (after logging `line`)
  // when the close fails, else `code`.
  int finish(int code, const char* line = "fclose error");

 private:
  FILE* fp_ = nullptr;
};

// A file an operation writes: when open() made the file, the object removes
// it again unless keep() was called, so a failed write leaves nothing that was
// not there. A file that was there before is never removed, nor anything that
// took the made file's name since.
class QvNewFile {
 public:
  explicit QvNewFile(std::string path) : path_(std::move(path)) {}
  ~QvNewFile();
  QvNewFile(const QvNewFile&) = delete;
  QvNewFile& operator=(const QvNewFile&) = delete;

  // qv_fopen with a writing mode ("wb+", "wb+x", "ab+", "rb+", ...).
  bool open(const char* mode);
  FILE*& fp() { return fp_; }
  const std::string& path() const { return path_; }
  bool created() const { return created_; }
  // The write is complete: the file stays.
  void keep() { kept_ = true; }

 private:
  std::string path_;
  FILE* fp_ = nullptr;
  bool created_ = false;
  bool kept_ = false;
  struct stat made_ {};
};

// An output file that an export writes in one or more passes through one
// stream (the stroke library's vectorisers take it and choose their format by
// the name's extension): opened here once under the unit's rules, never
// through a link at its last name, made when missing and not cut (a writer
// that starts the file anew cuts it through the stream). Nothing reopens it by
// its name, so every pass writes into the file that was checked. The stream
// is held until close() or the object goes; a file made here goes again
// unless keep() was called.
class QvOutputFile {
 public:
  explicit QvOutputFile(const std::string& path);
  ~QvOutputFile();
  QvOutputFile(const QvOutputFile&) = delete;
  QvOutputFile& operator=(const QvOutputFile&) = delete;

  bool ok() const { return fp_ != nullptr; }
  // The read-write stream of the file; null when it could not be opened.
  FILE* stream() const { return fp_; }
  void keep() { kept_ = true; }
  // Closes the stream; false when the close failed (then it is closed too).
  bool close();

 private:
  std::string path_;
  FILE* fp_ = nullptr;
  bool created_ = false;
  bool kept_ = false;
  struct stat made_ {};
};

// ---- Durable file I/O -------------------------------------------------------
// On machine types 4 and 5 a finished file is made durable by an fsync of the
// file and of its parent folder; on every other machine type by the
// system-wide sync. Every sync is followed by a pause of 5 ms.

// Position modes of qvfwrite.
constexpr int QV_WRITE_AT_START = 0;  // the stream must stand at offset 0
constexpr int QV_WRITE_APPEND = 1;    // the stream must stand beyond offset 0
constexpr int QV_WRITE_ANYWHERE = 2;  // no position check
// No write may take a file to this size or beyond.
constexpr uint64_t QV_MAX_FILE_SIZE = 0x80000000ULL;

// Checked write of count items of size bytes; refuses a write that would take
// the file to 2 GiB. Writes slower than 100 ms are reported, not failed.
bool qvfwrite(const void* data, size_t size, size_t count, FILE*& stream, int mode);
// Flushes, syncs and closes as asked. After a false result the stream is
// closed and null whatever the close flag said; a null stream is true.
bool qvfff(FILE*& stream, bool flush, bool sync, bool close);
bool qvsync(int fd);
bool qvsync(const std::string& path);
bool qvsync_parent_dir_by_fd(int fd, double* elapsed);
bool qvsync_parent_dir(const std::string& path, double* elapsed);
// Re-opens a file after a rename (up to five attempts) and syncs it.
bool rename_sync_file(const char* path);
// Rename that first removes an existing target (as qvremove removes), then
// syncs the new path. Source and target are taken as qv_rename_over takes
// them (only a regular file or a link to one moves; each checked, removed and
// renamed relative to its folder, opened once; a folder, FIFO, socket or
// device at the target is refused and left in place); two names of one file
// are left as they are and the call answers true without removing anything.
bool qvrename(const char* from, const char* to);
// Rename that never replaces: anything at `to` (a file, a folder, a link,
// also one made just before the call acts) is kept and the call fails with
// errno EEXIST. Only a regular file is moved: a source that is missing fails
// with ENOENT, one that is a folder (EISDIR), a link (ELOOP), a FIFO, socket
// or device (EINVAL) is refused and logged, and nothing moves. Source and
// target are checked and acted on relative to their folders, each opened
// once. In one step (renameat2 with RENAME_NOREPLACE); where the file system
// cannot refuse in the rename (EINVAL), by a link at `to`, which refuses as
// well, a sync of its folder, and the removal of `from`; where it has no
// links either (EPERM, EOPNOTSUPP or EXDEV, as FUSE on shared storage
// answers), by a plain rename right after a check that `to` is free, logged
// as such once the rename happened: a file made at `to` between that check
// and the rename is replaced. Syncs and logs as qvrename.
bool qvrename_noreplace(const char* from, const char* to);
// Remove; a missing file counts as removed. Checked and removed as
// qv_remove_file removes (relative to its folder, opened once; a link that
// leads nowhere goes; a folder, FIFO, socket or device is refused and left in
// place, and so is "a.note/" on a regular file, ENOTDIR); on machine types 4
// and 5 that folder is synced when an entry went.
bool qvremove(const char* path);

// The system-wide sync that the durable writes call; tests replace it.
using QvSystemSyncFn = void (*)();
void qv_set_system_sync(QvSystemSyncFn fn);
// Tests make qvrename_noreplace take the way of file systems that cannot
// refuse in the rename itself.
void qv_set_rename_noreplace_by_link(bool byLink);
// Tests make qvrename_noreplace meet a file system that refuses the rename
// that refuses (with `renameFlagErrno`, EINVAL as most do) and links (with
// `linkErrno`, EPERM as FUSE does): the refused call is not made and fails
// with that errno. 0 lets the call be made; (0, 0) is the file system as it
// is.
void qv_set_rename_noreplace_refusals(int renameFlagErrno, int linkErrno);

// Cuts a file back to `length` bytes (a failed append leaves the file as it
// was) and syncs it.
bool qvtruncate(const std::string& path, int64_t length);

// Test seam under the durable operations. Every checked write, sync, rename,
// remove and truncation asks the seam first. For a write of `bytes` bytes the
// seam answers how many of them reach the file: all of them, or fewer, and
// then the write fails after those bytes (they are flushed into the file, as a
// power cut in the middle of the write leaves them). For the other kinds an
// answer of 0 makes the operation fail without effect. No seam: everything
// happens.
enum class QvIoOp { Write, Sync, Rename, Remove, Truncate };
using QvIoSeamFn = std::function<size_t(QvIoOp op, size_t bytes)>;
void qv_set_io_seam(QvIoSeamFn seam);
// The errno of a write the seam cuts short (EIO unless set; ENOSPC acts as
// a full disk).
void qv_set_io_seam_write_errno(int err);
// What the seam lets happen, for I/O that does not go through the calls
// above (a copy inside the kernel, say): how many of `bytes` bytes of a write
// reach the file, or for the other kinds 1 (it happens) or 0 (it fails). When
// less than asked is let through, errno is the seam's write errno for a write
// and EIO for the others.
size_t qv_io_allowed(QvIoOp op, size_t bytes);

// Owns one stream and the flags it will be finished with.
class QVFILE {
 public:
  QVFILE() = default;
  ~QVFILE() { reset(nullptr); }
  QVFILE(const QVFILE&) = delete;
  QVFILE& operator=(const QVFILE&) = delete;

  bool open(const char* path, const char* mode, bool flush, bool sync, bool close);
  bool close(bool flush, bool sync, bool close);
  // Finishes a held stream with the stored flags, then holds `stream`.
  void reset(FILE* stream);

  FILE*& stream() { return m_fp; }
  bool flushFlag() const { return m_flush; }
  bool syncFlag() const { return m_sync; }
  bool closeFlag() const { return m_close; }

 private:
  FILE* m_fp = nullptr;
  bool m_flush = false;
  bool m_sync = false;
  bool m_close = true;
};

// ---- Paths named by stored data ---------------------------------------------

// A path taken from a file's contents (a link's target, say), opened for
// reading only when it names a regular file itself: a symbolic link as the
// last component (O_NOFOLLOW), a device, a FIFO or a socket is refused, and
// so is a file of QV_MAX_FILE_SIZE or more, which no note can be. While the
// object lives, read_path() names the very file that was checked (the open
// descriptor under /proc/self/fd), so a reader that takes a path reads that
// file, bounded by its size, even if the name is swapped after the check.
class StoredPathFile {
 public:
  explicit StoredPathFile(const std::string& path);
  ~StoredPathFile();
  StoredPathFile(const StoredPathFile&) = delete;
  StoredPathFile& operator=(const StoredPathFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Empty when the path was refused.
  const std::string& read_path() const { return read_path_; }
  int64_t size() const { return size_; }

 private:
  int fd_ = -1;
  int64_t size_ = 0;
  std::string read_path_;
};
