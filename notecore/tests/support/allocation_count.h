// Counts what a test program allocates through the global operator new (the
// engine's strings and vectors included): tests of how the work of an
// operation grows compare counts, which unlike times do not depend on the
// machine. Replaces operator new and delete, so include it in exactly one
// source file of a test program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace notetest {

inline std::atomic<long long>& allocationCounter() {
  static std::atomic<long long> count{0};
  return count;
}

// Allocations through operator new since the program began.
inline long long allocationCount() { return allocationCounter().load(); }

}  // namespace notetest

// What these operators allocate they free themselves, with malloc and free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  ++notetest::allocationCounter();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
