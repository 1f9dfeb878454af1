/*
 * Packs a replay case into one flat byte string and unpacks it again, leaving the stroke records
 * to shared helpers. Both directions walk the fields in the same order, so a layout change has to
 * be made in both.
 */
#include "support/journal_input.h"

#include <algorithm>
#include <vector>

#include "qv_basic/qv_byte_reader.h"
#include "support/stroke_record_input.h"

namespace fuzzsupport {

namespace {

constexpr size_t kMaxPageStrokes = 8;

}  // namespace

std::string encodeJournalInput(const JournalInput& input) {
  std::string out;
  out.push_back(static_cast<char>((input.mark ? 1 : 0) | (input.outlined ? 2 : 0)));
  const size_t strokes = std::min(input.page.size(), kMaxPageStrokes);
  out.push_back(static_cast<char>(strokes));
  for (size_t i = 0; i < strokes; ++i) appendStrokeRecord(out, input.page[i]);
  return out + input.journal;
}

bool decodeJournalInput(const uint8_t* data, size_t size, JournalInput& input) {
  qv::ByteReader in(data, size);
  input = JournalInput();
  uint8_t flags = 0;
  uint8_t strokes = 0;
  if (!in.readU8(flags) || !in.readU8(strokes)) return false;
  input.mark = (flags & 1) != 0;
  input.outlined = (flags & 2) != 0;
  // The encoder caps the count at 8, so its own counts pass the modulo unchanged; a foreign byte
  // such as 20 becomes 2.
  for (size_t i = 0; i < strokes % (kMaxPageStrokes + 1); ++i) {
    TrailContainer trail;
    if (!readStrokeRecord(in, trail)) return false;
    input.page.push_back(std::move(trail));
  }
  // The journal carries no length of its own, so it has to stay last; it may be empty.
  input.journal.assign(reinterpret_cast<const char*>(in.cursor()), in.left());
  return true;
}

}  // namespace fuzzsupport
