// A fonts folder in a temporary folder, set as the engine's fonts folder
// while it lives, for the tests whose font paths must reach Java unchanged.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "qv_javacaller/qv_javacaller.h"
#include "support/test_support.h"

namespace jvmtest {

class FontsFolder {
 public:
  FontsFolder() : previous_(QvjavaCaller::fontsFolder()) { QvjavaCaller::setFontsFolder(dir_.path()); }
  ~FontsFolder() { QvjavaCaller::setFontsFolder(previous_); }
  FontsFolder(const FontsFolder&) = delete;
  FontsFolder& operator=(const FontsFolder&) = delete;

  const std::string& path() const { return dir_.path(); }
  // The path of a font file of that name in the folder, made when missing.
  std::string font(const std::string& name) const {
    const std::string file = dir_.file(name);
    struct stat st;
    if (stat(file.c_str(), &st) != 0) std::ofstream(file) << "font";
    return file;
  }

 private:
  testsupport::TempDir dir_;
  std::string previous_;
};

}  // namespace jvmtest
