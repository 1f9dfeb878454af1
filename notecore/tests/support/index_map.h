// The current index of a note file as a map from key to site (empty when
// the reader refuses the index).
#pragma once

#include <map>
#include <string>

#include "qv_file/qv_file_format/qv_parse_fileindex.h"
#include "qv_file/qv_file_load.h"

namespace notetest {

inline std::map<std::string, uint32_t> indexOf(const std::string& path) {
  Fileindex index;
  std::map<std::string, uint32_t> out;
  if (QvfileLoad().load_fileindex(path, index) != 0) return out;
  for (const ModuleQvIndexItem& e : index.m_fileindex_modulesiis) out[e.key] = e.site;
  return out;
}

}  // namespace notetest
