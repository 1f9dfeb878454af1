// Conversions between engine strings and Java strings, the release of JNI
// references, the empty Java list, and the process-wide references the engine
// keeps to Java objects (the handwriting client's Binder, the application's
// Context). Class and member ids come from the class cache filled at load.
#pragma once

#include <jni.h>

#include <string>

// The handwriting client's Binder (an android/os/IBinder), kept once fetched.
extern jobject globalBinder;
// The application's Context handed over by the Java side; the text up-calls
// pass it back to Java. Null until the Java side sets it.
extern jobject globalAppContext;

// The bytes up to the first zero byte as valid modified UTF-8: well-formed
// UTF-8 (and modified UTF-8) is kept, a four-byte character becomes its
// surrogate pair, and every byte that starts no well-formed sequence becomes
// U+FFFD.
std::string to_modified_utf8(const std::string& text);
// A new local Java string from the characters up to the first zero byte,
// made valid modified UTF-8 by to_modified_utf8. Null when the JNIEnv is null.
jstring str2jstring(JNIEnv* env, const std::string& text);
// The modified-UTF-8 characters of a Java string; empty for a null string or
// when the characters cannot be had.
std::string jstring2str(JNIEnv* env, jstring text);
// new String(bytes, "UTF-8") over every byte of the text (zero bytes kept).
// Null when the JNIEnv is null, the cache is not filled or Java fails (the
// pending exception is cleared).
jstring utf8_to_jstring(JNIEnv* env, const std::string& text);

// Deletes a non-null reference (global or local) and nulls the variable.
void freeRef(JNIEnv* env, jobject& ref, bool global);
void freeRef(JNIEnv* env, jbyteArray& ref, bool global);
void freeRef(JNIEnv* env, jstring& ref, bool global);
void freeRef(JNIEnv* env, jclass& ref, bool global);
void freeRef(JNIEnv* env, jfloatArray& ref, bool global);

// A new empty java/util/ArrayList; null when it cannot be made.
jobject generate_empty_jni_list(JNIEnv* env);

// Makes sure globalBinder holds the handwriting client's Binder; a pending
// Java exception drops a kept Binder so that the next call fetches it anew.
void getGlobalBinder(JNIEnv* env);
void deleteGlobalBinder(JNIEnv* env);
