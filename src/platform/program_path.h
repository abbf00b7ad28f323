#pragma once
// Where the running program lives.
#include <filesystem>
#include <optional>

namespace kv {

// Full path of the running executable, when the system can tell.
std::optional<std::filesystem::path> executable_path();

}  // namespace kv
