// Stroke journal replay: a note or a mark whose page 1 holds the input's
// strokes (saved with or without outlines) and the input's journal (layout
// in support/journal_input.h), replayed once, then replayed again from the
// same journal, as a crash between the replay's save and the journal's
// removal leaves them for the next open. Both replays must report alike and
// leave page 1 alike: its stroke records (an eraser's list of what it cut
// compared as a set, its worker threads fill it in any order) and its layer
// bitmaps. Nothing may crash, leak or overflow.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "support/fuzz_support.h"
#include "support/journal_input.h"
#include "support/memory_file.h"
#include "support/note_fixture.h"

namespace {

constexpr int kMachine = 4;
constexpr int kPageW = 1404;
constexpr int kPageH = 1872;

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A note (four drawing layers, a title and a link on each page) and a mark
// of two pages with an empty page 1, written once by the fixture writer.
struct Fixture {
  fuzzsupport::ScratchDir dir;
  std::string note = dir.path() + "/a.note";
  std::string mark = dir.path() + "/a.mark";
  std::string journal = dir.path() + "/a.tmp";
  std::string noteBytes;
  std::string markBytes;

  Fixture() {
    MACHINETYPE = kMachine;
    notetest::FixtureOptions options;
    options.pages = 2;
    options.firstPageStrokes = 0;
    options.strokes = 3;
    noteBytes = notetest::buildFixtureNote(note, options);
    options.tag = "mark";
    options.allLayers = false;
    options.titlesAndLinks = false;
    markBytes = notetest::buildFixtureNote(mark, options);
  }
};

struct Outcome {
  bool replayed = false;
  std::vector<std::string> strokes;
  std::vector<std::vector<unsigned char>> layers;
  bool operator==(const Outcome& o) const {
    return replayed == o.replayed && strokes == o.strokes && layers == o.layers;
  }
};

Outcome replay(const Fixture& f, const fuzzsupport::JournalInput& input, const std::string& path) {
  writeAll(f.journal, input.journal);
  Outcome outcome;
  QvCommon common;
  outcome.replayed = input.mark ? QvfileChange().load_markdata_from_tmpfile(&common, path, f.journal, 1)
                                : QvfileChange().load_notedata_from_tmpfile(&common, path, f.journal);
  const notetest::PageReadBack back = notetest::readPage(path, 1, kPageW, kPageH);
  std::vector<TrailContainer> strokes;
  for (std::string record : back.strokes) {
    strokes.emplace_back();
    FUZZ_CHECK(data_to_trail(reinterpret_cast<unsigned char*>(&record[0]), static_cast<int>(record.size()),
                             strokes.back()) == 0);
    std::sort(strokes.back().m_controlNums.begin(), strokes.back().m_controlNums.end());
  }
  outcome.strokes = notetest::strokeBytes(strokes);
  outcome.layers = back.layers;
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static const Fixture fixture;
  fuzzsupport::JournalInput input;
  if (!fuzzsupport::decodeJournalInput(data, size, input)) return 0;
  const std::string& path = input.mark ? fixture.mark : fixture.note;
  writeAll(path, input.mark ? fixture.markBytes : fixture.noteBytes);
  if (!input.page.empty()) {
    if (input.outlined) {
      for (TrailContainer& t : input.page) generate_trail_contours_on_page(t, kPageW, kPageH);
    }
    DIRTYDATA dirty{};
    if (QvfileChange().save_note_page_path(path, 1, input.page, dirty, false) != 0) return 0;
  }
  const Outcome first = replay(fixture, input, path);
  const Outcome again = replay(fixture, input, path);
  FUZZ_CHECK(first == again);
  return 0;
}
