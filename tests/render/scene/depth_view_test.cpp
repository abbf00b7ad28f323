// The 3-D depth view: drawn thicknesses, prisms and caps, sheets, step regions, glue dots,
// the section cut and the check highlight.
#include "render/scene/depth_view.h"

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
using test::rect_pad;

// The tests fill a DepthViewInputs, call build_depth_view and inspect the scene and statistics it
// returns. The inputs helper turns board and foil off, so the opaque mesh starts out with
// apertures alone and vertex indices can be predicted; a test that needs slab or sheets turns them
// on. A rectangular aperture takes 20 vertices, its cap first and then its walls, with the top
// side before the bottom and apertures before glue dots. Heights are measured from the board's top
// face at z = 0, with its underside at -1.6.
const BBox kBoard{0, 0, 10, 20};

DepthViewInputs inputs(std::span<const StencilAperture> top,
                       std::span<const StencilAperture> bottom = {}) {
  DepthViewInputs in;
  in.board_box = kBoard;
  in.top_apertures = top;
  in.bottom_apertures = bottom;
  in.show_board = false;
  in.show_foil = false;
  return in;
}

// An empty mesh yields -1e30, which no expected height equals, so missing geometry fails the
// comparison.
float max_z(const ColorMesh& m) {
  float z = -1e30f;
  for (const VertexIn& v : m.vertices) z = std::max(z, v.pos[2]);
  return z;
}
float min_z(const ColorMesh& m) {
  float z = 1e30f;
  for (const VertexIn& v : m.vertices) z = std::min(z, v.pos[2]);
  return z;
}
float max_y(const ColorMesh& m) {
  float y = -1e30f;
  for (const VertexIn& v : m.vertices) y = std::max(y, v.pos[1]);
  return y;
}

TEST(DepthView, DrawnThicknesses) {
  struct Case {
    float value, z_scale, foil, glue;
  };
  // Two floors show in these numbers. 0.12 at scale 0.5 would be 0.06, but foil is drawn at 0.08
  // and glue at 0.1. 0.02 at scale 3 would also be 0.06, but the value is first raised to 0.05 for
  // foil and 0.08 for glue, giving 0.15 and 0.24.
  for (const Case c : {Case{0.12f, 1.0f, 0.12f, 0.12f}, Case{0.12f, 0.5f, 0.08f, 0.1f},
                       Case{0.02f, 3.0f, 0.15f, 0.24f}, Case{0.3f, 2.0f, 0.6f, 0.6f}}) {
    EXPECT_FLOAT_EQ(drawn_foil_thickness(c.value, c.z_scale), c.foil)
        << c.value << " " << c.z_scale;
    EXPECT_FLOAT_EQ(drawn_glue_height(c.value, c.z_scale), c.glue) << c.value << " " << c.z_scale;
  }
  const std::vector<StencilAperture> top{copy_opening(rect_pad(1, 3, 4, 1, 1))};
  DepthViewInputs in = inputs(top);
  in.thickness = 0.02f;
  in.z_scale = 3.0f;
  // The floor must reach the built scene as well, not just the helper: the cap stands at 0.05 x 3.
  EXPECT_FLOAT_EQ(max_z(build_depth_view(in).first.opaque), 0.15f);
}

TEST(DepthView, PrismsAndCapsOfBothSides) {
  const std::vector<StencilAperture> top{copy_opening(rect_pad(1, 3, 4, 1, 0.5))};
  const std::vector<StencilAperture> bottom{copy_opening(rect_pad(1, 6, 4, 1, 0.5))};
  DepthViewInputs in = inputs(top, bottom);
  // Side 0 is the top, 1 the bottom and 2 both.
  in.side = 2;
  const auto [full, full_stats] = build_depth_view(in);
  // Each prism: 4 cap vertices and 4 walls of 4.
  ASSERT_EQ(full.opaque.vertices.size(), 2u * 20);
  EXPECT_EQ(full.opaque.vertices[0].pos[2], 0.12f);  // top cap faces up at w
  EXPECT_EQ(full.opaque.vertices[0].normal, (Vec3f{0, 0, 1}));
  EXPECT_EQ(full.opaque.vertices[0].color, (Rgba{0.76f, 0.79f, 0.83f, 1.0f}));
  // Vertex 4 is the first wall vertex, after the four of the cap, and has a darker shade than the
  // cap.
  EXPECT_EQ(full.opaque.vertices[4].color, (Rgba{0.56f, 0.60f, 0.65f, 1.0f}));
  // The bottom prism starts at vertex 20 and hangs from the underside: -1.6 - 0.12 = -1.72.
  EXPECT_FLOAT_EQ(full.opaque.vertices[20].pos[2], -1.72f);  // bottom cap faces down
  EXPECT_EQ(full.opaque.vertices[20].normal, (Vec3f{0, 0, -1}));
  EXPECT_EQ(full.opaque.vertices[20].color, (Rgba{0.45f, 0.74f, 0.68f, 1.0f}));
  EXPECT_FLOAT_EQ(min_z(full.opaque), -1.72f);
  EXPECT_EQ(full_stats.aperture_draws, 2u);
  // Each prism has 2 cap triangles and 4 walls of 2, so 10.
  EXPECT_EQ(full_stats.triangles, 2u * 10);
  EXPECT_EQ(full_stats.instances, 0u);
  EXPECT_TRUE(full.sdf_instances.empty() && full.layers.empty());

  // Variant 1 leaves out the walls, so each rectangle shrinks to 4 vertices and 6 indices.
  in.variant = 1;
  const auto [caps, caps_stats] = build_depth_view(in);
  ASSERT_EQ(caps.opaque.vertices.size(), 8u);
  ASSERT_EQ(caps.opaque.indices.size(), 12u);
  // The first six indices refer to vertices 0 to 3, so this slice is a valid mesh by itself. The
  // bottom cap's indices start at 4 and could not be cut out this way, which is why its area is
  // found by subtraction.
  const ColorMesh top_cap{{caps.opaque.vertices.begin(), caps.opaque.vertices.begin() + 4},
                          {caps.opaque.indices.begin(), caps.opaque.indices.begin() + 6}};
  EXPECT_NEAR(test::area_sum(top_cap), 0.5, 1e-6);                                 // wound up
  EXPECT_NEAR(test::area_sum(caps.opaque) - test::area_sum(top_cap), -0.5, 1e-6);  // wound down
  EXPECT_EQ(caps_stats.aperture_draws, 2u);
}

TEST(DepthView, RoundPadsBecomeDecagonsInTheLightVariant) {
  const PadRecord round = test::round_pad({3, 4}, 0.6);
  const std::vector<StencilAperture> list{test::opening(round, {round.outline})};
  for (const std::uint8_t side : {0, 1}) {
    // The same pad list goes to whichever side is being viewed, and the other side stays empty.
    DepthViewInputs in = side == 0 ? inputs(list) : inputs({}, list);
    in.side = side;
    in.variant = 1;
    const ColorMesh m = build_depth_view(in).first.opaque;
    ASSERT_EQ(m.vertices.size(), 10u);
    // 24 indices are 8 triangles, which is what a ten-sided outline needs without a centre vertex.
    ASSERT_EQ(m.indices.size(), 24u);
    for (std::size_t k = 0; k < 10; ++k) {
      // Corners start at angle 0 and go round in steps of 36 degrees on both sides; the bottom cap
      // is turned over by its indices, not by its vertex order.
      const double a = k * 36.0 * M_PI / 180.0;
      EXPECT_NEAR(m.vertices[k].pos[0], 3 + 0.3 * std::cos(a), 1e-5);
      EXPECT_NEAR(m.vertices[k].pos[1], 4 + 0.3 * std::sin(a), 1e-5);
      EXPECT_FLOAT_EQ(m.vertices[k].pos[2], side == 0 ? 0.12f : -1.6f - 0.12f);
    }
    // Ten triangles of 0.5 r² sin 36° make about 0.2645, against 0.2827 for the full circle; the
    // sign follows the winding.
    const double decagon = 10 * 0.5 * 0.3 * 0.3 * std::sin(36.0 * M_PI / 180.0);
    EXPECT_NEAR(test::area_sum(m), side == 0 ? decagon : -decagon, 1e-5);

    in.variant = 0;  // the outline extruded
    const ColorMesh prism = build_depth_view(in).first.opaque;
    // An outline of n points gives n cap vertices and n walls of 4, so 5n.
    EXPECT_EQ(prism.vertices.size(), round.outline.size() * 5);
  }
}

TEST(DepthView, SectionCutHidesAndTrims) {
  const std::vector<StencilAperture> top{copy_opening(rect_pad(1, 3, 5, 1, 1)),
                                         copy_opening(rect_pad(2, 3, 15, 1, 1))};
  GlueDot near_dot, far_dot;
  near_dot.center = {6, 5};
  near_dot.outline = {circle_polygon(6, 5, 0.5)};
  far_dot.center = {6, 15};
  far_dot.outline = {circle_polygon(6, 15, 0.5)};
  const std::vector<GlueDot> dots{near_dot, far_dot};
  // The first region spans y = 4 to 16 and is trimmed at the cut; the second starts at 12, wholly
  // beyond it, and must vanish instead of leaving a flat block.
  const std::vector<StepRegion> steps{
      test::step_region(LayerSide::Top, {1}, 0.2, BBox{2, 4, 4, 16}),
      test::step_region(LayerSide::Top, {}, 0.2, BBox{2, 12, 4, 16})};
  DepthViewInputs in = inputs(top);
  in.glue_dots = dots;
  in.step_regions = steps;
  in.show_board = in.show_foil = true;
  in.section_cut = 10.0f;
  const auto [scene, stats] = build_depth_view(in);
  EXPECT_EQ(stats.aperture_draws, 1u);               // the far aperture is not counted
  EXPECT_FLOAT_EQ(max_y(scene.opaque), 10.0f);       // slab trimmed
  EXPECT_FLOAT_EQ(max_y(scene.transparent), 10.0f);  // sheet and step block trimmed
  // Slab (24), the near aperture (20) and the near dot; the far region is dropped entirely.
  const std::size_t dot_vertices = 5 * near_dot.outline[0].size();
  EXPECT_EQ(scene.opaque.vertices.size(), 24u + 20 + dot_vertices);
  // Each box has 24 vertices: here the foil sheet and the one remaining step block, and three
  // boxes once the cut is lifted.
  EXPECT_EQ(scene.transparent.vertices.size(), 2u * 24);
  EXPECT_EQ(stats.bounds, (Box4f{0, 0, 10, 20}));  // the panel stays whole

  in.section_cut.reset();
  const auto [whole, whole_stats] = build_depth_view(in);
  EXPECT_EQ(whole_stats.aperture_draws, 2u);
  EXPECT_FLOAT_EQ(max_y(whole.opaque), 20.0f);
  EXPECT_EQ(whole.transparent.vertices.size(), 3u * 24);
}

TEST(DepthView, WhichFoilSheets) {
  const std::vector<StencilAperture> some{copy_opening(rect_pad(1, 3, 5, 1, 1))};
  const std::vector<StencilAperture> none;
  struct Case {
    std::string name;
    std::uint8_t side;
    bool top_apertures, bottom_apertures;
    bool top_sheet, bottom_sheet;
  };
  // A single-side view gets its sheet even without apertures. With both sides shown, a side gets
  // one when it has apertures.
  const std::vector<Case> cases = {
      {"top view without apertures", 0, false, false, true, false},
      {"bottom view without apertures", 1, false, false, false, true},
      {"both sides, only bottom apertures", 2, false, true, false, true},
      {"both sides with apertures on both", 2, true, true, true, true},
      {"top apertures only", 2, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DepthViewInputs in = inputs(c.top_apertures ? some : none, c.bottom_apertures ? some : none);
    in.side = c.side;
    in.show_foil = true;
    const ColorMesh t = build_depth_view(in).first.transparent;
    ASSERT_EQ(t.vertices.size(), 24u * (c.top_sheet + c.bottom_sheet));
    if (c.top_sheet) {
      // The sheet's top face is at 0.1104, slightly below the aperture caps at 0.12, so the two
      // faces do not coincide.
      EXPECT_FLOAT_EQ(t.vertices[0].pos[2], 0.92f * 0.12f);  // the top face of the sheet
      EXPECT_EQ(t.vertices[0].color, (Rgba{0.78f, 0.82f, 0.88f, 0.22f}));
      // The sheet reaches 12 mm past the board on either side: 0 - 12 and 10 + 12.
      EXPECT_FLOAT_EQ(t.vertices[0].pos[0], -12.0f);
      EXPECT_FLOAT_EQ(t.vertices[1].pos[0], 22.0f);
    }
    if (c.bottom_sheet) {
      // The top sheet comes first when present, so the bottom one starts at vertex 24 or at 0.
      const VertexIn& v = t.vertices[c.top_sheet ? 24 : 0];
      EXPECT_FLOAT_EQ(v.pos[2], -1.62f);
      EXPECT_EQ(v.color, (Rgba{0.62f, 0.82f, 0.80f, 0.22f}));
    }
  }
  // Without a valid board box: no sheet and no slab, but the apertures.
  DepthViewInputs in = inputs(some);
  // Slab and sheet take their size from the board box and are left out without one, even though
  // both are switched on; the single instance offset must remain, or the aperture would not be
  // drawn.
  in.board_box = BBox{};
  in.show_foil = in.show_board = true;
  const auto [scene, stats] = build_depth_view(in);
  EXPECT_TRUE(scene.transparent.vertices.empty());
  EXPECT_EQ(scene.opaque.vertices.size(), 20u);
  EXPECT_EQ(scene.instance_offsets.size(), 1u);
}

TEST(DepthView, StepRegionsRaiseTheirApertures) {
  const std::vector<StencilAperture> top{copy_opening(rect_pad(1, 3, 5, 1, 1)),
                                         copy_opening(rect_pad(2, 6, 5, 1, 1))};
  const std::vector<StencilAperture> bottom{copy_opening(rect_pad(1, 3, 5, 1, 1))};
  // Pad number 1 exists on both sides, so a region has to be matched by side as well as by number.
  const std::vector<StepRegion> steps{
      test::step_region(LayerSide::Top, {1}, 0.2, BBox{2, 4, 4, 6}),
      test::step_region(LayerSide::Bottom, {1}, 0.05, BBox{2, 4, 4, 6})};
  DepthViewInputs in = inputs(top, bottom);
  in.side = 2;
  in.step_regions = steps;
  const auto [scene, stats] = build_depth_view(in);
  const ColorMesh& o = scene.opaque;
  ASSERT_EQ(o.vertices.size(), 3u * 20);
  EXPECT_FLOAT_EQ(o.vertices[0].pos[2], 0.2f);     // pad 1 of the top: the region's 0.2
  EXPECT_FLOAT_EQ(o.vertices[20].pos[2], 0.12f);   // pad 2: the foil
  // The region's 0.05 is below the smallest drawn foil thickness, so the aperture is drawn 0.08
  // deep.
  EXPECT_FLOAT_EQ(o.vertices[40].pos[2], -1.68f);  // pad 1 of the bottom: -1.6 - 0.08
  // The blocks: thicker than the foil on top, thinner below.
  const ColorMesh& t = scene.transparent;
  ASSERT_EQ(t.vertices.size(), 48u);
  EXPECT_EQ(t.vertices[0].color, (Rgba{0.68f, 0.35f, 0.96f, 0.42f}));
  EXPECT_FLOAT_EQ(t.vertices[0].pos[2], 0.2f);
  EXPECT_EQ(t.vertices[24].color, (Rgba{0.15f, 0.78f, 0.94f, 0.42f}));
  EXPECT_FLOAT_EQ(t.vertices[24].pos[2], -1.63f);

  in.side = 0;  // only the top side's block
  EXPECT_EQ(build_depth_view(in).first.transparent.vertices.size(), 24u);
}

TEST(DepthView, CheckHighlightColours) {
  const std::vector<StencilAperture> top{copy_opening(rect_pad(1, 3, 5, 1, 1)),
                                         copy_opening(rect_pad(2, 6, 5, 1, 1))};
  CheckHighlight h = empty_check_highlight();
  h.active = true;
  // Pad 1 alone is listed; pad 2 has no finding and must turn to the muted grey while the
  // highlight is active.
  h.top = {{1, DfmSeverity::Error}};
  DepthViewInputs in = inputs(top);
  in.highlight = &h;
  const ColorMesh o = build_depth_view(in).first.opaque;
  const Rgba& e = h.error_color;
  EXPECT_EQ(o.vertices[0].color, (Rgba{e[0], e[1], e[2], 1.0f}));
  // Walls take the cap's highlight colour times 0.74, with alpha left at 1.
  EXPECT_EQ(o.vertices[4].color, (Rgba{e[0] * 0.74f, e[1] * 0.74f, e[2] * 0.74f, 1.0f}));
  EXPECT_EQ(o.vertices[20].color, (Rgba{0.32f, 0.36f, 0.42f, 1.0f}));
  EXPECT_EQ(o.vertices[24].color, (Rgba{0.24f, 0.27f, 0.32f, 1.0f}));
}

TEST(DepthView, PanelCopiesAndGlueHeights) {
  GlueDot dot;
  dot.center = {5, 5};
  dot.outline = {rect_ring(5, 5, 0.4, 0.4)};
  const std::vector<GlueDot> dots{dot};
  const std::vector<StencilAperture> top{copy_opening(rect_pad(1, 3, 5, 1, 1))};
  DepthViewInputs in = inputs(top);
  in.glue_dots = dots;
  // Three columns and two rows; the spacing of 1000 comes out as 1 mm, so the width is 3 x 10 + 2
  // x 1 = 32 and the height 2 x 20 = 40.
  in.panel = {3, 2, 1000, 0};
  const auto [scene, stats] = build_depth_view(in);
  EXPECT_EQ(scene.instance_offsets.size(), 6u);
  // One aperture times six copies; the glue dot is not counted.
  EXPECT_EQ(stats.aperture_draws, 6u);
  EXPECT_EQ(stats.bounds, (Box4f{0, 0, 32, 40}));
  // The mesh holds one copy, 20 vertices of aperture and 20 of glue; the panel is made by the
  // offsets.
  ASSERT_EQ(scene.opaque.vertices.size(), 40u);
  EXPECT_FLOAT_EQ(scene.opaque.vertices[20].pos[2], 0.18f);  // the glue cap
  EXPECT_EQ(scene.opaque.vertices[20].color, (Rgba{0.96f, 0.25f, 0.37f, 1.0f}));

  in.side = 1;  // glue of the bottom side hangs below the board
  in.bottom_apertures = top;
  const ColorMesh below = build_depth_view(in).first.opaque;
  // The glue height of 0.18 now counts downwards from the underside: -1.6 - 0.18.
  EXPECT_FLOAT_EQ(below.vertices[20].pos[2], -1.78f);
}

}  // namespace
}  // namespace kv
