#pragma once
// The view switches the scenes are built from, as the 2-D and 3-D view tool bars set them,
// and the tints of the check highlight, which follow the dark theme whatever theme is shown.
#include "render/scene/scene_colours.h"

namespace kv {

struct SceneViewOptions {
  bool check_highlight = false;       // 2-D bar: tint openings by their findings off the review tab
  bool show_board = true;             // 3-D: the PCB substrate slab
  bool show_foil = true;              // 3-D: the foil sheets
  float z_scale = 8.0f;               // 3-D thickness exaggeration, 1..20
  bool section_cut_on = false;        // 3-D section cut
  float section_cut_percent = 50.0f;  // its y in percent of the board box height, 5..95
  friend bool operator==(const SceneViewOptions&, const SceneViewOptions&) = default;
};

// warn_fg_color and info_text_color of the dark theme; start-up sets the App's copy from the
// theme's tokens, so these only stand in until then (and in headless use).
inline constexpr HighlightTints kDarkCheckTints{{0xFF, 0x7A, 0x0C}, {0xAD, 0xBB, 0xFF}};

}  // namespace kv
