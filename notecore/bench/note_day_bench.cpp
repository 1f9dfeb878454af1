// The note application's day through the natives, in an embedded JVM with
// -Xcheck:jni, step by step on a 100-page note: create, open a page, the
// save decision, save one drawn stroke, close and reopen, upgrade an old
// note, recover a torn save, replay the journal, defragment. Then the save
// of one page in a 500-page note against a 1-page note: the append-only save
// must not depend on the note's length. Files a step changes are put back
// outside the timing. Baseline in the same run: a copy of one layer image.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "bench_notes.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "support/jvm_support.h"

namespace {

// Calls the engine's Java-facing methods by name through JNI and times each as one step. jvm()
// loads the engine once, and ready() must pass before a step uses the class or a note object. A
// Java note object wraps a native QvCommon: openContext makes it, drawnPage edits that native
// state directly to leave an unsaved stroke, and closeContext ends it. Steps that change an
// existing note read its bytes first and write them back while the clock is paused.
constexpr const char* kNote = "com/example/libpennibrix/PenniBrixNote";

// cls stays null unless ok is true. A JNIEnv belongs to its own thread, so the helpers must run on
// the one that obtained it.
struct Jvm {
  JNIEnv* env = nullptr;
  jclass cls = nullptr;
  bool ok = false;
};

Jvm& jvm() {
  static Jvm j = [] {
    Jvm out;
    out.env = jvmtest::mainEnv();
    std::string error;
    out.ok = jvmtest::loadEngineOnce(out.env, &error);
    // FindClass gives a local reference, which would die with the frame around it; the global one
    // lasts for the whole run.
    if (out.ok) out.cls = static_cast<jclass>(out.env->NewGlobalRef(out.env->FindClass(kNote)));
    return out;
  }();
  return j;
}

jstring js(const std::string& s) { return jvm().env->NewStringUTF(s.c_str()); }

// The local references one timed step makes, released when it ends.
struct Frame {
  // An object made inside the frame is invalid once it is popped, so a note object that must
  // outlive an iteration has to be opened outside the Frame.
  Frame() { jvm().env->PushLocalFrame(64); }
  ~Frame() { jvm().env->PopLocalFrame(nullptr); }
};

// Two arguments are passed whatever the signature says; for a one-string method the second goes
// unread and callers give nullptr.
jboolean callStatic(const char* name, const char* sig, jstring a, jstring b) {
  JNIEnv* env = jvm().env;
  const jboolean r = env->CallStaticBooleanMethod(jvm().cls, env->GetStaticMethodID(jvm().cls, name, sig), a, b);
  // Most JNI calls are illegal while an exception is pending. It is cleared here, so the caller
  // learns of a failure only through the returned boolean.
  if (env->ExceptionCheck()) env->ExceptionClear();
  return r;
}

// The arguments travel as C varargs, unchecked against sig: each must already have the type its
// letter names, an int for I, a jboolean for Z.
template <typename... Args>
jboolean callOn(jobject note, const char* name, const char* sig, Args... args) {
  JNIEnv* env = jvm().env;
  const jboolean r = env->CallBooleanMethod(note, env->GetMethodID(jvm().cls, name, sig), args...);
  if (env->ExceptionCheck()) env->ExceptionClear();
  return r;
}

// The caller gets a local reference and ends it with closeContext.
jobject openContext() {
  JNIEnv* env = jvm().env;
  jobject n = env->CallStaticObjectMethod(
      jvm().cls, env->GetStaticMethodID(jvm().cls, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;"));
  callOn(n, "noteInitProcess", "(I)Z", 3);
  return n;
}

void closeContext(jobject n) {
  JNIEnv* env = jvm().env;
  env->CallVoidMethod(n, env->GetMethodID(jvm().cls, "freeCommon", "()V"));
  env->DeleteLocalRef(n);
}

// The Java object keeps the address of its QvCommon in the long field "pointer". The returned
// reference must not be used after closeContext.
QvCommon& context(jobject n) {
  JNIEnv* env = jvm().env;
  return *reinterpret_cast<QvCommon*>(env->GetLongField(n, env->GetFieldID(jvm().cls, "pointer", "J")));
}

// Puts the bytes back, synced, so that a timed step does not pay for
// flushing them.
void writeFile(const std::string& path, const std::string& bytes) {
  {
    // The inner block closes the stream before qvsync runs; otherwise bytes still in its buffer
    // would miss the sync.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  qvsync(path);
}

// A note of `pages` pages of 12 strokes in the benchmark folder.
std::string note(const std::string& name, int pages, const std::string& version = "") {
  notetest::FixtureOptions o;
  o.pages = pages;
  o.machine = "R7Q";
  o.version = version;
  o.oldPageBitmaps = !version.empty();
  return benchnotes::note(name, o);
}

// Signatures must match the Java declarations to the letter, or the method lookup fails.
constexpr const char* kLoad = "(Ljava/lang/String;ILjava/lang/String;)Z";
constexpr const char* kSave = "(Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;Z)Z";
constexpr const char* kTwo = "(Ljava/lang/String;Ljava/lang/String;)Z";
constexpr int kPage = 50;

// Opens page `page` of the path in a new context and draws one stroke on it.
jobject drawnPage(const std::string& path, int page, const std::string& journal) {
  jobject n = openContext();
  callOn(n, "loadCurrentLayers", kLoad, js(path), page, js("MAINLAYER,BGLAYER"));
  QvCommon& c = context(n);
  TrailContainer t = benchnotes::writtenStroke(static_cast<int>(c.PAGETRAILS.size()) + 1);
  t.pageNum = page;
  // On a page of 12 strokes the new one gets number 112, well past the count already there.
  t.m_trailNumInPage = static_cast<int>(c.PAGETRAILS.size()) + 100;
  c.PAGETRAILS.push_back(t);
  // The stroke went straight into PAGETRAILS, so the layer flag and the count of unsaved steps are
  // set by hand.
  c.SAVE_MAINLAYER = true;
  ++c.UNSAVED_STEPS;
  qv_trail_operate().save_trails_to_tmpfile(&c, path, page, {t}, journal);
  return n;
}

// On false the benchmark is already marked as skipped, and the caller must return before it
// touches the null class.
bool ready(benchmark::State& state) {
  benchnotes::setUp();
  if (jvm().ok) return true;
  state.SkipWithError("the engine did not load in the JVM");
  return false;
}

void BM_LayerCopyBaseline(benchmark::State& state) { benchnotes::layerCopyBaseline(state); }
BENCHMARK(BM_LayerCopyBaseline)->Unit(benchmark::kMillisecond);

void BM_DayCreate(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string path = note("seed.note", 1) + ".new.note";
  jobject n = openContext();
  // A system template made from a white page.
  const std::string picture = path + ".png";
  cv::imwrite(picture, cv::Mat(1872, 1404, CV_8UC1, cv::Scalar(255)));
  const std::string styles = path + ".styles";
  mkdir(styles.c_str(), 0755);
  // createNote below asks for the template "bench_white" by name, so the folder is registered and
  // the template's data made before the loop.
  set_system_style_dir(styles + "/");
  generate_styledata_file(picture, styles + "/bench_white", false);
  for (auto _ : state) {
    Frame frame;
    const jboolean ok = callOn(n, "createNote", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)Z",
                               js(path), js(picture), js("bench_white"), js("0"), 1000);
    state.PauseTiming();
    if (!ok) state.SkipWithError("createNote failed");
    // Removed with the clock stopped, so that each iteration creates the file anew.
    unlink(path.c_str());
    state.ResumeTiming();
  }
  closeContext(n);
}
BENCHMARK(BM_DayCreate)->Unit(benchmark::kMillisecond);

// One context serves all iterations, so only the page load is timed; BM_DayCloseAndReopen adds the
// cost of ending and making the context.
void BM_DayOpenPage(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string path = note("day100.note", 100);
  jobject n = openContext();
  for (auto _ : state) {
    Frame frame;
    if (!callOn(n, "loadCurrentLayers", kLoad, js(path), kPage, js("MAINLAYER,BGLAYER"))) {
      state.SkipWithError("loadCurrentLayers failed");
    }
  }
  closeContext(n);
}
BENCHMARK(BM_DayOpenPage)->Unit(benchmark::kMillisecond);

void BM_DaySaveDecision(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string path = note("day100.note", 100);
  jobject n = drawnPage(path, kPage, "");
  for (auto _ : state) {
    Frame frame;
    benchmark::DoNotOptimize(callOn(n, "isNeedSaveFile", "(Ljava/lang/String;II)Z", js(path), kPage, 0));
  }
  closeContext(n);
}
BENCHMARK(BM_DaySaveDecision)->Unit(benchmark::kMillisecond);

// Saves one drawn stroke of page `page` of a note of range(0) pages.
void saveOnePage(benchmark::State& state, int pages, int page) {
  if (!ready(state)) return;
  const std::string path = note("save" + std::to_string(pages) + ".note", pages);
  const std::string bytes = notetest::fileBytes(path);
  const std::string journal = path + ".tmp";
  for (auto _ : state) {
    Frame frame;
    state.PauseTiming();
    writeFile(path, bytes);
    // The file is restored first because drawnPage loads the page from it. A new context per
    // iteration gives each save its own unsaved stroke.
    jobject n = drawnPage(path, page, journal);
    state.ResumeTiming();
    if (!callOn(n, "saveCurrentLayers", kSave, js(path), page, js("MAINLAYER,BGLAYER"), js(journal), jboolean(false))) {
      state.SkipWithError("saveCurrentLayers failed");
    }
    state.PauseTiming();
    closeContext(n);
    // The clock must run again before the body ends: the next iteration opens with PauseTiming,
    // which expects a running timer.
    state.ResumeTiming();
  }
  writeFile(path, bytes);
}

void BM_DaySave(benchmark::State& state) { saveOnePage(state, 100, kPage); }
BENCHMARK(BM_DaySave)->Unit(benchmark::kMillisecond);

void BM_SaveOnePageOfNote(benchmark::State& state) {
  saveOnePage(state, static_cast<int>(state.range(0)), 1);
}
BENCHMARK(BM_SaveOnePageOfNote)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_DayCloseAndReopen(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string path = note("day100.note", 100);
  // Made once, before the loop. There is no Frame here, because n passes from one iteration to the
  // next, so strings made inside would pile up.
  jstring jpath = js(path);
  jstring layers = js("MAINLAYER,BGLAYER");
  jobject n = openContext();
  callOn(n, "loadCurrentLayers", kLoad, jpath, kPage, layers);
  for (auto _ : state) {
    closeContext(n);
    n = openContext();
    if (!callOn(n, "loadCurrentLayers", kLoad, jpath, kPage, layers)) state.SkipWithError("loadCurrentLayers failed");
  }
  closeContext(n);
}
BENCHMARK(BM_DayCloseAndReopen)->Unit(benchmark::kMillisecond);

void BM_DayUpgradeOldNote(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string path = note("old100.note", 100, "QV_FILE_VER_20230014");
  const std::string bytes = notetest::fileBytes(path);
  jobject n = openContext();
  for (auto _ : state) {
    Frame frame;
    state.PauseTiming();
    // Without this, the second iteration would be handed the note that the first has already
    // upgraded.
    writeFile(path, bytes);
    state.ResumeTiming();
    if (!callOn(n, "updateNoteFile", kTwo, js(path), js("none"))) state.SkipWithError("updateNoteFile failed");
  }
  closeContext(n);
  writeFile(path, bytes);
}
BENCHMARK(BM_DayUpgradeOldNote)->Unit(benchmark::kMillisecond)->Iterations(3);

// A save cut half-way through its append, then recovery and the replay of
// the journal that still holds the stroke.
void BM_DayRecoverAndReplay(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string path = note("crash100.note", 100);
  const std::string bytes = notetest::fileBytes(path);
  const std::string journal = path + ".tmp";
  const std::string scratch = path + ".scratch.note";
  writeFile(scratch, bytes);
  // The save runs on a scratch copy, but its stroke is journaled under the name the replay reads.
  // The save itself is given another journal path, so it is not pointed at that journal.
  jobject first = drawnPage(scratch, kPage, journal);
  callOn(first, "saveCurrentLayers", kSave, js(scratch), kPage, js("MAINLAYER"), js(path + ".none"), jboolean(false));
  closeContext(first);
  const std::string saved = notetest::fileBytes(scratch);
  // The cut falls in the middle of the appended part: a note of 1,000 bytes grown to 1,400 is cut
  // at 1,200, with the old bytes whole in front. The sizes are unsigned, so this relies on the
  // save having made the file longer.
  const std::string torn = saved.substr(0, bytes.size() + (saved.size() - bytes.size()) / 2);
  const std::string journalBytes = notetest::fileBytes(journal);
  jobject n = openContext();
  for (auto _ : state) {
    Frame frame;
    state.PauseTiming();
    writeFile(path, torn);
    writeFile(journal, journalBytes);
    state.ResumeTiming();
    if (!callStatic("recoveryQvFile", "(Ljava/lang/String;)Z", js(path), nullptr)) {
      state.SkipWithError("recoveryQvFile failed");
    }
    // Comes after recovery, because it loads the note that recovery has just worked on.
    if (!callOn(n, "loadNoteDataFromFile", kTwo, js(path), js(journal))) state.SkipWithError("replay failed");
  }
  closeContext(n);
  writeFile(path, bytes);
}
BENCHMARK(BM_DayRecoverAndReplay)->Unit(benchmark::kMillisecond);

void BM_DayDefragment(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string path = note("defrag100.note", 100);
  const std::string bytes = notetest::fileBytes(path);
  for (auto _ : state) {
    Frame frame;
    state.PauseTiming();
    writeFile(path, bytes);
    state.ResumeTiming();
    // A static method that works from the path, so no context is opened.
    if (!callStatic("defragFile", kTwo, js(path), js("none"))) state.SkipWithError("defragFile failed");
  }
  writeFile(path, bytes);
}
BENCHMARK(BM_DayDefragment)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
