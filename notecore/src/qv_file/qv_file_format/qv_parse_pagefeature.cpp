#include "qv_file/qv_file_format/qv_parse_pagefeature.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "qv_basic/qv_byte_reader.h"
#include "qv_basic/qv_coordinate.h"
#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_trail_operation/qv_trail_operate.h"
#include "../qv_file_load_internal.h"
#include "tools/ulog.h"

namespace {

enum class Kind { Text, Int };

// One key of the page module: its record field, read switch, template item
// and template value.
struct Field {
  const char* key;
  Kind kind;
  std::string Pagefeature::*text;
  int Pagefeature::*number;
  bool PagefeatureReadFlag::*flag;
  ModuleItem MODULEPAGE::*item;
  const char* templateValue;
};

#define QV_TEXT_FIELD(NAME, FLAG, VALUE) \
  Field { #NAME, Kind::Text, &Pagefeature::NAME, nullptr, &PagefeatureReadFlag::FLAG, &MODULEPAGE::NAME, VALUE }
#define QV_INT_FIELD(NAME, FLAG) \
  Field { #NAME, Kind::Int, nullptr, &Pagefeature::NAME, &PagefeatureReadFlag::FLAG, &MODULEPAGE::NAME, "0" }

// The writing order of the module.
const std::vector<Field>& fields() {
  static const std::vector<Field> kFields = {
      QV_TEXT_FIELD(PAGESTYLE, pagestyle, "none"),
      QV_TEXT_FIELD(PAGESTYLEMD5, pagestylemd5, "0"),
      QV_TEXT_FIELD(LAYERINFO, layerinfo, "none"),
      QV_TEXT_FIELD(LAYERSEQ, layerseq, "nolayer"),
      QV_INT_FIELD(MAINLAYER, mainlayer),
      QV_INT_FIELD(LAYER1, layer1),
      QV_INT_FIELD(LAYER2, layer2),
      QV_INT_FIELD(LAYER3, layer3),
      QV_INT_FIELD(BGLAYER, bglayer),
      QV_INT_FIELD(TOTALPATH, totalpath),
      QV_INT_FIELD(THUMBNAILTYPE, thumbnailtype),
      QV_INT_FIELD(RECOGNSTATUS, recognstatus),
      QV_INT_FIELD(RECOGNTEXT, recogntext),
      QV_INT_FIELD(RECOGNFILE, recognfile),
      QV_TEXT_FIELD(PAGEID, pageid, "none"),
      QV_INT_FIELD(RECOGNTYPE, recogntype),
      QV_INT_FIELD(RECOGNFILESTATUS, recognfilestatus),
      QV_TEXT_FIELD(RECOGNLANGUAGE, recognlanguage, "none"),
      QV_INT_FIELD(EXTERNALLINKINFO, externallinkinfo),
      QV_INT_FIELD(IDTABLE, idtable),
      QV_INT_FIELD(ORIENTATION, orientation),
      QV_INT_FIELD(PAGETEXTBOX, pagetextbox),
      QV_TEXT_FIELD(DISABLE, disable, "none"),
  };
  return kFields;
}

#undef QV_TEXT_FIELD
#undef QV_INT_FIELD

const char* const kFivestarKey = "FIVESTAR";
constexpr size_t kFivestarParts = 11;

const Field* findField(const std::string& key) {
  for (const Field& f : fields()) {
    if (key == f.key) return &f;
  }
  return nullptr;
}

// A FIVESTAR value: x0,y0,...,x4,y4,flag. Any other shape gives ten zeros
// and flag 1.
FivestarInfo parseFivestar(const std::string& value) {
  FivestarInfo info;
  const std::vector<std::string> parts = split_string(value, ",");
  int v[kFivestarParts] = {};
  bool sound = parts.size() == kFivestarParts;
  for (size_t i = 0; sound && i < kFivestarParts; ++i) sound = parse_leading_int(parts[i], v[i]);
  if (!sound) {
    if (parts.size() == kFivestarParts) LOG(ERROR) << "fivestar value is not a number list:" << value;
    info.flag = 1;
    return info;
  }
  for (int i = 0; i < 5; ++i) info.points[i] = cv::Point(v[2 * i], v[2 * i + 1]);
  info.flag = v[10];
  return info;
}

std::string fivestarText(const FivestarInfo& info) {
  std::string text;
  for (int i = 0; i < 5; ++i) {
    text += std::to_string(info.points[i].x) + "," + std::to_string(info.points[i].y) + ",";
  }
  return text + std::to_string(info.flag);
}

// The value up to its first white space.
std::string firstWord(const std::string& value) {
  size_t i = 0;
  while (i < value.size() && !std::isspace(static_cast<unsigned char>(value[i]))) ++i;
  return value.substr(0, i);
}

bool readU32(FILE* file, uint32_t& v) { return read_u32_from_stream(file, v); }

}  // namespace

MODULEPAGE::MODULEPAGE() {
  for (const Field& f : fields()) {
    (this->*(f.item)).key = f.key;
    (this->*(f.item)).value = f.templateValue;
  }
}

void PagefeatureReadFlag::set_all(bool value) {
  for (bool* b : {&pagestyle, &pagestylemd5, &mainlayer, &layer1, &layer2, &layer3, &bglayer, &totalpath,
                  &totalpath_header, &totalpath_trails, &fivestar, &layerinfo, &layerseq, &thumbnailtype,
                  &recognstatus, &recogntext, &recognfile, &pageid, &recogntype, &recognfilestatus,
                  &recognlanguage, &externallinkinfo, &idtable, &orientation, &pagetextbox, &disable}) {
    *b = value;
  }
}

void Pagefeature::init_value() {
  const Pagefeature fresh;
  for (const Field& f : fields()) {
    if (f.kind == Kind::Text) {
      this->*(f.text) = fresh.*(f.text);
    } else {
      this->*(f.number) = fresh.*(f.number);
    }
  }
  trails.clear();
  fivestars.clear();
  totalpath_trail_num = 0;
  totalpath_len = 0;
}

void Pagefeature::set_disable(std::string text) { DISABLE = text.empty() ? std::string("none") : text; }

void Pagefeature::set_modulepage(MODULEPAGE& page) {
  for (const Field& f : fields()) {
    (page.*(f.item)).value = f.kind == Kind::Text ? this->*(f.text) : std::to_string(this->*(f.number));
  }
}

void Pagefeature::generate_page_moduleitems_by_modulepage(MODULEPAGE& page, std::vector<ModuleItem>& items) {
  for (const Field& f : fields()) items.push_back(page.*(f.item));
}

void Pagefeature::get_pagefeature(std::vector<ModuleItem>& items) {
  items.clear();
  MODULEPAGE page;
  set_modulepage(page);
  generate_page_moduleitems_by_modulepage(page, items);
  for (const FivestarInfo& info : fivestars) items.push_back({kFivestarKey, fivestarText(info)});
}

int Pagefeature::set_pagefeature(std::vector<ModuleItem>& items, std::string path, PagefeatureReadFlag& flags) {
  fivestars.clear();
  for (const ModuleItem& item : items) {
    if (item.key == kFivestarKey) {
      if (flags.fivestar) fivestars.push_back(parseFivestar(item.value));
      continue;
    }
    const Field* f = findField(item.key);
    if (f == nullptr || !(flags.*(f->flag))) continue;
    if (f->kind == Kind::Text) {
      this->*(f->text) = item.value;
      continue;
    }
    int v = 0;
    if (parse_leading_int(item.value, v)) {
      this->*(f->number) = v;
    } else {
      LOG(ERROR) << "pagefeature value is not a number, key:" << item.key << " value:" << item.value;
    }
  }
  if (!flags.totalpath_header && !flags.totalpath_trails) return QV_SUCCESS;
  if (TOTALPATH == 0) {
    trails.clear();
    totalpath_trail_num = 0;
    totalpath_len = 0;
    return QV_SUCCESS;
  }
  return read_totalpath(path, flags.totalpath_trails);
}

int Pagefeature::read_totalpath(const std::string& path, bool decode) {
  qv_load::ReadStream in;
  const int opened = qv_load::openStrokeBlock(in, path, TOTALPATH);
  if (opened != QV_SUCCESS) return opened;
  FILE*& file = in.fp();
  // Closes the stream on every later path; a failed close turns any result into 25.
  auto finish = [&in](int rc) { return in.finish(rc); };
  uint32_t length = 0;
  if (!readU32(file, length)) {
    LOG(ERROR) << "read totalpath length error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return finish(QV_ERR_READ);
  }
  totalpath_len = length;
  uint32_t word = 0;
  if (!readU32(file, word)) {
    LOG(ERROR) << "read totalpath trailsize error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return finish(QV_ERR_READ);
  }
  const int32_t marker = static_cast<int32_t>(word);
  int form = TOTALPATH_RAW;
  int32_t count = marker;
  if (marker == TOTALPATH_ZLIB_MARKER || marker == TOTALPATH_LZ4_MARKER) {
    form = marker == TOTALPATH_ZLIB_MARKER ? TOTALPATH_ZLIB : TOTALPATH_LZ4;
    uint32_t n = 0;
    if (!readU32(file, n)) {
      LOG(ERROR) << "read totalpath trailsize error-----errno:" << errno << ",errmsg:" << strerror(errno);
      return finish(QV_ERR_READ);
    }
    count = static_cast<int32_t>(n);
  }
  totalpath_compress_type = form;
  totalpath_trail_num = count;
  trails.clear();
  if (!decode) return finish(QV_SUCCESS);

  // The block's length field is kept for copying the block whole; the
  // strokes are bounded by their count and the raw and packed lengths, and
  // every read by the bytes the file holds after the block's start.
  qv_trail_operate operate;
  int rc = QV_SUCCESS;
  const char* failure = nullptr;
  if (form == TOTALPATH_ZLIB) {
    rc = operate.parse_trails_zlib(file, count, trails, m_decompress_path_len, 0);
    failure = "parse_trails_zlib error";
  } else if (form == TOTALPATH_LZ4) {
    rc = operate.parse_trails_lz4(file, count, trails, m_decompress_path_len, 0);
    failure = "parse_trails_lz4 error";
  } else {
    rc = operate.parse_trails_directly(file, count, trails);
    failure = "parse_trails_directly error";
  }
  if (rc != QV_SUCCESS) {
    // A damaged block is reported, never passed off as a page without
    // strokes: a caller that saved such a page would lose its strokes.
    LOG(ERROR) << failure << ":" << rc;
    trails.clear();
    totalpath_trail_num = 0;
    totalpath_len = 0;
    return finish(rc);
  }
  return finish(QV_SUCCESS);
}

void Pagefeature::set_pagefeature_old_1(std::vector<ModuleItem>& items, std::string path) {
  for (const ModuleItem& item : items) {
    const std::string& key = item.key;
    if (key == "PAGESTYLE") {
      PAGESTYLE = item.value;
    } else if (key == "LAYERINFO") {
      LAYERINFO = item.value;
    } else if (key == "LAYERSEQ") {
      LAYERSEQ = firstWord(item.value);
    } else if (key == kFivestarKey) {
      fivestars.push_back(parseFivestar(firstWord(item.value)));
    } else if (key == "MAINLAYER" || key == "LAYER1" || key == "LAYER2" || key == "LAYER3" || key == "BGLAYER" ||
               key == "TOTALPATH") {
      int v = 0;
      if (!parse_leading_int(item.value, v)) v = 0;
      this->*(findField(key)->number) = v;
    }
  }
}

bool Pagefeature::fetch_totalpath_data(std::string path, int site, int len, unsigned char* buffer) {
  if (site == 0) {
    LOG(ERROR) << "path_site  is 0";
    return false;
  }
  FILE* file = qv_fopen(path, "rb");
  if (file == nullptr) return false;
  return fetch_totalpath_data(file, site, len, buffer);
}

bool Pagefeature::fetch_totalpath_data(FILE*& file, int site, int len, unsigned char* buffer) {
  auto fail = [&file]() {
    if (!qvfff(file, false, false, true)) LOG(ERROR) << "fclose error";
    return false;
  };
  if (site == 0) {
    LOG(ERROR) << "path_site  is 0";
    return fail();
  }
  if (file == nullptr) return false;
  if (buffer == nullptr || len < 0) {
    LOG(ERROR) << "totalpath buffer error, len:" << len;
    return fail();
  }
  const int64_t size = qv_stream_size(file);
  if (size < 0) {
    LOG(ERROR) << "fseek failed-----errno:" << errno << "errmsg:" << strerror(errno);
    return fail();
  }
  if (static_cast<int64_t>(site) + 4 > size) {
    LOG(ERROR) << "totalpath site error";
    return fail();
  }
  uint32_t stored = 0;
  if (fseeko(file, static_cast<off_t>(site), SEEK_SET) != 0 || !readU32(file, stored)) {
    LOG(ERROR) << "read path_len error-----errno:" << errno << ",errmsg:" << strerror(errno);
    return fail();
  }
  if (static_cast<int64_t>(stored) != static_cast<int64_t>(len)) {
    LOG(ERROR) << "totalpath_len != path_len";
    return fail();
  }
  if (len != 0) std::memset(buffer, 0, static_cast<size_t>(len));
  const size_t got = len == 0 ? 0 : fread(buffer, static_cast<size_t>(len), 1, file);
  if (len != 0 && got != 1) {
    LOG(ERROR) << "read_path_len:" << got;
    return fail();
  }
  if (!qvfff(file, false, false, true)) {
    LOG(ERROR) << "fclose error";
    return false;
  }
  return true;
}

int* Pagefeature::layer_field(const std::string& name) {
  if (name == "MAINLAYER") return &MAINLAYER;
  if (name == "LAYER1") return &LAYER1;
  if (name == "LAYER2") return &LAYER2;
  if (name == "LAYER3") return &LAYER3;
  if (name == "BGLAYER") return &BGLAYER;
  return nullptr;
}

int Pagefeature::fetch_layer_site(std::string name) {
  const int* field = layer_field(name);
  return field == nullptr ? 0 : *field;
}

void Pagefeature::set_layer_site(std::string name, int site) {
  int* field = layer_field(name);
  if (field != nullptr) *field = site < 0 ? 0 : site;
}

void Pagefeature::change_layerfeature_site(int site, std::string name) {
  int* field = layer_field(name);
  if (field != nullptr) *field = site;
}

bool Pagefeature::check_if_page_contains_layer(std::string list, std::string name) {
  for (const std::string& part : split_string(list, ",")) {
    if (part == name) return true;
  }
  return false;
}
