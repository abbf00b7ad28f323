#pragma once
// The block stack: AB block apertures and SR step-and-repeat blocks, and flashes of block
// apertures.
#include <cstdint>

#include "core/gerber/parse_state.h"

namespace kv {

// Opens an AB block for the D code; new objects go to the block's own list.
void open_aperture_block(GerberParseState& state, std::int32_t d_code);
// Opens an SR block with its repeat counts and steps (mm).
void open_step_repeat(GerberParseState& state, std::uint64_t count_x, std::uint64_t count_y,
                      double step_x, double step_y);
// Closes the innermost open block: an AB becomes a block aperture, an SR appends its copies.
// Warns "多余的块结束命令" when no block is open.
void close_gerber_block(GerberParseState& state);
// D03 with a block aperture: the block's objects placed at (x, y) under the current
// transform, their polarity flipped when the current polarity is clear.
void flash_block_aperture(GerberParseState& state, const GerberAperture& aperture, double x,
                          double y);

}  // namespace kv
