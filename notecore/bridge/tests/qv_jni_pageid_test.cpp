// The page-id, id-table, cover and file-copy natives from the JVM: ids and
// the page-id list read back, the page search with its hint and stop, id
// tables stored in their base64 form and read back (also from damaged
// blocks), covers set and fetched, the head of a file copied, a copy brought
// up to date, and folders packed and unpacked (hostile archive entries and
// links kept out).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>

#include "qv_basic/qv_base64.h"
#include "qv_basic/qv_microtar.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "support/page_natives_fixture.h"

namespace {

// The tests call the Java natives by name and signature and compare each answer with the raw file
// bytes, with the C++ classes' own answer or with a value the test stored before. Id tables travel
// as Java HashMaps: hashMap() builds one, save() and load() pass it through the natives, and
// entries() turns the answer into a std::map that can be compared with ==. Every test opens a
// LocalFrame first, because the helpers create local references and delete none of them. Where a
// refusal must leave a file alone, its bytes are read before the refused calls and compared after
// them.
constexpr const char* kSaveIdTable = "(Ljava/lang/String;ILjava/util/HashMap;)Z";
constexpr const char* kGetIdTable = "(Ljava/lang/String;I)Ljava/util/HashMap;";
constexpr const char* kTwoPaths = "(Ljava/lang/String;Ljava/lang/String;)Z";

class PageIdNativesTest : public jvmtest::PageNativesTest {
 protected:
  // A null value goes into the map as a Java null. When a key is given twice the later value wins,
  // as HashMap.put replaces the earlier one.
  jobject hashMap(const std::vector<std::pair<int, const char*>>& entries) {
    jobject map = env_->NewObject(g_jni_hashmap_class, g_jni_hashmap_method_init);
    for (const auto& [key, value] : entries) {
      // A HashMap holds objects, so the int key is boxed first. Each call into Java is followed by
      // an exception check, as most JNI calls are not allowed while an exception is pending.
      jobject boxed = env_->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, key);
      jvmtest::expectNoException(env_, "Integer.valueOf");
      jstring s = value == nullptr ? nullptr : js(value);
      env_->CallObjectMethod(map, g_jni_hashmap_method_put, boxed, s);
      jvmtest::expectNoException(env_, "HashMap.put");
    }
    return map;
  }
  // The map's entries as "key=value", sorted by key.
  std::map<int, std::string> entries(jobject map) {
    std::map<int, std::string> out;
    // EXPECT_NE does not leave the function, so the null case returns by hand. The recorded
    // failure keeps a check such as load(...).empty() from passing on a null answer.
    EXPECT_NE(map, nullptr);
    if (map == nullptr) return out;
    jobject keys = env_->CallObjectMethod(map, g_jni_hashmap_method_keyset);
    jvmtest::expectNoException(env_, "keySet");
    jobject it = env_->CallObjectMethod(keys, g_jni_set_method_iterator);
    jvmtest::expectNoException(env_, "iterator");
    while (true) {
      // hasNext() has to be asked before each next(), which throws once the set is used up.
      const jboolean more = env_->CallBooleanMethod(it, g_jni_iterator_method_hasnext);
      jvmtest::expectNoException(env_, "hasNext");
      if (more != JNI_TRUE) break;
      jobject key = env_->CallObjectMethod(it, g_jni_iterator_method_next);
      jvmtest::expectNoException(env_, "next");
      const int k = env_->CallIntMethod(key, g_jni_integer_method_intvalue);
      jvmtest::expectNoException(env_, "intValue");
      // The lookup reuses the boxed key from the iterator, so k needs no second boxing.
      jobject value = env_->CallObjectMethod(map, g_jni_hashmap_method_get_int_string, key);
      jvmtest::expectNoException(env_, "get");
      // HashMap promises no order; storing into a std::map makes the result independent of it.
      out[k] = text(value);
    }
    return out;
  }
  bool save(const std::string& path, int page, jobject map) {
    return jvmtest::callStaticBoolean(env_, "saveIdTable", kSaveIdTable, js(path), page, map) == JNI_TRUE;
  }
  std::map<int, std::string> load(const std::string& path, int page) {
    return entries(jvmtest::callStaticObject(env_, "getIdTable", kGetIdTable, js(path), page));
  }
  // The result is the position in the file where the page's id-table block starts, or 0 when the
  // page has none.
  int idTableSite(const std::string& path, int page) {
    return pageRecord(path, page, [](PagefeatureReadFlag& f) { f.idtable = true; }).IDTABLE;
  }
};

TEST_F(PageIdNativesTest, IdTablesKeepTheirSeparatorsThroughBase64) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("p.note", 2);
  ASSERT_TRUE(save(path, 1, hashMap({{7, "a,b|c"}})));
  base64 codec;
  // Both separators occur inside the value, so unencoded text would split wrongly. In standard
  // base64 "7" is "Nw==" and "a,b|c" is "YSxifGM=", which makes the block "Nw==,YSxifGM=|";
  // neither "," nor "|" belongs to that alphabet.
  EXPECT_EQ(QvfileLoad().get_idtable(path, 1), codec.encode("7") + "," + codec.encode("a,b|c") + "|");
  EXPECT_EQ(load(path, 1), (std::map<int, std::string>{{7, "a,b|c"}}));

  // Several entries, a negative key, text beyond ASCII and a null value.
  ASSERT_TRUE(save(path, 2, hashMap({{-3, "x"}, {40, "\xC3\xA4\xE2\x82\xAC"}, {5, nullptr}})));
  // The null stored under 5 comes back through entries() as an empty string, and its key is kept.
  EXPECT_EQ(load(path, 2), (std::map<int, std::string>{{-3, "x"}, {5, ""}, {40, "\xC3\xA4\xE2\x82\xAC"}}));
  EXPECT_EQ(load(path, 1).size(), 1u) << "each page has its own table";

  // An empty map points the page at no block.
  ASSERT_TRUE(save(path, 1, hashMap({})));
  // The site is checked as well as the answer, since load() alone could not tell an empty block
  // from no block.
  EXPECT_EQ(idTableSite(path, 1), 0);
  EXPECT_TRUE(load(path, 1).empty());

  // Refusals: null map, a key or value of another class, a page past the end.
  const std::string before = testsupport::readFile(path);
  EXPECT_FALSE(save(path, 1, nullptr));
  // Generic types are not checked at run time, so the raw put accepts a String key in a map that
  // the native expects to hold Integers.
  jobject odd = hashMap({});
  jstring oddKey = js("key");
  jstring oddText = js("v");
  env_->CallObjectMethod(odd, g_jni_hashmap_method_put, oddKey, oddText);
  jvmtest::expectNoException(env_, "HashMap.put");
  EXPECT_FALSE(save(path, 1, odd));
  jobject oddValue = hashMap({});
  jobject boxed = env_->CallStaticObjectMethod(g_jni_integer_class, g_jni_integer_method_valueof, 1);
  jvmtest::expectNoException(env_, "Integer.valueOf");
  // The same Integer serves as key and value: the key is good, and only the value has the wrong
  // class.
  env_->CallObjectMethod(oddValue, g_jni_hashmap_method_put, boxed, boxed);
  jvmtest::expectNoException(env_, "HashMap.put");
  EXPECT_FALSE(save(path, 1, oddValue));
  // Pages count from 1 and this note has two, so 9 lies past the end and 0 before the start. One
  // comparison of the bytes then covers all five refusals.
  EXPECT_FALSE(save(path, 9, hashMap({{1, "a"}})));
  EXPECT_FALSE(save(path, 0, hashMap({{1, "a"}})));
  EXPECT_EQ(testsupport::readFile(path), before);
}

// Tables read from damaged files come back empty, never null: a length past
// the file's end, a block site past the end, random bytes, missing pages.
TEST_F(PageIdNativesTest, DamagedIdTablesReadAsEmpty) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("p.note", 1);
  ASSERT_TRUE(save(path, 1, hashMap({{1, "one"}, {2, "two"}})));
  const int site = idTableSite(path, 1);
  // The site is used as an index into the file's bytes below, so the test stops here if there is
  // no block.
  ASSERT_GT(site, 0);
  // A length of 0 is not written as such; it asks the loop to work out a length from the file's
  // size.
  struct Case {
    const char* label;
    uint32_t length;
  };
  // The two large lengths probe 32-bit arithmetic: site + 4 + 0xFFFFFFF0 wraps round to site - 12,
  // which looks like a place inside the file, and 0x80000000 is negative when read as a signed
  // int.
  for (const Case& c : {Case{"4 GiB less 16", 0xFFFFFFF0u}, Case{"2 GiB", 0x80000000u}, Case{"one past", 0u}}) {
    SCOPED_TRACE(c.label);
    std::string bytes = testsupport::readFile(path);
    // The block starts with a 4-byte length, so size - site - 4 bytes can follow it. In a file of
    // 1000 bytes with the block at 900 that is 96, and the damaged length becomes 97.
    const uint32_t length = c.length != 0 ? c.length : static_cast<uint32_t>(bytes.size() - site - 4 + 1);
    memcpy(&bytes[site], &length, 4);
    // Each case gets a file of its own, and the undamaged note stays as it was for the checks
    // after the loop.
    const std::string damaged = dir_.file(std::string("d") + std::to_string(c.length) + ".note");
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // load() opens the file.
    std::ofstream(damaged, std::ios::binary) << bytes;
    EXPECT_TRUE(load(damaged, 1).empty());
  }
  EXPECT_TRUE(load(randomFile("random.note"), 1).empty());
  EXPECT_TRUE(load(path, 3).empty());
  EXPECT_TRUE(load(dir_.file("none.note"), 1).empty());
  EXPECT_NE(jvmtest::callStaticObject(env_, "getIdTable", kGetIdTable, nullptr, 1), nullptr);
}

TEST_F(PageIdNativesTest, IdsListsAndThePageSearch) {
  jvmtest::LocalFrame frame(env_, 256);
  const std::string path = makeNote("p.note", 3);
  const std::vector<std::string> ids = pageIds(path);
  const char* kPageId = "(Ljava/lang/String;IZ)Ljava/lang/String;";
  // ids counts from 0 and pages from 1, so page 2 is ids[1].
  EXPECT_EQ(text(jvmtest::callStaticObject(env_, "fetchPageId", kPageId, js(path), 2, JNI_TRUE)), ids[1]);
  EXPECT_EQ(jvmtest::callStaticObject(env_, "fetchPageId", kPageId, js(path), 9, JNI_FALSE), nullptr);
  EXPECT_EQ(text(jvmtest::callStaticObject(env_, "fetchFileId", "(Ljava/lang/String;)Ljava/lang/String;", js(path))),
            PennibrixApi().fetch_fileid(path));
  EXPECT_EQ(jvmtest::callStaticObject(env_, "fetchFileId", "(Ljava/lang/String;)Ljava/lang/String;",
                                      js(dir_.file("none.note"))),
            nullptr);

  const char* kList = "(Ljava/lang/String;)Ljava/util/ArrayList;";
  jobject list = jvmtest::callStaticObject(env_, "getFilePageIdList", kList, js(path));
  // The loop reads three entries, so a shorter list has to end the test here.
  ASSERT_EQ(listSize(list), 3);
  for (int i = 0; i < 3; ++i) {
    jobject info = listGet(list, i);
    EXPECT_EQ(jvmtest::intField(env_, info, "arg0"), i + 1);
    EXPECT_EQ(stringField(info, "arg1"), ids[i]);
    EXPECT_EQ(jvmtest::intField(env_, info, "arg2"), 1000);
  }
  // An empty path gives null and not an empty list.
  EXPECT_EQ(jvmtest::callStaticObject(env_, "getFilePageIdList", kList, js("")), nullptr);

  const char* kSearch = "(Ljava/lang/String;Ljava/lang/String;I)I";
  struct Case {
    std::string id;
    int hint;
    int page;
  };
  // The hint may lie before the page, behind it or below 1 without changing the answer: ids[1] is
  // on page 2 and is found from hint 3, so pages before the hint are searched too. An unknown id
  // gives 0, which is no page number.
  for (const Case& c : {Case{ids[0], 0, 1}, Case{ids[2], 1, 3}, Case{ids[1], 3, 2}, Case{ids[1], -5, 2},
                        Case{"no such id", 2, 0}}) {
    SCOPED_TRACE(c.id + " hint " + std::to_string(c.hint));
    EXPECT_EQ(jvmtest::callInt(env_, context_, "fetchPagenumByPageid", kSearch, js(path), js(c.id), c.hint), c.page);
  }
  // A stop made before the search is cleared when it starts.
  jvmtest::callVoid(env_, context_, "stopSearchPageNumByPageid", "()V");
  EXPECT_EQ(jvmtest::callInt(env_, context_, "fetchPagenumByPageid", kSearch, js(path), js(ids[0]), 3), 1);
}

TEST_F(PageIdNativesTest, CoversSetAndFetched) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeNote("p.note", 2);
  const std::string covers = dir_.file("covers");
  ASSERT_EQ(mkdir(covers.c_str(), 0755), 0);
  const char* kSet = "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;II)Z";
  const char* kFetch = "(Ljava/lang/String;ILjava/lang/String;IIIZ)Lcom/example/libpennibrix/JniBoolResult;";
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "checkIfUserSetCover", "(Ljava/lang/String;)Z", js(path)));
  // The capture starts before the refused call, so that the message shows which check turned it
  // down.
  testsupport::FileLogCapture log;
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "setFileCover", kSet, js(path), js(""), js(picture_), 2, 1));
  EXPECT_TRUE(log.contains("para is empty"));
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "setFileCover", kSet, js(path), js(dir_.file("bak")),
                                   js(picture_), 2, 1));
  EXPECT_TRUE(jvmtest::callStaticBoolean(env_, "checkIfUserSetCover", "(Ljava/lang/String;)Z", js(path)));
  jobject result =
      jvmtest::callObject(env_, context_, "fetchFileCover", kFetch, js(path), 1, js(covers), 351, 468, 1, JNI_TRUE);
  ASSERT_NE(result, nullptr);
  jclass cls = env_->GetObjectClass(result);
  EXPECT_TRUE(env_->GetBooleanField(result, env_->GetFieldID(cls, "arg0", "Z")));
  const std::string picture = stringField(result, "arg1");
  // rfind with position 0 can match only at the start, so this asks whether the picture's path
  // begins with the covers folder.
  EXPECT_EQ(picture.rfind(covers, 0), 0u) << picture;
  EXPECT_TRUE(exists(picture));
  // An empty folder gives no result object at all, as opposed to one whose arg0 is false.
  EXPECT_EQ(jvmtest::callObject(env_, context_, "fetchFileCover", kFetch, js(path), 1, js(""), 351, 468, 1, JNI_TRUE),
            nullptr);
  // The mode decides what the call does: 2 made checkIfUserSetCover true, 0 succeeds and makes it
  // false again, and 7 is refused.
  ASSERT_TRUE(jvmtest::callBoolean(env_, context_, "setFileCover", kSet, js(path), js(dir_.file("bak")),
                                   js(picture_), 0, 1));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "checkIfUserSetCover", "(Ljava/lang/String;)Z", js(path)));
  EXPECT_FALSE(jvmtest::callBoolean(env_, context_, "setFileCover", kSet, js(path), js(dir_.file("bak")),
                                    js(picture_), 7, 1));
}

TEST_F(PageIdNativesTest, FileHeadsAndCopiesBroughtUpToDate) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string path = makeNote("p.note", 1);
  const std::string bytes = testsupport::readFile(path);
  const char* kCopy = "(Ljava/lang/String;Ljava/lang/String;I)Z";
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "copyPartOfFile", kCopy, js(path), js(dir_.file("head")), 100));
  EXPECT_EQ(testsupport::readFile(dir_.file("head")), bytes.substr(0, 100));
  // A limit of 1 << 30, 1 GiB, is far beyond the note's size; the copy ends with the file and
  // still succeeds.
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "copyPartOfFile", kCopy, js(path), js(dir_.file("copy.note")),
                                         1 << 30));
  EXPECT_EQ(testsupport::readFile(dir_.file("copy.note")), bytes);
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "copyPartOfFile", kCopy, js(dir_.file("none")), js(dir_.file("x")),
                                          10));

  // The note changes; the copy catches up.
  ASSERT_EQ(QvfileAdd().create_note_page(nullptr, path, 2, 0, 1000, false), 0);
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "syncFile", kTwoPaths, js(path), js(dir_.file("copy.note"))));
  EXPECT_EQ(testsupport::readFile(dir_.file("copy.note")), testsupport::readFile(path));
  testsupport::FileLogCapture log;
  // The destination must exist already: syncFile does not create it. The two log messages tell a
  // missing destination from a missing source.
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "syncFile", kTwoPaths, js(path), js(dir_.file("none"))));
  EXPECT_TRUE(log.contains("dest file not exist"));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "syncFile", kTwoPaths, js(dir_.file("none")), js(path)));
  EXPECT_TRUE(log.contains("src file not exist"));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "syncFile", kTwoPaths, js(""), js(path)));
}

TEST_F(PageIdNativesTest, FoldersPackedAndUnpacked) {
  jvmtest::LocalFrame frame(env_, 128);
  const std::string folder = dir_.file("pack");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
  std::ofstream(folder + "/a.txt") << "alpha";
  // The length is given because the string would otherwise end at the NUL, and the test would not
  // show that binary content survives.
  std::ofstream(folder + "/sub/b.bin") << std::string("b\0b", 3);
  std::ofstream(dir_.file("secret")) << "outside";
  // The link leads out of the folder; following it while packing would put the content of "secret"
  // into the archive.
  ASSERT_EQ(symlink(dir_.file("secret").c_str(), (folder + "/link").c_str()), 0);
  const std::string tar = dir_.file("pack.tar");
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "tarFolder", kTwoPaths, js(folder), js(tar)));
  const std::string out = dir_.file("out");
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  ASSERT_TRUE(jvmtest::callStaticBoolean(env_, "untarFolder", kTwoPaths, js(tar), js(out)));
  // Entries carry the packed folder's own name, so the files appear under out/pack and not
  // directly in out.
  EXPECT_EQ(testsupport::readFile(out + "/pack/a.txt"), "alpha");
  EXPECT_EQ(testsupport::readFile(out + "/pack/sub/b.bin"), std::string("b\0b", 3));
  EXPECT_FALSE(exists(out + "/pack/link")) << "links are not packed";
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "tarFolder", kTwoPaths, js(dir_.file("none")), js(tar + "2")));
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "untarFolder", kTwoPaths, js(dir_.file("none.tar")), js(out)));

  // Hostile entries: absolute names, ".." components, and a path through a
  // link that the destination already holds.
  auto archive = [&](const std::string& path, const std::vector<std::string>& names) {
    mtar_t tarFile;
    // ASSERT leaves only the lambda when it fails, not the test around it, and it needs a function
    // that returns void.
    ASSERT_EQ(mtar_open(&tarFile, path.c_str(), "w"), 0);
    const std::string data = "pwned";
    for (const std::string& name : names) {
      // The header states the size in advance, so exactly that many bytes have to follow it.
      ASSERT_EQ(mtar_write_file_header(&tarFile, name.c_str(), static_cast<unsigned>(data.size())), 0);
      ASSERT_EQ(mtar_write_data(&tarFile, data.data(), static_cast<unsigned>(data.size())), 0);
    }
    ASSERT_EQ(mtar_finalize(&tarFile), 0);
    ASSERT_EQ(mtar_close(&tarFile, "w"), 0);
  };
  const std::string evil = dir_.file("evil.tar");
  // From target, "../up.txt" and "x/../../up2.txt" both lead into the folder above; the second
  // does not start with "..", so looking at the beginning of a name is not enough. "fine.txt"
  // comes last to show that the refused entries are passed over and do not end the unpacking.
  archive(evil, {dir_.file("abs.txt"), "../up.txt", "x/../../up2.txt", "fine.txt"});
  const std::string target = dir_.file("target");
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  EXPECT_TRUE(jvmtest::callStaticBoolean(env_, "untarFolder", kTwoPaths, js(evil), js(target)));
  EXPECT_EQ(testsupport::readFile(target + "/fine.txt"), "pwned");
  EXPECT_FALSE(exists(dir_.file("abs.txt")));
  EXPECT_FALSE(exists(dir_.file("up.txt")));
  EXPECT_FALSE(exists(dir_.file("up2.txt")));
  // This is where "x/../../up2.txt" would land if it were resolved from the test folder instead of
  // target.
  EXPECT_FALSE(exists(dir_.path() + "/../up2.txt"));

  const std::string linked = dir_.file("linked.tar");
  archive(linked, {"lnk/in.txt"});
  const std::string elsewhere = dir_.file("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), (target + "/lnk").c_str()), 0);
  // The name itself has no ".." and is not absolute, so only a look at the destination shows that
  // "lnk" leads elsewhere. The answer here is false, whereas the archive that also held "fine.txt"
  // gave true.
  EXPECT_FALSE(jvmtest::callStaticBoolean(env_, "untarFolder", kTwoPaths, js(linked), js(target)));
  EXPECT_FALSE(exists(elsewhere + "/in.txt")) << "a link in the destination is not followed";
}

}  // namespace
