#pragma once
// Running other programs: always by argument list through posix_spawn, never through a
// shell, so no file name or text can change what runs. The program is looked up in PATH.
// Its standard error goes to /dev/null (desktop tools are chatty); standard input is
// /dev/null.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct ProgramRun {
  bool started = false;
  int exit_status = -1;  // -1 when it ended by a signal
  std::string output;    // standard output, when captured
};

// Runs `argv` (argv[0] the program) and waits for it to end.
ProgramRun run_program(const std::vector<std::string>& argv, bool capture_output);

// Starts `argv` and lets it run on; a thread of its own waits for it to end.
bool start_program(const std::vector<std::string>& argv);

// The program's full path when PATH has it.
std::optional<std::filesystem::path> find_program(std::string_view name);

}  // namespace kv
