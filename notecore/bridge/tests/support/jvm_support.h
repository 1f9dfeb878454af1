// An embedded JVM for the Java-facing tests: one per process, started with the
// Android stand-ins and the fixture classes on its class path, the engine's
// folder as java.library.path and -Xcheck:jni; everything the VM prints
// (the -Xcheck:jni warnings included) is kept for the tests to inspect.
#pragma once

#include <jni.h>

#include <string>

namespace jvmtest {

std::string defaultClassPath();
// The fixtures without the class com/example/libpennibrix/JniVec4i.
std::string incompleteClassPath();
// The fixtures whose JniVec4i lacks the method getW.
std::string missingMemberClassPath();

// Starts the process's JVM on first use; later calls return it whatever the
// class path (a process holds one JVM).
// Benchmarks pass checkJni false to time the engine rather than the checks.
JavaVM* startVm(const std::string& classPath = defaultClassPath(), bool checkJni = true);
// The JNIEnv of the thread that started the VM.
JNIEnv* mainEnv();

// System.loadLibrary("kelvo_qv_process") from the fixture PenniBrixNote. False when Java threw; the
// exception's class and message go to *error and the exception is cleared.
bool loadEngine(JNIEnv* env, std::string* error = nullptr);

// loadEngine once per process: later calls return the first call's result.
bool loadEngineOnce(JNIEnv* env, std::string* error = nullptr);

// Everything the VM printed so far.
std::string vmOutput();
// Whether the VM printed a JNI check warning or error.
bool vmReportedJniProblem();

// Class name and message of a throwable.
std::string describeThrowable(JNIEnv* env, jthrowable error);

// Local frame of a fixed capacity, popped on scope exit.
class LocalFrame {
 public:
  explicit LocalFrame(JNIEnv* env, jint capacity = 64);
  ~LocalFrame();
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;

 private:
  JNIEnv* env_;
};

// Static fields of fixture classes (class names with '/').
jint getStaticInt(JNIEnv* env, const char* cls, const char* field);
void setStaticInt(JNIEnv* env, const char* cls, const char* field, jint value);
std::string getStaticString(JNIEnv* env, const char* cls, const char* field);
jobject getStaticObject(JNIEnv* env, const char* cls, const char* field, const char* signature);
void setStaticObject(JNIEnv* env, const char* cls, const char* field, const char* signature, jobject value);
// Calls a static "()V" method.
void callStaticVoid(JNIEnv* env, const char* cls, const char* method);
// new <cls>(String) for classes with such a constructor.
jobject newWithString(JNIEnv* env, const char* cls, const std::string& text);

}  // namespace jvmtest
