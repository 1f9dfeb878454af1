// Natives of PenniBrixNote for titles: one made from the lasso selection,
// counts, lists for the title pane and for export, the titles of the lasso
// selection, one title's rectangle and record, its picture as a PNG file
// (also from the whole-page bitmaps of older files), removal, and whether a
// page shows title shadows; and the note's highlight information. The
// writers hold the note path's FileLock for the whole call, the readers hold
// it shared.
#include <jni.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_load_image.h"
#include "qv_file/qv_file_load_text.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

// The natives that need just the note file run their work inside qvjni::guarded, while those that
// work on the open note get its QvCommon through qvjni::withContext. A call on a path takes its
// NoteLock, lets QvfileLoad, QvfileAdd or QvfileChange do the file work, and turns the outcome
// into a Java value. The helpers titlePng, titleList and titleCount each serve a page and a note
// form, or a plain and an export form, chosen by an argument. Pictures take one path: load the
// title with its bitmap, decode it in titlePicture, write the PNG. A failed step is logged and
// ends in a fallback value, so Java callers must expect false, 0, null, an empty list or a default
// record.
jobject titleInfo(JNIEnv* env, const TitleInfo& t) {
  // NewObject takes a variable argument list that the compiler does not check against the Java
  // constructor. The order here is x, y, width, height, page_num, list_seq, page_index, title_num,
  // style, and loadRegionTitleInfo passes its own values in the same order, so a change has to be
  // made in both places.
  return env->NewObject(g_jni_titleinfo_class, g_jni_titleinfo_method_init, t.x, t.y, t.width, t.height, t.page_num,
                        t.list_seq, t.page_index, t.title_num, t.style);
}

// A stored title rectangle a picture may be made for: both sides above 0 and
// at most twice the largest page side any model has, far inside the 16 bits
// of the image sizes.
bool pictureRect(const std::string& text, cv::Rect& rect) {
  // The rectangle is parsed from text kept in the file, and rect is filled even when the result is
  // false. Callers must not use it then; titlePicture returns at once.
  rect = string_to_rect(text);
  const CIMAGESIZE largest = get_cimagesize(2090, "T7");
  // If the largest page were 1404 x 1872, the limit would be 2 * 1872 = 3744 for both sides: a
  // title 3744 wide passes and one 3745 wide is refused. Width and height share the limit, so the
  // page's orientation does not matter.
  const int limit = 2 * std::max(largest.width, largest.height);
  // Only the sides are tested, not x and y. The sides go straight into a cv::Mat allocation and
  // into the buffer size handed to the decoder, so they must be positive and bounded before
  // titlePicture uses them.
  if (rect.width > 0 && rect.height > 0 && rect.width <= limit && rect.height <= limit) return true;
  LOG(ERROR) << "title rect out of range:" << text;
  return false;
}

// Titles before this version store their bitmap over a whole page of
// OLD_SCREEN_WID x OLD_SCREEN_HEI; from it on over the title rectangle only.
const char* const kTitleRectBitmapVersion = "QV_FILE_VER_20230014";

// The gray picture of a title read with its bitmap: the rectangle's size,
// white where a whole-page bitmap (`wholePage`) has no pixels under it.
bool titlePicture(Titlefeature& title, int oldPalette, bool wholePage, cv::Mat& picture) {
  cv::Rect rect;
  // This must come before either branch, as both allocate a picture of the rectangle's size.
  if (!pictureRect(title.TITLERECT, rect)) return false;
  if (!wholePage) {
    // A newly created cv::Mat is continuous, so its data is one block of rect.height rows of
    // rect.width bytes without padding. That is what makes width * height the right buffer size
    // for the decoder; a view into a larger Mat would not do.
    picture = cv::Mat(rect.height, rect.width, CV_8UC1, cv::Scalar(255));
    unsigned char* pixels = picture.data;
    if (!title.get_uncompress_title_data(pixels, rect.width * rect.height, oldPalette)) {
      LOG(ERROR) << "get_uncompress_title_data error";
      return false;
    }
    return true;
  }
  // The whole-page bitmap is decoded into a page of its own first, because its pixel count is
  // fixed by the old screen size and has nothing to do with the title's rectangle. Decoding
  // straight into the small picture would write past its end.
  cv::Mat page(OLD_SCREEN_HEI, OLD_SCREEN_WID, CV_8UC1, cv::Scalar(255));
  unsigned char* pixels = page.data;
  if (!title.get_uncompress_title_data(pixels, OLD_SCREEN_WID * OLD_SCREEN_HEI, oldPalette)) {
    LOG(ERROR) << "get_uncompress_title_data error";
    return false;
  }
  picture = cv::Mat(rect.height, rect.width, CV_8UC1, cv::Scalar(255));
  // The intersection keeps the crop inside the page, since cv::Mat throws on a region that leaves
  // it. With a page 1404 wide, a rectangle at x 1300 and 200 wide leaves 104 visible columns, and
  // the other 96 columns of the picture stay white.
  const cv::Rect visible = rect & cv::Rect(0, 0, OLD_SCREEN_WID, OLD_SCREEN_HEI);
  // A rectangle wholly off the page gives an empty intersection and an all-white picture, which
  // still counts as success. The target region has the same size and type as the source, so copyTo
  // writes into picture's own pixels instead of allocating a new Mat.
  if (visible.area() > 0) page(visible).copyTo(picture(cv::Rect(0, 0, visible.width, visible.height)));
  return true;
}

// generatePageTitlePng (page >= 1: the n-th title of that page) and
// generateNoteTitlePng (page 0: the n-th title of the note).
jboolean titlePng(JNIEnv* env, jstring jpath, int page, int number, jstring jpng, const char* native) {
  return qvjni::guarded(env, native, jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log(native);
    const std::string path = jstring2str(env, jpath);
    const std::string png = jstring2str(env, jpng);
    // Page 0 stands for the note form. generatePageTitlePng changes a page 0 from Java to -1
    // before calling, so it cannot slip into the note form here.
    const bool byPage = page != 0;
    LOG(INFO) << "note_path:" << path << (byPage ? " page_num:" + std::to_string(page) : std::string())
              << " title_num:" << number << " title_png_path:" << png;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    // The target directory is made before anything is loaded, so an unusable target ends the call
    // before the title's bitmap is read and decoded.
    if (!ensure_directory_for_file(png)) {
      LOG(ERROR) << "ensure_directory_for_file error";
      return JNI_FALSE;
    }
    // The flag is read from the same file under the same lock as the title, so palette and bitmap
    // belong to one state of the note. It is handed on to the decoder in titlePicture.
    const int old = qv_image_load::old_palette_flag(path);
    Titlefeature title;
    QvfileLoad load;
    // The last argument is true in both forms because the pixels are decoded next.
    // queryNoteTitleInfo and fetchPageTitleRect pass false, as they use only the title's record.
    const int code = byPage ? load.load_page_titlefeature(title, path, page, number, true)
                            : load.load_note_titlefeature(title, path, number, true);
    if (code != 0) {
      LOG(ERROR) << (byPage ? "load_page_titlefeature error" : "loadPageTitleFeature error");
      return JNI_FALSE;
    }
    cv::Mat picture;
    // The bitmap is taken here as covering just the title rectangle, whatever the file's version.
    // Only generateNoteTitlePngForPC looks at the version and may choose the whole-page form.
    if (!titlePicture(title, old, false, picture)) return JNI_FALSE;
    // A refused or failed write is no picture made.
    return qv_image_load::write_image(png, picture) == QV_SUCCESS ? JNI_TRUE : JNI_FALSE;
  });
}

// loadNoteTitleList (pages null) and loadNoteTitleListForExport.
jobject titleList(JNIEnv* env, jstring jpath, jobject jpages, bool forExport) {
  const char* native = forExport ? "loadNoteTitleListForExport" : "loadNoteTitleList";
  return qvjni::guarded(env, native, jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log(forExport ? "loadNoteTitleListForExport" : "load_note_title_list");
    jobject list = generate_empty_jni_list(env);
    // The list is created before the lock and the load, so that later failures can hand back an
    // empty list. Null is returned from here only when the list itself could not be made.
    if (list == nullptr) return nullptr;
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return list;
    std::vector<int> pages;
    // The plain form passes a null jpages, and the test of forExport comes first so that it is not
    // read. A page list that cannot be read gives an empty list, not an export of the whole note.
    if (forExport && !qvjni::readIntList(env, jpages, pages, native)) return list;
    QvfileLoad load;
    // A note without titles ends here with an empty list, the same value a failed load gives. Java
    // cannot tell the two apart; only the log does.
    if (load.get_file_titles_num(path) <= 0) {
      LOG(ERROR) << "no title exist";
      return list;
    }
    std::vector<TitleInfo> infos;
    const int code =
        forExport ? load.load_note_title_list_for_export(path, pages, infos) : load.load_note_title_list(path, infos);
    if (code != 0) {
      LOG(ERROR) << (forExport ? "load_note_title_list_for_export error" : "load_note_title_list error");
      return list;
    }
    // The loop stops at the first entry that cannot be added, and the list keeps the entries
    // before it. loadRegionTitleInfo handles the same case differently and gives up its whole
    // list.
    for (const TitleInfo& info : infos) {
      if (!qvjni::addToList(env, list, titleInfo(env, info))) break;
    }
    return list;
  });
}

// fetchPageTitleNum (page >= 1) and fetchNoteTitleNum (page 0).
jint titleCount(JNIEnv* env, jstring jpath, int page, bool byPage) {
  const char* name = byPage ? "get_page_titles_num" : "get_file_titles_num";
  return qvjni::guarded(env, name, jint(0), [&]() -> jint {
    qvjni::NativeLog log(name);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << (byPage ? " page_num:" + std::to_string(page) : std::string());
    // The path is tested before the lock is asked for, so no lock is taken on an empty path.
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      log.noEnd();
      return 0;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return 0;
    QvfileLoad load;
    // The loader's number goes to Java unchanged. The 0 returned for an empty path or a lock not
    // held therefore looks the same as a note or page without titles.
    return byPage ? load.get_page_titles_num(path, page) : load.get_file_titles_num(path);
  });
}

}  // namespace

extern "C" {

// Makes a title from the lasso selection held in the note's context, so the selection must already
// be set there; Java passes only the page, level and style. The checks run from cheap to costly,
// and create_title is reached only with the lock held and a selection of at least 1 x 1.
JNIEXPORT jboolean JNICALL QV_NATIVE(setAsTitle)(JNIEnv* env, jobject note, jstring jpath, jint page, jint level,
                                                 jint style) {
  return qvjni::withContext(env, note, "setAsTitle", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("setAsTitle");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " page:" << page << " title_level:" << level << " title_style:" << style;
    if (qvjni::anyNull({jpath}, "setAsTitle")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // Asked after the lock is held and before anything is changed, so a refusal leaves both the
    // context and the file as they were. removeTitle and removeTitlesByPage keep the same order.
    if (common.page_write_refused("setAsTitle")) return JNI_FALSE;
    // An empty rectangle is no selection: there is nothing to frame.
    if (common.SHADOW_RECT_CV.width < 1 || common.SHADOW_RECT_CV.height < 1) {
      LOG(ERROR) << "no lasso selection:" << qvjni::rectText(common.SHADOW_RECT_CV);
      return JNI_FALSE;
    }
    if (QvfileAdd().create_title(&common, path, page, level, style) != 0) {
      LOG(ERROR) << "create_title error";
      return JNI_FALSE;
    }
    // The step is counted only once the title exists. Each of the failing returns above leaves the
    // count as it was.
    common.UNSAVED_STEPS += 1;
    return JNI_TRUE;
  });
}

// The page form is chosen by the separate flag, not by the page number. A page 0 from Java
// therefore asks for the titles of page 0 and does not turn into a count for the whole note, as it
// would in titlePng without its own guard.
JNIEXPORT jint JNICALL QV_NATIVE(fetchPageTitleNum)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page) {
  return titleCount(env, jpath, page, true);
}

// The 0 is only a filler: with byPage false, titleCount neither logs nor uses the page.
JNIEXPORT jint JNICALL QV_NATIVE(fetchNoteTitleNum)(JNIEnv* env, jobject /*note*/, jstring jpath) {
  return titleCount(env, jpath, 0, false);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generatePageTitlePng)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                           jint number, jstring jpng) {
  if (page == 0) page = -1;  // 0 selects the note form below; a page 0 is no page
  return titlePng(env, jpath, page, number, jpng, "generatePageTitlePng");
}

// Here number counts through the whole note, while in generatePageTitlePng it counts within the
// given page.
JNIEXPORT jboolean JNICALL QV_NATIVE(generateNoteTitlePng)(JNIEnv* env, jobject /*note*/, jstring jpath, jint number,
                                                           jstring jpng) {
  return titlePng(env, jpath, 0, number, jpng, "generateNoteTitlePng");
}

// Builds the record of the note's n-th title. After the zero record has been made, each failure
// returns that record instead of null, so a caller should look at the width and height rather than
// test for null.
JNIEXPORT jobject JNICALL QV_NATIVE(queryNoteTitleInfo)(JNIEnv* env, jobject /*note*/, jstring jpath, jint number) {
  return qvjni::guarded(env, "queryNoteTitleInfo", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("queryNoteTitleInfo", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " title_num:" << number;
    jobject zeros = titleInfo(env, TitleInfo());
    if (zeros == nullptr) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return zeros;
    Titlefeature title;
    QvfileLoad load;
    // The bitmap is left out, since only the rectangle and the style of the title are used.
    if (load.load_note_titlefeature(title, path, number, false) != 0) {
      LOG(ERROR) << "loadPageTitleFeature error";
      return zeros;
    }
    // The rectangle is passed on as stored, without the size limits of pictureRect, because no
    // picture is allocated from it here.
    const cv::Rect rect = string_to_rect(title.TITLERECT);
    LOG(INFO) << "title_rect:" << qvjni::rectText(rect);
    // page_index and title_num are not set below and keep the values a new TitleInfo has. The
    // title's number in the note goes out as list_seq.
    TitleInfo info;
    info.x = rect.x;
    info.y = rect.y;
    info.width = rect.width;
    info.height = rect.height;
    // The title was looked up by its number in the note, so its page is not known yet and takes a
    // second lookup, made under the same lock.
    info.page_num = load.get_note_title_pagenum(title, path, number);
    LOG(INFO) << "title Page:" << info.page_num;
    info.list_seq = number;
    info.style = title.TITLESTYLE;
    jobject result = titleInfo(env, info);
    if (result == nullptr) return zeros;
    // The fallback record is kept until the real one exists and only then released, so there is an
    // object to return if creating the second one fails.
    env->DeleteLocalRef(zeros);
    return result;
  });
}

// Gives the rectangle of a page's title in the coordinates of the wanted rotation and of this
// device. Failures return a rectangle of 0, 0, 0, 0.
JNIEXPORT jobject JNICALL QV_NATIVE(fetchPageTitleRect)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                        jint number, jint rotation) {
  return qvjni::guarded(env, "fetchPageTitleRect", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("fetchPageTitleRect", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "s_note_path:" << path << " i_page:" << page << " i_num:" << number
              << " i_rotation_type:" << rotation;
    const auto rectObject = [&](const cv::Rect& r) {
      return env->NewObject(g_jni_jnirect_class, g_jni_jnirect_method_init, r.x, r.y, r.width, r.height);
    };
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return rectObject(cv::Rect());
    Filefeature file;
    Pagefeature record;
    // The file header gives the machine type the coordinates were written for, and the page record
    // gives their orientation. Both are needed for the conversion below, so a failed read ends the
    // call.
    if (!qvjni::readFileAndPage(path, page, qvjni::orientationOnly(), file, record)) return rectObject(cv::Rect());
    Titlefeature title;
    if (QvfileLoad().load_page_titlefeature(title, path, page, number, false) != 0) {
      LOG(ERROR) << "load_page_titlefeature error";
      return rectObject(cv::Rect());
    }
    // Rotation 0 means the page's own orientation: source and target are then equal and only the
    // machine types can still differ. Any other value is the target itself, so rotation 2090
    // converts from the page's ORIENTATION to 2090.
    const int target = rotation == 0 ? record.ORIENTATION : rotation;
    const cv::Rect shown = convert_to_rotation_rect(string_to_rect(title.TITLERECT), record.ORIENTATION, target,
                                                    file.fetch_machine_type(), convert_machine_type(MACHINETYPE));
    LOG(INFO) << "title_rect:" << qvjni::rectText(shown);
    return rectObject(shown);
  });
}

// Removes one title by its number, with the title's page and the open page passed separately
// because they can differ. This native does not save the page or count an unsaved step itself; it
// relies on remove_title_by_note for all of the work.
JNIEXPORT jboolean JNICALL QV_NATIVE(removeTitle)(JNIEnv* env, jobject note, jstring jpath, jint number, jint page,
                                                  jint currentPage) {
  return qvjni::withContext(env, note, "removeTitle", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("removeTitle", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "note_path:" << path << " title_num:" << number << " delete_page_num:" << page
              << " cur_page_num:" << currentPage;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (common.page_write_refused("removeTitle")) return JNI_FALSE;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    if (QvfileChange().remove_title_by_note(&common, path, number, page, currentPage) != 0) {
      LOG(ERROR) << "removeTitle error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

// Removes several titles in one call. The numbers arrive as one string, which is handed on
// unparsed to remove_titles_by_page.
JNIEXPORT jboolean JNICALL QV_NATIVE(removeTitlesByPage)(JNIEnv* env, jobject note, jstring jpath, jstring jnums,
                                                         jint currentPage) {
  return qvjni::withContext(env, note, "removeTitlesByPage", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("remove_titles_by_page", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    const std::string nums = jstring2str(env, jnums);
    LOG(INFO) << "note_path:" << path << " title_nums:" << nums << " cur_page_num:" << currentPage;
    if (qvjni::anyNull({jnums}, "removeTitlesByPage")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (common.page_write_refused("removeTitlesByPage")) return JNI_FALSE;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    // The main layer image goes on the undo list before the titles are removed. Put there
    // afterwards, it could already show the page without them, and undo would have nothing to
    // bring back.
    common.add_refund_list(common.MAINLAYERCIMAGE);
    QvfileChange change;
    if (change.remove_titles_by_page(&common, path, nums, currentPage) != 0) {
      LOG(ERROR) << "remove_titles_by_page error";
      return JNI_FALSE;
    }
    // The removal works on the context, so the strokes held there are written out as the current
    // page. Success is true here, whereas remove_titles_by_page above reports it as 0; the two
    // tests must not be made alike.
    if (!change.save_note_page(&common, path, currentPage, "MAINLAYER", common.PAGETRAILS, MACHINETYPE,
                               common.ROTATION_TYPE, false)) {
      LOG(ERROR) << "save_note_page error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(IsNeedDrawTitleShadow)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page) {
  return qvjni::guarded(env, "IsNeedDrawTitleShadow", jboolean(JNI_FALSE), [&]() -> jboolean {
    bool result = false;
    // The destructor logs the answer on each way out of the lambda, the early returns included. It
    // holds a reference, so it prints the value at the time of leaving, and result must be
    // declared before it so as to outlive it.
    struct End {
      const bool& result;
      ~End() { LOG(INFO) << "IsNeedDrawTitleShadow.////////// " << (result ? 1 : 0); }
    } end{result};
    const std::string path = jstring2str(env, jpath);
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    // The file is looked for with the lock held, so that a writer using the same lock cannot
    // change it between this test and the read of the layer sequence.
    if (access(path.c_str(), F_OK) != 0) {
      LOG(ERROR) << "file not exist";
      return JNI_FALSE;
    }
    const std::string layers = QvfileLoad().get_page_layerseq(path, page);
    LOG(INFO) << "layer_seq:" << layers;
    // The answer depends only on whether the page's layer sequence names MAINLAYER:
    // "MAINLAYER,BGLAYER" gives true and "BGLAYER" gives false. Titles on the page are not looked
    // at.
    result = layers.find("MAINLAYER") != std::string::npos;
    return result ? JNI_TRUE : JNI_FALSE;
  });
}

// The null page list is never read, because the false flag selects the form that covers the whole
// note.
JNIEXPORT jobject JNICALL QV_NATIVE(loadNoteTitleList)(JNIEnv* env, jobject /*note*/, jstring jpath) {
  return titleList(env, jpath, nullptr, false);
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadNoteTitleListForExport)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                                jobject jpages) {
  return titleList(env, jpath, jpages, true);
}

// Lists the titles among the strokes of the lasso selection. It reads the context only, not the
// file, which is why it takes neither a path nor a lock.
JNIEXPORT jobject JNICALL QV_NATIVE(loadRegionTitleInfo)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "loadRegionTitleInfo", jobject(nullptr), [&](QvCommon& common) -> jobject {
    qvjni::NativeLog log("loadRegionTitleInfo");
    jobject list = generate_empty_jni_list(env);
    if (list == nullptr) return nullptr;
    for (TrailContainer& trail : common.REGIONALTRAILS) {
      // The selection can hold strokes of other kinds, which are passed over. A selection without
      // titles gives an empty list, not null.
      if (!is_titletrail(trail)) continue;
      SHADOW_INFO info;
      parse_trail_shadowinfo(trail, info);
      // The four zeros stand for page_num, list_seq, page_index and title_num, which are not
      // worked out for a selection. Callers can use only the rectangle and the style.
      jobject title = env->NewObject(g_jni_titleinfo_class, g_jni_titleinfo_method_init, info.rect.x, info.rect.y,
                                     info.rect.width, info.rect.height, 0, 0, 0, 0, info.style);
      if (!qvjni::addToList(env, list, title)) {
        // A partial list would look like a complete selection, so the list is released and null
        // returned.
        env->DeleteLocalRef(list);
        return nullptr;
      }
    }
    return list;
  });
}

// Like generateNoteTitlePng, but it also reads files whose title bitmaps cover a whole page. The
// number is that of the title in the note, although the log line labels it page_num.
JNIEXPORT jboolean JNICALL QV_NATIVE(generateNoteTitlePngForPC)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                                jint number, jstring jpng) {
  return qvjni::guarded(env, "generateNoteTitlePngForPC", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("generateNoteTitlePngForPC");
    const std::string path = jstring2str(env, jpath);
    const std::string png = jstring2str(env, jpng);
    LOG(INFO) << "note_path:" << path << " page_num:" << number << " png_path:" << png;
    if (qvjni::anyNull({jpath, jpng}, "generateNoteTitlePngForPC")) return JNI_FALSE;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    // The version decides how the bitmap is laid out, so it is read under the same lock as the
    // title itself.
    const std::string version = get_fileversion(path);
    const int old = qv_image_load::old_palette_flag(path);
    if (!ensure_directory_for_file(png)) {
      LOG(ERROR) << "ensure_directory_for_file error";
      return JNI_FALSE;
    }
    Titlefeature title;
    if (QvfileLoad().load_note_titlefeature(title, path, number, true) != 0) {
      LOG(ERROR) << "loadPageTitleFeature error";
      return JNI_FALSE;
    }
    cv::Mat picture;
    // The versions are compared as text, character by character. That follows their age as long as
    // both have the same prefix and eight digits: "QV_FILE_VER_20220013" sorts before
    // "QV_FILE_VER_20230014" and takes the whole-page form, while an equal version takes the
    // rectangle form.
    if (!titlePicture(title, old, version < kTitleRectBitmapVersion, picture)) return JNI_FALSE;
    // A refused or failed write is no picture made.
    return qv_image_load::write_image(png, picture) == QV_SUCCESS ? JNI_TRUE : JNI_FALSE;
  });
}

// There are two kinds of failure value: a null path gives the text "none", and a lock not held
// gives a null string. Java code has to be ready for both.
JNIEXPORT jstring JNICALL QV_NATIVE(loadHighlightinfo)(JNIEnv* env, jobject /*note*/, jstring jpath) {
  return qvjni::guarded(env, "loadHighlightinfo", jstring(nullptr), [&]() -> jstring {
    qvjni::NativeLog log("loadHighlightinfo");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path;
    if (qvjni::anyNull({jpath}, "loadHighlightinfo")) return str2jstring(env, "none");
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return jstring(nullptr);
    return str2jstring(env, QvfileLoad().get_highlight_info(path));
  });
}

// Replaces the note's highlight information with the given text, which is neither parsed nor
// checked here. As a writer it asks for the lock without kRead, unlike loadHighlightinfo.
JNIEXPORT jboolean JNICALL QV_NATIVE(changeHighlightinfo)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                          jstring jinfo) {
  return qvjni::guarded(env, "changeHighlightinfo", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("changeHighlightinfo");
    const std::string path = jstring2str(env, jpath);
    const std::string text = jstring2str(env, jinfo);
    LOG(INFO) << "file_path:" << path << " highlight_info:" << text;
    if (qvjni::anyNull({jpath, jinfo}, "changeHighlightinfo")) return JNI_FALSE;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    if (QvfileChange().save_highlight_info(path, text) != 0) {
      LOG(ERROR) << "save_highlight_info error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

}  // extern "C"
