// Tells a test that a call on another thread waits for a note's FileLock,
// from the lock's own queue instead of a sleep.
#pragma once

#include <chrono>
#include <future>
#include <string>

#include "qv_basic/qv_filelock.h"

namespace jvmtest {

// Whether a FileLock of the path waits for it in this process.
inline bool someoneWaits(const std::string& path) { return FileLock::view_of(path).waiting > 0; }

// Waits, `deadline` at most, until a FileLock of the path waits or the call
// behind `done` has ended; true when it waits.
template <typename T>
bool waitsForLock(const std::string& path, const std::future<T>& done, std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!someoneWaits(path) && done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < until) {
  }
  return someoneWaits(path) && done.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

}  // namespace jvmtest
