// Decides from the geometry whether an opening is exactly its pad's standard shape, so that
// the writers may flash a standard aperture instead of drawing the outline.
#include <cmath>
#include <numbers>

#include "core/geometry/kernel.h"
#include "rules/layout.h"

namespace kv {

namespace {

// Distance from a point to the boundary of the reference shape.
struct ShapeProbe {
  PadFlash flash;
  double half_w = 0.0;
  double half_h = 0.0;

  double distance(Point p) const {
    const double dx = p.x - flash.center.x;
    const double dy = p.y - flash.center.y;
    switch (flash.kind) {
      case PadFlash::Kind::Circle:
        return std::abs(std::hypot(dx, dy) - half_w);
      case PadFlash::Kind::Rect: {
        const double qx = std::abs(dx) - half_w;
        const double qy = std::abs(dy) - half_h;
        const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
        const double inside = std::min(std::max(qx, qy), 0.0);
        return std::abs(outside + inside);
      }
      case PadFlash::Kind::Obround: {
        // A stadium: the segment between the two arc centres, grown by the short half side.
        if (half_w >= half_h) {
          const double s = half_w - half_h;
          const double t = std::clamp(dx, -s, s);
          return std::abs(std::hypot(dx - t, dy) - half_h);
        }
        const double s = half_h - half_w;
        const double t = std::clamp(dy, -s, s);
        return std::abs(std::hypot(dx, dy - t) - half_w);
      }
    }
    return INFINITY;
  }

  double area() const {
    const double w = 2.0 * half_w;
    const double h = 2.0 * half_h;
    switch (flash.kind) {
      case PadFlash::Kind::Circle:
        return std::numbers::pi * half_w * half_w;
      case PadFlash::Kind::Rect:
        return w * h;
      case PadFlash::Kind::Obround: {
        const double s = std::min(w, h);
        const double l = std::max(w, h);
        return (l - s) * s + std::numbers::pi * s * s * 0.25;
      }
    }
    return 0.0;
  }
};

// True when the ring runs once counter-clockwise along the reference boundary: every vertex
// within the tolerance of it and every edge midpoint within the tolerance plus the chord
// error of a discretised arc (so no edge cuts a corner or bulges off the shape), with an
// area that shows a single turn. Together these bound the distance between the two outlines.
bool ring_follows(const Ring& ring, const ShapeProbe& probe) {
  const double edge_tol = kFlashShapeTolerance + 0.0005;
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = ring[i];
    const Point b = ring[(i + 1) % n];
    if (!(probe.distance(a) <= kFlashShapeTolerance)) return false;
    if (!(probe.distance(Point{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}) <= edge_tol)) return false;
  }
  const double ref = probe.area();
  const double area = ring_signed_area(ring);
  return area > 0.0 && std::abs(area - ref) <= 0.1 * ref;
}

std::optional<PadFlash> try_shape(const Ring& ring, PadFlash::Kind kind, Point c, double w,
                                  double h) {
  if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  ShapeProbe probe{PadFlash{kind, c, w, h}, w * 0.5, h * 0.5};
  if (ring_follows(ring, probe)) return probe.flash;
  return std::nullopt;
}

}  // namespace

std::optional<PadFlash> match_pad_flash(const StencilAperture& aperture) {
  if (aperture.outline.size() != 1) return std::nullopt;
  const Ring& ring = aperture.outline.front();
  if (ring.size() < 3) return std::nullopt;
  const PadRecord& pad = aperture.pad;
  const Point c = pad.center;
  switch (pad.shape) {
    case PadShape::Circle:
      return try_shape(ring, PadFlash::Kind::Circle, c, pad.width, pad.width);
    case PadShape::Rectangle:
    case PadShape::Obround: {
      const auto kind =
          pad.shape == PadShape::Rectangle ? PadFlash::Kind::Rect : PadFlash::Kind::Obround;
      if (auto f = try_shape(ring, kind, c, pad.width, pad.height)) return f;
      // The same pad turned a quarter: its frame's width then lies along board y.
      if (pad.width != pad.height) return try_shape(ring, kind, c, pad.height, pad.width);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace kv
