#pragma once
// Pads of a side without a paste layer: copper exposed by the solder-mask openings,
// measured, filtered (vias and through-hole pads, fiducial marks, test points, gold fingers)
// and classified. Candidate building runs in three data-parallel stages: mask openings,
// copper pieces, per-region pad shapes.
#include <cstdint>
#include <span>
#include <vector>

#include "core/drill/hole.h"
#include "core/geometry/geometry.h"
#include "core/gerber/layer.h"
#include "core/identify/layer_class.h"
#include "core/pads/pad_record.h"

namespace kv {

struct PadFilterFlags {
  bool vias = false;          // pierced by or centred on a drilled hole
  bool marks = false;         // isolated round pads inside a much larger mask opening
  bool gold_fingers = false;  // rows of five or more long narrow pads at the board edge
  bool test_points = false;   // isolated small round pads
  friend bool operator==(const PadFilterFlags&, const PadFilterFlags&) = default;
};

struct CopperMaskPads {
  std::vector<PadRecord> pads;  // ids 1..n
  std::uint64_t removed_vias = 0;
  std::uint64_t removed_marks = 0;
  std::uint64_t removed_gold_fingers = 0;
  std::uint64_t removed_test_points = 0;
};

// The solder-mask layer first, the copper layer second. `outline` holds the board outline
// paths, read as open polylines; `board_box` is the board's box. Holes are expected as the
// drill reader gives them (a slot's position is its midpoint). Never fails.
CopperMaskPads extract_pads_copper_mask(const GerberLayer& mask, const GerberLayer& copper,
                                        const std::vector<Hole>& holes, const PolygonSet& outline,
                                        const BBox& board_box, LayerSide side,
                                        PadFilterFlags filters);

// The unfiltered candidates, in rows from the lowest y and left to right, ids 1..n.
std::vector<PadRecord> intersect_copper_mask(const GerberLayer& mask, const GerberLayer& copper,
                                             LayerSide side);

// A mask object that can be an opening: valid box, at most 200 x 200 mm, some polygons.
struct MaskObject {
  std::uint32_t order = 0;  // position in the layer
  BBox box;
  Polarity polarity = Polarity::Dark;
  const PolygonSet* polygons = nullptr;
};
// One task of the first stage: the objects of a run that can be openings, in order.
std::vector<MaskObject> prefilter_mask_objects(std::span<const GerberObject> objects,
                                               std::uint32_t first_order);

}  // namespace kv
