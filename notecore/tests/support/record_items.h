// Helpers of the module-record tests: item lists from and to key/value pairs,
// held bytes as text, and the module block the engine writes for a list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_file.h"
#include "support/note_file_builder.h"
#include "support/test_support.h"

namespace notetest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

inline std::vector<ModuleItem> itemsOf(const Pairs& pairs) {
  std::vector<ModuleItem> items;
  for (const auto& [k, v] : pairs) items.push_back({k, v});
  return items;
}

inline Pairs pairsOf(const std::vector<ModuleItem>& items) {
  Pairs out;
  for (const ModuleItem& i : items) out.emplace_back(i.key, i.value);
  return out;
}

// `n` held bytes as a string; empty for none.
inline std::string bytesOf(const unsigned char* p, int n) {
  return p == nullptr || n <= 0 ? std::string()
                                : std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

// The items of the module block at `site` of the file at `path`; empty when
// it cannot be read.
inline std::vector<ModuleItem> moduleAt(const std::string& path, uint32_t site) {
  std::vector<ModuleItem> items;
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (fp != nullptr && read_moduleitem_from_file(fp, items, static_cast<int>(site))) std::fclose(fp);
  return items;
}

// The bytes of the module block write_moduleitem_to_file appends for `items`
// (unsorted), written behind one byte into the scratch file `path`; empty
// when the write fails.
inline std::string writtenModuleBlock(std::vector<ModuleItem>& items, const std::string& path) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return std::string();
  std::fputc('x', fp);
  if (!write_moduleitem_to_file(fp, items, false)) return std::string();
  std::fclose(fp);
  return testsupport::readFile(path).substr(1);
}

// One damaged or missing data block, for the refusal tables of the records.
struct BlockCase {
  const char* name;
  int64_t siteShift;  // added to the block's site to give the site a module names
  uint32_t length;    // the stored length in front of the payload
  bool missingFile;
  int code;
  std::string log;
};

// A file (none for a missing-file case) holding one block with the case's
// stored length in front of `payload`; returns the file's path and sets the
// site the module is to name.
inline std::string blockCaseFile(const testsupport::TempDir& dir, const BlockCase& c,
                                 const std::string& payload, int64_t& site) {
  NoteFileBuilder b;
  site = static_cast<int64_t>(b.blockWithLength(c.length, payload)) + c.siteShift;
  const std::string path = dir.file(std::string(c.name) + ".note");
  if (!c.missingFile) b.writeTo(path);
  return path;
}

}  // namespace notetest
