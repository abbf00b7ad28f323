/*
 * Builds closures that turn one opening into an outcome: rings to store, or a request to clear the
 * stored ones. The factories clamp or take over their parameters once, and the closures hold them
 * by value or shared pointer, so an edit can outlive the call that made it. Nothing here touches
 * the App; applying the outcome is the caller's part. Some edits start from the working outline
 * and build on earlier ones, while others start again from the pad or a given source.
 */
#include "app/aperture_edits.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "core/geometry/kernel.h"
#include "dfm/avoid_vias.h"
#include "rules/aperture_list.h"
#include "rules/edits.h"
#include "rules/pad_rings.h"

namespace kv {

namespace {

// Percent inputs of the resize and area edits.
constexpr double kMinPercent = 5.0;
// For the resize this is per axis, so up to 16 times the rectangle's area; for the area edit it is
// 4 times the area, or twice each side.
constexpr double kMaxPercent = 400.0;
// What the bridge-widening shrink takes off every side, mm.
constexpr double kBridgeShrinkStep = 0.02;
// Sizes this close count as square for the quarter-turn rule, mm.
constexpr double kSquareTolerance = 0.02;

double clamp_percent(double p) { return std::clamp(p, kMinPercent, kMaxPercent); }

}  // namespace

ApertureEdit grid_bridge_edit(double pitch, double bridge_width) {
  return [=](const StencilAperture& a) {
    return EditOutcome::set(apply_grid_bridge(a.pad, working_outline(a), pitch, bridge_width));
  };
}

// The target comes from the pad, so repeating the edit does not compound. A 2 × 1 mm pad at 50 %
// and 500 % gives 1 × 4 mm, the second value being clamped to 400.
ApertureEdit scale_percent_edit(double percent_x, double percent_y) {
  const double px = clamp_percent(percent_x);
  const double py = clamp_percent(percent_y);
  return [=](const StencilAperture& a) {
    return EditOutcome::set(scale_outline_in_pad_frame(
        a.pad, working_outline(a), a.pad.width * px / 100.0, a.pad.height * py / 100.0));
  };
}

// The target size is passed on as given; only the percentage edits clamp.
ApertureEdit scale_size_edit(double width, double height) {
  return [=](const StencilAperture& a) {
    return EditOutcome::set(scale_outline_in_pad_frame(a.pad, working_outline(a), width, height));
  };
}

ApertureEdit area_edit(double area) {
  return [=](const StencilAperture& a) {
    return EditOutcome::set(scale_outline_to_area(a.pad, working_outline(a), area));
  };
}

ApertureEdit area_percent_edit(double percent) {
  const double p = clamp_percent(percent);
  return [=](const StencilAperture& a) {
    return EditOutcome::set(
        scale_outline_to_area(a.pad, working_outline(a), a.pad.area * p / 100.0));
  };
}

ApertureEdit offset_edit(double distance) {
  return [=](const StencilAperture& a) {
    return EditOutcome::set(offset_polygons(working_outline(a), distance, false));
  };
}

// The pad is not passed on, so the shift follows the board axes whatever the pad's rotation.
ApertureEdit translate_edit(double dx, double dy) {
  return [=](const StencilAperture& a) {
    return EditOutcome::set(translate_rings(working_outline(a), dx, dy));
  };
}

// The pivot is the pad centre rather than the outline's own, so an off-centre opening also changes
// place.
ApertureEdit rotate_quarter_edit() {
  return [](const StencilAperture& a) {
    return EditOutcome::set(rotate_rings_about_pad(working_outline(a), a.pad, 90.0));
  };
}

// The last argument picks the axis: false negates local y, true local x.
ApertureEdit mirror_vertical_edit() {
  return [](const StencilAperture& a) {
    return EditOutcome::set(mirror_outline_in_pad_frame(a.pad, working_outline(a), false));
  };
}

ApertureEdit mirror_horizontal_edit() {
  return [](const StencilAperture& a) {
    return EditOutcome::set(mirror_outline_in_pad_frame(a.pad, working_outline(a), true));
  };
}

ApertureEdit pad_rectangle_edit() {
  return [](const StencilAperture& a) { return EditOutcome::set(pad_rect_outline(a.pad)); };
}

// The step comes off both sides, so a 1.00 mm width becomes 0.96, then 0.92 on the next call.
ApertureEdit bridge_shrink_edit() {
  return [](const StencilAperture& a) {
    return EditOutcome::set(offset_polygons(working_outline(a), -kBridgeShrinkStep, false));
  };
}

ApertureEdit copy_pad_edit() {
  return [](const StencilAperture& a) {
    PolygonSet out;
    out.reserve(1 + a.pad.holes.size());
    out.push_back(a.pad.outline);
    out.insert(out.end(), a.pad.holes.begin(), a.pad.holes.end());
    return EditOutcome::set(std::move(out));
  };
}

// Differs from block_edit: clearing removes the stored outline so the automatic opening returns,
// while an empty set is itself stored and means no opening.
ApertureEdit clear_override_edit() {
  return [](const StencilAperture&) { return EditOutcome::clear(); };
}

ApertureEdit block_edit() {
  return [](const StencilAperture&) { return EditOutcome::set({}); };
}

ApertureEdit avoid_vias_edit(std::vector<Hole> holes, double margin) {
  // Shared, so that copies of the edit do not copy the board's holes.
  auto shared = std::make_shared<const std::vector<Hole>>(std::move(holes));
  // The const list lives as long as the last copy of the edit, independent of the caller's holes.
  return [shared, margin](const StencilAperture& a) {
    return EditOutcome::set(avoid_vias(a, *shared, margin));
  };
}

ApertureEdit template_edit(ApertureTemplate kind, TemplateParams params) {
  return [=](const StencilAperture& a) {
    return EditOutcome::set(build_template_shape(a.pad, kind, params));
  };
}

// The source is held as a private copy, so a batch that includes the source pad itself still gives
// each pad the same original opening.
ApertureEdit same_spec_copy_edit(PadRecord source_pad, PolygonSet source_outline) {
  auto source = std::make_shared<const std::pair<PadRecord, PolygonSet>>(std::move(source_pad),
                                                                         std::move(source_outline));
  return [source](const StencilAperture& a) {
    const auto& [pad, outline] = *source;
    PolygonSet out;
    out.reserve(outline.size());
    for (const Ring& r : outline) out.push_back(transfer_ring(r, pad, a.pad));
    return EditOutcome::set(std::move(out));
  };
}

// A 2 × 1 pad with a 1 × 2 reference turns. A 1.00 × 1.01 reference never does, as its sides
// differ by only 0.01. Only the reference is tested for being nearly square; a square pad counts
// as wide.
bool place_local_turns(const PadRecord& pad, double size_x, double size_y) {
  return (pad.width >= pad.height) != (size_x >= size_y) &&
         std::fabs(size_x - size_y) > kSquareTolerance;
}

ApertureEdit place_local_edit(PolygonSet local_outline, double size_x, double size_y) {
  auto local = std::make_shared<const PolygonSet>(std::move(local_outline));
  // The turn is decided for each pad inside the closure, so one batch can mix turned and unturned
  // placements.
  return [local, size_x, size_y](const StencilAperture& a) {
    return EditOutcome::set(
        place_local_rings(*local, a.pad, place_local_turns(a.pad, size_x, size_y)));
  };
}

}  // namespace kv
