// What the shared file lock adds to a read of a note, and what readers of
// one note pay beside each other: the page count and one page's strokes of
// a 10-page note read bare and under a shared FileLock, by 1 to 8 threads
// reading the same note at once; the lock alone on one note and on a note
// per thread; an exclusive lock alone for comparison; the lock and unlock
// of a native's NoteLocks on one note and on two, against the page count
// read bare. Run pinned to a few cores, e.g. taskset -c 2-9.
#include <benchmark/benchmark.h>
#include <glog/logging.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "basestruct.h"
#include "qv_basic/qv_filelock.h"
#include "qv_file/qv_file_load.h"
#include "qv_jni/qv_jni_native.h"
#include "support/note_fixture.h"

namespace {

constexpr int kNotes = 8;

// kNotes notes of 10 pages with 30 strokes a page in a temporary folder.
struct Notes {
  std::string dir;
  std::vector<std::string> paths;

  Notes() {
    char pattern[] = "/tmp/file-lock-bench-XXXXXX";
    dir = mkdtemp(pattern);
    FLAGS_minloglevel = 2;
    notetest::FixtureOptions options;
    options.pages = 10;
    options.strokes = 30;
    for (int i = 0; i < kNotes; ++i) {
      paths.push_back(dir + "/n" + std::to_string(i) + ".note");
      notetest::buildFixtureNote(paths.back(), options);
    }
  }
  ~Notes() {
    for (const std::string& p : paths) unlink(p.c_str());
    rmdir(dir.c_str());
  }
};

const Notes& notes() {
  static const Notes n;
  return n;
}

void BM_PageCount(benchmark::State& state) {
  const std::string& path = notes().paths[0];
  const bool locked = state.range(0) != 0;
  for (auto _ : state) {
    if (locked) {
      FileLock lock(path, FileLock::Mode::kShared);
      lock.lock();
      benchmark::DoNotOptimize(QvfileLoad().get_file_pages_num(path));
    } else {
      benchmark::DoNotOptimize(QvfileLoad().get_file_pages_num(path));
    }
  }
}
BENCHMARK(BM_PageCount)->ArgName("shared")->Arg(0)->Arg(1)->ThreadRange(1, 8)->UseRealTime();

void BM_PageStrokes(benchmark::State& state) {
  const std::string& path = notes().paths[0];
  const bool locked = state.range(0) != 0;
  for (auto _ : state) {
    std::vector<TrailContainer> trails;
    if (locked) {
      FileLock lock(path, FileLock::Mode::kShared);
      lock.lock();
      benchmark::DoNotOptimize(QvfileLoad().get_page_trails(trails, path, 5));
    } else {
      benchmark::DoNotOptimize(QvfileLoad().get_page_trails(trails, path, 5));
    }
  }
}
BENCHMARK(BM_PageStrokes)->ArgName("shared")->Arg(0)->Arg(1)->ThreadRange(1, 8)->UseRealTime();

// The shared lock alone: on one note for every thread (arg 0) or on a note
// of each thread's own (arg 1).
void BM_SharedLock(benchmark::State& state) {
  const bool own = state.range(0) != 0;
  const std::string& path = notes().paths[own ? state.thread_index() % kNotes : 0];
  for (auto _ : state) {
    FileLock lock(path, FileLock::Mode::kShared);
    benchmark::DoNotOptimize(lock.lock());
  }
}
BENCHMARK(BM_SharedLock)->ArgName("own_note")->Arg(0)->Arg(1)->ThreadRange(1, 8)->UseRealTime();

void BM_ExclusiveLock(benchmark::State& state) {
  const std::string& path = notes().paths[0];
  for (auto _ : state) {
    FileLock lock(path);
    benchmark::DoNotOptimize(lock.lock());
  }
}
BENCHMARK(BM_ExclusiveLock)->UseRealTime();

// A native's lock and unlock: NoteLocks on one note (arg 1) or on two
// (arg 2), read (shared) or written (exclusive).
void BM_NoteLocks(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const qvjni::NoteAccess access = state.range(1) != 0 ? qvjni::NoteAccess::kWrite : qvjni::NoteAccess::kRead;
  for (auto _ : state) {
    std::vector<std::pair<std::string, qvjni::NoteAccess>> paths;
    for (int i = 0; i < count; ++i) paths.emplace_back(notes().paths[i], access);
    qvjni::NoteLocks locks(std::move(paths));
    benchmark::DoNotOptimize(locks.held());
  }
}
BENCHMARK(BM_NoteLocks)->ArgNames({"notes", "write"})->ArgsProduct({{1, 2}, {0, 1}})->UseRealTime();

}  // namespace
