// Natives of PenniBrixNote over the current lasso selection and stickers: the
// selection's position, whether it holds text, the attributes of a selected
// text box or picture, the long-press selection of a title, link, picture or
// text box, the recognition input of the strokes a stored title or link
// governs, and sticker files made from a picture or from strokes, with
// their rectangle and a thumbnail. The natives that read a note or sticker
// file hold its FileLock shared; the sticker writers take none (they refuse
// a path that exists). Font paths read from the note reach
// Java only when they name a font inside the fonts folder.
#include <jni.h>
#include <sys/stat.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <exception>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "native-lib.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_javacaller/qv_javacaller.h"
#include "qv_jni/qv_jni_native.h"
#include "qv_jni/qv_trail_convert.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "tools/getpointsrect.h"
#include "tools/moveoperation.h"
#include "tools/ulog.h"

namespace {

jobject jniRect(JNIEnv* env, const cv::Rect& r) {
  return env->NewObject(g_jni_jnirect_class, g_jni_jnirect_method_init, r.x, r.y, r.width, r.height);
}

// android.graphics.Rect(left, top, right, bottom).
jobject androidRect(JNIEnv* env, int left, int top, int right, int bottom) {
  return env->NewObject(g_jni_rect_class, g_jni_rect_method_init, left, top, right, bottom);
}

// A float rectangle rounded to whole pixels, halves to even.
cv::Rect roundRect(const cv::Rect_<float>& r) {
  const auto round = [](float v) { return static_cast<int>(std::nearbyint(v)); };
  return cv::Rect(round(r.x), round(r.y), round(r.width), round(r.height));
}

// JniLassoInfo(found, the 17 kind counts, the in-page numbers).
jobject lassoInfo(JNIEnv* env, bool found, const TrailKindCounts& c) {
  jobject numbers = generate_empty_jni_list(env);
  if (numbers == nullptr) return nullptr;
  for (int n : c.trail_nums) {
    jobject boxed = env->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, n);
    if (env->ExceptionCheck() || !qvjni::addToList(env, numbers, boxed)) {
      env->DeleteLocalRef(numbers);
      return nullptr;
    }
  }
  jobject info = env->NewObject(g_jni_lassoinfo_class, g_jni_lassoinfo_method_init, jboolean(found), c.lasso_links,
                                c.picture_links, c.text_links, c.todo_links, c.titles, c.pictures, c.plain_textboxes,
                                c.quote_digests, c.create_digests, c.five_stars, c.geometry_shapes, c.straight_lines,
                                c.curves, c.circles, c.ellipses, c.polygons, c.ordinary, numbers);
  env->DeleteLocalRef(numbers);
  return info;
}

void setString(JNIEnv* env, jobject object, jfieldID field, const std::string& text) {
  jstring s = str2jstring(env, text);
  env->SetObjectField(object, field, s);
  if (s != nullptr) env->DeleteLocalRef(s);
}

// The text-box fields of a JniOperateTrails from the stroke's attributes.
void fillTextbox(JNIEnv* env, jobject op, const TextboxInfo& t) {
  env->SetIntField(op, g_jni_operatetrails_field_text_type, t.text_type);
  setString(env, op, g_jni_operatetrails_field_fulltext, t.full_text);
  env->SetFloatField(op, g_jni_operatetrails_field_fontsize, t.font_size);
  setString(env, op, g_jni_operatetrails_field_fontpath, QvjavaCaller::fontPathForJava(t.font_path));
  env->SetIntField(op, g_jni_operatetrails_field_rectx, t.text_rect.x);
  env->SetIntField(op, g_jni_operatetrails_field_recty, t.text_rect.y);
  env->SetIntField(op, g_jni_operatetrails_field_rectwidth, t.text_rect.width);
  env->SetIntField(op, g_jni_operatetrails_field_rectheight, t.text_rect.height);
  env->SetIntField(op, g_jni_operatetrails_field_text_color, t.text_color);
  env->SetIntField(op, g_jni_operatetrails_field_text_typeface, t.text_typeface);
  env->SetFloatField(op, g_jni_operatetrails_field_letter_spacing, t.letter_spacing);
  env->SetFloatField(op, g_jni_operatetrails_field_line_spacing_extra, t.line_spacing_extra);
  env->SetFloatField(op, g_jni_operatetrails_field_line_spacing_multiplier, t.line_spacing_multiplier);
  env->SetIntField(op, g_jni_operatetrails_field_text_align, t.text_align);
  env->SetIntField(op, g_jni_operatetrails_field_text_anti_alias, t.text_anti_alias);
  env->SetIntField(op, g_jni_operatetrails_field_text_bold, t.text_bold);
  env->SetIntField(op, g_jni_operatetrails_field_text_shadow_layer, t.text_shadow_layer);
  env->SetIntField(op, g_jni_operatetrails_field_text_vertical, t.text_vertical);
  env->SetIntField(op, g_jni_operatetrails_field_text_italics, t.text_italics);
  env->SetIntField(op, g_jni_operatetrails_field_text_frame_width_type, t.text_frame_width_type);
  env->SetIntField(op, g_jni_operatetrails_field_text_frame_width, t.text_frame_width);
  env->SetIntField(op, g_jni_operatetrails_field_text_frame_style, t.text_frame_style);
  env->SetIntField(op, g_jni_operatetrails_field_text_frame_stroke_color, t.text_frame_stroke_color);
  env->SetIntField(op, g_jni_operatetrails_field_text_frame_fill_color, t.text_frame_fill_color);
  env->SetIntField(op, g_jni_operatetrails_field_text_editable, t.text_editable);
  setString(env, op, g_jni_operatetrails_field_text_digest_data, t.digest_text);
}

// A stored picture (PNG bytes) as a BGRA image; empty for a picture that
// does not decode to one 8-bit channel or four.
cv::Mat pictureBgra(const std::string& png) {
  if (png.empty()) return cv::Mat();
  const cv::Mat bytes(1, static_cast<int>(png.size()), CV_8UC1, const_cast<char*>(png.data()));
  const cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
  if (decoded.type() == CV_8UC1) return gray_to_bgra_note(decoded);
  if (decoded.type() == CV_8UC4) return decoded;
  return cv::Mat();
}

// The strokes traced from each gray level of the picture, in ascending
// levels, each level's strokes drawn in that gray; false when the page
// image cannot be made or the picture does not fit on it.
bool strokesOfPicture(const cv::Mat& gray, int rotation, std::vector<TrailContainer>& strokes, cv::Mat& page) {
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> image(
      create_cimage_with_rotation_and_machine(convert_machine_type(MACHINETYPE), 1000), free_cimage_for_unique_ptr);
  if (image == nullptr) {
    LOG(ERROR) << "create_cimage_with_rotation_and_machine error";
    return false;
  }
  page = cimage2Mat(image.get()).clone();
  if (gray.rows > page.rows || gray.cols > page.cols) {
    LOG(ERROR) << "unsupport image size";
    return false;
  }
  gray.copyTo(page(cv::Rect(0, 0, gray.cols, gray.rows)));
  std::vector<uint8_t> levels;
  extract_and_sort_single_channel(gray, levels);
  const int maxX = get_real_maxx_by_rotation(MACHINETYPE, rotation);
  const int maxY = get_real_maxy_by_rotation(MACHINETYPE, rotation);
  for (uint8_t level : levels) {
    cv::Mat kept(page.size(), CV_8UC1, cv::Scalar(255));
    if (!retain_specific_color(page, kept, level)) continue;
    cv::Mat inverted = 255 - kept;
    std::list<TrailContainer> traced;
    image2trails(inverted, traced, 0);
    if (!png_trails_list_to_vector(traced, strokes, level, maxX, maxY)) return false;
  }
  return true;
}

}  // namespace

extern "C" {

JNIEXPORT jobject JNICALL QV_NATIVE(getSelectionPosition)(JNIEnv* env, jobject note) {
  return qvjni::guarded(env, "getSelectionPosition", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("getSelectionPosition");
    const cv::Rect zero(0, 0, 0, 0);
    QvCommon* common = qvjni::noteContext(env, note, "getSelectionPosition");
    if (common == nullptr) return jniRect(env, zero);
    CIMAGE* image = common->determine_cimage(common->COPYLAYER, MACHINETYPE, common->ROTATION_TYPE);
    if (image == nullptr) return jniRect(env, zero);
    MOVEOBJECT move;
    if (!move.begin2ShiftTrails(common->COPYTRAILS, {}, image, nullptr, TITLE_AT_LEFT)) {
      LOG(ERROR) << "begin2ShiftTrails error";
      return jniRect(env, zero);
    }
    common->SHADOW_RECT_CV = roundRect(move.getShiftTrailsRealPosition());
    common->COPY_RECT_CV = roundRect(move.getShiftTrailsPosition());
    LOG(INFO) << "common->SHADOW_RECT_CV:" << qvjni::rectText(common->SHADOW_RECT_CV)
              << " common->COPY_RECT_CV:" << qvjni::rectText(common->COPY_RECT_CV);
    cv::Rect adapted = common->COPY_RECT_CV;
    if (!adapt_rect_to_rotation(common, common->RECT_CV, adapted)) {
      LOG(ERROR) << "adapt_rect_to_rotation error";
      return jniRect(env, zero);
    }
    LOG(INFO) << "REGIONALROTATIONTYPE:" << common->REGIONALROTATIONTYPE << " RectCv:" << qvjni::rectText(adapted)
              << " shadow_rect:" << qvjni::rectText(common->COPY_RECT_CV)
              << " SHADOW_RECT_CV:" << qvjni::rectText(common->SHADOW_RECT_CV);
    return jniRect(env, cv::Rect(adapted.x, adapted.y, common->COPY_RECT_CV.width, common->COPY_RECT_CV.height));
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(lassoContainsTextTrails)(JNIEnv* env, jobject note) {
  return qvjni::withContext(env, note, "lassoContainsTextTrails", jboolean(JNI_FALSE),
                            [&](QvCommon& common) -> jboolean {
                              return lasso_contains_text_trails(common.REGIONALTRAILS) ? JNI_TRUE : JNI_FALSE;
                            });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getSelectionTextboxInfo)(JNIEnv* env, jobject note) {
  return qvjni::guarded(env, "getSelectionTextboxInfo", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("getSelectionTextboxInfo");
    jobject op = env->NewObject(g_jni_operatetrails_class, g_jni_operatetrails_method_init);
    if (op == nullptr || env->ExceptionCheck()) return nullptr;
    QvCommon* common = qvjni::noteContext(env, note, "getSelectionTextboxInfo");
    TextboxInfo info;
    if (common == nullptr || common->REGIONALTRAILS.size() != 1 || !is_textboxtrail(common->REGIONALTRAILS[0]) ||
        !parse_trail_textboxinfo(common->REGIONALTRAILS[0], info)) {
      LOG(WARNING) << "not select textbox trail";
      return op;
    }
    fillTextbox(env, op, info);
    return op;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getSelectionBitmapInfo)(JNIEnv* env, jobject note) {
  return qvjni::guarded(env, "getSelectionBitmapInfo", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("getSelectionBitmapInfo");
    jobject record = env->NewObject(g_jni_bitmaptrailinfo_class, g_jni_bitmaptrailinfo_method_init);
    if (record == nullptr || env->ExceptionCheck()) return nullptr;
    QvCommon* common = qvjni::noteContext(env, note, "getSelectionBitmapInfo");
    TrailContainer* picture = nullptr;
    if (common != nullptr) {
      for (TrailContainer& t : common->REGIONALTRAILS) {
        if (is_bitmaptrail(t)) {
          picture = &t;
          break;
        }
      }
    }
    if (picture == nullptr) {
      LOG(ERROR) << "not bitmap trail";
      return record;
    }
    BitmapInfo info = parse_shadow_bitmapinfo(*picture);
    const cv::Mat origin = pictureBgra(info.origin_bitmap);
    const cv::Mat shown = pictureBgra(info.resize_bitmap);
    if (origin.empty() || shown.empty()) {
      LOG(ERROR) << "unsupport mat type";
      return record;
    }
    for (const auto& [image, field] : {std::make_pair(&origin, g_jni_bitmaptrailinfo_field_origin_bitmap),
                                       std::make_pair(&shown, g_jni_bitmaptrailinfo_field_resize_bitmap)}) {
      jobject bitmap = mat_to_bitmap(env, *image);
      if (bitmap == nullptr || env->ExceptionCheck()) return record;
      env->SetObjectField(record, field, bitmap);
      env->DeleteLocalRef(bitmap);
    }
    cv::Rect adapted = info.rect;
    if (!adapt_rect_to_rotation(common, info.rect, adapted)) {
      LOG(ERROR) << "adapt_rect_to_rotation error";
      return record;
    }
    jobject rect = androidRect(env, adapted.x, adapted.y, adapted.x + adapted.width, adapted.y + adapted.height);
    if (rect == nullptr || env->ExceptionCheck()) return record;
    env->SetObjectField(record, g_jni_bitmaptrailinfo_field_rect, rect);
    env->DeleteLocalRef(rect);
    env->SetFloatField(record, g_jni_bitmaptrailinfo_field_angle, info.angle);
    return record;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(lassoShadowTrailsByLongPress)(JNIEnv* env, jobject note, jstring jpath,
                                                                  jint page, jstring jlayer, jobject jpoint,
                                                                  jboolean flag) {
  return qvjni::guarded(env, "lassoShadowTrailsByLongPress", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("lassoShadowTrailsByLongPress");
    const TrailKindCounts none;
    const std::string path = jstring2str(env, jpath);
    const std::string layer = jstring2str(env, jlayer);
    const cv::Point point = jpoint != nullptr ? cv::Point(env->GetIntField(jpoint, g_jni_point_field_x),
                                                          env->GetIntField(jpoint, g_jni_point_field_y))
                                              : cv::Point(0, 0);
    LOG(INFO) << "file_path:" << path << " cur_page_num:" << page << " layer_name:" << layer << " press_point:["
              << point.x << ", " << point.y << "]";
    QvCommon* common = qvjni::noteContext(env, note, "lassoShadowTrailsByLongPress");
    if (common == nullptr || qvjni::anyNull({jpath, jlayer}, "lassoShadowTrailsByLongPress")) {
      return lassoInfo(env, false, none);
    }
    if (jpoint == nullptr) {
      LOG(ERROR) << "lassoShadowTrailsByLongPress: press point is null";
      return lassoInfo(env, false, none);
    }
    if (path.empty()) {
      LOG(ERROR) << "para is empty";
      return lassoInfo(env, false, none);
    }
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return lassoInfo(env, false, none);
    if (PennibrixApi().lasso_shadow_trails_by_long_press(common, path, page, layer, point, flag != 0) != 0) {
      LOG(ERROR) << "lasso_shadow_trails_by_long_press error";
      return lassoInfo(env, false, none);
    }
    const TrailKindCounts c = qv_trail_operate().calculate_trail_type(common->REGIONALTRAILS);
    LOG(INFO) << " lassolinknum:" << c.lasso_links << " pnglinknum:" << c.picture_links
              << " textlinknum:" << c.text_links << " todolinkum:" << c.todo_links << " titlenum:" << c.titles
              << " bitmapnum:" << c.pictures << " plaintextboxnum:" << c.plain_textboxes
              << " quotetextboxnum:" << c.quote_digests << " createtextboxnum:" << c.create_digests
              << " fivestartrailnum:" << c.five_stars << " geometrynum:" << c.geometry_shapes
              << " straightlinenum:" << c.straight_lines << " curvelinenum:" << c.curves
              << " circlenum:" << c.circles << " ellipsenum:" << c.ellipses << " polygonnum:" << c.polygons
              << " trailnum:" << c.ordinary;
    return lassoInfo(env, true, c);
  });
}

// The recognition points of the strokes governed by the shadow_num-th title
// (shadow type 0) or outgoing link (1) of a stored page, mapped onto the
// page at its stored orientation.
JNIEXPORT jobject JNICALL QV_NATIVE(getShadowRecognDataPointFromFile)(JNIEnv* env, jobject /*note*/, jstring jpath,
                                                                      jint page, jint shadowType, jint shadowNum) {
  return qvjni::guarded(env, "getShadowRecognDataPointFromFile", jobject(nullptr), [&]() -> jobject {
    LOG(INFO) << "getShadowRecognDataPointFromFile Begin.//////////";
    qvjni::NativeLog log("getRecognDataPointerEvent", false);
    const std::string path = jstring2str(env, jpath);
    LOG(INFO) << "file_path:" << path << " cur_page_num:" << page << " shadow_type:" << shadowType
              << " shadow_num:" << shadowNum;
    if (qvjni::anyNull({jpath}, "getShadowRecognDataPointFromFile")) return generate_empty_jni_list(env);
    qvjni::NoteLock lock(path, qvjni::NoteAccess::kRead);
    if (!lock.held()) return generate_empty_jni_list(env);
    // Only a regular file is read: opening a FIFO would block the thread.
    struct stat st {};
    Filefeature file;
    Pagefeature record;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
      return generate_empty_jni_list(env);
    }
    if (!qvjni::readFileAndPage(path, page, qvjni::orientationOnly(), file, record)) {
      return generate_empty_jni_list(env);
    }
    const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, file.fetch_machine_type());
    return get_trails_recogn_points(
        env, PennibrixApi().get_specific_shadow_trails_by_file(path, page, shadowType, shadowNum), size);
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generateStickerByBitmap)(JNIEnv* env, jobject note, jstring jpicture,
                                                              jstring jsticker) {
  return qvjni::guarded(env, "generateStickerByBitmap", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("generateStickerByBitmap");
    const std::string picturePath = jstring2str(env, jpicture);
    const std::string sticker = jstring2str(env, jsticker);
    LOG(INFO) << "bitmap_path_string:" << picturePath << " sticker_path_string:" << sticker;
    QvCommon* common = qvjni::noteContext(env, note, "generateStickerByBitmap");
    if (common == nullptr || qvjni::anyNull({jpicture, jsticker}, "generateStickerByBitmap")) return JNI_FALSE;
    const cv::Mat picture = picturePath.empty() ? cv::Mat() : qv_imread(picturePath, cv::IMREAD_UNCHANGED);
    if (picture.empty()) {
      LOG(ERROR) << "Could not load image";
      return JNI_FALSE;
    }
    cv::Mat gray;
    mat_to_graymat(picture, gray);
    gray_to_16_level(gray);
    std::vector<TrailContainer> strokes;
    cv::Mat page;
    if (!strokesOfPicture(gray, common->ROTATION_TYPE, strokes, page)) return JNI_FALSE;
    if (strokes.empty()) {
      LOG(ERROR) << "no trails generate";
      return JNI_FALSE;
    }
    std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> image(kelvoCreateImage(page.cols, page.rows, 1, 255),
                                                     free_cimage_for_unique_ptr);
    if (image == nullptr || image->p == nullptr) {
      LOG(ERROR) << "kelvoCreateImage error";
      return JNI_FALSE;
    }
    redrawTrails(image.get(), strokes, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
    const cv::Rect area(0, 0, gray.cols, gray.rows);
    cimage2Mat(image.get())(area).copyTo(gray);
    if (QvFileCreate().create_sticker(sticker, MACHINETYPE, gray, strokes, area, common->ROTATION_TYPE) != 0) {
      LOG(ERROR) << "create_sticker error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generateStickerByTrails)(JNIEnv* env, jclass /*cls*/, jint machineType,
                                                              jint orientation, jobject jtrails, jstring jsticker) {
  return qvjni::guarded(env, "generateStickerByTrails", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("generateStickerByTrails");
    if (jsticker == nullptr) {
      LOG(ERROR) << "generateStickerByTrails: Sticker path is null";
      return JNI_FALSE;
    }
    if (jtrails == nullptr) {
      LOG(ERROR) << "generateStickerByTrails: Trails object is null";
      return JNI_FALSE;
    }
    const std::string sticker = jstring2str(env, jsticker);
    if (sticker.empty()) {
      LOG(ERROR) << "generateStickerByTrails: Sticker path is empty";
      return JNI_FALSE;
    }
    // Every element must be a stroke mirror: a list with holes or strangers
    // is refused whole.
    if (!qvjni::forEachElement(env, jtrails, "generateStickerByTrails", [&](jint i, jobject element) {
          if (env->IsInstanceOf(element, g_jni_traildata_class)) return true;
          LOG(ERROR) << "generateStickerByTrails: list element " << i << " is not a JniTrailData";
          return false;
        }, true)) {
      return JNI_FALSE;
    }
    LOG(INFO) << "generateStickerByTrails: i_machine_type:" << machineType << " i_orientation:" << orientation
              << " sticker_path:" << sticker;
    try {
      return PennibrixApi::generate_sticker_by_trails(env, machineType, orientation, jtrails, sticker) ? JNI_TRUE
                                                                                                        : JNI_FALSE;
    } catch (const std::exception& e) {
      LOG(ERROR) << "generateStickerByTrails: Exception occurred - " << e.what();
    } catch (...) {
      LOG(ERROR) << "generateStickerByTrails: Unknown exception occurred";
    }
    return JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL QV_NATIVE(generateStickerThumbnail)(JNIEnv* env, jclass /*cls*/, jstring jsticker,
                                                               jstring jsave, jint width, jint height) {
  return qvjni::guarded(env, "generateStickerThumbnail", jboolean(JNI_FALSE), [&]() -> jboolean {
    qvjni::NativeLog log("generateStickerThumbnail");
    const std::string sticker = jstring2str(env, jsticker);
    const std::string save = jstring2str(env, jsave);
    LOG(INFO) << "file_path_string:" << sticker << " width_int:" << width << " height_int:" << height
              << " save_path_string:" << save;
    qvjni::NoteLock lock(sticker, qvjni::NoteAccess::kRead);
    if (!lock.held()) return JNI_FALSE;
    if (sticker.empty() || save.empty() || !qvjni::pathExists(sticker)) {
      LOG(ERROR) << "file_path_string empty or save_path_string empty or file_path_string not exist";
      return JNI_FALSE;
    }
    if (!ensure_directory_for_file(save)) {
      LOG(ERROR) << "ensure_directory_for_file error";
      return JNI_FALSE;
    }
    if (QvfileLoad().generate_sticker_png_with_specify_size(sticker, cv::Size(width, height), save) != 0) {
      LOG(ERROR) << "get_page_png_with_specify_size error";
      return JNI_FALSE;
    }
    return JNI_TRUE;
  });
}

JNIEXPORT jobject JNICALL QV_NATIVE(getStickerRect)(JNIEnv* env, jclass /*cls*/, jstring jsticker) {
  return qvjni::guarded(env, "getStickerRect", jobject(nullptr), [&]() -> jobject {
    qvjni::NativeLog log("getStickerRect");
    const std::string sticker = jstring2str(env, jsticker);
    qvjni::NoteLock lock(sticker, qvjni::NoteAccess::kRead);
    if (!lock.held()) return jobject(nullptr);
    cv::Rect rect(0, 0, 0, 0);
    if (sticker.empty() || !QvfileLoad().get_sticker_rect(sticker, rect)) {
      LOG(ERROR) << "get_sticker_rect error";
      rect = cv::Rect(0, 0, 0, 0);
    }
    // The four stored values in their stored order.
    return androidRect(env, rect.x, rect.y, rect.width, rect.height);
  });
}

}  // extern "C"
