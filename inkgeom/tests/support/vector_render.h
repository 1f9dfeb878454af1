// Renders vector files with real readers (rsvg-convert, Ghostscript) and
// compares the rendered ink with a reference bitmap.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace testsupport {

// Runs a shell command; true when it exits with status 0.
bool runCommand(const std::string& command);
// True when `xmllint --noout` accepts the file as well-formed XML.
bool xmlWellFormed(const std::string& path);
// Renders a vector file into a width x height 8-bit grey image (one unit per
// pixel), white background; empty when the reader fails. ".svg" goes through
// rsvg-convert, ".eps" through Ghostscript, ".pdfStream" is wrapped into a
// one-page PDF (with the /QVKn graphics states it names) and rendered by
// Ghostscript.
// `zoom` renders `zoom` pixels per unit (a finer grid that keeps thin
// outlines from being lost to the reader's pixel rounding).
cv::Mat renderVectorFile(const std::string& path, int width, int height, const std::string& workDir, int zoom = 1);
struct InkComparison {
  bool rendered = false;  // the reader produced an image
  double distance = 0;    // largest distance between the two inks, in reference pixels
  double covered = 0;     // share of the reference ink that the rendering covers
};
// Compares the rendered ink of `path` with the ink of `reference` (value <
// 128), rendering at `zoom` pixels per unit. The files put pixel centres at
// integer coordinates, so reference pixel (x, y) covers [x - 0.5, x + 0.5].
InkComparison compareRenderedInk(const std::string& path, const cv::Mat& reference, const std::string& workDir,
                                 int zoom = 4);
// Ink (value < 128) of the image as 255, the rest 0.
cv::Mat inkMask(const cv::Mat& grey);
// Largest distance in pixels from a set pixel of one mask to the nearest set
// pixel of the other, both ways (0 when both are empty, a large value when
// only one is).
double inkDistance(const cv::Mat& maskA, const cv::Mat& maskB);

}  // namespace testsupport
