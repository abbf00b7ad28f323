/*
 * Converts rings in mm to integer Clipper paths, runs a boolean on them and turns the result back
 * into rings or shapes. The execute overloads that take operand paths wrap them in a callback for
 * the other two, which end in run. A tree result keeps its nesting until tree_to_shapes groups it
 * into shapes, while a path result is oriented by nesting before it is returned.
 */
#include "core/geometry/clipper_bridge.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/geometry/kernel.h"
#include "core/geometry/nesting.h"

namespace kv::clip {

cl::cInt to_int(double mm) {
  // Clamping before scaling bounds the product, infinities included. NaN passes through the clamp,
  // so to_path drops such points first.
  const double c = std::clamp(mm, -kMaxMm, kMaxMm);
  return round_half_away(c * kScale);
}

cl::Path to_path(std::span<const Point> r) {
  cl::Path p;
  p.reserve(r.size());
  for (const Point& q : r) {
    if (std::isnan(q.x) || std::isnan(q.y)) continue;
    p.emplace_back(to_int(q.x), to_int(q.y));
  }
  return p;
}

void append_paths(cl::Paths& out, const PolygonSet& s) {
  out.reserve(out.size() + s.size());
  for (const Ring& r : s) out.push_back(to_path(r));
}

Ring to_ring(const cl::Path& p) {
  Ring r;
  r.reserve(p.size());
  for (const cl::IntPoint& q : p) r.push_back(Point{to_mm(q.X), to_mm(q.Y)});
  return r;
}

// Works in place: ring 0 ends with positive area, the holes after it with negative; rings under
// three points are left alone.
void orient_shape(Shape& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    Ring& r = s[i];
    if (r.size() < 3) continue;
    const double a = ring_signed_area(r);
    if ((i == 0 && a < 0) || (i > 0 && a > 0)) std::reverse(r.begin(), r.end());
  }
}

namespace {

void preorder(const cl::PolyNode& node, std::vector<const cl::PolyNode*>& out) {
  for (const cl::PolyNode* child : node.Childs) {
    // Skipping an open path also skips everything below it, as the recursion is not reached.
    if (child->IsOpen()) continue;
    out.push_back(child);
    preorder(*child, out);
  }
}

void clear(cl::PolyTree& t) { t.Clear(); }
void clear(cl::Paths& p) { p.clear(); }

template <class Out>
void run(cl::ClipType op, const AddOperands& add, Out& out, cl::PolyFillType fill) {
  try {
    cl::Clipper c;
    add(c);
    c.Execute(op, out, fill, fill);
  } catch (const std::bad_alloc&) {
    throw;  // memory ran out: the job fails, it does not go on with a wrong result
  } catch (...) {
    // Any other exception ends here and gives an empty result instead of a partial one.
    clear(out);
  }
}

}  // namespace

ShapeSet tree_to_shapes(const cl::PolyTree& tree) {
  if (tree.Childs.size() == 1 && tree.Childs[0]->Childs.empty() && !tree.Childs[0]->IsOpen()) {
    // Most results: one ring, an outer contour.
    Ring r = to_ring(tree.Childs[0]->Contour);
    if (cl::Area(tree.Childs[0]->Contour) < 0) std::reverse(r.begin(), r.end());
    return {{std::move(r)}};
  }
  // The contours in the tree's order (an outer contour, its holes, the islands within them).
  std::vector<const cl::PolyNode*> nodes;
  nodes.reserve(static_cast<std::size_t>(tree.Total()));
  preorder(tree, nodes);
  std::vector<const cl::Path*> rings(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) rings[i] = &nodes[i]->Contour;
  const RingNesting nest = nesting_of(rings);

  auto ring = [&](std::size_t i) {
    Ring r = to_ring(*rings[i]);
    if (nest.turn(i)) std::reverse(r.begin(), r.end());
    return r;
  };
  ShapeSet out;
  // The index in out of the shape that each outer ring starts; -1 for a hole.
  std::vector<std::int64_t> shape_of(rings.size(), -1);
  for (std::size_t i = 0; i < rings.size(); ++i) {
    if (nest.hole(i)) continue;
    shape_of[i] = static_cast<std::int64_t>(out.size());
    out.push_back({ring(i)});
  }
  // A second pass, so that a hole finds its parent's shape whatever the ring order. With hole 1 in
  // ring 0 and island 2 in hole 1, rings 0 and 2 start shapes 0 and 1, and ring 1 joins shape 0.
  for (std::size_t i = 0; i < rings.size(); ++i)
    if (nest.hole(i))
      out[static_cast<std::size_t>(shape_of[static_cast<std::size_t>(nest.parent[i])])].push_back(
          ring(i));
  return out;
}

void execute(cl::ClipType op, const AddOperands& add, cl::PolyTree& out, cl::PolyFillType fill) {
  run(op, add, out, fill);
}

void execute(cl::ClipType op, const AddOperands& add, cl::Paths& out, cl::PolyFillType fill) {
  run(op, add, out, fill);
  // A flat path list carries no parent links, so the nesting is worked out again to set
  // directions.
  orient_by_nesting(out);
}

void execute(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip, cl::PolyTree& out,
             cl::PolyFillType fill) {
  execute(
      op,
      [&](cl::Clipper& c) {
        c.AddPaths(subject, cl::ptSubject, true);
        c.AddPaths(clip, cl::ptClip, true);
      },
      out, fill);
}

void execute(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip, cl::Paths& out,
             cl::PolyFillType fill) {
  execute(
      op,
      [&](cl::Clipper& c) {
        c.AddPaths(subject, cl::ptSubject, true);
        c.AddPaths(clip, cl::ptClip, true);
      },
      out, fill);
}

}  // namespace kv::clip
