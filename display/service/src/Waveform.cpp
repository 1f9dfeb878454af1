#include "Waveform.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <string.h>
#include <unistd.h>

#include "zqeink_log.h"

namespace zq::hardware::zqeink::V1_0::implementation {

namespace {

constexpr size_t kHeaderBytes = 52;

uint32_t lengthField(const uint8_t* p) {
  return static_cast<uint32_t>(p[4]) | (static_cast<uint32_t>(p[5]) << 8) |
         (static_cast<uint32_t>(p[6]) << 16) | (static_cast<uint32_t>(p[7]) << 24);
}

// The size of the file or block device, or -1.
off_t sizeOf(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  off_t size = lseek(fd, 0, SEEK_END);
  ::close(fd);
  return size;
}

// Writes all bytes from offset 0; the count written.
size_t writeAll(WaveformWriter* writer, int fd, const std::vector<uint8_t>& bytes, bool* failed) {
  size_t done = 0;
  *failed = false;
  while (done < bytes.size()) {
    ssize_t n = writer->write(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *failed = true;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace

ssize_t WaveformWriter::write(int fd, const uint8_t* data, size_t n, off_t at) {
  return pwrite(fd, data, n, at);
}

int WaveformWriter::sync(int fd) { return fsync(fd); }

std::string md5(const uint8_t* data, size_t length) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data, length, digest, &size, EVP_md5(), nullptr) != 1) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 15]);
  }
  return text;
}

std::vector<uint8_t> readFile(const std::string& path, int limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  off_t end = fd < 0 ? -1 : lseek(fd, 0, SEEK_END);
  if (end < 0) {
    ZLOGE("Failed to open file: %s", path.c_str());
    if (fd >= 0) ::close(fd);
    return {};
  }
  size_t size = static_cast<size_t>(end);
  if (limit >= 1) {
    size = static_cast<size_t>(limit);
    ZLOGI("waveform file size limit %d", limit);
  }
  std::vector<uint8_t> bytes(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done < size) {
    ZLOGE("Failed to open file: %s", path.c_str());
    ZLOGE("read %zu of %zu bytes of %s", done, size, path.c_str());
    return {};
  }
  return bytes;
}

bool md5Checked(const std::string& path, const char* expected, const char* label) {
  std::vector<uint8_t> header = readFile(path, static_cast<int>(kHeaderBytes));
  if (header.empty()) return false;
  int32_t n = static_cast<int32_t>(lengthField(header.data()));
  off_t size = sizeOf(path);
  if (n > 0 && (size < 0 || static_cast<off_t>(n) > size)) {
    ZLOGE("%s length %d exceeds the partition size %lld", label, n, static_cast<long long>(size));
    return false;
  }
  std::vector<uint8_t> content = readFile(path, n);
  if (content.empty()) return false;
  std::string current = md5(content.data(), content.size());
  if (current != expected) {
    ZLOGE("%s md5 check failed, current md5 %s, expected md5 %s", label, current.c_str(), expected);
    return false;
  }
  return true;
}

bool WaveformUpdate(const std::vector<uint8_t>& image, const std::string& partition,
                    WaveformWriter* writer) {
  WaveformWriter plain;
  if (writer == nullptr) writer = &plain;
  uint32_t length = image.size() >= 8 ? lengthField(image.data()) : 0;
  if (image.size() < 8 || length != image.size()) {
    ZLOGE("waveform fileData size error: current size %zu, expected size %u", image.size(), length);
    return false;
  }
  std::string expected = md5(image.data(), image.size());
  std::vector<uint8_t> old = readFile(partition, -1);
  if (old.empty()) {
    ZLOGE("read old waveform file error");
    return false;
  }
  if (image.size() > old.size()) {
    ZLOGE("waveform image of %zu bytes does not fit the partition of %zu bytes", image.size(),
          old.size());
    return false;
  }
  int fd = ::open(partition.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    ZLOGE("open waveform node failed");
    return false;
  }
  bool failed = false;
  size_t written = writeAll(writer, fd, image, &failed);
  if (failed) {
    ZLOGE("write waveform data failed");
  } else if (written < image.size()) {
    ZLOGE("write waveform data failed, bytesWrite=%zu", written);
  }
  // The check must read what reached the partition, not only the cache.
  if (writer->sync(fd) != 0) ZLOGE("sync waveform node failed: %s", strerror(errno));
  if (md5Checked(partition, expected.c_str(), "new waveform file")) {
    ZLOGI("after update, new waveform file md5 check passed");
    ::close(fd);
    ZLOGI("waveform update success");
    return true;
  }
  ZLOGE("after update, new waveform file md5 check failed");
  size_t restored = writeAll(writer, fd, old, &failed);
  ZLOGI("write old data to waveform node, write bytes: %zu", restored);
  bool synced = writer->sync(fd) == 0;
  ::close(fd);
  std::vector<uint8_t> back = readFile(partition, -1);
  if (failed || restored != old.size() || !synced || back != old) {
    ZLOGE("waveform rollback failed: %zu of %zu bytes restored", restored, old.size());
  } else {
    ZLOGI("waveform rollback verified");
  }
  return false;
}

bool WaveformUpdate2(std::string& path) {
  (void)path;
  return false;
}

}  // namespace zq::hardware::zqeink::V1_0::implementation
