// Natives of PenniBrixNote that export pages into files other programs read:
// a note page as a PNG picture composed from its strokes and template, note
// and mark pages as EPS (or PDF content-stream / SVG) files, and a note's
// strokes as InkML documents. None needs a note context; each holds the
// source file's FileLock shared, as it only reads it.
#include <jni.h>


#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_jni.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_export.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// Pages and paths of a batch native; false (and the error lines) for null
// arrays or elements, a count below 1 or counts that differ.
bool batchArguments(JNIEnv* env, const char* native, jintArray jpages, jobjectArray jpaths, std::vector<int>& pages,
                    std::vector<std::string>& paths) {
  // Fills pages and paths so that paths[i] is the output file for pages[i]. The caller passes both
  // vectors empty, since paths are appended. The null test comes first because the JNI array
  // functions need a real array. On false the vectors may be partly filled and must not be used.
  if (jpages == nullptr || jpaths == nullptr) {
    LOG(ERROR) << native << " para null";
    return false;
  }
  const jsize count = env->GetArrayLength(jpages);
  const jsize pathCount = env->GetArrayLength(jpaths);
  // Pages and paths are matched by index, so 3 pages with 2 paths are refused as a whole instead
  // of exporting the first 2. An empty batch is refused too.
  if (count <= 0 || count != pathCount) {
    LOG(ERROR) << native << " size mismatch pages:" << count << " paths:" << pathCount;
    return false;
  }
  jint* values = env->GetIntArrayElements(jpages, nullptr);
  if (values == nullptr) {
    LOG(ERROR) << "GetIntArrayElements failed";
    return false;
  }
  pages.assign(values, values + count);
  // JNI_ABORT frees the buffer without copying it back, which is enough because the page numbers
  // were only read. The vector holds its own copy by now.
  env->ReleaseIntArrayElements(jpages, values, JNI_ABORT);
  for (jsize i = 0; i < count; ++i) {
    jstring element = static_cast<jstring>(env->GetObjectArrayElement(jpaths, i));
    // With an exception pending most JNI calls are not allowed, so the loop stops before it
    // touches the element.
    if (env->ExceptionCheck()) return false;
    if (element == nullptr) {
      LOG(ERROR) << native << " path null at:" << i;
      return false;
    }
    paths.push_back(jstring2str(env, element));
    // Local references otherwise last until the native returns to Java, so a long batch could fill
    // the reference table.
    env->DeleteLocalRef(element);
  }
  return true;
}

// Turns the exporter's results into a Java array of the same length and order. Returns null when
// the array can't be allocated, in which case a Java exception is pending.
jbooleanArray booleanArray(JNIEnv* env, const std::vector<bool>& results) {
  jbooleanArray array = env->NewBooleanArray(static_cast<jsize>(results.size()));
  if (array == nullptr) return nullptr;
  // std::vector<bool> packs its values and offers no plain array of them, while
  // SetBooleanArrayRegion needs one jboolean per element, hence the copy.
  std::vector<jboolean> values(results.begin(), results.end());
  if (!values.empty()) env->SetBooleanArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
  return array;
}

// The route of one page of the single-page natives: empty pages are refused,
// all-black pages go by strokes when the output path is one the stroke
// writer serves, every other page by bitmap.
enum class Route { kEmpty, kStrokes, kBitmap };

// Decides for exportMarkEpsFile and exportNoteEpsFile which writer a page goes to; mark only
// changes the log text. The stroke route needs both conditions, so an all-black page whose output
// path the stroke writer doesn't serve goes by bitmap like a coloured one.
Route pageRoute(const std::string& path, int page, const std::string& out, bool mark) {
  // With these starting values, a check that leaves them untouched makes the page count as empty,
  // and nothing is exported.
  bool empty = true, black = false;
  QvfileLoad().check_page_trails_empty_and_color_black(path, page, empty, black);
  if (empty) {
    LOG(ERROR) << (mark ? "mark page empty" : "note page empty");
    return Route::kEmpty;
  }
  if (black && QvfileExport::stroke_route_serves(out)) {
    LOG(INFO) << (mark ? "mark page black color" : "note page black color");
    return Route::kStrokes;
  }
  LOG(INFO) << (mark ? "mark page diff color" : "note page defined grey color");
  return Route::kBitmap;
}

jboolean toJava(bool b) { return b ? JNI_TRUE : JNI_FALSE; }

}  // namespace

extern "C" {

// The frame used here recurs in the natives below: refuse null strings, take the source file's
// shared lock, then export. The lock object lives to the end of the lambda, so it covers the whole
// export.
JNIEXPORT jboolean JNICALL QV_NATIVE(exportNotePNG)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                    jint times, jstring jpng, jint noBgType) {
  return qvjni::guarded(env, "exportNotePNG", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("exportNotePNG");
    if (qvjni::anyNull({jpath, jpng}, "exportNotePNG")) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    const std::string png = jstring2str(env, jpng);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " png_times:" << times;
    LOG(INFO) << "no_bg_png_type:" << noBgType;
    return toJava(QvfileExport().export_note_png(path, page, times, png, noBgType));
  });
}

// Exports one mark page, by strokes or by bitmap as pageRoute decides. markpenColour is only
// logged; colour is what both exporters receive.
JNIEXPORT jboolean JNICALL QV_NATIVE(exportMarkEpsFile)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page,
                                                        jint markpenColour, jint colour, jboolean header,
                                                        jstring jsave, jdouble times, jboolean redraw, jint angle) {
  return qvjni::guarded(env, "exportMarkEpsFile", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("exportMarkEpsFile");
    if (qvjni::anyNull({jpath, jsave}, "exportMarkEpsFile")) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    const std::string save = jstring2str(env, jsave);
    LOG(INFO) << "mark_path:" << path << " page_num:" << page << " flag_add_eps_header:" << static_cast<char>(header)
              << " save_path:" << save << " i_times:" << times << " angle:" << angle
              << " redraw_flag:" << static_cast<char>(redraw) << " markpen_color_type:" << markpenColour
              << " annotation_color_type:" << colour;
    QvfileExport exporter;
    switch (pageRoute(path, page, save, true)) {
      case Route::kEmpty:
        return JNI_FALSE;
      case Route::kStrokes:
        // The stroke writer gets a fixed scale of 1.0, so times and redraw have no effect on this
        // route; the angle applies to both.
        return toJava(exporter.export_mark_epsfile_by_trails(path, page, colour, header != 0, save, 1.0, angle));
      case Route::kBitmap:
        break;
    }
    // Here the scale is the reciprocal of times: 2 gives 0.5 and 4 gives 0.25.
    return toJava(
        exporter.export_mark_epsfile_by_bitmap(path, page, colour, header != 0, save, 1.0 / times, redraw != 0, angle));
  });
}

// Exports many mark pages under one lock. Null means that the call was refused as a whole, for
// instance for mismatched arrays, or that the result array could not be made; otherwise the array
// carries the batch exporter's results. pageRoute isn't used, as the exporter gets the whole list.
JNIEXPORT jbooleanArray JNICALL QV_NATIVE(exportMarkEpsFiles)(JNIEnv* env, jclass /*cls*/, jstring jpath,
                                                              jintArray jpages, jobjectArray jpaths,
                                                              jint /*markpenColour*/, jint colour, jboolean header,
                                                              jdouble times, jboolean redraw, jint angle) {
  return qvjni::guarded(env, "exportMarkEpsFiles", static_cast<jbooleanArray>(nullptr), [&]() -> jbooleanArray {
    qvjni::NativeLog log("exportMarkEpsFiles");
    if (qvjni::anyNull({jpath}, "exportMarkEpsFiles")) return nullptr;
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    std::vector<int> pages;
    std::vector<std::string> paths;
    if (!batchArguments(env, "exportMarkEpsFiles", jpages, jpaths, pages, paths)) return nullptr;
    // A times of 0 is taken as no scaling, which avoids a division by zero: 0 gives 1.0, 2 gives
    // 0.5.
    const double scale = times == 0 ? 1.0 : 1.0 / times;
    return booleanArray(env, QvfileExport().export_mark_epsfile_batch(path, pages, paths, colour, header != 0,
                                                                      scale, redraw != 0, angle));
  });
}

// Goes straight to the stroke writer without pageRoute, so neither emptiness nor colour of the
// page is checked here. Unlike the stroke route of exportMarkEpsFile it does pass on the scale,
// 1.0 / times, and it fixes the angle at 0.
JNIEXPORT jboolean JNICALL QV_NATIVE(exportMarkEpsFileByTrails)(JNIEnv* env, jclass /*cls*/, jstring jpath,
                                                                jint page, jint /*markpenColour*/, jint colour,
                                                                jboolean header, jstring jsave, jdouble times) {
  return qvjni::guarded(env, "export_mark_epsfile_by_trails", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("export_mark_epsfile_by_trails");
    if (qvjni::anyNull({jpath, jsave}, "export_mark_epsfile_by_trails")) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    const std::string save = jstring2str(env, jsave);
    LOG(INFO) << "mark_path:" << path << " page_num:" << page << " flag_add_eps_header:" << static_cast<char>(header)
              << " save_path:" << save << " export_times:" << 1.0 / times;
    return toJava(QvfileExport().export_mark_epsfile_by_trails(path, page, colour, header != 0, save, 1.0 / times, 0));
  });
}

// Note counterpart of exportMarkEpsFile, with the same choice of route but without times and
// angle: strokes are written at scale 1.0, and the bitmap exporter is given no scale at all.
// redraw reaches only the bitmap route.
JNIEXPORT jboolean JNICALL QV_NATIVE(exportNoteEpsFile)(JNIEnv* env, jclass /*cls*/, jstring jpath, jint page,
                                                        jint /*markpenColour*/, jint colour, jboolean header,
                                                        jstring jsave, jboolean redraw) {
  return qvjni::guarded(env, "exportNoteEpsFile", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("exportNoteEpsFile");
    if (qvjni::anyNull({jpath, jsave}, "exportNoteEpsFile")) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    const std::string save = jstring2str(env, jsave);
    LOG(INFO) << "note_path:" << path << " page_num:" << page << " b_flag_add_eps_header:" << static_cast<char>(header)
              << " save_path:" << save << " b_redraw_flag:" << static_cast<char>(redraw);
    QvfileExport exporter;
    switch (pageRoute(path, page, save, false)) {
      case Route::kEmpty:
        return JNI_FALSE;
      case Route::kStrokes:
        return toJava(exporter.export_note_epsfile_by_trails(path, page, colour, header != 0, save, 1.0));
      case Route::kBitmap:
        break;
    }
    return toJava(exporter.export_note_epsfile_by_bitmap(path, page, colour, header != 0, save, redraw != 0));
  });
}

// Batch form for note pages: batchArguments ties each page to its path, and a null result has the
// same meaning as in exportMarkEpsFiles.
JNIEXPORT jbooleanArray JNICALL QV_NATIVE(exportNoteEpsFiles)(JNIEnv* env, jclass /*cls*/, jstring jpath,
                                                              jintArray jpages, jobjectArray jpaths,
                                                              jint /*markpenColour*/, jint colour, jboolean header,
                                                              jboolean redraw) {
  return qvjni::guarded(env, "exportNoteEpsFiles", static_cast<jbooleanArray>(nullptr), [&]() -> jbooleanArray {
    qvjni::NativeLog log("exportNoteEpsFiles");
    if (qvjni::anyNull({jpath}, "exportNoteEpsFiles")) return nullptr;
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    std::vector<int> pages;
    std::vector<std::string> paths;
    if (!batchArguments(env, "exportNoteEpsFiles", jpages, jpaths, pages, paths)) return nullptr;
    return booleanArray(env,
                        QvfileExport().export_note_epsfile_batch(path, pages, paths, colour, header != 0, redraw != 0));
  });
}

// Writes by strokes whatever the page's colour, as pageRoute is skipped; an empty page is left to
// the exporter to handle.
JNIEXPORT jboolean JNICALL QV_NATIVE(exportNoteEpsFileByTrails)(JNIEnv* env, jclass /*cls*/, jstring jpath,
                                                                jint page, jint /*markpenColour*/, jint colour,
                                                                jboolean header, jstring jsave) {
  return qvjni::guarded(env, "export_note_epsfile_by_trails", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("export_note_epsfile_by_trails");
    if (qvjni::anyNull({jpath, jsave}, "export_note_epsfile_by_trails")) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    const std::string save = jstring2str(env, jsave);
    return toJava(QvfileExport().export_note_epsfile_by_trails(path, page, colour, header != 0, save, 1.0));
  });
}

// Takes no page number, as the exporter is given just the note's path and the output path. A
// failure is logged here and also returned as JNI_FALSE.
JNIEXPORT jboolean JNICALL QV_NATIVE(exportNoteInkxmlByTrails)(JNIEnv* env, jclass /*cls*/, jstring jpath,
                                                               jstring jsave) {
  return qvjni::guarded(env, "export_note_inkml_by_trails", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("export_note_inkml_by_trails");
    if (qvjni::anyNull({jpath, jsave}, "export_note_inkml_by_trails")) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    const std::string save = jstring2str(env, jsave);
    LOG(INFO) << "note_path_string:" << path << " save_path_string:" << save;
    const bool ok = QvfileExport().export_note_inkml_by_trails(path, save);
    if (!ok) LOG(ERROR) << "export_note_inkml_by_trails error";
    return toJava(ok);
  });
}

}  // extern "C"
