// Template blocks of new pages and files. Page, layer and keyword insertion
// live in qv_file_add_pages.cpp.
#include "qv_file/qv_file_operation/qv_file_add.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qv_basic/qv_file.h"
#include "qv_basic/qv_fileio.h"
#include "qv_basic/qv_utility.h"
#include "qv_file/qv_file_format/qv_record_block.h"
#include "qv_file_change_internal.h"
#include "tools/ulog.h"

std::string style_key(const std::string& name, const std::string& md5) {
  if (md5.empty() || md5 == "0") return name;
  return name + md5;
}

bool is_plain_style_name(const std::string& key) {
  return !key.empty() && key != "." && key.find('/') == std::string::npos && key.find("..") == std::string::npos &&
         key.find_first_of(std::string("<>:\0", 4)) == std::string::npos;
}

bool system_style_file(const std::string& key, std::string& file) {
  if (!is_plain_style_name(key)) {
    LOG(ERROR) << "style name is not a plain file name, refused:" << key;
    return false;
  }
  std::string dir = get_system_style_dir();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  file = dir + key;
  // A link inside the folder must not lead out of it.
  char resolvedDir[PATH_MAX];
  char resolvedFile[PATH_MAX];
  if (realpath(file.c_str(), resolvedFile) != nullptr && realpath(dir.c_str(), resolvedDir) != nullptr) {
    const std::string inside = std::string(resolvedDir) + "/";
    if (std::strncmp(resolvedFile, inside.c_str(), inside.size()) != 0) {
      LOG(ERROR) << "style file resolves outside the style folder, refused:" << key;
      return false;
    }
  }
  return true;
}

bool read_system_style(const std::string& file, MallocBytes& data, uint32_t& length) {
  FILE* fp = qv_fopen(file, "rb");
  if (fp == nullptr) {
    LOG(ERROR) << "ERROR para style_fp is null";
    return false;
  }
  bool ok = false;
  const int64_t size = qv_stream_size(fp);
  if (size < 0 || fseek(fp, 0, SEEK_SET) != 0 || !read_u32_from_stream(fp, length)) {
    LOG(ERROR) << "content size write failed-----errno:" << qvchange::errnoText();
  } else if (length == 0 || static_cast<int64_t>(length) > size - 4 || length >= static_cast<uint32_t>(INT_MAX)) {
    LOG(ERROR) << "style data length out of range:" << length << " file size:" << size;
  } else {
    data.reset(static_cast<unsigned char*>(calloc(static_cast<size_t>(length) + 1, 1)));
    if (!data) {
      LOG(ERROR) << "malloc failed";
    } else if (fread(data.get(), 1, length, fp) != length) {
      LOG(ERROR) << "content write file failed------errno:" << qvchange::errnoText();
    } else {
      ok = true;
    }
  }
  if (fclose(fp) != 0) {
    LOG(ERROR) << "fclose error";
    ok = false;
  }
  return ok;
}

namespace {

bool pathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

int append_style_block(FILE*& fp, bool user, const std::string& key, const std::string& picture) {
  if (user) {
    FILE* src = qv_fopen(picture, "rb");
    if (src == nullptr) {
      LOG(ERROR) << "ERROR para fp is null";
      return QV_ERR_READ;
    }
    if (!write_user_styledata_to_file(fp, src)) {
      if (src != nullptr) fclose(src);
      return fp == nullptr ? QV_ERR_WRITE : QV_ERR_READ;
    }
    return QV_SUCCESS;
  }
  std::string file;
  if (!system_style_file(key, file)) return QV_ERR_READ;
  MallocBytes data;
  uint32_t length = 0;
  if (!read_system_style(file, data, length)) return QV_ERR_READ;
  if (!write_data_to_file(fp, data.get(), static_cast<int>(length))) {
    LOG(ERROR) << "write_data_to_file error";
    return QV_ERR_WRITE;
  }
  return QV_SUCCESS;
}

bool QvfileAdd::generate_styledata(FILE*& fp, std::string name, std::string /*md5*/, std::string picture_path) {
  if (starts_with(name, "user_")) {
    if (!pathExists(picture_path)) {
      LOG(ERROR) << "user style file not found";
      return false;
    }
    if (append_style_block(fp, true, name, picture_path) != QV_SUCCESS) {
      LOG(ERROR) << "write user style data into file failed";
      return false;
    }
    return true;
  }
  return append_style_block(fp, false, name, picture_path) == QV_SUCCESS;
}
