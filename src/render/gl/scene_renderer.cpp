/*
 * Builds the long-lived GPU objects that both views draw with. The bind-group layouts come first,
 * because the views' bind groups and the pipeline layouts are made from them; the pipeline table
 * then supplies one row per pipeline, and rows with the same shader entries share a program. Each
 * view gets uniform and instance buffers of its own, while pipelines and samplers are shared.
 * Off-screen targets and scene meshes are left empty here.
 */
#include "render/gl/scene_renderer.h"

#include <map>
#include <utility>

#include "render/gl/shader_formats.h"
#include "render/gl/shader_source.h"

namespace kv {
namespace {

template <class T>
std::span<const std::byte> bytes_of(const T& v) {
  return std::as_bytes(std::span<const T, 1>(&v, 1));
}

// A slot is 256 bytes but a LayerUniform only 32, so slots lie 8 elements apart: white is element
// 256 * 8 = 2048, at byte 65536, and red is element 2056. The other slots keep their default
// values.
std::vector<std::byte> initial_layer_ring() {
  std::vector<LayerUniform> slots(kLayerSlotStride / sizeof(LayerUniform) * kLayerSlots);
  const std::size_t per_slot = kLayerSlotStride / sizeof(LayerUniform);
  slots[kWhiteSlot * per_slot].color = {1, 1, 1, 1};
  slots[kRedSlot * per_slot].color = {1, 0, 0, 1};
  const auto b = std::as_bytes(std::span(slots));
  return {b.begin(), b.end()};
}

}  // namespace

ViewTargets create_scene_buffers(GpuDevice& device, const BindGroupLayout& uniform_bgl,
                                 const BindGroupLayout& layer_uniform_bgl, std::string label) {
  ViewTargets v;
  v.label = std::move(label);
  const Uniforms initial;
  // label has been moved from by now, so the name is read from v.label.
  v.uniforms =
      create_buffer_init(device, v.label, kBufferUniform | kBufferCopyDst, bytes_of(initial));
  v.scene_bind_group = create_bind_group(v.label, uniform_bgl, {buffer_entry(0, v.uniforms)});
  const std::vector<std::byte> ring = initial_layer_ring();
  v.layer_uniform_ring =
      create_buffer_init(device, "kv_layer_uniform_ring", kBufferUniform | kBufferCopyDst, ring);
  // The binding spans one 32-byte LayerUniform, not the whole ring; a draw reaches its slot
  // through a byte offset in steps of kLayerSlotStride.
  v.layer_uniform_bg = create_bind_group("kv_layer_uniform_bg", layer_uniform_bgl,
                                         {buffer_entry(0, v.layer_uniform_ring, 0, 32)});
  v.xor_uniform = create_buffer_init(device, "kv_xor_uniform", kBufferUniform | kBufferCopyDst,
                                     bytes_of(initial));
  const Vec2f zero{0, 0};
  // Has no kBufferCopyDst because its zero offset stays fixed, whereas ref_drag_inst can be
  // rewritten later.
  v.identity_inst = create_buffer_init(device, "kv_identity_inst", kBufferVertex, bytes_of(zero));
  v.ref_drag_inst = create_buffer_init(device, "kv_ref_drag_inst", kBufferVertex | kBufferCopyDst,
                                       bytes_of(zero));
  return v;
}

std::unique_ptr<SceneRenderer> create_scene_renderer(GpuDevice& device, TextureFormat gui_format) {
  auto r = std::make_unique<SceneRenderer>();
  using K = BindingKind;
  r->uniform_bgl = create_bind_group_layout("kv_uniform_bgl",
                                            {layout_entry(0, K::UniformBuffer, kSceneUniformSlot)});
  const BindGroupLayout layer_bgl = create_bind_group_layout(
      "kv_layer_uniform_bgl", {layout_entry(0, K::UniformBuffer, kLayerUniformSlot, true, 32)});
  r->view_2d = create_scene_buffers(device, r->uniform_bgl, layer_bgl, "kv_slot_2d");
  r->view_3d = create_scene_buffers(device, r->uniform_bgl, layer_bgl, "kv_slot_3d");

  // Texture and sampler name the same unit because GL pairs a sampler object with a texture by
  // unit number.
  r->blit_bgl = create_bind_group_layout(
      "kv_blit_bgl", {layout_entry(0, K::FilterableTexture, kOffscreenTextureUnit),
                      layout_entry(1, K::FilteringSampler, kOffscreenTextureUnit),
                      layout_entry(2, K::UniformBuffer, kBlitUniformSlot)});
  r->xor_diff_bgl = create_bind_group_layout(
      "kv_xor_diff_bgl", {layout_entry(0, K::UnfilterableTexture, kOffscreenTextureUnit),
                          layout_entry(2, K::UniformBuffer, kBlitUniformSlot),
                          layout_entry(3, K::UnfilterableTexture, kXorRefTextureUnit)});
  // row.layout indexes this array, so its order must follow that enumeration.
  const std::array<PipelineLayout, 5> layouts{
      create_pipeline_layout("kv_scene_layout", {r->uniform_bgl}),
      create_pipeline_layout("kv_flat_layer_layout", {r->uniform_bgl, layer_bgl}),
      create_pipeline_layout("kv_blit_layout", {r->blit_bgl}),
      create_pipeline_layout("kv_layer_mask_quad_layout", {r->blit_bgl, layer_bgl}),
      create_pipeline_layout("kv_xor_diff_layout", {r->xor_diff_bgl}),
  };

  // One program per entry pair, shared by the rows that use it.
  std::map<std::pair<VertexEntry, FragmentEntry>, Program> programs;
  for (const PipelineRow& row : pipeline_table()) {
    // The lookup inserts an empty program for a pair met for the first time, and the test below
    // then fills it; later rows with that pair reuse it.
    Program& program = programs[{row.vs, row.fs}];
    if (!program) {
      program = create_program(std::string(entry_name(row.vs)) + "/" + entry_name(row.fs),
                               vertex_shader_source(row.vs), fragment_shader_source(row.fs));
    }
    RenderPipelineDesc d;
    d.label = row.label;
    d.program = program;
    d.layout = layouts[static_cast<std::size_t>(row.layout)];
    d.vertex_buffers = vertex_layouts(row.vertex);
    d.target_format = row.target == TargetName::Gui  ? gui_format
                      : row.target == TargetName::R8 ? TextureFormat::R8Unorm
                                                     : TextureFormat::Rgba8UnormSrgb;
    d.blend = blend_state(row.blend);
    d.write_mask = row.write_mask;
    d.depth_stencil = depth_stencil_state(row.depth_stencil);
    d.cull = row.cull_back ? CullMode::Back : CullMode::None;
    d.alpha_to_coverage = row.alpha_to_coverage;
    d.samples = row.samples;
    // Stored by id, not by table position, since pipeline() looks it up by id.
    r->pipelines[static_cast<std::size_t>(row.id)] = create_render_pipeline(std::move(d));
  }

  // Entry i holds i / 100, so entry 50 is 0.5 and the ends are 0 and 1.
  std::array<float, 101> alpha{};
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<float>(i) * 0.01f;
  r->layer_alpha_vb =
      create_buffer_with(device, "kv_layer_alpha_vb", kBufferVertex, std::span<const float>(alpha));
  SamplerDesc sampler;
  sampler.label = "kv_blit_sampler";
  // Has to be created before mip is changed below, as both samplers come from the same descriptor.
  r->blit_sampler = create_sampler(sampler);
  sampler.label = "kv_mip_sampler";
  sampler.mip = FilterMode::Linear;
  r->mip_sampler = create_sampler(sampler);
  return r;
}

}  // namespace kv
