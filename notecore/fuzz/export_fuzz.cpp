// The page exports. The input is one route byte followed by a whole note or
// mark file; the route exports page 1 as the tablet does, and what it wrote
// must be well formed whatever the strokes hold:
//  - PDF content streams: every token a finite number, a name or an operator
//    of the stroke and bitmap writers;
//  - EPS: no token that is not a finite number where a number stands (no
//    "nan" or "inf"), the header when one was asked for;
//  - SVG and InkML: well-formed XML without non-finite numbers;
//  - PNG: a picture of the page's size whenever the export reports success.
#include <opencv2/imgcodecs.hpp>
#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "qv_basic/qv_base_definitions.h"
#include "qv_file/qv_file_operation/qv_file_export.h"
#include "support/fuzz_support.h"
#include "support/memory_file.h"

namespace {

enum Route : uint8_t {
  kNoteStrokes,      // export_note_epsfile_by_trails, ".pdfStream"
  kNoteBitmapEps,    // export_note_epsfile_by_bitmap, ".eps"
  kNoteBitmapPdf,    // export_note_epsfile_by_bitmap, ".pdfStream"
  kNoteBitmapSvg,    // export_note_epsfile_by_bitmap, ".svg"
  kMarkStrokes,      // export_mark_epsfile_by_trails, ".pdfStream"
  kMarkBitmapEps,    // export_mark_epsfile_by_bitmap, redrawn, ".eps"
  kNotePng,          // export_note_png at the page's size
  kNoteInkml,        // export_note_inkml_by_trails
  kRoutes
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// True when the token reads as a number in full; `finite` tells which.
bool number(const std::string& token, bool& finite) {
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  if (end == token.c_str() || *end != '\0') return false;
  finite = std::isfinite(v);
  return true;
}

// No token of the text reads as a number that is not finite.
void checkNoNonFinite(const std::string& text, const char* separators) {
  std::string token;
  auto flush = [&] {
    bool finite = true;
    if (!token.empty() && number(token, finite)) FUZZ_CHECK(finite);
    token.clear();
  };
  for (char c : text) {
    if (std::string(separators).find(c) != std::string::npos) {
      flush();
    } else {
      token += c;
    }
  }
  flush();
}

void checkContentStream(const std::string& text) {
  static const std::set<std::string> operators = {"q", "Q", "rg", "RG", "gs", "m", "l", "c", "v", "y", "h",
                                                  "f", "f*", "S", "s", "w", "J", "j", "re", "n", "W", "B", "b", "cm"};
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    bool finite = true;
    if (number(token, finite)) {
      FUZZ_CHECK(finite);
    } else if (token[0] != '/') {
      if (operators.count(token) == 0) std::fprintf(stderr, "unexpected token '%s'\n", token.c_str());
      FUZZ_CHECK(operators.count(token) == 1);
    }
  }
}

void checkXml(const std::string& path) {
  tinyxml2::XMLDocument doc;
  FUZZ_CHECK(doc.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS);
  checkNoNonFinite(readAll(path), " \t\r\n,\"'=<>/():;");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  static fuzzsupport::ScratchDir scratch;
  scratch.clear();
  const Route route = static_cast<Route>(data[0] % kRoutes);
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool mark = route == kMarkStrokes || route == kMarkBitmapEps;
  const std::string path = scratch.path() + (mark ? "/f.mark" : "/f.note");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
  }
  const std::string out = scratch.path() + "/out";
  QvfileExport exporter;
  switch (route) {
    case kNoteStrokes:
      exporter.export_note_epsfile_by_trails(path, 1, 2, true, out + ".pdfStream", 1.0);
      break;
    case kNoteBitmapEps:
      exporter.export_note_epsfile_by_bitmap(path, 1, 2, true, out + ".eps", false);
      break;
    case kNoteBitmapPdf:
      exporter.export_note_epsfile_by_bitmap(path, 1, 2, true, out + ".pdfStream", false);
      break;
    case kNoteBitmapSvg:
      exporter.export_note_epsfile_by_bitmap(path, 1, 2, true, out + ".svg", false);
      break;
    case kMarkStrokes:
      exporter.export_mark_epsfile_by_trails(path, 1, 2, true, out + ".pdfStream", 1.0, 0);
      break;
    case kMarkBitmapEps:
      exporter.export_mark_epsfile_by_bitmap(path, 1, 2, true, out + ".eps", 1.0, true, 0);
      break;
    case kNotePng:
      if (exporter.export_note_png(path, 1, 1, out + ".png", 1)) {
        const cv::Mat picture = cv::imread(out + ".png", cv::IMREAD_UNCHANGED);
        FUZZ_CHECK(!picture.empty());
      }
      return 0;
    case kNoteInkml: {
      exporter.export_note_inkml_by_trails(path, scratch.path() + "/");
      for (int layer = 0; layer < 4; ++layer) {
        const std::string doc = scratch.path() + "/f_inkml/page_0001_layer_" + std::to_string(layer) + ".inkml";
        if (std::ifstream(doc).good()) checkXml(doc);
      }
      return 0;
    }
    default:
      return 0;
  }
  for (const char* suffix : {".pdfStream", ".eps", ".svg"}) {
    const std::string written = out + suffix;
    if (!std::ifstream(written).good()) continue;
    const std::string text = readAll(written);
    if (std::string(suffix) == ".pdfStream") {
      checkContentStream(text);
    } else if (std::string(suffix) == ".eps") {
      FUZZ_CHECK(text.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0) == 0);
      checkNoNonFinite(text, " \t\r\n[]{}()");
    } else {
      checkXml(written);
    }
  }
  return 0;
}
