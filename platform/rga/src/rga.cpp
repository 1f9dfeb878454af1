#include <platform/rga_control.h>
#include <rga/RockchipRga.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

std::atomic<int> gFailure{0};
std::atomic<int> gBlits{0};

}  // namespace

namespace platform {
void rgaSetFailure(int result) { gFailure = result; }
int rgaBlitCount() { return gBlits; }
}  // namespace platform

RockchipRga& RockchipRga::get() {
  static std::mutex lock;
  static RockchipRga* instance = nullptr;
  std::lock_guard<std::mutex> guard(lock);
  if (instance == nullptr) instance = new RockchipRga();
  return *instance;
}

int RockchipRga::RkRgaBlit(rga_info_t* src, rga_info_t* dst, rga_info_t*) {
  ++gBlits;
  if (gFailure != 0) return gFailure;
  if (src == nullptr || dst == nullptr || src->virAddr == nullptr || dst->virAddr == nullptr) return -1;
  if (src->rect.format != 0 || dst->rect.format != 0) return -1;
  const rga_rect_t& s = src->rect;
  const rga_rect_t& d = dst->rect;
  const int rot = src->rotation;
  const bool turned = rot == 4 || rot == 7;
  const int ow = turned ? s.height : s.width, oh = turned ? s.width : s.height;
  if (ow != d.width || oh != d.height || s.width > s.wstride || d.width > d.wstride) return -1;
  const auto* in = static_cast<const uint32_t*>(src->virAddr);
  auto* out = static_cast<uint32_t*>(dst->virAddr);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      int col = x, row = y;
      if (rot == 4) { col = s.height - 1 - y; row = x; }
      else if (rot == 3) { col = s.width - 1 - x; row = s.height - 1 - y; }
      else if (rot == 7) { col = y; row = s.width - 1 - x; }
      out[static_cast<long>(d.yoffset + row) * d.wstride + d.xoffset + col] =
          in[static_cast<long>(s.yoffset + y) * s.wstride + s.xoffset + x];
    }
  }
  return 0;
}
