// The key library: the Java class finds its native by name, each call gives a
// new string holding exactly the configured key, and the library needs no
// more than libc, libm and libdl. The key is compared, never printed.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "castkey_config.h"
#include "support/jvm_support.h"

namespace {

jclass keyClass(JNIEnv* env) {
  jclass cls = env->FindClass("com/kelvo/pennibrix/screencast/socketio/JNIKey");
  if (cls == nullptr) env->ExceptionDescribe();
  return cls;
}

std::string utf(JNIEnv* env, jstring s) {
  const char* chars = env->GetStringUTFChars(s, nullptr);
  std::string text(chars);
  env->ReleaseStringUTFChars(s, chars);
  return text;
}

TEST(CastKey, EachCallGivesANewStringWithTheConfiguredKey) {
  JNIEnv* env = jvmtest::mainEnv();
  jvmtest::LocalFrame frame(env);
  jclass cls = keyClass(env);
  ASSERT_NE(cls, nullptr);
  jmethodID fetch = env->GetStaticMethodID(cls, "key", "()Ljava/lang/String;");
  ASSERT_NE(fetch, nullptr);
  auto first = static_cast<jstring>(env->CallStaticObjectMethod(cls, fetch));
  ASSERT_FALSE(env->ExceptionCheck());
  auto second = static_cast<jstring>(env->CallStaticObjectMethod(cls, fetch));
  ASSERT_FALSE(env->ExceptionCheck());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(env->IsSameObject(first, second));
  const std::string key = CASTKEY_SOCKET_KEY;
  EXPECT_EQ(24u, key.size());
  // Unchanged: same bytes, same length, nothing trimmed or re-encoded.
  EXPECT_TRUE(utf(env, first) == key) << "first call differs from the configured key";
  EXPECT_TRUE(utf(env, second) == key) << "second call differs from the configured key";
  EXPECT_EQ(24, env->GetStringLength(first));
  EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput();
}

// The DT_NEEDED entries of a 64-bit ELF shared object; *found tells whether
// a dynamic section was read at all.
std::vector<std::string> neededLibraries(const std::string& path, bool* found) {
  *found = false;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> needed;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return needed;
  Elf64_Ehdr eh;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return needed;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  if (eh.e_shoff + static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr) > bytes.size()) return needed;
  std::memcpy(sections.data(), bytes.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_type != SHT_DYNAMIC || s.sh_link >= sections.size()) continue;
    *found = true;
    const Elf64_Shdr& strtab = sections[s.sh_link];
    for (uint64_t off = 0; off + sizeof(Elf64_Dyn) <= s.sh_size; off += sizeof(Elf64_Dyn)) {
      if (s.sh_offset + off + sizeof(Elf64_Dyn) > bytes.size()) break;
      Elf64_Dyn d;
      std::memcpy(&d, bytes.data() + s.sh_offset + off, sizeof d);
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag == DT_NEEDED && strtab.sh_offset + d.d_un.d_val < bytes.size()) {
        needed.emplace_back(bytes.data() + strtab.sh_offset + d.d_un.d_val);
      }
    }
  }
  return needed;
}

TEST(CastKey, NeedsOnlyTheBasicRuntimeLibraries) {
  bool found = false;
  // The reader itself sees this test program's libraries (the JVM's among them).
  const std::vector<std::string> own = neededLibraries("/proc/self/exe", &found);
  ASSERT_TRUE(found);
  EXPECT_NE(std::find_if(own.begin(), own.end(), [](const std::string& l) { return l.rfind("libjvm", 0) == 0; }),
            own.end());
  found = false;
  const std::vector<std::string> needed = neededLibraries(CASTKEY_LIBRARY_FILE, &found);
  ASSERT_TRUE(found) << "no dynamic section read from " << CASTKEY_LIBRARY_FILE;
  const std::set<std::string> allowed = {"libc", "libm", "libdl"};
  for (const std::string& lib : needed) {
    const std::string stem = lib.substr(0, lib.find(".so"));
    EXPECT_TRUE(allowed.count(stem) == 1) << lib;
  }
}

TEST(CastKey, ExportsTheNativeByNameAndNoLoadHook) {
  void* handle = dlopen(CASTKEY_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(handle, "Java_com_kelvo_pennibrix_screencast_socketio_JNIKey_get_1socket_1key"), nullptr);
  EXPECT_EQ(dlsym(handle, "JNI_OnLoad"), nullptr);
  dlclose(handle);
}

}  // namespace
