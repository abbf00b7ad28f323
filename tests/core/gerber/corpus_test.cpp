// The reader on the real Gerber files of the shared corpus: no file may crash it, warnings
// come only from commands that really are malformed or unsupported, and the composed layers
// match an independent renderer (gerbv) pixel for pixel, within edge noise.
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "core/board/loader.h"
#include "core/gerber/object_geometry.h"
#include "core/gerber/parser.h"
#include "support/corpus_files.h"
#include "support/gerbv.h"
#include "support/raster.h"
#include "support/test_paths.h"

namespace kv {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::vector<test::CorpusFile> gerber_files() {
  std::vector<test::CorpusFile> out;
  for (const test::CorpusFile& f : test::corpus_files()) {
    if (ends_with(f.name, ".md")) continue;  // the corpus's own notes
    if (sniff_layer_file(f.path) == FileKind::Gerber) out.push_back(f);
  }
  return out;
}

// Files whose warnings are expected, by the end of their corpus name, with the reason.
struct ExpectedWarnings {
  const char* file;
  std::vector<const char*> fragments;  // each warning contains one of these
  const char* reason;
};

const ExpectedWarnings kExpectedWarnings[] = {
    {"dan__top_sr.gbx", {"文件结束时 AB/SR 块未关闭"}, "the last SR block is never closed"},
    {"test-layer-step-and_repeat-1.gbx", {"文件结束时 AB/SR 块未关闭"}, "SR left open"},
    {"test-layer-step-and_repeat-2.gbx", {"文件结束时 AB/SR 块未关闭"}, "SR left open"},
    {"step-repeats_multi-polarity-over-existing.gbr",
     {"文件结束时 AB/SR 块未关闭"},
     "SR left open"},
    {"step-repeats_multi-polarity-over-self.gbr", {"文件结束时 AB/SR 块未关闭"}, "SR left open"},
    {"step-repeats_multi-polarity.gbr", {"文件结束时 AB/SR 块未关闭"}, "SR left open"},
    {"step-repeats_one-polarity.gbr", {"文件结束时 AB/SR 块未关闭"}, "SR left open"},
    {"polarity__6_vbat.gbr",
     {"未知扩展命令 X.015", "IPNEG"},
     "a stray X.015 after the '*' of an AD; a negative image"},
    {"test-image-polarity-1.gbx", {"IPNEG"}, "negative image"},
    // The old image parameters, applied to the whole image.
    {"assy2.art", {"MIA1B0"}, "a mirrored film"},
    {"test-layer-mirror-image-1.gbx", {"MIA1B1"}, "mirrored image"},
    {"test-layer-offset-1.gbx", {"OFA-2.0B-1.0"}, "offset image"},
    {"test-layer-scale-factor-1.gbx", {"SFA2B1", "两轴缩放比例不同"}, "scaled image"},
    {"test-image-rotation-1.gbx", {"IR270"}, "turned image"},
    {"test-include-file-1.gbx", {"未知扩展命令 IF"}, "include files are not supported"},
    {"test-layer-knockout-1.gbx", {"未知扩展命令 KO"}, "knockout is not supported"},
    {"test-layer-knockout-2.gbx", {"未知扩展命令 KO"}, "knockout is not supported"},
    {"test-layer-rotation-1.gbx", {"未知扩展命令 RO"}, "RO is no Gerber command"},
    {"upstream-Mentor-BoardStation__README.txt", {"无法识别的字"}, "prose, not Gerber"},
};

TEST(GerberCorpus, EveryFileParsesWithOnlyTheExpectedWarnings) {
  KV_REQUIRE_CORPUS();
  const std::vector<test::CorpusFile> files = gerber_files();
  ASSERT_GT(files.size(), 100u);
  std::vector<GerberLayer> layers(files.size());
  tbb::parallel_for(std::size_t{0}, files.size(), [&](std::size_t i) {
    auto layer = parse_gerber_file(files[i].path);
    if (layer) layers[i] = std::move(*layer);
  });
  std::size_t with_objects = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    const GerberLayer& layer = layers[i];
    with_objects += !layer.objects.empty();
    const ExpectedWarnings* expected = nullptr;
    for (const ExpectedWarnings& e : kExpectedWarnings)
      if (ends_with(files[i].name, e.file)) expected = &e;
    if (!expected) {
      EXPECT_TRUE(layer.warnings.empty()) << layer.warnings.front();
      continue;
    }
    EXPECT_FALSE(layer.warnings.empty()) << expected->reason;
    for (const std::string& w : layer.warnings) {
      const bool known = std::any_of(expected->fragments.begin(), expected->fragments.end(),
                                     [&](const char* f) { return w.find(f) != std::string::npos; });
      EXPECT_TRUE(known) << w;
    }
  }
  EXPECT_GT(with_objects, files.size() * 9 / 10);
}

// Layers gerbv cannot be the reference for, with the reason.
struct Skip {
  const char* file;
  const char* reason;
};
const Skip kGerbvSkips[] = {
    {"spec-examples/4.9.1_source.grb", "gerbv ignores LM/LR/LS"},
    {"spec-examples/4.11.4_source.grb", "gerbv does not read aperture blocks (AB)"},
    {"spec-examples/4.9.6_source", "AB with LM/LR/LS: not read by gerbv"},
    {"step-repeats_multi-polarity-over-existing.gbr", "gerbv gets SR with clear polarity wrong"},
    {"step-repeats_multi-polarity-over-self.gbr", "gerbv gets SR with clear polarity wrong"},
    {"step-repeats_multi-polarity.gbr", "gerbv gets SR with clear polarity wrong"},
    // Deprecated image commands that gerbv applies and this reader ignores on purpose.
    {"polarity__6_vbat.gbr", "IPNEG: gerbv draws a negative image"},
    {"test-image-polarity-1.gbx", "IPNEG: gerbv draws a negative image"},
    {"test-image-justify-", "IJ image justify: applied by gerbv, ignored here"},
    {"test-image-offset-", "IO image offset: applied by gerbv, ignored here"},
    {"test-layer-axis-select-1.gbx", "AS axis select: applied by gerbv, ignored here"},
    {"test-layer-knockout-", "KO knockout is drawn by gerbv only"},
    {"test-include-file-1.gbx", "IF include files are read by gerbv only"},
    {"test-layer-rotation-1.gbx", "RO layer rotation is applied by gerbv only"},
    // Files without MO: gerbv assumes inches, this reader millimetres.
    {"amacro-ref__full-ex.grb", "no MO: gerbv reads inches, we read millimetres"},
    {"amacro-ref__limit-ex.grb", "no MO: gerbv reads inches, we read millimetres"},
    {"spec-examples/4.10.4.7_source.grb", "no MO: gerbv reads inches, we read millimetres"},
    // Arcs written for the old single-quadrant default without G74; this reader starts in
    // G75, so their centres differ (an assembly and an etch layer of a 2001 VeriBest board).
    {"nollezappare__AssemblyTop.gdo", "arcs relying on a G74 default"},
    {"nollezappare__EtchLayer2Bottom.gdo", "arcs relying on a G74 default"},
    // Arcs whose start and end lie at different distances from the centre: this reader
    // draws them at the mean radius, gerbv does not.
    {"test-aperture-circle-1.gbx", "arcs with unequal start and end radii"},
    {"test-aperture-obround-1.gbx", "arcs with unequal start and end radii"},
    {"test-aperture-rectangle-1.gbx", "arcs with unequal start and end radii"},
    {"test-circular-interpolation-1.gbx", "arcs with unequal start and end radii"},
    {"test-polygon-fill-1.gbx", "region arcs with unequal start and end radii"},
    // Old aperture definitions with a rectangular hole (hole width X hole height): this
    // reader cuts the round hole of the first hole parameter only.
    {"test-aperture-circle-flash-1.gbx", "rectangular aperture holes"},
    {"test-aperture-obround-flash-1.gbx", "rectangular aperture holes"},
    {"test-aperture-polygon-flash-1.gbx", "rectangular aperture holes"},
    {"test-aperture-rectangle-flash-1.gbx", "rectangular aperture holes"},
    {"with-rect-hole.gbr", "rectangular aperture holes"},
    // Where gerbv itself is wrong.
    {"arc-strokes_single-quadrant-", "gerbv's G74 arcs miss their end points"},
    {"arc-strokes_zero-length.gbr", "G74 arc ending at its start: a point; gerbv differs"},
    {"macros_clear-with-multiple-exposures.gbr", "gerbv draws nothing of this layer"},
    {"macros_clear-with-moire.gbr", "gerbv's thin moire rings under LPC differ by 0.9 %"},
    {"upstream-Mentor-BoardStation__README.txt", "prose, not Gerber"},
};

// The frame cut into tiles of at most kTile x kTile pixels, so that big drawings (panel
// layers of 15000 x 12000 pixels at 1000 dpi) stay within memory and spread over the cores.
constexpr int kTile = 4096;

std::vector<test::RasterFrame> tiles_of(const test::RasterFrame& f) {
  std::vector<test::RasterFrame> out;
  for (int top = 0; top < f.height; top += kTile) {
    for (int left = 0; left < f.width; left += kTile) {
      test::RasterFrame t = f;
      t.x_left = f.x_left + left / f.px_per_mm;
      t.y_top = f.y_top - top / f.px_per_mm;
      t.width = std::min(kTile, f.width - left);
      t.height = std::min(kTile, f.height - top);
      out.push_back(t);
    }
  }
  return out;
}

TEST(GerberCorpus, ComposedLayersMatchGerbv) {
  KV_REQUIRE_CORPUS();
  if (!test::gerbv_available()) GTEST_SKIP() << "gerbv missing";
  const std::vector<test::CorpusFile> files = gerber_files();
  struct Layer {
    std::string name;
    std::filesystem::path path;
    PolygonSet composed;
    bool compared = false;
    std::atomic<std::int64_t> dark{0}, diff{0};
    std::atomic<bool> gerbv_failed{false};
  };
  std::vector<Layer> layers(files.size());
  struct Task {
    std::size_t layer;
    test::RasterFrame tile;
  };
  std::vector<Task> tasks;
  std::mutex tasks_mutex;
  tbb::parallel_for(std::size_t{0}, files.size(), [&](std::size_t i) {
    Layer& l = layers[i];
    l.name = files[i].name;
    l.path = files[i].path;
    for (const Skip& s : kGerbvSkips)
      if (l.name.find(s.file) != std::string::npos) return;
    auto layer = parse_gerber_file(files[i].path);
    if (!layer) return;
    BBox box;
    for (const GerberObject& o : layer->objects) bbox_add(box, o.bbox);
    if (!bbox_valid(box)) return;  // an empty layer: nothing to compare
    l.composed = compose_polarity(layer->objects);
    l.compared = true;
    const std::lock_guard lock(tasks_mutex);
    for (const test::RasterFrame& t : tiles_of(test::gerbv_frame_around(box, 0.5, 1000)))
      tasks.push_back({i, t});
  });
  tbb::parallel_for(std::size_t{0}, tasks.size(), [&](std::size_t k) {
    Layer& l = layers[tasks[k].layer];
    const test::RasterFrame& tile = tasks[k].tile;
    const test::Bitmap ours = test::rasterize(l.composed, tile);
    const auto theirs = test::render_with_gerbv(l.path, tile);
    if (!theirs) {
      l.gerbv_failed = true;
      return;
    }
    // gerbv snaps strokes to its pixel grid, so edges may sit one pixel off: pixels next to an
    // edge of its picture do not count (one pixel is 0.025 mm).
    const std::size_t diff = test::count_differences(*theirs, ours, 1);
    l.dark += static_cast<std::int64_t>(std::max(test::count_set(ours), test::count_set(*theirs)));
    l.diff += static_cast<std::int64_t>(diff);
    if (const char* dir = std::getenv("KV_GERBV_DIFF_DIR");
        dir && diff * 200 > test::count_set(*theirs)) {
      std::string flat = l.name;
      std::replace(flat.begin(), flat.end(), '/', '_');
      test::write_difference_ppm(
          ours, *theirs, std::filesystem::path(dir) / (flat + "_" + std::to_string(k) + ".ppm"));
    }
  });
  std::size_t compared = 0;
  for (const Layer& l : layers) {
    if (!l.compared) continue;
    SCOPED_TRACE(l.name);
    ++compared;
    EXPECT_FALSE(l.gerbv_failed) << "gerbv failed on " << l.name;
    // At most 0.5 % of the dark pixels may differ.
    EXPECT_LE(l.diff * 200, l.dark)
        << l.diff << " of " << l.dark << " dark pixels differ: " << l.name;
  }
  EXPECT_GT(compared, 150u);
}

}  // namespace
}  // namespace kv
