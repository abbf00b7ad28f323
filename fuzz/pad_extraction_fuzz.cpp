// Gerber text of any shape as a paste layer, and as solder mask and copper of one side: pad
// extraction must neither crash nor hang, and must number its pads 1..n.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/gerber/object_geometry.h"
#include "core/gerber/parser.h"
#include "core/pads/copper_mask.h"
#include "core/pads/paste_pads.h"

namespace {

void check(const std::vector<kv::PadRecord>& pads) {
  for (std::size_t i = 0; i < pads.size(); ++i) {
    if (pads[i].id != i + 1 || pads[i].outline.size() < 3 || !(pads[i].area >= 0.0))
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 32 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kv::GerberLayer layer = kv::parse_gerber(text, "fuzz.gbr");
  // Big layers only cost time: what is looked for here is crashes and hangs.
  if (layer.objects.size() > 300) return 0;
  std::size_t points = 0;
  for (const kv::GerberObject& o : layer.objects)
    for (const kv::Ring& r : kv::object_polygon_set(o)) points += r.size();
  if (points > 20000) return 0;
  check(kv::extract_pads_from_regions(layer, kv::LayerSide::Top));
  // The layer as openings over itself, with every filter on.
  kv::Hole hole;
  hole.diameter = 0.3;
  if (!layer.objects.empty()) {
    hole.x = layer.objects.front().bbox.min_x;
    hole.y = layer.objects.front().bbox.min_y;
  }
  const kv::PadFilterFlags all{true, true, true, true};
  check(kv::extract_pads_copper_mask(layer, layer, {hole}, {}, kv::BBox{}, kv::LayerSide::Top, all)
            .pads);
  return 0;
}
