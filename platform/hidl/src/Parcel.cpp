/*
 * Packs values into a byte vector and reads them back in the same order through one cursor, pos_.
 * The bytes carry no type tags, so reader and writer must agree on the sequence. Descriptors live
 * beside the bytes in fds_, and the payload holds only their index there. A slot of -1 marks a
 * descriptor already handed out, which closing and releasing skip.
 */
#include <platform/hidl/Parcel.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace hidl {

Parcel::~Parcel() { closeFds(); }

Parcel::Parcel(Parcel&& other) noexcept
    : data_(std::move(other.data_)), pos_(other.pos_), fds_(std::move(other.fds_)) {
  // With the bytes gone, an old cursor would make bytesLeft() wrap around to a huge size.
  other.pos_ = 0;
  other.fds_.clear();
}

Parcel& Parcel::operator=(Parcel&& other) noexcept {
  if (this != &other) {
    // The descriptors held so far must be closed before fds_ is replaced, or they would leak.
    closeFds();
    data_ = std::move(other.data_);
    pos_ = other.pos_;
    fds_ = std::move(other.fds_);
    other.pos_ = 0;
    other.fds_.clear();
  }
  return *this;
}

void Parcel::closeFds() {
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
  fds_.clear();
}

void Parcel::adoptFds(std::vector<int> fds) {
  for (int fd : fds) fds_.push_back(fd);
}

std::vector<int> Parcel::releaseFds() {
  std::vector<int> held;
  for (int fd : fds_) {
    if (fd >= 0) held.push_back(fd);
  }
  fds_.clear();
  return held;
}

void Parcel::writeUint32(uint32_t v) {
  // Lowest byte first on any host: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) data_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Parcel::writeInt32(int32_t v) { writeUint32(static_cast<uint32_t>(v)); }
void Parcel::writeInt64(int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) data_.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void Parcel::writeBool(bool v) { writeUint32(v ? 1 : 0); }
void Parcel::writeString(const std::string& s) {
  writeUint32(static_cast<uint32_t>(s.size()));
  data_.insert(data_.end(), s.begin(), s.end());
}
void Parcel::writeBytes(const std::vector<uint8_t>& bytes) {
  writeUint32(static_cast<uint32_t>(bytes.size()));
  data_.insert(data_.end(), bytes.begin(), bytes.end());
}
bool Parcel::writeFd(int fd) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  // The size before the push is the index the copy will get. A failed duplication returned
  // earlier, with nothing written.
  writeUint32(static_cast<uint32_t>(fds_.size()));
  fds_.push_back(copy);
  return true;
}

bool Parcel::take(void* out, size_t n) {
  // Comparing with what is left, not adding n to pos_, keeps a huge n from overflowing.
  if (bytesLeft() < n) return false;
  std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
  return true;
}

bool Parcel::readUint32(uint32_t* v) {
  uint8_t b[4];
  if (!take(b, 4)) return false;
  *v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
       (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}
bool Parcel::readInt32(int32_t* v) {
  uint32_t u;
  if (!readUint32(&u)) return false;
  *v = static_cast<int32_t>(u);
  return true;
}
bool Parcel::readInt64(int64_t* v) {
  uint8_t b[8];
  if (!take(b, 8)) return false;
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
  *v = static_cast<int64_t>(u);
  return true;
}
bool Parcel::readBool(bool* v) {
  uint32_t u;
  size_t at = pos_;
  if (!readUint32(&u)) return false;
  // Only 0 and 1 are accepted; the cursor goes back over the four bytes already read.
  if (u > 1) {
    pos_ = at;
    return false;
  }
  *v = u == 1;
  return true;
}
// Reads a length prefix and checks that that many bytes follow; returns the
// offset of the bytes and moves the cursor past them.
bool Parcel::takeSpan(size_t* offset, uint32_t* n) {
  size_t at = pos_;
  if (!readUint32(n)) return false;
  // "abc" takes 7 bytes, a prefix of 3 and the text; with only two text bytes present, 2 < 3 fails
  // and the prefix is unread again. By then *n is already overwritten.
  if (bytesLeft() < *n) {
    pos_ = at;
    return false;
  }
  *offset = pos_;
  pos_ += *n;
  return true;
}
bool Parcel::readString(std::string* s) {
  size_t offset;
  uint32_t n;
  if (!takeSpan(&offset, &n)) return false;
  s->assign(reinterpret_cast<const char*>(data_.data() + offset), n);
  return true;
}
bool Parcel::readBytes(std::vector<uint8_t>* bytes) {
  size_t offset;
  uint32_t n;
  if (!takeSpan(&offset, &n)) return false;
  bytes->assign(data_.data() + offset, data_.data() + offset + n);
  return true;
}
bool Parcel::readFd(int* fd) {
  size_t at = pos_;
  uint32_t index;
  if (!readUint32(&index)) return false;
  if (index >= fds_.size() || fds_[index] < 0) {
    pos_ = at;
    return false;
  }
  *fd = fds_[index];
  // The slot stays so that later indexes still match, and a second read of this index fails.
  fds_[index] = -1;
  return true;
}

}  // namespace hidl
}  // namespace platform
