// The stroke readers of the versions before "QV_FILE_VER_20220013". The
// first input byte picks the reader (the layouts of versions 1, 3, 5, 6,
// 7, 9, 10 and 11), the rest
// is a file whose stroke block starts at offset 4. A read ends with one of
// the readers' codes; the strokes of a successful read must write and
// decode again in the current layout.
#include <cstdint>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_trail.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/fuzz_support.h"
#include "support/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static fuzzsupport::MemoryFile file;
  std::vector<uint8_t> bytes(4, 0);
  bytes.insert(bytes.end(), data + 1, data + size);
  FUZZ_CHECK(file.assign(bytes.data(), bytes.size()));
  QvfileUpdate update;
  QvCommon* common = nullptr;
  std::vector<TrailContainer> trails;
  int count = 0;
  int rc = 0;
  switch (data[0] % 8) {
    case 0: rc = update.read_path_data_v1(common, file.path(), 4, data[0] / 4 % 4, trails, count); break;
    case 1: rc = update.read_path_data_v2(file.path(), 4, trails, count); break;
    case 2: rc = update.read_path_data_v3(file.path(), 4, trails, count); break;
    case 3: rc = update.read_path_data_v4(file.path(), 4, trails, count); break;
    case 4: rc = update.read_path_data_v5(file.path(), 4, trails, count); break;
    case 5: rc = update.read_path_data_v9(file.path(), 4, trails, count); break;
    case 6: rc = update.read_path_data_v10(file.path(), 4, trails, count); break;
    default: rc = update.read_path_data_v11(file.path(), 4, trails, count); break;
  }
  FUZZ_CHECK(rc == 0 || rc == 11 || rc == 17 || rc == 25 || rc == 38 || rc == 46);
  if (rc != 0) return 0;
  FUZZ_CHECK(count == static_cast<int>(trails.size()));
  for (const TrailContainer& t : trails) {
    std::vector<unsigned char> record(static_cast<size_t>(get_trail_size(t)));
    trail_to_data(t, record.data());
    TrailContainer again;
    FUZZ_CHECK(data_to_trail(record.data(), static_cast<int>(record.size()), again) == 0);
  }
  return 0;
}
