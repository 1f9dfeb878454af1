// The stroke library's two log channels, which the note engine shares:
// the Android log through ulog() under a settable tag, and glog's file log,
// which logInit() points at a folder. File-log lines are written with glog's
// LOG(...) and LOG_FIRST_N(...) macros, available through this header.
#pragma once

#include <glog/logging.h>

#include <mutex>
#include <string>

enum ULOG_LEVEL {
  ULOG_INFO = 4,
  ULOG_WARN = 5,
  ULOG_ERROR = 6,
  ULOG_FATAL = 7,
};

// Guards the log tag and ulog's formatting buffer.
extern std::mutex mut;

// Size of ulog's formatting buffer; longer messages are cut to one byte less.
constexpr int ULOG_BUFFER_SIZE = 1024;
// Size of each file-log prefix buffer (folder + "/Warning_" and the like).
constexpr int ULOG_PREFIX_BUFFER_SIZE = 250;

// printf-style line to the Android log at priority `level` (4..7; other
// levels write nothing). A line below the log's minimum priority is neither
// formatted nor written.
void ulog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

void setUlogTag(const std::string& tag);
std::string getUlogTag();

// Creates `folder`, sets glog up to write at most 1 MB files there with the
// prefixes "Info_", "Warning_", "Error_", "Fatal_", and sets the ulog tag.
// May be called again to move the file log.
void logInit(const std::string& folder, const std::string& tag);

// LOG(INFO) for the lines a drawing path writes for every stroke: when the
// file log drops information lines (glog's minimum level above INFO), the
// message is not even built. glog would build it, stamp it with the time and
// drop it; what is written is the same either way.
#define LOG_INFO_KEPT LOG_IF(INFO, FLAGS_minloglevel <= google::GLOG_INFO)
