/*
 * Starts child processes with posix_spawnp and collects their exit status, and searches PATH for
 * executables. run_program() and start_program() share spawn(), which sets up the child's standard
 * streams and optionally a pipe for its output. The first drains that pipe and then waits in the
 * calling thread; the second leaves the waiting to a detached thread.
 */
#include "main/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

extern char** environ;

namespace kv {

namespace {

struct Spawned {
  pid_t pid = -1;
  int output_fd = -1;
};

// A pid of -1 in the result means nothing was started. Otherwise the caller must reap the pid and
// close output_fd if it is not -1.
Spawned spawn(const std::vector<std::string>& argv, bool capture_output) {
  Spawned s;
  if (argv.empty()) return s;
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which must stay unchanged until the spawn call
  // returns; the cast just satisfies the char* signature.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  if (capture_output && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return s;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // dup2 clears close-on-exec on the copy, so the child keeps its standard output while both
  // original pipe ends close at exec.
  if (capture_output) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the read loop in run_program() would never see end of
  // file.
  if (capture_output) ::close(pipe_fds[1]);
  if (rc != 0) {
    if (capture_output) ::close(pipe_fds[0]);
    return s;
  }
  s.pid = pid;
  s.output_fd = capture_output ? pipe_fds[0] : -1;
  return s;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProgramRun run_program(const std::vector<std::string>& argv, bool capture_output) {
  ProgramRun run;
  const Spawned s = spawn(argv, capture_output);
  if (s.pid < 0) return run;
  run.started = true;
  // Reading comes before waiting: a child that fills the pipe blocks until someone reads, and
  // waiting first would deadlock.
  if (s.output_fd >= 0) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(s.output_fd, buf, sizeof(buf));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      run.output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(s.output_fd);
  }
  run.exit_status = wait_for(s.pid);
  return run;
}

bool start_program(const std::vector<std::string>& argv) {
  const Spawned s = spawn(argv, false);
  if (s.pid < 0) return false;
  try {
    // Without a wait, each finished child would remain a zombie while this program runs.
    std::thread([pid = s.pid] { (void)wait_for(pid); }).detach();
  } catch (const std::system_error&) {
    // No thread to wait with: the child stays a zombie until the program ends.
  }
  return true;
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    // Without a colon, substr(0, npos) takes the whole rest. "/usr/bin:/bin" gives "/usr/bin",
    // then "/bin", and the first match wins.
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    // An empty PATH entry conventionally means the current directory; it is skipped here.
    if (dir.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace kv
