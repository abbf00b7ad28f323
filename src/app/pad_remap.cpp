#include "app/pad_remap.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>

namespace kv {

namespace {

// New pads by the cell of their centre (cells of the tolerance's size), so a lookup checks
// the 3 × 3 cells around the centre.
struct CentreIndex {
  // The cell of a coordinate; none for a value no cell can hold (not finite, or beyond any
  // board by many orders of magnitude).
  static std::optional<std::int64_t> cell(double v) {
    const double q = std::floor(v / kPadSignatureTolerance);
    if (!(std::fabs(q) < 1e15)) return std::nullopt;
    return static_cast<std::int64_t>(q);
  }
  static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull) ^
           static_cast<std::uint64_t>(cy);
  }
  std::unordered_multimap<std::uint64_t, std::size_t> cells;
};

bool near(double a, double b) { return std::fabs(a - b) <= kPadSignatureTolerance; }

}  // namespace

bool same_pad_signature(const PadRecord& a, const PadRecord& b) {
  return a.shape == b.shape && near(a.center.x, b.center.x) && near(a.center.y, b.center.y) &&
         near(a.width, b.width) && near(a.height, b.height);
}

std::size_t remap_side_edits(ManualEditSnapshot& edits, LayerSide side,
                             const std::vector<PadRecord>& old_pads,
                             const std::vector<PadRecord>& new_pads) {
  PadOverrideMap& overrides = side_overrides(edits, side);
  PadIdSet& confirmed = side_confirmed(edits, side);
  if (overrides.empty() && confirmed.empty()) return 0;

  std::set<std::int32_t> edited;
  for (const auto& [id, outline] : overrides) edited.insert(id);
  for (std::int32_t id : confirmed) edited.insert(id);

  std::unordered_map<std::int32_t, const PadRecord*> old_by_id;
  for (const PadRecord& p : old_pads) old_by_id.emplace(pad_key(p.id), &p);

  CentreIndex index;
  for (std::size_t i = 0; i < new_pads.size(); ++i) {
    const auto cx = CentreIndex::cell(new_pads[i].center.x);
    const auto cy = CentreIndex::cell(new_pads[i].center.y);
    if (cx && cy) index.cells.emplace(CentreIndex::key(*cx, *cy), i);
  }
  std::vector<bool> taken(new_pads.size(), false);

  PadOverrideMap new_overrides;
  PadIdSet new_confirmed;
  std::size_t dropped = 0;
  for (std::int32_t id : edited) {  // ascending, so the outcome never depends on hashing
    std::optional<std::size_t> match;
    if (auto it = old_by_id.find(id); it != old_by_id.end()) {
      const PadRecord& old = *it->second;
      const auto ocx = CentreIndex::cell(old.center.x);
      const auto ocy = CentreIndex::cell(old.center.y);
      if (ocx && ocy) {
        const std::int64_t cx = *ocx;
        const std::int64_t cy = *ocy;
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
          for (std::int64_t dy = -1; dy <= 1; ++dy) {
            auto [lo, hi] = index.cells.equal_range(CentreIndex::key(cx + dx, cy + dy));
            for (auto c = lo; c != hi; ++c) {
              if (!taken[c->second] && same_pad_signature(old, new_pads[c->second]) &&
                  (!match || c->second < *match)) {
                match = c->second;
              }
            }
          }
        }
      }
    }
    if (!match) {
      ++dropped;
      continue;
    }
    taken[*match] = true;
    const std::int32_t new_id = pad_key(new_pads[*match].id);
    if (auto o = overrides.find(id); o != overrides.end()) new_overrides.emplace(new_id, o->second);
    if (confirmed.contains(id)) new_confirmed.insert(new_id);
  }
  overrides = std::move(new_overrides);
  confirmed = std::move(new_confirmed);
  return dropped;
}

}  // namespace kv
