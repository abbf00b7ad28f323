/*
 * Finds which newly extracted pad corresponds to each earlier one and re-keys the edits to it. The
 * matching hashes the new pads by grid cell, then lets each old signature claim one free pad
 * nearby. Both remapping functions build on it: one takes its signatures from the old pads still
 * in memory, the other from those saved with a project. Each builds fresh containers and swaps
 * them in at the end, because old and new ids share one number range.
 */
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
    // Rounding down keeps all cells the same width across zero: -0.0005 falls in cell -1 and
    // 0.0005 in cell 0, where truncation would put both in 0.
    const double q = std::floor(v / kPadSignatureTolerance);
    // Written as a negation so that NaN, for which every comparison is false, is refused as well.
    // The limit also keeps the cast within the 64-bit range.
    if (!(std::fabs(q) < 1e15)) return std::nullopt;
    return static_cast<std::int64_t>(q);
  }
  // Works in unsigned arithmetic, where overflow wraps by definition and negative cells are
  // allowed. Two cells may share a key; that costs extra checks but no wrong match, since
  // signature_matches tests each candidate.
  static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
    return (static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull) ^
           static_cast<std::uint64_t>(cy);
  }
  std::unordered_multimap<std::uint64_t, std::size_t> cells;
};

bool near(double a, double b) { return std::fabs(a - b) <= kPadSignatureTolerance; }

}  // namespace

// A match within a tolerance does not carry over: widths 1.0000 and 1.0008 match, as do 1.0008 and
// 1.0016, but 1.0000 and 1.0016 do not.
bool signature_matches(const PadSignature& s, const PadRecord& pad) {
  return s.shape == pad.shape && near(s.center.x, pad.center.x) && near(s.center.y, pad.center.y) &&
         near(s.width, pad.width) && near(s.height, pad.height);
}

bool same_pad_signature(const PadRecord& a, const PadRecord& b) {
  return signature_matches(pad_signature(a), b);
}

std::map<std::uint32_t, std::uint32_t> match_pad_signatures(
    const PadSignatureMap& signed_pads, const std::vector<PadRecord>& new_pads) {
  std::map<std::uint32_t, std::uint32_t> out;
  if (signed_pads.empty()) return out;
  CentreIndex index;
  for (std::size_t i = 0; i < new_pads.size(); ++i) {
    const auto cx = CentreIndex::cell(new_pads[i].center.x);
    const auto cy = CentreIndex::cell(new_pads[i].center.y);
    // A pad whose centre has no cell is left out of the index and so cannot be matched.
    if (cx && cy) index.cells.emplace(CentreIndex::key(*cx, *cy), i);
  }
  std::vector<bool> taken(new_pads.size(), false);
  for (const auto& [id, sig] : signed_pads) {  // ascending, so the outcome never depends on hashing
    const auto ocx = CentreIndex::cell(sig.center.x);
    const auto ocy = CentreIndex::cell(sig.center.y);
    if (!ocx || !ocy) continue;
    std::optional<std::size_t> match;
    // Centres within the tolerance can lie on either side of a cell border: 0.0995 is in cell 99
    // and 0.1003 in cell 100, though they differ by 0.0008.
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        auto [lo, hi] = index.cells.equal_range(CentreIndex::key(*ocx + dx, *ocy + dy));
        for (auto c = lo; c != hi; ++c) {
          // The lowest list index wins, because the order of entries within the multimap says
          // nothing about list order.
          if (!taken[c->second] && signature_matches(sig, new_pads[c->second]) &&
              (!match || c->second < *match)) {
            match = c->second;
          }
        }
      }
    }
    if (!match) continue;
    // Stacked identical pads are thus shared out: two equal signatures take two different pads,
    // and a third finds none.
    taken[*match] = true;
    out.emplace(id, new_pads[*match].id);
  }
  return out;
}

std::size_t remap_side_edits(ManualEditSnapshot& edits, LayerSide side,
                             const std::vector<PadRecord>& old_pads,
                             const std::vector<PadRecord>& new_pads) {
  PadOverrideMap& overrides = side_overrides(edits, side);
  PadIdSet& confirmed = side_confirmed(edits, side);
  if (overrides.empty() && confirmed.empty()) return 0;

  // A set, so a pad with both an override and a confirmation is counted once if it is dropped.
  std::set<std::int32_t> edited;
  for (const auto& [id, outline] : overrides) edited.insert(id);
  for (std::int32_t id : confirmed) edited.insert(id);

  std::unordered_map<std::int32_t, const PadRecord*> old_by_id;
  // Holds pointers into old_pads, so the caller must keep that list unchanged until this function
  // returns.
  for (const PadRecord& p : old_pads) old_by_id.emplace(pad_key(p.id), &p);
  PadSignatureMap signed_pads;
  for (std::int32_t id : edited) {
    // An edited id that no old pad carries gets no signature, finds no match and is counted as
    // dropped below.
    if (auto it = old_by_id.find(id); it != old_by_id.end()) {
      signed_pads.emplace(static_cast<std::uint32_t>(id), pad_signature(*it->second));
    }
  }
  const auto moved = match_pad_signatures(signed_pads, new_pads);

  // Re-keying in place could overwrite edits still to be moved, for example when pad 3 becomes 5
  // and pad 5 becomes 3.
  PadOverrideMap new_overrides;
  PadIdSet new_confirmed;
  std::size_t dropped = 0;
  for (std::int32_t id : edited) {
    const auto m = moved.find(static_cast<std::uint32_t>(id));
    if (m == moved.end()) {
      ++dropped;
      continue;
    }
    const std::int32_t new_id = pad_key(m->second);
    if (auto o = overrides.find(id); o != overrides.end()) new_overrides.emplace(new_id, o->second);
    if (confirmed.contains(id)) new_confirmed.insert(new_id);
  }
  overrides = std::move(new_overrides);
  confirmed = std::move(new_confirmed);
  return dropped;
}

SavedEditsRemap remap_saved_side(ManualEditSnapshot& edits, std::vector<StepRegion>& regions,
                                 LayerSide side, const PadSignatureMap& saved,
                                 const std::vector<PadRecord>& pads) {
  SavedEditsRemap out;
  const auto moved = match_pad_signatures(saved, pads);
  // Where an id saved under `id` goes now: its matched pad, itself when it was saved without
  // a signature, or nowhere.
  auto place = [&](std::uint32_t id) -> std::optional<std::uint32_t> {
    if (saved.contains(id)) {
      const auto m = moved.find(id);
      return m == moved.end() ? std::nullopt : std::optional<std::uint32_t>(m->second);
    }
    return id;
  };
  std::set<std::uint32_t> matched_targets;
  for (const auto& [id, target] : moved) matched_targets.insert(target);
  // An unsigned id gives way to a matched pad that now holds its number.
  auto target_of = [&](std::uint32_t id) -> std::optional<std::uint32_t> {
    const auto t = place(id);
    // If signed id 9 matched the pad now numbered 4, an edit saved under an unsigned 4 is dropped,
    // so it cannot land on that pad.
    if (t && !saved.contains(id) && matched_targets.contains(*t)) return std::nullopt;
    return t;
  };

  PadOverrideMap& overrides = side_overrides(edits, side);
  PadIdSet& confirmed = side_confirmed(edits, side);
  // Shared by both loops, so a pad that loses an override and a confirmation counts once.
  std::set<std::int32_t> dropped;
  PadOverrideMap new_overrides;
  for (auto& [key, outline] : overrides) {
    const auto t = target_of(static_cast<std::uint32_t>(key));
    if (!t) {
      dropped.insert(key);
      continue;
    }
    // The outline is moved out, so the old map is spent from here and is replaced as a whole
    // below.
    new_overrides.insert_or_assign(pad_key(*t), std::move(outline));
  }
  PadIdSet new_confirmed;
  for (std::int32_t key : confirmed) {
    const auto t = target_of(static_cast<std::uint32_t>(key));
    if (!t) {
      dropped.insert(key);
      continue;
    }
    new_confirmed.insert(pad_key(*t));
  }
  overrides = std::move(new_overrides);
  confirmed = std::move(new_confirmed);
  out.dropped_edits = dropped.size();

  for (StepRegion& r : regions) {
    if ((r.side == LayerSide::Bottom) != (side == LayerSide::Bottom)) continue;
    std::vector<std::uint32_t> ids;
    ids.reserve(r.pad_ids.size());
    // The order of the ids is kept. Losses are counted per entry, so a pad listed in two regions
    // counts twice, and a region that loses all its pads stays with an empty list.
    for (std::uint32_t id : r.pad_ids) {
      if (const auto t = target_of(id)) {
        ids.push_back(*t);
      } else {
        ++out.dropped_region_pads;
      }
    }
    r.pad_ids = std::move(ids);
  }
  return out;
}

}  // namespace kv
