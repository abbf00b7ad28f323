#pragma once
// The per-frame poll of the background jobs and what their results do to the App.
//
// poll_jobs asks every running job for its message without waiting, in a fixed order —
// board load, fill meshes, outline meshes, two-side pad extraction, recompute, 3-D scene,
// reference jobs, export, one-layer extraction, multi-board merge — and applies what arrived. A
// result applied earlier is visible to the later checks of the same poll (an installed board drops
// the other jobs before they are polled). While anything is still running it asks for a repaint
// after 16 ms; results that change what is drawn ask for one at once.
//
// Guards: a recompute result applies only when its generation is both the slot's and the
// newest started; a 3-D scene only when its fingerprint is the slot's; a reference result
// only when its sequence number is its job's (and a rebuild only while no newer rebuild of
// that layer is pending). A worker that ends without a message (it threw) disconnects its
// channel; each kind reacts with its own text.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "app/job_messages.h"
#include "core/board/board.h"

namespace kv {

struct App;

void poll_jobs(App& app);

// --- What each result does (called by poll_jobs; GUI thread) ---

// Installs a newly loaded board: resets everything that belonged to the previous one,
// applies a carried project, chooses an overlay layer for a board without pads, records
// the recent folder, reports, rebuilds the scenes and recomputes when the board has pads.
void install_board(App& app, std::shared_ptr<const Board> board,
                   std::optional<ProjectLoad> project);

// The layer shown as overlay when a board arrives without pads: top paste, bottom paste,
// the first parsed top copper, bottom copper, top solder mask, else the first parsed layer
// that is not the outline layer. None for a board without parsed layers.
std::optional<std::size_t> choose_overlay_layer(const Board& board);

void apply_pad_extraction(App& app, PadExtractionResult result);
void apply_layer_source(App& app, LayerSourceResult result, const LayerSourceTags& tags);

// "自动开孔完成: {sides}{filters} ({ms}ms，Ctrl+Z 可撤销)", or none when neither side got pads.
std::optional<std::string> pad_extraction_message(const PadExtractionResult& result);

// Tries every pending reference job once and installs what arrived, the last first, so that
// removing one entry does not move the others; returns whether any job is still pending.
bool poll_reference_jobs(App& app);

// Aims the 3-D camera at the 2-D scene's bounds: distance 1.15 × max(diagonal, 50), target
// the centre at height 0; yaw and pitch stay.
void aim_orbit_camera(App& app);

}  // namespace kv
