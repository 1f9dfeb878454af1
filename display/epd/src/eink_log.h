// Logging of the e-paper update library: the Android log under "EinkRect".
#pragma once

#include <android/log.h>

#define EINK_LOG_TAG "EinkRect"
#define EINK_LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, EINK_LOG_TAG, __VA_ARGS__)
#define EINK_LOGW(...) __android_log_print(ANDROID_LOG_WARN, EINK_LOG_TAG, __VA_ARGS__)
#define EINK_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, EINK_LOG_TAG, __VA_ARGS__)

// The 32-bit ARM build carries the entries that convert with a curve or to
// other formats only as log lines.
#if defined(__arm__) && !defined(__aarch64__)
#define EINK_ARM32 1
#else
#define EINK_ARM32 0
#endif
