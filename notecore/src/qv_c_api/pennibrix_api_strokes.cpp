// Facade members over the strokes of the open page: the long-press
// selection of a title, link, picture or text box.
#include <string>

#include "qv_basic/qv_base_definitions.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_file/qv_file_load.h"
#include "tools/ulog.h"

int PennibrixApi::lasso_shadow_trails_by_long_press(QvCommon* common, std::string path, int page,
                                                    std::string layer_name, cv::Point point, bool flag) {
  if (path.empty()) {
    LOG(ERROR) << "note_path is empty";
    return QV_ERR_PATH;
  }
  if (common == nullptr) {
    LOG(ERROR) << "common nullptr";
    return QV_ERR_INVALID_ARGUMENT;
  }
  const int code = QvfileLoad().get_specific_shadow_trails(common, path, page, layer_name, point, flag).first;
  if (code != 0) LOG(ERROR) << "get_specific_shadow_trails error";
  return code;
}
