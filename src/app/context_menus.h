#pragma once
// The bodies of the four context menus as data: the canvas menu, the layer-row and
// aperture-row menus of the layer outliner, and the finding-row menu of the review tab. Each
// body is a list of rows (entry, header or separator) built from the inputs its owner hands
// over; an entry carries its glyph, label, optional tooltip and the action a click on it
// takes. Applying an action writes one request into the owner's slots, which the owner
// carries out after drawing, in the same frame. Entries that do not apply are left out, never
// disabled. Plain functions without state; the window chrome draws the rows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_types.h"
#include "app/panel_requests.h"
#include "dfm/dfm.h"

namespace kv {

enum class MenuRowKind : std::uint8_t { Entry, Header, Separator };

struct MenuRow {
  MenuRowKind kind = MenuRowKind::Entry;
  std::string glyph;          // one icon-font glyph (UTF-8); empty: the label alone
  bool filled_glyph = false;  // the glyph of the filled icon style
  std::string label;
  std::string tooltip;      // empty: none
  std::uint8_t action = 0;  // the menu's own action enumeration
};

struct MenuBody {
  float min_width = 0.0f;  // points
  std::vector<MenuRow> rows;
};

// The entries of the rows that are entries, in order (for tests and lookups).
std::vector<std::string> menu_entry_labels(const MenuBody& body);
// The action of the entry with this label; none when the body has no such entry.
std::optional<std::uint8_t> menu_action_of(const MenuBody& body, const std::string& label);

// --- Canvas menu ---

struct CanvasMenuInput {
  std::uint64_t selected_count = 0;
  std::optional<std::uint32_t> header_aperture_id;  // exactly one aperture selected
  std::vector<std::uint32_t> same_spec_ids;         // the selected aperture's size group
  bool via_avoid_offered = false;                   // the board has drill holes
  std::uint64_t selected_gerber_count = 0;
  std::optional<std::pair<std::uint64_t, std::uint32_t>> same_dcode_target;  // layer, D code
  friend bool operator==(const CanvasMenuInput&, const CanvasMenuInput&) = default;
};

struct CanvasMenuChoice {
  std::optional<std::vector<std::uint32_t>> select_ids;
  bool confirm = false;
  bool duplicate = false;
  bool one_to_one = false;
  bool exclude = false;
  bool delete_ = false;
  bool restore_auto = false;
  std::optional<double> size_offset_mm;
  bool rotate_90 = false;
  bool avoid_via = false;
  bool extract_gerber = false;
  std::optional<std::pair<std::uint64_t, std::uint32_t>> select_dcode;
  bool add_here = false;
  bool center_view = false;
  bool clear_selection = false;
  friend bool operator==(const CanvasMenuChoice&, const CanvasMenuChoice&) = default;
};

enum class CanvasMenuAction : std::uint8_t {
  SelectSameSpec,
  Confirm,
  Duplicate,
  OneToOne,
  Exclude,
  Delete,
  RestoreAuto,
  Shrink002,
  Shrink005,
  Grow002,
  Rotate90,
  AvoidVia,
  ExtractGerber,
  SelectDcode,
  AddHere,
  CenterView,
  ClearSelection,
};

inline constexpr float kCanvasMenuMinWidth = 176.0f;
MenuBody canvas_menu_body(const CanvasMenuInput& input);
void apply_canvas_menu_action(std::uint8_t action, const CanvasMenuInput& input,
                              CanvasMenuChoice& choice);

// --- Layer-row menu of the outliner ---

struct LayerRowMenuInput {
  std::size_t layer_index = 0;
  bool is_top_source = false;       // the board's top paste layer is this layer
  bool is_bottom_source = false;    // the same for the bottom
  std::string colour_key;           // of the layer's kind
  std::string role_name;            // the layer's display name, shown in the picker's title
  bool colour_stored = false;       // the colour map holds an entry for `colour_key`
  bool overlaid = false;            // the layer is in `overlay_layers`
  std::array<float, 4> row_rect{};  // min x, min y, max x, max y (points)
};

enum class LayerRowAction : std::uint8_t {
  UseAsTop,
  CancelTop,
  UseAsBottom,
  CancelBottom,
  PickColour,
  ResetColour,
  ToggleOverlay,
};

inline constexpr float kLayerRowMenuMinWidth = 160.0f;
MenuBody layer_row_menu_body(const LayerRowMenuInput& input);
void apply_layer_row_action(std::uint8_t action, const LayerRowMenuInput& input,
                            OutlinerRequests& requests);

// --- Aperture-row menu of the outliner (the two rows "顶层开孔" and "底层开孔") ---

struct ApertureRowMenuInput {
  std::uint8_t side = 0;  // 0 top, 1 bottom
  std::array<float, 4> row_rect{};
};
// The row's name, clear label and colour key by side.
const char* aperture_row_name(std::uint8_t side);
const char* aperture_row_clear_label(std::uint8_t side);
const char* aperture_row_colour_key(std::uint8_t side);

enum class ApertureRowAction : std::uint8_t {
  Regenerate,
  RestoreInitial,
  ClearSide,
  ClearAll,
  ToggleWireframe,
  PickColour,
};

inline constexpr float kApertureRowMenuMinWidth = 170.0f;
MenuBody aperture_row_menu_body(const ApertureRowMenuInput& input, bool wireframe);
// The wireframe entry flips `wireframe` and clears `scene_fingerprint` (the 2-D scene is then
// rebuilt); every other entry writes a request.
void apply_aperture_row_action(std::uint8_t action, const ApertureRowMenuInput& input,
                               OutlinerRequests& requests, bool& wireframe,
                               std::optional<std::uint64_t>& scene_fingerprint);

// --- Finding-row menu of the review tab ---

struct DfmRowMenuOutput {
  std::optional<std::uint32_t> locate_pad;
  bool locate_edit = false;
  std::vector<IgnoredIssueKey> ignore_keys;  // in push order
};

enum class DfmRowAction : std::uint8_t { LocateEdit, Ignore, IgnoreAllOfKind };

// The category name of a finding kind ("面积比不足" …).
const char* dfm_kind_category(DfmIssueKind kind);

inline constexpr float kDfmRowMenuMinWidth = 156.0f;
MenuBody dfm_row_menu_body(const DfmIssue& issue);
// `findings`: the side's findings that are not waived, whatever the review tab's filters.
void apply_dfm_row_action(std::uint8_t action, const DfmIssue& issue, bool bottom,
                          const std::vector<DfmIssue>& findings, DfmRowMenuOutput& out);

}  // namespace kv
