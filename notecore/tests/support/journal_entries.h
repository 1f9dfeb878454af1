// The entries of a stroke journal file ([u32 length][stroke record] each),
// split and decoded for the tests that look at what was journaled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_trail.h"

namespace notetest {

struct JournalEntry {
  uint32_t length = 0;
  TrailContainer trail;
};

// Splits a journal into its entries; false when it does not end on an entry.
inline bool journalEntries(const std::string& bytes, std::vector<JournalEntry>& out) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) return false;
    JournalEntry e;
    e.length = qv::decodeFixed32(reinterpret_cast<const unsigned char*>(bytes.data() + at));
    at += 4;
    if (bytes.size() - at < e.length) return false;
    std::string record = bytes.substr(at, e.length);
    if (data_to_trail(reinterpret_cast<unsigned char*>(&record[0]), static_cast<int>(e.length), e.trail) != 0) {
      return false;
    }
    at += e.length;
    out.push_back(e);
  }
  return true;
}

}  // namespace notetest
