// Titles made from the lasso selection and title modules put back for an
// existing title shadow stroke, and the title picture that titles and links
// share: the page's strokes drawn on the stored page and cut to the title
// rectangle.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "qv_file/qv_file_operation/qv_file_change.h"
#include "qv_file_add_annotation.h"
#include "qv_file_add_internal.h"
#include "qv_file_change_internal.h"
#include "draw_line/cimage.h"
#include "tools/ulog.h"

using namespace qvchange;

namespace {

// create_title reports every failure of the title module as 28, and a page
// that could not be saved after it as 54.
constexpr int kTitleNotCreated = 28;
constexpr int kPageNotSaved = 54;
// Smallest title side on the 1404-wide screen, and on split screens.
constexpr int kMinTitleSide = 21;
// Both minimum sides are in pixels of the 1404-wide screen; create_title converts them with
// get_real_length_by_machine_type before use.
constexpr int kMinTitleSideSplit = 28;

// The title module of a picture at `bitmapSite`: both rectangles `rectText`.
std::function<void(int, std::vector<ModuleItem>&)> titleModule(int level, const std::string& rectText, int style) {
  // The captures are copies, so the function stays usable after `rectText` is gone.
  // append_annotation calls it once the bitmap is written, because the bitmap's site is not
  // settled before that.
  return [level, rectText, style](int bitmapSite, std::vector<ModuleItem>& items) {
    Titlefeature title;
    MODULETITLE module;
    title.set_moduletitle(module, 0, level, rectText, rectText, static_cast<unsigned long>(bitmapSite), "KELVO_RLE",
                          style);
    title.generate_title_moduleitems_by_moduletitle(module, items);
  };
}

}  // namespace

// Draws `strokes` on a blank image of the whole stored page, cuts out the title rectangle and
// leaves it RLE-coded in `coded`. `titleRect` is in stored-page coordinates, while `strokes` come
// in screen coordinates and are converted here. They are taken by value, so the conversion does
// not touch the caller's list, such as PAGETRAILS.
int make_title_picture(const cv::Rect& titleRect, bool inside, std::vector<TrailContainer> strokes,
                       int screenMachine, int screenRotation, int pageCode, const std::string& fileModel,
                       const cv::Rect& trimming, const std::string& layerName, std::vector<unsigned char>& coded) {
  // Emptied first, so that a failed call leaves no bytes of an earlier picture behind.
  coded.clear();
  if (titleRect.width <= 0 || titleRect.height <= 0) {
    LOG(ERROR) << "title rect empty:" << rect_to_string(titleRect);
    return QV_ERR_INVALID_ARGUMENT;
  }
  const CIMAGESIZE size = get_cimagesize(pageCode, fileModel);
  // The picture is made at the rectangle's size: one that misses the page or
  // outgrows it is refused before any image is made.
  if (!qvadd::rect_fits_page(titleRect, size)) {
    LOG(ERROR) << "title rect out of page:" << qvadd::rect_log(titleRect) << " page:" << size.width << "x"
               << size.height;
    return QV_ERR_INVALID_ARGUMENT;
  }
  // An inside rectangle is cut where it lies. One that crosses the page edge is cut at the origin,
  // with the strokes shifted to match: for x -30, y 50, width 200 and height 100 the offset is
  // (30, -50) and the base is (0, 0, 200, 100), so strokes beyond the edge still come into the
  // picture.
  const cv::Rect base = inside ? titleRect : cv::Rect(0, 0, titleRect.width, titleRect.height);
  const cv::Point offset = inside ? cv::Point(0, 0) : cv::Point(-titleRect.x, -titleRect.y);
  const cv::Rect cut = format_rect_by_rotation(base, pageCode, fileModel);
  std::unique_ptr<CIMAGE, void (*)(CIMAGE*)> page(kelvoCreateImage(size.width, size.height, 1, 255),
                                                   free_cimage_for_unique_ptr);
  if (!page || page->p == nullptr) {
    LOG(ERROR) << "create_cimage_with_rotation_and_machine error";
    return QV_ERR_ALLOC;
  }
  convert_to_standard_trails(strokes, screenRotation, pageCode, convert_machine_type(screenMachine), fileModel,
                             trimming);
  redrawTrails(page.get(), strokes, layerName, nullptr, offset, false, true);
  // The canvas has the size of `titleRect`, not of `cut`, so the coded picture holds width times
  // height pixels even when the cut comes out smaller.
  cv::Mat title(titleRect.height, titleRect.width, CV_8UC1, cv::Scalar(255));
  if (cut.width > 0 && cut.height > 0) {
    // Taking the smaller size keeps source and target of copyTo equal: a cut 180 wide in a title
    // 200 wide fills columns 0 to 179 and leaves the last 20 at 255.
    const cv::Rect into(0, 0, std::min(cut.width, title.cols), std::min(cut.height, title.rows));
    cimage2Mat(page.get())(cv::Rect(cut.x, cut.y, into.width, into.height)).copyTo(title(into));
  }
  unsigned char* out = nullptr;
  int outLength = 0;
  // A newly made cv::Mat has no gaps between its rows, so `title.data` can be coded as one run of
  // total() bytes. A result without output counts as a failure as well.
  if (!compress_data_by_rle(title.data, static_cast<int>(title.total()), out, outLength) || out == nullptr ||
      outLength <= 0) {
    free_pointer(out);
    LOG(ERROR) << "compress_data_by_rle error";
    return QV_ERR_COMPRESS;
  }
  coded.assign(out, out + outLength);
  free_pointer(out);
  return QV_SUCCESS;
}

namespace qvadd {

std::vector<TrailContainer> framed_strokes(const std::vector<TrailContainer>& strokes, const TrailContainer& frame) {
  std::vector<TrailContainer> out;
  for (const TrailContainer& t : strokes) {
    if (std::find(frame.m_controlNums.begin(), frame.m_controlNums.end(), t.m_trailNumInPage) !=
        frame.m_controlNums.end()) {
      out.push_back(t);
    }
  }
  return out;
}

// The page digits follow the prefix directly, which is what QvfileChange::erase_titles_by_page
// matches on. y stands before x, so y decides first when the keys of one page are sorted, and the
// ordinals given to the erase functions count in sorted order.
std::string annotation_key(const std::string& prefix, int page, const cv::Rect& rect) {
  return prefix + padding_zero_page(page, false) + padding_zero_page(rect.y, true) + padding_zero_page(rect.x, true) +
         padding_zero_page(rect.height, true) + padding_zero_page(rect.width, true);
}

// The rectangle must overlap the page and be at most twice its size each way, but it may hang over
// the edge. On a page 1404 wide, x -100 with width 150 passes, x -100 with width 100 fails because
// it ends at 0, and a width of 2809 fails.
bool rect_fits_page(const cv::Rect& r, const CIMAGESIZE& page) {
  if (r.width <= 0 || r.height <= 0) return false;
  // In 64 bits, x + w cannot overflow for large int values.
  const int64_t x = r.x, y = r.y, w = r.width, h = r.height;
  if (w > 2 * int64_t{page.width} || h > 2 * int64_t{page.height}) return false;
  return x < page.width && y < page.height && x + w > 0 && y + h > 0;
}

bool rect_within_page(const cv::Rect& r, const CIMAGESIZE& page) {
  return is_rect_contain(r, cv::Rect(0, 0, page.width, page.height));
}

std::string rect_log(const cv::Rect& r) {
  return "[" + std::to_string(r.width) + " x " + std::to_string(r.height) + " from (" + std::to_string(r.x) + ", " +
         std::to_string(r.y) + ")]";
}

// `readCode` is what the caller wants back for a page out of range or a failed read; a null
// `common` gives QV_ERR_INVALID_ARGUMENT instead. `common` is not used here beyond that check, but
// the callers read from it after a success.
int load_annotation_page(QvCommon* common, const std::string& path, int page, Fileindex& index,
                         Filefeature& filefeature, Pagefeature& pagefeature, int readCode) {
  if (common == nullptr) {
    LOG(ERROR) << "no note context";
    return QV_ERR_INVALID_ARGUMENT;
  }
  if (page < 1 || page > kMaxKeyPage) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error, page out of range:" << page;
    return readCode;
  }
  // Just the orientation is asked for, so `pagefeature` is incomplete afterwards and must not be
  // written back to the file.
  PagefeatureReadFlag flags;
  flags.set_all(false);
  flags.orientation = true;
  if (QvfileLoad().load_fileindex_filefeature_pagefeature(path, index, filefeature, pagefeature, page, flags) != 0) {
    LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
    return readCode;
  }
  return QV_SUCCESS;
}

int selection_picture(QvCommon* common, const std::string& path, int page, const std::string& layer,
                      Fileindex& index, cv::Rect& stored, std::vector<unsigned char>& picture) {
  if (common == nullptr) {
    LOG(ERROR) << "no note context";
    return QV_ERR_INVALID_ARGUMENT;
  }
  const cv::Rect shown = common->SHADOW_RECT_CV;
  const int rotation = common->ROTATION_TYPE;
  const std::string screenModel = convert_machine_type(MACHINETYPE);
  const CIMAGESIZE screen = get_cimagesize(rotation, screenModel);
  if (!selection_on_screen(shown, screen)) {
    LOG(ERROR) << "shadow rect error:" << rect_log(shown);
    return QV_ERR_MISSING_ELEMENT;
  }
  Filefeature filefeature;
  Pagefeature pagefeature;
  int code = load_annotation_page(common, path, page, index, filefeature, pagefeature, QV_ERR_INDEX_LOAD);
  if (code != QV_SUCCESS) return code;
  const std::string fileModel = filefeature.fetch_machine_type();
  const int pageCode = get_cimagesize(pagefeature.ORIENTATION, fileModel).rotationType;
  const cv::Rect trimming = common->TRIMMING_RECT_CV;
  stored = convert_to_standard_rect(shown, rotation, pageCode, screenModel, fileModel, trimming);
  const bool inside = rect_within_page(shown, screen);
  LOG(INFO) << (inside ? "in" : "out");
  return make_title_picture(stored, inside, common->REGIONALTRAILS, MACHINETYPE, rotation, pageCode, fileModel,
                            trimming, layer, picture);
}

// The rectangle has to start at least two pixels before the far edge and end at least one pixel
// past the near one. With a screen 1404 wide, x 1402 passes and 1403 does not; x -50 needs a width
// of 51 or more.
bool selection_on_screen(const cv::Rect& r, const CIMAGESIZE& screen) {
  const int64_t x = r.x, y = r.y, w = r.width, h = r.height;
  return x <= screen.width - 2 && y <= screen.height - 2 && x + w >= 1 && y + h >= 1 && rect_fits_page(r, screen);
}

// Appends bitmap, module, index and tail in that order, since the module holds the bitmap's site,
// the index holds the module's and the tail comes last. `insertCode` is returned when the key
// cannot be inserted.
int append_annotation(const std::string& path, Fileindex& index, const std::vector<unsigned char>& picture,
                      const std::function<void(int bitmapSite, std::vector<ModuleItem>& items)>& module,
                      const std::string& key, int insertCode, DIRTYDATA* dirty) {
  // The counter is moved in a copy, and the caller's value follows after the whole append has
  // succeeded.
  DIRTYDATA counted = dirty != nullptr ? *dirty : DIRTYDATA();
  AppendStep step(path);
  int code = step.open("open file failed", true);
  if (code == QV_SUCCESS) {
    FILE*& fp = step.fp();
    const int bitmapSite = step.site();
    if (!write_data_to_file(fp, picture.data(), static_cast<int>(picture.size()))) {
      LOG(ERROR) << " write_data_to_file failed";
      code = QV_ERR_WRITE;
    } else {
      const int moduleSite = step.site();
      std::vector<ModuleItem> items;
      module(bitmapSite, items);
      if (!write_moduleitem_to_file(fp, items, false)) {
        LOG(ERROR) << "write_moduleitem_to_file failed";
        code = QV_ERR_WRITE;
      } else {
        // The counter's entry goes out in the same index write as the new key. create_title passes
        // null here, because its page save moves the counter afterwards.
        if (dirty != nullptr) index.change_modulesii_site_for_dirtypages(counted);
        if (index.insert_modulesii(key, moduleSite) != 0) {
          LOG(ERROR) << "insert_modulesii error";
          code = insertCode;
        } else {
          code = writeIndexAndTail(fp, index.m_fileindex_modulesiis, "write_modulesii_to_file failed");
        }
      }
    }
  }
  code = step.finish(code, QV_ERR_CLOSE, "fclose error");
  if (code == QV_SUCCESS && dirty != nullptr) *dirty = counted;
  return code;
}

}  // namespace qvadd

// Takes what it needs from the shadow stroke: the rectangle, the numbers of the framed strokes,
// the level from predictName and the style from m_trailType. The framed strokes themselves come
// from PAGETRAILS.
int QvfileAdd::restore_title(QvCommon* common, std::string path, int page, TrailContainer title_stroke,
                             int machine_type, int rotation) {
  const cv::Rect shown = parse_shadowtrail_rect(title_stroke);
  LOG(INFO) << "refund title_rect:" << qvadd::rect_log(shown);
  Fileindex index;
  Filefeature filefeature;
  Pagefeature pagefeature;
  // Must come before the first use of `common`, since the null check is in there.
  int code = qvadd::load_annotation_page(common, path, page, index, filefeature, pagefeature, QV_ERR_READ);
  if (code != QV_SUCCESS) return code;
  const std::string fileModel = filefeature.fetch_machine_type();
  const int pageCode = pagefeature.ORIENTATION;
  const std::string screenModel = convert_machine_type(machine_type);
  if (!qvadd::rect_fits_page(shown, get_cimagesize(rotation, screenModel))) {
    LOG(ERROR) << "title rect out of page:" << qvadd::rect_log(shown);
    return QV_ERR_INVALID_ARGUMENT;
  }
  const cv::Rect stored =
      convert_to_standard_rect(shown, rotation, pageCode, screenModel, fileModel, common->TRIMMING_RECT_CV);
  const bool inside = qvadd::rect_within_page(stored, get_cimagesize(pageCode, fileModel));
  std::vector<unsigned char> picture;
  code = make_title_picture(stored, inside, qvadd::framed_strokes(common->PAGETRAILS, title_stroke), machine_type,
                                rotation, pageCode, fileModel, common->TRIMMING_RECT_CV, "MAINLAYER", picture);
  if (code != QV_SUCCESS) return code;

  // The level is kept as four digits in front of predictName; a stroke
  // without them gets the module's default level.
  int level = 1;
  const std::string digits = title_stroke.rrd.predictName.substr(0, 4);
  // A name starting with "0002" gives level 2. After a failed parse the level is set again,
  // whatever was left in it.
  if (!parse_leading_int(digits, level)) level = 1;
  const int style = title_stroke.m_trailType;
  const std::string rectText = rect_to_string(stored);
  return qvadd::append_annotation(
      path, index, picture,
      titleModule(level, rectText, style),
      qvadd::annotation_key("TITLE_", page, stored), QV_ERR_WRITE, &common->DIRTY_DATA);
}

int QvfileAdd::create_title(QvCommon* common, std::string path, int page, int level, int style) {
  if (common == nullptr) {
    LOG(ERROR) << "no note context";
    LOG(ERROR) << "create_title_func error";
    return kTitleNotCreated;
  }
  const int side = get_real_length_by_machine_type(
      is_split_rotation(common->ROTATION_TYPE) ? kMinTitleSideSplit : kMinTitleSide, MACHINETYPE);
  // Enlarges the selection in `common` itself. It must happen before selection_picture reads the
  // rectangle, so that the picture, the key and the frame drawn later share one size.
  resize_rect_by_leftpoint_with_min(common->SHADOW_RECT_CV, side, side);

  Fileindex index;
  cv::Rect stored;
  std::vector<unsigned char> picture;
  int code = qvadd::selection_picture(common, path, page, common->REGIONALLAYER, index, stored, picture);
  if (code == QV_SUCCESS) {
    const std::string rectText = rect_to_string(stored);
    code = qvadd::append_annotation(
        path, index, picture,
        titleModule(level, rectText, style),
        qvadd::annotation_key("TITLE_", page, stored), QV_ERR_WRITE, nullptr);
  }
  if (code != QV_SUCCESS) {
    LOG(ERROR) << "create_title_func error";
    return kTitleNotCreated;
  }

  SHADOW_INFO info;
  info.style = style;
  info.rect = common->SHADOW_RECT_CV;
  info.rect_ori = common->SHADOW_RECT_CV;
  // The main layer goes into the refund list before the frame is drawn on it; afterwards the image
  // without the frame would be gone.
  common->add_refund_list(common->MAINLAYERCIMAGE);
  draw_shadow_trail(common, page, style, level, common->SHADOW_RECT_CV, 0, info, 0, 1.0);
  // The frame is now part of the main layer, which the save below writes.
  common->change_layer_save_flag("MAINLAYER");
  // The title module is already in the file at this point. If the save fails it stays there, as
  // save_note_page cuts back no further than to its own start, and the separate code lets the
  // caller tell the two cases apart.
  if (!QvfileChange().save_note_page(common, path, page, "MAINLAYER", common->PAGETRAILS, MACHINETYPE,
                                     common->ROTATION_TYPE, false)) {
    LOG(ERROR) << "save_note_page error";
    return kPageNotSaved;
  }
  return QV_SUCCESS;
}
