/*
 * Builds coverage images of heavy layers over several frames and decides when such an image stands
 * in for the meshes. raster_candidate picks a layer, raster_tile_work plans its image and renders
 * a few tiles into a job kept in ViewTargets, and after the last tile the finished mask goes into
 * the layer's cache entry. finish_raster_frame has to run after the tile work, since it rewrites
 * the busy flag and fills the uniforms of a raster installed in the same frame.
 */
#include "render/gl/raster_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "render/gl/frame_prepare.h"
#include "render/gl/gpu_pass.h"
#include "render/gl/layer_draw.h"
#include "render/gl/shader_formats.h"

namespace kv {
namespace {

template <class T>
std::span<const std::byte> bytes_of(const T& v) {
  return std::as_bytes(std::span<const T, 1>(&v, 1));
}

std::uint32_t ceil64(double v) { return static_cast<std::uint32_t>(std::ceil(v / 64.0) * 64.0); }

void request_repaint(const ViewportCallback& p) {
  if (p.ctx && p.ctx->request_repaint) p.ctx->request_repaint();
}

const LayerGpuEntry* entry_of(const ViewTargets& v, std::uint64_t key) {
  const auto it = v.layer_cache.find(key);
  return it == v.layer_cache.end() ? nullptr : &it->second;
}

RasterJob start_job(GpuDevice& device, const SceneRenderer& r, const ViewTargets& v,
                    std::uint64_t key, const RasterPlan& plan) {
  RasterJob job;
  job.layer_key = key;
  job.world_rect = plan.world_rect;
  job.width = plan.width;
  job.height = plan.height;
  job.px_per_mm = plan.px_per_mm;
  job.tiles_per_side = plan.tiles_per_side;
  job.mip_levels = plan.mip_levels;
  job.mask =
      make_texture(device, "kv_layer_mask_r8", plan.width, plan.height, TextureFormat::R8Unorm, 1,
                   kTextureBinding | kRenderAttachment, plan.mip_levels);
  job.mask_level0 = create_view(job.mask, 0, 1);
  // Both sides are multiples of 64 and there are 2 or 4 tiles a side, so the division leaves no
  // remainder and the tiles cover the mask exactly.
  const std::uint32_t tw = plan.width / plan.tiles_per_side;
  const std::uint32_t th = plan.height / plan.tiles_per_side;
  constexpr auto srgb = TextureFormat::Rgba8UnormSrgb;
  job.tile_msaa = make_texture(device, "kv_mask_q_msaa", tw, th, srgb, 4, kRenderAttachment);
  job.tile_stencil = make_texture(device, "kv_mask_q_stencil", tw, th,
                                  TextureFormat::Depth24PlusStencil8, 4, kRenderAttachment);
  job.tile_color =
      make_texture(device, "kv_mask_q_color", tw, th, srgb, 1, kTextureBinding | kRenderAttachment);
  job.tile_msaa_view = create_view(job.tile_msaa);
  job.tile_stencil_view = create_view(job.tile_stencil);
  job.tile_color_view = create_view(job.tile_color);
  job.tile_copy_bind_group =
      create_bind_group("kv_mask_q_copy_bg", r.blit_bgl,
                        {view_entry(0, job.tile_color_view), sampler_entry(1, r.blit_sampler),
                         buffer_entry(2, v.uniforms)});
  return job;
}

// The orthographic transform of a world rectangle onto a whole tile.
Mat4f tile_projection(float x0, float y0, float x1, float y1) {
  // In x, 2 / w scales and -(x0 + x1) / w shifts: for x0 = 10 and x1 = 30 that is 0.1 and -2, so
  // 10 maps to -1 and 30 to 1. Depth becomes 0.5 - 0.05 z, which puts the plane z = 0 at 0.5.
  const float w = x1 - x0, h = y1 - y0;
  return {2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, -0.05f, 0, -(x0 + x1) / w, -(y0 + y1) / h, 0.5f, 1};
}

// Draws the layer into the multisampled tile, resolves it, then copies the result into the tile's
// cell of the mask. The tile targets are reused by the next tile, so both passes must run for one
// tile before another begins.
void render_tile(GpuDevice& device, const SceneRenderer& r, const ViewTargets& v,
                 const RasterJob& job, const LayerGpuEntry& entry, std::uint32_t t) {
  const std::uint32_t n = job.tiles_per_side;
  // Tiles run row by row from the top left of the image, but world y grows upward, so rows are
  // measured down from wr[3]. With n = 2, t = 2 is row 1, column 0: the lower left quarter, from
  // wr[3] - wh to wr[3] - wh / 2.
  const std::uint32_t row = t / n, column = t % n;
  const std::uint32_t tw = job.width / n, th = job.height / n;
  const Box4f& wr = job.world_rect;
  const float ww = wr[2] - wr[0], wh = wr[3] - wr[1];
  const auto fn = static_cast<float>(n);
  const float x0 = wr[0] + ww * static_cast<float>(column) / fn;
  const float x1 = wr[0] + ww * static_cast<float>(column + 1) / fn;
  const float y0 = wr[3] - wh * static_cast<float>(row + 1) / fn;
  const float y1 = wr[3] - wh * static_cast<float>(row) / fn;

  Uniforms u;
  u.view_proj = tile_projection(x0, y0, x1, y1);
  u.camera_pos = {(x0 + x1) / 2, (y0 + y1) / 2, 5.0f, 1.0f / std::max(job.px_per_mm, 1e-5f)};
  u.uv_scale = {1, 1, 1.0f / static_cast<float>(tw), 1.0f / static_cast<float>(th)};
  const Buffer ubuf = create_buffer_init(device, "kv_mask_q_ubuf", kBufferUniform, bytes_of(u));
  const BindGroup ubg = create_bind_group("kv_mask_q_ubg", r.uniform_bgl, {buffer_entry(0, ubuf)});
  {
    RenderPassDesc d;
    d.label = "kv_mask_tile_raster";
    d.color.view = job.tile_msaa_view;
    d.color.resolve_target = job.tile_color_view;
    d.color.clear_value = {0, 0, 0, 0};
    d.color.store = StoreOp::Discard;
    DepthStencilAttachment ds;
    ds.view = job.tile_stencil_view;
    d.depth_stencil = ds;
    RenderPass pass(device, d);
    pass.set_viewport(0, 0, static_cast<float>(tw), static_cast<float>(th), 0, 1);
    // The white slot starts at byte 256 * 256 = 65536 of the layer ring. White keeps the layer's
    // own colour out of the mask, so the tint can be applied when the quad is drawn.
    draw_stencil_layer(pass, r, v, ubg, entry, 1.0f,
                       static_cast<std::uint32_t>(kWhiteSlot * kLayerSlotStride), 0, 1,
                       {0, 0, tw, th}, {x0, y0, x1, y1}, {0, 0});
  }
  RenderPassDesc d;
  d.label = "kv_mask_tile_copy_r8";
  d.color.view = job.mask_level0;
  // Load keeps the cells that earlier tiles have written to this level.
  d.color.load = LoadOp::Load;
  RenderPass pass(device, d);
  const PixelRect cell{column * tw, row * th, tw, th};
  pass.set_viewport(static_cast<float>(cell.x), static_cast<float>(cell.y), static_cast<float>(tw),
                    static_cast<float>(th), 0, 1);
  pass.set_scissor(cell);
  pass.set_pipeline(r.pipeline(PipelineId::CopyToR8));
  pass.set_bind_group(0, job.tile_copy_bind_group);
  pass.draw(3, 1);
}

// Needs every tile in level 0 already. The returned raster takes the mask along but none of the
// tile targets, and its uniforms buffer stays unwritten until finish_raster_frame fills it.
LayerRaster finish_job(GpuDevice& device, const SceneRenderer& r, const ViewTargets& v,
                       const RasterJob& job) {
  // Each level is made from the one above it, so the order must be ascending. The two single-level
  // views keep the level being read apart from the one being written.
  for (std::uint32_t j = 1; j < job.mip_levels; ++j) {
    const TextureView above = create_view(job.mask, j - 1, 1);
    const TextureView level = create_view(job.mask, j, 1);
    const BindGroup bg = create_bind_group(
        "kv_mask_mip_ds_bg", r.blit_bgl,
        {view_entry(0, above), sampler_entry(1, r.blit_sampler), buffer_entry(2, v.uniforms)});
    RenderPassDesc d;
    d.label = "kv_mask_mip_ds_pass";
    d.color.view = level;
    d.color.clear_value = {0, 0, 0, 0};
    RenderPass pass(device, d);
    pass.set_pipeline(r.pipeline(PipelineId::MipDownsampleR8));
    pass.set_bind_group(0, bg);
    pass.draw(3, 1);
  }
  LayerRaster raster;
  raster.mask = job.mask;
  raster.mask_view = create_view(job.mask);
  raster.uniforms = create_buffer(device, "kv_layer_mask_ubuf", sizeof(Uniforms),
                                  kBufferUniform | kBufferCopyDst);
  // mip_sampler filters linearly between mip levels, so a zoomed-out layer blends the smaller
  // images instead of skipping texels of level 0.
  raster.mask_bind_group =
      create_bind_group("kv_layer_mask_bg", r.blit_bgl,
                        {view_entry(0, raster.mask_view), sampler_entry(1, r.mip_sampler),
                         buffer_entry(2, raster.uniforms)});
  raster.world_rect = job.world_rect;
  raster.px_per_mm = job.px_per_mm;
  return raster;
}

}  // namespace

// The finite test is needed because a box with an infinite edge could pass the size test.
bool raster_bounds_usable(const Box4f& b) {
  return std::all_of(b.begin(), b.end(), [](float f) { return std::isfinite(f); }) &&
         b[2] - b[0] > 0.01f && b[3] - b[1] > 0.01f;
}

// A 100 by 50 mm box of weight 30,000, on a device allowing 4096 or more, gets a margin of 1.5, so
// W = 103 and H = 53. The width is 4096; the height is 4096 * 53 / 103, rounded to 2108, then
// raised to 2112. The scale is the smaller of 39.77 and 39.85 pixels per mm, and the world height
// grows from 53 to about 53.11 to match 2112 pixels.
std::optional<RasterPlan> plan_layer_raster(const Box4f& b, std::uint64_t weight,
                                            std::uint32_t max_texture_dimension) {
  if (!raster_bounds_usable(b)) return std::nullopt;
  const std::uint32_t limit =
      std::min<std::uint32_t>(weight >= kRasterLargeWeight ? 8192 : 4096, max_texture_dimension);
  const double bw = double{b[2]} - b[0], bh = double{b[3]} - b[1];
  const double margin = std::max(0.015 * std::max(bw, bh), 1.0);
  const double x0 = b[0] - margin, y0 = b[1] - margin, x1 = b[2] + margin, y1 = b[3] + margin;
  const double W = x1 - x0, H = y1 - y0;
  const std::uint32_t side = std::max<std::uint32_t>(limit / 64, 4) * 64;
  RasterPlan p;
  if (H <= W) {
    p.width = side;
    p.height = std::clamp<std::uint32_t>(ceil64(static_cast<double>(std::lround(side * H / W))),
                                         128, side);
  } else {
    p.height = side;
    p.width = std::clamp<std::uint32_t>(ceil64(static_cast<double>(std::lround(side * W / H))), 128,
                                        side);
  }
  // Rounding the short side leaves the two scales unequal. Taking the smaller for both axes keeps
  // pixels square, and the rectangle is then widened around its centre to match the pixel size
  // without cutting into the margin.
  const double res = std::min(p.width / W, p.height / H);
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const double hw = p.width / res / 2, hh = p.height / res / 2;
  p.world_rect = {static_cast<float>(cx - hw), static_cast<float>(cy - hh),
                  static_cast<float>(cx + hw), static_cast<float>(cy + hh)};
  p.px_per_mm = static_cast<float>(res);
  p.tiles_per_side = p.width <= 4096 && p.height <= 4096 ? 2 : 4;
  // One level for each halving down to a single pixel: 4096 gives 13.
  p.mip_levels = static_cast<std::uint32_t>(std::bit_width(std::max(p.width, p.height)));
  return p;
}

std::optional<std::uint64_t> raster_candidate(const ViewTargets& v) {
  for (const FrameLayer& f : v.frame_layers) {
    if (f.kind != SceneLayerKind::Own) continue;
    const LayerGpuEntry* e = entry_of(v, f.layer_key);
    if (e == nullptr || e->is_outline || e->weight < kRasterWeightThreshold || e->raster) continue;
    if (!raster_bounds_usable(e->bounds)) continue;
    return f.layer_key;
  }
  return std::nullopt;
}

bool raster_usable(const FrameLayer& f, const LayerGpuEntry& e, float px_per_mm) {
  return f.kind == SceneLayerKind::Own && !e.is_outline && e.raster &&
         px_per_mm <= e.raster->px_per_mm;
}

std::uint64_t usable_raster_mask(const ViewTargets& v, float px_per_mm) {
  std::uint64_t mask = 0;
  // Bits stand for positions in frame_layers, and the cap keeps the shift below the 64 bits of the
  // mask.
  const std::size_t n = std::min<std::size_t>(v.frame_layers.size(), 64);
  for (std::size_t i = 0; i < n; ++i) {
    const LayerGpuEntry* e = entry_of(v, v.frame_layers[i].layer_key);
    if (e != nullptr && raster_usable(v.frame_layers[i], *e, px_per_mm)) mask |= 1ull << i;
  }
  return mask;
}

// Progress between frames lives in the job's tiles_done: a 2 by 2 image takes two frames, a 4 by 4
// image eight. False covers a raster just finished as well as a candidate with no cache entry or
// no plan.
bool raster_tile_work(GpuDevice& device, const SceneRenderer& r, ViewTargets& v,
                      const ViewportCallback& p, std::uint64_t candidate) {
  const auto it = v.layer_cache.find(candidate);
  if (it == v.layer_cache.end()) return false;
  LayerGpuEntry& entry = it->second;
  const std::optional<RasterPlan> plan =
      plan_layer_raster(entry.bounds, entry.weight, device.limits.max_texture_dimension_2d);
  if (!plan) return false;
  if (!v.raster_job || v.raster_job->layer_key != candidate || v.raster_job->width != plan->width ||
      v.raster_job->height != plan->height) {
    v.raster_job = start_job(device, r, v, candidate, *plan);
  }
  RasterJob& job = *v.raster_job;
  const std::uint32_t total = job.tiles_per_side * job.tiles_per_side;
  const std::uint32_t end = std::min(job.tiles_done + kRasterTilesPerFrame, total);
  for (std::uint32_t t = job.tiles_done; t < end; ++t) render_tile(device, r, v, job, entry, t);
  job.tiles_done = end;
  if (end < total) {
    set_raster_cache_busy(true);
    request_repaint(p);
    return true;
  }
  // job refers into raster_job, so the raster has to be built before the reset, which also lets go
  // of the tile targets.
  entry.raster = finish_job(device, r, v, job);
  v.raster_job.reset();
  return false;
}

void finish_raster_frame(GpuDevice& device, ViewTargets& v, const ViewportCallback& p,
                         float px_per_mm) {
  // Asked again after the tile work: a layer finished in this frame no longer counts, but another
  // heavy layer still waiting does and keeps the repaints coming.
  const bool pending = raster_candidate(v).has_value();
  set_raster_cache_busy(pending);
  if (pending) request_repaint(p);
  for (const FrameLayer& f : v.frame_layers) {
    const auto it = v.layer_cache.find(f.layer_key);
    if (it == v.layer_cache.end() || !raster_usable(f, it->second, px_per_mm)) continue;
    const LayerRaster& raster = *it->second.raster;
    Uniforms u;
    u.view_proj = p.view_proj;
    u.camera_pos = {p.camera_pos[0], p.camera_pos[1], p.camera_pos[2],
                    1.0f / std::max(px_per_mm, 1e-5f)};
    u.uv_scale = raster.world_rect;
    write_buffer(device, raster.uniforms, 0, bytes_of(u));
  }
}

}  // namespace kv
