// The facade's rendering of stroke lists: generated strokes rebuilt for a
// page size, lists drawn layer by layer (which computes every stroke's
// outline), the same for a list from Java, and the diagnostic that compares
// a page's stored main layer with its redrawn strokes.
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <set>

#include "draw_line/cimage.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_shadowtrail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "qv_jni/qv_trail_convert.h"
#include "qv_basic/qv_jni.h"
#include "tools/ulog.h"

namespace {

constexpr int kTextboxControl = 30;
constexpr int kDigestControl = 50;

// One folder for the whole process, created on first use. The reference lets the setter assign to
// the same string that the comparison reads. No lock guards it, so it should be set before a
// comparison runs.
std::string& compareFolder() {
  static std::string folder = "/sdcard/EXPORT/drawpath_compare/";
  return folder;
}

// A generated stroke rebuilt in place from its stored attributes (Info:
// TextboxInfo or SHADOW_INFO, read by `parse`); the stroke keeps its number
// in the page.
template <typename Info, typename Build>
bool rebuild(TrailContainer& trail, bool (*parse)(TrailContainer&, Info&), const char* parseError,
             const char* builderError, Build build) {
  // The attributes are parsed into a separate object first, because the build step then writes to
  // the stroke they came from.
  Info info;
  if (!parse(trail, info)) {
    LOG(ERROR) << parseError;
    return false;
  }
  // Saved before the build, which receives the stroke and may give it another number. Other
  // strokes can refer to it by this number.
  const int number = trail.m_trailNumInPage;
  if (!build(info)) {
    LOG(ERROR) << builderError;
    return false;
  }
  trail.m_trailNumInPage = number;
  return true;
}

// A name from outside used inside the export folder: one plain path element.
bool isPlainName(const std::string& name) {
  // The name becomes a folder below the export folder, so "notes" passes while "..", "a/b" and an
  // empty name do not.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

void PennibrixApi::set_drawpath_compare_folder(const std::string& folder) {
  // The comparison appends names directly, so a closing slash is added where it is lacking: "out"
  // becomes "out/" and "out/" stays. An empty text stays empty and makes the output relative to
  // the working directory.
  compareFolder() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string PennibrixApi::drawpath_compare_folder() { return compareFolder(); }

// Rebuilds text boxes, digests, titles and links from their stored attributes and recomputes the
// outlines of bitmap strokes; other strokes are left as they are. It stops at the first failure,
// when earlier strokes in the list have already been changed.
bool PennibrixApi::process_non_normal_trails(std::vector<TrailContainer>& trails, CIMAGESIZE page_size,
                                             int machine_type, int page) {
  qv_trail_operate builder;
  const int rotation = page_size.rotationType;
  // The builder is passed as a member pointer, so text boxes and digests share this code. It also
  // receives the whole list while the loop holds a reference into it, so a builder must not add or
  // remove strokes.
  const auto textbox = [&](TrailContainer& trail, auto generate, int control, const char* error) {
    return rebuild<TextboxInfo>(trail, parse_trail_textboxinfo, "parse_trail_textboxinfo error", error,
                                [&](const TextboxInfo& info) {
                                  return (builder.*generate)(trails, machine_type, rotation, trail.m_drawVersion,
                                                             trail, page, convert_layer(trail.layer), control, info);
                                });
  };
  // The counterpart for titles and links, which are read as SHADOW_INFO and whose builders take
  // neither a layer nor a control number.
  const auto shadow = [&](TrailContainer& trail, auto generate, const char* error) {
    return rebuild<SHADOW_INFO>(trail, parse_trail_shadowinfo, "parse_trail_shadowinfo error", error,
                                [&](const SHADOW_INFO& info) {
                                  return (builder.*generate)(trails, machine_type, rotation, trail.m_drawVersion,
                                                             trail, page, info);
                                });
  };
  for (TrailContainer& trail : trails) {
    bool rebuilt = true;
    // The first matching kind wins, so the order of the tests matters if a stroke ever satisfies
    // two of them.
    if (is_plain_textbox(trail)) {
      rebuilt = textbox(trail, &qv_trail_operate::generate_textbox_trail, kTextboxControl, "generate_textbox_trail error");
    } else if (is_quote_digest_textbox(trail) || is_create_digest_textbox(trail)) {
      rebuilt = textbox(trail, &qv_trail_operate::generate_digest_trail, kDigestControl, "generate_digest_trail error");
    } else if (is_titletrail(trail)) {
      rebuilt = shadow(trail, &qv_trail_operate::generate_title_trail, "generate_title_trail error");
    } else if (is_linktrail(trail)) {
      rebuilt = shadow(trail, &qv_trail_operate::generate_link_trail, "generate_link_trail error");
    } else if (is_bitmaptrail(trail)) {
      // The old outlines are cleared first so that the new ones replace them and are not mixed
      // with them.
      trail.m_contoursSrc.clear();
      CIMAGE* scratch = kelvoCreateImage(page_size.width, page_size.height, 1, 255);
      if (scratch == nullptr) {
        LOG(ERROR) << "kelvoCreateImage error";
        return false;
      }
      // The scratch image only gives the generator something to draw on and is freed at once. What
      // remains is the outline data in the stroke.
      generate_trail_contours(scratch, trail, false, nullptr, trail.m_drawVersion, cv::Point(0, 0));
      free_cimage(scratch);
    }
    if (!rebuilt) return false;
  }
  return true;
}

// Works on the caller's strokes in place: generated ones are rebuilt first, since drawing uses
// their new content. With a null image the drawing goes to a temporary page, and the computed
// outlines are the whole result.
bool PennibrixApi::render_trails(std::vector<TrailContainer>& trails, CIMAGESIZE page_size, int machine_type,
                                 int page, const std::vector<std::string>& layer_names, CIMAGE* image) {
  if (!process_non_normal_trails(trails, page_size, machine_type, page)) return false;
  CIMAGE* scratch = nullptr;
  if (image == nullptr) {
    scratch = kelvoCreateImage(page_size.width, page_size.height, 1, 255);
    if (scratch == nullptr) {
      LOG(ERROR) << "kelvoCreateImage error";
      return false;
    }
    image = scratch;
  }
  // Drawn as the page redraws of the reader draw, blended.
  for (const std::string& name : layer_names) redrawTrails(image, trails, name, nullptr, cv::Point(0, 0), false, true);
  // Only the temporary page is freed. The separate pointer keeps an image supplied by the caller
  // from being released here.
  free_cimage(scratch);
  return true;
}

// The list is taken by value, so the caller's strokes stay unchanged unless they are moved in. On
// failure the result holds no strokes, even if some had been rebuilt.
PennibrixApi::RenderTrailsResult PennibrixApi::render_page_trails(std::vector<TrailContainer> trails,
                                                                  CIMAGESIZE page_size, int machine_type, int page,
                                                                  const std::vector<std::string>& layer_names) {
  RenderTrailsResult result;
  if (render_trails(trails, page_size, machine_type, page, layer_names, nullptr)) {
    result.success = true;
    result.trails = std::move(trails);
  }
  return result;
}

PennibrixApi::RenderTrailsResult PennibrixApi::render_page_trails(std::vector<TrailContainer> trails,
                                                                  CIMAGESIZE page_size, int machine_type, int page) {
  // The set gives each layer once and in rising order: strokes on layers 2, 0, 2 draw layer 0 and
  // then layer 2. Strokes outside 0 to 3 are not drawn but still come back in the result.
  std::set<int> numbers;
  for (const TrailContainer& trail : trails) {
    if (trail.layer >= 0 && trail.layer <= 3) numbers.insert(trail.layer);
  }
  std::vector<std::string> names;
  for (int number : numbers) names.push_back(convert_layer(number));
  // The names had to be collected before this line, because the list is moved away here.
  return render_page_trails(std::move(trails), page_size, machine_type, page, names);
}

jobject PennibrixApi::render_page_trails_from_jni(JNIEnv* env, jobject jni_trails, int rotation_code,
                                                  int machine_type, int page) {
  QV_TIMER timer;
  LOG(INFO) << "render_page_trails_from_jni begin";
  // A null list gives an empty list back, while a failed rendering below returns null, so Java can
  // tell the two cases apart.
  if (jni_trails == nullptr) {
    LOG(ERROR) << "jni_trails nullptr";
    return generate_empty_jni_list(env);
  }
  std::vector<TrailContainer> trails = generate_trails_by_jnitraildatas(env, jni_trails);
  const CIMAGESIZE size = get_cimagesize(rotation_code, convert_machine_type(machine_type));
  RenderTrailsResult rendered = render_page_trails(std::move(trails), size, machine_type, page);
  if (!rendered.success) {
    LOG(ERROR) << "render_page_trails error";
    return nullptr;
  }
  // The page size is passed for both sizes, and no refresh rectangle or codes are given, since
  // nothing on an open page was changed.
  jobject list = generate_jnitraildatas_by_trails(env, size, size, rendered.trails, true, false, cv::Rect(0, 0, 0, 0),
                                                  std::vector<int>());
  LOG(INFO) << "render_page_trails_from_jni cost time:" << timer.duration();
  return list;
}

// Renders the main layer of each page twice, once directly and once redrawn from the strokes, and
// writes both pictures with a map of their differences. The files go to a subfolder named after
// the note. The context parameter is not used.
void PennibrixApi::compare_different_drawpath_bitmap(QvCommon* /*common*/, std::string path) {
  std::string directory;
  std::string name;
  std::string extension;
  split_path(path, directory, name, extension);
  if (!isPlainName(name)) {
    LOG(ERROR) << "compare_different_drawpath_bitmap: not a plain file name: " << name;
    return;
  }
  const std::string folder = compareFolder() + name + "/";
  QvfileLoad load;
  const int pages = load.get_file_pages_num(path);
  // Page numbers start at 1, so the last page equals the count. A page that fails to load ends the
  // whole run, while one that cannot be compared is skipped.
  for (int page = 1; page <= pages; ++page) {
    Fileindex index;
    Filefeature file;
    Pagefeature record;
    if (load.load_fileindex_filefeature_pagefeature(path, index, file, record, page) != 0) {
      LOG(ERROR) << "load_fileindex_filefeature_pagefeature error";
      return;
    }
    std::vector<TrailContainer> trails;
    if (load.get_page_trails(trails, path, page) != 0) {
      LOG(ERROR) << "get_page_trails error";
      return;
    }
    const CIMAGESIZE size = get_cimagesize(record.ORIENTATION, file.fetch_machine_type());
    // The two calls differ only in the first argument, which chooses between the direct picture
    // and the redrawn one, so a difference comes from the drawing path.
    const PreLoadPageInfo direct = load.get_layers_matlist(false, size, "MAINLAYER", path, record, trails, 0);
    const PreLoadPageInfo redrawn = load.get_layers_matlist(true, size, "MAINLAYER", path, record, trails, 0);
    if (direct.layers.empty() || redrawn.layers.empty()) {
      LOG(ERROR) << "compare_different_drawpath_bitmap: page " << page << " could not be rendered both ways";
      continue;
    }
    const cv::Mat& a = direct.layers.front().layer_mat;
    const cv::Mat& b = redrawn.layers.front().layer_mat;
    // The loop below reads each pixel as one 32-bit value and uses the row and column counts of
    // `a` for both pictures. Other types or unequal sizes would make it read outside the rows.
    if (a.size() != b.size() || a.type() != CV_8UC4 || b.type() != CV_8UC4) {
      LOG(ERROR) << "compare_different_drawpath_bitmap: page " << page << " renderings differ in size or type";
      continue;
    }
    cv::Mat diff(a.size(), CV_8UC4, cv::Scalar::all(0));
    for (int r = 0; r < a.rows; ++r) {
      const uint32_t* pa = a.ptr<uint32_t>(r);
      const uint32_t* pb = b.ptr<uint32_t>(r);
      cv::Vec4b* pd = diff.ptr<cv::Vec4b>(r);
      for (int c = 0; c < a.cols; ++c) {
        // Whole pixels are compared, so a difference of 1 in a single channel, alpha included, is
        // marked. The mark is opaque magenta; equal pixels stay fully transparent.
        if (pa[c] != pb[c]) pd[c] = cv::Vec4b(255, 0, 255, 255);
      }
    }
    // Done only once a page has been compared, so a note without comparable pages leaves no empty
    // folder.
    if (!create_directories(folder)) {
      LOG(ERROR) << "create_directories error: " << folder;
      return;
    }
    const std::string number = std::to_string(page);
    const std::pair<const char*, const cv::Mat*> outputs[] = {{"directly_", &a}, {"redraw_", &b}, {"diff_", &diff}};
    for (const auto& [prefix, image] : outputs) {
      // Page 3 gives directly_3.png, redraw_3.png and diff_3.png, so a second run on a note of the
      // same name writes to the same files.
      const std::string file_name = folder + prefix + number + ".png";
      // A failed write is logged and the remaining pictures are still attempted.
      if (!qv_imwrite(file_name, *image)) LOG(ERROR) << "cannot write " << file_name;
    }
  }
}
