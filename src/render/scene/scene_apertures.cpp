// The aperture routines of the 2-D stencil scene: analytic instances, filled meshes,
// wireframe borders and halos.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/scene/stencil_scene.h"
#include "render/scene/stroke.h"

namespace kv {

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr Rgba kNoOpening{0.30f, 0.32f, 0.36f, 0.45f};
constexpr Rgba kHighlightedPad{1.0f, 0.63f, 0.16f, 0.98f};
constexpr Rgba kDimmedFill{0.24f, 0.27f, 0.32f, 0.52f};
constexpr Rgba kDimmedBorder{0.30f, 0.34f, 0.40f, 0.65f};
constexpr Rgba kXorWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kHaloOffset = 0.012f;

// Checks run in order of precedence: a highlighted pad wins even over a finding, an absent or
// inactive check highlight gives the side colour, then comes the pad's severity colour. `border`
// matters only for the dimmed colour at the end, so a pad with a finding has the same colour
// filled and in wireframe.
Rgba aperture_colour(const ApertureDrawContext& ctx, const StencilAperture& a,
                     const Rgba& side_color, const PadSeverityMap& severities, bool border) {
  if (ctx.highlighted_pad_ids != nullptr && !ctx.highlighted_pad_ids->empty() &&
      ctx.highlighted_pad_ids->contains(a.pad.id))
    return kHighlightedPad;
  if (ctx.highlight == nullptr || !ctx.highlight->active) return side_color;
  if (const auto it = severities.find(a.pad.id); it != severities.end())
    return severity_colour(*ctx.highlight, it->second);
  return border ? kDimmedBorder : kDimmedFill;
}

// The fill's indices count from its own first point, so `base` must be taken before the points are
// appended. With 10 vertices already in the mesh, the local triangle 0, 1, 2 becomes 10, 11, 12.
void append_fill(ColorMesh& mesh, const RingFill& fill, float z, const Rgba& color) {
  if (fill.indices.empty()) return;
  const std::uint32_t base = vertex_base(mesh.vertices.size());
  for (const Vec2f& p : fill.points) mesh.vertices.push_back({{p[0], p[1], z}, {0, 0, 1}, color});
  for (std::uint32_t i : fill.indices) mesh.indices.push_back(base + i);
}

bool within(double a, double b, double tol) { return std::abs(a - b) < tol; }

}  // namespace

// Decides whether an aperture is still the plain shape of its pad, so that mesh_side_apertures can
// draw it as one analytic instance. The result is the corner radius: 0 for a sharp rectangle, half
// the smaller side for a circle or obround. Any mismatch gives nullopt, which sends the aperture
// to the triangulated path.
std::optional<float> aperture_sdf_radius(const StencilAperture& a) {
  const PadRecord& pad = a.pad;
  if (a.needs_review || a.source != ApertureSource::Rule) return std::nullopt;
  if (a.action && *a.action != RuleAction::Copy) return std::nullopt;
  if (a.outline.size() != 1 || !pad.holes.empty()) return std::nullopt;
  // The box test below compares with the unrotated width and height, so only an angle below 1e-4
  // degrees may pass. The comparison is negated so that a NaN angle is refused too.
  if (!within(a.area, pad.area, 1e-4) || !(std::abs(pad.rotation_deg) < 1e-4)) return std::nullopt;
  const Ring& ring = a.outline.front();
  if (ring.empty()) return std::nullopt;
  const BBox box = ring_bbox(ring);
  if (!bbox_valid(box)) return std::nullopt;
  const double w = pad.width, h = pad.height;
  // The instance is drawn from the pad's size and centre, not from the outline, so both must agree
  // with the outline's box to within 0.001.
  if (!within(box.max_x - box.min_x, w, 0.001) || !within(box.max_y - box.min_y, h, 0.001) ||
      !within((box.min_x + box.max_x) / 2, pad.center.x, 0.001) ||
      !within((box.min_y + box.max_y) / 2, pad.center.y, 0.001))
    return std::nullopt;
  const bool flash = pad.source == PadSource::Flash;
  switch (pad.shape) {
    case PadShape::Circle:
      if (flash && within(w, h, 1e-4)) return to_f32(w / 2);
      return std::nullopt;
    case PadShape::Rectangle:
      // Fewer than six points leaves room for four corners and a repeated first point. The area
      // test then refuses other shapes with the same box: for 2.0 x 1.0 the area may differ from
      // 2.0 by at most 0.004.
      if (ring.size() < 6 && std::abs(a.area - w * h) <= 0.002 * w * h) return 0.0f;
      return std::nullopt;
    case PadShape::RoundedRectangle:
      if (flash && pad.corner_radius) return to_f32(*pad.corner_radius);
      return std::nullopt;
    case PadShape::Obround: {
      const double m = std::min(w, h);
      // A rectangle less what the round ends cut from its corners, which is a square of side m
      // minus the circle inside it. For 2.0 x 1.0 that is 2 - 0.2146 = 1.7854, accepted within
      // 0.01, and the radius is 0.5.
      const double expected = w * h - (1 - std::numbers::pi / 4) * m * m;
      if (flash && std::abs(a.area - expected) <= 0.005 * w * h) return to_f32(m / 2);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

void mesh_side_apertures(const ApertureDrawContext& ctx, std::span<const StencilAperture> apertures,
                         const Rgba& side_color, const PadSeverityMap& severities, float z,
                         RenderScene& scene, TriangleList& triangles, std::uint64_t& counter) {
  RingFill fill;
  for (const StencilAperture& a : apertures) {
    // Counted before any branch, so an aperture that draws nothing is still included in the
    // caller's draw statistics.
    ++counter;
    Rgba color;
    if (a.outline.empty()) {
      // Without an outline there is no opening: a comparison leaves the aperture out, while the
      // normal view fills the pad's own outline in the no-opening colour.
      if (ctx.xor_compare) continue;
      fill_single_ring(a.pad.outline, triangles, fill);
      append_fill(scene.opaque, fill, z, kNoOpening);
      continue;
    }
    color = ctx.xor_compare ? kXorWhite : aperture_colour(ctx, a, side_color, severities, false);

    if (const auto radius = aperture_sdf_radius(a)) {
      const Vec2f half{to_f32(a.pad.width / 2), to_f32(a.pad.height / 2)};
      const float cx = to_f32(a.pad.center.x), cy = to_f32(a.pad.center.y);
      const float rot = to_f32(a.pad.rotation_deg) * kDegToRad;
      // Instances are written out once per panel offset, whereas the triangulated fills below are
      // appended once, without an offset.
      for (const Vec2f& o : ctx.offsets)
        scene.sdf_instances.push_back({{cx + o[0], cy + o[1]}, half, {*radius, rot}, color});
      continue;
    }
    fill_ring_set(a.outline, false, triangles, fill);
    append_fill(scene.opaque, fill, z, color);
  }
}

// Draws each ring as a band of the given width and bakes every panel copy into the one bucket.
// Rings are cleaned once per aperture, outside the offset loop, because the copies differ only by
// their offset. The two scratch vectors keep their storage from one aperture to the next.
void mesh_pads_with_state_colours(const ApertureDrawContext& ctx,
                                  std::span<const StencilAperture> apertures,
                                  const Rgba& side_color, const PadSeverityMap& severities,
                                  TileBucket& bucket, float width, std::uint64_t& counter) {
  std::vector<FlatRing> cleaned;
  std::vector<float> signs;
  for (const StencilAperture& a : apertures) {
    ++counter;
    const bool opening = !a.outline.empty();
    const Rgba color = opening ? aperture_colour(ctx, a, side_color, severities, true) : kNoOpening;
    const std::size_t ring_count = opening ? a.outline.size() : 1;
    auto raw = [&](std::size_t k) -> const Ring& { return opening ? a.outline[k] : a.pad.outline; };

    cleaned.resize(ring_count);
    signs.resize(ring_count);
    for (std::size_t k = 0; k < ring_count; ++k) {
      simplify_ring_into(raw(k), 1e-5f, cleaned[k]);
      // Only the first ring's winding is tested; later rings keep the sign 1 whichever way they
      // run.
      const bool clockwise_outer =
          k == 0 && cleaned[k].size() > 2 && signed_area_f32(cleaned[k]) < 0;
      signs[k] = clockwise_outer ? -1.0f : 1.0f;
    }
    for (const Vec2f& o : ctx.offsets) {
      for (std::size_t k = 0; k < ring_count; ++k) {
        // The box grows from the raw points, with a margin of 0.5 on each side, before short rings
        // are skipped. A ring that cleans down to a single point therefore still widens the box.
        for (const Point& p : raw(k)) {
          if (!meshable(p.x, p.y)) continue;
          const float x = static_cast<float>(p.x) + o[0], y = static_cast<float>(p.y) + o[1];
          box_grow(bucket.bbox, x - 0.5f, y - 0.5f, x + 0.5f, y + 0.5f);
        }
        if (cleaned[k].size() < 2) continue;
        append_ring_band(bucket.mesh, cleaned[k], o, signs[k], width, color);
      }
    }
  }
}

// Fills the ring enlarged by kHaloOffset as a solid shape, not as a band. Each call adds to the
// bucket's flat mesh and box, so many halos can share one bucket.
void offset_ring_halo(std::span<const Point> points, Vec2f offset, TileBucket& bucket,
                      TriangleList& triangles) {
  FlatRing ring = simplify_ring(points, 1e-5f);
  const std::size_t n = ring.size();
  if (n < 3) return;
  // The normals below point outwards only for a counter-clockwise ring; a clockwise one left as it
  // is would shrink instead of grow.
  if (signed_area_f32(ring) < 0) std::reverse(ring.begin(), ring.end());

  std::vector<Vec2f> normals(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2f& p = ring[i];
    const Vec2f& q = ring[(i + 1) % n];
    const float dx = q[0] - p[0], dy = q[1] - p[1];
    const float len = std::max(std::hypot(dx, dy), 1e-6f);
    // Entry i belongs to the edge from point i to point i + 1. For the bottom edge (0,0) to (2,0),
    // dx is 2 and the normal is (0,-1), away from the interior. The lower limit on `len` prevents
    // a division by zero.
    normals[i] = {dy / len, -dx / len};  // outwards of a counter-clockwise ring
  }
  PolygonSet grown(1);
  grown[0].reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Point i lies between edges i - 1 and i. Adding n before subtracting keeps the unsigned index
    // from wrapping at i = 0, where the previous edge is n - 1.
    const Vec2f m = corner_mitre(normals[(i + n - 1) % n], normals[i], normals[i]);
    const float x = ring[i][0] + offset[0] + m[0] * kHaloOffset;
    const float y = ring[i][1] + offset[1] + m[1] * kHaloOffset;
    box_grow(bucket.bbox, x - 0.5f, y - 0.5f, x + 0.5f, y + 0.5f);
    grown[0].push_back({x, y});
  }
  tessellate_polygon(bucket.flat, grown, triangles);
}

}  // namespace kv
