#include "qv_file/qv_file_format/qv_parse_keywordfeature.h"

#include <cstring>

#include "qv_file/qv_file_format/qv_record_block.h"
#include "tools/ulog.h"

namespace {

const RecordBlockLog kKeywordBlockLog = {" open file failed-----errno:",
                                         " compress data m_siteCompressTitle error",
                                         " compress data len read file failed-----errno:",
                                         " compress data m_compress_title_len error",
                                         "malloc error",
                                         " compress data read file failed-----errno:",
                                         "fclose error.",
                                         ",errmsg:",
                                         RecordCloseRule::Replace};

}  // namespace

Keywordfeature::Keywordfeature()
    : KEYWORDPAGE(0),
      KEYWORDSEQNO(0),
      KEYWORDRECT("none"),
      KEYWORDRECTORI("none"),
      KEYWORDSITE(0),
      KEYWORDLEN(0),
      KEYWORD("none") {}

Keywordfeature::~Keywordfeature() = default;
Keywordfeature::Keywordfeature(const Keywordfeature& other) = default;
Keywordfeature& Keywordfeature::operator=(const Keywordfeature& other) = default;

bool Keywordfeature::takeItem(const ModuleItem& item, int page) {
  const std::string& key = item.key;
  if (key == "KEYWORDRECT") {
    KEYWORDRECT = item.value;
  } else if (key == "KEYWORDRECTORI") {
    KEYWORDRECTORI = item.value;
  } else if (key == "KEYWORDSEQNO") {
    KEYWORDSEQNO = record_int_value(item.value);
  } else if (key == "KEYWORDPAGE") {
    // The page comes from the caller; the stored value only marks the key.
    KEYWORDPAGE = page;
  } else if (key == "KEYWORDSITE") {
    KEYWORDSITE = record_int_value(item.value);
    return false;
  }
  // KEYWORDLEN and KEYWORD come from the text block, other keys are unknown.
  return true;
}

int Keywordfeature::set_keywordfeature(std::vector<ModuleItem>& items, std::string path, int page) {
  for (const ModuleItem& item : items) {
    if (takeItem(item, page) || KEYWORDSITE == 0) continue;
    RecordBlockRead r = read_record_block(path, KEYWORDSITE, true);
    if (r.stage > RecordBlockStage::LengthRead) KEYWORDLEN = static_cast<int>(r.length);
    const int code = report_record_block(r, kKeywordBlockLog);
    if (r.stage == RecordBlockStage::Done) {
      // The text ends at its first zero byte; the buffer has a final one.
      KEYWORD = reinterpret_cast<const char*>(r.data.get());
    }
    if (code != QV_SUCCESS) return code;
  }
  return QV_SUCCESS;
}

int Keywordfeature::set_keywordfeature(std::vector<ModuleItem>& items, int page, int len, std::string text) {
  for (const ModuleItem& item : items) {
    if (takeItem(item, page) || KEYWORDSITE == 0) continue;
    KEYWORDLEN = len;
    KEYWORD = text;
  }
  return QV_SUCCESS;
}

void Keywordfeature::get_keywordfeature(std::vector<ModuleItem>& items) {
  std::vector<ModuleItem>().swap(items);
  items.push_back({"KEYWORDPAGE", std::to_string(KEYWORDPAGE)});
  items.push_back({"KEYWORDSEQNO", std::to_string(KEYWORDSEQNO)});
  items.push_back({"KEYWORDRECT", KEYWORDRECT});
  items.push_back({"KEYWORDRECTORI", KEYWORDRECTORI});
  items.push_back({"KEYWORDSITE", std::to_string(KEYWORDSITE)});
  items.push_back({"KEYWORDLEN", std::to_string(KEYWORDLEN)});
  items.push_back({"KEYWORD", KEYWORD});
}

void Keywordfeature::change_keywordsite(int site) {
  if (site > 0) KEYWORDSITE = site;
}
