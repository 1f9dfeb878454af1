/*
 * Keeps one title record in three forms and converts between them: a list of key and value items,
 * typed fields, and an owned block of compressed bitmap bytes. Reading goes from items to fields,
 * and a non-zero TITLEBITMAP is followed into the file to fetch the block stored there. Writing
 * goes the other way through a MODULETITLE, which holds the values as text under fixed keys. The
 * block pointer and its length are a pair that copying, moving, releasing and recompressing change
 * together; the decoders refuse to run while the block is null or TITLEBITMAP is 0.
 */
#include "qv_file/qv_file_format/qv_parse_titlefeature.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "qv_file/qv_file_format/qv_record_block.h"
#include "tools/ulog.h"

namespace {

constexpr const char* kSpace = " \t\n\v\f\r";

// An integer value: an empty text keeps the field, a text without a leading
// decimal number gives 0.
void takeInt(const std::string& text, int& field) {
  if (!text.empty()) field = record_int_value(text);
}

// The first word of the value; a value without one keeps the field.
void takeWord(const std::string& text, std::string& field) {
  // For " KELVO_RLE x" begin is 1 and end is 10, so nine characters are kept; a word that reaches
  // the end of the text takes the rest.
  const size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string::npos) return;
  const size_t end = text.find_first_of(kSpace, begin);
  field = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Filled by position, so the order must follow the struct. The last entry lets a failed close
// replace the error code of the stages before the allocation, but not that of a failed allocation
// or byte read.
const RecordBlockLog kTitleBlockLog = {" open file failed-----errno:",
                                       "m_titlebitmap size error",
                                       " compress data len read file failed-----errno:",
                                       " compress data m_compress_title_len error",
                                       "malloc failed",
                                       " compress data read file failed-----errno:",
                                       "fclose error",
                                       ",errmsg:",
                                       RecordCloseRule::ReplaceBeforeAlloc};

}  // namespace

// The default texts repeat the defaults of the Titlefeature constructor; change both together.
MODULETITLE::MODULETITLE()
    : TITLESEQNO{"TITLESEQNO", "0"},
      TITLELEVEL{"TITLELEVEL", "1"},
      TITLERECT{"TITLERECT", "none"},
      TITLERECTORI{"TITLERECTORI", "none"},
      TITLEBITMAP{"TITLEBITMAP", "0"},
      TITLEPROTOCOL{"TITLEPROTOCOL", "KELVO_RLE"},
      TITLESTYLE{"TITLESTYLE", "1000000"} {}

MODULETITLE::~MODULETITLE() = default;

Titlefeature::Titlefeature()
    : TITLESEQNO(0),
      TITLELEVEL(1),
      TITLERECT("none"),
      TITLERECTORI("none"),
      TITLEBITMAP(0),
      TITLEPROTOCOL("KELVO_RLE"),
      TITLESTYLE(1000000),
      m_compress_title_len(0),
      m_compress_title_data(nullptr) {}

Titlefeature::~Titlefeature() { release(); }

// Copies the bytes, not the pointer. The length starts at 0 and is set only once the copy exists,
// so a failed malloc leaves the pair at null and 0.
Titlefeature::Titlefeature(const Titlefeature& other)
    : TITLESEQNO(other.TITLESEQNO),
      TITLELEVEL(other.TITLELEVEL),
      TITLERECT(other.TITLERECT),
      TITLERECTORI(other.TITLERECTORI),
      TITLEBITMAP(other.TITLEBITMAP),
      TITLEPROTOCOL(other.TITLEPROTOCOL),
      TITLESTYLE(other.TITLESTYLE),
      m_compress_title_len(0),
      m_compress_title_data(copy_record_bytes(other.m_compress_title_data, other.m_compress_title_len)) {
  if (m_compress_title_data != nullptr) {
    m_compress_title_len = other.m_compress_title_len;
  } else if (other.m_compress_title_data != nullptr && other.m_compress_title_len > 0) {
    LOG(ERROR) << "malloc failed";
  }
}

Titlefeature& Titlefeature::operator=(const Titlefeature& other) {
  if (this != &other) {
    // Copying the strings may throw; doing it in a temporary first leaves this object as it was in
    // that case.
    Titlefeature copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Titlefeature::Titlefeature(Titlefeature&& other) noexcept
    : TITLESEQNO(other.TITLESEQNO),
      TITLELEVEL(other.TITLELEVEL),
      TITLERECT(std::move(other.TITLERECT)),
      TITLERECTORI(std::move(other.TITLERECTORI)),
      TITLEBITMAP(other.TITLEBITMAP),
      TITLEPROTOCOL(std::move(other.TITLEPROTOCOL)),
      TITLESTYLE(other.TITLESTYLE),
      m_compress_title_len(other.m_compress_title_len),
      m_compress_title_data(other.m_compress_title_data) {
  // The source gives up the block, otherwise both destructors would free it.
  other.m_compress_title_data = nullptr;
  other.m_compress_title_len = 0;
}

Titlefeature& Titlefeature::operator=(Titlefeature&& other) noexcept {
  if (this != &other) {
    // The own block goes first, since its pointer is overwritten below; the self check keeps this
    // from freeing the block about to be taken.
    release();
    TITLESEQNO = other.TITLESEQNO;
    TITLELEVEL = other.TITLELEVEL;
    TITLERECT = std::move(other.TITLERECT);
    TITLERECTORI = std::move(other.TITLERECTORI);
    TITLEBITMAP = other.TITLEBITMAP;
    TITLEPROTOCOL = std::move(other.TITLEPROTOCOL);
    TITLESTYLE = other.TITLESTYLE;
    m_compress_title_len = other.m_compress_title_len;
    m_compress_title_data = other.m_compress_title_data;
    other.m_compress_title_data = nullptr;
    other.m_compress_title_len = 0;
  }
  return *this;
}

void Titlefeature::release() {
  std::free(m_compress_title_data);
  m_compress_title_data = nullptr;
  m_compress_title_len = 0;
}

// Applies the items in list order: unknown keys are skipped, fields without an item keep their
// value, and the last of several equal keys wins. A failed bitmap read returns at once, so items
// after TITLEBITMAP are then not applied.
int Titlefeature::set_titlefeature(std::vector<ModuleItem>& items, std::string path, bool read_bitmap) {
  for (const ModuleItem& item : items) {
    const std::string& key = item.key;
    if (key == "TITLESEQNO") {
      takeInt(item.value, TITLESEQNO);
    } else if (key == "TITLELEVEL") {
      takeInt(item.value, TITLELEVEL);
    } else if (key == "TITLERECT") {
      TITLERECT = item.value;
    } else if (key == "TITLERECTORI") {
      TITLERECTORI = item.value;
    } else if (key == "TITLEPROTOCOL") {
      takeWord(item.value, TITLEPROTOCOL);
    } else if (key == "TITLESTYLE") {
      takeInt(item.value, TITLESTYLE);
    } else if (key == "TITLEBITMAP") {
      takeInt(item.value, TITLEBITMAP);
      if (!read_bitmap || TITLEBITMAP == 0) continue;
      RecordBlockRead r = read_record_block(path, TITLEBITMAP, true);
      // Must run before the return below: from the allocation stage on, the old block is replaced
      // even when the result is an error, for instance a failed close after a full read.
      take_record_bytes(r, m_compress_title_data, m_compress_title_len);
      const int code = report_record_block(r, kTitleBlockLog);
      if (code != QV_SUCCESS) return code;
    }
  }
  return QV_SUCCESS;
}

void Titlefeature::get_titlefeature(std::vector<ModuleItem>& items) {
  // Swapping with an empty vector drops the old items together with their capacity.
  std::vector<ModuleItem>().swap(items);
  MODULETITLE module;
  set_moduletitle(module);
  generate_title_moduleitems_by_moduletitle(module, items);
}

void Titlefeature::set_moduletitle(MODULETITLE& module) {
  module.TITLESEQNO.value = std::to_string(TITLESEQNO);
  module.TITLELEVEL.value = std::to_string(TITLELEVEL);
  module.TITLERECT.value = TITLERECT;
  module.TITLERECTORI.value = TITLERECTORI;
  module.TITLEBITMAP.value = std::to_string(TITLEBITMAP);
  module.TITLEPROTOCOL.value = TITLEPROTOCOL;
  module.TITLESTYLE.value = std::to_string(TITLESTYLE);
}

// Fills the module from the arguments alone; no field of this object is read or changed.
void Titlefeature::set_moduletitle(MODULETITLE& module, int seqno, int level, std::string rect,
                                   std::string rect_ori, unsigned long bitmap_site, std::string protocol,
                                   int style) {
  module.TITLESEQNO.value = std::to_string(seqno);
  module.TITLELEVEL.value = std::to_string(level);
  module.TITLERECT.value = std::move(rect);
  module.TITLERECTORI.value = std::move(rect_ori);
  module.TITLEBITMAP.value = std::to_string(bitmap_site);
  module.TITLEPROTOCOL.value = std::move(protocol);
  module.TITLESTYLE.value = std::to_string(style);
}

void Titlefeature::generate_title_moduleitems_by_moduletitle(MODULETITLE& module,
                                                             std::vector<ModuleItem>& items) {
  items.push_back(module.TITLESEQNO);
  items.push_back(module.TITLELEVEL);
  items.push_back(module.TITLERECT);
  items.push_back(module.TITLERECTORI);
  items.push_back(module.TITLEBITMAP);
  items.push_back(module.TITLEPROTOCOL);
  items.push_back(module.TITLESTYLE);
}

bool Titlefeature::get_uncompress_title_data(unsigned char*& pixels, int size, int rle_version) {
  if (m_compress_title_data == nullptr || TITLEBITMAP == 0) return false;
  // Only version 1 picks the 1_to_14 decoder; any other number takes the plain one.
  const bool old = rle_version == 1;
  LOG(INFO) << (old ? "RLE_VERSION::RLE_1" : "RLE_VERSION::RLE_0");
  return decode_record_bytes(pixels, size, m_compress_title_data, m_compress_title_len, old,
                             old ? " uncompress_data_by_rle_1_to_14 error" : "uncompress_data_by_rle error");
}

bool Titlefeature::get_uncompress_title_data_for_rle_1_to_14(unsigned char*& pixels, int size) {
  if (m_compress_title_data == nullptr || TITLEBITMAP == 0) return false;
  return decode_record_bytes(pixels, size, m_compress_title_data, m_compress_title_len, true,
                             "uncompress_data_by_rle error");
}

// The old block is gone even when coding fails. TITLEBITMAP is not touched, so with a site of 0
// the new block cannot be decoded until a site is set.
int Titlefeature::set_compress_title_data(unsigned char* pixels, int size) {
  return code_record_bytes(pixels, size, m_compress_title_data, m_compress_title_len);
}

void Titlefeature::change_bitmapsite(int site) {
  if (site > 0) TITLEBITMAP = site;
}
