#pragma once
// A program run as a child process by a test: its arguments, environment changes, standard
// error read through a pipe, and waiting with a time limit.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

class ChildProcess {
 public:
  // `env`: variables to set ("NAME", "value") or, with no value, to remove.
  ChildProcess(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::optional<std::string>>>& env);
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Waits for a line of standard error containing `text`; the line, or none on timeout or
  // when the child closed standard error.
  std::optional<std::string> wait_for_line(const std::string& text,
                                           std::chrono::milliseconds timeout);
  // Waits for the end; the exit status (-signal when killed by one), none on timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  // Everything read from standard error so far (wait() reads the rest).
  const std::string& error_output() const { return stderr_; }

 private:
  void read_available(int timeout_ms);

  pid_t pid_ = -1;
  int stderr_fd_ = -1;
  std::string stderr_;
  std::optional<int> status_;
};

}  // namespace kv::test
