#pragma once
// Design-for-manufacture review of one side's stencil openings; the findings, their report
// and the thresholds are the records of model/dfm_report.h.
#include <vector>

#include "core/board/board.h"
#include "core/geometry/geometry.h"
#include "core/identify/layer_class.h"
#include "model/dfm_report.h"
#include "model/stencil.h"
#include "model/step_region.h"

namespace kv {

// Grades one side's openings (in pad order) against the foil thickness (the spec's, or a step
// region's), the board's holes, the side's solder-mask layer, the neighbouring openings and
// the board box. Never fails.
DfmReport run_dfm_checks(const Board& board, const std::vector<StencilAperture>& openings,
                         LayerSide side, const StencilSpec& spec,
                         const std::vector<StepRegion>& step_regions, const DfmSettings& settings);

}  // namespace kv
