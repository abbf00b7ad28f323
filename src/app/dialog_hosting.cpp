// Hosting rules of the in-app windows, and the answers of the picker, help and about.
#include "app/dialog_hosting.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/layer_colour.h"
#include "app/unsaved_prompt.h"
#include "render/scene/scene_colours.h"

namespace kv {

// A window held in an optional is open exactly while the optional has a value; the others have a
// flag, and the prompt is asked of unsaved_prompt_open. There is no default case, so compilers can
// warn about an enumerator left out.
bool in_app_window_open(const App& app, InAppWindow w) {
  switch (w) {
    case InAppWindow::ColourPicker:
      return app.colour_picker.has_value();
    case InAppWindow::AddAperture:
      return app.add_aperture_dialog.has_value();
    case InAppWindow::Experience:
      return app.experience_window_open;
    case InAppWindow::ApertureTables:
      return app.aperture_tables_open;
    case InAppWindow::Help:
      return app.help_open;
    case InAppWindow::About:
      return app.about_open;
    case InAppWindow::UnsavedPrompt:
      return unsaved_prompt_open(app);
  }
  return false;
}

// The ids are string literals, so the views returned here and collected by closed_window_drag_ids
// stay valid for the whole run.
std::optional<std::string_view> in_app_window_drag_id(InAppWindow w) {
  switch (w) {
    case InAppWindow::ColourPicker:
      return std::nullopt;
    case InAppWindow::AddAperture:
      return "kv_add_aperture_modal_drag";
    case InAppWindow::Experience:
      return "kv_experience_modal_drag";
    case InAppWindow::ApertureTables:
      return "kv_aperture_table_modal_drag";
    case InAppWindow::Help:
      return "kv_help_modal_drag";
    case InAppWindow::About:
      return "kv_about_modal_drag";
    case InAppWindow::UnsavedPrompt:
      return "kv_unsaved_confirm_modal_drag";
  }
  return std::nullopt;
}

std::vector<std::string_view> closed_window_drag_ids(const App& app) {
  std::vector<std::string_view> ids;
  for (InAppWindow w : kInAppWindowOrder) {
    if (in_app_window_open(app, w)) continue;
    if (auto id = in_app_window_drag_id(w)) ids.push_back(*id);
  }
  return ids;
}

// The colour channels are already scaled by alpha, so each must stay at or below it, as 5, 7 and
// 10 do under 85.
std::optional<Rgba8> modal_dim_colour(InAppWindow w, bool dark) {
  switch (w) {
    case InAppWindow::AddAperture:
      return dark ? Rgba8{0, 0, 0, 130} : Rgba8{5, 7, 10, 85};
    case InAppWindow::Experience:
      return dark ? Rgba8{0, 0, 0, 150} : Rgba8{6, 8, 12, 100};
    case InAppWindow::Help:
      return dark ? Rgba8{0, 0, 0, 155} : Rgba8{6, 8, 12, 105};
    case InAppWindow::About:
      return dark ? Rgba8{0, 0, 0, 145} : Rgba8{6, 7, 11, 95};
    case InAppWindow::UnsavedPrompt:
      return dark ? Rgba8{0, 0, 0, 155} : Rgba8{6, 9, 13, 110};
    case InAppWindow::ColourPicker:
    case InAppWindow::ApertureTables:
      return std::nullopt;
  }
  return std::nullopt;
}

Rgb picker_current_colour(const App& app, std::string_view key) {
  // A loaded reference layer's own colour returns at once, ahead of any stored colour. An id with
  // no loaded layer falls through to the key rules below.
  if (auto id = compare_ref_layer_id(key)) {
    for (const ReferenceLayer& l : app.reference_layers) {
      if (l.id == *id) return l.colour;
    }
  }
  Rgb colour{200, 200, 200};
  if (key == kStencilApertureTopColourKey) {
    colour = kStencilApertureTopDefault;
  } else if (key == kStencilApertureBottomColourKey) {
    colour = kStencilApertureBottomDefault;
  } else if (key == kCompareRefColourKey) {
    colour = kCompareRefDefaultColour;
  } else if (app.board) {
    for (const LayerRecord& r : app.board->layers) {
      if (layer_colour_key(r.layer_class.kind, r.layer_class.side, r.path) != key) continue;
      const Rgba c = layer_kind_colour(r.layer_class.kind, r.layer_class.side, r.path);
      // Floats in 0..1 become bytes by rounding, and input beyond that is clamped: 0.5 gives
      // 127.5, rounded to 128, and 1.2 gives 306, clamped to 255.
      auto ch = [](float v) {
        return static_cast<std::uint8_t>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f));
      };
      colour = {ch(c[0]), ch(c[1]), ch(c[2])};
      break;
    }
  }
  // Looked up last so that a stored colour replaces whichever default was found.
  if (auto it = app.layer_colours.find(std::string(key)); it != app.layer_colours.end()) {
    colour = it->second;
  }
  return colour;
}

// The inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
// With a width of 1000, x = 900 becomes 708; with a width of 250 the bound 250 − 292 is raised to
// 8 and x is 8.
std::array<float, 2> clamp_picker_position(std::array<float, 2> p, std::array<float, 2> s) {
  return {std::clamp(p[0], 8.0f, std::max(8.0f, s[0] - 292.0f)),
          std::clamp(p[1], 40.0f, std::max(40.0f, s[1] - 340.0f))};
}

void host_colour_picker(App& app, bool escape, std::array<float, 2> screen, PointerClick click,
                        const std::function<ColourPickerAnswer(const ColourPickerView&)>& show) {
  if (!app.colour_picker) return;
  if (escape) {
    app.colour_picker.reset();
    return;
  }
  // A copy, so the key stays usable below even if the stored target changes while show runs.
  const ColourPickerTarget target = *app.colour_picker;
  ColourPickerView view{target.key, target.title, picker_current_colour(app, target.key),
                        clamp_picker_position(target.position, screen)};
  const ColourPickerAnswer a = show(view);
  // Restoring the default wins over a colour reported in the same frame.
  if (a.restore_default) {
    set_layer_colour(app, target.key, std::nullopt);
  } else if (a.colour) {
    if (a.dragging) {
      preview_layer_colour(app, target.key, *a.colour);
    } else {
      set_layer_colour(app, target.key, *a.colour);
    }
  }
  bool outside = false;
  // The edges count as inside, and a press without a known position closes nothing. The colour was
  // applied above, so closing does not lose this frame's change.
  if (click.primary_pressed && click.position) {
    const auto& p = *click.position;
    outside = p[0] < a.rect.min[0] || p[0] > a.rect.max[0] || p[1] < a.rect.min[1] ||
              p[1] > a.rect.max[1];
  }
  if (a.close || outside) app.colour_picker.reset();
}

// Bytes outside A to Z, UTF-8 sequences included, pass unchanged: " Pad 开孔 " becomes "pad 开孔".
std::string help_search_text(std::string_view query) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!query.empty() && space(query.front())) query.remove_prefix(1);
  while (!query.empty() && space(query.back())) query.remove_suffix(1);
  std::string out(query);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void host_help(App& app, bool escape, const std::function<bool(const std::string&)>& show) {
  if (!app.help_open) return;
  if (escape) {
    // The raw query is tested, not the trimmed one, so a query of spaces alone takes one Escape to
    // clear and a second to close.
    if (!app.help_query.empty()) {
      app.help_query.clear();
    } else {
      app.help_open = false;
    }
    return;
  }
  if (show(help_search_text(app.help_query))) app.help_open = false;
}

void host_about(App& app, bool escape, const std::function<AboutAnswer()>& show) {
  if (!app.about_open) return;
  if (escape) {
    app.about_open = false;
    return;
  }
  // The two answers are independent: asking for help leaves About open unless close is set as
  // well.
  const AboutAnswer a = show();
  if (a.close) app.about_open = false;
  if (a.help) app.help_open = true;
}

// False means closed, whether it was so before or Escape did it now, so the caller draws the
// window on true alone.
bool escape_in_app_window(App& app, InAppWindow w, bool escape) {
  if (!in_app_window_open(app, w)) return false;
  if (!escape) return true;
  switch (w) {
    case InAppWindow::ColourPicker:
      app.colour_picker.reset();
      break;
    case InAppWindow::AddAperture:
      app.add_aperture_dialog.reset();
      break;
    case InAppWindow::Experience:
      app.experience_window_open = false;
      break;
    case InAppWindow::ApertureTables:
      app.aperture_tables_open = false;
      break;
    case InAppWindow::Help:
      app.help_open = false;
      break;
    case InAppWindow::About:
      app.about_open = false;
      break;
    case InAppWindow::UnsavedPrompt:
      dismiss_unsaved_prompt(app);
      break;
  }
  return false;
}

}  // namespace kv
