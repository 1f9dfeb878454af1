// Debug dumps of strokes: one OpenCV FileStorage (XML) file per stroke, and a
// comma-separated text file holding the points of many strokes.
#pragma once

#include <string>
#include <vector>

#include "basestruct.h"

class TRAILWRITER {
 public:
  // Writes folder + stem + counter + extension, where the file name is split
  // at its first '.' and the process-wide counter starts at 1000000. A name
  // without '.' has an empty extension. A file that cannot be opened is
  // skipped silently; a stroke the storage cannot hold (a text longer than
  // FileStorage takes) is logged and leaves no file.
  static void writeTrail2xml(const std::string& fileName, const TrailContainer& trail, std::string folder);
  // writeTrail2xml for every stroke in order; each file takes the next number.
  static void writeTrails2xml(const std::string& fileName, const std::vector<TrailContainer>& trails,
                              std::string folder);
  // The stroke stored at path: a default stroke whose stored members are read
  // from the file (missing or non-numeric values give 0, missing texts are
  // empty), with a true draw flag and a 0 time stamp per point. A file that
  // cannot be opened or parsed gives the same with every stored member 0 or
  // empty.
  static TrailContainer readTrailXml(const std::string& path);

  // Appends the stroke's points as text lines; false when the file cannot be
  // opened. Samples without a pressure or angle pair are written with 0.
  static bool saveSingleTrail(const TrailContainer& trail, const std::string& path);
  // The strokes of page `pageNum` stored in the text file at path.
  static std::vector<TrailContainer> getFromTxt(const int& pageNum, const std::string& path);
  // Sorted distinct pages that hold special strokes (lines of 8 fields).
  static void getSpecialTrailPageNum(const std::string& path, std::vector<int>& pages);
  static void deleteTrailTxt(const std::string& path);

  // The counter the next XML file takes.
  static int fileCounter();
};

// File-system probe: creates "file.txt" in the probe folder (the current
// folder by default), closes it, then opens it for reading and closes it.
void writeFile();
// Folder the probe writes into, with its trailing '/'; "" is the current folder.
void setWriteFileFolder(const std::string& folder);
std::string getWriteFileFolder();
