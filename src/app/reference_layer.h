#pragma once
// A reference layer: the aperture Gerber of an earlier stencil laid over the board and
// compared with the own openings pad by pad; the record of a running reference job; and the
// one message such a job sends. The layers live in App (never in the project file); the
// jobs that load, realign and rebuild them belong to the reference comparison, and the job
// poll installs their results.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/channel.h"
#include "app/scene_types.h"
#include "core/geometry/geometry.h"
#include "core/gerber/layer.h"
#include "core/pads/pad_record.h"
#include "rules/compare.h"
#include "store/layer_colours.h"

namespace kv {

// Offsets of a reference layer, mm.
struct Offset2d {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Offset2d&, const Offset2d&) = default;
};

struct ReferenceLayer {
  std::uint64_t id = 0;
  std::string name;             // file name, or "reference.gbr"
  std::uint8_t bound_side = 0;  // side compared with: 0 top, 1 bottom
  Rgb colour{};
  bool visible = true;
  std::shared_ptr<const GerberLayer> source_layer;  // as parsed, before alignment
  std::vector<PadRecord> pads;                      // of the aligned reference
  SharedLayerMesh mesh;                             // of the aligned reference
  Offset2d offset;                                  // current total translation
  Offset2d mesh_offset;                             // translation at which pads and mesh were built
  std::uint8_t quarter_turns = 0;                   // 0..3
  bool mirrored = false;
  double tolerance_pct = 3.0;
  std::vector<CompareFinding> findings;
  std::uint64_t count_consistent = 0;
  std::uint64_t count_area_diff = 0;
  std::uint64_t count_only_ours = 0;
  std::uint64_t count_missing = 0;
  std::optional<std::size_t> current_finding;
  std::optional<std::size_t> selected_ref_pad;
  std::optional<BBox> compare_box;
  std::vector<BBox> ignore_areas;
  bool board_filter = false;
  std::uint8_t box_tool = 2;  // 0 ignore areas, 1 compare box, 2 none
  bool diff_xor = true;
  bool diff_outline = true;
  bool grey_consistent = true;
  float border_width = 0.02f;  // mm
  bool adjust_open = false;
  bool flashing = false;
  bool flash_hidden = false;
  bool mark_findings = false;
  std::uint8_t finding_filter = 255;  // 255: every kind but "一致"
  bool findings_list_open = true;
  bool two_point_mode = false;
  bool drag_mode = false;
  bool snap = true;
  std::optional<Point> two_point_ref;
  std::optional<std::size_t> drag_grab;
  std::optional<std::array<std::uint32_t, 2>> snap_target;
  std::array<float, 2> drag_delta{};
  std::array<float, 2> drag_aux{};
};

// A new reference layer parsed, aligned, meshed and compared.
struct ReferenceLoaded {
  std::string name;
  std::vector<PadRecord> pads;
  std::vector<CompareFinding> findings;
  std::uint64_t count_consistent = 0;
  std::uint64_t count_area_diff = 0;
  std::uint64_t count_only_ours = 0;
  std::uint64_t count_missing = 0;
  std::shared_ptr<const GerberLayer> source_layer;
  SharedLayerMesh mesh;
  std::string message;  // status text
  std::uint64_t sequence = 0;
  double tolerance_pct = 3.0;
  Offset2d offset;       // the estimated offset
  Offset2d mesh_offset;  // at which pads and mesh were built
  std::uint8_t bound_side = 0;
  Rgb colour{};
};

// An existing layer rebuilt (realigned, re-meshed or re-compared).
struct ReferenceUpdated {
  std::uint64_t layer_id = 0;
  std::vector<PadRecord> pads;
  std::vector<CompareFinding> findings;
  std::uint64_t count_consistent = 0;
  std::uint64_t count_area_diff = 0;
  std::uint64_t count_only_ours = 0;
  std::uint64_t count_missing = 0;
  SharedLayerMesh mesh;
  std::uint64_t sequence = 0;
  std::optional<Offset2d> offset;  // a new total offset, when the job found one
  Offset2d mesh_offset;
  std::optional<std::string> message;
};

struct ReferenceFailed {
  std::string text;
};

using ReferenceJobResult = std::variant<ReferenceLoaded, ReferenceUpdated, ReferenceFailed>;

enum class ReferenceJobKind : std::uint8_t { Load = 0, Rebuild = 1 };

struct PendingReferenceJob {
  ReferenceJobKind kind = ReferenceJobKind::Load;
  std::uint64_t layer_id = 0;  // rebuilds only
  Receiver<ReferenceJobResult> receiver;
  std::string label;
  double started_at = 0.0;
  std::uint64_t sequence = 0;
};

// The palette of new reference layers, in order.
inline constexpr std::array<Rgb, 6> kReferencePalette{{{255, 216, 56},
                                                       {255, 92, 168},
                                                       {255, 138, 61},
                                                       {56, 228, 255},
                                                       {179, 136, 255},
                                                       {163, 230, 53}}};

}  // namespace kv
