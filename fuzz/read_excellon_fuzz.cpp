// Drill text of any shape: the reader must neither crash nor hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/drill/excellon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kv::DrillFile f = kv::read_excellon(text, "fuzz.drl");
  for (const kv::Hole& h : f.holes) {
    if (h.diameter < 0.0) __builtin_trap();
  }
  return 0;
}
