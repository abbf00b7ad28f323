// The picture the user sees is the geometry the core computed: every Gerber layer of a real
// board, meshed as the application meshes it and drawn through the renderer at one fixed
// view of the whole board, matches gerbv's render of the file in the same pixel grid, within
// the tolerance of the reader's own comparison with gerbv. Both ways a layer reaches the
// screen are compared: from its meshes (while navigating, or zoomed in) and from its
// coverage raster once that is built.
#include <tbb/parallel_for.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "core/board/loader.h"
#include "core/gerber/parser.h"
#include "gl_test_support.h"
#include "render/gl/paint_callback.h"
#include "render/gl/raster_cache.h"
#include "render/scene/layer_mesh.h"
#include "support/corpus_files.h"
#include "support/gerbv.h"
#include "support/test_paths.h"

namespace kv::test {
namespace {

constexpr const char* kBoard = "limesdr-mini-altium-zip/";
constexpr double kDpi = 508.0;  // 20 px per mm: a 0.1 mm track is two pixels wide
constexpr int kTile = 512;      // renderer targets of at most 512 x 512

struct Layer {
  std::string name;
  std::filesystem::path path;
  GerberLayer parsed;
  SharedLayerMesh mesh;
  std::optional<Bitmap> gerbv;
  Bitmap from_meshes, from_raster;
  bool rastered = false;
};

// Set where the layer's white reaches half coverage over black.
void paste_tile(const RgbaImage& img, Bitmap& into, int left, int top) {
  const int half = srgb_byte(0.5);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      into.bits[static_cast<std::size_t>(top + y) * into.width + left + x] =
          img.pixel(x, y)[0] >= half ? 1 : 0;
}

class CorpusRender : public GlTest {
 protected:
  // Draws the layer alone over black in tiles of the frame, every tile one payload.
  Bitmap render(PaintResources& res, const Layer& l, const RasterFrame& f, bool navigating) {
    Bitmap out;
    out.width = f.width;
    out.height = f.height;
    out.bits.assign(static_cast<std::size_t>(f.width) * f.height, 0);
    auto scene = std::make_shared<RenderScene>();
    scene->layers.push_back({l.mesh, 1.0f, SceneLayerKind::Own});
    const float mm_per_px = static_cast<float>(1.0 / f.px_per_mm);
    for (int top = 0; top < f.height; top += kTile) {
      for (int left = 0; left < f.width; left += kTile) {
        const int w = std::min(kTile, f.width - left), h = std::min(kTile, f.height - top);
        const double cx = f.x_left + (left + w / 2.0) / f.px_per_mm;
        const double cy = f.y_top - (top + h / 2.0) / f.px_per_mm;
        ViewportCallback p =
            payload_2d(scene, 1, static_cast<float>(cx), static_cast<float>(cy), mm_per_px,
                       static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        p.clear_color = {0, 0, 0, 1};
        p.navigating = navigating;
        prepare(p, device(), res);
        paste_tile(read_texture(res.renderer->view_2d.offscreen_color, w, h), out, left, top);
      }
    }
    return out;
  }
};

TEST_F(CorpusRender, EveryLimeSdrLayerMatchesGerbv) {
  KV_REQUIRE_CORPUS();
  if (!gerbv_available()) GTEST_SKIP() << "gerbv missing";
  const auto started = std::chrono::steady_clock::now();
  std::vector<Layer> layers;
  for (const CorpusFile& f : corpus_files()) {
    if (!f.name.starts_with(kBoard) || sniff_layer_file(f.path) != FileKind::Gerber) continue;
    Layer& l = layers.emplace_back();
    l.name = f.name;
    l.path = f.path;
  }
  ASSERT_GE(layers.size(), 15u);
  tbb::parallel_for(std::size_t{0}, layers.size(), [&](std::size_t i) {
    if (auto parsed = parse_gerber_file(layers[i].path)) layers[i].parsed = std::move(*parsed);
  });
  // The view: the board as its top copper spans it; the mechanical drawings reach far beyond.
  BBox box;
  for (const Layer& l : layers)
    if (l.name.ends_with(".GTL"))
      for (const GerberObject& o : l.parsed.objects) bbox_add(box, o.bbox);
  ASSERT_TRUE(bbox_valid(box));
  const RasterFrame frame = gerbv_frame_around(box, 1.0, kDpi);
  tbb::parallel_for(std::size_t{0}, layers.size(), [&](std::size_t i) {
    layers[i].gerbv = render_with_gerbv(layers[i].path, frame);
  });
  for (Layer& l : layers) {
    l.mesh = std::make_shared<const LayerMesh>(mesh_layer_primitives_tiled(l.parsed, {1, 1, 1, 1}));
  }

  for (Layer& l : layers) {
    PaintResources res;
    res.renderer = create_scene_renderer(device(), TextureFormat::Rgba8Unorm);
    l.from_meshes = render(res, l, frame, true);
    // Idle frames build the raster of a heavy layer; the next frames draw from it where its
    // resolution suffices for the view (the large drawing layers are drawn from their meshes
    // at this zoom).
    if (layer_weight(*l.mesh) < kRasterWeightThreshold) continue;
    for (int i = 0; i < 20 && raster_cache_busy(); ++i) render(res, l, frame, false);
    const LayerGpuEntry& e = res.renderer->view_2d.layer_cache.begin()->second;
    ASSERT_TRUE(e.raster) << l.name;
    l.rastered = frame.px_per_mm <= e.raster->px_per_mm;
    if (l.rastered) l.from_raster = render(res, l, frame, false);
  }
  set_raster_cache_busy(false);

  std::size_t rastered = 0;
  for (const Layer& l : layers) {
    SCOPED_TRACE(l.name);
    ASSERT_TRUE(l.gerbv) << "gerbv failed";
    const std::size_t dark = std::max(count_set(*l.gerbv), count_set(l.from_meshes));
    EXPECT_GT(dark, 0u);
    // At most 0.5 % of the dark pixels differ, not counting pixels next to gerbv's edges.
    const std::size_t diff = count_differences(*l.gerbv, l.from_meshes, 1);
    EXPECT_LE(diff * 200, dark) << diff << " of " << dark << " pixels differ (meshes)";
    if (l.rastered) {
      ++rastered;
      const std::size_t rdiff = count_differences(*l.gerbv, l.from_raster, 1);
      EXPECT_LE(rdiff * 200, dark) << rdiff << " of " << dark << " pixels differ (raster)";
    }
    std::printf("%s: %.3f %% meshes, %.3f %% raster\n", l.name.c_str(), 100.0 * diff / dark,
                l.rastered ? 100.0 * count_differences(*l.gerbv, l.from_raster, 1) / dark : -1.0);
    if (const char* dir = std::getenv("KV_GERBV_DIFF_DIR")) {
      std::string flat = l.name.substr(l.name.rfind('/') + 1);
      write_difference_ppm(l.from_meshes, *l.gerbv, std::filesystem::path(dir) / (flat + ".ppm"));
      if (l.rastered)
        write_difference_ppm(l.from_raster, *l.gerbv,
                             std::filesystem::path(dir) / (flat + "_raster.ppm"));
    }
  }
  EXPECT_GT(rastered, 0u);
  EXPECT_EQ(new_errors(), 0u);
  std::printf("%zu layers (%zu rastered), %d x %d px, %.1f s\n", layers.size(), rastered,
              frame.width, frame.height,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace
}  // namespace kv::test
