// Pieces of the change operations that the block writers of file rewrites
// share (qv_file_change.cpp defines them).
#pragma once

#include <opencv2/core.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"

// Page redraw of the rendering units, bound when the library carries it.
void redrawTrails(CIMAGE* image, std::vector<TrailContainer>& trails, std::string layer, cv::Rect* clip,
                  cv::Point offset, bool first_switch, bool second_switch) __attribute__((weak));

namespace qvchange {

// Staging buffer of the raw stroke block writers.
constexpr size_t TRAIL_STAGING_BYTES = 2097152;

// Fills the image white and draws the live strokes of the named layer.
void redraw_layer(CIMAGE* image, std::vector<TrailContainer>& trails, const std::string& layer);

// Appends a raw stroke block (u32 length, u32 count, then per stroke u32 size
// and the record) through one 2 MiB staging buffer; a record larger than the
// buffer gets a buffer of its own. With `renumber` each stroke's in-page
// number becomes its position first. No strokes: nothing written, `site` 0.
// 0, 11 or 18; the stream is left open.
int write_raw_trails(FILE*& fp, std::vector<TrailContainer>& trails, bool renumber, int& site);

// Position of a stream that is being appended to (files stay below 2 GiB).
int stream_site(FILE* fp);

}  // namespace qvchange
