#include "qv_file/qv_file_format/qv_parse_filefeature.h"

#include "qv_basic/qv_coordinate.h"
#include "tools/ulog.h"

namespace {

enum class Kind { Text, Int };

// One key of the module and the member that holds it.
struct Field {
  const char* key;
  Kind kind;
  std::string Filefeature::*text;
  int Filefeature::*number;
};

Field textField(const char* key, std::string Filefeature::*m) { return {key, Kind::Text, m, nullptr}; }
Field intField(const char* key, int Filefeature::*m) { return {key, Kind::Int, nullptr, m}; }

// The writing order of the module.
const std::vector<Field>& fields() {
  static const std::vector<Field> kFields = {
      textField("MODULE_LABEL", &Filefeature::MODULE_LABEL),
      textField("FILE_TYPE", &Filefeature::FILE_TYPE),
      textField("APPLY_EQUIPMENT", &Filefeature::APPLY_EQUIPMENT),
      intField("FINALOPERATION_PAGE", &Filefeature::FINALOPERATION_PAGE),
      textField("FINALOPERATION_LAYER", &Filefeature::FINALOPERATION_LAYER),
      textField("DEVICE_DPI", &Filefeature::DEVICE_DPI),
      textField("SOFT_DPI", &Filefeature::SOFT_DPI),
      intField("FILE_PARSE_TYPE", &Filefeature::FILE_PARSE_TYPE),
      textField("KELVO_ETMD", &Filefeature::KELVO_ETMD),
      intField("APP_VERSION", &Filefeature::APP_VERSION),
      textField("FILE_ID", &Filefeature::FILE_ID),
      intField("FILE_RECOGN_TYPE", &Filefeature::FILE_RECOGN_TYPE),
      textField("FILE_RECOGN_LANGUAGE", &Filefeature::FILE_RECOGN_LANGUAGE),
      textField("PDFSTYLE", &Filefeature::PDFSTYLE),
      textField("PDFSTYLEMD5", &Filefeature::PDFSTYLEMD5),
      intField("STYLEUSAGETYPE", &Filefeature::STYLEUSAGETYPE),
      intField("HIGHLIGHTINFO", &Filefeature::HIGHLIGHTINFO),
      intField("HORIZONTAL_CHECK", &Filefeature::HORIZONTAL_CHECK),
      intField("IS_OLD_APPLY_EQUIPMENT", &Filefeature::IS_OLD_APPLY_EQUIPMENT),
      intField("ANTIALIASING_CONVERT", &Filefeature::ANTIALIASING_CONVERT),
  };
  return kFields;
}

const char* const kStickerKeys[] = {"FILE_TYPE", "APPLY_EQUIPMENT", "FILE_PARSE_TYPE",
                                    "KELVO_ETMD", "FILE_ID", "ANTIALIASING_CONVERT"};

const Field* findField(const std::string& key) {
  // Modules of some files spell the version key this way.
  const std::string name = key == "APP_VERTION" ? std::string("APP_VERSION") : key;
  for (const Field& f : fields()) {
    if (name == f.key) return &f;
  }
  return nullptr;
}

std::string valueText(const Filefeature& record, const Field& f) {
  return f.kind == Kind::Text ? record.*(f.text) : std::to_string(record.*(f.number));
}

}  // namespace

void Filefeature::set_filefeature(std::vector<ModuleItem>& items) {
  for (const ModuleItem& item : items) {
    const Field* f = findField(item.key);
    if (f == nullptr) continue;
    if (f->kind == Kind::Text) {
      this->*(f->text) = item.value;
      continue;
    }
    int v = 0;
    if (parse_leading_int(item.value, v)) {
      this->*(f->number) = v;
    } else {
      LOG(ERROR) << "filefeature value is not a number, key:" << item.key << " value:" << item.value;
    }
  }
}

void Filefeature::get_filefeature(std::vector<ModuleItem>& items, int mode) {
  items.clear();
  if (mode == FILEFEATURE_STICKER_KEYS) {
    for (const char* key : kStickerKeys) items.push_back({key, valueText(*this, *findField(key))});
    return;
  }
  for (const Field& f : fields()) items.push_back({f.key, valueText(*this, f)});
}

std::string Filefeature::fetch_machine_type() {
  if (APPLY_EQUIPMENT == "T8" || APPLY_EQUIPMENT == "T7" || APPLY_EQUIPMENT == "R8Q" || APPLY_EQUIPMENT == "R7Q") {
    return APPLY_EQUIPMENT;
  }
  return "T8";
}
