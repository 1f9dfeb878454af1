// The engine's image unit: gray layer images to colour (OpenCV BGRA images
// and the RGBA pixels of Java bitmaps), composition of colour layers, image
// type conversions, Java bitmaps, PNG byte strings, bitmap colour tests,
// rectangle tests on layer images, rotation, and copies of images and
// rendered text into layer images.
//
// Gray values of layer images: 255 paper, 254 opaque white, 157/158 and
// 201/202 the two gray inks, every other value black ink whose darkness is its
// coverage. OpenCV colour images are CV_8UC4 in blue, green, red, alpha
// order; Java bitmaps are RGBA_8888 (red, green, blue, alpha). Helpers report
// failure through their result and one error line; none throws.
#pragma once

#include <android/bitmap.h>
#include <jni.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "draw_line/cimage.h"
#include "qv_basic/qv_base_definitions.h"

// Largest side of a picture the engine makes at a size read from a file or
// given by Java (pictures of shadow strokes, thumbnails scaled into their
// rectangle, pages written at a requested size): the 16-bit page
// coordinates, which a CIMAGE's sides also keep to.
constexpr int MAX_PICTURE_SIDE = 32767;
// Whether a picture of this size may be made: both sides
// 1..MAX_PICTURE_SIDE. Checked before the picture is made.
bool picture_size_fits(cv::Size size);
// Whether a page point lies in the 16-bit page coordinates
// (-MAX_PICTURE_SIDE - 1 .. MAX_PICTURE_SIDE on both axes), in 64 bits so
// that sums and differences of ints can be tested before they are formed.
bool page_point_fits(int64_t x, int64_t y);

// ---- Gray to colour -----------------------------------------------------------

// Conversion flags of gray_to_pixels.
enum QV_GRAY_CONVERT : int {
  QV_CONVERT_NOTE = 0,
  QV_CONVERT_BLACK_MARK = 1,
  QV_CONVERT_BLUE_MARK = 2,
  QV_CONVERT_RED_MARK = 3,
  QV_CONVERT_STYLE = 4,
};

// One 256-entry colour table as 32-bit values whose memory bytes are blue,
// green, red, alpha. Exposed for the tests and the benchmarks.
const uint32_t* qv_gray_table(int convertFlag);

// New CV_8UC4 images through the note, mark and style tables; an input that
// is empty or not CV_8UC1 gives an empty image and an error line.
cv::Mat gray_to_bgra_note(const cv::Mat& gray);
// The same result, eight pixels per step.
cv::Mat gray_to_bgra_note_neon(const cv::Mat& gray);
// colourType 0 blue, 1 red, any other value black.
cv::Mat gray_to_bgra_mark(const cv::Mat& gray, int colourType);
cv::Mat gray_to_bgra_style(const cv::Mat& gray);

// Writes rows x columns RGBA pixels packed row after row (a locked bitmap of
// the image's size whose stride is 4 x width). An unknown flag is taken as
// QV_CONVERT_NOTE with a warning. False (nothing written) for a bad input.
bool gray_to_pixels(const cv::Mat& gray, uint32_t* pixels, int convertFlag);
// The same into rows `strideBytes` apart (at least 4 x columns, a multiple of 4).
bool gray_to_pixels(const cv::Mat& gray, uint32_t* pixels, int convertFlag, size_t strideBytes);
// BGRA image to RGBA pixels, packed or `strideBytes` apart. False for an
// image that is not CV_8UC4 or a stride that cannot hold a row.
bool rgba_to_pixels(const cv::Mat& bgra, uint32_t* pixels);
bool rgba_to_pixels(const cv::Mat& bgra, uint32_t* pixels, size_t strideBytes);

// ---- Composition ----------------------------------------------------------------

// "foreground over background" by the foreground's alpha, over the positions
// both images hold; the result goes into the foreground, respectively the
// background. Both must be non-empty CV_8UC4, else nothing changes.
void overlay_image_fore(cv::Mat& foreground, const cv::Mat& background);
void overlay_image_back(const cv::Mat& foreground, cv::Mat& background);

// ---- Type conversions -------------------------------------------------------------

// Any image to 8-bit gray; CV_8UC4 is composed over white by its alpha. An
// empty source leaves `out` unchanged.
void mat_to_graymat(const cv::Mat& source, cv::Mat& out);
// Any image to four channels.
void mat_to_argbmat(const cv::Mat& source, cv::Mat& out);

// ---- Gray-level utilities ------------------------------------------------------------

// `out` (already allocated, the source's size, CV_8UC1) becomes white with
// `value` where the source holds it; whether any pixel did. 255 gives false
// and leaves `out` alone.
bool retain_specific_color(const cv::Mat& source, cv::Mat& out, uint8_t value);
// The distinct values of a one-channel image in ascending order.
void extract_and_sort_single_channel(const cv::Mat& source, std::vector<uint8_t>& values);
// Quantises in place to 0, 16, 32, ..., 240 and 255.
void gray_to_16_level(cv::Mat& image);

// ---- Java bitmaps -----------------------------------------------------------------------

// RGBA_8888 gives a CV_8UC4 copy in the bitmap's byte order, RGB_565 a
// CV_8UC3 image in red, green, blue order; other formats are refused.
bool bitmap_to_mat(JNIEnv* env, jobject bitmap, cv::Mat& out);
// A new ARGB_8888 Java bitmap holding the BGRA image as RGBA; null on failure.
jobject mat_to_bitmap(JNIEnv* env, const cv::Mat& bgra);
jobject mat_to_bitmap_openmp(JNIEnv* env, const cv::Mat& bgra);
// PNG bytes of the gray picture of an RGBA_8888 bitmap; empty on failure.
std::string bitmap_to_gray_pngstring(JNIEnv* env, jobject bitmap);

// ---- PNG strings ------------------------------------------------------------------------------

// PNG bytes (compression level 3) of the image; empty, with a log line, when
// it cannot be encoded.
std::string mat_to_pngstring(const cv::Mat& image);
// The decoded image with its channels as stored; empty, with a log line, for
// bytes that are not a PNG image.
cv::Mat pngstring_to_mat(const std::string& png);
// Decoded as 8-bit gray; empty on failure.
cv::Mat gray_pngstring_to_mat(const std::string& png);
// The file's picture in gray, resized to `size` when both sides are positive.
std::string image_file_to_gray_pngstring(const std::string& path, cv::Size size);
bool gray_pngstring_to_image_file(const std::string& png, const std::string& path);

// ---- Bitmap colour tests -------------------------------------------------------------------

// Type 0: the opaque gray inks 157, 158, 201, 202; type 1: black with alpha
// 98, 97, 54, 53. Pixels of a locked RGBA_8888 bitmap, rows info.stride apart.
bool contains_specific_colors(void* pixels, AndroidBitmapInfo& info, int type);
// Clears (to transparent black) every pixel that is none of the type's four
// colours, (1, 1, 1, 255) or (254, 254, 254, 255).
void remove_bitmap_anti_fill_points(void* pixels, AndroidBitmapInfo& info, int type);

// ---- Layer tests -----------------------------------------------------------------------------------

// Whether paper shows in the rectangle grown by 2 to the left and top and 4
// to the right and bottom (or the scan leaves the image).
bool is_point_in_rect(CIMAGE* image, CIMAGESIZE size, cv::Rect rect);
// Whether none of the rectangle's corners inside the image holds ink.
bool is_rect_corners_erased(CIMAGE* image, CIMAGESIZE size, cv::Rect rect);
// 0 when the bitmap has the page size of the rotation and machine type, else 62.
int check_bitmap_size_by_rotation(AndroidBitmapInfo& info, int rotation, const std::string& machineName);

// The image turned by `angle` degrees about its centre, cut to the turned
// picture's box. An empty input with a non-zero angle gives an empty output
// and an error line.
void warp_affine(const cv::Mat& in, cv::Mat& out, float angle);

// ---- Copies into layer images ------------------------------------------------------------------

// Bytes of the source that differ from `key` (every byte for a negative key);
// the images must be of one size and depth.
bool copy_cimage(CIMAGE* source, CIMAGE* destination, int key);
// The width x height bytes of a gray image of the layer's size.
bool copy_mat_to_cimage(const cv::Mat& image, CIMAGE* destination, int key);
// A coverage buffer of the layer's size: inverted into the layer within the
// text box grown by 10 pixels, skipping inverted values equal to `key`; a
// negative key inverts the whole buffer into the layer.
bool copy_textpointer_to_cimage(unsigned char* buffer, int width, int height, int left, int top, int right,
                                int bottom, CIMAGE* destination, int key);
// A gray text-box image laid into the layer with its top-left pixel at (left,
// top), bytes equal to `key` skipped.
bool copy_textbox_pointer_to_cimage(const cv::Mat& gray, int left, int top, int right, int bottom,
                                    CIMAGE* destination, int key);
// The source placed at `rect` of the destination: a four-channel source is
// composed over it by alpha, a gray source writes its non-white pixels.
bool copy_mat(const cv::Mat& source, cv::Mat& destination, cv::Rect rect);
// Source pixels with a non-zero alpha replace the destination's.
bool copy_four_channel_mat(const cv::Mat& source, cv::Mat& destination);

// Anti-aliasing of a small image (8-bit one-channel, or four-channel): the
// input itself when `passThrough` is set; otherwise the rectangle's width x
// height of the input, anti-aliased on a zeroed canvas padded to multiples
// of 16, its alpha rewritten (white made transparent unless `flag`), as a
// four-channel copy. Empty (logged) for an image of another type or an
// empty rectangle.
cv::Mat small_one_channel_mat_anti_aliasing(bool passThrough, cv::Rect rect, const cv::Mat& image, int flag);
cv::Mat small_four_channel_mat_anti_aliasing(bool passThrough, cv::Rect rect, const cv::Mat& image, int flag);
