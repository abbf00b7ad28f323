// The D-code and drill tables: the layer choice, the window size, the locate zoom and what
// the row requests do to the selection, overlays and highlight.
#include <gtest/gtest.h>

#include "app/aperture_tables.h"
#include "app_test_support.h"

namespace kv {
namespace {

using test::AppTest;
using test::make_layer;

// The larger side decides: the width of 200 in the second box, the height of 400 in the third.
// Twice the size would halve 1.93 to about 0.97, which the lower limit raises to 1; 260 is the
// upper limit.
TEST(ApertureTables, LocateZoomFitsTheLargerSideWithinItsLimits) {
  EXPECT_FLOAT_EQ(locate_box_zoom({0, 0, 0.2, 0.2}), 260.0f);  // 770 clamped
  EXPECT_NEAR(locate_box_zoom({0, 0, 200, 50}), 1.93f, 0.005f);
  EXPECT_FLOAT_EQ(locate_box_zoom({0, 0, 10, 400}), 1.0f);
  EXPECT_EQ(aperture_tables_size({1920, 1080}), (std::array<float, 2>{780, 540}));
  // A screen too small for 780 by 540 shrinks the window in both directions.
  EXPECT_EQ(aperture_tables_size({600, 400}), (std::array<float, 2>{552, 380}));
}

TEST(ApertureTables, TheLayerChoiceStaysValid) {
  const std::vector<TableLayer> layers{{1, "a"}, {3, "b"}, {4, "c"}};
  // A choice that is still listed is kept, even when the overlays name another layer.
  EXPECT_EQ(choose_table_layer(layers, 3, {4}), 3u);
  EXPECT_EQ(choose_table_layer(layers, 2, {0, 4}), 4u);  // gone: the first listed overlay
  // With neither a choice nor an overlay, the first listed layer is taken.
  EXPECT_EQ(choose_table_layer(layers, std::nullopt, {}), 1u);
  EXPECT_EQ(choose_table_layer({}, 3, {3}), std::nullopt);
}

// Layer 1 is not parsed and so is left out of the tables, which makes a layer's board index differ
// from its place in the list: index 2 is the second entry.
class ApertureTablesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Board board;
    board.layers.push_back(make_layer("top.gtp", LayerKind::Paste, LayerSide::Top));
    board.layers.push_back(make_layer("bad.gbr", LayerKind::Unknown, LayerSide::None, false));
    board.layers.push_back(make_layer("top.gtl", LayerKind::Copper, LayerSide::Top));
    board.top_pads = test::make_pads(2);
    install(std::move(board));
    // Emptied so that an overlay found later was switched on by a request.
    app->overlay_layers.clear();
  }
};

TEST_F(ApertureTablesTest, RequestsApplyInOrderAndLocate) {
  app->aperture_tables_open = true;
  app->aperture_tables_layer = 1;  // not parsed: replaced by the first listed layer
  // The selection, the selected object, the highlight and the running zoom step are all leftovers
  // that the requests below must replace or clear.
  app->selection = {1};
  app->selected_objects = {{0, 9}};
  app->drill_highlight = DrillHighlight{300, 0};
  app->canvas_view.zoom_anim.last_step = 1.0;
  std::vector<TableLayer> listed;
  host_aperture_tables(*app, false, {1200, 800}, [&](const auto& layers, auto size) {
    listed = layers;
    EXPECT_EQ(size, (std::array<float, 2>{780, 540}));
    ApertureTablesAnswer a;
    a.clear_highlight = true;
    // Layer 2, three objects, their box, the locate flag and the label used in the status text.
    a.select_dcode = SelectDcodeRequest{2, {4, 5, 6}, {0, 0, 200, 50}, true, "D11"};
    return a;
  });
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(app->aperture_tables_layer, 0u);
  EXPECT_FALSE(app->drill_highlight);
  EXPECT_TRUE(app->selection.empty());
  EXPECT_EQ(app->selected_objects, (std::set<GerberObjectRef>{{2, 4}, {2, 5}, {2, 6}}));
  EXPECT_TRUE(app->overlay_layers.contains(2));
  // The fill mesh may still be pending or already be cached; either one shows that it was
  // requested.
  EXPECT_TRUE(app->pending_fill_meshes.count(2) + app->fill_mesh_cache.count(2));
  EXPECT_EQ(app->inspector_tab, InspectorTab::Pad);
  // The middle of the requested box, which runs from 0 to 200 and from 0 to 50.
  EXPECT_EQ(app->canvas_view.centre, (std::array<float, 2>{100, 25}));
  EXPECT_NEAR(app->canvas_view.zoom, 1.93f, 0.005f);
  // A zoom animation still under way would move the view off the located box, so it is stopped.
  EXPECT_FALSE(app->canvas_view.zoom_anim.last_step);
  EXPECT_EQ(app->status, "已选中 D11 共 3 个图元");

  app->canvas_view.zoom = 7.0f;
  host_aperture_tables(*app, false, {1200, 800}, [&](const auto&, auto) {
    ApertureTablesAnswer a;
    a.highlight_drill = HighlightDrillRequest{800, 1, {0, 0, 1, 1}, false, "0.800 mm 槽孔"};
    return a;
  });
  EXPECT_EQ(app->drill_highlight, (DrillHighlight{800, 1}));
  EXPECT_EQ(app->canvas_view.zoom, 7.0f);  // no locate flag
  EXPECT_EQ(app->status, "已高亮钻孔 0.800 mm 槽孔（按 Esc 可清除）");

  // The second argument reports Escape: the tables close before the callback is reached.
  host_aperture_tables(*app, true, {1200, 800}, [&](const auto&, auto) {
    ADD_FAILURE() << "shown after Escape";
    return ApertureTablesAnswer{};
  });
  EXPECT_FALSE(app->aperture_tables_open);
  EXPECT_EQ(app->aperture_tables_layer, 0u);  // the choice survives closing
}

// An open flag without a board is reset before anything is shown.
TEST(ApertureTablesNoBoard, OpeningWithoutABoardClosesAtOnce) {
  App app;
  app.aperture_tables_open = true;
  host_aperture_tables(app, false, {1200, 800}, [](const auto&, auto) {
    ADD_FAILURE() << "shown without a board";
    return ApertureTablesAnswer{};
  });
  EXPECT_FALSE(app.aperture_tables_open);
}

}  // namespace
}  // namespace kv
