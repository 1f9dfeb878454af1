// The note context: the per-note state that the engine keeps between calls.
// One object per Java note object; it holds no open file.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "basestruct.h"
#include "draw_line/cimage.h"

class QvCommon {
 public:
  QvCommon() = default;
  ~QvCommon();
  QvCommon(const QvCommon&) = delete;
  QvCommon& operator=(const QvCommon&) = delete;

  // Image of MAINLAYER of the open page; owned (null until made).
  CIMAGE* MAINLAYERCIMAGE = nullptr;
  // Cancel byte of the search for a page by its page id: set by the stop
  // request on one thread, read and cleared by the running search on another.
  std::atomic<bool> STOP_SEARCH_PAGEID{false};
  // The strokes of the open page, in page order.
  std::vector<TrailContainer> PAGETRAILS;
  // The selected strokes of the active shift (the lasso region a title or
  // link is made from).
  std::vector<TrailContainer> REGIONALTRAILS;
  // Rotation code of the screen.
  int ROTATION_TYPE = 1000;
  // Draw version of new strokes (1, 3 or 4).
  int DRAWVERSION = 3;
  // Layer being edited ("MAINLAYER", "LAYER1" to "LAYER3"); pictures go there.
  std::string CURRENTLAYER = "MAINLAYER";
};
