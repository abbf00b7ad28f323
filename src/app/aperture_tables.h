#pragma once
// The D-code and drill tables window's part of the frame: which Gerber layer its D-code tab
// shows (kept valid every frame), its size, and what its row requests do to the canvas —
// select every object of one D code, highlight every hole of one drill size, optionally
// zooming onto them. The window body (tabs, rows, the object lists and boxes of a request)
// is the UI's; GUI thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/geometry/geometry.h"

namespace kv {

struct App;

inline constexpr const char* kApertureTablesId = "kv_aperture_table_modal";
inline constexpr const char* kApertureTablesDragId = "kv_aperture_table_modal_drag";

// A parsed Gerber layer of the board: its index and file name.
struct TableLayer {
  std::size_t index = 0;
  std::string name;
};

// Every layer record holding a parsed Gerber layer, in board order; empty without a board.
std::vector<TableLayer> aperture_table_layers(const App& app);

// The kept choice when it is listed, else the first listed overlay layer, else the first
// listed layer, else none.
std::optional<std::size_t> choose_table_layer(const std::vector<TableLayer>& layers,
                                              std::optional<std::size_t> kept,
                                              const std::set<std::size_t>& overlays);

// Width clamp(W − 48, 500, 780), height clamp(H − 48, 380, 540), in points.
std::array<float, 2> aperture_tables_size(std::array<float, 2> screen);

struct SelectDcodeRequest {
  std::size_t layer = 0;
  std::vector<std::size_t> objects;
  BBox box;
  bool locate = false;
  std::string label;
};

struct HighlightDrillRequest {
  std::int32_t diameter_um = 0;
  std::uint8_t kind = 0;  // 0 round, 1 slot
  BBox box;
  bool locate = false;
  std::string label;
};

struct ApertureTablesAnswer {
  bool close = false;
  bool clear_highlight = false;
  std::optional<SelectDcodeRequest> select_dcode;
  std::optional<HighlightDrillRequest> highlight_drill;
};

// The zoom that shows a box: clamp(520 / (1.35 × max(w, h, 0.5 mm)), 1, 260) points per mm.
float locate_box_zoom(const BBox& box);
// Cancels a smooth zoom, centres the 2-D view on the box and zooms onto it.
void locate_box(App& app, const BBox& box);

void select_dcode_objects(App& app, const SelectDcodeRequest& request);
void highlight_drill_size(App& app, const HighlightDrillRequest& request);
void apply_aperture_tables_answer(App& app, const ApertureTablesAnswer& answer);

// The window's step of the frame: closed without a board; otherwise the layer choice is
// made valid and `show` (given the layer list and the window size) returns its answer.
void host_aperture_tables(App& app, bool escape, std::array<float, 2> screen,
                          const std::function<ApertureTablesAnswer(
                              const std::vector<TableLayer>&, std::array<float, 2> size)>& show);

}  // namespace kv
