#pragma once
// What the two side panels ask of the frame. While drawn, the layer outliner and the inspector
// only fill a request record; right after each panel returns the frame carries the requests
// out, in the fixed order of the fields below (outliner first, then the inspector's two).
// Records live for one frame. Stale ids or indices do nothing; messages go to the status
// line alone unless a request says it uses set_status. GUI thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_types.h"
#include "app/ui_services.h"

namespace kv {

struct App;

// Locating one finding of the active reference layer.
struct LocateDifference {
  double x = 0.0;  // mm
  double y = 0.0;
  std::size_t finding = 0;
  std::optional<std::uint32_t> pad_id;  // own pad to select
};

// One layer of the board as one side's aperture source.
struct LayerSourceRequest {
  std::uint8_t side = 0;  // 0 top, 1 bottom
  std::size_t layer = 0;
};

// The outliner's requests, in handling order.
struct OutlinerRequests {
  bool load_reference_files = false;
  bool auto_align = false;                       // } at most one of these three per frame,
  std::optional<std::uint64_t> recompare_layer;  // } in this priority
  bool recompare_all = false;                    // }
  std::optional<std::uint64_t> remove_reference;
  std::optional<ColourPickerTarget> open_colour_picker;
  std::optional<std::string> reset_colour;
  std::optional<std::size_t> difference_row;  // index into the active layer's findings
  bool export_difference_report = false;
  std::optional<LocateDifference> locate_difference;
  bool rederive_side = false;
  bool hide_all_overlays = false;
  bool show_all_overlays = false;
  std::optional<std::size_t> toggle_overlay;
  bool regenerate = false;
  bool restore_initial = false;
  bool clear_all = false;
  std::optional<LayerSourceRequest> use_layer_source;
  std::optional<std::uint8_t> cancel_source;  // side: 0 top, 1 bottom
};

// The inspector's request slots.
struct InspectorRequests {
  bool recompute = false;
  std::optional<std::uint32_t> locate_pad;
};

void handle_outliner_requests(App& app, const OutlinerRequests& requests);
void handle_inspector_requests(App& app, const InspectorRequests& requests);

// --- The single requests (called by the handlers above; exposed for the canvas and tests) ---

// Takes the first layer with the id out of the list; the layer now at its place becomes
// active (the new last one when the last was removed); none left: no active layer.
void remove_reference_layer(App& app, std::uint64_t layer_id);

// Replaces the own pad's opening by the reference shape ("面积差异") or adds the reference
// pad as a new pad ("参考漏开孔"); both take an undo step.
void act_on_difference_row(App& app, std::size_t finding_index);

// "{}_compare_diff.csv" with every '.' of the layer name made '_'.
std::string difference_report_file_name(std::string_view layer_name);
void export_difference_report(App& app);

void locate_difference(App& app, const LocateDifference& request);

void hide_all_overlays(App& app);
void show_all_overlays(App& app);
void toggle_overlay(App& app, std::size_t layer_index);

// Removes the side's paste-source layer and all its pads (one undo step), set_status
// "已取消{}开孔来源并清空{}开孔（Ctrl+Z 可恢复）". Nothing when the side has neither.
void cancel_aperture_source(App& app, std::uint8_t side);

// Selects the pad and, when the acting side has an opening for it, centres the 2-D view on
// it (zoom at least 40) and aims the 3-D camera at it (distance at most 30).
void locate_aperture(App& app, std::uint32_t pad_id);

// The reference-layer file dialog ("选择参考开孔 Gerber 文件…").
FileDialog reference_files_dialog();

}  // namespace kv
