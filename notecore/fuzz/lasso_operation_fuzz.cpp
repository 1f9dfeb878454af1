// Lasso operation records: up to four lasso requests, every number as Java
// could hand it over, run one after the other through the dispatcher on
// the open page 1 of a fresh note whose lasso region holds the input's
// strokes (support/lasso_input.h gives the layout). Nothing may crash, leak,
// overflow or allocate past the fuzzer's limit; after every request the note
// file still verifies, and a sticker file a request wrote reads back with a
// picture of its rectangle.
#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_image.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"
#include "qv_file/qv_file_operation/qv_file_create.h"
#include "qv_lasso/qv_lasso_operation.h"
#include "support/fuzz_support.h"
#include "support/lasso_input.h"
#include "support/memory_file.h"

namespace {

constexpr int kMachine = 4;
constexpr int kRotation = 1000;

// The note every input starts from, written once by the engine's writers.
struct Fixture {
  fuzzsupport::ScratchDir dir;
  std::string note;
  std::string noteBytes;
  std::string sticker;
  std::string picture;

  Fixture() {
    MACHINETYPE = kMachine;
    const std::string style = dir.path() + "/style.png";
    FUZZ_CHECK(cv::imwrite(style, cv::Mat(1872, 1404, CV_8UC1, cv::Scalar(255))));
    const std::string styles = dir.path() + "/styles";
    std::filesystem::create_directories(styles);
    FUZZ_CHECK(generate_styledata_file(style, styles + "/style_a", false));
    set_system_style_dir(styles + "/");
    note = dir.path() + "/a.note";
    QvCommon common;
    FUZZ_CHECK(QvFileCreate().create_note(&common, note, style, kMachine, "style_a", "0", kRotation) == 0);
    std::ifstream in(note, std::ios::binary);
    noteBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    sticker = dir.path() + "/s.sticker";
    cv::Mat gray(30, 40, CV_8UC1, cv::Scalar(255));
    gray(cv::Rect(0, 0, 20, 30)).setTo(0);
    picture = mat_to_pngstring(gray);
  }

  void reset() const {
    std::ofstream(note, std::ios::binary | std::ios::trunc) << noteBytes;
    std::error_code ec;
    std::filesystem::remove(sticker, ec);
  }
};

// The page open with the region's strokes on it and selected, as the
// selection natives leave it.
void openRegion(QvCommon& common, const std::vector<TrailContainer>& region) {
  common.ROTATION_TYPE = kRotation;
  common.REGIONALROTATIONTYPE = kRotation;
  common.COPYROTATIONTYPE = kRotation;
  common.PAGETRAILS = region;
  common.REGIONAL_LASSO_TRAIL.m_controlNums.clear();
  for (size_t i = 0; i < common.PAGETRAILS.size(); ++i) {
    TrailContainer& t = common.PAGETRAILS[i];
    t.m_trailNumInPage = static_cast<int32_t>(i + 1);
    t.pageNum = 1;
    t.layer = 0;
    common.REGIONAL_LASSO_TRAIL.m_controlNums.push_back(t.m_trailNumInPage);
  }
  common.REGIONALLAYER = "MAINLAYER";
  common.REGIONALTRAILS = common.PAGETRAILS;
  CIMAGE* main = common.determine_cimage("MAINLAYER", kMachine, kRotation);
  FUZZ_CHECK(main != nullptr);
  redrawTrails(main, common.PAGETRAILS, "MAINLAYER", nullptr, cv::Point(0, 0), false, true);
  keep_lasso_backup_image(&common, main);
}

// A sticker file that a request wrote must read back whole.
void checkSticker(const std::string& path) {
  if (!std::filesystem::exists(path)) return;
  QvfileLoad load;
  Fileindex index;
  FUZZ_CHECK(load.load_fileindex(path, index) == 0);
  cv::Rect rect;
  FUZZ_CHECK(load.get_sticker_rect(path, index, rect));
  cv::Mat picture;
  FUZZ_CHECK(load.get_sticker_mat(path, index, picture) == 0);
  FUZZ_CHECK(picture.cols == rect.width && picture.rows == rect.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static const Fixture fixture;
  fuzzsupport::LassoInput input;
  if (!fuzzsupport::decodeLassoInput(data, size, input)) return 0;
  fixture.reset();
  QvCommon common;
  openRegion(common, input.region);
  QvlassoProcess lasso;
  for (fuzzsupport::LassoRequest& request : input.requests) {
    LassoOperate& op = request.op;
    op.sFilePath = fixture.note;
    op.slayer = request.onLayer1 ? "LAYER1" : "MAINLAYER";
    op.linkDstPath = fixture.sticker;
    if (request.withPicture) op.bitmap = fixture.picture;
    op.sFullText = op.sShowText = "text";
    lasso.qv_lasso_process(&common, op);
    FUZZ_CHECK(verify_file_useful(fixture.note, false));
    checkSticker(fixture.sticker);
  }
  return 0;
}
