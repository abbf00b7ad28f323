#include "store/pad_size_groups.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/geometry/rounding.h"

namespace kv {
namespace {

// Hundredths of a millimetre, halves away from zero, saturating; not-a-number gives 0.
std::int32_t hundredths(double x) {
  const double v = std::round(x * 100.0);
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(v);
}

struct Key {
  std::int32_t a;
  std::int32_t b;
  PadShape shape;
  friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const {
    std::uint64_t h = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.a)) << 32) |
                      static_cast<std::uint32_t>(k.b);
    h ^= static_cast<std::uint64_t>(k.shape) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
  }
};

}  // namespace

std::vector<PadSizeGroup> group_pads_by_size(std::span<const PadRecord> pads) {
  std::vector<PadSizeGroup> groups;
  std::unordered_map<Key, std::size_t, KeyHash> index;  // key -> group
  for (const PadRecord& p : pads) {
    // A side that is not a number gives way to the other one.
    double a = std::max(p.width, p.height);
    double b = std::min(p.width, p.height);
    if (std::isnan(p.width)) a = b = p.height;
    if (std::isnan(p.height)) a = b = p.width;
    const auto [it, fresh] =
        index.try_emplace(Key{hundredths(a), hundredths(b), p.shape}, groups.size());
    if (fresh) groups.push_back({{}, round_to_micron(a), round_to_micron(b), 0, p.shape});
    PadSizeGroup& g = groups[it->second];
    g.pad_ids.push_back(p.id);
    ++g.count;
  }
  // Groups enter the sort in the order of their first pad, so equal counts keep that order.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const PadSizeGroup& x, const PadSizeGroup& y) { return x.count > y.count; });
  return groups;
}

}  // namespace kv
