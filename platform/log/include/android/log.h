// Stand-in for the Android log interface: the priorities and the print call
// the system's libraries use. Lines go to standard error as
// "priority/tag: message" and, while a test captures, into memory.
#pragma once

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT,
  ANDROID_LOG_VERBOSE,
  ANDROID_LOG_DEBUG,
  ANDROID_LOG_INFO,
  ANDROID_LOG_WARN,
  ANDROID_LOG_ERROR,
  ANDROID_LOG_FATAL,
  ANDROID_LOG_SILENT,
} android_LogPriority;

// Whether a line of `prio` under `tag` would be written: the stand-in's
// minimum priority when one is set (platform::logSetMinPriority), else
// `default_prio`.
int __android_log_is_loggable(int prio, const char* tag, int default_prio);
// Lines below the minimum priority are dropped.
int __android_log_write(int prio, const char* tag, const char* text);
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));

#ifdef __cplusplus
}
#endif
