#pragma once
// The records of a design-for-manufacture review: the findings of one side's openings, their
// report (counts by severity and kind) and the thresholds beside those of the process
// parameters. Lengths in mm, areas in mm², coverages in percent.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/geometry.h"

namespace kv {

enum class DfmSeverity : std::uint8_t { Error = 0, Warning = 1, Hint = 2 };

enum class DfmIssueKind : std::uint8_t {
  AreaRatio = 0,
  AspectRatio = 1,
  ViaInside = 2,
  WebWidth = 3,
  Duplicate = 4,
  OverMask = 5,
  ThermalCoverage = 6,
  BoardEdge = 7,
  ManualReview = 8,
};
inline constexpr std::size_t kDfmIssueKindCount = 9;

struct DfmIssue {
  std::int32_t pad_id = 0;  // for a pair finding: the earlier opening of the pair
  DfmSeverity severity = DfmSeverity::Hint;
  DfmIssueKind kind = DfmIssueKind::ManualReview;
  std::string title;  // always begins with "#" and the pad id
  std::string hint;
  Point position;  // the pad's centre
  friend bool operator==(const DfmIssue&, const DfmIssue&) = default;
};

struct DfmReport {
  std::vector<DfmIssue> issues;                   // errors first, stable within a severity
  std::map<DfmIssueKind, std::uint32_t> by_kind;  // kinds without findings are absent
  std::array<std::uint32_t, 3> counts{};          // indexed by DfmSeverity
  std::uint32_t error_count() const { return counts[0]; }
  std::uint32_t warning_count() const { return counts[1]; }
  std::uint32_t hint_count() const { return counts[2]; }
  friend bool operator==(const DfmReport&, const DfmReport&) = default;
};

struct DfmSettings {
  double min_web = 0.14;               // mm
  double edge_distance = 0.5;          // mm
  double thermal_min_pad_area = 4.0;   // mm²
  double thermal_coverage_min = 40.0;  // percent
  double thermal_coverage_max = 82.0;  // percent
  double via_margin = 0.05;            // mm
  double mask_tolerance = 0.06;        // mm
  friend bool operator==(const DfmSettings&, const DfmSettings&) = default;
};

// "错误", "警告", "提示".
std::string_view dfm_severity_label(DfmSeverity s);
// The review tab's category label of a kind, e.g. "开口含过孔".
std::string_view dfm_kind_label(DfmIssueKind k);

// Counts the issue at its severity and kind, then appends it.
void push_dfm_issue(DfmReport& report, DfmIssue issue);

}  // namespace kv
