// The README's sample note with one value of its first stroke changed and
// stored back through the engine's own page saver: a damaged note as the
// tablet meets it. Tests that include this compile the sample note's writer
// (examples/sample) into their program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "sample_note.h"

namespace notetest {

// Applies `change` to the first stroke of page 1 of the note as read back
// and saves the page's strokes. False when a step failed.
inline bool alterFirstStroke(const std::string& path, const std::function<void(TrailContainer&)>& change) {
  std::vector<TrailContainer> trails;
  if (QvfileLoad().get_page_trails(trails, path, 1) != QV_SUCCESS || trails.empty()) return false;
  change(trails.front());
  DIRTYDATA dirty{};
  return QvfileChange().save_note_page_path(path, 1, trails, dirty, false) == 0;
}

// Writes the sample note to `path` and alters its first stroke.
inline bool writeAlteredSample(const std::string& path, const std::function<void(TrailContainer&)>& change) {
  return sample::writeSampleNote(path) && alterFirstStroke(path, change);
}

// The first stroke of page 1 as the note now holds it.
inline TrailContainer firstStoredStroke(const std::string& path) {
  std::vector<TrailContainer> trails;
  if (QvfileLoad().get_page_trails(trails, path, 1) != QV_SUCCESS || trails.empty()) return TrailContainer();
  return trails.front();
}

}  // namespace notetest
