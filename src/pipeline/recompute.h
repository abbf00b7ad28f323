#pragma once
// The recompute of every opening of a board: manual overrides, then the experience library
// (when its automatic use is on), then the rule pass; then the DFM review and the red-glue
// dots of each side. A pure function of its inputs, run on a background job's thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/board/board.h"
#include "dfm/dfm.h"
#include "model/manual_edits.h"
#include "model/stencil.h"
#include "model/step_region.h"
#include "rules/experience.h"
#include "rules/glue.h"

namespace kv {

struct RecomputeResult {
  std::vector<StencilAperture> top_apertures;     // in top-pad order
  std::vector<StencilAperture> bottom_apertures;  // in bottom-pad order
  DfmReport top_dfm;
  DfmReport bottom_dfm;
  std::vector<GlueDot> top_glue;
  std::vector<GlueDot> bottom_glue;
  std::uint64_t generation = 0;  // as the job was started
  // Set when the recompute could not finish (memory ran out); every list is then empty.
  std::optional<std::string> failure;
};

// Without a board every list is empty. Fails only when memory runs out (`failure`).
RecomputeResult recompute_apertures(std::uint64_t generation,
                                    const std::shared_ptr<const Board>& board,
                                    const std::vector<ApertureRule>& rules, const StencilSpec& spec,
                                    const ManualEditSnapshot& edits, bool use_experience_library,
                                    const std::vector<ExperienceEntry>& experience,
                                    const std::vector<StepRegion>& step_regions,
                                    const DfmSettings& dfm_settings,
                                    const GlueSettings& glue_settings);

// The final openings of one side: the rule pass, then overrides and library entries in place
// of the rule-pass openings, then the confirmed pads taken out of review.
std::vector<StencilAperture> decide_side_apertures(
    const std::vector<PadRecord>& pads, const std::vector<ApertureRule>& rules,
    const StencilSpec& spec, const PadOverrideMap& overrides, const PadIdSet& confirmed,
    bool use_experience_library, const std::vector<ExperienceEntry>& experience);

}  // namespace kv
