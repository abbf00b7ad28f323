/*
 * Draws the XOR comparison in steps that reuse one colour target. The own apertures are drawn and
 * copied aside, the reference layers and matched halos replace them and are copied too, and a last
 * pass writes the coloured difference over the target. Each copy must finish before the next pass
 * clears the image, so the order of steps is fixed.
 */
#include "render/gl/xor_compare.h"

#include <vector>

#include "render/gl/gpu_pass.h"
#include "render/gl/layer_draw.h"
#include "render/gl/layer_visibility.h"
#include "render/gl/pass_setup.h"
#include "render/gl/shader_formats.h"

namespace kv {
namespace {

// Layers to draw into the reference mask, split because the reference is shifted and painted red
// while the halos stay in place and mark matched pairs.
struct XorItems {
  std::vector<LayerDrawItem> reference;
  std::vector<LayerDrawItem> halo;
};

// Keeps frame order and leaves out layers that have no cached geometry or fall outside the view.
XorItems xor_items(const ViewTargets& v, const PassContext& ctx) {
  XorItems out;
  for (const FrameLayer& f : v.frame_layers) {
    // The own mask holds the stencil apertures only: board layers take no part.
    if (f.kind == SceneLayerKind::Own) continue;
    const auto it = v.layer_cache.find(f.layer_key);
    if (it == v.layer_cache.end() || it->second.groups.empty()) continue;
    const LayerGpuEntry& e = it->second;
    // Only reference layers follow the drag; scissor and visibility are computed for the shifted
    // position, or a layer dragged into view would be missed.
    const Vec2f offset = f.kind == SceneLayerKind::Reference ? ctx.drag_offset : Vec2f{0, 0};
    const auto scissor =
        project_bounds_to_scissor(ctx.view_proj, shifted(e.bounds, offset), ctx.width, ctx.height);
    if (!scissor) continue;
    const LayerInView in_view = layer_in_view(e, offset, ctx.visible_rect);
    if (!in_view.visible) continue;
    (f.kind == SceneLayerKind::Reference ? out.reference : out.halo)
        .push_back(layer_draw_item(f, e, *scissor, in_view.has_triangles));
  }
  return out;
}

RenderPassDesc mask_pass(const char* label, const PassContext& ctx) {
  return stencil_pass_desc(label, ctx, {0, 0, 0, 0});
}

// Marks matched pairs in the reference mask; the difference shader reads them from the green
// channel.
void draw_matched_mask(RenderPass& pass, const SceneRenderer& r, const ViewTargets& v,
                       const PassContext& ctx, const LayerDrawItem& item) {
  const std::uint32_t white[1] = {static_cast<std::uint32_t>(kWhiteSlot * kLayerSlotStride)};
  pass.set_scissor(item.scissor);
  pass.set_pipeline(r.pipeline(PipelineId::XorMatchedMask2d));
  pass.set_bind_group(0, ctx.scene_bind_group);
  pass.set_bind_group(1, v.layer_uniform_bg, white);
  for (const GpuMeshGroup& g : item.entry->groups) {
    if (!g.fill_positions || !g.fill_indices || g.fill_index_count == 0) continue;
    pass.set_vertex_buffer(0, g.fill_positions);
    pass.set_index_buffer(g.fill_indices);
    for (const TileRange& range : g.tile_ranges) {
      // The offset is zero because the caller draws halos only when there is no drag.
      if (range.fill_count == 0 || !range_in_view(range, {0, 0}, ctx.visible_rect)) continue;
      pass.draw_indexed(range.fill_count, 1, range.fill_first, 0, 0);
    }
  }
}

}  // namespace

void draw_xor_compare(GpuDevice& device, const SceneRenderer& r, const ViewTargets& v,
                      const PassContext& ctx, std::uint8_t /*stencil_path*/) {
  const XorItems items = xor_items(v, ctx);
  const auto w = static_cast<float>(ctx.width), h = static_cast<float>(ctx.height);
  const PixelRect full{0, 0, ctx.width, ctx.height};
  {
    // The enclosing block destroys the pass before the copy below reads its target.
    RenderPass pass(device, mask_pass("kv_2d_xor_mask_ours", ctx));
    pass.set_viewport(0, 0, w, h, 0, 1);
    pass.set_scissor(full);
    draw_scene_meshes(pass, r, v, ctx.scene_bind_group, PipelineId::OpaqueStencil2d,
                      PipelineId::TransStencil2d);
  }
  if (v.sdf_vb && v.sdf_instance_count > 0) {
    // Adds the pads to the meshes already in the target, so this pass must load the image rather
    // than clear it.
    RenderPass pass(device, load_pass_desc("kv_2d_xor_ours_sdf", ctx.offscreen_color_view));
    pass.set_viewport(0, 0, w, h, 0, 1);
    pass.set_scissor(full);
    pass.set_pipeline(r.pipeline(PipelineId::Sdf2d));
    pass.set_bind_group(0, ctx.scene_bind_group);
    pass.set_vertex_buffer(0, v.sdf_vb);
    // Six vertices per instance, the two triangles of a pad quad.
    pass.draw(6, v.sdf_instance_count);
  }
  // Saves the own mask now, since the next pass clears the same colour target.
  if (ctx.layer_scratch) {
    copy_texture_to_texture(device, ctx.offscreen_color, ctx.layer_scratch, ctx.width, ctx.height);
  }
  {
    RenderPass pass(device, mask_pass("kv_2d_xor_mask_ref", ctx));
    pass.set_viewport(0, 0, w, h, 0, 1);
    pass.set_scissor(full);
    const auto red = static_cast<std::uint32_t>(kRedSlot * kLayerSlotStride);
    // Layers beyond the cap are left out, so the stencil values i + 1 run from 1 to 240 and fit in
    // 8 bits.
    const std::size_t n = std::min(items.reference.size(), kMaxXorMaskLayers);
    for (std::size_t i = 0; i < n; ++i) {
      const LayerDrawItem& item = items.reference[i];
      draw_stencil_layer(pass, r, v, ctx.scene_bind_group, *item.entry, 1.0f, red, 1,
                         static_cast<std::uint32_t>(i + 1), item.scissor, ctx.visible_rect,
                         ctx.drag_offset);
    }
    // Matched pairs are marked only where the reference lies where it was compared.
    if (ctx.drag_offset[0] == 0.0f && ctx.drag_offset[1] == 0.0f) {
      for (const LayerDrawItem& item : items.halo) draw_matched_mask(pass, r, v, ctx, item);
    }
  }
  // The last pass overwrites the colour target, so the reference mask has to be copied out first.
  copy_texture_to_texture(device, ctx.offscreen_color, v.xor_ref, ctx.width, ctx.height);
  RenderPassDesc d;
  d.label = "kv_2d_xor_diff_composite";
  d.color.view = ctx.offscreen_color_view;
  d.color.clear_value = {0, 0, 0, 0};
  RenderPass pass(device, d);
  pass.set_viewport(0, 0, w, h, 0, 1);
  pass.set_scissor(full);
  pass.set_pipeline(r.pipeline(PipelineId::XorDiff2d));
  pass.set_bind_group(0, v.xor_diff_bg);
  // One triangle made from vertex numbers covers the target; no vertex buffer is bound.
  pass.draw(3, 1);
}

}  // namespace kv
