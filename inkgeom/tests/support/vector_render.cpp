/*
 * Vector output is judged here by drawing it with external programs and comparing the ink. The
 * reader is chosen by the file's suffix, a bare PDF content stream first gets a one-page document
 * around it, and the resulting PNG is brought to one 8-bit grey channel. Both pictures then become
 * masks, and the comparison gives the worst distance between them and the share of reference ink
 * that was hit. A failed reader yields an empty image, which the comparison reports as not
 * rendered.
 */
#include "support/vector_render.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace testsupport {

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

// A one-page PDF whose content stream is the fragment.
bool wrapPdf(const std::string& fragment, int width, int height, const std::string& pdfPath) {
  // A set keeps one entry for a state the fragment names several times, since a dictionary key
  // should occur once.
  std::set<std::string> states;
  const std::regex name("/QVK([0-9]+)");
  for (auto it = std::sregex_iterator(fragment.begin(), fragment.end(), name); it != std::sregex_iterator(); ++it) {
    states.insert((*it)[1]);
  }
  std::string gs;
  for (const auto& a : states) {
    // The digits in the name are the alpha on a 0 to 255 scale: /QVK80 gets 80 / 255 = 0.313725
    // for both fill and stroke.
    const double alpha = std::stoi(a) / 255.0;
    gs += "/QVK" + a + " << /Type /ExtGState /ca " + std::to_string(alpha) + " /CA " + std::to_string(alpha) + " >> ";
  }
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
          "] /Resources << /ExtGState << " + gs + ">> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(fragment.size()) + " >>\nstream\n" + fragment + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The cross-reference table needs the byte position where an object starts, so the size is
    // noted before the object is appended.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    // PDF fixes a cross-reference entry at 20 bytes: ten digits, a space, five digits, a space,
    // the letter, a space and the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  std::ofstream out(pdfPath, std::ios::binary);
  out << pdf;
  return static_cast<bool>(out);
}

}  // namespace

// In a pipeline the shell reports the last command's status, so a trailing grep decides the
// result.
bool runCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool xmlWellFormed(const std::string& path) { return runCommand("xmllint --noout --nonet " + quote(path)); }

cv::Mat renderVectorFile(const std::string& path, int width, int height, const std::string& workDir, int zoom) {
  const std::string png = workDir + "/rendered.png";
  // A picture left by an earlier call in the same folder would otherwise pass for this one's if
  // the reader wrote nothing.
  std::remove(png.c_str());
  const std::string size = std::to_string(width * zoom) + "x" + std::to_string(height * zoom);
  // A PDF unit is 1/72 inch, so 72 * zoom dots per inch gives zoom pixels per unit; zoom 4 means
  // 288.
  const std::string gsBase = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r" + std::to_string(72 * zoom) +
                             " -dGraphicsAlphaBits=4 -dTextAlphaBits=4 -g" + size + " -sOutputFile=" + quote(png) +
                             " ";
  bool ok = false;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0) {
    ok = runCommand("rsvg-convert -b white -w " + std::to_string(width * zoom) + " -h " +
                    std::to_string(height * zoom) + " -o " +
                    quote(png) + " " + quote(path));
  } else if (path.size() > 4 && path.compare(path.size() - 4, 4, ".eps") == 0) {
    // The files end without showpage; the reader is asked for the page.
    ok = runCommand(gsBase + "-f " + quote(path) + " -c showpage");
  } else {
    const std::string pdf = workDir + "/wrapped.pdf";
    ok = wrapPdf(slurp(path), width, height, pdf) && runCommand(gsBase + quote(pdf));
  }
  if (!ok) return cv::Mat();
  cv::Mat image = cv::imread(png, cv::IMREAD_UNCHANGED);
  if (image.empty()) return image;
  if (image.channels() == 4) {
    // Flatten onto white.
    std::vector<cv::Mat> ch;
    cv::split(image, ch);
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
    cv::Mat alpha;
    // Alpha goes to 0..1 so that grey * alpha + 255 * (1 - alpha) mixes with white: black at alpha
    // 0.2 becomes 204.
    ch[3].convertTo(alpha, CV_32F, 1 / 255.0);
    cv::Mat g;
    grey.convertTo(g, CV_32F);
    g = g.mul(alpha) + 255.0 * (1.0 - alpha);
    g.convertTo(image, CV_8U);
  } else if (image.channels() == 3) {
    cv::cvtColor(image, image, cv::COLOR_BGR2GRAY);
  }
  // This maps 16-bit samples onto 8 bits, as 65535 / 257 = 255.
  if (image.depth() != CV_8U) image.convertTo(image, CV_8U, 1 / 257.0);
  return image;
}

cv::Mat inkMask(const cv::Mat& grey) {
  cv::Mat mask;
  cv::compare(grey, cv::Scalar(128), mask, cv::CMP_LT);
  return mask;
}

double inkDistance(const cv::Mat& a, const cv::Mat& b) {
  const bool emptyA = cv::countNonZero(a) == 0;
  const bool emptyB = cv::countNonZero(b) == 0;
  if (emptyA && emptyB) return 0;
  if (emptyA || emptyB) return 1e9;
  auto oneWay = [](const cv::Mat& from, const cv::Mat& to) {
    // distanceTransform measures to the nearest zero pixel, so the target's ink has to be the
    // zeros.
    cv::Mat inverted = to == 0;
    cv::Mat dist;
    cv::distanceTransform(inverted, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    double worst = 0;
    // The mask limits the search to ink of the first image; its largest value is the ink pixel
    // farthest from the other image.
    cv::minMaxLoc(dist, nullptr, &worst, nullptr, nullptr, from);
    return worst;
  };
  // One direction alone would miss extra ink: a blot far from the reference shows only when
  // measured from the rendering.
  return std::max(oneWay(a, b), oneWay(b, a));
}

InkComparison compareRenderedInk(const std::string& path, const cv::Mat& reference, const std::string& workDir,
                                 int zoom) {
  InkComparison result;
  const cv::Mat rendered = renderVectorFile(path, reference.cols, reference.rows, workDir, zoom);
  if (rendered.empty()) return result;
  result.rendered = true;
  cv::Mat scaled;
  cv::resize(inkMask(reference), scaled, rendered.size(), 0, 0, cv::INTER_NEAREST);
  // Enlarging puts reference pixel 10 at 40..43 for zoom 4, while the files centre it on 10, so it
  // moves by -2 to 38..41.
  const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, -zoom / 2.0, 0, 1, -zoom / 2.0);
  cv::Mat want;
  cv::warpAffine(scaled, want, shift, scaled.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
  const cv::Mat got = inkMask(rendered);
  // Distances were measured on the enlarged grid; the division brings them back to reference
  // pixels.
  result.distance = inkDistance(want, got) / zoom;
  cv::Mat common;
  cv::bitwise_and(want, got, common);
  const int total = cv::countNonZero(want);
  // A reference without ink counts as fully covered, which also avoids dividing by zero.
  result.covered = total == 0 ? 1.0 : static_cast<double>(cv::countNonZero(common)) / total;
  return result;
}

}  // namespace testsupport
