// Fixture notes of the note-change benchmarks: built once per process in a
// temporary folder with the tests' fixture writer, with the system-wide sync
// replaced by a no-op.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "qv_basic/qv_file.h"
#include "support/note_fixture.h"

namespace benchnotes {

inline void noSync() {}

inline void setUp() {
  MACHINETYPE = 3;
  qv_set_system_sync(noSync);
}

// The note `name` of the benchmark folder, built with `options` when missing.
inline std::string note(const std::string& name, const notetest::FixtureOptions& options) {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/note_change_bench_XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  const std::string path = dir + "/" + name;
  if (access(path.c_str(), F_OK) != 0) notetest::buildFixtureNote(path, options);
  return path;
}

}  // namespace benchnotes
