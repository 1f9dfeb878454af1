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

// Every plain and nothrow form, single and array, allocates with malloc and
// frees with free, so whatever form a pointer came from, the matching
// delete frees it the same way. (The aligned forms stay the library's.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace notetest {

inline void* countedAllocation(std::size_t size) noexcept {
  ++allocationCounter();
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace notetest

void* operator new(std::size_t size) {
  if (void* p = notetest::countedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = notetest::countedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return notetest::countedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return notetest::countedAllocation(size); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
