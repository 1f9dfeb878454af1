// Stand-in for the Rockchip RGA 2D blitter: one process-wide instance that
// copies an RGBA 8888 rectangle from a source into a destination, turned by
// the record's rotation code (4 = 90, 3 = 180, 7 = 270 degrees, 0 = none).
#pragma once

#include <cstddef>
#include <mutex>

struct rga_rect_t {
  int xoffset;
  int yoffset;
  int width;
  int height;
  int wstride;  // pixels per row
  int hstride;  // rows of the buffer
  int format;   // 0: RGBA 8888
  int size;
};

struct rga_info_t {
  int fd;  // -1: no descriptor, use virAddr
  void* virAddr;
  void* phyAddr;
  unsigned hnd;
  int format;
  rga_rect_t rect;
  unsigned blend;
  int bufferSize;
  int rotation;
  int color;
  int testLog;
  int mmuFlag;
  int reserved[7];
  int blitMode;  // 0x5017 asks for a plain blit with rotation
  int reserved2[16];
};

#if defined(__LP64__)
static_assert(offsetof(rga_info_t, blitMode) == 116, "blitMode at byte 116");
#endif

class RockchipRga {
 public:
  // The instance, created under the singleton's lock on first use.
  static RockchipRga& get();
  // 0 on success; the source and destination must be RGBA 8888 addresses.
  int RkRgaBlit(rga_info_t* src, rga_info_t* dst, rga_info_t* src1);

 private:
  RockchipRga() = default;
};
