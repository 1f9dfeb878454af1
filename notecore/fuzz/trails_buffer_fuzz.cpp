// The trail list buffer. The input is the buffer behind the lasso prefix
// "TEXTBOX_TRAILS" (added here, so that every input reaches the records).
// What parses must pack again into a buffer that parses to the same strokes
// and values, and packing those gives the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_file/qv_file_format/qv_parse_trailsbuffer.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string prefix = "TEXTBOX_TRAILS";
  const std::string buffer = prefix + std::string(reinterpret_cast<const char*>(data), size);
  int value1 = -1, value2 = -1;
  std::vector<TrailContainer> trails = parse_trails_buffer(buffer, prefix, value1, value2);

  const std::string packed = generate_trails_buffer(trails, prefix, value1, value2);
  int again1 = -1, again2 = -1;
  std::vector<TrailContainer> again = parse_trails_buffer(packed, prefix, again1, again2);
  FUZZ_CHECK(again.size() == trails.size());
  FUZZ_CHECK(again1 == value1 && again2 == value2);
  FUZZ_CHECK(generate_trails_buffer(again, prefix, again1, again2) == packed);
  // A buffer cut anywhere gives no more strokes than the whole one.
  if (!packed.empty()) {
    int cut1 = 0, cut2 = 0;
    const size_t cut = static_cast<size_t>(data[0]) * packed.size() / 256;
    FUZZ_CHECK(parse_trails_buffer(packed.substr(0, cut), prefix, cut1, cut2).size() <= trails.size());
  }
  return 0;
}
