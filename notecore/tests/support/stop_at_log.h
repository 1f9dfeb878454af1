// Stops a long operation half-way from another thread: the sink holds the
// operation's thread at the n-th log line containing a text until a second
// thread has run the stop call, so the stop lands at a known point.
#pragma once

#include <glog/logging.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace notetest {

class StopAtLogLine : public google::LogSink {
 public:
  StopAtLogLine(std::string needle, int nth, std::function<void()> stop)
      : needle_(std::move(needle)), nth_(nth), stop_(std::move(stop)) {
    google::AddLogSink(this);
  }
  ~StopAtLogLine() override { google::RemoveLogSink(this); }

  void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
            size_t length) override {
    if (std::string(message, length).find(needle_) == std::string::npos) return;
    if (++seen_ != nth_) return;
    // Another thread stops the operation while this one waits for it.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread stopper([&] {
      stop_();
      std::lock_guard<std::mutex> hold(m);
      done = true;
      cv.notify_one();
    });
    {
      std::unique_lock<std::mutex> hold(m);
      cv.wait(hold, [&] { return done; });
    }
    stopper.join();
    stopped_ = true;
  }
  bool stopped() const { return stopped_; }

 private:
  std::string needle_;
  int nth_;
  std::function<void()> stop_;
  int seen_ = 0;
  bool stopped_ = false;
};

}  // namespace notetest
