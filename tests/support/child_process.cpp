/*
 * Spawns a program and gathers its standard error through a pipe, which is read only while a
 * caller waits. wait_for_line() and wait() both go through read_available() and add to one buffer,
 * so text read by one is still there for the other. A descriptor of -1 marks the end of the
 * stream, and a stored status marks a child already reaped.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace kv::test {

ChildProcess::ChildProcess(
    const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& env) {
  // Keyed by name, so an override replaces the inherited value and does not add a second entry for
  // the same variable.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq != nullptr) vars[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [name, value] : env) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> env_text;
  for (const auto& [name, value] : vars) env_text.push_back(name + "=" + value);
  // Pointers are taken only once env_text is complete, since growing the vector could move the
  // strings they point into.
  std::vector<char*> envp;
  for (std::string& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  int fds[2];
  // Close-on-exec keeps the original pipe ends out of the new program. The copy made by dup2 as
  // its standard error does not carry the flag and stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return;
  }
  pid_ = pid;
  stderr_fd_ = fds[0];
}

ChildProcess::~ChildProcess() {
  // After a reap the system may give the same pid to another process, so a child with a stored
  // status must not be signalled.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (stderr_fd_ >= 0) ::close(stderr_fd_);
}

void ChildProcess::read_available(int timeout_ms) {
  if (stderr_fd_ < 0) return;
  pollfd p{stderr_fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  char buf[4096];
  const ssize_t n = ::read(stderr_fd_, buf, sizeof(buf));
  if (n > 0) {
    stderr_.append(buf, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    ::close(stderr_fd_);
    stderr_fd_ = -1;
  }
}

std::optional<std::string> ChildProcess::wait_for_line(const std::string& text,
                                                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::size_t at = stderr_.find(text);
    if (at != std::string::npos) {
      const std::size_t begin = stderr_.rfind('\n', at);
      const std::size_t end = stderr_.find('\n', at);
      // A match without its newline is an unfinished line, so reading goes on. With "a\nready 80"
      // buffered, a search for "ready" returns only once the next newline arrives.
      if (end != std::string::npos) {
        const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
        return stderr_.substr(from, end - from);
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Tested after the search, so a line already in the buffer is found even with no time left.
    if (left.count() <= 0 || stderr_fd_ < 0) return std::nullopt;
    read_available(static_cast<int>(left.count()));
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Draining while waiting keeps a child that writes a lot from blocking on a full pipe and
    // never ending.
    read_available(10);
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      while (stderr_fd_ >= 0) read_available(100);
      // Exit code 3 gives 3; death by SIGKILL gives -9.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  }
}

}  // namespace kv::test
