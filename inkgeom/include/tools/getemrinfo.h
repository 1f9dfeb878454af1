// Probe of the pen digitiser among the Linux input-event devices: which
// devices look like the digitiser, and the range of their absolute axes.
#pragma once

#include <poll.h>

#include <string>

// The kept devices of the last init_getevent (opened read-write, events
// POLLIN) and their number; null and 0 until then and after uninit_getevent.
extern struct pollfd* g_ufds;
extern int g_nfds;

// The calls the probe makes on devices. Tests install their own to feed the
// probe devices; the default forwards to the system.
class EvdevInterface {
 public:
  virtual ~EvdevInterface() = default;
  virtual int openDevice(const char* path, int flags);
  virtual int closeDevice(int fd);
  virtual int ioctlDevice(int fd, unsigned long request, void* arg);
};

// Installs `evdev` for the following calls (not owned; it must outlive its
// use); null restores the system's calls.
void setEvdevInterface(EvdevInterface* evdev);
EvdevInterface& getEvdevInterface();

// The folder scanned by init_getevent, "/dev/input" by default.
void setInputDeviceDir(const std::string& dir);
const std::string& getInputDeviceDir();
// The fixed digitiser node read by do_capture, "/dev/input/emr_tp0" by default.
void setEmrDevicePath(const std::string& path);
const std::string& getEmrDevicePath();

// Scans the input folder and publishes the kept devices in g_ufds and
// g_nfds. A repeated call releases the devices of the previous scan once
// the new scan has run. Returns 1 when the folder cannot be opened (the
// previous devices then stay kept), else 0.
int init_getevent();
// Opens every entry of `folder` and appends the accepted devices to the kept
// list. Returns -1 when the folder cannot be opened, else 0.
int scan_dir(const char* folder);
// The maxima of the absolute X and Y axes of the device `fd`; an absent axis
// gives 0. Returns 0.
int print_device_info(int fd, int& maxX, int& maxY);
// The ranges of the fixed digitiser node; when it cannot be opened the
// outputs stay as they were. Returns 0.
int do_capture(int& maxX, int& maxY);
// Closes and forgets every kept device.
void uninit_getevent();
