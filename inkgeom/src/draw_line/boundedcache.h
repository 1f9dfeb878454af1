// A cache of values built on first use and bounded: at most Bound values,
// the one least recently found dropped when another would pass the bound.
// Values are kept in Slots slots by a small index, each slot a short list in
// which a value is told by a predicate; a value found stays where it is
// (a reference to it holds) until Bound others have been built after its
// last use. Not locked: each of the tables' caches is thread-local.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace drawline_detail {

template <typename Value, int Slots, size_t Bound>
class BoundedCache {
  static_assert(Bound >= 1, "a cache holds at least the value it gives");

 public:
  // The value in `slot` that `matches`, or the one `build` makes (a
  // std::unique_ptr<Value>) and keeps there.
  template <typename Matches, typename Build>
  const Value& find(int slot, Matches&& matches, Build&& build) {
    std::vector<Entry>& list = slots_[slot];
    for (Entry& e : list)
      if (matches(*e.value)) {
        e.lastUse = ++clock_;
        return *e.value;
      }
    if (size_ == Bound) dropLeastRecent();
    list.push_back(Entry{build(), ++clock_});
    ++size_;
    return *list.back().value;
  }
  // The values held.
  size_t size() const { return size_; }

 private:
  struct Entry {
    std::unique_ptr<Value> value;
    uint64_t lastUse;
  };
  void dropLeastRecent() {
    std::vector<Entry>* oldestList = nullptr;
    size_t oldest = 0;
    for (std::vector<Entry>& list : slots_)
      for (size_t i = 0; i < list.size(); ++i)
        if (oldestList == nullptr || list[i].lastUse < (*oldestList)[oldest].lastUse) {
          oldestList = &list;
          oldest = i;
        }
    oldestList->erase(oldestList->begin() + static_cast<std::ptrdiff_t>(oldest));
    --size_;
  }

  std::vector<Entry> slots_[Slots];
  size_t size_ = 0;
  uint64_t clock_ = 0;
};

}  // namespace drawline_detail
