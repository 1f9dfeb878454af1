/* The seam through which the e-paper libraries and the display service reach
 * the EBC driver: open, the driver's requests, the mapping of its frame
 * buffers, unmapping and close. On the device these are the system calls on
 * "/dev/ebc". On a machine without the driver the path names a regular file
 * made by the stand-in (platform/ebc_standin.h): that file carries the
 * driver's answers and the frame buffers, and every request is appended to a
 * log beside it, so the device works across processes as the driver does.
 * Descriptors of anything else pass straight to the system calls. */
#ifndef PLATFORM_EBC_DEVICE_H
#define PLATFORM_EBC_DEVICE_H

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The device path: "/dev/ebc" unless set. A null or empty path restores the
 * default. The setting is process-wide. */
const char* ebc_device_path(void);
void ebc_set_device_path(const char* path);

/* open(2) of path (the device path when path is null). */
int ebc_device_open(const char* path, int flags);
/* ioctl(2): -1 with errno on failure, otherwise the driver's answer. */
int ebc_device_ioctl(int fd, unsigned long request, void* arg);
/* mmap(2) of the frame buffers: offset 0 is the start of buffer 0. */
void* ebc_device_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
int ebc_device_munmap(void* addr, size_t length);
int ebc_device_close(int fd);

#ifdef __cplusplus
}
#endif

#endif
