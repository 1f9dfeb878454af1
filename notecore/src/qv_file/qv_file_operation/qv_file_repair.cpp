// Repair from an earlier tail and page extraction from a damaged file.
#include "qv_file/qv_file_operation/qv_file_repair.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_utility.h"
#include "tools/ulog.h"

namespace {

constexpr size_t kSearchChunk = 4096;
// The highest offset that fits in a signed 32-bit integer; a "tail" beyond it is not used.
constexpr int64_t kMaxTailSite = 0x7FFFFFFF;
constexpr size_t kScanChunk = 4194304;
constexpr const char* kPageMarker = "<PAGESTYLE:";
// Must equal the length of kPageMarker without its closing zero.
constexpr size_t kMarkerLength = 11;
constexpr size_t kScanKeep = 14;

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Returns the size, or -1 on failure, and leaves the stream at its end. Callers that want to read
// have to seek first; the index writer below relies on the position.
int64_t streamEnd(FILE* fp) {
  if (fseeko(fp, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(fp));
}

// The highest "tail" below `limit` whose record fits in the file; false when
// none. Reads backwards in chunks, carrying the first 3 bytes of a chunk
// into the search of the next lower one.
bool findTailBelow(FILE* fp, int64_t limit, int64_t size, int64_t& site, unsigned char record[8]) {
  std::vector<unsigned char> buffer(kSearchChunk + 3);
  int64_t end = limit;
  size_t carried = 0;
  while (end > 0) {
    // With a limit of 10000 the chunks are 5904 to 10000, 1808 to 5904 and 0 to 1808.
    const int64_t begin = end > static_cast<int64_t>(kSearchChunk) ? end - static_cast<int64_t>(kSearchChunk) : 0;
    const size_t length = static_cast<size_t>(end - begin);
    // The carried bytes (the start of the chunk above) follow this chunk.
    memmove(buffer.data() + length, buffer.data(), carried);
    // The read overwrites the start of the buffer, so the carried bytes must have been moved away
    // before it.
    if (fseeko(fp, begin, SEEK_SET) != 0 || fread(buffer.data(), 1, length, fp) != length) return false;
    const size_t total = length + carried;
    // Runs from the last place where four bytes fit down to 0: with a total of 10 the first i is
    // 6. Fewer than four bytes give no round at all.
    for (size_t i = total >= 4 ? total - 4 + 1 : 0; i-- > 0;) {
      if (memcmp(buffer.data() + i, "tail", 4) != 0) continue;
      const int64_t at = begin + static_cast<int64_t>(i);
      // A record is "tail" and the four bytes after it. One that would run past the end of the
      // file is skipped and the search goes on below it.
      if (at > kMaxTailSite || at + 8 > size) continue;
      if (fseeko(fp, at, SEEK_SET) != 0 || fread(record, 1, 8, fp) != 8) return false;
      site = at;
      return true;
    }
    // A word split by the chunk border has at most three of its four bytes above it. Carrying
    // three therefore completes it, yet cannot bring back a whole word that was already tested.
    carried = std::min<size_t>(3, length);
    end = begin;
  }
  return false;
}

// Whether two files have one length and the same bytes but for the last 8.
bool isCopyBeforeTail(const std::string& path, const std::string& copy) {
  FILE* a = qv_fopen(path, "rb");
  FILE* b = qv_fopen(copy, "rb");
  bool same = a != nullptr && b != nullptr;
  const int64_t size = same ? streamEnd(a) : -1;
  same = same && size >= 8 && streamEnd(b) == size && fseeko(a, 0, SEEK_SET) == 0 && fseeko(b, 0, SEEK_SET) == 0;
  std::vector<unsigned char> x(65536), y(65536);
  // If a file could not be opened or measured, same is already false and the loop does not run.
  // Otherwise 65600 bytes are compared in blocks of 65536 and 56, leaving out the last 8.
  for (int64_t left = size - 8; same && left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, 65536));
    same = fread(x.data(), 1, n, a) == n && fread(y.data(), 1, n, b) == n && memcmp(x.data(), y.data(), n) == 0;
    left -= static_cast<int64_t>(n);
  }
  if (a != nullptr) fclose(a);
  if (b != nullptr) fclose(b);
  return same;
}

// Puts the copy back over the file.
bool restore(const std::string& path, const std::string& side) {
  // The result is false even when the file was put back, so callers can return it directly as the
  // failed repair.
  if (!qvrename(side.c_str(), path.c_str())) LOG(ERROR) << "Failed to refund qvrename repair_path";
  LOG(ERROR) << "generate_repair_file error";
  return false;
}

// For failures before this repair has written to the file, when there is no change to undo.
bool refuse() {
  LOG(ERROR) << "generate_repair_file error";
  return false;
}

}  // namespace

// Copies the file aside, then tries earlier "tail" records from the end downwards: each is written
// over the last 8 bytes and the file is verified. The first that verifies ends the repair; when
// none is left, the copy is put back.
bool QvFileRepair::repair_qv_file(const std::string& path) {
  if (path.empty()) {
    LOG(ERROR) << "para s_file_path empty";
    return false;
  }
  const std::string side = path + QV_REPAIR_SIDE_SUFFIX;
  const std::string tag = get_file_type(path);
  if (!starts_with(tag, QVNOTEFILE) && !starts_with(tag, QVMARKFILE)) {
    LOG(ERROR) << "File type not supported to repair";
    return refuse();
  }
  // The versions are compared as text, which orders them by number as long as their digits have
  // the same count.
  if (get_file_version(path) < std::string("QV_FILE_VER_20220013")) {
    LOG(ERROR) << "The file version is lower than QV_FILE_VER_20220013, and the repair process is not supported";
    return refuse();
  }
  if (exists(side)) {
    // The copy of an interrupted repair of this file differs from it in the
    // last 8 bytes at most: it is the file as that repair found it and is
    // put back. Any other copy is stale.
    const bool ownCopy = !verify_file_useful(path, false) && isCopyBeforeTail(path, side);
    if (ownCopy ? !qvrename(side.c_str(), path.c_str()) : !qvremove(side.c_str())) {
      LOG(ERROR) << "remove repair_path failed";
      return refuse();
    }
  }
  if (!copyFile(path, side, true)) {
    LOG(ERROR) << "copyFile failed";
    // A partial copy must not stay behind, since the next repair would find it and have to judge
    // it.
    qvremove(side.c_str());
    return refuse();
  }
  int64_t limit = 0;
  while (true) {
    FILE* fp = qv_fopen(path, "rb+");
    if (fp == nullptr) {
      LOG(ERROR) << "Failed to open file_path file: " << path;
      return restore(path, side);
    }
    const int64_t size = streamEnd(fp);
    // The first round starts with limit 0 and so searches from the end. The file's own last record
    // may then be found first; writing it back changes nothing, and the next round goes below it.
    if (limit < 1 || limit > size) limit = size;
    int64_t site = 0;
    unsigned char record[8];
    if (size < 1 || !findTailBelow(fp, limit, size, site, record)) {
      LOG(ERROR) << "No valid data found for 'tail'";
      qvfff(fp, false, false, true);
      return restore(path, side);
    }
    limit = site;
    // A record was found that fits in the file, so size is at least 8 here. The write replaces
    // bytes and keeps the size the same for later rounds.
    if (fseeko(fp, size - 8, SEEK_SET) != 0 || !qvfwrite(record, 8, 1, fp, QV_WRITE_APPEND)) {
      LOG(ERROR) << "Failed to qvfwrite";
      qvfff(fp, false, false, true);
      return restore(path, side);
    }
    // The stream is finished before the check, because verify_file_useful reads the file by its
    // path and would miss bytes still buffered.
    if (!qvfff(fp, true, true, true)) {
      LOG(ERROR) << "Failed to qvfff";
      return restore(path, side);
    }
    if (verify_file_useful(path, false)) {
      if (!qvremove(side.c_str())) {
        LOG(ERROR) << "Failed to qvremove repair_path";
        return restore(path, side);
      }
      return true;
    }
    LOG(ERROR) << "File still damage after current repair, continue";
  }
}

// Collects the offset 4 bytes before each "<PAGESTYLE:", the room of a length field like the one
// the extraction writes before its text. A file without markers gives true and an empty list.
bool QvFileRepair::scan_page_offsets_from_file_for_fileversion_15(const std::string& path,
                                                                 std::vector<int64_t>& sites) {
  sites.clear();
  FILE* fp = qv_fopen(path, "rb");
  if (fp == nullptr) {
    LOG(ERROR) << "scan_page_offsets_from_file_for_fileversion_15 failed";
    return false;
  }
  std::unique_ptr<unsigned char[]> window(new unsigned char[kScanChunk + kScanKeep]);
  size_t held = 0;
  int64_t total = 0;
  while (true) {
    const size_t got = fread(window.get() + held, 1, kScanChunk, fp);
    if (got == 0) break;
    // Offset in the file of the window's first byte. In the second round total is 4194304 and 14
    // bytes are held, so it is 4194290.
    const int64_t windowStart = total - static_cast<int64_t>(held);
    held += got;
    if (held > kScanKeep) {
      // The last 14 bytes are not searched yet but moved to the front for the next round. A marker
      // split between two reads is thus met whole, and one already found is not met again.
      const size_t searchable = held - kScanKeep;
      size_t i = 0;
      while (i + kMarkerLength <= searchable) {
        const void* hit = memmem(window.get() + i, searchable - i, kPageMarker, kMarkerLength);
        if (hit == nullptr) break;
        const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - window.get());
        const int64_t t = windowStart + static_cast<int64_t>(at);
        // A marker in the first 4 bytes of the file has no room for the length before it and is
        // ignored.
        if (t >= 4 && (sites.empty() || sites.back() != t - 4)) sites.push_back(t - 4);
        i = at + kMarkerLength;
      }
      memmove(window.get(), window.get() + held - kScanKeep, kScanKeep);
      held = kScanKeep;
    }
    total += static_cast<int64_t>(got);
    if (got < kScanChunk) break;
  }
  fclose(fp);
  return true;
}

// Appends a new index to the damaged file and leaves its old bytes untouched. Pages are numbered
// by their order in the file: sites 1000 and 5000 give
// "<PAGE1:1000><PAGE2:5000><FILE_FEATURE:24>".
bool QvFileRepair::extract_valid_pages_from_corrupt_file_for_fileversion_15(const std::string& path) {
  std::vector<int64_t> sites;
  if (!scan_page_offsets_from_file_for_fileversion_15(path, sites) || sites.empty()) return false;
  std::string text;
  for (size_t k = 0; k < sites.size(); ++k) {
    text += "<PAGE" + std::to_string(k + 1) + ":" + std::to_string(sites[k]) + ">";
  }
  text += "<FILE_FEATURE:24>";
  FILE* fp = qv_fopen(path, "rb+");
  if (fp == nullptr) {
    LOG(ERROR) << "open file for extraction failed.errno:" << errno << ",errmsg:" << strerror(errno);
    return false;
  }
  const int64_t size = streamEnd(fp);
  // The old size is stored in four bytes as the site of the index, so it must be below 4294967296.
  // Nothing has been written yet, so there is nothing to undo.
  if (size < 0 || size >= (int64_t{1} << 32)) {
    LOG(ERROR) << "Warning: file offset exceeds 4 bytes!";
    qvfff(fp, false, false, true);
    return false;
  }
  unsigned char length[4];
  unsigned char site[4];
  qv::encodeFixed32(length, static_cast<uint32_t>(text.size()));
  qv::encodeFixed32(site, static_cast<uint32_t>(size));
  // For a file of 9000 bytes and a text of 41, the length stands at 9000, the text at 9004, "tail"
  // at 9045 and the site 9000 behind it, for a new size of 9053. The first failing step skips the
  // rest, and an error on finishing the stream counts as well.
  const bool written = qvfwrite(length, 4, 1, fp, QV_WRITE_APPEND) &&
                       qvfwrite(text.data(), text.size(), 1, fp, QV_WRITE_APPEND) &&
                       qvfwrite("tail", 4, 1, fp, QV_WRITE_APPEND) && qvfwrite(site, 4, 1, fp, QV_WRITE_APPEND) &&
                       qvfff(fp, true, true, true);
  if (!written) {
    // A half-written index would end the file in bytes that look like one.
    LOG(ERROR) << "write extracted index error";
    qvfff(fp, false, false, true);
    qvtruncate(path, size);
    return false;
  }
  return true;
}
