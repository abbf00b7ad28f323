/*
 * Cuts the ordered list of layer items into runs and draws each run onto the view's colour before
 * starting the next, since later layers blend over earlier ones. draw_2d_batches picks the path
 * for each run: a stencil batch, a pass of cached quads, or the scratch composite. A stencil batch
 * first works in its multisampled pass, then adds the cached quads that reach outside that pass's
 * area. The scratch texture is overwritten by both the batch and composite paths, so nothing in it
 * survives from one run to the next.
 */
#include "render/gl/layer_batches.h"

#include "render/gl/gpu_pass.h"
#include "render/gl/layer_composite.h"
#include "render/gl/layer_draw.h"
#include "render/gl/pass_setup.h"
#include "render/gl/pixel_rect.h"

namespace kv {
namespace {

// has_triangles is passed apart from the item because, with stencil_path, it decides whether the
// scratch is multisampled.
void composite(GpuDevice& device, const SceneRenderer& r, const ViewTargets& v,
               const PassContext& ctx, const LayerDrawItem& item, std::uint8_t has_triangles,
               std::uint8_t stencil_path) {
  draw_layer_composite(device, r, v, ctx, *item.entry, item.uniform_offset, item.is_reference,
                       item.alpha_step, item.scissor, has_triangles, stencil_path);
}

void draw_raster_run(GpuDevice& device, const SceneRenderer& r, const ViewTargets& v,
                     const PassContext& ctx, std::span<const LayerDrawItem> run) {
  RenderPass pass(device, load_pass_desc("kv_2d_layer_mask_batch", ctx.offscreen_color_view));
  pass.set_viewport(0, 0, static_cast<float>(ctx.width), static_cast<float>(ctx.height), 0, 1);
  // Set once for the run: draw_raster_quad sets only scissor and bind groups and relies on the
  // caller's pipeline.
  pass.set_pipeline(r.pipeline(PipelineId::LayerMaskQuad));
  for (const LayerDrawItem& item : run) draw_raster_quad(pass, v, item);
}

void draw_stencil_batch(GpuDevice& device, const SceneRenderer& r, const ViewTargets& v,
                        const PassContext& ctx, std::span<const LayerDrawItem> run) {
  // Must come before the pass: the blit reads the earlier layers from this copy while the pass
  // resolves into the colour texture itself.
  copy_texture_to_texture(device, ctx.offscreen_color, ctx.layer_scratch, ctx.width, ctx.height);
  const PixelRect area = multisampled_area(run);
  {
    // Every sample of the area is written by the blit: no clear, and outside the area the
    // resolved colour keeps the layers drawn before.
    RenderPassDesc d = stencil_pass_desc("kv_2d_stencil_batch", ctx, ctx.clear_color, area);
    d.color.load = LoadOp::Load;
    RenderPass pass(device, d);
    pass.set_viewport(0, 0, static_cast<float>(ctx.width), static_cast<float>(ctx.height), 0, 1);
    pass.set_scissor(area);
    pass.set_pipeline(r.pipeline(PipelineId::BlitToMsaa));
    pass.set_bind_group(0, ctx.layer_composite_bg);
    // Three vertices make one triangle over the whole viewport; the scissor set above cuts it to
    // the area.
    pass.draw(3, 1);
    draw_stencil_run(pass, r, v, ctx.scene_bind_group, run, ctx.visible_rect, ctx.drag_offset);
  }
  // Runs after the block has closed the multisampled pass, because it opens a pass of its own on
  // the same colour.
  draw_quads_outside(device, r, v, ctx, run, area);
}

// A run drawn as one stencil batch: it holds a layer drawn from its meshes, and not just one
// layer of instances only (that one flattens single-sampled instead).
bool batch_worthwhile(std::span<const LayerDrawItem> run) {
  // Cached layers do not count. One cached and one instances-only layer give meshes = 1 and
  // triangles = false, so no batch; two instances-only layers give meshes = 2 and are batched.
  std::size_t meshes = 0;
  bool triangles = false;
  for (const LayerDrawItem& item : run) {
    if (item.raster_cached) continue;
    ++meshes;
    triangles = triangles || item.has_triangles;
  }
  return meshes > 1 || (meshes == 1 && triangles);
}

}  // namespace

void draw_raster_quad(RenderPass& pass, const ViewTargets& v, const LayerDrawItem& item) {
  draw_raster_quad(pass, v, item, item.scissor);
}

void draw_raster_quad(RenderPass& pass, const ViewTargets& v, const LayerDrawItem& item,
                      const PixelRect& scissor) {
  // All layers share one uniform bind group; the dynamic offset selects this layer's block in it.
  const std::uint32_t dynamic[1] = {item.uniform_offset};
  pass.set_scissor(scissor);
  // The entry must hold a raster, so call this only for items with raster_cached set.
  pass.set_bind_group(0, item.entry->raster->mask_bind_group);
  pass.set_bind_group(1, v.layer_uniform_bg, dynamic);
  pass.draw(6, 1);
}

PixelRect multisampled_area(std::span<const LayerDrawItem> run) {
  // A run of cached layers alone leaves this at its default value.
  PixelRect area;
  for (const LayerDrawItem& item : run)
    if (!item.raster_cached) area = rect_union(area, item.scissor);
  return area;
}

void draw_quads_outside(GpuDevice& device, const SceneRenderer& r, const ViewTargets& v,
                        const PassContext& ctx, std::span<const LayerDrawItem> run,
                        const PixelRect& area) {
  // Collected before any pass is opened, so that an empty list can return early. The pointers
  // refer into the run, which must stay in place until the last loop is done.
  std::vector<std::pair<const LayerDrawItem*, PixelRect>> quads;
  for (const LayerDrawItem& item : run) {
    if (!item.raster_cached) continue;
    for (const PixelRect& part : rect_subtract(item.scissor, area)) quads.emplace_back(&item, part);
  }
  if (quads.empty()) return;
  RenderPass pass(device, load_pass_desc("kv_2d_layer_mask_outside", ctx.offscreen_color_view));
  pass.set_viewport(0, 0, static_cast<float>(ctx.width), static_cast<float>(ctx.height), 0, 1);
  pass.set_pipeline(r.pipeline(PipelineId::LayerMaskQuad));
  for (const auto& [item, part] : quads) draw_raster_quad(pass, v, *item, part);
}

void draw_stencil_run(RenderPass& pass, const SceneRenderer& r, const ViewTargets& v,
                      const BindGroup& scene_bind_group, std::span<const LayerDrawItem> run,
                      const Box4f& visible_rect, Vec2f drag_offset) {
  // Only layers from meshes use up a reference: mesh, cached, mesh takes 1, none, 2. With at most
  // 250 layers in a batch the value stays within eight bits.
  std::uint32_t reference = 1;
  for (const LayerDrawItem& item : run) {
    if (item.raster_cached) {
      // Set again for each cached layer, because a mesh layer drawn before it leaves its own
      // pipelines bound.
      pass.set_pipeline(r.pipeline(PipelineId::LayerMaskQuadMsaa));
      draw_raster_quad(pass, v, item);
      continue;
    }
    draw_stencil_layer(pass, r, v, scene_bind_group, *item.entry, item.opacity, item.uniform_offset,
                       item.is_reference, reference++, item.scissor, visible_rect, drag_offset);
  }
}

// Cached layers count towards the limit too: 300 eligible items give a first run of 250 and leave
// 50 for the next call. `start` must not exceed the item count.
std::size_t stencil_run_length(std::span<const LayerDrawItem> items, std::size_t start) {
  std::size_t end = start;
  while (end < items.size() && end - start < kMaxLayersPerBatch &&
         (items[end].stencil_path || items[end].raster_cached)) {
    ++end;
  }
  const std::size_t n = end - start;
  return batch_worthwhile(items.subspan(start, n)) ? n : 0;
}

void draw_2d_batches(GpuDevice& device, const SceneRenderer& r, const ViewTargets& v,
                     const PassContext& ctx, std::span<const LayerDrawItem> items,
                     std::size_t start, std::uint8_t stencil_path) {
  const bool batches = stencil_path && ctx.layer_scratch && ctx.layer_composite_bg;
  std::size_t n = start;
  while (n < items.size()) {
    const LayerDrawItem& first = items[n];
    // The batch is tried before the cached branch, so that a cached layer at the head of a mixed
    // run joins the batch instead of opening its own pass. When the length is 0 the branches below
    // choose; each of them moves n on by at least one item, which ends the loop. For cached,
    // instances-only, cached they give a quad pass, a composite and another quad pass.
    if (const std::size_t len = batches ? stencil_run_length(items, n) : 0; len > 0) {
      draw_stencil_batch(device, r, v, ctx, items.subspan(n, len));
      n += len;
    } else if (first.raster_cached) {
      // No limit of 250 here, since quads alone need no stencil references.
      std::size_t end = n + 1;
      while (end < items.size() && items[end].raster_cached) ++end;
      draw_raster_run(device, r, v, ctx, items.subspan(n, end - n));
      n = end;
    } else if (first.stencil_path) {
      std::size_t end = n + 1;
      // Stops at a cached layer, which the next turn of the loop takes up.
      while (end < items.size() && end - n < kMaxLayersPerBatch && items[end].stencil_path &&
             !items[end].raster_cached) {
        ++end;
      }
      const std::span<const LayerDrawItem> run = items.subspan(n, end - n);
      if (run.size() == 1 && !first.has_triangles) {
        // Passing 0 for has_triangles keeps the scratch single-sampled.
        composite(device, r, v, ctx, first, 0, stencil_path);
      } else if (!ctx.layer_scratch || !ctx.layer_composite_bg) {
        for (const LayerDrawItem& item : run) {
          composite(device, r, v, ctx, item, item.has_triangles, stencil_path);
        }
      } else {
        draw_stencil_batch(device, r, v, ctx, run);
      }
      n = end;
    } else {
      composite(device, r, v, ctx, first, first.has_triangles, stencil_path);
      ++n;
    }
  }
}

}  // namespace kv
