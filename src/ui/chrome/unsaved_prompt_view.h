#pragma once
// The unsaved-changes prompt on screen: a backdrop over the whole window that swallows every
// click beside the card, and a card of 390 × 152 points (narrower in a narrow window) with
// the warning title, the variant's message and the buttons Save / Discard / Cancel, right to
// left. The card is dragged by its top 26 points, within 8 points of the window's edges; the
// offset is kept while the prompt stays up and forgotten when it closes. Escape drops the
// parked command. What each answer does is app/unsaved_prompt.h's. GUI thread only.
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/unsaved_prompt.h"
#include "ui/theme/color.h"
#include "ui/theme/design_tokens.h"

namespace kv {
struct App;
struct FrameHooks;
class WindowRunner;
}  // namespace kv

namespace kv::ui {

inline constexpr const char* kUnsavedModalId = "kv_unsaved_confirm_modal";
inline constexpr const char* kUnsavedDragId = "kv_unsaved_confirm_modal_drag";
inline constexpr float kUnsavedCardHeight = 152.0f;

// The card's width in a screen `screen_width` points wide: min(max(w − 48, 260), 390).
float unsaved_card_width(float screen_width);
// The card's rectangle for a drag offset (clamped so the card keeps 8 points from the edges).
ImRect unsaved_card_rect(const ImRect& screen, ImVec2 offset);
// The largest offset the card may be dragged on each axis.
ImVec2 unsaved_card_travel(const ImRect& screen);

// The backdrop's colour: dark (0, 0, 0, 155), light (6, 9, 13, 110), premultiplied.
Color32 unsaved_backdrop_color(bool light);

// The texts of the two variants.
struct UnsavedPromptTexts {
  const char* title;
  const char* message;
  const char* save;
  const char* discard;
  const char* cancel;
};
UnsavedPromptTexts unsaved_prompt_texts(bool exit);

// Draws the backdrop and the card for one frame; the button clicked, if any.
std::optional<UnsavedAnswer> unsaved_confirm_window(const ImRect& screen, Color32 backdrop,
                                                    const DesignTokens& tokens, bool exit);

// The frame's step: nothing parked → the stored drag offset is forgotten; Escape → the
// command is dropped; otherwise the prompt is drawn and its answer goes to the hooks'
// `answer_unsaved_prompt` (the App's own answer when the hook is empty). Matches the frame's
// prompt slot.
void chrome_unsaved_prompt(App& app, bool escape_pressed, const FrameHooks& hooks,
                           WindowRunner* runner);

}  // namespace kv::ui
