#include "main/command_line.h"

#include <system_error>

namespace kv {

CommandLine parse_command_line(std::span<const std::string> args) {
  CommandLine c;
  for (const std::string& arg : args) {
    if (arg == "--new-window") {
      c.new_window = true;
      continue;
    }
    if (c.start_path || arg.empty()) continue;
    std::error_code ec;
    const auto st = std::filesystem::status(arg, ec);
    if (ec || !std::filesystem::exists(st)) continue;
    // Absolute, so that the recent list and the project file name the same place later.
    std::filesystem::path p = std::filesystem::absolute(arg, ec);
    c.start_path = ec ? std::filesystem::path(arg) : p;
  }
  return c;
}

}  // namespace kv
