// The data blocks that module records name by their site (layer, title and
// link bitmaps, keyword texts, page templates): u32 little-endian length n,
// then n bytes. One bounded read serves every record; each record maps its
// outcome to result codes and log lines through a table of its own texts.
// Beside it the coding and decoding of held KELVO_RLE bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

struct MallocFree {
  void operator()(unsigned char* p) const { std::free(p); }
};
// A malloc'ed byte buffer; records release it into their own fields.
using MallocBytes = std::unique_ptr<unsigned char[], MallocFree>;

// How far a block read went; every stage after Open also means that the file
// was opened and has been closed again.
enum class RecordBlockStage {
  Open,           // the file could not be opened
  SeekEnd,        // seeking to the end (for the size) failed
  ShortFile,      // site + 4 lies past the end of the file
  SeekSite,       // seeking to the site failed
  LengthRead,     // the length field could not be read
  LengthPastEnd,  // the stored length reaches past the end of the file
  Alloc,          // no memory for the bytes
  BytesRead,      // the bytes could not be read
  Done,           // the bytes were read
};

struct RecordBlockRead {
  RecordBlockStage stage = RecordBlockStage::Open;
  int err = 0;           // errno of the failing system call
  int64_t fileSize = 0;  // from ShortFile on
  uint32_t length = 0;   // the stored length, from LengthPastEnd on
  // length + 1 bytes, zero-filled, then the block's bytes; held from
  // BytesRead on (for BytesRead only partly filled).
  MallocBytes data;
  bool closeFailed = false;  // the closing of the file failed
};

// Reads the block at `site` of the file at `path`. The block must lie wholly
// inside the file (site + 4 + length at most the file size, in 64 bits, and
// the length at most INT_MAX) before anything is allocated. With
// `emptyIsFailure` a stored length of 0 counts as a failed byte read. The
// file is closed on every path.
RecordBlockRead read_record_block(const std::string& path, int64_t site, bool emptyIsFailure);

// What a failed close does to the result.
enum class RecordCloseRule {
  KeepFailure,         // 25 only after a successful read
  Replace,             // 25 replaces any code
  ReplaceBeforeAlloc,  // 25 replaces the codes of the stages before Alloc
};

// A record's log texts for the outcomes of a block read. The errno texts are
// followed by the number, `errmsg` and the system's text (seeks always by
// "errmsg:"). A null text leaves the line to the record, which logs it
// before calling report_record_block.
struct RecordBlockLog {
  const char* open;
  const char* shortFile;
  const char* lengthRead;
  const char* lengthPastEnd;
  const char* alloc;
  const char* bytesRead;
  const char* close;
  const char* errmsg;
  RecordCloseRule closeRule;
};

// Logs the outcome of a read and gives its result code: 0, 1, 11, 17, 25, 38.
int report_record_block(const RecordBlockRead& read, const RecordBlockLog& log);

// Moves the bytes of a read that got as far as the allocation into a
// record's buffer (freeing what it held); earlier stages leave it as it was.
// `len` always gives the size of what `data` holds.
void take_record_bytes(RecordBlockRead& read, unsigned char*& data, int& len);

// Log text of an errno: the decimal number, `separator` and the system text.
std::string record_errno_text(int err, const char* separator);

// A module value's leading decimal integer (blanks and a sign allowed, the
// rest ignored); 0 when it has none or it does not fit in 32 bits.
int record_int_value(const std::string& text);

// A malloc'ed copy of exactly `len` bytes; null for none (or no memory).
unsigned char* copy_record_bytes(const unsigned char* data, int len);

// Frees the held bytes, then codes `size` pixels into new held bytes, in the
// old palette when `oldPalette` (for a file read in it). 0, or 10 with
// "compress_data_by_rle error" when the coder fails.
int code_record_bytes(unsigned char* pixels, int size, unsigned char*& data, int& len, bool oldPalette = false);

// Decodes held bytes into `size` pixel bytes with the old or the current
// palette; logs `failure` and gives false when the decoder fails.
bool decode_record_bytes(unsigned char*& pixels, int size, unsigned char* data, int len, bool oldPalette,
                         const char* failure);
