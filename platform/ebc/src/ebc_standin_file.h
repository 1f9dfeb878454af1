// Layout of the stand-in device file: one header page with the driver's
// answers, then the five frame buffers; and of the request log beside it.
#pragma once

#include <ebc_driver.h>

#include <cstddef>
#include <cstdint>

namespace platform {
namespace ebcfile {

constexpr size_t kHeaderBytes = 4096;  // page-aligned start of buffer 0
constexpr char kMagic[8] = {'E', 'B', 'C', 'S', 'T', 'N', 'D', '1'};

struct Header {
  char magic[8];
  eink_panel_info info;
  zqeink_config config;
  int32_t getinfo_errno;
  int32_t getcfg_errno;
  int32_t misc_errno;
  int32_t disparea_answer;
  int32_t mmap_refused;
  uint32_t syncwin_state;
  int32_t syncwin_reply;
};
static_assert(sizeof(Header) <= kHeaderBytes, "header fits its page");

struct LogRecord {
  uint32_t request;
  int32_t answer;
  int32_t error;
  uint8_t arg[24];
};
static_assert(sizeof(LogRecord) == 36, "log records are 36 bytes");

// pread/pwrite of the header; readHeader also checks the magic.
bool readHeader(int fd, Header& h);
bool writeHeader(int fd, const Header& h);

}  // namespace ebcfile
}  // namespace platform
