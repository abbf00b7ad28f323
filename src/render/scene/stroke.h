#pragma once
// Band meshes of paths and rings: the outlines of wireframe layers and the borders of
// wireframe apertures. Bands are appended to a ColorMesh at drawing height 0.12; the movable
// vertices carry in their normal the direction and the limit by which the shader may widen a
// band that would be thinner than 1.8 pixels on screen.
#include <span>

#include "core/geometry/geometry.h"
#include "render/scene/mesh.h"

namespace kv {

// The mitre at a corner between edges with unit normals a and b: along their bisector, long
// enough that an offset band keeps its width along both edges (at most 1.8 times); `fallback`
// where the edges fold back onto each other.
Vec2f corner_mitre(const Vec2f& a, const Vec2f& b, const Vec2f& fallback);

// Appends the band inside one cleaned closed ring (at least 2 points), moved by `offset`.
// `sign` +1 puts the band on the left of the ring's direction, -1 on its right. The band is
// `width` wide but at most 46 % of the ring's smaller extent; where it is narrower than that
// limit, the shader may widen it up to the limit.
void append_ring_band(ColorMesh& mesh, std::span<const Vec2f> ring, Vec2f offset, float sign,
                      float width, const Rgba& color);

// Appends the band of an open path (`closed` false) or of a ring (`closed` true) of the given
// width. A ring's band lies inside the shape it bounds: inside an outer ring, and outside a
// ring with `hole` set. Open paths are centred on the path. Paths and rings of fewer than 2
// points after simplification add nothing.
void stroke_polyline(const Rgba& color, ColorMesh& mesh, std::span<const Point> points, bool closed,
                     float width, bool hole);

}  // namespace kv
