// The note context: the per-note state that the engine keeps between calls.
// One object per Java note object; it holds no open file.
#pragma once

#include <atomic>

class QvCommon {
 public:
  QvCommon() = default;
  QvCommon(const QvCommon&) = delete;
  QvCommon& operator=(const QvCommon&) = delete;

  // Cancel byte of the search for a page by its page id: set by the stop
  // request on one thread, read and cleared by the running search on another.
  std::atomic<bool> STOP_SEARCH_PAGEID{false};
};
