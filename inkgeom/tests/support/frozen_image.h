// Frozen pictures of the stroke library's drawing tests: an 8-bit image
// drawn twice (the same strokes give the same bytes) and compared with a
// PNG fixture that an environment variable writes again after a deliberate
// change.
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <string>

namespace testsupport {

// Draws the picture twice through `render` and expects the same bytes, then
// expects the PNG at `path` to hold them. With the environment variable
// `freeze` set (=1) the file is written again instead and the test is
// skipped, so that a freeze run never passes as a comparison.
void expectFrozenImage(const std::string& path, const char* freeze, const std::function<cv::Mat()>& render);

}  // namespace testsupport
