// A cache of values built on first use and bounded: at most Bound values,
// the one least recently found dropped when another would pass the bound.
// Values are kept in Slots slots by a small index, each slot its first value
// and a short list of more, in which a value is told by a predicate; a value
// found stays where it is (a reference to it holds) until Bound others have
// been built after its last use. Not locked: each of the tables' caches is
// thread-local.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace drawline_detail {

template <typename Value, int Slots, size_t Bound>
class BoundedCache {
  static_assert(Bound >= 1, "a cache holds at least the value it gives");

 public:
  // The value in `slot` that `matches`, or a new one there that
  // build(Value&) fills in.
  template <typename Matches, typename Build>
  const Value& find(int slot, Matches&& matches, Build&& build) {
    Slot& s = slots_[slot];
    if (s.first.value != nullptr && matches(*s.first.value)) return use(s.first);
    for (Entry& e : s.more)
      if (matches(*e.value)) return use(e);
    if (size_ == Bound) dropLeastRecent();
    Entry added{std::make_unique<Value>(), 0};
    build(*added.value);
    ++size_;
    if (s.first.value == nullptr) {
      s.first = std::move(added);
      return use(s.first);
    }
    s.more.push_back(std::move(added));
    return use(s.more.back());
  }
  // The values held.
  size_t size() const { return size_; }

 private:
  // A value and when it was last found. A slot's first value is held in the
  // slot itself, so finding it reads and writes only the slot.
  struct Entry {
    std::unique_ptr<Value> value;
    uint64_t lastUse;
  };
  struct Slot {
    Entry first{nullptr, 0};
    std::vector<Entry> more;
  };

  const Value& use(Entry& e) {
    e.lastUse = ++clock_;
    return *e.value;
  }
  void dropLeastRecent() {
    Slot* oldestSlot = nullptr;
    Entry* oldest = nullptr;
    for (Slot& s : slots_) {
      if (s.first.value != nullptr && (oldest == nullptr || s.first.lastUse < oldest->lastUse)) {
        oldestSlot = &s;
        oldest = &s.first;
      }
      for (Entry& e : s.more)
        if (oldest == nullptr || e.lastUse < oldest->lastUse) {
          oldestSlot = &s;
          oldest = &e;
        }
    }
    // The slot's last value takes the dropped one's place (a slot's first
    // is empty only where it has no more).
    if (oldestSlot->more.empty()) {
      oldest->value.reset();
    } else {
      *oldest = std::move(oldestSlot->more.back());
      oldestSlot->more.pop_back();
    }
    --size_;
  }

  Slot slots_[Slots];
  size_t size_ = 0;
  uint64_t clock_ = 0;
};

}  // namespace drawline_detail
