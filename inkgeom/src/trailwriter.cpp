/*
 * Stores strokes as XML through OpenCV's FileStorage and as comma-separated text, and reads both
 * back. A stroke written to XML passes through writeStroke into a file numbered by a process-wide
 * counter, and readTrailXml hands the root node to readStroke, which looks up the same names; a
 * member added on one side has to be added on the other. The text reader collects samples in
 * pending lists and turns them into a stroke when the next header line or the end of the file is
 * reached. The probe at the end uses a folder name guarded by a mutex to create and reopen a small
 * file.
 */
#include "trailwriter.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "tools/ulog.h"

namespace {

// Numbers the XML dump files of the process.
std::atomic<int> g_xmlFileCounter{1000000};

// Held only while the folder name is copied in or out, so the file work in writeFile runs without
// the lock.
std::mutex g_probeFolderMutex;
std::string g_probeFolder;  // "" is the current folder

// Line buffer of the text readers; longer lines are read in pieces.
constexpr int TXT_LINE_BUFFER_SIZE = 86;

// ---- XML writing ---------------------------------------------------------------

void writeStroke(cv::FileStorage& fs, const TrailContainer& t) {
  // Scalars and texts go through write(): operator<< would take a text that
  // begins with a bracket or a brace for the start or end of a structure.
  fs.write("m_renderFlag", static_cast<int>(t.m_renderFlag));
  // Flags go out as the integers 0 and 1; readStroke turns them back with a comparison against 0,
  // so any nonzero number reads as true.
  fs.write("m_filterFlag", static_cast<int>(t.m_filterFlag));
  fs.write("m_rotateAngle", t.m_rotateAngle);
  fs.write("penType", t.penType);
  fs.write("penColor", t.penColor);
  fs.write("m_thickness", t.m_thickness);
  fs.write("recMod", t.recMod);
  fs.write("fontWidth", t.fontWidth);
  fs.write("fontHeight", t.fontHeight);
  fs.write("flagPenUp", t.flagPenUp);
  fs.write("pageNum", t.pageNum);
  fs.write("trailNum", t.trailNum);
  fs.write("flagSpecial", t.flagSpecial);
  fs.write("preNum", t.preNum);
  fs.write("layer", t.layer);
  fs.write("maxX", t.maxX);
  fs.write("maxY", t.maxY);
  fs.write("writeAppName", t.writeAppName);
  fs.write("m_emrPointAxis", t.m_emrPointAxis);
  fs.write("m_mupdfChapter", t.m_mupdfChapter);
  fs.write("m_mupdfPosition", t.m_mupdfPosition);
  fs.write("m_mupdfOffsetX", t.m_mupdfOffsetX);
  fs.write("m_mupdfOffsetY", t.m_mupdfOffsetY);
  fs.write("m_trailNumInPage", t.m_trailNumInPage);
  fs.write("m_trailFather", t.m_trailFather);
  fs.write("m_trailStatus", t.m_trailStatus);
  fs.write("m_copy", t.m_copy);
  // Each rectangle becomes an inline sequence of x, y, width and height, which is the form
  // readRect insists on.
  fs << "m_beforeShiftRect" << t.m_beforeShiftRect;
  fs.write("m_beforeShiftAngle", t.m_beforeShiftAngle);
  fs << "m_afterShiftRect" << t.m_afterShiftRect;
  fs.write("m_afterShiftAngle", t.m_afterShiftAngle);
  fs.write("m_linkInfo", t.m_linkInfo);
  fs.write("m_linkImageString", t.m_linkImageString);
  fs.write("m_customString", t.m_customString);
  fs.write("m_groupNum", t.m_groupNum);
  fs.write("m_groupNest", t.m_groupNest);
  fs.write("m_trailType", t.m_trailType);
  fs.write("m_drawVersion", t.m_drawVersion);
  fs.write("m_groupEnd", static_cast<int>(t.m_groupEnd));
  fs.write("m_recognFlag", static_cast<int>(t.m_recognFlag));
  fs.write("walcomEmrType", t.walcomEmrType);
  fs.write("m_factorResize", t.m_factorResize);
  // The members of rrd are written at the same level as the stroke's own, without a node around
  // them, so their names must stay distinct from the other names in this function.
  fs.write("predictName", t.rrd.predictName);
  fs.write("upLeftPointX", t.rrd.upLeftPointX);
  fs.write("upLeftPointY", t.rrd.upLeftPointY);
  fs.write("keyPointX", t.rrd.keyPointX);
  fs.write("keyPointY", t.rrd.keyPointY);
  fs.write("downRightPointX", t.rrd.downRightPointX);
  fs.write("downRightPointY", t.rrd.downRightPointY);

  // Points, pairs and rectangles are inline sequences inside a sequence.
  fs << "m_points" << "[";
  for (const auto& p : t.m_points) fs << p;
  fs << "]";
  fs << "angles" << "[";
  // The pair is widened to int for the file; readStroke narrows it to 16 bits again.
  for (const auto& a : t.angles) fs << "[:" << static_cast<int>(a.x) << static_cast<int>(a.y) << "]";
  fs << "]";
  fs << "pressures" << "[";
  // Every pressure sits in a sequence of its own, [:812] for 812. On reading, element(e, 0) takes
  // this form and a bare number alike.
  for (const uint16_t p : t.pressures) fs << "[:" << static_cast<int>(p) << "]";
  fs << "]";
  fs << "m_hierarchy" << "[";
  for (const auto& h : t.m_hierarchy) fs << h;
  fs << "]";
  fs << "m_contoursSrc" << "[";
  // Three levels deep: the list, one inline sequence per contour, and inside it one pair per
  // point. An empty contour still writes its brackets, so the number of contours survives a round
  // trip.
  for (const auto& contour : t.m_contoursSrc) {
    fs << "[:";
    for (const auto& p : contour) fs << p;
    fs << "]";
  }
  fs << "]";
  fs << "m_MarkPenDFillDir" << "[";
  for (const auto& d : t.m_MarkPenDFillDir) fs << d;
  fs << "]";
  fs << "disableAreaList" << "[";
  // The order x, y, width, height, flag is the contract with readStroke, which reads by position.
  // The origin of the area is not among the five values.
  for (const auto& f : t.disableAreaList) fs << "[:" << f.x << f.y << f.width << f.height << f.flag << "]";
  fs << "]";
}

// ---- XML reading -------------------------------------------------------------------
// A missing node reads as 0 or empty; so does a node of another type.

int readInt(const cv::FileNode& n) { return n.isInt() || n.isReal() ? static_cast<int>(n) : 0; }

// Whole numbers are accepted too, since a real such as 1.0 may stand in the file as an integer.
double readReal(const cv::FileNode& n) { return n.isInt() || n.isReal() ? static_cast<double>(n) : 0.0; }

// Read as double first and narrowed here, so the type check lives in readReal alone.
float readFloat(const cv::FileNode& n) { return static_cast<float>(readReal(n)); }

// The type is checked before the conversion, so a number under a text's name gives an empty text.
std::string readText(const cv::FileNode& n) { return n.isString() ? static_cast<std::string>(n) : std::string(); }

// Element i of an inline sequence; a plain value stands for a sequence of one.
cv::FileNode element(const cv::FileNode& n, int i) {
  // An index past the end yields an empty node, which the read helpers turn into 0: a point stored
  // as [5] comes back as (5, 0).
  if (n.isSeq()) return i < static_cast<int>(n.size()) ? n[i] : cv::FileNode();
  return i == 0 ? n : cv::FileNode();
}

// All or nothing: a sequence of three numbers, or one with a real among the four, gives the zero
// rectangle rather than a partly filled one.
cv::Rect readRect(const cv::FileNode& n) {
  if (!n.isSeq() || n.size() != 4) return cv::Rect(0, 0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    if (!n[i].isInt()) return cv::Rect(0, 0, 0, 0);
  }
  return cv::Rect(static_cast<int>(n[0]), static_cast<int>(n[1]), static_cast<int>(n[2]), static_cast<int>(n[3]));
}

// Calls f for every element of a sequence node; anything else has none.
template <typename F>
void forEach(const cv::FileNode& n, F f) {
  // Leaves the target list empty for a missing node, because the callback is never called.
  if (!n.isSeq()) return;
  for (cv::FileNodeIterator it = n.begin(); it != n.end(); ++it) f(*it);
}

// `root` may be an empty node: every member then reads as 0 or empty.
void readStroke(const cv::FileNode& root, TrailContainer& t) {
  t.m_renderFlag = readInt(root["m_renderFlag"]) != 0;
  t.m_filterFlag = readInt(root["m_filterFlag"]) != 0;
  t.m_rotateAngle = readInt(root["m_rotateAngle"]);
  t.penType = readInt(root["penType"]);
  t.penColor = readInt(root["penColor"]);
  t.m_thickness = readInt(root["m_thickness"]);
  t.recMod = readInt(root["recMod"]);
  t.fontWidth = readInt(root["fontWidth"]);
  t.fontHeight = readInt(root["fontHeight"]);
  t.flagPenUp = readInt(root["flagPenUp"]);
  t.pageNum = readInt(root["pageNum"]);
  t.trailNum = readInt(root["trailNum"]);
  t.flagSpecial = readInt(root["flagSpecial"]);
  t.preNum = readInt(root["preNum"]);
  t.layer = readInt(root["layer"]);
  t.maxX = readInt(root["maxX"]);
  t.maxY = readInt(root["maxY"]);
  t.writeAppName = readText(root["writeAppName"]);
  t.m_emrPointAxis = readInt(root["m_emrPointAxis"]);
  t.m_mupdfChapter = readInt(root["m_mupdfChapter"]);
  t.m_mupdfPosition = readInt(root["m_mupdfPosition"]);
  t.m_mupdfOffsetX = readInt(root["m_mupdfOffsetX"]);
  t.m_mupdfOffsetY = readInt(root["m_mupdfOffsetY"]);
  t.m_trailNumInPage = readInt(root["m_trailNumInPage"]);
  t.m_trailFather = readInt(root["m_trailFather"]);
  t.m_trailStatus = readInt(root["m_trailStatus"]);
  t.m_copy = readInt(root["m_copy"]);
  t.m_beforeShiftRect = readRect(root["m_beforeShiftRect"]);
  t.m_beforeShiftAngle = readInt(root["m_beforeShiftAngle"]);
  t.m_afterShiftRect = readRect(root["m_afterShiftRect"]);
  t.m_afterShiftAngle = readInt(root["m_afterShiftAngle"]);
  t.m_linkInfo = readText(root["m_linkInfo"]);
  t.m_linkImageString = readText(root["m_linkImageString"]);
  t.m_customString = readText(root["m_customString"]);
  t.m_groupNum = readInt(root["m_groupNum"]);
  t.m_groupNest = readInt(root["m_groupNest"]);
  t.m_trailType = readInt(root["m_trailType"]);
  t.m_drawVersion = readInt(root["m_drawVersion"]);
  t.m_groupEnd = readInt(root["m_groupEnd"]) != 0;
  t.m_recognFlag = readInt(root["m_recognFlag"]) != 0;
  t.walcomEmrType = readInt(root["walcomEmrType"]);
  t.m_factorResize = readReal(root["m_factorResize"]);
  t.rrd.predictName = readText(root["predictName"]);
  t.rrd.upLeftPointX = readInt(root["upLeftPointX"]);
  t.rrd.upLeftPointY = readInt(root["upLeftPointY"]);
  t.rrd.keyPointX = readInt(root["keyPointX"]);
  t.rrd.keyPointY = readInt(root["keyPointY"]);
  t.rrd.downRightPointX = readInt(root["downRightPointX"]);
  t.rrd.downRightPointY = readInt(root["downRightPointY"]);

  // The lists are emptied before filling because readTrailXml may call this a second time on the
  // same stroke after a read that stopped halfway.
  t.m_points.clear();
  forEach(root["m_points"], [&](const cv::FileNode& e) {
    t.m_points.emplace_back(readInt(element(e, 0)), readInt(element(e, 1)));
  });
  t.angles.clear();
  forEach(root["angles"], [&](const cv::FileNode& e) {
    kelvoPoint a;
    // Keeps the low 16 bits of the stored number: 70000 would come back as 70000 - 65536 = 4464.
    a.x = static_cast<int16_t>(readInt(element(e, 0)));
    a.y = static_cast<int16_t>(readInt(element(e, 1)));
    t.angles.push_back(a);
  });
  t.pressures.clear();
  forEach(root["pressures"],
          [&](const cv::FileNode& e) { t.pressures.push_back(static_cast<uint16_t>(readInt(element(e, 0)))); });
  t.m_hierarchy.clear();
  forEach(root["m_hierarchy"], [&](const cv::FileNode& e) {
    t.m_hierarchy.emplace_back(readInt(element(e, 0)), readInt(element(e, 1)), readInt(element(e, 2)),
                               readInt(element(e, 3)));
  });
  t.m_contoursSrc.clear();
  forEach(root["m_contoursSrc"], [&](const cv::FileNode& c) {
    std::vector<cv::Point2f> contour;
    forEach(c, [&](const cv::FileNode& e) {
      contour.emplace_back(readFloat(element(e, 0)), readFloat(element(e, 1)));
    });
    // Pushed even when it is empty, so contour i still matches element i of the stored list.
    t.m_contoursSrc.push_back(std::move(contour));
  });
  t.m_MarkPenDFillDir.clear();
  forEach(root["m_MarkPenDFillDir"], [&](const cv::FileNode& e) {
    t.m_MarkPenDFillDir.emplace_back(readFloat(element(e, 0)), readFloat(element(e, 1)));
  });
  t.disableAreaList.clear();
  forEach(root["disableAreaList"], [&](const cv::FileNode& e) {
    FlagRect f;
    f.x = readInt(element(e, 0));
    f.y = readInt(element(e, 1));
    f.width = readInt(element(e, 2));
    f.height = readInt(element(e, 3));
    f.flag = readInt(element(e, 4));
    // The file holds no origin for an area, so each one read is marked as having this origin.
    f.coorOrigin = COORDINATE_ORIGIN_LUP0;
    t.disableAreaList.push_back(f);
  });
}

// ---- Text helpers -----------------------------------------------------------------

// Makes a stroke of the pending samples and empties them.
void flushPending(std::vector<cv::Point>& points, std::vector<uint16_t>& pressures, std::vector<kelvoPoint>& angles,
                  std::vector<TrailContainer>& out) {
  // A header with no samples pending before it, such as the first one of a file, makes no stroke.
  if (points.empty()) return;
  TrailContainer t;
  t.m_points = points;
  t.pressures = pressures;
  t.angles = angles;
  out.push_back(std::move(t));
  points.clear();
  pressures.clear();
  angles.clear();
}

}  // namespace

// ---- XML dumps -------------------------------------------------------------------

void TRAILWRITER::writeTrail2xml(const std::string& fileName, const TrailContainer& trail, std::string folder) {
  // The number goes in before the first dot: "page.v2.xml" becomes "page1000000.v2.xml". Without a
  // dot, find returns npos, the whole name is the stem and the extension is empty.
  const size_t dot = fileName.find('.');
  const std::string stem = fileName.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
  // The folder is put in front as it stands and so must end in its own separator. fetch_add hands
  // out each number once, also when several threads dump at the same time.
  const std::string path = folder + stem + std::to_string(g_xmlFileCounter.fetch_add(1)) + extension;

  bool written = false;
  try {
    cv::FileStorage fs(path, cv::FileStorage::WRITE);
    if (!fs.isOpened()) return;
    writeStroke(fs, trail);
    // Released inside the try block, so an exception while the file is being finished counts as a
    // failed dump too.
    fs.release();
    written = true;
  } catch (const cv::Exception& e) {
    // FileStorage refuses texts longer than it can hold; the dump would be cut.
    LOG(ERROR) << "writeTrail2xml failed, " << path << " not written: " << e.what();
  }
  // Reached after an exception as well. By then the storage object has been destroyed with its
  // block, so the file is closed before it is removed.
  if (!written) std::remove(path.c_str());
}

// Gives one file per stroke. The files share the stem and differ only in the number drawn by
// writeTrail2xml.
void TRAILWRITER::writeTrails2xml(const std::string& fileName, const std::vector<TrailContainer>& trails,
                                  std::string folder) {
  for (const auto& t : trails) writeTrail2xml(fileName, t, folder);
}

// A stroke is returned whether or not the file could be read; after a failure the members
// readStroke covers are 0 or empty and the cause is in the log.
TrailContainer TRAILWRITER::readTrailXml(const std::string& path) {
  TrailContainer t;
  cv::FileStorage fs;
  try {
    fs.open(path, cv::FileStorage::READ);
  } catch (const cv::Exception& e) {
    LOG(ERROR) << "readTrailXml cannot parse " << path << ": " << e.what();
  }
  try {
    readStroke(fs.isOpened() ? fs.root() : cv::FileNode(), t);
  } catch (const cv::Exception& e) {
    LOG(ERROR) << "readTrailXml cannot read " << path << ": " << e.what();
    // Reading again from an empty node wipes the members that were filled before the exception, so
    // the caller does not get a half-read stroke.
    readStroke(cv::FileNode(), t);
  }
  // Neither list is stored in the XML. Both are rebuilt with one entry per point: drawn, and time
  // 0.
  t.flagDraw.assign(t.m_points.size(), true);
  t.timestamp.assign(t.m_points.size(), 0);
  try {
    fs.release();
  } catch (const cv::Exception&) {
    // Nothing was written; a failing release loses nothing.
  }
  return t;
}

// This is the number the next dump will take, not the one used last.
int TRAILWRITER::fileCounter() { return g_xmlFileCounter.load(); }

// ---- Text dumps ------------------------------------------------------------------

bool TRAILWRITER::saveSingleTrail(const TrailContainer& trail, const std::string& path) {
  ulog(ULOG_ERROR, "this is not relese version, save trail %s", path.c_str());
  // Opened for appending, so repeated calls collect their strokes in one file, told apart by the
  // longer first line of each.
  FILE* f = std::fopen(path.c_str(), "a");
  if (f == nullptr) {
    std::printf("fail to write txt.");
    return false;
  }
  for (size_t i = 0; i < trail.m_points.size(); ++i) {
    const cv::Point& p = trail.m_points[i];
    // The per-sample lists may be shorter than the points.
    const unsigned pressure = i < trail.pressures.size() ? trail.pressures[i] : 0u;
    const kelvoPoint angle = i < trail.angles.size() ? trail.angles[i] : kelvoPoint();
    // Only the first sample carries the eight stroke fields. getFromTxt takes a line with a trail
    // number or special flag of 0 or more as the start of a stroke, so samples without them
    // continue the current one.
    if (i == 0) {
      std::fprintf(f, "%d,%d,%u,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", p.x, p.y, pressure, angle.x, angle.y, trail.pageNum,
                   trail.trailNum, trail.flagSpecial, trail.m_thickness, trail.penType, trail.penColor, trail.maxX,
                   trail.maxY);
    } else {
      std::fprintf(f, "%d,%d,%u,%d,%d\n", p.x, p.y, pressure, angle.x, angle.y);
    }
    std::fflush(f);
  }
  std::printf("筆記的粗細是 %d!\n", trail.m_thickness);
  std::fclose(f);
  return true;
}

// Returns the strokes of one page. With page 3 wanted, a header for page 3, two short lines and a
// header for page 4 give one stroke of three points: the second header closes it, and its own
// sample is left out.
std::vector<TrailContainer> TRAILWRITER::getFromTxt(const int& pageNum, const std::string& path) {
  std::vector<TrailContainer> result;
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    std::printf("fuction getTrailFromTxt. file %s can't be opened.\n", path.c_str());
    return result;
  }

  // Header values are kept apart from the strokes because a stroke is created only when it ends,
  // after its header was read. They are joined by index below.
  std::vector<int> thickness, penTypes, penColors, maxXs, maxYs;
  std::vector<cv::Point> points;
  std::vector<uint16_t> pressures;
  std::vector<kelvoPoint> angles;

  // x, y, the angles and the page carry over from line to line.
  int x = 0, y = 0, angle1 = 0, angle2 = 0, page = -1;
  char line[TXT_LINE_BUFFER_SIZE];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    // Set back to -1 for every line, so a short line shows itself by the fields sscanf did not
    // reach.
    int pressure = -1, trailNum = -1, flagSpecial = -1, thick = -1, penType = -1, penColor = -1, maxX = -1,
        maxY = -1;
    std::sscanf(line, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", &x, &y, &pressure, &angle1, &angle2, &page,
                &trailNum, &flagSpecial, &thick, &penType, &penColor, &maxX, &maxY);
    if (thick >= 0 && page == pageNum) {
      thickness.push_back(thick);
      penTypes.push_back(penType);
      penColors.push_back(penColor);
      maxXs.push_back(maxX);
      maxYs.push_back(maxY);
    }
    // Must come before the sample is added, since a header line also holds the first point of the
    // new stroke. A header for another page ends the pending stroke too.
    if (trailNum >= 0 || flagSpecial >= 0) flushPending(points, pressures, angles, result);
    if (page == pageNum) {
      points.emplace_back(x, y);
      pressures.push_back(static_cast<uint16_t>(pressure));
      kelvoPoint a;
      a.x = static_cast<int16_t>(angle1);
      a.y = static_cast<int16_t>(angle2);
      angles.push_back(a);
    }
  }
  std::fclose(f);
  // The last stroke has no header after it to close it.
  flushPending(points, pressures, angles, result);

  // The two counts can differ, for instance when the samples come without a thickness field, so
  // the loop stops at the shorter list.
  const size_t headers = std::min(result.size(), thickness.size());
  for (size_t i = 0; i < headers; ++i) {
    result[i].m_thickness = thickness[i];
    result[i].penType = penTypes[i];
    result[i].penColor = penColors[i];
    result[i].maxX = maxXs[i];
    result[i].maxY = maxYs[i];
  }
  return result;
}

void TRAILWRITER::getSpecialTrailPageNum(const std::string& path, std::vector<int>& pages) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    std::printf("fuction getSpecialTrailPageNum.\n");
    std::printf("can't open file %s.\n", path.c_str());
    // The caller's list is replaced on both ways out: emptied here, overwritten with the result at
    // the end.
    pages.clear();
    return;
  }

  std::vector<int> found;
  // Needed beside lastPage because page 0 is a valid page and lastPage also starts at 0.
  bool taken = false;
  int lastPage = 0;
  // Fields missing from a line keep the values of the line before.
  int x = 0, y = 0, page = 0, unused1 = 0, unused2 = 0, trailNum = 0, flagSpecial = 0, unused3 = 0;
  char line[TXT_LINE_BUFFER_SIZE];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    std::sscanf(line, "%d,%d,%d,%d,%d,%d,%d,%d\n", &x, &y, &page, &unused1, &unused2, &trailNum, &flagSpecial,
                &unused3);
    // Samples in a row on the same page count once. A page that returns later is pushed again, and
    // the sort and unique below drop it: 5, 3, 5 ends as 3, 5.
    if (flagSpecial == 1 && (!taken || page != lastPage)) {
      found.push_back(page);
      taken = true;
      lastPage = page;
      std::printf("pageNum is %d,trailNum, is %d, flagSpecial，is %d,x is %d,y is %d!\n", page, trailNum, flagSpecial,
                  x, y);
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::fclose(f);
  pages = std::move(found);
}

// The outcome is only printed; a file that does not exist counts as a failure.
void TRAILWRITER::deleteTrailTxt(const std::string& path) {
  if (std::remove(path.c_str()) == 0) {
    std::printf("delete trailTxt succeed!");
  } else {
    std::printf("delete trailTxt failed!");
  }
}

// ---- File-system probe -----------------------------------------------------------

void setWriteFileFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_probeFolderMutex);
  g_probeFolder = folder;
}

// Returns a copy made under the lock, so a later change of the folder does not touch what the
// caller holds.
std::string getWriteFileFolder() {
  std::lock_guard<std::mutex> lock(g_probeFolderMutex);
  return g_probeFolder;
}

// Opening with "wb" empties a file.txt that already exists. The file is then reopened for reading,
// to see both directions work, and stays behind empty. The folder needs its trailing separator
// here as well.
void writeFile() {
  const std::string name = getWriteFileFolder() + "file.txt";
  FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) {
    LOG(ERROR) << "open file fail: " << name;
    return;
  }
  std::fclose(f);
  f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) {
    LOG(ERROR) << "open file fail: " << name;
    return;
  }
  std::fclose(f);
}
