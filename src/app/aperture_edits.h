#pragma once
// The edits of the selected openings (selection_edit.h), each a closure over its parameters.
// "Working outline" is the opening's outline, or the pad's outer ring when it has none; "pad
// frame" is the pad's own frame (centre, rotation). Lengths mm, areas mm², percentages of the
// pad's size (never of the opening's), angles degrees. Every edit yields a skip for a pad
// without an opening on the acting side (the batch never calls it then); a generator that
// cannot work on its input returns it unchanged, which is then stored.
#include <vector>

#include "app/selection_edit.h"
#include "core/drill/hole.h"
#include "core/pads/pad_record.h"
#include "rules/templates.h"

namespace kv {

// The working outline minus a grid of bridge strips of `pitch` cells laid over the pad.
ApertureEdit grid_bridge_edit(double pitch, double bridge_width);
// Resized in the pad frame to pad width × X % by pad height × Y % (each clamped to 5..400).
ApertureEdit scale_percent_edit(double percent_x, double percent_y);
// Resized in the pad frame to width × height.
ApertureEdit scale_size_edit(double width, double height);
// Scaled evenly to the area.
ApertureEdit area_edit(double area);
// Scaled evenly to pad area × N % (N clamped to 5..400).
ApertureEdit area_percent_edit(double percent);
// Grown (positive) or shrunk (negative) on every side, corners not rounded.
ApertureEdit offset_edit(double distance);
// Moved; also the arrow-key nudge.
ApertureEdit translate_edit(double dx, double dy);
// A quarter turn counter-clockwise about the pad centre.
ApertureEdit rotate_quarter_edit();
// Mirrored across the pad frame's x axis (local y negated, "垂直镜像").
ApertureEdit mirror_vertical_edit();
// Mirrored across the pad frame's y axis (local x negated, "水平镜像").
ApertureEdit mirror_horizontal_edit();
// The pad's sharp-cornered width × height rectangle; the working outline is not used.
ApertureEdit pad_rectangle_edit();
// 0.02 mm less on every side; repeated calls shrink further.
ApertureEdit bridge_shrink_edit();
// The 1:1 opening: the pad's outer ring followed by its holes.
ApertureEdit copy_pad_edit();
// Back to the automatic opening.
ApertureEdit clear_override_edit();
// No opening.
ApertureEdit block_edit();
// The working outline minus a clearance circle (diameter / 2 + margin) around every hole
// whose circle's box reaches the outline's box.
ApertureEdit avoid_vias_edit(std::vector<Hole> holes, double margin);
// The template shape built for the pad.
ApertureEdit template_edit(ApertureTemplate kind, TemplateParams params);
// The source pad's opening carried to each pad's own centre and rotation; an opening without
// rings blocks every pad.
ApertureEdit same_spec_copy_edit(PadRecord source_pad, PolygonSet source_outline);
// A stored outline (relative to a pad centre, in the pad frame) placed on each pad, turned a
// quarter turn when the pad's orientation (width ≥ height) differs from the reference size's
// (X ≥ Y) and |X − Y| > 0.02 mm.
ApertureEdit place_local_edit(PolygonSet local_outline, double size_x, double size_y);

// The quarter-turn rule of place_local_edit for one pad.
bool place_local_turns(const PadRecord& pad, double size_x, double size_y);

}  // namespace kv
