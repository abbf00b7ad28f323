#pragma once
// Areas of images made of many openings: openings whose boxes overlap nothing count with
// their own area, and only each group of openings with overlapping boxes is united. Used by the
// Gerber read-back check on both sides of the comparison (what we meant to open, what the reader
// gives back).
#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/gerber/layer.h"

namespace kv {

// One opening: its dark rings minus its clear rings (holes). A flash instead names its shape,
// shared by every flash of the same aperture, and where it is: the placed ring is made only
// while the opening is measured.
struct ImageUnit {
  PolygonSet dark{};
  PolygonSet clear{};
  const Ring* shape = nullptr;  // when set, the opening is this ring moved by `at`
  Point at{};
};

// True when the interiors of two of the boxes overlap (touching edges do not count).
bool any_boxes_overlap(const std::vector<BBox>& boxes);

// The boxes joined into groups through chains of overlapping interiors: every group lists
// its members in ascending order, groups ordered by their first member. A box that overlaps
// no other (an invalid one included) is a group of its own.
std::vector<std::vector<std::uint32_t>> overlap_groups(const std::vector<BBox>& boxes);

// Area covered by the union of all units.
double image_area(const std::vector<ImageUnit>& units);

// The area of each object's own outline, computed in parallel; the outlines are made and
// dropped, not cached in the layer.
std::vector<double> object_areas(const GerberLayer& layer);

// Area of the layer's dark-minus-clear image, as compose_polarity gives it. `areas` are the
// layer's object_areas.
double layer_image_area(const GerberLayer& layer, std::span<const double> areas);

}  // namespace kv
