// Fixture notes of the benchmarks: written once per program into a folder
// of its own, with the durable writes' system-wide sync stood in for.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "qv_basic/qv_file.h"
#include "support/note_fixture.h"

namespace benchnotes {

// Machine type 3 with no system-wide sync: the benchmarks time the engine,
// not the disk.
inline void noSystemSync() {
  MACHINETYPE = 3;
  qv_set_system_sync([] {});
}

// The fixture note `name` of the options in this program's folder (made by
// `stem`), written on first use.
inline std::string fixtureNote(const char* stem, const std::string& name, const notetest::FixtureOptions& options) {
  static const std::string dir = [stem] {
    std::string tmpl = std::string("/tmp/") + stem + "_XXXXXX";
    return std::string(mkdtemp(&tmpl[0]));
  }();
  const std::string path = dir + "/" + name;
  if (access(path.c_str(), F_OK) != 0) notetest::buildFixtureNote(path, options);
  return path;
}

}  // namespace benchnotes
