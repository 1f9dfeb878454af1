#include "qv_file/qv_file_format/qv_parse_layerfeature.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "qv_file/qv_file_format/qv_record_block.h"
#include "tools/ulog.h"

namespace {

// The text up to its first white space.
std::string firstWord(const std::string& text) {
  const size_t end = text.find_first_of(" \t\n\v\f\r");
  return end == std::string::npos ? text : text.substr(0, end);
}

const RecordBlockLog kLayerBlockLog = {"open file failed-----errno:",
                                       nullptr,
                                       "compress data len read file failed-----errno:",
                                       nullptr,
                                       "malloc failed",
                                       "compress data read file failed-----errno:",
                                       "fclose error",
                                       ",errmsg:",
                                       RecordCloseRule::KeepFailure};

const RecordBlockLog kStyleBlockLog = {"open file failed-----errno:",
                                       "file size error",
                                       "read file failed-----errno:",
                                       "file size error",
                                       "malloc failed",
                                       "read file failed-----errno:",
                                       "fclose error",
                                       "errmsg:",
                                       RecordCloseRule::KeepFailure};

}  // namespace

Layerfeature::Layerfeature()
    : LAYERTYPE("none"),
      LAYERPROTOCOL("none"),
      LAYERNAME("none"),
      LAYERPATH(0),
      LAYERBITMAP(0),
      LAYERVECTORGRAPH(0),
      LAYERRECOGN(0),
      m_compress_layer_site(0),
      m_compress_layer_len(0),
      m_compress_layer_data(nullptr) {}

Layerfeature::~Layerfeature() { release(); }

Layerfeature::Layerfeature(Layerfeature&& other) noexcept
    : LAYERTYPE(std::move(other.LAYERTYPE)),
      LAYERPROTOCOL(std::move(other.LAYERPROTOCOL)),
      LAYERNAME(std::move(other.LAYERNAME)),
      LAYERPATH(other.LAYERPATH),
      LAYERBITMAP(other.LAYERBITMAP),
      LAYERVECTORGRAPH(other.LAYERVECTORGRAPH),
      LAYERRECOGN(other.LAYERRECOGN),
      m_compress_layer_site(other.m_compress_layer_site),
      m_compress_layer_len(other.m_compress_layer_len),
      m_compress_layer_data(other.m_compress_layer_data) {
  other.m_compress_layer_data = nullptr;
  other.m_compress_layer_len = 0;
}

Layerfeature& Layerfeature::operator=(Layerfeature&& other) noexcept {
  if (this != &other) {
    release();
    LAYERTYPE = std::move(other.LAYERTYPE);
    LAYERPROTOCOL = std::move(other.LAYERPROTOCOL);
    LAYERNAME = std::move(other.LAYERNAME);
    LAYERPATH = other.LAYERPATH;
    LAYERBITMAP = other.LAYERBITMAP;
    LAYERVECTORGRAPH = other.LAYERVECTORGRAPH;
    LAYERRECOGN = other.LAYERRECOGN;
    m_compress_layer_site = other.m_compress_layer_site;
    m_compress_layer_len = other.m_compress_layer_len;
    m_compress_layer_data = other.m_compress_layer_data;
    other.m_compress_layer_data = nullptr;
    other.m_compress_layer_len = 0;
  }
  return *this;
}

void Layerfeature::release() {
  std::free(m_compress_layer_data);
  m_compress_layer_data = nullptr;
  m_compress_layer_len = 0;
}

int Layerfeature::set_layerfeature(std::vector<ModuleItem>& items, std::string path) {
  for (const ModuleItem& item : items) {
    const std::string& key = item.key;
    if (key == "LAYERTYPE") {
      LAYERTYPE = item.value;
    } else if (key == "LAYERPROTOCOL") {
      LAYERPROTOCOL = item.value;
    } else if (key == "LAYERNAME") {
      LAYERNAME = item.value;
    } else if (key == "LAYERPATH") {
      LAYERPATH = record_int_value(item.value);
    } else if (key == "LAYERVECTORGRAPH") {
      LAYERVECTORGRAPH = record_int_value(item.value);
    } else if (key == "LAYERRECOGN") {
      LAYERRECOGN = record_int_value(item.value);
    } else if (key == "LAYERBITMAP") {
      LAYERBITMAP = record_int_value(item.value);
      m_compress_layer_site = LAYERBITMAP;
      if (LAYERBITMAP == 0) continue;
      const int64_t site = LAYERBITMAP;
      RecordBlockRead r = read_record_block(path, site, false);
      // The held bytes are replaced once the new block is known to fit; the
      // length always describes what is held.
      take_record_bytes(r, m_compress_layer_data, m_compress_layer_len);
      // The two site lines carry the sizes and are logged here.
      if (r.stage == RecordBlockStage::ShortFile) {
        LOG(ERROR) << "compress data m_compress_layer_site error."
                   << "file_size:" << r.fileSize << "m_compress_layer_site:" << site;
      } else if (r.stage == RecordBlockStage::LengthPastEnd) {
        LOG(ERROR) << "compress data m_compress_layer_site error."
                   << " file_size:" << r.fileSize << " m_compress_layer_len:" << r.length
                   << " m_compress_layer_site:" << site;
      }
      const int code = report_record_block(r, kLayerBlockLog);
      if (code != QV_SUCCESS) return code;
    }
  }
  return QV_SUCCESS;
}

void Layerfeature::get_layerfeature(std::vector<ModuleItem>& items) {
  items.clear();
  items.push_back({"LAYERTYPE", LAYERTYPE});
  items.push_back({"LAYERPROTOCOL", LAYERPROTOCOL});
  items.push_back({"LAYERNAME", firstWord(LAYERNAME)});
  items.push_back({"LAYERPATH", std::to_string(LAYERPATH)});
  items.push_back({"LAYERBITMAP", std::to_string(LAYERBITMAP)});
  items.push_back({"LAYERVECTORGRAPH", std::to_string(LAYERVECTORGRAPH)});
  items.push_back({"LAYERRECOGN", std::to_string(LAYERRECOGN)});
}

int Layerfeature::get_uncompress_layer_data(unsigned char*& pixels, int size, int rle_version) {
  if (m_compress_layer_data == nullptr || m_compress_layer_site == 0) {
    LOG(WARNING) << " m_compress_layer_data null";
    return QV_SUCCESS;
  }
  const bool old = rle_version == 1;
  const bool ok =
      decode_record_bytes(pixels, size, m_compress_layer_data, m_compress_layer_len, old,
                          old ? " uncompress_data_by_rle_1_to_14 error" : " uncompress_data_by_rle error");
  return ok ? QV_SUCCESS : QV_ERR_DECOMPRESS;
}

int Layerfeature::set_compress_layer_data(unsigned char* pixels, int size, int rle_version) {
  return code_record_bytes(pixels, size, m_compress_layer_data, m_compress_layer_len, rle_version == 1);
}

int Layerfeature::set_compress_layer_data_for_userstyle(unsigned char* bytes, int size) {
  release();
  if (size < 0 || (size > 0 && bytes == nullptr)) {
    LOG(ERROR) << "malloc error";
    return QV_ERR_ALLOC;
  }
  if (size == 0) return QV_SUCCESS;
  auto* copy = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
  if (copy == nullptr) {
    LOG(ERROR) << "malloc error";
    return QV_ERR_ALLOC;
  }
  std::memcpy(copy, bytes, static_cast<size_t>(size));
  m_compress_layer_data = copy;
  m_compress_layer_len = size;
  return QV_SUCCESS;
}

void Layerfeature::change_sites_for_bitmap_path_graph_recogn(int bitmap, int path, int graph, int recogn) {
  if (bitmap > 0) LAYERBITMAP = bitmap;
  if (path > 0) LAYERPATH = path;
  if (graph > 0) LAYERVECTORGRAPH = graph;
  if (recogn > 0) LAYERRECOGN = recogn;
}

Stylefeature::Stylefeature() : m_style_site(0), m_style_len(0), m_style_data(nullptr) {}

Stylefeature::~Stylefeature() { std::free(m_style_data); }

int Stylefeature::get_style(std::string path, int site) {
  m_style_site = site;
  if (site <= 0) {
    LOG(ERROR) << "wrong m_style_site value:" << site;
    return QV_ERR_STYLE_SITE;
  }
  RecordBlockRead r = read_record_block(path, site, false);
  take_record_bytes(r, m_style_data, m_style_len);
  return report_record_block(r, kStyleBlockLog);
}
