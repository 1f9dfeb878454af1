/*
 * Keeps the state of an open page: one image per layer, the flags for layers to be saved, the
 * strokes, and the undo and redo lists of compressed images. Layer names are resolved in two
 * lookup methods that return the address of a member or null, and the other methods read, replace
 * or blank the image through that address. Images are created white at the page size for a machine
 * type and rotation. note_init_process or mark_init_process sets the machine type and the rotation
 * rectangles, so one of them has to run before methods that rely on MACHINETYPE. The destructor
 * frees the images and lists and also drops drawing caches shared by the process.
 */
#include "qv_common/qv_common.h"


#include <utility>

#include "draw_line/drawpara.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_utility.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"
#include "tools/verinfo.h"

// ---- RefundEntry ----------------------------------------------------------------

RefundEntry::~RefundEntry() { free_pointer(data); }

// Takes over the buffer and empties the source, as both destructors would otherwise free the same
// memory.
RefundEntry::RefundEntry(RefundEntry&& other) noexcept : data(other.data), length(other.length) {
  other.data = nullptr;
  other.length = 0;
}

RefundEntry& RefundEntry::operator=(RefundEntry&& other) noexcept {
  // Without this test, a self-assignment would free the very buffer the entry is to keep.
  if (this != &other) {
    free_pointer(data);
    data = other.data;
    length = other.length;
    other.data = nullptr;
    other.length = 0;
  }
  return *this;
}

// ---- Life ------------------------------------------------------------------------

QvCommon::QvCommon() {
  LOG(INFO) << "QvCommon begin";
  showLibRecgVersion();
  LOG(INFO) << "QvCommon end";
}

QvCommon::~QvCommon() {
  LOG(INFO) << "~QvCommon";
  free_refunds();
  free_restores();
  free_cimages();
  free_trails();
  // The stroke library's shared eraser work images go with the context.
  releaseEraseTrailBigImageFindByBit();
  {
    // Dropping the shared drawing context drops every drawing cache of the
    // process; other contexts rebuild them on their next drawing.
    DRAW_PARA fresh;
    // Declared after `fresh`, so the lock is released first when the block ends, and the old
    // drawing context, by then in `fresh`, is destroyed without holding the mutex.
    std::lock_guard<std::mutex> lock(REDRAW_MUTEX);
    swap(G_DRAW_PARA, fresh);
  }
}

// ---- Images by layer name ------------------------------------------------------

CIMAGE** QvCommon::layer_image_field(const std::string& layer) {
  // Returns the address of the member, not the image, so that callers can create or replace the
  // image in place. The member itself may still be null.
  if (layer == "MAINLAYER") return &MAINLAYERCIMAGE;
  if (layer == "LAYER1") return &LAYER1CIMAGE;
  if (layer == "LAYER2") return &LAYER2CIMAGE;
  if (layer == "LAYER3") return &LAYER3CIMAGE;
  if (layer == "BGLAYER") return &BGLAYERCIMAGE;
  if (layer == "LASSOLAYER") return &LASSOLAYERCIMAGE;
  return nullptr;
}

// LASSOLAYER has an image but no save flag, so it gives null here just like an unknown name.
bool* QvCommon::layer_save_flag_field(const std::string& layer) {
  if (layer == "MAINLAYER") return &SAVE_MAINLAYER;
  if (layer == "LAYER1") return &SAVE_LAYER1;
  if (layer == "LAYER2") return &SAVE_LAYER2;
  if (layer == "LAYER3") return &SAVE_LAYER3;
  if (layer == "BGLAYER") return &SAVE_BGLAYER;
  return nullptr;
}

namespace {

// A new white 8-bit image; null when either the record or its pixels could
// not be made.
CIMAGE* make_white_cimage(int width, int height) {
  CIMAGE* image = kelvoCreateImage(width, height, 1, 255);
  // An image record without pixels is of no use to callers; free_cimage resets the pointer as
  // well, so the return below gives null.
  if (image != nullptr && image->p == nullptr) free_cimage(image);
  return image;
}

// Keeps `image` when it has the size (and `force` is false), else replaces
// it by a new white image of that size; a failed creation leaves it null.
// False only when no image of the size is held afterwards.
bool fit_white_image(CIMAGE*& image, int width, int height, bool force) {
  // A kept image is not blanked: its pixels stay. An image of 100 by 50 asked for at 50 by 100 is
  // replaced, as both sides must match.
  if (image != nullptr && !force && image->width == width && image->height == height) return true;
  free_cimage(image);
  image = make_white_cimage(width, height);
  return image != nullptr;
}

}  // namespace

void QvCommon::init_layer_cimage(std::string layer, int machineType, int rotation, bool force) {
  CIMAGE** field = layer_image_field(layer);
  if (field == nullptr) return;
  const CIMAGESIZE size = get_cimagesize(rotation, convert_machine_type(machineType));
  fit_white_image(*field, size.width, size.height, force);
}

// Creates the image on demand or replaces one of another size, so the result is null only for an
// unknown name or a failed creation. determine_cimage_and_seq, in contrast, never creates one.
CIMAGE* QvCommon::determine_cimage(std::string layer, int machineType, int rotation) {
  CIMAGE** field = layer_image_field(layer);
  if (field == nullptr) {
    LOG(ERROR) << "determine_cimage error";
    return nullptr;
  }
  init_layer_cimage(layer, machineType, rotation, false);
  return *field;
}

CIMAGE* QvCommon::determine_cimage_and_seq(int& layerNumber, std::string layer) {
  // Set first so that a refused name leaves -1. A known layer without an image gives its number
  // and a null pointer, so callers have to test both.
  layerNumber = -1;
  if (layer == "LASSOLAYER" || layer_image_field(layer) == nullptr) {
    LOG(ERROR) << "determine_cimage_and_seq error";
    return nullptr;
  }
  layerNumber = convert_layer(layer);
  return *layer_image_field(layer);
}

void QvCommon::generate_layer_cimage_by_rotation(std::string layer, int rotation) {
  CIMAGE** field = layer_image_field(layer);
  // A layer without an image stays without one. An existing image of another size is replaced by a
  // white one, so its drawing is lost and has to be redone.
  if (field == nullptr || *field == nullptr) return;
  const CIMAGESIZE size = get_cimagesize(rotation, convert_machine_type(MACHINETYPE));
  fit_white_image(*field, size.width, size.height, false);
}

bool QvCommon::init_save_cimage(CIMAGESIZE size, bool force) {
  // Both results are stored before they are combined; with the calls joined by &&, a failure of
  // the first would leave the second image untouched.
  const bool vert = fit_white_image(SAVEVERTCIMAGE, size.width, size.height, force);
  const bool hori = fit_white_image(SAVEHORICIMAGE, size.width, size.height, force);
  return vert && hori;
}

void QvCommon::init_trimming_rect() { TRIMMING_RECT_CV = cv::Rect(0, 0, 0, 0); }

// ---- Canvas set-up -------------------------------------------------------------

namespace {

// Steps shared by both set-ups: machine type, the rotation rectangles and
// the trimming rectangle.
void set_machine_and_rotation_rects(int machineType) {
  MACHINETYPE = machineType;
  const std::string name = convert_machine_type(machineType);
  const CIMAGESIZE vert = get_cimagesize(1000, name);
  const CIMAGESIZE hori = get_cimagesize(1090, name);
  const CIMAGESIZE ud = get_cimagesize(2090, name);
  const CIMAGESIZE lr = get_cimagesize(2000, name);
  ROTATION_VERT_RECT_CV = cv::Rect(0, 0, vert.width, vert.height);
  ROTATION_HORI_RECT_CV = cv::Rect(0, 0, hori.width, hori.height);
  ROTATION_UD_RECT_CV = cv::Rect(0, 0, ud.width, ud.height);
  ROTATION_LR_RECT_CV = cv::Rect(0, 0, lr.width, lr.height);
}

// A missing image becomes white at the page size of the rotation code; an
// existing one stays whatever its size.
bool make_if_missing(CIMAGE*& image, int rotation, const std::string& machineName) {
  if (image != nullptr) return true;
  const CIMAGESIZE size = get_cimagesize(rotation, machineName);
  image = make_white_cimage(size.width, size.height);
  return image != nullptr;
}

}  // namespace

bool QvCommon::note_init_process(int machineType) {
  set_machine_and_rotation_rects(machineType);
  init_trimming_rect();
  const std::string name = convert_machine_type(machineType);
  // Existing images are kept, so a repeated call only makes what is still absent. After a failure,
  // images already made stay with the context.
  if (!make_if_missing(SAVEHORICIMAGE, 1090, name) || !make_if_missing(SAVEVERTCIMAGE, 1000, name)) {
    LOG(ERROR) << "kelvoCreateImage failed";
    return false;
  }
  return true;
}

bool QvCommon::mark_init_process(int machineType) {
  set_machine_and_rotation_rects(machineType);
  init_trimming_rect();
  const std::string name = convert_machine_type(machineType);
  // Unlike note_init_process, this set-up also provides the main layer's image, made at rotation
  // code 1000.
  if (MAINLAYERCIMAGE == nullptr) {
    LOG(INFO) << "MAINLAYERCIMAGE create";
    if (!make_if_missing(MAINLAYERCIMAGE, 1000, name)) {
      LOG(ERROR) << "kelvoCreateImage error";
      return false;
    }
  }
  if (!make_if_missing(SAVEHORICIMAGE, 1090, name) || !make_if_missing(SAVEVERTCIMAGE, 1000, name)) {
    LOG(ERROR) << "kelvoCreateImage failed";
    return false;
  }
  return true;
}

// ---- Save flags ----------------------------------------------------------------

void QvCommon::change_layer_save_flag(std::string layer) {
  bool* flag = layer_save_flag_field(layer);
  if (flag == nullptr) {
    LOG(INFO) << "Unknown LAYER NAME";
    return;
  }
  *flag = true;
}

bool QvCommon::get_layer_save_flag(std::string layer) {
  bool* flag = layer_save_flag_field(layer);
  return flag != nullptr && *flag;
}

void QvCommon::log_layer_save_flag() {
  LOG(INFO) << " M:" << (SAVE_MAINLAYER ? 1 : 0) << " F:" << (SAVE_LAYER1 ? 1 : 0) << " S:" << (SAVE_LAYER2 ? 1 : 0)
            << " T:" << (SAVE_LAYER3 ? 1 : 0) << " B:" << (SAVE_BGLAYER ? 1 : 0);
}

// True tells the caller to stop: after a failed load the strokes in memory are not those of the
// page, and saving them would overwrite good content.
bool QvCommon::page_write_refused(const char* who) const {
  if (!PAGE_LOAD_FAILED) return false;
  LOG(ERROR) << who << ": the open page was not loaded, nothing saved";
  return true;
}

// ---- Blanking ------------------------------------------------------------------

void QvCommon::reset_cimages() {
  // The layer images are whitened but kept, so later drawing needs no new allocation, while the
  // strokes are released. The two save images are not touched.
  for (CIMAGE* image :
       {MAINLAYERCIMAGE, LAYER1CIMAGE, LAYER2CIMAGE, LAYER3CIMAGE, BGLAYERCIMAGE, LASSOLAYERCIMAGE}) {
    if (image != nullptr && image->p != nullptr) setCimageValue(image, 255);
  }
  free_trails();
}

void QvCommon::reset_cimage_by_layer(std::string layer) {
  CIMAGE** field = layer_image_field(layer);
  if (field != nullptr && *field != nullptr) setCimageValue(*field, 255);
}

// ---- Undo and redo -------------------------------------------------------------

void QvCommon::add_refund_list(CIMAGE* image) {
  // Makes room before adding by dropping the oldest entry, so the list does not grow past
  // QV_REFUND_LIST_MAX here.
  if (REFUNDLIST.size() >= QV_REFUND_LIST_MAX) free_refund();
  if (image == nullptr) {
    LOG(ERROR) << "addRefundList cimage is nullptr";
    return;
  }
  // Depth 0 means one bit per pixel: 1000 by 800 gives 100000 bytes, against 800000 at depth 1.
  // The widening to 64 bits comes before the multiplication, which keeps large sizes from
  // overflowing. The result must equal the screen's width times height, so a screen-sized image of
  // depth 0 is refused.
  const int64_t bytes = image->depth == 0 ? static_cast<int64_t>(image->width) * image->height / 8
                                          : static_cast<int64_t>(image->width) * image->height * image->depth;
  const CIMAGESIZE screen = get_cimagesize(ROTATION_TYPE, convert_machine_type(MACHINETYPE));
  if (bytes != static_cast<int64_t>(screen.width) * screen.height) {
    LOG(ERROR) << "wrong refund curimage size";
    return;
  }
  unsigned char* code = nullptr;
  int codeLength = 0;
  if (!compress_data_by_rle(image->p, static_cast<int>(bytes), code, codeLength)) {
    LOG(ERROR) << "compress_data_by_rle error";
  }
  // The entry is added even if compression gave no data, with a null pointer and length 0, so
  // whoever reads the list must expect such entries.
  REFUNDLIST.emplace_back(code, code == nullptr ? 0 : codeLength);
}

void QvCommon::cancel_refund_list() {
  // Takes back the newest entry, whereas free_refund drops the oldest from the front.
  if (!REFUNDLIST.empty()) REFUNDLIST.pop_back();
}

void QvCommon::free_refund() {
  if (!REFUNDLIST.empty()) REFUNDLIST.pop_front();
}

void QvCommon::free_restore() {
  if (!RESTORELIST.empty()) RESTORELIST.pop_front();
}

void QvCommon::free_refunds() { REFUNDLIST.clear(); }

void QvCommon::free_restores() { RESTORELIST.clear(); }

void QvCommon::clean_restore_list() {
  free_restores();
  for (TrailContainer& trail : PAGETRAILS) {
    // Once the redo images are gone, strokes in these three states are set to -99. They stay in
    // PAGETRAILS, so positions in the vector do not shift.
    if (trail.m_trailStatus == -1 || trail.m_trailStatus == -2 || trail.m_trailStatus == -10) {
      trail.m_trailStatus = -99;
    }
  }
}

// ---- Releases ------------------------------------------------------------------

void QvCommon::free_cimages() {
  // The list holds addresses of the members so that free_cimage resets the members themselves;
  // with copies of the pointers, they would be left pointing at freed images.
  for (CIMAGE** field : {&MAINLAYERCIMAGE, &LAYER1CIMAGE, &LAYER2CIMAGE, &LAYER3CIMAGE, &BGLAYERCIMAGE,
                         &SAVEVERTCIMAGE, &SAVEHORICIMAGE, &LASSOLAYERCIMAGE, &TRAILERASERCIMAGE, &REFUNDCIMAGE}) {
    free_cimage(*field);
  }
}

// Swapping with an empty temporary gives the memory back, while clear() would keep the vector's
// capacity.
void QvCommon::free_trails() { std::vector<TrailContainer>().swap(PAGETRAILS); }
