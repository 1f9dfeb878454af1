// InkML export of a note's strokes: one document per page and layer, each
// sample point an element of its own with its page position in digitiser
// units, pressure and time stamp.
#include <fcntl.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_export.h"
#include "tools/ulog.h"

namespace {

constexpr const char* kInkmlNamespace = "http://www.w3.org/2003/InkML";

std::mutex seedMutex;
InkmlSeedSource& seedSource() {
  static InkmlSeedSource source;
  return source;
}

uint32_t documentSeed() {
  {
    std::lock_guard<std::mutex> lock(seedMutex);
    if (seedSource()) return seedSource()();
  }
  std::random_device device("/dev/urandom");
  return device();
}

// "uuid:" and 29 hexadecimal digits in groups of 8, 3, 3, 3 and 12.
std::string documentId() {
  std::mt19937 generator(documentSeed());
  std::uniform_int_distribution<int> digit(0, 15);
  static const char* hex = "0123456789abcdef";
  std::string id = "uuid:";
  for (int group : {8, 3, 3, 3, 12}) {
    if (id.size() > 5) id += '-';
    for (int i = 0; i < group; ++i) id += hex[digit(generator)];
  }
  return id;
}

// Upright pages (ORIENTATION 1000 or 1180) are 1404 x 1872, or 1920 x 2560
// on "T7"; other codes swap the sides.
void inkmlPageSize(int orientation, const std::string& machine, int& width, int& height) {
  const bool t7 = machine == "T7";
  width = t7 ? 1920 : 1404;
  height = t7 ? 2560 : 1872;
  if (orientation != 1000 && orientation != 1180) std::swap(width, height);
}

// Whether the export's folder is a folder of its own and not a link planted
// at its name, which would carry the layer files into a folder elsewhere.
bool ownFolder(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const int fd = qv_open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    LOG(ERROR) << "inkml_save_path error, not a folder of its own:" << path;
    return false;
  }
  close(fd);
  return true;
}

}  // namespace

void set_inkml_seed_source(InkmlSeedSource source) {
  std::lock_guard<std::mutex> lock(seedMutex);
  seedSource() = std::move(source);
}

bool write_inkml_document(const std::vector<TrailContainer>& trails, const std::string& file_path, int emr_width,
                          int emr_height, int page_width, int page_height) {
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  tinyxml2::XMLElement* ink = doc.NewElement("ink");
  ink->SetAttribute("xmlns", kInkmlNamespace);
  ink->SetAttribute("documentID", documentId().c_str());
  doc.InsertEndChild(ink);
  for (const TrailContainer& t : trails) {
    if (t.m_points.empty()) continue;
    tinyxml2::XMLElement* trace = doc.NewElement("trace");
    trace->SetAttribute("ID", t.m_trailNumInPage);
    trace->SetAttribute("penType", t.penType);
    trace->SetAttribute("penColor", t.penColor);
    trace->SetAttribute("penWidth", t.m_thickness);
    trace->SetAttribute("emrWidth", emr_width);
    trace->SetAttribute("emrHeight", emr_height);
    trace->SetAttribute("pageWidth", page_width);
    trace->SetAttribute("pageHeight", page_height);
    for (size_t i = 0; i < t.m_points.size(); ++i) {
      tinyxml2::XMLElement* point = doc.NewElement("point");
      // In 64 bits: a damaged note's point at an int32 limit is written as
      // it is, not wrapped.
      point->SetAttribute("x", static_cast<int64_t>(emr_width) - t.m_points[i].y);
      point->SetAttribute("y", t.m_points[i].x);
      if (t.pressures.size() > i) point->SetAttribute("pressure", static_cast<unsigned>(t.pressures[i]));
      if (t.timestamp.size() > i) point->SetAttribute("time", static_cast<int64_t>(t.timestamp[i]));
      trace->InsertEndChild(point);
    }
    ink->InsertEndChild(trace);
  }
  // The text SaveFile would write, written through the file unit.
  tinyxml2::XMLPrinter printer(nullptr, false);
  doc.Print(&printer);
  if (doc.Error() || !qv_write_file(file_path, printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1), false)) {
    LOG(ERROR) << "inkml save error:" << file_path;
    return false;
  }
  return true;
}

bool QvfileExport::export_note_inkml_by_trails(std::string note_path, std::string save_path) {
  std::string directory, name, extension;
  split_path(note_path, directory, name, extension);
  const std::string folder = save_path + name + "_inkml" + "/";
  if (!ends_with(note_path, QVNOTEFILE)) {
    LOG(ERROR) << "note_path error";
    return false;
  }
  QvfileLoad load;
  // Page numbers from the index, so a file with gaps in its numbering
  // exports every page under its own number.
  const std::vector<int> pages = load.get_file_pages(note_path);
  Fileindex index;
  Filefeature file;
  if (load.load_fileindex_filefeature(note_path, index, file) != QV_SUCCESS) {
    LOG(ERROR) << "load_pagefeature error";
    return false;
  }
  // Made only once the note reads, so a note that does not leaves no folder.
  if (!create_directories(folder)) {
    LOG(ERROR) << "inkml_save_path error";
    return false;
  }
  if (!ownFolder(folder)) return false;
  const std::string machine = file.fetch_machine_type();
  for (int n : pages) {
    Pagefeature page;
    PagefeatureReadFlag flags;
    flags.totalpath = flags.totalpath_header = flags.totalpath_trails = true;
    flags.orientation = true;
    if (load.load_pagefeature(note_path, page, n, flags) != QV_SUCCESS) {
      LOG(ERROR) << "load_pagefeature error";
      return false;
    }
    if (page.trails.empty()) {
      LOG(WARNING) << "no page trails exist";
      continue;
    }
    // Digitiser range of the first stroke that records both sides; the
    // live digitiser's (or the default) range when none does.
    CIMAGE range{};
    get_trails_maxxy(range, page.trails);
    if (range.width <= 0 || range.height <= 0) {
      int maxX = 0, maxY = 0;
      get_max_xy(maxX, maxY);
      range.width = static_cast<int16_t>(std::clamp(maxX, 0, 32767));
      range.height = static_cast<int16_t>(std::clamp(maxY, 0, 32767));
    }
    const int emrWidth = range.height;
    const int emrHeight = range.width;
    int pageWidth = 0, pageHeight = 0;
    inkmlPageSize(page.ORIENTATION, machine, pageWidth, pageHeight);
    std::array<std::vector<TrailContainer>, 4> layers;
    for (const TrailContainer& t : page.trails) {
      if (t.layer < 0 || t.layer > 3 || t.m_trailStatus < 0 || is_shadowtrail(t, true, true, true, true)) continue;
      layers[t.layer].push_back(t);
    }
    for (int layer = 0; layer < 4; ++layer) {
      if (layers[layer].empty()) continue;
      const std::string path = folder + "page_" + padding_zero_page(n, false) + "_layer_" +
                               std::to_string(layer) + ".inkml";
      // Looked at again before each file: a link may be planted meanwhile.
      if (!ownFolder(folder) ||
          !write_inkml_document(layers[layer], path, emrWidth, emrHeight, pageWidth, pageHeight)) {
        return false;
      }
    }
  }
  return true;
}
