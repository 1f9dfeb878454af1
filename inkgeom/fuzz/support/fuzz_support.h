// Support of the fuzz targets and seed generators. A failed FUZZ_CHECK
// prints where and aborts, which libFuzzer reports as a crash and the replay
// tests as a failure, in every build type. Every target gets
// LLVMFuzzerInitialize from fuzz_support.cpp, which quiets the logs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#define FUZZ_CHECK(cond)                                                                  \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

namespace fuzzsupport {

// Quiets the file log (glog) and the Android log stand-in, which would
// otherwise print a line for every refused input; FUZZ_LOGS=1 in the
// environment keeps them.
void quietLogs();

// The output folder of a seed generator, its only argument; false after a
// usage line when it is missing. Quiets the logs too.
bool seedFolder(int argc, char** argv, std::filesystem::path& out);
// Writes one seed file `dir`/`name`, making the folder.
void saveSeed(const std::filesystem::path& dir, const std::string& name, const std::string& bytes);

}  // namespace fuzzsupport
