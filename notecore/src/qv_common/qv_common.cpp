#include "qv_common/qv_common.h"

#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_utility.h"
#include "tools/ulog.h"

namespace {

constexpr size_t REFUND_LIMIT = 20;

// Keeps `image` when it has the size (and is not forced), else replaces it
// by a white one; a failed creation leaves null.
void sizeImage(CIMAGE*& image, int width, int height, bool force) {
  if (image != nullptr && !force && image->width == width && image->height == height) return;
  free_cimage(image);
  image = kelvoCreateImage(width, height, 1, 255);
  if (image != nullptr && image->p == nullptr) free_cimage(image);
}

int64_t imageBytes(const CIMAGE* image) {
  const int64_t area = static_cast<int64_t>(image->width) * image->height;
  return image->depth == 0 ? area / 8 : area * image->depth;
}

}  // namespace

QvCommon::~QvCommon() {
  for (CIMAGE** image : {&MAINLAYERCIMAGE, &LAYER1CIMAGE, &LAYER2CIMAGE, &LAYER3CIMAGE, &BGLAYERCIMAGE,
                         &SAVEVERTCIMAGE, &SAVEHORICIMAGE, &LASSOLAYERCIMAGE}) {
    free_cimage(*image);
  }
}

CIMAGE** QvCommon::layer_field(const std::string& layer) {
  if (layer == "MAINLAYER") return &MAINLAYERCIMAGE;
  if (layer == "LAYER1") return &LAYER1CIMAGE;
  if (layer == "LAYER2") return &LAYER2CIMAGE;
  if (layer == "LAYER3") return &LAYER3CIMAGE;
  if (layer == "BGLAYER") return &BGLAYERCIMAGE;
  if (layer == "LASSOLAYER") return &LASSOLAYERCIMAGE;
  return nullptr;
}

void QvCommon::init_layer_cimage(std::string layer, int machineType, int rotation, bool force) {
  CIMAGE** field = layer_field(layer);
  if (field == nullptr) return;
  const CIMAGESIZE size = get_cimagesize(rotation, convert_machine_type(machineType));
  sizeImage(*field, size.width, size.height, force);
}

CIMAGE* QvCommon::determine_cimage(std::string layer, int machineType, int rotation) {
  CIMAGE** field = layer_field(layer);
  if (field == nullptr) {
    LOG(ERROR) << "determine_cimage error";
    return nullptr;
  }
  init_layer_cimage(layer, machineType, rotation, false);
  return *field;
}

void QvCommon::init_save_cimage(CIMAGESIZE size, bool force) {
  sizeImage(SAVEVERTCIMAGE, size.width, size.height, force);
  sizeImage(SAVEHORICIMAGE, size.width, size.height, force);
}

void QvCommon::init_trimming_rect() { TRIMMING_RECT_CV = cv::Rect(0, 0, 0, 0); }

void QvCommon::change_layer_save_flag(std::string layer) {
  if (layer == "MAINLAYER") {
    SAVE_MAINLAYER = true;
  } else if (layer == "LAYER1") {
    SAVE_LAYER1 = true;
  } else if (layer == "LAYER2") {
    SAVE_LAYER2 = true;
  } else if (layer == "LAYER3") {
    SAVE_LAYER3 = true;
  } else if (layer == "BGLAYER") {
    SAVE_BGLAYER = true;
  } else {
    LOG(ERROR) << "Unknown LAYER NAME";
  }
}

bool QvCommon::get_layer_save_flag(std::string layer) {
  if (layer == "MAINLAYER") return SAVE_MAINLAYER;
  if (layer == "LAYER1") return SAVE_LAYER1;
  if (layer == "LAYER2") return SAVE_LAYER2;
  if (layer == "LAYER3") return SAVE_LAYER3;
  if (layer == "BGLAYER") return SAVE_BGLAYER;
  return false;
}

void QvCommon::reset_cimage_by_layer(std::string layer) {
  CIMAGE** field = layer_field(layer);
  if (field != nullptr && *field != nullptr && (*field)->p != nullptr) setCimageValue(*field, 255);
}

void QvCommon::add_refund_list(CIMAGE* image) {
  if (REFUNDLIST.size() >= REFUND_LIMIT) REFUNDLIST.erase(REFUNDLIST.begin());
  if (image == nullptr) {
    LOG(ERROR) << "addRefundList cimage is nullptr";
    return;
  }
  const int64_t bytes = imageBytes(image);
  const CIMAGESIZE page = get_cimagesize(ROTATION_TYPE, convert_machine_type(MACHINETYPE));
  if (bytes != static_cast<int64_t>(page.width) * page.height) {
    LOG(ERROR) << "wrong refund curimage size";
    return;
  }
  unsigned char* code = nullptr;
  int length = 0;
  if (!compress_data_by_rle(image->p, static_cast<int>(bytes), code, length)) {
    LOG(ERROR) << "compress_data_by_rle error";
    code = nullptr;
    length = 0;
  }
  REFUNDLIST.emplace_back(code, length);
}
