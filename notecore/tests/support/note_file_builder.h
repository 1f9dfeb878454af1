// Builds note-file bytes for tests, independently of the engine's writers:
// header, length-prefixed blocks, <key:value> modules, index and tail.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace notetest {

// Little-endian 32-bit value as 4 bytes.
std::string le32(uint32_t v);
// <key:value> text of the items, in order.
std::string moduleText(const std::vector<std::pair<std::string, std::string>>& items);

class NoteFileBuilder {
 public:
  // Starts with the 24-byte header; an empty tag writes only the version.
  explicit NoteFileBuilder(const std::string& tag = "note",
                           const std::string& version = "QV_FILE_VER_20260016");

  // Appends a block and returns its site (the offset of its length field).
  uint32_t block(const std::string& payload);
  // Appends a block whose length field says `length` but holds `payload`.
  uint32_t blockWithLength(uint32_t length, const std::string& payload);
  uint32_t module(const std::vector<std::pair<std::string, std::string>>& items);
  // Index entries with their values as signed decimal sites.
  uint32_t index(const std::vector<std::pair<std::string, int64_t>>& entries);
  void tail(uint32_t indexSite);
  void raw(const std::string& bytes);

  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  const std::string& bytes() const { return bytes_; }
  void writeTo(const std::string& path) const;

 private:
  std::string bytes_;
};

// A small sound note file: file module, one page module, index and tail.
// Returns the index site.
uint32_t buildSimpleNote(NoteFileBuilder& b);

// ---- Page stroke blocks -------------------------------------------------------
// Each stroke record behind its u32 length, back to back.
std::string strokeRecords(const std::vector<std::string>& records);
// Payload of a raw block (after its length field): the count, then the records.
std::string rawStrokePayload(int32_t count, const std::vector<std::string>& records);
// Payload of a compressed block (after its length field): marker (-1 LZ4,
// -2 zlib), count, unpacked length, packed length and the packed bytes. The
// block's length field is the packed length + 20.
std::string packedStrokePayload(int32_t marker, int32_t count, uint32_t rawLength, const std::string& packed);

}  // namespace notetest
