// Merging chosen pages of one or more files of one kind into a new file,
// picked by page id or by page number, through a cross-file merge session;
// and the cover copy onto a merged note. The new file is built at a work
// path beside the destination and renamed into place only when it is
// finished and verified.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "qv_file_conflict_internal.h"

namespace {

using Picks = std::vector<std::pair<std::string, int>>;

long long msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

bool pathExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Copy lines are thinned so that long merges log a few dozen of them.
bool logCopyLine(int m, int n) {
  const int w = n <= 20 ? 1 : n <= 100 ? 10 : n <= 1000 ? 50 : n <= 5000 ? 100 : 500;
  return m == 1 || m == n || m % w == 0;
}

// "note" or "mark" from the tag; empty for anything else.
std::string kindOfTag(const std::string& tag) {
  if (starts_with(tag, QVNOTEFILE)) return "note";
  if (starts_with(tag, QVMARKFILE)) return "mark";
  return std::string();
}

// The type rule over the distinct sources (ascending), filling `target`.
int checkSourceTypes(const std::set<std::string>& sources, std::string& target, bool detailed) {
  for (const std::string& path : sources) {
    const std::string tag = get_file_type(path);
    const std::string kind = kindOfTag(tag);
    if (kind.empty()) {
      LOG(ERROR) << "unsupported source file type: " << tag << ", file: " << path;
      return QV_ERR_INVALID_ARGUMENT;
    }
    if (target.empty()) {
      target = kind;
    } else if (kind != target) {
      if (detailed) {
        LOG(ERROR) << "mixed source file types are not supported, current file: " << path
                   << ", current type: " << kind << ", expected type: " << target;
      } else {
        LOG(ERROR) << "mixed source file types are not supported";
      }
      return QV_ERR_INVALID_ARGUMENT;
    }
  }
  return QV_SUCCESS;
}

bool suffixMatches(const std::string& destination, const std::string& target) {
  return ends_with(string_to_lower(destination), "." + target);
}

// Index of the first pick whose page number does not rise; -1 when all rise.
int firstNotAscending(const Picks& picks) {
  for (size_t i = 1; i < picks.size(); ++i) {
    if (picks[i].second <= picks[i - 1].second) return static_cast<int>(i);
  }
  return -1;
}

enum class MergeKind { ByPageId, ByPageNo };

std::function<void()>& createdSeam() {
  static std::function<void()> seam;
  return seam;
}

// The kinds a merge builds, and so the kinds of its work files.
constexpr const char* kMergeTypes[] = {"note", "mark"};

// A merge makes its work file under a name of its own process beside it
// (work + "." + pid + ".new", never taken for a note), locks it there and
// only then renames it to the work name, so no other process ever finds the
// work file at its work name unlocked.
constexpr const char kCreatedSuffix[] = ".new";

std::string createdPath(const std::string& work) { return work + "." + std::to_string(getpid()) + kCreatedSuffix; }

// The created names (without their folder) of this process's merges that
// are still in use.
std::mutex& createdMutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& createdInUse() {
  static std::set<std::string> names;
  return names;
}

// Marks a created name in use while the merge that owns it runs.
class CreatedInUse {
 public:
  explicit CreatedInUse(const std::string& path) : name_(path.substr(path.rfind('/') + 1)) {
    std::lock_guard<std::mutex> guard(createdMutex());
    createdInUse().insert(name_);
  }
  ~CreatedInUse() {
    std::lock_guard<std::mutex> guard(createdMutex());
    createdInUse().erase(name_);
  }
  CreatedInUse(const CreatedInUse&) = delete;
  CreatedInUse& operator=(const CreatedInUse&) = delete;

 private:
  std::string name_;
};

// Whether the created file `name` (for the work name `work`, both without
// their folder) may belong to a merge still running: its process lives and,
// for this process, one of its merges uses that name (in any folder). A pid
// that is reused keeps a leftover until that process ends; a live merge's
// file never goes.
bool createdInUseByLive(const std::string& name, const std::string& work) {
  const std::string digits = name.substr(work.size() + 1, name.size() - work.size() - 1 - strlen(kCreatedSuffix));
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return true;
  const pid_t pid = static_cast<pid_t>(std::stol(digits));
  if (pid == getpid()) {
    std::lock_guard<std::mutex> guard(createdMutex());
    return createdInUse().count(name) != 0;
  }
  return pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes a merge's file found stale at `path` (a regular file or a link).
bool removeStaleFile(const std::string& path) {
  if (qvremove(path.c_str())) {
    LOG(INFO) << "stale merge work file removed: " << path;
    return true;
  }
  LOG(ERROR) << "Failed to remove stale merge work file: " << path;
  return false;
}

// Removes the created files that merges into `destination` of processes
// that ended left (and of this process, that none of its merges uses).
bool removeStaleCreated(const std::string& destination) {
  const size_t slash = destination.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : destination.substr(0, slash);
  const std::string base = slash == std::string::npos ? destination : destination.substr(slash + 1);
  std::vector<std::string> stale;
  DIR* dir = qv_opendir(folder);
  if (dir == nullptr) return true;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    for (const char* type : kMergeTypes) {
      const std::string work = merge_work_path(base, type);
      if (name.size() <= work.size() + 1 + strlen(kCreatedSuffix) || name.compare(0, work.size(), work) != 0 ||
          name[work.size()] != '.' || !ends_with(name, kCreatedSuffix)) {
        continue;
      }
      if (!createdInUseByLive(name, work)) stale.push_back(folder + "/" + name);
    }
  }
  closedir(dir);
  bool ok = true;
  for (const std::string& path : stale) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ok = removeStaleFile(path) && ok;
  }
  return ok;
}

int runMerge(MergeKind kind, const std::string& destination, const Picks& picks, const std::string& cover_source,
             const std::string& target_type) {
  using namespace qv_conflict;
  const bool byId = kind == MergeKind::ByPageId;
  LongOperationState& state = byId ? merge_by_page_id_state() : merge_by_page_no_state();
  const char* name = byId ? "merge_files_by_page_id_list" : "merge_files_by_page_no_list";
  const int n = static_cast<int>(picks.size());
  publish(state, destination, 0, n);
  if (pathExists(destination)) {
    LOG(ERROR) << "dst_file_path already exists: " << destination;
    return QV_ERR_ALREADY_EXISTS;
  }
  LOG(INFO) << name << " Begin. dst_file_path: " << destination << (byId ? ", total pages: " : ", total items: ")
            << n;
  // The files left by an interrupted merge are never the only copy of
  // anything: the sources are untouched.
  const std::string work = merge_work_path(destination, target_type);
  const std::string finished = merge_finished_path(destination, target_type);
  const std::string created = createdPath(work);
  CreatedInUse createdUse(created);
  qvremove(work.c_str());
  qvremove(finished.c_str());
  qvremove(created.c_str());

  QvfileAdd add;
  CrossFileMergeSession session;
  // The work file is held through the file lock while the merge runs, so
  // crash recovery of the destination in another process sees it at work
  // and leaves it alone. It is locked under its created name, before it
  // has its work name; the hold stays with the file as it is renamed to its
  // work name, its finished name and into place, and ends with the merge.
  FileLock workLock(created);
  int effective = 0;
  auto run = [&]() -> int {
    QvfileLoad loader;
    Filefeature first;
    if (loader.load_filefeature(picks.front().first, first) != QV_SUCCESS) {
      LOG(ERROR) << "load_filefeature failed for first source: " << picks.front().first;
      return QV_ERR_FILEFEATURE_LOAD;
    }
    int rc = create_merge_destination_file(work, first, target_type, created);
    if (rc != QV_SUCCESS) {
      LOG(ERROR) << "create merge work file failed: " << created;
      return rc;
    }
    if (createdSeam()) createdSeam()();
    if (!workLock.lock()) {
      LOG(ERROR) << "file_lock error: " << created;
      return QV_ERR_OPEN;
    }
    if (!qvrename_noreplace(created.c_str(), work.c_str())) {
      LOG(ERROR) << "rename created merge file to its work name failed: " << work;
      return QV_ERR_RENAME;
    }
    rc = add.begin_cross_file_merge_session(work, first, target_type, session);
    if (rc != QV_SUCCESS) {
      LOG(ERROR) << "begin_cross_file_merge_session failed";
      return rc;
    }
    const bool mark = target_type == "mark";
    std::unordered_map<std::string, Fileindex> indexes;
    std::unordered_set<std::string> written;
    int nextPage = 1;
    for (int i = 0; i < n; ++i) {
      if (cancelled(state)) {
        LOG(INFO) << name << (byId ? " cancelled at page " : " cancelled at item ") << (i + 1) << "/" << n;
        return QV_ERR_CANCELLED;
      }
      const std::string& source = picks[i].first;
      const int page = picks[i].second;
      const int dstPage = mark ? page : nextPage;
      publish(state, source, i, n);
      auto cached = indexes.find(source);
      if (cached == indexes.end()) {
        Fileindex index;
        if (loader.load_fileindex(source, index) != QV_SUCCESS) {
          LOG(ERROR) << "load_fileindex failed for source: " << source;
          return QV_ERR_INDEX_LOAD;
        }
        index.sort_fileindex_modules();
        cached = indexes.emplace(source, std::move(index)).first;
      }
      Fileindex& index = cached->second;
      bool fullPage = true;
      if (!byId) {
        const int site = index.fetch_modulesii_site_for_page("PAGE", page);
        const int keywords = index.fetch_modulesiis_totalnum("KEYWORD_" + padding_zero_page(page, false));
        if (site < 1 && keywords < 1) {
          LOG(WARNING) << "merge_files_by_page_no_list skip item " << (i + 1) << ": no PAGE and no KEYWORD on "
                       << source << " page " << page;
          publish(state, source, i + 1, n);
          continue;
        }
        fullPage = site >= 1;
      }
      if (logCopyLine(i + 1, n)) {
        if (byId) {
          LOG(INFO) << "Copying page " << (i + 1) << "/" << n << ": from " << source << " page " << page << " to "
                    << destination << " page " << dstPage;
        } else {
          LOG(INFO) << "Merging item " << (i + 1) << "/" << n << ": from " << source << " page " << page << " to "
                    << destination << " page " << dstPage << " mode=" << (fullPage ? "full_page" : "keyword_only");
        }
      }
      if (fullPage) {
        const std::string pageId = loader.get_pageid_by_pagenum(source, index, page);
        const bool renew = written.count(pageId) != 0;
        if (renew) LOG(INFO) << "PageId already exists in destination, will update for this page: " << pageId;
        std::string outId;
        rc = add.append_cross_file_merge_page(session, source, index, page, dstPage, renew, &outId);
        if (rc != QV_SUCCESS) {
          LOG(ERROR) << "append_cross_file_merge_page failed: src_file=" << source << ", src_page=" << page
                     << ", dst_file=" << destination << ", dst_page=" << dstPage << ", return_code=" << rc;
          return rc;
        }
        written.insert(outId);
        ++effective;
      } else {
        bool added = false;
        rc = add.append_cross_file_merge_keywords_only(session, work, source, index, page, dstPage, &added);
        if (rc != QV_SUCCESS) {
          LOG(ERROR) << "append_cross_file_merge_keywords_only failed";
          return rc;
        }
        if (added) ++effective;
      }
      publish(state, source, i + 1, n);
      if (!mark) ++nextPage;
    }
    if (!byId && effective == 0) {
      LOG(INFO) << "merge_files_by_page_no_list: no page/keyword written, finish empty target file";
    }
    rc = add.finish_cross_file_merge_session(session);
    if (rc != QV_SUCCESS) {
      LOG(ERROR) << "finish_cross_file_merge_session failed";
      return rc;
    }
    if (cancelled(state)) return QV_ERR_CANCELLED;
    if (mark) {
      LOG(INFO) << "Mark target file does not support cover, skip cover copy";
    } else if (!cover_source.empty()) {
      LOG(INFO) << "Copying cover from specified source file: " << cover_source;
      publish(state, cover_source, n, n);
      rc = copy_cover_from_source(cover_source, work);
      if (rc != QV_SUCCESS) return rc;
    } else {
      LOG(INFO) << "No cover source file specified, skip cover copy";
    }
    if (!verify_file_useful(work, false)) {
      LOG(ERROR) << "verify_file_useful failed for merged file: " << destination;
      return QV_ERR_MISSING_ELEMENT;
    }
    // The work file verifies from begin on (an empty note, and one still
    // waiting for its cover), so only its finished name tells recovery that
    // it is whole: it takes that name once verified and durable. Only then is
    // it put at the destination, by a rename that never replaces: whatever
    // appeared at the path meanwhile, up to the rename itself, is kept.
    if (!qvrename(work.c_str(), finished.c_str())) {
      LOG(ERROR) << "rename merged work file to its finished name failed: " << finished;
      return QV_ERR_RENAME;
    }
    struct stat merged {};
    const bool known = stat(finished.c_str(), &merged) == 0;
    if (!qvrename_noreplace(finished.c_str(), destination.c_str())) {
      const bool taken = errno == EEXIST;
      // The rename may have happened and only its sync failed: the file it
      // put there goes again, as after any other failure. Anything else at
      // the path is not the merge's and stays.
      struct stat placed {};
      const bool ours = known && stat(destination.c_str(), &placed) == 0 && placed.st_dev == merged.st_dev &&
                        placed.st_ino == merged.st_ino;
      if (taken && !ours) {
        LOG(ERROR) << "dst_file_path already exists: " << destination;
        return QV_ERR_ALREADY_EXISTS;
      }
      LOG(ERROR) << "rename merged file into place failed: " << destination;
      if (ours) qvremove(destination.c_str());
      return QV_ERR_RENAME;
    }
    return QV_SUCCESS;
  };
  const int result = run();
  if (session.active) add.abort_cross_file_merge_session(session);
  if (workLock.is_locked()) workLock.unlock();
  if (result != QV_SUCCESS) {
    LOG(INFO) << "Deleting newly created file due to error: " << destination;
    const bool createdGone = qvremove(created.c_str());
    const bool workGone = qvremove(work.c_str()) && createdGone;
    if (!qvremove(finished.c_str()) || !workGone) {
      LOG(ERROR) << "Failed to remove newly created file: " << destination;
    } else if (byId) {
      LOG(INFO) << "Successfully removed newly created file: " << destination;
    }
  } else if (byId) {
    LOG(INFO) << "merge_files_by_page_id_list End. Successfully merged " << n << " pages";
  } else {
    LOG(INFO) << "merge_files_by_page_no_list End. effective_merge_count=" << effective;
  }
  clear_progress(state);
  return result;
}

}  // namespace

void merge_set_created_seam(std::function<void()> seam) { createdSeam() = std::move(seam); }

std::string merge_work_path(const std::string& destination, const std::string& target_type) {
  return destination + ".merging." + target_type;
}

std::string merge_finished_path(const std::string& destination, const std::string& target_type) {
  return destination + ".merged." + target_type;
}

bool remove_stale_merge_work(const std::string& destination) {
  bool ok = removeStaleCreated(destination);
  for (const char* type : kMergeTypes) {
    for (const std::string& work : {merge_work_path(destination, type), merge_finished_path(destination, type)}) {
      struct stat st {};
      if (lstat(work.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      if (filelock_held_by_another_process(work)) {
        LOG(INFO) << "merge work file in use by another process, left alone: " << work;
        continue;
      }
      ok = removeStaleFile(work) && ok;
    }
  }
  return ok;
}

bool finish_stopped_merge(const std::string& destination) {
  bool placed = false;
  for (const char* type : kMergeTypes) {
    // A merge builds only the kind its destination's suffix names.
    if (!suffixMatches(destination, type)) continue;
    const std::string finished = merge_finished_path(destination, type);
    struct stat st {};
    if (lstat(finished.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Still the merge's own until it lets go (it puts it in place itself).
    if (filelock_held_by_another_process(finished)) continue;
    if (!verify_file_useful(finished, false)) {
      LOG(ERROR) << "finished merge file does not verify: " << finished;
      continue;
    }
    // Recovery runs where the destination is missing; a file that appears
    // there meanwhile is not replaced.
    if (qvrename_noreplace(finished.c_str(), destination.c_str())) {
      // Recovery holds the destination's lock: the hold moves onto the file
      // put in place.
      if (!FileLock::hold_rewritten(destination)) return false;
      LOG(INFO) << "finished merge file put in place: " << destination;
      placed = true;
    }
  }
  // Whatever else a merge into it left goes; a failed removal is logged
  // and does not undo the file put in place.
  remove_stale_merge_work(destination);
  return placed;
}

void await_merge_into(const std::string& destination) {
  for (bool waited = true; waited;) {
    waited = false;
    for (const char* type : kMergeTypes) {
      for (const std::string& work : {merge_work_path(destination, type), merge_finished_path(destination, type)}) {
        if (!filelock_held_by_another_process(work)) continue;
        LOG(INFO) << "merge work file in use by another process, waiting for it: " << work;
        // The merge may end, and another start, between the look and the
        // wait: the names are looked at again until none is held.
        waited = filelock_await_other_process(work) || waited;
      }
    }
  }
}

int merge_files_by_page_id_list(const std::string& destination, const Picks& picks, const std::string& cover_source,
                                const std::string& target_type) {
  return runMerge(MergeKind::ByPageId, destination, picks, cover_source, target_type);
}

int merge_files_by_page_no_list(const std::string& destination, const Picks& picks, const std::string& cover_source,
                                const std::string& target_type) {
  return runMerge(MergeKind::ByPageNo, destination, picks, cover_source, target_type);
}

int merge_files_by_page_id_list_process(const std::string& destination,
                                        const std::vector<std::pair<std::string, std::string>>& picks,
                                        const std::string& cover_source) {
  using namespace qv_conflict;
  LOG(INFO) << "merge_files_by_page_id_list_process Begin.//////////";
  const auto start = std::chrono::steady_clock::now();
  LongOperationState& state = merge_by_page_id_state();
  const int begun = begin_merge(state, destination, picks.empty(), "merge_files_by_page_id_list_process");
  if (begun != QV_SUCCESS) return begun;
  RunningGuard guard(state);
  const int n = static_cast<int>(picks.size());
  LOG(INFO) << "dst_file_path: " << destination << ", total pages to merge: " << n;
  publish(state, destination, 0, n);
  std::set<std::string> sources;
  for (const auto& pick : picks) {
    if (pick.first.empty()) {
      LOG(ERROR) << "src_file_path is empty";
      return QV_ERR_INVALID_ARGUMENT;
    }
    sources.insert(pick.first);
  }
  std::string target;
  QvfileLoad loader;
  std::map<std::string, std::unordered_map<std::string, int>> mapping;
  for (const std::string& path : sources) {
    int rc = checkSourceTypes({path}, target, true);
    if (rc != QV_SUCCESS) return rc;
    Fileindex index;
    rc = loader.load_fileindex(path, index);
    if (rc != QV_SUCCESS) {
      LOG(ERROR) << "load_fileindex error for file: " << path << ", code: " << rc;
      return rc;
    }
    const std::vector<PageIdInfo> pages =
        get_file_pageid_pairs(path, index, loader, is_merge_files_by_page_id_list_cancelled);
    if (cancelled(state)) {
      LOG(INFO) << "merge_files_by_page_id_list_process cancelled while loading pageid mapping";
      return QV_ERR_CANCELLED;
    }
    auto& ids = mapping[path];
    for (const PageIdInfo& page : pages) {
      if (page.page_id.empty()) {
        LOG(ERROR) << "pageid is empty in file: " << path << ", page_num: " << page.page_no;
        return QV_ERR_INVALID_ARGUMENT;
      }
      auto placed = ids.emplace(page.page_id, page.page_no);
      if (!placed.second) {
        LOG(ERROR) << "duplicate pageid found in file: " << path << ", pageid: " << page.page_id
                   << ", page_num1: " << placed.first->second << ", page_num2: " << page.page_no;
        return QV_ERR_INVALID_ARGUMENT;
      }
    }
    LOG(INFO) << "Loaded pageid mapping for file: " << path << ", total pages: " << pages.size();
  }
  if (!suffixMatches(destination, target)) {
    LOG(ERROR) << "dst_file_path suffix does not match source type, dst_file_path: " << destination
               << ", target_file_type: " << target;
    return QV_ERR_INVALID_ARGUMENT;
  }
  Picks resolved;
  resolved.reserve(picks.size());
  for (const auto& pick : picks) {
    if (pick.second.empty()) {
      LOG(ERROR) << "page_id is empty for file: " << pick.first;
      return QV_ERR_INVALID_ARGUMENT;
    }
    const auto& ids = mapping[pick.first];
    auto found = ids.find(pick.second);
    if (found == ids.end()) {
      LOG(ERROR) << "Failed to find page_num by pageid: " << pick.second << " from file: " << pick.first;
      return QV_ERR_INVALID_ARGUMENT;
    }
    resolved.emplace_back(pick.first, found->second);
  }
  if (target == "mark") {
    const int at = firstNotAscending(resolved);
    if (at >= 0) {
      LOG(ERROR) << "mark merge requires strictly ascending page nums at index " << at
                 << ", prev=" << resolved[at - 1].second << ", curr=" << resolved[at].second;
      return QV_ERR_INVALID_ARGUMENT;
    }
  }
  const int result = merge_files_by_page_id_list(destination, resolved, cover_source, target);
  LOG(INFO) << "merge_files_by_page_id_list_process End.////////// cost time:" << msSince(start)
            << ", return_code: " << result;
  return result;
}

int merge_files_by_page_no_list_process(const std::string& destination, const Picks& picks,
                                        const std::string& cover_source) {
  using namespace qv_conflict;
  LOG(INFO) << "merge_files_by_page_no_list_process Begin.//////////";
  const auto start = std::chrono::steady_clock::now();
  LongOperationState& state = merge_by_page_no_state();
  const int begun = begin_merge(state, destination, picks.empty(), "merge_files_by_page_no_list_process");
  if (begun != QV_SUCCESS) return begun;
  RunningGuard guard(state);
  std::set<std::string> sources;
  for (const auto& pick : picks) {
    if (pick.first.empty()) {
      LOG(ERROR) << "src_file_path is empty";
      return QV_ERR_INVALID_ARGUMENT;
    }
    if (pick.second < 1) {
      LOG(ERROR) << "page_no is invalid: " << pick.second;
      return QV_ERR_INVALID_ARGUMENT;
    }
    sources.insert(pick.first);
  }
  std::string target;
  const int rc = checkSourceTypes(sources, target, false);
  if (rc != QV_SUCCESS) return rc;
  if (!suffixMatches(destination, target)) {
    LOG(ERROR) << "dst_file_path suffix does not match source type";
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (target == "mark" && firstNotAscending(picks) >= 0) {
    LOG(ERROR) << "mark merge requires strictly ascending page nums at index " << firstNotAscending(picks);
    return QV_ERR_INVALID_ARGUMENT;
  }
  publish(state, destination, 0, static_cast<int>(picks.size()));
  const int result = merge_files_by_page_no_list(destination, picks, cover_source, target);
  LOG(INFO) << "merge_files_by_page_no_list_process End.////////// cost time:" << msSince(start)
            << ", return_code: " << result;
  return result;
}

int copy_cover_from_source(const std::string& cover_source, const std::string& destination) {
  if (!pathExists(cover_source)) {
    LOG(WARNING) << "Cover source file does not exist: " << cover_source << ", skip cover copy";
    return QV_SUCCESS;
  }
  QvfileLoad loader;
  Fileindex coverIndex;
  if (loader.load_fileindex(cover_source, coverIndex) != QV_SUCCESS) {
    LOG(WARNING) << "Failed to load fileindex from cover source file: " << cover_source;
    return QV_SUCCESS;
  }
  std::vector<ModuleItem> covers;
  coverIndex.assort_fileindex_moduleitem(covers, "COVER_");
  if (covers.empty()) {
    LOG(INFO) << "No cover information in cover source file: " << cover_source;
    return QV_SUCCESS;
  }
  Fileindex dstIndex;
  if (loader.load_fileindex(destination, dstIndex) != QV_SUCCESS) {
    LOG(WARNING) << "Failed to load fileindex from destination file: " << destination;
    return QV_SUCCESS;
  }
  std::vector<ModuleItem> entries;
  dstIndex.get_fileindex_moduleitems(entries);
  FILE* fp = qv_fopen(destination, "rb+");
  if (fp == nullptr) {
    LOG(WARNING) << "Failed to open destination file for cover writing: " << destination;
    return QV_SUCCESS;
  }
  if (fseek(fp, 0, SEEK_END) != 0) {
    LOG(WARNING) << "Failed to seek to end of destination file: " << destination;
    qvfff(fp, false, false, true);
    return QV_SUCCESS;
  }
  if (QvfileProcess().write_cover(cover_source, fp, covers, entries) != QV_SUCCESS) {
    LOG(WARNING) << "Failed to write cover, but continue: " << cover_source;
    qvfff(fp, false, false, true);
    return QV_SUCCESS;
  }
  LOG(INFO) << "Cover copied successfully from: " << cover_source;
  for (const ModuleItem& entry : entries) {
    if (!starts_with(entry.key, "COVER_")) continue;
    int site = 0;
    if (!parse_leading_int(entry.value, site)) site = 0;
    if (dstIndex.insert_modulesii(entry.key, site) != QV_SUCCESS) dstIndex.change_modulesii_site_by_key(entry.key, site);
  }
  const long indexSite = ftell(fp);
  if (indexSite < 0 || !write_modulesii_to_file(fp, dstIndex.m_fileindex_modulesiis, true)) {
    LOG(ERROR) << "Failed to write updated index";
    if (fp != nullptr) qvfff(fp, false, false, true);
    return QV_ERR_WRITE;
  }
  if (!write_tailstr_to_file(fp, static_cast<unsigned long>(indexSite))) {
    LOG(ERROR) << "Failed to write file tail";
    if (fp != nullptr) qvfff(fp, false, false, true);
    return QV_ERR_WRITE;
  }
  // Made durable here: the merged file is renamed into place after this.
  if (!qvfff(fp, true, true, true)) {
    LOG(ERROR) << "qvfff close failed";
    return QV_ERR_WRITE;
  }
  LOG(INFO) << "Cover index updated in destination file";
  return QV_SUCCESS;
}
