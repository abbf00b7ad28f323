// Wireframe bands: the outline meshes of layers and the band routines they use.
#include "render/scene/outline_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/geometry/kernel.h"
#include "core/gerber/object_builders.h"
#include "render/scene/mesh_checks.h"
#include "render/scene/stroke.h"

namespace kv {
namespace {

using test::circle_aperture;
using test::flash;
using test::region;

// Tests compare vertex colours with this exactly, so the stroker has to pass the colour through
// without rounding or blending.
const Rgba kColour{0.9f, 0.5f, 0.1f, 0.96f};

// Counter-clockwise from the lower left corner. The first point is not repeated at the end, so a
// band around it needs a closing edge of its own.
Ring square(double x, double y, double s) {
  return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
}

GerberLayer layer_of(std::vector<GerberObject> objects) {
  GerberLayer l;
  l.objects = std::move(objects);
  return l;
}

// Pins the switch to tiling on both sides of its limit. With 399 objects everything sits in one
// always-visible tile; with 400 there are sixteen culled tiles followed by one always-visible tile
// at index 16.
TEST(OutlineMesh, TilesFromFourHundredObjects) {
  for (const std::size_t count : {399u, 400u}) {
    std::vector<GerberObject> objects;
    const ApertureRef ap = circle_aperture(0.2);
    // Twenty columns at a pitch of 0.5; the integer division gives the row. Object 399 lands in
    // column 19, row 19, at (9.5, 9.5), so the 0.2 circles never touch.
    for (std::size_t i = 0; i < count; ++i)
      objects.push_back(flash(ap, 0.5 * (i % 20), 0.5 * (i / 20)));
    const LayerMesh m = stroke_outlines(layer_of(objects), kColour, 0.012f);
    ASSERT_EQ(m.groups.size(), 1u);
    const auto& tiles = m.groups[0].tiles;
    EXPECT_TRUE(m.is_outline);
    EXPECT_EQ(m.groups[0].polarity, Polarity::Dark);
    if (count == 399) {
      ASSERT_EQ(tiles.size(), 1u);
      EXPECT_TRUE(tiles[0].always_visible);
    } else {
      ASSERT_EQ(tiles.size(), 17u);
      for (std::size_t i = 0; i < 17; ++i) EXPECT_EQ(tiles[i].always_visible, i == 16);
      EXPECT_TRUE(bucket_is_empty(tiles[16]));  // kept although empty
      // Counts vertices, not rings. A band has two vertices per ring point, so more than 400 * 2 *
      // 16 = 12800 means the circles average over 16 points and none of the tiling lost a large
      // share of them.
      std::size_t rings = 0;
      for (const TileBucket& t : tiles) {
        // Outlines use the coloured mesh of a bucket alone; its flat mesh and both instance lists
        // stay empty.
        EXPECT_TRUE(t.flat.indices.empty() && t.flat_instances.empty() && t.sdf_instances.empty());
        EXPECT_TRUE(test::well_formed(t.mesh));
        rings += t.mesh.vertices.size();
      }
      EXPECT_GT(rings, 400u * 2 * 16);
    }
  }
}

TEST(OutlineMesh, OnlyDarkObjectsAreOutlinedAndRingsAreClosed) {
  const LayerMesh m = stroke_outlines(
      layer_of({region({square(0, 0, 10)}), region({square(2, 2, 2)}, Polarity::Clear)}), kColour,
      0.05f);
  ASSERT_EQ(m.groups[0].tiles.size(), 1u);
  const ColorMesh& band = m.groups[0].tiles[0].mesh;
  // Four corners of the dark square, two vertices each; four edges including the closing one.
  EXPECT_EQ(band.vertices.size(), 8u);
  // Two triangles, so six indices, per edge. Without the closing edge this would be 18 instead of
  // 24.
  EXPECT_EQ(band.indices.size(), 4u * 6);
  EXPECT_TRUE(test::well_formed(band));
  for (const VertexIn& v : band.vertices) {
    EXPECT_EQ(v.color, kColour);
    // The box from 1 to 5 encloses the clear square at 2 to 4 but stays away from the dark
    // square's band, which reaches just 0.05 inwards from its edges. A vertex in the box could
    // come from the clear object alone.
    EXPECT_FALSE(v.pos[0] > 1 && v.pos[0] < 5 && v.pos[1] > 1 && v.pos[1] < 5);
  }
}

TEST(OutlineMesh, HoleRingsAreBandedOnTheMaterialSide) {
  // Aperture references are shared, so the test changes a copy of its own.
  auto holed = std::make_shared<GerberAperture>(*circle_aperture(2.0));
  Ring hole = circle_polygon(0, 0, 1.0);
  // Reversal gives the hole the opposite winding to the outer ring. The offset direction differs
  // between the two rings for this reason: towards the centre on one, away from it on the other.
  std::reverse(hole.begin(), hole.end());
  holed->center_hole_diameter = 1.0;
  holed->polygons = {circle_polygon(0, 0, 2.0), hole};
  const LayerMesh m = stroke_outlines(layer_of({flash(holed, 0, 0)}), kColour, 0.05f);
  const ColorMesh& band = m.groups[0].tiles[0].mesh;
  const std::size_t outer_points = holed->polygons[0].size();
  // The vertices of the outer ring come first, then those of the hole, in the order of the
  // polygons. The loop below tells the rings apart by index and depends on this.
  ASSERT_EQ(band.vertices.size(), 2 * (outer_points + hole.size()));
  auto radius = [](const VertexIn& v) { return std::hypot(v.pos[0], v.pos[1]); };
  // Vertices come in pairs: the even one stays on the ring, the odd one is moved by the band
  // width.
  for (std::size_t i = 0; i < band.vertices.size(); i += 2) {
    const bool outer_ring = i < 2 * outer_points;
    const double fixed = radius(band.vertices[i]), moved = radius(band.vertices[i + 1]);
    // Inside the outer circle; outside the hole.
    EXPECT_EQ(moved < fixed, outer_ring) << i;
    // The mitre at a polygon corner moves the vertex slightly further than the width, hence the
    // tolerance.
    EXPECT_NEAR(std::abs(moved - fixed), 0.05, 0.002) << i;
  }
}

// A requested width of 0.001 is raised to 0.002, and both the stored width and the geometry must
// show the raised value.
TEST(OutlineMesh, WidthHasAFloor) {
  const LayerMesh m = stroke_outlines(layer_of({region({square(0, 0, 1)})}), kColour, 0.001f);
  const ColorMesh& band = m.groups[0].tiles[0].mesh;
  ASSERT_EQ(band.vertices.size(), 8u);
  EXPECT_FLOAT_EQ(band.vertices[1].pos[2], 0.002f);  // the band's base width
  // The inner vertex lies 0.002 inside the corner along both axes.
  EXPECT_NEAR(std::abs(band.vertices[1].pos[0] - band.vertices[0].pos[0]), 0.002f, 1e-6);
  EXPECT_NEAR(std::abs(band.vertices[1].pos[1] - band.vertices[0].pos[1]), 0.002f, 1e-6);
}

// A region without rings and a draw without points have no extent. The layer still gets its one
// group and one empty tile, so code that reads the first tile needs no special case.
TEST(OutlineMesh, LayerWithoutValidBoxes) {
  const LayerMesh m = stroke_outlines(layer_of({region({}), test::draw(circle_aperture(0.2), {})}),
                                      kColour, 0.012f);
  ASSERT_EQ(m.groups.size(), 1u);
  ASSERT_EQ(m.groups[0].tiles.size(), 1u);
  EXPECT_TRUE(bucket_is_empty(m.groups[0].tiles[0]));
  // The inverted box is the neutral start for a union: taking the minimum and maximum with a real
  // box yields that box.
  EXPECT_EQ(m.bbox, (Box4f{1e30f, 1e30f, -1e30f, -1e30f}));
}

TEST(StrokePolyline, OpenPathIsCentredWithSymmetricWidening) {
  ColorMesh mesh;
  stroke_polyline(kColour, mesh, std::vector<Point>{{0, 0}, {1, 0}, {1, 1}}, false, 0.1f, false);
  // Two vertices for each of the three points, and six indices for each of the two segments; an
  // open path has no closing segment.
  ASSERT_EQ(mesh.vertices.size(), 6u);
  EXPECT_EQ(mesh.indices.size(), 12u);
  // First point: the first segment's normal (0, 1).
  EXPECT_EQ(mesh.vertices[0].pos, (Vec3f{0, -0.05f, 0.1f}));
  // Half of the width 0.1 lies on either side of the path. The third position component holds the
  // full width, not a height.
  EXPECT_EQ(mesh.vertices[1].pos, (Vec3f{0, 0.05f, 0.1f}));
  // The x and y parts are half the segment normal, pointing away from the path on each side.
  // Negative zero compares equal to zero, so its sign is not checked.
  EXPECT_EQ(mesh.vertices[0].normal, (Vec3f{-0.0f, -0.5f, -0.35f}));
  EXPECT_EQ(mesh.vertices[1].normal, (Vec3f{0.0f, 0.5f, -0.35f}));
  // The corner: the mitre keeps the half width along both legs.
  EXPECT_NEAR(mesh.vertices[2].pos[0], 1.05f, 1e-6);
  EXPECT_NEAR(mesh.vertices[2].pos[1], -0.05f, 1e-6);
  // The left vertex is (1, 0) plus 0.05 times the sum of the normals (0, 1) and (-1, 0), which
  // gives (0.95, 0.05).
  EXPECT_NEAR(mesh.vertices[3].pos[0], 0.95f, 1e-6);
  EXPECT_NEAR(mesh.vertices[3].pos[1], 0.05f, 1e-6);
  // Last point: the last segment's normal (-1, 0).
  EXPECT_NEAR(mesh.vertices[4].pos[0], 1.05f, 1e-6);
  EXPECT_NEAR(mesh.vertices[5].pos[0], 0.95f, 1e-6);

  ColorMesh none;
  // Points one millionth apart leave no length to stroke, and the mesh must stay untouched.
  stroke_polyline(kColour, none, std::vector<Point>{{0, 0}, {0.000001, 0}}, false, 0.1f, false);
  EXPECT_TRUE(none.vertices.empty());
}

}  // namespace
}  // namespace kv
