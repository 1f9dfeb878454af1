// Pieces the facade's sources share.
#pragma once

#include "qv_basic/qv_drawing.h"
#include "tools/ulog.h"

namespace qvapi {

// The Begin line on construction and the End line with the elapsed
// milliseconds when the member returns; both only when `enabled`.
class MemberLog {
 public:
  explicit MemberLog(const char* name, bool enabled = true) : name_(name), enabled_(enabled) {
    if (enabled_) LOG(INFO) << name_ << " Begin.//////////";
  }
  ~MemberLog() {
    if (enabled_) LOG(INFO) << name_ << " End.////////// cost time:" << timer_.duration();
  }
  MemberLog(const MemberLog&) = delete;
  MemberLog& operator=(const MemberLog&) = delete;

  // Drops the End line (paths that end without it).
  void noEnd() { enabled_ = false; }
  double elapsed() { return timer_.duration(); }

 private:
  const char* name_;
  bool enabled_;
  QV_TIMER timer_;
};

}  // namespace qvapi
