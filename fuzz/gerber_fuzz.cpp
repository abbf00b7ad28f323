// Feeds arbitrary bytes to the Gerber reader: it must never crash, hang or blow up memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/gerber/parser.h"
#include "core/identify/identify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kv::GerberLayer layer = kv::parse_gerber(text, "fuzz.gbr");
  // Touch what callers read first, so that broken records show up here.
  std::size_t n = layer.objects.size() + layer.warnings.size() + layer.comments.size();
  for (const kv::GerberObject& o : layer.objects) n += o.attributes ? o.attributes->size() : 0;
  // The identification reads the names inside the file; the name itself comes from the data.
  const std::string_view name = text.substr(0, std::min<std::size_t>(text.size(), 40));
  n += kv::identify_layer(name, &layer, {}).reason.size();
  n += kv::identify_layer("fuzz.art", &layer, {}).label.size();
  return n == static_cast<std::size_t>(-1) ? 1 : 0;
}
