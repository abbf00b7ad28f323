/*
 * Runs a program by path, reads its standard output to the end and only then waits for it; waiting
 * first could hang once the output filled the pipe. The exit code stays -1 when the program could
 * not be started or was ended by a signal.
 */
#include "support/external_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace kv::test {

CommandResult run_program(const std::vector<std::string>& argv) {
  CommandResult result;
  if (argv.empty()) return result;
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fd[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop below would never see the end of the
  // output.
  close(pipe_fd[1]);
  if (rc != 0) {
    close(pipe_fd[0]);
    return result;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = read(pipe_fd[0], buf, sizeof buf);
    if (n <= 0) break;
    result.output.append(buf, static_cast<std::size_t>(n));
  }
  close(pipe_fd[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

bool have_program(const std::filesystem::path& program) {
  return access(program.c_str(), X_OK) == 0;
}

std::filesystem::path tools_dir() {
  // An empty variable counts as unset.
  if (const char* v = std::getenv("KV_SOURCE_DIR"); v != nullptr && *v != '\0') {
    return std::filesystem::path(v) / "tests" / "tools";
  }
  // Takes the sibling of the fixtures folder: /x/tests/fixtures gives /x/tests/tools.
  return std::filesystem::path(KV_DEFAULT_FIXTURES_DIR).parent_path() / "tools";
}

}  // namespace kv::test
