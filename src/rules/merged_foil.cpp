// The loaded board and the boards merged onto its foil, as one record.
#include "rules/merged_foil.h"

#include "rules/aperture_list.h"

namespace kv {

namespace {

void shift(Ring& ring, const Point& d) {
  for (Point& p : ring) p = {p.x + d.x, p.y + d.y};
}

// Holes move with their outer rings, since every ring gets the same offset.
void shift(PolygonSet& rings, const Point& d) {
  for (Ring& r : rings) shift(r, d);
}

// A merged opening moved onto the foil: its outlines and its pad, so that the copy stays one
// consistent record.
StencilAperture moved_aperture(StencilAperture a, const Point& d) {
  shift(a.outline, d);
  shift(a.base_outline, d);
  // The pad must move together with the outline: match_pad_flash compares the two at the pad's
  // centre, so a pad left behind would cost the copy its flash.
  a.pad.center = {a.pad.center.x + d.x, a.pad.center.y + d.y};
  shift(a.pad.outline, d);
  shift(a.pad.holes, d);
  return a;
}

void append_moved(std::vector<StencilAperture>& to, const std::vector<StencilAperture>& from,
                  const Point& d) {
  to.reserve(to.size() + from.size());
  for (const StencilAperture& a : from) to.push_back(moved_aperture(a, d));
}

}  // namespace

// The reference points into `foil` and is valid only as long as that record lives and its list is
// not changed.
const std::vector<StencilAperture>& foil_apertures(const MergedFoil& foil, LayerSide side) {
  return side == LayerSide::Bottom ? foil.bottom_apertures : foil.top_apertures;
}

MergedFoil merge_onto_foil(std::vector<StencilAperture> top_apertures,
                           std::vector<StencilAperture> bottom_apertures,
                           const PolygonSet& board_outline, const BBox& board_box,
                           std::span<const PanelBoard> panel_boards) {
  // The loaded board comes first and unshifted, so its openings keep their indexes in the merged
  // lists.
  MergedFoil foil{std::move(top_apertures), std::move(bottom_apertures), board_outline, board_box};
  for (const PanelBoard& pb : panel_boards) {
    append_moved(foil.top_apertures, pb.top_apertures, pb.offset);
    append_moved(foil.bottom_apertures, pb.bottom_apertures, pb.offset);
    // emplace_back returns the ring just copied, which is then shifted in place; the panel board's
    // own outline is not changed.
    for (const Ring& r : pb.outline) shift(foil.outline.emplace_back(r), pb.offset);
    if (bbox_valid(pb.bbox)) {
      // A shift keeps the box axis-aligned, so two opposite corners are enough. An empty box is
      // skipped because its corners are not real points and would distort the span.
      bbox_add(foil.box, Point{pb.bbox.min_x + pb.offset.x, pb.bbox.min_y + pb.offset.y});
      bbox_add(foil.box, Point{pb.bbox.max_x + pb.offset.x, pb.bbox.max_y + pb.offset.y});
    }
  }
  return foil;
}

StencilLayout merged_foil_layout(const MergedFoil& foil, const PanelSettings& settings,
                                 LayerSide side) {
  // The merged set is repeated as one cell, so the column and row pitch follows the box of all
  // boards together.
  return step_and_repeat(foil_apertures(foil, side), foil.outline, foil.box, settings, side);
}

}  // namespace kv
