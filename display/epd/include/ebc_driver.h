/* Requests of the EBC e-paper driver behind "/dev/ebc" and their argument
 * records. The request codes are fixed numbers; the records are laid out
 * byte for byte as the driver reads and writes them. Plain C, usable by any
 * program that talks to the driver. */
#ifndef EBC_DRIVER_H
#define EBC_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define EBC_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define EBC_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define EBC_DEVICE_PATH "/dev/ebc"

#define EINK_IOC_GETINFO 0x5A515201u     /* eink_panel_info, filled by the driver */
#define ZQEINK_IOC_GETCFG 0x5A514206u    /* zqeink_config, filled by the driver */
#define ZQEINK_IOC_DISPAREA 0x5A515701u  /* eink_disparea, read by the driver */
#define ZQEINK_IOC_MISCCTL 0x5A515801u   /* eink_miscctl, read and written back */

/* Answers of ZQEINK_IOC_DISPAREA that count as success. */
#define EINK_DISPAREA_OK 0
#define EINK_DISPAREA_OK_BUSY 17

/* fb_prop bit: the driver supports window synchronisation. */
#define EINK_FB_PROP_WSYNC 0x04u

/* Miscellaneous commands of ZQEINK_IOC_MISCCTL. */
#define CLERA_PW_RECT 0x12345601u
#define ZQEINK_MISC_SYNCWIN 0x12345606u

/* Number of frame buffers the driver maps (each fb_size bytes). */
#define EBC_FRAME_BUFFERS 5

typedef struct eink_panel_info {
  uint8_t reserved0[3];
  uint8_t fb_prop;  /* property bits, EINK_FB_PROP_WSYNC */
  uint16_t width;   /* panel width in pixels */
  uint16_t height;  /* panel height in pixels */
  uint32_t vir_w;   /* bytes per frame-buffer row */
  uint32_t fb_size; /* bytes of one frame buffer */
  uint8_t reserved1[8];
} eink_panel_info;

typedef struct zqeink_config {
  uint8_t gamma_index; /* 0 none, 1..6 a gamma curve */
  uint8_t user_index;  /* 0 none, 1..7 a user curve */
  uint8_t custom;      /* nonzero: custom_curve applies */
  uint8_t reserved;
  uint8_t custom_curve[64]; /* level 0..63 to 0..63 */
} zqeink_config;

typedef struct eink_disparea {
  int32_t left; /* panel coordinates, right and bottom exclusive */
  int32_t top;
  int32_t right;
  int32_t bottom;
  int32_t offset; /* byte offset of the source frame buffer from buffer 0 */
  uint8_t mode;   /* waveform mode byte */
  uint8_t flags;
  uint8_t reserved[2];
} eink_disparea;

typedef struct eink_miscctl {
  uint32_t cmd;
  uint32_t ipar; /* the driver may write its answer back here */
  uint32_t par2;
  uint32_t par3;
} eink_miscctl;

EBC_STATIC_ASSERT(sizeof(eink_panel_info) == 24, "eink_panel_info is 24 bytes");
EBC_STATIC_ASSERT(offsetof(eink_panel_info, fb_prop) == 3, "fb_prop at byte 3");
EBC_STATIC_ASSERT(offsetof(eink_panel_info, width) == 4, "width at byte 4");
EBC_STATIC_ASSERT(offsetof(eink_panel_info, height) == 6, "height at byte 6");
EBC_STATIC_ASSERT(offsetof(eink_panel_info, vir_w) == 8, "vir_w at byte 8");
EBC_STATIC_ASSERT(offsetof(eink_panel_info, fb_size) == 12, "fb_size at byte 12");

EBC_STATIC_ASSERT(sizeof(zqeink_config) == 68, "zqeink_config is 68 bytes");
EBC_STATIC_ASSERT(offsetof(zqeink_config, user_index) == 1, "user_index at byte 1");
EBC_STATIC_ASSERT(offsetof(zqeink_config, custom) == 2, "custom at byte 2");
EBC_STATIC_ASSERT(offsetof(zqeink_config, custom_curve) == 4, "custom_curve at byte 4");

EBC_STATIC_ASSERT(sizeof(eink_disparea) == 24, "eink_disparea is 24 bytes");
EBC_STATIC_ASSERT(offsetof(eink_disparea, offset) == 16, "offset at byte 16");
EBC_STATIC_ASSERT(offsetof(eink_disparea, mode) == 20, "mode at byte 20");
EBC_STATIC_ASSERT(offsetof(eink_disparea, flags) == 21, "flags at byte 21");

EBC_STATIC_ASSERT(sizeof(eink_miscctl) == 16, "eink_miscctl is 16 bytes");
EBC_STATIC_ASSERT(offsetof(eink_miscctl, ipar) == 4, "ipar at byte 4");
EBC_STATIC_ASSERT(offsetof(eink_miscctl, par3) == 12, "par3 at byte 12");

#ifdef __cplusplus
}
#endif

#endif
