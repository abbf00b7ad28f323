// The XOR comparison frame: two squares 0.1 mm apart show the overlap in grey with a blue
// sliver of the own aperture and a red one of the reference, in both themes; a matched pair
// is one grey shape at zero drag only; board layers take no part in the own mask; at most
// 240 reference layers enter their mask.
#include <cmath>

#include "gl_test_support.h"
#include "layer_fixtures.h"
#include "render/gl/paint_callback.h"
#include "render/gl/xor_compare.h"

namespace kv::test {
namespace {

constexpr std::uint32_t kSize = 256;
constexpr float kMmPerPx = 0.02f;  // -2.56 .. 2.56 mm

int px(float x) { return static_cast<int>(std::floor((x + 2.56f) / kMmPerPx)); }
int py(float y) { return static_cast<int>(std::floor((2.56f - y) / kMmPerPx)); }

struct Theme {
  const char* name;
  std::array<double, 4> clear;
  std::array<double, 3> both, ours, ref;
};
const Theme kThemes[] = {
    {"dark", kDarkClear, {0.11, 0.125, 0.15}, {0.02, 0.62, 0.92}, {0.95, 0.06, 0.08}},
    {"light", {0.92, 0.93, 0.95, 1.0}, {0.35, 0.37, 0.41}, {0.01, 0.36, 0.88}, {0.85, 0.03, 0.05}},
};

std::array<int, 3> bytes(const std::array<double, 3>& c) {
  return {srgb_byte(c[0]), srgb_byte(c[1]), srgb_byte(c[2])};
}
std::array<int, 3> background(const Theme& t) {
  return bytes({t.clear[0], t.clear[1], t.clear[2]});
}

const Rgba kWhite{1, 1, 1, 1};

void add_mesh_square(ColorMesh& m, const Rect& r) {
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  for (auto [x, y] : {std::pair{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}}) {
    m.vertices.push_back({{x, y, 0.2f}, {0, 0, 1}, kWhite});
  }
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// As the 2-D scene is built for the comparison: every own aperture white (an instanced one on
// the left, a meshed one on the right), the reference pads 0.1 mm to the right, a halo over
// the right-hand pair, which the comparison found equal, and a board layer lower left.
SharedRenderScene comparison_scene() {
  auto s = std::make_shared<RenderScene>();
  s->instance_offsets = {{0, 0}};
  s->sdf_instances.push_back({{-1, 1}, {0.5f, 0.5f}, {0, 0}, kWhite});
  add_mesh_square(s->opaque, {0.5f, 0.5f, 1.5f, 1.5f});
  const SharedLayerMesh board =
      layer_of({rect_group(Polarity::Dark, {{-1.5f, -1.5f, -0.5f, -0.5f}})}, {0.8f, 0.6f, 0.2f, 1});
  const SharedLayerMesh reference =
      layer_of({rect_group(Polarity::Dark, {{-1.4f, 0.5f, -0.4f, 1.5f}, {0.6f, 0.5f, 1.6f, 1.5f}})},
               {0.9f, 0.9f, 0.9f, 1});
  const SharedLayerMesh halo =
      layer_of({rect_group(Polarity::Dark, {{0.488f, 0.488f, 1.612f, 1.512f}})}, kWhite);
  s->layers = {{board, 0.5f, SceneLayerKind::Own},
               {reference, 0.62f, SceneLayerKind::Reference},
               {halo, 1.0f, SceneLayerKind::Halo}};
  return s;
}

class XorCompare : public GlTest {
 protected:
  RgbaImage render(SharedRenderScene scene, const Theme& theme, Vec2f drag, const char* png) {
    PaintResources res;
    res.renderer = create_scene_renderer(device(), TextureFormat::Rgba8Unorm);
    ViewportCallback p = payload_2d(std::move(scene), 3, 0, 0, kMmPerPx, kSize, kSize);
    p.clear_color = theme.clear;
    p.xor_compare = true;
    p.ref_drag_offset = drag;
    prepare(p, device(), res);
    RgbaImage img = read_texture(res.renderer->view_2d.offscreen_color, kSize, kSize);
    save_png(img, png);
    return img;
  }
};

TEST_F(XorCompare, SquaresATenthApartInBothThemes) {
  for (const Theme& t : kThemes) {
    SCOPED_TRACE(t.name);
    const RgbaImage img =
        render(comparison_scene(), t, {0, 0}, (std::string("xor_pairs_") + t.name).c_str());
    // The unmatched pair on the left: a blue sliver, the overlap, a red sliver.
    EXPECT_TRUE(pixel_near(img, px(-1.45f), py(1), bytes(t.ours)));
    EXPECT_TRUE(pixel_near(img, px(-1.0f), py(1), bytes(t.both)));
    EXPECT_TRUE(pixel_near(img, px(-0.45f), py(1), bytes(t.ref)));
    EXPECT_TRUE(pixel_near(img, px(-1.0f), py(1.55f), background(t)));
    // The matched pair on the right: one grey shape, no slivers.
    EXPECT_TRUE(pixel_near(img, px(0.55f), py(1), bytes(t.both)));
    EXPECT_TRUE(pixel_near(img, px(1.0f), py(1), bytes(t.both)));
    EXPECT_TRUE(pixel_near(img, px(1.55f), py(1), bytes(t.both)));
    // The board layer is not an aperture: background.
    EXPECT_TRUE(pixel_near(img, px(-1.0f), py(-1.0f), background(t)));
  }
  EXPECT_EQ(new_errors(), 0u);
}

// Dragged, the reference is no longer where it was compared: matched pairs show their
// differences like any other.
TEST_F(XorCompare, MatchedOnlyAtZeroDrag) {
  const Theme& t = kThemes[0];
  const RgbaImage img = render(comparison_scene(), t, {0, -1.5f}, "xor_pairs_dragged");
  EXPECT_TRUE(pixel_near(img, px(1.0f), py(1), bytes(t.ours)));
  EXPECT_TRUE(pixel_near(img, px(1.1f), py(-0.5f), bytes(t.ref)));
  EXPECT_TRUE(pixel_near(img, px(-1.0f), py(1), bytes(t.ours)));
  EXPECT_TRUE(pixel_near(img, px(-0.9f), py(-0.75f), bytes(t.ref)));  // over the board layer
  // A negative zero is no drag.
  const RgbaImage zero = render(comparison_scene(), t, {-0.0f, 0.0f}, "xor_pairs_negative_zero");
  EXPECT_TRUE(pixel_near(zero, px(1.55f), py(1), bytes(t.both)));
  EXPECT_EQ(new_errors(), 0u);
}

TEST_F(XorCompare, At240ReferenceLayers) {
  auto s = std::make_shared<RenderScene>();
  for (std::size_t i = 0; i < kMaxXorMaskLayers + 5; ++i) {
    const float x = -2.4f + 0.3f * static_cast<float>(i % 16);
    const float y = 2.4f - 0.3f * static_cast<float>(i / 16);
    s->layers.push_back(
        {layer_of({rect_group(Polarity::Dark, {{x, y - 0.2f, x + 0.2f, y}})}, kWhite), 0.62f,
         SceneLayerKind::Reference});
  }
  const Theme& t = kThemes[0];
  const RgbaImage img = render(s, t, {0, 0}, "xor_240_reference_layers");
  for (std::size_t i : {std::size_t{0}, std::size_t{239}, std::size_t{240}, std::size_t{244}}) {
    const float x = -2.4f + 0.3f * static_cast<float>(i % 16) + 0.1f;
    const float y = 2.4f - 0.3f * static_cast<float>(i / 16) - 0.1f;
    EXPECT_TRUE(pixel_near(img, px(x), py(y), i < kMaxXorMaskLayers ? bytes(t.ref) : background(t)))
        << "layer " << i;
  }
  EXPECT_EQ(new_errors(), 0u);
}

}  // namespace
}  // namespace kv::test
