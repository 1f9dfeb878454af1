/* Stand-in for the Android system properties: read and write of named text
 * values. The values live in a text file of "key=value" lines whose path is
 * set by platform/property_store.h or by the environment variable
 * INKNOTE_PROPERTY_FILE, so that a test and a separate program see the same
 * properties. Without a file every property reads as its default. */
#ifndef PLATFORM_CUTILS_PROPERTIES_H
#define PLATFORM_CUTILS_PROPERTIES_H

#ifdef __cplusplus
extern "C" {
#endif

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

/* Copies the value (or, when it is missing or empty, default_value; or "")
 * into value, at most PROPERTY_VALUE_MAX - 1 characters, and returns its
 * length. */
int property_get(const char* key, char* value, const char* default_value);
/* 0 on success, -1 when no store file is set or it cannot be written. */
int property_set(const char* key, const char* value);

#ifdef __cplusplus
}
#endif

#endif
