// Filled layer meshes: tiling, polarity runs, parallel chunks, and the instances and strips
// of flashes and draws.
#include "render/scene/layer_mesh.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <numbers>

#include "core/geometry/kernel.h"
#include "core/gerber/object_builders.h"
#include "render/scene/mesh_checks.h"

namespace kv {
namespace {

using test::circle_aperture;
using test::draw;
using test::flash;
using test::rect_aperture;
using test::region;

const Rgba kColour{0.2f, 0.4f, 0.6f, 0.8f};

// Only the objects are set. Grid, box and polarity groups are all worked out from them, so the
// rest of the layer can stay at its defaults.
GerberLayer layer_of(std::vector<GerberObject> objects) {
  GerberLayer l;
  l.objects = std::move(objects);
  return l;
}

// n small round flashes on a 0.5 mm grid of 50 columns.
std::vector<GerberObject> flash_grid(std::size_t n) {
  const ApertureRef ap = circle_aperture(0.2);
  std::vector<GerberObject> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(flash(ap, 0.5 * static_cast<double>(i % 50), 0.5 * static_cast<double>(i / 50)));
  return out;
}

// Requires a mesh with at least one group and one tile: the expectations record a failure but do
// not stop the indexing. The result refers into m, which must outlive it.
const TileBucket& only_tile(const LayerMesh& m) {
  EXPECT_EQ(m.groups.size(), 1u);
  EXPECT_EQ(m.groups[0].tiles.size(), 1u);
  return m.groups[0].tiles[0];
}

TEST(LayerMesh, BucketCountsFollowTheObjectCount) {
  struct Case {
    std::size_t objects;
    std::uint32_t grid;
    std::size_t buckets;
  };
  // The counts are the cells, plus four quadrants and one whole-layer bucket once there is a grid:
  // 4 × 4 + 4 + 1 = 21 and 8 × 8 + 4 + 1 = 69. The object counts lie on both sides of the limits
  // 400 and 2000.
  for (const Case c : {Case{399, 1, 1}, Case{400, 4, 21}, Case{1999, 4, 21}, Case{2000, 8, 69}}) {
    const std::vector<GerberObject> objects = flash_grid(c.objects);
    const LayerGrid grid = layer_grid(objects);
    EXPECT_EQ(grid.n, c.grid) << c.objects;
    const std::vector<TileBucket> buckets = mesh_primitive_chunk(objects, grid);
    ASSERT_EQ(buckets.size(), c.buckets) << c.objects;
    // The whole-layer bucket comes last and is the only one marked always visible; in a grid of 1
    // the single bucket takes that role.
    for (std::size_t i = 0; i < buckets.size(); ++i)
      EXPECT_EQ(buckets[i].always_visible, i + 1 == buckets.size()) << c.objects << " bucket " << i;
  }
}

TEST(LayerMesh, SmallLayerHasOneBucketWithTheGrownLayerBox) {
  const LayerMesh m = mesh_layer_primitives_tiled(layer_of(flash_grid(399)), kColour);
  const TileBucket& t = only_tile(m);
  EXPECT_TRUE(t.always_visible);
  EXPECT_EQ(t.flat_instances.size(), 399u);
  // The layer box (circles of 0.2 on a 0.5 grid, 50 × 8 rows) grown by 0.5 on each side.
  EXPECT_FLOAT_EQ(m.bbox[0], -0.1f);
  // The 399 flashes fill rows 0 to 7, so the top edge is 7 * 0.5 + 0.1 = 3.6, and 4.1 once grown.
  EXPECT_FLOAT_EQ(m.bbox[3], 3.6f);
  EXPECT_FLOAT_EQ(t.bbox[0], -0.6f);
  EXPECT_FLOAT_EQ(t.bbox[1], -0.6f);
  // The last column is at 49 * 0.5 = 24.5; the radius 0.1 and the margin 0.5 make 25.1.
  EXPECT_FLOAT_EQ(t.bbox[2], 25.1f);
  EXPECT_FLOAT_EQ(t.bbox[3], 4.1f);
  EXPECT_EQ(m.color, kColour);
  EXPECT_FALSE(m.is_outline);
}

TEST(LayerMesh, ObjectsGoToCellsQuadrantsOrTheWholeLayer) {
  // 400 dots on a 10 × 10 mm field make a 4 × 4 grid of 2.5 mm cells.
  std::vector<GerberObject> objects;
  // The dots reach from 0 to 9.55 + 0.05 = 9.6 mm. Against that width the 5 mm rectangle takes
  // 0.52 and stays below the limit of 0.58, while the 9 mm one takes 0.94 and exceeds it.
  const ApertureRef dot = circle_aperture(0.1);
  for (int i = 0; i < 400; ++i)
    objects.push_back(flash(dot, 0.5 * (i % 20) + 0.05, 0.5 * (i / 20) + 0.05));
  objects.push_back(flash(rect_aperture(5, 1), 2.5, 2.5));  // 2 cells wide: lower-left quadrant
  objects.push_back(flash(rect_aperture(9, 1), 5, 8));      // over 0.58 of the layer: whole layer
  const LayerGrid grid = layer_grid(objects);
  ASSERT_EQ(grid.n, 4u);
  const std::vector<TileBucket> b = mesh_primitive_chunk(objects, grid);
  // Buckets 0 to 15 are the cells, 16 to 19 the quadrants and 20 the whole layer. The half sizes
  // identify which rectangle ended up where.
  EXPECT_EQ(b[16].flat_instances.size(), 1u);
  EXPECT_EQ(b[16].flat_instances[0].half_size, (Vec2f{2.5f, 0.5f}));
  EXPECT_EQ(b[20].flat_instances.size(), 1u);
  EXPECT_EQ(b[20].flat_instances[0].half_size, (Vec2f{4.5f, 0.5f}));
  std::size_t in_cells = 0;
  // Together with the two checks above, this shows that every dot is in a cell and that none is
  // lost or stored twice.
  for (int i = 0; i < 16; ++i) in_cells += b[i].flat_instances.size();
  EXPECT_EQ(in_cells, 400u);
  // Cell (1, 2): x 2.5..5, y 5..7.5 holds 5 × 5 dots.
  EXPECT_EQ(b[2 * 4 + 1].flat_instances.size(), 25u);
}

// Clear objects erase what was drawn before them and leave later objects alone, so the groups must
// keep the order of the file. Only neighbours of equal polarity may be merged.
TEST(LayerMesh, PolarityRunsBecomeGroups) {
  const ApertureRef ap = circle_aperture(0.3);
  std::vector<GerberObject> objects;
  for (int i = 0; i < 6; ++i)
    objects.push_back(flash(ap, i, 0, i % 2 ? Polarity::Clear : Polarity::Dark));
  const LayerMesh alternating = mesh_layer_primitives_tiled(layer_of(objects), kColour);
  ASSERT_EQ(alternating.groups.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(alternating.groups[i].polarity, i % 2 ? Polarity::Clear : Polarity::Dark);
    EXPECT_EQ(alternating.groups[i].tiles.size(), 1u);
  }

  // Object 4 is dark already. Turning object 3 dark joins 2, 3 and 4 into one run, which brings
  // the six groups down to four.
  objects[3].polarity = Polarity::Dark;
  objects[4].polarity = Polarity::Dark;  // dark, clear, dark dark dark, clear
  EXPECT_EQ(mesh_layer_primitives_tiled(layer_of(objects), kColour).groups.size(), 4u);
}

TEST(LayerMesh, RunWithoutGeometryKeepsAnEmptyGroup) {
  // The second object is a draw without points. It has a polarity, and so starts a new run, but
  // yields nothing to draw.
  std::vector<GerberObject> objects{flash(circle_aperture(0.3), 0, 0),
                                    draw(circle_aperture(0.2), {}, Polarity::Clear)};
  const LayerMesh m = mesh_layer_primitives_tiled(layer_of(objects), kColour);
  ASSERT_EQ(m.groups.size(), 2u);
  // The group stays although it has no tiles, so groups still correspond one to one to the
  // polarity runs.
  EXPECT_TRUE(m.groups[1].tiles.empty());
  EXPECT_EQ(m.groups[1].polarity, Polarity::Clear);
}

TEST(LayerMesh, LayerWithoutValidBoxes) {
  std::vector<GerberObject> objects{draw(circle_aperture(0.2), {}), region({})};
  const LayerGrid grid = layer_grid(objects);
  // The empty box is inverted, with minimum 1e30 and maximum -1e30, so that merging a real box
  // into it yields that real box. Without any valid box it is passed on to the mesh as it is.
  EXPECT_EQ(grid.box, kEmptyBox4f);
  EXPECT_EQ(grid.n, 1u);
  const LayerMesh m = mesh_layer_primitives_tiled(layer_of(objects), kColour);
  EXPECT_EQ(m.bbox, (Box4f{1e30f, 1e30f, -1e30f, -1e30f}));
  ASSERT_EQ(m.groups.size(), 1u);
  EXPECT_TRUE(m.groups[0].tiles.empty());
}

TEST(LayerMesh, ChunkSizes) {
  // The plain share is the object count divided by twice the thread count, kept between 512 and
  // 4096. Here 1024 / 16 = 64 is raised to 512; below, 100000 / 16 = 6250 is cut to 4096, and
  // 20000 / 16 = 1250 is used as it is.
  EXPECT_EQ(mesh_chunk_size(1024, 8), 512u);     // two chunks of 512
  EXPECT_EQ(mesh_chunk_size(100000, 8), 4096u);  // capped
  EXPECT_EQ(mesh_chunk_size(20000, 8), 1250u);
  EXPECT_EQ(mesh_chunk_size(5000, 0), 2500u);  // a pool of no threads counts as one
}

// Meshes one object and returns its only instance, after checking that no triangles were made
// beside it. If there is no instance, a default one is returned, so the caller's comparisons fail
// without reading past the end.
FlatSdfInstanceIn single_instance(const GerberObject& obj) {
  const LayerMesh m = mesh_layer_primitives_tiled(layer_of({obj}), kColour);
  const TileBucket& t = only_tile(m);
  EXPECT_TRUE(t.flat.indices.empty());
  EXPECT_EQ(t.flat_instances.size(), 1u);
  return t.flat_instances.empty() ? FlatSdfInstanceIn{} : t.flat_instances[0];
}

TEST(LayerMesh, FlashesOfStandardAperturesAreInstances) {
  auto obround = std::make_shared<GerberAperture>();
  obround->shape = ApertureShape::Obround;
  obround->size_x = 2.0;
  obround->size_y = 0.8;
  obround->polygons = {obround_ring(0, 0, 2.0, 0.8)};
  auto rounded = std::make_shared<GerberAperture>();
  rounded->shape = ApertureShape::RoundedRectangle;
  rounded->size_x = 1.0;
  rounded->size_y = 0.6;
  rounded->corner_radius = 0.1;
  // The ring has square corners, so the radius expected in the instance can come only from
  // corner_radius, not from the polygon.
  rounded->polygons = {rect_ring(0, 0, 1.0, 0.6)};

  struct Case {
    std::string name;
    GerberObject obj;
    FlatSdfInstanceIn expected;
  };
  // Expected values are the centre, the half sizes, then corner radius and rotation in radians. A
  // scale of 0 counts as 1, so the circle keeps its radius of 0.25. For the turned rectangle the
  // scale 2 gives 0.5 * 2 = 1 and 0.25 * 2 = 0.5; the half sizes are not swapped by the 90
  // degrees, which are stored separately. An obround has half its shorter side, 0.4, as radius.
  const std::vector<Case> cases = {
      {"circle at scale 0",
       flash(circle_aperture(0.5), 1, 2, Polarity::Dark, 0, 0),
       {{1, 2}, {0.25f, 0.25f}, {0.25f, 0}}},
      {"rectangle turned and scaled",
       flash(rect_aperture(1.0, 0.5), 3, 4, Polarity::Dark, 90, 2),
       {{3, 4}, {1.0f, 0.5f}, {0, 90 * 0.017453292f}}},
      {"obround", flash(obround, 0, 0), {{0, 0}, {1.0f, 0.4f}, {0.4f, 0}}},
      {"rounded rectangle",
       flash(rounded, 0, 0, Polarity::Dark, 0, 0.5),
       {{0, 0}, {0.25f, 0.15f}, {0.05f, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FlatSdfInstanceIn got = single_instance(c.obj);
    EXPECT_FLOAT_EQ(got.center[0], c.expected.center[0]);
    EXPECT_FLOAT_EQ(got.center[1], c.expected.center[1]);
    EXPECT_FLOAT_EQ(got.half_size[0], c.expected.half_size[0]);
    EXPECT_FLOAT_EQ(got.half_size[1], c.expected.half_size[1]);
    EXPECT_FLOAT_EQ(got.radius_rot[0], c.expected.radius_rot[0]);
    EXPECT_FLOAT_EQ(got.radius_rot[1], c.expected.radius_rot[1]);
  }
}

TEST(LayerMesh, FlashesWithHolesOrFreeShapesAreTriangles) {
  // Works on a copy of the aperture, to which the hole is added as a second ring that runs the
  // opposite way to the outer one.
  auto holed = std::make_shared<GerberAperture>(*circle_aperture(0.5));
  holed->center_hole_diameter = 0.2;
  holed->polygons = {circle_polygon(0, 0, 0.5), [] {
                       Ring h = circle_polygon(0, 0, 0.2);
                       std::reverse(h.begin(), h.end());
                       return h;
                     }()};
  const Ring tri{{0, 0}, {1, 0}, {0, 1}};
  for (const GerberObject& obj :
       {flash(holed, 0, 0), flash(test::outline_aperture({tri}, ApertureShape::Polygon), 0, 0),
        flash(test::outline_aperture({tri}, ApertureShape::Macro), 0, 0)}) {
    const LayerMesh m = mesh_layer_primitives_tiled(layer_of({obj}), kColour);
    const TileBucket& t = only_tile(m);
    EXPECT_TRUE(t.flat_instances.empty());
    // The reference is the area of the object's own polygons, since circles are approximated by
    // rings and the exact circle area would be slightly off. A positive sum also means the
    // triangles wind counter-clockwise.
    EXPECT_NEAR(test::area_sum(t.flat), polygons_area(object_polygon_set(obj)), 1e-6);
  }
}

TEST(LayerMesh, DrawsBecomeInstancesOrStrips) {
  // A one-point draw with a tiny round aperture: a circle of the minimum radius.
  const FlatSdfInstanceIn dot = single_instance(draw(circle_aperture(0.01), {{1, 1}}));
  EXPECT_EQ(dot.center, (Vec2f{1, 1}));
  // The aperture's radius is 0.005, which is raised to the minimum of 0.02.
  EXPECT_FLOAT_EQ(dot.half_size[0], 0.02f);
  EXPECT_FLOAT_EQ(dot.radius_rot[0], 0.02f);

  // A two-point round draw: one capsule along the segment.
  const FlatSdfInstanceIn capsule = single_instance(draw(circle_aperture(0.2), {{0, 0}, {0, 2}}));
  EXPECT_EQ(capsule.center, (Vec2f{0, 1}));
  // Half the segment plus the round end: 1 + 0.1. The length lies along the instance's own x axis,
  // so a vertical segment is expressed by the rotation of π / 2.
  EXPECT_FLOAT_EQ(capsule.half_size[0], 1.1f);
  EXPECT_FLOAT_EQ(capsule.half_size[1], 0.1f);
  EXPECT_FLOAT_EQ(capsule.radius_rot[1], std::numbers::pi_v<float> / 2);

  // An axis-aligned rectangular stroke: one box instance.
  const FlatSdfInstanceIn box = single_instance(draw(rect_aperture(0.2, 0.1), {{0, 0}, {2, 0}}));
  EXPECT_FLOAT_EQ(box.center[0], 1.0f);
  EXPECT_FLOAT_EQ(box.center[1], 0.0f);
  // The rectangle overhangs both ends by half its width, so the box runs from -0.1 to 2.1 and its
  // half size is 1.1.
  EXPECT_FLOAT_EQ(box.half_size[0], 1.1f);
  EXPECT_FLOAT_EQ(box.half_size[1], 0.05f);
  EXPECT_EQ(box.radius_rot, (Vec2f{0, 0}));

  // A diagonal rectangular stroke: the hexagon swept by the rectangle.
  const LayerMesh m = mesh_layer_primitives_tiled(
      layer_of({draw(rect_aperture(0.2, 0.1), {{0, 0}, {1, 1}})}), kColour);
  const TileBucket& t = only_tile(m);
  ASSERT_EQ(t.flat.positions.size(), 6u);
  // Six corners make a fan of four triangles, which is 12 indices. The outline starts at the
  // lower-left corner of the rectangle placed on the first point.
  EXPECT_EQ(t.flat.indices.size(), 12u);
  EXPECT_FLOAT_EQ(t.flat.positions[0][0], -0.1f);
  EXPECT_FLOAT_EQ(t.flat.positions[0][1], -0.05f);
  EXPECT_TRUE(test::all_counter_clockwise(t.flat));
  // The swept area: the rectangle plus the band it sweeps (0.2 × 1 + 0.1 × 1 + 0.2 × 0.1).
  EXPECT_NEAR(test::area_sum(t.flat), 0.02 + 0.2 + 0.1, 1e-6);
}

TEST(LayerMesh, ThreePointRoundPaths) {
  const std::vector<Point> corner{{0, 0}, {1, 0}, {1, 1}};
  // Thick: round joins, a circle at the start, the corner and the end; two separate quads.
  {
    const LayerMesh m =
        mesh_layer_primitives_tiled(layer_of({draw(circle_aperture(0.2), corner)}), kColour);
    const TileBucket& t = only_tile(m);
    ASSERT_EQ(t.flat_instances.size(), 3u);
    EXPECT_EQ(t.flat_instances[0].center, (Vec2f{0, 0}));
    EXPECT_EQ(t.flat_instances[1].center, (Vec2f{1, 0}));
    EXPECT_EQ(t.flat_instances[2].center, (Vec2f{1, 1}));
    // Four corners for each of the two segments, with nothing shared at the bend; the circle on
    // the corner closes the gap between the quads.
    EXPECT_EQ(t.flat.positions.size(), 8u);
    EXPECT_EQ(t.flat.indices.size(), 12u);
    // Two 1 × 0.2 bands (strips wind clockwise: right side first).
    EXPECT_NEAR(-test::area_sum(t.flat), 2 * 0.2, 1e-6);
  }
  // Thin: one mitred strip and no instances.
  {
    const LayerMesh m =
        mesh_layer_primitives_tiled(layer_of({draw(circle_aperture(0.06), corner)}), kColour);
    const TileBucket& t = only_tile(m);
    EXPECT_TRUE(t.flat_instances.empty());
    // One pair of vertices for each of the three points. Both segments use the pair at the corner,
    // so there are two fewer than with separate quads.
    ASSERT_EQ(t.flat.positions.size(), 6u);
    EXPECT_EQ(t.flat.indices.size(), 12u);
    // The mitre pair lies on the corner's bisector, capped at 1.38 r from the corner (short
    // of the exact corner at √2 r).
    const float d = 1.38f * 0.03f / std::numbers::sqrt2_v<float>;
    // Vertex 2 is on the right of the path, outside the bend, and vertex 3 is inside it. With r =
    // 0.03, d is about 0.0293, where an exact mitre would have 0.03.
    EXPECT_NEAR(t.flat.positions[2][0], 1 + d, 1e-6);
    EXPECT_NEAR(t.flat.positions[2][1], -d, 1e-6);
    EXPECT_NEAR(t.flat.positions[3][0], 1 - d, 1e-6);
    EXPECT_NEAR(t.flat.positions[3][1], d, 1e-6);
    // The tolerance allows for the capped mitre. Each half of the strip has the area r + d, about
    // 0.0593, so the sum is near 0.1185 and not the full 0.12.
    EXPECT_NEAR(-test::area_sum(t.flat), 2 * 0.06, 0.002);
  }
}

TEST(LayerMesh, ParallelChunksEqualTheOnePieceMesh) {
  // 100,000 objects of every kind in one dark run.
  const ApertureRef round = circle_aperture(0.25);
  const ApertureRef rect = rect_aperture(0.3, 0.2);
  const ApertureRef poly =
      test::outline_aperture({regular_polygon(0, 0, 0.4, 6, 0)}, ApertureShape::Polygon);
  std::vector<GerberObject> objects;
  objects.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    // 400 columns and 250 rows at a pitch of 0.7 mm, spread widely enough to fill the cells of the
    // 8 × 8 grid.
    const double x = 0.7 * (i % 400), y = 0.7 * (i / 400);
    switch (i % 5) {
      case 0:
        objects.push_back(flash(round, x, y));
        break;
      case 1:
        objects.push_back(flash(poly, x, y, Polarity::Dark, 15));
        break;
      case 2:
        objects.push_back(draw(rect, {{x, y}, {x + 0.3, y + 0.2}}));
        break;
      case 3:
        objects.push_back(draw(round, {{x, y}, {x + 0.3, y}, {x + 0.3, y + 0.3}}));
        break;
      default:
        // One object in fifty is a region with an inward notch, which takes the place of a
        // rectangle flash and brings a concave outline into the comparison.
        objects.push_back(i % 50 == 4 ? region({{{x, y},
                                                 {x + 0.4, y},
                                                 {x + 0.2, y + 0.1},
                                                 {x + 0.4, y + 0.3},
                                                 {x, y + 0.3}}})
                                      : flash(rect, x, y));
    }
  }
  const GerberLayer layer = layer_of(std::move(objects));
  const LayerGrid grid = layer_grid(layer.objects);
  ASSERT_EQ(grid.n, 8u);

  LayerMesh one_piece;
  one_piece.bbox = grid.box;
  one_piece.color = kColour;
  // The reference result is built by hand from a single chunk over all objects. Buckets keep their
  // order and empty ones are left out, as in the tiled mesh; one group is enough because
  // everything is dark.
  MeshGroup group;
  for (TileBucket& b : mesh_primitive_chunk(layer.objects, grid))
    if (!bucket_is_empty(b)) group.tiles.push_back(std::move(b));
  one_piece.groups.push_back(std::move(group));

  // Limits TBB to eight threads while this object lives, so it must be created before the call. By
  // the chunk rule, 100000 objects then split into 25 chunks of at most 4096.
  tbb::global_control eight(tbb::global_control::max_allowed_parallelism, 8);
  const LayerMesh parallel = mesh_layer_primitives_tiled(layer, kColour);
  EXPECT_TRUE(test::well_formed(parallel));
  // There are 69 buckets at most, so more than 60 tiles shows that the objects really spread over
  // the grid.
  EXPECT_GT(parallel.groups[0].tiles.size(), 60u);
  // Whole meshes are compared, so joining the chunks must also restore the order of instances,
  // vertices and indices in each tile, not just the same shapes.
  EXPECT_TRUE(parallel == one_piece);
}

}  // namespace
}  // namespace kv
