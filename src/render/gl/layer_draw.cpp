/*
 * Turns a layer's mesh groups into draw calls inside a pass the caller has opened.
 * draw_group_geometry is shared: the stencil path here and the scratch path elsewhere differ in
 * the pipelines they hand in and the order in which they walk the groups. Tile ranges come into
 * play only when the layer is partly out of view. Viewport and scissor are not touched by the
 * shared part, so they must be set before it.
 */
#include "render/gl/layer_draw.h"

#include <algorithm>
#include <cmath>

#include "render/gl/layer_visibility.h"

namespace kv {
namespace {

enum class Kind { FillMesh, FillSdf, OutlineMesh, OutlineSdf };

// For meshes this is the first index, for the Sdf kinds the first instance. It must be paired with
// range_count of the same kind.
std::uint32_t range_first(const TileRange& r, Kind k) {
  switch (k) {
    case Kind::FillMesh:
      return r.fill_first;
    case Kind::FillSdf:
      return r.fill_instance_first;
    case Kind::OutlineMesh:
      return r.outline_first;
    case Kind::OutlineSdf:
      return r.outline_instance_first;
  }
  return 0;
}

std::uint32_t range_count(const TileRange& r, Kind k) {
  switch (k) {
    case Kind::FillMesh:
      return r.fill_count;
    case Kind::FillSdf:
      return r.fill_instance_count;
    case Kind::OutlineMesh:
      return r.outline_count;
    case Kind::OutlineSdf:
      return r.outline_instance_count;
  }
  return 0;
}

}  // namespace

GroupPipelines stencil_pipelines(Polarity polarity) {
  using P = PipelineId;
  if (polarity == Polarity::Clear) {
    return {P::FlatMeshStencilClear, P::FlatSdfStencilClear, P::LayerMeshStencilClear,
            P::LayerSdfStencilClear};
  }
  return {P::FlatMeshStencil, P::FlatSdfStencil, P::LayerMeshStencil, P::LayerSdfStencil};
}

// Draws the kinds in a fixed order, fills before outlines, and skips a kind whose buffers are
// absent or whose total is zero. `offset` is used only to test tiles against the view; the shift
// on screen comes from the layer uniform or the instance buffer.
void draw_group_geometry(RenderPass& pass, const SceneRenderer& r, const ViewTargets& v,
                         const BindGroup& scene_bg, const GpuMeshGroup& g,
                         const GroupPipelines& pipelines, std::uint32_t uniform_offset,
                         bool is_reference, bool whole, const Box4f& visible, Vec2f offset) {
  const std::uint32_t dynamic[1] = {uniform_offset};
  const auto draw_kind = [&](Kind kind, bool present, std::uint32_t total, auto bind) {
    if (!present || total == 0) return;
    const auto draw = [&](std::uint32_t first, std::uint32_t count) {
      if (kind == Kind::FillMesh || kind == Kind::OutlineMesh) {
        pass.draw_indexed(count, 1, first, 0, 0);
      } else {
        // Each instance is expanded to six vertices, two triangles; `first` is the first instance,
        // not the first vertex.
        pass.draw(6, count, 0, first);
      }
    };
    // One draw from 0 to the total stands in for all ranges, so the ranges of a group must
    // together cover its buffers. With 900 indices it draws 0 to 899; otherwise a visible tile
    // with first 300 and count 300 draws only 300 to 599.
    if (whole) {
      bind();
      draw(0, total);
      return;
    }
    bool bound = false;
    for (const TileRange& range : g.tile_ranges) {
      const std::uint32_t count = range_count(range, kind);
      if (count == 0 || !range_in_view(range, offset, visible)) continue;
      // Binding waits for the first visible range, and later ranges of the same kind reuse the
      // state.
      if (!bound) {
        bind();
        bound = true;
      }
      draw(range_first(range, kind), count);
    }
  };

  draw_kind(Kind::FillMesh, g.fill_positions && g.fill_indices, g.fill_index_count, [&] {
    pass.set_pipeline(r.pipeline(pipelines.fill_mesh));
    pass.set_bind_group(0, scene_bg);
    pass.set_bind_group(1, v.layer_uniform_bg, dynamic);
    pass.set_vertex_buffer(0, g.fill_positions);
    pass.set_index_buffer(g.fill_indices);
  });
  draw_kind(Kind::FillSdf, g.fill_instances != nullptr, g.fill_instance_count, [&] {
    pass.set_pipeline(r.pipeline(pipelines.fill_sdf));
    pass.set_bind_group(0, scene_bg);
    pass.set_bind_group(1, v.layer_uniform_bg, dynamic);
    pass.set_vertex_buffer(0, g.fill_instances);
  });
  draw_kind(Kind::OutlineMesh, g.outline_mesh.vertex_buffer && g.outline_mesh.index_buffer,
            g.outline_index_count, [&] {
              pass.set_pipeline(r.pipeline(pipelines.outline_mesh));
              pass.set_bind_group(0, scene_bg);
              pass.set_vertex_buffer(0, g.outline_mesh.vertex_buffer);
              // Outlines read no layer uniform, so a dragged reference layer gets its shift from
              // this second vertex buffer.
              pass.set_vertex_buffer(1, is_reference ? v.ref_drag_inst : v.identity_inst);
              pass.set_index_buffer(g.outline_mesh.index_buffer);
            });
  // Outline instances take no offset in the shader; the layer meshers never make them.
  draw_kind(Kind::OutlineSdf, g.outline_instances != nullptr, g.outline_instance_count, [&] {
    pass.set_pipeline(r.pipeline(pipelines.outline_sdf));
    pass.set_bind_group(0, scene_bg);
    pass.set_vertex_buffer(0, g.outline_instances);
  });
}

void draw_stencil_layer(RenderPass& pass, const SceneRenderer& r, const ViewTargets& v,
                        const BindGroup& scene_bg, const LayerGpuEntry& entry, float opacity,
                        std::uint32_t uniform_offset, std::uint8_t is_reference,
                        std::uint32_t reference, const PixelRect& scissor, const Box4f& visible,
                        Vec2f drag_offset) {
  const Vec2f offset = is_reference ? drag_offset : Vec2f{0, 0};
  pass.set_scissor(scissor);
  pass.set_stencil_reference(reference);
  // std::clamp would let NaN through, so it is turned into 0 first. All four channels get the same
  // factor, as premultiplied colour needs.
  const double c = std::isnan(opacity) ? 0.0 : std::clamp(double{opacity}, 0.0, 1.0);
  pass.set_blend_constant({c, c, c, c});

  // For groups clear, dark, clear, dark this gives 1, and the loop below draws groups 3, 2, 1.
  const auto first_dark = static_cast<std::size_t>(
      std::find_if(entry.groups.begin(), entry.groups.end(),
                   [](const GpuMeshGroup& g) { return g.polarity != Polarity::Clear; }) -
      entry.groups.begin());
  // Holds for a layer with no groups and for one with only clear groups; neither has anything to
  // show.
  if (first_dark == entry.groups.size()) return;
  const bool whole = box_inside(entry.bounds, offset, visible);
  // The test compares before it decrements, so the body sees size - 1 down to first_dark and the
  // unsigned index is never used after wrapping.
  for (std::size_t i = entry.groups.size(); i-- > first_dark;) {
    const GpuMeshGroup& g = entry.groups[i];
    draw_group_geometry(pass, r, v, scene_bg, g, stencil_pipelines(g.polarity), uniform_offset,
                        is_reference != 0, whole, visible, offset);
  }
}

}  // namespace kv
