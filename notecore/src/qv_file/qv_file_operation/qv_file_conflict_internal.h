// Shared pieces of the comparison and merge sources: stage timing, the four
// control records and the guard that releases an operation's record.
#pragma once

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "qv_basic/qv_base_definitions.h"

#include "qv_file/qv_file_operation/qv_file_conflict.h"
#include "tools/ulog.h"

namespace qv_conflict {

// Stage timing of the listing and the comparisons: every stage logs its own
// and the running milliseconds of a monotonic clock.
class StageClock {
 public:
  explicit StageClock(const char* operation) : operation_(operation), start_(Clock::now()), stage_(start_) {}
  void stage(const char* name) {
    const Clock::time_point now = Clock::now();
    LOG(INFO) << operation_ << " stage=" << name << " stage_cost_ms=" << ms(stage_, now)
              << " total_cost_ms=" << ms(start_, now);
    stage_ = now;
  }
  long long total() const { return ms(start_, Clock::now()); }

 private:
  using Clock = std::chrono::steady_clock;
  static long long ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
  }
  const char* operation_;
  Clock::time_point start_;
  Clock::time_point stage_;
};

// The TITLE_ and KEYWORD_ entries of one index grouped by their page part
// ("TITLE_" or "KEYWORD_" and four digits), each group in key order: built
// once per comparison, so a page's annotations are found without a pass
// over the whole index.
class AnnotationTable {
 public:
  explicit AnnotationTable(Fileindex& index);
  // The entries of `prefix` (e.g. "TITLE_0003"); empty when none.
  const std::vector<ModuleItem>& entries(const std::string& prefix) const;

 private:
  std::unordered_map<std::string, std::vector<ModuleItem>> groups_;
};

// compare_page_pair and compare_page_keywords over the tables of the two
// indexes.
bool compare_page_pair_in(const std::string& file1, int page1, const std::string& file2, int page2,
                          uint64_t enabled_mask, uint64_t& diff_mask_out, QvfileLoad& loader, Fileindex& index1,
                          Fileindex& index2, const AnnotationTable& table1, const AnnotationTable& table2);
bool compare_page_keywords_in(const std::string& file1, int page1, const std::string& file2, int page2,
                              const AnnotationTable& table1, const AnnotationTable& table2,
                              uint64_t& diff_mask_inout);
bool collect_single_page_diff_mask_in(const std::string& path, int page, Fileindex& index,
                                      const AnnotationTable& table, uint64_t mask, uint64_t& diff_mask_out);

LongOperationState& compare_by_page_id_state();
LongOperationState& compare_by_page_no_state();
LongOperationState& merge_by_page_id_state();
LongOperationState& merge_by_page_no_state();

// Replaces the whole progress record under its mutex.
void publish(LongOperationState& state, const std::string& path, int current, int total);
void clear_progress(LongOperationState& state);
inline bool cancelled(const LongOperationState& state) {
  return state.cancel_requested.load(std::memory_order_relaxed) != 0;
}

// Taken after the running flag was won: on every way out (also an
// exception) it clears the progress when asked, and both flags.
class RunningGuard {
 public:
  explicit RunningGuard(LongOperationState& state) : state_(state) {}
  ~RunningGuard() {
    if (clear_) clear_progress(state_);
    state_.cancel_requested.store(0, std::memory_order_relaxed);
    state_.running.store(0);
  }
  // The progress is left as it is (an operation that clears it itself).
  void keepProgress() { clear_ = false; }
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;

 private:
  LongOperationState& state_;
  bool clear_ = true;
};

// Wins the running flag; false when an instance runs already.
inline bool take_running(LongOperationState& state) { return state.running.exchange(1) == 0; }

// The start the two comparisons share: both paths given, the running flag
// won, a stale stop cleared and the first progress published. 0, or the code
// to return with `error` set and the stage logged; on 0 the caller takes a
// RunningGuard at once.
inline int begin_compare(LongOperationState& state, const std::string& file1, const std::string& file2,
                         std::string& error, StageClock& clock) {
  if (file1.empty() || file2.empty()) {
    error = "file path is empty";
    clock.stage("invalid_params");
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (!take_running(state)) {
    error = "compare already running";
    clock.stage("already_running");
    return QV_ERR_MISSING_ELEMENT;
  }
  state.cancel_requested.store(0, std::memory_order_relaxed);
  publish(state, file1, 0, 0);
  clock.stage("validate_params");
  return QV_SUCCESS;
}

// The start the two merge entries share: a destination and a page list
// given, the running flag won and a stale stop cleared. 0, or the code to
// return after the log line (`who` names the entry); on 0 the caller takes a
// RunningGuard at once.
inline int begin_merge(LongOperationState& state, const std::string& destination, bool noPicks, const char* who) {
  if (destination.empty()) {
    LOG(ERROR) << "dst_file_path is empty";
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (noPicks) {
    LOG(ERROR) << "page_source_list is empty";
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (!take_running(state)) {
    LOG(ERROR) << who << " already running";
    return QV_ERR_MISSING_ELEMENT;
  }
  state.cancel_requested.store(0, std::memory_order_relaxed);
  return QV_SUCCESS;
}

}  // namespace qv_conflict
