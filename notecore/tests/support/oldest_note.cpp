/*
 * Builds the note in memory as one growing string and writes it to disk at the end. Each block
 * goes in with its length in front and hands back the offset it landed at, so a module can only
 * name data appended before it. That fixes the order: file module, each page's bitmap and then its
 * module, the index, and last the index offset.
 */
#include "oldest_note.h"

#include <zlib.h>

#include <fstream>
#include <utility>

namespace notetest {

namespace {

// Low byte first on any host: 1404 (0x057C) gives 7C 05 00 00.
std::string u32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Appends one block (u32 length, bytes) and returns its offset.
uint32_t block(std::string& file, const std::string& bytes) {
  const uint32_t at = static_cast<uint32_t>(file.size());
  file += u32(static_cast<uint32_t>(bytes.size())) + bytes;
  return at;
}

// Order and repeated keys are kept, which the FIVESTAR and PAGE entries depend on.
uint32_t module(std::string& file, const std::vector<std::pair<std::string, std::string>>& items) {
  std::string text;
  for (const auto& [k, v] : items) text += "<" + k + ":" + v + ">";
  return block(file, text);
}

std::string deflate(const std::vector<uint16_t>& frame) {
  std::string raw(frame.size() * 2, '\0');
  for (size_t i = 0; i < frame.size(); ++i) {
    raw[2 * i] = static_cast<char>(frame[i] & 0xFF);
    raw[2 * i + 1] = static_cast<char>(frame[i] >> 8);
  }
  // compressBound gives the worst-case size, so any frame fits; compress then sets length to the
  // bytes really used and the resize drops the rest.
  uLongf length = compressBound(raw.size());
  std::string out(length, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  out.resize(length);
  return out;
}

}  // namespace

std::vector<uint16_t> oldestWhiteFrame() {
  return std::vector<uint16_t>(static_cast<size_t>(kOldFrameRows) * kOldFrameCols, kOldWhite);
}

// Nothing is clipped: the caller keeps x + w within 1888 and y + h within 1404.
void oldestFillRect(std::vector<uint16_t>& frame, int x, int y, int w, int h, uint16_t code) {
  for (int r = y; r < y + h; ++r) {
    for (int c = x; c < x + w; ++c) frame[static_cast<size_t>(r) * kOldFrameCols + c] = code;
  }
}

std::string buildOldestNote(const std::string& path, const std::vector<OldestPage>& pages,
                            const std::string& equipment) {
  std::string file = "QV_FILE_RSR_20190529";
  std::vector<std::pair<std::string, std::string>> fileItems = {{"FILE_TYPE", "NOTE"}};
  if (!equipment.empty()) fileItems.emplace_back("APPLY_EQUIPMENT", equipment);
  const uint32_t fileModule = module(file, fileItems);
  std::vector<std::pair<std::string, std::string>> index;
  for (const OldestPage& p : pages) {
    uint32_t data = 0;
    // rawData wins over a frame. With neither, DATA stays 0, which is never a block's offset
    // because the 20-byte version text comes first.
    if (!p.rawData.empty()) data = block(file, p.rawData);
    else if (!p.frame.empty()) data = block(file, deflate(p.frame));
    std::vector<std::pair<std::string, std::string>> items = {{"PAGE", std::to_string(p.number)},
                                                               {"TYPE", "NOTE"},
                                                               {"STYLE", "white"},
                                                               {"PROTOCOL", "ZLIB"},
                                                               {"DATA", std::to_string(data)}};
    for (const std::string& f : p.fivestars) items.emplace_back("FIVESTAR", f);
    index.emplace_back("PAGE", std::to_string(module(file, items)));
  }
  index.emplace_back("FILE_FEATURE", std::to_string(fileModule));
  index.emplace_back("PAGECOUNT", std::to_string(pages.size()));
  const uint32_t at = module(file, index);
  file += u32(at);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  return file;
}

}  // namespace notetest
