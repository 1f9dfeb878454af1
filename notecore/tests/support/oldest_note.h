// Note and mark files of the oldest layout (version text
// "QV_FILE_RSR_20190529" at offset 0, no type tag), written for tests from
// that layout: module texts in the container's block framing, per page a
// zlib-compressed 16-bit screen frame of 1404 lines of 1888 pixels, and the
// index offset in the last four bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace notetest {

// Frame pixel codes of the oldest layout.
constexpr uint16_t kOldBlack = 0x0000;
constexpr uint16_t kOldDarkGray = 0x2104;
constexpr uint16_t kOldLightGray = 0xE1E2;
constexpr uint16_t kOldWhite = 0xFFFF;
constexpr int kOldFrameRows = 1404;
constexpr int kOldFrameCols = 1888;

struct OldestPage {
  int number = 1;  // the page module's PAGE value
  // 1404 x 1888 pixels in row order; empty: DATA 0 (no bitmap).
  std::vector<uint16_t> frame;
  // Stored instead of the compressed frame when not empty.
  std::string rawData;
  std::vector<std::string> fivestars;  // FIVESTAR texts
};

// An all-white frame.
std::vector<uint16_t> oldestWhiteFrame();
// Fills the frame rectangle (frame columns x..x+w, rows y..y+h) with `code`.
void oldestFillRect(std::vector<uint16_t>& frame, int x, int y, int w, int h, uint16_t code);
// Writes the file and returns its bytes; `equipment` empty leaves
// APPLY_EQUIPMENT out.
std::string buildOldestNote(const std::string& path, const std::vector<OldestPage>& pages,
                            const std::string& equipment = "R7");

}  // namespace notetest
