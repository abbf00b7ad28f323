#pragma once
// The data directory: where settings and libraries live.
//
// KELVORA_HOME, when set, valid UTF-8 and not blank, is used exactly as set (consulted on
// every call). Otherwise the fallback, decided once per run: "config" beside the executable
// when a write test there succeeds; else the per-user configuration folder
// ($XDG_CONFIG_HOME/Kelvora, or ~/.config/Kelvora); else "kelvora-data" in the working
// directory of the first call, made absolute then.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kv {

std::filesystem::path data_dir();
std::filesystem::path default_data_dir();
// Creates the folder with its parents and writes and deletes the file ".kelvora_write_probe"
// in it; true when both the creation and the write succeeded.
bool write_probe(const std::filesystem::path& dir);

// The value of KELVORA_HOME as the data directory, or nothing when it is unset, not UTF-8
// or only white space.
std::optional<std::filesystem::path> data_dir_from_home_variable(const char* value);

// What the fallback is decided from; the real run fills it from the process.
struct DataDirSources {
  std::optional<std::filesystem::path> executable;
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> home;
  std::filesystem::path working_dir;
  std::function<bool(const std::filesystem::path&)> probe = write_probe;
};
std::filesystem::path choose_default_data_dir(const DataDirSources& s);

inline constexpr const char* kWriteProbeFileName = ".kelvora_write_probe";

}  // namespace kv
