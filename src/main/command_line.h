#pragma once
// The program's command line: "--new-window" anywhere (exactly, byte for byte) opens a window
// of its own even while another instance runs; the first other argument that names an
// existing file or folder (its metadata can be read) is opened, as an absolute path.
// Arguments naming nothing, and empty ones, are skipped.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace kv {

struct CommandLine {
  bool new_window = false;
  std::optional<std::filesystem::path> start_path;
  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// `args` without the program's own name.
CommandLine parse_command_line(std::span<const std::string> args);

}  // namespace kv
