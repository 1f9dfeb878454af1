// The note engine's format constants, process-wide settings and the small
// records shared by all of its units. The globals are set when the library is
// loaded; the settings are changed only by the setter natives.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "draw_line/drawpara.h"

// Tag of the engine's lines on the Android log.
constexpr const char* QV_LOG_TAG = "KelvoQvNoteLib";

// File-type tags (bytes 0-3 of a file) and the tag of the 8-byte tail.
extern std::string QVNOTEFILE;
extern std::string QVMARKFILE;
extern std::string QVSTICKERFILE;
extern std::string QVFILETAIL;
// Version text written into new and upgraded files (20 characters).
extern std::string QVFILE_VERSION;
// Every version text of the current format family, oldest first; the last is
// QVFILE_VERSION.
extern std::vector<std::string> QVFILE_HISTORY_VERSIONS;
// LAYERINFO value of a new page: a JSON array of five layers with every ":"
// written as "#", so that it can be stored as a module value.
extern std::string DEFAULT_LAYERINFO;

// Page side lengths of the machine types.
extern int SCREEN_1404;
extern int SCREEN_1872;
extern int SCREEN_1920;
extern int SCREEN_2560;
// Page size assumed for files of the older formats.
extern int OLD_SCREEN_WID;
extern int OLD_SCREEN_HEI;
extern int LINKICONWIDTH;
extern int LINKICONHEIGHT;
extern int SINGLE_PIXEL_RELATIVE_OFFSET;
// The drawing step; only printed by the log set-up. Defined once, by the
// stroke library (draw_line/drawpara.h), whose drivers stamp with it.
extern int MIN_STEP_DRAW;

// Machine type of the running device (2..5); 3 until the Java side sets it.
extern int MACHINETYPE;
// Page rectangles (0, 0, width, height) for the rotation codes 1000, 1090,
// 2090 and 2000; all zero until the machine type is first set.
extern cv::Rect ROTATION_VERT_RECT_CV;
extern cv::Rect ROTATION_HORI_RECT_CV;
extern cv::Rect ROTATION_UD_RECT_CV;
extern cv::Rect ROTATION_LR_RECT_CV;
// Minimum points interval handed down by the Java side (values of 2 or more).
extern int INTERVAL_LENGTH;
// Compression of written stroke blocks: 0 raw, 1 LZ4, 2 zlib. Stays 0.
extern int G_TRAILS_COMPRESS_TYPE;
extern bool G_DEBUGMODE;
extern bool LOGINIT_FLAG;
// Text collected by the debug dumps.
extern std::string G_DEBUGSTRING;
// Serialises page redraws and every use of the drawing contexts and caches.
extern std::mutex REDRAW_MUTEX;
// Serialises the text-measuring and text-box-drawing up-calls into Java.
extern std::mutex TEXT_MEASURE_MUTEX;
// The shared drawing context of the rasteriser.
extern DRAW_PARA G_DRAW_PARA;

// One key/value pair of a module.
struct ModuleItem {
  std::string key;
  std::string value;
};

// One index entry: a key and the site (file offset of the length field) of the
// block it names; for "DIRTY" and "STICKERROTATION" their numeric value.
struct ModuleQvIndexItem {
  std::string key;
  uint32_t site = 0;
};

// Width, height and rotation code of a page image.
struct CIMAGESIZE {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rotationType = 0;
};

// Result codes of the engine's operations: 0 for success, else the class of
// the first failure (the failing site logs its own message first).
enum QV_RESULT_CODE : int {
  QV_SUCCESS = 0,
  QV_ERR_OPEN = 1,
  QV_ERR_NOT_EXIST_OR_OPEN = 2,
  QV_ERR_INDEX_OR_TAIL = 3,
  QV_ERR_NO_TITLE_OR_LINK = 4,
  QV_ERR_MISSING_ELEMENT = 5,
  QV_ERR_MODULE_READ = 6,
  QV_ERR_DECOMPRESS = 9,
  QV_ERR_COMPRESS = 10,
  QV_ERR_ALLOC = 11,
  QV_ERR_FILEFEATURE_LOAD = 13,
  QV_ERR_INDEX_LOAD = 14,
  QV_ERR_NO_FILEFEATURE = 16,
  QV_ERR_READ = 17,
  QV_ERR_WRITE = 18,
  QV_ERR_ALREADY_EXISTS = 19,
  QV_ERR_FILE_NOT_EXIST = 21,
  QV_ERR_INVALID_ARGUMENT = 24,
  QV_ERR_CLOSE = 25,
  QV_ERR_PAGE_LOAD = 26,
  QV_ERR_LAYER_LOAD = 27,
  QV_ERR_HEADER_READ = 31,
  QV_ERR_FINISH_STREAM = 33,
  QV_ERR_NOT_SOUND = 35,
  QV_ERR_BACKUP_REMOVE = 36,
  QV_ERR_RENAME = 37,
  QV_ERR_SEEK = 38,
  QV_ERR_SITE_CHANGE = 40,
  QV_ERR_TRAIL_DECODE = 46,
  QV_UPDATE_UNKNOWN_TYPE = 48,
  QV_UPDATE_NEEDED = 49,
  QV_UPDATE_NEWER_VERSION = 50,
  QV_ERR_KEYWORD_WRITE = 51,
  QV_ERR_CANCELLED = 52,
  QV_UPDATE_TOO_OLD = 53,
  QV_ERR_PATH = 55,
  QV_ERR_NEEDS_UPDATE = 57,
};
