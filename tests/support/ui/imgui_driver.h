#pragma once
// Drives ImGui without a window for the tests of everything that draws: a context on the
// program's fonts and styles (the atlas is built once per test process and shared), a fixed
// display size and time step, and frames run with input written into ImGui's io the way the
// GLFW back end writes it (GLFW key codes). Gestures run the frames they take: a click is a
// frame to move, one to press and one to release.
//
// After a frame, `draw_data()` is what the renderer would draw; the helpers below read
// colours and shapes from it.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/theme/fonts.h"

namespace kv::test {

struct UiDriverOptions {
  ImVec2 display{1440.0f, 900.0f};
  float delta_time = 1.0f / 60.0f;
};

using UiFn = std::function<void()>;

class UiDriver {
 public:
  explicit UiDriver(UiDriverOptions options = {});
  ~UiDriver();
  UiDriver(const UiDriver&) = delete;
  UiDriver& operator=(const UiDriver&) = delete;

  ImGuiContext* context() const { return ctx_; }
  ImGuiIO& io() const;
  double time() const;
  const ImDrawData& draw_data() const;

  // One frame with the input as it stands. `ui` runs between NewFrame and Render.
  void frame(const UiFn& ui);
  void frames(int n, const UiFn& ui);
  // The time step of the following frames.
  void set_delta_time(float seconds);

  void move_mouse(ImVec2 p);
  void mouse_down(int button = 0);
  void mouse_up(int button = 0);
  void set_modifiers(bool ctrl, bool shift, bool alt);

  void hover(ImVec2 p, const UiFn& ui);
  void click(ImVec2 p, const UiFn& ui, int button = 0);
  void double_click(ImVec2 p, const UiFn& ui);
  // Press at `from`, move in `steps` equal steps to `to` (a frame each), release.
  void drag(ImVec2 from, ImVec2 to, const UiFn& ui, int steps = 4, bool release = true);
  void type(std::string_view utf8, const UiFn& ui);
  void press_key(int glfw_key, const UiFn& ui);

 private:
  ImGuiContext* ctx_ = nullptr;
  UiDriverOptions options_;
};

// A borderless window at `pos` of `size` (no padding, no title) around `body`: the container
// most tests draw their widget in.
void in_window(const char* name, ImVec2 pos, ImVec2 size, const UiFn& body,
               ImVec2 padding = {0.0f, 0.0f});

// The atlas every driver of the process shares, and the fonts in it.
ImFontAtlas& shared_test_atlas();
const ui::FontSet& shared_test_fonts();

// --- Reading the draw data ---

struct DrawnTriangle {
  ImVec2 p[3];
  ImVec2 uv[3];
  ImU32 col[3];
  ImVec4 clip;
};
std::vector<DrawnTriangle> drawn_triangles(const ImDrawData& data);

// Whether the triangle is half of a glyph's quad (text); every other triangle is a shape
// (fills, their anti-aliasing fringes and anti-aliased lines).
bool is_glyph(const DrawnTriangle& t);
bool is_solid(const DrawnTriangle& t);
// A filled shape or its fringe (drawn with the atlas' white pixel; lines are not).
bool is_fill(const DrawnTriangle& t);

// The colour of the top-most filled shape that covers `p` (fringes and lines ignored).
std::optional<ImU32> fill_at(const ImDrawData& data, ImVec2 p);
// The bounds of the plain shapes drawn in `color`, their anti-aliasing fringes counted as
// half a pixel outside the edge. None when nothing has that colour.
std::optional<ImRect> bounds_of_color(const ImDrawData& data, ImU32 color);
// Glyph quads (text) whose centre lies in the rectangle, and their colours.
struct DrawnGlyph {
  ImVec2 min, max;
  ImVec2 uv_min, uv_max;
  ImU32 color;
};
std::vector<DrawnGlyph> drawn_glyphs(const ImDrawData& data, ImVec2 min, ImVec2 max);
// The sum of the atlas' alpha over a glyph's texture rectangle: 0 for an empty glyph.
long atlas_ink(const ImFontAtlas& atlas, ImVec2 uv_min, ImVec2 uv_max);

// The premultiplied colour of a test's expectation as ImGui draws it.
ImU32 drawn(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

}  // namespace kv::test
