// Small-memory twin of cv::findContoursByBit: one flag bit per pixel plus a
// hash entry per border pixel instead of a label byte per pixel. Same
// contours and hierarchy for the same input.
#pragma once

#include "draw_line/findContoursByBit.h"

namespace cv {

void findContoursByBit_samllMem(cv::_InputArray const& image, cv::FIND_C_COMMEN_PARA& para,
                                cv::_OutputArray const& contours, cv::_OutputArray const& hierarchy,
                                int mode, int method, cv::Point offset = cv::Point());

// Small-memory twin of cv::findContoursByBitScaled.
void findContoursByBit_samllMemScaled(const cv::Mat& image, cv::FIND_C_COMMEN_PARA& para,
                                      std::vector<std::vector<cv::Point2f>>& contours,
                                      std::vector<cv::Vec4i>& hierarchy, int mode, int method, cv::Point offset,
                                      float divisor);

}  // namespace cv
