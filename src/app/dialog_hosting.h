#pragma once
// Hosting the in-app windows after the overlays, in a fixed order: colour picker, add custom
// aperture, experience library, D-code and drill tables, help, about, unsaved-changes prompt.
// Every frame a closed window's stored drag offset is forgotten (it reopens centred); an open
// one closes at once on Escape (the help window with a search text empties the text first;
// the prompt treats Escape as Cancel); otherwise it is shown and its answers are applied
// before the next window. This file holds those rules and the answers of the colour picker,
// help and about; the window bodies are drawn by the UI through the `show` callbacks.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/overlay_content.h"
#include "store/layer_colours.h"

namespace kv {

struct App;

enum class InAppWindow : std::uint8_t {
  ColourPicker,
  AddAperture,
  Experience,
  ApertureTables,
  Help,
  About,
  UnsavedPrompt,
};
inline constexpr std::array<InAppWindow, 7> kInAppWindowOrder{
    InAppWindow::ColourPicker,   InAppWindow::AddAperture, InAppWindow::Experience,
    InAppWindow::ApertureTables, InAppWindow::Help,        InAppWindow::About,
    InAppWindow::UnsavedPrompt};

bool in_app_window_open(const App& app, InAppWindow w);
// The drag id under which the toolkit keeps a window's drag offset; none for the picker
// (it keeps its own position).
std::optional<std::string_view> in_app_window_drag_id(InAppWindow w);
// The drag ids of the windows closed now, in hosting order: the host forgets their offsets.
std::vector<std::string_view> closed_window_drag_ids(const App& app);

// The premultiplied screen dim behind a modal window; none for the picker and the tables.
std::optional<Rgba8> modal_dim_colour(InAppWindow w, bool dark);

// --- Colour picker ---

inline constexpr const char* kColourPickerId = "kv_layer_color_picker";
inline constexpr Rgb kStencilApertureTopDefault{89, 168, 255};
inline constexpr Rgb kStencilApertureBottomDefault{71, 204, 158};

// The colour the picker starts from: a loaded reference layer's own colour for
// "CompareRef#{id}"; else the key's default (special keys, the first board layer with that
// key, else (200, 200, 200)) replaced by a stored colour.
Rgb picker_current_colour(const App& app, std::string_view key);

// The stored position clamped to x ∈ [8, max(8, W − 292)], y ∈ [40, max(40, H − 340)].
std::array<float, 2> clamp_picker_position(std::array<float, 2> position,
                                           std::array<float, 2> screen);

struct ScreenRect {
  std::array<float, 2> min{};
  std::array<float, 2> max{};
};

// What the picker reports in one frame.
struct ColourPickerAnswer {
  bool restore_default = false;
  std::optional<Rgb> colour;  // the colour changed to this
  bool dragging = false;      // the change comes from a drag still held
  bool close = false;
  ScreenRect rect;  // what the picker occupied
};

// What the picker is shown with.
struct ColourPickerView {
  std::string key;
  std::string title;
  Rgb colour{};
  std::array<float, 2> position{};
};

// The pointer's primary press this frame and its latest position (screen points).
struct PointerClick {
  bool primary_pressed = false;
  std::optional<std::array<float, 2>> position;
};

// Nothing while closed; Escape closes; else shows and applies: restore default, else a
// colour change (a drag only previews; the release saves and rebuilds once), then closes on
// its request or on a primary press outside its rectangle.
void host_colour_picker(App& app, bool escape, std::array<float, 2> screen, PointerClick click,
                        const std::function<ColourPickerAnswer(const ColourPickerView&)>& show);

// --- Help and about ---

// The query trimmed of white space, ASCII letters lower-cased.
std::string help_search_text(std::string_view query);

// Escape empties a non-empty query, else closes; otherwise `show` gets the trimmed query and
// returns whether the user closed the window.
void host_help(App& app, bool escape, const std::function<bool(const std::string& query)>& show);

struct AboutAnswer {
  bool close = false;
  bool help = false;
};
// Escape closes; otherwise shows: close clears `about_open`, help sets `help_open`.
void host_about(App& app, bool escape, const std::function<AboutAnswer()>& show);

// The plain Escape rule of the add-aperture, experience and tables windows: closes the
// window when open. Returns whether it is still open (and so to be shown).
bool escape_in_app_window(App& app, InAppWindow w, bool escape);

}  // namespace kv
