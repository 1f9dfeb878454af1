#include "qv_basic/qv_filelock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/ulog.h"

std::mutex FileLock::global_mutex;
std::map<std::string, std::shared_ptr<std::mutex>> FileLock::file_mutexes_;
std::map<std::string, bool> FileLock::file_locked_;
std::map<std::string, std::deque<std::shared_ptr<std::condition_variable>>> FileLock::file_waiting_;

namespace {

// Whole-file lock request for an OFD lock; l_pid must be 0.
struct flock whole_file(short type) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  fl.l_pid = 0;
  return fl;
}

void wake_head(std::deque<std::shared_ptr<std::condition_variable>>& queue) {
  if (!queue.empty()) queue.front()->notify_one();
}

}  // namespace

FileLock::FileLock(const std::string& path) : file_path_(path) {}

FileLock::~FileLock() {
  if (locked_) unlock();
}

std::shared_ptr<std::mutex> FileLock::get_mutex_for_file(const std::string& path) {
  std::lock_guard<std::mutex> guard(global_mutex);
  auto& slot = file_mutexes_[path];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

bool& FileLock::get_lock_state_for_file(const std::string& path) {
  std::lock_guard<std::mutex> guard(global_mutex);
  return file_locked_[path];
}

std::deque<std::shared_ptr<std::condition_variable>>& FileLock::get_waiting_queue_for_file(
    const std::string& path) {
  std::lock_guard<std::mutex> guard(global_mutex);
  return file_waiting_[path];
}

bool FileLock::lock() {
  std::shared_ptr<std::mutex> path_mutex = get_mutex_for_file(file_path_);
  std::unique_lock<std::mutex> guard(*path_mutex);
  bool& path_locked = get_lock_state_for_file(file_path_);
  auto& queue = get_waiting_queue_for_file(file_path_);

  // Each call sleeps on its own condition variable, so only the head of the
  // queue is ever woken and nobody overtakes an earlier arrival.
  auto mine = std::make_shared<std::condition_variable>();
  queue.push_back(mine);
  mine->wait(guard, [&] { return !path_locked && queue.front() == mine; });
  queue.pop_front();
  path_locked = true;

  struct stat st;
  if (stat(file_path_.c_str(), &st) != 0) {
    // No file yet: held inside the process only.
    locked_ = true;
    return true;
  }

  if (fd_ == -1) {
    fd_ = open(file_path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ == -1) {
      path_locked = false;
      wake_head(queue);
      LOG(ERROR) << "file_lock wrong fd_";
      return false;
    }
  }

  struct flock fl = whole_file(F_WRLCK);
  int rc;
  do {
    rc = fcntl(fd_, F_OFD_SETLKW, &fl);
  } while (rc == -1 && errno == EINTR);
  if (rc == -1) {
    LOG(ERROR) << "file_lock fcntl lock failed: " << strerror(errno);
    close(fd_);
    fd_ = -1;
    path_locked = false;
    wake_head(queue);
    return false;
  }

  locked_ = true;
  return true;
}

void FileLock::unlock() {
  std::shared_ptr<std::mutex> path_mutex = get_mutex_for_file(file_path_);
  std::lock_guard<std::mutex> guard(*path_mutex);
  bool& path_locked = get_lock_state_for_file(file_path_);
  if (!path_locked || !locked_) {
    LOG(WARNING) << "Attempt to unlock a file that is not locked: " << file_path_;
    return;
  }
  if (fd_ != -1) {
    struct flock fl = whole_file(F_UNLCK);
    if (fcntl(fd_, F_OFD_SETLK, &fl) == -1) {
      LOG(ERROR) << "file_lock fcntl unlock failed: " << strerror(errno);
    }
    // Closing the last descriptor of the description drops the lock anyway.
    close(fd_);
    fd_ = -1;
  }
  path_locked = false;
  locked_ = false;
  wake_head(get_waiting_queue_for_file(file_path_));
}
