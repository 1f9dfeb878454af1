// The tar unpacker. The input is an archive; it is extracted into a folder
// "dest" inside a fresh scratch folder, which must afterwards hold nothing
// but "dest": no entry may land outside the destination.
#include <cstdint>
#include <filesystem>
#include <string>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_microtar.h"
#include "support/fuzz_support.h"
#include "support/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Extraction syncs every file it writes; a system-wide sync per input
  // would stall the machine and tells nothing about the unpacker.
  static const bool quietSync = (qv_set_system_sync([] {}), true);
  (void)quietSync;
  static fuzzsupport::MemoryFile archive;
  static fuzzsupport::ScratchDir scratch;
  FUZZ_CHECK(archive.assign(data, size));
  const std::string dest = scratch.path() + "/dest";
  untar_folder(archive.path().c_str(), dest.c_str());

  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(scratch.path(), ec))
    FUZZ_CHECK(e.path().filename() == "dest");
  scratch.clear();
  return 0;
}
