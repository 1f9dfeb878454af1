// The engine's globals, in the order they are built at load.
#include "qv_basic/qv_base_definitions.h"

std::string QVNOTEFILE = "note";
std::string QVMARKFILE = "mark";
std::string QVSTICKERFILE = "stck";
std::string QVFILETAIL = "tail";
std::string G_DEBUGSTRING;
// Equal to the last entry of QVFILE_HISTORY_VERSIONS, so a change here needs a matching entry
// there to keep the two in step.
std::string QVFILE_VERSION = "QV_FILE_VER_20260016";
// The text has '#' where JSON has ':', so a JSON parser does not accept it as it stands. Of the
// five layers only the main one is current, and layers 1 to 3 start as deleted.
std::string DEFAULT_LAYERINFO =
    "[{\"layerId\"#3,\"name\"#\"Layer 3\",\"isBackgroundLayer\"#false,\"isAllowAdd\"#false,"
    "\"isCurrentLayer\"#false,\"isVisible\"#true,\"isDeleted\"#true,\"isAllowUp\"#false,"
    "\"isAllowDown\"#false},"
    "{\"layerId\"#2,\"name\"#\"Layer 2\",\"isBackgroundLayer\"#false,\"isAllowAdd\"#false,"
    "\"isCurrentLayer\"#false,\"isVisible\"#true,\"isDeleted\"#true,\"isAllowUp\"#false,"
    "\"isAllowDown\"#false},"
    "{\"layerId\"#1,\"name\"#\"Layer 1\",\"isBackgroundLayer\"#false,\"isAllowAdd\"#false,"
    "\"isCurrentLayer\"#false,\"isVisible\"#true,\"isDeleted\"#true,\"isAllowUp\"#false,"
    "\"isAllowDown\"#false},"
    "{\"layerId\"#0,\"name\"#\"Main Layer\",\"isBackgroundLayer\"#false,\"isAllowAdd\"#false,"
    "\"isCurrentLayer\"#true,\"isVisible\"#true,\"isDeleted\"#false,\"isAllowUp\"#false,"
    "\"isAllowDown\"#false},"
    "{\"layerId\"#-1,\"name\"#\"Background Layer\",\"isBackgroundLayer\"#true,\"isAllowAdd\"#true,"
    "\"isCurrentLayer\"#false,\"isVisible\"#true,\"isDeleted\"#false,\"isAllowUp\"#false,"
    "\"isAllowDown\"#false}]";
std::vector<std::string> QVFILE_HISTORY_VERSIONS = {
    "QV_FILE_VER_20200001", "QV_FILE_VER_20200002", "QV_FILE_VER_20200003", "QV_FILE_VER_20200004",
    "QV_FILE_VER_20200005", "QV_FILE_VER_20200006", "QV_FILE_VER_20200007", "QV_FILE_VER_20200008",
    "QV_FILE_VER_20210009", "QV_FILE_VER_20210010", "QV_FILE_VER_20220011", "QV_FILE_VER_20220012",
    "QV_FILE_VER_20220013", "QV_FILE_VER_20230014", "QV_FILE_VER_20230015", "QV_FILE_VER_20260016",
};
cv::Rect ROTATION_VERT_RECT_CV(0, 0, 0, 0);
cv::Rect ROTATION_HORI_RECT_CV(0, 0, 0, 0);
cv::Rect ROTATION_UD_RECT_CV(0, 0, 0, 0);
cv::Rect ROTATION_LR_RECT_CV(0, 0, 0, 0);
// Taken by redrawTrails and draw_line_hw until they return. A std::mutex is not recursive, so code
// that already holds it must not call either.
std::mutex REDRAW_MUTEX;
std::mutex TEXT_MEASURE_MUTEX;
// draw_line_hw changes and uses this context under REDRAW_MUTEX; redrawTrails keeps one of its
// own.
DRAW_PARA G_DRAW_PARA;

int SCREEN_1404 = 1404;
int SCREEN_1872 = 1872;
int SCREEN_1920 = 1920;
int SCREEN_2560 = 2560;
int OLD_SCREEN_WID = 1404;
int OLD_SCREEN_HEI = 1872;
int LINKICONWIDTH = 56;
int LINKICONHEIGHT = 56;
int SINGLE_PIXEL_RELATIVE_OFFSET = 11;

// draw_shadow_trail gives new titles thickness 2000 on types 2 and 4 and 1500 otherwise, so this
// value selects 1500.
int MACHINETYPE = 3;
int INTERVAL_LENGTH = 0;
int G_TRAILS_COMPRESS_TYPE = 0;
bool G_DEBUGMODE = false;
bool LOGINIT_FLAG = false;
