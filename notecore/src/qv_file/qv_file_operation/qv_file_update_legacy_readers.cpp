// Stroke readers of the files written before "QV_FILE_VER_20200007": the
// page's (or, in the first version, the layer's) raw stroke block decoded
// with the record layout of the file's version, the erasing those files
// stored as strokes replayed (clear markers, eraser strokes, white copies,
// white strokes of erasing groups), and the result thinned into strokes of
// the current form.
#include <cerrno>
#include <cstring>
#include <ctime>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_drawing.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_shadowinfo.h"
#include "qv_basic/qv_trail.h"
#include "qv_basic/qv_trail_kind.h"
#include "qv_basic/qv_utility.h"
#include "qv_common/qv_common.h"
#include "qv_file/qv_file_operation/qv_file_update.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "../qv_file_load_internal.h"
#include "tools/getpointsrect.h"
#include "tools/ulog.h"

namespace {

constexpr int kEraserPen = 3;
constexpr int kBoxPen = 4;
constexpr int kClearMarker = -3;
constexpr int kWhite = 255;
constexpr int kErased = -1;
constexpr int kReducedWhite = -99;
constexpr int kHandedBackEraser = -2;
constexpr double kEraseShare = 0.001;
constexpr int kEraseSampleStep = 2;
constexpr int kFirstLayoutMaxX = 15818;
constexpr int kFirstLayoutMaxY = 11864;
constexpr int kFivestarThickness = 100;
constexpr const char* kFivestar = "fiveStarsSignal";
constexpr const char* kStopped = "user stop file update at this time";

bool cancelled(QvCommon* common) {
  if (common == nullptr || !common->STOP_FILE_UPDATE.load()) return false;
  LOG(INFO) << kStopped;
  return true;
}

// How one version's block is laid out and decoded.
struct LegacyBlock {
  bool hasLength;  // a u32 block length before the count (read, not used)
  qv_trail_operate::RecordDecoderFn decoder;
  const char* decoderLog;
  bool grayCodes = true;  // the special gray codes of the first layouts mapped
};

// Reads the raw block at `site` into `out`. A decoder failure is 46; the
// strokes decoded before a failure stay in `out`.
int readLegacyBlock(const std::string& path, int site, const LegacyBlock& layout, std::vector<TrailContainer>& out) {
  qv_load::ReadStream in;
  const int opened = qv_load::openStrokeBlock(in, path, site);
  if (opened != QV_SUCCESS) return opened;
  FILE*& file = in.fp();
  auto finish = [&in](int rc) { return in.finish(rc); };
  uint32_t word = 0;
  if (layout.hasLength && !read_u32_from_stream(file, word)) {
    LOG(ERROR) << "read totalpath tmp_trails_len error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return finish(QV_ERR_READ);
  }
  if (!read_u32_from_stream(file, word)) {
    LOG(ERROR) << "read totalpath trailsize error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return finish(QV_ERR_READ);
  }
  // A stored count above the int range is no count the file can hold.
  const int count = word > 0x7fffffffu ? -1 : static_cast<int>(word);
  if (count < 0) {
    LOG(ERROR) << "read totalpath trailsize error: count " << word;
    return finish(QV_ERR_READ);
  }
  qv_trail_operate operate;
  const int rc =
      operate.parse_trails_directly(file, count, out, layout.decoder, layout.decoderLog, QV_ERR_TRAIL_DECODE);
  if (rc == QV_SUCCESS && layout.grayCodes) {
    for (TrailContainer& t : out) {
      if (t.penColor == -102) t.penColor = 80;
      if (t.penColor == -101) t.penColor = 48;
    }
  }
  return finish(rc);
}

void renumber(std::vector<TrailContainer>& trails) {
  for (size_t i = 0; i < trails.size(); ++i) trails[i].m_trailNumInPage = static_cast<int32_t>(i);
}

void keepLive(std::vector<TrailContainer>& trails) {
  std::vector<TrailContainer> kept;
  kept.reserve(trails.size());
  for (TrailContainer& t : trails) {
    if (t.m_trailStatus >= 0) kept.push_back(std::move(t));
  }
  trails.swap(kept);
  renumber(trails);
}

bool samePath(const TrailContainer& a, const TrailContainer& b) {
  return a.m_points.size() == b.m_points.size() && !a.m_points.empty() && a.m_points.front() == b.m_points.front() &&
         a.m_points.back() == b.m_points.back();
}

// The copy of a main-layer five-star mark that the page keeps: drawn thin
// once so that its outline is that of the current drawing.
TrailContainer redrawnFivestar(const TrailContainer& trail) {
  TrailContainer copy = trail;
  copy.m_thickness = kFivestarThickness;
  CIMAGE* image = kelvoCreateImage(OLD_SCREEN_WID, OLD_SCREEN_HEI, 1, 255);
  if (image == nullptr || image->p == nullptr) {
    // Without a scratch image the mark keeps its stored outline.
    LOG(ERROR) << "kelvoCreateImage failed";
    free_cimage(image);
    return copy;
  }
  draw_line_hw(image, copy, 0, nullptr, cv::Point(0, 0), false);
  free_cimage(image);
  return copy;
}

// Clear markers, eraser strokes and white copies of one layer's strokes;
// the survivors are appended to `out`. 52 when cancelled (common set).
int replayErasing(QvCommon* common, std::vector<TrailContainer>& trails, bool firstLayout,
                  std::vector<TrailContainer>& out) {
  // Nothing before the last clear marker counts.
  for (size_t i = trails.size(); i-- > 0;) {
    if (trails[i].preNum == kClearMarker || trails[i].trailNum == kClearMarker) {
      trails.erase(trails.begin(), trails.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      break;
    }
  }
  renumber(trails);
  if (!trails.empty() && cancelled(common)) return QV_ERR_CANCELLED;

  // An eraser stroke erases what its layer held before it.
  std::vector<TrailContainer> seen;
  seen.reserve(trails.size());
  for (size_t i = 0; i < trails.size(); ++i) {
    seen.push_back(trails[i]);
    if (trails[i].penType != kEraserPen) continue;
    TrailContainer eraser = trails[i];
    if (firstLayout) {
      std::vector<cv::Point> inside;
      for (const cv::Point& p : eraser.m_points) {
        if (p.x <= kFirstLayoutMaxX && p.y <= kFirstLayoutMaxY) inside.push_back(p);
      }
      eraser.m_points.swap(inside);
    }
    eraser.eraseLineTrailNum.clear();
    std::vector<TrailContainer> notIn;
    const std::vector<TrailContainer> hit =
        findTrailContainerInBox(seen, eraser, kEraseShare, notIn, eraser.layer, false, kEraseSampleStep);
    for (const TrailContainer& h : hit) eraser.eraseLineTrailNum.push_back(h.m_trailNumInPage);
    for (int32_t n : eraser.eraseLineTrailNum) {
      if (n < 0 || static_cast<size_t>(n) >= seen.size()) continue;
      seen[static_cast<size_t>(n)].m_trailStatus = kErased;
      trails[static_cast<size_t>(n)].m_trailStatus = kErased;
    }
  }
  keepLive(trails);

  // A white stroke over a stroke of the same path hides it.
  for (size_t w = 0; w < trails.size(); ++w) {
    if (common != nullptr && firstLayout && cancelled(common)) return QV_ERR_CANCELLED;
    if (trails[w].penColor != kWhite || trails[w].m_trailStatus < 0) continue;
    const TrailContainer white = trails[w];
    int k = 0;
    int coloured = 0;
    size_t last = 0;
    for (size_t m = 0; m < trails.size(); ++m) {
      if (!samePath(white, trails[m])) continue;
      trails[m].m_trailStatus = kErased;
      ++k;
      if (trails[m].penColor != kWhite) ++coloured;
      last = m;
    }
    if (k == 0) continue;  // a white stroke without points matches nothing
    if (k == 1 || coloured == 0 || trails[last].penColor != kWhite) trails[last].m_trailStatus = 0;
  }

  std::vector<TrailContainer> live;
  live.reserve(trails.size());
  for (TrailContainer& t : trails) {
    if (t.m_trailStatus >= 0) live.push_back(std::move(t));
  }
  renumber(live);
  for (TrailContainer& t : live) {
    if (t.rrd.predictName == kFivestar && t.layer == 0) {
      out.push_back(redrawnFivestar(t));
    } else if (t.penType == kEraserPen) {
      out.push_back(t);
      out.back().preNum = kHandedBackEraser;
    } else {
      out.push_back(std::move(t));
    }
  }
  return QV_SUCCESS;
}

// White strokes inside erasing groups are dropped: within a layer, a white
// stroke of a non-zero group nested deeper than the group before it, while
// the chain of erased strokes of that group holds.
void reduce_erase_trails(std::vector<TrailContainer>& trails) {
  if (trails.empty()) return;
  auto eligible = [](const TrailContainer& t) {
    return t.preNum != kClearMarker && t.penType != kEraserPen && t.penType != kBoxPen && t.penColor == kWhite;
  };
  int previousNest = trails.front().m_groupNest;
  int lowerNest = 0;
  int group = trails.front().m_groupNum;
  int layer = trails.front().layer;
  bool chain = true;
  for (TrailContainer& s : trails) {
    if (previousNest != s.m_groupNest) lowerNest = previousNest;
    if (s.layer != layer) {
      layer = s.layer;
      group = s.m_groupNum;
      if (eligible(s) && group != 0) {
        s.m_trailStatus = kReducedWhite;
        chain = true;
      } else {
        chain = s.m_trailStatus < 0;
      }
    } else if (lowerNest < s.m_groupNest) {
      if (s.m_groupNum == group) {
        if (eligible(s) && group != 0 && chain) {
          s.m_trailStatus = kReducedWhite;
        } else {
          chain = chain && s.m_trailStatus < 0;
        }
      } else {
        group = s.m_groupNum;
        if (eligible(s) && group != 0) {
          s.m_trailStatus = kReducedWhite;
          chain = true;
        } else {
          chain = s.m_trailStatus < 0;
        }
      }
    }
    previousNest = s.m_groupNest;
  }
}

// The erase reduction, the final filter and the thinning over the caller's
// whole list.
void finishLegacyList(std::vector<TrailContainer>& trails, int& count, bool timed) {
  const clock_t start = clock();
  reduce_erase_trails(trails);
  if (timed) LOG(INFO) << "reduce erase time:" << static_cast<double>(clock() - start) / CLOCKS_PER_SEC;
  bool anyErased = false;
  for (const TrailContainer& t : trails) anyErased = anyErased || t.m_trailStatus < 0;
  std::vector<TrailContainer> result;
  result.reserve(trails.size());
  for (const TrailContainer& t : trails) {
    if (anyErased && (t.m_trailStatus < 0 || t.penType == kClearMarker || t.penType == kEraserPen ||
                      t.penType == kBoxPen)) {
      continue;
    }
    result.push_back(reduceSamplePoints(t));
    if (anyErased) result.back().m_trailNumInPage = static_cast<int32_t>(result.size() - 1);
  }
  trails.swap(result);
  count = static_cast<int>(trails.size());
}

// Versions 3 and 4: the live pen strokes appended as read, numbered by their
// place in the caller's list.
int readFilteredBlock(const std::string& path, int site, const LegacyBlock& layout, std::vector<TrailContainer>& trails,
                      int& count) {
  if (site == 0) {
    LOG(INFO) << "trails_site is 0";
    return QV_SUCCESS;
  }
  std::vector<TrailContainer> read;
  const int rc = readLegacyBlock(path, site, layout, read);
  for (TrailContainer& t : read) {
    if (t.m_trailStatus < 0 || t.penType == kClearMarker || t.penType == kEraserPen || t.penType == kBoxPen) continue;
    t.m_trailNumInPage = static_cast<int32_t>(trails.size());
    trails.push_back(std::move(t));
  }
  if (rc != QV_SUCCESS) return rc;
  finishLegacyList(trails, count, true);
  return QV_SUCCESS;
}

}  // namespace

int QvfileUpdate::read_path_data_v1(QvCommon* common, std::string path, int site, int layer,
                                    std::vector<TrailContainer>& trails, int& count) {
  if (site == 0) {
    LOG(INFO) << "trails_site is 0";
    return QV_SUCCESS;
  }
  std::vector<TrailContainer> read;
  const int rc = readLegacyBlock(path, site, {false, data_to_trail_001, "data_to_trail_001 error"}, read);
  if (rc != QV_SUCCESS) return rc;
  for (TrailContainer& t : read) t.layer = layer;
  if (cancelled(common)) return QV_ERR_CANCELLED;
  std::vector<TrailContainer> appended = trails;
  const int replayed = replayErasing(common, read, true, appended);
  if (replayed != QV_SUCCESS) return replayed;
  trails.swap(appended);
  finishLegacyList(trails, count, false);
  return QV_SUCCESS;
}

int QvfileUpdate::read_path_data_v2(std::string path, int site, std::vector<TrailContainer>& trails, int& count) {
  if (site == 0) {
    LOG(INFO) << "trails_site is 0";
    return QV_SUCCESS;
  }
  std::vector<TrailContainer> read;
  const int rc = readLegacyBlock(path, site, {false, data_to_trail_002, "data_to_trail_002 error"}, read);
  if (rc != QV_SUCCESS) return rc;
  // Strokes of no known layer belong to the layer of the stroke before.
  std::vector<TrailContainer> layers[4];
  int current = 0;
  for (TrailContainer& t : read) {
    if (t.layer >= 0 && t.layer <= 3) current = t.layer;
    t.layer = current;
    layers[current].push_back(std::move(t));
  }
  for (std::vector<TrailContainer>& list : layers) replayErasing(nullptr, list, false, trails);
  finishLegacyList(trails, count, true);
  return QV_SUCCESS;
}

int QvfileUpdate::read_path_data_v3(std::string path, int site, std::vector<TrailContainer>& trails, int& count) {
  return readFilteredBlock(path, site, {true, data_to_trail_016, "data2Trail_016 error"}, trails, count);
}

int QvfileUpdate::read_path_data_v4(std::string path, int site, std::vector<TrailContainer>& trails, int& count) {
  return readFilteredBlock(path, site, {true, data_to_trail_007, "data_to_trail_007 error"}, trails, count);
}

// ---- Versions "QV_FILE_VER_20200007" to "QV_FILE_VER_20220011" ------------------------------

namespace {

std::string rectText(const cv::Rect& r) {
  return "[" + std::to_string(r.width) + " x " + std::to_string(r.height) + " from (" + std::to_string(r.x) + ", " +
         std::to_string(r.y) + ")]";
}

// A title stroke of version 11 gets the box and shadow attributes of the
// current form from its first two points (corners in the digitiser frame).
// A title stroke with fewer points is left as decoded.
void completeTitle(TrailContainer& t) {
  if (t.m_points.size() < 2) return;
  t.m_copy = 400;
  const cv::Point a = t.m_points[0];
  const cv::Point b = t.m_points[1];
  LOG(INFO) << "X0:" << a.x << " Y0:" << a.y << " X1:" << b.x << " Y1:" << b.y;
  const cv::Rect rup0(a.x, a.y, b.x - a.x, b.y - a.y);
  LOG(INFO) << "rup0_rect:" << rectText(rup0);
  const cv::Rect lup0 = cvtRectAxes_rUp0_2_lUp0(rup0);
  LOG(INFO) << "lup0_rect:" << rectText(lup0);
  t.rrd.upLeftPointX = lup0.x;
  t.rrd.upLeftPointY = lup0.y;
  t.rrd.downRightPointX = lup0.x + lup0.width - 1;
  t.rrd.downRightPointY = lup0.y + lup0.height - 1;
  SHADOW_INFO info;
  info.rect = lup0;
  info.rect_ori = lup0;
  t.m_linkInfo = serialize_shadowinfo(info);
}

int readLaterBlock(const std::string& path, int site, const LegacyBlock& layout, std::vector<TrailContainer>& trails,
                   int& count, bool current) {
  if (site == 0) {
    LOG(INFO) << "trails_site  is 0";
    return QV_SUCCESS;
  }
  std::vector<TrailContainer> read;
  const int rc = readLegacyBlock(path, site, layout, read);
  if (current && rc == QV_ERR_TRAIL_DECODE) {
    // No page goes on without some of its strokes.
    std::vector<TrailContainer>().swap(trails);
    count = 0;
    return rc;
  }
  for (TrailContainer& t : read) {
    if (current) {
      if (is_titletrail(t)) completeTitle(t);
    } else {
      convert_markpen_pencolor(t);
    }
    trails.push_back(std::move(t));
  }
  if (rc == QV_SUCCESS) count = static_cast<int>(trails.size());
  return rc;
}

}  // namespace

int QvfileUpdate::read_path_data_v5(std::string path, int site, std::vector<TrailContainer>& trails, int& count) {
  return readLaterBlock(path, site, {true, data_to_trail_007, "data_to_trail_007 error", false}, trails, count, false);
}

int QvfileUpdate::read_path_data_v9(std::string path, int site, std::vector<TrailContainer>& trails, int& count) {
  return readLaterBlock(path, site, {true, data_to_trail_009, "data_to_trail_007 error", false}, trails, count, false);
}

int QvfileUpdate::read_path_data_v10(std::string path, int site, std::vector<TrailContainer>& trails, int& count) {
  return readLaterBlock(path, site, {true, data_to_trail_010, "data_to_trail_010 error", false}, trails, count, false);
}

int QvfileUpdate::read_path_data_v11(std::string path, int site, std::vector<TrailContainer>& trails, int& count) {
  return readLaterBlock(path, site, {true, data_to_trail, "data_to_trail error", false}, trails, count, true);
}
