// Computed looks of text boxes and geometry shapes: fitting a text box's font
// size to its rectangle through the Java text measurer, following page
// scaling with the font size, pulling shape points onto ink, squaring nearly
// axis-parallel lines, and the Java mirror of a geometry shape.
#pragma once

#include <jni.h>

#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_javacaller/qv_javacaller.h"

// Measures a text at a font size; valid when any of the three sizes is above 0.
using QvTextMeasurer = std::function<QvMeasureResult(float font_size)>;

// The font-size search: starts at font_size clamped to [min, max], shrinks
// by bisection while the text is taller than the limit, or grows (doubling,
// at least by `step`, capped at max) while it fits, bisecting the last
// interval down to `step` (0 or less counts as 1). False, with nothing
// chosen, when the first measurement or the one at the minimum is invalid;
// an invalid measurement inside a search ends it with the best size so far.
bool fit_fontsize_to_rect(const QvTextMeasurer& measure, float font_size, const cv::Rect& limit,
                          float maxTextboxWidth, float minFontSize, float maxFontSize, float step,
                          float& fitted_size, QvMeasureResult& fitted_measure);

// Fits the box's font size to `limit` with the Java measurer: a font path
// that is no existing regular file becomes the default font (kept in the
// box); on success font_size, text_rect's width and height and line_height
// take the fitted values, else the box keeps them.
void adjust_fontsize_to_fit_rect(TextboxInfo& box, const cv::Rect& limit, float maxTextboxWidth, float minFontSize,
                                 float maxFontSize, float step);

// The font size for a page shown at another width: times wb / wa when the
// page widths of (a, machine a) and (b, machine b) differ, then times
// trimming.width / wa when a trimming rectangle is set.
double convert_to_standard_fontsize(double fontSize, int rotationA, int rotationB, int machineTypeA,
                                    int machineTypeB, const cv::Rect& trimming);
double resize_fontsize(double fontSize, double factor);

// Moves each point to the nearest ink pixel within `radius` of a 4-byte
// image (colour bytes not all 255 and alpha not 0); a negative radius or an
// image that is not 8-bit 4-channel leaves the points as they are.
void adjust_geometry_points(const std::string& geometry_type, cv::Mat& image, std::vector<cv::Point>& points,
                            int radius);
// A "straightLine" whose angle to an axis is within `thresholdDegrees` is
// made exactly horizontal or vertical; fewer than two points are left alone.
void adjust_geometry_points_parallel_to_axis(const std::string& geometry_type, std::vector<cv::Point>& points,
                                             double thresholdDegrees);

// A new local JniTextboxInfo of the box (its rectangle as an
// android/graphics/Rect); null when the class cache does not hold it or Java fails.
jobject convert_textboxinfo_to_java(JNIEnv* env, const TextboxInfo& box);
// A new local JniGeometryInfo of the shape; null when the class cache does
// not hold it or Java fails.
jobject convert_geometryinfo_to_java(JNIEnv* env, const GeometryInfo& info);
