// Hosting the in-app windows: Escape closes every open window in one frame (help empties
// its query first), dims, forgotten drag offsets, the picker's colour, position, answers and
// the one save and re-mesh per drag, and the about window's answers.
#include <gtest/gtest.h>

#include "app/dialog_hosting.h"
#include "app/unsaved_prompt.h"
#include "app_test_support.h"
#include "render/scene/layer_mesh.h"

namespace kv {
namespace {

using test::AppTest;
using test::make_layer;

// Stands in for the drawing callback with a frame in which the user did nothing: no restore, no
// colour and no drag. The rectangle is given by its two corners and measures 280 × 340, the size
// the position clamp also works with.
ColourPickerAnswer no_answer(const ColourPickerView&) {
  return {false, std::nullopt, false, false, {{300, 100}, {580, 440}}};
}

class DialogHostingTest : public AppTest {};

TEST_F(DialogHostingTest, OneEscapeClosesEveryOpenWindowExceptAHelpQuery) {
  app->colour_picker = ColourPickerTarget{"Paste:Top", "t", {0, 0}};
  app->experience_window_open = true;
  app->about_open = true;
  app->help_open = true;
  app->help_query = "  ";  // blanks only still count as a query
  int shown = 0;
  // The second argument says Escape was pressed this frame. The callback counts its calls, so a
  // count of 0 at the end shows that a window closed by Escape is not drawn once more in the same
  // frame.
  host_colour_picker(*app, true, {1000, 800}, {}, [&](const ColourPickerView& v) {
    ++shown;
    return no_answer(v);
  });
  // This call clears experience_window_open itself; its false result goes with a window that is
  // not to be drawn this frame.
  EXPECT_FALSE(escape_in_app_window(*app, InAppWindow::Experience, true));
  // The comma operator counts the call and then returns false, the answer that does not ask to
  // close.
  host_help(*app, true, [&](const std::string&) { return ++shown, false; });
  host_about(*app, true, [&] { return ++shown, AboutAnswer{}; });
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(app->colour_picker);
  EXPECT_FALSE(app->experience_window_open);
  EXPECT_FALSE(app->about_open);
  EXPECT_TRUE(app->help_open);
  EXPECT_TRUE(app->help_query.empty());
  // The previous Escape used itself up on the blank query. With the query now empty, a second one
  // closes the window.
  host_help(*app, true, [&](const std::string&) { return false; });
  EXPECT_FALSE(app->help_open);

  // Closed windows forget their drag offsets, in hosting order.
  EXPECT_EQ(
      closed_window_drag_ids(*app),
      (std::vector<std::string_view>{"kv_add_aperture_modal_drag", "kv_experience_modal_drag",
                                     "kv_aperture_table_modal_drag", "kv_help_modal_drag",
                                     "kv_about_modal_drag", "kv_unsaved_confirm_modal_drag"}));
  // An open window has to keep its offset, so its id drops out of the list and six ids become
  // five.
  app->about_open = true;
  EXPECT_EQ(closed_window_drag_ids(*app).size(), 5u);
}

TEST_F(DialogHostingTest, HelpGetsTheTrimmedLowerCaseQueryAndAboutOpensHelp) {
  app->help_open = true;
  app->help_query = "  Ctrl+Z 撤销 ";
  std::string seen;
  // Returning true asks the host to close the window. The query reaches the callback as a trimmed,
  // lower-case copy, while help_query keeps what was typed.
  host_help(*app, false, [&](const std::string& q) { return seen = q, true; });
  EXPECT_EQ(seen, "ctrl+z 撤销");
  EXPECT_FALSE(app->help_open);
  EXPECT_EQ(app->help_query, "  Ctrl+Z 撤销 ");  // the query survives closing

  app->about_open = true;
  // The first field of the answer closes the window and the second opens help; the two calls set
  // them one at a time to show that they act independently.
  host_about(*app, false, [] { return AboutAnswer{false, true}; });
  EXPECT_TRUE(app->about_open);  // the help request does not close it
  EXPECT_TRUE(app->help_open);
  host_about(*app, false, [] { return AboutAnswer{true, false}; });
  EXPECT_FALSE(app->about_open);
}

TEST(ModalDim, OnlyTheFiveModalWindowsDim) {
  EXPECT_EQ(modal_dim_colour(InAppWindow::Help, false), (Rgba8{6, 8, 12, 105}));
  EXPECT_EQ(modal_dim_colour(InAppWindow::UnsavedPrompt, true), (Rgba8{0, 0, 0, 155}));
  EXPECT_EQ(modal_dim_colour(InAppWindow::AddAperture, false), (Rgba8{5, 7, 10, 85}));
  // An empty optional means that no dim is drawn behind this window.
  EXPECT_FALSE(modal_dim_colour(InAppWindow::ColourPicker, true));
  EXPECT_FALSE(modal_dim_colour(InAppWindow::ApertureTables, false));
}

TEST(PickerPosition, ClampsIntoTheScreen) {
  // The lower limits are 8 and 40. The upper ones are the screen width less 292 and the height
  // less 340; on a 280 × 300 screen they turn negative (-12 and -40), so the lower limits must
  // win.
  EXPECT_EQ(clamp_picker_position({500, 10}, {280, 300}), (std::array<float, 2>{8, 40}));
  EXPECT_EQ(clamp_picker_position({-50, 900}, {280, 300}), (std::array<float, 2>{8, 40}));
  // 1200 - 292 = 908 and 800 - 340 = 460, so both coordinates are pulled back.
  EXPECT_EQ(clamp_picker_position({950, 900}, {1200, 800}), (std::array<float, 2>{908, 460}));
  EXPECT_EQ(clamp_picker_position({100, 100}, {1200, 800}), (std::array<float, 2>{100, 100}));
}

TEST_F(DialogHostingTest, ThePickerStartsFromTheKeysColour) {
  Board board;
  board.layers.push_back(make_layer("top.gtp", LayerKind::Paste, LayerSide::Top));
  install(std::move(board));
  ReferenceLayer l;
  l.id = 12;
  l.colour = {1, 2, 3};
  app->reference_layers.push_back(l);
  // A stored colour under the same key is planted to show that the reference layer's own colour
  // comes first. The key's number is read with its plus sign, so "+12" finds layer 12.
  app->layer_colours["CompareRef#+12"] = {9, 9, 9};
  EXPECT_EQ(picker_current_colour(*app, "CompareRef#+12"), (Rgb{1, 2, 3}));
  // No reference layer has id 13, so the grey fallback is returned.
  EXPECT_EQ(picker_current_colour(*app, "CompareRef#13"), (Rgb{200, 200, 200}));
  EXPECT_EQ(picker_current_colour(*app, "StencilAperture:Top"), (Rgb{89, 168, 255}));
  EXPECT_EQ(picker_current_colour(*app, "StencilAperture:Bottom"), (Rgb{71, 204, 158}));
  const Rgba paste = layer_kind_colour(LayerKind::Paste, LayerSide::Top, "top.gtp");
  // Layer colours are floats from 0 to 1, and the picker works in bytes: the channel is multiplied
  // by 255 and rounded, not cut off.
  EXPECT_EQ(picker_current_colour(*app, "Paste:Top")[0],
            static_cast<std::uint8_t>(std::lround(paste[0] * 255)));
  app->layer_colours["Paste:Top"] = {5, 6, 7};
  EXPECT_EQ(picker_current_colour(*app, "Paste:Top"), (Rgb{5, 6, 7}));
}

TEST_F(DialogHostingTest, ADragPreviewsAndTheReleaseSavesAndRebuildsOnce) {
  Board board;
  board.layers.push_back(make_layer("top.gtp", LayerKind::Paste, LayerSide::Top));
  install(std::move(board));
  // The meshes started by the installation must be finished first, or the checks below for an
  // empty pending list would see those jobs.
  ASSERT_TRUE(poll_until_done([&] { return app->pending_fill_meshes.empty(); }));
  // An empty mesh is planted in the cache so that pointer equality can tell whether the entry for
  // layer 0 was replaced.
  auto mesh = std::make_shared<const LayerMesh>();
  app->overlay_layers = {0};
  app->fill_mesh_cache = {{0, mesh}};
  app->colour_picker = ColourPickerTarget{"Paste:Top", "锡膏", {2000, 2000}};

  ColourPickerView seen;
  // Three frames of one drag. The third field of the answer is true while the drag goes on, which
  // holds back both the save and the re-mesh.
  for (std::uint8_t v : {10, 20, 30}) {
    host_colour_picker(*app, false, {1000, 800}, {}, [&](const ColourPickerView& view) {
      seen = view;
      return ColourPickerAnswer{false, Rgb{v, v, v}, true, false, {{0, 0}, {280, 340}}};
    });
    EXPECT_EQ(app->fill_mesh_cache.at(0), mesh);  // no re-mesh while dragging
    EXPECT_TRUE(app->pending_fill_meshes.empty());
  }
  EXPECT_EQ(seen.position, (std::array<float, 2>{708, 460}));
  // The view is built before the frame's answer is applied, so the third frame still shows the
  // second frame's 20, not its own 30.
  EXPECT_EQ(seen.colour, (Rgb{20, 20, 20}));                     // the preview shows at once
  EXPECT_EQ(load_layer_colours().value.count("Paste:Top"), 0u);  // not saved yet

  // The release: saved and re-meshed once. A click inside keeps the picker open.
  host_colour_picker(
      *app, false, {1000, 800}, {true, std::array<float, 2>{100, 100}},
      [&](const ColourPickerView&) {
        // The colour is the 30 already previewed, so the release must save because the drag ended,
        // not because the colour differs. The click at (100, 100) lies inside the 280 × 340
        // rectangle.
        return ColourPickerAnswer{false, Rgb{30, 30, 30}, false, false, {{0, 0}, {280, 340}}};
      });
  EXPECT_EQ(load_layer_colours().value.at("Paste:Top"), (Rgb{30, 30, 30}));
  // The old mesh leaves the cache and one job for layer 0 takes its place.
  EXPECT_EQ(app->fill_mesh_cache.count(0), 0u);
  EXPECT_EQ(app->pending_fill_meshes.count(0), 1u);
  EXPECT_TRUE(app->colour_picker);

  // A click outside closes it after applying the frame's change; restore default wins.
  host_colour_picker(
      *app, false, {1000, 800}, {true, std::array<float, 2>{500, 500}},
      [&](const ColourPickerView&) {
        // The first field asks for the default colour. It removes the stored key, and the colour
        // {1, 1, 1} sent in the same answer is dropped.
        return ColourPickerAnswer{true, Rgb{1, 1, 1}, false, false, {{0, 0}, {280, 340}}};
      });
  EXPECT_FALSE(app->colour_picker);
  EXPECT_EQ(app->layer_colours.count("Paste:Top"), 0u);
  ASSERT_TRUE(poll_until_done([&] { return app->pending_fill_meshes.empty(); }));
}

}  // namespace
}  // namespace kv
