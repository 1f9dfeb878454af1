#include "qv_basic/qv_microtar.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "tools/ulog.h"

namespace {

constexpr size_t kRecord = 512;
// Longest path the unpacker builds and longest stored name the packer writes.
constexpr size_t kMaxPath = 1023;
// Longest name of the classic header: the 100-byte field keeps its terminator.
constexpr size_t kMaxStoredName = 99;

// Header field offsets and widths.
constexpr size_t kNameOff = 0, kNameLen = 100;
constexpr size_t kModeOff = 100, kModeLen = 8;
constexpr size_t kOwnerOff = 108, kOwnerLen = 8;
constexpr size_t kSizeOff = 124, kSizeLen = 12;
constexpr size_t kMtimeOff = 136, kMtimeLen = 12;
constexpr size_t kChecksumOff = 148, kChecksumLen = 8;
constexpr size_t kTypeOff = 156;
constexpr size_t kLinkOff = 157, kLinkLen = 100;
// ustar and its extensions keep long names outside the 100-byte name field.
constexpr size_t kMagicOff = 257, kMagicLen = 8;  // magic and version
constexpr size_t kPrefixOff = 345, kPrefixLen = 155;
// POSIX ustar: magic "ustar" and a terminator, version "00". GNU: "ustar",
// two blanks and a terminator.
constexpr char kUstarMagic[kMagicLen] = {'u', 's', 't', 'a', 'r', '\0', '0', '0'};
constexpr char kGnuMagic[kMagicLen] = {'u', 's', 't', 'a', 'r', ' ', ' ', '\0'};
constexpr char kGnuLongLinkName[] = "././@LongLink";

unsigned header_checksum(const unsigned char* rec) {
  unsigned sum = 256;  // the checksum field counted as eight blanks
  for (size_t i = 0; i < kRecord; ++i) {
    if (i >= kChecksumOff && i < kChecksumOff + kChecksumLen) continue;
    sum += rec[i];
  }
  return sum;
}

// Octal text of a field: leading blanks, then digits up to the first other
// byte or the end of the field. False when the value passes 32 bits.
bool parse_octal(const unsigned char* field, size_t width, unsigned& out) {
  size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  uint64_t v = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    v = v * 8 + (field[i] - '0');
    if (v > UINT32_MAX) return false;
  }
  out = static_cast<unsigned>(v);
  return true;
}

// "%o" of v and a terminator into a field; false when it does not fit.
bool put_octal(unsigned char* field, size_t width, unsigned v) {
  char text[24];
  const int n = std::snprintf(text, sizeof text, "%o", v);
  if (n < 0 || static_cast<size_t>(n) + 1 > width) return false;
  std::memcpy(field, text, static_cast<size_t>(n) + 1);
  return true;
}

// Copies a name field that may fill all its bytes without a terminator.
void copy_name(char* out, const unsigned char* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  std::memcpy(out, field, n);
  out[n] = '\0';
}

struct DirCloser {
  DIR* dir;
  ~DirCloser() {
    if (dir != nullptr) closedir(dir);
  }
};

struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f != nullptr) std::fclose(f);
  }
};

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// Closes an open archive on every return path.
struct ArchiveCloser {
  mtar_t* tar;
  const char* mode;
  bool open;
  // An archive that fails, at the close or before it, and that the open made
  // goes again.
  int close_now() {
    open = false;
    const int rc = mtar_close(tar, mode);
    if (rc != MTAR_OK && !tar->made.empty()) qv_remove_file(tar->made);
    return rc;
  }
  ~ArchiveCloser() {
    if (!open) return;
    mtar_close(tar, mode);
    if (!tar->made.empty()) qv_remove_file(tar->made);
  }
};

const char* kind_name(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFIFO: return "FIFO (Named Pipe)";
    case S_IFCHR: return "Character Device";
    case S_IFDIR: return "Directory";
    case S_IFBLK: return "Block Device";
    case S_IFREG: return "Regular File";
    case S_IFLNK: return "Symbolic Link";
    case S_IFSOCK: return "Socket";
    default: return "Unknown File type";
  }
}

struct FileId {
  dev_t dev;
  ino_t ino;
};

// Copies one regular file (already open) into the archive as `stored`.
// Non-zero only for failures that leave the archive unusable.
int pack_file(mtar_t* tar, int fd, const std::string& full, const std::string& stored, unsigned size) {
  FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    close(fd);
    LOG(ERROR) << "Failed to open file " << full;
    return MTAR_OK;
  }
  FileCloser closer{f};
  int rc = mtar_write_file_header(tar, stored.c_str(), size);
  if (rc != MTAR_OK) {
    LOG(WARNING) << "Failed to mtar_write_file_header, error:" << mtar_error_text(rc);
    return MTAR_OK;
  }
  unsigned char block[kRecord];
  unsigned left = size;
  while (left > 0) {
    const unsigned n = left < kRecord ? left : static_cast<unsigned>(kRecord);
    if (std::fread(block, 1, n, f) != n) {
      // The header already promised `size` bytes: the archive cannot go on.
      LOG(ERROR) << "Failed to read file: " << full << " (short read or read error)";
      return MTAR_READ_FAILED;
    }
    rc = mtar_write_data(tar, block, n);
    if (rc != MTAR_OK) {
      LOG(ERROR) << "Failed to mtar_write_data, error:" << mtar_error_text(rc);
      return rc;
    }
    left -= n;
  }
  return MTAR_OK;
}

// Stored names up to what the unpacker takes are written whole (long ones in
// the ustar or GNU forms); a longer one cannot be stored, and an archive
// without it would lack a file: the packing fails.
bool storable(const std::string& stored) {
  if (stored.size() <= kMaxPath) return true;
  LOG(ERROR) << "Name too long for TAR: " << stored;
  return false;
}

// Packs the entries of an open folder. Entries that cannot be stored are
// logged and left out; a non-zero result means the archive itself failed.
int pack_dir(mtar_t* tar, DIR* dir, const std::string& full, const std::string& stored,
             const FileId& archive) {
  DirCloser closer{dir};
  while (struct dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full_path = full + "/" + name;
    const std::string stored_name = stored + "/" + name;
    struct stat st;
    if (lstat(full_path.c_str(), &st) != 0) {
      LOG(ERROR) << "stat failed " << full_path;
      continue;
    }
    if (S_ISREG(st.st_mode)) {
      LOG(INFO) << "This is regular file: " << full_path;
      if (!storable(stored_name)) return MTAR_FAILURE;
      // Open before the header is written, without following a link that
      // may have replaced the file since the listing.
      const int fd = qv_open(full_path, O_RDONLY | O_NOFOLLOW);
      if (fd < 0) {
        LOG(ERROR) << "Failed to open file " << full_path;
        continue;
      }
      struct stat fst;
      if (fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
        LOG(ERROR) << "Failed to open file " << full_path;
        close(fd);
        continue;
      }
      if (fst.st_dev == archive.dev && fst.st_ino == archive.ino) {
        LOG(WARNING) << "The archive itself is not packed: " << full_path;
        close(fd);
        continue;
      }
      if (static_cast<uint64_t>(fst.st_size) > UINT32_MAX) {
        LOG(WARNING) << "File too large for TAR, skipped: " << full_path << " size:" << fst.st_size;
        close(fd);
        continue;
      }
      const int rc = pack_file(tar, fd, full_path, stored_name, static_cast<unsigned>(fst.st_size));
      if (rc != MTAR_OK) return rc;
    } else if (S_ISDIR(st.st_mode)) {
      LOG(INFO) << "This is directory: " << full_path;
      if (!storable(stored_name)) return MTAR_FAILURE;
      const int fd = qv_open(full_path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      DIR* sub = fd >= 0 ? fdopendir(fd) : nullptr;
      if (sub == nullptr) {
        if (fd >= 0) close(fd);
        LOG(ERROR) << "Failed to open directory " << full_path;
        LOG(WARNING) << "Failed to tar_folder, error:" << mtar_error_text(MTAR_OPEN_FAILED);
        continue;
      }
      const int rc = mtar_write_dir_header(tar, stored_name.c_str());
      if (rc != MTAR_OK) {
        closedir(sub);
        LOG(WARNING) << "Failed to mtar_write_dir_header, error:" << mtar_error_text(rc);
        continue;
      }
      // The same archive handle goes down: the archive is opened only once.
      const int sub_rc = pack_dir(tar, sub, full_path, stored_name, archive);
      if (sub_rc != MTAR_OK) return sub_rc;
    } else {
      LOG(WARNING) << "Unsupported file type in TAR: " << kind_name(st.st_mode);
    }
  }
  return MTAR_OK;
}

// True for a name that would lead outside the destination.
bool unsafe_name(const std::string& name) {
  if (!name.empty() && name[0] == '/') return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// Path components of a stored name, without empty and "." parts.
std::vector<std::string> components(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// Opens folder `part` inside `dirfd` without following a symbolic link;
// creates it first when `create` is set. -1 on failure (errno set).
int open_child_dir(int dirfd, const std::string& part, bool create) {
  if (create && mkdirat(dirfd, part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  return qv_openat(dirfd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

// Walks `parts` below `root` (creating folders when `create`), returning a
// descriptor of the last folder reached; -1 on failure.
int walk_dirs(int root, const std::vector<std::string>& parts, size_t count, bool create) {
  int fd = dup(root);
  for (size_t i = 0; i < count && fd >= 0; ++i) {
    const int next = open_child_dir(fd, parts[i], create);
    const int err = errno;
    close(fd);
    fd = next;
    errno = err;
  }
  return fd;
}

}  // namespace

int mtar_stream_read(mtar_t* tar, void* data, unsigned size) {
  return std::fread(data, 1, size, tar->stream) == size ? MTAR_OK : MTAR_READ_FAILED;
}

int mtar_stream_write(mtar_t* tar, const void* data, unsigned size) {
  return std::fwrite(data, 1, size, tar->stream) == size ? MTAR_OK : MTAR_WRITE_FAILED;
}

int mtar_stream_seek(mtar_t* tar, uint64_t pos) {
  if (pos > static_cast<uint64_t>(LLONG_MAX)) return MTAR_SEEK_FAILED;
  return fseeko(tar->stream, static_cast<off_t>(pos), SEEK_SET) == 0 ? MTAR_OK : MTAR_SEEK_FAILED;
}

int mtar_stream_close(mtar_t* tar, const char* mode) {
  if (tar->stream == nullptr || mode == nullptr) return MTAR_OK;
  if (std::strchr(mode, 'r') != nullptr) {
    std::fclose(tar->stream);
    tar->stream = nullptr;
    return MTAR_OK;
  }
  if (std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr) {
    // An earlier failed write fails the close too; qvfff closes in every case.
    const bool clean = std::ferror(tar->stream) == 0;
    const bool finished = qvfff(tar->stream, true, true, true);
    return clean && finished ? MTAR_OK : MTAR_WRITE_FAILED;
  }
  return MTAR_OK;
}

const char* mtar_error_text(int err) {
  switch (err) {
    case MTAR_FAILURE: return "mtar failure";
    case MTAR_OPEN_FAILED: return "mtar could not open";
    case MTAR_READ_FAILED: return "mtar could not read";
    case MTAR_WRITE_FAILED: return "mtar could not write";
    case MTAR_SEEK_FAILED: return "mtar could not seek";
    case MTAR_BAD_CHECKSUM: return "mtar bad checksum";
    case MTAR_NULL_RECORD: return "mtar null record";
    case MTAR_NOT_FOUND: return "mtar file not found";
    default: return "mtar unknown error";
  }
}

int mtar_open(mtar_t* tar, const char* path, const char* mode) {
  *tar = mtar_t{};
  tar->read_fn = mtar_stream_read;
  tar->write_fn = mtar_stream_write;
  tar->seek_fn = mtar_stream_seek;
  tar->close_fn = mtar_stream_close;
  if (path == nullptr || mode == nullptr) return MTAR_OPEN_FAILED;
  const char* fmode = mode;
  if (std::strchr(mode, 'r') != nullptr) {
    fmode = "rb";
  } else if (std::strchr(mode, 'w') != nullptr) {
    fmode = "wb";
  } else if (std::strchr(mode, 'a') != nullptr) {
    fmode = "ab";
  }
  bool created = false;
  tar->stream = qv_fopen(path, fmode, created);
  if (tar->stream == nullptr) return MTAR_OPEN_FAILED;
  tar->made = created ? path : "";
  if (std::strchr(mode, 'r') != nullptr) {
    mtar_header_t h;
    const int rc = mtar_read_header(tar, &h);
    if (rc != MTAR_OK) {
      LOG(ERROR) << "Failed to mtar_read_header, error:" << mtar_error_text(rc);
      mtar_close(tar, "r");
      return rc;
    }
  }
  return MTAR_OK;
}

int mtar_close(mtar_t* tar, const char* mode) { return tar->close_fn(tar, mode); }

int mtar_seek(mtar_t* tar, uint64_t pos) {
  const int rc = tar->seek_fn(tar, pos);
  tar->pos = pos;
  return rc;
}

int mtar_rewind(mtar_t* tar) {
  tar->remaining = 0;
  tar->header_pos = 0;
  return mtar_seek(tar, 0);
}

int mtar_read_header(mtar_t* tar, mtar_header_t* h) {
  unsigned char rec[kRecord];
  tar->header_pos = tar->pos;
  const int rc = tar->read_fn(tar, rec, kRecord);
  tar->pos += kRecord;
  if (rc != MTAR_OK) {
    LOG(ERROR) << "Failed to tread, error:" << mtar_error_text(rc);
    return rc;
  }
  const int seek_rc = mtar_seek(tar, tar->header_pos);
  if (seek_rc != MTAR_OK) {
    LOG(ERROR) << "Failed to mtar_seek, error:" << mtar_error_text(seek_rc);
    return seek_rc;
  }
  if (rec[kChecksumOff] == 0) return MTAR_NULL_RECORD;
  unsigned stored = 0;
  if (!parse_octal(rec + kChecksumOff, kChecksumLen, stored) || stored != header_checksum(rec)) {
    return MTAR_BAD_CHECKSUM;
  }
  if (!parse_octal(rec + kModeOff, kModeLen, h->mode) || !parse_octal(rec + kOwnerOff, kOwnerLen, h->owner) ||
      !parse_octal(rec + kMtimeOff, kMtimeLen, h->mtime)) {
    return MTAR_FAILURE;
  }
  if (!parse_octal(rec + kSizeOff, kSizeLen, h->size)) {
    LOG(ERROR) << "TAR entry too large";
    return MTAR_FAILURE;
  }
  h->type = rec[kTypeOff];
  copy_name(h->name, rec + kNameOff, kNameLen);
  copy_name(h->linkname, rec + kLinkOff, kLinkLen);
  return MTAR_OK;
}

int mtar_next(mtar_t* tar) {
  mtar_header_t h;
  const int rc = mtar_read_header(tar, &h);
  if (rc != MTAR_OK) {
    LOG(ERROR) << "Failed to mtar_read_header, error:" << mtar_error_text(rc);
    return rc;
  }
  const uint64_t data = (static_cast<uint64_t>(h.size) + kRecord - 1) / kRecord * kRecord;
  return mtar_seek(tar, tar->pos + kRecord + data);
}

int mtar_find(mtar_t* tar, const char* name, mtar_header_t* h) {
  int rc = mtar_rewind(tar);
  if (rc != MTAR_OK) {
    LOG(ERROR) << "Failed to mtar_rewind, error:" << mtar_error_text(rc);
    return rc;
  }
  mtar_header_t found;
  while ((rc = mtar_read_header(tar, &found)) == MTAR_OK) {
    if (std::strcmp(found.name, name) == 0) {
      if (h != nullptr) *h = found;
      return MTAR_OK;
    }
    rc = mtar_next(tar);
    if (rc != MTAR_OK) return rc;
  }
  return rc == MTAR_NULL_RECORD ? MTAR_NOT_FOUND : rc;
}

int mtar_read_data(mtar_t* tar, void* data, unsigned size, unsigned& count) {
  count = 0;
  if (tar->remaining == 0) return MTAR_OK;
  count = tar->remaining < size ? tar->remaining : size;
  tar->remaining -= count;
  const int rc = tar->read_fn(tar, data, size);
  tar->pos += size;
  if (rc != MTAR_OK) {
    LOG(ERROR) << "Failed to tread, error:" << mtar_error_text(rc);
    return rc;
  }
  if (tar->remaining == 0) {
    const int seek_rc = mtar_seek(tar, tar->header_pos);
    if (seek_rc != MTAR_OK) {
      LOG(ERROR) << "Failed to mtar_seek, error:" << mtar_error_text(seek_rc);
      return seek_rc;
    }
  }
  return MTAR_OK;
}

namespace {

// The numbers and the type of a header into a zeroed record; the name
// fields are the caller's. False when a number does not fit its field.
bool encode_fields(unsigned char* rec, unsigned mode, unsigned owner, unsigned size, unsigned mtime,
                   unsigned type) {
  if (!put_octal(rec + kModeOff, kModeLen, mode) || !put_octal(rec + kOwnerOff, kOwnerLen, owner) ||
      !put_octal(rec + kSizeOff, kSizeLen, size) || !put_octal(rec + kMtimeOff, kMtimeLen, mtime)) {
    return false;
  }
  rec[kTypeOff] = static_cast<unsigned char>(type == 0 ? static_cast<unsigned>(MTAR_TYPE_REG) : type);
  return true;
}

// Checksums and writes a header record; the entry's data comes next.
int write_record(mtar_t* tar, unsigned char* rec, unsigned size) {
  char sum[8];
  std::snprintf(sum, sizeof sum, "%06o", header_checksum(rec) & 0777777u);
  std::memcpy(rec + kChecksumOff, sum, 7);  // six digits and the terminator
  rec[kChecksumOff + 7] = ' ';
  tar->remaining = size;
  const int rc = tar->write_fn(tar, rec, kRecord);
  tar->pos += kRecord;
  return rc;
}

// Where a name splits into a ustar prefix and name: the first '/' that
// leaves at most 100 characters after it and at most 155 before it;
// std::string::npos when none does.
size_t ustar_split(const std::string& name) {
  const size_t n = name.size();
  for (size_t k = n > kNameLen + 1 ? n - kNameLen - 1 : 1; k + 1 < n && k <= kPrefixLen; ++k) {
    if (name[k] == '/') return k;
  }
  return std::string::npos;
}

// A header of a regular file or folder under its whole stored name. Names
// the name field holds get the classic header; longer ones the ustar prefix
// and name where they split at a folder boundary, else a GNU long-name
// record before a header that carries the name's first 100 characters.
// Names beyond what the unpacker takes are refused.
int write_named_header(mtar_t* tar, const char* stored, unsigned size, unsigned type, unsigned mode) {
  const std::string name = stored;
  if (name.size() <= kMaxStoredName) {
    mtar_header_t h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.name, name.data(), name.size());
    h.size = size;
    h.type = type;
    h.mode = mode;
    return mtar_write_header(tar, &h);
  }
  if (name.size() > kMaxPath) return MTAR_FAILURE;
  unsigned char rec[kRecord];
  std::memset(rec, 0, sizeof rec);
  if (!encode_fields(rec, mode, 0, size, 0, type)) return MTAR_FAILURE;
  const size_t split = ustar_split(name);
  if (split != std::string::npos) {
    std::memcpy(rec + kPrefixOff, name.data(), split);
    std::memcpy(rec + kNameOff, name.data() + split + 1, name.size() - split - 1);
    std::memcpy(rec + kMagicOff, kUstarMagic, kMagicLen);
    return write_record(tar, rec, size);
  }
  unsigned char record[kRecord];
  std::memset(record, 0, sizeof record);
  const unsigned length = static_cast<unsigned>(name.size() + 1);  // with its terminator
  if (!encode_fields(record, 0644, 0, length, 0, 'L')) return MTAR_FAILURE;
  std::memcpy(record + kNameOff, kGnuLongLinkName, sizeof kGnuLongLinkName - 1);
  std::memcpy(record + kMagicOff, kGnuMagic, kMagicLen);
  int rc = write_record(tar, record, length);
  if (rc == MTAR_OK) rc = mtar_write_data(tar, name.c_str(), length);
  if (rc != MTAR_OK) return rc;
  std::memcpy(rec + kNameOff, name.data(), kNameLen);
  std::memcpy(rec + kMagicOff, kGnuMagic, kMagicLen);
  return write_record(tar, rec, size);
}

}  // namespace

int mtar_write_header(mtar_t* tar, const mtar_header_t* h) {
  unsigned char rec[kRecord];
  std::memset(rec, 0, sizeof rec);
  const size_t name_len = strnlen(h->name, sizeof h->name);
  const size_t link_len = strnlen(h->linkname, sizeof h->linkname);
  if (name_len > kMaxStoredName || link_len > kMaxStoredName) return MTAR_FAILURE;
  std::memcpy(rec + kNameOff, h->name, name_len);
  std::memcpy(rec + kLinkOff, h->linkname, link_len);
  if (!encode_fields(rec, h->mode, h->owner, h->size, h->mtime, h->type)) return MTAR_FAILURE;
  return write_record(tar, rec, h->size);
}

int mtar_write_file_header(mtar_t* tar, const char* name, unsigned size) {
  return write_named_header(tar, name, size, MTAR_TYPE_REG, 0664);
}

int mtar_write_dir_header(mtar_t* tar, const char* name) {
  return write_named_header(tar, name, 0, MTAR_TYPE_DIR, 0775);
}

int mtar_write_data(mtar_t* tar, const void* data, unsigned size) {
  if (size > tar->remaining) return MTAR_FAILURE;  // more than the header announced
  const int rc = tar->write_fn(tar, data, size);
  tar->pos += size;
  if (rc != MTAR_OK) {
    LOG(ERROR) << "Failed to twrite, error:" << mtar_error_text(rc);
    return rc;
  }
  tar->remaining -= size;
  if (tar->remaining == 0 && size != 0) {
    return mtar_write_zeros(tar, static_cast<int>((kRecord - tar->pos % kRecord) % kRecord));
  }
  return MTAR_OK;
}

int mtar_write_zeros(mtar_t* tar, int n) {
  const unsigned char zero = 0;
  for (int i = 0; i < n; ++i) {
    const int rc = tar->write_fn(tar, &zero, 1);
    tar->pos += 1;
    if (rc != MTAR_OK) {
      LOG(ERROR) << "Failed to twrite, error:" << mtar_error_text(rc);
      return rc;
    }
  }
  return MTAR_OK;
}

int mtar_finalize(mtar_t* tar) { return mtar_write_zeros(tar, 2 * static_cast<int>(kRecord)); }

int tar_make_dirs(const char* path) {
  if (path == nullptr) return MTAR_WRITE_FAILED;
  std::string p = path;
  if (p.size() > kMaxPath) {
    LOG(ERROR) << "tar_make_dirs path too long: " << p.size();
    return MTAR_WRITE_FAILED;
  }
  if (!p.empty() && p.back() == '/') p.pop_back();
  if (p.empty()) return MTAR_OK;
  auto make = [](const std::string& dir) {
    if (mkdir(dir.c_str(), 0755) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] == '/' && p[i - 1] != '/' && !make(p.substr(0, i))) return MTAR_WRITE_FAILED;
  }
  return make(p) ? MTAR_OK : MTAR_WRITE_FAILED;
}

int tar_folder(const char* folder, const char* tar_path) {
  if (folder == nullptr || tar_path == nullptr) return MTAR_OPEN_FAILED;
  const std::string dir_path = folder;
  const size_t slash = dir_path.rfind('/');
  if (slash == std::string::npos || slash + 1 == dir_path.size()) {
    LOG(ERROR) << "Invalid folder path";
    return MTAR_OPEN_FAILED;
  }
  const std::string base = dir_path.substr(slash + 1);
  const int dir_fd = qv_open(folder, O_RDONLY | O_DIRECTORY);
  DIR* dir = dir_fd >= 0 ? fdopendir(dir_fd) : nullptr;
  if (dir == nullptr) {
    if (dir_fd >= 0) close(dir_fd);
    LOG(ERROR) << "Failed to open directory";
    return MTAR_OPEN_FAILED;
  }
  DirCloser dir_closer{dir};

  const std::string archive = tar_path;
  const size_t archive_slash = archive.rfind('/');
  if (archive_slash != std::string::npos && archive_slash > 0) {
    const std::string archive_dir = archive.substr(0, archive_slash);
    if (tar_make_dirs(archive_dir.c_str()) != MTAR_OK) {
      LOG(ERROR) << "Failed to create directory for tar file: " << archive_dir;
      return MTAR_OPEN_FAILED;
    }
  }

  LOG(INFO) << "Start packing the tar file";
  mtar_t tar;
  int rc = mtar_open(&tar, tar_path, "wb");
  if (rc != MTAR_OK) {
    LOG(ERROR) << "mtar_open failed:" << tar_path << ", error:" << mtar_error_text(rc);
    return rc;
  }
  ArchiveCloser archive_closer{&tar, "wb", true};
  struct stat ast;
  FileId archive_id{0, 0};
  if (fstat(fileno(tar.stream), &ast) == 0) archive_id = {ast.st_dev, ast.st_ino};

  if (!storable(base)) return MTAR_FAILURE;
  rc = mtar_write_dir_header(&tar, base.c_str());
  if (rc != MTAR_OK) {
    LOG(ERROR) << "Failed to mtar_write_dir_header, error:" << mtar_error_text(rc);
    return rc;
  }
  dir_closer.dir = nullptr;  // pack_dir owns the listing now
  rc = pack_dir(&tar, dir, dir_path, base, archive_id);
  if (rc != MTAR_OK) return rc;

  rc = mtar_finalize(&tar);
  if (rc != MTAR_OK) {
    LOG(ERROR) << "Failed to mtar_finalize, error:" << mtar_error_text(rc);
    return rc;
  }
  rc = archive_closer.close_now();
  if (rc != MTAR_OK) {
    LOG(ERROR) << "Failed to close tar file, error:" << mtar_error_text(rc);
    return rc;
  }
  LOG(INFO) << "Finish packing the tar file";
  return MTAR_OK;
}

namespace {

// Extracts the data of a regular-file entry into `out`.
int extract_data(mtar_t* tar, unsigned size, FILE*& out, const std::string& path) {
  int rc = mtar_seek(tar, tar->header_pos + kRecord);
  if (rc != MTAR_OK) {
    LOG(ERROR) << "Failed to mtar_seek, error:" << mtar_error_text(rc);
    return rc;
  }
  tar->remaining = size;
  unsigned char block[kRecord];
  for (;;) {
    unsigned count = 0;
    rc = mtar_read_data(tar, block, kRecord, count);
    if (rc != MTAR_OK) {
      LOG(ERROR) << "Fail to mtar_read_data, error: " << mtar_error_text(rc);
      return rc;
    }
    if (count == 0) return MTAR_OK;
    if (std::fwrite(block, 1, count, out) != count) {
      LOG(ERROR) << "Failed to write data to file: " << path;
      return MTAR_WRITE_FAILED;
    }
  }
}

// Entry types that only carry the name (or other attributes) of the entry
// after them: GNU long name and long link name, pax extended and global
// headers.
constexpr unsigned kGnuLongName = 'L', kGnuLongLink = 'K', kPaxHeader = 'x', kPaxGlobal = 'g';
// Largest such record read; a name record beyond it cannot be honoured.
constexpr unsigned kMaxNameRecord = 64 * 1024;

// The header record at the position, which stays there.
int read_raw_header(mtar_t* tar, unsigned char* rec) {
  const int rc = tar->read_fn(tar, rec, kRecord);
  const int seek_rc = mtar_seek(tar, tar->header_pos);
  return rc != MTAR_OK ? rc : seek_rc;
}

// The entry's name as ustar defines it: with the POSIX magic and a prefix,
// prefix "/" name; otherwise the name field.
std::string ustar_name(const unsigned char* rec, const char* name) {
  if (std::memcmp(rec + kMagicOff, "ustar\0", 6) != 0 || rec[kPrefixOff] == 0) return name;
  char prefix[kPrefixLen + 1];
  copy_name(prefix, rec + kPrefixOff, kPrefixLen);
  return std::string(prefix) + "/" + name;
}

// The whole data of the entry at the position.
int read_entry_data(mtar_t* tar, unsigned size, std::string& out) {
  out.clear();
  int rc = mtar_seek(tar, tar->header_pos + kRecord);
  if (rc != MTAR_OK) return rc;
  tar->remaining = size;
  unsigned char block[kRecord];
  for (;;) {
    unsigned count = 0;
    rc = mtar_read_data(tar, block, kRecord, count);
    if (rc != MTAR_OK || count == 0) return rc;
    out.append(reinterpret_cast<const char*>(block), count);
  }
}

// The "path" of pax extended-header records ("<length> <key>=<value>\n",
// the length counting the whole record). False when a record is malformed.
bool pax_path(const std::string& data, std::string& path, bool& found) {
  found = false;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t i = pos;
    uint64_t len = 0;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9' && len <= data.size()) {
      len = len * 10 + static_cast<uint64_t>(data[i] - '0');
      ++i;
    }
    if (i == pos || i >= data.size() || data[i] != ' ' || len > data.size() - pos || len < i - pos + 3 ||
        data[pos + len - 1] != '\n') {
      return false;
    }
    const std::string body = data.substr(i + 1, pos + len - 1 - (i + 1));
    const size_t eq = body.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    if (body.compare(0, eq, "path") == 0) {
      path = body.substr(eq + 1);
      found = true;
    }
    pos += len;
  }
  return true;
}

// The long name a GNU or pax name record gives the entry after it.
struct LongName {
  bool given = false;  // `name` replaces the entry's own name
  bool bad = false;    // the record cannot be honoured: the entry is refused
  std::string name;
};

// Reads a name record into `next`; only a failure to read the archive is an
// error.
int read_name_record(mtar_t* tar, const mtar_header_t& h, LongName& next) {
  if (h.type == kGnuLongLink || h.type == kPaxGlobal) return MTAR_OK;  // links are not extracted
  if (h.size > kMaxNameRecord) {
    LOG(WARNING) << "TAR name record of " << h.size << " bytes not read";
    next.bad = true;
    return MTAR_OK;
  }
  std::string data;
  const int rc = read_entry_data(tar, h.size, data);
  if (rc != MTAR_OK) return rc;
  std::string name;
  bool found = true;
  if (h.type == kGnuLongName) {
    name = data.substr(0, data.find('\0'));
  } else if (!pax_path(data, name, found)) {
    LOG(WARNING) << "TAR pax header malformed: " << h.name;
    next.bad = true;
    return MTAR_OK;
  }
  if (!found) return MTAR_OK;
  if (name.empty() || name.size() > kMaxPath || name.find('\0') != std::string::npos) {
    LOG(WARNING) << "TAR long name of " << name.size() << " bytes cannot be used";
    next.bad = true;
    return MTAR_OK;
  }
  next.given = true;
  next.name = name;
  return MTAR_OK;
}

int untar_entries(mtar_t* tar, const std::string& dest) {
  int root = -1;
  FdCloser root_closer{-1};
  auto open_root = [&]() {
    if (root >= 0) return true;
    if (tar_make_dirs(dest.c_str()) != MTAR_OK) return false;
    root = qv_open(dest, O_RDONLY | O_DIRECTORY);
    root_closer.fd = root;
    return root >= 0;
  };
  LongName long_name;
  for (;;) {
    mtar_header_t h;
    int rc = mtar_read_header(tar, &h);
    if (rc == MTAR_NULL_RECORD) {
      LOG(INFO) << "End of archive reached.";
      LOG(INFO) << "No more records to process. End of tar file";
      LOG(INFO) << "Finish extracting the tar file";
      return MTAR_OK;
    }
    if (rc != MTAR_OK) {
      LOG(ERROR) << "Failed to read header, error: " << mtar_error_text(rc);
      return rc;
    }
    if (h.type == kGnuLongName || h.type == kGnuLongLink || h.type == kPaxHeader || h.type == kPaxGlobal) {
      rc = read_name_record(tar, h, long_name);
      if (rc == MTAR_OK) rc = mtar_next(tar);
      if (rc != MTAR_OK) {
        LOG(ERROR) << "Failed to read a name record, error:" << mtar_error_text(rc);
        return rc;
      }
      continue;
    }
    const LongName given = long_name;
    long_name = LongName();
    if (given.bad) {
      LOG(WARNING) << "Entry with a long name that cannot be read, skipped: " << h.name;
      rc = mtar_next(tar);
      if (rc != MTAR_OK) {
        LOG(ERROR) << "Failed to move to the next entry, error:" << mtar_error_text(rc);
        return rc;
      }
      continue;
    }
    unsigned char rec[kRecord];
    rc = given.given ? MTAR_OK : read_raw_header(tar, rec);
    if (rc != MTAR_OK) {
      LOG(ERROR) << "Failed to read header, error: " << mtar_error_text(rc);
      return rc;
    }
    const std::string name = given.given ? given.name : ustar_name(rec, h.name);
    const std::string path = dest + "/" + name;
    const bool is_dir = h.type == MTAR_TYPE_DIR;
    const bool is_file = h.type == MTAR_TYPE_REG || h.type == 0;
    if ((is_dir || is_file) && unsafe_name(name)) {
      LOG(WARNING) << "Entry outside the destination, skipped: " << name;
    } else if ((is_dir || is_file) && path.size() > kMaxPath) {
      LOG(ERROR) << "Path too long for the destination: " << path;
      return MTAR_FAILURE;
    } else if (is_dir) {
      LOG(INFO) << "This is directory: " << path;
      const std::vector<std::string> parts = components(name);
      const int fd = open_root() ? walk_dirs(root, parts, parts.size(), true) : -1;
      if (fd < 0) {
        LOG(ERROR) << "Failed to create directory: " << path << ", error:" << mtar_error_text(MTAR_WRITE_FAILED)
                   << " (" << strerror(errno) << ")";
        return MTAR_WRITE_FAILED;
      }
      close(fd);
    } else if (is_file) {
      LOG(INFO) << "This is regular file: " << path;
      const std::vector<std::string> parts = components(name);
      int parent = -1;
      if (!parts.empty() && open_root()) parent = walk_dirs(root, parts, parts.size() - 1, false);
      bool created = false;
      const int fd = parent >= 0 ? qv_openat(parent, parts.back(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666,
                                             &created)
                                 : -1;
      const int err = errno;
      FdCloser parent_closer{parent};
      FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
      if (out == nullptr) {
        if (fd >= 0) close(fd);
        LOG(ERROR) << "Failed to create file: " << path << " (" << strerror(err) << ")";
        return MTAR_WRITE_FAILED;
      }
      rc = h.size == 0 ? MTAR_OK : extract_data(tar, h.size, out, path);
      const bool clean = std::ferror(out) == 0;
      const bool finished = qvfff(out, true, true, true) && clean;
      // A file the entry made and could not fill goes again.
      if ((rc != MTAR_OK || !finished) && created) unlinkat(parent, parts.back().c_str(), 0);
      if (rc != MTAR_OK) return rc;
      if (!finished) {
        LOG(ERROR) << "Failed to write data to file: " << path;
        return MTAR_WRITE_FAILED;
      }
    } else {
      LOG(WARNING) << "Unsupported file type in TAR: " << h.type;
    }
    rc = mtar_next(tar);
    if (rc != MTAR_OK) {
      LOG(ERROR) << "Failed to move to the next entry, error:" << mtar_error_text(rc);
      return rc;
    }
  }
}

}  // namespace

int untar_folder(const char* tar_path, const char* dest) {
  if (tar_path == nullptr || dest == nullptr) return MTAR_OPEN_FAILED;
  mtar_t tar;
  int rc = mtar_open(&tar, tar_path, "rb");
  if (rc != MTAR_OK) {
    LOG(ERROR) << "Failed to open tar file:" << tar_path << ", error:" << mtar_error_text(rc);
    return rc;
  }
  ArchiveCloser closer{&tar, "rb", true};
  LOG(INFO) << "Start extracting tar file";
  rc = mtar_rewind(&tar);
  if (rc != MTAR_OK) {
    LOG(ERROR) << "Failed to rewind tar file, error:" << mtar_error_text(rc);
  } else {
    rc = untar_entries(&tar, dest);
  }
  if (rc != MTAR_OK) LOG(ERROR) << "Failed to untar content, error:" << mtar_error_text(rc);
  return rc;
}
