// Layer colour changes: which keys name a reference layer, what a reset gives, which meshes
// are rebuilt, and that the map reaches the colour file.
#include <gtest/gtest.h>

#include <limits>

#include "app/layer_colour.h"
#include "app_test_support.h"
#include "render/scene/layer_mesh.h"

namespace kv {
namespace {

using test::AppTest;
using test::make_layer;

// After the prefix come an optional plus and at least one digit, and nothing may follow. Leading
// zeros are accepted, and the largest 64-bit number is the last that fits: one more gives no id
// instead of wrapping round to 0.
TEST(CompareRefKey, OnlyDigitsWithAnOptionalPlusNameALayer) {
  const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
      {"CompareRef#7", 7},
      {"CompareRef#+12", 12},
      {"CompareRef#007", 7},
      {"CompareRef#18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"CompareRef#18446744073709551616", std::nullopt},  // overflow
      {"CompareRef#", std::nullopt},
      {"CompareRef#+", std::nullopt},
      {"CompareRef#-", std::nullopt},
      {"CompareRef#-3", std::nullopt},
      {"CompareRef#ab", std::nullopt},
      {"CompareRef#1 ", std::nullopt},
      {"CompareRef", std::nullopt},
      {"Paste:Top", std::nullopt},
  };
  for (const auto& [key, id] : cases) EXPECT_EQ(compare_ref_layer_id(key), id) << key;
}

// Layers 0 and 1 share the key Paste:Top while layer 2 has another, so a change by key can be told
// from a change by layer. The reference ids 3, 5 and 7 differ from their positions 0, 1 and 2, so
// mixing up id and position fails.
class LayerColourTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Board board;
    board.layers.push_back(make_layer("top.gtp", LayerKind::Paste, LayerSide::Top));
    board.layers.push_back(make_layer("top2.gtp", LayerKind::Paste, LayerSide::Top));
    board.layers.push_back(make_layer("top.gtl", LayerKind::Copper, LayerSide::Top));
    install(std::move(board));
    for (std::uint64_t id : {3, 5, 7}) {
      ReferenceLayer l;
      l.id = id;
      // The starting colour equals none of the colours expected later, so an unchanged layer
      // cannot pass.
      l.colour = {1, 2, 3};
      app->reference_layers.push_back(l);
    }
  }
  // Polls until fill, outline and reference jobs are all taken in. The assertion leaves only this
  // helper when it fails; the calling test goes on.
  void settle_meshes() {
    ASSERT_TRUE(poll_until_done([&] {
      return app->pending_fill_meshes.empty() && app->pending_outline_meshes.empty() &&
             app->pending_reference_jobs.empty();
    }));
  }
};

TEST_F(LayerColourTest, AReferenceKeyColoursItsLayerAndRebuildsOnlyIt) {
  // The key carries the id 7, but the default colour is picked by the layer's position in the
  // list, which is 2.
  set_layer_colour(*app, "CompareRef#7", std::nullopt);  // reset: the palette of position 2
  EXPECT_EQ(app->reference_layers[2].colour, (Rgb{255, 138, 61}));
  ASSERT_EQ(app->pending_reference_jobs.size(), 1u);
  EXPECT_EQ(app->pending_reference_jobs[0].layer_id, 7u);
  EXPECT_EQ(app->pending_reference_jobs[0].kind, ReferenceJobKind::Rebuild);

  // Any set value will do: the checks below ask only whether it survives.
  app->scene_2d_fingerprint = 1;
  set_layer_colour(*app, "CompareRef#+5", Rgb{9, 9, 9});
  EXPECT_EQ(app->reference_layers[1].colour, (Rgb{9, 9, 9}));
  // The map keeps the key as it was written, plus sign included, although the layer is found by
  // the number 5.
  EXPECT_EQ(app->layer_colours.at("CompareRef#+5"), (Rgb{9, 9, 9}));
  EXPECT_EQ(app->scene_2d_fingerprint, 1u);  // the rebuild redraws it

  // No layer with that id: only the map changes.
  set_layer_colour(*app, "CompareRef#8", Rgb{4, 4, 4});
  EXPECT_EQ(app->layer_colours.at("CompareRef#8"), (Rgb{4, 4, 4}));
  // Still the two jobs for the ids 7 and 5. Nothing has polled since, so neither can have left the
  // list.
  EXPECT_EQ(app->pending_reference_jobs.size(), 2u);
  EXPECT_EQ(app->scene_2d_fingerprint, 1u);

  // Letters after the prefix: an ordinary key, the 2-D scene is rebuilt.
  set_layer_colour(*app, "CompareRef#ab", Rgb{4, 4, 4});
  EXPECT_FALSE(app->scene_2d_fingerprint);
  settle_meshes();

  // The whole map is in the file.
  auto stored = load_layer_colours();
  EXPECT_EQ(stored.value.at("CompareRef#8"), (Rgb{4, 4, 4}));
  // A reset leaves no entry for its key, so the default colour is not written to the file as if it
  // had been chosen.
  EXPECT_EQ(stored.value.count("CompareRef#7"), 0u);
}

// The key without a number means whichever reference layer is active. With none active, position 0
// is made active first and then coloured.
TEST_F(LayerColourTest, TheActiveReferenceKeyMakesTheFirstLayerActiveWhenNoneIs) {
  app->active_reference.reset();
  set_layer_colour(*app, "CompareRef", Rgb{10, 20, 30});
  EXPECT_EQ(app->active_reference, 0u);
  EXPECT_EQ(app->reference_layers[0].colour, (Rgb{10, 20, 30}));
  // The same key now reaches position 1, and the reset removes its entry from the map.
  app->active_reference = 1;
  set_layer_colour(*app, "CompareRef", std::nullopt);
  EXPECT_EQ(app->reference_layers[1].colour, (Rgb{255, 216, 56}));
  EXPECT_EQ(app->layer_colours.count("CompareRef"), 0u);
  settle_meshes();
}

TEST_F(LayerColourTest, ABoardKeyRebuildsTheShownLayersOfThatKeyOnce) {
  // Meshes still on their way from the setup could otherwise arrive later and overwrite the caches
  // prepared below.
  settle_meshes();
  // One shared mesh fills every cache entry, so comparing pointers tells whether an entry was kept
  // or replaced.
  auto old_mesh = std::make_shared<const LayerMesh>();
  app->overlay_layers = {0, 2};
  // With this view on, the shown layer has to ask for an outline mesh as well as a fill mesh.
  app->outline_only_view = true;
  app->pending_fill_meshes.clear();
  app->fill_mesh_cache = {{0, old_mesh}, {1, old_mesh}, {2, old_mesh}};
  app->outline_mesh_cache = {{0, old_mesh}, {1, old_mesh}};
  app->scene_2d_fingerprint = 1;

  set_layer_colour(*app, "Paste:Top", Rgb{1, 1, 1});
  // Both paste layers lose their meshes; only the shown one asks for new ones.
  EXPECT_EQ(app->fill_mesh_cache.count(0), 0u);
  EXPECT_EQ(app->fill_mesh_cache.count(1), 0u);
  EXPECT_EQ(app->outline_mesh_cache.count(1), 0u);
  EXPECT_EQ(app->pending_fill_meshes.count(0), 1u);
  EXPECT_EQ(app->pending_outline_meshes.count(0), 1u);
  // Layer 1 has the changed key but is hidden: its old meshes are dropped, because they carry the
  // old colour, and no new one is requested.
  EXPECT_EQ(app->pending_fill_meshes.count(1), 0u);
  EXPECT_EQ(app->fill_mesh_cache.at(2), old_mesh);  // another key: untouched
  EXPECT_FALSE(app->scene_2d_fingerprint);
  settle_meshes();
  // Looking the entry up with at() also proves that the new mesh arrived, since a missing entry
  // would throw.
  EXPECT_NE(app->fill_mesh_cache.at(0), old_mesh);
}

}  // namespace
}  // namespace kv
