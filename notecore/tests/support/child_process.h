// A test body run in a forked child process, ended when it is still stuck
// after a deadline (a lock that waits for its own process, threads that
// wait for each other in a circle).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace notetest {

// Runs `body` in a child process and returns its exit code; a child that is
// still running after `seconds` is ended by SIGALRM and gives -SIGALRM.
inline int runInChild(const std::function<int()>& body, unsigned seconds = 30) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(seconds);
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1000;
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

}  // namespace notetest
