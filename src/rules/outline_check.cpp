#include "rules/outline_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/geometry/kernel.h"

namespace kv {

namespace {

using i64 = std::int64_t;
using i128 = __int128;

struct IPoint {
  i64 x = 0;
  i64 y = 0;
  friend bool operator==(const IPoint&, const IPoint&) = default;
};

struct Edge {
  IPoint a;
  IPoint b;
  i64 min_x = 0;
  i64 max_x = 0;
  i64 min_y = 0;
  i64 max_y = 0;
};

// Coordinates beyond this many mm are not boards; they are refused as not finite would be
// (the integer products below stay exact up to it).
constexpr double kMaxCoordinateMm = 1e9;

i64 to_grid(double mm) { return static_cast<i64>(std::llround(mm * kGridStepsPerMm)); }

int sign(i128 v) { return (v > 0) - (v < 0); }

// Twice the signed area of the triangle a, b, c: > 0 when c lies left of a -> b.
i128 cross(const IPoint& a, const IPoint& b, const IPoint& c) {
  return static_cast<i128>(b.x - a.x) * (c.y - a.y) - static_cast<i128>(b.y - a.y) * (c.x - a.x);
}

i128 dot(const IPoint& a, const IPoint& b, const IPoint& c) {
  return static_cast<i128>(b.x - a.x) * (c.x - a.x) + static_cast<i128>(b.y - a.y) * (c.y - a.y);
}

// Whether two edges cross at a point inside both, or lie on one line and share a stretch of
// positive length. Edges that only meet at an end point (neighbours in a ring, rings touching
// at a vertex, a vertex on another edge) do not count.
bool edges_conflict(const Edge& e, const Edge& f) {
  const int d1 = sign(cross(e.a, e.b, f.a));
  const int d2 = sign(cross(e.a, e.b, f.b));
  const int d3 = sign(cross(f.a, f.b, e.a));
  const int d4 = sign(cross(f.a, f.b, e.b));
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  if (d1 != 0 || d2 != 0) return false;
  // Collinear: project f's ends onto e (parameter scaled by |e|²) and measure the overlap.
  const i128 len2 = dot(e.a, e.b, e.b);
  const i128 t1 = dot(e.a, e.b, f.a);
  const i128 t2 = dot(e.a, e.b, f.b);
  const i128 lo = std::max<i128>(0, std::min(t1, t2));
  const i128 hi = std::min(len2, std::max(t1, t2));
  return hi > lo;
}

}  // namespace

std::optional<OutlineFault> outline_fault(const PolygonSet& outline) {
  std::vector<Edge> edges;
  for (const Ring& ring : outline) {
    for (const Point& p : ring) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxCoordinateMm ||
          std::fabs(p.y) > kMaxCoordinateMm) {
        return OutlineFault::NonFinite;
      }
    }
  }
  for (const Ring& ring : outline) {
    std::vector<IPoint> pts;
    pts.reserve(ring.size());
    for (const Point& p : ring) {
      const IPoint q{to_grid(p.x), to_grid(p.y)};
      if (pts.empty() || !(pts.back() == q)) pts.push_back(q);
    }
    while (pts.size() > 1 && pts.front() == pts.back()) pts.pop_back();
    if (pts.size() < 3) return OutlineFault::TooFewPoints;
    if (std::fabs(ring_signed_area(ring)) < kMinRingArea) return OutlineFault::ZeroArea;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const IPoint& a = pts[i];
      const IPoint& b = pts[(i + 1) % pts.size()];
      edges.push_back(
          {a, b, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)});
    }
  }
  // Sweep along x: each edge is tested against the later edges whose x range begins before
  // its own ends.
  std::sort(edges.begin(), edges.end(),
            [](const Edge& l, const Edge& r) { return l.min_x < r.min_x; });
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges[i];
    for (std::size_t j = i + 1; j < edges.size() && edges[j].min_x <= e.max_x; ++j) {
      const Edge& f = edges[j];
      if (f.max_y < e.min_y || f.min_y > e.max_y) continue;
      if (edges_conflict(e, f)) return OutlineFault::SelfIntersecting;
    }
  }
  return std::nullopt;
}

std::string outline_fault_text(OutlineFault fault) {
  switch (fault) {
    case OutlineFault::NonFinite:
      return "含无效坐标";
    case OutlineFault::TooFewPoints:
      return "含少于 3 个点的环";
    case OutlineFault::ZeroArea:
      return "含面积接近零的环";
    case OutlineFault::SelfIntersecting:
      return "自相交";
  }
  return "无效";
}

}  // namespace kv
