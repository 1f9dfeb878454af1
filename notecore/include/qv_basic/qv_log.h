// Exported debug dumps of the note engine to its file log (information
// level), and the XML dump of strokes into the download folder.
#pragma once

#include <string>
#include <vector>

#include "basestruct.h"

struct LassoOperate;

// Folder of the XML stroke dumps, "/sdcard/Download/" by default.
extern std::string G_DEBUG_DOWNLOAD_DIR;

// Every stroke's identity, sizes, geometry and samples, between a begin and
// an end line.
void DEBUG_TRAILS(std::vector<TrailContainer>& trails);
// One XML file per stroke, named by time, page and in-page number.
void DEBUG_ZX_WRITE_TRAILS_XML(std::vector<TrailContainer>& trails);
void DEBUG_RUNHERE(const char* file, int line);
// In debug mode, collects "key:value" and on flush logs what was collected
// with the file's base name and the line.
void DEBUG_STRING(std::string file, int line, bool flush, std::string key, std::string value);
void DEBUG_LASSO_OPERATE(LassoOperate& operate);
