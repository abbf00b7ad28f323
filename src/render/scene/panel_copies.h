#pragma once
// The step-and-repeat copies of the board that both scene builders draw: columns × rows
// copies at the board's size plus the gaps, and the bound of the whole panel. The number of
// copies is capped so that a mistyped layout never allocates millions of instances.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/geometry.h"
#include "render/scene/gpu_formats.h"
#include "render/scene/mesh.h"

namespace kv {

// The layout the canvas shows; 0 columns or rows count as 1. Gaps between copies in µm.
struct PanelLayout {
  std::uint64_t columns = 1;
  std::uint64_t rows = 1;
  std::int32_t gap_x_um = 0;
  std::int32_t gap_y_um = 0;
  friend bool operator==(const PanelLayout&, const PanelLayout&) = default;
};

inline constexpr std::uint64_t kMaxPanelCopies = 10000;
// Panel copies × openings: the SDF instances a 2-D scene would hold.
inline constexpr std::uint64_t kMaxPanelInstances = 5000000;

// Copies of the layout (columns × rows, each at least 1), saturated at the u64 maximum.
std::uint64_t panel_copy_count(const PanelLayout& layout);

// Why the layout cannot be shown with `openings` apertures, as the status text; none when it
// can.
std::optional<std::string> panel_layout_refusal(const PanelLayout& layout, std::uint64_t openings);

struct PanelCopies {
  std::vector<Vec2f> offsets;  // rows outer, columns inner; the first is (0, 0)
  Box4f bounds = kEmptyBox4f;  // board minimum to the far corner of the last copy
};

// The copies of a board with box `board_box`. The size per axis is the box extent, at least
// 1 mm, and (1, 1) for an empty box, whose copies start at the origin. A layout refused for
// `openings` apertures is drawn as one copy.
PanelCopies panel_copies(const BBox& board_box, const PanelLayout& layout, std::uint64_t openings);

}  // namespace kv
