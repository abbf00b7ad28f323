#pragma once
// What one stencil foil carries when further boards are merged onto it: the loaded board's
// openings followed by every merged board's, moved by its placement offset, with the outlines
// and the box of all of them, in the loaded board's coordinates (mm). The export lays this
// record out with step_and_repeat, and the canvas draws the same record, so the preview and
// the production files cannot disagree. Pure functions; they never fail.
#include <span>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/identify/layer_class.h"
#include "model/panel_board.h"
#include "model/stencil.h"
#include "rules/layout.h"

namespace kv {

struct MergedFoil {
  std::vector<StencilAperture> top_apertures;
  std::vector<StencilAperture> bottom_apertures;
  PolygonSet outline;  // the loaded board's rings, then each merged board's, moved
  BBox box;            // spans the loaded board's box and every merged board's, moved
};

const std::vector<StencilAperture>& foil_apertures(const MergedFoil& foil, LayerSide side);

// The foil of the loaded board (its openings, outline and box) with `panel_boards` merged in
// list order. Every merged opening is an independent copy with its outline, base outline and
// pad moved by the board's offset; a merged board whose box is empty leaves the box alone.
// The loaded board's lists are taken as given: a caller that no longer needs its own lists
// moves them in instead of having them copied.
MergedFoil merge_onto_foil(std::vector<StencilAperture> top_apertures,
                           std::vector<StencilAperture> bottom_apertures,
                           const PolygonSet& board_outline, const BBox& board_box,
                           std::span<const PanelBoard> panel_boards);

// One side of the merged foil laid out on the sheet: step_and_repeat of that side's openings
// with the foil's outline and box.
StencilLayout merged_foil_layout(const MergedFoil& foil, const PanelSettings& settings,
                                 LayerSide side);

}  // namespace kv
