#pragma once
// What the frame hands to the overlays that lie over the whole window: which long job the
// loading overlay reports with its texts and progress bar, the lines of the small
// background-jobs overlay, and the file-drop card's glyph, texts, colours and scale. Plain
// functions of the App and the frame's input; the chrome draws the results. Elapsed times
// are the App clock's seconds since a job's start instant.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_input.h"
#include "store/layer_colours.h"

namespace kv {

struct App;

// Colours with straight or premultiplied alpha, as each field says; channels 0..255.
using Rgba8 = std::array<std::uint8_t, 4>;

struct LoadingOverlayContent {
  std::string title;
  std::string detail;
  bool bar = false;      // a determinate progress bar is shown
  float fraction = 0.f;  // 0..1
};

// The first of: board load, two-side pad extraction, one-layer extraction, export, the first
// reference job once it has run 80 ms. None when nothing the user waits for runs.
std::optional<LoadingOverlayContent> loading_overlay_content(const App& app);

// The detail line and bar of a load from its progress values (stage 0 listing, 1 parsing,
// 2 building) and its elapsed seconds.
LoadingOverlayContent load_progress_detail(std::uint64_t done, std::uint64_t total,
                                           std::uint8_t stage, float elapsed_s);

// round(fraction × 100), half away from zero; negative gives 0.
std::uint32_t progress_percent(float fraction);

// Whole milliseconds of an elapsed time in seconds.
std::int64_t whole_ms(double elapsed_s);

// The background-jobs overlay's lines (shown only when there is no loading overlay): a
// recompute from 60 ms on; a 3-D build at once while no 3-D scene exists, else from 60 ms on.
std::vector<std::string> background_job_lines(const App& app);
inline constexpr std::array<float, 2> kBackgroundJobsOffset{0.f, 46.f};  // points

// The file-drop card's icon glyph, texts and whether the drop would add a reference layer.
struct DropOverlayTexts {
  char32_t glyph = 0;
  std::string title;
  std::string subtitle;
  bool reference = false;
};

// `drop_extension` (the dropped name's lower-cased extension) is declared in app/file_drop.h.

// Shift counts as held for the drop card when the drag's Shift latch is set or the frame
// reports the Shift modifier (the window fills that from the key state it tracks).
bool drop_shift_held(const App& app, const FrameInput& input);

// Chosen from the first collected path (none: the hovered entries carry no path).
DropOverlayTexts drop_overlay_texts(const std::optional<std::filesystem::path>& first_path,
                                    bool shift_held, bool board_loaded);

struct DropOverlayColours {
  Rgba8 scrim{};     // premultiplied
  Rgba8 accent{};    // the accent × t × 0.95 (reference) or × t × 0.85
  Rgba8 accent_t{};  // the accent × t
};

// `dark`: the current theme; `theme_accent`: its accent token (used outside the reference
// row); `compare_ref`: the stored colour of "CompareRef", if any.
DropOverlayColours drop_overlay_colours(bool dark, float t, bool reference,
                                        std::optional<Rgb> compare_ref, Rgba8 theme_accent);

// The card's scale about the screen centre while it fades in: 0.96 at t = 0, 1 at t = 1.
float drop_overlay_scale(float t);

// Ids of the overlays and of the fade animation.
inline constexpr const char* kLoadingOverlayId = "kv_loading_overlay";
inline constexpr const char* kFileDropOverlayId = "kv_file_drop_overlay";
inline constexpr const char* kFileDropOverlayAnimId = "kv_file_drop_overlay_anim";
inline constexpr float kFileDropFadeSeconds = 0.12f;

}  // namespace kv
