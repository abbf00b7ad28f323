/*
 * Turns the pads of a board into openings, DFM findings and glue dots, with the top and bottom
 * side computed in parallel. Each side first gets its final list from decide_side_apertures; the
 * DFM checks and the glue placement then both read that finished list. The two tasks write to
 * different members of one result, so they need no lock. The caller's generation number is copied
 * into each result returned, the empty and the failed one included.
 */
#include "pipeline/recompute.h"

#include <fmt/format.h>
#include <tbb/parallel_invoke.h>

#include "platform/out_of_memory.h"
#include "rules/rule_pass.h"
#include "rules/stencil.h"

namespace kv {

std::vector<StencilAperture> decide_side_apertures(
    const std::vector<PadRecord>& pads, const std::vector<ApertureRule>& rules,
    const StencilSpec& spec, const PadOverrideMap& overrides, const PadIdSet& confirmed,
    bool use_experience_library, const std::vector<ExperienceEntry>& experience) {
  std::vector<StencilAperture> list = apply_rules_to_side(rules, pads, spec);
  for (StencilAperture& a : list) {
    const std::int32_t key = pad_key(a.pad.id);
    // An override wins: where one exists, the experience entries are not consulted even when their
    // use is on.
    if (const auto it = overrides.find(key); it != overrides.end()) {
      a = build_stencil_aperture(a.pad, it->second, it->second, std::nullopt, kNoRuleAction,
                                 ApertureSource::Manual, spec, {}, false);
    } else if (use_experience_library) {
      if (std::optional<PolygonSet> outline = match_experience_entry(experience, a.pad)) {
        // Outline and base start as the same shape. The copy needs its own statement before the
        // call, because the outline is moved from there and the evaluation order of arguments is
        // unspecified.
        PolygonSet base = *outline;
        a = build_stencil_aperture(a.pad, std::move(*outline), std::move(base), std::nullopt,
                                   kNoRuleAction, ApertureSource::Experience, spec, {}, false);
      }
    }
    // This comes after the replacements, since a rebuilt opening brings its own needs_review value
    // and would undo the confirmation.
    if (confirmed.contains(key)) a.needs_review = false;
  }
  return list;
}

RecomputeResult recompute_apertures(std::uint64_t generation,
                                    const std::shared_ptr<const Board>& board,
                                    const std::vector<ApertureRule>& rules, const StencilSpec& spec,
                                    const ManualEditSnapshot& edits, bool use_experience_library,
                                    const std::vector<ExperienceEntry>& experience,
                                    const std::vector<StepRegion>& step_regions,
                                    const DfmSettings& dfm_settings,
                                    const GlueSettings& glue_settings) {
  if (!board) {
    RecomputeResult empty;
    empty.generation = generation;
    return empty;
  }
  const Board& b = *board;

  // The two sides share nothing but read-only inputs: they run as one fork-join, each side in
  // the fixed order rules, replacements, DFM, glue.
  auto side = [&](const std::vector<PadRecord>& pads, LayerSide s, const PadOverrideMap& overrides,
                  const PadIdSet& confirmed, std::vector<StencilAperture>& apertures,
                  DfmReport& dfm, std::vector<GlueDot>& glue) {
    apertures = decide_side_apertures(pads, rules, spec, overrides, confirmed,
                                      use_experience_library, experience);
    dfm = run_dfm_checks(b, apertures, s, spec, step_regions, dfm_settings);
    glue = place_glue_dots(b, apertures, s, step_regions, glue_settings);
  };
  // The partly filled result lives inside the first callback, so running out of memory discards
  // it, and the second callback starts from a fresh one whose lists are empty.
  return guard_memory(
      [&] {
        RecomputeResult result;
        result.generation = generation;
        // Returns only when both sides are done, so the references the tasks hold to the result
        // and the inputs stay valid throughout.
        tbb::parallel_invoke(
            [&] {
              side(b.top_pads, LayerSide::Top, edits.top_overrides, edits.top_confirmed,
                   result.top_apertures, result.top_dfm, result.top_glue);
            },
            [&] {
              side(b.bottom_pads, LayerSide::Bottom, edits.bot_overrides, edits.bot_confirmed,
                   result.bottom_apertures, result.bottom_dfm, result.bottom_glue);
            });
        return result;
      },
      [&] {
        RecomputeResult failed;
        failed.generation = generation;
        failed.failure = fmt::format("{}，开孔计算未完成", kOutOfMemoryText);
        return failed;
      });
}

}  // namespace kv
