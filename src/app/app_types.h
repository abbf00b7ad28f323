#pragma once
// Small records and enumerations of the application state: view modes, panel choices, the
// 3-D camera, keys of selected raw objects and waived findings, dialog states, the pad-tab
// and calculator inputs, the export switches and the file commands.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/pads/pad_record.h"
#include "dfm/dfm.h"
#include "model/panel_board.h"

namespace kv {

enum class CanvasTool : std::uint8_t { Select, ZoomBox, Measure, VertexEdit, BooleanEdit };

enum class InspectorTab : std::uint8_t { Stencil, Rules, Pad, Stats, Review, Output };

// A selected raw Gerber object: index of its layer record and of the object in the layer.
struct GerberObjectRef {
  std::size_t layer = 0;
  std::size_t object = 0;
  friend auto operator<=>(const GerberObjectRef&, const GerberObjectRef&) = default;
};

// The 3-D view's camera: radians, board millimetres.
struct OrbitCamera {
  float yaw = -0.65f;
  float pitch = 0.72f;  // within ±1.54
  float distance = 240.0f;
  std::array<float, 3> target{};
  friend bool operator==(const OrbitCamera&, const OrbitCamera&) = default;
};

// A review finding the user waived: pad, side and kind.
struct IgnoredIssueKey {
  std::int32_t pad_id = 0;
  bool bottom = false;
  DfmIssueKind kind = DfmIssueKind::ManualReview;
  friend auto operator<=>(const IgnoredIssueKey&, const IgnoredIssueKey&) = default;
};

// The drill size highlighted from the tables window.
struct DrillHighlight {
  std::int32_t diameter_um = 0;  // round(diameter × 1000), saturating
  std::uint8_t kind = 0;         // 0 round, 1 slot
  friend bool operator==(const DrillHighlight&, const DrillHighlight&) = default;
};

// The open layer colour picker: the colour key, its title and where it was opened.
struct ColourPickerTarget {
  std::string key;
  std::string title;
  std::array<float, 2> position{};
};

// The values of the open add-custom-aperture dialog.
struct AddApertureDialog {
  std::uint8_t side = 0;  // 0 top, 1 bottom
  PadShape shape = PadShape::Rectangle;
  double center_x = 0.0;
  double center_y = 0.0;
  double width = 1.0;
  double height = 1.0;
  double corner_radius = 0.12;
};

// The pad tab's edit fields (mm, mm², percent).
struct PadTabInputs {
  double offset_mm = -0.05;
  double resize_pct_x = 90.0;
  double resize_pct_y = 90.0;
  double resize_mm_w = 1.0;
  double resize_mm_h = 1.0;
  double area_pct = 90.0;
  double area_mm2 = 1.0;
  double auto_bridge_cell_mm = 2.0;
  double auto_bridge_width_mm = 0.3;
  double pair_gap_mm = 0.6;
  double move_dx_mm = 0.05;
  double move_dy_mm = 0.0;
  bool resize_in_mm = false;  // scale inputs in mm instead of %
  bool area_in_mm2 = false;   // area input in mm² instead of %
};

// The through-hole reflow (pin-in-paste) calculator's inputs.
struct PipCalcInputs {
  double board_thickness = 1.6;
  double pth_diameter = 1.0;
  double pin_width = 0.64;
  double pin_height = 0.64;
  double stencil_thickness = 0.15;
  double opening_area = 3.5;
  double solder_fraction = 0.5;
  double target_fill_pct = 75.0;
  bool square_pin = false;
  friend bool operator==(const PipCalcInputs&, const PipCalcInputs&) = default;
};

// What the export writes.
struct ExportOptions {
  bool dxf = false;
  bool gerber = true;
  bool gbr_extension = true;
  bool csv = false;
  bool svg = false;
  bool report = false;
  bool top = true;
  bool bottom = true;
  bool glue_stencil = true;
  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

// A further board merged onto the same foil (name, openings, outline, placement, box).
using MergedBoard = PanelBoard;

enum class FileCommandKind : std::uint8_t {
  Exit = 0,
  OpenFolderDialog = 1,
  OpenZipDialog = 2,
  OpenProjectDialog = 3,
  OpenPath = 4,
  OpenRecent = 5,
  OpenProject = 6,
};

// A file command, run at once or parked by the unsaved-changes prompt; `path` is the payload
// of OpenPath, OpenRecent and OpenProject.
struct FileCommand {
  FileCommandKind kind = FileCommandKind::Exit;
  std::filesystem::path path;
  friend bool operator==(const FileCommand&, const FileCommand&) = default;
};

}  // namespace kv
