#include "qv_file/qv_file_format/qv_parse_linkfeature.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "qv_file/qv_file_format/qv_record_block.h"
#include "tools/ulog.h"

namespace {

// The leading decimal floating-point number of a value (white space and a
// sign allowed, the rest ignored), read the same in every locale; 0 when the
// value has none or it does not fit.
float floatValue(const std::string& text) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && std::strchr(" \t\n\v\f\r", *p) != nullptr && *p != '\0') ++p;
  if (p < end && *p == '+') {
    ++p;
    if (p < end && *p == '-') return 0.0f;
  }
  float v = 0.0f;
  const std::from_chars_result r = std::from_chars(p, end, v, std::chars_format::general);
  return r.ec == std::errc() ? v : 0.0f;
}

// "%f" of the value (six decimals after a point) in every locale.
std::string fixedText(float value) {
  char buffer[400];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
  return std::string(buffer, r.ptr);
}

const RecordBlockLog kLinkBlockLog = {" open file failed-----errno:",
                                      "m_linkbitmap size error",
                                      " m_compress_link_len read failed-----errno:",
                                      " m_compress_link_len error",
                                      "m_compress_link_data malloc failed",
                                      " m_compress_link_data read failed-----errno:",
                                      "fclose error",
                                      ",errmsg:",
                                      RecordCloseRule::Replace};

}  // namespace

MODULELINK::MODULELINK()
    : LINKTYPE{"LINKTYPE", "0"},
      LINKINOUT{"LINKINOUT", "0"},
      LINKBITMAP{"LINKBITMAP", "0"},
      LINKSTYLE{"LINKSTYLE", "1000000"},
      LINKTIMESTAMP{"LINKTIMESTAMP", "none"},
      LINKRECT{"LINKRECT", "none"},
      LINKRECTORI{"LINKRECTORI", "none"},
      LINKPROTOCAL{"LINKPROTOCAL", "KELVO_RLE"},
      LINKFILE{"LINKFILE", "none"},
      LINKFILEID{"LINKFILEID", "none"},
      PAGEID{"PAGEID", "none"},
      OBJPAGE{"OBJPAGE", "0"},
      FONTSIZE{"FONTSIZE", "0"},
      FONTPATH{"FONTPATH", "none"},
      FULLTEXT{"FULLTEXT", "none"},
      SHOWTEXT{"SHOWTEXT", "none"},
      ANTI{"ANTI", "1"},
      BOLD{"BOLD", "1"},
      ITALIC{"ITALIC", "0"} {}

MODULELINK::~MODULELINK() = default;

Linkfeature::Linkfeature()
    : LINKINOUT(0),
      LINKTYPE(0),
      LINKBITMAP(0),
      LINKSTYLE(0),
      LINKTIMESTAMP("none"),
      LINKRECT("none"),
      LINKRECTORI("none"),
      LINKPROTOCAL("KELVO_RLE"),
      LINKFILE("none"),
      LINKFILEID("none"),
      PAGEID("none"),
      OBJPAGE(0),
      FONTSIZE(0.0f),
      FONTPATH("none"),
      FULLTEXT("none"),
      SHOWTEXT("none"),
      ANTI(1),
      BOLD(1),
      ITALIC(0),
      m_compress_link_len(0),
      m_compress_link_data(nullptr) {}

Linkfeature::~Linkfeature() { release(); }

void Linkfeature::copyFields(const Linkfeature& other) {
  LINKINOUT = other.LINKINOUT;
  LINKTYPE = other.LINKTYPE;
  LINKBITMAP = other.LINKBITMAP;
  LINKSTYLE = other.LINKSTYLE;
  LINKTIMESTAMP = other.LINKTIMESTAMP;
  LINKRECT = other.LINKRECT;
  LINKRECTORI = other.LINKRECTORI;
  LINKPROTOCAL = other.LINKPROTOCAL;
  LINKFILE = other.LINKFILE;
  LINKFILEID = other.LINKFILEID;
  PAGEID = other.PAGEID;
  OBJPAGE = other.OBJPAGE;
  FONTSIZE = other.FONTSIZE;
  FONTPATH = other.FONTPATH;
  FULLTEXT = other.FULLTEXT;
  SHOWTEXT = other.SHOWTEXT;
  ANTI = other.ANTI;
  BOLD = other.BOLD;
  ITALIC = other.ITALIC;
}

Linkfeature::Linkfeature(const Linkfeature& other) : Linkfeature() {
  copyFields(other);
  m_compress_link_data = copy_record_bytes(other.m_compress_link_data, other.m_compress_link_len);
  if (m_compress_link_data != nullptr) {
    m_compress_link_len = other.m_compress_link_len;
  } else if (other.m_compress_link_data != nullptr && other.m_compress_link_len > 0) {
    LOG(ERROR) << "m_compress_link_data malloc failed";
  }
}

Linkfeature& Linkfeature::operator=(const Linkfeature& other) {
  if (this != &other) {
    Linkfeature copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// A moved-to record keeps its own codec; only fields and buffer move.
Linkfeature::Linkfeature(Linkfeature&& other) noexcept : Linkfeature() { *this = std::move(other); }

Linkfeature& Linkfeature::operator=(Linkfeature&& other) noexcept {
  if (this != &other) {
    release();
    copyFields(other);
    m_compress_link_len = other.m_compress_link_len;
    m_compress_link_data = other.m_compress_link_data;
    other.m_compress_link_data = nullptr;
    other.m_compress_link_len = 0;
  }
  return *this;
}

void Linkfeature::release() {
  std::free(m_compress_link_data);
  m_compress_link_data = nullptr;
  m_compress_link_len = 0;
}

int Linkfeature::set_linkfeature(std::vector<ModuleItem>& items, std::string path, bool read_bitmap) {
  for (const ModuleItem& item : items) {
    const std::string& key = item.key;
    const std::string& value = item.value;
    if (key == "LINKTYPE") {
      LINKTYPE = record_int_value(value);
    } else if (key == "LINKINOUT") {
      LINKINOUT = record_int_value(value);
    } else if (key == "LINKSTYLE") {
      LINKSTYLE = record_int_value(value);
    } else if (key == "OBJPAGE") {
      OBJPAGE = record_int_value(value);
    } else if (key == "ANTI") {
      ANTI = record_int_value(value);
    } else if (key == "BOLD") {
      BOLD = record_int_value(value);
    } else if (key == "ITALIC") {
      ITALIC = record_int_value(value);
    } else if (key == "FONTSIZE") {
      FONTSIZE = floatValue(value);
    } else if (key == "LINKTIMESTAMP") {
      LINKTIMESTAMP = value;
    } else if (key == "LINKRECT") {
      LINKRECT = value;
    } else if (key == "LINKRECTORI") {
      LINKRECTORI = value;
    } else if (key == "LINKPROTOCAL") {
      LINKPROTOCAL = value;
    } else if (key == "LINKFILE") {
      LINKFILE = value;
    } else if (key == "LINKFILEID") {
      LINKFILEID = value;
    } else if (key == "PAGEID") {
      PAGEID = value;
    } else if (key == "FONTPATH") {
      FONTPATH = value;
    } else if (key == "FULLTEXT") {
      FULLTEXT = value;
    } else if (key == "SHOWTEXT") {
      SHOWTEXT = value;
    } else if (key == "LINKBITMAP") {
      LINKBITMAP = record_int_value(value);
      if (!read_bitmap || LINKBITMAP == 0) continue;
      RecordBlockRead r = read_record_block(path, LINKBITMAP, true);
      take_record_bytes(r, m_compress_link_data, m_compress_link_len);
      const int code = report_record_block(r, kLinkBlockLog);
      if (code != QV_SUCCESS) return code;
    }
  }
  return QV_SUCCESS;
}

void Linkfeature::get_linkfeature(std::vector<ModuleItem>& items) {
  std::vector<ModuleItem>().swap(items);
  MODULELINK module;
  set_modulelink(module);
  generate_link_moduleitems_by_modulelink(module, items);
}

void Linkfeature::set_modulelink(MODULELINK& module) {
  module.LINKTYPE.value = std::to_string(LINKTYPE);
  module.LINKINOUT.value = std::to_string(LINKINOUT);
  module.LINKBITMAP.value = std::to_string(LINKBITMAP);
  module.LINKSTYLE.value = std::to_string(LINKSTYLE);
  module.LINKTIMESTAMP.value = LINKTIMESTAMP;
  module.LINKRECT.value = LINKRECT;
  module.LINKRECTORI.value = LINKRECTORI;
  module.LINKPROTOCAL.value = LINKPROTOCAL;
  module.LINKFILE.value = LINKFILE;
  module.LINKFILEID.value = LINKFILEID;
  module.PAGEID.value = PAGEID;
  module.OBJPAGE.value = std::to_string(OBJPAGE);
  module.FONTSIZE.value = fixedText(FONTSIZE);
  module.FONTPATH.value = FONTPATH;
  module.FULLTEXT.value = FULLTEXT;
  module.SHOWTEXT.value = SHOWTEXT;
  module.ANTI.value = std::to_string(ANTI);
  module.BOLD.value = std::to_string(BOLD);
  module.ITALIC.value = std::to_string(ITALIC);
}

void Linkfeature::generate_link_moduleitems_by_modulelink(MODULELINK& module,
                                                          std::vector<ModuleItem>& items) {
  for (const ModuleItem* item :
       {&module.LINKTYPE, &module.LINKINOUT, &module.LINKBITMAP, &module.LINKSTYLE, &module.LINKTIMESTAMP,
        &module.LINKRECT, &module.LINKRECTORI, &module.LINKPROTOCAL, &module.LINKFILE, &module.LINKFILEID,
        &module.PAGEID, &module.OBJPAGE, &module.FONTSIZE, &module.FONTPATH, &module.FULLTEXT,
        &module.SHOWTEXT, &module.ANTI, &module.BOLD, &module.ITALIC}) {
    items.push_back(*item);
  }
}

bool Linkfeature::get_uncompress_link_data(unsigned char*& pixels, int size) {
  if (m_compress_link_data == nullptr || LINKBITMAP == 0) return false;
  return decode_record_bytes(pixels, size, m_compress_link_data, m_compress_link_len, false,
                             "uncompress_data_by_rle error");
}

bool Linkfeature::get_uncompress_link_data_for_rle_1_to_14(unsigned char*& pixels, int size) {
  if (m_compress_link_data == nullptr || LINKBITMAP == 0) return false;
  return decode_record_bytes(pixels, size, m_compress_link_data, m_compress_link_len, true,
                             "uncompress_data_by_rle error");
}

int Linkfeature::set_compress_link_data(unsigned char* pixels, int size) {
  return code_record_bytes(pixels, size, m_compress_link_data, m_compress_link_len);
}

void Linkfeature::change_bitmapsite(int site) {
  if (site > 0) LINKBITMAP = site;
}

void Linkfeature::set_filepath(std::string path) { LINKFILE = m_base64.encode(path); }
void Linkfeature::set_fontpath(std::string path) { FONTPATH = m_base64.encode(path); }
void Linkfeature::set_fulltext(std::string text) { FULLTEXT = m_base64.encode(text); }
void Linkfeature::set_showtext(std::string text) { SHOWTEXT = m_base64.encode(text); }

std::string Linkfeature::decoded(const std::string& field) {
  return field == "none" ? field : m_base64.decode(field);
}

std::string Linkfeature::get_filepath() { return decoded(LINKFILE); }
std::string Linkfeature::get_fontpath() { return decoded(FONTPATH); }
std::string Linkfeature::get_fulltext() { return decoded(FULLTEXT); }
std::string Linkfeature::get_showtext() { return decoded(SHOWTEXT); }
