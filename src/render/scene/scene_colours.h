#pragma once
// The colours the canvas gives to Gerber layers (by role and side, overridable per colour key
// through the persisted colour map), to the stencil apertures of each side, and the check
// highlight that tints every aperture by the most severe finding of its pad. Plain functions
// of the values handed in; the application gathers them on the GUI thread and copies the
// results into scene builds and mesh jobs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>

#include "core/identify/layer_class.h"
#include "dfm/dfm.h"
#include "render/scene/gpu_formats.h"
#include "store/layer_colours.h"

namespace kv {

// The default colour of a layer; its alpha is also the layer's opacity in the 2-D scene.
// Inner copper takes one of six colours by the number in its file extension (G1 and G7 share
// one; no digits count as 1).
Rgba layer_kind_colour(LayerKind kind, LayerSide side, const std::filesystem::path& file);

// The colour a layer is drawn in: the default with its red, green and blue replaced by the
// colour map's entry for the layer's colour key, when there is one; the alpha stays.
Rgba layer_colour(const LayerColourMap& colours, LayerKind kind, LayerSide side,
                  const std::filesystem::path& file);

// The apertures of side 0 (top) or any other value (bottom): the map's entry of the side's
// key with the side's alpha (0.94 top, 0.88 bottom), else the side's default.
Rgba stencil_aperture_colour(const LayerColourMap& colours, std::uint8_t side);

// A finding the user set aside in the review tab: pad, side (0 top, 1 bottom) and kind.
struct IgnoredIssue {
  std::uint32_t pad_id = 0;
  std::uint8_t side = 0;
  DfmIssueKind kind = DfmIssueKind::AreaRatio;
  friend auto operator<=>(const IgnoredIssue&, const IgnoredIssue&) = default;
};
using IgnoredIssues = std::set<IgnoredIssue>;

// The review settings that decide which findings tint the apertures.
struct ReviewHighlightState {
  bool on_review_tab = false;    // the inspector shows the review tab
  bool check_highlight = false;  // the view tool bar's check-highlight switch
  std::optional<DfmSeverity> severity_filter;
  std::optional<DfmIssueKind> kind_filter;
  const IgnoredIssues* ignored = nullptr;  // none when null
  // The number of waived findings the fingerprints feed while `ignored` is null, so that a
  // frame need not build the set only to count it.
  std::size_t ignored_count = 0;
};

using PadSeverityMap = std::unordered_map<std::uint32_t, DfmSeverity>;

// The most severe counted finding per pad of one side: ignored findings never count; on the
// review tab only those passing its filters.
PadSeverityMap pad_issue_severity_map(const ReviewHighlightState& review, bool on_review_tab,
                                      std::span<const DfmIssue> issues, std::uint8_t side);

struct CheckHighlight {
  PadSeverityMap top;
  PadSeverityMap bottom;
  Rgba error_color{};
  Rgba warning_color{};
  Rgba hint_color{};
  bool active = false;  // off: the builders use the side colours
};

// The colour of a severity (Error, Warning, anything else Hint).
const Rgba& severity_colour(const CheckHighlight& h, DfmSeverity s);

// The warning and hint tints: the RGB of the dark theme's warn_fg_color and info_text_color
// tokens, whatever theme is current.
struct HighlightTints {
  Rgb warning{};
  Rgb hint{};
};

// The check highlight of the current state; inactive (empty_check_highlight) unless the
// review tab is shown or the check-highlight switch is on.
CheckHighlight issue_highlight_input(const ReviewHighlightState& review,
                                     std::span<const DfmIssue> top_issues,
                                     std::span<const DfmIssue> bottom_issues,
                                     const HighlightTints& dark_tints);

CheckHighlight empty_check_highlight();

}  // namespace kv
