// The note-file container, file type and version readers, identifiers,
// default modules, file verification, page-template data files and file
// copies. Every open goes through the file unit (qv_fileio).
#include "qv_basic/qv_file.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <utility>

#include <opencv2/imgcodecs.hpp>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_utility.h"
#include "tools/ulog.h"

namespace {

// Wall-clock milliseconds, used in pairs to log how long a copy took; gettimeofday can be set
// back, so a difference is not guaranteed to be positive and belongs in logs only.
double nowMs() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

// An empty path counts as absent, so update_file_check treats an empty backup path as having no
// backup. F_OK tests existence and not permission: a file that passes here can still fail to open.
bool pathExists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

// Closes a stream on an error path; the pointer becomes null.
void closeOnError(FILE*& fp) {
  if (fp != nullptr && !qvfff(fp, false, false, true)) LOG(ERROR) << "fclose error";
  fp = nullptr;
}

// Size of the open file (the stream is left at its end).
bool streamSize(FILE* fp, int64_t& size) {
  size = qv_stream_size(fp);
  if (size < 0) {
    LOG(ERROR) << "fseek failed-----errno:" << errno << "errmsg:" << strerror(errno);
    return false;
  }
  return true;
}

bool seekTo(FILE* fp, int64_t offset, int whence) {
  if (fseeko(fp, static_cast<off_t>(offset), whence) != 0) {
    LOG(ERROR) << "fseek failed-----errno:" << errno << "errmsg:" << strerror(errno);
    return false;
  }
  return true;
}

// Reads a little-endian 32-bit value at the stream's position.
bool readFixed32(FILE* fp, uint32_t& v) {
  unsigned char b[4];
  // A short read leaves v as it was, so callers have to test the result before using the value.
  if (fread(b, 1, 4, fp) != 4) return false;
  v = qv::decodeFixed32(b);
  return true;
}

// A block at `site` with payload length `len` lies wholly within the file.
bool blockFits(int64_t site, int64_t len, int64_t fileSize) {
  // The four bytes are the length field in front of the payload. With site 100 and len 20 the
  // block ends at 100 + 4 + 20 = 124: it fits a file of 124 bytes and not one of 123. The 64-bit
  // parameters keep the sum from overflowing for 32-bit sites and lengths near their maximum.
  return site >= 0 && len >= 0 && site + 4 + len <= fileSize;
}

bool isTypeTag(const char* tag) {
  // Compares exactly four bytes, since the tag has no terminator in the file; the caller must have
  // read at least four bytes into the buffer.
  return memcmp(tag, QVNOTEFILE.data(), 4) == 0 || memcmp(tag, QVMARKFILE.data(), 4) == 0 ||
         memcmp(tag, QVSTICKERFILE.data(), 4) == 0;
}

// Decimal integer at the start of `text` (white space, sign, digits), as
// strtol reads it; false when there is no number or it leaves 32 bits.
bool parseInt32(const std::string& text, int32_t& out) {
  // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left from an
  // earlier call would otherwise reject a good number. Trailing text is accepted: "12abc" gives
  // 12, while "abc" leaves end at begin and fails.
  errno = 0;
  const char* begin = text.c_str();
  char* end = nullptr;
  const long long v = strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Key and value must not break the <key:value> framing.
bool checkModuleText(const std::string& key, const std::string& value) {
  // The reader cuts entries at '>' and then splits each at its first ':', so a colon is refused in
  // a key but allowed in a value: key K with value a:b is written as <K:a:b> and its value still
  // reads back as a:b. A NUL is refused in both because read_moduleitem_from_file takes the block
  // as a C string and would lose what follows.
  if (key.find_first_of(":>") != std::string::npos || key.find('\0') != std::string::npos) {
    LOG(ERROR) << "module key holds a reserved character, key:" << key;
    return false;
  }
  if (value.find('>') != std::string::npos || value.find('\0') != std::string::npos) {
    LOG(ERROR) << "module value holds a reserved character, key:" << key;
    return false;
  }
  return true;
}

// Writes one length-prefixed text block in append mode.
bool writeTextBlock(FILE*& fp, const std::string& text) {
  // The size is checked before it is narrowed to the 32-bit field, which the readers take as
  // signed and refuse when negative. On failure the caller's stream is closed and its pointer set
  // to null, a contract the module writers pass on to their own callers.
  if (text.size() >= QV_MAX_FILE_SIZE) {
    LOG(ERROR) << "file will larger than 2G";
    closeOnError(fp);
    return false;
  }
  unsigned char len[4];
  qv::encodeFixed32(len, static_cast<uint32_t>(text.size()));
  if (!qvfwrite(len, 4, 1, fp, QV_WRITE_APPEND) || !qvfwrite(text.data(), text.size(), 1, fp, QV_WRITE_APPEND)) {
    LOG(ERROR) << "qvfwrite error";
    closeOnError(fp);
    return false;
  }
  return true;
}

// Group of a key in index order.
int sortGroup(const std::string& key) {
  // The position in this table is the sort rank, so reordering the entries changes the order of
  // every sorted index. "PAGE3" gives 0, "LINKI_1" gives 4, and a key with none of these prefixes
  // gives 5 and sorts last. A key shorter than a prefix does not match it.
  static const char* const prefixes[] = {"PAGE", "TITLE_", "KEYWORD_", "LINKO_", "LINKI_"};
  for (int i = 0; i < 5; ++i) {
    if (key.compare(0, strlen(prefixes[i]), prefixes[i]) == 0) return i;
  }
  return 5;
}

// Needs a key of at least four characters, or substr throws; sortByIndexOrder keeps to this by
// calling it for group 0 only. "PAGE12" gives 12, and "PAGE" or "PAGEX" gives 0, which puts such
// keys ahead of page 1.
int64_t pageNumberOf(const std::string& key) {
  int32_t n = 0;
  if (!parseInt32(key.substr(4), n)) return 0;
  return n;
}

// Sorts items by the index order of their keys; each key's group and page
// number are computed once.
template <typename Item>
void sortByIndexOrder(std::vector<Item>& items) {
  struct Rank {
    int group;
    int64_t page;
    size_t at;
  };
  // Small rank records are sorted in place of the items, and `at` remembers where each item stood,
  // so an item is moved once at the end however many comparisons the sort makes.
  std::vector<Rank> ranks(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const int group = sortGroup(items[i].key);
    ranks[i] = {group, group == 0 ? pageNumberOf(items[i].key) : 0, i};
  }
  // The comparison still reads keys from items, so nothing may be moved out of items until the
  // sort is done. Pages compare as numbers, which puts PAGE2 before PAGE10; keys of the other
  // groups compare as text. Being stable, the sort keeps entries with equal page numbers or equal
  // keys in their earlier order.
  std::stable_sort(ranks.begin(), ranks.end(), [&items](const Rank& a, const Rank& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.group == 0) return a.page < b.page;
    return items[a.at].key < items[b.at].key;
  });
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  for (const Rank& r : ranks) sorted.push_back(std::move(items[r.at]));
  items.swap(sorted);
}

// An unknown type yields the text "NULL" and not an empty string, and that text is what ends up in
// APPLY_EQUIPMENT.
std::string machineNameOrNull(int machineType) {
  switch (machineType) {
    case 2: return "R8Q";
    case 3: return "R7Q";
    case 4: return "T8";
    case 5: return "T7";
    default: return "NULL";
  }
}

std::string kindText(int fileKind) {
  switch (fileKind) {
    case QV_KIND_NOTE: return "NOTE";
    case QV_KIND_MARK: return "MARK";
    case QV_KIND_STICKER: return "STICKER";
    default: return "";
  }
}

// Passes sort as false, so the entries land in the file in the order the generate functions list
// them. When the write itself fails, the writer has already closed fp and set it to null, which is
// why the callers return the result without closing anything.
bool writeGenerated(FILE*& fp, std::vector<ModuleItem>& items) {
  if (!write_moduleitem_to_file(fp, items, false)) {
    LOG(ERROR) << "write_moduleitem_to_file failed";
    return false;
  }
  return true;
}

// One chunk buffer of whole-file copies.
constexpr size_t COPY_CHUNK = 1048576;

// Copies `size` bytes of `src` from its start to `dst` in 1 MiB chunks.
bool copyChunks(FILE* src, FILE*& dst, int64_t size, int mode) {
  // The nothrow form turns a failed allocation into a null pointer, which is reported as a logged
  // false instead of an exception passing through code that holds raw FILE pointers.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[COPY_CHUNK + 1]);
  if (!buffer) {
    LOG(ERROR) << "malloc error";
    return false;
  }
  // src must already stand at its start. A size of 2621440 is copied as 1048576, 1048576 and
  // 524288 bytes; a size of 0 copies nothing and succeeds. A short read is a failure because the
  // length written ahead of the data has already promised `size` bytes.
  int64_t left = size;
  while (left > 0) {
    memset(buffer.get(), 0, COPY_CHUNK + 1);
    const size_t want = static_cast<size_t>(std::min<int64_t>(left, COPY_CHUNK));
    if (fread(buffer.get(), 1, want, src) != want) {
      LOG(ERROR) << "file read failed-----errno:" << errno << ",errmsg:" << strerror(errno);
      return false;
    }
    if (!qvfwrite(buffer.get(), want, 1, dst, mode)) {
      LOG(ERROR) << "qvfwrite error";
      return false;
    }
    left -= static_cast<int64_t>(want);
  }
  return true;
}

// Writes the 32-bit length `size`, then the whole of `src` from its start.
bool writeLengthAndCopy(FILE* src, FILE*& dst, int64_t size, int mode) {
  // The cast keeps only the low 32 bits, so callers compare size with QV_MAX_FILE_SIZE first.
  // Neither stream is closed here on failure; that is left to the caller.
  unsigned char len[4];
  qv::encodeFixed32(len, static_cast<uint32_t>(size));
  if (!qvfwrite(len, 4, 1, dst, mode)) {
    LOG(ERROR) << "qvfwrite error";
    return false;
  }
  // The callers measured src with streamSize, which leaves it at its end; without this rewind the
  // first read would return nothing.
  return seekTo(src, 0, SEEK_SET) && copyChunks(src, dst, size, mode);
}

}  // namespace

// ---- Container pieces -------------------------------------------------------

bool write_headerstr_to_file(FILE*& fp, const std::string& header) {
  // The header goes in as bare bytes, without the length field that blocks carry, because readers
  // find the type tag at offset 0 and the version at offset 4.
  if (header.empty()) {
    LOG(ERROR) << "file header string error";
    closeOnError(fp);
    return false;
  }
  if (!qvfwrite(header.data(), header.size(), 1, fp, QV_WRITE_AT_START)) {
    LOG(ERROR) << "qvfwrite error";
    closeOnError(fp);
    return false;
  }
  return true;
}

// Readers take the index site from the last four bytes and the tag from the four before them, so
// the tag must be written first and nothing may follow the site. With an index at 1000 holding 50
// bytes of text, the block ends at 1054, the tag fills 1054 to 1057 and the site 1058 to 1061.
bool write_tailstr_to_file(FILE*& fp, unsigned long site) {
  if (!qvfwrite(QVFILETAIL.data(), 4, 1, fp, QV_WRITE_APPEND)) {
    LOG(ERROR) << "qvfwrite tail error";
    closeOnError(fp);
    return false;
  }
  unsigned char b[4];
  qv::encodeFixed32(b, static_cast<uint32_t>(site));
  if (!qvfwrite(b, 4, 1, fp, QV_WRITE_APPEND)) {
    LOG(ERROR) << "qvfwrite tail offset error";
    closeOnError(fp);
    return false;
  }
  return true;
}

namespace {

// Writes the items as one text block of "<key:value>" entries; `valueOf`
// gives an item's value text.
template <typename Item, typename ValueOf>
bool writeModuleBlock(FILE*& fp, std::vector<Item>& items, bool sort, ValueOf valueOf) {
  if (fp == nullptr) {
    LOG(ERROR) << "ERROR para fp is null";
    return false;
  }
  // An empty list is an error and also closes the stream, since the reader does not accept a block
  // without entries.
  if (items.empty()) {
    closeOnError(fp);
    return false;
  }
  // Sorting reorders the caller's own vector, not a copy.
  if (sort) sortByIndexOrder(items);
  std::string text;
  for (const Item& item : items) {
    // Binding to a const reference serves both kinds of valueOf: one returns a reference to the
    // stored text, which is not copied, and the other returns a temporary string, whose life is
    // extended to the end of this loop pass.
    const std::string& value = valueOf(item);
    if (!checkModuleText(item.key, value)) {
      closeOnError(fp);
      return false;
    }
    // Two entries A=1 and B=2 give "<A:1><B:2>", 10 bytes of text and 14 in the file with the
    // length field. Each entry is checked before it is added, and the text is written after the
    // loop, so a refused key leaves no part of this block in the file.
    text.append("<").append(item.key).append(":").append(value).append(">");
  }
  return writeTextBlock(fp, text);
}

}  // namespace

bool write_moduleitem_to_file(FILE*& fp, std::vector<ModuleItem>& items, bool sort) {
  // The spelled-out return type matters: with a deduced one the lambda would return a copy of each
  // value.
  return writeModuleBlock(fp, items, sort, [](const ModuleItem& item) -> const std::string& { return item.value; });
}

// Sites are written as signed decimals. A site of 2147483648 or more therefore appears as a
// negative number, and parse_modulesii turns it back into the same unsigned value: 4294967295 is
// written as -1 and read as 4294967295.
bool write_modulesii_to_file(FILE*& fp, std::vector<ModuleQvIndexItem>& items, bool sort) {
  // A decimal site never holds a reserved character.
  return writeModuleBlock(fp, items, sort,
                          [](const ModuleQvIndexItem& item) { return std::to_string(static_cast<int32_t>(item.site)); });
}

// Every failure with a non-null fp closes the stream and sets the pointer to null, so the caller
// must not use it again. On success the stream stays open, just after the block. `items` changes
// only on success, as the entries are built in a local vector and swapped in at the end.
bool read_moduleitem_from_file(FILE*& fp, std::vector<ModuleItem>& items, int site) {
  if (fp == nullptr) {
    LOG(ERROR) << "ERROR para fp is null";
    return false;
  }
  if (site < 0) {
    LOG(ERROR) << "moduleitem_site is error cause it's negative";
    closeOnError(fp);
    return false;
  }
  int64_t size = 0;
  if (!streamSize(fp, size)) {
    closeOnError(fp);
    return false;
  }
  // There must be room for the length field itself before it is read; the sum is made in 64 bits
  // so that a site close to the int maximum does not wrap.
  if (static_cast<int64_t>(site) + 4 > size) {
    LOG(ERROR) << "moduleitem_site is error. moduleitem_site:" << site << " file_size:" << size;
    closeOnError(fp);
    return false;
  }
  uint32_t raw = 0;
  if (!seekTo(fp, site, SEEK_SET)) {
    closeOnError(fp);
    return false;
  }
  if (!readFixed32(fp, raw)) {
    LOG(ERROR) << "content size read file failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    closeOnError(fp);
    return false;
  }
  const int32_t len = static_cast<int32_t>(raw);
  // The length comes from the file, so it is held against the file size before it decides how much
  // memory to allocate. A block that would run past the end takes this branch as well as a
  // negative length.
  if (len < 0 || len > size || !blockFits(site, len, size)) {
    LOG(ERROR) << "read_size is error cause it's negative:" << len;
    closeOnError(fp);
    return false;
  }
  // The trailing () zeroes the buffer, and the one extra byte stays zero after the read, which
  // ends the text for the C-string constructor below.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(len) + 1]());
  if (!buffer) {
    LOG(ERROR) << "malloc failed :" << len;
    closeOnError(fp);
    return false;
  }
  if (len == 0 || fread(buffer.get(), 1, static_cast<size_t>(len), fp) != static_cast<size_t>(len)) {
    LOG(ERROR) << "content read file failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    closeOnError(fp);
    return false;
  }
  // The text stops at the first NUL in the block, so the checks for '<' and '>' look at what
  // precedes it and bytes behind it are ignored.
  const std::string text(buffer.get());
  if (text.empty() || text.front() != '<' || text.back() != '>') {
    LOG(ERROR) << "module format error";
    closeOnError(fp);
    return false;
  }
  const std::vector<std::string> pieces = split_index(text, ">");
  // The vector gets its full size first because parse_moduleitem fills an existing slot and
  // ignores a position outside the vector.
  std::vector<ModuleItem> parsed(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) parse_moduleitem(pieces[i], ":", i, parsed);
  if (parsed.empty()) {
    LOG(ERROR) << "module item is 0";
    closeOnError(fp);
    return false;
  }
  items.swap(parsed);
  return true;
}

void parse_moduleitem(const std::string& piece, const std::string& delims, size_t pos,
                      std::vector<ModuleItem>& items) {
  if (pos >= items.size()) return;
  // find_first_of stops at the first character that is any one of delims, so later delimiters stay
  // in the value: "K:a:b" gives K and "a:b". Without a delimiter the whole piece becomes both key
  // and value.
  const size_t cut = piece.find_first_of(delims);
  if (cut == std::string::npos) {
    items[pos].key = piece;
    items[pos].value = piece;
    return;
  }
  items[pos].key = piece.substr(0, cut);
  items[pos].value = piece.substr(cut + 1);
}

void parse_modulesii(const std::string& piece, const std::string& delims, size_t pos,
                     std::vector<ModuleQvIndexItem>& items) {
  if (pos >= items.size()) return;
  const size_t cut = piece.find_first_of(delims);
  const std::string value = cut == std::string::npos ? piece : piece.substr(cut + 1);
  items[pos].key = cut == std::string::npos ? piece : piece.substr(0, cut);
  int32_t site = 0;
  // A value that is not a 32-bit number is logged and stored as site 0, which verify_file_useful
  // treats as naming no block. The entry itself is kept, so the count and order of the entries do
  // not change.
  if (!parseInt32(value, site)) {
    LOG(ERROR) << "index site text error, key:" << items[pos].key;
    site = 0;
  }
  items[pos].site = static_cast<uint32_t>(site);
}

namespace {

bool seekToTail(FILE*& fp, int64_t& end) {
  if (fp == nullptr) {
    LOG(ERROR) << "ERROR para fp is null";
    return false;
  }
  // The version text starts at offset 4, right behind the type tag. From here on each failure
  // closes the stream and sets the caller's pointer to null.
  if (fseeko(fp, 4, SEEK_SET) != 0) {
    LOG(ERROR) << "fseek failed-----errno:" << errno << "errmsg:" << strerror(errno);
    closeOnError(fp);
    return false;
  }
  std::string version(QVFILE_VERSION.size(), '\0');
  if (fread(&version[0], 1, version.size(), fp) != version.size()) {
    LOG(ERROR) << "read file tail failed-----errno:" << errno << "errmsg:" << strerror(errno);
    closeOnError(fp);
    return false;
  }
  // A version shorter than its field is padded with NULs; cutting at the first one keeps the
  // padding out of the comparison below.
  version.resize(strlen(version.c_str()));
  // The comparison is textual, which orders versions correctly as long as they share a prefix and
  // end in the same number of digits. A file with an older version passes without a look at its
  // tail tag.
  if (version.compare(QVFILE_VERSION) >= 0) {
    char tag[4];
    if (fseeko(fp, -QV_FILE_TAIL_SIZE, SEEK_END) != 0) {
      LOG(ERROR) << "fseek failed-----errno:" << errno << "errmsg:" << strerror(errno);
      closeOnError(fp);
      return false;
    }
    if (fread(tag, 1, 4, fp) != 4 || memcmp(tag, QVFILETAIL.data(), 4) != 0) {
      LOG(ERROR) << "file tail str error";
      closeOnError(fp);
      return false;
    }
  }
  // Besides giving the size, this moves the stream to the end of the file, the position both
  // overloads of seek_to_filetail promise.
  if (!streamSize(fp, end)) {
    closeOnError(fp);
    return false;
  }
  // Keeps the result within 32 signed bits, so the overload with an int result can narrow it
  // without loss.
  if (end > INT32_MAX) {
    LOG(ERROR) << "file will larger than 2G";
    closeOnError(fp);
    return false;
  }
  return true;
}

}  // namespace

bool seek_to_filetail(FILE*& fp) {
  int64_t end = 0;
  if (!seekToTail(fp, end)) return false;
  if (end == 0) {
    LOG(ERROR) << "wrong file tail site, no possible 0";
    closeOnError(fp);
    return false;
  }
  return true;
}

// `end` is the file size, so it lies behind the tail and not at the tail's tag. It is left
// unchanged on failure.
bool seek_to_filetail(FILE*& fp, int& end) {
  int64_t pos = 0;
  if (!seekToTail(fp, pos)) return false;
  end = static_cast<int>(pos);
  return true;
}

// Returns -1 for a null stream and for a failed seek or tell. The stream's position is moved to
// the end, so a caller that wants to read must seek again afterwards.
int64_t qv_stream_size(FILE* fp) {
  if (fp == nullptr || fseeko(fp, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(fp);
  return end < 0 ? -1 : static_cast<int64_t>(end);
}

bool read_u32_from_stream(FILE* fp, uint32_t& v) {
  unsigned char raw[4];
  if (fp == nullptr || fread(raw, 1, 4, fp) != 4) return false;
  v = qv::decodeFixed32(raw);
  return true;
}

bool write_data_to_file(FILE*& fp, const void* data, int length) {
  if (fp == nullptr) {
    LOG(ERROR) << "ERROR para fp is null";
    return false;
  }
  // Length 0 is refused, so this function cannot write an empty block. As with a negative length
  // or null data, the refusal costs the caller its stream: it is closed and the pointer becomes
  // null.
  if (length == 0) {
    LOG(ERROR) << "data_len is 0";
    closeOnError(fp);
    return false;
  }
  if (length < 0) {
    LOG(ERROR) << "data_len is negative:" << length;
    closeOnError(fp);
    return false;
  }
  if (data == nullptr) {
    LOG(ERROR) << "data_write is nullptr";
    closeOnError(fp);
    return false;
  }
  unsigned char len[4];
  qv::encodeFixed32(len, static_cast<uint32_t>(length));
  if (!qvfwrite(len, 4, 1, fp, QV_WRITE_APPEND) ||
      !qvfwrite(data, static_cast<size_t>(length), 1, fp, QV_WRITE_APPEND)) {
    LOG(ERROR) << "qvfwrite error";
    closeOnError(fp);
    return false;
  }
  return true;
}

namespace {

// Opens `path`, reads the length of the block at `site` and checks that the
// block lies within the file. The stream is left after the length field.
bool openBlock(const std::string& path, long site, FILE*& fp, int32_t& len) {
  // Unlike the readers that take a stream, a failure here can leave fp open. The callers therefore
  // pass it to closeRead whether or not the block was accepted.
  fp = qv_fopen(path, "rb");
  if (fp == nullptr) {
    LOG(ERROR) << "file unuseful";
    return false;
  }
  int64_t size = 0;
  // streamSize leaves the stream at its end, so the seek has to follow it. A negative site makes
  // the seek fail and is refused there.
  if (!streamSize(fp, size) || !seekTo(fp, site, SEEK_SET)) return false;
  uint32_t raw = 0;
  if (!readFixed32(fp, raw)) {
    LOG(ERROR) << "content size read file failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    return false;
  }
  len = static_cast<int32_t>(raw);
  if (len < 0) {
    LOG(ERROR) << "data_len is error cause it's negative. " << len;
    return false;
  }
  if (!blockFits(site, len, size)) {
    LOG(ERROR) << "data_len is error cause it reaches past the end of file. " << len;
    return false;
  }
  return true;
}

// Used on success and failure alike: it can turn a good result into a failure when the close
// fails, but it does not turn a failure into success. A null stream, left by a failed open,
// returns ok as it came.
bool closeRead(FILE*& fp, bool ok) {
  if (fp != nullptr && fclose(fp) != 0) {
    LOG(ERROR) << "fclose error";
    ok = false;
  }
  fp = nullptr;
  return ok;
}

}  // namespace

bool read_length_from_file(const std::string& path, long site, int& length) {
  // Zero stands for every case where the block was not accepted. The real length is stored only
  // once openBlock has shown that the block lies inside the file, so a caller may size the buffer
  // for read_data_from_file with it.
  length = 0;
  FILE* fp = nullptr;
  int32_t len = 0;
  const bool ok = openBlock(path, site, fp, len);
  if (ok) length = len;
  return closeRead(fp, ok);
}

bool read_data_from_file(const std::string& path, long site, unsigned char* buffer, int capacity) {
  if (buffer == nullptr) {
    LOG(ERROR) << "data_buff is nullptr";
    return false;
  }
  FILE* fp = nullptr;
  int32_t len = 0;
  bool ok = openBlock(path, site, fp, len);
  // Checked before any byte is read: a block larger than the buffer is refused, not cut short. A
  // smaller block fills the front of the buffer, leaves the rest untouched, and its length is not
  // reported here.
  if (ok && len > capacity) {
    LOG(ERROR) << "data_len is larger than the buffer:" << len << " capacity:" << capacity;
    ok = false;
  }
  if (ok && fread(buffer, 1, static_cast<size_t>(len), fp) != static_cast<size_t>(len)) {
    LOG(ERROR) << "content read file failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    ok = false;
  }
  return closeRead(fp, ok);
}

// Takes over src: it is closed and its pointer set to null on success as well as on failure. dst
// stays open on success, so that more blocks can follow, and is closed on failure.
bool write_user_styledata_to_file(FILE*& dst, FILE*& src) {
  if (dst == nullptr || src == nullptr) {
    LOG(ERROR) << "ERROR para fp is null";
    closeOnError(dst);
    closeOnError(src);
    return false;
  }
  int64_t size = 0;
  bool ok = streamSize(src, size);
  // An empty source is refused here, whereas write_file_data_to_objfile stores one as a block of
  // length 0.
  if (ok && size <= 0) {
    LOG(ERROR) << "wrong content length 0";
    ok = false;
  }
  if (ok && size >= static_cast<int64_t>(QV_MAX_FILE_SIZE)) {
    LOG(ERROR) << "file will larger than 2G";
    ok = false;
  }
  ok = ok && writeLengthAndCopy(src, dst, size, QV_WRITE_APPEND);
  if (!ok) {
    closeOnError(dst);
    closeOnError(src);
    return false;
  }
  const int rc = fclose(src);
  // The stream is gone after fclose even when fclose reports an error, so the pointer is dropped
  // before the result is looked at and no second close can happen.
  src = nullptr;
  if (rc != 0) {
    LOG(ERROR) << "fclose error";
    closeOnError(dst);
    return false;
  }
  return true;
}

void sort_moduleitem_asc(std::vector<ModuleItem>& items) { sortByIndexOrder(items); }

void sort_modulesii_asc(std::vector<ModuleQvIndexItem>& items) { sortByIndexOrder(items); }

void change_frontpart_moduleitem(std::vector<ModuleItem>& items, const std::string& replacement,
                                 size_t pos, size_t count) {
  for (ModuleItem& item : items) {
    // std::string::replace throws when pos lies behind the end, so shorter keys are left as they
    // are. With pos 0, count 4 and replacement "P", "PAGE12" becomes "P12"; with pos equal to the
    // key's length the replacement is appended.
    if (pos <= item.key.size()) item.key.replace(pos, count, replacement);
  }
}

// ---- File type, version and identifiers ------------------------------------

namespace {

// Logs a failed read with the errno it left.
void logReadError(const char* what) {
  LOG(ERROR) << what << "-----errno:" << errno << ",errmsg:" << strerror(errno);
}

// Reads the first `want` bytes of the file at `path` into `head` (fewer where
// the file is shorter) and hands them to `check` before the file is closed, so
// that what `check` logs comes before a failed close. False when the file does
// not open, the seek fails, `check` refuses the bytes or the close fails.
template <typename Check>
bool readFileHead(const std::string& path, size_t want, std::string& head, Check check) {
  FILE* fp = qv_fopen(path, "rb");
  if (fp == nullptr) return false;
  bool ok = true;
  if (fseeko(fp, 0, SEEK_SET) != 0) {
    LOG(ERROR) << "fseek error-----errno:" << errno << ",errmsg:" << strerror(errno);
    ok = false;
  } else {
    head.assign(want, '\0');
    // Shrinks head to what was actually read, and that size is how the checks notice a short file:
    // asking for 24 bytes of a 10-byte file gives a head of size 10.
    head.resize(fread(&head[0], 1, want, fp));
    ok = check(head);
  }
  if (fclose(fp) != 0) {
    LOG(ERROR) << "fclose error";
    return false;
  }
  return ok;
}

// A head of the type tag and the version text: `tagReadError` is logged when
// the tag is short, "file type error" for an unknown tag and
// `versionReadError` when the version text is short.
bool checkVersionHead(const std::string& head, const char* tagReadError, const char* versionReadError) {
  // The order matters: isTypeTag compares four bytes without knowing the length, so the size has
  // to be tested first. The version's length is tested last, so an unknown file is reported as a
  // type error even when it is also too short.
  if (head.size() < 4) {
    logReadError(tagReadError);
    return false;
  }
  if (!isTypeTag(head.data())) {
    LOG(ERROR) << "file type error";
    return false;
  }
  if (head.size() < 4 + QVFILE_VERSION.size()) {
    logReadError(versionReadError);
    return false;
  }
  return true;
}

// The version text of a checked head, up to its first NUL.
std::string versionOfHead(const std::string& head) { return std::string(head.c_str() + 4); }

// The first `want` bytes of the file up to their first NUL, logged after
// `label`; empty when they cannot be read whole.
std::string headText(const std::string& path, size_t want, const char* label) {
  std::string head;
  const bool ok = readFileHead(path, want, head, [want](const std::string& h) {
    if (h.size() == want) return true;
    logReadError("read file error");
    return false;
  });
  if (!ok) return "";
  const std::string text(head.c_str());
  LOG(INFO) << label << text;
  return text;
}

}  // namespace

// Returns whatever the first four bytes are, up to a NUL, without comparing them with the known
// tags; get_file_version does make that comparison.
std::string get_file_type(const std::string& path) { return headText(path, 4, "file_type:"); }

std::string get_file_version(const std::string& path) {
  std::string head;
  const bool ok = readFileHead(path, 4 + QVFILE_VERSION.size(), head, [](const std::string& h) {
    return checkVersionHead(h, "read file error", "read file ver failed");
  });
  if (!ok) return "";
  const std::string version = versionOfHead(head);
  LOG(INFO) << "file_version:" << version;
  return version;
}

// Takes the 20 bytes from offset 0, so it suits files whose version text stands at the very start.
// On a file with a type tag, the result would begin with that tag.
std::string get_file_version_oldr7(const std::string& path) { return headText(path, 20, "file_version:"); }

std::string get_fileversion(const std::string& path) {
  if (path.empty()) {
    LOG(ERROR) << "ERROR para file_path is null";
    return "";
  }
  FILE* fp = qv_fopen(path, "rb");
  if (fp == nullptr) {
    LOG(ERROR) << "open file failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    return "";
  }
  std::string head(4 + QVFILE_VERSION.size(), '\0');
  int64_t size = 0;
  bool ok = streamSize(fp, size);
  // The minimum is the tag of 4 bytes, the version, and 4 more, the size of the index site that
  // closes a file. A shorter file is refused even if its version could be read.
  if (ok && size < static_cast<int64_t>(QVFILE_VERSION.size()) + 8) {
    LOG(ERROR) << "filesize error";
    ok = false;
  }
  if (ok && !seekTo(fp, 0, SEEK_SET)) ok = false;
  if (ok) {
    // head was made with its full length and is now cut to the bytes read, so checkVersionHead
    // sees a short read as a short head.
    head.resize(fread(&head[0], 1, head.size(), fp));
    ok = checkVersionHead(head, "idenification read file failed", "idenification read file failed");
  }
  // The version stands even when the close fails.
  if (fclose(fp) != 0) LOG(ERROR) << "fclose error";
  if (!ok) return "";
  return versionOfHead(head);
}

bool is_q_series_note(const std::string& path) {
  const std::string version = get_fileversion(path);
  // An unreadable file and one with another version both give false; a caller that needs to tell
  // them apart has to ask get_fileversion itself.
  if (version.empty()) return false;
  return std::find(QVFILE_HISTORY_VERSIONS.begin(), QVFILE_HISTORY_VERSIONS.end(), version) !=
         QVFILE_HISTORY_VERSIONS.end();
}

std::string get_localtime_ms() { return local_time_text(6); }

namespace {

std::string randomIdChars() {
  static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The generator is shared by all callers, and drawing from it changes its state, so the lock
  // covers the whole loop. It is seeded once, on the first call.
  static std::mutex mutex;
  static std::mt19937 engine{std::random_device{}()};
  // Both bounds are included: 0 to 61 covers the 10 digits and 2 times 26 letters and leaves out
  // the string's closing NUL.
  std::uniform_int_distribution<int> pick(0, 61);
  std::lock_guard<std::mutex> lock(mutex);
  std::string out;
  for (int i = 0; i < 12; ++i) out.push_back(alphabet[pick(engine)]);
  return out;
}

}  // namespace

// The id is "F", the local time text and twelve random characters; the random part separates ids
// made within the same time text. generate_pageid builds its id in the same way behind "P".
std::string generate_fileid() {
  const std::string chars = randomIdChars();
  const std::string id = "F" + get_localtime_ms() + chars;
  LOG(INFO) << "fileid:" << id;
  return id;
}

std::string generate_pageid(bool log) {
  const std::string chars = randomIdChars();
  const std::string id = "P" + get_localtime_ms() + chars;
  if (log) LOG(INFO) << "pageid:" << id;
  return id;
}

// ---- Default modules of new files ------------------------------------------

namespace {

std::vector<ModuleItem> fileFeatureItems(int machineType, int fileKind, const std::string& fileId,
                                         const std::string& recognType, const std::string& language,
                                         const std::string& horizontalCheck, const std::string& antialias) {
  const std::string type = kindText(fileKind);
  const std::string equipment = machineNameOrNull(machineType);
  // A sticker gets this shorter list, so the recognition type, language and horizontal check
  // passed in have no effect for it. Any other kind, including one that kindText does not know,
  // gets the long list.
  if (fileKind == QV_KIND_STICKER) {
    return {{"FILE_TYPE", type},      {"APPLY_EQUIPMENT", equipment}, {"FILE_PARSE_TYPE", "0"},
            {"KELVO_ETMD", "0"},      {"FILE_ID", fileId},            {"ANTIALIASING_CONVERT", antialias}};
  }
  return {{"FILE_TYPE", type},
          {"APPLY_EQUIPMENT", equipment},
          {"FINALOPERATION_PAGE", "1"},
          {"FINALOPERATION_LAYER", "1"},
          {"DEVICE_DPI", "0"},
          {"SOFT_DPI", "0"},
          {"FILE_PARSE_TYPE", "0"},
          {"KELVO_ETMD", "0"},
          {"FILE_ID", fileId},
          {"FILE_RECOGN_TYPE", recognType},
          {"FILE_RECOGN_LANGUAGE", language},
          {"HORIZONTAL_CHECK", horizontalCheck},
          {"IS_OLD_APPLY_EQUIPMENT", "1"},
          {"ANTIALIASING_CONVERT", antialias}};
}

}  // namespace

bool generate_filefeature(FILE*& fp, int machineType, int fileKind, unsigned long recognType,
                          const std::string& recognLanguage, int horizontalCheck,
                          const std::string& fileIdStem, int antialiasingState) {
  // A stem given by the caller replaces the random id, and then neither the clock nor the random
  // generator is used in this line.
  const std::string fileId =
      fileIdStem.empty() ? generate_fileid() : fileIdStem + "FILEID" + padding_zero_page(0, false);
  std::vector<ModuleItem> items =
      fileFeatureItems(machineType, fileKind, fileId, std::to_string(recognType), recognLanguage,
                       std::to_string(horizontalCheck), std::to_string(antialiasingState));
  return writeGenerated(fp, items);
}

bool generate_filefeature_with_fileid(FILE*& fp, int machineType, const std::string& fileId, int fileKind) {
  std::vector<ModuleItem> items = fileFeatureItems(machineType, fileKind, fileId, "0", "none", "0", "0");
  return writeGenerated(fp, items);
}

bool generate_layerfeature(FILE*& fp, int bitmapSite, const std::string& layerName, int fileKind) {
  // bitmapSite is stored as decimal text and has to be known before the call. The entries written
  // as "0" name no block.
  std::vector<ModuleItem> items = {{"LAYERTYPE", kindText(fileKind)},
                                   {"LAYERPROTOCOL", "KELVO_RLE"},
                                   {"LAYERNAME", layerName},
                                   {"LAYERPATH", "0"},
                                   {"LAYERBITMAP", std::to_string(bitmapSite)},
                                   {"LAYERVECTORGRAPH", "0"},
                                   {"LAYERRECOGN", "0"}};
  return writeGenerated(fp, items);
}

bool generate_pagefeature(FILE*& fp, const std::string& styleName, const std::string& styleMd5,
                          int mainLayerSite, int bgLayerSite, int orientation) {
  // Each call draws a new PAGEID, so writing the same page twice gives it two ids. The two site
  // arguments become decimal text. styleName and styleMd5 must not hold '>' or a NUL, or the whole
  // block is refused and the stream closed.
  std::vector<ModuleItem> items = {{"PAGESTYLE", styleName},
                                   {"PAGESTYLEMD5", styleMd5},
                                   {"LAYERSEQ", "MAINLAYER,BGLAYER"},
                                   {"PAGEID", generate_pageid(true)},
                                   {"MAINLAYER", std::to_string(mainLayerSite)},
                                   {"LAYER1", "0"},
                                   {"LAYER2", "0"},
                                   {"LAYER3", "0"},
                                   {"BGLAYER", std::to_string(bgLayerSite)},
                                   {"TOTALPATH", "0"},
                                   {"THUMBNAILTYPE", "0"},
                                   {"RECOGNSTATUS", "0"},
                                   {"RECOGNTEXT", "0"},
                                   {"RECOGNFILE", "0"},
                                   {"LAYERINFO", DEFAULT_LAYERINFO},
                                   {"RECOGNTYPE", "0"},
                                   {"RECOGNFILESTATUS", "0"},
                                   {"RECOGNLANGUAGE", "none"},
                                   {"ORIENTATION", std::to_string(orientation)},
                                   {"PAGETEXTBOX", "0"},
                                   {"DISABLE", "none"}};
  return writeGenerated(fp, items);
}

// `entries` is taken by value because the write below sorts it; the caller's own list keeps its
// order.
bool generate_fileindex(const std::string& path, std::vector<ModuleQvIndexItem> entries) {
  FILE* fp = qv_fopen(path, "rb+");
  if (fp == nullptr) {
    LOG(ERROR) << "file open error";
    return false;
  }
  // The size before the write is where the index block will begin, so it is taken first and then
  // stored in the tail. For a file of 5000 bytes the index's length field lands at 5000 and the
  // tail records 5000. The blocks named by entries must already be in the file.
  int64_t site = 0;
  if (!streamSize(fp, site)) {
    closeOnError(fp);
    return false;
  }
  if (!write_modulesii_to_file(fp, entries, true)) {
    LOG(ERROR) << "write_modulesii_to_file failed";
    closeOnError(fp);
    return false;
  }
  if (!write_tailstr_to_file(fp, static_cast<unsigned long>(site))) {
    LOG(ERROR) << "write_tailstr_to_file error";
    // No close is needed here, since write_tailstr_to_file has closed the stream on its own
    // failure.
    return false;
  }
  if (!qvfff(fp, true, true, true)) {
    LOG(ERROR) << "qvfff error";
    return false;
  }
  return true;
}

// On success `site` is the offset of the new block's length field, not of its first data byte. It
// is set before the copy starts, so it holds a usable offset only when the call returns true.
bool write_file_data_to_objfile(const std::string& srcPath, const std::string& objPath, int& site) {
  if (!pathExists(objPath)) {
    LOG(ERROR) << "obj_file_path not exist";
    return false;
  }
  if (!pathExists(srcPath)) {
    LOG(ERROR) << "src_file_path not exist";
    return false;
  }
  FILE* src = qv_fopen(srcPath, "rb");
  if (src == nullptr) {
    LOG(ERROR) << "src_fp error";
    return false;
  }
  FILE* obj = qv_fopen(objPath, "rb+");
  if (obj == nullptr) {
    LOG(ERROR) << "obj_fp error";
    closeOnError(src);
    return false;
  }
  int64_t srcSize = 0;
  int64_t objEnd = 0;
  bool ok = streamSize(src, srcSize) && streamSize(obj, objEnd);
  // objEnd is limited as well as the source size because it is returned through an int.
  if (ok && (srcSize >= static_cast<int64_t>(QV_MAX_FILE_SIZE) || objEnd > INT32_MAX)) {
    LOG(ERROR) << "file will larger than 2G";
    ok = false;
  }
  if (ok) site = static_cast<int>(objEnd);
  // streamSize left obj at its end, so although the write mode names no position, the block is
  // appended there.
  ok = ok && writeLengthAndCopy(src, obj, srcSize, QV_WRITE_ANYWHERE);
  if (!ok) {
    closeOnError(obj);
    closeOnError(src);
    return false;
  }
  // Both streams are closed before either result is tested; joining the two calls with && would
  // leave src open when the first one fails.
  const bool objClosed = qvfff(obj, true, true, true);
  const bool srcClosed = fclose(src) == 0;
  if (!objClosed || !srcClosed) {
    LOG(ERROR) << "fclose error";
    return false;
  }
  return true;
}

// ---- Verification -----------------------------------------------------------

bool verify_file_useful(const std::string& path, bool checkExtension) {
  if (path.empty()) {
    LOG(ERROR) << "ERROR para file_path is null";
    return false;
  }
  // The extension is sought in the last path component only, so a dot in a directory name is not
  // mistaken for one: "/a.b/note" has no extension.
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (!pathExists(path)) {
    LOG(ERROR) << "file_path not exist";
    return false;
  }
  FILE* fp = qv_fopen(path, "rb");
  if (fp == nullptr) {
    LOG(ERROR) << "open file failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    return false;
  }
  // The check hops from length field to length field: a small buffer keeps
  // each hop from reading a whole page of the file.
  char hopBuffer[64];
  // setvbuf has to come before the first read or seek on the stream. The stream keeps using this
  // local array until it is closed, so every way out of the function must close fp before it
  // returns.
  setvbuf(fp, hopBuffer, _IOFBF, sizeof hopBuffer);
  auto fail = [&fp](const char* message) {
    if (message != nullptr) LOG(ERROR) << message;
    closeOnError(fp);
    return false;
  };
  auto readFail = [&fp](const char* message) {
    LOG(ERROR) << message << errno << ",errmsg:" << strerror(errno);
    closeOnError(fp);
    return false;
  };
  if (!seekTo(fp, 0, SEEK_SET)) return fail(nullptr);
  char tag[5] = {0};
  if (fread(tag, 1, 4, fp) != 4) return readFail("idenification read file failed-----errno:");
  // Only the first four characters of the extension count, and only its case is ignored, not that
  // of the tag. For a tag "abcd", the extensions "ABCD" and "abcde" pass while "abc" fails.
  if (checkExtension) {
    std::string lower = extension;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (lower.size() < 4 || lower.compare(0, 4, tag, 4) != 0) return fail("file type error");
  }
  if (!isTypeTag(tag)) return fail("file type error");
  std::string version(QVFILE_VERSION.size(), '\0');
  if (!seekTo(fp, 4, SEEK_SET)) return fail(nullptr);
  if (fread(&version[0], 1, version.size(), fp) != version.size()) {
    return readFail("idenification read file failed-----errno:");
  }
  version.resize(strlen(version.c_str()));
  int64_t size = 0;
  if (!streamSize(fp, size)) return fail(nullptr);
  // From this version on the tail must carry its tag; for older files only the index site in the
  // last four bytes is relied on.
  if (version.compare("QV_FILE_VER_20220013") >= 0) {
    char tail[5] = {0};
    // A file smaller than the tail gives a negative offset here, and the seek then fails and
    // refuses the file.
    if (!seekTo(fp, size - QV_FILE_TAIL_SIZE, SEEK_SET)) return fail(nullptr);
    if (fread(tail, 1, 4, fp) != 4) return readFail("site read file failed-----errno:");
    if (memcmp(tail, QVFILETAIL.data(), 4) != 0) return fail("file tail string error");
  }
  uint32_t indexSite = 0;
  if (!seekTo(fp, size - 4, SEEK_SET)) return fail(nullptr);
  if (!readFixed32(fp, indexSite)) return readFail("read tail site data failed-----errno:");
  // The index must start before the four bytes that hold its own site. The comparison is made in
  // 64 bits, so a site above the signed 32-bit range is not taken for a negative one.
  if (static_cast<int64_t>(indexSite) >= size - 4) return fail("file tail site data value error");
  uint32_t rawLen = 0;
  if (!seekTo(fp, indexSite, SEEK_SET)) return fail(nullptr);
  if (!readFixed32(fp, rawLen)) return readFail("content size read file failed-----errno:");
  const int32_t indexLen = static_cast<int32_t>(rawLen);
  if (indexLen < 0 || indexLen > size || !blockFits(indexSite, indexLen, size)) {
    LOG(ERROR) << "read_data_len is error cause it's negative:" << indexLen;
    return fail(nullptr);
  }
  std::vector<ModuleItem> items;
  if (!read_moduleitem_from_file(fp, items, static_cast<int>(indexSite))) {
    LOG(ERROR) << "read_moduleitem_from_file error";
    // The reader has already closed the stream and set fp to null, so a plain return is enough.
    return false;
  }
  if (items.empty()) return fail("no module");
  for (const ModuleItem& item : items) {
    // The values of these two keys are not checked as file offsets.
    if (item.key == "DIRTY" || item.key == "STICKERROTATION") continue;
    errno = 0;
    // Text that does not start with a number reads as 0 and is skipped like a real 0, which names
    // no block. With the index at 5000, a value of 4096 is followed, 6000 is refused, and "0" or
    // "none" is passed over.
    const long long value = strtoll(item.value.c_str(), nullptr, 10);
    if (value == 0) continue;
    if (value < 0 || value > static_cast<long long>(indexSite)) return fail("data offset error");
    if (value + 4 > size) return fail("read_moduleitem_site error");
    // Only the length field at each site is read and held against the file size. The payload is
    // not looked at, so a true result says that the framing holds and nothing about the contents.
    if (!seekTo(fp, value, SEEK_SET)) return fail(nullptr);
    uint32_t raw = 0;
    if (!readFixed32(fp, raw)) return readFail("content size read file failed-----errno:");
    const int32_t len = static_cast<int32_t>(raw);
    if (len < 0 || !blockFits(value, len, size)) {
      LOG(ERROR) << "read_data_len is error cause it's negative:" << len;
      return fail(nullptr);
    }
  }
  if (fclose(fp) != 0) {
    fp = nullptr;
    LOG(ERROR) << "fclose error";
    return false;
  }
  return true;
}

int update_file_check(const std::string& path, const std::string& backupPath) {
  // A missing path returns at once, before the backup is considered; the backup is used only to
  // replace a file that exists and fails verification.
  if (!pathExists(path)) {
    LOG(ERROR) << "src file not exist";
    return QV_ERR_FILE_NOT_EXIST;
  }
  // The backup goes only after the main file has been verified, so a good copy is not dropped
  // while the main file is in doubt. If removing it fails, the call returns an error even though
  // the main file is sound.
  if (verify_file_useful(path, false)) {
    if (!pathExists(backupPath)) return QV_SUCCESS;
    if (!qvremove(backupPath.c_str())) {
      LOG(ERROR) << "bak file remove error.errno:" << errno << ",errmsg:" << strerror(errno);
      return QV_ERR_BACKUP_REMOVE;
    }
    return QV_SUCCESS;
  }
  LOG(ERROR) << "verify_file_useful src file error";
  if (!pathExists(backupPath)) {
    LOG(INFO) << "bak file not exist";
    return QV_ERR_FILE_NOT_EXIST;
  }
  // The backup is verified before it takes the place of the damaged file. When both fail, both are
  // left on disk as they were.
  if (verify_file_useful(backupPath, false)) {
    if (!qvrename(backupPath.c_str(), path.c_str())) {
      LOG(ERROR) << "bak file rename error.errno:" << errno << ",errmsg:" << strerror(errno);
      return QV_ERR_RENAME;
    }
    return QV_SUCCESS;
  }
  LOG(ERROR) << "verify_file_useful bak file error";
  return QV_ERR_NOT_SOUND;
}

// ---- Page-template (style) data files and names ----------------------------

namespace {

// Guards g_systemStyleDir. The setter and the getter both take it, and the getter returns a copy
// made under the lock, so no reader is left with a reference to a string that another thread is
// assigning.
std::mutex g_styleDirMutex;
std::string g_systemStyleDir = "/vendor/etc/notestyle/";

// Decodes a picture as 8-bit single-channel gray; empty when it cannot be read.
cv::Mat decodeGray(const std::string& path, int flags) {
  // Exceptions from the decoder become an empty Mat, so callers have a single condition to test
  // and nothing is thrown past their open files.
  try {
    return qv_imread(path, flags);
  } catch (const cv::Exception& e) {
    LOG(ERROR) << "imread failed: " << e.what();
  } catch (const std::exception& e) {
    LOG(ERROR) << "imread failed: " << e.what();
  }
  return cv::Mat();
}

// The 32-bit length field and the bytes, written where the stream stands.
bool writeLengthAndBytes(FILE*& fp, const unsigned char* data, uint32_t length) {
  unsigned char field[4];
  qv::encodeFixed32(field, length);
  if (!qvfwrite(field, 4, 1, fp, QV_WRITE_ANYWHERE) || !qvfwrite(data, length, 1, fp, QV_WRITE_ANYWHERE)) {
    LOG(ERROR) << "qvfwrite error";
    return false;
  }
  return true;
}

}  // namespace

void set_system_style_dir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_styleDirMutex);
  g_systemStyleDir = dir;
}

std::string get_system_style_dir() {
  std::lock_guard<std::mutex> lock(g_styleDirMutex);
  return g_systemStyleDir;
}

bool generate_white_style(int& length, unsigned char*& data, int machineType) {
  const int width = machineType == 5 ? SCREEN_1920 : SCREEN_1404;
  const int height = machineType == 5 ? SCREEN_2560 : SCREEN_1872;
  // Multiplied in 64 bits and then held against the int maximum, because the compressor takes its
  // length as an int.
  const int64_t pixels = static_cast<int64_t>(width) * height;
  if (width <= 0 || height <= 0 || pixels >= INT32_MAX) {
    LOG(ERROR) << "generate_white_style page size error, width:" << width << " height:" << height;
    return false;
  }
  unsigned char* original = static_cast<unsigned char*>(malloc(static_cast<size_t>(pixels) + 1));
  if (original == nullptr) {
    LOG(ERROR) << "original_value malloc failed";
    return false;
  }
  // Every pixel becomes 255, white in 8-bit gray; the additional last byte is a terminator and is
  // not counted in the length passed on.
  memset(original, 255, static_cast<size_t>(pixels));
  original[pixels] = 0;
  // On success the coded buffer passes to the caller, who has to release it;
  // generate_styledata_file releases a buffer from the same compressor with free. The uncoded page
  // is freed here whatever the result.
  const bool ok = compress_data_by_rle(original, static_cast<int>(pixels), data, length);
  if (!ok) LOG(ERROR) << "compress_data_by_rle error";
  free(original);
  return ok;
}

bool generate_styledata_file(const std::string& picturePath, const std::string& dataPath, bool black) {
  cv::Mat image = decodeGray(picturePath, cv::IMREAD_GRAYSCALE);
  if (image.empty() || image.type() != CV_8UC1) {
    LOG(ERROR) << " src_style_path error";
    return false;
  }
  LOG(INFO) << "png width:" << image.cols << " height:" << image.rows;
  // Rows of a Mat may have gaps between them. Cloning packs them, which the loop and the
  // compressor need because they walk cols * rows bytes in one run.
  if (!image.isContinuous()) image = image.clone();
  const int64_t pixels = static_cast<int64_t>(image.cols) * image.rows;
  if (pixels >= INT32_MAX) {
    LOG(ERROR) << "file will larger than 2G";
    return false;
  }
  if (black) {
    unsigned char* p = image.data;
    for (int64_t i = 0; i < pixels; ++i) {
      // Anything darker than 241 becomes full black and lighter pixels keep their value: 240 turns
      // into 0 and 241 stays 241. Only the decoded image is changed, not the picture file.
      if (p[i] < 241) p[i] = 0;
    }
  }
  unsigned char* coded = nullptr;
  int codedLen = 0;
  if (!compress_data_by_rle(image.data, static_cast<int>(pixels), coded, codedLen)) {
    LOG(ERROR) << "compress_data_by_rle error";
    return false;
  }
  // From here the coded buffer is freed on every return, which the early exits below rely on.
  std::unique_ptr<unsigned char, void (*)(void*)> codedOwner(coded, free);
  QvNewFile file(dataPath);
  // A reference to the holder's own pointer, not a copy of it, so closeOnError sets the holder's
  // pointer to null too and the stream is not closed a second time.
  FILE*& fp = file.fp();
  if (!file.open("wb+")) {
    LOG(ERROR) << "ERROR para fp is null";
    return false;
  }
  if (!writeLengthAndBytes(fp, coded, static_cast<uint32_t>(codedLen))) {
    closeOnError(fp);
    return false;
  }
  if (!qvfff(fp, true, true, true)) {
    LOG(ERROR) << "qvfff error";
    return false;
  }
  // Comes last, once the stream has been written, synced and closed without error; any earlier
  // return leaves the file marked as unfinished, and a file this call created is removed.
  file.keep();
  return true;
}

bool generate_userstyledata_file(const std::string& picturePath, const std::string& dataPath) {
  // Stored as 8-bit gray whatever the picture's channels and depth; for an
  // 8-bit single-channel picture these are its pixels as stored.
  cv::Mat image = decodeGray(picturePath, cv::IMREAD_GRAYSCALE | cv::IMREAD_IGNORE_ORIENTATION);
  if (!image.empty() && !image.isContinuous()) image = image.clone();
  // A data file the call made goes again when the call fails.
  QvNewFile file(dataPath);
  FILE*& fp = file.fp();
  if (!file.open("wb+")) {
    LOG(ERROR) << "ERROR para fp is null";
    return false;
  }
  // The pixels are stored as they are, without the run-length coding that generate_styledata_file
  // applies, so the length field equals cols * rows. A picture of 3 by 2 gives the length 6 and a
  // file of 10 bytes.
  const int64_t pixels = static_cast<int64_t>(image.cols) * image.rows;
  if (pixels >= static_cast<int64_t>(QV_MAX_FILE_SIZE)) {
    LOG(ERROR) << "file will larger than 2G";
    closeOnError(fp);
    return false;
  }
  // An undecodable picture writes the count 0 and then fails on the null pixels.
  const unsigned char* data = image.empty() ? nullptr : image.data;
  if (!writeLengthAndBytes(fp, data, static_cast<uint32_t>(pixels))) {
    closeOnError(fp);
    return false;
  }
  if (!qvfff(fp, true, true, true)) {
    LOG(ERROR) << "qvfff error";
    return false;
  }
  file.keep();
  return true;
}

// Types 3 and 5 are the ones machineNameOrNull calls R7Q and T7. The overload that takes a name
// has to give the same answers, so a change here belongs in both.
std::string determine_white_style_name(int machineType) {
  if (machineType == 3) return "style_white_r7q";
  if (machineType == 5) return "style_white_r7q2";
  return "style_white";
}

std::string determine_white_style_name(const std::string& machineName) {
  if (machineName == "T7") return "style_white_r7q2";
  if (machineName == "R7Q") return "style_white_r7q";
  return "style_white";
}

std::string determine_system_style(const std::string& machineName, int rotation, const std::string& name) {
  std::string style = "style_";
  // These two rotations select the "h_" variant. "T7" with rotation 1090 and the name "lined"
  // gives "style_h_lined_r7q2"; any other rotation gives "style_lined_r7q2", and a machine not
  // tested below gets no suffix.
  if (rotation == 1090 || rotation == 1270) style += "h_";
  style += name;
  if (machineName == "R7Q") {
    style += "_r7q";
  } else if (machineName == "T7") {
    style += "_r7q2";
  }
  return style;
}

// ---- File copies, partial sync and range locks ------------------------------

namespace {

// Largest file that qvfwrite lets a copy make.
constexpr int64_t COPY_LIMIT = static_cast<int64_t>(QV_MAX_FILE_SIZE) - 1;

// The chunk buffer of the copies: 1 MiB and one byte.
struct ChunkBuffer {
  // A failed allocation leaves bytes null, so the object has to be tested as a bool before clear
  // is called, as clear writes through the pointer unchecked.
  ChunkBuffer() : bytes(new (std::nothrow) unsigned char[COPY_CHUNK + 1]) {}
  explicit operator bool() const { return bytes != nullptr; }
  unsigned char* clear() {
    memset(bytes.get(), 0, COPY_CHUNK + 1);
    return bytes.get();
  }
  std::unique_ptr<unsigned char[]> bytes;
};

// Reads up to `want` bytes at `offset`; `got` 0 is the end of the file. A
// failed seek or a read error is false.
bool readAt(FILE* fp, int64_t offset, unsigned char* buffer, size_t want, size_t& got) {
  got = 0;
  if (!seekTo(fp, offset, SEEK_SET)) return false;
  // Fewer bytes than wanted is not an error: the call returns true and got tells how many there
  // were. The stream's error flag is not reset by seeking, so after one read error later calls on
  // the same stream fail too.
  got = fread(buffer, 1, want, fp);
  if (ferror(fp) != 0) {
    LOG(ERROR) << "fread failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    return false;
  }
  return true;
}

// Copies the first `limit` bytes of the file `src` (all of a shorter file)
// into a new or truncated `dst`, whose stream is finished with `sync`. The
// first chunk is read before `dst` is opened, so a source that cannot be
// opened or read leaves `dst` untouched. `limitWarning` is logged when the
// copy reaches `limit`.
bool copyFrontOfFile(const std::string& src, const std::string& dst, int64_t limit, bool sync,
                     const char* limitWarning) {
  FILE* in = qv_fopen(src, "rb");
  if (in == nullptr) {
    LOG(ERROR) << "ERROR para src_fp is null";
    return false;
  }
  // A destination the copy made goes again when the copy fails.
  QvNewFile target(dst);
  FILE*& out = target.fp();
  // Captures references, and out refers to the pointer inside target, so this works before dst is
  // opened, when out is still null, and also afterwards.
  auto fail = [&in, &out]() {
    closeOnError(in);
    closeOnError(out);
    return false;
  };
  ChunkBuffer buffer;
  if (!buffer) {
    LOG(ERROR) << "malloc failed";
    return fail();
  }
  int64_t offset = 0;
  size_t got = 0;
  unsigned char* chunk = buffer.clear();
  // A limit of 0 or less skips the read, got stays 0, and the result is an empty dst.
  if (limit > 0 && !readAt(in, 0, chunk, static_cast<size_t>(std::min<int64_t>(limit, COPY_CHUNK)), got)) {
    return fail();
  }
  if (!target.open("wb+")) {
    LOG(ERROR) << "open dst_path file error:" << dst;
    return fail();
  }
  // With a limit of 1500000 and a longer source, the first pass writes 1048576 bytes, the next
  // read asks for the remaining 451424, and the loop ends with offset at 1500000. The test looks
  // at the offset only, so a source of exactly `limit` bytes also logs the warning.
  while (got > 0) {
    if (!seekTo(out, offset, SEEK_SET)) return fail();
    if (!qvfwrite(chunk, got, 1, out, QV_WRITE_ANYWHERE)) {
      LOG(ERROR) << "qvfwrite error";
      return fail();
    }
    offset += static_cast<int64_t>(got);
    if (offset >= limit) {
      if (limitWarning != nullptr) LOG(WARNING) << limitWarning;
      break;
    }
    chunk = buffer.clear();
    const size_t want = static_cast<size_t>(std::min<int64_t>(limit - offset, COPY_CHUNK));
    if (!readAt(in, offset, chunk, want, got)) return fail();
  }
  // Both streams are finished before the results are tested, so neither stays open. A failure of
  // either one returns without keep, and a destination created here is then removed.
  const bool inClosed = qvfff(in, false, false, true);
  const bool outDone = qvfff(out, true, sync, true);
  if (!inClosed || !outDone) {
    LOG(ERROR) << "fclose error";
    return false;
  }
  target.keep();
  return true;
}

// The index site of a note file from its tail: the u32 in the last 4 bytes,
// from "QV_FILE_VER_20230015" on after the tag "tail". False when it cannot
// be read or is not positive.
bool readIndexSite(FILE* fp, int64_t size, int32_t& site) {
  const int64_t header = 4 + static_cast<int64_t>(QVFILE_VERSION.size());
  // The file must hold the header and the tail side by side; otherwise a tail read from a tiny
  // file would overlap the version text.
  if (size < header + QV_FILE_TAIL_SIZE) return false;
  std::string version(QVFILE_VERSION.size(), '\0');
  if (fseeko(fp, 4, SEEK_SET) != 0 || fread(&version[0], 1, version.size(), fp) != version.size()) return false;
  version.resize(strlen(version.c_str()));
  if (version.compare("QV_FILE_VER_20230015") >= 0) {
    char tag[4];
    if (fseeko(fp, static_cast<off_t>(size - QV_FILE_TAIL_SIZE), SEEK_SET) != 0 || fread(tag, 1, 4, fp) != 4 ||
        memcmp(tag, QVFILETAIL.data(), 4) != 0) {
      return false;
    }
  }
  uint32_t raw = 0;
  if (fseeko(fp, static_cast<off_t>(size - 4), SEEK_SET) != 0 || !readFixed32(fp, raw)) return false;
  // A stored value of 2147483648 or more becomes negative in this cast and is refused by the test
  // that follows. `site` is written even then, so it counts only when the result is true.
  site = static_cast<int32_t>(raw);
  return site > 0;
}

// What the cheap prefix check of syncFile compares: the last bytes before
// the copy's index, a few sampled windows, and the first bytes of every block
// the copy's index names.
constexpr int64_t PREFIX_TAIL_WINDOW = 16 * 1024;
constexpr int64_t BLOCK_WINDOW = 64;
constexpr int PREFIX_SAMPLES = 8;
// An index block longer than this is not parsed for the check.
constexpr int64_t MAX_CHECKED_INDEX = 16 * 1024 * 1024;

// Reads up to `length` bytes at `offset`; `got` is what the file held there.
// False on a read error.
bool preadAt(int fd, int64_t offset, unsigned char* buffer, size_t length, size_t& got) {
  got = 0;
  // pread may deliver less than asked, so the loop goes on until the window is full or the file
  // ends, and starts again after an interrupting signal. It does not move the descriptor's offset,
  // so the FILE streams open on the same descriptors keep their place.
  while (got < length) {
    const ssize_t n = pread(fd, buffer + got, length - got, static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      LOG(ERROR) << "pread failed-----errno:" << errno << ",errmsg:" << strerror(errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Whether [offset, offset + length) holds the same bytes in both files (a
// file that ends inside the window differs). False on a read error.
bool sameWindow(int a, int b, int64_t offset, int64_t length, std::vector<unsigned char>& left,
                std::vector<unsigned char>& right, bool& same) {
  same = true;
  for (int64_t done = 0; done < length && same;) {
    // The size of left is the step, so it must not be 0, and right must be at least as large. With
    // buffers of 16384 bytes, a window of 40000 is compared in steps of 16384, 16384 and 7232. A
    // window of length 0 counts as the same.
    const size_t want = static_cast<size_t>(std::min<int64_t>(length - done, static_cast<int64_t>(left.size())));
    size_t gotA = 0;
    size_t gotB = 0;
    if (!preadAt(a, offset + done, left.data(), want, gotA) || !preadAt(b, offset + done, right.data(), want, gotB)) {
      return false;
    }
    same = gotA == want && gotB == want && memcmp(left.data(), right.data(), want) == 0;
    done += static_cast<int64_t>(want);
  }
  return true;
}

// The sites (0 < site < limit) that an index block's <key:value> text names.
std::vector<int64_t> namedSites(const std::string& text, int64_t limit) {
  std::vector<int64_t> sites;
  // Every colon is tried, including those inside a value, and a number that is no real site merely
  // adds one more window to compare. "<PAGE1:2048>" gives 2048 when the limit is above it;
  // "<X:none>" and "<X:0>" give nothing.
  for (size_t colon = text.find(':'); colon != std::string::npos; colon = text.find(':', colon + 1)) {
    errno = 0;
    char* end = nullptr;
    const long long v = strtoll(text.c_str() + colon + 1, &end, 10);
    if (end != text.c_str() + colon + 1 && errno == 0 && v > 0 && v < limit) sites.push_back(v);
  }
  return sites;
}

// Whether dst still looks like the front of src up to dst's index site
// `site`, judged from a few places instead of every byte: note files only
// grow by appending, so a copy that shares its header, the blocks its index
// names, the bytes just before its index and a few sampled windows with the
// source is taken for its front. Where src is not shorter than dst, dst's
// index and tail must also still stand in src at the same offsets. False on
// a read error.
bool looksLikePrefix(FILE* src, FILE* dst, int64_t site, int64_t srcSize, int64_t dstSize, bool& same) {
  const int a = fileno(src);
  const int b = fileno(dst);
  std::vector<std::pair<int64_t, int64_t>> windows;
  windows.emplace_back(0, std::min<int64_t>(QV_FILE_HEADER_SIZE, site));
  const int64_t tailStart = std::max<int64_t>(0, site - PREFIX_TAIL_WINDOW);
  windows.emplace_back(tailStart, site - tailStart);
  // The samples are spread evenly and leave out both ends, which have windows of their own. For a
  // site of 9000 they start at 1000, 2000 and so on up to 8000; the min keeps each window from
  // running past the site.
  for (int k = 1; k <= PREFIX_SAMPLES; ++k) {
    const int64_t at = site * k / (PREFIX_SAMPLES + 1);
    windows.emplace_back(at, std::min(BLOCK_WINDOW, site - at));
  }
  // Covers everything from dst's index to its end. A source that grew by appending still holds the
  // old index and tail there; one that is shorter than dst cannot hold them, so the window is left
  // out.
  if (srcSize >= dstSize) windows.emplace_back(site, dstSize - site);
  // The blocks dst's index names.
  unsigned char field[4];
  size_t got = 0;
  if (!preadAt(b, site, field, 4, got)) return false;
  // The field is widened as an unsigned value, so a huge length stays positive and is stopped by
  // the limits below. An index that is too long or does not fit adds no windows, but the check
  // goes on with the others.
  const int64_t indexLength = got == 4 ? static_cast<int64_t>(qv::decodeFixed32(field)) : -1;
  if (indexLength > 0 && indexLength <= MAX_CHECKED_INDEX && site + 4 + indexLength <= dstSize) {
    std::string text(static_cast<size_t>(indexLength), '\0');
    if (!preadAt(b, site + 4, reinterpret_cast<unsigned char*>(&text[0]), text.size(), got)) return false;
    text.resize(got);
    for (int64_t at : namedSites(text, site)) windows.emplace_back(at, std::min(BLOCK_WINDOW, site - at));
  }
  std::vector<unsigned char> left(static_cast<size_t>(PREFIX_TAIL_WINDOW));
  std::vector<unsigned char> right(static_cast<size_t>(PREFIX_TAIL_WINDOW));
  for (const auto& [offset, length] : windows) {
    // Two answers are kept apart: the return value says whether the files could be read, and
    // `same` whether they agree. syncFile gives up on the first and falls back to a whole copy on
    // the second.
    if (!sameWindow(a, b, offset, length, left, right, same)) return false;
    if (!same) {
      LOG(WARNING) << "dst differs from src in [" << offset << ", " << offset + length << ")";
      return true;
    }
  }
  return true;
}

// Logs a refused range lock: `failure`, errno and its text.
bool rangeLockResult(bool ok, const char* failure) {
  // errno is read here, so the lock call has to be the last thing done before this function.
  if (!ok) LOG(ERROR) << failure << errno << ",errmsg:" << strerror(errno);
  return ok;
}

}  // namespace

bool copyFile(std::string src, std::string dst, bool limit_2gb) {
  const double start = nowMs();
  // Without the limit qvfwrite still refuses to pass 2 GiB.
  const int64_t limit = limit_2gb ? COPY_LIMIT : INT64_MAX;
  // With the limit on, a larger source is cut at COPY_LIMIT bytes and the call still returns true;
  // the warning in the log is the only sign of it.
  const bool ok = copyFrontOfFile(src, dst, limit, true, limit_2gb ? "copyFile hit 2GB limit, stop copying" : nullptr);
  LOG(INFO) << "copyFile cost time:" << nowMs() - start;
  return ok;
}

bool copy_file_by_syscall(std::string src, std::string dst) {
  const double start = nowMs();
  // Sync is off in the copy because qvsync does it below, after the sizes have been found equal.
  bool ok = copyFrontOfFile(src, dst, INT64_MAX, false, nullptr);
  if (!ok) LOG(ERROR) << "copy_file_by_syscall copy failed, src_path: " << src << ", dst_path: " << dst;
  // The data is not copied again: only the size comparison is repeated, at most three times with
  // two pauses of 30 ms between them. After a failed copy the loop does not run at all.
  for (int attempt = 1; ok; ++attempt) {
    if (compare_file_size(src, dst)) break;
    if (attempt == 3) {
      LOG(ERROR) << "file size mismatch after 3 attempts. src_path: " << src << ", dst_path: " << dst;
      ok = false;
      break;
    }
    LOG(WARNING) << "file size do not match, retrying in 30ms...";
    usleep(30 * 1000);
  }
  if (ok && !qvsync(dst)) {
    LOG(ERROR) << "qvsync failed-----errno:" << errno << ",errmsg:" << strerror(errno);
    ok = false;
  }
  LOG(INFO) << "copy_file_by_syscall cost time:" << nowMs() - start;
  return ok;
}

bool copy_file_by_sendfile(const std::string& src, const std::string& dst, bool limit_2gb) {
  const double start = nowMs();
  const int in = qv_open(src, O_RDONLY);
  if (in < 0) return false;
  // dst is truncated before the source's size is known, and no QvNewFile stands behind it, so
  // after a failure the empty or partly written file stays in place.
  const int out = qv_open(dst, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  struct stat st {};
  int64_t amount = 0;
  if (fstat(in, &st) != 0) {
    LOG(ERROR) << "fstat failed: " << strerror(errno);
    ok = false;
  } else {
    amount = static_cast<int64_t>(st.st_size);
    if (limit_2gb && amount > COPY_LIMIT) amount = COPY_LIMIT;
  }
  off_t offset = 0;
  int64_t sent = 0;
  while (ok && sent < amount) {
    // The permitted amount may be smaller than requested, and the loop then continues with the
    // rest; 0 means the write is refused and is handled like a failed sendfile.
    const size_t allowed = qv_io_allowed(QvIoOp::Write, static_cast<size_t>(amount - sent));
    const ssize_t n = allowed == 0 ? -1 : sendfile(out, in, &offset, allowed);
    // A return of 0 means that the source ended before `amount` bytes, for instance because it
    // shrank after fstat. That is a failure too, though without a log entry of its own.
    if (n <= 0) {
      if (n < 0) LOG(ERROR) << "sendfile failed: " << strerror(errno);
      ok = false;
      break;
    }
    sent += n;
  }
  if (qv_io_allowed(QvIoOp::Sync, 1) == 0 || fsync(out) != 0) {
    LOG(ERROR) << "fsync failed: " << strerror(errno);
    ok = false;
  }
  if (close(out) != 0) {
    LOG(ERROR) << "close failed: " << strerror(errno);
    ok = false;
  }
  close(in);
  LOG(INFO) << "copy_file_by_sendfile cost time:" << nowMs() - start;
  return ok && sent == amount;
}

bool copyPartOfFile(std::string src, std::string dst, int length) {
  // A negative length is treated as 0, which leaves dst empty; src must still be one that can be
  // opened. A length beyond the end of src copies the whole file and succeeds.
  return copyFrontOfFile(src, dst, std::max(length, 0), true, nullptr);
}

// Both streams stay open and remain the caller's on every path, in contrast to
// write_user_styledata_to_file. Flushing and syncing dst is also left to the caller.
bool copyFileToSpecifiedSite(FILE*& src, FILE*& dst, int site) {
  const double start = nowMs();
  auto done = [start](bool ok) {
    LOG(INFO) << "copyFileToSpecifiedSite cost time:" << nowMs() - start;
    return ok;
  };
  if (site <= 0) {
    LOG(ERROR) << "para specified_site error." << site;
    return false;
  }
  if (src == nullptr) {
    LOG(ERROR) << "src_fp error";
    return false;
  }
  if (dst == nullptr) {
    LOG(ERROR) << "dst_fp error";
    return false;
  }
  int64_t size = 0;
  if (!streamSize(src, size)) return done(false);
  if (size >= static_cast<int64_t>(QV_MAX_FILE_SIZE)) {
    LOG(ERROR) << "file will larger than 2G";
    return done(false);
  }
  unsigned char field[4];
  qv::encodeFixed32(field, static_cast<uint32_t>(size));
  if (!seekTo(dst, site, SEEK_SET)) return done(false);
  if (!qvfwrite(field, 4, 1, dst, QV_WRITE_APPEND)) {
    LOG(ERROR) << "qvfwrite error";
    return done(false);
  }
  ChunkBuffer buffer;
  if (!buffer) {
    LOG(ERROR) << "malloc failed";
    return done(false);
  }
  // The length field promises `size` bytes: a short read is a failure.
  for (int64_t offset = 0; offset < size;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(size - offset, COPY_CHUNK));
    size_t got = 0;
    unsigned char* chunk = buffer.clear();
    if (!readAt(src, offset, chunk, want, got)) return done(false);
    if (got != want) {
      LOG(ERROR) << "src_fp ended early, offset:" << offset + static_cast<int64_t>(got);
      return done(false);
    }
    // The 4 skips the length field. With site 100 and a source of 1500000 bytes, the field fills
    // 100 to 103 and the chunks go to 104 and to 104 + 1048576 = 1048680.
    if (!seekTo(dst, site + 4 + offset, SEEK_SET)) return done(false);
    if (!qvfwrite(chunk, got, 1, dst, QV_WRITE_APPEND)) {
      LOG(ERROR) << "qvfwrite error";
      return done(false);
    }
    offset += static_cast<int64_t>(got);
  }
  return done(true);
}

int syncFile(std::string src, std::string dst) {
  // "rb+" needs an existing file and does not truncate it, so a missing dst ends the call with -1
  // and the present contents survive until the checks below have decided how to go on.
  FILE* out = qv_fopen(dst, "rb+");
  if (out == nullptr) {
    LOG(ERROR) << "open dst_file file error:" << dst;
    return -1;
  }
  FILE* in = nullptr;
  auto closeBoth = [&in, &out]() {
    if (in != nullptr && !qvfff(in, false, false, true)) LOG(ERROR) << "fclose src_fp error";
    if (out != nullptr && !qvfff(out, false, false, true)) LOG(ERROR) << "fclose dst_fp error";
  };
  auto fail = [&closeBoth]() {
    closeBoth();
    return -1;
  };
  if (fseeko(out, 0, SEEK_END) != 0) {
    LOG(ERROR) << "fseek dst_file end failed";
    return fail();
  }
  const int64_t dstSize = static_cast<int64_t>(ftello(out));
  int32_t site = 0;
  if (dstSize < 0 || !readIndexSite(out, dstSize, site)) {
    LOG(ERROR) << "read fileindex_site from dst failed, dst:" << dst;
    return fail();
  }
  in = qv_fopen(src, "rb");
  if (in == nullptr) {
    LOG(ERROR) << "open src_file failed:" << src;
    return fail();
  }
  if (fseeko(in, 0, SEEK_END) != 0) {
    LOG(ERROR) << "fseek src_file end failed";
    return fail();
  }
  const int64_t srcSize = static_cast<int64_t>(ftello(in));
  // dst's blocks end where its index begins; a source shorter than that cannot have dst's blocks
  // as its front.
  if (srcSize < site) {
    LOG(ERROR) << "src_file_size:" << srcSize << " less than fileindex_site:" << site;
    return fail();
  }
  if (dstSize < site) {
    LOG(ERROR) << "dst_file_size:" << dstSize << " less than fileindex_site:" << site;
    return fail();
  }
  // The result is a copy of src, so an unsound src is refused before dst is
  // touched.
  if (!verify_file_useful(src, false)) {
    LOG(ERROR) << "syncFile src file not sound, src:" << src;
    return fail();
  }
  // Only a dst that still is the front of src may be completed in place.
  bool prefix = false;
  if (!looksLikePrefix(in, out, site, srcSize, dstSize, prefix)) return fail();
  if (!prefix) {
    LOG(WARNING) << "dst is not a prefix of src, copy the whole file, dst:" << dst;
    // dst is opened again by path for the whole copy, so this function's streams are closed first
    // and no buffered state of the old stream remains beside the new one.
    closeBoth();
    if (!copyFile(src, dst, false)) {
      LOG(ERROR) << "syncFile whole copy failed, dst:" << dst;
      return -1;
    }
  } else {
    ChunkBuffer buffer;
    if (site < srcSize && !buffer) {
      LOG(ERROR) << "malloc failed";
      return fail();
    }
    // Copying starts at dst's index site, so the old index and tail are overwritten with what src
    // holds there. For a dst of 5400 bytes with its index at 5000 and a src of 9000, bytes 5000 to
    // 8999 are copied and the first 5000 are kept.
    for (int64_t offset = site; offset < srcSize;) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(srcSize - offset, COPY_CHUNK));
      unsigned char* chunk = buffer.clear();
      if (fseeko(in, static_cast<off_t>(offset), SEEK_SET) != 0) {
        LOG(ERROR) << "fseek src failed, offset:" << offset;
        return fail();
      }
      const size_t got = fread(chunk, 1, want, in);
      // A partial read is fine, as the offset advances by what arrived. No bytes at all before
      // srcSize means that the source shrank during the sync, and going on would loop without end.
      if (got == 0 || ferror(in) != 0) {
        LOG(ERROR) << "fread src failed, offset:" << offset;
        return fail();
      }
      if (fseeko(out, static_cast<off_t>(offset), SEEK_SET) != 0) {
        LOG(ERROR) << "fseek dst failed, offset:" << offset;
        return fail();
      }
      if (!qvfwrite(chunk, got, 1, out, QV_WRITE_ANYWHERE)) {
        LOG(ERROR) << "qvfwrite dst failed, offset:" << offset;
        return fail();
      }
      offset += static_cast<int64_t>(got);
    }
    // Happens when src ends before dst's old end: with src at 5200 and dst at 5400, the last 200
    // bytes of the old tail end must go, because the index site is read from the end of the file.
    if (srcSize < dstSize) {
      // Written bytes reach the file before it is cut.
      if (fflush(out) != 0 || ftruncate(fileno(out), static_cast<off_t>(srcSize)) != 0) {
        LOG(ERROR) << "ftruncate dst failed, size:" << srcSize << " errno:" << errno;
        return fail();
      }
    }
    if (!qvfff(in, false, false, true)) {
      LOG(ERROR) << "fclose src_fp error";
      return fail();
    }
    if (!qvfff(out, true, true, true)) {
      LOG(ERROR) << "fclose dst_fp error";
      return fail();
    }
  }
  // Runs after the completion in place and after the whole copy alike, so 0 is returned only for a
  // dst that passes the same structural check as src did.
  if (!verify_file_useful(dst, false)) {
    LOG(ERROR) << "syncFile dst file not sound after sync, dst:" << dst;
    return -1;
  }
  return 0;
}

// The range locks go through the file-lock unit, so that they never conflict
// with this process's own FileLock on the same file. Descriptor -1 is refused
// without a system call.
bool write_lock(int fd, long start, long len) {
  if (fd == -1) return false;
  return rangeLockResult(filelock_range_lock(fd, F_WRLCK, start, len), "Error acquiring write lock-----errno:");
}

// F_RDLCK asks for a shared lock, which other readers can hold at the same time, while F_WRLCK in
// write_lock asks for an exclusive one.
bool read_lock(int fd, long start, long len) {
  if (fd == -1) return false;
  return rangeLockResult(filelock_range_lock(fd, F_RDLCK, start, len), "Error acquiring read lock-----errno:");
}

// start and len name the bytes to release; they should match the range that was locked, since a
// part left out stays locked.
bool unlock(int fd, long start, long len) {
  if (fd == -1) return false;
  return rangeLockResult(filelock_range_unlock(fd, start, len), "Error releasing lock-----errno:");
}
