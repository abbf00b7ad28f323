// Every layer of a real board meshed filled and as outlines: the meshes are complete and the
// filled triangles cover what the objects cover.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/board/loader.h"
#include "core/gerber/object_builders.h"
#include "render/scene/layer_mesh.h"
#include "render/scene/mesh_checks.h"
#include "render/scene/outline_mesh.h"
#include "support/test_paths.h"

namespace kv {
namespace {

// A real board and a layer of deliberately bad coordinates are both meshed twice, as filled
// primitives and as outlines, and each mesh must be well formed and free of NaN and infinity. The
// check for the latter walks groups, then tiles, and looks at flat positions and mesh vertex
// positions, not at normals or colours. For the real board, the triangle area of the dark regions
// is also compared with their polygon area.
bool finite(const LayerMesh& m) {
  for (const MeshGroup& g : m.groups)
    for (const TileBucket& t : g.tiles) {
      for (const Vec2f& p : t.flat.positions)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
      for (const VertexIn& v : t.mesh.vertices)
        for (float c : v.pos)
          if (!std::isfinite(c)) return false;
    }
  return true;
}

TEST(CorpusMeshes, EveryLayerOfARealBoard) {
  KV_REQUIRE_CORPUS();
  const auto board = load_board(test::corpus_dir() / "simplefoc-easyeda", nullptr, false);
  ASSERT_TRUE(board.has_value());
  std::size_t meshed = 0;
  double all_regions = 0;
  for (const LayerRecord& rec : board->layers) {
    if (!rec.gerber_layer) continue;
    SCOPED_TRACE(rec.name);
    const LayerMesh fill = mesh_layer_primitives_tiled(*rec.gerber_layer, {1, 1, 1, 1});
    const LayerMesh outline = stroke_outlines(*rec.gerber_layer, {1, 1, 1, 1}, 0.012f);
    EXPECT_TRUE(test::well_formed(fill));
    EXPECT_TRUE(test::well_formed(outline));
    EXPECT_TRUE(finite(fill) && finite(outline));
    // Regions are triangulated exactly (up to float rounding).
    double region_area = 0, mesh_area = 0;
    // Dark regions are copied into a layer of their own and meshed again, since the triangles of
    // flashes and draws in the full mesh would add to the area.
    GerberLayer regions;
    for (const GerberObject& o : rec.gerber_layer->objects)
      if (std::holds_alternative<Region>(o.kind) && o.polarity == Polarity::Dark) {
        region_area += polygons_area(object_polygon_set(o));
        regions.objects.push_back(o);
      }
    for (const MeshGroup& g : mesh_layer_primitives_tiled(regions, {1, 1, 1, 1}).groups)
      for (const TileBucket& t : g.tiles) mesh_area += test::area_sum(t.flat);
    // The tolerance is relative with a floor: 0.05 for a region area of 500, and 0.0001 for areas
    // up to 1, including a layer without regions.
    EXPECT_NEAR(mesh_area, region_area, 1e-4 * std::max(region_area, 1.0));
    all_regions += region_area;
    ++meshed;
  }
  // Without these two totals the test would pass on a board whose layers were all skipped or held
  // no regions.
  EXPECT_GT(meshed, 5u);
  EXPECT_GT(all_regions, 100.0);  // the board has copper pours
}

TEST(CorpusMeshes, HostileCoordinatesNeverReachAMesh) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 1e300 is finite as a double but far beyond the float range of about 3.4e38, so a finiteness
  // check made before narrowing would let it through.
  const double huge = 1e300;
  GerberLayer layer;
  const ApertureRef round = test::circle_aperture(0.2);
  layer.objects.push_back(test::flash(round, nan, 1));
  layer.objects.push_back(test::flash(round, huge, -huge));
  // Bad points sit between good ones, so the segments on either side of them are affected too.
  layer.objects.push_back(test::draw(round, {{0, 0}, {nan, 1}, {1, 1}, {huge, 2}, {2, 0}}));
  layer.objects.push_back(test::draw(test::rect_aperture(0.2, 0.1), {{0, 0}, {huge, nan}, {1, 1}}));
  layer.objects.push_back(
      test::region({{{0, 0}, {1, 0}, {huge, 1}, {0, 1}}, {{nan, nan}, {1, 1}, {2, 2}}}));
  for (int i = 0; i < 400; ++i) layer.objects.push_back(test::flash(round, i * 0.1, huge));
  const LayerMesh fill = mesh_layer_primitives_tiled(layer, {1, 1, 1, 1});
  const LayerMesh outline = stroke_outlines(layer, {1, 1, 1, 1}, 0.012f);
  EXPECT_TRUE(test::well_formed(fill) && test::well_formed(outline));
  EXPECT_TRUE(finite(fill) && finite(outline));
}

}  // namespace
}  // namespace kv
