/*
 * Brings one view's GPU state up to date and draws its scene into the view's offscreen colour
 * texture. prepare_view drives it: it sizes the targets, uploads a scene of a new generation,
 * writes the drag offset, and returns early when nothing differs from the frame last recorded.
 * Otherwise it writes the uniforms and goes on to the 3-D pass, a step of raster work, the
 * comparison or draw_2d. What lasts between frames is kept in ViewTargets, apart from one raster
 * flag shared by all views. The upload must precede the drag offset, because it overwrites the
 * slots that hold it.
 */
#include "render/gl/frame_prepare.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "render/gl/gpu_pass.h"
#include "render/gl/group_upload.h"
#include "render/gl/layer_batches.h"
#include "render/gl/layer_draw.h"
#include "render/gl/layer_visibility.h"
#include "render/gl/pass_3d.h"
#include "render/gl/pass_setup.h"
#include "render/gl/pixel_rect.h"
#include "render/gl/raster_cache.h"
#include "render/gl/shader_formats.h"
#include "render/gl/xor_compare.h"
#include "render/scene/fingerprint.h"

namespace kv {
namespace {

// One flag for the whole process, not one for each view, reached through the two accessors below.
// It is a plain bool, so its users have to stay on one thread.
bool g_raster_cache_busy = false;

template <class T>
std::span<const std::byte> bytes_of(const T& v) {
  // A view of the object's own memory without a copy; it must be used while `v` is alive.
  return std::as_bytes(std::span<const T, 1>(&v, 1));
}

// Gives 128 for 1 and for 128, and 256 for 129. With such coarse steps, a window dragged a few
// pixels larger mostly fits the targets it already has.
std::uint32_t round_up_128(std::uint32_t v) {
  return std::min<std::uint32_t>((v + 127) / 128 * 128, kMaxTargetExtent);
}

// Packs the exact bit patterns, x in the low half and y in the high half, so that one integer
// comparison tells whether the offset changed. 0.0 and -0.0 count as different, which costs no
// more than a redraw.
std::uint64_t offset_bits(Vec2f o) {
  return std::uint64_t{std::bit_cast<std::uint32_t>(o[0])} |
         (std::uint64_t{std::bit_cast<std::uint32_t>(o[1])} << 32);
}

// Used when the callback carries no scene: uploading it empties the layer list and the instance
// buffers of the view.
const RenderScene& empty_scene() {
  static const RenderScene scene;
  return scene;
}

// Replaces everything whose size follows the view, together with the bind groups that refer to it.
// A 2-D view gets a stencil and the layer scratch textures, a 3-D view only a depth buffer. The
// members that do not apply are set to null, and prepare_view tests them to see which way it can
// draw.
void create_targets(GpuDevice& device, const SceneRenderer& r, ViewTargets& v, TargetSize size,
                    bool is_3d) {
  const std::uint32_t w = size.width, h = size.height;
  constexpr auto srgb = TextureFormat::Rgba8UnormSrgb;
  v.msaa_color = make_texture(device, "kv_msaa_color", w, h, srgb, 4, kRenderAttachment);
  v.msaa_color_view = create_view(v.msaa_color);
  v.offscreen_color = make_texture(device, "kv_offscreen_color", w, h, srgb, 1,
                                   kTextureCopySrc | kTextureBinding | kRenderAttachment);
  v.offscreen_color_view = create_view(v.offscreen_color);
  v.depth = nullptr;
  v.depth_view = nullptr;
  v.stencil = nullptr;
  v.stencil_view = nullptr;
  if (is_3d) {
    v.depth = make_texture(device, "kv_offscreen_depth", w, h, TextureFormat::Depth32Float, 4,
                           kRenderAttachment);
    v.depth_view = create_view(v.depth);
  } else {
    v.stencil = make_texture(device, "kv_2d_stencil", w, h, TextureFormat::Depth24PlusStencil8, 4,
                             kRenderAttachment);
    v.stencil_view = create_view(v.stencil);
  }
  // The bind group holds the view of the texture it was made with, so it has to be made anew along
  // with the texture.
  v.blit_bg = create_bind_group("kv_blit_bg", r.blit_bgl,
                                {view_entry(0, v.offscreen_color_view),
                                 sampler_entry(1, r.blit_sampler), buffer_entry(2, v.uniforms)});
  v.layer_scratch_msaa = nullptr;
  v.layer_scratch_msaa_view = nullptr;
  v.layer_scratch = nullptr;
  v.layer_scratch_view = nullptr;
  v.layer_composite_bg = nullptr;
  if (!is_3d) {
    v.layer_scratch_msaa =
        make_texture(device, "kv_layer_scratch_msaa", w, h, srgb, 4, kRenderAttachment);
    v.layer_scratch_msaa_view = create_view(v.layer_scratch_msaa);
    v.layer_scratch = make_texture(device, "kv_layer_scratch", w, h, srgb, 1,
                                   kTextureCopyDst | kTextureBinding | kRenderAttachment);
    v.layer_scratch_view = create_view(v.layer_scratch);
    v.layer_composite_bg =
        create_bind_group("kv_layer_composite_bg", r.blit_bgl,
                          {view_entry(0, v.layer_scratch_view), sampler_entry(1, r.blit_sampler),
                           buffer_entry(2, v.uniforms)});
  }
  // The comparison's reference texture has the old size and its bind group refers to the old
  // scratch view. Both are dropped here, and prepare_view makes them again when a comparison is
  // next drawn.
  v.xor_ref = nullptr;
  v.xor_ref_view = nullptr;
  v.xor_diff_bg = nullptr;
  // Any value but 0 keeps prepare_view from skipping: the new textures hold no picture yet.
  v.frame_skip.validity = 2;
  v.allocated_width = w;
  v.allocated_height = h;
}

// A ring of at least `slots` slots (grown with the fixed slots' contents, never shrunk), and
// its bind group over the current buffer.
void ensure_ring_slots(GpuDevice& device, ViewTargets& v, std::size_t slots) {
  const std::uint64_t bytes = slots * kLayerSlotStride;
  if (v.layer_uniform_ring && v.layer_uniform_ring->size >= bytes) return;
  // Apart from the white and red slots the new contents are zero. Layer slots are not carried
  // over, so the caller must write them after growing the ring, as upload_scene does.
  std::vector<std::byte> contents(bytes);
  LayerUniform white, red;
  white.color = {1, 1, 1, 1};
  red.color = {1, 0, 0, 1};
  std::memcpy(contents.data() + kWhiteSlot * kLayerSlotStride, &white, sizeof white);
  std::memcpy(contents.data() + kRedSlot * kLayerSlotStride, &red, sizeof red);
  v.layer_uniform_ring = create_buffer_init(device, "kv_layer_uniform_ring",
                                            kBufferUniform | kBufferCopyDst, contents);
  // The layout is taken from the bind group being replaced, so one must exist before the first
  // call. A new group is needed because the old one still refers to the old buffer.
  v.layer_uniform_bg = create_bind_group("kv_layer_uniform_bg", v.layer_uniform_bg->layout,
                                         {buffer_entry(0, v.layer_uniform_ring, 0, 32)});
}

// Replaces the scene's buffers and rebuilds the list of frame layers, while the meshes of layers
// are kept in a cache and uploaded only when not found there. `limit` is the largest buffer the
// device allows, in bytes.
void upload_scene(GpuDevice& device, ViewTargets& v, const RenderScene& s, std::uint64_t limit) {
  v.opaque = upload_mesh(device, limit, s.opaque.vertices, s.opaque.indices, "kv_opaque_vb",
                         "kv_opaque_ib");
  v.transparent = upload_mesh(device, limit, s.transparent.vertices, s.transparent.indices,
                              "kv_trans_vb", "kv_trans_ib");
  if (s.instance_offsets.empty()) {
    v.instance_vb = nullptr;
    // Without offsets the scene counts as one instance, not as none; the aperture count below does
    // fall to 0, and draw_2d then leaves out that pass.
    v.instance_count = 1;
  } else {
    // An offset takes 8 bytes, two floats. With a limit of 4096 bytes the first 512 offsets are
    // kept and the rest are dropped, so that the buffer can still be created.
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(s.instance_offsets.size(), limit / 8));
    v.instance_vb = create_buffer_with(device, "kv_instance_vb", kBufferVertex,
                                       std::span(s.instance_offsets).first(n));
    v.instance_count = static_cast<std::uint32_t>(n);
  }
  if (s.sdf_instances.empty()) {
    v.sdf_vb = nullptr;
    v.sdf_instance_count = 0;
  } else {
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(s.sdf_instances.size(), limit / sizeof(SdfInstanceIn)));
    v.sdf_vb =
        create_buffer_with(device, "kv_sdf_vb", kBufferVertex, std::span(s.sdf_instances).first(n));
    v.sdf_instance_count = static_cast<std::uint32_t>(n);
  }

  v.frame_layers.clear();
  if (!s.layers.empty()) {
    // Beyond 256 layers the ring grows, so that every layer keeps its own colour and opacity;
    // the white and red slots stay where the mask and comparison draws expect them.
    const std::size_t slots = s.layers.size() <= kFirstFixedSlot
                                  ? s.layers.size()
                                  : s.layers.size() + (kLayerSlots - kFirstFixedSlot);
    // The ring has at least kLayerSlots slots even for a few layers, because the fixed slots must
    // exist for the draws that use them. The staging data may be shorter than the ring and then
    // replaces only its beginning.
    ensure_ring_slots(device, v, std::max(slots, kLayerSlots));
    std::vector<std::byte> staging(slots * kLayerSlotStride);
    // From this size on the staging data covers the fixed slots too. Without their colours in it,
    // the write after the loop would set them to zero.
    if (slots > kFirstFixedSlot) {
      LayerUniform white, red;
      white.color = {1, 1, 1, 1};
      red.color = {1, 0, 0, 1};
      std::memcpy(staging.data() + kWhiteSlot * kLayerSlotStride, &white, sizeof white);
      std::memcpy(staging.data() + kRedSlot * kLayerSlotStride, &red, sizeof red);
    }
    for (std::size_t i = 0; i < s.layers.size(); ++i) {
      const SceneLayer& layer = s.layers[i];
      if (!layer.mesh) continue;
      // The mesh's address is its key, so layers and later scenes sharing one mesh object share
      // one upload while it is cached. A mesh changed in place would not be noticed; new contents
      // need a new object.
      const auto key =
          static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(layer.mesh.get()));
      if (!v.layer_cache.contains(key)) {
        LayerGpuEntry e;
        for (const MeshGroup& g : layer.mesh->groups) {
          e.groups.push_back(upload_layer_group(device, limit, g));
        }
        e.mesh = layer.mesh;
        e.bounds = layer.mesh->bbox;
        e.weight = layer_weight(*layer.mesh);
        e.is_outline = layer.mesh->is_outline;
        v.layer_cache.emplace(key, std::move(e));
      }
      // The slot follows from the layer's index in the scene, not from its place in frame_layers,
      // so a layer without a mesh leaves its slot unused and does not shift those after it.
      const std::size_t offset = layer_slot(i) * kLayerSlotStride;
      LayerUniform u;
      u.color = {layer.mesh->color[0], layer.mesh->color[1], layer.mesh->color[2], layer.opacity};
      std::memcpy(staging.data() + offset, &u, sizeof u);
      v.frame_layers.push_back({key, opacity_alpha_step(layer.opacity), layer.opacity,
                                static_cast<std::uint32_t>(offset), layer.kind});
    }
    write_buffer(device, v.layer_uniform_ring, 0, staging);
    // Up to 64 entries stay even when the scene no longer uses them, which saves the upload if
    // they return. From 65 on, everything outside the current frame goes: of 70 entries with 10 in
    // use, 10 remain.
    if (v.layer_cache.size() >= 65) {
      std::unordered_set<std::uint64_t> keep;
      for (const FrameLayer& f : v.frame_layers) keep.insert(f.layer_key);
      std::erase_if(v.layer_cache, [&](const auto& kv) { return !keep.contains(kv.first); });
    }
  }
  // A raster job under way for a layer that has left the scene is given up, as its cache entry may
  // have just been erased.
  if (v.raster_job) {
    const bool present =
        std::any_of(v.frame_layers.begin(), v.frame_layers.end(),
                    [&](const FrameLayer& f) { return f.layer_key == v.raster_job->layer_key; });
    if (!present) v.raster_job.reset();
  }
}

// Writes the offset to the three places that need it: the instance buffer for the drag, the red
// slot and the slot of each reference layer. The value is also remembered in the view, so
// prepare_view can leave out the writes while it stays the same.
void write_drag_offset(GpuDevice& device, ViewTargets& v, Vec2f offset) {
  v.ref_drag_offset = offset;
  write_buffer(device, v.ref_drag_inst, 0, bytes_of(offset));
  const Vec4f field{offset[0], offset[1], 0, 0};
  // The offset lies 16 bytes into the slot, behind the four floats of the colour, which this write
  // leaves alone.
  write_buffer(device, v.layer_uniform_ring, kRedSlot * kLayerSlotStride + 16, bytes_of(field));
  for (const FrameLayer& f : v.frame_layers) {
    if (f.kind == SceneLayerKind::Reference) {
      write_buffer(device, v.layer_uniform_ring, f.uniform_offset + 16, bytes_of(field));
    }
  }
}

// Lists the layers to draw, in scene order. Halos are left out, as are layers without uploaded
// groups and those whose bounds miss the viewport; what remains is marked as drawn from its cached
// raster or from its mesh.
std::vector<LayerDrawItem> build_draw_items(const ViewTargets& v, const ViewportCallback& p,
                                            float ppm, std::uint32_t w, std::uint32_t h,
                                            bool stencil_path) {
  std::vector<LayerDrawItem> items;
  for (const FrameLayer& f : v.frame_layers) {
    if (f.kind == SceneLayerKind::Halo) continue;
    const auto it = v.layer_cache.find(f.layer_key);
    if (it == v.layer_cache.end() || it->second.groups.empty()) continue;
    const LayerGpuEntry& e = it->second;
    // Bounds are tested where the layer appears while it is dragged; with the undragged bounds, a
    // reference pulled into view would be missing.
    const Vec2f offset = f.kind == SceneLayerKind::Reference ? p.ref_drag_offset : Vec2f{0, 0};
    const std::optional<PixelRect> scissor =
        project_bounds_to_scissor(p.view_proj, shifted(e.bounds, offset), w, h);
    if (!scissor) continue;
    const bool raster_cached = !p.xor_compare && raster_usable(f, e, ppm);
    LayerInView in_view;
    // The finer test of what is visible concerns the mesh only; a layer with a usable raster has
    // passed the scissor test and needs no more.
    if (!raster_cached) {
      in_view = layer_in_view(e, offset, p.visible_rect);
      if (!in_view.visible) continue;
    }
    LayerDrawItem item = layer_draw_item(f, e, *scissor, in_view.has_triangles);
    item.stencil_path = stencil_path ? 1 : 0;
    item.raster_cached = raster_cached ? 1 : 0;
    items.push_back(item);
  }
  return items;
}

Color to_color(const std::array<double, 4>& c) { return {c[0], c[1], c[2], c[3]}; }

// Draws from bottom to top: the scene's meshes and the view's own layers, then the apertures, then
// the reference layers. The first pass clears the target and those after it add to the picture, so
// one has to run even when it has nothing to draw.
void draw_2d(GpuDevice& device, const SceneRenderer& r, ViewTargets& v, const ViewportCallback& p,
             float ppm, std::uint32_t w, std::uint32_t h, bool stencil_path) {
  const PassContext ctx = pass_context(v, p, w, h);

  auto [own, reference] = partition_layer_draws(build_draw_items(v, p, ppm, w, h, stencil_path));
  // `k` is the number of leading own layers drawn in the first pass. For mesh, mesh, cached, mesh
  // the loop stops at 2, and the run length below may raise that; it does not lower it.
  std::size_t k = 0;
  while (k < own.size() && k < kMaxLayersPerBatch && own[k].stencil_path && !own[k].raster_cached) {
    ++k;
  }
  // Cached layers between the first ones from meshes join the first pass as quads.
  if (stencil_path) k = std::max(k, stencil_run_length(own, 0));

  const PixelRect full{0, 0, w, h};
  const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
  // Own layers may still follow here, when the first of them could not join the first pass; they
  // then draw over the cleared target.
  if (!v.opaque.drawable() && !v.transparent.drawable() && k == 0) {
    RenderPassDesc d;
    d.label = "kv_2d_clear_only";
    d.color.view = v.offscreen_color_view;
    d.color.clear_value = ctx.clear_color;
    RenderPass pass(device, d);
  } else {
    // The scene's own meshes may lie anywhere; the layers need samples only where layers from
    // meshes lie, and the cached ones reaching outside that are drawn single-sampled after.
    const bool scene_meshes = v.opaque.drawable() || v.transparent.drawable();
    const PixelRect area =
        scene_meshes ? full : rect_intersection(multisampled_area(std::span(own).first(k)), full);
    {
      RenderPass pass(device,
                      stencil_pass_desc("kv_2d_unified_stencil_pass", ctx, ctx.clear_color, area));
      pass.set_viewport(0, 0, fw, fh, 0, 1);
      pass.set_scissor(full);
      draw_scene_meshes(pass, r, v, v.scene_bind_group, PipelineId::OpaqueStencil2d,
                        PipelineId::TransStencil2d);
      draw_stencil_run(pass, r, v, v.scene_bind_group, std::span(own).first(k), p.visible_rect,
                       p.ref_drag_offset);
    }
    draw_quads_outside(device, r, v, ctx, std::span(own).first(k), area);
  }
  const auto path = static_cast<std::uint8_t>(stencil_path ? 1 : 0);
  // Starts at `k`, since the layers before it are already in the picture; drawing them again would
  // double the effect of translucent ones.
  draw_2d_batches(device, r, v, ctx, own, k, path);
  if (v.sdf_instance_count > 0) {
    RenderPass pass(device, load_pass_desc("kv_2d_apertures_top", v.offscreen_color_view));
    pass.set_viewport(0, 0, fw, fh, 0, 1);
    pass.set_scissor(full);
    pass.set_pipeline(r.pipeline(PipelineId::Sdf2d));
    pass.set_bind_group(0, v.scene_bind_group);
    pass.set_vertex_buffer(0, v.sdf_vb);
    pass.draw(6, v.sdf_instance_count);
  }
  // Reference layers had no part in the first pass, so their batches start at 0.
  if (!reference.empty()) draw_2d_batches(device, r, v, ctx, reference, 0, path);
}

}  // namespace

// A viewport of zero pixels, as with a collapsed window, still asks for the smallest target size.
std::uint32_t needed_extent(std::uint32_t px) {
  return std::clamp(px, kMinTargetExtent, kMaxTargetExtent);
}

// None means that the current targets stay. They are replaced when missing, too small in either
// direction, or much too large.
std::optional<TargetSize> plan_targets(bool exist, TargetSize allocated, TargetSize needed) {
  // The margin of 256 keeps a size near the half from causing one reallocation after another. With
  // 1024 allocated, 200 needed shrinks it (456 < 512) while 256 does not (512 < 512 fails); 512
  // and less is left as it is.
  const auto shrinks = [](std::uint32_t a, std::uint32_t n) { return a > 512 && n + 256 < a / 2; };
  const bool keep = exist && allocated.width >= needed.width && allocated.height >= needed.height &&
                    !shrinks(allocated.width, needed.width) &&
                    !shrinks(allocated.height, needed.height);
  if (keep) return std::nullopt;
  return TargetSize{round_up_128(needed.width), round_up_128(needed.height)};
}

// Covers the camera and background only; the scene, the size and the drag offset are compared
// separately in prepare_view. Values are hashed by their bits, so the slightest change of the
// camera gives a new hash.
std::uint64_t view_hash(const Mat4f& view_proj, const Vec3f& camera_pos,
                        const std::array<double, 4>& clear_color) {
  std::string bytes;
  // 64 + 12 + 32 = 108 bytes, the exact length of what is appended.
  bytes.reserve(16 * 4 + 3 * 4 + 4 * 8);
  const auto put = [&](const auto& v) {
    const auto b = std::as_bytes(std::span(&v, 1));
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  };
  for (float f : view_proj) put(f);
  for (float f : camera_pos) put(f);
  for (double c : clear_color) put(c);
  SipHasher13 h;
  h.write(bytes);
  return h.finish();
}

float px_per_mm(const Mat4f& m, std::uint32_t needed_width, const std::array<float, 4>& visible,
                bool is_3d) {
  // The length of the matrix's x row over the two plane axes, so a rotated or mirrored view gives
  // the same scale. Clip space is 2 wide, hence the half: 0.02 at 1000 pixels makes 10 pixels per
  // mm.
  const float h = std::hypot(m[0], m[4]);
  if (h > 1e-6f && !is_3d) return h * static_cast<float>(needed_width) * 0.5f;
  // For 3-D, or a matrix with no scale in x, the width of the visible rectangle decides; its lower
  // bound avoids a division by zero.
  return static_cast<float>(needed_width) / std::max(visible[2] - visible[0], 1e-4f);
}

// Gathers the view's current textures for the passes, so it must be called after create_targets
// has run. `w` and `h` are the part in use, which may be smaller than the textures.
PassContext pass_context(const ViewTargets& v, const ViewportCallback& p, std::uint32_t w,
                         std::uint32_t h) {
  PassContext ctx;
  ctx.view_proj = p.view_proj;
  ctx.clear_color = to_color(p.clear_color);
  ctx.visible_rect = p.visible_rect;
  ctx.drag_offset = p.ref_drag_offset;
  ctx.layer_scratch_msaa_view = v.layer_scratch_msaa_view;
  ctx.layer_scratch = v.layer_scratch;
  ctx.layer_scratch_view = v.layer_scratch_view;
  ctx.layer_composite_bg = v.layer_composite_bg;
  ctx.scene_bind_group = v.scene_bind_group;
  ctx.msaa_color_view = v.msaa_color_view;
  ctx.stencil_view = v.stencil_view;
  ctx.offscreen_color = v.offscreen_color;
  ctx.offscreen_color_view = v.offscreen_color_view;
  ctx.width = w;
  ctx.height = h;
  return ctx;
}

bool raster_cache_busy() { return g_raster_cache_busy; }
void set_raster_cache_busy(bool busy) { g_raster_cache_busy = busy; }

// Keeps the order within both lists, and with it which layer covers which.
std::pair<std::vector<LayerDrawItem>, std::vector<LayerDrawItem>> partition_layer_draws(
    std::vector<LayerDrawItem> items) {
  std::pair<std::vector<LayerDrawItem>, std::vector<LayerDrawItem>> out;
  for (LayerDrawItem& item : items) {
    (item.is_reference ? out.second : out.first).push_back(item);
  }
  return out;
}

void prepare_view(SceneRenderer& r, GpuDevice& device, const ViewportCallback& p) {
  ViewTargets& v = r.view(p.view_id);
  const TargetSize needed{needed_extent(p.width_px), needed_extent(p.height_px)};
  bool resized = false;
  if (const auto plan = plan_targets(v.offscreen_color != nullptr,
                                     {v.allocated_width, v.allocated_height}, needed)) {
    create_targets(device, r, v, *plan, p.is_3d);
    resized = true;
  }
  const std::uint64_t hash = view_hash(p.view_proj, p.camera_pos, p.clear_color);
  const bool stencil_path = v.layer_scratch_msaa != nullptr;
  // The lower bound keeps the buffer sizes workable when a device reports a limit of zero or next
  // to it.
  const std::uint64_t limit = std::max<std::uint64_t>(device.limits.max_buffer_size, 4096);

  bool uploaded = false;
  // A scene is recognised by its generation alone, so the caller must change the number whenever
  // the contents change. A view without one uploads on its first call.
  if (!v.scene_generation || *v.scene_generation != p.scene_generation) {
    upload_scene(device, v, p.scene ? *p.scene : empty_scene(), limit);
    v.scene_generation = p.scene_generation;
    uploaded = true;
  }
  const Vec2f drag = p.ref_drag_offset;
  // After an upload the offset is written even when unchanged, because the slots of the reference
  // layers were just filled afresh.
  if (uploaded || !(drag[0] == v.ref_drag_offset[0] && drag[1] == v.ref_drag_offset[1])) {
    write_drag_offset(device, v, drag);
  }
  const float ppm = px_per_mm(p.view_proj, needed.width, p.visible_rect, p.is_3d);

  std::optional<std::uint64_t> candidate;
  std::uint64_t raster_mask = 0;
  if (!p.is_3d && !p.xor_compare) {
    candidate = raster_candidate(v);
    raster_mask = usable_raster_mask(v, ppm);
  } else if (!p.is_3d) {
    // The comparison shows no rasters. The 3-D view leaves the flag to the 2-D view (split
    // view draws both, in either order).
    v.raster_job.reset();
    set_raster_cache_busy(false);
  }
  // Raster work waits while the user navigates, so that it does not hold up the moving picture.
  const bool raster_work = candidate && !p.navigating;

  // The mask is part of the comparison so that a raster becoming usable, or ceasing to be, leads
  // to a new picture. The record is renewed only below the return of the 3-D branch, so 3-D frames
  // do not renew it.
  const FrameSkipRecord& last = v.frame_skip;
  if (!resized && !uploaded && !raster_work && last.validity == 0 &&
      last.scene_generation == p.scene_generation && last.view_hash == hash &&
      last.width == needed.width && last.height == needed.height &&
      last.stencil_path == stencil_path && last.usable_raster_mask == raster_mask &&
      last.xor_compare == p.xor_compare && last.drag_offset_bits == offset_bits(drag)) {
    return;
  }

  const auto aw = static_cast<float>(v.allocated_width);
  const auto ah = static_cast<float>(v.allocated_height);
  Uniforms u;
  // The fourth value is the size of a pixel in mm, 0.1 at 10 pixels per mm, and 0 in 3-D.
  u.view_proj = p.view_proj;
  u.camera_pos = {p.camera_pos[0], p.camera_pos[1], p.camera_pos[2],
                  p.is_3d ? 0.0f : 1.0f / std::max(ppm, 1e-5f)};
  // Only part of the texture is used when it was rounded up: 1000 of 1024 pixels gives 0.977. The
  // last two values are the size of one texel.
  u.uv_scale = {static_cast<float>(needed.width) / aw, static_cast<float>(needed.height) / ah,
                1.0f / aw, 1.0f / ah};
  write_buffer(device, v.uniforms, 0, bytes_of(u));

  if (p.is_3d) {
    if (v.offscreen_color_view && v.depth)
      draw_3d_pass(device, r, v, p, needed.width, needed.height);
    return;
  }

  if (raster_work) {
    const bool tiles_remain = raster_tile_work(device, r, v, p, *candidate);
    // While tiles remain, the previous picture stays up and the frame's record is not renewed, so
    // a scene uploaded in this call still counts as undrawn later. After a resize there is no
    // previous picture, so drawing goes on.
    if (tiles_remain && !resized) return;
  }
  if (!p.xor_compare) finish_raster_frame(device, v, p, ppm);

  // The values are given by position and must follow the order of the record's fields; the 0 marks
  // it as valid. The mask dates from before this call's raster work, so a raster completed just
  // now shows as a difference next time.
  v.frame_skip = {p.scene_generation, hash,          needed.width,
                  needed.height,      raster_mask,   0,
                  stencil_path,       p.xor_compare, offset_bits(drag)};

  if (p.xor_compare) {
    // Made on first use, as only the comparison needs a second full-size texture, and again after
    // create_targets has dropped it.
    if (!v.xor_diff_bg && v.layer_scratch_view && v.allocated_width != 0) {
      v.xor_ref = make_texture(device, "kv_xor_ref", v.allocated_width, v.allocated_height,
                               TextureFormat::Rgba8UnormSrgb, 1, kTextureCopyDst | kTextureBinding);
      v.xor_ref_view = create_view(v.xor_ref);
      v.xor_diff_bg =
          create_bind_group("kv_xor_diff_bg", r.xor_diff_bgl,
                            {view_entry(0, v.layer_scratch_view), buffer_entry(2, v.xor_uniform),
                             view_entry(3, v.xor_ref_view)});
    }
    Uniforms x;
    x.view_proj = p.view_proj;
    // The same structure serves the comparison with another meaning: the background colour travels
    // in the place of the camera position.
    x.camera_pos = {static_cast<float>(p.clear_color[0]), static_cast<float>(p.clear_color[1]),
                    static_cast<float>(p.clear_color[2]), 1.0f};
    x.uv_scale = {1, 1, 0, 0};
    write_buffer(device, v.xor_uniform, 0, bytes_of(x));
    // If one of these is missing, control falls through to the ordinary 2-D drawing instead of
    // leaving the target untouched.
    if (v.msaa_color_view && v.stencil_view && v.offscreen_color_view && v.xor_ref &&
        v.xor_diff_bg) {
      draw_xor_compare(device, r, v, pass_context(v, p, needed.width, needed.height),
                       stencil_path ? 1 : 0);
      return;
    }
  }
  if (v.msaa_color_view && v.stencil_view && v.offscreen_color && v.offscreen_color_view) {
    draw_2d(device, r, v, p, ppm, needed.width, needed.height, stencil_path);
  }
}

}  // namespace kv
