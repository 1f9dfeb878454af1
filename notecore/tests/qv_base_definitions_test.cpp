#include "qv_basic/qv_base_definitions.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <opencv2/core/persistence.hpp>

#include <algorithm>

TEST(QvBaseDefinitions, TagsAndVersion) {
  EXPECT_EQ(QVNOTEFILE, "note");
  EXPECT_EQ(QVMARKFILE, "mark");
  EXPECT_EQ(QVSTICKERFILE, "stck");
  EXPECT_EQ(QVFILETAIL, "tail");
  EXPECT_EQ(QVFILE_VERSION, "QV_FILE_VER_20260016");
  EXPECT_EQ(QVFILE_VERSION.size(), 20u);
}

TEST(QvBaseDefinitions, HistoryVersionsEndWithCurrent) {
  ASSERT_EQ(QVFILE_HISTORY_VERSIONS.size(), 16u);
  EXPECT_EQ(QVFILE_HISTORY_VERSIONS.front(), "QV_FILE_VER_20200001");
  EXPECT_EQ(QVFILE_HISTORY_VERSIONS[8], "QV_FILE_VER_20210009");
  EXPECT_EQ(QVFILE_HISTORY_VERSIONS[12], "QV_FILE_VER_20220013");
  EXPECT_EQ(QVFILE_HISTORY_VERSIONS.back(), QVFILE_VERSION);
  EXPECT_TRUE(std::is_sorted(QVFILE_HISTORY_VERSIONS.begin(), QVFILE_HISTORY_VERSIONS.end()));
  for (const std::string& v : QVFILE_HISTORY_VERSIONS) EXPECT_EQ(v.size(), 20u) << v;
  EXPECT_EQ(std::count(QVFILE_HISTORY_VERSIONS.begin(), QVFILE_HISTORY_VERSIONS.end(), "QV_FILE_RSR_20190529"), 0);
}

TEST(QvBaseDefinitions, DefaultLayerInfoShape) {
  EXPECT_EQ(DEFAULT_LAYERINFO.size(), 868u);
  EXPECT_EQ(DEFAULT_LAYERINFO.find(':'), std::string::npos);
  EXPECT_EQ(DEFAULT_LAYERINFO.find('>'), std::string::npos);
  EXPECT_EQ(DEFAULT_LAYERINFO.rfind("[{\"layerId\"#3,\"name\"#\"Layer 3\",\"isBackgroundLayer\"#false,", 0), 0u);
  const std::string end = "\"isVisible\"#true,\"isDeleted\"#false,\"isAllowUp\"#false,\"isAllowDown\"#false}]";
  EXPECT_EQ(DEFAULT_LAYERINFO.substr(DEFAULT_LAYERINFO.size() - end.size()), end);
}

TEST(QvBaseDefinitions, DefaultLayerInfoParsesAsJson) {
  std::string json = DEFAULT_LAYERINFO;
  std::replace(json.begin(), json.end(), '#', ':');
  cv::FileStorage fs("{\"layers\":" + json + "}", cv::FileStorage::READ | cv::FileStorage::MEMORY |
                                                       cv::FileStorage::FORMAT_JSON);
  ASSERT_TRUE(fs.isOpened());
  cv::FileNode layers = fs["layers"];
  ASSERT_TRUE(layers.isSeq());
  ASSERT_EQ(layers.size(), 5u);
  const int ids[] = {3, 2, 1, 0, -1};
  const char* names[] = {"Layer 3", "Layer 2", "Layer 1", "Main Layer", "Background Layer"};
  const int current[] = {0, 0, 0, 1, 0};
  const int deleted[] = {1, 1, 1, 0, 0};
  const int background[] = {0, 0, 0, 0, 1};
  for (int i = 0; i < 5; ++i) {
    cv::FileNode layer = layers[i];
    EXPECT_EQ(static_cast<int>(layer["layerId"]), ids[i]);
    EXPECT_EQ(static_cast<std::string>(layer["name"]), names[i]);
    EXPECT_EQ(static_cast<int>(layer["isCurrentLayer"]), current[i]) << i;
    EXPECT_EQ(static_cast<int>(layer["isDeleted"]), deleted[i]) << i;
    EXPECT_EQ(static_cast<int>(layer["isBackgroundLayer"]), background[i]) << i;
    EXPECT_EQ(static_cast<int>(layer["isAllowAdd"]), background[i]) << i;
    EXPECT_EQ(static_cast<int>(layer["isVisible"]), 1) << i;
    EXPECT_EQ(static_cast<int>(layer["isAllowUp"]), 0) << i;
    EXPECT_EQ(static_cast<int>(layer["isAllowDown"]), 0) << i;
  }
}

TEST(QvBaseDefinitions, ConstantsAtLoad) {
  EXPECT_EQ(SCREEN_1404, 1404);
  EXPECT_EQ(SCREEN_1872, 1872);
  EXPECT_EQ(SCREEN_1920, 1920);
  EXPECT_EQ(SCREEN_2560, 2560);
  EXPECT_EQ(OLD_SCREEN_WID, 1404);
  EXPECT_EQ(OLD_SCREEN_HEI, 1872);
  EXPECT_EQ(LINKICONWIDTH, 56);
  EXPECT_EQ(LINKICONHEIGHT, 56);
  EXPECT_EQ(SINGLE_PIXEL_RELATIVE_OFFSET, 11);
}

// One drawing step for the engine and the stroke library: the name resolves to
// the object the engine reads, and its value is the one the engine logs.
TEST(QvBaseDefinitions, EngineDrawingStepIsOne) {
  const int* step = static_cast<const int*>(dlsym(RTLD_DEFAULT, "MIN_STEP_DRAW"));
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step, &MIN_STEP_DRAW);
  EXPECT_EQ(*step, 1);
}

TEST(QvBaseDefinitions, SettingsBeforeAnyMachineTypeSetting) {
  EXPECT_EQ(MACHINETYPE, 3);
  EXPECT_TRUE(ROTATION_VERT_RECT_CV.empty());
  EXPECT_TRUE(ROTATION_HORI_RECT_CV.empty());
  EXPECT_TRUE(ROTATION_UD_RECT_CV.empty());
  EXPECT_TRUE(ROTATION_LR_RECT_CV.empty());
  EXPECT_EQ(ROTATION_VERT_RECT_CV, cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(INTERVAL_LENGTH, 0);
  EXPECT_EQ(G_TRAILS_COMPRESS_TYPE, 0);
  EXPECT_FALSE(G_DEBUGMODE);
  EXPECT_FALSE(LOGINIT_FLAG);
  EXPECT_TRUE(G_DEBUGSTRING.empty());
}

TEST(QvBaseDefinitions, GlobalDrawingContextIsFresh) {
  std::lock_guard<std::mutex> lock(REDRAW_MUTEX);
  EXPECT_TRUE(G_DRAW_PARA.image2drawUsingCon.empty());
  EXPECT_TRUE(G_DRAW_PARA.dirtyRects.empty());
  EXPECT_TRUE(G_DRAW_PARA.mapEachTrailToDst);
  EXPECT_FALSE(G_DRAW_PARA.recomputeContours);
  EXPECT_EQ(G_DRAW_PARA.sparseConDistance, 0.0f);
  EXPECT_FALSE(G_DRAW_PARA.sparseConFlag);
  EXPECT_GE(G_DRAW_PARA.dotPoints.capacity(), DRAW_PARA::DOT_LIST_CAPACITY);
  EXPECT_GE(G_DRAW_PARA.dotWidths.capacity(), DRAW_PARA::DOT_LIST_CAPACITY);
  EXPECT_TRUE(TEXT_MEASURE_MUTEX.try_lock());
  TEXT_MEASURE_MUTEX.unlock();
}
