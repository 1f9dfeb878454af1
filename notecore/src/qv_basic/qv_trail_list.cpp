#include "qv_basic/qv_trail_list.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "draw_line/adjusttrailcontainer.h"
#include "draw_line/cimage.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_trail_kind.h"
#include "tools/moveoperation.h"
#include "tools/simplemath.h"
#include "tools/ulog.h"

namespace {

constexpr int kDropped = -99;
constexpr int kSplitByEraser = -4;

bool isLive(const TrailContainer& t) { return t.m_trailStatus >= 0; }
bool isWhite(const TrailContainer& t) { return t.penColor == 255; }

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
  if (trails.empty()) return 1;
  int largest = trails.back().m_trailNumInPage;
  for (const auto& t : trails) largest = std::max(largest, t.m_trailNumInPage);
  return largest + 1;
}

int get_max_trailnuminpage(const std::list<TrailContainer>& trails) {
  int largest = 0;
  for (const auto& t : trails) largest = std::max(largest, t.m_trailNumInPage);
  return largest + 1;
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
