// Ring preparation and triangulation: simplification, filled areas of ring sets, prisms and
// boxes.
#include "render/scene/ring_prep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/geometry/kernel.h"
#include "render/scene/mesh_checks.h"

namespace kv {
namespace {

using test::area_sum;
using test::triangle_areas;

// A counter-clockwise square with its lower left corner at (x, y).
Ring square(double x, double y, double s) {
  // The closing edge back to the first point is implied.
  return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
}
// Turns a counter-clockwise ring clockwise, which makes it a hole when the set also holds
// counter-clockwise rings. The argument is a copy, so the caller's ring keeps its order.
Ring reversed(Ring r) {
  std::reverse(r.begin(), r.end());
  return r;
}

TEST(SimplifyRing, DropsRepeatsAndTheClosingPoint) {
  Ring r = square(0, 0, 1);
  // The two additions test different comparisons: this one repeats its predecessor, the one at the
  // end repeats the first point across the closing edge. Six points go in and four must come out.
  r.insert(r.begin() + 1, {0.000001, 0.0});  // within 1e-5 of the first point
  r.push_back({0.000003, -0.000002});        // repeats the first point
  const FlatRing s = simplify_ring(r, 1e-5f);
  ASSERT_EQ(s.size(), 4u);
  // Shows that the near repeat was dropped and the true corner moved up into its place.
  EXPECT_EQ(s[1], (Vec2f{1.0f, 0.0f}));

  // Two of the three points merge, and the two left enclose no area. Tessellation must then add no
  // positions at all, not even unused ones.
  const Ring three{{0, 0}, {0.000001, 0}, {1, 0}};
  EXPECT_EQ(simplify_ring(three, 1e-5f).size(), 2u);
  FlatMesh mesh;
  TriangleList tris;
  tessellate_polygon(mesh, {three}, tris);
  EXPECT_TRUE(mesh.positions.empty());
}

// Both shapes have a diameter of 0.1, so all their points lie within the 0.12 tolerance of each
// other. The octagon survives because rings of up to eight points ignore the coarse tolerance; the
// twelve-point circle does not.
TEST(SimplifyRing, CoarseToleranceOnlyFromNinePoints) {
  Ring octagon, circle;
  for (int i = 0; i < 8; ++i)
    octagon.push_back({0.05 * std::cos(i * M_PI / 4), 0.05 * std::sin(i * M_PI / 4)});
  for (int i = 0; i < 12; ++i)
    circle.push_back({0.05 * std::cos(i * M_PI / 6), 0.05 * std::sin(i * M_PI / 6)});
  EXPECT_EQ(simplify_ring(octagon, 0.12f).size(), 8u);
  const FlatRing c = simplify_ring(circle, 0.12f);
  // A small circle can shrink to fewer than three points, so callers must expect a result that is
  // no longer a polygon.
  ASSERT_EQ(c.size(), 2u);  // the first and the last point
  EXPECT_EQ(c[1],
            (Vec2f{static_cast<float>(circle.back().x), static_cast<float>(circle.back().y)}));
}

TEST(SimplifyRing, CoarseToleranceKeepsSharpCorners) {
  // A 0.3 mm square sampled every 0.1 mm: the corners survive a 0.12 mm tolerance.
  Ring r;
  // Each side adds its starting corner and two samples, leaving the next corner to the next side.
  // The twelve points are enough for the coarse tolerance to apply, and their spacing of 0.1 is
  // below it.
  for (int i = 0; i < 3; ++i) r.push_back({0.1 * i, 0.0});
  for (int i = 0; i < 3; ++i) r.push_back({0.3, 0.1 * i});
  for (int i = 0; i < 3; ++i) r.push_back({0.3 - 0.1 * i, 0.3});
  for (int i = 0; i < 3; ++i) r.push_back({0.0, 0.3 - 0.1 * i});
  const FlatRing s = simplify_ring(r, 0.12f);
  for (Vec2f corner : {Vec2f{0.3f, 0.0f}, Vec2f{0.3f, 0.3f}, Vec2f{0.0f, 0.3f}}) {
    const bool kept = std::any_of(s.begin(), s.end(), [&](const Vec2f& p) {
      return std::abs(p[0] - corner[0]) < 1e-6f && std::abs(p[1] - corner[1]) < 1e-6f;
    });
    EXPECT_TRUE(kept) << corner[0] << "," << corner[1];
  }
  // Makes sure that points were really dropped; otherwise the corners would survive trivially.
  EXPECT_LT(s.size(), r.size());
}

TEST(SimplifyRing, DropsPointsThatAreNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Ring r = square(0, 0, 1);
  // The bad points go between good ones, so dropping them must not disturb their neighbours. The
  // second insertion counts positions in the ring already lengthened by the first.
  r.insert(r.begin() + 2, {nan, 0.5});
  r.insert(r.begin() + 4, {inf, 1e300});
  // Finite as a double, so a check made before narrowing to float would let it through.
  r.push_back({0.5, 1e300});  // beyond the float range
  EXPECT_EQ(simplify_ring(r, 1e-5f), simplify_ring(square(0, 0, 1), 1e-5f));
  FlatMesh mesh;
  TriangleList tris;
  tessellate_polygon(mesh, {r}, tris);
  EXPECT_DOUBLE_EQ(area_sum(mesh), 1.0);
}

// One row of the table below. The area is the signed sum over the triangles; a count left unset is
// not checked.
struct FillCase {
  std::string name;
  PolygonSet rings;
  double area;
  std::optional<std::size_t> triangles;
  std::optional<std::size_t> positions;
};

// A thin triangle of 5e-11 mm² near the origin.
Ring sliver() { return {{0, 0}, {1e-4, 0}, {5e-5, 1e-6}}; }

// A simple ring of n points needs n - 2 triangles, and each hole inside adds its own points plus
// two. The frame gives 8 - 2 + 2 = 8. In the set with two outer rings, the plain square gives 2
// and the one with the hole 8, so 10 in all.
TEST(TessellatePolygon, TriangleAreasAddUpToTheShape) {
  // A 2 by 2 square without its upper right unit square, so the area is 4 - 1 = 3. The inward
  // corner at (1, 1) rules out a plain fan from an arbitrary point.
  const Ring ell{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  const std::vector<FillCase> cases = {
      {"counter-clockwise square", {square(0, 0, 1)}, 1.0, 2, 4},
      {"clockwise square is reversed and fanned", {reversed(square(0, 0, 1))}, 1.0, 2, 4},
      {"frame", {square(0, 0, 3), reversed(square(1, 1, 1))}, 8.0, 8, 8},
      {"hole outside its outer ring", {square(0, 0, 1), reversed(square(5, 5, 1))}, 1.0, {}, 8},
      {"only clockwise rings, each filled",
       {reversed(square(0, 0, 1)), reversed(square(3, 0, 2))},
       5.0,
       4,
       8},
      {"sliver in a set is ignored", {square(2, 2, 1), sliver()}, 1.0, 2, 4},
      {"sliver alone is filled", {sliver()}, 5e-11, 1, 3},
      {"concave ring", {ell}, 3.0, 4, 6},
      {"hole goes to the outer ring containing it",
       {square(0, 0, 2), square(5, 0, 2), reversed(square(5.5, 0.5, 1))},
       7.0,
       10,
       12},
      {"two coinciding points of three", {{{0, 0}, {0, 0}, {1, 0}}}, 0.0, 0, 0},
      {"empty set", {}, 0.0, 0, 0},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    FlatMesh mesh;
    TriangleList tris;
    tessellate_polygon(mesh, c.rings, tris);
    EXPECT_TRUE(test::well_formed(mesh));
    // The tolerance is relative, with a floor for tiny and zero areas. For the sliver the floor of
    // 1e-15 applies, still far below its area of 5e-11, so a missing triangle would be noticed.
    EXPECT_NEAR(area_sum(mesh), c.area, std::max(1e-6 * c.area, 1e-15));
    // With no triangle wound backwards beyond rounding, the sum above cannot hide an excess that a
    // negative area cancels.
    EXPECT_TRUE(test::all_counter_clockwise(mesh));
    if (c.triangles) {
      EXPECT_EQ(mesh.indices.size() / 3, *c.triangles);
    }
    if (c.positions) {
      EXPECT_EQ(mesh.positions.size(), *c.positions);
    }
  }
}

TEST(TessellatePolygon, AppendsAfterWhatTheMeshHolds) {
  FlatMesh mesh;
  TriangleList tris;
  tessellate_polygon(mesh, {square(0, 0, 1)}, tris);
  // Reuses the triangle list without clearing it. Entries left from the first call must not reach
  // the mesh again.
  tessellate_polygon(mesh, {square(0, 0, 3), reversed(square(1, 1, 1))}, tris);
  ASSERT_EQ(mesh.positions.size(), 12u);
  EXPECT_TRUE(test::well_formed(mesh));
  // The first six indices belong to the first square. Everything after them must be shifted by its
  // four positions; unshifted indices would still be in range and pass the check for validity.
  EXPECT_TRUE(std::all_of(mesh.indices.begin() + 6, mesh.indices.end(),
                          [](std::uint32_t i) { return i >= 4; }));
  EXPECT_DOUBLE_EQ(area_sum(mesh), 9.0);
}

TEST(TriangulateRing, FansConvexRingsAndSendsOthersToTheTriangulator) {
  TriangleList tris;
  const FlatRing ccw{{0, 0}, {1, 0}, {1, 1}, {0.5f, 1.5f}, {0, 1}};
  triangulate_ring(ccw, tris);
  // Every triangle starts at point 0, and the order is part of the expectation. Five points give
  // three triangles.
  EXPECT_EQ(tris, (TriangleList{0, 1, 2, 0, 2, 3, 0, 3, 4}));

  // Clockwise: not a fan of reversed triangles, but the triangulator's cover of the square.
  tris.clear();
  const FlatRing cw{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  triangulate_ring(cw, tris);
  ASSERT_EQ(tris.size(), 6u);
  // This fan would cover the square too, but with both triangles clockwise.
  EXPECT_NE(tris, (TriangleList{0, 1, 2, 0, 2, 3}));
  double area = 0;
  for (std::size_t t = 0; t < tris.size(); t += 3) {
    const Vec2f &a = cw[tris[t]], &b = cw[tris[t + 1]], &c = cw[tris[t + 2]];
    // Absolute values, because the check concerns the covered area and not the winding.
    area += std::abs(test::tri_area(a[0], a[1], b[0], b[1], c[0], c[1]));
  }
  EXPECT_DOUBLE_EQ(area, 1.0);

  // Existing entries stand in for earlier output. Two points form no triangle, so the size stays
  // at three.
  tris.assign({7, 7, 7});
  triangulate_ring(FlatRing{{0, 0}, {1, 0}}, tris);
  EXPECT_EQ(tris.size(), 3u);  // appends, never clears
}

// A prism gets a single cap, on its outer side: at the lower z for the slab below, at the upper z
// for the one above. The side towards the board stays open.
TEST(ExtrudeRingPrism, CapFacesAwayFromTheBoard) {
  struct Case {
    float za, zb, cap_z, normal_z;
  };
  for (const Case c : {Case{-1.6f, -1.5f, -1.6f, -1.0f}, Case{0.0f, 0.1f, 0.1f, 1.0f}}) {
    ColorMesh mesh;
    TriangleList tris;
    const Rgba cap{1, 0, 0, 1}, wall{0, 1, 0, 1};
    // The ring goes in clockwise, so the cap winding and the wall normals below must not depend on
    // the input's orientation.
    extrude_ring_prism(mesh, reversed(square(0, 0, 1)), c.za, c.zb, cap, wall, tris);
    ASSERT_TRUE(test::well_formed(mesh));
    // Four cap vertices, then four per wall.
    ASSERT_EQ(mesh.vertices.size(), 4u + 4 * 4);
    // Two cap triangles, then two for each of the four walls. Walls share no vertices with the cap
    // because their normals and colour differ.
    ASSERT_EQ(mesh.indices.size(), 6u + 4 * 6);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(mesh.vertices[i].pos[2], c.cap_z);
      EXPECT_EQ(mesh.vertices[i].normal, (Vec3f{0, 0, c.normal_z}));
      EXPECT_EQ(mesh.vertices[i].color, cap);
    }
    // The cap's triangles wind counter-clockwise as seen from the side they face.
    const ColorMesh cap_only{{mesh.vertices.begin(), mesh.vertices.begin() + 4},
                             {mesh.indices.begin(), mesh.indices.begin() + 6}};
    // The measure looks down from above, so a cap facing down has a negative area. The square has
    // unit area, which makes the expected value equal to the z of the normal.
    EXPECT_NEAR(area_sum(cap_only), c.normal_z, 1e-6);
    // Walls: outward normals, from z_a to z_b.
    for (std::size_t v = 4; v < mesh.vertices.size(); v += 4) {
      const VertexIn& a = mesh.vertices[v];
      const VertexIn& b = mesh.vertices[v + 1];
      // Midpoint of the wall's first edge relative to the centre (0.5, 0.5). For the wall along y
      // = 0 this is (0, -0.5), and an outward normal (0, -1) gives a positive product of 0.5.
      const float mx = (a.pos[0] + b.pos[0]) / 2 - 0.5f, my = (a.pos[1] + b.pos[1]) / 2 - 0.5f;
      EXPECT_GT(a.normal[0] * mx + a.normal[1] * my, 0.0f);
      EXPECT_EQ(a.normal[2], 0.0f);
      EXPECT_EQ(a.color, wall);
      EXPECT_EQ(a.pos[2], c.za);
      EXPECT_EQ(mesh.vertices[v + 2].pos[2], c.zb);
    }
  }
}

// Each ring keeps just two distinct points: the first repeats a neighbour, the second comes back
// to its start. Neither cap nor walls may be added then.
TEST(ExtrudeRingPrism, CollapsedRingAddsNothing) {
  ColorMesh mesh;
  TriangleList tris;
  extrude_ring_prism(mesh, Ring{{0, 0}, {0, 0}, {1, 1}}, 0, 1, {}, {}, tris);
  extrude_ring_prism(mesh, Ring{{0, 0}, {1, 0}, {0.000001, 0}}, 0, 1, {}, {}, tris);
  EXPECT_TRUE(mesh.vertices.empty());
  EXPECT_TRUE(mesh.indices.empty());
}

// The normal of a triangle from its winding.
Vec3f winding_normal(const ColorMesh& m, std::size_t t) {
  // The argument t is the position of the triangle's first index, not the triangle's number, so
  // callers step by three.
  const Vec3f& a = m.vertices[m.indices[t]].pos;
  const Vec3f& b = m.vertices[m.indices[t + 1]].pos;
  const Vec3f& c = m.vertices[m.indices[t + 2]].pos;
  const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  // Cross product of two edges, not normalised: its length is twice the triangle's area. Callers
  // use the sign of a dot product alone.
  return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
}

TEST(PushBox, SixFacesWoundTowardsTheirNormals) {
  ColorMesh mesh;
  const Rgba color{0.1f, 0.2f, 0.3f, 0.4f};
  push_box(mesh, 1, 2, -1.6f, 4, 6, 0, color);
  // Four corners for each face instead of eight shared ones, since each face needs its own normal.
  ASSERT_EQ(mesh.vertices.size(), 24u);
  ASSERT_EQ(mesh.indices.size(), 36u);
  // The order of the faces in the vertex and index lists. The plane distances below follow the
  // same order, so the three must change together.
  const Vec3f normals[6] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
  for (std::size_t f = 0; f < 6; ++f) {
    for (std::size_t k = 0; k < 4; ++k) {
      const VertexIn& v = mesh.vertices[4 * f + k];
      EXPECT_EQ(v.normal, normals[f]);
      EXPECT_EQ(v.color, color);
      // Every corner lies on its face's plane.
      const float plane[6] = {v.pos[2] - 0.0f, v.pos[2] + 1.6f, v.pos[1] - 6,
                              v.pos[1] - 2,    v.pos[0] - 4,    v.pos[0] - 1};
      EXPECT_NEAR(plane[f], 0.0f, 1e-6f) << "face " << f;
    }
    for (std::size_t t = 6 * f; t < 6 * f + 6; t += 3) {
      const Vec3f n = winding_normal(mesh, t);
      // The top face measures 3 by 4, so each of its triangles gives (0, 0, 12), and the product
      // with (0, 0, 1) is positive.
      EXPECT_GT(n[0] * normals[f][0] + n[1] * normals[f][1] + n[2] * normals[f][2], 0.0f);
    }
  }
}

}  // namespace
}  // namespace kv
