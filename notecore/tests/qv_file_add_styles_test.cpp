// Templates set on one page: system, user and PDF page templates, a template
// stored once and shared, the change counter, refusals that leave the file
// as it was, and crash cuts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "qv_basic/qv_file.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_filefeature.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_format/qv_parse_layerfeature.h"
#include "qv_file/qv_file_format/qv_parse_pagefeature.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_add.h"
#include "support/durable_write_fixture.h"
#include "support/index_map.h"
#include "support/note_fixture.h"
#include "support/test_support.h"

using namespace notetest;

namespace {

void noSync() {}


struct PageStyle {
  std::string name;
  std::string md5;
  int bitmap = -1;
  int links = -1;
};

PageStyle pageStyle(const std::string& path, int pagenum) {
  Pagefeature page;
  PagefeatureReadFlag flags;
  flags.set_all(true);
  flags.totalpath_header = flags.totalpath_trails = false;
  PageStyle out;
  if (QvfileLoad().load_pagefeature(path, page, pagenum, flags) != 0) return out;
  Layerfeature layer;
  if (QvfileLoad().load_layerfeature(path, layer, page, "BGLAYER") != 0) return out;
  out.name = page.PAGESTYLE;
  out.md5 = page.PAGESTYLEMD5;
  out.bitmap = layer.LAYERBITMAP;
  out.links = page.EXTERNALLINKINFO;
  return out;
}

int usageType(const std::string& path) {
  Filefeature file;
  return QvfileLoad().load_filefeature(path, file) == 0 ? file.STYLEUSAGETYPE : -1;
}

class PageStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MACHINETYPE = 4;
    qv_set_system_sync(noSync);
    path_ = dir_.file("a.note");
    FixtureOptions o;
    o.pages = 2;
    o.strokes = 2;
    old_ = buildFixtureNote(path_, o);
    pictureA_ = dir_.file("a.png");
    pictureB_ = dir_.file("b.png");
    ASSERT_TRUE(cv::imwrite(pictureA_, cv::Mat(1872, 1404, CV_8UC1, cv::Scalar(70))));
    ASSERT_TRUE(cv::imwrite(pictureB_, cv::Mat(1872, 1404, CV_8UC1, cv::Scalar(140))));
    const std::string png = dir_.file("sys.png");
    ASSERT_TRUE(cv::imwrite(png, cv::Mat(1872, 1404, CV_8UC1, cv::Scalar(30))));
    const std::string data = dir_.file("style_b");
    ASSERT_TRUE(generate_styledata_file(png, data, false));
    system_ = fileBytes(data).substr(4);
  }
  void TearDown() override {
    qv_set_io_seam(nullptr);
    qv_set_system_sync(nullptr);
  }
  int setSystem(int page, const std::string& name, bool exists) {
    std::string data = system_;
    return QvfileAdd().generate_systemstyle(path_, page, name, reinterpret_cast<unsigned char*>(&data[0]),
                                            static_cast<int>(data.size()), exists);
  }
  int setUser(QvCommon* common, int page, const std::string& name, const std::string& md5, const std::string& picture,
              bool exists) {
    FILE* fp = exists ? nullptr : fopen(picture.c_str(), "rb");
    const int code = QvfileAdd().generate_userstyle(common, path_, page, name, md5, fp, exists);
    if (fp != nullptr) fclose(fp);
    return code;
  }

  testsupport::TempDir dir_;
  std::string path_;
  std::string old_;
  std::string pictureA_;
  std::string pictureB_;
  std::string system_;
};

TEST_F(PageStyleTest, SystemTemplateIsStoredOnceAndShared) {
  const size_t entries = indexOf(path_).size();
  ASSERT_EQ(setSystem(2, "style_b", false), 0);
  EXPECT_TRUE(verify_file_useful(path_, true));
  auto index = indexOf(path_);
  ASSERT_EQ(index.count("STYLE_style_b"), 1u);
  const PageStyle two = pageStyle(path_, 2);
  EXPECT_EQ(two.name, "style_b");
  EXPECT_EQ(two.md5, "0");
  EXPECT_EQ(two.bitmap, static_cast<int>(index.at("STYLE_style_b")));
  EXPECT_EQ(two.links, 0);
  EXPECT_EQ(index.size(), entries + 1);  // the template only: no DIRTY counted
  cv::Mat style;
  ASSERT_EQ(QvfileLoad().get_page_style(path_, 2, style, 1000, 0, "T8"), 0);
  cv::Mat first;
  cv::extractChannel(style, first, 0);
  double lo = 0, hi = 0;
  cv::minMaxLoc(first, &lo, &hi);
  EXPECT_EQ(lo, 30);
  EXPECT_EQ(hi, 30);
  EXPECT_EQ(usageType(path_), 0);
  // Page 1 takes the stored template: no second block.
  ASSERT_EQ(setSystem(1, "style_b", true), 0);
  EXPECT_EQ(pageStyle(path_, 1).bitmap, two.bitmap);
  EXPECT_EQ(indexOf(path_).size(), index.size());
}

TEST_F(PageStyleTest, UserTemplatesByNameAndMd5) {
  QvCommon common;
  common.DIRTY_DATA.on = true;
  common.DIRTY_DATA.count = 4;
  ASSERT_EQ(setUser(&common, 1, "user_n", "m1", pictureA_, false), 0);
  ASSERT_EQ(setUser(&common, 2, "user_n", "m2", pictureB_, false), 0);
  EXPECT_EQ(common.DIRTY_DATA.count, 6u);
  ASSERT_EQ(setUser(&common, 2, "user_n", "m1", "", true), 0);
  EXPECT_EQ(common.DIRTY_DATA.count, 6u);
  const auto index = indexOf(path_);
  ASSERT_EQ(index.count("STYLE_user_nm1"), 1u);
  ASSERT_EQ(index.count("STYLE_user_nm2"), 1u);
  EXPECT_EQ(index.at("DIRTY"), 6u);
  EXPECT_EQ(pageStyle(path_, 1).bitmap, pageStyle(path_, 2).bitmap);
  EXPECT_EQ(pageStyle(path_, 2).md5, "m1");
  EXPECT_EQ(usageType(path_), 1);
  int length = 0;
  ASSERT_TRUE(read_length_from_file(path_, index.at("STYLE_user_nm2"), length));
  EXPECT_EQ(length, static_cast<int>(fileBytes(pictureB_).size()));
  // A PDF page template records its usage type.
  FILE* fp = fopen(pictureB_.c_str(), "rb");
  ASSERT_EQ(QvfileAdd().generate_pdfstyle(&common, path_, 1, "user_pdf", "", fp, false, 2), 0);
  EXPECT_EQ(fp, nullptr);
  EXPECT_EQ(usageType(path_), 2);
  EXPECT_EQ(indexOf(path_).count("STYLE_user_pdf"), 1u);
  EXPECT_TRUE(verify_file_useful(path_, true));
}

TEST_F(PageStyleTest, RefusalsWriteNothing) {
  const std::string empty = dir_.file("empty.png");
  writeBytes(empty, "");
  QvCommon common;
  struct Case {
    const char* name;
    std::function<int()> run;
    int code;
  };
  const std::vector<Case> cases = {
      {"exists but not stored", [&] { return setSystem(1, "style_zz", true); }, 14},
      {"user exists but not stored", [&] { return setUser(&common, 1, "user_q", "m", "", true); }, 14},
      {"empty picture", [&] { return setUser(&common, 1, "user_q", "m", empty, false); }, 18},
      {"no picture", [&] {
         FILE* none = nullptr;
         return QvfileAdd().generate_userstyle(&common, path_, 1, "user_q", "m", none, false);
       }, 18},
      {"page beyond the file", [&] { return setSystem(3, "style_b", false); }, 26},
      {"usage type 3", [&] {
         FILE* none = nullptr;
         return QvfileAdd().generate_pdfstyle(&common, path_, 1, "user_q", "m", none, false, 3);
       }, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.code);
    EXPECT_TRUE(fileBytes(path_) == old_);
  }
  EXPECT_NE(QvfileAdd().generate_systemstyle(dir_.file("none.note"), 1, "style_b", nullptr, 0, true), 0);
}

TEST_F(PageStyleTest, CrashCuts) {
  QvCommon common;
  const std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"system", [&] { setSystem(2, "style_b", false); }},
      {"user", [&] { setUser(&common, 1, "user_n", "m1", pictureA_, false); }},
      {"batch", [&] { QvfileAdd().generate_style_by_batch(&common, path_, {1, 2}, 1, pictureA_, "user_b", "m"); }},
      {"pdf list", [&] { QvfileAdd().generate_pdfstyles(&common, path_, {{"user_p", "m", pictureB_, 2}}, 2); }},
      {"store one", [&] { QvfileAdd().add_style_data(path_, pictureB_, 1, "user_s", "m"); }},
      {"store list", [&] { QvfileAdd().add_styles_data(&common, path_, {{pictureA_, "user_l", "1", 1}}); }},
  };
  size_t states = 0;
  for (const auto& op : ops) {
    SCOPED_TRACE(op.first);
    writeBytes(path_, old_);
    const auto before = indexOf(path_);
    op.second();
    const auto after = indexOf(path_);
    ASSERT_NE(after, before);
    std::set<int> seen;
    states += runCrashCuts(path_, old_, op.second, [&](const CutPoint& cut) {
      const std::string now = fileBytes(path_);
      ASSERT_EQ(now.compare(0, old_.size(), old_), 0) << "cut at op " << cut.op;
      Fileindex index;
      if (QvfileLoad().load_fileindex(path_, index) != 0) return;
      const auto read = indexOf(path_);
      ASSERT_TRUE(read == before || read == after) << "cut at op " << cut.op << " byte " << cut.bytes;
      seen.insert(read == before ? 0 : 1);
    });
    EXPECT_EQ(seen, (std::set<int>{0, 1}));
  }
  EXPECT_GT(states, 20u);
}

TEST_F(PageStyleTest, PdfTemplatesOnSeveralPages) {
  QvCommon common;
  common.DIRTY_DATA.on = true;
  const size_t before = fileBytes(path_).size();
  std::vector<Pdf_Style_Info> styles = {{"user_p", "m", pictureA_, 1}, {"user_p", "m", pictureA_, 2}};
  ASSERT_EQ(QvfileAdd().generate_pdfstyles(&common, path_, styles, 2), 0);
  EXPECT_TRUE(verify_file_useful(path_, true));
  const auto index = indexOf(path_);
  ASSERT_EQ(index.count("STYLE_user_pm"), 1u);
  EXPECT_EQ(pageStyle(path_, 1).bitmap, static_cast<int>(index.at("STYLE_user_pm")));
  EXPECT_EQ(pageStyle(path_, 2).bitmap, static_cast<int>(index.at("STYLE_user_pm")));
  EXPECT_LT(fileBytes(path_).size() - before, 2 * fileBytes(pictureA_).size());
  EXPECT_EQ(usageType(path_), 2);
  EXPECT_EQ(common.DIRTY_DATA.count, 1u);
  // An empty list still writes FILE_FEATURE, index and tail and counts.
  ASSERT_EQ(QvfileAdd().generate_pdfstyles(&common, path_, {}, 1), 0);
  EXPECT_EQ(usageType(path_), 1);
  EXPECT_EQ(common.DIRTY_DATA.count, 2u);
  // A failing third entry leaves the file as it was.
  const std::string now = fileBytes(path_);
  std::vector<Pdf_Style_Info> bad = {{"user_x", "1", pictureA_, 1}, {"user_y", "2", pictureB_, 2},
                                     {"user_z", "3", dir_.file("missing.png"), 1}};
  EXPECT_EQ(QvfileAdd().generate_pdfstyles(&common, path_, bad, 2), 1);
  EXPECT_TRUE(fileBytes(path_) == now);
  EXPECT_EQ(QvfileAdd().generate_pdfstyles(&common, path_, {}, 3), 24);
}

TEST_F(PageStyleTest, BatchAndTemplateLists) {
  const std::string styles = dir_.file("styles");
  ASSERT_EQ(mkdir(styles.c_str(), 0755), 0);
  set_system_style_dir(styles);
  writeBytes(styles + "/style_b", fileBytes(dir_.file("style_b")));
  QvCommon common;
  ASSERT_EQ(QvfileAdd().generate_style_by_batch(&common, path_, {1, 2}, 0, "", "style_b", "0"), 0);
  EXPECT_EQ(pageStyle(path_, 1).name, "style_b");
  EXPECT_EQ(pageStyle(path_, 2).md5, "0");
  EXPECT_EQ(pageStyle(path_, 1).bitmap, pageStyle(path_, 2).bitmap);
  EXPECT_EQ(usageType(path_), 0);
  // Cancelled before its first page: nothing stays.
  std::string now = fileBytes(path_);
  common.STOP_BATCH_STYLE = true;
  EXPECT_EQ(QvfileAdd().generate_style_by_batch(&common, path_, {1}, 1, pictureA_, "user_c", "m"), 52);
  EXPECT_FALSE(common.STOP_BATCH_STYLE.load());
  EXPECT_TRUE(fileBytes(path_) == now);
  EXPECT_EQ(QvfileAdd().generate_style_by_batch(&common, path_, {1}, 0, "", "../style_b", "0"), 17);
  EXPECT_EQ(QvfileAdd().generate_style_by_batch(&common, path_, {1}, 4, "", "style_q", "0"), 24);
  EXPECT_EQ(QvfileAdd().generate_style_by_batch(&common, path_, {7}, 0, "", "style_b", "0"), 26);
  EXPECT_TRUE(fileBytes(path_) == now);
  // Storing one template; again: only a new index and tail.
  ASSERT_EQ(QvfileAdd().add_style_data(path_, pictureB_, 1, "user_s", "m"), 0);
  ASSERT_EQ(indexOf(path_).count("STYLE_user_sm"), 1u);
  now = fileBytes(path_);
  ASSERT_EQ(QvfileAdd().add_style_data(path_, pictureB_, 1, "user_s", "m"), 0);
  EXPECT_LT(fileBytes(path_).size() - now.size(), fileBytes(pictureB_).size());
  EXPECT_EQ(QvfileAdd().add_style_data(path_, dir_.file("missing.png"), 1, "user_t", "m"), 5);
  // A list: a missing picture is skipped, one key stored once.
  std::vector<SourceStyleInfo> list = {{dir_.file("missing.png"), "user_l", "1", 1},
                                       {pictureA_, "user_l", "2", 1},
                                       {pictureB_, "user_l", "2", 1},
                                       {"", "style_none", "0", 0}};
  now = fileBytes(path_);
  ASSERT_EQ(QvfileAdd().add_styles_data(&common, path_, list), 0);
  const auto index = indexOf(path_);
  EXPECT_EQ(index.count("STYLE_user_l1"), 0u);
  ASSERT_EQ(index.count("STYLE_user_l2"), 1u);
  EXPECT_LT(fileBytes(path_).size() - now.size(), 2 * fileBytes(pictureA_).size());
  common.STOP_ADD_STYLES = true;
  now = fileBytes(path_);
  EXPECT_EQ(QvfileAdd().add_styles_data(&common, path_, list), 52);
  EXPECT_TRUE(fileBytes(path_) == now);
  set_system_style_dir("/vendor/etc/notestyle/");
}

}  // namespace
