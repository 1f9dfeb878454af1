/*
 * Opens the e-paper device and keeps its state in one heap record that callers hold as an opaque
 * pointer. initEbc opens the device, reads its geometry, maps the frame buffers and last loads the
 * configuration and gray table; a failure up to the mapping undoes the earlier steps. Entry points
 * that receive the pointer turn it back into the record through ebc_handle, which demands the
 * magic number. deinitEbc unmaps, closes and deletes, after which the pointer must not be used
 * again.
 */
#include "ebc_session.h"

#include "eink_gray.h"
#include "eink_log.h"

#include <cutils/properties.h>
#include <platform/ebc_device.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace android {

// Reads the magic through the pointer, so null and a record with another magic are turned away,
// but the pointer must still refer to readable memory.
ebc_info* ebc_handle(void* p) {
  auto* ei = static_cast<ebc_info*>(p);
  return (ei != nullptr && ei->magic == EBC_INFO_MAGIC) ? ei : nullptr;
}

namespace {

int orientationFromProperty() {
  char value[PROPERTY_VALUE_MAX];
  // An unset property falls back to ORIENTATION_0 and so to 0, while a value that matches none of
  // the three strings below counts as 270.
  property_get("ro.surface_flinger.primary_display_orientation", value, "ORIENTATION_0");
  if (std::strcmp(value, "ORIENTATION_0") == 0) return 0;
  if (std::strcmp(value, "ORIENTATION_90") == 0) return 90;
  if (std::strcmp(value, "ORIENTATION_180") == 0) return 180;
  return 270;
}

void freeHandle(ebc_info* ei) {
  ei->magic = 0;
  delete ei;
}

int miscRequest(ebc_info* ei, eink_miscctl& misc) { return ebc_device_ioctl(ei->fd, ZQEINK_IOC_MISCCTL, &misc); }

int clearPenWriteLayer(void* ebi) {
  ebc_info* ei = ebc_handle(ebi);
  if (ei == nullptr) return EBC_BAD_HANDLE;
  eink_miscctl misc{CLERA_PW_RECT, 0x88, 0x100, 0};
  const int ret = miscRequest(ei, misc);
  if (ret == 0) return 0;
  EINK_LOGE("set ZQEINK_IOC_MISCCTL(0x%x,ipar=(0x%x)CLERA_PW_RECT) faild.%s", misc.cmd, misc.ipar, strerror(errno));
  return ret;
}

}  // namespace

void* initEbc(int* width, int* height, int* vir_w, int* hwrota) {
  auto* ei = new (std::nothrow) ebc_info();
  if (ei == nullptr) return nullptr;
  ei->magic = EBC_INFO_MAGIC;
  ei->fd = -1;
  ei->fsb0 = nullptr;
  // The configuration and the gray table start as the identity selection, so
  // a refused configuration request leaves a usable table.
  std::memset(&ei->config, 0, sizeof(ei->config));
  get_config_tbl(ei->gray_tbl, ei->config, EINK_SEL_CONFIG, 0);

  const char* path = ebc_device_path();
  ei->fd = ebc_device_open(path, O_RDWR | O_CLOEXEC);
  if (ei->fd < 0) {
    EINK_LOGE("open %s readonly faild.%s", path, strerror(errno));
    freeHandle(ei);
    return nullptr;
  }
  if (ebc_device_ioctl(ei->fd, EINK_IOC_GETINFO, &ei->info) != 0) {
    EINK_LOGE("EINK_IOC_GETINFO faild.%s", strerror(errno));
    ebc_device_close(ei->fd);
    freeHandle(ei);
    return nullptr;
  }
  // The product is formed in 64 bits, and a total above UINT32_MAX is refused because map_len
  // stores only 32. A zero fb_size also leaves map at MAP_FAILED, so both cases share the failure
  // path of a refused mmap.
  const uint64_t mapLen = uint64_t(EBC_FRAME_BUFFERS) * ei->info.fb_size;
  void* map = MAP_FAILED;
  if (ei->info.fb_size != 0 && mapLen <= UINT32_MAX)
    map = ebc_device_mmap(nullptr, static_cast<size_t>(mapLen), PROT_READ | PROT_WRITE, MAP_SHARED, ei->fd, 0);
  if (map == MAP_FAILED) {
    EINK_LOGE("Error mapping the eink buffer (%s)", strerror(errno));
    ebc_device_close(ei->fd);
    freeHandle(ei);
    return nullptr;
  }
  const uint32_t fb = ei->info.fb_size;
  ei->map_len = static_cast<uint32_t>(mapLen);
  ei->fsb0 = static_cast<unsigned char*>(map);
  ei->fsb1 = ei->fsb0 + fb;
  ei->pw_fsb = ei->fsb1;
  ei->hwrota = orientationFromProperty();
  // The buffers lie back to back in one mapping. With an fb_size of 1000000, fsb1 starts at
  // 1000000 and sync_buf at 3000000. host_buf shares sync_buf unless WSYNC is set; then it moves
  // to 4000000, so that the sync snapshot and the host image do not overwrite each other.
  ei->sync_buf = ei->fsb0 + 3 * static_cast<size_t>(fb);
  ei->host_buf = ei->sync_buf;
  if (ei->info.fb_prop & EINK_FB_PROP_WSYNC) {
    EINK_LOGW("initEbc: found fb_prop WSYNC!!DTS need changed!");
    ei->host_buf = ei->fsb0 + 4 * static_cast<size_t>(fb);
  }
  // The outputs are optional and are written only once the session is complete.
  if (width != nullptr) *width = ei->info.width;
  if (height != nullptr) *height = ei->info.height;
  if (vir_w != nullptr) *vir_w = static_cast<int>(ei->info.vir_w);
  if (hwrota != nullptr) *hwrota = ei->hwrota;
  EINK_LOGD("initEbc20240801: fd=%d,fsb0=%p,fb_size=%d,ebi=%p,hwrota=%d,fb_prop=0x%02x", ei->fd, ei->fsb0,
            static_cast<int>(fb), static_cast<void*>(ei), ei->hwrota, ei->info.fb_prop);
  updateSFSettings(ei);
  return ei;
}

void updateSFSettings(void* ebi) {
  ebc_info* ei = ebc_handle(ebi);
  if (ei == nullptr) {
    EINK_LOGE("updateSFSettings: Invalid EI: %p", ebi);
    return;
  }
  if (ei->fd < 1) return;
  // The request fills a local copy, so a refused one leaves both the stored configuration and the
  // gray table as they were.
  zqeink_config cfg{};
  if (ebc_device_ioctl(ei->fd, ZQEINK_IOC_GETCFG, &cfg) != 0) {
    EINK_LOGE("set ZQEINK_IOC_GETCFG faild.%s", strerror(errno));
    return;
  }
  ei->config = cfg;
  // The table is derived from the configuration, so the two have to change together.
  get_config_tbl(ei->gray_tbl, ei->config, EINK_SEL_CONFIG, 0);
}

int deinitEbc(void* ebi) {
  ebc_info* ei = ebc_handle(ebi);
  if (ei == nullptr) return EBC_BAD_HANDLE;
  if (ei->fd < 0) {
    freeHandle(ei);
    return EBC_BAD_HANDLE;
  }
  // fsb1, pw_fsb, sync_buf and host_buf all point into this one mapping, so a single unmap ends
  // them all.
  ebc_device_munmap(ei->fsb0, ei->map_len);
  ebc_device_close(ei->fd);
  freeHandle(ei);
  return 0;
}

int set_pw_fsb(void* ebi, int which) {
  ebc_info* ei = ebc_handle(ebi);
  if (ei == nullptr) return EBC_BAD_HANDLE;
  ei->pw_fsb = which ? ei->fsb1 : ei->fsb0;
  return 0;
}

int getVirW(void* ebi) {
  ebc_info* ei = ebc_handle(ebi);
  // An error comes back in place of a width, so callers must compare with EBC_BAD_HANDLE before
  // using the value.
  return ei != nullptr ? static_cast<int>(ei->info.vir_w) : EBC_BAD_HANDLE;
}

int clearFsb1(void* ebi, unsigned char, int) { return clearPenWriteLayer(ebi); }
int clearFsb1ForQv(void* ebi, unsigned char, int) { return clearPenWriteLayer(ebi); }

int checkOrSetSyncWinStatus(void* ebi, int state) {
  ebc_info* ei = ebc_handle(ebi);
  if (ei == nullptr) return EBC_BAD_HANDLE;
  if (!(ei->info.fb_prop & EINK_FB_PROP_WSYNC)) {
    EINK_LOGE("SyncWinStatusJni: but kernel Not Support!");
    return 3;
  }
  // State 4 never reaches the driver: it copies the first frame buffer into sync_buf. The WSYNC
  // test above guarantees that sync_buf is then separate from host_buf.
  if (state == 4) {
    std::memcpy(ei->sync_buf, ei->fsb0, ei->info.fb_size);
    return 4;
  }
  eink_miscctl misc{ZQEINK_MISC_SYNCWIN, static_cast<uint32_t>(state), 0, 0};
  if (miscRequest(ei, misc) != 0) {
    EINK_LOGE("set ZQEINK_IOC_MISCCTL(0x%x,ipar=(0x%x)ZQEINK_MISC_SYNCWIN) faild.%s", misc.cmd, misc.ipar,
              strerror(errno));
    return 0;
  }
  // The driver answers in the same field that carried the requested state in.
  return static_cast<int>(misc.ipar);
}

const char* get_einkutils_ver() { return "20250206-1"; }

void zqvane_print_buffer16(unsigned char* data, int size, const char* label) {
  // Only whole groups of 16 are printed: a size of 40 shows bytes 0 to 31 and leaves out the last
  // 8.
  for (int at = 0; at + 16 <= size; at += 16) {
    const unsigned char* d = data + at;
    EINK_LOGD("%s[%03d--%03d]: %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X\n",
              label, at, at + 15, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12],
              d[13], d[14], d[15]);
  }
  EINK_LOGD("print_buffer16 done,size=%d\n", size);
}

void zqvane_memset_int(unsigned char* buf, int size, int value) {
  // A tail shorter than four bytes stays untouched: size 10 fills bytes 0 to 7. memcpy lets buf
  // have any alignment.
  for (int i = 0; i + 4 <= size; i += 4) std::memcpy(buf + i, &value, 4);
}

}  // namespace android
