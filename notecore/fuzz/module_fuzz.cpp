// Module and index blocks and the typed module records. The input is the
// text of one block (the length field is put in front of it here). What
// reads as a module must write back through the engine's module writer and
// read again to the same items; every typed record (file, page, layer,
// title, keyword, link) filled from the items must give out items that fill
// a second record to the same items. What reads as an index must write and
// read back to the same entries.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "support/fuzz_support.h"
#include "support/memory_file.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairsOf(const std::vector<ModuleItem>& items) {
  Pairs out;
  for (const ModuleItem& i : items) out.emplace_back(i.key, i.value);
  return out;
}

// Where the writers put their block: behind a file header (they refuse
// offset 0).
constexpr int kWrittenSite = QV_FILE_HEADER_SIZE;

// Items of the module block at `site` of the file; false when it does not read.
bool readModule(const fuzzsupport::MemoryFile& file, std::vector<ModuleItem>& items, int site) {
  FILE* fp = file.openRead();
  FUZZ_CHECK(fp != nullptr);
  const bool ok = read_moduleitem_from_file(fp, items, site);
  if (fp != nullptr) std::fclose(fp);
  return ok;
}

// Writes a header, then the block with `write`, into `out`; false when the
// writer refuses.
template <typename Write>
bool writeBlock(fuzzsupport::MemoryFile& out, Write write) {
  FUZZ_CHECK(out.assign(nullptr, 0));
  FILE* fp = std::fopen(out.path().c_str(), "r+b");
  FUZZ_CHECK(fp != nullptr);
  FUZZ_CHECK(write_headerstr_to_file(fp, "note" + QVFILE_VERSION));
  const bool ok = write(fp);
  if (fp != nullptr) std::fclose(fp);
  return ok;
}

void expectSameItems(const std::vector<ModuleItem>& out, const std::vector<ModuleItem>& out2) {
  if (pairsOf(out) == pairsOf(out2)) return;
  for (size_t i = 0; i < std::max(out.size(), out2.size()); ++i) {
    const ModuleItem none{"-", "-"};
    const ModuleItem& a = i < out.size() ? out[i] : none;
    const ModuleItem& b = i < out2.size() ? out2[i] : none;
    if (a.key != b.key || a.value != b.value)
      std::fprintf(stderr, "item %zu: <%s:%s> then <%s:%s>\n", i, a.key.c_str(), a.value.c_str(), b.key.c_str(),
                   b.value.c_str());
  }
  FUZZ_CHECK(pairsOf(out) == pairsOf(out2));
}

// Fills a record from the items and gives its items out, twice over: the
// second record, filled from the first one's items, gives out the same
// items. A record whose filling sets a field from an argument when its key
// is present (`settles`: the keyword's page) settles one round later.
template <typename Record, typename Set, typename Get>
void recordRoundTrip(std::vector<ModuleItem> items, Set set, Get get, bool settles = false) {
  std::vector<ModuleItem> prev;
  for (int round = 0; round < (settles ? 3 : 2); ++round) {
    Record r;
    set(r, items);
    std::vector<ModuleItem> out;
    get(r, out);
    if (round > (settles ? 1 : 0)) expectSameItems(prev, out);
    prev = out;
    items = out;
  }
}

void records(const std::vector<ModuleItem>& items, const std::string& path) {
  recordRoundTrip<Filefeature>(
      items, [](Filefeature& r, std::vector<ModuleItem>& i) { r.set_filefeature(i); },
      [](Filefeature& r, std::vector<ModuleItem>& o) { r.get_filefeature(o, FILEFEATURE_ALL_KEYS); });
  recordRoundTrip<Pagefeature>(
      items,
      [&](Pagefeature& r, std::vector<ModuleItem>& i) {
        PagefeatureReadFlag flags;
        flags.set_all(true);
        flags.totalpath_header = flags.totalpath_trails = false;
        r.set_pagefeature(i, path, flags);
      },
      [](Pagefeature& r, std::vector<ModuleItem>& o) { r.get_pagefeature(o); });
  recordRoundTrip<Layerfeature>(
      items,
      [&](Layerfeature& r, std::vector<ModuleItem>& i) {
        // No bitmap read: the layer's site would name a block of this file.
        std::vector<ModuleItem> noBitmap;
        for (const ModuleItem& m : i)
          if (m.key != "LAYERBITMAP") noBitmap.push_back(m);
        r.set_layerfeature(noBitmap, path);
      },
      [](Layerfeature& r, std::vector<ModuleItem>& o) { r.get_layerfeature(o); });
  recordRoundTrip<Titlefeature>(
      items, [&](Titlefeature& r, std::vector<ModuleItem>& i) { r.set_titlefeature(i, path, false); },
      [](Titlefeature& r, std::vector<ModuleItem>& o) { r.get_titlefeature(o); });
  recordRoundTrip<Keywordfeature>(
      items, [](Keywordfeature& r, std::vector<ModuleItem>& i) { r.set_keywordfeature(i, 1, 4, "text"); },
      [](Keywordfeature& r, std::vector<ModuleItem>& o) { r.get_keywordfeature(o); }, true);
  recordRoundTrip<Linkfeature>(
      items, [&](Linkfeature& r, std::vector<ModuleItem>& i) { r.set_linkfeature(i, path, false); },
      [](Linkfeature& r, std::vector<ModuleItem>& o) { r.get_linkfeature(o); });
}

void index(const fuzzsupport::MemoryFile& file, fuzzsupport::MemoryFile& scratch) {
  Fileindex first;
  FILE* fp = file.openRead();
  FUZZ_CHECK(fp != nullptr);
  const bool ok = first.get_fileindex_modulesiis(fp, 0);
  std::fclose(fp);
  if (!ok) return;
  first.sort_fileindex_modules();
  std::vector<ModuleQvIndexItem> entries = first.m_fileindex_modulesiis;
  if (!writeBlock(scratch, [&](FILE*& out) { return write_modulesii_to_file(out, entries, true); })) return;
  Fileindex second;
  fp = scratch.openRead();
  FUZZ_CHECK(fp != nullptr);
  FUZZ_CHECK(second.get_fileindex_modulesiis(fp, kWrittenSite));
  std::fclose(fp);
  FUZZ_CHECK(second.m_fileindex_modulesiis.size() == first.m_fileindex_modulesiis.size());
  for (size_t i = 0; i < first.m_fileindex_modulesiis.size(); ++i) {
    FUZZ_CHECK(second.m_fileindex_modulesiis[i].key == first.m_fileindex_modulesiis[i].key);
    FUZZ_CHECK(second.m_fileindex_modulesiis[i].site == first.m_fileindex_modulesiis[i].site);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static fuzzsupport::MemoryFile file;
  static fuzzsupport::MemoryFile scratch;
  std::string block(4, '\0');
  qv::encodeFixed32(reinterpret_cast<unsigned char*>(&block[0]), static_cast<uint32_t>(size));
  block.append(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(file.assign(reinterpret_cast<const uint8_t*>(block.data()), block.size()));

  std::vector<ModuleItem> items;
  if (readModule(file, items, 0)) {
    if (writeBlock(scratch, [&](FILE*& out) { return write_moduleitem_to_file(out, items, false); })) {
      std::vector<ModuleItem> back;
      FUZZ_CHECK(readModule(scratch, back, kWrittenSite));
      FUZZ_CHECK(pairsOf(back) == pairsOf(items));
    }
    records(items, file.path());
  }
  index(file, scratch);
  return 0;
}
