/*
 * Asks Linux's /proc/self/exe link for the running executable; failure gives no path.
 */
#include "platform/program_path.h"

#include <system_error>

namespace kv {

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

}  // namespace kv
