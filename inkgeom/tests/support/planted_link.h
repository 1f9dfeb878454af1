// A link planted at an output's name, leading to a file outside that holds
// "outside" or to nothing at all, and the check that a writer left both
// alone.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace testsupport {

class PlantedLink {
 public:
  PlantedLink(std::string link, std::string target, bool dangling)
      : link_(std::move(link)), target_(std::move(target)), dangling_(dangling) {
    if (!dangling_) std::ofstream(target_, std::ios::binary | std::ios::trunc) << "outside";
    std::filesystem::create_symlink(target_, link_);
  }

  const std::string& path() const { return link_; }
  const char* kind() const { return dangling_ ? "a dangling link" : "a link to a file"; }

  // The link is still a link, and what it leads to holds what it held (or is
  // still missing).
  ::testing::AssertionResult untouched() const {
    if (!std::filesystem::is_symlink(link_)) return ::testing::AssertionFailure() << link_ << " is no longer a link";
    if (dangling_) {
      if (std::filesystem::exists(target_)) return ::testing::AssertionFailure() << target_ << " was made";
    } else if (readFile(target_) != "outside") {
      return ::testing::AssertionFailure() << target_ << " was changed";
    }
    return ::testing::AssertionSuccess();
  }

 private:
  std::string link_;
  std::string target_;
  bool dangling_;
};

}  // namespace testsupport
