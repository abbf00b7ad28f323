#pragma once
// What the scene layer is given of the App: the review state of the check highlight, the
// panel copies the canvas shows, the reference layers as the 2-D fingerprint sees them, and
// the inputs of both scene fingerprints. GUI thread; nothing here changes the App.
//
// The fingerprint inputs are views: they point into the App and into a storage record the
// caller keeps alive (and in place) while it uses them. Filling the storage allocates only
// for what is there: reference layers with ignore areas, highlighted pads and the list of
// shown layers.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "app/app_types.h"
#include "render/scene/fingerprint.h"
#include "render/scene/panel_copies.h"
#include "render/scene/scene_colours.h"
#include "rules/layout.h"

namespace kv {

struct App;
struct ReferenceLayer;

// The step-and-repeat copies of the foil layout: its columns and rows, the gaps rounded to
// whole micrometres (saturated to the i32 range; not-a-number counts as 0).
PanelLayout canvas_panel_layout(const PanelSettings& layout);

// The openings a layout is checked against: per side the larger of the openings and the pads,
// both sides together, so that a layout that is accepted stays drawable after the next
// recompute and in every side mode.
std::uint64_t panel_check_openings(const App& app);

// The highlight is shown: the review tab is open or the check-highlight switch is on.
bool check_highlight_on(const App& app);

// The waived findings in the scene layer's form.
IgnoredIssues scene_ignored_issues(const std::set<IgnoredIssueKey>& keys);

// The review settings with the number of waived findings; `ignored` is the caller's converted
// set when the findings are to be looked up (a highlight built), else null (a fingerprint).
// Filter bytes outside their enumeration count as none.
ReviewHighlightState review_highlight_state(const App& app, const IgnoredIssues* ignored);

// The check highlight of the current state (inactive unless it is on).
CheckHighlight app_check_highlight(const App& app);

std::array<double, 4> box_array(const BBox& b);

// Storage behind the 2-D fingerprint inputs.
struct Scene2dSources {
  HighlightedPadIds highlighted;
  std::vector<std::vector<std::array<double, 4>>> ignore_areas;  // per reference layer
  std::vector<ReferenceLayerPrint> references;
  std::vector<std::size_t> shown;
};

Scene2dFingerprintInputs scene2d_fingerprint_inputs(const App& app, Scene2dSources& storage);

Scene3dFingerprintInputs scene3d_fingerprint_inputs(const App& app);

// The fingerprints of the current state.
std::uint64_t app_scene2d_fingerprint(const App& app);
std::uint64_t app_scene3d_fingerprint(const App& app);

}  // namespace kv
