// Every native that takes a path, with a FIFO, a socket and a link to
// /dev/zero at each of its paths in turn: the native answers as it does for
// a folder where a file is meant (a file where a folder is meant), its
// failure, without waiting, and writes nothing. A native that blocks is
// stopped by an alarm that names it, so a blocking open fails the test
// instead of hanging the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_microtar.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_jni_clipboard.h"
#include "support/hostile_natives.h"
#include "support/imaging_fixture.h"
#include "support/note_natives_fixture.h"
#include "support/pen_stroke.h"

namespace {

namespace fs = std::filesystem;

// A native and what it is handed: one letter per String or String[]
// parameter, in order. Capitals are paths, each put under test in turn:
//   N the note (two pages), A a second note, M the mark, K the sticker,
//   P a PNG picture, J the note's stroke journal, R a recognition result
//   file, T a tar archive of a folder, F a folder holding a file, L the log
//   folder; and new files and folders the native is to make:
//   B a backup, O a PNG, E an EPS file, W a note, X a mark, S a sticker,
//   D a template data file, G a folder.
// Small letters are texts: x "MAINLAYER", s "style_b", m "0", t "words",
// i the page id of the note's page 1, n "1", l "none", u null.
struct PathNative {
  // Three things hang on this name: the JNI lookup of the native, the file name of what it makes
  // for the letters O and E, and the gtest row name. It must therefore match the Java method
  // exactly.
  const char* name;
  // Letters are consumed in step with the String and String[] parameters of the signature. A
  // letter too many or too few is reported by arguments(), since a shifted letter would put the
  // wrong path under test.
  const char* strings;
  // The int parameters in order; missing ones are 1.
  std::vector<int> ints = {};
  // What the native's list parameters hold: 'i' the Integer 1, 'p' pairs of
  // the note and its page 1's id, 'q' pairs of the mark and page 1.
  char list = 'i';
  // A field of the answer that carries a time, left out of the comparison.
  const char* timeField = "";
};

// gtest prints a row by its native's name.
void PrintTo(const PathNative& n, std::ostream* os) { *os << n.name; }

// The case of the letter alone decides. "NPsm" has two paths, N as number 0 and P as number 1,
// while s and m are plain texts.
bool isPathRole(char role) { return role >= 'A' && role <= 'Z'; }
// For these letters a folder is the right kind, so put() makes a regular file as the wrong one. A
// new letter that stands for a folder must be added here, or its reference case would hand the
// native a proper folder.
bool isFolderRole(char role) { return role == 'F' || role == 'G' || role == 'L'; }

// The one table behind both suites: the rows become the parameters of PathKindsTest, and
// PathTableTest checks the names against the class read by reflection.
const std::vector<PathNative>& pathNatives() {
  // Each capital in a row costs five calls, one per value of Put. The row for setFileCover, "NBP"
  // with {2, 1}, has three paths and so makes fifteen calls; its first int parameter is 2, its
  // second 1, and further ones would be 1.
  static const std::vector<PathNative> all = {
      // Context, logging and queries by path.
      {"logInit", "Lt"},
      {"getFileContentSize", "N"},
      // Page rendering.
      {"getPageBitmap", "N"},
      {"loadNoteRLEDataAnti", "N", {1, 1000}},
      {"loadNoteDataByLayer", "Nx"},
      {"loadBuffDataByLayer", "Nx"},
      {"preLoadNotePage", "N", {1, 1000}},
      {"loadNotePageBitmapForPC", "N"},
      {"generateThumbnails", "NO", {1, 351, 468}},
      {"generateNoteThumbnailForPC", "NO", {1, 351, 468}},
      {"compareDifferentDrawpathBitmap", "N"},
      {"loadMarkData", "M"},
      {"loadMarkDataTrimmingTest", "M"},
      {"loadMarkBuffData", "M"},
      {"loadMarkDataWithColor", "M", {1, 0}},
      {"generateMarkThumbnails", "MO", {1, 351, 468}},
      {"loadMarkPageBitmap", "M"},
      {"fetchMarkDataForThread", "M"},
      {"loadMarkPageBitmapForPC", "M"},
      {"loadMarkPagePngForPC", "MO", {1, 351, 468}},
      {"loadMarkPageWithColorPngForPC", "MO", {1, 0, 351, 468}},
      {"bitmapSaveAsPng", "O"},
      // Keywords.
      {"setAsKeyword", "Nt", {1, 0}},
      {"fetchPageKeywordNum", "N"},
      {"fetchNoteKeywordNum", "N"},
      {"loadPageKeywordData", "N"},
      {"loadNoteKeywordData", "N"},
      {"loadNoteKeywordAndPage", "N"},
      {"loadNoteKeywordList", "N"},
      {"loadNoteKeywordListForExport", "N"},
      {"removeKeyword", "N"},
      {"removeKeywordByPage", "N"},
      // Page templates.
      {"getStyle", "N"},
      {"changeStyle", "Ns"},
      {"changeUserStyle", "NPsm"},
      {"changePdfStyle", "NPsm"},
      {"changePdfStyles", "N"},
      {"batchChangeStyle", "NPsm", {2}},
      {"fetchPageStyle", "N"},
      {"fetchPageStyleMD5", "N"},
      {"generateStyleDataFile", "PD"},
      {"generateUserStyleDataFile", "PD"},
      {"exportNoteBgStylePng", "NO"},
      {"compareStyles", "N", {1, 2}},
      {"generatePdfStyleList", "N"},
      {"fetchPdfStyleList", "N"},
      {"setFinalPdfStyle", "Nsm"},
      {"fetchFinalPdfStyle", "N"},
      {"addStyleData", "NPsm", {2}},
      {"changeStyleUsageType", "N"},
      {"addStyleDataWithList", "N"},
      // Recognition.
      {"fetchPageRecognStatus", "Ni"},
      {"setPageRecognStatus", "Ni"},
      {"savePageRecognText", "Nit"},
      {"fetchPageRecognText", "Ni"},
      {"savePageRecognFile", "NiR"},
      {"removePageRecognFile", "Ni"},
      {"generatePageRecognFile", "NiO"},
      {"fetchPageRecognType", "N"},
      {"setPageRecognType", "N"},
      {"fetchFileRecognType", "N"},
      {"setFileRecognType", "N"},
      {"fetchPageRecognFileStatus", "N"},
      {"setPageRecognFileStatus", "N"},
      {"setPageRecognFileStatusByPageid", "Ni"},
      {"fetchPageInfoForRecogn", "N", {0}},
      {"fetchPageRecognLanguage", "Ni"},
      {"setPageRecognLanguage", "Nil"},
      {"fetchFileRecognLanguage", "N"},
      {"setFileRecognLanguage", "Nl"},
      {"getPageRecognitionTrailId", "N"},
      {"getRecognDataPointerEventWithFile", "N"},
      {"getShadowRecognDataPointFromFile", "N"},
      // Titles.
      {"setAsTitle", "N"},
      {"fetchPageTitleNum", "N"},
      {"fetchNoteTitleNum", "N"},
      {"generatePageTitlePng", "NO"},
      {"generateNoteTitlePng", "NO"},
      {"generateNoteTitlePngForPC", "NO"},
      {"queryNoteTitleInfo", "N"},
      {"fetchPageTitleRect", "N", {1, 1, 1000}},
      {"removeTitle", "N"},
      {"removeTitlesByPage", "Nn"},
      {"IsNeedDrawTitleShadow", "N"},
      {"loadNoteTitleList", "N"},
      {"loadNoteTitleListForExport", "N"},
      {"loadHighlightinfo", "N"},
      {"changeHighlightinfo", "Nt"},
      // Strokes, undo and five stars.
      {"getTrailContainer", "tJxN", {1, 0}},
      {"getJniTrailContainer", "JxN", {1, 0}},
      {"refundNoteData", "Nx"},
      {"restoreNoteData", "Nx"},
      {"cleanScreen", "NJx"},
      {"deleteFileTrails", "NxJ", {1, 2, 1, 1}},
      {"searchFiveStars", "N"},
      {"checkPageShadowRectContainFivestar", "N"},
      {"clearPageFiveStars", "N"},
      {"checkIfPagesContainFivestarKeywordTitle", "N", {0}},
      {"checkPagesContainFivestar", "N"},
      {"loadNoteFivestarListForExport", "N"},
      {"lassoShadowTrailsByLongPress", "Nx"},
      {"movePageTrails", "N", {1, 0, 0}},
      {"isFileContainBitmapTrail", "N"},
      {"getFilePageTrails", "N"},
      {"getRegionTrails", "N"},
      {"getCurPageTrails", "N"},
      {"getFilePageTextboxInfo", "N"},
      {"getFileTextboxInfo", "N"},
      {"digestPagesResize", "N"},
      {"fetchPageDisableRects", "N", {1, 1000}},
      {"getSpecifyTrailsFromFile", "Nx"},
      {"modifyPageTrailsFromFile", "N"},
      {"modifyPageTrailsInCache", "N", {1, 0}},
      {"modifyPageTrailsInFile", "N", {1, 0}},
      {"cleanPageLayerFromFile", "Nx"},
      // Stickers and exports.
      {"generateStickerByBitmap", "PS"},
      {"generateStickerByTrails", "S", {4, 1000}},
      {"generateStickerThumbnail", "KO", {100, 100}},
      {"getStickerRect", "K"},
      {"exportNotePNG", "NO", {1, 1, 0}},
      {"exportMarkEpsFile", "ME", {1, 0, 0, 0}},
      {"exportMarkEpsFiles", "ME", {0, 0, 0}},
      {"exportMarkEpsFileByTrails", "ME", {1, 0, 0}},
      {"exportNoteEpsFile", "NE", {1, 0, 0}},
      {"exportNoteEpsFiles", "NE", {0, 0}},
      {"exportNoteEpsFileByTrails", "NE", {1, 0, 0}},
      {"exportNoteInkxmlByTrails", "NG"},
      // Links.
      {"setAsLink", "NAt", {1, 1, 0, 3, 2}},
      {"setAsLinkWithText", "NAuttii", {1, 1, 0, 3, 10, 10, 100, 40, 0, 0, 0}},
      {"changeLinkOInfo", "NAuttii", {1, 1, 3, 0, 1}},
      {"changePngLinkInfo", "NA", {1, 1, 3, 1}},
      {"removeLink", "N", {0, 1, 1, 1}},
      {"removeLinksByPage", "Nn", {1, 0}},
      {"removeTitlesAndLinksByPage", "Nnn", {1, 0}},
      {"getExternalLinkInfo", "N", {1, 1000}},
      {"getExternalLinkInfoForExport", "N"},
      {"setExternalLinkInfo", "N"},
      {"modiExternalLinkInfo", "N", {1, 1000}},
      {"fetchPageLinkNum", "N", {1, 0}},
      {"fetchNoteLinkNum", "N", {0}},
      {"fetchPageLinkRect", "N", {1, 1, 0}},
      {"generatePageLinkPng", "NO", {1, 1, 0}},
      {"generateNoteLinkPng", "NO", {0, 1}},
      {"loadNoteLinkOList", "N"},
      {"loadNoteLinkOListForExport", "N"},
      {"loadPageLinkInfo", "N", {1, 1, 0, 1000}},
      // Pages and layers.
      {"createPageForNote", "N", {3, 1, 1000}},
      {"createNotePageWithoutClearCache", "N", {3, 1, 1000}},
      {"createLayerForNote", "Nt"},
      {"removeLayer", "Nx"},
      {"removePage", "N", {2}},
      {"removePages", "N"},
      {"fetchFinalOperatePage", "N"},
      {"fetchFileDirtyPages", "N"},
      {"resetFileDirtyPages", "N"},
      {"fetchPageLayerinfo", "N"},
      {"setPageLayerinfo", "Nt"},
      {"setPageLayerinfoandseq", "Ntx"},
      {"fetchTotalPageNumOfNote", "N"},
      {"movePage", "N", {1, 2}},
      {"copyNotePage", "N", {1, 2}},
      {"setFinalOperPage", "N"},
      {"checkNotePageEmpty", "N"},
      {"checkNotePageLayerEmpty", "Nx"},
      {"createMutiPagesForNote", "N", {3, 1, 1, 1000}},
      {"mergeLayers", "Nxxtx"},
      // Mark pages and orientation.
      {"createPageForMark", "M", {2, 1000}},
      {"fetchTotalPageNumOfMark", "M"},
      {"fetchPagesOfMark", "M"},
      {"removeMarkPage", "M"},
      {"checkMarkPageEmpty", "M"},
      {"countNonEmptyPages", "M"},
      {"fetchPageOrientation", "M"},
      {"checkIfNeedGenerateHorizontalMarkPage", "M"},
      {"generateHorizontalMarkPage", "MB"},
      {"generateMarkPageOrientation", "MB"},
      {"fetchPagesOrientation", "M"},
      {"loadNotePageOrientationForPC", "M"},
      // The page clipboard, cross-file copies, page ids and covers.
      {"operateSpecifyPage", "N", {1, 0}},
      {"pasteSpecifyPage", "N"},
      {"operateNotePagesCrossFile", "NA", {1, 0}},
      {"copyNotePagesBitmapCrossFile", "NA"},
      {"fetchPageId", "N"},
      {"fetchFileId", "N"},
      {"getFilePageIdList", "N"},
      {"fetchPagenumByPageid", "Ni"},
      {"saveIdTable", "N"},
      {"getIdTable", "N"},
      {"setFileCover", "NBP", {2, 1}},
      {"fetchFileCover", "NG", {1, 100, 100, 0}},
      {"checkIfUserSetCover", "N"},
      {"copyPartOfFile", "NW", {100}},
      {"syncFile", "NA"},
      {"tarFolder", "FO"},
      {"untarFolder", "TG"},
      // Files, versions, pictures, compare and merge.
      {"createNote", "WPsm", {1000}},
      {"createMark", "X"},
      {"isNeedSaveFile", "N"},
      {"isNeedDefragTrails", "N"},
      {"saveCurrentLayers", "NxJ"},
      {"saveMarkData", "MJ"},
      {"defragFile", "NB"},
      {"defragFileForMark", "MB"},
      {"loadCurrentLayers", "Nx"},
      {"loadMarkCurrentLayers", "M"},
      {"loadNoteDataFromFile", "NJ"},
      {"loadMarkDataFromFile", "MJ"},
      {"generateBackupfileBySrcfile", "NB"},
      {"updateCheck", "N"},
      {"updateCheckForLauncher", "N"},
      {"updateNoteFile", "NB"},
      {"updateMarkFile", "MB"},
      {"updateStickerFile", "KB"},
      {"fetchFileVersion", "N"},
      {"fetchAppFileVersion", "N"},
      {"setAppFileVersion", "N"},
      {"isQseriesFormat", "N"},
      {"nonQseriesFormatUpgrade", "N"},
      {"verifyFileUseful", "N"},
      {"recoveryQvFile", "N"},
      {"getFileCreateDevice", "N"},
      {"setFileCreateDevice", "N", {3}},
      {"isOldCreateDevice", "N"},
      {"updateFileModiTime", "N"},
      {"autographGetNone0Area", "N"},
      {"autographTrimming", "N", {1, 0, 0, 100, 100}},
      {"pngTrimming", "NO"},
      {"pngRectCopy", "PO", {0, 0, 10, 10}},
      {"imageFileToGrayPngString", "P", {0, 0}},
      {"grayPngStringToImageFile", "O"},
      {"collectFileDifferencesByPageId", "NA", {}, 'i', "arg6"},
      {"collectFileDifferencesByPageNo", "MM", {}, 'i', "arg6"},
      {"mergeFilesByPageIdList", "Wu", {}, 'p'},
      {"mergeFilesByPageNoList", "Xu", {}, 'q'},
      {"compareFileCover", "NA"},
      {"extractValidPagesFromCorruptFile", "N"},
  };
  return all;
}

// Natives whose strings name no file the native opens: texts, layer names,
// and getFileInode, which only asks for the inode of what the path names.
const std::set<std::string>& withoutPaths() {
  // A name here excuses a native from the table. PathTableTest also checks that each one still
  // takes a String, so an entry left behind after a signature change or a removal fails there.
  static const std::set<std::string> names = {
      "LOGINFO", "LOGWARN", "LOGERROR", "getFileInode", "lassoTrailsByTrail", "begin2ShiftTrails",
      "loadSelectionData", "askDeletedTrail", "getCurrentPageGeometryTrails", "getSpecifyTrails",
      "getTextboxInfoByPoint", "generateFillTrail", "generateGeometryTrail",
  };
  return names;
}

// What a call needs to know about a native beyond its name: whether it wants a receiver, and its
// JNI signature, from which the arguments and the result type are worked out.
struct Catalogued {
  bool isStatic = false;
  std::string signature;
};

// The natives of the fixture class by name, read by reflection.
std::map<std::string, Catalogued> catalogue(JNIEnv* env) {
  // Keyed by name alone, so of two overloads only the one listed last would remain.
  std::map<std::string, Catalogued> out;
  jclass cls = env->FindClass("com/example/libpennibrix/NativeCatalog");
  jmethodID list = env->GetStaticMethodID(cls, "natives", "()[Ljava/lang/String;");
  auto entries = static_cast<jobjectArray>(env->CallStaticObjectMethod(cls, list));
  jvmtest::expectNoException(env, "NativeCatalog.natives");
  for (jsize i = 0; i < env->GetArrayLength(entries); ++i) {
    auto entry = static_cast<jstring>(env->GetObjectArrayElement(entries, i));
    const char* chars = env->GetStringUTFChars(entry, nullptr);
    // The characters are copied into a std::string before they are released, as the pointer must
    // not be used after ReleaseStringUTFChars.
    const std::string text(chars);
    env->ReleaseStringUTFChars(entry, chars);
    // Freed in each round, so that the number of local references does not grow with the number of
    // natives.
    env->DeleteLocalRef(entry);
    // An entry is the name, a kind letter and the signature, with single spaces between. For "foo
    // S (I)V", a is 3 and b is 5: the name is the first three characters, the letter at 4 says
    // static, and the signature starts at 6.
    const size_t a = text.find(' ');
    const size_t b = text.find(' ', a + 1);
    out[text.substr(0, a)] = {text[a + 1] == 'S', text.substr(b + 1)};
  }
  env->DeleteLocalRef(entries);
  env->DeleteLocalRef(cls);
  return out;
}

// The parameter types of a JNI signature.
std::vector<std::string> parameterTypes(const std::string& signature) {
  std::vector<std::string> types;
  // Starts behind the opening bracket and stops at the closing one, so the result type is not
  // included. "(Ljava/lang/String;[IZ)V" gives "Ljava/lang/String;", "[I" and "Z".
  size_t at = 1;
  while (at < signature.size() && signature[at] != ')') {
    size_t end = at;
    while (signature[end] == '[') ++end;
    // After the array brackets, a class type runs to its semicolon and a primitive is the single
    // letter already reached. In both cases end is the last character of the type, hence the + 1
    // below.
    if (signature[end] == 'L') end = signature.find(';', end);
    types.push_back(signature.substr(at, end + 1 - at));
    at = end + 1;
  }
  return types;
}

// The alarm that stops a native which does not return.
char g_running[512] = "";
// Counted for one call, not for a whole row, as call() arms the alarm anew each time.
constexpr unsigned kSecondsPerCall = 30;

// Runs as a signal handler while the native may hold locks of the heap or of stdio, so it keeps to
// write and _exit and formats nothing. The text in g_running is complete before the alarm is
// armed.
void onAlarm(int) {
  const char head[] = "\nA native did not return within the alarm: ";
  (void)!write(STDERR_FILENO, head, sizeof head - 1);
  (void)!write(STDERR_FILENO, g_running, strnlen(g_running, sizeof g_running));
  (void)!write(STDERR_FILENO, "\n", 1);
  // Ends the process without destructors or exit handlers, which could wait on the very call that
  // is stuck. The rows after it do not run.
  _exit(3);
}

// Handed to the engine as its system sync for the length of a test; TearDown passes null in its
// place.
void noSync() {}

// What a path holds, as far as a write could change it.
struct Entry {
  // The letter snapshot() gives the type: f file, d folder, l link, p FIFO, s socket, and ? for
  // the rest. A change of kind at the same path counts as a change.
  char kind;
  // The contents of a regular file or the target of a link, and empty for other kinds. Times and
  // permissions are not kept, so touching a file without altering its bytes does not count as a
  // write.
  std::string bytes;
};

void snapshot(const std::string& root, std::map<std::string, Entry>& out) {
  std::error_code ec;
  // With an error code the walk does not throw: a folder that cannot be read ends the loop with
  // what was gathered so far. The iterator does not descend into links to folders by default.
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat st {};
    // lstat describes the link itself. With stat, the link to /dev/zero would be seen as a device
    // and not be recorded as a link. An entry that is gone by now is skipped.
    if (lstat(path.c_str(), &st) != 0) continue;
    Entry e{'?', ""};
    if (S_ISREG(st.st_mode)) {
      e.kind = 'f';
      // Only regular files are opened. Opening a FIFO for reading would make the test itself wait
      // for a writer.
      e.bytes = testsupport::readFile(path);
    } else if (S_ISDIR(st.st_mode)) {
      e.kind = 'd';
    } else if (S_ISLNK(st.st_mode)) {
      e.kind = 'l';
      e.bytes = fs::read_symlink(path, ec).string();
    } else if (S_ISFIFO(st.st_mode)) {
      e.kind = 'p';
    } else if (S_ISSOCK(st.st_mode)) {
      e.kind = 's';
    }
    out[path] = e;
  }
}

// What is put at the path under test.
enum class Put { kGood, kReference, kFifo, kSocket, kDevZero };

// The wording used in failure messages and in the text the alarm prints.
const char* label(Put put) {
  switch (put) {
    case Put::kGood: return "the good path";
    case Put::kReference: return "a folder (a file where a folder is meant)";
    case Put::kFifo: return "a FIFO";
    case Put::kSocket: return "a socket";
    case Put::kDevZero: return "a link to /dev/zero";
  }
  return "";
}

// Runs one native per row. For each call the work folder is built anew, the special file is put in
// place, the arguments are made from the signature, and the tree is compared before and after. No
// call therefore sees what an earlier one left on disk.
class PathKindsTest : public jvmtest::NoteNativesTest, public ::testing::WithParamInterface<PathNative> {
 protected:
  void SetUp() override {
    jvmtest::NoteNativesTest::SetUp();
    qv_set_system_sync(&noSync);
    struct sigaction action {};
    action.sa_handler = &onAlarm;
    sigemptyset(&action.sa_mask);
    // The former handler is kept for TearDown, so the alarm of this suite does not stay installed
    // for other tests in the same process.
    ASSERT_EQ(sigaction(SIGALRM, &action, &previousAlarm_), 0);
    // Ends in a slash, because w() joins names to it by plain concatenation.
    work_ = dir_.file("work/");
    // Places the engine's clipboard folder below the folder that is snapshotted, so files written
    // there show up among the changes.
    qvjni::setSpecifyFileDir(work_ + "clip/");
  }
  void TearDown() override {
    // A pending alarm is cancelled before the handler is put back, or it could go off under the
    // former one, which by default ends the process without a message.
    alarm(0);
    sigaction(SIGALRM, &previousAlarm_, nullptr);
    qvjni::setSpecifyFileDir("/storage/emulated/0/.data/libSpecifyFile/");
    qv_set_system_sync(nullptr);
    jvmtest::NoteNativesTest::TearDown();
  }

  std::string w(const std::string& name) const { return work_ + name; }

  // The good path of a role.
  std::string goodPath(char role, const PathNative& n) const {
    // The first group are inputs that makeWork() creates. The paths under out/ are results:
    // makeWork() makes only that folder, and the native has to create the file or folder itself. A
    // letter used twice, as in "MM", names the same file twice.
    switch (role) {
      case 'N': return w("good.note");
      case 'A': return w("other.note");
      case 'M': return w("good.mark");
      case 'K': return w("good.sticker");
      case 'P': return w("picture.png");
      case 'J': return w("good.tmp");
      case 'R': return w("recogn.txt");
      case 'T': return w("archive.tar");
      case 'F': return w("folder");
      case 'L': return w("logs");
      case 'B': return w("out/backup.bak");
      case 'O': return w("out/" + std::string(n.name) + ".png");
      case 'E': return w("out/" + std::string(n.name) + ".eps");
      case 'W': return w("out/new.note");
      case 'X': return w("out/new.mark");
      case 'S': return w("out/new.sticker");
      case 'D': return w("out/style_new");
      // The only good path with a closing slash, which specialPath() carries over and put() takes
      // off.
      case 'G': return w("out/newdir/");
      default: return "";
    }
  }

  // The work folder made anew: every file a role names.
  void makeWork() {
    // A native may have altered its inputs or left results behind, and the special file of the
    // last call is still there. Starting from nothing keeps the five calls for a path comparable.
    fs::remove_all(work_);
    ASSERT_TRUE(fs::create_directories(w("out")));
    ASSERT_TRUE(fs::create_directories(w("folder")));
    ASSERT_TRUE(fs::create_directories(w("logs")));
    ASSERT_TRUE(fs::create_directories(w("special")));
    std::ofstream(w("folder/inside.txt")) << "inside";
    std::ofstream(w("recogn.txt")) << "recognised words";
    fs::copy_file(picture_, w("picture.png"));
    // All three files come from the same writer, which tells a note from a mark by the ending of
    // the name.
    for (const char* name : {"good.note", "other.note", "good.mark"}) writeInkedFile(w(name));
    QvCommon common;
    cv::Mat stickerBitmap(40, 40, CV_8UC1, cv::Scalar(0));
    std::vector<TrailContainer> stickerTrails = {testsupport::penStroke({{5, 5}, {30, 30}}, 1404, 1872)};
    ASSERT_EQ(QvFileCreate().create_sticker(w("good.sticker"), 3, stickerBitmap, stickerTrails, cv::Rect(0, 0, 40, 40), 1000), 0);
    // The journal holds one stroke for page 1 of good.note, numbered as the first on its page, so
    // natives that take J find a stroke in it.
    TrailContainer t = testsupport::penStroke({{100, 100}, {160, 160}}, 1404, 1872);
    t.pageNum = 1;
    t.m_trailNumInPage = 1;
    QvCommon writer;
    ASSERT_TRUE(qv_trail_operate().save_trails_to_tmpfile(&writer, w("good.note"), 1, {t}, w("good.tmp")));
    // Has to follow the writing of folder/inside.txt, which gives the archive its content.
    ASSERT_EQ(tar_folder(w("folder").c_str(), w("archive.tar").c_str()), 0);
    // Read back from the finished note instead of being assumed. arguments() uses it for the
    // letter i and pairList() for its pairs, so makeWork() must run before either.
    pageId_ = PennibrixApi().fetch_pageid(w("good.note"), 1);
  }

  // Two pages of ink and strokes over a system template; page 1 of a note
  // also holds a title, a link and a five-star mark.
  void writeInkedFile(const std::string& path) {
    // The length test keeps the subtraction in compare from wrapping on a short name. Names that
    // do not end in ".note" are written as marks.
    const bool note = path.size() > 5 && path.compare(path.size() - 5, 5, ".note") == 0;
    imagingtest::ImagingNote file(path, 3, note ? "note" : "mark");
    for (int number = 1; number <= 2; ++number) {
      imagingtest::FixturePage page;
      page.number = number;
      // The last six characters of the path keep the ids of different files apart: page 1 is
      // "P1d.note" in good.note, "P1r.note" in other.note and "P1d.mark" in good.mark.
      page.pageid = "P" + std::to_string(number) + path.substr(path.size() - 6);
      page.trails = {testsupport::penStroke({{100, 100}, {300, 300}}, 1404, 1872)};
      page.trails[0].pageNum = number;
      page.trails[0].m_trailNumInPage = 1;
      page.layers = {{"MAINLAYER", imagingtest::inkedPage(file.pageSize(1000), {{100, 100, 200, 200}})}};
      if (note) {
        page.style = "style_a";
        // cv::Mat takes rows before columns, so this is a page 1404 wide and 1872 high, the same
        // size the strokes are given.
        page.systemTemplate = cv::Mat(1872, 1404, CV_8UC1, cv::Scalar(200));
      } else {
        page.layerseq = "MAINLAYER";
      }
      // One default-made element is enough for the page to count as holding a five-star mark.
      if (note && number == 1) page.fivestars.emplace_back();
      file.addPage(page);
    }
    if (note) {
      file.addTitle(1, cv::Rect(100, 400, 300, 60));
      file.addLink(1, cv::Rect(100, 500, 300, 60));
    }
    ASSERT_TRUE(file.finish());
  }

  // The special path of a role: the good path's name in the folder "special".
  // A folder the native is to make keeps its closing slash.
  std::string specialPath(char role, const PathNative& n) const {
    // The file name stays the same, ending included, so the native meets a path that differs only
    // in its folder and in what lies there. N gives special/good.note and G gives special/newdir/.
    std::string good = goodPath(role, n);
    const bool slash = !good.empty() && good.back() == '/';
    // With the slash left on, filename() would be empty and the path would be the folder special
    // itself.
    if (slash) good.pop_back();
    return w("special/" + fs::path(good).filename().string() + (slash ? "/" : ""));
  }

  // Makes the node at path and answers whether that worked; call() reports a false as a failure of
  // the set-up.
  bool put(Put what, std::string path, char role) {
    // The node is made under the bare name, since mkfifo, bind and opening a file for writing fail
    // on a name that ends in a slash.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    switch (what) {
      // Nothing to make: the path is empty here and arguments() uses the good one.
      case Put::kGood: return true;
      case Put::kReference:
        if (isFolderRole(role)) {
          std::ofstream(path) << "not a folder";
          return true;
        }
        return mkdir(path.c_str(), 0755) == 0;
      // Opening this for reading waits until some process opens it for writing, and none does
      // here. It is the case the alarm is mainly needed for.
      case Put::kFifo: return mkfifo(path.c_str(), 0644) == 0;
      case Put::kSocket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address has a fixed array for the path, and the copy below includes the terminator.
        // A path as long as the array would leave no room for it, so it is refused and the test
        // reports that the socket could not be made.
        if (path.size() >= sizeof address.sun_path) return false;
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        // bind is what creates the node in the file system. It stays after the descriptor is
        // closed, and a plain open of it fails.
        const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) close(fd);
        return bound;
      }
      // Opening follows the link to a device that yields zeros without end, so a native that read
      // to the end of the file would not finish.
      case Put::kDevZero: return symlink("/dev/zero", path.c_str()) == 0;
    }
    return false;
  }

  // A list with one pair: the note and its page id, or the mark and the Integer 1. Paths inside
  // lists are always the good ones; only String parameters are put under test.
  jobject pairList(bool byId) {
    jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
    jobject second = byId ? static_cast<jobject>(js(pageId_))
                          : env_->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, 1);
    jvmtest::expectNoException(env_, "Integer.valueOf");
    jobject pair = env_->NewObject(g_jni_pair_1_class, g_jni_pair_1_method_init,
                                   js(byId ? w("good.note") : w("good.mark")), second);
    listAdd(list, pair);
    return list;
  }

  // The signature has to name a constructor with exactly two ints, because x and y are passed on
  // as variable arguments that JNI does not check.
  jobject newObject(const char* cls, const char* signature, int x, int y) {
    jclass c = env_->FindClass(cls);
    jobject o = env_->NewObject(c, env_->GetMethodID(c, "<init>", signature), x, y);
    env_->DeleteLocalRef(c);
    return o;
  }

  // The argument values: the role's path, or `special` at the path role
  // number `tested`.
  std::vector<jvalue> arguments(const PathNative& n, const std::vector<std::string>& types, int tested,
                                const std::string& special) {
    std::vector<jvalue> values;
    // Strings and ints advance separately, so the order in which the two kinds are mixed in the
    // signature does not matter to the table.
    size_t nextString = 0;
    size_t nextInt = 0;
    // Counts capitals only and starts at -1 so that the first becomes 0. For "NPsm" with tested 1,
    // N gets 0 and its good path, P gets 1 and the special one, and s and m leave the count alone.
    int pathIndex = -1;
    auto stringFor = [&](char role) -> std::string {
      if (isPathRole(role)) {
        ++pathIndex;
        // An empty special means the good call: no path is replaced, whatever tested says.
        return pathIndex == tested && !special.empty() ? special : goodPath(role, n);
      }
      switch (role) {
        case 'x': return "MAINLAYER";
        case 's': return "style_b";
        case 'm': return "0";
        case 't': return "words";
        case 'i': return pageId_;
        case 'n': return "1";
        case 'l': return "none";
        default: return "";
      }
    };
    for (const std::string& type : types) {
      // Zeroed first, so a parameter of a type not handled below goes in as null or 0.
      jvalue v{};
      if (type == "Ljava/lang/String;" || type == "[Ljava/lang/String;") {
        const char role = n.strings[nextString++];
        const std::string text = stringFor(role);
        // The letter u passes a null reference, not the empty text stringFor() gives for it.
        jstring s = role == 'u' ? nullptr : js(text);
        if (type[0] == '[') {
          jobjectArray array = env_->NewObjectArray(1, env_->FindClass("java/lang/String"), s);
          v.l = array;
        } else {
          v.l = s;
        }
      } else if (type == "I") {
        // For setAsKeyword with {1, 0}, the first int parameter gets 1, the second 0, and a third
        // would get 1.
        v.i = nextInt < n.ints.size() ? n.ints[nextInt] : 1;
        ++nextInt;
      } else if (type == "Z") {
        v.z = JNI_FALSE;
      } else if (type == "J") {
        v.j = 0x1FF;
      } else if (type == "F") {
        v.f = 1.0f;
      } else if (type == "D") {
        v.d = 1.0;
      } else if (type == "Landroid/graphics/Bitmap;") {
        v.l = jvmtest::newBitmap(env_, 1404, 1872);
      } else if (type == "Landroid/graphics/Rect;") {
        v.l = jvmtest::newRect(env_, 0, 0, 100, 100);
      } else if (type == "Landroid/graphics/Point;") {
        v.l = newObject("android/graphics/Point", "(II)V", 10, 10);
      } else if (type == "Ljava/util/ArrayList;" || type == "Ljava/util/List;") {
        // The letter i gives a list with the Integer 1, p the pair of the note, and q the pair of
        // the mark.
        v.l = n.list == 'i' ? intList({1}) : pairList(n.list == 'p');
      } else if (type == "Ljava/util/HashMap;") {
        v.l = env_->NewObject(g_jni_hashmap_class, g_jni_hashmap_method_init);
      } else if (type == "[I") {
        jintArray array = env_->NewIntArray(1);
        const jint one = 1;
        env_->SetIntArrayRegion(array, 0, 1, &one);
        v.l = array;
      } else if (type == "[B") {
        std::vector<uchar> png;
        // Real PNG bytes of a 4 by 4 grey picture, so a native that decodes the array gets past
        // that step and on to its path.
        cv::imencode(".png", cv::Mat(4, 4, CV_8UC1, cv::Scalar(7)), png);
        jbyteArray array = env_->NewByteArray(static_cast<jsize>(png.size()));
        env_->SetByteArrayRegion(array, 0, static_cast<jsize>(png.size()), reinterpret_cast<const jbyte*>(png.data()));
        v.l = array;
      }
      values.push_back(v);
    }
    // nextString now equals the number of String and String[] parameters, which must be the number
    // of letters in the row.
    EXPECT_EQ(nextString, strlen(n.strings)) << n.name << ": the table's letters do not fit the signature";
    return values;
  }

  // Turns the answer into text, so that calls are compared the same way whatever the result type.
  // An array or other object is described on the Java side, which is given the field to leave out.
  std::string describe(char type, const jvalue& answer, const char* timeField) {
    switch (type) {
      // A jvalue is a union, so only the member that fits the result type may be read.
      case 'Z': return answer.z == JNI_TRUE ? "true" : "false";
      case 'I': return std::to_string(answer.i);
      case 'J': return std::to_string(answer.j);
      // A void native gives the same answer each time, so for it the test rests on the changes
      // alone.
      case 'V': return "void";
      default: break;
    }
    jclass cls = env_->FindClass("com/example/libpennibrix/NativeCatalog");
    jmethodID m = env_->GetStaticMethodID(cls, "describe", "(Ljava/lang/Object;Ljava/lang/String;)Ljava/lang/String;");
    jobject text = env_->CallStaticObjectMethod(cls, m, answer.l, js(timeField));
    jvmtest::expectNoException(env_, "NativeCatalog.describe");
    // The local variable hides the member function of the same name, hence this->.
    return this->text(text);
  }

  // What a call answered and what it changed under the test's folder (the
  // log folder aside), as "added ", "changed " or "removed " and the path.
  struct Outcome {
    // Plain text, so it outlives the local references that are dropped when the call's frame ends.
    std::string answer;
    // Since the work folder has the same path in each call, these sets can be compared between
    // calls directly.
    std::set<std::string> changes;
  };

  // One call with `what` at the path role number `tested`.
  Outcome call(const PathNative& n, const Catalogued& c, int tested, Put what) {
    // Releases the bitmaps, strings and lists of this call on return. A row makes at least five
    // calls, and their references would otherwise pile up until the test ends.
    jvmtest::LocalFrame frame(env_, 256);
    makeWork();
    char role = 0;
    // Finds the letter behind path number tested. k moves only on capitals, so for "NxJ" and
    // tested 1 it is 0 at N, skips x and reaches 1 at J.
    for (int i = 0, k = -1; n.strings[i] != '\0'; ++i) {
      if (isPathRole(n.strings[i]) && ++k == tested) role = n.strings[i];
    }
    const std::string special = what == Put::kGood ? "" : specialPath(role, n);
    // Comes before the first snapshot, so the special file itself does not count as added, while a
    // native that replaces or deletes it is noticed.
    EXPECT_TRUE(put(what, special, role)) << "cannot make " << label(what) << " at " << special;
    const std::vector<jvalue> args = arguments(n, parameterTypes(c.signature), tested, special);
    jobject receiver = nullptr;
    if (!c.isStatic) {
      // An instance native needs a receiver with a set-up context. This is done before the
      // snapshot and outside the alarm, so neither its files nor its time count against the
      // native.
      receiver = jvmtest::noteWithContext(env_);
      EXPECT_TRUE(jvmtest::callBoolean(env_, receiver, "noteInitProcess", "(I)Z", 3));
    }
    std::map<std::string, Entry> before;
    std::map<std::string, Entry> after;
    snapshot(dir_.path(), before);
    // Written before the alarm is armed, as the handler only reads it. Paths are numbered from 1
    // here, like in the trace of the test.
    snprintf(g_running, sizeof g_running, "%s with %s at path argument %d", n.name, label(what), tested + 1);
    const char type = jvmtest::resultType(c.signature.c_str());
    // Armed right before the native and cancelled right after it, so slow set-up work or a long
    // snapshot cannot set it off.
    alarm(kSecondsPerCall);
    const jvalue answer = jvmtest::callNativeA(env_, receiver, n.name, c.signature.c_str(), type, args.data());
    alarm(0);
    Outcome out{describe(type, answer, n.timeField), {}};
    // Freed before the second snapshot, so whatever the release writes or removes is counted as
    // well.
    if (receiver != nullptr) jvmtest::callVoid(env_, receiver, "freeCommon", "()V");
    snapshot(dir_.path(), after);
    const std::string logs = w("logs");
    // Leaves out paths that begin with the log folder's, as log lines may be written on failure
    // too.
    auto counted = [&logs](const std::string& path) { return path.compare(0, logs.size(), logs) != 0; };
    for (const auto& [path, entry] : after) {
      auto was = before.find(path);
      if (!counted(path)) continue;
      // A path new since the first snapshot is added; a known one is changed if its kind or bytes
      // differ. A folder is not itself reported when only its content changes.
      if (was == before.end()) {
        out.changes.insert("added " + path);
      } else if (was->second.kind != entry.kind || was->second.bytes != entry.bytes) {
        out.changes.insert("changed " + path);
      }
    }
    // The second pass is needed because a deleted path is missing from after and the first loop
    // cannot meet it.
    for (const auto& [path, entry] : before) {
      if (counted(path) && after.count(path) == 0) out.changes.insert("removed " + path);
    }
    return out;
  }

  std::string work_;
  // The id of page 1 of good.note, read again by each makeWork().
  std::string pageId_;
  struct sigaction previousAlarm_ {};
};

// The table holds no expected values. What the native does with the wrong kind of node is measured
// first, and the three special files are then held to that answer and to those changes.
TEST_P(PathKindsTest, SpecialFilesAtEachPathAnswerTheFailureAtOnceAndWriteNothing) {
  const PathNative& n = GetParam();
  const std::map<std::string, Catalogued> natives = catalogue(env_);
  auto found = natives.find(n.name);
  ASSERT_NE(found, natives.end()) << n.name << " is not a native of the fixture class";
  int paths = 0;
  for (const char* r = n.strings; *r != '\0'; ++r) paths += isPathRole(*r) ? 1 : 0;
  // A row without a capital would pass without making a call, so it is refused here.
  ASSERT_GT(paths, 0);
  for (int tested = 0; tested < paths; ++tested) {
    SCOPED_TRACE(std::string(n.name) + ", path argument " + std::to_string(tested + 1));
    // Needed only to tell whether this path affects the answer at all.
    const Outcome good = call(n, found->second, tested, Put::kGood);
    const Outcome reference = call(n, found->second, tested, Put::kReference);
    // Where the path matters, the folder is refused and refusing writes
    // nothing; where it does not (an input the native may do without), the
    // special files change nothing either.
    if (reference.answer != good.answer) {
      // A different answer shows that the native noticed the wrong kind. It must then leave the
      // tree untouched, including files it would have made under out/.
      EXPECT_TRUE(reference.changes.empty()) << n.name << " failed with " << label(Put::kReference) << " but wrote "
                                             << ::testing::PrintToString(reference.changes);
    }
    for (Put what : {Put::kFifo, Put::kSocket, Put::kDevZero}) {
      const Outcome special = call(n, found->second, tested, what);
      EXPECT_EQ(special.answer, reference.answer) << n.name << " with " << label(what);
      // Compared even if the answers agree, which catches a native that reports the right failure
      // but has already created or altered a file.
      EXPECT_EQ(special.changes, reference.changes) << n.name << " with " << label(what);
    }
  }
}

// gtest accepts only letters, digits and underscores in such names and wants them unique, which
// Java method names without overloads meet.
std::string rowName(const ::testing::TestParamInfo<PathNative>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(EveryPathNative, PathKindsTest, ::testing::ValuesIn(pathNatives()), rowName);

// Calls none of the listed natives and needs only the JVM for the catalogue, so it is built on the
// plain engine fixture and runs without the work folder.
class PathTableTest : public jvmtest::EngineTest {};

// The table lists every native of the fixture class that takes a String,
// but those whose strings name no file: a native added later cannot be left
// out unseen.
TEST_F(PathTableTest, CoversEveryNativeThatTakesAString) {
  std::set<std::string> listed;
  // insert answers false for a name already present, which exposes a row entered twice.
  for (const PathNative& n : pathNatives()) EXPECT_TRUE(listed.insert(n.name).second) << n.name << " twice";
  std::set<std::string> takingStrings;
  for (const auto& [name, c] : catalogue(env_)) {
    const std::vector<std::string> types = parameterTypes(c.signature);
    // Only the declared parameter types are looked at. A native whose paths come solely inside a
    // list is not demanded by this test.
    if (std::any_of(types.begin(), types.end(), [](const std::string& t) {
          return t == "Ljava/lang/String;" || t == "[Ljava/lang/String;";
        })) {
      takingStrings.insert(name);
    }
  }
  // From the class to the lists: a native that takes a String has to be in the table or among the
  // exceptions.
  for (const std::string& name : takingStrings) {
    EXPECT_TRUE(listed.count(name) == 1 || withoutPaths().count(name) == 1) << name << " takes a String but is not listed";
  }
  // From the lists back to the class: a name that no longer exists, or no longer takes a String,
  // is missing from takingStrings and fails. Together the two directions keep the lists and the
  // class in step.
  for (const std::set<std::string>* names : std::vector<const std::set<std::string>*>{&listed, &withoutPaths()}) {
    for (const std::string& name : *names) EXPECT_EQ(takingStrings.count(name), 1u) << name << " takes no String";
  }
}

}  // namespace
