// Update of the panel's waveform partition: length check, MD5 of the new
// image, the old content kept in memory, write, flush, read-back check, and
// a verified rollback when the check fails.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zq::hardware::zqeink::V1_0::implementation {

// The writes to the partition; tests replace it to act as a device that
// drops or damages writes.
class WaveformWriter {
 public:
  virtual ~WaveformWriter() = default;
  // Writes `n` bytes at offset `at`; the count written, or -1.
  virtual ssize_t write(int fd, const uint8_t* data, size_t n, off_t at);
  virtual int sync(int fd);
};

// The digest text: 32 lower-case hexadecimal characters.
std::string md5(const uint8_t* data, size_t length);

// The whole file when `limit` is below 1, else exactly `limit` bytes. Empty
// when the file cannot be opened or holds fewer bytes than asked for: no
// zero-filled bytes are ever handed back.
std::vector<uint8_t> readFile(const std::string& path, int limit);

// True when the image stored at `path` (its length from its header, bounded
// by the partition's size) has the digest `expected`.
bool md5Checked(const std::string& path, const char* expected, const char* label);

// True only when the new image was written and its digest read back matches.
bool WaveformUpdate(const std::vector<uint8_t>& image, const std::string& partition,
                    WaveformWriter* writer = nullptr);
// Takes a path; does nothing and returns false.
bool WaveformUpdate2(std::string& path);

}  // namespace zq::hardware::zqeink::V1_0::implementation
