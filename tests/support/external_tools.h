#pragma once
// Running the independent readers (Debian's ezdxf, rsvg-convert, gerbv, chromium) from
// tests.
#include <filesystem>
#include <string>
#include <vector>

namespace kv::test {

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output (standard error is discarded unless redirected)
};

// Runs the program with its arguments (no shell; arguments are passed as they are).
CommandResult run_program(const std::vector<std::string>& argv);

// True when the program file exists and is executable.
bool have_program(const std::filesystem::path& program);

// tests/tools of this repository.
std::filesystem::path tools_dir();

}  // namespace kv::test
