/*
 * Answers box queries over openings and raw layer objects, computes new outlines for selected
 * openings, and makes small edits to rings and pad lists. The queries and outline commands read
 * their inputs and return fresh lists, so a caller has to store the result for anything to change.
 * Only the ring and pad-list helpers modify what they are given. No state is kept between calls,
 * and no call order is needed.
 */
#include "app/selection_queries.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "app/canvas/aperture_index.h"
#include "core/geometry/kernel.h"

namespace kv {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Scans from the front, so the first of several openings with one id wins. Each lookup is linear;
// the outline commands below repeat it for every id.
const StencilAperture* first_with_id(std::span<const StencilAperture> apertures, std::uint32_t id) {
  for (const StencilAperture& a : apertures) {
    if (a.pad.id == id) return &a;
  }
  return nullptr;
}

// Positive degrees turn counter-clockwise with y up: (3, 1) about (1, 1) by 90 gives (1, 3), up to
// rounding in the sine and cosine.
Point turned(Point p, Point c, double deg) {
  const double t = deg * kDegToRad;
  const double cs = std::cos(t), sn = std::sin(t);
  const double dx = p.x - c.x, dy = p.y - c.y;
  return {c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs};
}

}  // namespace

std::vector<std::uint32_t> apertures_in_rect(std::span<const StencilAperture> apertures, double x0,
                                             double x1, double y0, double y1) {
  std::vector<std::uint32_t> out;
  for (const StencilAperture& a : apertures) {
    const AperturePickBox b = aperture_pick_box(a);
    // The borders are inclusive. The bounds must come in ascending order: with x0 > x1 or y0 > y1
    // nothing matches.
    if (b.cx >= x0 && b.cx <= x1 && b.cy >= y0 && b.cy <= y1) out.push_back(a.pad.id);
  }
  return out;
}

std::vector<GerberObjectRef> gerber_objects_in_rect(const Board& board,
                                                    const std::set<std::size_t>& overlay_layers,
                                                    double min_x, double min_y, double max_x,
                                                    double max_y, std::size_t limit) {
  std::vector<GerberObjectRef> out;
  // The loop tests the limit only after adding an object, so without this a limit of 0 would still
  // return one.
  if (limit == 0) return out;
  for (std::size_t li : overlay_layers) {
    if (li >= board.layers.size() || !board.layers[li].gerber_layer) continue;
    const std::vector<GerberObject>& objects = board.layers[li].gerber_layer->objects;
    for (std::size_t oi = 0; oi < objects.size(); ++oi) {
      const GerberObject& obj = objects[oi];
      const BBox& b = obj.bbox;
      // An empty box has its minimum above its maximum and could pass the containment test below,
      // so it is dropped here.
      if (obj.polarity == Polarity::Clear || b.min_x > b.max_x || b.min_y > b.max_y) continue;
      if (min_x <= b.min_x && min_y <= b.min_y && b.max_x <= max_x && b.max_y <= max_y) {
        out.push_back({li, oi});
        if (out.size() >= limit) return out;
      }
    }
  }
  return out;
}

std::vector<GerberObjectRef> sorted_gerber_object_refs(const std::set<GerberObjectRef>& refs) {
  // The set's own order is (layer, object) already.
  return {refs.begin(), refs.end()};
}

std::vector<std::uint32_t> selection_from_pick(std::optional<std::uint32_t> pick) {
  if (!pick) return {};
  return {*pick};
}

std::vector<std::pair<std::uint32_t, PolygonSet>> offset_selected_outlines(
    std::span<const std::uint32_t> ids, std::span<const StencilAperture> apertures, double d) {
  std::vector<std::pair<std::uint32_t, PolygonSet>> out;
  for (std::uint32_t id : ids) {
    if (const StencilAperture* a = first_with_id(apertures, id))
      out.emplace_back(id, offset_polygons(a->outline, d, false));
  }
  return out;
}

std::vector<std::pair<std::uint32_t, PolygonSet>> rotate_selected_outlines(
    std::span<const std::uint32_t> ids, std::span<const StencilAperture> apertures) {
  std::vector<std::pair<std::uint32_t, PolygonSet>> out;
  for (std::uint32_t id : ids) {
    const StencilAperture* a = first_with_id(apertures, id);
    if (!a) continue;
    const Point c = a->pad.center;
    const double rot = a->pad.rotation_deg;
    // Works on a copy; the opening itself stays as it is.
    PolygonSet turned_set = a->outline;
    for (Ring& ring : turned_set) {
      for (Point& p : ring) {
        if (rot != 0.0) {
          // Read from the inside out: undo the pad's rotation, make the quarter turn, then restore
          // the rotation.
          p = turned(turned(turned(p, c, -rot), c, 90.0), c, rot);
        } else {
          // With c = (1, 1), the point (3, 2) becomes (0, 3). Both coordinates are computed from
          // the old p before it is assigned.
          p = {c.x - (p.y - c.y), c.y + (p.x - c.x)};  // exact quarter turn
        }
      }
    }
    out.emplace_back(id, std::move(turned_set));
  }
  return out;
}

void push_pad_record(std::vector<PadRecord>& pads, PadRecord pad) {
  pads.push_back(std::move(pad));
}

void append_pad_records(std::vector<PadRecord>& pads, std::vector<PadRecord> more) {
  pads.insert(pads.end(), std::make_move_iterator(more.begin()),
              std::make_move_iterator(more.end()));
}

void insert_ring_vertex(Ring& ring, std::size_t index, Point p) {
  assert(index <= ring.size());
  // An index equal to the size appends; in release builds a larger one is clamped to that.
  ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(std::min(index, ring.size())), p);
}

Point remove_ring_vertex(Ring& ring, std::size_t index) {
  assert(index < ring.size());
  // Copied before the erase, which shifts the later points down.
  const Point p = ring[index];
  ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(index));
  return p;
}

}  // namespace kv
