#include "core/geometry/clipper_bridge.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/geometry/kernel.h"

namespace kv::clip {

cl::cInt to_int(double mm) {
  const double c = std::clamp(mm, -kMaxMm, kMaxMm);
  return static_cast<cl::cInt>(std::llround(c * kScale));
}

cl::Path to_path(const Ring& r) {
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

void orient_shape(Shape& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    Ring& r = s[i];
    if (r.size() < 3) continue;
    const double a = ring_signed_area(r);
    if ((i == 0 && a < 0) || (i > 0 && a > 0)) std::reverse(r.begin(), r.end());
  }
}

namespace {

void collect_outer(const cl::PolyNode& outer, ShapeSet& out) {
  Shape shape;
  shape.reserve(1 + outer.Childs.size());
  shape.push_back(to_ring(outer.Contour));
  for (const cl::PolyNode* hole : outer.Childs) shape.push_back(to_ring(hole->Contour));
  orient_shape(shape);
  out.push_back(std::move(shape));
  // Islands inside the holes become shapes of their own.
  for (const cl::PolyNode* hole : outer.Childs)
    for (const cl::PolyNode* island : hole->Childs) collect_outer(*island, out);
}

}  // namespace

ShapeSet tree_to_shapes(const cl::PolyTree& tree) {
  ShapeSet out;
  out.reserve(tree.Childs.size());
  for (const cl::PolyNode* n : tree.Childs) {
    if (n->IsOpen()) continue;
    collect_outer(*n, out);
  }
  return out;
}

namespace {

void clear(cl::PolyTree& t) { t.Clear(); }
void clear(cl::Paths& p) { p.clear(); }

template <class Out>
void run(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip, Out& out,
         cl::PolyFillType fill) {
  try {
    cl::Clipper c;
    c.AddPaths(subject, cl::ptSubject, true);
    c.AddPaths(clip, cl::ptClip, true);
    c.Execute(op, out, fill, fill);
  } catch (const std::bad_alloc&) {
    throw;  // memory ran out: the job fails, it does not go on with a wrong result
  } catch (...) {
    clear(out);
  }
}

}  // namespace

void execute(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip, cl::PolyTree& out,
             cl::PolyFillType fill) {
  run(op, subject, clip, out, fill);
}

void execute(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip, cl::Paths& out,
             cl::PolyFillType fill) {
  run(op, subject, clip, out, fill);
}

}  // namespace kv::clip
