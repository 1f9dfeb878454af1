#include "support/hostile_natives.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <random>

#include "native-lib.h"
#include "support/native_support.h"

namespace jvmtest {

bool isPathCase(Bad kind) {
  return kind == Bad::kNullPath || kind == Bad::kEmptyPath || kind == Bad::kHostilePath ||
         kind == Bad::kMissingPath || kind == Bad::kFolder || kind == Bad::kRandomFile;
}

bool isPageCase(Bad kind) { return kind == Bad::kPage0 || kind == Bad::kPageNegative || kind == Bad::kPagePastEnd; }

bool isListCase(Bad kind) { return kind == Bad::kNullList || kind == Bad::kNullElement || kind == Bad::kNotAList; }

bool isIntCase(Bad kind) { return kind == Bad::kIntMin || kind == Bad::kIntMax; }

int badInt(Bad kind, int good) {
  if (kind == Bad::kIntMin) return INT_MIN;
  if (kind == Bad::kIntMax) return INT_MAX;
  return good;
}

void writeRandomBytes(const std::string& path, unsigned seed, size_t size) {
  std::mt19937 random(seed);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(random()));
}

std::string badPath(Bad kind, const std::string& good, const BadPaths& paths) {
  switch (kind) {
    case Bad::kNullPath:
    case Bad::kEmptyPath: return "";
    case Bad::kHostilePath: return paths.hostile;
    case Bad::kMissingPath: return paths.missing;
    case Bad::kFolder: return paths.folder;
    case Bad::kRandomFile: return paths.random;
    default: return good;
  }
}

jstring badPathString(JNIEnv* env, Bad kind, const std::string& good, const BadPaths& paths) {
  if (kind == Bad::kNullPath) return nullptr;
  return jstr(env, badPath(kind, good, paths).c_str());
}

int sweptInt(const IntSweep& sweep, size_t position, Bad kind, int good) {
  if (sweep.position >= 0 && static_cast<size_t>(sweep.position) == position) return sweep.value;
  return badInt(kind, good);
}

int badPage(Bad kind, int good, int pastEnd, int negative) {
  switch (kind) {
    case Bad::kPage0: return 0;
    case Bad::kPageNegative: return negative;
    case Bad::kPagePastEnd: return pastEnd;
    default: return badInt(kind, good);
  }
}

jobject badList(JNIEnv* env, Bad kind, const std::function<jobject()>& good) {
  if (kind == Bad::kNullList) return nullptr;
  if (kind == Bad::kNotAList) return jstr(env, "not a list");
  jobject list = good();
  if (kind == Bad::kNullElement) {
    env->CallBooleanMethod(list, g_jni_list_method_add, nullptr);
    expectNoException(env, "ArrayList.add");
  }
  return list;
}

jobject noteWithContext(JNIEnv* env) {
  return callStaticObject(env, "createPenniBrixNote", "()Lcom/example/libpennibrix/PenniBrixNote;");
}

jobject freedNote(JNIEnv* env) {
  jobject note = noteWithContext(env);
  callVoid(env, note, "freeCommon", "()V");
  return note;
}

char resultType(const char* signature) {
  const char* close = std::strrchr(signature, ')');
  if (close == nullptr) return '?';
  const char type = close[1];
  return type == '[' ? 'L' : type;
}

namespace {

bool emptyList(JNIEnv* env, jobject list) {
  const jint n = env->CallIntMethod(list, g_jni_list_method_size);
  expectNoException(env, "ArrayList.size");
  return n == 0;
}

}  // namespace

bool answersFailure(JNIEnv* env, jobject receiver, const char* name, const char* signature,
                    const std::vector<jvalue>& args, const FailureCheck& check) {
  const char type = resultType(signature);
  if (type != 'Z' && type != 'I' && type != 'V' && type != 'L') {
    ADD_FAILURE() << name << ": no call for the result " << type;
    return false;
  }
  const jvalue answer = callNativeA(env, receiver, name, signature, type, args.data());
  if (check.kind == Failure::kCustom && check.custom) return check.custom(answer);
  switch (type) {
    case 'Z':
      if (check.kind == Failure::kFalse) return answer.z == JNI_FALSE;
      if (check.kind == Failure::kTrue) return answer.z == JNI_TRUE;
      break;
    case 'I':
      if (check.kind == Failure::kInts) {
        return std::find(check.ints.begin(), check.ints.end(), answer.i) != check.ints.end();
      }
      break;
    case 'V':
      if (check.kind == Failure::kNone) return true;
      break;
    case 'L':
      switch (check.kind) {
        case Failure::kNull: return answer.l == nullptr;
        case Failure::kNullOrEmptyList:
          return answer.l == nullptr || (env->IsInstanceOf(answer.l, g_jni_list_class) && emptyList(env, answer.l));
        case Failure::kZeroRect:
          return answer.l != nullptr && intField(env, answer.l, "arg2") == 0 && intField(env, answer.l, "arg3") == 0;
        default: break;
      }
      break;
    default: break;
  }
  ADD_FAILURE() << name << ": the failure check does not fit the result " << type;
  return false;
}

}  // namespace jvmtest
