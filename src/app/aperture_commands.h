#pragma once
// Whole commands on the openings, besides the batch edits of the selection: confirming the
// selected openings, approving every opening that awaits review, replacing one pad's opening,
// clearing every opening, restoring the pads as first extracted. Each acts on the acting side
// (current_side.h), takes one undo step before it changes anything and ends with a recompute
// that does not refit the view. A command that would change nothing takes no undo step and
// leaves `dirty` alone.
#include <cstdint>
#include <string_view>

#include "core/geometry/geometry.h"

namespace kv {

struct App;

// For changes the caller has already made: marks the project dirty when the board has pads,
// then recomputes.
void mark_dirty_and_recompute(App& app);

// Adds every selected pad id to the acting side's confirmed set (whether or not it has an
// opening). Nothing with an empty selection. No message.
void confirm_selected_apertures(App& app);

// Confirms every opening of the acting side that awaits review. Nothing when none does. No
// message.
void approve_pending_apertures(App& app);

// The pad's opening becomes `outline` (an empty outline: no opening) and the pad is
// confirmed; "{label} · 焊盘 #{pad_id} (Ctrl+Z 可撤销)". The pad need not exist.
void replace_aperture_shape(App& app, std::uint32_t pad_id, PolygonSet outline,
                            std::string_view label);

// Removes every pad of both sides and every manual edit; one undo step brings the pads back.
// Nothing without a board. "已清空全部开孔（可 Ctrl+Z 撤销）".
void clear_all_apertures(App& app);

// The pads of both sides become the pads as first extracted, without manual edits. Nothing
// without a board. "已还原初始开孔（顶 {} / 底 {}，可 Ctrl+Z 撤销）" with the initial counts.
void restore_initial_apertures(App& app);

}  // namespace kv
