// Natives of PenniBrixNote that read links without changing anything: counts,
// a link's rectangle, its stored picture as a PNG file, one link or all of a
// note as JniLinkInfo records, the links of an export, and the links of the
// lasso selection. Each holds the note's FileLock shared while it reads it.
// A target path stored in a link is opened only when it names a regular
// file.
#include <jni.h>

#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include "native-lib.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_linkfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_load_text.h"
#include "qv_javacaller/qv_javacaller.h"
#include "qv_jni/qv_jni_native.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "tools/ulog.h"

namespace {

// Longest side a stored link picture may have: twice the longest page side
// of any model, far inside the 16 bits of the image sizes.
constexpr int kLongestPictureSide = 2 * 3840;

// A JniLinkInfo from the flat record; `last` is the constructor's last int.
// With `texts` false the strings are null (the default record).
jobject linkInfoObject(JNIEnv* env, const LinkInfo& l, int last, bool texts = true) {
  // A stored font path reaches Java only from inside the fonts folder (an
  // empty one stays empty).
  const std::string font = l.font_path.empty() ? l.font_path : QvjavaCaller::fontPathForJava(l.font_path);
  // The order follows the constructor's string arguments: slots 0 to 3 go before the target page
  // and font size, slots 4 to 6 after them. Slot 4 points at the checked local `font`, not at
  // l.font_path, so a path from outside the fonts folder does not get through here.
  const std::string* values[7] = {&l.link_timestamp, &l.link_file, &l.link_fileid, &l.link_pageid,
                                  &font,             &l.full_text, &l.show_text};
  // All slots start as null. With `texts` false the loop below does not run, `made` stays true,
  // and the constructor gets seven null strings.
  jstring s[7] = {};
  bool made = true;
  // The loop goes on after a failed string, which does no harm: each slot holds either null or a
  // reference, and the cleanup below tells them apart.
  for (int i = 0; i < 7 && texts; ++i) {
    s[i] = str2jstring(env, *values[i]);
    if (s[i] == nullptr) made = false;
  }
  jobject object = nullptr;
  if (made) {
    // NewObject takes its arguments as a variable list, so the compiler checks neither their order
    // nor their types against the Java constructor. A new field must be added here and in the
    // signature behind g_jni_linkinfo_method_init together.
    object = env->NewObject(g_jni_linkinfo_class, g_jni_linkinfo_method_init, l.rect_x, l.rect_y, l.rect_width,
                            l.rect_height, l.page_num, l.list_seq, l.page_index, l.link_seq, l.link_style,
                            l.link_inout, l.link_type, s[0], s[1], s[2], s[3], l.target_page, l.font_size, s[4],
                            s[5], s[6], l.anti, l.bold, l.italic, last);
  }
  // linkList calls this once per link inside a single native call, and local references live until
  // that call returns. Without the release a note with 100 links would pile up 700 string
  // references. The Java object does not depend on them.
  for (jstring text : s) {
    if (text != nullptr) env->DeleteLocalRef(text);
  }
  // Null means that a string or the object itself could not be made; callers have to check for it.
  return object;
}

// A stored link rectangle a picture may be made for.
bool pictureRect(const std::string& text, cv::Rect& rect) {
  // Parsing comes first, so the sides are looked at only when the text gave a rectangle. Each side
  // must lie in 1 to 7680: 7680 passes, 7681 and 0 are refused. The largest area, 7680 * 7680 =
  // 58,982,400, still fits an int, which linkPng relies on when it multiplies the sides. The
  // position is not checked, as a picture needs only the size.
  if (parse_rect_text(text, rect) && rect.width > 0 && rect.height > 0 && rect.width <= kLongestPictureSide &&
      rect.height <= kLongestPictureSide) {
    return true;
  }
  LOG(ERROR) << "link rect out of range:" << text;
  return false;
}

// generatePageLinkPng (byPage) and generateNoteLinkPng.
jboolean linkPng(JNIEnv* env, jstring jpath, int page, int number, int inout, jstring jpng, bool byPage) {
  const char* native = byPage ? "generatePageLinkPng" : "generateNoteLinkPng";
  return qvjni::guarded(env, native, jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log(native);
    if (qvjni::anyNull({jpath, jpng}, native)) return JNI_FALSE;
    const std::string path = jstring2str(env, jpath);
    const std::string png = jstring2str(env, jpng);
    if (byPage) {
      LOG(INFO) << "file_path:" << path << " page_num:" << page << " inout_flag:" << inout << " link_num:" << number
                << " png_path:" << png;
    } else {
      LOG(INFO) << "file_path:" << path << " inout_flag:" << inout << " link_num:" << number << " png_path:" << png;
    }
    if (!ensure_directory_for_file(png)) {
      LOG(ERROR) << "ensure_directory_for_file error";
      return JNI_FALSE;
    }
    // The lock is a local of the lambda, so it stays held through the unpacking and the writing of
    // the PNG, and every return gives it back.
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    Linkfeature link;
    QvfileLoad load;
    // `page` plays a part only in the page form; the note form finds the link by its number in the
    // note. The last argument asks for the stored picture data too, which the calls that need just
    // the record pass as false.
    const int code = byPage ? load.load_page_linkfeature(link, path, page, number, inout, true)
                            : load.load_note_linkfeature(link, path, number, inout, true);
    if (code != 0) {
      LOG(ERROR) << (byPage ? "load_page_linkfeature error" : "load_note_linkfeature error");
      return JNI_FALSE;
    }
    cv::Rect rect;
    // The size comes from the file, so it is checked before any memory is reserved for it.
    if (!pictureRect(link.LINKRECT, rect)) return JNI_FALSE;
    // One grey byte per pixel, white to begin with. cv::Mat takes rows before columns, hence
    // height first. A newly made Mat has no gaps between its rows, so width * height is exactly
    // its size in bytes: a link of 300 by 80 gives a buffer of 24,000 bytes, and that is the
    // length passed on below.
    cv::Mat picture(rect.height, rect.width, CV_8UC1, cv::Scalar(255));
    unsigned char* pixels = picture.data;
    if (!link.get_uncompress_link_data(pixels, rect.width * rect.height)) {
      LOG(ERROR) << "get_uncompress_link_data error";
      return JNI_FALSE;
    }
    // A picture that was not written is a failure, not a success.
    if (!qv_imwrite(png, picture)) {
      LOG(ERROR) << "imwrite error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

// loadNoteLinkOList (pages null) and loadNoteLinkOListForExport.
jobject linkList(JNIEnv* env, jstring jpath, jobject jpages, bool forExport) {
  const char* native = forExport ? "loadNoteLinkOListForExport" : "loadNoteLinkOList";
  return qvjni::guarded(env, native, jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log(native);
    std::string path;
    std::vector<int> pages;
    // The address of `pages` is handed over only for an export; for the plain list it is null and
    // `pages` stays empty and unread.
    if (!qvjni::readListRequest(env, jpath, jpages, native, path, forExport ? &pages : nullptr)) return nullptr;
    // The list is made before the lock is tried. From here on a note that cannot be locked or read
    // gives an empty list, while null stands for a bad request or a Java object that could not be
    // made.
    jobject list = generate_empty_jni_list(env);
    if (list == nullptr) return nullptr;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return list;
    std::vector<LinkInfo> infos;
    QvfileLoad load;
    const int code =
        forExport ? load.load_note_linkinfo_list_for_export(path, pages, infos) : load.load_note_linkinfo_list(path, infos);
    if (code != 0) {
      LOG(ERROR) << (forExport ? "load_note_linkinfo_list_for_export error" : "load_note_linkinfo_list error");
      return list;
    }
    for (const LinkInfo& info : infos) {
      // The last int is 0 because lists do not look up the target's current page; that would mean
      // opening a target file for each link. One record that fails drops the whole list, so Java
      // does not get a shortened one that looks complete.
      if (!qvjni::addToList(env, list, linkInfoObject(env, info, 0))) {
        env->DeleteLocalRef(list);
        return nullptr;
      }
    }
    return list;
  });
}

// The number of the page of the target note that has the link's PAGEID: only
// for a link to a note page whose target file is a regular file that still has
// the link's FILE_ID; 0 otherwise.
int targetPage(Linkfeature& link, const std::string& target) {
  // The cheap test comes first: for other link types no file is touched.
  if (link.LINKTYPE != 0) return 0;
  const StoredPathFile file(target);
  // The file id is compared because another note may by now lie at the same path, and a page
  // number found in it would mean nothing for this link. The id is fetched only after file.ok(),
  // since the || stops at the first true part.
  if (!file.ok() || PennibrixApi().fetch_fileid(file.read_path()) != link.LINKFILEID) return 0;
  const int page = QvfileLoad().get_pagenum_by_pageid(file.read_path(), link.PAGEID, link.OBJPAGE);
  // 0 is also the answer when no search took place; only this warning tells the two cases apart.
  if (page == 0) LOG(WARNING) << "objfile can't find page according to pageid";
  return page;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL QV_NATIVE(fetchPageLinkNum)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                   jint inout) {
  return qvjni::guarded(env, "fetchPageLinkNum", jint(0), [&]() -> jint {
    qvjni::NativeLog log("get_page_links_num");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " page_num:" << page << " inout_flag:" << inout;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    // 0 is returned for a note that could not be locked as well, so 0 does not prove that the page
    // has no links.
    if (!lock.held()) return 0;
    const int count = QvfileLoad().get_page_links_num(path, page, inout);
    LOG(INFO) << "Page link num:" << count;
    return count;
  });
}

JNIEXPORT jint JNICALL QV_NATIVE(fetchNoteLinkNum)(JNIEnv* env, jobject /*note*/, jstring jpath, jint inout) {
  return qvjni::guarded(env, "fetchNoteLinkNum", jint(0), [&]() -> jint {
    qvjni::NativeLog log("get_note_links_num");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " inout_flag:" << inout;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    // As with the page count, a failed lock also gives 0.
    if (!lock.held()) return 0;
    const int count = QvfileLoad().get_note_links_num(path, inout);
    LOG(INFO) << "Note link num:" << count;
    return count;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(fetchPageLinkRect)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                       jint number, jint inout) {
  return qvjni::guarded(env, "fetchPageLinkRect", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("fetchPageLinkRect");
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " page_num:" << page << " inout_flag:" << inout << " link_num:" << number;
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return nullptr;
    // A default rectangle is all zeros. Java therefore sees three results: null when the lock was
    // not held, 0,0,0,0 when the link could not be read, and otherwise the stored rectangle.
    cv::Rect rect;
    Linkfeature link;
    if (QvfileLoad().load_page_linkfeature(link, path, page, number, inout, false) != 0) {
      LOG(ERROR) << "load_page_linkfeature error";
    } else {
      // The rectangle is given as stored, without the turning and scaling that loadPageLinkInfo
      // applies.
      rect = string_to_rect(link.LINKRECT);
      LOG(INFO) << "link_rect:" << qvjni::rectText(rect);
    }
    return env->NewObject(g_jni_jnirect_class, g_jni_jnirect_method_init, rect.x, rect.y, rect.width, rect.height);
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generatePageLinkPng)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                          jint number, jint inout, jstring jpng) {
  return linkPng(env, jpath, page, number, inout, jpng, true);
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generateNoteLinkPng)(JNIEnv* env, jobject /*note*/, jstring jpath, jint inout,
                                                          jint number, jstring jpng) {
  // Java passes `inout` before `number` here, but linkPng takes `number` first. Both are ints, so
  // a swap would compile and pick a wrong link. The page is a plain 0, as the note form does not
  // use it.
  return linkPng(env, jpath, 0, number, inout, jpng, false);
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadNoteLinkOList)(JNIEnv* env, jobject /*note*/, jstring jpath) {
  return linkList(env, jpath, nullptr, false);
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadNoteLinkOListForExport)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                                jobject jpages) {
  return linkList(env, jpath, jpages, true);
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadPageLinkInfo)(JNIEnv* env, jobject /*note*/, jstring jpath, jint page,
                                                      jint number, jint inout, jint rotation) {
  return qvjni::guarded(env, "loadPageLinkInfo", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("loadPageLinkInfo", true, qvjni::EndLine::kPlain);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "s_note_path:" << path << " i_page:" << page << " i_num:" << number << " i_inout:" << inout
              << " i_rotation_type:" << rotation;
    LinkInfo info;
    info.link_style = 0;
    // The default record is made up front, so each failure below can hand Java an object with null
    // strings instead of null.
    jobject fallback = linkInfoObject(env, info, 0, false);
    if (fallback == nullptr) return nullptr;
    // The note's own lock; the target note is read without one, as a
    // second path held at once could wait in a circle with another reader.
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return fallback;
    Filefeature file;
    Pagefeature record;
    // Just the orientation is needed from the page record; the file record supplies the machine
    // type the rectangle was stored for.
    if (!qvjni::readFileAndPage(path, page, qvjni::orientationOnly(), file, record, "load_pagefeature error")) {
      return fallback;
    }
    Linkfeature link;
    if (QvfileLoad().load_page_linkfeature(link, path, page, number, 0, false) != 0) {
      LOG(ERROR) << "load_page_linkfeature error";
      return fallback;
    }
    // A rotation of 0 asks for no turn: the target is then the page's own orientation, and the
    // conversion below has only the step from the file's machine type to this device's left to do.
    const int target = rotation == 0 ? record.ORIENTATION : rotation;
    const cv::Rect rect = convert_to_rotation_rect(string_to_rect(link.LINKRECT), record.ORIENTATION, target,
                                                   file.fetch_machine_type(), convert_machine_type(MACHINETYPE));
    LOG(INFO) << "link_rect:" << qvjni::rectText(rect);
    info.rect_x = rect.x;
    info.rect_y = rect.y;
    info.rect_width = rect.width;
    info.rect_height = rect.height;
    info.page_num = page;
    info.list_seq = number;
    fill_linkinfo_from_record(info, link);
    // Set after fill_linkinfo_from_record, so the record carries the caller's flag whatever the
    // fill wrote there.
    info.link_inout = inout;
    // This is the page number stored with the link, while the constructor's last int is the number
    // found now through the page id. If a link was made to page 5 and a page was later put in
    // before it, target_page stays 5 and the last int becomes 6.
    info.target_page = link.OBJPAGE;
    LOG(INFO) << "i_link_type:" << info.link_type << " i_link_style:" << info.link_style
              << " s_file_id:" << info.link_fileid << " s_page_id:" << info.link_pageid
              << " i_obj_page:" << info.target_page << " s_file_path:" << info.link_file
              << " f_font_size:" << info.font_size << " s_font_path:" << info.font_path
              << " s_full_text:" << info.full_text << " s_show_text:" << info.show_text;
    // The search for the target page runs last, once the record is complete. Its result of 0 does
    // not fail the call; the record goes out with 0 as its last int.
    jobject result = linkInfoObject(env, info, targetPage(link, info.link_file));
    if (result == nullptr) return fallback;
    env->DeleteLocalRef(fallback);
    return result;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(loadRegionLinkInfo)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "loadRegionLinkInfo", jobject(nullptr), [&](QvCommon& common) -> jobject {
    qvjni::NativeLog log("loadRegionLinkInfo");
    jobject list = generate_empty_jni_list(env);
    if (list == nullptr) return nullptr;
    // The records come from strokes held in the context, not from a note file, so there is no path
    // and no NoteLock here. Strokes that are not links are passed over, and a selection without
    // links gives an empty list.
    for (TrailContainer& stroke : common.REGIONALTRAILS) {
      if (!is_linktrail(stroke)) continue;
      SHADOW_INFO shadow;
      parse_trail_shadowinfo(stroke, shadow);
      // A new record for each stroke, so nothing carries over from the one before. page_num and
      // list_seq are not filled in, as the record is not taken from a numbered link of a page.
      LinkInfo info;
      info.rect_x = shadow.rect.x;
      info.rect_y = shadow.rect.y;
      info.rect_width = shadow.rect.width;
      info.rect_height = shadow.rect.height;
      // For a picture link the style is taken from the stroke itself; for the others the parsed
      // shadow data holds it.
      info.link_style = is_png_linktrail(stroke) ? get_pnglink_style(stroke) : shadow.style;
      info.link_inout = shadow.link_inout;
      info.link_type = shadow.link_type;
      info.link_timestamp = shadow.link_timestamp;
      info.link_file = shadow.file_path;
      info.link_fileid = shadow.file_id;
      info.link_pageid = shadow.page_id;
      info.target_page = shadow.obj_page;
      info.font_size = shadow.font_size;
      // The path is copied as it stands in the stroke; linkInfoObject checks it against the fonts
      // folder before it reaches Java.
      info.font_path = shadow.font_path;
      info.full_text = shadow.full_text;
      info.show_text = shadow.show_text;
      info.anti = shadow.anti;
      info.bold = shadow.bold;
      info.italic = shadow.italic;
      LOG(INFO) << "iLinkType:" << info.link_type << " iLinkStyle:" << info.link_style
                << " sFileId:" << info.link_fileid << " sPageId:" << info.link_pageid
                << " iObjPage:" << info.target_page << " sFilePath:" << info.link_file
                << " fontSize:" << info.font_size << " sFontPath:" << info.font_path
                << " sFullText:" << info.full_text << " showText:" << info.show_text;
      // As in linkList, the target page is not looked up, and one failed record gives up the whole
      // list.
      if (!qvjni::addToList(env, list, linkInfoObject(env, info, 0))) {
        env->DeleteLocalRef(list);
        return nullptr;
      }
    }
    return list;
  });
}

}  // extern "C"
