/*
 * Assembles the draw lists and statistics of one 2-D view in a single pass. Panel copies come
 * first because their offsets feed the aperture and halo steps; then come the board outline,
 * cached layers, wireframe borders, reference meshes, halos and filled apertures. Wireframe and
 * filled apertures exclude each other, and a comparison turns off both the outline and the
 * wireframe. One counter runs through whichever aperture path is taken, and the statistics at the
 * end combine it with the finished lists.
 */
#include "render/scene/stencil_scene.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace kv {

namespace {

constexpr Rgba kBoardOutline{0.95f, 0.60f, 0.29f, 1.0f};
constexpr float kOutlineHalfWidth = 0.14f;
constexpr float kOutlineZ = 0.05f;
constexpr float kBorderWidth = 0.015f;

// Has static lifetime because severities_of returns a reference to it when there is no highlight.
const PadSeverityMap kNoSeverities;

// Quads along every edge of every board-outline ring, the closing edge included.
void append_board_outline(ColorMesh& mesh, const PolygonSet& outline) {
  for (const Ring& ring : outline) {
    const std::size_t n = ring.size();
    if (n < 2) continue;
    // Two points make a single edge; closing that ring would draw the same segment twice. From
    // three points on, the modulo below joins the last point to the first.
    const std::size_t edges = n >= 3 ? n : 1;
    for (std::size_t i = 0; i < edges; ++i) {
      const Point& a = ring[i];
      const Point& b = ring[(i + 1) % n];
      if (!meshable(a.x, a.y) || !meshable(b.x, b.y)) continue;
      const float x0 = static_cast<float>(a.x), y0 = static_cast<float>(a.y);
      const float x1 = static_cast<float>(b.x), y1 = static_cast<float>(b.y);
      const float dx = x1 - x0, dy = y1 - y0;
      const float len = std::hypot(dx, dy);
      // Avoids dividing by zero, and drops the empty closing edge of a ring that repeats its first
      // point.
      if (len < 1e-6f) continue;
      // The edge's normal scaled to half the line width. An edge from (0,0) to (10,0) gives (0,
      // 0.14), so the quad spans y from -0.14 to 0.14.
      const float nx = -dy / len * kOutlineHalfWidth, ny = dx / len * kOutlineHalfWidth;
      const std::uint32_t v = vertex_base(mesh.vertices.size());
      const Vec3f up{0.0f, 0.0f, 1.0f};
      mesh.vertices.push_back({{x0 - nx, y0 - ny, kOutlineZ}, up, kBoardOutline});
      mesh.vertices.push_back({{x0 + nx, y0 + ny, kOutlineZ}, up, kBoardOutline});
      mesh.vertices.push_back({{x1 + nx, y1 + ny, kOutlineZ}, up, kBoardOutline});
      mesh.vertices.push_back({{x1 - nx, y1 - ny, kOutlineZ}, up, kBoardOutline});
      mesh.indices.insert(mesh.indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
    }
  }
}

SharedLayerMesh single_tile_mesh(TileBucket&& bucket, bool is_outline) {
  auto mesh = std::make_shared<LayerMesh>();
  // The box must be copied before the bucket is moved into the group below.
  mesh->bbox = bucket.bbox;
  mesh->color = {1.0f, 1.0f, 1.0f, 1.0f};
  mesh->is_outline = is_outline;
  MeshGroup group;
  group.polarity = Polarity::Dark;
  group.tiles.push_back(std::move(bucket));
  mesh->groups.push_back(std::move(group));
  return mesh;
}

// Halo rings around every pad pair matched within tolerance: the own aperture's outer rings
// in every panel copy, and the reference pad once.
void append_halos(const StencilSceneInputs& in, std::span<const StencilAperture> own,
                  std::span<const Vec2f> offsets, RenderScene& scene, TriangleList& triangles) {
  // Dereferenced unchecked, so the caller must first make sure that a reference is active.
  const ActiveReference& ref = *in.active_reference;
  std::unordered_map<std::uint32_t, const StencilAperture*> by_pad;
  // Stores pointers into `own`, which must stay unchanged while the map is used. For a repeated
  // pad id the first aperture is kept.
  for (const StencilAperture& a : own) by_pad.try_emplace(a.pad.id, &a);

  TileBucket bucket;
  bucket.always_visible = true;
  FlatRing cleaned;
  for (const CompareFinding& f : ref.findings) {
    if (f.kind != CompareKind::Consistent) continue;
    if (f.pad_id) {
      const auto it = by_pad.find(static_cast<std::uint32_t>(*f.pad_id));
      if (it != by_pad.end() && !it->second->outline.empty()) {
        for (const Vec2f& o : offsets)
          for (const Ring& ring : it->second->outline) {
            simplify_ring_into(ring, 1e-5f, cleaned);
            // Holes have to be dropped here, because offset_ring_halo turns every ring
            // counter-clockwise and would fill a hole as a solid. Rings with fewer than three
            // cleaned points pass on, but that function returns early for them.
            if (cleaned.size() >= 3 && signed_area_f32(cleaned) < 0) continue;  // a hole
            offset_ring_halo(ring, o, bucket, triangles);
          }
      }
    }
    // The index is checked against the pad list before use. The reference pad gets a zero offset,
    // so it is not repeated across the panel.
    if (f.ref_index && *f.ref_index < ref.pads.size() && !ref.pads[*f.ref_index].outline.empty())
      offset_ring_halo(ref.pads[*f.ref_index].outline, {0.0f, 0.0f}, bucket, triangles);
  }
  // A bucket without triangles adds no layer, and neither does one whose box is inverted; the
  // negated comparison also catches NaN bounds.
  if (bucket.flat.indices.empty() || !(bucket.bbox[2] >= bucket.bbox[0])) return;
  scene.layers.push_back({single_tile_mesh(std::move(bucket), false), 1.0f, SceneLayerKind::Halo});
}

const PadSeverityMap& severities_of(const CheckHighlight* h, bool bottom) {
  if (h == nullptr) return kNoSeverities;
  return bottom ? h->bottom : h->top;
}

}  // namespace

std::pair<RenderScene, SceneStats> build_stencil_scene(const StencilSceneInputs& in) {
  RenderScene scene;
  SceneStats stats;
  const Board* board = in.board;

  // Has to be known before panel_copies is called, which takes it as an argument. Side 0 counts
  // the top, side 1 the bottom and side 2 both: 300 and 200 openings give 500.
  std::uint64_t openings = 0;
  if (in.apertures_visible) {
    if (in.side != 1) openings += in.top_apertures.size();
    if (in.side != 0) openings += in.bottom_apertures.size();
  }
  PanelCopies copies = panel_copies(board ? board->bbox : BBox{}, in.panel, openings);
  scene.instance_offsets = std::move(copies.offsets);
  stats.bounds = copies.bounds;
  std::uint64_t counter = 0;

  // Board outline, while no layer mesh shows it.
  if (board != nullptr && !in.xor_compare) {
    // A board with an outline layer gets these quads only while that layer is switched on but
    // absent from the mesh cache. When the layer is switched off, no outline is drawn.
    bool draw = !board->outline_layer.has_value();
    if (!draw) {
      const std::size_t idx = *board->outline_layer;
      const bool shown =
          std::find(in.shown_layers.begin(), in.shown_layers.end(), idx) != in.shown_layers.end();
      draw = shown && (in.mesh_cache == nullptr || !in.mesh_cache->contains(idx));
    }
    if (draw) append_board_outline(scene.opaque, board->outline);
  }

  // Switched-on layers, by index.
  std::vector<std::size_t> shown(in.shown_layers.begin(), in.shown_layers.end());
  // Sorting makes the layer order independent of the order in which layers were switched on, and
  // removing duplicates keeps a mesh from being added twice: 3, 1, 3 becomes 1, 3.
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  if (in.mesh_cache != nullptr) {
    for (std::size_t idx : shown) {
      const auto it = in.mesh_cache->find(idx);
      if (it == in.mesh_cache->end() || !it->second) continue;
      float opacity = 0.5f;
      if (board != nullptr && idx < board->layers.size()) {
        const LayerRecord& rec = board->layers[idx];
        // Only the alpha of the default colour is used, so a colour-map entry plays no part here.
        // An index outside the board's layers keeps 0.5.
        opacity = layer_kind_colour(rec.layer_class.kind, rec.layer_class.side, rec.path)[3];
      }
      scene.layers.push_back({it->second, opacity, SceneLayerKind::Own});
    }
  }

  const ApertureDrawContext ctx{in.highlight, in.highlighted_pad_ids, in.xor_compare,
                                scene.instance_offsets};
  const PadSeverityMap& top_sev = severities_of(in.highlight, false);
  const PadSeverityMap& bottom_sev = severities_of(in.highlight, true);

  // Wireframe apertures.
  const bool wire = in.wireframe && in.apertures_visible && !in.xor_compare;
  if (wire) {
    TileBucket bucket;
    bucket.always_visible = true;
    if (in.side == 0 || in.side == 2) {
      // With both sides shown, the bottom goes into the shared bucket first and the top after it.
      if (in.side == 2)
        mesh_pads_with_state_colours(ctx, in.bottom_apertures, in.bottom_color, bottom_sev, bucket,
                                     kBorderWidth, counter);
      mesh_pads_with_state_colours(ctx, in.top_apertures, in.top_color, top_sev, bucket,
                                   kBorderWidth, counter);
    } else {
      mesh_pads_with_state_colours(ctx, in.bottom_apertures, in.bottom_color, bottom_sev, bucket,
                                   kBorderWidth, counter);
    }
    if (!bucket.mesh.indices.empty())
      scene.layers.push_back(
          {single_tile_mesh(std::move(bucket), true), 0.96f, SceneLayerKind::Own});
  }

  // Reference layers.
  for (const SharedLayerMesh& m : in.reference_meshes)
    if (m) scene.layers.push_back({m, m->is_outline ? 0.96f : 0.62f, SceneLayerKind::Reference});
  // Taken before the halos are appended, so that the statistics loop at the end leaves them out.
  const std::size_t counted_layers = scene.layers.size();

  TriangleList triangles;
  bool apertures = in.apertures_visible && !wire;
  if (in.xor_compare) {
    if (!in.apertures_visible) {
      apertures = false;
    } else if (in.active_reference) {
      // A view of both sides gets halos for the top apertures only.
      const auto own = in.side == 1 ? in.bottom_apertures : in.top_apertures;
      append_halos(in, own, scene.instance_offsets, scene, triangles);
    }
  }

  // Filled apertures; with both sides the top side is drawn over the bottom side.
  if (apertures) {
    // A single side lies at z 0.2; with both, the bottom at 0.15 and the top at 0.25 stay apart.
    // All of these are above the board outline at 0.05.
    if (in.side == 0) {
      mesh_side_apertures(ctx, in.top_apertures, in.top_color, top_sev, 0.2f, scene, triangles,
                          counter);
    } else if (in.side == 1) {
      mesh_side_apertures(ctx, in.bottom_apertures, in.bottom_color, bottom_sev, 0.2f, scene,
                          triangles, counter);
    } else {
      mesh_side_apertures(ctx, in.bottom_apertures, in.bottom_color, bottom_sev, 0.15f, scene,
                          triangles, counter);
      mesh_side_apertures(ctx, in.top_apertures, in.top_color, top_sev, 0.25f, scene, triangles,
                          counter);
    }
  }

  // An empty offset list counts as one copy. Forty apertures in six copies give 240 draws, whereas
  // the triangles below are summed once per mesh without multiplying by the copies.
  stats.aperture_draws = counter * std::max<std::uint64_t>(scene.instance_offsets.size(), 1);
  stats.triangles = (scene.opaque.indices.size() + scene.transparent.indices.size()) / 3;
  stats.instances = scene.sdf_instances.size();
  for (std::size_t i = 0; i < counted_layers; ++i)
    for (const MeshGroup& g : scene.layers[i].mesh->groups)
      for (const TileBucket& t : g.tiles) {
        stats.triangles += tile_triangles(t);
        stats.instances += tile_instances(t);
      }
  return {std::move(scene), stats};
}

}  // namespace kv
