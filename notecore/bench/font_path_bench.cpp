// The font-path check of the text up-calls (a regular file inside the fonts
// folder, links and ".." resolved) against the plain regular-file check it
// replaced, measured in the same run on a font inside the folder (the usual
// case; a refused path adds a warning line to the log).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qv_javacaller/qv_javacaller.h"

namespace {

struct Fonts {
  Fonts() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fontbench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    std::filesystem::create_directory(folder + "/fonts");
    std::ofstream(folder + "/fonts/a.ttf") << "font";
    std::ofstream(folder + "/outside.ttf") << "font";
    QvjavaCaller::setFontsFolder(folder + "/fonts");
  }
  ~Fonts() { std::filesystem::remove_all(folder); }
  std::string folder;
};

const Fonts& fonts() {
  static const Fonts f;
  return f;
}

std::string font() { return fonts().folder + "/fonts/a.ttf"; }

void BM_FontPathForJava(benchmark::State& state) {
  const std::string path = font();
  for (auto _ : state) benchmark::DoNotOptimize(QvjavaCaller::fontPathForJava(path));
}

void BM_RegularFileCheck(benchmark::State& state) {
  const std::string path = font();
  for (auto _ : state) benchmark::DoNotOptimize(QvjavaCaller::resolveFontPath(path));
}

BENCHMARK(BM_FontPathForJava);
BENCHMARK(BM_RegularFileCheck);

}  // namespace
