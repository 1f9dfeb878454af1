/*
 * Posts screen rectangles to the e-paper panel: each call shifts and clips its rectangle, writes
 * gray levels into a frame buffer of the session and asks the driver for an update through one
 * ioctl. Rectangles arrive in screen coordinates, are clipped there and in the panel's frame, and
 * are turned to panel coordinates for the request. Three helpers carry most entry points: hostPost
 * for bitmaps, penWritePost for ink in pw_fsb, and restorePost, which rebuilds an area of fsb0
 * from sync_buf before drawing ink. The pixels must be in the buffer before the request is sent.
 * The buffers, the configuration and the device descriptor all come from the session behind the
 * handle, and nothing here takes a lock.
 */
#include "eink_post.h"

#include "ebc_session.h"
#include "eink_gray.h"
#include "eink_log.h"

#include <platform/ebc_device.h>

#include <errno.h>

#include <algorithm>
#include <cstring>

namespace android {
namespace {

constexpr int kInkBlack = static_cast<int>(0xFF000000u);
constexpr int kInkWhite = static_cast<int>(0xFFFFFFFFu);

bool emptyRect(const hwc_rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rectangles that do not overlap give a result with right below left or bottom below top, so
// callers have to test it with emptyRect.
hwc_rect intersect(const hwc_rect& a, const hwc_rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Columns and rows of the frame buffers that belong to the panel.
hwc_rect panelFrame(const ebc_info* ei) {
  const int vir = static_cast<int>(ei->info.vir_w);
  // The rows are limited by the buffer size as well as by the panel height: with vir_w 1000 and
  // fb_size 500000, a panel height of 600 is cut to 500. The test keeps a zero vir_w from causing
  // a division by zero.
  const int rows = vir > 0 ? static_cast<int>(ei->info.fb_size / ei->info.vir_w) : 0;
  return {0, 0, std::min<int>(ei->info.width, vir), std::min<int>(ei->info.height, rows)};
}

void turnToPanel(hwc_rect& r, int rotation, int scr_w, int scr_h) { hwrect_rotation(r, r, rotation, scr_w, scr_h); }

// Undoes turnToPanel. A quarter turn is reversed by the opposite one, with width and height
// exchanged because the rectangle now lies in the turned frame; 180 is its own inverse.
void turnToScreen(hwc_rect& r, int rotation, int scr_w, int scr_h) {
  switch (rotation) {
    case 90: hwrect_rotation(r, r, 270, scr_h, scr_w); break;
    case 270: hwrect_rotation(r, r, 90, scr_h, scr_w); break;
    case 180: hwrect_rotation(r, r, 180, scr_w, scr_h); break;
    default: break;
  }
}

// Clips a screen rectangle to the screen frame and to the screen pixels that
// land inside the panel's frame buffers.
hwc_rect clipToScreen(const ebc_info* ei, const hwc_rect& r, int rotation, int scr_w, int scr_h) {
  // Two clips in different coordinate systems are needed: the screen frame first, then the buffer
  // limits, which are known only in panel coordinates. The result is turned back because the
  // drawing loops walk screen pixels. An empty result is always the zero rectangle.
  hwc_rect c = intersect(r, hwc_rect{0, 0, scr_w, scr_h});
  if (emptyRect(c)) return {0, 0, 0, 0};
  turnToPanel(c, rotation, scr_w, scr_h);
  c = intersect(c, panelFrame(ei));
  if (emptyRect(c)) return {0, 0, 0, 0};
  turnToScreen(c, rotation, scr_w, scr_h);
  return c;
}

int* sourceAt(void* data, int stride, int x, int y) {
  return static_cast<int*>(data) + static_cast<long>(y) * stride + x;
}

int request(ebc_info* ei, const hwc_rect& panel, int offset, int mode, int flags, char letter) {
  eink_disparea area;
  // Clears every field that is not set below, so no stack content goes to the driver.
  std::memset(&area, 0, sizeof(area));
  area.left = panel.left;
  area.top = panel.top;
  area.right = panel.right;
  area.bottom = panel.bottom;
  area.offset = offset;
  area.mode = static_cast<uint8_t>(mode);
  area.flags = static_cast<uint8_t>(flags);
  const int ret = ebc_device_ioctl(ei->fd, ZQEINK_IOC_DISPAREA, &area);
  // Both codes count as success and are reported to callers as 0.
  if (ret == EINK_DISPAREA_OK || ret == EINK_DISPAREA_OK_BUSY) return 0;
  // errno is saved before logging, since the calls made for the log line may change it.
  const int err = errno;
  EINK_LOGE("ZQEINK_IOC_DISPAREA-%c faild(ret=%d,errno=%d.%s),[%d,%d-%d,%d]%d", letter, ret, err, strerror(err),
            panel.left, panel.top, panel.right, panel.bottom, mode);
  return ret;
}

enum class HostPath { Staged, Fast };

// Staged converts into host_buf and then rotates into fsb0; Fast draws straight into fsb0. rect is
// input and output: after a post it holds the clipped panel rectangle. An empty rectangle is no
// error here and returns 0 without a request.
int hostPost(HostPath path, void* ebi, hwc_rect& rect, int type, int curve_type, int curve_index, void* data,
             int stride, int rotation, int x_off, int y_off, int scr_w, int scr_h) {
  ebc_info* ei = ebc_handle(ebi);
  if (ei == nullptr || data == nullptr) return EBC_BAD_HANDLE;
  if (emptyRect(rect)) {
    EINK_LOGE("postHostBmpRect: empty rect=[%d,%d-%d,%d]", rect.left, rect.top, rect.right, rect.bottom);
    return 0;
  }
  rect = {rect.left + x_off, rect.top + y_off, rect.right + x_off, rect.bottom + y_off};
  hwc_rect scr = clipToScreen(ei, rect, rotation, scr_w, scr_h);
  if (path == HostPath::Staged && !emptyRect(scr)) {
    // The staging image has rows of `stride` bytes inside one frame buffer.
    const long fb = ei->info.fb_size;
    if (stride < scr.right) scr.right = stride;
    // The last row needs only scr.right bytes, not a full stride. With fb 500000, stride 1000 and
    // right 300 this allows 499700 / 1000 + 1 = 500 rows.
    if (stride > 0) scr.bottom = static_cast<int>(std::min<long>(scr.bottom, (fb - scr.right) / stride + 1));
  }
  if (emptyRect(scr)) return 0;
  rect = scr;
  // Taking the offset off the clipped rectangle gives the matching source pixel, so clipping at
  // the left or top also skips that part of the bitmap.
  const int sx = scr.left - x_off, sy = scr.top - y_off;
  const int w = scr.right - scr.left, h = scr.bottom - scr.top;
  const int vir = static_cast<int>(ei->info.vir_w);
  if (path == HostPath::Staged) {
    // host_buf holds the image unrotated at its screen position, one byte per pixel, with the row
    // length of the source bitmap.
    rgba888_to_gray8bitx_functions(ei->host_buf, reinterpret_cast<unsigned char*>(sourceAt(data, stride, sx, sy)),
                                   stride, stride, scr.left, scr.top, w, h, ei->config, curve_type, curve_index, false,
                                   nullptr);
    // The source pointer is moved to the rectangle's first byte because the rotation counts source
    // positions from there. Here the row length changes from stride to that of the panel.
    gray8b16_fastmode_rotation(ei->fsb0, ei->host_buf + static_cast<long>(scr.top) * stride + scr.left, scr.left,
                               scr.top, scr.right, scr.bottom, stride, vir, rotation, scr_w, scr_h);
  } else {
    // This path uses the session's gray_tbl, so curve_type and curve_index have no effect, and
    // pixels with low alpha leave fsb0 unchanged.
    rgba888_to_gray8b16_fastmode_rotation(ei->fsb0, sourceAt(data, stride, sx, sy), scr.left, scr.top, scr.right,
                                          scr.bottom, stride, vir, rotation, scr_w, scr_h, ei->gray_tbl);
  }
  // Only now is rect turned, as the drawing above needs screen coordinates.
  turnToPanel(rect, rotation, scr_w, scr_h);
  return request(ei, rect, 0, eink_host_mode(type), 0, 'H');
}

// Pen-write posts: the ink pixels of one colour into pw_fsb.
int penWritePost(void* ebi, hwc_rect& rect, void* data, int stride, int rotation, int x_off, int y_off, int scr_w,
                 int scr_h, int key, int flags, bool clipPanel) {
  ebc_info* ei = ebc_handle(ebi);
  if (ei == nullptr || data == nullptr) return EBC_BAD_HANDLE;
  // The rectangle is clipped to the screen size before the offset is added and again after it.
  // Unlike in hostPost, an empty result returns EBC_BAD_HANDLE.
  rect = intersect(rect, hwc_rect{0, 0, scr_w, scr_h});
  if (emptyRect(rect)) return EBC_BAD_HANDLE;
  rect = {rect.left + x_off, rect.top + y_off, rect.right + x_off, rect.bottom + y_off};
  rect = clipToScreen(ei, rect, rotation, scr_w, scr_h);
  if (emptyRect(rect)) return EBC_BAD_HANDLE;
  rgba888_to_gray8b16_HL_rotation(ei->pw_fsb, sourceAt(data, stride, rect.left - x_off, rect.top - y_off), rect.left,
                                  rect.top, rect.right, rect.bottom, stride, static_cast<int>(ei->info.vir_w),
                                  rotation, scr_w, scr_h, key);
  turnToPanel(rect, rotation, scr_w, scr_h);
  if (clipPanel) rect = intersect(rect, hwc_rect{0, 0, ei->info.width, ei->info.height});
  // The offset tells the request where pw_fsb lies relative to fsb0. The subtraction requires both
  // pointers to belong to one buffer.
  return request(ei, rect, static_cast<int>(ei->pw_fsb - ei->fsb0), 9, flags, 'F');
}

// Erase and floating-layer posts: restore from sync_buf, then draw the ink
// pixels of each source into fsb0.
int restorePost(void* ebi, hwc_rect& rect, void* data, int stride, void* data2, int stride2, int rotation, int x_off,
                int y_off, int scr_w, int scr_h) {
  ebc_info* ei = ebc_handle(ebi);
  if (ei == nullptr || data == nullptr) return EBC_BAD_HANDLE;
  if (emptyRect(rect)) return EBC_BAD_HANDLE;
  rect = {rect.left + x_off, rect.top + y_off, rect.right + x_off, rect.bottom + y_off};
  const hwc_rect scr = clipToScreen(ei, rect, rotation, scr_w, scr_h);
  if (emptyRect(scr)) return EBC_BAD_HANDLE;
  hwc_rect panel = scr;
  turnToPanel(panel, rotation, scr_w, scr_h);
  const long vir = ei->info.vir_w;
  const size_t rowBytes = static_cast<size_t>(panel.right - panel.left);
  for (int y = panel.top; y < panel.bottom; ++y) {
    const long at = y * vir + panel.left;
    // The restore must come before the ink, which it would otherwise erase. Both buffers have the
    // panel's layout, so the turned rectangle can be copied row by row at the same offset.
    std::memcpy(ei->fsb0 + at, ei->sync_buf + at, rowBytes);
  }
  void* sources[2] = {data, data2};
  const int strides[2] = {stride, stride2};
  // The loop ends at the first null source, which is how an erase post draws one layer only. Each
  // source has its own stride but shares the offset, and only opaque black pixels are drawn.
  for (int i = 0; i < 2 && sources[i] != nullptr; ++i) {
    rgba888_to_gray8b16_HL_rotation(ei->fsb0, sourceAt(sources[i], strides[i], scr.left - x_off, scr.top - y_off),
                                    scr.left, scr.top, scr.right, scr.bottom, strides[i], static_cast<int>(vir),
                                    rotation, scr_w, scr_h, kInkBlack);
  }
  // The request uses the turned copy; rect itself goes back to the caller shifted, but neither
  // clipped nor turned.
  return request(ei, panel, 0, 7, 0, 'F');
}

}  // namespace

// Types without a mode of their own fall back to 7, the mode restorePost also sends.
int eink_host_mode(int type) {
  switch (type) {
    case 3: return 4;
    case 15: return 8;
    case 16: return 9;
    default: return 7;
  }
}

int postEinkHostBmpRect(void* ebi, hwc_rect& rect, int type, int curve_type, int curve_index, void* data,
                        int stride, int rotation, int x_off, int y_off, int scr_w, int scr_h) {
  return hostPost(HostPath::Staged, ebi, rect, type, curve_type, curve_index, data, stride, rotation, x_off, y_off,
                  scr_w, scr_h);
}

int postEinkHostBmpRectFast(void* ebi, hwc_rect& rect, int type, int curve_type, int curve_index, void* data,
                            int stride, int rotation, int x_off, int y_off, int scr_w, int scr_h) {
  return hostPost(HostPath::Fast, ebi, rect, type, curve_type, curve_index, data, stride, rotation, x_off, y_off,
                  scr_w, scr_h);
}

// For bitmaps that are already turned to the panel's orientation. The pixels go to fsb0 without
// host_buf or rotation; only the rectangles are turned.
int postEinkHostBmpRectRotationed(void* ebi, hwc_rect& rect, int type, int curve_type, int curve_index, void* data,
                                  int stride, int rotation, int x_off, int y_off, int scr_w, int scr_h) {
  ebc_info* ei = ebc_handle(ebi);
  if (ei == nullptr || data == nullptr) return EBC_BAD_HANDLE;
  if (emptyRect(rect)) {
    EINK_LOGE("postHostBmpRotat: empty rect=[%d,%d-%d,%d]", rect.left, rect.top, rect.right, rect.bottom);
    return 0;
  }
  hwc_rect moved{rect.left + x_off, rect.top + y_off, rect.right + x_off, rect.bottom + y_off};
  const hwc_rect scr = clipToScreen(ei, moved, rotation, scr_w, scr_h);
  if (emptyRect(scr)) {
    rect = scr;
    return 0;
  }
  // The offset is taken off in screen coordinates and the result turned afterwards, because the
  // offset is given for the unrotated screen.
  hwc_rect source{scr.left - x_off, scr.top - y_off, scr.right - x_off, scr.bottom - y_off};
  turnToPanel(source, rotation, scr_w, scr_h);
  rect = scr;
  turnToPanel(rect, rotation, scr_w, scr_h);
  rgba888_to_gray8bitx_functions(ei->fsb0, reinterpret_cast<unsigned char*>(sourceAt(data, stride, source.left, source.top)),
                                 stride, static_cast<int>(ei->info.vir_w), rect.left, rect.top, rect.right - rect.left,
                                 rect.bottom - rect.top, ei->config, curve_type, curve_index, false, nullptr);
  return request(ei, rect, 0, eink_host_mode(type), 0x10, 'R');
}

int postEinkPWRectFast(void* ebi, hwc_rect& rect, int, void* data, int stride, int rotation, int x_off, int y_off,
                       int scr_w, int scr_h, int pw_flags) {
  return penWritePost(ebi, rect, data, stride, rotation, x_off, y_off, scr_w, scr_h, kInkBlack,
                      (pw_flags & 0x200) ? 5 : 1, true);
}

int postEinkPWRectFastHL(void* ebi, hwc_rect& rect, int, void* data, int stride, int rotation, int x_off, int y_off,
                         int scr_w, int scr_h, int type, int) {
  // Type 14 gives flags 0, type 15 gives 1 | 8 = 9, and other types give 1. Type 15 also looks for
  // white ink, which is written as level 15 instead of 0.
  const int flags = (type != 14 ? 1 : 0) | (type == 15 ? 8 : 0);
  return penWritePost(ebi, rect, data, stride, rotation, x_off, y_off, scr_w, scr_h,
                      type == 15 ? kInkWhite : kInkBlack, flags, false);
}

int postEinkRectFastErase(void* ebi, hwc_rect& rect, int, void* data, int stride, int rotation, int x_off, int y_off,
                          int scr_w, int scr_h) {
  // Without a second source, the area returns to the content of sync_buf except where data still
  // has black pixels.
  return restorePost(ebi, rect, data, stride, nullptr, 0, rotation, x_off, y_off, scr_w, scr_h);
}

int postEinkRectFastFloatX(void* ebi, hwc_rect& rect, int unused, void* data, void* data2, int stride, int rotation,
                           int x_off, int y_off, int scr_w, int scr_h) {
  return postEinkRectFastFloatX2(ebi, rect, unused, data, data2, stride, stride, rotation, x_off, y_off, scr_w, scr_h);
}

int postEinkRectFastFloatX2(void* ebi, hwc_rect& rect, int, void* data, void* data2, int stride, int stride2,
                            int rotation, int x_off, int y_off, int scr_w, int scr_h) {
  // Two different layers are required; a null or repeated second one is refused before any buffer
  // is touched.
  if (data2 == nullptr || data == data2) return EBC_BAD_HANDLE;
  return restorePost(ebi, rect, data, stride, data2, stride2, rotation, x_off, y_off, scr_w, scr_h);
}

}  // namespace android
