#pragma once
// The queries behind marquee selection and the plain list edits of the canvas tools: openings
// and raw objects inside a box, selections as ordered lists, the outlines the offset and turn
// commands give the selected openings, and ring and pad-list edits. Pure functions.
//
// Units: board mm (y up). Failure: none; the list helpers require valid indices from their
// callers (they are checked in debug builds only).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "app/app_types.h"
#include "core/board/board.h"
#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"
#include "rules/stencil.h"

namespace kv {

// The pad ids of the openings whose outline box centre (the pad centre for an opening without
// points) lies in [x0, x1] × [y0, y1], in list order.
std::vector<std::uint32_t> apertures_in_rect(std::span<const StencilAperture> apertures, double x0,
                                             double x1, double y0, double y1);

// The dark raw objects of the overlay layers whose box lies wholly inside the rectangle, layers
// ascending, file order; at most `limit` of them.
std::vector<GerberObjectRef> gerber_objects_in_rect(const Board& board,
                                                    const std::set<std::size_t>& overlay_layers,
                                                    double min_x, double min_y, double max_x,
                                                    double max_y, std::size_t limit);

// The set as a list sorted by layer, then object index.
std::vector<GerberObjectRef> sorted_gerber_object_refs(const std::set<GerberObjectRef>& refs);

// A pick as a selection list: empty, or the one id.
std::vector<std::uint32_t> selection_from_pick(std::optional<std::uint32_t> pick);

// (pad id, outline offset by d mm with the geometry core's straight joins, not rounded) for
// every id that has an opening, in the given order (the first opening of an id counts).
std::vector<std::pair<std::uint32_t, PolygonSet>> offset_selected_outlines(
    std::span<const std::uint32_t> ids, std::span<const StencilAperture> apertures, double d);

// (pad id, outline turned 90° counter-clockwise about its pad's centre, in the pad's frame).
std::vector<std::pair<std::uint32_t, PolygonSet>> rotate_selected_outlines(
    std::span<const std::uint32_t> ids, std::span<const StencilAperture> apertures);

void push_pad_record(std::vector<PadRecord>& pads, PadRecord pad);
void append_pad_records(std::vector<PadRecord>& pads, std::vector<PadRecord> more);
// Inserts p before position `index` (index ≤ size).
void insert_ring_vertex(Ring& ring, std::size_t index, Point p);
// Removes and returns the point at `index` (index < size).
Point remove_ring_vertex(Ring& ring, std::size_t index);

}  // namespace kv
