// String and reference helpers and the handwriting client's Binder.
#include "qv_basic/qv_jni.h"

#include <gtest/gtest.h>

#include <string>

#include "native-lib.h"
#include "support/jvm_support.h"
#include "support/test_support.h"

namespace {

constexpr const char* kClient = "com/example/libpennibrix/JniHandWriteClient";

// The fixture loads the engine once for the whole test program, while the kept Binder is dropped
// after each test. A test therefore starts with globalBinder null, which the tests that count
// fetches depend on.
class QvJniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = jvmtest::mainEnv();
    // The flag is set only after the assertion has passed. A failed load leaves SetUp early with
    // the flag still false, so the next test tries again.
    static bool loaded = false;
    if (!loaded) {
      std::string error;
      ASSERT_TRUE(jvmtest::loadEngine(env_, &error)) << error;
      loaded = true;
    }
  }
  void TearDown() override {
    // globalBinder outlives a single test, so it is deleted here; otherwise the next test's first
    // getGlobalBinder would find it and fetch nothing.
    deleteGlobalBinder(env_);
    EXPECT_FALSE(env_->ExceptionCheck());
    EXPECT_FALSE(jvmtest::vmReportedJniProblem()) << jvmtest::vmOutput();
  }
  JNIEnv* env_ = nullptr;
};

TEST_F(QvJniTest, NullJavaStringGivesEmptyText) {
  EXPECT_EQ(jstring2str(env_, nullptr), "");
  // A null string is answered before the environment is needed, so even a null env gives the empty
  // text.
  EXPECT_EQ(jstring2str(nullptr, nullptr), "");
}

TEST_F(QvJniTest, StringsRoundTripAndStopAtTheFirstZeroByte) {
  jvmtest::LocalFrame frame(env_);
  jstring s = str2jstring(env_, "note_path");
  EXPECT_EQ(jstring2str(env_, s), "note_path");
  // The explicit length of 5 carries the zero byte into the std::string. Built from the literal
  // alone it would already end after "ab", and the conversion's own stop would go untested.
  jstring cut = str2jstring(env_, std::string("ab\0cd", 5));
  EXPECT_EQ(env_->GetStringLength(cut), 2);
}

TEST_F(QvJniTest, TextsAreMadeValidModifiedUtf8) {
  // Each row pairs raw bytes with the expected modified UTF-8. Twelve letters x are a placeholder
  // for four replacement characters, each of which takes three bytes.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA4\xE4\xB8\xAD", "\xC3\xA4\xE4\xB8\xAD"},          // two- and three-byte characters kept
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                      // a byte that starts nothing
      {"\xC3", "\xEF\xBF\xBD"},                                // cut short at the end
      {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD"},                // cut short: each byte replaced
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                // overlong
      {"\xC0\x80", "\xC0\x80"},                                // modified UTF-8's zero
      {"\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80"},          // U+1F600 as its surrogate pair
      {"\xED\xA0\xBD\xED\xB8\x80", "\xED\xA0\xBD\xED\xB8\x80"},  // already the pair
      {"\xF4\x90\x80\x80", std::string(12, 'x')},                // above U+10FFFF: four bytes replaced
      {std::string("ab\0\xFF", 4), "ab"},
  };
  std::string fffd4;
  for (int i = 0; i < 4; ++i) fffd4 += "\xEF\xBF\xBD";
  for (const auto& c : cases) {
    // Swaps the placeholder for the real expected bytes; the other rows are compared as they
    // stand.
    const std::string expected = c.out == std::string(12, 'x') ? fffd4 : c.out;
    EXPECT_EQ(to_modified_utf8(c.in), expected) << c.in;
  }
}

TEST_F(QvJniTest, InvalidBytesReachJavaAsReplacementCharacters) {
  jvmtest::LocalFrame frame(env_);
  jstring s = str2jstring(env_, "k\xFF\xFEw");
  ASSERT_NE(s, nullptr);
  // The length is asserted first because GetStringRegion throws a Java exception when the range
  // runs past the end of the string.
  ASSERT_EQ(env_->GetStringLength(s), 4);
  jchar chars[4] = {};
  env_->GetStringRegion(s, 0, 4, chars);
  EXPECT_EQ(chars[0], 'k');
  EXPECT_EQ(chars[1], 0xFFFD);
  EXPECT_EQ(chars[2], 0xFFFD);
  EXPECT_EQ(chars[3], 'w');
  // Java stores U+1F600 as two units. Less 0x10000 it is 0xF600; its upper ten bits 0x3D give
  // 0xD83D and its lower ten bits 0x200 give 0xDE00.
  jstring emoji = str2jstring(env_, "\xF0\x9F\x98\x80");
  ASSERT_EQ(env_->GetStringLength(emoji), 2);
  env_->GetStringRegion(emoji, 0, 2, chars);
  EXPECT_EQ(chars[0], 0xD83D);
  EXPECT_EQ(chars[1], 0xDE00);
}

TEST_F(QvJniTest, Utf8StringKeepsEveryByte) {
  jvmtest::LocalFrame frame(env_);
  // Unlike str2jstring, which stops at the zero byte and gives two units for the same input, this
  // conversion keeps all five.
  jstring whole = utf8_to_jstring(env_, std::string("ab\0cd", 5));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(env_->GetStringLength(whole), 5);
  jstring umlaut = utf8_to_jstring(env_, "\xC3\xA4");  // 'ä' in UTF-8
  ASSERT_NE(umlaut, nullptr);
  EXPECT_EQ(env_->GetStringLength(umlaut), 1);
  jchar c = 0;
  env_->GetStringRegion(umlaut, 0, 1, &c);
  // The two bytes join to one unit: the low five bits of C3 are 3, the low six of A4 are 0x24, and
  // 3 * 64 + 0x24 is 0xE4.
  EXPECT_EQ(c, 0xE4);
}

TEST_F(QvJniTest, FreeRefDeletesAndNullsOnlyRealReferences) {
  jobject none = nullptr;
  // The last argument tells a global reference (true) from a local one (false). JNI has a separate
  // delete call for each kind, so the flag must match how the reference was made.
  freeRef(env_, none, false);
  EXPECT_EQ(none, nullptr);
  jvmtest::LocalFrame frame(env_);
  jobject local = env_->NewStringUTF("x");
  freeRef(env_, local, false);
  EXPECT_EQ(local, nullptr);
  // Takes a global reference of its own, so that freeing it leaves the shared g_jni_rect_class
  // usable for later tests.
  jclass global = static_cast<jclass>(env_->NewGlobalRef(g_jni_rect_class));
  freeRef(env_, global, true);
  EXPECT_EQ(global, nullptr);
}

TEST_F(QvJniTest, EmptyListIsANewArrayList) {
  jvmtest::LocalFrame frame(env_);
  jobject list = generate_empty_jni_list(env_);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(env_->IsInstanceOf(list, g_jni_list_class));
  const jint size = env_->CallIntMethod(list, g_jni_list_method_size);
  // The returned size means something only if the call threw nothing, so the exception check comes
  // first.
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(size, 0);
}

TEST_F(QvJniTest, BinderIsFetchedOnceAndKept) {
  testsupport::FileLogCapture log;
  // The Java counter is static and runs on across tests, so the test compares against its earlier
  // value instead of a fixed number.
  const jint before = jvmtest::getStaticInt(env_, kClient, "getInstanceCalls");
  getGlobalBinder(env_);
  ASSERT_NE(globalBinder, nullptr);
  EXPECT_EQ(env_->GetObjectRefType(globalBinder), JNIGlobalRefType);
  jobject first = globalBinder;
  getGlobalBinder(env_);
  // Compares the handles themselves: the second call has to leave the very same global reference
  // in place, not a new one to the same object.
  EXPECT_EQ(globalBinder, first);
  EXPECT_EQ(jvmtest::getStaticInt(env_, kClient, "getInstanceCalls"), before + 1);
  EXPECT_EQ(log.count(" reset globalBinder SUCCESS"), 1);
}

TEST_F(QvJniTest, PendingExceptionDropsTheKeptBinderAndTheNextCallFetchesAgain) {
  getGlobalBinder(env_);
  ASSERT_NE(globalBinder, nullptr);
  const jint before = jvmtest::getStaticInt(env_, kClient, "getInstanceCalls");
  jclass error = env_->FindClass("java/lang/IllegalStateException");
  env_->ThrowNew(error, "binder call failed");
  // DeleteLocalRef is one of the few JNI calls allowed while an exception is pending, so the class
  // reference can be released here without clearing it.
  env_->DeleteLocalRef(error);
  getGlobalBinder(env_);
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(globalBinder, nullptr);
  EXPECT_EQ(jvmtest::getStaticInt(env_, kClient, "getInstanceCalls"), before);  // nothing fetched in that call
  // With the exception cleared and the Binder gone, this call starts afresh and raises the counter
  // by exactly one.
  getGlobalBinder(env_);
  EXPECT_NE(globalBinder, nullptr);
  EXPECT_EQ(jvmtest::getStaticInt(env_, kClient, "getInstanceCalls"), before + 1);
}

TEST_F(QvJniTest, PendingExceptionWithoutBinderIsClearedAndLogged) {
  testsupport::FileLogCapture log;
  jclass error = env_->FindClass("java/lang/IllegalStateException");
  env_->ThrowNew(error, "earlier failure");
  env_->DeleteLocalRef(error);
  // No Binder is held here, yet the pending exception alone makes the call clear it, log it and
  // return without fetching.
  getGlobalBinder(env_);
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(globalBinder, nullptr);
  EXPECT_TRUE(log.contains(" env is wrong"));
}

TEST_F(QvJniTest, NullEnvIsRefused) {
  testsupport::FileLogCapture log;
  getGlobalBinder(nullptr);
  EXPECT_EQ(globalBinder, nullptr);
  EXPECT_TRUE(log.contains(" env is nullptr"));
}

}  // namespace
