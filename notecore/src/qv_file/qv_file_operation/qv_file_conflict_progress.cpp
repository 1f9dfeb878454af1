// The control records of the four long operations and their exported
// functions: clear, request and test the cancel flag, reset and read the
// progress.
#include "qv_file_conflict_internal.h"

namespace qv_conflict {

LongOperationState& compare_by_page_id_state() {
  static LongOperationState state;
  return state;
}
LongOperationState& compare_by_page_no_state() {
  static LongOperationState state;
  return state;
}
LongOperationState& merge_by_page_id_state() {
  static LongOperationState state;
  return state;
}
LongOperationState& merge_by_page_no_state() {
  static LongOperationState state;
  return state;
}

void publish(LongOperationState& state, const std::string& path, int current, int total) {
  std::lock_guard<std::mutex> hold(state.progress_mutex);
  state.progress.file_path = path;
  state.progress.current = current;
  state.progress.total = total;
}

void clear_progress(LongOperationState& state) { publish(state, std::string(), 0, 0); }

namespace {

OperationProgress read_progress(LongOperationState& state) {
  std::lock_guard<std::mutex> hold(state.progress_mutex);
  return state.progress;
}

}  // namespace

}  // namespace qv_conflict

// The records are constructed on first use, before any thread can reach
// them through a running operation, and live for the process.
#define QV_LONG_OPERATION_FUNCTIONS(op, stateFn)                                                    \
  void reset_##op##_cancel() { qv_conflict::stateFn().cancel_requested.store(0, std::memory_order_relaxed); } \
  void request_cancel_##op() { qv_conflict::stateFn().cancel_requested.store(1, std::memory_order_relaxed); } \
  bool is_##op##_cancelled() { return qv_conflict::cancelled(qv_conflict::stateFn()); }               \
  void clear_##op##_progress() { qv_conflict::clear_progress(qv_conflict::stateFn()); }              \
  OperationProgress get_##op##_progress() { return qv_conflict::read_progress(qv_conflict::stateFn()); }

QV_LONG_OPERATION_FUNCTIONS(collect_file_differences_by_page_id, compare_by_page_id_state)
QV_LONG_OPERATION_FUNCTIONS(collect_file_differences_by_page_no, compare_by_page_no_state)
QV_LONG_OPERATION_FUNCTIONS(merge_files_by_page_id_list, merge_by_page_id_state)
QV_LONG_OPERATION_FUNCTIONS(merge_files_by_page_no_list, merge_by_page_no_state)

#undef QV_LONG_OPERATION_FUNCTIONS
