// Union, difference, intersection and simplification under the non-zero rule.
#include <algorithm>

#include "core/geometry/clipper_bridge.h"
#include "core/geometry/clustered.h"
#include "core/geometry/kernel.h"

namespace kv {

namespace {

// Keeps the grouping of the result, each outer ring together with its holes, which run_flat gives
// up.
ShapeSet run(clip::cl::ClipType op, const PolygonSet& a, const PolygonSet& b) {
  clip::cl::Paths subject, clip_paths;
  clip::append_paths(subject, a);
  clip::append_paths(clip_paths, b);
  return clip::clustered_shapes(op, subject, clip_paths);
}

PolygonSet run_flat(clip::cl::ClipType op, const PolygonSet& a, const PolygonSet& b) {
  clip::cl::Paths subject, clip_paths;
  clip::append_paths(subject, a);
  clip::append_paths(clip_paths, b);
  const clip::cl::Paths out = clip::clustered_paths(op, subject, clip_paths);
  PolygonSet flat;
  flat.reserve(out.size());
  // A path of fewer than three points encloses no area, so it is dropped.
  for (const clip::cl::Path& p : out)
    if (p.size() >= 3) flat.push_back(clip::to_ring(p));
  return flat;
}

}  // namespace

ShapeSet simplify_shapes(const PolygonSet& a) {
  if (a.empty()) return {};
  // A union with an empty clip set still merges the overlapping and self-crossing rings of a.
  return run(clip::cl::ctUnion, a, {});
}

// Runs no boolean, so shapes that overlap stay overlapping.
PolygonSet flatten_shapes(const ShapeSet& s) {
  std::size_t n = 0;
  for (const Shape& shape : s) n += shape.size();
  PolygonSet out;
  out.reserve(n);
  for (const Shape& shape : s) {
    for (std::size_t i = 0; i < shape.size(); ++i) {
      const Ring& r = shape[i];
      if (r.size() < 3) continue;
      out.push_back(r);
      const double area = ring_signed_area(out.back());
      // Ring 0 must have positive area and later rings negative: a hole of area +4 is reversed to
      // -4, so the winding inside it is 1 - 1 = 0 and it stays empty under the non-zero rule.
      if ((i == 0 && area < 0) || (i > 0 && area > 0))
        std::reverse(out.back().begin(), out.back().end());
    }
  }
  return out;
}

PolygonSet union_polygons(const PolygonSet& a, const PolygonSet& b) {
  if (a.empty() && b.empty()) return {};
  return run_flat(clip::cl::ctUnion, a, b);
}

PolygonSet subtract_polygons(const PolygonSet& a, const PolygonSet& b) {
  if (a.empty()) return {};
  // Returned as it stands, overlaps and ring directions included, whereas subtract_shapes
  // simplifies a in this case.
  if (b.empty()) return a;
  return run_flat(clip::cl::ctDifference, a, b);
}

ShapeSet subtract_shapes(const PolygonSet& a, const PolygonSet& b) {
  if (a.empty()) return {};
  if (b.empty()) return simplify_shapes(a);
  return run(clip::cl::ctDifference, a, b);
}

ShapeSet intersect_shapes(const PolygonSet& a, const PolygonSet& b) {
  if (a.empty() || b.empty()) return {};
  return run(clip::cl::ctIntersection, a, b);
}

}  // namespace kv
