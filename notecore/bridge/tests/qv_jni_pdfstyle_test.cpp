// The PDF style and template store natives from the JVM: the PDF style list
// written and read back (Base64 entries, each followed by a comma), the
// final PDF style, stored templates, the style usage type, the template list
// with its stop switch, and hostile input for every one of them.
#include <gtest/gtest.h>

#include "qv_basic/qv_base64.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "support/annotated_note.h"
#include "support/hostile_natives.h"
#include "support/note_natives_fixture.h"

namespace {

// Drives the natives through JNI calls made by name and descriptor. What a writer stored is
// checked through the matching fetch native, the engine's own loader, the note's index keys or the
// raw bytes of a block. Refusals are checked by comparing the whole note file before and after the
// call. The fixture supplies builders for Java lists and style records, and readers that flatten
// Java records into plain strings. The last test runs a table of bad inputs over the same natives,
// with a good row first to show that the calls can succeed.
constexpr const char* kGenerate = "(Ljava/lang/String;Ljava/util/List;)Z";
constexpr const char* kFetchList = "(Ljava/lang/String;)Ljava/util/ArrayList;";
// The three strings are the note path, the style's full name and its MD5. The descriptor can't
// tell them apart, so swapped arguments would still reach the native.
constexpr const char* kSetFinal = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z";
constexpr const char* kFetchFinal = "(Ljava/lang/String;)Lcom/example/libpennibrix/JniPdfStyle;";
// Argument order is note path, picture path, type, style name, MD5. The compiler checks neither
// this text nor the order against the Java declaration.
constexpr const char* kAddStyle = "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;Ljava/lang/String;)Z";
constexpr const char* kUsage = "(Ljava/lang/String;I)Z";
constexpr const char* kAddList = "(Ljava/lang/String;Ljava/util/List;)I";

class PdfStyleNativesTest : public jvmtest::NoteNativesTest {
 protected:
  // The template list natives are instance methods called on contextNote_, so a context is
  // prepared after the base set-up. The other natives here are static and don't need it.
  void SetUp() override {
    jvmtest::NoteNativesTest::SetUp();
    makeContext();
  }
  jobject strings(const std::vector<std::string>& values) {
    jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
    for (const std::string& v : values) listAdd(list, js(v));
    return list;
  }
  // Builds the Java record through its constructor: picture path first, then name, MD5 and type.
  // The first three are all strings, so their order must be kept by hand.
  jobject sourceStyle(const std::string& path, const std::string& name, const std::string& md5, int type) {
    jclass cls = env_->FindClass("com/example/libpennibrix/JniSourceStyleInfo");
    jmethodID init = env_->GetMethodID(cls, "<init>", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V");
    return env_->NewObject(cls, init, js(path), js(name), js(md5), type);
  }
  bool generate(const std::string& path, jobject list) {
    return jvmtest::callStaticBoolean(env_, "generatePdfStyleList", kGenerate, js(path), list) == JNI_TRUE;
  }
  // "name|md5" per JniPdfStyle of the list.
  std::vector<std::string> styles(jobject list) {
    // The "|" shows where the native divided an entry: "x_y|z" and "x|y_z" would both come from
    // "x_y_z", and only the first is right.
    std::vector<std::string> out;
    for (jint i = 0; i < listSize(list); ++i) {
      jobject s = listGet(list, i);
      out.push_back(stringField(s, "styleName") + "|" + stringField(s, "styleMd5"));
    }
    return out;
  }
  // Keeps two outcomes apart: "<no record>" when the native returns null, and "<null>" parts when
  // it returns a record with unset fields. The tests expect the second even for an empty path.
  std::string finalStyle(const std::string& path) {
    jobject s = jvmtest::callStaticObject(env_, "fetchFinalPdfStyle", kFetchFinal, js(path));
    if (s == nullptr) return "<no record>";
    return stringField(s, "styleName") + "|" + stringField(s, "styleMd5") + "|" + stringField(s, "stylePath");
  }
  // The stored text of the PDFSTYLELIST block.
  std::string listBlock(const std::string& path) {
    // Goes past the fetch native to the file itself: the index gives the block's offset, where a
    // four-byte length stands before the text. The bracketed answers can't be mistaken for stored
    // Base64 text.
    const auto index = notetest::indexOf(path);
    const auto it = index.find("PDFSTYLELIST");
    if (it == index.end()) return "<none>";
    const std::string bytes = testsupport::readFile(path);
    const uint32_t site = it->second;
    if (site + 4 > bytes.size()) return "<bad site>";
    uint32_t length = 0;
    // The length is little-endian, so the loop starts at the highest byte. Bytes 0A 01 00 00 give
    // 0x0000010A, which is 266. The cast to unsigned char keeps bytes above 7F from being
    // sign-extended into the result.
    for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(bytes[site + i]);
    // A length reaching past the end of the file gives a shorter string, because substr stops
    // there, and the comparison in the test then fails.
    return bytes.substr(site + 4, length);
  }
  Filefeature fileFeature(const std::string& path) {
    Filefeature file;
    // EXPECT is used because gtest's ASSERT macros return without a value and so don't compile in
    // a function that returns one. After a failed load the caller gets the record as the loader
    // left it.
    EXPECT_EQ(QvfileLoad().load_filefeature(path, file), 0);
    return file;
  }
};

TEST_F(PdfStyleNativesTest, StyleListIsWrittenAsBase64EntriesAndReadBack) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeNote("p.note");
  // A new note has no style list, and the answer is an empty list.
  EXPECT_TRUE(styles(jvmtest::callStaticObject(env_, "fetchPdfStyleList", kFetchList, js(path))).empty());
  ASSERT_TRUE(generate(path, strings({"a_1", "x_y_z"})));
  // In standard Base64 "a_1" becomes "YV8x" and "x_y_z" becomes "eF95X3o=", so the block reads
  // "YV8x,eF95X3o=,". The last entry has its comma too.
  EXPECT_EQ(listBlock(path), base64().encode("a_1") + "," + base64().encode("x_y_z") + ",");
  // The MD5 is what follows the last underscore: "x_y_z" gives the name "x_y" and the MD5 "z".
  EXPECT_EQ(styles(jvmtest::callStaticObject(env_, "fetchPdfStyleList", kFetchList, js(path))),
            (std::vector<std::string>{"a|1", "x_y|z"}));
  // A new list replaces the old one; an entry without "_" is name and MD5.
  ASSERT_TRUE(generate(path, strings({"plain"})));
  EXPECT_EQ(styles(jvmtest::callStaticObject(env_, "fetchPdfStyleList", kFetchList, js(path))),
            (std::vector<std::string>{"plain|plain"}));
  // Texts that are no plain style names and an empty list are refused.
  const std::string before = testsupport::readFile(path);
  EXPECT_FALSE(generate(path, strings({})));
  // One bad entry refuses the whole list. The valid "ok_1" in front of it must not be stored,
  // which the byte comparison below confirms.
  EXPECT_FALSE(generate(path, strings({"ok_1", "../up_2"})));
  EXPECT_FALSE(generate(path, strings({"dir/x_3"})));
  EXPECT_EQ(testsupport::readFile(path), before);
}

TEST_F(PdfStyleNativesTest, FinalStyleIsSetAndFetched) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = makeNote("p.note");
  EXPECT_EQ(finalStyle(path), "<null>|<null>|<null>");
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "setFinalPdfStyle", kSetFinal, js(path), js("page_3_abc"), js("abc")));
  const Filefeature file = fileFeature(path);
  // The note keeps the full text "page_3_abc" and the MD5 in a field of its own. The fetch native
  // then gives the name without its "_abc" ending.
  EXPECT_EQ(file.PDFSTYLE, "page_3_abc");
  EXPECT_EQ(file.PDFSTYLEMD5, "abc");
  EXPECT_EQ(finalStyle(path), "page_3|abc|<null>");
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "setFinalPdfStyle", kSetFinal, js(path), js("../x_1"), js("1")));
  EXPECT_EQ(finalStyle(""), "<null>|<null>|<null>");
}

TEST_F(PdfStyleNativesTest, TemplatesAndUsageTypeAreStored) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = makeNote("p.note");
  // A type 0 style comes without a picture, hence the empty path. With MD5 "0" its key is just
  // "STYLE_" and the name, while the type 1 style below has its MD5 appended: "user_p" and "m5"
  // give "STYLE_user_pm5".
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "addStyleData", kAddStyle, js(path), js(""), 0, js("style_b"), js("0")));
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "addStyleData", kAddStyle, js(path), js(picture_), 1, js("user_p"),
                                         js("m5")));
  const std::vector<std::string> keys = notetest::keysWith(path, "STYLE_");
  EXPECT_NE(std::find(keys.begin(), keys.end(), "STYLE_style_b"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "STYLE_user_pm5"), keys.end());
  const std::string before = testsupport::readFile(path);
  for (const char* name : {"../styles/style_b", "a/b", ".."}) {
    EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "addStyleData", kAddStyle, js(path), js(""), 0, js(name), js("0")))
        << name;
  }
  // The picture and the name are usable here, so it is the type 2 that gets the call refused.
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "addStyleData", kAddStyle, js(path), js(picture_), 2, js("odd"),
                                          js("0")));
  EXPECT_EQ(testsupport::readFile(path), before);

  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "changeStyleUsageType", kUsage, js(path), 2));
  EXPECT_EQ(fileFeature(path).STYLEUSAGETYPE, 2);
}

TEST_F(PdfStyleNativesTest, TemplateListIsStoredAndAStaleStopIsCleared) {
  jvmtest::LocalFrame frame(env_, 64);
  const std::string path = makeNote("p.note");
  // The stop comes while no list is being stored. If it stayed in force, the next call would end
  // early and the keys checked below would be missing.
  jvmtest::callVoid(env_, contextNote_, "stopAddStyleDataWithList", "()V");
  jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
  listAdd(list, sourceStyle("", "style_b", "0", 0));
  listAdd(list, sourceStyle(picture_, "user_q", "q5", 1));
  EXPECT_EQ(jvmtest::callInt(env_, contextNote_, "addStyleDataWithList", kAddList, js(path), list), 0);
  const std::vector<std::string> keys = notetest::keysWith(path, "STYLE_");
  EXPECT_NE(std::find(keys.begin(), keys.end(), "STYLE_style_b"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "STYLE_user_qq5"), keys.end());
  // An empty template list is a success with nothing to do, unlike an empty style list, which
  // generatePdfStyleList refuses.
  EXPECT_EQ(jvmtest::callInt(env_, contextNote_, "addStyleDataWithList", kAddList, js(path), intList({})), 0);

  const std::string before = testsupport::readFile(path);
  jobject bad = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
  listAdd(bad, sourceStyle("", "../style_b", "0", 0));
  EXPECT_EQ(jvmtest::callInt(env_, contextNote_, "addStyleDataWithList", kAddList, js(path), bad), -1);
  EXPECT_EQ(testsupport::readFile(path), before);
}

// ---- Hostile input: every native with null, empty and hostile paths and
// lists answers its failure and leaves the note as it was.

using jvmtest::Bad;

// A list holding an element of another class, and a null name.
constexpr Bad kWrongElement = jvmtest::tableCase(0);
// The index must differ from the one above, since the test tells its own cases apart by comparing
// these values.
constexpr Bad kNullString = jvmtest::tableCase(1);

TEST_F(PdfStyleNativesTest, EveryNativeAnswersHostileInputWithItsFailure) {
  const std::string good = makeNote("g.note");
  jvmtest::writeRandomBytes(dir_.file("random.note"), 5);
  const std::vector<jvmtest::BadCase> rows = {
      {"good input", Bad::kGood},       {"a null path", Bad::kNullPath},         {"an empty path", Bad::kEmptyPath},
      {"a missing file", Bad::kMissingPath}, {"a folder", Bad::kFolder},         {"random bytes", Bad::kRandomFile},
      {"a null list", Bad::kNullList},  {"a null element", Bad::kNullElement}, {"a wrong element", kWrongElement},
      {"a null string", kNullString},   {"a freed context", Bad::kFreedContext},
  };
  // Each native: whether it failed for the case. The list natives take the
  // list cases, the string natives the null string.
  const jvmtest::BadPaths paths = {dir_.file("missing.note"), dir_.path(), dir_.file("random.note"), ""};
  // Builds the list argument for one row, of style records or of strings depending on the native.
  // In the wrong-element row a valid element comes first, so the native meets the foreign one
  // after it has already accepted something.
  const auto listOf = [&](Bad bad, bool styleInfos) -> jobject {
    return jvmtest::badList(env_, bad, [&] {
      jobject list = env_->NewObject(g_jni_list_class, g_jni_list_method_init);
      listAdd(list, styleInfos ? sourceStyle("", "style_a", "0", 0) : js("a_1"));
      if (bad == kWrongElement) listAdd(list, styleInfos ? js("x") : intList({1}));
      return list;
    });
  };
  int runs = 0;
  for (const jvmtest::BadCase& r : rows) {
    // Local references made in native code pile up until their frame is popped, so each row gets a
    // frame of its own.
    jvmtest::LocalFrame frame(env_, 128);
    // Read again for each row, because the good row does write to the note.
    const std::string before = testsupport::readFile(good);
    const jstring path = jvmtest::badPathString(env_, r.kind, good, paths);
    const jstring text = r.kind == kNullString ? nullptr : js("n_1");
    const bool isList = jvmtest::isListCase(r.kind) || r.kind == kWrongElement;
    const bool pathCase = jvmtest::isPathCase(r.kind);
    const bool expectFail = r.kind != Bad::kGood;
    SCOPED_TRACE(r.label);
    if (!isList && r.kind != Bad::kFreedContext) {
      // The two natives without a text argument have nothing to try in the null-string row. The
      // path there is good and the good row has already stored a list, so an empty answer would no
      // longer be right.
      if (r.kind != kNullString) {
        jobject s = jvmtest::callStaticObject(env_, "fetchPdfStyleList", kFetchList, path);
        EXPECT_TRUE(s != nullptr && listSize(s) == 0);
        ++runs;
      }
      // Comparing "it failed" with expectFail lets one line serve both the good row and the bad
      // ones.
      EXPECT_EQ(jvmtest::callStaticBoolean(env_, "setFinalPdfStyle", kSetFinal, path, text, js("1")) == JNI_FALSE,
                expectFail);
      EXPECT_EQ(jvmtest::callStaticBoolean(env_, "addStyleData", kAddStyle, path, js(picture_), 1, text, js("1")) ==
                    JNI_FALSE,
                expectFail);
      if (r.kind != kNullString) {
        EXPECT_EQ(jvmtest::callStaticBoolean(env_, "changeStyleUsageType", kUsage, path, 1) == JNI_FALSE, expectFail);
        // Left out for good input, because setFinalPdfStyle has just stored "n_1" and the record
        // is no longer empty.
        if (r.kind != Bad::kGood) {
          jobject s = jvmtest::callStaticObject(env_, "fetchFinalPdfStyle", kFetchFinal, path);
          ASSERT_NE(s, nullptr);
          EXPECT_EQ(stringField(s, "styleName") + "|" + stringField(s, "styleMd5"), "<null>|<null>");
        }
      }
      runs += 3;
    }
    if (pathCase || isList || r.kind == Bad::kGood) {
      EXPECT_EQ(jvmtest::callStaticBoolean(env_, "generatePdfStyleList", kGenerate, path, listOf(r.kind, false)) ==
                    JNI_FALSE,
                expectFail);
      ++runs;
    }
    if (pathCase || isList || r.kind == Bad::kGood || r.kind == Bad::kFreedContext) {
      // A freed context can only matter to a native called on an object, so this is the one call
      // made in that row.
      jobject receiver = r.kind == Bad::kFreedContext ? jvmtest::freedNote(env_) : contextNote_;
      EXPECT_EQ(jvmtest::callInt(env_, receiver, "addStyleDataWithList", kAddList, path, listOf(r.kind, true)) == -1,
                expectFail);
      ++runs;
    }
    if (expectFail) {
      EXPECT_EQ(testsupport::readFile(good), before) << "the note was written";
    }
  }
  // Guards against conditions that quietly skip calls. If the helpers class the rows as their
  // labels say, the good row and five path rows add 6 each, the null string 3, the three list rows
  // 2 each and the freed context 1: 46 in all.
  EXPECT_GT(runs, 35);
}

}  // namespace
