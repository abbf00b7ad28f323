/*
 * Finds the highest-numbered copper film of a folder and marks it as the bottom side. It works on
 * records that are already classified, and the loader calls it before sorting them because the
 * side is part of the sort order.
 */
#include "core/board/layer_stack.h"

#include <algorithm>

#include "core/identify/file_names.h"
#include "core/identify/identify.h"
#include "core/identify/name_rules.h"
#include "platform/fs.h"

namespace kv {

void place_numbered_copper(std::vector<LayerRecord>& records) {
  std::vector<std::size_t> open;  // numbered films without a side of their own
  std::vector<int> position(records.size(), 0);
  int highest = 0;
  bool bottom_named = false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const LayerRecord& r = records[i];
    if (!r.gerber_layer || r.layer_class.kind != LayerKind::Copper ||
        r.layer_class.reason != kCadReason) {
      continue;
    }
    const auto m = cad_name_rule(file_stem(r.name), file_extension(r.name));
    if (!m || m->stack_position <= 0) continue;
    position[i] = m->stack_position;
    highest = std::max(highest, m->stack_position);
    if (r.layer_class.side == LayerSide::Bottom) bottom_named = true;
    if (!m->side_known &&
        !side_by_file_names(file_layer_names(*r.gerber_layer), LayerKind::Copper)) {
      open.push_back(i);
    }
  }
  // A highest number of 1 means there is only a first film, which must not become the bottom.
  if (bottom_named || highest <= 1) return;
  for (std::size_t i : open) {
    // Gaps do not matter: with l1, l2 and l4 open, l4 is the bottom.
    if (position[i] == highest) records[i].layer_class.side = LayerSide::Bottom;
  }
}

}  // namespace kv
