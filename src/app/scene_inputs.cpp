/*
 * Translates App state into the plain records the scene layer works on: panel copies, review
 * state, check highlight and the inputs of both scene fingerprints. The 2-D and 3-D inputs share
 * the panel and review conversions, so both see these settings in the same form. Lists that need
 * converting for 2-D go into a Scene2dSources that the inputs refer to, so it must outlive them.
 * The final two functions reduce the inputs to one number, which tells whether a scene is still
 * current.
 */
#include "app/scene_inputs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app.h"

namespace kv {

namespace {

// Rounding comes first and the range tests before the cast, because converting a not-a-number or
// out-of-range double to an integer is undefined. For example, 2.5004 mm gives 2500.4, which
// rounds to 2500.
std::int32_t gap_um(double mm) {
  const double um = std::round(mm * 1000.0);
  if (std::isnan(um)) return 0;
  if (um >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (um <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(um);
}

ReferenceLayerPrint reference_print(const ReferenceLayer& r,
                                    const std::vector<std::array<double, 4>>& ignore_areas) {
  ReferenceLayerPrint p;
  p.id = r.id;
  p.visible = r.visible;
  p.hidden = r.flash_hidden;
  p.xor_mode = r.diff_xor;
  p.grey_matched = r.grey_consistent;
  p.area_tolerance = r.tolerance_pct;
  p.finding_count = r.findings.size();
  p.outline_filter = r.board_filter;
  if (r.compare_box) p.compare_box = box_array(*r.compare_box);
  p.ignore_areas = ignore_areas;
  // This is the bare address without ownership: null while the layer has no mesh, and usable only
  // as long as the layer keeps its mesh.
  p.fill_mesh = r.mesh.get();
  return p;
}

}  // namespace

PanelLayout canvas_panel_layout(const PanelSettings& layout) {
  return PanelLayout{layout.columns, layout.rows, gap_um(layout.gap_x), gap_um(layout.gap_y)};
}

// With 120 openings and 150 pads on top, and 40 openings and 30 pads below, the result is 150 + 40
// = 190. Without a board only the openings count.
std::uint64_t panel_check_openings(const App& app) {
  std::size_t top = app.top_apertures.size();
  std::size_t bottom = app.bottom_apertures.size();
  if (app.board) {
    top = std::max(top, app.board->top_pads.size());
    bottom = std::max(bottom, app.board->bottom_pads.size());
  }
  return static_cast<std::uint64_t>(top) + bottom;
}

bool check_highlight_on(const App& app) {
  return app.inspector_tab == InspectorTab::Review || app.scene_view.check_highlight;
}

IgnoredIssues scene_ignored_issues(const std::set<IgnoredIssueKey>& keys) {
  IgnoredIssues out;
  for (const IgnoredIssueKey& k : keys)
    out.insert({static_cast<std::uint32_t>(k.pad_id), static_cast<std::uint8_t>(k.bottom ? 1 : 0),
                k.kind});
  return out;
}

ReviewHighlightState review_highlight_state(const App& app, const IgnoredIssues* ignored) {
  ReviewHighlightState s;
  s.on_review_tab = app.inspector_tab == InspectorTab::Review;
  s.check_highlight = app.scene_view.check_highlight;
  // The byte is compared before the cast, so a value above Hint leaves the filter unset instead of
  // becoming a severity.
  if (app.review_severity_filter <= static_cast<std::uint8_t>(DfmSeverity::Hint))
    s.severity_filter = static_cast<DfmSeverity>(app.review_severity_filter);
  if (app.review_kind_filter < kDfmIssueKindCount)
    s.kind_filter = static_cast<DfmIssueKind>(app.review_kind_filter);
  // Only the pointer is stored, so the caller's set must outlive the state. The count below comes
  // from the App and is therefore filled in even when the pointer is null.
  s.ignored = ignored;
  s.ignored_count = app.ignored_issues.size();
  return s;
}

CheckHighlight app_check_highlight(const App& app) {
  if (!check_highlight_on(app)) return empty_check_highlight();
  // The state takes the address of this local set, so it needs a name and a lifetime that spans
  // the call below.
  const IgnoredIssues ignored = scene_ignored_issues(app.ignored_issues);
  return issue_highlight_input(review_highlight_state(app, &ignored), app.top_dfm_report.issues,
                               app.bottom_dfm_report.issues, app.check_tints);
}

std::array<double, 4> box_array(const BBox& b) { return {b.min_x, b.min_y, b.max_x, b.max_y}; }

Scene2dFingerprintInputs scene2d_fingerprint_inputs(const App& app, Scene2dSources& storage) {
  Scene2dFingerprintInputs in;
  in.content_revision = app.revision;
  in.current_side = app.current_side;
  in.panel = canvas_panel_layout(app.stencil_layout);
  in.apertures_visible = app.show_apertures;
  in.wireframe = app.outline_only_view;
  in.review = review_highlight_state(app, nullptr);
  in.top_issue_count = app.top_dfm_report.issues.size();
  in.bottom_issue_count = app.bottom_dfm_report.issues.size();
  in.colours = &app.layer_colours;

  // Sized once before the loop so that no inner list moves while the prints made from them are
  // collected; entry i belongs to reference layer i.
  storage.ignore_areas.resize(app.reference_layers.size());
  storage.references.clear();
  storage.references.reserve(app.reference_layers.size());
  for (std::size_t i = 0; i < app.reference_layers.size(); ++i) {
    const ReferenceLayer& r = app.reference_layers[i];
    auto& areas = storage.ignore_areas[i];
    areas.clear();
    for (const BBox& b : r.ignore_areas) areas.push_back(box_array(b));
    // The print is taken only after its areas are complete, since a later push_back could move the
    // buffer it refers to.
    storage.references.push_back(reference_print(r, areas));
  }
  in.reference_layers = storage.references;
  in.active_reference = app.active_reference;

  // Each list is cleared or overwritten before filling, so a storage record can be used again
  // without keeping entries from the previous call.
  storage.highlighted.clear();
  storage.highlighted.insert(app.matched_pad_highlight.begin(), app.matched_pad_highlight.end());
  in.highlighted_pad_ids = &storage.highlighted;

  storage.shown.assign(app.overlay_layers.begin(), app.overlay_layers.end());
  in.shown_layers = storage.shown;
  in.fill_cache = &app.fill_mesh_cache;
  in.outline_cache = &app.outline_mesh_cache;
  return in;
}

// Needs no storage record, unlike the 2-D counterpart: the values are copied or taken directly
// from the App without conversion.
Scene3dFingerprintInputs scene3d_fingerprint_inputs(const App& app) {
  Scene3dFingerprintInputs in;
  in.content_revision = app.revision;
  in.current_side = app.current_side;
  in.show_top_apertures = app.show_top;
  in.show_bottom_apertures = app.show_bottom;
  in.panel = canvas_panel_layout(app.stencil_layout);
  in.review = review_highlight_state(app, nullptr);
  in.top_issue_count = app.top_dfm_report.issues.size();
  in.bottom_issue_count = app.bottom_dfm_report.issues.size();
  in.show_board = app.scene_view.show_board;
  in.show_foil = app.scene_view.show_foil;
  in.z_scale = app.scene_view.z_scale;
  in.thickness = app.spec.thickness;
  in.step_regions = app.step_regions;
  in.dual_process = app.glue_settings.enabled;
  in.glue_thickness = app.glue_settings.thickness;
  in.section_cut_on = app.scene_view.section_cut_on;
  in.section_cut_percent = app.scene_view.section_cut_percent;
  return in;
}

std::uint64_t app_scene2d_fingerprint(const App& app) {
  // The storage may be local here because the inputs that refer to it are reduced to a number
  // before it is destroyed.
  Scene2dSources storage;
  return scene2d_fingerprint(scene2d_fingerprint_inputs(app, storage));
}

std::uint64_t app_scene3d_fingerprint(const App& app) {
  return scene3d_fingerprint(scene3d_fingerprint_inputs(app));
}

}  // namespace kv
