/*
 * Builds the meshes of the 3-D view from apertures, step regions, glue dots and the board box.
 * Solid parts go to the opaque mesh, foil sheets and step regions to the transparent one.
 * build_depth_view first lays out the panel copies, whose bounds size the foil, then adds sheets,
 * regions, board, apertures and glue, and counts the result last. The board's top is at height 0
 * and its bottom at -1.6, so top parts grow upwards from 0 and bottom parts downwards from -1.6.
 */
#include "render/scene/depth_view.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "render/scene/ring_prep.h"

namespace kv {

namespace {

constexpr float kBoard = 1.6f;
constexpr Rgba kTopCap{0.76f, 0.79f, 0.83f, 1.0f};
constexpr Rgba kTopWall{0.56f, 0.60f, 0.65f, 1.0f};
constexpr Rgba kBottomCap{0.45f, 0.74f, 0.68f, 1.0f};
constexpr Rgba kBottomWall{0.32f, 0.56f, 0.52f, 1.0f};
// Used for apertures without a severity while highlighting is on, so that the flagged ones stand
// out.
constexpr Rgba kQuietCap{0.32f, 0.36f, 0.42f, 1.0f};
constexpr Rgba kQuietWall{0.24f, 0.27f, 0.32f, 1.0f};
constexpr Rgba kGlueCap{0.96f, 0.25f, 0.37f, 1.0f};
constexpr Rgba kGlueWall{0.76f, 0.14f, 0.26f, 1.0f};
constexpr Rgba kSlab{0.09f, 0.29f, 0.16f, 1.0f};
constexpr Rgba kTopSheet{0.78f, 0.82f, 0.88f, 0.22f};
constexpr Rgba kBottomSheet{0.62f, 0.82f, 0.80f, 0.22f};
constexpr Rgba kThickStep{0.68f, 0.35f, 0.96f, 0.42f};
constexpr Rgba kThinStep{0.15f, 0.78f, 0.94f, 0.42f};

// State shared by the top and bottom runs: the step lookups, a triangle list reused to save
// allocations, and a counter that adds up both sides. It refers to the inputs, which must outlive
// it.
struct SideContext {
  const DepthViewInputs& in;
  std::unordered_map<std::uint32_t, float> top_steps;     // pad id -> region thickness
  std::unordered_map<std::uint32_t, float> bottom_steps;  // likewise, bottom regions
  TriangleList triangles;
  std::uint64_t counter = 0;
};

// Limits an upper y edge to the section cut, if there is one. The result can lie below the lower
// edge, so callers check before building a box.
float y_max(const DepthViewInputs& in, float v) {
  return in.section_cut ? std::min(v, *in.section_cut) : v;
}

bool is_bottom_region(const StepRegion& r) { return r.side == LayerSide::Bottom; }

// One cap at height h (facing up when `up`), from the ring's triangulation.
void push_cap(ColorMesh& mesh, const FlatRing& ring, const TriangleList& triangles, float h,
              bool up, const Rgba& color) {
  // Taken before the vertices are added, because the triangle indices count from the ring's first
  // vertex.
  const std::uint32_t base = vertex_base(mesh.vertices.size());
  const Vec3f normal{0.0f, 0.0f, up ? 1.0f : -1.0f};
  for (const Vec2f& p : ring) mesh.vertices.push_back({{p[0], p[1], h}, normal, color});
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const auto i0 = base + static_cast<std::uint32_t>(triangles[t]);
    const auto i1 = base + static_cast<std::uint32_t>(triangles[t + 1]);
    const auto i2 = base + static_cast<std::uint32_t>(triangles[t + 2]);
    // Swapping two indices reverses the winding, so a downward cap also faces outwards; this
    // relies on a counter-clockwise ring.
    if (up)
      mesh.indices.insert(mesh.indices.end(), {i0, i1, i2});
    else
      mesh.indices.insert(mesh.indices.end(), {i0, i2, i1});
  }
}

// Ten corners 36 degrees apart, joined as a fan of 8 triangles from the first corner.
void push_decagon(ColorMesh& mesh, float cx, float cy, float r, float h, bool up,
                  const Rgba& color) {
  const std::uint32_t base = vertex_base(mesh.vertices.size());
  const Vec3f normal{0.0f, 0.0f, up ? 1.0f : -1.0f};
  for (int k = 0; k < 10; ++k) {
    const double a = k * 36.0 * 3.14159265358979323846 / 180.0;
    mesh.vertices.push_back(
        {{cx + r * static_cast<float>(std::cos(a)), cy + r * static_cast<float>(std::sin(a)), h},
         normal,
         color});
  }
  for (std::uint32_t k = 1; k + 1 < 10; ++k) {
    if (up)
      mesh.indices.insert(mesh.indices.end(), {base, base + k, base + k + 1});
    else
      mesh.indices.insert(mesh.indices.end(), {base, base + k + 1, base + k});
  }
}

// Adds one side's apertures as full prisms in variant 0, otherwise as flat caps on the outer face.
// low and high are the default heights, which a step region can replace for its pads.
void extrude_side_apertures(SideContext& ctx, RenderScene& scene,
                            std::span<const StencilAperture> apertures, bool bottom, float low,
                            float high, const Rgba& cap, const Rgba& wall) {
  const DepthViewInputs& in = ctx.in;
  const bool highlight = in.highlight != nullptr && in.highlight->active;
  // Null unless highlighting is active, so it may only be read under that flag.
  const PadSeverityMap* severities =
      highlight ? (bottom ? &in.highlight->bottom : &in.highlight->top) : nullptr;
  const auto& steps = bottom ? ctx.bottom_steps : ctx.top_steps;
  FlatRing ring;
  for (const StencilAperture& a : apertures) {
    // Decided by the centre: an aperture is kept or dropped whole, whereas the boxes are clipped
    // at the cut.
    if (in.section_cut && a.pad.center.y > *in.section_cut) continue;
    ++ctx.counter;

    float lo = low, hi = high;
    if (const auto it = steps.find(a.pad.id); it != steps.end()) {
      // A step of 0.15 at scale 4 is 0.6 high: 0 to 0.6 on top, -2.2 to -1.6 at the bottom.
      const float t = std::max(it->second * in.z_scale, 0.08f);
      lo = bottom ? -kBoard - t : 0.0f;
      hi = bottom ? -kBoard : t;
    }

    Rgba c = cap, w = wall;
    if (highlight) {
      const auto it = severities->find(a.pad.id);
      if (it != severities->end()) {
        const Rgba& s = severity_colour(*in.highlight, it->second);
        c = {s[0], s[1], s[2], 1.0f};
        // Walls get 74 percent of the cap's brightness, so the edges stay readable in one hue.
        w = {s[0] * 0.74f, s[1] * 0.74f, s[2] * 0.74f, 1.0f};
      } else {
        c = kQuietCap;
        w = kQuietWall;
      }
    }

    // The aperture's own rings win over the pad outline, which is the fallback when there are
    // none.
    const bool own = !a.outline.empty();
    const std::size_t ring_count = own ? a.outline.size() : 1;
    auto raw = [&](std::size_t k) -> const Ring& { return own ? a.outline[k] : a.pad.outline; };

    if (in.variant == 0) {
      for (std::size_t k = 0; k < ring_count; ++k)
        extrude_ring_prism(scene.opaque, raw(k), lo, hi, c, w, ctx.triangles);
      continue;
    }

    // Top apertures end above 0 and bottom ones at -1.6, so the sign of hi tells the side and h
    // becomes the face away from the board.
    const bool up = hi > 0;
    const float h = up ? hi : lo;
    // A round pad with one ring skips simplifying and triangulating; the smaller of width and
    // height gives its diameter.
    if (ring_count == 1 && a.pad.shape == PadShape::Circle) {
      if (meshable(a.pad.center.x, a.pad.center.y))
        push_decagon(scene.opaque, static_cast<float>(a.pad.center.x),
                     static_cast<float>(a.pad.center.y),
                     to_f32(std::min(a.pad.width, a.pad.height) / 2), h, up, c);
      continue;
    }
    for (std::size_t k = 0; k < ring_count; ++k) {
      simplify_ring_into(raw(k), 0.12f, ring);
      if (ring.size() < 3) continue;
      // push_cap expects counter-clockwise rings, so the turn has to come before triangulating, as
      // the indices refer to the final order.
      if (signed_area_f32(ring) < 0) std::reverse(ring.begin(), ring.end());
      ctx.triangles.clear();
      triangulate_ring(ring, ctx.triangles);
      push_cap(scene.opaque, ring, ctx.triangles, h, up, c);
    }
  }
}

}  // namespace

// Limits the thickness before and after scaling, so thin foil stays visible: 0.12 at scale 5 gives
// 0.6, while 0.01 at scale 1 is raised to 0.05 and then to 0.08.
float drawn_foil_thickness(float thickness, float z_scale) {
  return std::max(std::max(thickness, 0.05f) * z_scale, 0.08f);
}

float drawn_glue_height(float glue_height, float z_scale) {
  return std::max(std::max(glue_height, 0.08f) * z_scale, 0.1f);
}

// Side 0 shows the top, 1 the bottom and 2 both. An invalid board box leaves out foil and board,
// but not apertures or glue.
std::pair<RenderScene, SceneStats> build_depth_view(const DepthViewInputs& in) {
  RenderScene scene;
  SceneStats stats;
  const float w = drawn_foil_thickness(in.thickness, in.z_scale);
  const float g = drawn_glue_height(in.glue_height, in.z_scale);

  std::uint64_t openings = 0;
  if (in.side != 1) openings += in.top_apertures.size();
  if (in.side != 0) openings += in.bottom_apertures.size();
  PanelCopies copies = panel_copies(in.board_box, in.panel, openings);
  scene.instance_offsets = std::move(copies.offsets);
  // Set before the sheets, which reach 12 beyond these bounds.
  stats.bounds = copies.bounds;

  const bool box_valid = bbox_valid(in.board_box);
  const float min_x = to_f32(in.board_box.min_x), min_y = to_f32(in.board_box.min_y);
  const float max_x = to_f32(in.board_box.max_x), max_y = to_f32(in.board_box.max_y);

  // Foil sheets over the whole panel.
  if (in.show_foil && box_valid) {
    const float y1 = y_max(in, stats.bounds[3] + 12.0f);
    if (y1 > min_y - 12.0f) {
      const bool has_top = !in.top_apertures.empty(), has_bottom = !in.bottom_apertures.empty();
      // A side with apertures gets its sheet whatever side is shown. With none at all, one sheet
      // is still drawn: the bottom one for side 1, otherwise the top one.
      const bool top_sheet = has_top || !(has_bottom || in.side == 1);
      const bool bottom_sheet = has_bottom || (!has_top && in.side == 1);
      const float x0 = min_x - 12.0f, y0 = min_y - 12.0f, x1 = stats.bounds[2] + 12.0f;
      // The sheet starts just above the board and ends at 92 percent of the foil height, so its
      // faces don't coincide with the board or the aperture caps.
      if (top_sheet) push_box(scene.transparent, x0, y0, 0.02f, x1, y1, 0.92f * w, kTopSheet);
      if (bottom_sheet)
        push_box(scene.transparent, x0, y0, -kBoard - 0.92f * w, x1, y1, -1.62f, kBottomSheet);
    }
  }

  // Step-stencil regions of the shown side.
  for (const StepRegion& r : in.step_regions) {
    const bool bottom = is_bottom_region(r);
    if ((in.side == 0 && bottom) || (in.side == 1 && !bottom)) continue;
    const float t = std::max(to_f32(r.thickness) * in.z_scale, 0.08f);
    const float ry0 = to_f32(r.bbox.min_y);
    const float ry1 = y_max(in, to_f32(r.bbox.max_y));
    // Skips regions that are empty or lie wholly beyond the section cut.
    if (!(ry1 > ry0)) continue;
    const Rgba& color = r.thickness > in.thickness ? kThickStep : kThinStep;
    const float rx0 = to_f32(r.bbox.min_x), rx1 = to_f32(r.bbox.max_x);
    if (bottom)
      push_box(scene.transparent, rx0, ry0, -kBoard - t, rx1, ry1, -1.63f, color);
    else
      push_box(scene.transparent, rx0, ry0, 0.03f, rx1, ry1, t, color);
  }

  // Board slab.
  if (in.show_board && box_valid) {
    const float y1 = y_max(in, max_y);
    if (y1 > min_y) push_box(scene.opaque, min_x, min_y, -kBoard, max_x, y1, 0.0f, kSlab);
  }

  SideContext ctx{in, {}, {}, {}, 0};
  for (const StepRegion& r : in.step_regions) {
    auto& map = is_bottom_region(r) ? ctx.bottom_steps : ctx.top_steps;
    // The first region to list a pad wins; later ones don't replace its thickness.
    for (std::uint32_t id : r.pad_ids) map.try_emplace(id, to_f32(r.thickness));
  }
  if (in.side == 0 || in.side == 2)
    extrude_side_apertures(ctx, scene, in.top_apertures, false, 0.0f, w, kTopCap, kTopWall);
  if (in.side == 1 || in.side == 2)
    extrude_side_apertures(ctx, scene, in.bottom_apertures, true, -kBoard - w, -kBoard, kBottomCap,
                           kBottomWall);

  // Glue dots.
  const float glue_lo = in.side == 1 ? -kBoard - g : 0.0f;
  const float glue_hi = in.side == 1 ? -kBoard : g;
  for (const GlueDot& dot : in.glue_dots) {
    if (in.section_cut && dot.center.y > *in.section_cut) continue;
    for (const Ring& ring : dot.outline)
      extrude_ring_prism(scene.opaque, ring, glue_lo, glue_hi, kGlueCap, kGlueWall, ctx.triangles);
  }

  // 300 apertures on 4 copies count as 1200 draws; without offsets the scene counts as one copy.
  // The triangle total below isn't multiplied by copies. Both read the scene, so they must come
  // before it is moved out.
  stats.aperture_draws = ctx.counter * std::max<std::uint64_t>(scene.instance_offsets.size(), 1);
  stats.triangles = (scene.opaque.indices.size() + scene.transparent.indices.size()) / 3;
  stats.instances = 0;
  return {std::move(scene), stats};
}

}  // namespace kv
