// The check of a note that an append was cut in, shared by the crash-cut
// tests of the appending writers (reports through GoogleTest).
#pragma once

#include <string>

#include "support/note_fixture.h"

namespace notetest {

// The old bytes must still begin the file. True when its index reads, and
// then page `page` must read at width x height; false when the index does
// not read (the file is left for repair), and then the page reader must fail
// too. Failures are reported to the running test.
bool appendCutReadable(const std::string& path, const std::string& oldBytes, const CutPoint& cut, int page,
                       int width, int height);

}  // namespace notetest
