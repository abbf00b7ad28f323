/*
 * Checks that a board copy stays whole after its original is changed and destroyed. The first test
 * clones a small handmade board and tells apart the lists, which must be independent, from the
 * aperture, which must stay one shared object. The second copies a large board by plain copy
 * construction, destroys the original inside a parallel loop, and reads the reference counts to
 * see that the original let go of its layers.
 */
#include "core/board/board_clone.h"

#include <optional>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"

namespace kv {
namespace {

Board sample_board() {
  auto ap = std::make_shared<GerberAperture>();
  ap->circle_diameter = 1.0;
  ap->size_x = ap->size_y = 1.0;
  ap->polygons = {circle_polygon(0, 0, 1.0)};
  auto layer = std::make_shared<GerberLayer>();
  layer->name = "b.gtp";
  GerberObject o;
  o.kind = Flash{2, 3, ap, 0, 1, Mirror::None};
  o.attributes = std::make_shared<const AttributeMap>();
  o.bbox = BBox{1.5, 2.5, 2.5, 3.5};
  layer->objects.push_back(o);
  Board b;
  b.source_path = "/boards/b";
  LayerRecord r;
  r.name = "b.gtp";
  r.gerber_layer = layer;
  b.layers.push_back(r);
  // An index into layers, not a pointer: 0 is the record pushed just above.
  b.top_paste = 0;
  PadRecord pad;
  pad.id = 1;
  pad.aperture = ap;
  pad.outline = {{0, 0}, {1, 0}, {1, 1}};
  b.top_pads.push_back(pad);
  b.holes.push_back(Hole{1, 1, 0.3, HoleKind::Round, {}, true, "b.drl"});
  b.messages = {"note"};
  b.bbox = BBox{0, 0, 5, 5};
  return b;
}

TEST(CloneBoard, CopyOutlivesTheOriginalAndSharesOnlyImmutableParts) {
  auto original = std::make_shared<Board>(sample_board());
  // A bare pointer adds no owner, so after the reset the aperture lives on only if the copy holds
  // it.
  const GerberAperture* aperture = original->top_pads[0].aperture.get();
  // Filling the cache before the copy is carried into the copy.
  const PolygonSet& filled = object_polygon_set(original->layers[0].gerber_layer->objects[0]);
  ASSERT_FALSE(filled.empty());
  std::shared_ptr<Board> copy = clone_board_into_arc(*original);
  EXPECT_EQ(copy.use_count(), 1);
  // Emptied before the reset, so that lists shared with the copy would show up below as missing
  // points and holes.
  original->top_pads[0].outline.clear();
  original->holes.clear();
  original.reset();
  ASSERT_EQ(copy->top_pads.size(), 1u);
  EXPECT_EQ(copy->top_pads[0].outline.size(), 3u);
  EXPECT_EQ(copy->top_pads[0].aperture.get(), aperture);
  EXPECT_DOUBLE_EQ(copy->top_pads[0].aperture->size_x, 1.0);
  ASSERT_EQ(copy->holes.size(), 1u);
  EXPECT_EQ(copy->holes[0].file, "b.drl");
  const GerberObject& obj = copy->layers[0].gerber_layer->objects[0];
  EXPECT_TRUE(obj.polygon_cache.filled());
  EXPECT_EQ(copy->messages, std::vector<std::string>{"note"});
  EXPECT_EQ(copy->top_paste, 0u);

  // A copied layer keeps a filled cache and starts an empty one empty.
  GerberLayer layer = clone_gerber_layer(*copy->layers[0].gerber_layer);
  EXPECT_TRUE(layer.objects[0].polygon_cache.filled());
  GerberLayer fresh;
  fresh.objects.push_back(GerberObject{});
  EXPECT_FALSE(clone_layer_objects(fresh.objects)[0].polygon_cache.filled());
}

// A board this large is released by several threads. A copy shares its layers: they stay
// whole when the original goes, also when it goes inside a parallel loop.
TEST(BoardRelease, ACopyKeepsTheLayersOfAReleasedOriginal) {
  auto ap = std::make_shared<GerberAperture>();
  ap->polygons = {circle_polygon(0, 0, 0.5)};
  // The optional lets reset() destroy the board at a chosen moment, within the loop body.
  std::optional<Board> original(std::in_place);
  for (int l = 0; l < 4; ++l) {
    auto layer = std::make_shared<GerberLayer>();
    layer->objects.resize(20'000);
    for (std::size_t i = 0; i < layer->objects.size(); ++i) {
      layer->objects[i].kind = Flash{static_cast<double>(i), 0, ap, 0, 1, Mirror::None};
    }
    LayerRecord r;
    r.name = fmt::format("l{}.gbr", l);
    r.gerber_layer = layer;
    original->layers.push_back(r);
  }
  original->top_pads.resize(100);
  const Board copy = *original;
  tbb::parallel_for(0, 4, [&](int i) {
    // One iteration does the release. parallel_for returns after its iterations have ended, so the
    // reads below do not race with it.
    if (i == 0) original.reset();
  });
  ASSERT_EQ(copy.layers.size(), 4u);
  for (const LayerRecord& r : copy.layers) {
    ASSERT_TRUE(r.gerber_layer);
    // During the copy each layer had two owners; 1 means the original's share is gone.
    EXPECT_EQ(r.gerber_layer.use_count(), 1);
    ASSERT_EQ(r.gerber_layer->objects.size(), 20'000u);
    EXPECT_EQ(std::get<Flash>(r.gerber_layer->objects.back().kind).x, 19'999.0);
  }
  EXPECT_EQ(copy.top_pads.size(), 100u);
}

}  // namespace
}  // namespace kv
