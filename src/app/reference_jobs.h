#pragma once
// Starting the reference-layer jobs from the GUI thread: loading a reference Gerber as a new
// layer, rebuilding a layer's comparison against the current openings, and the automatic
// alignment; and the points the alignment anchors on. Each start raises
// `reference_job_counter` and lists the job in `pending_reference_jobs` with that sequence
// number; the job poll installs the result (reference_results.cpp). Workers get copies and
// shared references only; a failed read reaches the user as "参考层加载失败: {}".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/geometry/geometry.h"

namespace kv {

struct App;
struct ReferenceLayer;

// The match radius of a comparison, mm.
inline constexpr double kReferenceMatchRadius = 0.15;

// The layer at `active_reference` when that is set and inside the list, else the first
// layer; none without layers.
std::optional<std::size_t> active_reference_index(const App& app);

// Reads one Gerber file as a new reference layer compared with the acting side's openings.
// Label "正在解析并对齐参考层：{}".
void load_reference_layers(App& app, const std::filesystem::path& path);

// Compares the layer with the current openings of its side again, with its current settings.
// Nothing for an id no layer has. Label "正在重建参考对比层与焊盘比对…".
void recompare_reference_layer(App& app, std::uint64_t layer_id);

// The centres of the acting side's openings; without openings the centres of the objects of
// the side's first parsed solder-mask layer, else of its first parsed copper layer; else none.
std::vector<Point> reference_anchor_points(const App& app);

// The automatic alignment of the active reference layer (nothing without a board or a
// reference layer): anchors, the optional board box, a new sequence number, and a rebuild
// job "正在自动对齐参考对比层…" that moves the layer onto the anchors and compares again.
void start_auto_align_job(App& app);

// The board box of an alignment, when the layer asks for one: the board's box grown by
// 0.5 mm; when that box is empty the union of the openings' boxes grown by 1 mm; else none.
std::optional<BBox> alignment_board_box(const App& app, const ReferenceLayer& layer);

}  // namespace kv
