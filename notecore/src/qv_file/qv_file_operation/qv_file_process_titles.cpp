// Title writers of whole-file rewrites: titles copied as stored, with their
// colours and styles converted, with whole-page bitmaps of the older formats
// cut down to the title, with title strokes generated beside them; and title
// modules built from a page's title strokes. Also the bitmap helpers that
// the link writers share.
#include <memory>

#include "draw_line/cimage.h"
#include "qv_basic/qv_compression.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_image.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"
#include "qv_file/qv_file_operation/qv_file_process.h"
#include "qv_file_change_internal.h"
#include "qv_file_process_internal.h"
#include "qv_lasso/qv_lasso_utility.h"
#include "tools/ulog.h"

using qvchange::stream_site;
using qvprocess::failDestination;
using qvprocess::keyPage;
using qvprocess::writeBitmapModules;
using qvprocess::writeBlock;

// ---- Bitmap helpers of titles and links --------------------------------------------------

namespace {

using ImageHolder = std::unique_ptr<CIMAGE, void (*)(CIMAGE*)>;

// The holder is empty when the image cannot be created, so callers have to test it before use.
// Otherwise it frees the image on every way out.
ImageHolder makeImage(int width, int height) {
  return ImageHolder(kelvoCreateImage(width, height, 1, 255), free_cimage_for_unique_ptr);
}

}  // namespace

// Run-length codes the pixels of an image. The length passed on is total(), a count of pixels, so
// it equals the bytes to read only for images with one byte per pixel. On failure coded keeps what
// it held and codedLength must not be used.
bool qvprocess::codeImage(const cv::Mat& image, MallocBytes& coded, int& codedLength) {
  unsigned char* data = nullptr;
  codedLength = 0;
  // The coder reads one unbroken run of bytes. An image cut out of a wider one has gaps between
  // its rows, which would be coded as pixels, so such an image is cloned first; the local Mat
  // keeps the clone alive while it is read.
  const cv::Mat continuous = image.isContinuous() ? image : image.clone();
  if (!compress_data_by_rle(continuous.data, static_cast<int>(continuous.total()), data, codedLength) ||
      data == nullptr || codedLength <= 0) {
    // The coder may have allocated a buffer before it failed. It is not yet owned by coded, so it
    // has to be freed here; free accepts null.
    free(data);
    LOG(ERROR) << "compress_data_by_rle error";
    return false;
  }
  coded.reset(data);
  return true;
}

// Decodes a whole page of the older formats and copies the part under rect into the top left
// corner of a new image of rect's size, which is then coded. The result tells at which stage it
// stopped: creating the images, decoding or coding.
qvprocess::CutResult qvprocess::cutOldPageBitmap(const cv::Rect& rect, const std::string& machineName,
                                                 const std::function<bool(unsigned char*&, int)>& decode,
                                                 MallocBytes& coded, int& codedLength) {
  ImageHolder page = makeImage(OLD_SCREEN_WID, OLD_SCREEN_HEI);
  // The size is tested before an image is made, since rect comes from stored text. The null
  // deleter of the empty holder does no harm: unique_ptr calls its deleter only for a non-null
  // pointer.
  ImageHolder cut = picture_size_fits(rect.size()) ? makeImage(rect.width, rect.height) : ImageHolder(nullptr, nullptr);
  if (!page || !cut) return CutResult::Image;
  // decode takes the pointer by reference, so it gets a local copy and page->p keeps the address
  // that belongs to the image.
  unsigned char* pixels = page->p;
  if (!decode(pixels, OLD_SCREEN_WID * OLD_SCREEN_HEI)) return CutResult::Decode;
  // Clipped to the machine's portrait page and to the page that was
  // decoded, which is smaller than the large machine's page.
  const cv::Rect clip =
      format_rect_by_rotation(rect, 1000, machineName) & cv::Rect(0, 0, OLD_SCREEN_WID, OLD_SCREEN_HEI);
  cv::Mat target = cimage2Mat(cut.get());
  // A title 200 wide that reaches 50 pixels past the right edge has a clip 150 wide; the other 50
  // columns keep the fill of the new image. With no overlap at all the bitmap stays blank but is
  // still coded, so the record keeps a bitmap of its full size.
  if (clip.width > 0 && clip.height > 0) {
    cimage2Mat(page.get())(clip).copyTo(target(cv::Rect(0, 0, clip.width, clip.height)));
  }
  return codeImage(target, coded, codedLength) ? CutResult::Done : CutResult::Code;
}

// Draws the strokes that a title or link stroke lists in m_controlNums on an empty page and cuts
// out the part under rect. Expects the size of rect to have passed picture_size_fits, as
// writeShadowsByTrails ensures before the call.
int qvprocess::drawMembersBitmap(const TrailContainer& shadow, const cv::Rect& rect,
                                 const std::vector<TrailContainer>& trails, int orientation,
                                 const std::string& machineName, MallocBytes& coded, int& codedLength) {
  cv::Rect region = rect;
  cv::Point shift(0, 0);
  // A rectangle that is not within the page cannot be cut from it directly, so the strokes are
  // moved until it starts at the origin. For x 1500 and y -40 the shift is (-1500, 40): a point at
  // (1510, -30) is drawn at (10, 10), and the region starts at (0, 0).
  if (!is_rect_within_screen_area_by_rotation(rect, orientation)) {
    region = cv::Rect(0, 0, rect.width, rect.height);
    shift = cv::Point(-rect.x, -rect.y);
  }
  region = format_rect_by_rotation(region, orientation, machineName);
  std::vector<TrailContainer> members;
  // Members are gathered in the order of the page's strokes, not in that of the listed numbers, so
  // strokes overlap as they follow each other in trails. Listed numbers without a stroke are
  // passed over.
  for (const TrailContainer& trail : trails) {
    for (int32_t number : shadow.m_controlNums) {
      if (number == trail.m_trailNumInPage) {
        members.push_back(trail);
        // Stops at the first match, so a number listed twice does not add its stroke twice.
        break;
      }
    }
  }
  ImageHolder page(create_cimage_with_rotation_and_machine(machineName, orientation), free_cimage_for_unique_ptr);
  if (!page) {
    LOG(ERROR) << "create_cimage_with_rotation_and_machine error";
    return QV_ERR_ALLOC;
  }
  ImageHolder bitmap = makeImage(rect.width, rect.height);
  if (!bitmap) {
    LOG(ERROR) << "kelvoCreateImage error";
    return QV_ERR_ALLOC;
  }
  // Has to come before the copy below, which takes the drawn pixels from the page.
  redrawTrails(page.get(), members, "MAINLAYER", nullptr, shift, false, true);
  cv::Mat target = cimage2Mat(bitmap.get());
  // The region lies inside the page and is never larger than the bitmap.
  if (region.width > 0 && region.height > 0) {
    cimage2Mat(page.get())(region).copyTo(target(cv::Rect(0, 0, region.width, region.height)));
  }
  return codeImage(target, coded, codedLength) ? QV_SUCCESS : QV_ERR_COMPRESS;
}

// ---- Title copies -------------------------------------------------------------------------

namespace {

// Short key: page, then y and x of the title rectangle.
std::string shortTitleKey(Titlefeature& title, const ModuleItem& source) {
  // Uses y before x, like the long key, but leaves out the size: page 2, x 30 and y 400 give
  // "TITLE_" followed by 2, 400 and 30, each padded. Titles that are copied with their stored
  // bitmap get this form.
  const cv::Rect rect = string_to_rect(title.TITLERECT);
  return "TITLE_" + padding_zero_page(keyPage(source.key, 6), false) + padding_zero_page(rect.y, false) +
         padding_zero_page(rect.x, false);
}

// Long key: page, then y, x, height and width; negative values as 0000.
std::string longTitleKey(int page, const cv::Rect& rect) {
  // Has the same layout as linkKey but for the prefix. It names titles whose bitmap is made anew,
  // either cut from an old page or drawn from strokes.
  return "TITLE_" + padding_zero_page(page, false) + padding_zero_page(rect.y, true) +
         padding_zero_page(rect.x, true) + padding_zero_page(rect.height, true) +
         padding_zero_page(rect.width, true);
}

// Counterpart of storedLinkBitmap with the same contract: the bytes stay with the record, and a
// site assigned through the returned reference changes the record.
int& storedTitleBitmap(Titlefeature& title, unsigned char*& data, int& length) {
  data = title.m_compress_title_data;
  length = title.m_compress_title_len;
  return title.TITLEBITMAP;
}

// Every title of the source with its bitmap, checked against the items.
// `countLog` names the two counts in the mismatch line. 0 or 13.
int loadTitles(QvfileLoad& load, const std::string& path, Fileindex& fileindex, const std::vector<ModuleItem>& titles,
               std::vector<Titlefeature>& records, const char* recordsName, const char* itemsName) {
  if (load.load_note_titlefeature_list(records, fileindex, path) != 0) {
    LOG(ERROR) << "load_note_titlefeature_list error";
    return QV_ERR_FILEFEATURE_LOAD;
  }
  // Callers pair records[i] with titles[i] to get rectangle and page. With unequal counts a title
  // could be given the page of another, so the load counts as failed.
  if (records.size() != titles.size()) {
    LOG(ERROR) << "title num error." << " " << recordsName << ":" << records.size() << " " << itemsName << ":"
               << titles.size();
    return QV_ERR_FILEFEATURE_LOAD;
  }
  return QV_SUCCESS;
}

// The title stroke that the upgrade to title strokes puts beside a copied
// title: its rectangle in the digitiser frame of the older formats.
TrailContainer generatedTitleTrail(Titlefeature& title, int page, const std::string& machineName) {
  TrailContainer trail;
  trail.m_trailType = TRAIL_TYPE_TITLE_MIN;
  trail.penType = 0;
  trail.penColor = 0;
  trail.m_thickness = (machineName == "T7" || machineName == "R7Q") ? 1500 : 2000;
  trail.recMod = 0;
  trail.pageNum = page;
  trail.trailNum = 0;
  trail.flagSpecial = 0;
  trail.preNum = 0;
  trail.layer = 0;
  // The limits are swapped, height for x and width for y, because the frame is turned against the
  // screen. They have to match the frame that the rectangle is converted with below.
  trail.maxX = OLD_SCREEN_HEI;
  trail.maxY = OLD_SCREEN_WID;
  trail.m_trailNumInPage = 0;
  // write_titles_by_trails later reads the first four characters of this name as a number, so it
  // must stay numeric.
  trail.rrd.predictName = "0001";
  const cv::Rect rect = string_to_rect(title.TITLERECT);
  // Serves only to tell the conversion the size of the turned frame; it is zeroed and holds no
  // pixels.
  CIMAGE frame{};
  frame.width = static_cast<int16_t>(OLD_SCREEN_HEI);
  frame.height = static_cast<int16_t>(OLD_SCREEN_WID);
  const cv::Rect turned = cvtRectAxes_lUp0_2_rUp0(frame, rect);
  LOG(INFO) << "update title_rect:" << rect;
  LOG(INFO) << "rect_dst_rup0:" << turned;
  // The stroke consists of two opposite corners. A turned rectangle at (100, 200), 50 wide and 300
  // high, gives (100, 200) and (150, 500).
  trail.m_points = {cv::Point(turned.x, turned.y), cv::Point(turned.x + turned.width, turned.y + turned.height)};
  // Pressures, angles and draw flags run parallel to the points, so each needs exactly two
  // entries. Adding a point means enlarging all three.
  trail.pressures.assign(2, 0);
  trail.angles.assign(2, kelvoPoint{0, 0});
  trail.flagDraw.assign(2, true);
  return trail;
}

}  // namespace

int QvfileProcess::write_title(std::string path, FILE*& fp, std::vector<ModuleItem>& titles,
                               std::vector<ModuleItem>& items, Fileindex& fileindex) {
  QV_TIMER timer;
  std::vector<Titlefeature> records;
  // As in write_link, the load result goes on to copyRecords instead of being returned here. The
  // timer covers both loading and copying.
  const int loaded = loadTitles(m_load, path, fileindex, titles, records, "titlefeature_vector", "title_moduleitems");
  const int code = qvprocess::copyRecords(fp, loaded, records, titles, items, "current file have no title",
                                          storedTitleBitmap, shortTitleKey, &Titlefeature::get_titlefeature);
  LOG(INFO) << "write_title cost time:" << timer.duration();
  return code;
}

int QvfileProcess::write_title_with_generate_titletrails(std::string path, FILE*& fp,
                                                         std::vector<ModuleItem>& titles,
                                                         std::vector<ModuleItem>& items, Fileindex& fileindex,
                                                         Filefeature& filefeature,
                                                         std::vector<TrailContainer>& trails) {
  std::vector<Titlefeature> records;
  const int loaded =
      loadTitles(m_load, path, fileindex, titles, records, "vector_title_feature", "title_moduleitems");
  const int code = qvprocess::copyRecords(fp, loaded, records, titles, items, "current file have no title",
                                          storedTitleBitmap, shortTitleKey, &Titlefeature::get_titlefeature);
  // Strokes are added only after all titles have been copied, so a failure leaves trails as the
  // caller passed it. What trails already holds is kept, and one stroke per title is appended in
  // the order of the titles.
  if (code != QV_SUCCESS) return code;
  const std::string machineName = filefeature.fetch_machine_type();
  for (size_t i = 0; i < records.size(); ++i) {
    trails.push_back(generatedTitleTrail(records[i], keyPage(titles[i].key, 6), machineName));
  }
  return QV_SUCCESS;
}

int QvfileProcess::write_title_with_change_titlestyle(std::string path, FILE*& fp, std::vector<ModuleItem>& titles,
                                                      std::vector<ModuleItem>& items, Fileindex& fileindex) {
  std::vector<Titlefeature> records;
  const int loaded = loadTitles(m_load, path, fileindex, titles, records, "vector_title_feature", "vector_title");
  // Colours and styles are changed in the records, so this has to precede copyRecords. The style
  // is mapped even when the title has no bitmap to convert.
  for (Titlefeature& title : records) {
    if (title.m_compress_title_data != nullptr && title.m_compress_title_len > 0) {
      convert_shadow_color_rle(title.m_compress_title_data, title.m_compress_title_len);
    }
    // Two styles have a successor and all others stay as they are. Neither new value is itself one
    // of the old ones, so mapping a title again would not change its style further.
    if (title.TITLESTYLE == 1048254) {
      title.TITLESTYLE = 1157254;
    } else if (title.TITLESTYLE == 1080000) {
      title.TITLESTYLE = 1201000;
    }
  }
  return qvprocess::copyRecords(fp, loaded, records, titles, items, "current file have no title", storedTitleBitmap,
                                shortTitleKey, &Titlefeature::get_titlefeature);
}

int QvfileProcess::write_title_with_change_titlebitmap(std::string path, FILE*& fp, std::vector<ModuleItem>& titles,
                                                       std::vector<ModuleItem>& items) {
  // Without titles the function succeeds before it reads the file feature, and nothing is written.
  if (titles.empty()) {
    LOG(INFO) << "current file have no title";
    return QV_SUCCESS;
  }
  Filefeature filefeature;
  if (m_load.load_filefeature(path, filefeature) != 0) {
    LOG(ERROR) << "load_filefeature error";
    return failDestination(fp, QV_ERR_FILEFEATURE_LOAD, 0);
  }
  qvprocess::CutBitmapKind<Titlefeature> kind;
  // The loader reports success as 0, while writeCutBitmaps expects true, hence the comparison.
  kind.load = [&](Titlefeature& title, int ordinal) {
    return m_load.load_note_titlefeature(title, path, ordinal, true) == 0;
  };
  kind.loadLog = "load_note_titlefeature error";
  kind.rectLog = "title_rect:";
  kind.decodeLog = "get_uncompress_title_data_for_rle_1_to_14 error";
  kind.rectText = [](Titlefeature& title) { return title.TITLERECT; };
  kind.decode = [](Titlefeature& title, unsigned char*& pixels, int size) {
    return title.get_uncompress_title_data_for_rle_1_to_14(pixels, size);
  };
  kind.setSite = [](Titlefeature& title, int site) { title.change_bitmapsite(site); };
  kind.moduleItems = [](Titlefeature& title, std::vector<ModuleItem>& module) { title.get_titlefeature(module); };
  // The long key is used here, unlike for plain copies, so the key of a title changes its form
  // when its bitmap is cut.
  kind.key = longTitleKey;
  return qvprocess::writeCutBitmaps(fp, titles, items, filefeature.fetch_machine_type(), kind);
}

// ---- Titles from title strokes -------------------------------------------------------------

int qvprocess::writeShadowsByTrails(
    FILE*& fp, std::vector<TrailContainer>& trails, Fileindex& fileindex, const std::string& machineName,
    int orientation, const std::function<bool(const TrailContainer&)>& isKind,
    const std::function<void(TrailContainer&, const cv::Rect&, int, std::vector<ModuleItem>&, std::string&)>&
        describe) {
  // Each stroke of the wanted kind yields a coded bitmap, a module that refers to it and an index
  // entry for the module. An error returns at once, and bitmaps, modules and entries of earlier
  // strokes are not taken back.
  for (TrailContainer& trail : trails) {
    // Strokes with a negative status get no module, even if they are of the wanted kind.
    if (!isKind(trail) || trail.m_trailStatus < 0) continue;
    const cv::Rect rect = parse_shadowtrail_rect(trail);
    // The rectangle comes from the stroke's attributes: no image is made for
    // one without area or beyond the page coordinates.
    if (!picture_size_fits(rect.size())) {
      LOG(ERROR) << "shadow trail rect error:" << rect;
      return QV_ERR_INVALID_ARGUMENT;
    }
    MallocBytes coded;
    int codedLength = 0;
    // The whole list is passed, not just strokes of this kind, because the members to draw are
    // found in it by number.
    const int code = drawMembersBitmap(trail, rect, trails, orientation, machineName, coded, codedLength);
    if (code != QV_SUCCESS) return code;
    // The site has to be taken before the write, while the stream still stands where the bitmap
    // will begin. The bitmap goes first because its site is stored in the module.
    const int bitmapSite = stream_site(fp);
    if (!write_data_to_file(fp, coded.get(), codedLength)) {
      LOG(ERROR) << "write_data_to_file failed";
      return QV_ERR_WRITE;
    }
    std::vector<ModuleItem> module;
    std::string key;
    describe(trail, rect, bitmapSite, module, key);
    const int moduleSite = stream_site(fp);
    if (!write_moduleitem_to_file(fp, module, false)) {
      LOG(ERROR) << "write_moduleitem_to_file failed";
      return QV_ERR_WRITE;
    }
    // The entry is made last, so the index refers only to a module that has been written
    // completely.
    if (fileindex.insert_modulesii(key, moduleSite) != 0) {
      LOG(ERROR) << "insert_modulesii error";
      return QV_ERR_INVALID_ARGUMENT;
    }
  }
  return QV_SUCCESS;
}

int QvfileProcess::write_titles_by_trails(FILE*& fp, int page, std::vector<TrailContainer>& trails,
                                          Fileindex& fileindex, Filefeature& filefeature,
                                          Pagefeature& pagefeature) {
  return qvprocess::writeShadowsByTrails(
      fp, trails, fileindex, filefeature.fetch_machine_type(), pagefeature.ORIENTATION,
      [](const TrailContainer& trail) { return is_titletrail(trail); },
      [page](TrailContainer& trail, const cv::Rect& rect, int bitmapSite, std::vector<ModuleItem>& module,
             std::string& key) {
        Titlefeature title;
        MODULETITLE moduleTitle;
        const std::string rectText = rect_to_string(rect);
        // The number comes from the first four characters of predictName, which is "0001" for
        // strokes made by generatedTitleTrail; substr copes with a shorter name. Both rectangle
        // fields get the same text, as no separate original rectangle is kept for titles here.
        title.set_moduletitle(moduleTitle, 0, record_int_value(trail.rrd.predictName.substr(0, 4)), rectText,
                              rectText, static_cast<unsigned long>(bitmapSite), "KELVO_RLE", trail.m_trailType);
        title.generate_title_moduleitems_by_moduletitle(moduleTitle, module);
        key = longTitleKey(page, rect);
      });
}
