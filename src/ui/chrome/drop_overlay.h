#pragma once
// The file-drop overlay: a scrim over the whole window, a dashed border 20 points inside its
// edge and a card in the middle that says what letting go will do (open a folder, a ZIP
// archive, a project, the folder of a single Gerber file, or — Shift held over a loaded
// board — add a reference layer), with the dragged item's name. Its content is a plain
// function of the items, the Shift state, the theme and the fade; the drawing takes no
// pointer input, so the drop reaches the window beneath.
//
// The window library reports drops only (no drag-enter or drag-over), so the card is shown
// for the frame of a drop and fades out as the load starts; from hovered items (where a
// platform reports them) the same content is built. GUI thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "store/layer_colours.h"
#include "ui/theme/color.h"

namespace kv {
struct App;
}

namespace kv::ui {

struct FileDropOverlayContent {
  ImRect screen_rect;
  float fade = 0.0f;  // 0..1
  Color32 scrim_color;
  bool reference_mode = false;
  Color32 accent;  // before fading
  Color32 border_color;
  std::string glyph;  // one icon glyph, UTF-8
  Color32 glyph_color;
  std::string title;
  std::string name;  // may be empty
  std::string detail;
};

// `items`: the items over the window (the first decides), empty while none hovers; `dark`:
// the theme on screen; `blue_fill`: the fill of the theme's blue button; `compare_ref`: the
// stored colour of "CompareRef", if any.
FileDropOverlayContent file_drop_overlay_content(const std::vector<std::filesystem::path>& items,
                                                 bool shift_held, bool board_loaded,
                                                 ImRect screen_rect, float fade, bool dark,
                                                 Color32 blue_fill, std::optional<Rgb> compare_ref);

// The card's size in a screen `screen_width` points wide.
ImVec2 drop_card_size(float screen_width, bool has_name);
// The dashed border's rectangle, or none when it would be 60 points or less either way.
std::optional<ImRect> drop_border_rect(const ImRect& screen_rect);
// The Shift badge's text colour on `accent`: white up to luminance 150, else dark brown.
Color32 drop_badge_text_colour(Color32 accent);

// A rounded rectangle outlined in dashes (`dash` drawn, `gap` left) along its perimeter.
void paint_dashed_rounded_rect(ImDrawList* list, const ImRect& rect, float radius, float dash,
                               float gap, float width, Color32 colour);

// Draws the overlay; nothing while `fade` ≤ 0.01.
void file_drop_overlay_window(const FileDropOverlayContent& content);

// The overlay of this frame from the App: the fade runs towards 1 while items are over the
// window (a drop jumps to 1) and back to 0 over 0.12 s; a repaint follows 25 ms later while
// items hover, and every frame while it fades.
void show_file_drop_overlay(App& app);

}  // namespace kv::ui
