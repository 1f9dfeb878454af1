// Test side of the EBC device stand-in: makes a device file with a panel
// geometry, a gray configuration and the driver's answers, changes them, and
// reads back the frame buffers and every request the device received.
#pragma once

#include <ebc_driver.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct EbcStandinSetup {
  eink_panel_info info{};  // answered to EINK_IOC_GETINFO
  zqeink_config config{};  // answered to ZQEINK_IOC_GETCFG
  // errno of a refused request; 0 lets it through.
  int getinfo_errno = 0;
  int getcfg_errno = 0;
  int misc_errno = 0;
  // Answer to ZQEINK_IOC_DISPAREA: 0 and 17 are the driver's successes, any
  // other value >= 0 is returned as is, a negative value -e fails with errno e.
  int disparea_answer = 0;
  bool mmap_refused = false;
  // Window-sync state; ZQEINK_MISC_SYNCWIN stores the requested state and
  // writes the stored state back, unless syncwin_reply >= 0 is written instead.
  uint32_t syncwin_state = 0;
  int32_t syncwin_reply = -1;
};

// A panel of width x height pixels; vir_w 0 means width; fb_size is
// vir_w x height.
EbcStandinSetup ebcStandinPanel(int width, int height, int vir_w = 0, uint8_t fb_prop = 0);

// Creates (or replaces) the device file at path with zeroed frame buffers and
// an empty request log.
bool ebcStandinCreate(const std::string& path, const EbcStandinSetup& setup);
// Changes the answers of an existing device; buffers and log stay.
bool ebcStandinUpdate(const std::string& path, const EbcStandinSetup& setup);
bool ebcStandinReadSetup(const std::string& path, EbcStandinSetup& setup);

// One request as the device received it.
struct EbcRequest {
  uint32_t request = 0;
  int32_t answer = 0;  // what the call returned (-1 on failure)
  int32_t error = 0;   // errno of a failed call
  eink_disparea area{};  // ZQEINK_IOC_DISPAREA
  eink_miscctl misc{};   // ZQEINK_IOC_MISCCTL, as sent (before the answer)
};

std::vector<EbcRequest> ebcStandinRequests(const std::string& path);
// Only the requests with the given code.
std::vector<EbcRequest> ebcStandinRequests(const std::string& path, uint32_t request);
void ebcStandinClearRequests(const std::string& path);

// Frame buffer index (0..4) as the device holds it now.
bool ebcStandinReadBuffer(const std::string& path, int index, std::vector<uint8_t>& out);
bool ebcStandinWriteBuffer(const std::string& path, int index, const std::vector<uint8_t>& data);

// The request log beside the device file.
std::string ebcStandinLogPath(const std::string& path);

}  // namespace platform
