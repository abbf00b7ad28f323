// The reader on the real Gerber files of the shared corpus: no file may crash it, warnings
// come only from commands that really are malformed or unsupported, and the composed layers
// match an independent renderer (gerbv) pixel for pixel, within edge noise.
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <algorithm>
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
  for (const test::CorpusFile& f : test::corpus_files())
    if (sniff_layer_file(f.path) == FileKind::Gerber) out.push_back(f);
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
    {"test-layer-knockout-1.gbx", "KO knockout is drawn by gerbv only"},
    {"test-layer-knockout-2.gbx", "KO knockout is drawn by gerbv only"},
    {"test-include-file-1.gbx", "IF include files are read by gerbv only"},
    {"test-layer-rotation-1.gbx", "RO layer rotation is applied by gerbv only"},
    {"upstream-Mentor-BoardStation__README.txt", "prose, not Gerber"},
};

TEST(GerberCorpus, ComposedLayersMatchGerbv) {
  KV_REQUIRE_CORPUS();
  if (!test::gerbv_available()) GTEST_SKIP() << "gerbv missing";
  const std::vector<test::CorpusFile> files = gerber_files();
  struct Result {
    std::string name;
    std::int64_t dark = 0, diff = 0;
    bool compared = false;
    std::string problem;
  };
  std::vector<Result> results(files.size());
  tbb::parallel_for(std::size_t{0}, files.size(), [&](std::size_t i) {
    Result& r = results[i];
    r.name = files[i].name;
    for (const Skip& s : kGerbvSkips)
      if (r.name.find(s.file) != std::string::npos) return;
    auto layer = parse_gerber_file(files[i].path);
    if (!layer) {
      r.problem = "unreadable";
      return;
    }
    BBox box;
    for (const GerberObject& o : layer->objects) bbox_add(box, o.bbox);
    if (!bbox_valid(box)) return;  // an empty layer: nothing to compare
    const test::RasterFrame frame = test::gerbv_frame_around(box, 0.5, 1000);
    const test::Bitmap ours = test::rasterize(compose_polarity(layer->objects), frame);
    const auto theirs = test::render_with_gerbv(files[i].path, frame);
    if (!theirs) {
      r.problem = "gerbv failed";
      return;
    }
    r.compared = true;
    r.dark = static_cast<std::int64_t>(std::max(test::count_set(ours), test::count_set(*theirs)));
    r.diff = static_cast<std::int64_t>(test::count_differences(*theirs, ours, 0));
    if (const char* dir = std::getenv("KV_GERBV_DIFF_DIR"); dir && r.diff * 200 > r.dark) {
      std::string flat = r.name;
      std::replace(flat.begin(), flat.end(), '/', '_');
      test::write_difference_ppm(ours, *theirs, std::filesystem::path(dir) / (flat + ".ppm"));
    }
  });
  std::size_t compared = 0;
  for (const Result& r : results) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(r.problem.empty()) << r.problem;
    if (!r.compared) continue;
    ++compared;
    // At most 0.5 % of the dark pixels may differ.
    EXPECT_LE(r.diff * 200, r.dark) << r.diff << " of " << r.dark << " dark pixels differ";
  }
  EXPECT_GT(compared, 150u);
}

}  // namespace
}  // namespace kv
