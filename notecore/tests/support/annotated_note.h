// Fixture notes with titles and links whose shadow strokes lie on the page:
// every title and outgoing link has its module (with a picture block) under
// a long-form index key and a matching shadow stroke on the main layer, and
// incoming links have their modules only. Built with the test builder, so
// the files do not depend on the writers under test.
#pragma once

#include <opencv2/core.hpp>

#include <map>
#include <string>
#include <vector>

#include "basestruct.h"

namespace notetest {

struct AnnotatedPage {
  // Rectangles in page pixels; the index orders them by y, then x.
  std::vector<cv::Rect> titles;
  std::vector<cv::Rect> linksOut;
  std::vector<cv::Rect> linksIn;
  // Outgoing links given the picture-link style (and stroke kind) 24000000.
  std::vector<bool> pictureLinks;
  // Ink strokes of the main layer before the shadow strokes.
  int inkStrokes = 3;
  // Shadow strokes left out of the stroke list (the module stays).
  bool withoutShadowStrokes = false;
  // One five-star record in the page module.
  bool fivestar = false;
};

constexpr const char* kAnnotatedTarget = "/storage/notes/target.note";

// The page's strokes: ink strokes numbered 1.., then one title stroke per
// title (type 1000000, level "0002", framing ink stroke 1), then one link
// stroke per outgoing link (type 20000000 or 24000000, link type 3 to
// page 2 of kAnnotatedTarget), in that order. The shadow attributes carry
// every field of the modules but the picture.
std::vector<TrailContainer> annotatedStrokes(int page, const AnnotatedPage& content);

// Writes the note (machine "T8", orientation 1000) and returns its bytes.
std::string buildAnnotatedNote(const std::string& path, const std::vector<AnnotatedPage>& pages);

// The index as key -> site; empty when it cannot be read.
std::map<std::string, uint32_t> indexOf(const std::string& path);
// Keys of the index that begin with the prefix, in key order.
std::vector<std::string> keysWith(const std::string& path, const std::string& prefix);

}  // namespace notetest
