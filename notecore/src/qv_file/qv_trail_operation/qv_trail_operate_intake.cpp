// Stroke intake: the strokes the handwriting client queued while the user
// wrote (or a list Java hands over) are filtered by application, applied to
// the open page by the transforms and appended to the stroke journal.
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_javacaller/qv_javacaller.h"
#include "qv_jni/qv_trail_convert.h"
#include "tools/ulog.h"

namespace {

constexpr int kAskAttempts = 3;
constexpr useconds_t kAskRetryWaitUs = 20 * 1000;
// Strokes asked for in one intake at most: the pending count comes from the
// client, and one that never falls would keep the caller asking. What is
// left stays queued for the next intake.
constexpr int kMaxStrokesPerIntake = 1000;

// The applications whose strokes are taken in; compared exactly.
bool isAcceptedApp(const std::string& name) {
  static const char* const kAccepted[] = {
      "penniBrixNote",     "penniBrixWord",     "penniBrixEmail",       "penniBrixDigest", "penniBrixSetting",
      "penniBrixDocument", "pennibrixCalendar", "pennibrixCalendarDay", "keyboard",        "Quillport"};
  for (const char* accepted : kAccepted) {
    if (name == accepted) return true;
  }
  return false;
}

}  // namespace

bool qv_trail_operate::ask_trail_process(JNIEnv* env, QvCommon* common, std::vector<TrailContainer>& trails,
                                         const std::string& appName) {
  if (common == nullptr) {
    LOG(ERROR) << "ask_trail_process: no note context";
    return false;
  }
  QvjavaCaller caller;
  int attempt = 1;
  int left = 0;
  int received = 0;
  for (;;) {
    if (received == kMaxStrokesPerIntake) {
      LOG(ERROR) << "ask_trail_process: " << kMaxStrokesPerIntake << " strokes taken, the rest waits, left:" << left;
      break;
    }
    TrailContainer trail;
    if (!caller.askContainerByJava(env, common, appName, trail, left)) {
      LOG(ERROR) << "get trailcontainer failed,current call_times:" << attempt;
      if (usleep(kAskRetryWaitUs) != 0) LOG(ERROR) << "usleep command execution failed";
      if (++attempt > kAskAttempts) {
        LOG(ERROR) << "read trailcontainer failed three times, exit";
        return false;
      }
      continue;
    }
    ++received;
    // left counts the stroke just returned; below 1 nothing came back.
    if (left < 1) break;
    if (!isAcceptedApp(trail.writeAppName)) {
      LOG(WARNING) << "this is other app. trail.appname:" << trail.writeAppName << " current appname:" << appName;
    } else if (trail.writeAppName != appName) {
      LOG(WARNING) << "app and trail doesn't match. discarding trail. trail.appname:" << trail.writeAppName
                   << " current appname:" << appName;
    } else {
      if (trail.writeAppName == "penniBrixDocument") trail.disableAreaList.clear();
      trail.m_drawVersion = common->DRAWVERSION;
      if (trail.m_points.size() < 2) {
        LOG(WARNING) << "points size less than 2, ignore";
      } else {
        trails.push_back(std::move(trail));
      }
    }
    if (left <= 1) break;
    attempt = 1;
  }
  return true;
}

namespace {

// False when nothing was collected. Drops the first stroke of a long press:
// the gesture that began it came as an ordinary stroke first.
bool takeCollected(std::vector<TrailContainer>& collected, int longPress) {
  if (collected.empty()) {
    LOG(INFO) << "accepted trails is 0";
    return false;
  }
  if (longPress == 1) {
    collected.erase(collected.begin());
    LOG(INFO) << "recogn as long press, discard the front one";
  }
  return true;
}

// A context whose last page load failed holds no page of the file: strokes
// applied to it could never be saved over that page, so none are taken in.
// The caller learns it from the empty list it gets back.
bool refusedAfterFailedLoad(const QvCommon* common, const std::vector<TrailContainer>& collected,
                            const char* intake) {
  if (!common->PAGE_LOAD_FAILED) return false;
  LOG(ERROR) << intake << ": the open page was not loaded, " << collected.size() << " strokes not taken in";
  return true;
}

// The collected strokes applied to the open page, then journaled; a journal
// failure leaves the page as the transforms made it.
std::vector<TrailContainer> applyAndJournal(QvCommon* common, std::vector<TrailContainer>& collected,
                                            const std::string& journalPath, const std::string& layerName,
                                            std::vector<int>& codes, const std::string& path, int pageNum) {
  qv_trail_operate operate;
  std::vector<TrailContainer> result = operate.transform_trails(common, collected, layerName, codes, path, pageNum,
                                                                MACHINETYPE, common->ROTATION_TYPE);
  if (!operate.save_trails_to_tmpfile(common, path, pageNum, result, journalPath)) {
    LOG(ERROR) << "saveTrailData failed";
  }
  return result;
}

}  // namespace

std::vector<TrailContainer> qv_trail_operate::get_trailcontainer(JNIEnv* env, QvCommon* common,
                                                                 std::string journalPath, std::string layerName,
                                                                 std::vector<int>& codes, const std::string& appName,
                                                                 const std::string& path, int pageNum,
                                                                 int longPress) {
  std::vector<TrailContainer> collected;
  if (!ask_trail_process(env, common, collected, appName)) {
    LOG(ERROR) << "ask_trail_process error";
    return {};
  }
  if (!takeCollected(collected, longPress)) return {};
  if (appName == "keyboard") return collected;
  // Taken from the client all the same, so that they do not land on the
  // next page loaded.
  if (refusedAfterFailedLoad(common, collected, "get_trailcontainer")) return {};
  return applyAndJournal(common, collected, journalPath, layerName, codes, path, pageNum);
}

std::vector<TrailContainer> qv_trail_operate::get_jni_trailcontainer(JNIEnv* env, QvCommon* common, jobject trails,
                                                                     std::string journalPath, std::string layerName,
                                                                     std::vector<int>& codes, const std::string& path,
                                                                     int pageNum, int longPress) {
  if (env == nullptr || common == nullptr) {
    LOG(ERROR) << "get_jni_trailcontainer: no Java environment or note context";
    return {};
  }
  std::vector<TrailContainer> collected = generate_trails_by_jnitrails(env, trails);
  if (env->ExceptionCheck()) {
    // A half-read list is not applied; the exception goes back to Java.
    LOG(ERROR) << "get_jni_trailcontainer: reading the Java strokes threw";
    return {};
  }
  if (!takeCollected(collected, longPress)) return {};
  if (refusedAfterFailedLoad(common, collected, "get_jni_trailcontainer")) return {};
  return applyAndJournal(common, collected, journalPath, layerName, codes, path, pageNum);
}
