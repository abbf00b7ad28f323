#pragma once
// Moving outlines between pads: turning rings about a pad centre, carrying a ring from one pad
// to another with its orientation, and placing rings kept relative to a pad centre (an
// experience-library entry, a stored custom opening) on a pad. Angles in degrees,
// counter-clockwise positive; a turn by exactly 0 is skipped, so pads at 0 degrees keep their
// coordinates bit for bit.
#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"

namespace kv {

// The rings turned by `angle_deg` about the pad centre. Computed in the pad's frame (into it
// by minus the pad rotation, the turn, back by the pad rotation), which nets a turn about the
// centre; quarter turns are exact.
PolygonSet rotate_rings_about_pad(const PolygonSet& rings, const PadRecord& pad, double angle_deg);

// One ring carried from the source pad's frame into the target pad's: per point, minus the
// source centre, turned by minus the source rotation and by plus the target rotation, plus the
// target centre. The source opening thus follows each pad's own centre and rotation.
Ring transfer_ring(const Ring& ring, const PadRecord& source, const PadRecord& target);

// Rings given in a pad's own frame (relative to its centre, unturned) placed on `pad`: when
// `quarter_turn`, each point (x, y) first becomes (-y, x); then the pad rotation is applied
// and the centre added. The experience library keeps its outlines in this frame, so a pad at
// 90 degrees gets the opening of its own orientation.
PolygonSet place_local_rings(const PolygonSet& rings, const PadRecord& pad, bool quarter_turn);

}  // namespace kv
