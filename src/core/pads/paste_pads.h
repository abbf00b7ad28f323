#pragma once
// Pads of one side from one parsed layer (a paste layer, or any layer the user picks): the
// layer's dark-minus-clear image split into shapes, each shape matched back to the objects
// that made it.
#include <limits>
#include <vector>

#include "core/gerber/layer.h"
#include "core/identify/layer_class.h"
#include "core/pads/pad_record.h"

namespace kv {

inline constexpr double kPadMinArea = 0.0001;  // mm²
inline constexpr double kPadMaxArea = std::numeric_limits<double>::max();

// Shapes whose net area lies in [min_area, max_area] become pads, sorted in rows from the
// lowest y (to 0.001 mm) upwards and left to right, ids 1..n. Never fails.
std::vector<PadRecord> extract_pads_from_regions(const GerberLayer& layer, LayerSide side,
                                                 double min_area = kPadMinArea,
                                                 double max_area = kPadMaxArea);

// The groups of objects whose boxes overlap, directly or through others: from the boxes alone
// (no outline is computed), about as many as the pads extraction would find.
std::size_t count_overlap_groups(const GerberLayer& layer);

// Orders pads in rows (round(y * 1000) ascending, then x) and numbers them 1..n. Pads that
// tie keep a fixed geometric order (exact y, area, box, outline) so that the ids never
// depend on the order in which the pads were found.
void sort_and_number_pads(std::vector<PadRecord>& pads);

// Width, height and rotation of a pad in its own frame: the frame of its flash's rotation
// when it has one, the board axes, or the minimum-area rectangle when that is clearly
// tighter (an aperture turned inside its macro).
void set_pad_frame(PadRecord& pad, double flash_rotation);

}  // namespace kv
