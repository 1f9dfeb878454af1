// Controller session of the e-paper update library: opens the EBC device,
// maps its five frame buffers, keeps the panel information, the driver's gray
// configuration and the 16-level gray table, and sends the controller
// commands that are not rectangle updates. Callers hold the handle as void*.
#pragma once

#include <ebc_driver.h>

#include <cstdint>

namespace android {

constexpr uint32_t EBC_INFO_MAGIC = 0x45424349;
constexpr int EBC_BAD_HANDLE = -22;

struct ebc_info {
  uint32_t magic;
  int32_t fd;
  unsigned char* fsb0;      // buffer 0, the start of the mapping
  unsigned char* fsb1;      // buffer 1
  unsigned char* pw_fsb;    // pen-write target: fsb1 or fsb0
  unsigned char* sync_buf;  // buffer 3: snapshot of window-sync state 4
  unsigned char* host_buf;  // staging of the host conversions: buffer 3, or 4 with WSYNC
  uint32_t map_len;
  int32_t hwrota;  // panel orientation: 0, 90, 180 or 270
  eink_panel_info info;
  zqeink_config config;
  unsigned char gray_tbl[64];
};

// The handle behind p when it is one, else null.
ebc_info* ebc_handle(void* p);

void* initEbc(int* width, int* height, int* vir_w, int* hwrota);
void updateSFSettings(void* ebi);
int deinitEbc(void* ebi);
int set_pw_fsb(void* ebi, int which);
int getVirW(void* ebi);
int clearFsb1(void* ebi, unsigned char unused, int unused2);
int clearFsb1ForQv(void* ebi, unsigned char unused, int unused2);
int checkOrSetSyncWinStatus(void* ebi, int state);
const char* get_einkutils_ver();
void zqvane_print_buffer16(unsigned char* data, int size, const char* label);
void zqvane_memset_int(unsigned char* buf, int size, int value);

}  // namespace android
