/*
 * Holds the canvas shader as pieces of GLSL text and joins them on request. Each source starts
 * with the same prelude of uniform blocks, followed by up to three pieces that a table row lists
 * for the entry point: helpers and interface declarations first, then the body with main. The
 * enumerator is the index into its table, so the rows must keep the order of the enumeration.
 * Vertex and fragment pieces meet only through numbered locations, so a changed output in a vertex
 * piece must be repeated in the fragment pieces paired with it.
 */
#include "render/gl/shader_source.h"

#include <array>
#include <cstddef>

namespace kv {
namespace {

constexpr const char* kPrelude = R"(#version 450 core
layout(std140, binding = 0) uniform SceneUniforms {
  mat4 view_proj;
  vec4 camera_pos;
  vec4 uv_scale;
} u;
layout(std140, binding = 2) uniform BlitUniforms {
  mat4 view_proj;
  vec4 camera_pos;
  vec4 uv_scale;
} u_blit;
layout(std140, binding = 4) uniform LayerUniforms {
  vec4 color;
  vec4 offset;
} layer_u;
)";

// Pad quads: two counter-clockwise triangles over the corners.
constexpr const char* kPadQuad = R"(
const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));
// The quad corner in the pad's own frame, grown by the anti-aliasing margin.
vec2 pad_local(vec2 half_size) {
  float margin = max(max(0.08 * min(half_size.x, half_size.y), 0.02), 0.75 * u.camera_pos.w);
  return kCorners[gl_VertexID % 6] * (half_size + margin);
}
vec2 pad_world(vec2 center, vec2 local, float rot) {
  if (rot == 0.0) return center + local;
  float s = sin(rot);
  float c = cos(rot);
  return center + vec2(local.x * c - local.y * s, local.x * s + local.y * c);
}
)";

// Signed distance to a rounded rectangle of half size h and radius r, turned into coverage over a
// ramp one pixel wide. With h = (1, 0.5), r = 0.2 and p = (1, 0), q is (0.2, -0.3) and d is 0.2 -
// 0.2 = 0, so a point on the edge gets 0.5. The lower bound on w keeps the two smoothstep edges
// apart, as equal edges give an undefined result. fwidth exists only in fragment shaders, so this
// piece must stay out of the vertex table.
constexpr const char* kPadCoverage = R"(
float pad_coverage(vec2 p, vec2 h, float r) {
  vec2 q = abs(p) - (h - vec2(r));
  float d = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
  float w = max(fwidth(d), 0.00001);
  return 1.0 - smoothstep(-0.5 * w, 0.5 * w, d);
}
)";

// Needs a draw of three vertices and no vertex buffer. Vertices 0, 1 and 2 get uv (0, 0), (2, 0)
// and (0, 2), hence positions (-1, 1), (3, 1) and (-1, -3); clipping leaves exactly the target
// with uv from 0 to 1.
constexpr const char* kFullScreen = R"(
// One triangle over the whole target, uv (0, 0) at the top left.
vec2 full_screen(out vec4 pos) {
  float x = float((gl_VertexID << 1) & 2);
  float y = float(gl_VertexID & 2);
  pos = vec4(2.0 * x - 1.0, 1.0 - 2.0 * y, 0.0, 1.0);
  return vec2(x, y);
}
)";

// With 800 of 1024 texels used, the scale is 0.78125 and uv 1 is held at 799.5 / 1024, the centre
// of the last used texel, so filtering takes nothing from the stale texels beyond. The max keeps
// the upper clamp bound from dropping below the lower one.
constexpr const char* kUsedArea = R"(
// The used part of an over-allocated source, half a texel inside its edge.
vec2 used_uv(vec2 uv) {
  vec2 hi = max(u_blit.uv_scale.xy - 0.5 * u_blit.uv_scale.zw, vec2(0.0));
  return clamp(uv * u_blit.uv_scale.xy, vec2(0.0), hi);
}
)";

// The instance offset moves x and y only, so one mesh can be repeated over the copies of a panel
// while its heights stay as built.
constexpr const char* kVsMain = R"(
layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color;
layout(location = 3) in vec2 inst_offset;
layout(location = 0) out vec3 world_pos;
layout(location = 1) out vec3 world_normal;
layout(location = 2) out vec4 v_color;
void main() {
  vec3 world = vec3(pos.xy + inst_offset, pos.z);
  gl_Position = u.view_proj * vec4(world, 1.0);
  world_pos = world;
  world_normal = normal;
  v_color = color;
}
)";

// For a movable vertex pos.z carries the band's width, not a height, and normal.xy the direction
// to move in; the drawn height is fixed at 0.12. With a pixel of 0.1 the minimum width is 0.18, so
// a band of 0.1 asks for 0.08 more, and a normal.z of -0.05 limits that to 0.05. Vertices whose
// normal.z is zero or positive stay where they are.
constexpr const char* kVsLayerMesh = R"(
layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color;
layout(location = 3) in vec2 inst_offset;
layout(location = 0) out vec3 world_pos;
layout(location = 1) out vec3 world_normal;
layout(location = 2) out vec4 v_color;
void main() {
  vec2 xy = pos.xy;
  if (normal.z < 0.0) {
    // A movable band vertex: widen a band thinner than 1.8 pixels, by at most -normal.z.
    float min_width = 1.8 * u.camera_pos.w;
    float extra = clamp(min_width - pos.z, 0.0, -normal.z);
    xy += normal.xy * extra;
  }
  vec3 world = vec3(xy + inst_offset, 0.12);
  gl_Position = u.view_proj * vec4(world, 1.0);
  world_pos = world;
  world_normal = normal;
  v_color = color;
}
)";

// Takes bare 2-D positions: colour and shift come from the layer's uniform block, so a layer can
// be recoloured or dragged without touching its vertices.
constexpr const char* kVsFlatMesh = R"(
layout(location = 0) in vec2 position;
void main() {
  gl_Position = u.view_proj * vec4(position + layer_u.offset.xy, 0.12, 1.0);
}
)";

// Builds a pad from one set of attributes and six vertex numbers. local_p is passed on unrotated,
// so the coverage test works in the pad's own frame whatever its rotation. The radius is limited
// to half the shorter side, beyond which the rounded rectangle formula no longer describes the
// shape: a 2 by 1 pad asking for 0.8 gets 0.5.
constexpr const char* kVsSdf = R"(
layout(location = 0) in vec2 center;
layout(location = 1) in vec2 half_size;
layout(location = 2) in vec2 radius_rot;
layout(location = 3) in vec4 color;
layout(location = 0) out vec2 local_p;
layout(location = 1) out vec2 v_half_size;
layout(location = 2) out float v_radius;
layout(location = 3) out vec4 v_color;
void main() {
  vec2 local = pad_local(half_size);
  gl_Position = u.view_proj * vec4(pad_world(center, local, radius_rot.y), 0.25, 1.0);
  local_p = local;
  v_half_size = half_size;
  v_radius = min(radius_rot.x, min(half_size.x, half_size.y));
  v_color = color;
}
)";

// As vs_sdf, but without a colour attribute. The layer offset is added after the rotation, so a
// drag moves rotated pads in the same direction as the others.
constexpr const char* kVsFlatSdf = R"(
layout(location = 0) in vec2 center;
layout(location = 1) in vec2 half_size;
layout(location = 2) in vec2 radius_rot;
layout(location = 0) out vec2 local_p;
layout(location = 1) out vec2 v_half_size;
layout(location = 2) out float v_radius;
void main() {
  vec2 local = pad_local(half_size);
  vec2 world = pad_world(center, local, radius_rot.y) + layer_u.offset.xy;
  gl_Position = u.view_proj * vec4(world, 0.25, 1.0);
  local_p = local;
  v_half_size = half_size;
  v_radius = min(radius_rot.x, min(half_size.x, half_size.y));
}
)";

constexpr const char* kVsBlit = R"(
layout(location = 0) out vec2 v_uv;
void main() {
  vec4 p;
  v_uv = full_screen(p);
  gl_Position = p;
}
)";

// The opacity travels as a vertex attribute rather than a uniform, so all three vertices of the
// triangle must receive the same value for it to be constant over the target.
constexpr const char* kVsComposite = R"(
layout(location = 0) in float layer_alpha;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out float v_layer_alpha;
void main() {
  vec4 p;
  v_uv = full_screen(p);
  gl_Position = p;
  v_layer_alpha = layer_alpha;
}
)";

// Reads uv_scale as min x, min y, max x, max y, so it can't be paired with a fragment shader that
// calls used_uv. The first corner, uv (0, 1), lands on min x and min y, which is the bottom row of
// the raster.
constexpr const char* kVsCacheQuad = R"(
const vec2 kQuadUv[6] = vec2[6](vec2(0.0, 1.0), vec2(1.0, 1.0), vec2(1.0, 0.0),
                                vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(0.0, 0.0));
layout(location = 0) out vec2 v_uv;
void main() {
  vec2 uv = kQuadUv[gl_VertexID % 6];
  vec4 r = u_blit.uv_scale;  // the raster's world rectangle; texture row 0 at max y
  vec2 world = vec2(mix(r.x, r.z, uv.x), mix(r.w, r.y, uv.y));
  gl_Position = u_blit.view_proj * vec4(world, 0.12, 1.0);
  v_uv = uv;
}
)";

// Locations and types mirror the outputs of kVsMain and kVsLayerMesh; change them together.
constexpr const char* kMeshIn = R"(
layout(location = 0) in vec3 world_pos;
layout(location = 1) in vec3 world_normal;
layout(location = 2) in vec4 v_color;
layout(location = 0) out vec4 out_color;
)";

constexpr const char* kFs2d = R"(
void main() { out_color = v_color; }
)";

// Forces alpha to 1, so the vertex alpha has no effect here, unlike in fs_2d.
constexpr const char* kFsLayerMesh = R"(
void main() { out_color = vec4(v_color.rgb, 1.0); }
)";

constexpr const char* kFsFlatMesh = R"(
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(layer_u.color.rgb, 1.0); }
)";

// Matches the outputs of kVsSdf; kFlatSdfIn is the same without the colour, which kVsFlatSdf
// doesn't write.
constexpr const char* kSdfIn = R"(
layout(location = 0) in vec2 local_p;
layout(location = 1) in vec2 v_half_size;
layout(location = 2) in float v_radius;
layout(location = 3) in vec4 v_color;
layout(location = 0) out vec4 out_color;
)";

constexpr const char* kFlatSdfIn = R"(
layout(location = 0) in vec2 local_p;
layout(location = 1) in vec2 v_half_size;
layout(location = 2) in float v_radius;
layout(location = 0) out vec4 out_color;
)";

// Straight alpha: the colour stays whole and coverage scales only alpha, so it needs a blend that
// multiplies by source alpha. The discard stops the quad's empty margin from writing anything,
// depth and stencil included.
constexpr const char* kFsSdf = R"(
void main() {
  float c = pad_coverage(local_p, v_half_size, v_radius);
  if (c <= 0.004) discard;
  out_color = vec4(v_color.rgb, v_color.a * c);
}
)";

// Premultiplied output that ignores the pad's own alpha: red at half coverage becomes (0.5, 0, 0,
// 0.5). Blending it as straight alpha would apply the coverage twice and darken the edges.
constexpr const char* kFsLayerSdf = R"(
void main() {
  float c = pad_coverage(local_p, v_half_size, v_radius);
  if (c <= 0.004) discard;
  out_color = vec4(v_color.rgb * c, c);
}
)";

// Keeps the colour unscaled and gives coverage in alpha alone; where alpha selects the samples
// written, scaling the colour as well would darken the edge.
constexpr const char* kFsLayerSdfA2c = R"(
void main() {
  float c = pad_coverage(local_p, v_half_size, v_radius);
  if (c <= 0.004) discard;
  out_color = vec4(v_color.rgb, c);
}
)";

constexpr const char* kFsFlatSdfPremul = R"(
void main() {
  float c = pad_coverage(local_p, v_half_size, v_radius);
  if (c <= 0.004) discard;
  out_color = vec4(layer_u.color.rgb * c, c);
}
)";

constexpr const char* kFsFlatSdfA2c = R"(
void main() {
  float c = pad_coverage(local_p, v_half_size, v_radius);
  if (c <= 0.004) discard;
  out_color = vec4(layer_u.color.rgb, c);
}
)";

// Lights the mesh with key, fill and rim directions built from the view vector, so the lighting
// turns with the camera. The small x term in right avoids normalizing a zero vector when looking
// straight down. t treats greyish colours as metal: (0.76, 0.79, 0.83) has saturation 0.084,
// giving t = 1 and roughness 0.26, while (0.45, 0.74, 0.68) has 0.39, giving t = 0 and 0.40.
// Normals are flipped towards the viewer, so both sides of a face are lit. Glint follows how fast
// the unflipped normal changes between pixels, which picks out edges.
constexpr const char* kFs3d = R"(
float d_ggx(float x, float rho) {
  float a = rho * rho;
  float k = x * x * (a * a - 1.0) + 1.0;
  return a * a / (3.14159265 * k * k + 0.00001);
}
vec3 sample_studio_env(vec3 r, float rho) {
  vec3 sky = mix(vec3(0.42, 0.47, 0.54), vec3(0.80, 0.85, 0.91), smoothstep(-0.12, 0.62, r.y));
  vec3 floor_colour = vec3(0.22, 0.25, 0.30);
  vec3 env = mix(floor_colour, sky, smoothstep(-0.24, 0.10, r.y));
  env += vec3(1.25, 1.28, 1.32) *
         pow(max(dot(r, normalize(vec3(0.26, 0.66, 0.70))), 0.0), mix(46.0, 7.0, rho));
  env += vec3(0.58, 0.63, 0.70) *
         pow(max(dot(r, normalize(vec3(-0.70, 0.32, 0.64))), 0.0), mix(30.0, 5.5, rho));
  float t = (r.y - 0.50) / mix(0.10, 0.26, rho);
  env += vec3(0.55, 0.58, 0.64) * exp(-t * t) * smoothstep(-0.25, 0.35, r.z);
  return env;
}
vec3 aces_tonemap(vec3 x) {
  return clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
void main() {
  vec3 v = normalize(u.camera_pos.xyz - world_pos);
  vec3 n_raw = normalize(world_normal);
  vec3 n = dot(n_raw, v) >= 0.0 ? n_raw : -n_raw;
  vec3 right = normalize(cross(vec3(0.0, 0.0, 1.0), v) + vec3(0.0001, 0.0, 0.0));
  vec3 up = normalize(cross(v, right));
  vec3 key = normalize(0.68 * v + 0.54 * up + 0.42 * right);
  vec3 fill = normalize(0.48 * v - 0.74 * right + 0.22 * up);
  vec3 rim = normalize(-0.30 * v + 0.80 * up - 0.32 * right);
  float nv = max(dot(n, v), 0.001);
  float nk = max(dot(n, key), 0.0);
  float nf = max(dot(n, fill), 0.0);
  float nr = max(dot(n, rim), 0.0);

  vec3 c = max(v_color.rgb, vec3(0.0));
  float cmax = max(c.r, max(c.g, c.b));
  float cmin = min(c.r, min(c.g, c.b));
  float s = (cmax - cmin) / max(cmax, 0.0001);
  float lum = dot(c, vec3(0.2126, 0.7152, 0.0722));
  float t = 1.0 - smoothstep(0.10, 0.28, s);

  vec3 albedo = pow(c, vec3(0.84));
  float roughness = mix(0.40, 0.26, t);
  vec3 f0 = mix(vec3(mix(0.045, 0.14, t)), albedo, 0.35 * t);
  float m = clamp(1.0 - nv, 0.0, 1.0);
  vec3 fresnel = f0 + (1.0 - f0) * (m * m) * (m * m);

  vec3 ambient = mix(vec3(0.18, 0.20, 0.24), vec3(0.45, 0.49, 0.55), 0.5 * dot(n, up) + 0.5);
  vec3 direct = vec3(1.05, 1.04, 1.02) * 0.88 * nk + vec3(0.88, 0.93, 1.00) * 0.26 * nf +
                vec3(0.92, 0.96, 1.02) * 0.18 * nr;
  vec3 diffuse = albedo * (ambient + direct) * (1.0 - 0.14 * t);

  float key_term = d_ggx(max(dot(n, normalize(key + v)), 0.0), roughness) * nk * 0.20;
  float fill_term = d_ggx(max(dot(n, normalize(fill + v)), 0.0), roughness + 0.14) * nf * 0.06;
  vec3 specular = fresnel * (key_term + fill_term);

  vec3 r = reflect(-v, n);
  vec3 rc = normalize(vec3(dot(r, right), dot(r, up), dot(r, v)));
  vec3 sharp = sample_studio_env(rc, roughness);
  vec3 broad = sample_studio_env(rc, min(roughness + 0.35, 0.92));
  vec3 reflection = mix(sharp, broad, 0.35) * fresnel * mix(0.42, 0.65, t);

  float kappa = clamp((length(dFdx(n_raw)) + length(dFdy(n_raw))) * 0.40, 0.0, 1.0);
  vec3 glint = vec3(0.12, 0.13, 0.14) * kappa * (0.35 + 0.65 * nk) *
               (1.0 - smoothstep(0.65, 0.92, lum));

  vec3 hdr = diffuse + specular + reflection + glint;
  out_color = vec4(aces_tonemap(1.06 * hdr), v_color.a);
}
)";

constexpr const char* kCopyIn = R"(
layout(binding = 0) uniform sampler2D t_offscreen;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
)";

constexpr const char* kFsBlit = R"(
void main() { out_color = texture(t_offscreen, used_uv(v_uv)); }
)";

// Scales all four channels, which fades a premultiplied layer correctly; a straight-alpha source
// would fade its colour twice.
constexpr const char* kFsComposite = R"(
layout(location = 1) in float v_layer_alpha;
void main() { out_color = texture(t_offscreen, used_uv(v_uv)) * v_layer_alpha; }
)";

// Moves alpha into the red channel for a single-channel target. It samples v_uv directly, so the
// whole source texture counts, not just a used part.
constexpr const char* kFsCopyR8 = R"(
void main() { out_color = vec4(texture(t_offscreen, v_uv).a, 0.0, 0.0, 1.0); }
)";

constexpr const char* kFsDownsampleR8 = R"(
void main() { out_color = vec4(texture(t_offscreen, v_uv).r, 0.0, 0.0, 1.0); }
)";

// Colours a single-channel mask with the layer's colour as straight alpha. Changing the layer's
// colour or opacity therefore needs no new mask.
constexpr const char* kFsLayerMaskQuad = R"(
void main() {
  float c = texture(t_offscreen, v_uv).r;
  if (c <= 0.002) discard;
  out_color = vec4(layer_u.color.rgb, layer_u.color.a * c);
}
)";

constexpr const char* kFsXorDiff = R"(
layout(binding = 0) uniform sampler2D t_offscreen;
layout(binding = 3) uniform sampler2D t_xor_ref;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() {
  ivec2 texel = ivec2(gl_FragCoord.xy);
  vec4 ours = texelFetch(t_offscreen, texel, 0);
  vec4 ref = texelFetch(t_xor_ref, texel, 0);
  float a = clamp(max(ours.r, ours.a), 0.0, 1.0);
  float b = clamp(max(ref.r, ref.a), 0.0, 1.0);
  bool matched = ref.g > 0.05;
  float both = min(a, b);
  float ours_only = max(a - b, 0.0);
  float ref_only = max(b - a, 0.0);
  if (matched) {
    both = max(a, b);
    ours_only = 0.0;
    ref_only = 0.0;
  } else if (a > 0.01 && b > 0.01 && abs(a - b) < 0.16) {
    both = (a + b) * 0.5;
    ours_only = 0.0;
    ref_only = 0.0;
  }
  vec3 bg = u_blit.camera_pos.rgb;
  bool light = dot(bg, vec3(0.299, 0.587, 0.114)) >= 0.35;
  vec3 both_colour = light ? vec3(0.35, 0.37, 0.41) : vec3(0.11, 0.125, 0.15);
  vec3 ours_colour = light ? vec3(0.01, 0.36, 0.88) : vec3(0.02, 0.62, 0.92);
  vec3 ref_colour = light ? vec3(0.85, 0.03, 0.05) : vec3(0.95, 0.06, 0.08);
  float bg_weight = max(1.0 - (both + ours_only + ref_only), 0.0);
  out_color = vec4(bg * bg_weight + both_colour * both + ours_colour * ours_only +
                   ref_colour * ref_only, 1.0);
}
)";

// One entry point: its name and the pieces of its translation unit after the prelude, in order.
struct EntrySource {
  const char* name;
  // Slots a row leaves out are null, and source_of skips them.
  std::array<const char*, 3> parts;
};

// In the order of the enumerations.
constexpr std::array<EntrySource, 8> kVertexEntries{{
    {"vs_main", {kVsMain}},
    {"vs_layer_mesh", {kVsLayerMesh}},
    {"vs_flat_mesh", {kVsFlatMesh}},
    {"vs_sdf", {kPadQuad, kVsSdf}},
    {"vs_flat_sdf", {kPadQuad, kVsFlatSdf}},
    {"vs_blit", {kFullScreen, kVsBlit}},
    {"vs_composite", {kFullScreen, kVsComposite}},
    {"vs_cache_quad", {kVsCacheQuad}},
}};

// GLSL needs a declaration before its use, so in each row helpers and inputs precede the body that
// uses them.
constexpr std::array<EntrySource, 15> kFragmentEntries{{
    {"fs_2d", {kMeshIn, kFs2d}},
    {"fs_layer_mesh", {kMeshIn, kFsLayerMesh}},
    {"fs_flat_mesh", {kFsFlatMesh}},
    {"fs_sdf", {kPadCoverage, kSdfIn, kFsSdf}},
    {"fs_layer_sdf", {kPadCoverage, kSdfIn, kFsLayerSdf}},
    {"fs_layer_sdf_a2c", {kPadCoverage, kSdfIn, kFsLayerSdfA2c}},
    {"fs_flat_sdf_premul", {kPadCoverage, kFlatSdfIn, kFsFlatSdfPremul}},
    {"fs_flat_sdf_a2c", {kPadCoverage, kFlatSdfIn, kFsFlatSdfA2c}},
    {"fs_3d", {kMeshIn, kFs3d}},
    {"fs_blit", {kCopyIn, kUsedArea, kFsBlit}},
    {"fs_composite", {kCopyIn, kUsedArea, kFsComposite}},
    {"fs_copy_r8", {kCopyIn, kFsCopyR8}},
    {"fs_downsample_r8", {kCopyIn, kFsDownsampleR8}},
    {"fs_layer_mask_quad", {kCopyIn, kFsLayerMaskQuad}},
    {"fs_xor_diff", {kFsXorDiff}},
}};

// The last enumerator is 7 and the table has 8 rows. These checks compare sizes only, not the
// order of rows, and name the last enumerator, so appending one means updating them too.
static_assert(kVertexEntries.size() == static_cast<std::size_t>(VertexEntry::vs_cache_quad) + 1);
static_assert(kFragmentEntries.size() == static_cast<std::size_t>(FragmentEntry::fs_xor_diff) + 1);

// Returns a pointer into the static table, or null for a value cast from outside the enumeration.
template <std::size_t N, class E>
const EntrySource* entry_of(const std::array<EntrySource, N>& table, E e) {
  const auto i = static_cast<std::size_t>(e);
  return i < N ? &table[i] : nullptr;
}

// A null entry yields the prelude alone, which has no main and so can't become a working stage.
std::string source_of(const EntrySource* entry) {
  std::string s = kPrelude;
  if (entry == nullptr) return s;
  for (const char* part : entry->parts)
    if (part != nullptr) s += part;
  return s;
}

}  // namespace

// The name has static storage, so callers may keep the pointer; an unknown value gives "?".
const char* entry_name(VertexEntry e) {
  const EntrySource* entry = entry_of(kVertexEntries, e);
  return entry ? entry->name : "?";
}

const char* entry_name(FragmentEntry e) {
  const EntrySource* entry = entry_of(kFragmentEntries, e);
  return entry ? entry->name : "?";
}

std::string vertex_shader_source(VertexEntry e) { return source_of(entry_of(kVertexEntries, e)); }

std::string fragment_shader_source(FragmentEntry e) {
  return source_of(entry_of(kFragmentEntries, e));
}

}  // namespace kv
