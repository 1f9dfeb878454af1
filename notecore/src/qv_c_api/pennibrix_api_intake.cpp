// The facade of stroke intake: strokes taken in through the handwriting
// client or from Java, applied to the open page and handed back to Java,
// and the strokes of a file page that recognition reads.
#include <jni.h>

#include <string>
#include <vector>

#include "qv_basic/qv_jni.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_trail_list.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_jni_native.h"
#include "qv_jni/qv_trail_convert.h"
#include "tools/ulog.h"

namespace {

// The page size recognition works at: the file's model at the standard
// recognition rotation while real-time recognition is on, else nothing.
CIMAGESIZE recognitionSize(QvCommon* common, const std::string& path) {
  // With real-time recognition off the file is not opened at all, and the conversion receives a 0
  // x 0 recognition size.
  if (!common->REALTIMERECOGN) return CIMAGESIZE{0, 0, 1000};
  Filefeature file;
  if (QvfileLoad().load_filefeature(path, file) != 0) LOG(ERROR) << "load_filefeature failed";
  return get_cimagesize(get_realtime_recogn_standard_rotation(common->ROTATION_TYPE), file.fetch_machine_type());
}

// Converts the strokes taken in with their codes and the refresh rectangle,
// which is then zeroed.
jobject handOut(JNIEnv* env, QvCommon* common, const CIMAGESIZE& recognition, std::vector<TrailContainer>& trails,
                const std::vector<int>& codes) {
  // The page size comes from the device's machine type and the open page's rotation, while the
  // recognition size comes from the file's machine type. The two can differ, so they are passed on
  // separately.
  const CIMAGESIZE page = get_cimagesize(common->ROTATION_TYPE, convert_machine_type(MACHINETYPE));
  jobject list = generate_jnitrails_by_trails(env, recognition, page, trails, common->REALTIMERECOGN, true,
                                              common->REFRESH_RECT, codes);
  // The conversion above reads the rectangle, so it may be zeroed only afterwards. Left as it was,
  // it would be handed out again with the next strokes.
  common->REFRESH_RECT = cv::Rect(0, 0, 0, 0);
  return list;
}

}  // namespace

jobject PennibrixApi::get_trailcontainer(JNIEnv* env, QvCommon* common, std::string app_name,
                                         std::string journal_path, std::string layer_name, std::string path,
                                         int page, int long_press) {
  qvjni::NativeLog log("get_trailcontainer");
  const CIMAGESIZE recognition = recognitionSize(common, path);
  std::vector<int> codes;
  // The codes list goes in empty and travels on to handOut with the strokes, so both must come
  // from the same call.
  std::vector<TrailContainer> trails = qv_trail_operate().get_trailcontainer(
      env, common, journal_path, layer_name, codes, app_name, path, page, long_press);
  return handOut(env, common, recognition, trails, codes);
}

jobject PennibrixApi::get_jni_trailcontainer(JNIEnv* env, QvCommon* common, jobject jni_trails,
                                             std::string journal_path, std::string layer_name, std::string path,
                                             int page, int long_press) {
  qvjni::NativeLog log("get_jni_trailcontainer");
  const CIMAGESIZE recognition = recognitionSize(common, path);
  std::vector<int> codes;
  // Differs from get_trailcontainer only in its source: the strokes come from the Java list, and
  // no application name is needed.
  std::vector<TrailContainer> trails = qv_trail_operate().get_jni_trailcontainer(
      env, common, jni_trails, journal_path, layer_name, codes, path, page, long_press);
  return handOut(env, common, recognition, trails, codes);
}

// Works from the file alone and needs no QvCommon. The last parameter is unnamed because its value
// is not used.
jobject PennibrixApi::get_recogn_data_pointer_event_with_file(JNIEnv* env, std::string path, int page, bool) {
  qvjni::NativeLog log("get_recogn_data_pointer_event_with_file");
  QvfileLoad load;
  std::vector<TrailContainer> stored;
  if (load.get_page_trails(stored, path, page) != 0) {
    LOG(ERROR) << "get_page_trails error";
    // Failures return an empty list instead of null, and such a call writes no End line.
    log.noEnd();
    return generate_empty_jni_list(env);
  }
  delete_trails(stored, true);
  std::vector<TrailContainer> trails;
  for (TrailContainer& t : stored) {
    // Strokes of other layers are dropped, and the kept ones stay in page order. They are moved
    // out, so `stored` must not be read after this loop.
    if (t.layer == 0 && is_need_recognize_trail(t)) trails.push_back(std::move(t));
  }
  Filefeature file;
  Pagefeature record;
  // The strokes are already loaded, so the page record is read only for its orientation.
  if (!qvjni::readFileAndPage(path, page, qvjni::orientationOnly(), file, record)) {
    log.noEnd();
    return generate_empty_jni_list(env);
  }
  // Orientation and machine type both come from the file, so the result does not depend on the
  // page that is open. The same size then serves as recognition size and page size.
  const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, file.fetch_machine_type());
  return generate_jnitrails_by_trails(env, size, size, trails, true, false, cv::Rect(0, 0, 0, 0), {});
}
