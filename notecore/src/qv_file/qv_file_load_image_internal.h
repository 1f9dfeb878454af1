// Helpers shared by the reader's imaging sources: work images, layer-name
// lists, colouring, stroke rescaling and trimming, orientation fit and the
// checked image write.
#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_load_image.h"

namespace qv_image_load {

// Result codes of the imaging operations beyond the shared ones.
constexpr int QV_ERR_COPY_MAT = 44;
// Nothing stored (a sticker without picture or strokes) or nothing built.
constexpr int QV_ERR_NOTHING_STORED = 55;
constexpr int QV_ERR_REDRAW_IMAGE = 58;
constexpr int QV_ERR_PAGE_PICTURE = 59;
constexpr int QV_ERR_LOAD_PAGE_TRAILS = 60;
constexpr int QV_ERR_LOAD_LAYER_IMAGE = 61;

// Files whose version compares below this decode bitmaps with the old code
// table.
extern const char* const OLD_PALETTE_VERSION;

using CimagePtr = std::unique_ptr<CIMAGE, void (*)(CIMAGE*)>;

// The names of a layer sequence, in order.
std::vector<std::string> layer_names(const std::string& layerseq);
void remove_first_bglayer(std::vector<std::string>& names);
// A white 8-bit image, or null when it or its pixels cannot be made.
CimagePtr white_image(int width, int height);
// Bytes of the image's pixels (width x height / 8 for a packed image).
int image_bytes(const CIMAGE* image);
// The gray layer coloured as a note page, or as a mark page in `mark_colour`.
cv::Mat colour_layer(const CIMAGE* image, int mark_flag, int mark_colour);
// Sample points, contours and shadows scaled by `factor`; redraw size and
// render flag set for the target.
void scale_trails_to_width(std::vector<TrailContainer>& trails, double factor, CIMAGESIZE target,
                           int machine_type);
// The strokes mapped so that `trimming` fills the target page.
void trim_trails(std::vector<TrailContainer>& trails, cv::Rect trimming, CIMAGESIZE target, int machine_type);
// White, fully transparent BGRA page.
cv::Mat transparent_page(CIMAGESIZE size);
// The request turned to the reference's orientation (squares never turn).
cv::Size fit_orientation(cv::Size request, int reference_width, int reference_height);
// cv::imwrite by the path's extension; 0, or 18 after an error line when
// nothing was written.
int write_image(const std::string& path, const cv::Mat& image);

}  // namespace qv_image_load
