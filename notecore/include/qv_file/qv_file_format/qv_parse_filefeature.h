// The file module ("FILE_FEATURE") as a typed record: the file-wide settings
// of a note, mark or sticker file. Read from the module's items, written back
// as a whole new module in the fixed key order.
#pragma once

#include <string>
#include <vector>

#include "qv_basic/qv_base_definitions.h"

// Output modes of get_filefeature.
constexpr int FILEFEATURE_ALL_KEYS = 0;
// The six keys of a sticker file's first module.
constexpr int FILEFEATURE_STICKER_KEYS = 2;

class Filefeature {
 public:
  Filefeature() = default;

  // Takes the value of every item whose key is one of the record's keys
  // ("APP_VERTION" sets APP_VERSION too); other items are passed over and
  // missing keys keep their values. An integer value that does not begin
  // with a 32-bit decimal number leaves its member unchanged.
  void set_filefeature(std::vector<ModuleItem>& items);
  // Replaces `items` with the record's items in writing order; mode 2 gives
  // only the sticker keys.
  void get_filefeature(std::vector<ModuleItem>& items, int mode);
  // APPLY_EQUIPMENT when it names a machine type exactly, else "T8".
  std::string fetch_machine_type();

  std::string MODULE_LABEL = "none";
  std::string FILE_TYPE = "none";
  std::string APPLY_EQUIPMENT = "none";
  int IS_OLD_APPLY_EQUIPMENT = 0;
  int FINALOPERATION_PAGE = 0;
  std::string FINALOPERATION_LAYER = "none";
  std::string DEVICE_DPI = "none";
  std::string SOFT_DPI = "none";
  int FILE_PARSE_TYPE = 0;
  std::string KELVO_ETMD = "none";
  int APP_VERSION = 0;
  std::string FILE_ID = "none";
  int FILE_RECOGN_TYPE = 0;
  std::string FILE_RECOGN_LANGUAGE = "none";
  std::string PDFSTYLE = "none";
  std::string PDFSTYLEMD5 = "0";
  int STYLEUSAGETYPE = 0;
  // Site of the highlight block; 0 or less: none.
  int HIGHLIGHTINFO = 0;
  int HORIZONTAL_CHECK = 0;
  // 2 once the stored bitmaps have been converted.
  int ANTIALIASING_CONVERT = 1;
};
