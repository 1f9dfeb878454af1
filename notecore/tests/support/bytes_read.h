// What the process has read from files so far, by the kernel's count: tests
// of how much a change or a rewrite reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace notetest {

// Bytes this process has read through read(2) and its kin so far; -1 when
// /proc/self/io cannot be read.
inline int64_t bytesReadSoFar() {
  FILE* io = fopen("/proc/self/io", "r");
  if (io == nullptr) return -1;
  long long rchar = -1;
  char key[64];
  long long value = 0;
  while (fscanf(io, "%63s %lld", key, &value) == 2) {
    if (std::string(key) == "rchar:") rchar = value;
  }
  fclose(io);
  return rchar;
}

}  // namespace notetest
