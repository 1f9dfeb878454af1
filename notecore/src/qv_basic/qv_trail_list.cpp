#include "qv_basic/qv_trail_list.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_utility.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_trail_kind.h"
#include "tools/getpointsrect.h"
#include "tools/moveoperation.h"
#include "tools/simplemath.h"
#include "tools/ulog.h"

namespace {

constexpr int kDropped = -99;
constexpr int kSplitByEraser = -4;

bool isLive(const TrailContainer& t) { return t.m_trailStatus >= 0; }
bool isWhite(const TrailContainer& t) { return t.penColor == 255; }

// A live white stroke that erases what lies under it.
bool isLineEraser(const TrailContainer& t) { return isLive(t) && isWhite(t) && t.penType != 3 && t.penType != 4; }

// The first stroke of the erase range of the eraser at `eraser`: right after
// the nearest earlier stroke of a smaller group nest, else the first one.
template <typename It>
It eraseRangeStart(It first, It eraser) {
  for (It it = eraser; it != first;) {
    --it;
    if (it->m_groupNest < eraser->m_groupNest) return std::next(it);
  }
  return first;
}

constexpr int kEraserThreads = 3;

void removeDropped(std::vector<TrailContainer>& trails) {
  trails.erase(std::remove_if(trails.begin(), trails.end(),
                              [](const TrailContainer& t) { return t.m_trailStatus == kDropped; }),
               trails.end());
}

// A white stroke that may be an eraser nobody needs any more.
bool isDefragCandidate(const TrailContainer& t) {
  return isWhite(t) && t.penType != 3 && t.penType != 4 && t.preNum != -3;
}

// Drops candidates that come before any live stroke of their layer or of a
// lower layer: they have nothing left to erase.
void defragLayerPass(std::vector<TrailContainer>& trails) {
  bool open[4] = {true, true, true, true};
  for (auto& t : trails) {
    const int layer = t.layer;
    const bool live = isLive(t);
    const bool known = layer >= 0 && layer <= 3;
    if (live) {
      for (int l = 0; l < (known ? layer : 4); ++l) open[l] = false;
    }
    if (known && isDefragCandidate(t) && open[layer]) {
      t.m_trailStatus = kDropped;
    } else if (live) {
      for (int l = std::max(layer, 0); l < 4; ++l) open[l] = false;
    }
  }
}

// The same within nested groups: a candidate at the start of a group (or
// following only dropped strokes of it) erases nothing.
void defragGroupPass(std::vector<TrailContainer>& trails) {
  if (trails.empty()) return;
  int group = trails.front().m_groupNum;
  int nest = trails.front().m_groupNest;
  int previousNest = 0;
  int layer = trails.front().layer;
  bool open = true;
  // A group begins at `t`: a candidate there is dropped and the group stays
  // open; otherwise it stays open only when `t` is not live.
  auto startGroup = [&group, &open](TrailContainer& t, bool droppable) {
    group = t.m_groupNum;
    if (droppable) {
      t.m_trailStatus = kDropped;
      open = true;
    } else {
      open = t.m_trailStatus < 0;
    }
  };
  for (auto& t : trails) {
    if (t.m_groupNest != nest) {
      previousNest = nest;
      nest = t.m_groupNest;
    }
    const bool droppable = isDefragCandidate(t) && t.m_groupNum != 0;
    if (t.layer != layer) {
      layer = t.layer;
      startGroup(t, droppable);
      continue;
    }
    if (previousNest >= nest) continue;
    if (t.m_groupNum != group) {
      startGroup(t, droppable);
    } else if (droppable && open) {
      t.m_trailStatus = kDropped;
    } else if (isLive(t)) {
      open = false;
    }
  }
}

}  // namespace

int get_max_trailnuminpage(const std::vector<TrailContainer>& trails) {
  int largest = 0;
  if (!largest_trailnuminpage(trails, largest)) return 1;
  return largest < INT_MAX ? largest + 1 : INT_MAX;
}

int get_max_trailnuminpage(const std::list<TrailContainer>& trails) {
  int largest = 0;
  for (const auto& t : trails) largest = std::max(largest, t.m_trailNumInPage);
  return largest < INT_MAX ? largest + 1 : INT_MAX;
}

bool largest_trailnuminpage(const std::vector<TrailContainer>& trails, int& largest) {
  if (trails.empty()) return false;
  int found = trails.front().m_trailNumInPage;
  for (const auto& t : trails) found = std::max(found, t.m_trailNumInPage);
  largest = found;
  return true;
}

bool next_trailnuminpage(const std::vector<TrailContainer>& trails, int& next, size_t count) {
  int largest = 0;
  for (const auto& t : trails) largest = std::max(largest, t.m_trailNumInPage);
  // Even no strokes need the first number to exist.
  const size_t room = static_cast<size_t>(INT_MAX - largest);
  if (std::max<size_t>(count, 1) > room) {
    LOG(ERROR) << "no free stroke number above " << largest << " for " << count << " strokes, none added";
    return false;
  }
  next = largest + 1;
  return true;
}

bool has_free_trailnuminpage(const std::vector<TrailContainer>& trails, size_t count) {
  int next = 0;
  return next_trailnuminpage(trails, next, count);
}

bool line_eraser_process(std::vector<TrailContainer>& trails) {
  const auto eraser = std::find_if(trails.begin(), trails.end(), isLineEraser);
  if (eraser == trails.end()) return false;
  const auto first = eraseRangeStart(trails.begin(), eraser);
  std::vector<TrailContainer> work(first, eraser);
  if (!work.empty()) {
    std::vector<int> indexes;
    std::vector<TrailContainer> unused;
    TrailContainer line = *eraser;
    eraseTrail(line, work, indexes, unused, kEraserThreads);
    releaseEraseTrailBigImageFindByBit();
  }
  std::vector<TrailContainer> rebuilt;
  rebuilt.reserve(static_cast<size_t>(first - trails.begin()) + work.size() + static_cast<size_t>(trails.end() - eraser));
  std::move(trails.begin(), first, std::back_inserter(rebuilt));
  std::move(work.begin(), work.end(), std::back_inserter(rebuilt));
  int next = 0;
  if (!next_trailnuminpage(rebuilt, next, static_cast<size_t>(trails.end() - eraser - 1))) {
    std::move(rebuilt.begin(), rebuilt.begin() + (first - trails.begin()), trails.begin());
    return false;
  }
  for (auto it = std::next(eraser); it != trails.end(); ++it) {
    rebuilt.push_back(std::move(*it));
    rebuilt.back().m_trailNumInPage = next++;
  }
  trails.swap(rebuilt);
  return true;
}

bool line_eraser_process_list(std::list<TrailContainer>& trails, int& trailNum) {
  const auto eraser = std::find_if(trails.begin(), trails.end(), isLineEraser);
  if (eraser == trails.end()) return false;
  const auto first = eraseRangeStart(trails.begin(), eraser);
  std::vector<int> indexes;
  std::vector<TrailContainer> unused;
  eraseTrail(*eraser, trails, trailNum, first, eraser, indexes, unused, kEraserThreads);
  releaseEraseTrailBigImageFindByBit();
  trails.erase(eraser);
  return true;
}

void generate_trail_controlnums_by_rect(int x, int y, int width, int height, int maxX, int maxY,
                                        TrailContainer& control, std::vector<TrailContainer>& trails,
                                        std::vector<TrailContainer>& selected, std::vector<TrailContainer>& others,
                                        int rotation, const std::string& machineName) {
  const CIMAGESIZE page = get_cimagesize(rotation, machineName);
  const cv::Rect emr = cvtRect2EmrSize(cv::Rect(x, y, width, height), page.width, page.height, maxX, maxY);
  CIMAGE frame{};
  frame.width = static_cast<int16_t>(maxX);
  frame.height = static_cast<int16_t>(maxY);
  const cv::Rect r = cvtRectAxes_lUp0_2_rUp0(frame, emr);
  TrailContainer boxStroke;
  boxStroke.m_points = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y},
                        {r.x, r.y}};
  boxStroke.pressures.assign(5, 800);
  boxStroke.angles.assign(5, kelvoPoint{0, 0});
  boxStroke.flagDraw.assign(5, true);
  boxStroke.penType = 4;
  boxStroke.penColor = 255;
  boxStroke.m_thickness = 400;
  boxStroke.flagSpecial = 0;
  boxStroke.preNum = -5;
  boxStroke.layer = 0;
  boxStroke.maxX = maxX;
  boxStroke.maxY = maxY;
  boxStroke.trailNum = 0;
  boxStroke.m_trailNumInPage = 0;
  std::vector<TrailContainer> found = findTrailsContourInBox(trails, boxStroke, 0.95, others, false, 2, false, true);
  selected.swap(found);
  for (const TrailContainer& t : selected) control.m_controlNums.push_back(t.m_trailNumInPage);
}

bool set_fivestar_info(FivestarInfo& info, TrailContainer& trail, int flag) {
  info.flag = flag;
  if (trail.m_points.size() < 5) {
    LOG(ERROR) << "trail m_points num error";
    return false;
  }
  std::copy(trail.m_points.begin(), trail.m_points.begin() + 5, info.points);
  return true;
}

void get_fivestars_info(std::vector<TrailContainer>& trails, std::vector<FivestarInfo>& infos) {
  for (auto& t : trails) {
    if (!is_fivestar_trail(t) || !isLive(t) || t.layer != 0) continue;
    FivestarInfo info;
    info.flag = 1;
    set_fivestar_info(info, t, 1);
    infos.push_back(info);
  }
}

bool delete_trails(std::vector<TrailContainer>& trails, bool enable) {
  if (!enable) return false;
  bool dropped = false;
  bool liveWhite = false;
  for (auto it = trails.rbegin(); it != trails.rend(); ++it) {
    const int status = it->m_trailStatus;
    if ((status < 0 && status != kSplitByEraser) || it->penType == 3 || it->penType == 4 || it->penType == 9) {
      it->m_trailStatus = kDropped;
      dropped = true;
    } else if (isLive(*it) && isWhite(*it)) {
      liveWhite = true;
    }
  }
  if (!liveWhite) {
    if (dropped) removeDropped(trails);
    return dropped;
  }

  // Strokes split by an eraser stay while a live piece still names them as
  // its father.
  std::set<int> fathers;
  for (const auto& t : trails) {
    if (isLive(t) && t.m_trailFather > 0) fathers.insert(t.m_trailFather);
  }
  for (auto& t : trails) {
    if (t.m_trailStatus != kSplitByEraser) continue;
    if (t.m_trailFather > 0 || (t.m_trailFather == -1 && !fathers.count(t.m_trailNumInPage))) {
      t.m_trailStatus = kDropped;
      dropped = true;
    }
  }
  // Erasers stay while a live piece records them as what cut it.
  std::set<int> usedErasers;
  for (const auto& t : trails) {
    if (isLive(t) && t.m_trailFather > 0) usedErasers.insert(t.eraseLineTrailNum.begin(), t.eraseLineTrailNum.end());
  }
  for (auto& t : trails) {
    if (isWhite(t) && t.penType != 3 && !usedErasers.count(t.m_trailNumInPage)) {
      t.m_trailStatus = kDropped;
      dropped = true;
    }
  }
  if (dropped) removeDropped(trails);
  return dropped;
}

void defrag_trails(std::vector<TrailContainer>& trails, bool enable) {
  if (!enable) return;
  for (;;) {
    const size_t before = trails.size();
    defragLayerPass(trails);
    defragGroupPass(trails);
    const bool anyRemoved =
        std::any_of(trails.begin(), trails.end(), [](const TrailContainer& t) { return t.m_trailStatus < 0; });
    if (!anyRemoved) return;
    std::vector<TrailContainer> kept;
    kept.reserve(trails.size());
    for (auto& t : trails) {
      if (isLive(t) && t.preNum != -3 && t.penType != 3 && t.penType != 4) {
        t.m_trailNumInPage = static_cast<int>(kept.size());
        kept.push_back(std::move(t));
      }
    }
    trails = std::move(kept);
    if (trails.size() == before) return;
  }
}

namespace {

// Halves to even, as the move rectangles are rounded everywhere.
cv::Rect roundRect(const cv::Rect_<float>& r) {
  return cv::Rect(static_cast<int>(std::rint(r.x)), static_cast<int>(std::rint(r.y)),
                  static_cast<int>(std::rint(r.width)), static_cast<int>(std::rint(r.height)));
}

cv::Rect shiftRect(std::vector<TrailContainer>& trails, CIMAGE* image, bool real) {
  MOVEOBJECT move;
  if (!move.begin2ShiftTrails(trails, {}, image, nullptr, TITLE_AT_LEFT)) {
    LOG(ERROR) << "begin2ShiftTrails error";
    return cv::Rect(0, 0, 0, 0);
  }
  return roundRect(real ? move.getShiftTrailsRealPosition() : move.getShiftTrailsPosition());
}

}  // namespace

cv::Rect get_shift_trails_rect(std::vector<TrailContainer>& trails, CIMAGE* image) {
  return shiftRect(trails, image, false);
}

cv::Rect get_shift_trails_real_rect(std::vector<TrailContainer>& trails, CIMAGE* image) {
  return shiftRect(trails, image, true);
}

int get_file_trail_processmod(TrailContainer& trail) {
  if (trail.penType == 3) return 7;
  if (trail.penType != 9 && trail.penColor == 255) return 11;
  if (is_fivestar_trail(trail)) return 0;
  if (trail.penType == 4) return 1;
  if (trail.penType == 9) return 14;
  return 0;
}

void change_trails_redrawwidth_redrawheight_renderflag_filterflag(std::vector<TrailContainer>& trails, int width,
                                                                  int height, bool renderFlag, bool filterFlag) {
  // m_filterFlag is left as it is: no caller asks to change it.
  (void)filterFlag;
  for (auto& t : trails) {
    t.m_redrawWidth = width;
    t.m_redrawHeight = height;
    t.m_renderFlag = renderFlag ? 1 : 0;
  }
}

void adapt_trails_maxXY(std::vector<TrailContainer>& trails) {
  CIMAGE range{};
  get_trails_maxxy(range, trails);
  const int a = range.width;
  const int b = range.height;
  if (trails.empty() || a < 1 || b < 1) return;
  LOG(INFO) << "max x y" << a << "  " << b;
  for (auto& t : trails) {
    if (t.maxX < 1 || t.maxY < 1) continue;
    for (auto& p : t.m_points) {
      p.x = scaleRounded(p.x, a, t.maxX);
      p.y = scaleRounded(p.y, b, t.maxY);
    }
    t.maxX = a;
    t.maxY = b;
  }
}

void change_rawrup0_trails_axisorigin(std::vector<TrailContainer>& trails, int clockwiseRotateDegrees,
                                      int screenWidth, int screenHeight, int totalWidth, int totalHeight,
                                      int originX, int originY, int debug) {
  for (auto& t : trails) {
    changeRawRightUpZeroTrailContainerAxisOrigin(t, clockwiseRotateDegrees, screenWidth, screenHeight, totalWidth,
                                                 totalHeight, originX, originY, debug);
  }
}

std::vector<cv::Point> mapping_trail_points_to_cimagesize(TrailContainer& trail, CIMAGESIZE size, bool dropOutside) {
  std::vector<cv::Point> points;
  mappingTrailPoints2imageSize(trail, size.width, size.height, points, 0);
  if (dropOutside) remove_outbound_points(points, size.width, size.height);
  return points;
}
