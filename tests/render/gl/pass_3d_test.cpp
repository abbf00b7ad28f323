// The 3-D pass: depth makes the nearer box hide the farther one whatever the drawing order,
// faces seen from behind are lit like front faces, panel copies
// repeat the opaque geometry only, and an empty scene is the clear colour.
#include <cmath>

#include "gl_test_support.h"
#include "render/gl/paint_callback.h"

namespace kv::test {
namespace {

using V3 = std::array<float, 3>;

V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 cross(V3 a, V3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// There is no guard for a zero vector: it divides 0 by 0 and fills the result with NaN, so callers
// must pass distinct points and non-parallel axes.
V3 norm(V3 a) {
  const float l = std::sqrt(dot(a, a));
  return {a[0] / l, a[1] / l, a[2] / l};
}

// Perspective look-at with depth 0..1, column-major.
Mat4f look_at(V3 eye, V3 target, float fov_y, float aspect) {
  const V3 f = norm(sub(target, eye));
  // World z is up. A view straight along z makes this cross product zero and the whole matrix NaN,
  // so a top-down camera needs a slightly offset target.
  const V3 s = norm(cross(f, {0, 0, 1}));
  const V3 u = cross(s, f);
  const float t = 1.0f / std::tan(fov_y / 2), n = 1.0f, far = 500.0f;
  const float view[16] = {s[0], u[0], -f[0], 0, s[1],         u[1],         -f[1],       0,
                          s[2], u[2], -f[2], 0, -dot(s, eye), -dot(u, eye), dot(f, eye), 1};
  // Clip w becomes the distance in front of the eye. At distance 1, z is 1.002 - 1.002 = 0; at
  // distance 500 it is 501.002 - 1.002 = 500, which divided by w gives depth 1.
  const float proj[16] = {t / aspect,          0, 0, 0, 0, t, 0, 0, 0, 0, far / (n - far), -1, 0, 0,
                          n * far / (n - far), 0};
  Mat4f m{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float v = 0;
      // Element (r, k) of proj times element (k, c) of view: the view transform applies first,
      // then the projection.
      for (int k = 0; k < 4; ++k) v += proj[k * 4 + r] * view[c * 4 + k];
      m[c * 4 + r] = v;
    }
  }
  return m;
}

// Where a world point lands in a w × h image (row 0 at the top).
std::array<int, 2> project(const Mat4f& m, V3 p, int w, int h) {
  const float x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
  const float y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
  // Nothing is clipped here: a point behind the eye or outside the view still yields coordinates,
  // possibly outside the image, so tests must pick visible points.
  const float cw = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
  return {static_cast<int>((x / cw * 0.5f + 0.5f) * w),
          static_cast<int>((0.5f - y / cw * 0.5f) * h)};
}

// A box with outward normals, counter-clockwise seen from outside.
void add_box(ColorMesh& m, V3 lo, V3 hi, Rgba c) {
  // Each face gets four vertices of its own, because a corner shared between faces could carry
  // only one normal.
  const auto quad = [&](V3 a, V3 b, V3 cc, V3 d, V3 n) {
    // Taken before the push, so indices stay right when several boxes share a mesh: the second box
    // starts at vertex 24.
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    for (V3 p : {a, b, cc, d}) m.vertices.push_back({p, n, c});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  };
  const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
  // Corner order fixes the winding: here the edges run +x then +y, whose cross product is +z, the
  // face's normal. Reordering corners would turn the face inside out.
  quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1});
  quad({x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}, {0, 0, -1});
  quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0});
  quad({x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {0, 1, 0});
  quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {1, 0, 0});
  quad({x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {-1, 0, 0});
}

class Pass3d : public GlTest {
 protected:
  // Draws one frame with a renderer made for this call, so no renderer state carries over between
  // scenes even though the generation number is constant. The eye must be the one used to build
  // the matrix, since the two are passed separately.
  RgbaImage render(SharedRenderScene scene, const Mat4f& m, V3 eye, std::uint32_t w,
                   std::uint32_t h, const char* png) {
    PaintResources res;
    res.renderer = create_scene_renderer(device(), TextureFormat::Rgba8Unorm);
    ViewportCallback p;
    p.view_proj = m;
    p.clear_color = {0.105, 0.115, 0.14, 1.0};
    p.view_id = 1;
    p.is_3d = true;
    p.scene_generation = 3;
    p.width_px = w;
    p.height_px = h;
    p.scene = std::move(scene);
    p.camera_pos = eye;
    prepare(p, device(), res);
    RgbaImage img = read_texture(res.renderer->view_3d.offscreen_color, w, h);
    save_png(img, png);
    return img;
  }
  // Compares channels instead of exact values, so shading may change the brightness. The bytes are
  // promoted to int, so adding 40 cannot wrap.
  static bool reddish(const RgbaImage& img, std::array<int, 2> at) {
    const std::uint8_t* p = img.pixel(at[0], at[1]);
    return p[0] > p[2] + 40;
  }
  static bool bluish(const RgbaImage& img, std::array<int, 2> at) {
    const std::uint8_t* p = img.pixel(at[0], at[1]);
    return p[2] > p[0] + 40;
  }
};

TEST_F(Pass3d, NearerBoxHidesTheFartherWhateverTheOrder) {
  const V3 eye{0, -60, 40};
  const Mat4f m = look_at(eye, {0, 5, 0}, 0.7f, 1.0f);
  for (bool near_first : {true, false}) {
    auto scene = std::make_shared<RenderScene>();
    const auto near = [&] {
      add_box(scene->opaque, {-5, -5, 0}, {5, 5, 10}, {0.9f, 0.1f, 0.1f, 1});
    };
    const auto far = [&] {
      add_box(scene->opaque, {-15, 10, 0}, {15, 20, 4}, {0.1f, 0.2f, 0.9f, 1});
    };
    // The boxes go into one mesh, so the order of these calls is the order of their triangles in
    // the index list.
    near_first ? (near(), far()) : (far(), near());
    const RgbaImage img =
        render(scene, m, eye, 192, 192, near_first ? "boxes_near_first" : "boxes_far_first");
    EXPECT_TRUE(reddish(img, project(m, {0, -5, 5}, 192, 192))) << "front face of the near box";
    // The sight line to (0, 15, 4) meets the near box's top at y = 2.5, z = 10, so red must win
    // there. Towards x = 12 the line is already at x = 10 at that height, clear of the box, which
    // ends at x = 5.
    EXPECT_TRUE(reddish(img, project(m, {0, 15, 4}, 192, 192))) << "far top hidden by the near box";
    EXPECT_TRUE(bluish(img, project(m, {12, 15, 4}, 192, 192))) << "far top beside the near box";
  }
  EXPECT_EQ(new_errors(), 0u);
}

TEST_F(Pass3d, FacesSeenFromBehindAreLitAsFront) {
  // Two level squares seen from above, one with its normal down: lit alike (transparent
  // geometry is not culled).
  auto scene = std::make_shared<RenderScene>();
  const Rgba grey{0.6f, 0.6f, 0.62f, 1};
  // The squares span x from -12 to -2 and from 2 to 12, mirrored about the eye's axis so that both
  // are seen at the same angle. Their winding is identical; only the normal differs.
  for (float sign : {1.0f, -1.0f}) {
    const float x0 = sign > 0 ? -12 : 2, x1 = x0 + 10;
    const auto base = static_cast<std::uint32_t>(scene->transparent.vertices.size());
    for (auto [x, y] : {std::pair{x0, -5.0f}, {x1, -5.0f}, {x1, 5.0f}, {x0, 5.0f}}) {
      scene->transparent.vertices.push_back({{x, y, 0}, {0, 0, sign}, grey});
    }
    scene->transparent.indices.insert(scene->transparent.indices.end(),
                                      {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  const V3 eye{0, 0, 80};
  // The 0.01 offset keeps the view direction from being parallel to the up axis, which would break
  // look_at.
  const Mat4f m = look_at(eye, {0, 0.01f, 0}, 0.6f, 1.0f);
  const RgbaImage img = render(scene, m, eye, 128, 128, "flipped_normal");
  const auto a = project(m, {-7, 0, 0}, 128, 128), b = project(m, {7, 0, 0}, 128, 128);
  // The samples are the centres of the two squares; a difference of up to 3 levels is allowed for
  // rounding.
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(img.pixel(a[0], a[1])[c], img.pixel(b[0], b[1])[c], 3) << "channel " << c;
  }
}

TEST_F(Pass3d, PanelCopiesRepeatOpaqueOnly) {
  auto scene = std::make_shared<RenderScene>();
  add_box(scene->opaque, {-3, -3, 0}, {3, 3, 3}, {0.9f, 0.1f, 0.1f, 1});
  // Offsets are in x and y: one copy stays in place and the other moves 20 along x, so its box
  // spans 17 to 23.
  scene->instance_offsets = {{0, 0}, {20, 0}};
  // A translucent blue sheet over the first copy only.
  const Rgba foil{0.1f, 0.3f, 0.95f, 0.5f};
  // The sheet lies at z = 5, above the box top at 3, and ends at x = 6. Were it repeated with the
  // offset, it would span 14 to 26 and tint the second box too.
  for (auto [x, y] : {std::pair{-6.0f, -6.0f}, {6.0f, -6.0f}, {6.0f, 6.0f}, {-6.0f, 6.0f}}) {
    scene->transparent.vertices.push_back({{x, y, 5}, {0, 0, 1}, foil});
  }
  scene->transparent.indices = {0, 1, 2, 0, 2, 3};
  // Placed at x = 10, midway between the copies, so both boxes are seen from equal distances and
  // their colours can be compared.
  const V3 eye{10, -30, 60};
  const Mat4f m = look_at(eye, {10, 0, 0}, 0.8f, 1.5f);
  const RgbaImage img = render(scene, m, eye, 240, 160, "panel_copies");
  const std::uint8_t* first =
      img.pixel(project(m, {0, 0, 3}, 240, 160)[0], project(m, {0, 0, 3}, 240, 160)[1]);
  const auto second_at = project(m, {20, 0, 3}, 240, 160);
  const std::uint8_t* second = img.pixel(second_at[0], second_at[1]);
  EXPECT_GT(second[0], second[2] + 40) << "the second copy's box, without the sheet";
  // The second copy serves as the untinted reference, so the check does not depend on exact lit
  // colours.
  EXPECT_GT(first[2], second[2] + 20) << "the sheet tints the first copy only";
  EXPECT_EQ(new_errors(), 0u);
}

TEST_F(Pass3d, EmptySceneIsTheClearColour) {
  const RgbaImage img =
      render(std::make_shared<RenderScene>(), kIdentity4, {0, 0, 5}, 32, 32, "empty_3d");
  // These are the linear clear values set in render, encoded to sRGB bytes; a change to one place
  // needs the same change in the other.
  EXPECT_TRUE(pixel_near(img, 16, 16, {srgb_byte(0.105), srgb_byte(0.115), srgb_byte(0.14)}));
}

}  // namespace
}  // namespace kv::test
