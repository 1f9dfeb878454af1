// Natives of PenniBrixNote that make, change and remove the links of the page
// open in a note context: a link from the lasso selection, a text link, a new
// target or style for a link, a new target for a picture link, and removals.
// Each holds the note path's FileLock for the whole call.
#include <jni.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_jni/qv_jni_native.h"
#include "tools/ulog.h"

namespace {

constexpr jint kLinkFailed = -1;
// Comes only from setAsLink, for a link of type 0 whose target path is no regular file or fails
// verify_file_useful. Its other failures give kLinkFailed, so Java can tell an unusable target
// from the rest.
constexpr jint kTargetUnusable = -2;
// Font of the text link that replaces a picture link, and its size on the
// 1404-wide page.
constexpr const char* kPictureLinkFont = "/system/fonts/Roboto-Regular.ttf";
// Goes through get_real_length_by_machine_type before use, so it is not a size in this device's
// pixels.
constexpr int kPictureLinkFontSize = 36;

// The common last step: the open page's main layer and strokes saved.
bool savePage(QvCommon& common, const std::string& path, int page) {
  // What is written are the strokes the context holds at this moment, under the number `page`. The
  // page must therefore be the one open in the context, the change must already be made there, and
  // the caller must hold the note's lock.
  if (!QvfileChange().save_note_page(&common, path, page, "MAINLAYER", common.PAGETRAILS, MACHINETYPE,
                                     common.ROTATION_TYPE, false)) {
    LOG(ERROR) << "save_note_page error";
    return false;
  }
  return true;
}

// The identifiers a lasso link carries of its target: file id and page id.
// A target note is read only when its path names a regular file.
jint linkTarget(int linkType, const std::string& dst, int dstPage, const std::string& todoId, std::string& fileId,
                std::string& pageId) {
  // Both ids are set before the first return, so a type that has no target note leaves with "none"
  // in both and not with old text.
  fileId = "none";
  pageId = "none";
  // Type 6 points at a to-do entry: its id takes the place of the file id and no file is opened.
  if (linkType == 6) {
    fileId = todoId;
    return 0;
  }
  if (linkType != 0 && linkType != 1) return 0;
  const StoredPathFile target(dst);
  // Type 0 needs a page inside the target, so the note must also pass verify_file_useful. Type 1
  // skips this test, and a bad path there ends below as kLinkFailed. The path is passed on only
  // after target.ok().
  if (linkType == 0 && (!target.ok() || !verify_file_useful(target.read_path(), false))) {
    LOG(ERROR) << "dst_file_path is not normal";
    return kTargetUnusable;
  }
  Filefeature file;
  if (!target.ok() || QvfileLoad().load_filefeature(target.read_path(), file) != 0) {
    LOG(ERROR) << "load_filefeature error";
    return kLinkFailed;
  }
  fileId = file.FILE_ID;
  // A type 1 link names the file as a whole: it returns with the note's FILE_ID and a page id of
  // "none".
  if (linkType == 1) return 0;
  Pagefeature record;
  PagefeatureReadFlag flags;
  // All parts of the page record are switched off except the page id, the one value used here.
  flags.set_all(false);
  flags.pageid = true;
  // Fails when page dstPage cannot be read from the target. `fileId` is already filled by then, so
  // the caller must look at the result before it uses either id.
  if (QvfileLoad().load_pagefeature(target.read_path(), record, dstPage, flags) != 0) {
    LOG(ERROR) << "load_pagefeature error";
    return kLinkFailed;
  }
  pageId = record.PAGEID;
  return 0;
}

// The open page's state that a link change may alter before it fails: its
// strokes, the main layer image, the undo list and the change counters.
// `restore` puts them back.
class PageSnapshot {
 public:
  // Takes full copies of the strokes and counters, but of the undo list just its length. That is
  // enough as long as the steps in between only add entries at the end.
  explicit PageSnapshot(QvCommon& common)
      : common_(common),
        strokes_(common.PAGETRAILS),
        dirty_(common.DIRTY_DATA),
        unsaved_(common.UNSAVED_STEPS),
        refunds_(common.REFUNDLIST.size()) {
    // cimage2Mat gives a view of the layer's own pixels, which is why `restore` can write through
    // it. The clone is therefore needed: without it the kept picture would change along with the
    // page. With no main layer `main_` stays empty, and `restore` leaves the layer alone.
    if (common.MAINLAYERCIMAGE != nullptr) main_ = cimage2Mat(common.MAINLAYERCIMAGE).clone();
  }
  void restore() {
    common_.PAGETRAILS = strokes_;
    common_.DIRTY_DATA = dirty_;
    // After the counters the undo list is cut back to its old length. With 4 entries at the start
    // and 5 now, one is cancelled; if none was added, the loop does nothing.
    common_.UNSAVED_STEPS = unsaved_;
    while (common_.REFUNDLIST.size() > refunds_) common_.cancel_refund_list();
    if (common_.MAINLAYERCIMAGE != nullptr && !main_.empty()) {
      cv::Mat current = cimage2Mat(common_.MAINLAYERCIMAGE);
      // Size and type must match, because copyTo would otherwise give `current` new memory of its
      // own, and the layer in the context would stay as it was.
      if (current.size() == main_.size() && current.type() == main_.type()) main_.copyTo(current);
    }
  }

 private:
  // A reference, so a snapshot must not outlive the context it was taken from.
  QvCommon& common_;
  std::vector<TrailContainer> strokes_;
  DIRTYDATA dirty_;
  int unsaved_;
  size_t refunds_;
  cv::Mat main_;
};

// changeLinkOInfo for a link that is made anew (text, picture, to-do and other
// styles): the old link goes, a text link takes its place. When anything after
// the removal fails, the old module (read with its picture before) is written
// again and the page's state put back, so a failure never loses the link.
bool remakeLink(QvCommon& common, const std::string& path, int page, int linkNum, int linkType, int linkStyle,
                const std::string& dst, int dstPage, std::string fontPath, const std::string& showText,
                const std::string& fullText, const std::string& fileId, const std::string& pageId) {
  Linkfeature old;
  // Read with the picture data and before the removal: once the link is gone from the note, `old`
  // is what putBack writes back.
  if (QvfileLoad().load_page_linkfeature(old, path, page, linkNum, 0, true) != 0) {
    LOG(ERROR) << "load_page_linkfeature error";
    return false;
  }
  // Only the corner is tested and used. The width and height of the old link are not passed on to
  // create_textlink, which gets a position and a font size.
  cv::Rect rect;
  // The stored place is scaled to this device's page below: it must lie in
  // the page coordinates.
  if (!parse_rect_text(old.LINKRECT, rect) || !page_point_fits(rect.x, rect.y)) {
    LOG(ERROR) << "link rect error:" << old.LINKRECT;
    return false;
  }
  LOG(INFO) << "font_path:" << fontPath << " show_text:" << showText << " full_text:" << fullText;
  // The caller gives no font size, so the old link's own size is kept. A picture link takes the
  // fixed font and size instead, and the caller's font path is then replaced too.
  double fontSize = old.FONTSIZE;
  if (is_png_linktrail(old.LINKSTYLE)) {
    fontSize = get_real_length_by_machine_type(kPictureLinkFontSize, MACHINETYPE);
    fontPath = kPictureLinkFont;
  }

  // Taken after the checks that can fail without a change, and just before the first step that
  // alters the note or the context.
  PageSnapshot before(common);
  QvfileChange change;
  // The function takes its link numbers as text; here it is the single number, so link 3 is passed
  // as "3".
  if (change.remove_links_by_page(&common, path, std::to_string(linkNum), page, 0) != 0) {
    LOG(ERROR) << "remove_links_by_page error";
    return false;
  }
  // Returns false so that a failing step can end with `return putBack()`. The file comes first,
  // then the context, and the context is put back even if the file could not be, since the log
  // alone reports that.
  const auto putBack = [&] {
    if (QvfileAdd().restore_link_module(path, page, old) != 0) {
      LOG(ERROR) << "restore old link error";
    } else {
      LOG(INFO) << "old link restored";
    }
    before.restore();
    return false;
  };

  Filefeature file;
  Pagefeature record;
  if (!qvjni::readFileAndPage(path, page, qvjni::orientationOnly(), file, record)) return putBack();
  const int fileWidth = get_cimagesize(record.ORIENTATION, file.fetch_machine_type()).width;
  const int deviceWidth = get_cimagesize(common.ROTATION_TYPE, convert_machine_type(MACHINETYPE)).width;
  // A width of 0 would make the ratio below a division by zero, and a negative one would mirror
  // the position.
  if (fileWidth <= 0 || deviceWidth <= 0) {
    LOG(ERROR) << "page width error:" << fileWidth << " " << deviceWidth;
    return putBack();
  }
  // Brings the file's page coordinates to this device's page. With a file page 1404 wide and a
  // device page 1920 wide the ratio is about 1.3675: a link at 100,200 moves to 136,273, as the
  // casts cut off the fraction, and a stored font size of 36 becomes about 49.2. The ratio of the
  // widths serves for y as well, so the text keeps its proportions.
  const double ratio = static_cast<double>(deviceWidth) / fileWidth;
  const int x = static_cast<int>(rect.x * ratio);
  const int y = static_cast<int>(rect.y * ratio);
  const float size = static_cast<float>(fontSize * ratio);

  // Adds an entry to the undo list before the new link is drawn. If create_textlink then fails,
  // the snapshot's `restore` takes the entry off again.
  common.add_refund_list(common.MAINLAYERCIMAGE);
  // The target, texts and ids come from the caller, while the place and the ANTI, BOLD and ITALIC
  // settings are those of the old link.
  if (QvfileAdd().create_textlink(&common, path, page, dst, dstPage, linkStyle, linkType, x, y, size, fontPath,
                                  fullText, showText, old.ANTI, old.BOLD, old.ITALIC, fileId, pageId) != 0) {
    LOG(ERROR) << "create_textlink error";
    return putBack();
  }
  return savePage(common, path, page);
}

// removeLinksByPage (no titles) and removeTitlesAndLinksByPage.
jboolean removeListed(JNIEnv* env, jobject note, jstring jpath, jstring jtitles, jstring jlinks, jint page,
                      jint inout, bool withTitles) {
  const char* native = withTitles ? "removeTitlesAndLinksByPage" : "removeLinksByPage";
  const char* name = withTitles ? "remove_titles_and_links_by_page" : "remove_links_by_page";
  return qvjni::withContext(env, note, native, jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log(name, true, qvjni::EndLine::kPlain);
    // The titles may be null in the form without titles, and removeLinksByPage does pass null.
    // They are tested, and converted below, only when `withTitles` is set.
    if (qvjni::anyNull({jpath, jlinks}, native) || (withTitles && qvjni::anyNull({jtitles}, native))) {
      return JNI_FALSE;
    }
    const std::string path = jstring2str(env, jpath);
    const std::string links = jstring2str(env, jlinks);
    const std::string titles = withTitles ? jstring2str(env, jtitles) : std::string();
    if (withTitles) {
      LOG(INFO) << "file_path:" << path << " nums_of_title:" << titles << " nums_of_link:" << links
                << " cur_page_num:" << page << " inout_flag:" << inout;
    } else {
      LOG(INFO) << "file_path:" << path << " inout_flag:" << inout << " nums_of_link:" << links
                << " cur_page_num:" << page;
    }
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // Asked before the undo entry is added, so a refused call leaves the undo list and the page as
    // they are.
    if (common.page_write_refused(withTitles ? "removeTitlesAndLinksByPage" : "removeLinksByPage")) return JNI_FALSE;
    if (path.empty()) {
      LOG(ERROR) << "file_path is empty";
      return JNI_FALSE;
    }
    // The layer has to go to the undo list before the removal changes it, or undo would bring back
    // the page without the links.
    common.add_refund_list(common.MAINLAYERCIMAGE);
    QvfileChange change;
    const int code = withTitles ? change.remove_titles_and_links_by_page(&common, path, titles, links, page, inout)
                                : change.remove_links_by_page(&common, path, links, page, inout);
    if (code != 0) {
      LOG(INFO) << name << " error";
      return JNI_FALSE;
    }
    // The removal alone is not success: Java gets true only when the page has been saved as well.
    return savePage(common, path, page) ? JNI_TRUE : JNI_FALSE;
  });
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL QV_NATIVE(setAsLink)(JNIEnv* env, jobject note, jstring jsrc, jint srcPage, jstring jdst,
                                            jint dstPage, jint linkStyle, jint linkType, jint thickness,
                                            jstring jtodo) {
  return qvjni::withContext(env, note, "setAsLink", kLinkFailed, [&](QvCommon& common) -> jint {
    qvjni::NativeLog log("setAsLink");
    if (qvjni::anyNull({jsrc, jdst, jtodo}, "setAsLink")) return kLinkFailed;
    const std::string src = jstring2str(env, jsrc);
    const std::string dst = jstring2str(env, jdst);
    const std::string todo = jstring2str(env, jtodo);
    LOG(INFO) << "src_file_path:" << src << " dst_file_path:" << dst << " src_page_num:" << srcPage
              << " dst_page_num:" << dstPage << " link_style:" << linkStyle << " link_type:" << linkType
              << " todo_id:" << todo;
    qvjni::NoteLock lock(src);
    if (!lock.held()) return kLinkFailed;
    if (common.page_write_refused("setAsLink")) return kLinkFailed;

    // The selection's frame, widened for the link icon. The context keeps the
    // widened rectangle only when the link is made.
    const cv::Rect selection = common.SHADOW_RECT_CV;
    // The widening below writes straight into the context. This guard's destructor puts the old
    // frame back on every return that comes before `done` is set, and also when an exception
    // unwinds the lambda, so the failure paths need no cleanup of their own.
    struct KeepOnSuccess {
      QvCommon& common;
      cv::Rect selection;
      bool done = false;
      ~KeepOnSuccess() {
        if (!done) common.SHADOW_RECT_CV = selection;
      }
    } keep{common, selection};
    cv::Rect& shadow = common.SHADOW_RECT_CV;
    // Room for the icon and a gap of 10, both scaled to this device. If they come to 40 and 10
    // here, a selection 200 wide becomes 250 wide.
    shadow.width += get_real_length_by_machine_type(10, MACHINETYPE) +
                    get_real_length_by_machine_type(LINKICONWIDTH, MACHINETYPE);
    // The height grows only when the icon would not fit: with an icon height of 48 a frame 30 high
    // becomes 48, and one of 90 stays 90.
    shadow.height = std::max(shadow.height, get_real_length_by_machine_type(LINKICONHEIGHT, MACHINETYPE));

    std::string fileId;
    std::string pageId;
    // Settled before anything is written to the note. The code is passed on as it is, so Java
    // receives both kLinkFailed and kTargetUnusable from here.
    const jint target = linkTarget(linkType, dst, dstPage, todo, fileId, pageId);
    if (target != 0) return target;

    Linkfeature link;
    link.LINKTYPE = linkType;
    link.LINKINOUT = 0;
    link.LINKSTYLE = linkStyle;
    // Read from the clock once and copied into the stroke's data below, so the record in the file
    // and the stroke on the page carry the same time.
    link.LINKTIMESTAMP = get_localtime_ms();
    link.LINKRECT = rect_to_string(shadow);
    link.LINKRECTORI = link.LINKRECT;
    link.set_filepath(dst);
    link.LINKFILEID = fileId;
    link.PAGEID = pageId;
    // A negative page is stored as 0, so -1 becomes 0. linkTarget was given the number unchanged.
    link.OBJPAGE = std::max(0, static_cast<int>(dstPage));

    // The same link once more, in the form the drawn stroke carries. A field changed in the record
    // above has to be changed here too, or file and page would disagree about the link. The
    // rectangles are read back from the record's text, so both sides hold the same values.
    SHADOW_INFO info;
    info.link_type = link.LINKTYPE;
    info.link_inout = 0;
    info.style = linkStyle;
    info.link_timestamp = link.LINKTIMESTAMP;
    info.rect = string_to_rect(link.LINKRECT);
    info.rect_ori = string_to_rect(link.LINKRECTORI);
    info.file_path = dst;
    info.file_id = fileId;
    info.page_id = pageId;
    info.obj_page = link.OBJPAGE;

    // The record goes into the note first. If that fails, nothing has been drawn and no undo entry
    // added, and only the frame has to be put back.
    if (QvfileAdd().create_link(&common, src, link, srcPage) != 0) {
      LOG(ERROR) << "create_link error";
      return kLinkFailed;
    }
    // Must come before draw_shadow_trail, so that the entry is made while the layer does not yet
    // show the link.
    common.add_refund_list(common.MAINLAYERCIMAGE);
    draw_shadow_trail(&common, srcPage, linkStyle, 0, shadow, 1, info, thickness, 1.0);
    if (!savePage(common, src, srcPage)) return kLinkFailed;
    // Set only after the save; from here the destructor leaves the widened frame in the context.
    keep.done = true;
    // Counted last, so a failed call does not add a step through this line.
    common.UNSAVED_STEPS += 1;
    return 0;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(setAsLinkWithText)(JNIEnv* env, jobject note, jstring jsrc, jint srcPage,
                                                    jstring jdst, jint dstPage, jint linkStyle, jint linkType,
                                                    jint rectX, jint rectY, jint rectW, jint rectH, jfloat fontSize,
                                                    jstring jfont, jstring jfull, jstring jshow, jint anti, jint bold,
                                                    jint italic, jstring jfileId, jstring jpageId) {
  return qvjni::withContext(env, note, "setAsLinkWithText", kLinkFailed, [&](QvCommon& common) -> jint {
    qvjni::NativeLog log("create_textlink");
    if (qvjni::anyNull({jsrc, jdst, jfont, jfull, jshow, jfileId, jpageId}, "setAsLinkWithText")) return kLinkFailed;
    const std::string src = jstring2str(env, jsrc);
    const std::string dst = jstring2str(env, jdst);
    const std::string font = jstring2str(env, jfont);
    const std::string full = jstring2str(env, jfull);
    const std::string show = jstring2str(env, jshow);
    const std::string fileId = jstring2str(env, jfileId);
    const std::string pageId = jstring2str(env, jpageId);
    LOG(INFO) << "src_file_path:" << src << " dst_file_path:" << dst << " i_src_page:" << srcPage
              << " i_dst_page:" << dstPage << " link_style:" << linkStyle << " link_type:" << linkType
              << " link_rect_x:" << rectX << " link_rect_y:" << rectY << " link_rect_w:" << rectW
              << " link_rect_h:" << rectH << " font_size:" << fontSize << " font_path:" << font
              << " full_text:" << full << " show_text:" << show << " anti:" << anti << " bold:" << bold
              << " italic:" << italic << " link_fileid:" << fileId << " link_pageid:" << pageId;
    qvjni::NoteLock lock(src);
    if (!lock.held()) return kLinkFailed;
    if (common.page_write_refused("setAsLinkWithText")) return kLinkFailed;
    common.add_refund_list(common.MAINLAYERCIMAGE);
    // The ids come ready from Java, so unlike setAsLink this native does not read the target note
    // to find them.
    const int made = QvfileAdd().create_textlink(&common, src, srcPage, dst, dstPage, linkStyle, linkType, rectX,
                                                 rectY, fontSize, font, full, show, anti, bold, italic, fileId,
                                                 pageId);
    // The page is saved whatever create_textlink returned, and 0 needs both to succeed. A failed
    // save is reported first, with the same kLinkFailed.
    if (!savePage(common, src, srcPage)) return kLinkFailed;
    return made == 0 ? 0 : kLinkFailed;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(changeLinkOInfo)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                      jint linkNum, jint linkType, jint linkStyle, jstring jdst,
                                                      jint dstPage, jstring jfont, jstring jshow, jstring jfull,
                                                      jstring jfileId, jstring jpageId) {
  return qvjni::withContext(env, note, "changeLinkOInfo", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("changeLinkOInfo");
    if (qvjni::anyNull({jpath, jdst, jfont, jshow, jfull, jfileId, jpageId}, "changeLinkOInfo")) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    const std::string dst = jstring2str(env, jdst);
    const std::string fileId = jstring2str(env, jfileId);
    const std::string pageId = jstring2str(env, jpageId);
    LOG(INFO) << "file_path:" << path << " page_num:" << page << " link_num:" << linkNum
              << " link_type:" << linkType << " link_style:" << linkStyle << " dst_file_path:" << dst
              << " dst_page:" << dstPage << " link_fileid:" << fileId << " link_pageid:" << pageId;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    Linkfeature stored;
    // Read without the picture, as just the style is needed to choose the way. remakeLink reads
    // the link again with its picture when it has to replace it.
    if (QvfileLoad().load_page_linkfeature(stored, path, page, linkNum, 0, false) != 0) {
      LOG(ERROR) << "load_page_linkfeature error";
      return JNI_FALSE;
    }
    // A lasso link is changed where it stands: it gets a new type and target, and the style, font,
    // texts and ids from Java are not used. Links of other styles are removed and made again by
    // remakeLink.
    if (is_lasso_linktrail(stored.LINKSTYLE)) {
      if (QvfileChange().change_lasso_linkinfo(&common, path, page, linkNum, linkType, dst, dstPage) != 0) {
        LOG(ERROR) << "change_lasso_linkinfo error";
        return JNI_FALSE;
      }
      return savePage(common, path, page) ? JNI_TRUE : JNI_FALSE;
    }
    // The lock taken above stays held during the whole exchange, and remakeLink relies on that, as
    // it takes none itself. The font and texts are converted only here, the one place they are
    // used.
    return remakeLink(common, path, page, linkNum, linkType, linkStyle, dst, dstPage, jstring2str(env, jfont),
                      jstring2str(env, jshow), jstring2str(env, jfull), fileId, pageId)
               ? JNI_TRUE
               : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(changePngLinkInfo)(JNIEnv* env, jobject note, jstring jpath, jint page,
                                                        jint linkNum, jint linkType, jstring jdst, jint dstPage) {
  return qvjni::withContext(env, note, "changePngLinkInfo", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("changePngLinkInfo");
    if (qvjni::anyNull({jpath, jdst}, "changePngLinkInfo")) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    const std::string dst = jstring2str(env, jdst);
    LOG(INFO) << "file_path:" << path << " page_num:" << page << " link_num:" << linkNum
              << " link_type:" << linkType << " dst_file_path:" << dst << " dst_page_num:" << dstPage;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // Only the type and the target go in, so this call passes no style, font or text. If it fails,
    // the page is not saved.
    if (QvfileChange().change_png_linkinfo(&common, path, page, linkNum, linkType, dst, dstPage) != 0) {
      LOG(ERROR) << "change_png_linkinfo error";
      return JNI_FALSE;
    }
    return savePage(common, path, page) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(removeLink)(JNIEnv* env, jobject note, jstring jpath, jint inout, jint linkNum,
                                                 jint deletePage, jint currentPage) {
  return qvjni::withContext(env, note, "removeLink", jboolean(JNI_FALSE), [&](QvCommon& common) -> jboolean {
    qvjni::NativeLog log("removeLink");
    if (qvjni::anyNull({jpath}, "removeLink")) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " inout_flag:" << inout << " link_num:" << linkNum
              << " delete_page_num:" << deletePage << " cur_page_num:" << currentPage;
    qvjni::NoteLock lock(path);
    if (!lock.held()) return JNI_FALSE;
    // Tested under the lock and before the removal, like the empty path below, so both refusals
    // leave note and context unchanged.
    if (common.page_write_refused("removeLink")) return JNI_FALSE;
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return JNI_FALSE;
    }
    // Two pages take part: the one the link is removed from and the one open in the context, which
    // may differ. Both are ints, as are the link number and the flag, and their order is not that
    // of the Java call, so a swap would go unnoticed by the compiler.
    if (QvfileChange().remove_link_by_note(&common, path, linkNum, deletePage, currentPage, inout) != 0) {
      LOG(ERROR) << "remove_link_by_note error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(removeLinksByPage)(JNIEnv* env, jobject note, jstring jpath, jstring jlinks,
                                                        jint currentPage, jint inout) {
  // Null titles are allowed because the last argument is false; removeListed then neither tests
  // nor converts them.
  return removeListed(env, note, jpath, nullptr, jlinks, currentPage, inout, false);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(removeTitlesAndLinksByPage)(JNIEnv* env, jobject note, jstring jpath,
                                                                 jstring jtitles, jstring jlinks, jint currentPage,
                                                                 jint inout) {
  // Titles come before links in the argument list. Both are strings, and exchanged they would
  // remove the wrong entries without an error from the compiler.
  return removeListed(env, note, jpath, jtitles, jlinks, currentPage, inout, true);
}

}  // extern "C"
