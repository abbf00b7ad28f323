// The 2-D stencil scene: which apertures become instances, colours, sides, panel copies,
// wireframe borders, board outline, layer and reference meshes, halos and the statistics.
#include "render/scene/stencil_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/geometry/kernel.h"
#include "render/scene/mesh_checks.h"
#include "support/aperture_fixtures.h"
#include "support/stencil_builders.h"

namespace kv {
namespace {

using test::copy_opening;
using test::make_pad;
using test::opening;
using test::rect_pad;

// The two side colours go in through the inputs. The grey and the white are what the builder must
// choose itself: grey for the pad of a removed opening, white for comparison fills and wireframe
// borders.
const Rgba kTop{0.38f, 0.72f, 1.00f, 0.94f};
const Rgba kBottom{0.28f, 0.88f, 0.68f, 0.88f};
const Rgba kGrey{0.30f, 0.32f, 0.36f, 0.45f};
const Rgba kWhite{1, 1, 1, 1};

// The ring is given by centre and size, so it coincides with the box. Tests that count vertices of
// the opaque mesh clear this outline first, because its quads land in that same mesh.
Board board_10x20() {
  Board b;
  b.bbox = BBox{0, 0, 10, 20};
  b.outline = {rect_ring(5, 10, 10, 20)};
  return b;
}

// The board is kept by pointer: it must outlive the returned inputs, and a test may change it
// afterwards and see the effect in the next build.
StencilSceneInputs inputs(const Board* board, std::span<const StencilAperture> top,
                          std::span<const StencilAperture> bottom = {}) {
  StencilSceneInputs in;
  in.board = board;
  in.top_apertures = top;
  in.bottom_apertures = bottom;
  in.top_color = kTop;
  in.bottom_color = kBottom;
  return in;
}

// A radius means the opening can be drawn as a distance-field instance; nullopt means it has to be
// triangulated. A plain rectangle gives 0, and a circle or obround gives half its smaller side:
// 0.6 / 2 = 0.3 and 0.8 / 2 = 0.4.
TEST(ApertureSdf, DecisionTable) {
  const PadRecord rect = rect_pad(1, 5, 5, 1.0, 0.5);
  const PadRecord circle = test::round_pad({2, 2}, 0.6);
  const PadRecord obround = test::obround_pad({3, 3}, 2.0, 0.8);
  PadRecord rounded = rect_pad(1, 5, 5, 1.0, 0.6, 0, PadShape::RoundedRectangle);
  rounded.corner_radius = 0.1;

  auto with = [](StencilAperture a, auto change) {
    change(a);
    return a;
  };
  // Even a quarter turn rules the pad out, although a rectangle turned by 90 degrees is still
  // axis-parallel.
  PadRecord turned = rect_pad(1, 5, 5, 1.0, 0.5, 90);
  // Same geometry as the accepted circle with only the source changed, so the refusal can come
  // from nothing but the source.
  PadRecord region_circle = circle;
  region_circle.source = PadSource::Region;
  PadRecord holed = rect;
  holed.holes = {{{5.1, 5.1}, {5.1, 5.2}, {5.2, 5.2}, {5.2, 5.1}}};
  // The shape still says rounded rectangle, but without a stored radius there is no value to hand
  // on, and the answer must not fall back to 0, which would draw sharp corners.
  PadRecord no_radius = rounded;
  no_radius.corner_radius.reset();
  // Both extra points lie on edges of the rectangle (y = 5 - 0.25 and x = 5 + 0.5), so its area is
  // unchanged and only the point count differs. The second index already counts the first inserted
  // point.
  Ring six = rect.outline;
  six.insert(six.begin() + 1, {5.0, 4.75});
  six.insert(six.begin() + 3, {5.5, 5.0});

  struct Case {
    std::string name;
    StencilAperture aperture;
    std::optional<float> radius;
  };
  // The moved and the shrunk rows are off by only 0.01 mm, which pins the tolerance for matching
  // outline and pad below that.
  const std::vector<Case> cases = {
      {"rectangle copied 1:1", copy_opening(rect), 0.0f},
      {"copy made by a rule",
       with(copy_opening(rect), [](auto& a) { a.action = RuleAction::Copy; }), 0.0f},
      {"circle flash", opening(circle, {circle.outline}), 0.3f},
      {"obround flash", opening(obround, {obround.outline}), 0.4f},
      {"rounded rectangle with its radius", copy_opening(rounded), 0.1f},
      {"pad turned in its file", copy_opening(turned), std::nullopt},
      {"scaled by a rule", with(copy_opening(rect), [](auto& a) { a.action = RuleAction::Scale; }),
       std::nullopt},
      {"awaiting review", with(copy_opening(rect), [](auto& a) { a.needs_review = true; }),
       std::nullopt},
      {"from the experience library", opening(rect, {rect.outline}, ApertureSource::Experience),
       std::nullopt},
      {"manual edit", opening(rect, {rect.outline}, ApertureSource::Manual), std::nullopt},
      {"circle that is not a flash", opening(region_circle, {circle.outline}), std::nullopt},
      {"pad with a hole", copy_opening(holed), std::nullopt},
      {"rounded rectangle without radius", copy_opening(no_radius), std::nullopt},
      {"two rings", opening(rect, {rect.outline, rect_ring(9, 9, 0.1, 0.1)}), std::nullopt},
      {"moved off the pad", opening(rect, {rect_ring(5.01, 5, 1.0, 0.5)}), std::nullopt},
      {"shrunk", opening(rect, {rect_ring(5, 5, 0.99, 0.5)}), std::nullopt},
      {"rectangle of six points", opening(rect, {six}), std::nullopt},
      {"polygon pad", copy_opening(rect_pad(1, 5, 5, 1, 1, 0, PadShape::Polygon)), std::nullopt},
      {"custom pad", copy_opening(rect_pad(1, 5, 5, 1, 1, 0, PadShape::Custom)), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = aperture_sdf_radius(c.aperture);
    // Presence is asserted first because the expected radius is dereferenced below whenever a
    // radius came back.
    ASSERT_EQ(r.has_value(), c.radius.has_value());
    if (r) {
      EXPECT_NEAR(*r, *c.radius, 1e-4);
    }
  }
}

TEST(StencilScene, InstancesPerPanelCopy) {
  const Board board = board_10x20();
  const std::vector<StencilAperture> top{copy_opening(rect_pad(1, 3, 4, 1.0, 0.5))};
  StencilSceneInputs in = inputs(&board, top);
  // Two columns, three rows and gaps in thousandths of a millimetre: the pitch is 10 + 2 = 12
  // across and 20 + 3 = 23 up. The bounds span 2 × 10 + 2 = 22 by 3 × 20 + 2 × 3 = 66, with no gap
  // after the last copy.
  in.panel = {2, 3, 2000, 3000};
  const auto [scene, stats] = build_stencil_scene(in);
  // The column runs fastest, then the row. The loop below relies on this, since it pairs instance
  // i with offset i.
  const std::vector<Vec2f> offsets{{0, 0}, {12, 0}, {0, 23}, {12, 23}, {0, 46}, {12, 46}};
  EXPECT_EQ(scene.instance_offsets, offsets);
  EXPECT_EQ(stats.bounds, (Box4f{0, 0, 22, 66}));
  ASSERT_EQ(scene.sdf_instances.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const SdfInstanceIn& s = scene.sdf_instances[i];
    EXPECT_EQ(s.center, (Vec2f{3 + offsets[i][0], 4 + offsets[i][1]}));
    EXPECT_EQ(s.half_size, (Vec2f{0.5f, 0.25f}));
    EXPECT_EQ(s.radius_rot, (Vec2f{0, 0}));
    EXPECT_EQ(s.color, kTop);
  }
  // Both counters grow with the copies: one aperture times six copies.
  EXPECT_EQ(stats.aperture_draws, 6u);
  EXPECT_EQ(stats.instances, 6u);
}

TEST(StencilScene, OneCopyWithoutPanelAndNothingWithoutContent) {
  const Board board = board_10x20();
  const std::vector<StencilAperture> top{copy_opening(rect_pad(1, 3, 4, 1.0, 0.5))};
  EXPECT_EQ(build_stencil_scene(inputs(&board, top)).first.instance_offsets,
            (std::vector<Vec2f>{{0, 0}}));

  // No board, no apertures: empty lists.
  const auto [empty, empty_stats] = build_stencil_scene(inputs(nullptr, {}));
  // The single zero offset stays even without a board, so a mesh repeated per offset is still
  // drawn once.
  EXPECT_EQ(empty.instance_offsets.size(), 1u);
  EXPECT_TRUE(empty.opaque.vertices.empty() && empty.sdf_instances.empty() && empty.layers.empty());
  EXPECT_EQ(empty_stats.aperture_draws, 0u);

  // Everything hidden: apertures off and the outline layer switched off.
  Board hidden = board_10x20();
  // Layer 0 is not among the shown layers, which are empty here, so handing the outline over to
  // that layer hides it. Without this line the outline would be drawn directly and the scene would
  // not be empty.
  hidden.outline_layer = 0;
  StencilSceneInputs in = inputs(&hidden, top);
  in.apertures_visible = false;
  const auto [scene, stats] = build_stencil_scene(in);
  EXPECT_TRUE(scene.opaque.vertices.empty() && scene.sdf_instances.empty() && scene.layers.empty());
  EXPECT_EQ(stats.aperture_draws, 0u);
  EXPECT_EQ(stats.triangles, 0u);
}

// A turn of 30 degrees cannot become a distance-field instance, so the pad goes into the opaque
// mesh. The board outline is cleared to leave that mesh to the pad alone.
TEST(StencilScene, TurnedPadIsTriangulatedOncePerScene) {
  Board board = board_10x20();
  board.outline.clear();
  const std::vector<StencilAperture> top{copy_opening(rect_pad(1, 3, 4, 1.0, 0.5, 30))};
  StencilSceneInputs in = inputs(&board, top);
  in.panel = {2, 2, 0, 0};
  const auto [scene, stats] = build_stencil_scene(in);
  EXPECT_TRUE(scene.sdf_instances.empty());
  // Two triangles, once: the GPU repeats the mesh per copy.
  ASSERT_EQ(scene.opaque.indices.size(), 6u);
  EXPECT_NEAR(test::area_sum(scene.opaque), 0.5, 1e-5);
  EXPECT_EQ(stats.triangles, 2u);
  // Draws count the four panel copies even though the mesh holds the pad only once, so this number
  // and the triangle count above do not scale together.
  EXPECT_EQ(stats.aperture_draws, 4u);
  for (const VertexIn& v : scene.opaque.vertices) {
    // A side shown alone sits at 0.2; with both sides shown the heights differ, as the two-sided
    // test checks.
    EXPECT_EQ(v.pos[2], 0.2f);
    EXPECT_EQ(v.normal, (Vec3f{0, 0, 1}));
    EXPECT_EQ(v.color, kTop);
  }
}

TEST(StencilScene, RemovedOpeningShowsItsPadUnlessComparing) {
  const Board board = board_10x20();
  StencilAperture removed = copy_opening(rect_pad(1, 3, 4, 1.0, 0.5));
  // An empty outline marks the opening as removed, while the pad record keeps its own outline, and
  // that is what gets drawn in grey.
  removed.outline.clear();
  const std::vector<StencilAperture> top{removed};
  Board no_outline = board;
  no_outline.outline.clear();

  StencilSceneInputs in = inputs(&no_outline, top);
  auto [normal, normal_stats] = build_stencil_scene(in);
  ASSERT_EQ(normal.opaque.vertices.size(), 4u);
  EXPECT_EQ(normal.opaque.vertices[0].color, kGrey);
  EXPECT_NEAR(test::area_sum(normal.opaque), 0.5, 1e-6);
  EXPECT_EQ(normal_stats.aperture_draws, 1u);

  // In a comparison a grey pad would look like material that the stencil does not have, so nothing
  // is drawn for it. The aperture is still counted as a draw.
  in.xor_compare = true;
  auto [xored, xor_stats] = build_stencil_scene(in);
  EXPECT_TRUE(xored.opaque.vertices.empty());
  EXPECT_EQ(xor_stats.aperture_draws, 1u);
}

TEST(StencilScene, BothSidesDrawTheTopOverTheBottom) {
  Board board = board_10x20();
  board.outline.clear();
  // Both sides hold the same pad, so only height and colour tell them apart. The turn of 45
  // degrees forces triangulation, which makes the height readable from the vertices.
  const std::vector<StencilAperture> top{copy_opening(rect_pad(1, 3, 4, 1.0, 0.5, 45))};
  const std::vector<StencilAperture> bottom{copy_opening(rect_pad(1, 3, 4, 1.0, 0.5, 45))};
  StencilSceneInputs in = inputs(&board, top, bottom);
  // Side 2 shows both. The bottom's four vertices come first and lie lower (0.15 against 0.25), so
  // the top covers them.
  in.side = 2;
  const auto [scene, stats] = build_stencil_scene(in);
  ASSERT_EQ(scene.opaque.vertices.size(), 8u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(scene.opaque.vertices[i].pos[2], 0.15f);
    EXPECT_EQ(scene.opaque.vertices[i].color, kBottom);
    EXPECT_EQ(scene.opaque.vertices[4 + i].pos[2], 0.25f);
    EXPECT_EQ(scene.opaque.vertices[4 + i].color, kTop);
  }
  EXPECT_EQ(stats.aperture_draws, 2u);

  // Side 1 is the bottom alone: it keeps its colour but moves up from 0.15 to the single-side
  // height of 0.2.
  in.side = 1;
  const auto [one_side, one_stats] = build_stencil_scene(in);
  ASSERT_EQ(one_side.opaque.vertices.size(), 4u);
  EXPECT_EQ(one_side.opaque.vertices[0].pos[2], 0.2f);
  EXPECT_EQ(one_side.opaque.vertices[0].color, kBottom);
  EXPECT_EQ(one_stats.aperture_draws, 1u);
}

// The colour rules are switched on one after another, each overriding the one before: side colour,
// dimming, severity, the inspector's pick, and finally the white of the comparison.
TEST(StencilScene, ApertureColourRules) {
  const Board board = board_10x20();
  const std::vector<StencilAperture> top{copy_opening(rect_pad(1, 1, 1, 1, 1)),
                                         copy_opening(rect_pad(2, 3, 1, 1, 1)),
                                         copy_opening(rect_pad(3, 5, 1, 1, 1))};
  CheckHighlight h = empty_check_highlight();
  StencilSceneInputs in = inputs(&board, top);
  in.highlight = &h;
  // The highlight is held by pointer and the scene is rebuilt on each call, so the changes made to
  // it between the expectations take effect.
  auto colours = [&] {
    std::vector<Rgba> out;
    for (const SdfInstanceIn& s : build_stencil_scene(in).first.sdf_instances)
      out.push_back(s.color);
    return out;
  };
  EXPECT_EQ(colours(), (std::vector<Rgba>{kTop, kTop, kTop}));  // highlighting off

  h.active = true;  // on, without findings: all dimmed
  const Rgba dimmed{0.24f, 0.27f, 0.32f, 0.52f};
  EXPECT_EQ(colours(), (std::vector<Rgba>{dimmed, dimmed, dimmed}));

  // Pad 1 has no finding and stays dimmed, pad 2 takes the error colour, and pad 3 has both a hint
  // and the pick, which shows which of the two wins.
  h.top = {{2, DfmSeverity::Error}, {3, DfmSeverity::Hint}};
  const HighlightedPadIds picked{3};
  in.highlighted_pad_ids = &picked;  // the inspector's pick wins over the severity
  const Rgba orange{1.0f, 0.63f, 0.16f, 0.98f};
  EXPECT_EQ(colours(), (std::vector<Rgba>{dimmed, h.error_color, orange}));

  in.xor_compare = true;  // comparing: all white
  EXPECT_EQ(colours(), (std::vector<Rgba>{kWhite, kWhite, kWhite}));
}

// Borders are built once per panel copy into a layer mesh, unlike filled triangulated pads, which
// are stored once and repeated by the GPU.
TEST(StencilScene, WireframeBordersAndTheComparisonOverride) {
  Board board = board_10x20();
  board.outline.clear();
  const std::vector<StencilAperture> top{copy_opening(rect_pad(1, 3, 4, 1.0, 0.5))};
  StencilSceneInputs in = inputs(&board, top);
  in.wireframe = true;
  in.panel = {2, 1, 0, 0};
  const auto [wire, wire_stats] = build_stencil_scene(in);
  EXPECT_TRUE(wire.sdf_instances.empty());
  EXPECT_TRUE(wire.opaque.vertices.empty());
  ASSERT_EQ(wire.layers.size(), 1u);
  EXPECT_EQ(wire.layers[0].kind, SceneLayerKind::Own);
  EXPECT_FLOAT_EQ(wire.layers[0].opacity, 0.96f);
  const LayerMesh& mesh = *wire.layers[0].mesh;
  EXPECT_TRUE(mesh.is_outline);
  EXPECT_EQ(mesh.color, kWhite);
  ASSERT_EQ(mesh.groups.size(), 1u);
  ASSERT_EQ(mesh.groups[0].tiles.size(), 1u);
  const TileBucket& t = mesh.groups[0].tiles[0];
  EXPECT_TRUE(t.always_visible);
  EXPECT_EQ(t.mesh.vertices.size(), 2u * 8);  // 4 corners × 2, per copy
  // The pad spans x 2.5 to 3.5 and its copy 12.5 to 13.5. The box adds 0.5 on each side, which
  // leaves room for borders that widen: 2.0 to 14.0 across and 3.25 to 4.75 up.
  EXPECT_EQ(t.bbox, (Box4f{2.0f, 3.25f, 14.0f, 4.75f}));
  EXPECT_EQ(mesh.bbox, t.bbox);
  // Four edges with two triangles each, for two copies: 4 × 2 × 2 = 16.
  EXPECT_EQ(wire_stats.triangles, 16u);
  EXPECT_EQ(wire_stats.aperture_draws, 2u);

  // Comparing in XOR mode: filled white apertures instead.
  in.xor_compare = true;
  const auto [xored, xor_stats] = build_stencil_scene(in);
  EXPECT_TRUE(xored.layers.empty());
  ASSERT_EQ(xored.sdf_instances.size(), 2u);
  EXPECT_EQ(xored.sdf_instances[0].color, kWhite);
}

TEST(StencilScene, BorderOfAUnitSquare) {
  struct Case {
    std::string name;
    Ring ring;
  };
  Ring ccw = rect_ring(0.5, 0.5, 1, 1);
  // The same square walked the other way round. The border must grow inwards for either winding;
  // an offset that trusted the winding would put it outside for one of them.
  Ring cw(ccw.rbegin(), ccw.rend());
  for (const Case& c : {Case{"counter-clockwise", ccw}, Case{"clockwise", cw}}) {
    SCOPED_TRACE(c.name);
    const PadRecord pad = make_pad(PadShape::Rectangle, {0.5, 0.5}, 1, 1, c.ring);
    const std::vector<StencilAperture> list{opening(pad, {c.ring})};
    TileBucket bucket;
    std::uint64_t counter = 0;
    const std::vector<Vec2f> offsets{{0, 0}};
    // The call appends to the bucket and adds to the counter, hence the fresh bucket and the zero
    // for each case.
    mesh_pads_with_state_colours({nullptr, nullptr, false, offsets}, list, kTop, {}, bucket, 0.015f,
                                 counter);
    EXPECT_EQ(counter, 1u);
    ASSERT_EQ(bucket.mesh.vertices.size(), 8u);
    EXPECT_EQ(bucket.mesh.indices.size(), 24u);
    // F = 0.015, limit 0.46: every corner's inner vertex is F inside along both axes (the
    // mitre of a right angle is (±1, ±1)), may widen by 0.445, sits at z = F.
    for (std::size_t i = 0; i < 8; i += 2) {
      const VertexIn& outer = bucket.mesh.vertices[i];
      const VertexIn& inner = bucket.mesh.vertices[i + 1];
      EXPECT_EQ(outer.pos[2], 0.12f);
      EXPECT_EQ(outer.normal, (Vec3f{0, 0, 1}));
      // The signs point from the corner towards the middle of the square: a corner at x = 0
      // expects +1, one at x = 1 expects -1.
      const float mx = outer.pos[0] < 0.5f ? 1.0f : -1.0f, my = outer.pos[1] < 0.5f ? 1.0f : -1.0f;
      EXPECT_NEAR(inner.pos[0], outer.pos[0] + mx * 0.015f, 1e-6);
      EXPECT_NEAR(inner.pos[1], outer.pos[1] + my * 0.015f, 1e-6);
      EXPECT_FLOAT_EQ(inner.pos[2], 0.015f);
      EXPECT_NEAR(inner.normal[0], mx, 1e-6);
      EXPECT_NEAR(inner.normal[1], my, 1e-6);
      // The inner vertex uses its normal as data: x and y hold the mitre and z the negated room to
      // widen. The limit is 0.46 of the side length 1, so 0.46 - 0.015 = 0.445 is left.
      EXPECT_FLOAT_EQ(inner.normal[2], -0.445f);
    }
    EXPECT_EQ(bucket.bbox, (Box4f{-0.5f, -0.5f, 1.5f, 1.5f}));
  }
}

TEST(StencilScene, BordersOfDegenerateAndTinyRings) {
  const std::vector<Vec2f> offsets{{0, 0}};
  // Feeds the same ring as pad and opening and returns only the mesh, so these cases can look at
  // vertices without a whole scene.
  auto border = [&](Ring ring) {
    const PadRecord pad = make_pad(PadShape::Custom, {0, 0}, 1, 1, ring);
    StencilAperture a = opening(pad, {ring});
    TileBucket bucket;
    std::uint64_t counter = 0;
    const std::vector<StencilAperture> list{a};
    mesh_pads_with_state_colours({nullptr, nullptr, false, offsets}, list, kTop, {}, bucket, 0.015f,
                                 counter);
    return bucket.mesh;
  };
  EXPECT_EQ(border({{0, 0}, {1, 0}}).vertices.size(), 4u);  // a 2-point ring still gets a border
  EXPECT_TRUE(border({{0, 0}}).vertices.empty());
  // A 0.01 mm square: the border is 46 % of it and cannot widen.
  const ColorMesh tiny = border(rect_ring(0, 0, 0.01, 0.01));
  ASSERT_EQ(tiny.vertices.size(), 8u);
  // The limit is 0.46 × 0.01 = 0.0046, below the requested 0.015, so the border is clamped to it.
  // With no room left to widen, the inner vertex keeps the plain upward normal checked below.
  EXPECT_FLOAT_EQ(tiny.vertices[1].pos[2], 0.0046f);
  EXPECT_EQ(tiny.vertices[1].normal, (Vec3f{0, 0, 1}));
}

TEST(StencilScene, BoardOutlineIsClosedAndGivesWayToItsLayer) {
  Board board = board_10x20();
  const std::vector<StencilAperture> none;
  // With no apertures the opaque mesh holds only the outline, at four vertices per edge, so the
  // division gives the number of edges drawn.
  auto outline_quads = [&](const StencilSceneInputs& in) {
    return build_stencil_scene(in).first.opaque.vertices.size() / 4;
  };
  StencilSceneInputs in = inputs(&board, none);
  EXPECT_EQ(outline_quads(in), 4u);  // every edge, the closing one included
  const auto scene = build_stencil_scene(in).first;
  for (const VertexIn& v : scene.opaque.vertices) {
    EXPECT_EQ(v.pos[2], 0.05f);
    EXPECT_EQ(v.color, (Rgba{0.95f, 0.60f, 0.29f, 1.0f}));
  }
  // The perimeter of 60 times the line width 0.28 gives 16.8. The absolute value keeps the check
  // independent of the winding of the quads.
  EXPECT_NEAR(std::abs(test::area_sum(scene.opaque)), 2 * (10 + 20) * 0.28, 1e-4);

  board.outline_layer = 3;
  EXPECT_EQ(outline_quads(in), 0u);  // outline layer switched off
  const std::vector<std::size_t> shown{3};
  in.shown_layers = shown;
  EXPECT_EQ(outline_quads(in), 4u);  // switched on, mesh not there yet
  // The mesh is empty on purpose: being in the cache is enough for the layer to take over the
  // outline.
  LayerMeshCache cache{{3, std::make_shared<LayerMesh>()}};
  in.mesh_cache = &cache;
  EXPECT_EQ(outline_quads(in), 0u);  // the layer mesh shows it
  // Without the cached mesh the outline would be drawn again, so the zero below can only come from
  // the comparison mode.
  cache.clear();
  in.xor_compare = true;
  EXPECT_EQ(outline_quads(in), 0u);
}

// Builds a mesh just for counting: indices are all 0 and the geometry is meaningless. Each mesh
// reports one triangle more than asked for, from the second tile.
std::shared_ptr<LayerMesh> mesh_with(std::size_t triangles, std::size_t instances, bool outline) {
  auto m = std::make_shared<LayerMesh>();
  m->is_outline = outline;
  TileBucket t;
  t.flat.positions.resize(3);
  t.flat.indices.assign(3 * triangles, 0);
  t.flat_instances.resize(instances);
  // The leftover indices expose a wrong order of summing. In the layer test the five meshes hold
  // 55 indices in all; dividing that total by 3 would give 18 instead of the expected 15.
  TileBucket u;
  u.mesh.vertices.resize(3);
  u.mesh.indices.assign(5, 0);  // 5 / 3 counts as 1: each tile divided on its own
  m->groups.push_back({{t, u}, Polarity::Dark});
  return m;
}

TEST(StencilScene, LayersInIndexOrderWithTheirOpacity) {
  Board board = board_10x20();
  board.outline.clear();
  board.layers.resize(3);
  board.layers[0].layer_class = {"", "", LayerSide::Top, LayerKind::Copper};
  board.layers[2].layer_class = {"", "", LayerSide::Bottom, LayerKind::Paste};
  const LayerMeshCache cache{
      {0, mesh_with(2, 5, false)}, {2, mesh_with(1, 0, false)}, {7, mesh_with(0, 1, false)}};
  // Deliberately unsorted, so the order found in the scene must come from sorting the indices.
  // Layer 5 is skipped until its mesh arrives, which leaves three own layers before the two
  // references.
  const std::vector<std::size_t> shown{7, 2, 5, 0};  // 5 has no mesh yet
  const std::vector<SharedLayerMesh> refs{mesh_with(4, 0, true), mesh_with(3, 0, false)};
  const std::vector<StencilAperture> none;
  StencilSceneInputs in = inputs(&board, none);
  in.shown_layers = shown;
  in.mesh_cache = &cache;
  in.reference_meshes = refs;
  const auto [scene, stats] = build_stencil_scene(in);
  ASSERT_EQ(scene.layers.size(), 5u);
  EXPECT_EQ(scene.layers[0].mesh, cache.at(0));  // shared, not copied
  EXPECT_EQ(scene.layers[1].mesh, cache.at(2));
  EXPECT_EQ(scene.layers[2].mesh, cache.at(7));
  EXPECT_FLOAT_EQ(scene.layers[0].opacity, 0.68f);
  EXPECT_FLOAT_EQ(scene.layers[1].opacity, 0.82f);
  EXPECT_FLOAT_EQ(scene.layers[2].opacity, 0.5f);  // not a layer of the board
  // References follow the own layers in the order given. Their opacity depends on whether the mesh
  // is an outline (0.96) or filled (0.62).
  EXPECT_EQ(scene.layers[3].kind, SceneLayerKind::Reference);
  EXPECT_FLOAT_EQ(scene.layers[3].opacity, 0.96f);
  EXPECT_FLOAT_EQ(scene.layers[4].opacity, 0.62f);
  // Tiles: (2 + 1) + (1 + 1) + (0 + 1) + (4 + 1) + (3 + 1) triangles; 5 + 1 instances.
  EXPECT_EQ(stats.triangles, 15u);
  EXPECT_EQ(stats.instances, 6u);
  EXPECT_EQ(stats.aperture_draws, 0u);

  // The next build lists the very same meshes (the renderer keeps their GPU copies).
  EXPECT_EQ(build_stencil_scene(in).first.layers[0].mesh.get(), cache.at(0).get());
}

// Only a consistent finding gives halos, one around the own pad and one around its reference pad.
// Findings that point at absent pads must be passed over without a lookup going out of range.
TEST(StencilScene, MatchedPairHalos) {
  Board board = board_10x20();
  board.outline.clear();
  const PadRecord own_pad = rect_pad(4, 3, 4, 1.0, 0.5);
  const std::vector<StencilAperture> top{copy_opening(own_pad),
                                         copy_opening(rect_pad(5, 6, 6, 1, 1))};
  // Shifted by 0.02 against the own pad, so the two halos nearly coincide but are still separate
  // quads.
  const std::vector<PadRecord> ref_pads{rect_pad(1, 3.02, 4, 1.0, 0.5)};
  std::vector<CompareFinding> findings(3);
  findings[0].kind = CompareKind::Consistent;
  findings[0].pad_id = 4;
  findings[0].ref_index = 0;
  findings[1].kind = CompareKind::AreaDiff;  // not matched within tolerance: no halo
  findings[1].pad_id = 5;
  findings[2].kind = CompareKind::Consistent;
  findings[2].pad_id = 99;  // a pad that is not there
  findings[2].ref_index = 7;
  StencilSceneInputs in = inputs(&board, top);
  in.xor_compare = true;
  in.active_reference = ActiveReference{ref_pads, findings};
  in.panel = {2, 1, 0, 0};
  const auto [scene, stats] = build_stencil_scene(in);
  ASSERT_EQ(scene.layers.size(), 1u);
  EXPECT_EQ(scene.layers[0].kind, SceneLayerKind::Halo);
  EXPECT_FLOAT_EQ(scene.layers[0].opacity, 1.0f);
  const LayerMesh& halo = *scene.layers[0].mesh;
  EXPECT_FALSE(halo.is_outline);
  const TileBucket& t = halo.groups.at(0).tiles.at(0);
  EXPECT_TRUE(t.always_visible);
  // Own pad in both copies and the reference pad once, each grown by 0.012 on every side.
  EXPECT_EQ(t.flat.positions.size(), 12u);
  // Each halo measures 1 + 2 × 0.012 by 0.5 + 2 × 0.012. There are three of them with four
  // vertices each, which gives the twelve positions above.
  EXPECT_NEAR(test::area_sum(t.flat), 3 * (1.024 * 0.524), 1e-5);
  // The left edge comes from the own pad, as the reference pad lies further right. Beyond the
  // growth of 0.012 the box gets the margin of 0.5: 1.988 on the left and 14.012 on the right.
  EXPECT_FLOAT_EQ(t.bbox[0], 3 - 0.5f - 0.012f - 0.5f);
  EXPECT_FLOAT_EQ(t.bbox[2], 13 + 0.5f + 0.012f + 0.5f);
  // The halo mesh is not counted.
  EXPECT_EQ(stats.triangles, 0u);
  EXPECT_EQ(stats.instances, scene.sdf_instances.size());
  // Two apertures in two copies. The pad without a halo is still drawn.
  EXPECT_EQ(scene.sdf_instances.size(), 4u);

  // With the apertures hidden the comparison shows neither halos nor apertures.
  in.apertures_visible = false;
  const auto [hidden, hidden_stats] = build_stencil_scene(in);
  EXPECT_TRUE(hidden.layers.empty());
  EXPECT_TRUE(hidden.sdf_instances.empty());
  EXPECT_EQ(hidden_stats.aperture_draws, 0u);
}

// Two limits apply: one on the copies alone and one on copies times the second argument. 100 × 100
// × 500 = 5,000,000 is still accepted and 501 is refused, while 200 × 100 is refused even with 1.
TEST(PanelCopies, CapsTheNumberOfCopies) {
  const BBox box{0, 0, 10, 20};
  EXPECT_FALSE(panel_layout_refusal({100, 100, 0, 0}, 500));
  const auto too_many = panel_layout_refusal({200, 100, 0, 0}, 1);
  ASSERT_TRUE(too_many);
  EXPECT_NE(too_many->find("200×100"), std::string::npos);
  EXPECT_TRUE(panel_layout_refusal({100, 100, 0, 0}, 501));
  // The product is 2^80, which wraps to 0 in 64 bits. The layout must be refused all the same,
  // even with 0 as the second argument, so the check cannot rest on a plain multiplication.
  EXPECT_TRUE(panel_layout_refusal({1ull << 40, 1ull << 40, 0, 0}, 0));
  // A refused layout is drawn as one copy.
  const PanelCopies copies = panel_copies(box, {1ull << 40, 1ull << 40, 0, 0}, 10);
  EXPECT_EQ(copies.offsets, (std::vector<Vec2f>{{0, 0}}));
  EXPECT_EQ(copies.bounds, (Box4f{0, 0, 10, 20}));
  // 0 columns or rows count as one; an empty box is one millimetre square at the origin.
  const PanelCopies empty = panel_copies(BBox{}, {0, 3, 0, 500}, 10);
  EXPECT_EQ(empty.offsets, (std::vector<Vec2f>{{0, 0}, {0, 1.5f}, {0, 3.0f}}));
  EXPECT_EQ(empty.bounds, (Box4f{0, 0, 1, 4}));
}

}  // namespace
}  // namespace kv
