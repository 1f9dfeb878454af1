// Debug images: PNG files numbered by a process-wide counter, written to the
// debug folder, with a pHYs chunk giving their resolution.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "basestruct.h"

struct CIMAGE;

// The folder the debug images go to, "/sdcard/Download/" by default; its
// text is put in front of the file names as it is (end it with "/").
void setDebugImageFolder(const std::string& folder);
std::string getDebugImageFolder();

// Writes debug folder + the part of path before its first "." + the image
// counter + the rest of path; the counter grows by one on every call.
// dpi < 0: written by OpenCV in the format the suffix names. dpi >= 0: PNG
// only, with pixels per metre (dpi / 0.0254) in a pHYs chunk after the
// header chunk. False for an empty image, a failed encoding or write.
bool uWriteImage(const std::string& path, const cv::Mat& image, int dpi);
bool uWriteImage(const std::string& path, const CIMAGE* image, int dpi);

// One status line per stroke on the file log: in-page number, pen type,
// status, father and layer.
void showTrailListStatus(const std::vector<TrailContainer>& trails);
