// Defragmentation of note and mark files.
#include "qv_backup/qv_file_defrag.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qv_backup/qv_backup.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_filelock.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_record_block.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "tools/ulog.h"

// Type 1 asks for anti-aliased trails and type 2 for the plain form; any other type changes
// nothing. With type 1 and one of three trails not anti-aliased, the whole set is reset and true
// comes back; with all three already so, it returns false. The caller hands the result to
// write_layer_bitmap as its redraw argument.
bool reset_trails_drawversion_by_type(std::vector<TrailContainer>& trails, int type) {
  const bool allAntiAliased = is_trails_all_anti_aliasing_drawversion(trails);
  if (type == 1 && !allAntiAliased) {
    reset_trails_drawversion(trails, true);
    return true;
  }
  if (type == 2 && allAntiAliased) {
    reset_trails_drawversion(trails, false);
    return true;
  }
  return false;
}

namespace {

// False means that stat failed for whatever reason, a denied folder or a dangling link included,
// not just that nothing is there.
bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The number and its text are joined without spaces: "open file failed.errno:" with 2 gives "open
// file failed.errno:2,errmsg:" and then the system's message.
std::string errnoText(const char* what, int err) {
  return std::string(what) + std::to_string(err) + ",errmsg:" + strerror(err);
}

// The differences between the note and the mark form.
struct DefragKind {
  // Switches on the note-only blocks, the four layers plus the background, and the renumbering of
  // pages; the other fields change log texts alone.
  bool note;
  const char* verifyTimeLog;
  const char* headerFailLog;
  const char* finalVerifyFailLog;
};

constexpr DefragKind kNote{true, "verify_file_useful cost time:", "get_fileheader error", "file_path is not normal"};
constexpr DefragKind kMark{false, "verifyFileUseful cost time:", "fetch file header data error",
                           "defrag_file_path is not normal"};

// Moves the file aside to a side name, then rebuilds it block by block at its own path, reading
// from the side copy. The old copy is removed only after the new file verifies; a failed rebuild
// renames it back. Returns QV_SUCCESS or the code of the first failure.
int defragWithKind(const DefragKind& kind, const std::string& path, const std::string& backupPath, int flag) {
  QV_TIMER total;
  const std::string side = path + ".defrag";
  int code = QV_SUCCESS;
  if (!settle_leftover_side_file(path, side, "defrag", code)) return code;
  if (!exists(path)) {
    LOG(ERROR) << "file not exists";
    return QV_ERR_FILE_NOT_EXIST;
  }
  // An empty backup path and the word "none" both mean that no backup is made.
  const bool backup = !(backupPath.empty() || backupPath == "none");
  // Tested before the backup and the rename, so a refused flag leaves the file under its own name.
  if (flag != 0 && flag != 1 && flag != 2) {
    LOG(ERROR) << "process_flag error";
    return QV_ERR_INVALID_ARGUMENT;
  }
  QV_TIMER step;
  // A file that does not verify is never moved aside, so the rebuild starts from a sound source.
  if (!verify_file_useful(path, false)) {
    LOG(ERROR) << "file_path is not normal";
    return QV_ERR_MISSING_ELEMENT;
  }
  LOG(INFO) << kind.verifyTimeLog << step.duration();
  QV_TIMER backupTimer;
  // The backup has to be taken here, while the file still lies at its path; if it fails, nothing
  // has been moved yet.
  if (backup && qvbackup().generate_backupfile_by_srcfile(path, backupPath) != 0) {
    LOG(ERROR) << "generate_backupfile_by_srcfile failed";
    return QV_ERR_MISSING_ELEMENT;
  }
  LOG(INFO) << "generate_backupfile_by_srcfile cost time:" << backupTimer.duration();
  if (!qvrename(path.c_str(), side.c_str())) {
    LOG(ERROR) << errnoText("defrag file rename error.errno:", errno);
    // The rename may have happened with only its sync failing: the file is
    // then put back under its own name.
    if (!exists(path) && exists(side) && !qvrename(side.c_str(), path.c_str())) {
      LOG(ERROR) << errnoText("rollback rename error.errno:", errno);
    }
    return QV_ERR_RENAME;
  }

  // From here the old file lies at the side path; every failure puts it back.
  FILE* fp = nullptr;
  QvfileLoad load;
  QvfileProcess process;
  Fileindex index;
  Filefeature ff;
  std::string header;
  std::vector<ModuleItem> covers, styles, pages, keywords, titles, filefeatures, linkouts, linkins, dirties,
      pdfstylelists;
  // Collects the new file's index as pairs of key and decimal offset. It grows while the blocks
  // are written and goes to the file last, once every offset is known.
  std::vector<ModuleItem> items{{"DIRTY", "0"}};
  // Returns false in every case, so a step can log, set the outer result code and leave run in one
  // return statement.
  auto fail = [&](int result, const std::string& log) {
    LOG(ERROR) << log;
    code = result;
    return false;
  };
  // Passes success through and turns a failure into QV_ERR_WRITE. Calls chained with || therefore
  // stop at the first block that fails, and only that one is logged.
  auto written = [&](bool ok, const char* log) { return ok || fail(QV_ERR_WRITE, log); };
  // Kept as a lambda so that each early return reaches the same closing and rollback code below.
  auto run = [&]() -> bool {
    QV_TIMER headerTimer;
    if (load.get_fileheader(side, header) != 0) return fail(QV_ERR_HEADER_READ, kind.headerFailLog);
    if (!kind.note) LOG(INFO) << "fetchFileHeader cost time:" << headerTimer.duration();
    fp = qv_fopen(path, "wb+");
    if (fp == nullptr) return fail(QV_ERR_OPEN, errnoText("open file failed.errno:", errno));
    // Each block goes straight to the file.
    if (setvbuf(fp, nullptr, _IONBF, 0) != 0) LOG(ERROR) << "Failed to set unbuffered mode";
    if (!write_headerstr_to_file(fp, header)) return fail(QV_ERR_WRITE, "write_headerstr_to_file error");
    if (load.load_fileindex(side, index) != 0) return fail(QV_ERR_INDEX_LOAD, "load_fileindex error");
    index.assort_fileindex_module_by_key(covers, styles, pages, keywords, titles, filefeatures, linkouts, linkins,
                                         dirties, pdfstylelists);
    if (load.load_filefeature(side, index, ff) != 0) return fail(QV_ERR_FILEFEATURE_LOAD, "load_filefeature failed");
    // Runs before the items are taken out of ff, so anything this call sets there still gets into
    // the feature block.
    if (!written(process.write_highlightinfo(side, ff, fp), "write_highlightinfo failed")) return false;
    std::vector<ModuleItem> ffItems;
    ff.get_filefeature(ffItems, 0);
    // The offset is read before the block is written, since the index must point at its start:
    // with the stream at 900 the entry is FILE_FEATURE with "900". Page entries follow the same
    // order.
    items.push_back({"FILE_FEATURE", std::to_string(ftell(fp))});
    if (!written(write_moduleitem_to_file(fp, ffItems, false), "write_moduleitem_to_file failed")) return false;
    if (!written(process.write_pdfstylelist(side, index, fp, items), "write_pdfstylelist failed") ||
        !written(process.write_cover(side, fp, covers, items) == 0, "write_cover failed") ||
        !written(process.write_keyword(side, fp, keywords, items, index) == 0, "write_keyword failed")) {
      return false;
    }
    if (kind.note &&
        (!written(process.write_title(side, fp, titles, items, index) == 0, "write_title failed") ||
         !written(process.write_link(side, fp, linkouts, items, index) == 0, "write_link failed") ||
         !written(process.write_style_with_dedup(side, fp, styles, pages, items, index, ff) == 0,
                  "write_style_with_dedup in failed"))) {
      return false;
    }
    QV_TIMER pageTimer;
    const std::string machine = ff.fetch_machine_type();
    for (size_t k = 1; k <= pages.size(); ++k) {
      // Drops the four letters of PAGE, so the key PAGE12 gives page number 12.
      const int n = record_int_value(pages[k - 1].key.substr(4));
      Pagefeature pf;
      PagefeatureReadFlag flags;
      flags.set_all(true);
      // The blanket setting must come first, or it would overwrite the choice for
      // totalpath_trails. That one is asked for only with flags 1 and 2, which write the trails
      // from pf.trails further down.
      flags.totalpath_trails = flag != 0;
      if (load.load_pagefeature(side, pf, index, n, flags) != 0) {
        return fail(QV_ERR_FILEFEATURE_LOAD,
                    kind.note ? "load_pagefeature failed" : "load_pagefeature failed. pagenum:" + std::to_string(n));
      }
      const CIMAGESIZE size = get_cimagesize(pf.ORIENTATION, machine);
      // Has to precede the layer and trail writers, because both take pf.trails and must see the
      // same draw version.
      const bool redraw = reset_trails_drawversion_by_type(pf.trails, flag);
      Layerfeature layer;
      static const char* const kNoteLayers[] = {"MAINLAYER", "LAYER1", "LAYER2", "LAYER3"};
      static const char* const kLayerFailLogs[] = {"write_layer_bitmap mainlayer failed", "write_layer_bitmap layer1 failed",
                                                   "write_layer_bitmap layer2 failed", "write_layer_bitmap layer3 failed"};
      // A note writes all four names and a mark only the first, MAINLAYER; the two arrays are
      // matched by position.
      for (int l = 0; l < (kind.note ? 4 : 1); ++l) {
        if (!written(process.write_layer_bitmap(side, fp, pf, layer, pf.trails, size, kNoteLayers[l], redraw) == 0,
                     kLayerFailLogs[l])) {
          return false;
        }
      }
      if (kind.note) {
        if (!written(process.write_bglayer_bitmap(side, fp, pf, layer, "BGLAYER", items, ff) == 0,
                     "write_bglayer_bitmap bglayer failed")) {
          return false;
        }
      } else {
        // A mark page has MAINLAYER alone; no site of the old layout survives.
        for (const char* name : {"LAYER1", "LAYER2", "LAYER3", "BGLAYER"}) pf.set_layer_site(name, 0);
      }
      if (!written(process.write_recogn(side, fp, pf) == 0, "write_recogn error") ||
          !written(process.write_external_linkinfo(side, fp, pf, 1.0f) == 0, "write_external_linkinfo error") ||
          !written(process.write_idtable(side, fp, pf) == 0, "write_idtable error")) {
        return false;
      }
      // Flag 0 takes the trails from the side copy, while flags 1 and 2 write the loaded and
      // possibly reset ones.
      if (flag == 0) {
        if (!written(process.write_original_trails(fp, pf, side) == 0, "write_original_trails error")) return false;
      } else if (!written(process.write_unoriginal_trails(fp, pf, pf.trails, false) == 0,
                          "write_unoriginal_trails error")) {
        return false;
      }
      // The page's own items are gathered after its other blocks, because pf holds the sites of
      // those blocks and must be complete by now.
      std::vector<ModuleItem> pageItems;
      pf.get_pagefeature(pageItems);
      // Note pages are numbered anew without gaps, while mark pages keep their number. Source keys
      // PAGE1 and PAGE3, in that order, become PAGE1 and PAGE2 in a note but stay PAGE1 and PAGE3
      // in a mark.
      items.push_back({"PAGE" + std::to_string(kind.note ? static_cast<int>(k) : n), std::to_string(ftell(fp))});
      if (!written(write_moduleitem_to_file(fp, pageItems, false), "page feature write_moduleitem_to_file error")) {
        return false;
      }
    }
    LOG(INFO) << "page cost time:" << pageTimer.duration();
    // The start of the index is noted before writing it, because the tail stores this offset.
    const long indexSite = ftell(fp);
    if (!written(write_moduleitem_to_file(fp, items, true), "index write_moduleitem_to_file error") ||
        !written(write_tailstr_to_file(fp, static_cast<unsigned long>(indexSite)), "write_tailstr_to_file error")) {
      return false;
    }
    if (!qvfff(fp, true, true, true)) return fail(QV_ERR_FINISH_STREAM, "qvfff error");
    // The last test before the old copy is given up; a failure here still takes the rollback path.
    if (!verify_file_useful(path, false)) return fail(QV_ERR_NOT_SOUND, kind.finalVerifyFailLog);
    LOG(INFO) << "after defrag size:" << get_file_content_size(path)
              << " before defrag size:" << get_file_content_size(side);
    return true;
  };
  const bool ok = run();
  // A failed run can leave the stream open, so it is dealt with before the rename puts the old
  // file over the partial one.
  if (fp != nullptr && !qvfff(fp, false, false, true)) LOG(ERROR) << "fclose error";
  if (!ok && !qvrename(side.c_str(), path.c_str())) {
    // The side file is then the only whole copy: it stays for crash recovery.
    LOG(ERROR) << errnoText("rollback rename error.errno:", errno);
    return code;
  }
  // The caller's lock of the note moves onto the new file while the side
  // file still keeps other processes waiting.
  if (ok && !FileLock::hold_rewritten(path)) return QV_ERR_OPEN;
  // Also reached after a successful rollback. A failed removal is logged but does not change the
  // result.
  if (!qvremove(side.c_str())) LOG(ERROR) << errnoText("Failed to remove file.errno:", errno);
  LOG(INFO) << "defrag cost time:" << total.duration();
  return code;
}

}  // namespace

int QvFileDefrag::defrag_note_file(std::string path, std::string backup_path, int process_flag) {
  return defragWithKind(kNote, path, backup_path, process_flag);
}

int QvFileDefrag::defrag_mark_file(std::string path, std::string backup_path, int process_flag) {
  return defragWithKind(kMark, path, backup_path, process_flag);
}
