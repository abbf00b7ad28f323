// The scenes' triangulator (render/scene/triangulator.h) on GLU's tessellator, a CPU library
// with no GL context. It is built as its own small library, kv_tessellator, which the scene
// library links: the GL header stays with the OpenGL code, and the scene sees only the function.
#include "render/scene/triangulator.h"

#include <GL/glu.h>

#include <cstdint>
#include <memory>

namespace kv {

namespace {

struct TessDeleter {
  void operator()(GLUtesselator* t) const { gluDeleteTess(t); }
};

// What one run of the tessellator collects. Vertices are passed to it as their index + 1
// (so that no vertex is a null pointer).
struct Collector {
  std::vector<std::size_t>* out = nullptr;
  bool failed = false;
};

std::size_t index_of(void* data) { return reinterpret_cast<std::uintptr_t>(data) - 1; }

void GLAPIENTRY on_begin(GLenum, void*) {}
void GLAPIENTRY on_end(void*) {}
// Registering an edge-flag callback makes the tessellator emit plain triangles only.
void GLAPIENTRY on_edge_flag(GLboolean, void*) {}

void GLAPIENTRY on_vertex(void* vertex, void* polygon) {
  auto* c = static_cast<Collector*>(polygon);
  c->out->push_back(index_of(vertex));
}

// A crossing or a coincidence of vertices: keep the input vertex that weighs most, which for
// coinciding points is exact.
void GLAPIENTRY on_combine(GLdouble*, void* data[4], GLfloat weight[4], void** out, void*) {
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (data[i] != nullptr && (data[best] == nullptr || weight[i] > weight[best])) best = i;
  *out = data[best];
}

void GLAPIENTRY on_error(GLenum, void* polygon) { static_cast<Collector*>(polygon)->failed = true; }

using Callback = void(GLAPIENTRY*)();

GLUtesselator* thread_tessellator() {
  thread_local std::unique_ptr<GLUtesselator, TessDeleter> tess;
  if (!tess) {
    tess.reset(gluNewTess());
    if (!tess) return nullptr;
    GLUtesselator* t = tess.get();
    gluTessCallback(t, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&on_begin));
    gluTessCallback(t, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&on_end));
    gluTessCallback(t, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&on_edge_flag));
    gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&on_vertex));
    gluTessCallback(t, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&on_combine));
    gluTessCallback(t, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&on_error));
    gluTessProperty(t, GLU_TESS_TOLERANCE, 0.0);
    gluTessProperty(t, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
    // With the normal fixed to +z a counter-clockwise contour winds +1.
    gluTessNormal(t, 0.0, 0.0, 1.0);
  }
  return tess.get();
}

double signed_area(std::span<const double> xy, std::size_t begin, std::size_t end) {
  double a = 0.0;
  for (std::size_t i = begin; i < end; ++i) {
    const std::size_t j = i + 1 == end ? begin : i + 1;
    a += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
  }
  return a / 2;
}

}  // namespace

bool triangulate_polygon(std::span<const double> xy, std::span<const std::size_t> hole_starts,
                         std::vector<std::size_t>& out) {
  const std::size_t n = xy.size() / 2;
  if (n < 3) return false;
  GLUtesselator* tess = thread_tessellator();
  if (tess == nullptr) return false;

  // Contour bounds; holes that start out of order or out of range are ignored.
  std::vector<std::size_t> bounds{0};
  for (std::size_t s : hole_starts)
    if (s > bounds.back() && s < n) bounds.push_back(s);
  bounds.push_back(n);

  const bool has_holes = bounds.size() > 2;
  // A lone ring is filled whatever its orientation. With holes, the outer ring is fed
  // counter-clockwise and every hole clockwise, and only positive winding is filled: hole
  // area outside the outer ring and overlaps of two holes stay empty.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                  has_holes ? GLU_TESS_WINDING_POSITIVE : GLU_TESS_WINDING_NONZERO);

  std::vector<GLdouble> coords(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    coords[3 * i] = xy[2 * i];
    coords[3 * i + 1] = xy[2 * i + 1];
    coords[3 * i + 2] = 0.0;
  }

  const std::size_t start = out.size();
  Collector collector{&out, false};
  gluTessBeginPolygon(tess, &collector);
  for (std::size_t c = 0; c + 1 < bounds.size(); ++c) {
    const std::size_t b = bounds[c], e = bounds[c + 1];
    const double area = signed_area(xy, b, e);
    const bool reverse = has_holes && (c == 0 ? area < 0 : area > 0);
    gluTessBeginContour(tess);
    for (std::size_t k = 0; k < e - b; ++k) {
      const std::size_t i = reverse ? e - 1 - k : b + k;
      gluTessVertex(tess, &coords[3 * i],
                    reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1)));
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);

  if (collector.failed) {
    out.resize(start);
    return false;
  }
  out.resize(start + (out.size() - start) / 3 * 3);
  return true;
}

}  // namespace kv
