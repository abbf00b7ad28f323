// The canvas overlay painters on ImGui's draw list without a window: polygons with and
// without holes, fill and stroke left out by colour or width, fills beyond ImGui's 16-bit
// indices, the dashed rounded rectangle, the ring box, the label box and turned text.
#include <gtest/gtest.h>

#include <cmath>

#include "support/stencil_builders.h"
#include "support/ui/imgui_driver.h"
#include "ui/canvas/draw_helpers.h"

namespace kv::ui {
namespace {

using test::UiDriver;

// 10 points per mm, board (0, 0) at screen (200, 200).
const ViewTransform kView{{0, 0, 400, 400}, 0, false, {0, 0}, 10.0f};
constexpr Color32 kFill{200, 40, 40, 255};
constexpr Stroke kLine{1.5f, {40, 200, 40, 255}};

// The vertices and indices the body added to one window's list.
struct Added {
  int vertices = 0;
  int indices = 0;
  bool fill_colour = false;
  bool line_colour = false;
};
Added draw(UiDriver& d, const std::function<void(ImDrawList*)>& body) {
  Added out;
  d.frame([&] {
    test::in_window("kv_test_canvas", {0, 0}, {400, 400}, [&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const int v0 = list->VtxBuffer.Size, i0 = list->IdxBuffer.Size;
      body(list);
      out.vertices = list->VtxBuffer.Size - v0;
      out.indices = list->IdxBuffer.Size - i0;
      for (int i = v0; i < list->VtxBuffer.Size; ++i) {
        out.fill_colour |= list->VtxBuffer[i].col == to_imgui(kFill);
        out.line_colour |= list->VtxBuffer[i].col == to_imgui(kLine.color);
      }
    });
  });
  return out;
}

TEST(CanvasDrawHelpers, PolygonFillAndOutlineFollowTheirColoursAndPointCounts) {
  UiDriver d;
  PadRecord pad = test::rect_pad(1, 0, 0, 10, 10);
  pad.holes = {{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}};
  const Added with_hole =
      draw(d, [&](ImDrawList* l) { fill_polygon_on_screen(l, pad, kView, kFill, kLine); });
  EXPECT_TRUE(with_hole.fill_colour);
  EXPECT_TRUE(with_hole.line_colour);
  // The fill covers the ring but not the hole.
  const auto fills = test::fill_at(d.draw_data(), {170, 170});
  ASSERT_TRUE(fills);
  EXPECT_EQ(*fills, to_imgui(kFill));
  EXPECT_NE(test::fill_at(d.draw_data(), {200, 200}), std::optional<ImU32>(to_imgui(kFill)));

  // A 2-point hole is neither cut nor outlined: same as no hole at all.
  PadRecord two = pad;
  two.holes = {{{-1, -1}, {1, 1}}};
  PadRecord none = pad;
  none.holes.clear();
  const Added a =
      draw(d, [&](ImDrawList* l) { fill_polygon_on_screen(l, two, kView, kFill, kLine); });
  const Added b =
      draw(d, [&](ImDrawList* l) { fill_polygon_on_screen(l, none, kView, kFill, kLine); });
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(test::fill_at(d.draw_data(), {200, 200}), std::optional<ImU32>(to_imgui(kFill)));

  const Added no_fill =
      draw(d, [&](ImDrawList* l) { fill_polygon_on_screen(l, pad, kView, kTransparent, kLine); });
  EXPECT_FALSE(no_fill.fill_colour);
  EXPECT_TRUE(no_fill.line_colour);
  for (Stroke s : {Stroke{0.0f, kLine.color}, Stroke{2.0f, kTransparent}}) {
    const Added no_line =
        draw(d, [&](ImDrawList* l) { fill_polygon_on_screen(l, pad, kView, kFill, s); });
    EXPECT_TRUE(no_line.fill_colour);
    EXPECT_FALSE(no_line.line_colour);
  }
  const Ring line{{0, 0}, {5, 5}};
  EXPECT_EQ(
      draw(d, [&](ImDrawList* l) { fill_ring_on_screen(l, line, kView, kFill, kLine); }).vertices,
      0);
}

TEST(CanvasDrawHelpers, LargeFillsAreSplitBelowSixteenBitIndices) {
  UiDriver d;
  // A ring of 70,000 points: one mesh call would overflow ImGui's 16-bit indices.
  Ring ring;
  constexpr int n = 70000;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    ring.push_back({15 * std::cos(a), 15 * std::sin(a)});
  }
  std::size_t largest = 0;
  d.io().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // as the OpenGL back end
  d.frame([&] {
    test::in_window("kv_test_canvas", {0, 0}, {400, 400}, [&] {
      fill_ring_on_screen(ImGui::GetWindowDrawList(), ring, kView, kFill, {});
    });
  });
  for (const ImDrawList* list : std::span(d.draw_data().CmdLists, d.draw_data().CmdListsCount)) {
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // Every index of a command stays inside its vertex window.
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const unsigned idx = list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)];
        largest = std::max<std::size_t>(largest, idx);
        ASSERT_LT(cmd.VtxOffset + idx, static_cast<unsigned>(list->VtxBuffer.Size));
      }
    }
  }
  EXPECT_LT(largest, kMaxShapeVertices);
  EXPECT_EQ(test::fill_at(d.draw_data(), {200, 200}), std::optional<ImU32>(to_imgui(kFill)));
  EXPECT_NE(test::fill_at(d.draw_data(), {200, 30}), std::optional<ImU32>(to_imgui(kFill)));
}

TEST(CanvasDrawHelpers, DashedRectangleClampsTheRadiusAndRunsDashesAcrossCorners) {
  // 10 × 4 with radius 8: radius 2 (half the height).
  const std::vector<Vec2> small = rounded_rect_outline({0, 0, 10, 4}, 8.0f);
  ASSERT_EQ(small.size(), 37u);
  EXPECT_NEAR(small[0][0], 8.0f, 1e-5f);  // top edge starts at max x − r
  EXPECT_NEAR(small[0][1], 0.0f, 1e-5f);
  EXPECT_EQ(small.front(), small.back());

  // Radius 0: the walk starts at the top-right corner and runs down the right side in dashes
  // of 6 with gaps of 4; the dash reaching the next corner (at 40) continues along the bottom.
  const std::vector<Vec2> big = rounded_rect_outline({0, 0, 100, 40}, 0.0f);
  const auto dashes = dash_segments(big, 6.0f, 4.0f);
  ASSERT_GE(dashes.size(), 6u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(dashes[i][0][0], 100.0f);
    EXPECT_NEAR(dashes[i][1][1] - dashes[i][0][1], 6.0f, 1e-3f);
  }
  EXPECT_NEAR(dashes[1][0][1] - dashes[0][1][1], 4.0f, 1e-3f);
  EXPECT_EQ(dashes[4][0], (Vec2{100.0f, 40.0f}));  // the dash from 40 to 46 turns the corner
  EXPECT_NEAR(dashes[4][1][0], 94.0f, 1e-3f);
  // Radius 0: the right side's first dash continues the one that reached the corner.
  float covered = 0.0f;
  for (const auto& s : dashes) {
    covered += std::hypot(s[1][0] - s[0][0], s[1][1] - s[0][1]);
  }
  EXPECT_NEAR(covered, 280.0f * 0.6f, 6.0f);
  // dash + gap below 1 point: a period of 1.
  const auto fine = dash_segments(std::vector<Vec2>{{0, 0}, {10, 0}}, 0.3f, 0.2f);
  EXPECT_EQ(fine.size(), 10u);
}

TEST(CanvasDrawHelpers, RingsBoxIgnoresNanAndIsEmptyWithoutPoints) {
  const auto empty = rings_bbox({});
  EXPECT_GT(empty[0], empty[2]);
  EXPECT_TRUE(std::isinf(empty[0]));
  const std::vector<Ring> rings{{{1, 2}, {NAN, 9}, {-3, 4}}, {{0, -5}}};
  EXPECT_EQ(rings_bbox(rings), (std::array<double, 4>{-3, -5, 1, 9}));
}

TEST(CanvasDrawHelpers, LabelBoxSpansTextPlusMarginsAndTextIsTurned) {
  const ScreenRect box = hud_label_box(10, 10, {100, 14});
  EXPECT_EQ(box, (ScreenRect{10, 10, 122, 30}));
  UiDriver d;
  draw(d, [](ImDrawList* l) { canvas_hud_label(l, 10, 10, "12.50 mm"); });
  const auto glyphs = test::drawn_glyphs(d.draw_data(), {0, 0}, {400, 400});
  ASSERT_FALSE(glyphs.empty());
  EXPECT_GE(glyphs.front().min.x, 16.0f - 1.0f);  // the text starts 6 × 3 inside the box
  const auto bg = test::fill_at(d.draw_data(), {12, 12});
  ASSERT_TRUE(bg);
  EXPECT_EQ(*bg, to_imgui({14, 16, 20, 205}));

  // A quarter turn stands the text up: it runs down from its anchor.
  draw(d, [](ImDrawList* l) {
    add_text_turned(l, ImGui::GetFont(), 13.0f, {100, 100}, IM_COL32_WHITE, "WWWW", 1);
  });
  const auto turned = test::drawn_glyphs(d.draw_data(), {0, 0}, {400, 400});
  ASSERT_FALSE(turned.empty());
  float min_y = 1e9f, max_y = -1e9f, max_x = -1e9f;
  for (const auto& g : turned) {
    min_y = std::min(min_y, g.min.y);
    max_y = std::max(max_y, g.max.y);
    max_x = std::max(max_x, g.max.x);
  }
  EXPECT_GE(min_y, 99.0f);
  EXPECT_GT(max_y - min_y, 25.0f);  // four wide letters along y
  EXPECT_LE(max_x, 101.0f);         // and the line's height to the left of the anchor
}

TEST(CanvasDrawHelpers, BarDragValueStaysInRange) {
  UiDriver d;
  float z = 50.0f;  // out of range before any edit
  d.frame([&] {
    test::in_window("kv_test_bar", {0, 0}, {200, 40}, [&] {
      EXPECT_TRUE(bar_drag_value(&z, 0.2f, "Z×", "", "3D 厚度夸张倍数（拖拽或双击输入）", 1, 20));
    });
  });
  EXPECT_EQ(z, 20.0f);
  float y = 50.0f;
  d.drag({26, 11}, {400, 11}, [&] {
    test::in_window("kv_test_bar", {0, 0}, {200, 40},
                    [&] { bar_drag_value(&y, 0.5f, "Y ", "%", "剖面切开 Y 位置 %", 5, 95); });
  });
  EXPECT_LE(y, 95.0f);
  EXPECT_GT(y, 50.0f);
}

}  // namespace
}  // namespace kv::ui
