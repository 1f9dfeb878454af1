// The tar unpacker. The input is an archive; it is extracted into a folder
// "dest" inside a fresh scratch folder. Afterwards the scratch folder holds
// nothing but "dest" (no entry lands outside the destination), and every
// file and folder inside "dest" is the name of an entry of the archive or a
// folder along one: an entry is written under its own name or not at all.
// The names are read here from the raw headers as ustar defines them: the
// prefix field joined to the name, and the name of a GNU long-name record or
// the "path" of a pax record for the entry after it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_microtar.h"
#include "support/fuzz_support.h"
#include "support/memory_file.h"

namespace {

constexpr size_t kRecord = 512;

std::string field(const uint8_t* p, size_t len) {
  size_t n = 0;
  while (n < len && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// A stored name without empty and "." parts, joined with '/'.
std::string normalise(const std::string& name) {
  std::string out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
    start = end + 1;
  }
  return out;
}

// The path of a pax extended header's records ("<len> path=<value>\n").
std::string paxPath(const std::string& data) {
  size_t pos = 0;
  std::string path;
  while (pos < data.size()) {
    const size_t space = data.find(' ', pos);
    if (space == std::string::npos) break;
    const size_t len = std::strtoul(data.substr(pos, space - pos).c_str(), nullptr, 10);
    if (len == 0 || pos + len > data.size()) break;
    const std::string record = data.substr(space + 1, pos + len - space - 2);
    if (record.compare(0, 5, "path=") == 0) path = record.substr(5);
    pos += len;
  }
  return path;
}

// Every name the archive's entries may be written under, with the folders
// along them. The entries are those the tar library's own walk meets (so
// both agree on where headers lie); their names are read here from the raw
// header bytes.
std::set<std::string> entryNames(const std::string& path, const uint8_t* data, size_t size) {
  std::set<std::string> names;
  mtar_t tar;
  if (mtar_open(&tar, path.c_str(), "rb") != MTAR_OK) return names;
  std::string pending;  // the long name of the next entry
  mtar_header_t h;
  for (int rc = mtar_rewind(&tar); rc == MTAR_OK && mtar_read_header(&tar, &h) == MTAR_OK; rc = mtar_next(&tar)) {
    if (tar.header_pos + kRecord > size) break;
    const uint8_t* raw = data + tar.header_pos;
    const size_t dataAt = static_cast<size_t>(tar.header_pos) + kRecord;
    const size_t dataLen = dataAt <= size ? std::min<size_t>(h.size, size - dataAt) : 0;
    if (h.type == 'L' || h.type == 'x') {
      const std::string text(reinterpret_cast<const char*>(data + dataAt), dataLen);
      pending = h.type == 'L' ? field(reinterpret_cast<const uint8_t*>(text.data()), text.size()) : paxPath(text);
      continue;
    }
    std::string name = field(raw, 100);
    // Only the POSIX magic ("ustar" and its terminator) makes the field at
    // 345 a name prefix; GNU headers keep times there, other magics are
    // the classic header.
    if (std::memcmp(raw + 257, "ustar\0", 6) == 0) {
      const std::string prefix = field(raw + 345, 155);
      if (!prefix.empty()) name = prefix + "/" + name;
    }
    if (!pending.empty()) name = pending;
    pending.clear();
    const std::string full = normalise(name);
    for (size_t slash = full.find('/'); slash != std::string::npos; slash = full.find('/', slash + 1))
      names.insert(full.substr(0, slash));
    names.insert(full);
  }
  mtar_close(&tar, "rb");
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Extraction syncs every file it writes; a system-wide sync per input
  // would stall the machine and tells nothing about the unpacker.
  static const bool quietSync = (qv_set_system_sync([] {}), true);
  (void)quietSync;
  static fuzzsupport::MemoryFile archive;
  static fuzzsupport::ScratchDir scratch;
  FUZZ_CHECK(archive.assign(data, size));
  const std::string dest = scratch.path() + "/dest";
  untar_folder(archive.path().c_str(), dest.c_str());

  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(scratch.path(), ec)) FUZZ_CHECK(e.path().filename() == "dest");
  const std::set<std::string> names = entryNames(archive.path(), data, size);
  for (const auto& e : fs::recursive_directory_iterator(dest, ec)) {
    const std::string written = fs::relative(e.path(), dest, ec).string();
    if (names.count(written) == 0) std::fprintf(stderr, "untar wrote \"%s\", the name of no entry\n", written.c_str());
    FUZZ_CHECK(names.count(written) == 1);
  }
  scratch.clear();
  return 0;
}
