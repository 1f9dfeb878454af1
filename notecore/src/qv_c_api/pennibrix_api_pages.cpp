// Facade members that make files from pages and stroke lists: stickers
// from a Java stroke list.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "qv_jni/qv_trail_convert.h"
#include "tools/ulog.h"

bool PennibrixApi::generate_sticker_by_trails(JNIEnv* env, int machine_type, int rotation_code, jobject jni_trails,
                                              std::string sticker_path) {
  std::vector<TrailContainer> trails = generate_trails_by_jnitraildatas(env, jni_trails);
  if (trails.empty()) {
    LOG(INFO) << "no trails";
    return false;
  }
  for (const TrailContainer& t : trails) {
    if (t.layer != 0) {
      LOG(ERROR) << "sticker trails must be on main layer, layer=" << t.layer;
      return false;
    }
  }
  const CIMAGESIZE size = get_cimagesize(rotation_code, convert_machine_type(machine_type));
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> image(
      size.width > 0 && size.height > 0 ? kelvoCreateImage(size.width, size.height, 1, 255) : nullptr,
      free_cimage_for_unique_ptr);
  if (image == nullptr || image->p == nullptr) {
    LOG(ERROR) << "kelvoCreateImage error";
    return false;
  }
  redrawTrails(image.get(), trails, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  const cv::Mat drawn = cimage2Mat(image.get());
  const cv::Rect ink = cv::boundingRect(drawn != 255);
  if (ink.width < 1 || ink.height < 1) {
    LOG(ERROR) << "no trails drawn";
    return false;
  }
  // The sticker keeps the strokes where they are: its picture runs from
  // the page origin to the far corner of the ink.
  const cv::Rect rect(0, 0, ink.x + ink.width, ink.y + ink.height);
  cv::Mat bitmap = drawn(rect).clone();
  if (QvFileCreate().create_sticker(sticker_path, machine_type, bitmap, trails, rect, rotation_code) != 0) {
    LOG(ERROR) << "create_sticker error";
    return false;
  }
  return true;
}
