// The upgrade of the oldest tag-less note files. The input is the file
// behind its 20-byte version text; it is written to a scratch folder and
// upgraded. The upgrade ends with one of its codes: on success the new file
// verifies, on any failure the old bytes are back at the path, and no side
// file is left either way.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "qv_basic/qv_file.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/fuzz_support.h"

namespace {

const std::string& scratchPath() {
  static const std::string path = [] {
    char folder[] = "/tmp/oldest-fuzz-XXXXXX";
    const char* made = mkdtemp(folder);
    return std::string(made != nullptr ? made : "/tmp") + "/f.note";
  }();
  return path;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string& path = scratchPath();
  const std::string side = path + QV_UPDATE_SIDE_SUFFIX;
  std::remove(side.c_str());
  const std::string bytes = "QV_FILE_RSR_20190529" + std::string(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const int rc = QvfileUpdate().upgrade_non_q_format_file(nullptr, path);
  FUZZ_CHECK(rc == 0 || rc == 5 || rc == 9 || rc == 10 || rc == 11 || rc == 17 || rc == 18 || rc == 38);
  struct stat st {};
  FUZZ_CHECK(stat(side.c_str(), &st) != 0);
  if (rc == 0) {
    FUZZ_CHECK(verify_file_useful(path, false));
  } else {
    FUZZ_CHECK(readAll(path) == bytes);
  }
  return 0;
}
