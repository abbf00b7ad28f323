#pragma once
// Red-glue dots of the dual glue-and-paste process: one dot between the two pads of each
// small chip component, found from one side's openings alone.
#include <cstdint>
#include <string>
#include <vector>

#include "core/board/board.h"
#include "core/geometry/cell_grid.h"
#include "core/geometry/geometry.h"
#include "core/identify/layer_class.h"
#include "model/stencil.h"
#include "model/step_region.h"

namespace kv {

struct GlueSettings {
  double thickness = 0.18;        // glue stencil thickness, mm (written into the file title)
  double paste_clearance = 0.45;  // dot edge to a neighbouring chip opening's box, mm
  double step_clearance = 0.40;   // dot edge to a step region's border line, mm
  double via_clearance = 0.25;    // dot edge to a drill hole's edge, mm
  double dot_ratio = 0.55;        // dot diameter as a fraction of the pair gap
  bool enabled = false;           // the dual process is switched on
  friend bool operator==(const GlueSettings&, const GlueSettings&) = default;
};

struct GlueDot {
  std::uint32_t id = 0;  // 1..n in placement order
  Point center;
  double diameter = 0.0;               // 0.22 .. 1.1 mm
  PolygonSet outline;                  // one circle ring
  std::vector<std::string> conflicts;  // texts of the final position; empty when free
  friend bool operator==(const GlueDot&, const GlueDot&) = default;
};

// What the conflict check of one dot reads: the inputs of the placement and the indexes built
// once per side over them.
struct GluePlacementContext {
  GluePlacementContext(const Board& b, const GlueSettings& s, const std::vector<StepRegion>& r,
                       LayerSide sd, const std::vector<StencilAperture>& o)
      : board(b), settings(s), step_regions(r), side(sd), openings(o) {}
  const Board& board;
  const GlueSettings& settings;
  const std::vector<StepRegion>& step_regions;
  LayerSide side;
  const std::vector<StencilAperture>& openings;
  CellGrid chips{0.2857142857142857};  // chip candidates by the cell of their pad centre (3.5 mm)
  std::vector<BBox> boxes;             // of every opening's outline
  CellGrid holes{0.5};                 // drill holes by their circle's box (2 mm cells)
  std::vector<std::uint32_t> large_holes;  // holes too large for that index
};

// The context of one side: chip index, opening boxes and hole index.
GluePlacementContext build_glue_context(const Board& board,
                                        const std::vector<StencilAperture>& openings,
                                        LayerSide side, const std::vector<StepRegion>& step_regions,
                                        const GlueSettings& settings);

// Whether an opening can be one pad of a chip pair.
bool glue_chip_candidate(const StencilAperture& a);

// The side's dots in placement order; empty when the process is off or the side has fewer
// than two openings. Never fails.
std::vector<GlueDot> place_glue_dots(const Board& board,
                                     const std::vector<StencilAperture>& openings, LayerSide side,
                                     const std::vector<StepRegion>& step_regions,
                                     const GlueSettings& settings);

// At most three conflict texts for a dot at (cx, cy) of the given radius, in the order via,
// step border, neighbouring opening; the pair's own openings `a` and `b` are skipped.
std::vector<std::string> check_glue_dot_conflicts(const GluePlacementContext& ctx, double cx,
                                                  double cy, double radius, std::size_t a,
                                                  std::size_t b);

}  // namespace kv
