#include "core/geometry/nesting.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <span>

#include "core/geometry/int_box.h"

namespace kv::clip {

namespace {

using Wide = __int128;

enum class Side { Outside, Inside, On };

// Locates points against one ring by the crossings of a ray to +x. Points are given in doubled
// coordinates, so that edge midpoints can be asked as well. A long ring keeps its edges in
// horizontal bands, so that a query only looks at the edges near its height.
class RingLocator {
 public:
  // With `banded`, a long ring's edges are put into bands first: worth it for a ring that is
  // asked many times.
  RingLocator(const cl::Path& ring, const IBox& box, bool banded) : ring_(ring) {
    y0_ = box.y0;
    y1_ = box.y1;
    const std::size_t n = ring.size();
    if (!banded || n < kMinBanded) return;
    // About four edges per band; fewer bands when long edges would be listed too often.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans(n);
    for (bands_ = std::max<std::size_t>(1, n / 4);; bands_ = std::max<std::size_t>(1, bands_ / 4)) {
      scale_ = static_cast<double>(bands_) / (static_cast<double>(y1_ - y0_) + 1.0);
      std::size_t listed = 0;
      for (std::size_t k = 0; k < n; ++k) {
        const cl::IntPoint& a = ring_[k];
        const cl::IntPoint& b = ring_[k + 1 == n ? 0 : k + 1];
        spans[k] = {static_cast<std::uint32_t>(band(std::min(a.Y, b.Y))),
                    static_cast<std::uint32_t>(band(std::max(a.Y, b.Y)))};
        listed += spans[k].second - spans[k].first + 1;
      }
      if (listed <= 8 * n || bands_ == 1) break;
    }
    start_.assign(bands_ + 1, 0);
    for (const auto& [lo, hi] : spans)
      for (std::size_t b = lo; b <= hi; ++b) ++start_[b + 1];
    std::partial_sum(start_.begin(), start_.end(), start_.begin());
    edges_.resize(start_.back());
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t b = spans[k].first; b <= spans[k].second; ++b)
        edges_[fill[b]++] = static_cast<std::uint32_t>(k);
  }

  Side locate(cl::cInt qx, cl::cInt qy) const {
    if (qy < 2 * y0_ || qy > 2 * y1_) return Side::Outside;
    bool inside = false;
    if (bands_ == 0) {
      for (std::size_t k = 0; k < ring_.size(); ++k)
        if (!edge(k, qx, qy, inside)) return Side::On;
    } else {
      const std::size_t b = band(qy >> 1);  // floor of the undoubled height
      for (std::uint32_t i = start_[b]; i < start_[b + 1]; ++i)
        if (!edge(edges_[i], qx, qy, inside)) return Side::On;
    }
    return inside ? Side::Inside : Side::Outside;
  }

 private:
  static constexpr std::size_t kMinBanded = 48;

  std::size_t band(cl::cInt y) const {
    const double c = static_cast<double>(y - y0_) * scale_;
    return std::min(bands_ - 1, static_cast<std::size_t>(std::max(0.0, c)));
  }
  // Edge k against the doubled point q: false when q lies on it, else toggles `inside` when
  // the edge crosses the ray from q to +x (half-open in y, so that a vertex counts once).
  // Most edges are decided by comparisons alone; the exact product is for those that pass
  // beside q on both sides.
  bool edge(std::size_t k, cl::cInt qx, cl::cInt qy, bool& inside) const {
    const cl::IntPoint& a = ring_[k];
    const cl::IntPoint& b = ring_[k + 1 == ring_.size() ? 0 : k + 1];
    const cl::cInt ay = 2 * a.Y, by = 2 * b.Y;
    if ((ay < qy && by < qy) || (ay > qy && by > qy)) return true;  // above or below q
    const cl::cInt ax = 2 * a.X, bx = 2 * b.X;
    if (ax < qx && bx < qx) return true;  // wholly left of q
    const bool crosses = (ay > qy) != (by > qy);
    if (ay == by) return qx < std::min(ax, bx);  // level with q: on it unless to its right
    if (ax > qx && bx > qx) {                    // wholly right of q
      if (crosses) inside = !inside;
      return true;
    }
    const Wide t = (Wide{bx} - ax) * (Wide{qy} - ay) - (Wide{qx} - ax) * (Wide{by} - ay);
    if (t == 0) return false;  // on the edge: q's height lies within it
    if (crosses && ((by > ay) ? t > 0 : t < 0)) inside = !inside;
    return true;
  }

  const cl::Path& ring_;
  cl::cInt y0_ = 0, y1_ = 0;
  std::size_t bands_ = 0;  // 0: no bands, every edge is tested
  double scale_ = 0;
  std::vector<std::uint32_t> start_;
  std::vector<std::uint32_t> edges_;
};

// Whether ring `inner` lies inside the ring of `outer`: decided by the first vertex of
// `inner` that is not on it, else by the first such edge midpoint. A ring lying wholly on the
// other (the same ring twice) is not inside it.
bool inside(const cl::Path& inner, const RingLocator& outer) {
  for (const cl::IntPoint& p : inner) {
    const Side s = outer.locate(2 * p.X, 2 * p.Y);
    if (s != Side::On) return s == Side::Inside;
  }
  for (std::size_t k = 0; k < inner.size(); ++k) {
    const cl::IntPoint& a = inner[k];
    const cl::IntPoint& b = inner[k + 1 == inner.size() ? 0 : k + 1];
    const Side s = outer.locate(a.X + b.X, a.Y + b.Y);
    if (s != Side::On) return s == Side::Inside;
  }
  return false;
}

// Below this many rings the holders of a ring are found by looking at every other box.
constexpr std::size_t kIndexedRings = 48;
// A holder asked this often is put into bands.
constexpr std::uint32_t kBandAfter = 4;

// The signed area (> 0 counter-clockwise, as the library computes it) and the box of every
// ring, in one pass over its points.
void measure(std::span<const cl::Path* const> rings, std::vector<double>& area,
             std::vector<IBox>& boxes) {
  area.resize(rings.size());
  boxes.resize(rings.size());
  for (std::size_t i = 0; i < rings.size(); ++i) {
    const cl::Path& r = *rings[i];
    IBox b;
    double a = 0;
    if (!r.empty()) {
      b = {r[0].X, r[0].Y, r[0].X, r[0].Y};
      const cl::IntPoint* prev = &r.back();
      for (const cl::IntPoint& p : r) {
        a += (static_cast<double>(prev->X) + static_cast<double>(p.X)) *
             (static_cast<double>(prev->Y) - static_cast<double>(p.Y));
        b.x0 = std::min(b.x0, p.X);
        b.x1 = std::max(b.x1, p.X);
        b.y0 = std::min(b.y0, p.Y);
        b.y1 = std::max(b.y1, p.Y);
        prev = &p;
      }
    }
    area[i] = r.size() < 3 ? 0.0 : -0.5 * a;
    boxes[i] = b;
  }
}

}  // namespace

RingNesting nesting_of(std::span<const cl::Path* const> rings) {
  const std::size_t n = rings.size();
  RingNesting out;
  out.parent.assign(n, -1);
  out.depth.assign(n, 0);
  std::vector<IBox> boxes;
  measure(rings, out.area, boxes);
  if (n < 2) return out;

  // A ring lies inside another exactly when one of its points off that ring does (rings do
  // not cross), and only rings whose boxes hold its box can hold it. Its depth counts them,
  // its parent is the smallest.
  std::optional<HoldingIndex> index;
  if (n > kIndexedRings) index.emplace(boxes);
  // Every holder is first asked without bands; one that is asked often gets them. Few rings
  // are ever asked, so their locators are made on demand.
  struct Holder {
    std::optional<RingLocator> locator;
    std::uint32_t asked = 0;
  };
  std::vector<std::int32_t> holder_of(n, -1);
  std::vector<Holder> located;
  std::vector<std::uint32_t> holders;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (index) {
      index->holding(boxes[i], holders);
    } else {
      holders.clear();
      for (std::uint32_t j = 0; j < n; ++j)
        if (holds(boxes[j], boxes[i])) holders.push_back(j);
    }
    double parent_size = 0;
    for (const std::uint32_t j : holders) {
      if (j == i) continue;
      if (holder_of[j] < 0) {
        holder_of[j] = static_cast<std::int32_t>(located.size());
        located.emplace_back();
      }
      Holder& h = located[static_cast<std::size_t>(holder_of[j])];
      if (!h.locator || (h.asked == kBandAfter && rings[j]->size() >= kBandAfter * 8))
        h.locator.emplace(*rings[j], boxes[j], h.asked >= kBandAfter);
      ++h.asked;
      if (!inside(*rings[i], *h.locator)) continue;
      ++out.depth[i];
      const double size = std::fabs(out.area[j]);
      if (out.parent[i] < 0 || size < parent_size) {
        out.parent[i] = static_cast<std::int32_t>(j);
        parent_size = size;
      }
    }
  }
  return out;
}

bool orient_by_nesting(cl::Paths& rings) {
  if (rings.size() == 1) {  // most results: one ring, an outer contour
    if (cl::Area(rings[0]) >= 0) return false;
    cl::ReversePath(rings[0]);
    return true;
  }
  std::vector<const cl::Path*> refs(rings.size());
  for (std::size_t i = 0; i < rings.size(); ++i) refs[i] = &rings[i];
  const RingNesting nesting = nesting_of(refs);
  bool turned = false;
  for (std::size_t i = 0; i < rings.size(); ++i)
    if (nesting.turn(i)) {
      cl::ReversePath(rings[i]);
      turned = true;
    }
  return turned;
}

}  // namespace kv::clip
