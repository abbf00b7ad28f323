#pragma once
// The user's per-pad aperture decisions of the loaded board, kept in memory by the
// application and stored in the project file.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/geometry/geometry.h"
#include "core/identify/layer_class.h"

namespace kv {

// Pad id (the per-side PadRecord id, stored as a signed 32-bit number) -> manual outline in
// board coordinates. An empty outline means the pad gets no opening.
using PadOverrideMap = std::unordered_map<std::int32_t, PolygonSet>;
// Pad ids whose opening the user approved.
using PadIdSet = std::unordered_set<std::int32_t>;

struct ManualEditSnapshot {
  PadOverrideMap top_overrides;
  PadOverrideMap bot_overrides;
  PadIdSet top_confirmed;
  PadIdSet bot_confirmed;
  friend bool operator==(const ManualEditSnapshot&, const ManualEditSnapshot&) = default;
};

// The overrides and confirmed ids of one side: the bottom ones for Bottom, the top ones for
// every other side.
inline PadOverrideMap& side_overrides(ManualEditSnapshot& s, LayerSide side) {
  return side == LayerSide::Bottom ? s.bot_overrides : s.top_overrides;
}
inline const PadOverrideMap& side_overrides(const ManualEditSnapshot& s, LayerSide side) {
  return side == LayerSide::Bottom ? s.bot_overrides : s.top_overrides;
}
inline PadIdSet& side_confirmed(ManualEditSnapshot& s, LayerSide side) {
  return side == LayerSide::Bottom ? s.bot_confirmed : s.top_confirmed;
}
inline const PadIdSet& side_confirmed(const ManualEditSnapshot& s, LayerSide side) {
  return side == LayerSide::Bottom ? s.bot_confirmed : s.top_confirmed;
}

// The snapshot key of a pad id (pad ids are small positive numbers; the cast keeps the bit
// pattern for the rest).
inline std::int32_t pad_key(std::uint32_t pad_id) { return static_cast<std::int32_t>(pad_id); }

}  // namespace kv
