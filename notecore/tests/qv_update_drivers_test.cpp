// The upgrade drivers: note, mark and sticker files of every version from
// "QV_FILE_VER_20220012" on climb the ladder to the current version, with
// progress published and a cancel before every step leaving the file as it
// was; refusals by path, tag and version; the context idle afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qv_backup/qv_update_drivers.h"
#include "qv_basic/qv_file.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "support/durable_write_fixture.h"
#include "support/note_fixture.h"

using namespace notetest;

namespace {

// A fixture of `version`; version 12 ends with the index offset alone.
std::string buildVersion(const std::string& path, const std::string& tag, const std::string& version,
                         int antialiasing = -1) {
  FixtureOptions o;
  o.tag = tag;
  o.pages = 3;
  o.strokes = 6;
  o.allLayers = tag == "note";
  o.linkRect = "20,20,40,40";
  o.oldPageBitmaps = version < std::string("QV_FILE_VER_20230014");
  o.sideBlocks = true;
  o.antialiasingConvert = antialiasing;
  o.version = version == "QV_FILE_VER_20220012" ? "QV_FILE_VER_20220013" : version;
  std::string bytes = buildFixtureNote(path, o);
  if (version == "QV_FILE_VER_20220012") {
    bytes = bytes.substr(0, bytes.size() - 8) + bytes.substr(bytes.size() - 4);
    bytes.replace(4, 20, version);
    writeBytes(path, bytes);
  }
  return bytes;
}

class DriverTest : public DurableWriteTest {
 protected:
  void TearDown() override {
    set_update_step_observer(nullptr);
    DurableWriteTest::TearDown();
  }
  bool drive(const std::string& tag, const std::string& path) {
    PennibrixApi api;
    if (tag == "note") return api.update_note_file(&common_, path, "none");
    if (tag == "mark") return api.update_mark_file(&common_, path, "none");
    return api.update_sticker_file(&common_, path, "none");
  }
  void expectIdle() {
    EXPECT_TRUE(common_.UPDATE_FILE_PATH.get().empty());
    EXPECT_EQ(common_.UPDATE_PAGE.load(), 1);
  }
  QvCommon common_;
};

}  // namespace

TEST_F(DriverTest, EveryVersionClimbsTheLadder) {
  struct Case {
    std::string tag;
    std::string version;
    int antialiasing;
    std::vector<std::string> steps;
  };
  const std::vector<Case> cases = {
      {"note", "QV_FILE_VER_20220012", -1,
       {"update_file_13", "update_notefile_v14", "update_notefile_v15", "antialiasing_convert_note_15",
        "update_file_v16"}},
      {"note", "QV_FILE_VER_20220013", -1,
       {"update_notefile_v14", "update_notefile_v15", "antialiasing_convert_note_15", "update_file_v16"}},
      {"note", "QV_FILE_VER_20230014", -1, {"update_notefile_v15", "antialiasing_convert_note_15", "update_file_v16"}},
      {"note", "QV_FILE_VER_20230015", 1, {"antialiasing_convert_note_15", "update_file_v16"}},
      {"note", "QV_FILE_VER_20230015", 2, {"update_file_v16"}},
      {"mark", "QV_FILE_VER_20220012", -1,
       {"update_markfile_13", "update_markfile_v14", "update_markfile_v15", "antialiasing_convert_mark_15",
        "update_file_v16"}},
      {"mark", "QV_FILE_VER_20230014", -1, {"update_markfile_v15", "antialiasing_convert_mark_15", "update_file_v16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag + " " + c.version + " " + std::to_string(c.antialiasing));
    const std::string path = dir_.file("climb." + c.tag);
    buildVersion(path, c.tag, c.version, c.antialiasing);
    std::vector<std::string> steps;
    std::vector<int> progress;
    set_update_step_observer([&](const std::string& step) {
      steps.push_back(step);
      progress.push_back(common_.UPDATE_PAGE.load());
      EXPECT_EQ(common_.UPDATE_FILE_PATH.get(), path);
    });
    ASSERT_TRUE(drive(c.tag, path));
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(get_file_version(path), QVFILE_VERSION);
    EXPECT_EQ(get_file_type(path), c.tag);
    EXPECT_TRUE(verify_file_useful(path, false));
    EXPECT_FALSE(pathExists(path + ".update"));
    Filefeature f;
    ASSERT_EQ(QvfileLoad().load_filefeature(path, f), 0);
    EXPECT_EQ(f.ANTIALIASING_CONVERT, 2);
    // A whole-file step leaves the progress at its last page.
    for (size_t i = 1; i < steps.size(); ++i) {
      const std::string& prev = steps[i - 1];
      const bool inPlace = prev == "update_file_13" || prev == "update_markfile_13" || prev == "update_markfile_v14";
      if (!inPlace) EXPECT_EQ(progress[i], 3) << "after " << prev;
    }
    expectIdle();
  }
}

TEST_F(DriverTest, StickerOfVersion15IsConvertedAndRaised) {
  const std::string path = dir_.file("s.sticker");
  cv::Mat bitmap(100, 120, CV_8UC1, cv::Scalar(200));
  std::vector<TrailContainer> strokes = fixtureStrokes(1, 3);
  ASSERT_EQ(QvFileCreate().create_sticker(path, 4, bitmap, strokes, cv::Rect(0, 0, 120, 100), 1000), 0);
  std::string bytes = fileBytes(path);
  bytes.replace(4, 20, "QV_FILE_VER_20230015");
  writeBytes(path, bytes);
  ASSERT_TRUE(drive("stck", path));
  EXPECT_EQ(get_file_version(path), QVFILE_VERSION);
  EXPECT_EQ(get_file_type(path), "stck");
  expectIdle();
}

TEST_F(DriverTest, CancelBeforeEveryStepLeavesTheFile) {
  const std::vector<std::string> ladder = {"update_file_13", "update_notefile_v14", "update_notefile_v15",
                                           "antialiasing_convert_note_15", "update_file_v16"};
  for (size_t k = 0; k < ladder.size(); ++k) {
    SCOPED_TRACE(ladder[k]);
    const std::string path = dir_.file("cancel.note");
    buildVersion(path, "note", "QV_FILE_VER_20220012");
    std::string before;
    size_t seen = 0;
    set_update_step_observer([&](const std::string& step) {
      if (seen++ != k) return;
      EXPECT_EQ(step, ladder[k]);
      before = fileBytes(path);
      common_.STOP_FILE_UPDATE = true;
    });
    EXPECT_FALSE(drive("note", path));
    EXPECT_EQ(seen, k + 1);
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(common_.STOP_FILE_UPDATE.load());
    EXPECT_FALSE(pathExists(path + ".update"));
    expectIdle();
    // The chain goes on from where it stopped.
    set_update_step_observer(nullptr);
    EXPECT_TRUE(drive("note", path));
    EXPECT_EQ(get_file_version(path), QVFILE_VERSION);
  }
}

TEST_F(DriverTest, RefusalsLeaveTheFile) {
  struct Case {
    const char* name;
    std::string driver;
    std::string file;
    std::string header;  // empty: the fixture's
  };
  const Case cases[] = {
      {"already current", "note", "r.note", "noteQV_FILE_VER_20260016"},
      {"version 4", "note", "r.note", "noteQV_FILE_VER_20200004"},
      {"newer than the engine", "note", "r.note", "noteQV_FILE_VER_20990017"},
      {"mark path to the note driver", "note", "r.mark", "markQV_FILE_VER_20230014"},
      {"unknown tag", "mark", "r.mark", "abcdQV_FILE_VER_20230014"},
      {"note to the sticker driver", "stck", "r.note", "noteQV_FILE_VER_20230015"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file(c.file);
    std::string bytes = buildVersion(path, "note", "QV_FILE_VER_20230014");
    bytes.replace(0, 24, c.header);
    writeBytes(path, bytes);
    EXPECT_FALSE(drive(c.driver, path));
    EXPECT_EQ(fileBytes(path), bytes);
    expectIdle();
  }
  EXPECT_FALSE(drive("note", ""));
  EXPECT_FALSE(drive("note", dir_.file("missing.note")));
  // A suffix in capitals passes; a mark file tagged "note" takes the mark steps.
  const std::string upper = dir_.file("UP.NOTE");
  buildVersion(upper, "note", "QV_FILE_VER_20230015", 2);
  EXPECT_TRUE(drive("note", upper));
  const std::string tagged = dir_.file("tagged.mark");
  buildVersion(tagged, "mark", "QV_FILE_VER_20230014");
  std::string t = fileBytes(tagged);
  t.replace(0, 4, "note");
  writeBytes(tagged, t);
  std::vector<std::string> steps;
  set_update_step_observer([&](const std::string& step) { steps.push_back(step); });
  EXPECT_TRUE(drive("mark", tagged));
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps[0], "update_markfile_v15");
}

// Damaged version-12 files through the whole chain: whatever step stops it,
// the path holds a file no less readable than it was. One that did not
// verify is left byte for byte; one that did still verifies (upgraded, or
// at the version of the step that stopped).
TEST_F(DriverTest, DamagedVersion12FilesAreLeftNoLessReadable) {
  size_t unsound = 0;
  size_t upgraded = 0;
  size_t stopped = 0;
  for (const std::string tag : {"note", "mark"}) {
    const std::string path = dir_.file("fuzz." + tag);
    const std::string sound = buildVersion(path, tag, "QV_FILE_VER_20220012");
    uint32_t site = 0;
    std::memcpy(&site, sound.data() + sound.size() - 4, 4);
    std::mt19937 rng(tag == "note" ? 12 : 13);
    for (int k = 0; k < 60; ++k) {
      std::string bytes = sound;
      const size_t body = bytes.size() - QV_FILE_HEADER_SIZE;
      switch (k % 4) {
        case 0:  // cut short
          bytes.resize(bytes.size() - 1 - rng() % 200);
          break;
        case 1:  // the index offset
          bytes[bytes.size() - 1 - rng() % 4] ^= static_cast<char>(1 + rng() % 255);
          break;
        case 2:  // inside the index
          bytes[site + rng() % (bytes.size() - 4 - site)] ^= static_cast<char>(1 + rng() % 255);
          break;
        default:  // anywhere after the header
          bytes[QV_FILE_HEADER_SIZE + rng() % body] ^= static_cast<char>(1 + rng() % 255);
      }
      SCOPED_TRACE(tag + " input " + std::to_string(k));
      writeBytes(path, bytes);
      const bool verified = verify_file_useful(path, false);
      const bool ok = drive(tag, path);
      if (!verified) {
        ++unsound;
        EXPECT_FALSE(ok);
        EXPECT_EQ(fileBytes(path), bytes);
      } else if (ok) {
        ++upgraded;
        EXPECT_EQ(get_file_version(path), QVFILE_VERSION);
        EXPECT_TRUE(verify_file_useful(path, false));
      } else {
        ++stopped;
        EXPECT_TRUE(verify_file_useful(path, false));
      }
      EXPECT_FALSE(pathExists(path + ".update"));
      expectIdle();
    }
  }
  std::printf("damaged version-12 inputs: %zu not sound (left as they were), %zu upgraded, %zu stopped on a sound file\n",
              unsound, upgraded, stopped);
  EXPECT_GT(unsound, 20u);
}

// A version-12 file that does not verify, with a sound backup copy: the
// copy takes its place before the first step, and the chain goes on.
TEST_F(DriverTest, Version12FileThatDoesNotVerifyIsReplacedByItsSoundBackup) {
  const std::string path = dir_.file("b.note");
  const std::string backup = dir_.file("b.bak");
  const std::string sound = buildVersion(path, "note", "QV_FILE_VER_20220012");
  writeBytes(backup, sound);
  writeBytes(path, sound.substr(0, sound.size() - 10));
  ASSERT_FALSE(verify_file_useful(path, false));
  ASSERT_TRUE(PennibrixApi().update_note_file(&common_, path, backup));
  EXPECT_EQ(get_file_version(path), QVFILE_VERSION);
  EXPECT_TRUE(verify_file_useful(path, false));
  EXPECT_FALSE(pathExists(backup));
}
