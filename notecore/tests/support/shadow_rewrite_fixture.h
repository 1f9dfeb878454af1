// Sources and destinations of the title and link writers of rewrites: a
// note whose titles and links carry chosen rectangles and bitmaps, a
// destination opened after its header, and the destination's index and
// tail written after the writers, so that the reader can load what they
// wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_file.h"
#include "support/note_file_builder.h"

namespace notetest {

using Items = std::vector<std::pair<std::string, std::string>>;

// KELVO_RLE bytes of an image (the current palette; black and white read
// the same with the old one).
inline std::string rleBytes(std::vector<unsigned char> pixels) {
  unsigned char* out = nullptr;
  int len = 0;
  if (!compress_data_by_rle(pixels.data(), static_cast<int>(pixels.size()), out, len)) return std::string();
  std::string bytes(reinterpret_cast<char*>(out), static_cast<size_t>(len));
  free(out);
  return bytes;
}

inline std::vector<unsigned char> decodeRle(const std::string& bytes, int pixels) {
  std::vector<unsigned char> out(static_cast<size_t>(pixels), 255);
  unsigned char* dst = out.data();
  std::string copy = bytes;
  uncompress_data_by_rle(dst, pixels, reinterpret_cast<unsigned char*>(&copy[0]), static_cast<int>(copy.size()));
  return out;
}

// One module with its bitmap block (none when `bitmap` is empty) under `key`.
struct ShadowEntry {
  std::string key;
  Items module;
  std::string bitmap;
  // Module key that receives the bitmap's site.
  std::string siteKey;
};

// A note (machine `machine`) with FILE_FEATURE, one page module per page and
// the entries; returns the bytes.
inline std::string buildShadowNote(const std::string& path, const std::vector<ShadowEntry>& entries, int pages,
                                   const std::string& machine = "T8") {
  NoteFileBuilder b("note");
  std::vector<std::pair<std::string, int64_t>> index;
  index.emplace_back("FILE_FEATURE",
                     b.module({{"MODULE_LABEL", "FILE_FEATURE"}, {"FILE_TYPE", "NOTE"}, {"APPLY_EQUIPMENT", machine}}));
  for (int p = 1; p <= pages; ++p) {
    index.emplace_back("PAGE" + std::to_string(p), b.module({{"PAGESTYLE", "blank"}, {"ORIENTATION", "1000"}}));
  }
  for (const ShadowEntry& e : entries) {
    Items module = e.module;
    if (!e.bitmap.empty()) module.emplace_back(e.siteKey, std::to_string(b.block(e.bitmap)));
    index.emplace_back(e.key, b.module(module));
  }
  b.tail(b.index(index));
  b.writeTo(path);
  return b.bytes();
}

// The destination after its header, open for appending.
inline FILE* openRewriteDestination(const std::string& path) {
  FILE* fp = fopen(path.c_str(), "wb+");
  EXPECT_NE(fp, nullptr);
  EXPECT_TRUE(write_headerstr_to_file(fp, "noteQV_FILE_VER_20260016"));
  return fp;
}

// Index of the new items (and `extra`), tail, close.
inline void finishRewriteDestination(FILE*& fp, const std::vector<ModuleItem>& items,
                                     std::vector<ModuleQvIndexItem> extra = {}) {
  ASSERT_NE(fp, nullptr);
  for (const ModuleItem& item : items) extra.push_back({item.key, static_cast<uint32_t>(std::stoul(item.value))});
  ASSERT_EQ(fseek(fp, 0, SEEK_END), 0);
  const long site = ftell(fp);
  ASSERT_TRUE(write_modulesii_to_file(fp, extra, true));
  ASSERT_TRUE(write_tailstr_to_file(fp, static_cast<unsigned long>(site)));
  ASSERT_EQ(fclose(fp), 0);
  fp = nullptr;
}

// The bytes of the block at `site` of the file (after its length field).
inline std::string blockAt(const std::string& bytes, uint32_t site) {
  if (site + 4 > bytes.size()) return std::string();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + site);
  const uint32_t len = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  if (site + 4 + len > bytes.size()) return std::string();
  return bytes.substr(site + 4, len);
}

}  // namespace notetest
