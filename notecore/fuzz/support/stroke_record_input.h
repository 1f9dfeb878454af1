// Stroke records inside fuzz inputs, as the inputs of several targets carry
// them: u32 length, then the record in the current layout (trail_to_data).
#pragma once

#include <string>

#include "basestruct.h"
#include "qv_basic/qv_byte_reader.h"

namespace fuzzsupport {

// Appends the stroke's length and record to `out`.
void appendStrokeRecord(std::string& out, const TrailContainer& trail);
// Reads one; false when the bytes end early or the record does not decode.
bool readStrokeRecord(qv::ByteReader& in, TrailContainer& trail);

}  // namespace fuzzsupport
