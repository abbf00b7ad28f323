// Grabbing outline vertices and edge midpoints on screen, and the screen mapping they use.
#include <cmath>

#include "app/canvas/hit_test.h"

namespace kv {

// Maps a board point in four ordered steps: take it relative to the view centre, mirror it, turn
// it, then scale it about the middle of the view rectangle. Mirroring comes before turning, so
// swapping them changes the result for odd turns. Example: zoom 4, one turn, a point 1 mm right of
// the centre gives a = 0, b = -1 and lands 4 points below the middle.
std::array<float, 2> mapped_board_to_screen(const ScreenMapping& view, std::array<float, 2> p) {
  float x = p[0] - view.centre[0];
  const float y = p[1] - view.centre[1];
  if (view.mirror_x) x = -x;
  float a = x, b = y;
  switch (view.quarter_turns & 3u) {
    case 1:
      a = y, b = -x;
      break;
    case 2:
      a = -x, b = -y;
      break;
    case 3:
      a = -y, b = x;
      break;
    default:
      break;
  }
  const float rcx = (view.view_rect[0] + view.view_rect[2]) / 2.0f;
  const float rcy = (view.view_rect[1] + view.view_rect[3]) / 2.0f;
  // The second term is subtracted because board y grows upwards and screen y downwards.
  return {rcx + a * view.zoom, rcy - b * view.zoom};
}

std::vector<Ring> open_rings(const PolygonSet& set) {
  std::vector<Ring> out;
  for (const Ring& r : set) {
    Ring ring = r;
    // Drops closing vertices that repeat the first one. The size test runs first and keeps one
    // point, so front and back stay valid.
    while (ring.size() > 1 &&
           std::hypot(ring.back().x - ring.front().x, ring.back().y - ring.front().y) <= 1e-6)
      ring.pop_back();
    // Judged after the trimming: a triangle stored as A, B, A shrinks to two points and is left
    // out, so indices into the result can differ from those in the set.
    if (ring.size() >= 3) out.push_back(std::move(ring));
  }
  return out;
}

std::optional<VertexPick> pick_vertex_on_screen(std::span<const Ring> rings,
                                                std::array<float, 2> screen,
                                                const ScreenMapping& view, float radius) {
  const float limit = radius * radius;
  auto dist2 = [&](std::array<float, 2> board) {
    const std::array<float, 2> s = mapped_board_to_screen(view, board);
    const float dx = s[0] - screen[0], dy = s[1] - screen[1];
    return dx * dx + dy * dy;
  };
  std::optional<VertexPick> best;
  float best_d = 0.0f;
  for (std::size_t ri = 0; ri < rings.size(); ++ri) {
    for (std::size_t vi = 0; vi < rings[ri].size(); ++vi) {
      const Point& v = rings[ri][vi];
      const float d = dist2({static_cast<float>(v.x), static_cast<float>(v.y)});
      // The strict comparison keeps the earlier vertex when two are equally far.
      if (d <= limit && (!best || d < best_d)) {
        best = VertexPick{VertexPick::Kind::Vertex, ri, vi};
        best_d = d;
      }
    }
  }
  // Any vertex within reach beats every midpoint, even a closer one.
  if (best) return best;
  for (std::size_t ri = 0; ri < rings.size(); ++ri) {
    const Ring& ring = rings[ri];
    if (ring.size() < 3) continue;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const Point& a = ring[k];
      // The modulo adds the closing edge: for a ring of four, k = 3 joins vertex 3 to vertex 0. A
      // midpoint pick's index is therefore the edge's first vertex.
      const Point& b = ring[(k + 1) % ring.size()];
      const double mx = (a.x + b.x) / 2.0, my = (a.y + b.y) / 2.0;
      const float d = dist2({static_cast<float>(mx), static_cast<float>(my)});
      if (d <= limit && (!best || d < best_d)) {
        best = VertexPick{VertexPick::Kind::EdgeMidpoint, ri, k};
        best_d = d;
      }
    }
  }
  return best;
}

}  // namespace kv
