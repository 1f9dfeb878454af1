/*
 * Assembles a note file in one string in memory. Each appended block returns its offset, and
 * callers write that offset as decimal text into the modules that refer to it, so a block has to
 * be appended before whatever names it. The index therefore comes after the modules and the tail,
 * which holds the index's offset, comes last.
 */
#include "support/note_file_builder.h"

#include <fstream>

namespace notetest {

std::string le32(uint32_t v) {
  std::string out(4, '\0');
  // Shifting makes the result independent of the host's byte order: 0x01020304 gives the bytes 04
  // 03 02 01.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

std::string moduleText(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string text;
  for (const auto& [key, value] : items) text += "<" + key + ":" + value + ">";
  return text;
}

NoteFileBuilder::NoteFileBuilder(const std::string& tag, const std::string& version) {
  // With the default arguments this is 4 + 20 bytes, so the first block gets site 24 and no block
  // can have site 0.
  bytes_ = tag + version;
}

uint32_t NoteFileBuilder::block(const std::string& payload) {
  return blockWithLength(static_cast<uint32_t>(payload.size()), payload);
}

uint32_t NoteFileBuilder::blockWithLength(uint32_t length, const std::string& payload) {
  // Taken before the append, so that it points at the length field and not at the payload.
  const uint32_t site = size();
  bytes_ += le32(length);
  bytes_ += payload;
  return site;
}

uint32_t NoteFileBuilder::module(const std::vector<std::pair<std::string, std::string>>& items) {
  return block(moduleText(items));
}

uint32_t NoteFileBuilder::index(const std::vector<std::pair<std::string, int64_t>>& entries) {
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& [key, site] : entries) items.emplace_back(key, std::to_string(site));
  return module(items);
}

void NoteFileBuilder::tail(uint32_t indexSite) {
  bytes_ += "tail";
  bytes_ += le32(indexSite);
}

void NoteFileBuilder::raw(const std::string& bytes) { bytes_ += bytes; }

void NoteFileBuilder::writeTo(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
}

uint32_t buildSimpleNote(NoteFileBuilder& b) {
  // With a default builder this module lies at 24 and holds 36 bytes of text, which puts the
  // bitmap at 24 + 4 + 36 = 64 and the page at 73.
  const uint32_t file = b.module({{"FILE_TYPE", "NOTE"}, {"APPLY_EQUIPMENT", "T8"}});
  const uint32_t bitmap = b.block(std::string("\x01\x02\x03\x04\x05", 5));
  const uint32_t page = b.module({{"PAGESTYLE", "blank"}, {"MAINLAYER", std::to_string(bitmap)}});
  const uint32_t index = b.index({{"FILE_FEATURE", file}, {"PAGE1", page}, {"DIRTY", 7}});
  b.tail(index);
  return index;
}

std::string strokeRecords(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += le32(static_cast<uint32_t>(r.size())) + r;
  return out;
}

std::string rawStrokePayload(int32_t count, const std::vector<std::string>& records) {
  return le32(static_cast<uint32_t>(count)) + strokeRecords(records);
}

std::string packedStrokePayload(int32_t marker, int32_t count, uint32_t rawLength, const std::string& packed) {
  // The four words add 16 bytes, so 100 packed bytes give a payload of 116. For a length field of
  // packed length + 20, here 120, use blockWithLength(); block() would write 116.
  return le32(static_cast<uint32_t>(marker)) + le32(static_cast<uint32_t>(count)) + le32(rawLength) +
         le32(static_cast<uint32_t>(packed.size())) + packed;
}

}  // namespace notetest
