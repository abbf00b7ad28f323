// Extension reports of any shape: keys come out upper-cased and non-empty.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/identify/identify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kv::ExtensionReport report = kv::read_extrep(text);
  for (const auto& [key, value] : report) {
    if (key.empty() || value.empty()) __builtin_trap();
    for (char c : key) {
      if (c >= 'a' && c <= 'z') __builtin_trap();
    }
    // Identification with the report must answer for any extension it holds.
    (void)kv::identify_layer("board." + key, nullptr, report);
  }
  return 0;
}
