// Drill text of any shape: the reader must neither crash nor hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/board/loader.h"
#include "core/drill/excellon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kv::DrillFile f = kv::read_excellon(text, "fuzz.drl");
  // With the defaults a parameter file gives, and through the sniffer of drill programs.
  const kv::DrillFile g =
      kv::read_excellon(text, "fuzz.rou", kv::DrillDefaults{false, true, 2u, 4u, false});
  for (const kv::Hole& h : g.holes) {
    if (h.diameter < 0.0) __builtin_trap();
  }
  if (kv::sniff_layer_bytes(text, "ROU") == kv::FileKind::Gerber && text.empty()) __builtin_trap();
  for (const kv::Hole& h : f.holes) {
    if (h.diameter < 0.0) __builtin_trap();
  }
  return 0;
}
