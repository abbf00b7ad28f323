/*
 * Moves rings point by point between the board and pad frames. Each function builds its turns once
 * from the pad angles, then takes every point through the frame and adds the centre of the
 * receiving pad last. Ring order and point order are kept, and the inputs are left unchanged.
 */
#include "rules/pad_rings.h"

#include <cmath>
#include <numbers>

namespace kv {

namespace {

// A turn about the origin; the identity when the angle is exactly 0, and exact for whole
// quarter turns.
struct Turn {
  double c = 1.0;
  double s = 0.0;
  bool identity = true;

  explicit Turn(double deg) {
    if (deg == 0.0) return;
    identity = false;
    const double q = deg / 90.0;
    // The size limit keeps the cast to long long in range. For -90 degrees q is -1 and k becomes
    // 3, giving c = 0 and s = -1 with no rounding.
    if (std::isfinite(q) && q == std::floor(q) && std::fabs(q) < 1e15) {
      const long long k = ((static_cast<long long>(q) % 4) + 4) % 4;
      static constexpr double kCos[4] = {1.0, 0.0, -1.0, 0.0};
      static constexpr double kSin[4] = {0.0, 1.0, 0.0, -1.0};
      c = kCos[k];
      s = kSin[k];
      return;
    }
    const double rad = deg * (std::numbers::pi / 180.0);
    c = std::cos(rad);
    s = std::sin(rad);
  }

  Point apply(Point p) const {
    if (identity) return p;
    return {c * p.x - s * p.y, s * p.x + c * p.y};
  }
  Point inverse(Point p) const {
    if (identity) return p;
    return {c * p.x + s * p.y, -s * p.x + c * p.y};
  }
};

}  // namespace

PolygonSet rotate_rings_about_pad(const PolygonSet& rings, const PadRecord& pad, double angle_deg) {
  const Turn frame(pad.rotation_deg);
  const Turn turn(angle_deg);
  PolygonSet out;
  out.reserve(rings.size());
  for (const Ring& ring : rings) {
    Ring r;
    r.reserve(ring.size());
    for (const Point& p : ring) {
      const Point local = frame.inverse({p.x - pad.center.x, p.y - pad.center.y});
      // Turns about one centre commute, so the frame's turn cancels out and only angle_deg
      // remains.
      const Point q = frame.apply(turn.apply(local));
      r.push_back({q.x + pad.center.x, q.y + pad.center.y});
    }
    out.push_back(std::move(r));
  }
  return out;
}

Ring transfer_ring(const Ring& ring, const PadRecord& source, const PadRecord& target) {
  const Turn from(source.rotation_deg);
  const Turn to(target.rotation_deg);
  Ring out;
  out.reserve(ring.size());
  for (const Point& p : ring) {
    // With the source at 90 degrees and the target at 0, a point 1 mm above the source centre
    // becomes (1, 0) and lands 1 mm to the right of the target centre.
    const Point local = from.inverse({p.x - source.center.x, p.y - source.center.y});
    const Point q = to.apply(local);
    out.push_back({q.x + target.center.x, q.y + target.center.y});
  }
  return out;
}

PolygonSet place_local_rings(const PolygonSet& rings, const PadRecord& pad, bool quarter_turn) {
  const Turn frame(pad.rotation_deg);
  PolygonSet out;
  out.reserve(rings.size());
  for (const Ring& ring : rings) {
    Ring r;
    r.reserve(ring.size());
    for (Point p : ring) {
      // This must come before the frame's turn and the centre offset, as it turns about the local
      // origin.
      if (quarter_turn) p = {-p.y, p.x};
      const Point q = frame.apply(p);
      r.push_back({q.x + pad.center.x, q.y + pad.center.y});
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace kv
