// Upgrade checks, the version ladder, the frame of whole-file steps and the
// in-place header steps.
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "qv_file_update_internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qv_backup/qv_backup.h"
#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "tools/ulog.h"

namespace {

// The string is matched exactly in two places: against get_file_version_oldr7 in checkVersion, and
// against the version that ladder_step receives for a file of no known kind.
constexpr const char* kOldestVersion = "QV_FILE_RSR_20190529";
constexpr const char* kLauncherOldest = "QV_FILE_VER_20210009";

std::string errnoText(int err) { return std::to_string(err) + ",errmsg:" + strerror(err); }

// The checks share every step but the answer for older versions.
int checkVersion(const std::string& path, bool launcher) {
  // A path that does not exist must be answered here, or it would fall through to the type test
  // and come back as an unknown type.
  if (access(path.c_str(), F_OK) != 0) {
    LOG(ERROR) << "file_path not exists";
    return QV_ERR_PATH;
  }
  const std::string tag = get_file_type(path);
  if (tag != QVNOTEFILE && tag != QVMARKFILE) {
    // Sticker tags take this branch too, so these checks offer an upgrade for a non-note, non-mark
    // file only when the old-format reader finds exactly kOldestVersion.
    return get_file_version_oldr7(path) == kOldestVersion ? QV_UPDATE_NEEDED : QV_UPDATE_UNKNOWN_TYPE;
  }
  const std::string version = get_file_version(path);
  if (version == QVFILE_VERSION) return QV_SUCCESS;
  // Versions are compared as plain strings. That orders them correctly because they share a prefix
  // and end in eight digits: "QV_FILE_VER_20230015" sorts before "QV_FILE_VER_20260016". A version
  // of another length would break this.
  if (QVFILE_VERSION < version) return QV_UPDATE_NEWER_VERSION;
  if (!launcher) return QV_UPDATE_NEEDED;
  // The launcher draws a line below which it offers no upgrade: "QV_FILE_VER_20200008" gives
  // QV_UPDATE_TOO_OLD, while "QV_FILE_VER_20210009" still gives QV_UPDATE_NEEDED. update_check
  // answers QV_UPDATE_NEEDED for both.
  return version >= kLauncherOldest ? QV_UPDATE_NEEDED : QV_UPDATE_TOO_OLD;
}


// Finishes an in-place step: the stream closed whatever happened; a failed
// close replaces the code with 25.
int closeInPlace(FILE*& fp, int code) {
  // The null test lets a caller come here after a qvfff that has already closed and cleared the
  // stream, so one exit serves both the success and the failure paths.
  if (fp != nullptr && !qvfff(fp, false, false, true)) {
    LOG(ERROR) << "fclose error";
    return QV_ERR_CLOSE;
  }
  fp = nullptr;
  return code;
}

bool seekTo(FILE* fp, long offset, int whence) {
  if (fseek(fp, offset, whence) != 0) {
    LOG(ERROR) << "fseek failed-----errno:" << errno << "errmsg:" << strerror(errno);
    return false;
  }
  return true;
}

int writeHeader(FILE*& fp, const std::string& header) { return write_header_at_start(fp, header); }

}  // namespace

// The order is fixed: the backup path is vetted before update_file_check receives it, and both
// come before the first write, so a refused path or an unsound source ends the step with the
// header untouched.
int headerStep(const std::string& name, const char* endWord, const std::string& path, const std::string& backup,
               const std::function<int(FILE*&)>& write, const std::function<int()>& divert) {
  LOG(INFO) << name << " Begin";
  if (!is_usable_backup_path(path, backup)) return QV_ERR_INVALID_ARGUMENT;
  if (update_file_check(path, backup) != 0) {
    LOG(ERROR) << "update_file_check error";
    return QV_ERR_NOT_SOUND;
  }
  if (divert) {
    const int diverted = divert();
    // Any other value is final, QV_SUCCESS included, so a hook can do the whole step itself. The
    // end word is then not logged.
    if (diverted != QV_HEADER_STEP_IN_PLACE) return diverted;
  }
  const int code = rewrite_file_in_place(path, write);
  if (code == QV_SUCCESS) LOG(INFO) << name << " " << endWord;
  return code;
}

int rewrite_file_in_place(const std::string& path, const std::function<int(FILE*&)>& write) {
  // Mode "rb+" keeps the existing bytes and fails when the file is missing, whereas "wb+" would
  // empty the file before the callback could patch it.
  FILE* fp = qv_fopen(path, "rb+");
  if (fp == nullptr) {
    LOG(ERROR) << "open file failed.errno:" << errnoText(errno);
    return QV_ERR_OPEN;
  }
  int code = write(fp);
  // The stream is flushed, synced and closed before verification, because verify_file_useful opens
  // the file by path and would not see bytes still held in this stream's buffer.
  if (code == QV_SUCCESS && !qvfff(fp, true, true, true)) {
    LOG(ERROR) << "qvfff error";
    code = QV_ERR_FINISH_STREAM;
  }
  if (code == QV_SUCCESS && !verify_file_useful(path, false)) {
    LOG(ERROR) << "verify_file_useful note file error";
    code = QV_ERR_NOT_SOUND;
  }
  return closeInPlace(fp, code);
}

int write_header_at_start(FILE*& fp, const std::string& header) {
  if (!seekTo(fp, 0, SEEK_SET)) return QV_ERR_SEEK;
  if (!write_headerstr_to_file(fp, header)) {
    LOG(ERROR) << "write_headerstr_to_file error";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// Recognises a version string that an in-place step had only partly overwritten and puts the old
// version back, so that ladder_step picks the same step again. Returns true only when the old
// string was written and closed without error; false also covers a version that is not torn.
bool restore_torn_update_header(const std::string& path) {
  const std::string version = get_file_version(path);
  // Listed versions are ruled out first, because a cut inside the prefix both versions share
  // yields the old version unchanged, and an intact old file would otherwise match.
  if (version.size() != QVFILE_VERSION.size() || is_element_exists_string(QVFILE_HISTORY_VERSIONS, version)) {
    return false;
  }
  // The versions the in-place steps replace, with what they write.
  static const std::pair<const char*, const char*> steps[] = {
      {"QV_FILE_VER_20220012", "QV_FILE_VER_20220013"},
      {"QV_FILE_VER_20210010", "QV_FILE_VER_20220011"},
      {"QV_FILE_VER_20220013", "QV_FILE_VER_20230014"},
      {"QV_FILE_VER_20230015", "QV_FILE_VER_20260016"},
  };
  for (const auto& [from, to] : steps) {
    const std::string before = from;
    const std::string after = to;
    for (size_t k = 1; k < after.size(); ++k) {
      // A torn string is the first k characters of the new version followed by the rest of the old
      // one. For 20210010 to 20220011, k = 16 takes "QV_FILE_VER_2022" and adds "0010", giving
      // "QV_FILE_VER_20220010", which is neither of the two versions.
      if (version != after.substr(0, k) + before.substr(k)) continue;
      FILE* fp = qv_fopen(path, "rb+");
      if (fp == nullptr) return false;
      // Offset 4 skips the four-character type tag ("note" or "mark"), which stays as it is; only
      // the version behind it is written.
      const bool ok = fseek(fp, 4, SEEK_SET) == 0 &&
                      qvfwrite(before.data(), before.size(), 1, fp, QV_WRITE_ANYWHERE) && qvfff(fp, true, true, true);
      // After a failed seek or write the && chain stops before qvfff, so the stream is still open
      // here and has to be closed.
      if (fp != nullptr) qvfff(fp, false, false, true);
      LOG(INFO) << "torn version " << version << " put back to " << before << " ok:" << ok;
      return ok;
    }
  }
  return false;
}

// Undoes a stop in the middle of the first write of update_file_13. The header still names version
// 20220012, but the file no longer ends in its index offset and so does not verify. A file that
// verifies is left alone.
bool restore_torn_update_tail(const std::string& path) {
  if (get_file_version(path) != "QV_FILE_VER_20220012" || verify_file_useful(path, false)) return false;
  FILE* fp = qv_fopen(path, "rb");
  if (fp == nullptr) return false;
  // Twelve bytes are enough: the longest partial record is 7 bytes and the old offset in front of
  // it takes 4.
  unsigned char end[12] = {0};
  const int64_t size = qv_stream_size(fp);
  const bool read = size >= QV_FILE_HEADER_SIZE + 12 && fseeko(fp, size - 12, SEEK_SET) == 0 &&
                    fread(end, 1, sizeof(end), fp) == sizeof(end);
  fclose(fp);
  if (!read) return false;
  // k bytes of "tail" + offset behind the old last 4 bytes (the offset).
  for (int k = 1; k < 8; ++k) {
    // Suppose the old file ended in bytes 10 20 30 40 and five record bytes followed: t a i l 10.
    // At k = 5 the offset is taken from end[3] to end[6], the expected record is "tail" 10 20 30
    // 40, and its first five bytes equal end[7] to end[11].
    const unsigned char* offset = end + 12 - k - 4;
    unsigned char record[8] = {'t', 'a', 'i', 'l', offset[0], offset[1], offset[2], offset[3]};
    if (memcmp(end + 12 - k, record, static_cast<size_t>(k)) != 0) continue;
    // Cutting k bytes makes the old offset the last 4 bytes again. The result counts as repaired
    // only if the shortened file verifies.
    const bool ok = qvtruncate(path, size - k) && verify_file_useful(path, false);
    LOG(INFO) << "torn tail record of " << k << " bytes cut off, ok:" << ok;
    return ok;
  }
  return false;
}

bool is_usable_backup_path(const std::string& path, const std::string& backupPath) {
  // An empty path and "none" both pass without any look at the disk.
  if (backupPath.empty() || backupPath == "none") return true;
  // Names with these endings are refused whichever file they belong to. run_whole_file_step keeps
  // its own copy at path + QV_UPDATE_SIDE_SUFFIX, and a backup under a side-file name could be
  // mistaken for a leftover of an interrupted step.
  for (const char* suffix : {".defrag", ".update", ".repair"}) {
    if (ends_with(backupPath, suffix)) {
      LOG(ERROR) << "backup path refused, a side-file name:" << backupPath;
      return false;
    }
  }
  if (backupPath == path) {
    LOG(ERROR) << "backup path refused, the file itself:" << backupPath;
    return false;
  }
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link fails the regular-file test below even
  // when it points to a regular file, and a dangling link is refused instead of being taken for a
  // free name.
  if (lstat(backupPath.c_str(), &st) != 0) {
    // A name that does not exist yet is the normal case for a new backup; any other lstat error is
    // a refusal.
    if (errno == ENOENT) return true;
    LOG(ERROR) << "backup path refused, not readable:" << backupPath << " errno:" << errnoText(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    LOG(ERROR) << "backup path refused, not a regular file:" << backupPath;
    return false;
  }
  return true;
}

int QvfileUpdate::update_check(std::string path) { return checkVersion(path, false); }

int QvfileUpdate::update_check_for_launcher(std::string path) { return checkVersion(path, true); }

// Picks one step and runs nothing. The caller reads `current`, a filled step or a refusal, and
// asks again with the version that step produced. A note at 20200005 goes through 20200007,
// 20200008, 20210009, 20210010, 20220011, 20220013, 20230014 and 20230015, is converted there, and
// ends at 20260016.
UpdateLadderStep QvfileUpdate::ladder_step(const std::string& kind, const std::string& version,
                                           int antialiasingConvert) {
  UpdateLadderStep out;
  const bool note = kind == QVNOTEFILE;
  const bool mark = kind == QVMARKFILE;
  const bool sticker = kind == QVSTICKERFILE;
  // Tested before the kind, so a current file of an unknown kind is reported as current and not
  // refused.
  if (version == QVFILE_VERSION) {
    out.current = true;
    return out;
  }
  auto step = [&out](const char* name, const char* target, bool inPlace) {
    out.step = name;
    out.target = target;
    out.inPlace = inPlace;
    return out;
  };
  if (!note && !mark && !sticker) {
    // The oldest format skips the table and lands directly on 20230015, from where the shared
    // steps below take over.
    if (version == kOldestVersion) return step("upgrade_non_q_format_file", "QV_FILE_VER_20230015", false);
    out.refusal = "not support file version";
    return out;
  }
  if (version == "QV_FILE_VER_20230015") {
    // Version 15 is visited twice. The conversion keeps the version string and sets
    // ANTIALIASING_CONVERT to 2; only that value lets the next call reach update_file_v16. A
    // conversion that did not store it would be offered again without end.
    if (antialiasingConvert != 2) {
      return step(note ? "antialiasing_convert_note_15"
                       : mark ? "antialiasing_convert_mark_15" : "antialiasing_convert_sticker_15",
                  "QV_FILE_VER_20230015", false);
    }
    return step("update_file_v16", "QV_FILE_VER_20260016", true);
  }
  // Stickers have steps from version 15 only; every other version that is not current is refused
  // here, before the table is searched.
  if (sticker) {
    out.refusal = "unsupported file version for update: " + version;
    return out;
  }
  // Notes and marks climb through the same versions but may need different work. From 20210010 a
  // note is written anew while a mark only gets a new header, hence a step name and an in-place
  // flag for each.
  struct Row {
    const char* version;
    const char* noteStep;
    bool noteInPlace;
    const char* markStep;
    bool markInPlace;
    const char* target;
  };
  // Rows are matched by exact version, so their order does not matter. No row leads to 20220012:
  // files at 20220011 go straight to 20220013, and files already at 20220012 have their own
  // in-place row.
  static const Row rows[] = {
      {"QV_FILE_VER_20200003", "update_file_v2", false, "update_markfile_v2", false, "QV_FILE_VER_20200007"},
      {"QV_FILE_VER_20200005", "update_file_v3", false, "update_markfile_v3", false, "QV_FILE_VER_20200007"},
      {"QV_FILE_VER_20200006", "update_file_v4", false, "update_markfile_v4", false, "QV_FILE_VER_20200007"},
      {"QV_FILE_VER_20200007", "update_file_v5", false, "update_markfile_v5", false, "QV_FILE_VER_20200008"},
      {"QV_FILE_VER_20200008", "update_file_v6", false, "update_markfile_v6", false, "QV_FILE_VER_20210009"},
      {"QV_FILE_VER_20210009", "update_file_v7", false, "update_markfile_v7", false, "QV_FILE_VER_20210010"},
      {"QV_FILE_VER_20210010", "update_file_v8", false, "update_markfile_v8", true, "QV_FILE_VER_20220011"},
      {"QV_FILE_VER_20220011", "update_file_v9", false, "update_markfile_v9", false, "QV_FILE_VER_20220013"},
      {"QV_FILE_VER_20220012", "update_file_13", true, "update_file_13", true, "QV_FILE_VER_20220013"},
      {"QV_FILE_VER_20220013", "update_notefile_v14", false, "update_markfile_v14", true, "QV_FILE_VER_20230014"},
      {"QV_FILE_VER_20230014", "update_notefile_v15", false, "update_markfile_v15", false, "QV_FILE_VER_20230015"},
  };
  for (const Row& row : rows) {
    if (version != row.version) continue;
    return note ? step(row.noteStep, row.target, row.noteInPlace) : step(row.markStep, row.target, row.markInPlace);
  }
  // This version has no row and gets its own refusal text, not the general one at the end.
  if (version == "QV_FILE_VER_20200004") {
    out.refusal = "not support update";
    return out;
  }
  if (version == "QV_FILE_VER_20200001" || version == "QV_FILE_VER_20200002") {
    return note ? step("update_file_v1", "QV_FILE_VER_20200007", false)
                : step("update_markfile_v1", "QV_FILE_VER_20200007", false);
  }
  out.refusal = QVFILE_VERSION < version ? "current file version is higher than app version"
                                         : "unsupported file version for update: " + version;
  return out;
}

// ---- The frame of whole-file steps -------------------------------------------------------

namespace {

constexpr const char* kLayers[] = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"};

// Reads all parts of the page, strokes included, from the side file; defaultPageBlocks relies on
// c.page.trails being filled. A step with its own pageBlocks can load less through `loadPage`.
int defaultLoadPage(UpdateStepContext& c, int page) {
  PagefeatureReadFlag flags;
  flags.set_all(true);
  return c.load.load_pagefeature(c.side, c.page, c.index, page, flags);
}

// Layers copied as stored, the background pointed at its style, the strokes
// renumbered into one raw block.
int defaultPageBlocks(UpdateStepContext& c, int) {
  Layerfeature layer;
  for (const char* name : kLayers) {
    if (c.process.write_layer_bitmap(c.side, c.fp, c.page, layer, c.page.trails, c.size, name, false) != 0) {
      LOG(ERROR) << "write_layer_bitmap failed";
      return QV_ERR_WRITE;
    }
  }
  if (c.process.write_bglayer_bitmap(c.side, c.fp, c.page, layer, "BGLAYER", c.items) != 0) {
    LOG(ERROR) << "write_bglayer_bitmap failed";
    return QV_ERR_WRITE;
  }
  if (c.process.write_unoriginal_trails(c.fp, c.page, c.page.trails, true) != 0) {
    LOG(ERROR) << "write_unoriginal_trails error";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

int writePageModule(UpdateStepContext& c, int page) {
  // The position is taken before the module is written, so the index entry points at its first
  // byte: page 3 starting at 5120 becomes {"PAGE3", "5120"}.
  c.items.push_back({"PAGE" + std::to_string(page), std::to_string(ftell(c.fp))});
  std::vector<ModuleItem> items;
  c.page.get_pagefeature(items);
  if (!write_moduleitem_to_file(c.fp, items, false)) {
    LOG(ERROR) << "page feature write_moduleitem_to_file error";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

// F5 to F14: the new file written from the side file and verified.
int writeNewFile(UpdateStepContext& c, WholeFileStep& step) {
  // "wb+" creates or empties the file at the original name. That is acceptable only because
  // run_whole_file_step has already moved the source to c.side, from which everything below is
  // read.
  c.fp = qv_fopen(c.path, "wb+");
  if (c.fp == nullptr) {
    LOG(ERROR) << "open file failed.errno:" << errnoText(errno);
    return QV_ERR_OPEN;
  }
  if (!write_headerstr_to_file(c.fp, step.header)) {
    LOG(ERROR) << "write_headerstr_to_file error";
    return QV_ERR_WRITE;
  }
  if (c.load.load_fileindex(c.side, c.index) != 0) {
    LOG(ERROR) << "load_fileindex error";
    return QV_ERR_INDEX_LOAD;
  }
  // A group not named in `prefixes` stays empty. Without "PAGE" among them the page loop below
  // runs zero times, which is how the sticker step writes a file without pages.
  for (const std::string& prefix : step.prefixes) c.index.assort_fileindex_moduleitem(c.lists[prefix], prefix);
  if (c.load.load_filefeature(c.side, c.filefeature) != 0) {
    LOG(ERROR) << "load_filefeature failed";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  if (step.dirtyEntry) c.items.push_back({"DIRTY", "0"});
  // The hook runs before the file record is written because it may still change it, as the
  // conversions do with ANTIALIASING_CONVERT. It may also write blocks of its own, so the
  // FILE_FEATURE position is taken only afterwards.
  if (step.fileModule) {
    const int code = step.fileModule(c);
    if (code != QV_SUCCESS) return code;
  }
  c.items.push_back({"FILE_FEATURE", std::to_string(ftell(c.fp))});
  std::vector<ModuleItem> fileItems;
  c.filefeature.get_filefeature(fileItems, 0);
  if (!write_moduleitem_to_file(c.fp, fileItems, false)) {
    LOG(ERROR) << "write_moduleitem_to_file failed";
    return QV_ERR_WRITE;
  }
  if (step.fileBlocks) {
    const int code = step.fileBlocks(c);
    if (code != QV_SUCCESS) return code;
  }
  const size_t pages = c.lists["PAGE"].size();
  std::vector<int> numbers;
  // substr(4) drops "PAGE", so "PAGE12" gives 12. Sorting the numbers and not the keys puts page 2
  // before page 10.
  for (const ModuleItem& item : c.lists["PAGE"]) numbers.push_back(atoi(item.key.substr(4).c_str()));
  std::sort(numbers.begin(), numbers.end());
  for (size_t n = 1; n <= pages; ++n) {
    // With keys PAGE2 and PAGE5, pagesByKey visits pages 2 and 5; without it the loop visits 1 and
    // 2, which requires pages numbered from 1 without gaps.
    const int page = step.pagesByKey ? numbers[n - 1] : static_cast<int>(n);
    LOG(INFO) << "current process page:" << page;
    if (c.common != nullptr) {
      // Progress is the position in the loop, not the page number, so it runs from 1 to the number
      // of pages even when the keys have gaps.
      c.common->UPDATE_PAGE.store(static_cast<int>(n));
      if (c.common->STOP_FILE_UPDATE.load()) {
        LOG(INFO) << "user stop file update at this time";
        // If the flag is not cleared here it stays set, and a later step using the same QvCommon
        // would stop at its first page unless someone resets it.
        if (step.cancelClears) c.common->STOP_FILE_UPDATE.store(false);
        return QV_ERR_CANCELLED;
      }
    }
    // A fresh record keeps values of the previous page from carrying over into a page that lacks
    // them.
    c.page = Pagefeature();
    if ((step.loadPage ? step.loadPage(c, page) : defaultLoadPage(c, page)) != 0) {
      LOG(ERROR) << "load_pagefeature failed";
      return QV_ERR_FILEFEATURE_LOAD;
    }
    // The size depends on the orientation of the page just loaded, so it has to be worked out anew
    // for each page, after loading and before any layer is written.
    c.size = get_cimagesize(c.page.ORIENTATION, c.filefeature.fetch_machine_type());
    int code = step.pageBlocks ? step.pageBlocks(c, page) : defaultPageBlocks(c, page);
    // The page module goes after its blocks, so it is written from c.page as the block writers
    // left it.
    if (code == QV_SUCCESS) code = writePageModule(c, page);
    if (code != QV_SUCCESS) return code;
  }
  // The index comes last because c.items is complete only now, and the tail record stores this
  // position so that a reader can find the index from the end of the file.
  const long indexSite = ftell(c.fp);
  if (!write_moduleitem_to_file(c.fp, c.items, true)) {
    LOG(ERROR) << "index write_moduleitem_to_file error";
    return QV_ERR_WRITE;
  }
  if (!write_tailstr_to_file(c.fp, static_cast<unsigned long>(indexSite))) {
    LOG(ERROR) << "write_tailstr_to_file error";
    return QV_ERR_WRITE;
  }
  if (!qvfff(c.fp, true, true, true)) {
    LOG(ERROR) << "qvfff error";
    return QV_ERR_FINISH_STREAM;
  }
  if (!verify_file_useful(c.path, false)) {
    LOG(ERROR) << "verify_file_useful note file error";
    return QV_ERR_NOT_SOUND;
  }
  return QV_SUCCESS;
}

}  // namespace

// Moves the source to the side name, writes the new file under the original name, then removes the
// side file on success or renames it back on failure. Cancellation counts as a failure, so the
// caller gets the old file back.
int QvfileUpdate::run_whole_file_step(QvCommon* common, const std::string& path, WholeFileStep& step) {
  LOG(INFO) << step.name << " Begin";
  UpdateStepContext c;
  c.common = common;
  c.path = path;
  c.side = path + QV_UPDATE_SIDE_SUFFIX;
  if (step.sourceCheck) {
    if (!is_usable_backup_path(path, step.backupPath)) return QV_ERR_INVALID_ARGUMENT;
    if (update_file_check(path, step.backupPath) != 0) {
      LOG(ERROR) << "update_file_check error";
      return QV_ERR_NOT_SOUND;
    }
  }
  // A side file of an earlier interrupted step may hold the only good copy:
  // it is put back or kept, never removed unread by the move aside below.
  int code = QV_SUCCESS;
  if (!settle_leftover_side_file(path, c.side, "update", code)) return QV_ERR_NOT_SOUND;
  if (!qvrename(path.c_str(), c.side.c_str())) {
    LOG(ERROR) << step.renameLog << errnoText(errno);
    // The rename may have happened with only its sync failing: the file is
    // put back under its own name.
    struct stat st {};
    // Rolled back only when the original name is gone and the side file is there; in any other
    // state a rename could overwrite a file that is still good.
    if (stat(path.c_str(), &st) != 0 && stat(c.side.c_str(), &st) == 0 &&
        !qvrename(c.side.c_str(), path.c_str())) {
      LOG(ERROR) << "rollback rename error.errno:" << errnoText(errno);
    }
    return QV_ERR_RENAME;
  }
  code = writeNewFile(c, step);
  // On success writeNewFile has already closed the stream. On its early returns it is still open
  // and is closed here, before the rename puts the original over the partial file.
  if (c.fp != nullptr && !qvfff(c.fp, false, false, true)) LOG(ERROR) << "fclose error";
  if (code != QV_SUCCESS) {
    if (!qvrename(c.side.c_str(), path.c_str())) {
      // The side file is then the only whole copy: it stays for recovery.
      LOG(ERROR) << "rollback rename error.errno:" << errnoText(errno);
      return code;
    }
    return code;
  }
  LOG(INFO) << step.name << " success";
  // The caller's lock of the note moves onto the new file while the side
  // file still keeps other processes waiting.
  if (!FileLock::hold_rewritten(path)) return QV_ERR_OPEN;
  // A failed removal does not fail the step, since the new file is already verified; the leftover
  // is settled by settle_leftover_side_file on a later run.
  if (!qvremove(c.side.c_str())) LOG(ERROR) << "update file remove error.errno:" << errnoText(errno);
  return QV_SUCCESS;
}

// ---- In-place steps -------------------------------------------------------------------------

int QvfileUpdate::update_file_13(std::string path, int type) {
  FILE* fp = qv_fopen(path, "rb+");
  if (fp == nullptr) {
    LOG(ERROR) << "file open failed-----errno:" << errnoText(errno);
    return QV_ERR_OPEN;
  }
  // The tail record first: a file with the old header whose last 4 bytes
  // are the index offset reads the same with the record behind it, so a stop
  // between the two writes leaves a file that reads.
  if (!seekTo(fp, -4, SEEK_END)) return closeInPlace(fp, QV_ERR_SEEK);
  uint32_t indexSite = 0;
  if (!read_u32_from_stream(fp, indexSite)) {
    LOG(ERROR) << "read file tail failed-----errno:" << errnoText(errno);
    return closeInPlace(fp, QV_ERR_READ);
  }
  // Nothing is written to a file that does not verify: the new header and
  // tail would turn it into a file that neither the old readers nor the
  // next steps take, and no copy of it would be left.
  if (!verify_file_useful(path, false)) {
    LOG(ERROR) << "verify_file_useful note file error";
    return closeInPlace(fp, QV_ERR_NOT_SOUND);
  }
  // The seek is needed even though the read ended at the end of the file: C requires a
  // repositioning between reading and writing on an update stream.
  if (!seekTo(fp, 0, SEEK_END)) return closeInPlace(fp, QV_ERR_SEEK);
  const long oldLength = ftell(fp);
  if (!write_tailstr_to_file(fp, indexSite)) {
    LOG(ERROR) << "write_tailstr_to_file error";
    // Bytes of a half-written record would hide the index offset.
    closeInPlace(fp, QV_ERR_WRITE);
    qvtruncate(path, oldLength);
    return QV_ERR_WRITE;
  }
  // Durable before the header names the format that needs it.
  if (!qvfff(fp, true, true, false)) {
    LOG(ERROR) << "qvfff error";
    return closeInPlace(fp, QV_ERR_FINISH_STREAM);
  }
  // Type 1 selects a mark header; any other value writes a note header.
  const int code = writeHeader(fp, (type == 1 ? std::string("mark") : std::string("note")) + "QV_FILE_VER_20220013");
  if (code != QV_SUCCESS) return closeInPlace(fp, code);
  if (!qvfff(fp, true, true, true)) {
    LOG(ERROR) << "qvfff error";
    return closeInPlace(fp, QV_ERR_FINISH_STREAM);
  }
  return closeInPlace(fp, QV_SUCCESS);
}

// Only the header changes, so no page is read and the QvCommon argument, which carries progress
// and cancellation elsewhere, has no use here.
int QvfileUpdate::update_markfile_v8(QvCommon*, std::string path, std::string backupPath) {
  return headerStep("update_markfile_v8", "End", path, backupPath,
                    [](FILE*& fp) { return writeHeader(fp, "markQV_FILE_VER_20220011"); });
}

int QvfileUpdate::update_markfile_v14(std::string path, std::string backupPath) {
  return headerStep("update_markfile_v14", "Success", path, backupPath,
                    [](FILE*& fp) { return writeHeader(fp, QVMARKFILE + "QV_FILE_VER_20230014"); });
}

int QvfileUpdate::update_file_v16(std::string path, std::string backupPath) {
  return headerStep("update_file_v16", "Success", path, backupPath, [](FILE*& fp) {
    const std::string target = "QV_FILE_VER_20260016";
    // The string is written over the old one in place, so it must have the same length; a longer
    // one would overwrite what follows the header and a shorter one would leave old characters
    // behind.
    if (target.size() != QVFILE_VERSION.size()) {
      LOG(ERROR) << "target_version size mismatch. target:" << target.size()
                 << ", expected:" << QVFILE_VERSION.size();
      return static_cast<int>(QV_ERR_INVALID_ARGUMENT);
    }
    // Starting behind the four-character tag lets one step serve notes, marks and stickers,
    // whereas the mark steps above write tag and version together.
    if (!seekTo(fp, 4, SEEK_SET)) return static_cast<int>(QV_ERR_SEEK);
    if (!qvfwrite(target.data(), target.size(), 1, fp, QV_WRITE_ANYWHERE)) {
      LOG(ERROR) << "qvfwrite file version error";
      return static_cast<int>(QV_ERR_WRITE);
    }
    return static_cast<int>(QV_SUCCESS);
  });
}
