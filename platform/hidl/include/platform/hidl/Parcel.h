// The argument and result bytes of one call: fixed-width little-endian
// numbers, length-prefixed strings and byte vectors, and attached
// descriptors. Reads advance a bounded cursor and fail (false) when the bytes
// are not there; a failed read leaves the cursor where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace hidl {

class Parcel {
 public:
  Parcel() = default;
  explicit Parcel(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
  ~Parcel();
  Parcel(Parcel&& other) noexcept;
  Parcel& operator=(Parcel&& other) noexcept;
  Parcel(const Parcel&) = delete;
  Parcel& operator=(const Parcel&) = delete;

  void writeInt32(int32_t v);
  void writeUint32(uint32_t v);
  void writeInt64(int64_t v);
  void writeBool(bool v);
  void writeString(const std::string& s);
  void writeBytes(const std::vector<uint8_t>& bytes);
  // Attaches a duplicate of `fd`; the caller keeps its own descriptor.
  bool writeFd(int fd);

  bool readInt32(int32_t* v);
  bool readUint32(uint32_t* v);
  bool readInt64(int64_t* v);
  bool readBool(bool* v);
  bool readString(std::string* s);
  bool readBytes(std::vector<uint8_t>* bytes);
  // Takes an attached descriptor; the caller owns it afterwards.
  bool readFd(int* fd);

  size_t bytesLeft() const { return data_.size() - pos_; }
  const std::vector<uint8_t>& data() const { return data_; }
  // Descriptors still attached (owned by the parcel, closed with it).
  const std::vector<int>& fds() const { return fds_; }
  // Hands descriptors received with the bytes to the parcel.
  void adoptFds(std::vector<int> fds);
  // Gives up the descriptors still attached without closing them: the
  // caller owns them afterwards.
  std::vector<int> releaseFds();

 private:
  bool take(void* out, size_t n);
  bool takeSpan(size_t* offset, uint32_t* n);
  void closeFds();
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
  std::vector<int> fds_;
};

}  // namespace hidl
}  // namespace platform
