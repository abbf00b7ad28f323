#pragma once
// What lies under the pointer on the 2-D canvas: stencil openings, reference pads, raw Gerber
// objects of the overlay layers, outline vertices and edge midpoints, drilled holes with the
// copper around them, and the gap between two shapes. Every query is a pure function of its
// arguments: it reads the board and the lists, changes nothing (except filling the once-only
// polygon cache of a raw object it tests) and reports nothing; the calling tool decides what a
// hit means.
//
// Units: board points are mm (y up) as f64 unless a signature says 2 × f32; screen points are
// GUI points (y down) as f32; tolerances are mm and come from the caller. Containment follows
// the non-zero winding rule of the geometry core, so holes and islands of a polygon set count
// as drawn. Candidates are visited in a fixed order (layer, then index) and the first of equal
// candidates wins, so results never depend on hashing or threads.
//
// Failure: none. Empty lists, empty outlines, rings of fewer than 3 points, unparsed layers and
// indices beyond a list produce no hit; a NaN coordinate is never inside or near.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/app_types.h"
#include "core/board/board.h"
#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"
#include "rules/stencil.h"

namespace kv {

// The part of the 2-D camera a screen mapping needs: the view rectangle (min x, min y, max x,
// max y in points), the board point at its centre, the zoom (points per mm), the quarter turns
// (clockwise on screen, the two low bits count) and the left-right mirror.
struct ScreenMapping {
  std::array<float, 4> view_rect{};
  std::array<float, 2> centre{};
  float zoom = 1.0f;
  std::uint8_t quarter_turns = 0;
  bool mirror_x = false;
};

// The screen point of a board point, in 32-bit floats (each coordinate is converted to f32
// before the centre is subtracted).
std::array<float, 2> mapped_board_to_screen(const ScreenMapping& view, std::array<float, 2> p);

// Ring containment by the even-odd crossing rule; rings of fewer than 3 points contain nothing.
bool ring_contains(const Ring& ring, double x, double y);

// The opening (by pad id) at (x, y): among the openings whose outline covers the point the
// one of smallest area (max of pad and opening area), else the one whose outline box is
// nearest within `tol`, else none. An opening without rings is its pad's outer ring. A point in
// a hole of an opening is not covered by it, but still lies in its box (distance 0).
std::optional<std::uint32_t> pick_aperture_at(std::span<const StencilAperture> apertures, double x,
                                              double y, double tol);

// The pad (by list index) at (x, y): covering pads first (smallest area), else the nearest by
// its own rotated box within `tol`. A point in a pad's hole never picks it; very large sparse
// pads (over 50 mm with less than 15 % of their box covered) are never picked.
std::optional<std::size_t> pick_shape(std::span<const PadRecord> pads, double x, double y,
                                      double tol);

// Whether the point lies in the area the rings cover (non-zero winding: holes cut, islands in
// holes count).
bool point_in_polygon_set(double x, double y, const PolygonSet& rings);

// The dark raw objects of the overlay layers under the point, smallest bounding box first;
// among equal boxes the higher layer index first, then file order.
std::vector<GerberObjectRef> pick_gerber_objects_at(const Board& board,
                                                    const std::set<std::size_t>& overlay_layers,
                                                    std::array<float, 2> p, double tol);
// The first of pick_gerber_objects_at, found without sorting.
std::optional<GerberObjectRef> pick_gerber_object_at(const Board& board,
                                                     const std::set<std::size_t>& overlay_layers,
                                                     std::array<float, 2> p, double tol);

// The rings of a set without a repeated closing point; rings left with fewer than 3 points are
// left out.
std::vector<Ring> open_rings(const PolygonSet& set);

// A vertex, or else an edge midpoint, of the rings within `radius` points of the screen point.
struct VertexPick {
  enum class Kind : std::uint8_t { Vertex, EdgeMidpoint };
  Kind kind = Kind::Vertex;
  std::size_t ring = 0;
  std::size_t index = 0;  // the vertex, or the edge from vertex `index` to the next one
  friend bool operator==(const VertexPick&, const VertexPick&) = default;
};
std::optional<VertexPick> pick_vertex_on_screen(std::span<const Ring> rings,
                                                std::array<float, 2> screen,
                                                const ScreenMapping& view, float radius);

// A drilled hole and the copper ring around it.
struct DrillProbe {
  PolygonSet region;  // the copper region that surrounds the hole (own copy)
  Point drill_centre;
  double drill_diameter = 0.0;
  double ring_width = 0.0;  // hole edge to the region's nearest boundary, never negative
  Point drill_edge_point;   // on the hole's circle, facing region_point
  Point region_point;       // nearest point of the region's boundary to the hole centre
};

// The hole nearest to p (within its radius + tol, or 2.5·tol) and the smallest copper region
// enclosing it: the copper overlay layers first, then every copper layer, then the openings.
std::optional<DrillProbe> hit_drill(const Board& board, const std::set<std::size_t>& overlay_layers,
                                    std::span<const StencilAperture> apertures,
                                    std::array<float, 2> p, double tol);

// The best region so far of an enclosing-region search: its net area (mm²) and rings.
struct EnclosingRegion {
  double area = 0.0;
  PolygonSet region;
};
// Replaces `best` by the candidate when the candidate encloses (x, y), its net area is more
// than 80 % of the circle of radius r and smaller than the best's.
void smallest_enclosing_region(double x, double y, double r, std::optional<EnclosingRegion>& best,
                               const PolygonSet& candidate);

// The nearest points of two polygon sets; distance 0 (one point twice) when they overlap or
// their edges cross. Infinite distance with both points (0, 0) when a set has no edge.
struct RingGap {
  Point point_a;
  double distance = 0.0;
  Point point_b;
};
RingGap polygon_set_gap(const PolygonSet& a, const PolygonSet& b);

// Whether a set has an outline to measure a gap to (a ring of at least 2 points).
bool has_gap_outline(const PolygonSet& set);
// The message of a gap measurement refused because one object has no outline.
inline constexpr const char* kGapWithoutOutline = "所选对象没有可测量的轮廓，无法计算间距";

}  // namespace kv
