// The upgrade drivers on note and mark files of every version before
// "QV_FILE_VER_20220012": each climbs step by step to the current version
// and its strokes read back; the identifier base of files whose MD5 cannot
// be taken.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qv_backup/qv_update_drivers.h"
#include "qv_basic/qv_file.h"
#include "qv_c_api/pennibrix_api.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "support/durable_write_fixture.h"
#include "support/legacy_note.h"
#include "support/note_fixture.h"
#include "support/pen_stroke.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

TrailContainer pen(int x, int y, int layer) {
  std::vector<cv::Point> points;
  for (int i = 0; i < 8; ++i) points.emplace_back(x + 12 * i, y + 5 * i);
  TrailContainer t = testsupport::digitiserPenStroke(points, 1);
  t.penColor = 30;
  t.penType = 1;
  t.m_thickness = 600;
  t.layer = layer;
  return t;
}

// Pages of plain pen strokes, their points known.
std::vector<LegacyPage> pages() {
  LegacyPage first;
  first.layers[0] = {pen(100, 100, 0), pen(400, 400, 0)};
  first.layers[1] = {pen(300, 700, 1)};
  LegacyPage second;
  second.layers[0] = {pen(600, 200, 0)};
  return {first, second};
}

// The old file of `version`: the record layouts of the first versions, the
// version-6 layout for versions 7 to 9, the fixture note (current records)
// for versions 10 and 11. True when the pages are those of pages().
bool buildOld(const std::string& path, const std::string& tag, const std::string& version) {
  if (legacyLayoutOf(version) != 0) {
    buildLegacyNote(path, version, pages(), tag);
    return true;
  }
  if (version < std::string("QV_FILE_VER_20210010")) {
    std::string bytes = buildLegacyNote(path, "QV_FILE_VER_20200006", pages(), tag);
    bytes.replace(4, 20, version);
    writeBytes(path, bytes);
    return true;
  }
  FixtureOptions o;
  o.tag = tag;
  o.pages = 2;
  o.strokes = 5;
  o.allLayers = tag == "note";
  o.oldPageBitmaps = true;
  o.version = version;
  buildFixtureNote(path, o);
  return false;
}

class LegacyDriverTest : public DurableWriteTest {};

}  // namespace

TEST_F(LegacyDriverTest, EveryOldVersionClimbsToTheCurrentOneWithItsStrokes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"note", "QV_FILE_VER_20200001"}, {"note", "QV_FILE_VER_20200003"}, {"note", "QV_FILE_VER_20200005"},
      {"note", "QV_FILE_VER_20200006"}, {"note", "QV_FILE_VER_20200007"}, {"note", "QV_FILE_VER_20200008"},
      {"note", "QV_FILE_VER_20210009"}, {"note", "QV_FILE_VER_20210010"}, {"note", "QV_FILE_VER_20220011"},
      {"mark", "QV_FILE_VER_20200002"}, {"mark", "QV_FILE_VER_20200003"}, {"mark", "QV_FILE_VER_20200005"},
      {"mark", "QV_FILE_VER_20200006"}, {"mark", "QV_FILE_VER_20200007"}, {"mark", "QV_FILE_VER_20200008"},
      {"mark", "QV_FILE_VER_20210009"}, {"mark", "QV_FILE_VER_20210010"}, {"mark", "QV_FILE_VER_20220011"},
  };
  for (const auto& [tag, version] : cases) {
    SCOPED_TRACE(tag + " " + version);
    const std::string path = dir_.file("climb." + tag);
    const bool known = buildOld(path, tag, version);
    QvfileLoad load;
    PagefeatureReadFlag flags;
    flags.set_all(true);
    std::vector<std::string> steps;
    set_update_step_observer([&](const std::string& step) { steps.push_back(step); });
    QvCommon common;
    PennibrixApi api;
    ASSERT_TRUE(tag == "note" ? api.update_note_file(&common, path, "none")
                              : api.update_mark_file(&common, path, "none"));
    set_update_step_observer(nullptr);
    EXPECT_EQ(QVFILE_VERSION, get_file_version(path));
    EXPECT_EQ(tag, get_file_type(path));
    EXPECT_TRUE(verify_file_useful(path, false));
    EXPECT_FALSE(pathExists(path + ".update"));
    // One step per version, none twice.
    EXPECT_EQ(steps.size(), std::set<std::string>(steps.begin(), steps.end()).size());
    Pagefeature first;
    ASSERT_EQ(0, load.load_pagefeature(path, first, 1, flags));
    Pagefeature second;
    ASSERT_EQ(0, load.load_pagefeature(path, second, 2, flags));
    if (!known) {
      EXPECT_FALSE(first.trails.empty());
      continue;
    }
    if (tag == "mark" && version <= std::string("QV_FILE_VER_20200002")) {
      EXPECT_TRUE(first.trails.empty());  // the first mark step reads no strokes
      continue;
    }
    // Main layer then LAYER1 (note files), the points as stored.
    std::vector<TrailContainer> expected = {pen(100, 100, 0), pen(400, 400, 0)};
    if (tag == "note") expected.push_back(pen(300, 700, 1));
    ASSERT_EQ(expected.size(), first.trails.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(expected[i].m_points, first.trails[i].m_points) << i;
      EXPECT_EQ(expected[i].layer, first.trails[i].layer) << i;
    }
    ASSERT_EQ(1u, second.trails.size());
    EXPECT_EQ(pen(600, 200, 0).m_points, second.trails[0].m_points);
  }
}

TEST(IdentifierBase, FreshAndUniqueWhenTheOldFileCannotBeRead) {
  testsupport::TempDir dir;
  const std::string path = dir.file("a.note");
  writeBytes(path, "some bytes");
  const std::string md5 = update_identifier_base(path);
  EXPECT_EQ(32u, md5.size());
  EXPECT_EQ(md5, update_identifier_base(path));
  const std::string a = update_identifier_base(dir.file("missing"));
  const std::string b = update_identifier_base(dir.file("missing"));
  EXPECT_EQ(32u, a.size());
  EXPECT_EQ(32u, b.size());
  EXPECT_NE(a, b);
}
