#pragma once
// Comparison of this side's openings with the pads of a reference stencil, opening by
// opening, and the translation that lays the reference onto the own openings.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"
#include "model/stencil.h"

namespace kv {

enum class CompareKind : std::uint8_t {
  Consistent = 0,   // matched, area within tolerance and centres at most 0.015 mm apart
  AreaDiff = 1,     // matched, area outside tolerance or centres further apart
  OnlyOurs = 2,     // an own opening without a reference pad within the radius
  MissingHere = 3,  // a reference pad that no own opening matched
};

// "一致", "面积差异", "仅本软件多开", "参考漏开孔".
std::string_view compare_kind_label(CompareKind k);

struct CompareFinding {
  CompareKind kind = CompareKind::Consistent;
  std::optional<std::int32_t> pad_id;    // absent for MissingHere
  std::optional<std::size_t> ref_index;  // matched or missing reference pad; absent for OnlyOurs
  Point center;                          // own pad centre; reference centre for MissingHere
  double own_area = 0.0;                 // mm²
  double ref_area = 0.0;                 // mm²
  double area_diff_pct = 0.0;
  std::string note;
};

struct CompareResult {
  std::vector<CompareFinding> findings;  // MissingHere, OnlyOurs, AreaDiff, Consistent
  std::size_t consistent = 0;
  std::size_t area_diff = 0;
  std::size_t only_ours = 0;
  std::size_t missing = 0;
};

// A translation in mm.
struct Offset2 {
  double dx = 0.0;
  double dy = 0.0;
  friend bool operator==(const Offset2&, const Offset2&) = default;
};

// The translation to add to the reference so that it lies on the own anchor points (the pad
// centres of the side's openings). Only the centre and the validity of `anchor_box` are read.
Offset2 estimate_reference_offset(const BBox& anchor_box, std::span<const Point> anchors,
                                  std::span<const PadRecord> reference);
// The same from bare reference centres.
Offset2 estimate_reference_offset(const BBox& anchor_box, std::span<const Point> anchors,
                                  std::span<const Point> reference_centres);

// Matches every own opening that has an outline with the nearest unmatched reference pad
// within `match_radius` (mm), in list order; `area_tolerance_pct` bounds a consistent area.
CompareResult compare_with_reference(std::span<const StencilAperture> own,
                                     std::span<const PadRecord> reference, double match_radius,
                                     double area_tolerance_pct);

}  // namespace kv
