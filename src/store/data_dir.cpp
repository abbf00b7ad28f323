/*
 * Finds the folder for settings and libraries. data_dir looks at KELVORA_HOME first and otherwise
 * returns the path that default_data_dir works out once per run. The choice takes its inputs as
 * values, so it can run without the real environment; its probe is the one part that touches the
 * disk.
 */
#include "store/data_dir.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/program_path.h"
#include "platform/text.h"

namespace kv {

bool write_probe(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return false;
  const auto file = dir / kWriteProbeFileName;
  if (!write_file_atomic(file, "ok")) return false;
  // A failed removal does not change the answer, since the write has already succeeded.
  std::filesystem::remove(file, ec);
  return true;
}

std::optional<std::filesystem::path> data_dir_from_home_variable(const char* value) {
  if (value == nullptr) return std::nullopt;
  const std::string_view v(value);
  // trim only tests for blankness; the path keeps its spaces, so " /data" stays a relative path.
  if (!is_valid_utf8(v) || trim(v).empty()) return std::nullopt;
  return std::filesystem::path(std::string(v));
}

std::filesystem::path choose_default_data_dir(const DataDirSources& s) {
  if (s.executable && s.executable->has_parent_path()) {
    const auto config = s.executable->parent_path() / "config";
    if (s.probe && s.probe(config)) return config;
  }
  // The per-user folder; XDG asks to ignore a relative XDG_CONFIG_HOME.
  if (s.xdg_config_home && !s.xdg_config_home->empty() &&
      std::filesystem::path(*s.xdg_config_home).is_absolute()) {
    return std::filesystem::path(*s.xdg_config_home) / "Kelvora";
  }
  if (s.home && !s.home->empty()) return std::filesystem::path(*s.home) / ".config" / "Kelvora";
  return s.working_dir / "kelvora-data";
}

std::filesystem::path default_data_dir() {
  // Fixed by the first call, so a later change of HOME or of the working directory cannot move
  // this folder.
  static std::once_flag once;
  static std::filesystem::path dir;
  std::call_once(once, [] {
    DataDirSources s;
    s.executable = executable_path();
    if (const char* x = std::getenv("XDG_CONFIG_HOME")) s.xdg_config_home = x;
    if (const char* h = std::getenv("HOME")) s.home = h;
    std::error_code ec;
    s.working_dir = std::filesystem::current_path(ec);
    if (ec) s.working_dir = ".";
    dir = choose_default_data_dir(s);
  });
  return dir;
}

std::filesystem::path data_dir() {
  if (auto home = data_dir_from_home_variable(std::getenv("KELVORA_HOME"))) return *home;
  return default_data_dir();
}

}  // namespace kv
