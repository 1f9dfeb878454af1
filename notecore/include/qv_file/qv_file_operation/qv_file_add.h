// Page and annotation creation on note files (class QvfileAdd). Stateless:
// callers build one per call.
#pragma once

class QvfileAdd {
 public:
  QvfileAdd() {}
};
