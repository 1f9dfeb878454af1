#include "support/jvm_support.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <vector>

// Under AddressSanitizer the embedded JVM keeps its own allocations (code
// blobs, module tables, zip inflaters) until the process ends, which the leak
// checker would report on every test. Those allocations are suppressed by the
// JVM's allocator entry points only, so leaks in the engine's own native code
// -- called from Java or not -- are still reported.
#if defined(__SANITIZE_ADDRESS__)
#define JVMTEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JVMTEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(JVMTEST_ADDRESS_SANITIZER)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:^os::malloc\n"
         "leak:^os::strdup\n"
         "leak:^Java_java_util_zip_Inflater_init\n";
}
#endif

namespace jvmtest {
namespace {

std::mutex g_outputMutex;
std::string g_output;
JavaVM* g_vm = nullptr;
JNIEnv* g_mainEnv = nullptr;

jint JNICALL captureOutput(FILE* stream, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char buffer[4096];
  int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    g_output.append(buffer);
  }
  std::fputs(buffer, stderr);
  return n;
}

jclass findClass(JNIEnv* env, const char* cls) {
  jclass c = env->FindClass(cls);
  if (c == nullptr) {
    env->ExceptionClear();
    throw std::runtime_error(std::string("fixture class not found: ") + cls);
  }
  return c;
}

jfieldID staticField(JNIEnv* env, jclass c, const char* cls, const char* field, const char* sig) {
  jfieldID id = env->GetStaticFieldID(c, field, sig);
  if (id == nullptr) {
    env->ExceptionClear();
    throw std::runtime_error(std::string("fixture field not found: ") + cls + "." + field);
  }
  return id;
}

}  // namespace

std::string defaultClassPath() { return INKNOTE_TEST_CLASSPATH; }
std::string incompleteClassPath() { return INKNOTE_TEST_INCOMPLETE_CLASSPATH; }
std::string missingMemberClassPath() { return INKNOTE_TEST_MISSING_MEMBER_CLASSPATH; }

JavaVM* startVm(const std::string& classPath, bool checkJni) {
  if (g_vm != nullptr) return g_vm;
  std::string cp = "-Djava.class.path=" + classPath;
  std::string lp = std::string("-Djava.library.path=") + INKNOTE_ENGINE_LIBRARY_DIR;
  std::vector<JavaVMOption> options(4);
  options[0].optionString = const_cast<char*>(cp.c_str());
  options[1].optionString = const_cast<char*>(lp.c_str());
  options[2].optionString = const_cast<char*>(checkJni ? "-Xcheck:jni" : "-Xrs");
  options[3].optionString = const_cast<char*>("vfprintf");
  options[3].extraInfo = reinterpret_cast<void*>(&captureOutput);
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_6;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  JNIEnv* env = nullptr;
  if (JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
    throw std::runtime_error("JNI_CreateJavaVM failed");
  }
  g_mainEnv = env;
  return g_vm;
}

JNIEnv* mainEnv() {
  startVm();
  return g_mainEnv;
}

bool loadEngineOnce(JNIEnv* env, std::string* error) {
  static std::string firstError;
  static const bool loaded = loadEngine(env, &firstError);
  if (error != nullptr) *error = firstError;
  return loaded;
}

bool loadEngine(JNIEnv* env, std::string* error) {
  LocalFrame frame(env);
  // Through a Java method, so that the application class loader and its
  // java.library.path resolve the name (a call straight from native code has
  // no caller class and would search the JDK's own folder only).
  jclass note = findClass(env, "com/example/libpennibrix/PenniBrixNote");
  jmethodID load = env->GetStaticMethodID(note, "loadEngine", "()V");
  if (load == nullptr) {
    env->ExceptionClear();
    throw std::runtime_error("fixture method PenniBrixNote.loadEngine not found");
  }
  env->CallStaticVoidMethod(note, load);
  jthrowable thrown = env->ExceptionOccurred();
  if (thrown == nullptr) return true;
  env->ExceptionClear();
  if (error != nullptr) *error = describeThrowable(env, thrown);
  return false;
}

std::string vmOutput() {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  return g_output;
}

bool vmReportedJniProblem() {
  std::string out = vmOutput();
  return out.find("WARNING in native method") != std::string::npos ||
         out.find("FATAL ERROR in native method") != std::string::npos ||
         out.find("JNI local refs") != std::string::npos;
}

std::string describeThrowable(JNIEnv* env, jthrowable error) {
  LocalFrame frame(env);
  jclass objectClass = findClass(env, "java/lang/Object");
  jmethodID toString = env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;");
  auto text = static_cast<jstring>(env->CallObjectMethod(error, toString));
  if (env->ExceptionCheck() || text == nullptr) {
    env->ExceptionClear();
    return "<unprintable throwable>";
  }
  const char* chars = env->GetStringUTFChars(text, nullptr);
  std::string result = chars != nullptr ? chars : "";
  if (chars != nullptr) env->ReleaseStringUTFChars(text, chars);
  return result;
}

LocalFrame::LocalFrame(JNIEnv* env, jint capacity) : env_(env) {
  if (env_->PushLocalFrame(capacity) != 0) {
    env_->ExceptionClear();
    throw std::runtime_error("PushLocalFrame failed");
  }
}

LocalFrame::~LocalFrame() { env_->PopLocalFrame(nullptr); }

jint getStaticInt(JNIEnv* env, const char* cls, const char* field) {
  LocalFrame frame(env);
  jclass c = findClass(env, cls);
  return env->GetStaticIntField(c, staticField(env, c, cls, field, "I"));
}

void setStaticInt(JNIEnv* env, const char* cls, const char* field, jint value) {
  LocalFrame frame(env);
  jclass c = findClass(env, cls);
  env->SetStaticIntField(c, staticField(env, c, cls, field, "I"), value);
}

std::string getStaticString(JNIEnv* env, const char* cls, const char* field) {
  LocalFrame frame(env);
  jclass c = findClass(env, cls);
  auto s = static_cast<jstring>(env->GetStaticObjectField(c, staticField(env, c, cls, field, "Ljava/lang/String;")));
  if (s == nullptr) return "<null>";
  const char* chars = env->GetStringUTFChars(s, nullptr);
  std::string result = chars != nullptr ? chars : "";
  if (chars != nullptr) env->ReleaseStringUTFChars(s, chars);
  return result;
}

jobject getStaticObject(JNIEnv* env, const char* cls, const char* field, const char* signature) {
  jclass c = findClass(env, cls);
  jobject value = env->GetStaticObjectField(c, staticField(env, c, cls, field, signature));
  env->DeleteLocalRef(c);
  return value;
}

void setStaticObject(JNIEnv* env, const char* cls, const char* field, const char* signature, jobject value) {
  LocalFrame frame(env);
  jclass c = findClass(env, cls);
  env->SetStaticObjectField(c, staticField(env, c, cls, field, signature), value);
}

void callStaticVoid(JNIEnv* env, const char* cls, const char* method) {
  LocalFrame frame(env);
  jclass c = findClass(env, cls);
  jmethodID id = env->GetStaticMethodID(c, method, "()V");
  if (id == nullptr) {
    env->ExceptionClear();
    throw std::runtime_error(std::string("fixture method not found: ") + cls + "." + method);
  }
  env->CallStaticVoidMethod(c, id);
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    throw std::runtime_error(std::string("fixture method threw: ") + cls + "." + method);
  }
}

jobject newWithString(JNIEnv* env, const char* cls, const std::string& text) {
  jclass c = findClass(env, cls);
  jmethodID ctor = env->GetMethodID(c, "<init>", "(Ljava/lang/String;)V");
  if (ctor == nullptr) {
    env->ExceptionClear();
    env->DeleteLocalRef(c);
    throw std::runtime_error(std::string("no String constructor: ") + cls);
  }
  jstring s = env->NewStringUTF(text.c_str());
  jobject object = env->NewObject(c, ctor, s);
  env->DeleteLocalRef(s);
  env->DeleteLocalRef(c);
  return object;
}

}  // namespace jvmtest
