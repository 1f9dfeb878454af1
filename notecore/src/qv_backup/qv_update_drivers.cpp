// The drivers of the upgrade chain: the step that the file's version names
// is run, the version read again, and so on until the file is current.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "qv_backup/qv_update_drivers.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "tools/ulog.h"

namespace {

// Selects the file tag for the ladder, the conversion step, the log names and the checks made on
// the source path.
enum class Kind { Note, Mark, Sticker };

// A static inside the function is built on first use, so an observer can be set even during
// another unit's static initialisation.
std::function<void(const std::string&)>& stepObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}

// Steps added by name at run time. runStep looks here after its built-in names, so an entry cannot
// replace one of those.
std::map<std::string, UpdateDriverStep>& extraSteps() {
  static std::map<std::string, UpdateDriverStep> steps;
  return steps;
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Name of the step in the driver's cost line, by kind.
std::string costName(const std::string& step, Kind kind) {
  // The first text of a pair is for notes, the second for marks and stickers alike; an empty one
  // suppresses the cost line.
  static const std::map<std::string, std::pair<const char*, const char*>> names = {
      {"update_notefile_v14", {"updateFile14", ""}},
      {"update_markfile_v14", {"", "updateFileForMark14"}},
      {"update_notefile_v15", {"updateFile15", ""}},
      {"update_markfile_v15", {"", "update_markfile_v15"}},
      {"update_file_v16", {"updateFile16", "updateFile16"}},
      {"update_markfile_13", {"", "update_file_13"}},
  };
  const auto it = names.find(step);
  if (it != names.end()) return kind == Kind::Note ? it->second.first : it->second.second;
  // Mark files log no line for their first seven steps.
  if (kind == Kind::Mark && step.rfind("update_markfile_v", 0) == 0 && step != "update_markfile_v8" &&
      step != "update_markfile_v9") {
    return "";
  }
  return step;
}

// One step of the table; 0 or the step's code. An unknown name fails.
int runStep(QvCommon* common, const std::string& step, const std::string& src, const std::string& bak) {
  // A fresh object for each step, so nothing is carried over in it from one step to the next;
  // progress lives in the file itself.
  QvfileUpdate update;
  if (step == "update_file_13" || step == "update_markfile_13") {
    // The in-place step takes no backup path: the backup check runs here, so
    // a sound backup copy still takes the place of a file that does not
    // verify, as the later steps' own checks would let it.
    if (update_file_check(src, bak) != 0) {
      LOG(ERROR) << "update_file_check error";
      return QV_ERR_NOT_SOUND;
    }
    // The mark form differs from the other only in its name, which turns into the argument 1 here.
    return update.update_file_13(src, step == "update_markfile_13" ? 1 : 0);
  }
  if (step == "update_notefile_v14") return update.update_notefile_v14(common, src, bak);
  if (step == "update_markfile_v14") return update.update_markfile_v14(src, bak);
  if (step == "update_notefile_v15") return update.update_notefile_v15(common, src, bak);
  if (step == "update_markfile_v15") return update.update_markfile_v15(common, src, bak);
  if (step == "update_markfile_v8") return update.update_markfile_v8(common, src, bak);
  if (step == "antialiasing_convert_note_15") return update.antialiasing_convert_note_15(common, src, bak);
  if (step == "antialiasing_convert_mark_15") return update.antialiasing_convert_mark_15(common, src, bak);
  if (step == "antialiasing_convert_sticker_15") return update.antialiasing_convert_sticker_15(common, src, bak);
  if (step == "update_file_v16") return update.update_file_v16(src, bak);
  // Steps 1 to 5, for notes and marks alike, take no backup path; from step 6 on it is handed over
  // too.
  if (step == "update_file_v1") return update.update_file_v1(common, src);
  if (step == "update_file_v2") return update.update_file_v2(common, src);
  if (step == "update_file_v3") return update.update_file_v3(common, src);
  if (step == "update_file_v4") return update.update_file_v4(common, src);
  if (step == "update_file_v5") return update.update_file_v5(common, src);
  if (step == "update_file_v6") return update.update_file_v6(common, src, bak);
  if (step == "update_file_v7") return update.update_file_v7(common, src, bak);
  if (step == "update_file_v8") return update.update_file_v8(common, src, bak);
  if (step == "update_file_v9") return update.update_file_v9(common, src, bak);
  if (step == "upgrade_non_q_format_file") return update.upgrade_non_q_format_file(common, src);
  if (step == "update_markfile_v1") return update.update_markfile_v1(common, src);
  if (step == "update_markfile_v2") return update.update_markfile_v2(common, src);
  if (step == "update_markfile_v3") return update.update_markfile_v3(common, src);
  if (step == "update_markfile_v4") return update.update_markfile_v4(common, src);
  if (step == "update_markfile_v5") return update.update_markfile_v5(common, src);
  if (step == "update_markfile_v6") return update.update_markfile_v6(common, src, bak);
  if (step == "update_markfile_v7") return update.update_markfile_v7(common, src, bak);
  if (step == "update_markfile_v9") return update.update_markfile_v9(common, src, bak);
  // The second test matters because calling an empty std::function throws; a step registered empty
  // is treated like an unknown name.
  const auto it = extraSteps().find(step);
  if (it != extraSteps().end() && it->second) return it->second(common, src, bak);
  LOG(ERROR) << "no step " << step << " in this engine";
  return QV_ERR_INVALID_ARGUMENT;
}

// Runs one step after its log line (the "update to" line or the
// conversion's name), the cancel test and the cost line.
bool runLogged(QvCommon* common, Kind kind, const std::string& step, const std::string& line,
               const std::string& src, const std::string& bak) {
  LOG(INFO) << line;
  // Called before the cancel test, so an observer that sets STOP_FILE_UPDATE still prevents the
  // very step it was told about. It also hears of steps that are then cancelled.
  if (stepObserver()) stepObserver()(step);
  // Tested before every step: a cancel that arrives between two steps
  // leaves the file as the last one left it.
  if (common->STOP_FILE_UPDATE.load()) {
    LOG(ERROR) << "user stop file update at this time";
    // The request is used up once obeyed, and the caller sees a plain false, the same as for a
    // failed step.
    common->STOP_FILE_UPDATE.store(false);
    return false;
  }
  QV_TIMER timer;
  if (runStep(common, step, src, bak) != 0) {
    LOG(ERROR) << "file update error";
    return false;
  }
  const std::string cost = costName(step, kind);
  if (!cost.empty()) LOG(INFO) << cost << " cost time:" << timer.duration();
  return true;
}

// Only the second mark step gets the longer prefix, giving "20200003 update to " followed by the
// target.
std::string updateLine(Kind kind, const std::string& step, const std::string& target) {
  return (kind == Kind::Mark && step == "update_markfile_v2" ? "20200003 update to " : "update to ") + target;
}

// Version 15: the anti-aliasing conversion unless done, then step 16.
bool runVersion15(QvCommon* common, Kind kind, const std::string& src, const std::string& bak) {
  // Loaded from the file because the version string alone does not tell whether the conversion has
  // been done.
  Filefeature filefeature;
  if (QvfileLoad().load_filefeature(src, filefeature) != 0) {
    LOG(ERROR) << "load_filefeature failed";
    return false;
  }
  // The value 2 marks a converted file, which goes straight to step 16; any other value runs the
  // conversion of its kind first.
  if (filefeature.ANTIALIASING_CONVERT != 2) {
    const std::string step = kind == Kind::Note   ? "antialiasing_convert_note_15"
                             : kind == Kind::Mark ? "antialiasing_convert_mark_15"
                                                  : "antialiasing_convert_sticker_15";
    if (!runLogged(common, kind, step, step, src, bak)) return false;
    usleep(10000);
  }
  // Read again after the conversion: a file that already bears the version of step 16 must not go
  // through that step a second time.
  if (get_file_version(src) == "QV_FILE_VER_20260016") return true;
  return runLogged(common, kind, "update_file_v16", "update to QV_FILE_VER_20260016", src, bak);
}

// Succeeds only when the version read back after a step equals QVFILE_VERSION. Each step works on
// the same path, so a failure or cancel midway leaves the file at the version it had reached.
bool versionLoop(QvCommon* common, Kind kind, const std::string& src, const std::string& bak) {
  std::string version = get_file_version(src);
  // Plain text comparison orders versions correctly because they share a prefix and a digit count:
  // QV_FILE_VER_20230015 sorts before QV_FILE_VER_20260016. An empty version passes here and is
  // caught inside the loop.
  if (QVFILE_VERSION < version) {
    LOG(ERROR) << "current file version is higher than app version";
    return false;
  }
  const std::string tag = kind == Kind::Note ? QVNOTEFILE : kind == Kind::Mark ? QVMARKFILE : QVSTICKERFILE;
  // One pass per step at most: every step raises the version.
  for (size_t pass = 0; pass < QVFILE_HISTORY_VERSIONS.size() + 4; ++pass) {
    // Covers the first reading as well as each one after a step, so a file whose version cannot be
    // read ends the chain.
    if (version.empty()) {
      LOG(ERROR) << "file update error";
      return false;
    }
    // Handled apart from the ladder, as this version may need two steps, the conversion and then
    // step 16.
    if (version == "QV_FILE_VER_20230015") {
      if (!runVersion15(common, kind, src, bak)) return false;
    } else {
      const UpdateLadderStep step = QvfileUpdate::ladder_step(tag, version, 2);
      if (step.step.empty()) {
        // An empty step name ends the chain: the message is built here when the ladder calls the
        // version current, and otherwise its own refusal text is logged.
        LOG(ERROR) << (step.current ? "unsupported file version for update: " + version : step.refusal);
        return false;
      }
      // The ladder uses one name for step 13. Marks get their own, so that runStep passes 1 and
      // costName finds the mark's row; the "update to" line still uses the ladder's name.
      const std::string name =
          step.step == "update_file_13" && kind == Kind::Mark ? std::string("update_markfile_13") : step.step;
      if (!runLogged(common, kind, name, updateLine(kind, step.step, step.target), src, bak)) return false;
    }
    // Progress is judged by what the file now says, not by the target the ladder announced.
    version = get_file_version(src);
    if (version == QVFILE_VERSION) return true;
    usleep(10000);
  }
  // Reached when the passes run out, which keeps a step that never raises the version from looping
  // forever.
  LOG(ERROR) << "file update error";
  return false;
}

// The oldest format has no tag: converted first, then the chain.
bool oldestFormat(QvCommon* common, const std::string& src) {
  if (get_file_version_oldr7(src) != "QV_FILE_RSR_20190529") {
    LOG(ERROR) << "not support file version";
    return false;
  }
  // This conversion bypasses runLogged, so the observer is called by hand and no cancel is tested.
  // A cancel raised meanwhile is seen at the first step of the version loop.
  if (stepObserver()) stepObserver()("upgrade_non_q_format_file");
  if (runStep(common, "upgrade_non_q_format_file", src, "") != 0) return false;
  return true;
}

// The shared course of the three drivers.
bool drive(const char* name, Kind kind, QvCommon* common, const std::string& src, const std::string& bak) {
  LOG(INFO) << name << " Begin.//////////";
  LOG(INFO) << "src_path:" << src << "bak_path:" << bak;
  if (common == nullptr) {
    LOG(ERROR) << "para is empty";
    return false;
  }
  // Clears a cancel left from before, so only one raised after this point stops the run.
  common->STOP_FILE_UPDATE.store(false);
  common->UPDATE_FILE_PATH = src;
  common->UPDATE_PAGE.store(1);
  bool ok = false;
  const std::string tag = src.empty() ? "" : get_file_type(src);
  if (src.empty()) {
    LOG(ERROR) << "para is empty";
  } else if (!exists(src)) {
    LOG(ERROR) << (kind == Kind::Note ? "src file not exist" : "QvBackUp:: src file not exist");
  } else if (kind == Kind::Sticker) {
    // A prefix test, as the type read from the file may be longer than the tag. Stickers have no
    // route through the oldest format.
    if (tag.rfind(QVSTICKERFILE, 0) != 0) {
      LOG(ERROR) << "wrong file type";
    } else {
      ok = versionLoop(common, kind, src, bak);
    }
  } else {
    std::string lower = src;
    // Lowers a copy only, so "A.NOTE" passes the ending test while src keeps its spelling. The
    // unsigned char parameter is needed because tolower is undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (kind == Kind::Note && !ends_with(lower, ".note")) {
      LOG(ERROR) << "src file not note";
    } else if (tag.rfind(QVNOTEFILE, 0) == 0 || (kind == Kind::Mark && tag.rfind(QVMARKFILE, 0) == 0)) {
      // The mark driver also lets in a file tagged as a note; the ladder is still asked with the
      // mark tag, which follows the kind and not the file.
      ok = versionLoop(common, kind, src, bak);
    } else if (oldestFormat(common, src)) {
      // The loop reads the version from src again, so it carries on from whatever the conversion
      // left there.
      ok = versionLoop(common, kind, src, bak);
    }
  }
  common->UPDATE_FILE_PATH = std::string();
  common->UPDATE_PAGE.store(1);
  LOG(INFO) << name << " End.//////////";
  return ok;
}

}  // namespace

// Replaces the earlier observer; an empty function switches the calls off, since it is tested
// before each use.
void set_update_step_observer(std::function<void(const std::string&)> observer) {
  stepObserver() = std::move(observer);
}

// A second registration under the same name replaces the first.
void register_update_driver_step(const std::string& name, UpdateDriverStep step) {
  extraSteps()[name] = std::move(step);
}

bool PennibrixApi::update_note_file(QvCommon* common, std::string src_path, std::string bak_path) {
  return drive("update_note_file", Kind::Note, common, src_path, bak_path);
}

bool PennibrixApi::update_mark_file(QvCommon* common, std::string src_path, std::string bak_path) {
  return drive("update_mark_file", Kind::Mark, common, src_path, bak_path);
}

// Unlike a note, a sticker is judged by its file tag alone, with no test of the path's ending.
bool PennibrixApi::update_sticker_file(QvCommon* common, std::string src_path, std::string bak_path) {
  return drive("update_sticker_file", Kind::Sticker, common, src_path, bak_path);
}
