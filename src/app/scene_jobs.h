#pragma once
// The scene layer's background jobs: the 3-D scene build and the per-layer fill and outline
// meshes. Their starters (scene_sync.h) take the snapshot on the GUI thread; the bodies run
// on the job's own detached worker and never see the App; the job poll installs what they
// send (poll_jobs.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/job_messages.h"
#include "core/board/board.h"
#include "model/stencil.h"
#include "model/step_region.h"
#include "render/scene/gpu_formats.h"
#include "render/scene/panel_copies.h"
#include "render/scene/scene_colours.h"
#include "rules/glue.h"

namespace kv {

struct App;

// Everything a 3-D build reads, copied on the GUI thread.
struct Scene3dJob {
  std::vector<StencilAperture> top_apertures;     // empty while the top side is hidden
  std::vector<StencilAperture> bottom_apertures;  // likewise
  std::vector<GlueDot> glue_dots;                 // the bottom side's for side 1, else the top's
  std::vector<StepRegion> step_regions;
  std::optional<float> section_cut;  // y of the section plane, mm
  CheckHighlight highlight;
  std::shared_ptr<const Board> board;
  PanelLayout panel;
  std::uint64_t fingerprint = 0;  // of the inputs this job was taken from
  float thickness = 0.12f;
  float glue_height = 0.18f;
  float z_scale = 1.0f;
  bool show_board = true;
  bool show_foil = true;
  std::uint8_t side = 0;
};

// The snapshot of a 3-D build for fingerprint `fingerprint` of the current state.
Scene3dJob scene3d_job_inputs(const App& app, std::uint64_t fingerprint);

// Both depth views (full, then caps only) with their summary values and the job's fingerprint.
DepthSceneResult scene3d_worker(const Scene3dJob& job);

// The fill (outline) mesh of one board layer in `colour`; none when the index is outside the
// layer list or the layer holds no parsed Gerber layer. Outline bands are 0.012 mm wide.
std::optional<SharedLayerMesh> fill_mesh_worker(const std::shared_ptr<const Board>& board,
                                                std::size_t layer_index, const Rgba& colour);
std::optional<SharedLayerMesh> outline_mesh_worker(const std::shared_ptr<const Board>& board,
                                                   std::size_t layer_index, const Rgba& colour);

inline constexpr float kOutlineMeshWidth = 0.012f;  // mm
inline constexpr float kOutlineMeshAlpha = 0.96f;

}  // namespace kv
