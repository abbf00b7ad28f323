// The reader on the real Gerber files of the shared corpus: no file may crash it, warnings
// come only from commands that really are malformed or unsupported, and the composed layers
// match an independent renderer (gerbv) pixel for pixel, within edge noise.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <variant>

#include "core/board/loader.h"
#include "core/geometry/kernel.h"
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

// The boxes made while parsing, on every real file: a flash's box from its aperture's
// precomputed box is exactly the box of the flash's own vertices, and the layer's box is
// exactly the union of its objects' boxes.
TEST(GerberCorpus, StoredBoxesEqualTheBoxesOfTheGeometry) {
  KV_REQUIRE_CORPUS();
  const std::vector<test::CorpusFile> files = gerber_files();
  std::atomic<std::size_t> flashes{0};
  std::mutex failures_mutex;
  std::vector<std::string> failures;
  tbb::parallel_for(std::size_t{0}, files.size(), [&](std::size_t i) {
    auto layer = parse_gerber_file(files[i].path);
    if (!layer) return;
    BBox all;
    std::string failure;
    for (const GerberObject& o : layer->objects) {
      bbox_add(all, o.bbox);
      const auto* f = std::get_if<Flash>(&o.kind);
      if (f == nullptr || !f->aperture || f->aperture->polygons.empty()) continue;
      ++flashes;
      const BBox want = polygons_bbox(object_polygons(o));
      if (!(object_bbox(o) == want) && failure.empty()) {
        failure = fmt::format("{} line {}: flash box differs", files[i].name, o.source_line);
      }
    }
    if (!(layer->bbox == all) && failure.empty()) failure = files[i].name + ": layer box";
    if (!failure.empty()) {
      std::lock_guard lock(failures_mutex);
      failures.push_back(failure);
    }
  });
  EXPECT_GT(flashes.load(), 10000u);
  for (const std::string& f : failures) ADD_FAILURE() << f;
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

// Layers whose strict count gerbv cannot be the reference for, with the proof.
const Skip kStrictSkips[] = {
    {"am-test__am-test.gbx",
     "gerbv's own picture of the moire's crosshair ends changes by 147 pixels when only the "
     "width of the picture changes (1913 against 1704 pixels, same origin)"},
};

// Where gerbv's picture cannot decide single pixels. gerbv snaps edges to its pixel grid, so an
// edge may sit a pixel off (hence the radius of the strict count), and a part of the layer
// narrower than about a pixel may vanish from its picture or come out further off: the 0.022 mm
// wide region at line 272 of jj__l1-3.grb has no pixel at 1000 dpi and its whole area at 4000
// dpi; tiny flashes and the tips of sharp corners go the same way. And gerbv draws what has no
// image as lines of one pixel: draws with a zero-size aperture (the outlines of arduino-uno.gko,
// aperture C,0.0000) and regions where their outline runs there and back (the region at lines
// 386-393 of jj__l1-3.grb runs 9.7 mm along a line and back, enclosing a 0.003 mm2 cap at its
// end, and gerbv draws 216 pixels along the line). The strict count leaves out the pixels
// within 2 pixels of both.
constexpr double kPixel = 25.4 / 1000;  // mm, at the 1000 dpi of the comparison

// The parts of objects without an image (draws and flashes of a zero-size aperture, regions
// or parts of regions whose outline runs there and back), as lines one pixel wide.
PolygonSet without_image(const GerberLayer& layer) {
  PolygonSet out;
  auto add = [&](const PolygonSet& lines) { out.insert(out.end(), lines.begin(), lines.end()); };
  for (const GerberObject& o : layer.objects) {
    const PolygonSet& image = object_polygon_set(o);
    if (const auto* r = std::get_if<Region>(&o.kind)) {
      // The outline as a hair-thin line, less what runs along the region's own edges.
      PolygonSet outline;
      for (Ring c : r->contours) {
        c.push_back(c.front());
        const PolygonSet line = stroke_round(c, 1e-3);
        outline.insert(outline.end(), line.begin(), line.end());
      }
      const PolygonSet bare = subtract_polygons(outline, offset_polygons(image, 2e-3, true));
      if (!bare.empty()) add(offset_polygons(bare, kPixel / 2, true));
      continue;
    }
    if (!image.empty()) continue;
    if (const auto* d = std::get_if<Draw>(&o.kind)) add(stroke_round(d->path, kPixel));
    if (const auto* f = std::get_if<Flash>(&o.kind)) add({circle_polygon(f->x, f->y, kPixel)});
  }
  return out;
}

PolygonSet unsure_of_gerbv(const PolygonSet& composed, const PolygonSet& no_image) {
  const double r = 0.75 * kPixel;
  // What an opening by r removes is narrower than 1.5 pixels; the opened set grows by a
  // little more than it shrank, so that grid rounding leaves no slivers along other edges.
  const PolygonSet opened = offset_polygons(offset_polygons(composed, -r, true), r + 1e-4, true);
  PolygonSet unsure = subtract_polygons(composed, opened);
  unsure.insert(unsure.end(), no_image.begin(), no_image.end());
  return offset_polygons(unsure, 2 * kPixel, true);
}

// The frame cut into tiles of at most kTile x kTile pixels, so that big drawings (panel
// layers of 15000 x 12000 pixels at 1000 dpi) stay within memory and spread over the cores.
// Every tile is rendered with kOverlap more pixels on each side and only its own pixels are
// counted, so that the pixels along its border are judged with all their neighbours.
constexpr int kTile = 4096;
constexpr int kOverlap = 4;

struct Tile {
  test::RasterFrame frame;  // the rendered pixels, overlap included
  test::PixelRect own;      // the tile's own pixels within them
};

std::vector<Tile> tiles_of(const test::RasterFrame& f) {
  std::vector<Tile> out;
  for (int top = 0; top < f.height; top += kTile) {
    for (int left = 0; left < f.width; left += kTile) {
      Tile t{f, {}};
      const int width = std::min(kTile, f.width - left), height = std::min(kTile, f.height - top);
      t.frame.x_left = f.x_left + (left - kOverlap) / f.px_per_mm;
      t.frame.y_top = f.y_top - (top - kOverlap) / f.px_per_mm;
      t.frame.width = width + 2 * kOverlap;
      t.frame.height = height + 2 * kOverlap;
      t.own = {kOverlap, kOverlap, kOverlap + width, kOverlap + height};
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
    bool strict = true;
    std::atomic<bool> needs_unsure{false};
    PolygonSet unsure;  // made only for layers with far differences
    std::atomic<std::int64_t> dark{0}, diff{0}, far{0}, unsure_far{0};
    std::atomic<bool> gerbv_failed{false};
  };
  std::vector<Layer> layers(files.size());
  struct Task {
    std::size_t layer;
    Tile tile;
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
    for (const Skip& s : kStrictSkips)
      if (l.name.find(s.file) != std::string::npos) l.strict = false;
    const std::lock_guard lock(tasks_mutex);
    for (const Tile& t : tiles_of(test::gerbv_frame_around(box, 0.5, 25.4 / kPixel)))
      tasks.push_back({i, t});
  });
  auto write_picture = [&](const Layer& l, std::size_t k, const test::Bitmap& ours,
                           const test::Bitmap& theirs) {
    if (const char* dir = std::getenv("KV_GERBV_DIFF_DIR")) {
      std::string flat = l.name;
      std::replace(flat.begin(), flat.end(), '/', '_');
      test::write_difference_ppm(
          ours, theirs, std::filesystem::path(dir) / (flat + "_" + std::to_string(k) + ".ppm"));
    }
  };
  // Exact geometry moves no edge by more than that pixel: a pixel that only one of the two
  // has, with nothing of the other within 2 pixels, is copper one of them lost or added.
  std::vector<std::vector<test::Pixel>> far(tasks.size());
  tbb::parallel_for(std::size_t{0}, tasks.size(), [&](std::size_t k) {
    Layer& l = layers[tasks[k].layer];
    const Tile& tile = tasks[k].tile;
    const test::Bitmap ours = test::rasterize(l.composed, tile.frame);
    const auto theirs = test::render_with_gerbv(l.path, tile.frame);
    if (!theirs) {
      l.gerbv_failed = true;
      return;
    }
    // gerbv snaps strokes to its pixel grid, so edges may sit one pixel off: pixels next to an
    // edge of its picture do not count (one pixel is 0.025 mm).
    const std::size_t diff = test::count_differences(*theirs, ours, 1, tile.own);
    const std::size_t theirs_set = test::count_set(*theirs, tile.own);
    l.dark += static_cast<std::int64_t>(std::max(test::count_set(ours, tile.own), theirs_set));
    l.diff += static_cast<std::int64_t>(diff);
    if (l.strict) far[k] = test::far_differences(ours, *theirs, 2, tile.own);
    if (!far[k].empty()) l.needs_unsure = true;
    if (!far[k].empty() || diff * 200 > theirs_set) write_picture(l, k, ours, *theirs);
  });
  // Such pixels count only where gerbv can decide them.
  tbb::parallel_for(std::size_t{0}, layers.size(), [&](std::size_t i) {
    Layer& l = layers[i];
    if (!l.needs_unsure) return;
    const auto layer = parse_gerber_file(l.path);
    if (layer) l.unsure = unsure_of_gerbv(l.composed, without_image(*layer));
  });
  tbb::parallel_for(std::size_t{0}, tasks.size(), [&](std::size_t k) {
    if (far[k].empty()) return;
    Layer& l = layers[tasks[k].layer];
    const test::Bitmap unsure = test::rasterize(l.unsure, tasks[k].tile.frame);
    for (const test::Pixel& p : far[k]) ++(unsure.at(p.x, p.y) ? l.unsure_far : l.far);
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
    if (l.strict) {
      EXPECT_EQ(l.far, 0) << l.far << " pixels differ with nothing of the other render within 2 "
                          << "pixels (and " << l.unsure_far
                          << " where gerbv cannot decide): " << l.name;
    }
  }
  EXPECT_GT(compared, 150u);
}

}  // namespace
}  // namespace kv
