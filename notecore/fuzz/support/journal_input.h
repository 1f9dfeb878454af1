// The input of the journal replay fuzz target, one layout for the target
// that reads it and the seed generator that writes it: the kind of file the
// journal belongs to, the strokes its page 1 holds when the journal is
// replayed, and the journal's bytes as the replay reads them.
//
//   u8 flags: bit 0 a mark file (else a note), bit 1 the page strokes get
//     their outlines before the page is saved (else they are saved without)
//   u8 page stroke count (0..8, taken modulo 9), then per stroke u32 length
//     and the stroke record (the current layout, trail_to_data); every field
//     is taken as it stands, the in-page numbers too
//   the remaining bytes: the journal, [u32 length][stroke record] entries as
//     the journal writer appends them (a torn tail included)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "basestruct.h"

namespace fuzzsupport {

struct JournalInput {
  bool mark = false;
  bool outlined = false;
  std::vector<TrailContainer> page;
  std::string journal;
};

// The bytes of `input` in the layout above (page strokes past eight are
// left out).
std::string encodeJournalInput(const JournalInput& input);
// False when the bytes end before the journal or a page stroke record does
// not decode.
bool decodeJournalInput(const uint8_t* data, size_t size, JournalInput& input);

}  // namespace fuzzsupport
