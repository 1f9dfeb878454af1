// The service's log lines go to the Android log under "ZQEink-hal".
#pragma once

#include <android/log.h>

#define ZQEINK_TAG "ZQEink-hal"
#define ZLOGD(...) __android_log_print(ANDROID_LOG_DEBUG, ZQEINK_TAG, __VA_ARGS__)
#define ZLOGI(...) __android_log_print(ANDROID_LOG_INFO, ZQEINK_TAG, __VA_ARGS__)
#define ZLOGE(...) __android_log_print(ANDROID_LOG_ERROR, ZQEINK_TAG, __VA_ARGS__)
