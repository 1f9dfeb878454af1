#include "basestruct.h"

#include "tools/ulog.h"

int SCREEN_WIDTH = 1404;
int SCREEN_HEIGHT = 1872;
int SCREEN_WIDTH_1 = 1403;
int SCREEN_HEIGHT_1 = 1871;
int EPDC_WIDTH = 1872;
int EPDC_HEIGHT = 1404;
int DEFAULT_ORITENTION = 270;

TrailContainer::TrailContainer() : m_redrawWidth(SCREEN_WIDTH), m_redrawHeight(SCREEN_HEIGHT) {
  m_points.reserve(5000);
  pressures.reserve(preNum);
  angles.reserve(preNum);
  flagDraw.reserve(preNum);
  timestamp.reserve(preNum);
}

namespace {

// Empties a vector and gives its storage back.
template <typename V>
void release(V& v) {
  V().swap(v);
}

}  // namespace

void TrailContainer::clean() {
  release(epaPoints);
  release(epaGrays);
  release(m_points);
  release(pressures);
  release(angles);
  release(flagDraw);
  release(timestamp);
  release(disableAreaList);
  release(m_controlNums);
  release(m_compressRows);
  release(m_contoursSrc);
  release(m_hierarchy);
  release(m_pointsAux2);
  release(m_MarkPenDFillDir);

  // A negative preNum fails here with the standard library's length error.
  const size_t n = static_cast<size_t>(static_cast<int64_t>(preNum) < 0 ? SIZE_MAX : preNum);
  m_points.reserve(n);
  pressures.reserve(n);
  angles.reserve(n);
  flagDraw.reserve(n);
  timestamp.reserve(n);

  flagSpecial = 0;
  m_brushState = 0;
  m_linkInfo = "none";
  m_linkImageString = "none";
  m_brushFactor = 1.0f;
}

void TrailContainer::showTrailContourPoints() const {
  for (const auto& contour : m_contoursSrc) {
    for (const auto& p : contour) LOG(INFO) << "[" << p.x << ", " << p.y << "]";
  }
  const int x = rrd.upLeftPointX;
  const int y = rrd.upLeftPointY;
  LOG(INFO) << "trail rect is " << "[" << (rrd.downRightPointX - x + 1) << " x "
            << (rrd.downRightPointY - y + 1) << " from (" << x << ", " << y << ")]";
}

bool isTitleTrail(const TrailContainer& trail) {
  return trail.m_trailType >= 1000000 && trail.m_trailType <= 1255255;
}

bool isLinkTrail(const TrailContainer& trail) {
  return trail.m_trailType >= 20000000 && trail.m_trailType <= 36000000;
}

bool isTextTrail(const TrailContainer& trail) {
  return trail.m_trailType >= 5000000 && trail.m_trailType <= 5002000;
}

bool isTextTrailCannotErased(const TrailContainer& trail) {
  return trail.m_trailType >= 5000000 && trail.m_trailType <= 5001000;
}
