/*
 * Converts board shapes to screen points and writes them as triangles, strokes and text into an
 * ImGui draw list. Polygon fills map their rings, triangulate them with the holes left out, and
 * pass points and indices to the mesh writer, which keeps within 16-bit indices. Dashed frames are
 * built as a point outline, cut into segments and drawn as lines. Apart from the numeric field,
 * which is a live ImGui widget, the painters keep no state and only append to the list they are
 * given.
 */
#include "ui/canvas/draw_helpers.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "render/scene/triangulator.h"
#include "ui/theme/design_tokens.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/text_helpers.h"

namespace kv::ui {

namespace {

bool is_none(Color32 c) { return c == kTransparent; }

// A stroke of no width or no colour draws nothing.
bool stroke_drawn(const Stroke& s) { return s.width > 0.0f && !is_none(s.color); }

void add_closed_path(ImDrawList* list, std::span<const Vec2> pts, const Stroke& stroke) {
  if (!stroke_drawn(stroke) || pts.size() < 2) return;
  for (const Vec2& p : pts) list->PathLineTo({p[0], p[1]});
  // The closed flag draws the edge from the last point back to the first, so rings need not repeat
  // their first point.
  list->PathStroke(to_imgui(stroke.color), ImDrawFlags_Closed, stroke.width);
}

// Maps the rings (outer first) and fills them as one polygon with holes.
void fill_rings(ImDrawList* list, const std::vector<std::vector<Vec2>>& rings, Color32 fill) {
  // `xy` and `flat` hold the same points in the same order, so the triangulator's indices can be
  // used on `flat` directly.
  std::vector<double> xy;
  std::vector<std::size_t> hole_starts;
  std::vector<Vec2> flat;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    // Hole starts count points, not coordinates: after an outer ring of 4 points the first hole
    // starts at 4, although its x is at index 8 of `xy`.
    if (r > 0) hole_starts.push_back(flat.size());
    for (const Vec2& p : rings[r]) {
      flat.push_back(p);
      xy.push_back(p[0]);
      xy.push_back(p[1]);
    }
  }
  std::vector<std::size_t> indices;
  if (!triangulate_polygon(xy, hole_starts, indices) || indices.empty()) return;
  add_screen_mesh(list, flat, indices, to_imgui(fill));
}

}  // namespace

std::vector<Vec2> points_to_screen(std::span<const Point> points, const ViewTransform& view) {
  std::vector<Vec2> out;
  out.reserve(points.size());
  for (const Point& p : points) {
    out.push_back(board_to_screen(view, {static_cast<float>(p.x), static_cast<float>(p.y)}));
  }
  return out;
}

void add_screen_mesh(ImDrawList* list, std::span<const Vec2> screen,
                     std::span<const std::size_t> indices, ImU32 colour) {
  // The division drops an incomplete triple at the end.
  const std::size_t tri_count = indices.size() / 3;
  if (tri_count == 0) return;
  // ImGui multiplies the vertex colour by the texture, so a plain fill must sample the atlas's
  // white pixel.
  const ImVec2 uv = list->_Data->TexUvWhitePixel;
  // Without a renderer that takes vertex offsets a list holds 65,536 vertices in all: a fill
  // that would pass that is left out.
  const bool offsets = (list->Flags & ImDrawListFlags_AllowVtxOffset) != 0;
  if (!offsets &&
      list->_VtxCurrentIdx + std::min(screen.size(), tri_count * 3) > kMaxShapeVertices) {
    return;
  }
  if (screen.size() <= kMaxShapeVertices) {
    list->PrimReserve(static_cast<int>(tri_count * 3), static_cast<int>(screen.size()));
    // Read after the reserve, which may start a new vertex offset and set the current index back
    // to 0, and before the writes, which advance it. The reserve must be followed by exactly the
    // number of vertices and indices it announced.
    const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    for (const Vec2& p : screen) list->PrimWriteVtx({p[0], p[1]}, uv, colour);
    for (std::size_t i = 0; i < tri_count * 3; ++i) {
      list->PrimWriteIdx(static_cast<ImDrawIdx>(base + indices[i]));
    }
    return;
  }
  // Too many points for one shape: whole triangles, three vertices each, in pieces.
  constexpr std::size_t kPiece = kMaxShapeVertices / 3;  // triangles per piece
  // A piece holds at most 21,845 triangles, so 50,000 are written as 21,845, 21,845 and 6,310.
  // Vertices are repeated for each triangle, which keeps every index local to its piece.
  for (std::size_t t0 = 0; t0 < tri_count; t0 += kPiece) {
    const std::size_t n = std::min(kPiece, tri_count - t0);
    list->PrimReserve(static_cast<int>(n * 3), static_cast<int>(n * 3));
    const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    for (std::size_t i = 0; i < n * 3; ++i) {
      const Vec2& p = screen[indices[t0 * 3 + i]];
      list->PrimWriteVtx({p[0], p[1]}, uv, colour);
      list->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    }
  }
}

void fill_polygon_on_screen(ImDrawList* list, const PadRecord& pad, const ViewTransform& view,
                            Color32 fill, Stroke stroke) {
  if (pad.outline.size() < 3) return;
  std::vector<std::vector<Vec2>> rings;
  rings.push_back(points_to_screen(pad.outline, view));
  for (const Ring& hole : pad.holes) {
    if (hole.size() >= 3) rings.push_back(points_to_screen(hole, view));
  }
  if (!is_none(fill)) fill_rings(list, rings, fill);
  // Strokes come after the fill so that they lie on top of it.
  for (const auto& r : rings) add_closed_path(list, r, stroke);
}

void fill_ring_on_screen(ImDrawList* list, const Ring& ring, const ViewTransform& view,
                         Color32 fill, Stroke stroke) {
  if (ring.size() < 3) return;
  std::vector<std::vector<Vec2>> rings{points_to_screen(ring, view)};
  if (!is_none(fill)) fill_rings(list, rings, fill);
  add_closed_path(list, rings[0], stroke);
}

std::vector<Vec2> rounded_rect_outline(const ScreenRect& rect, float radius) {
  float r = radius;
  // The radius is held to half the shorter side so that arcs cannot overlap: a 100 × 20 box with
  // radius 15 gets 10. A NaN side is ignored.
  for (float half : {rect.width() / 2.0f, rect.height() / 2.0f}) {
    if (!std::isnan(half)) r = std::min(r, half);
  }
  constexpr float pi = std::numbers::pi_v<float>;
  // Each row is centre x, centre y, start angle and end angle. With y pointing down, growing
  // angles run clockwise from −π/2 at the top. The straight edges need no points of their own,
  // since they join the end of one arc to the start of the next.
  const std::array<std::array<float, 4>, 4> arcs{{
      {rect.max_x - r, rect.min_y + r, -pi / 2, 0.0f},
      {rect.max_x - r, rect.max_y - r, 0.0f, pi / 2},
      {rect.min_x + r, rect.max_y - r, pi / 2, pi},
      {rect.min_x + r, rect.min_y + r, pi, 3 * pi / 2},
  }};
  std::vector<Vec2> pts;
  // Four arcs of 9 points each, plus the repeated first point.
  pts.reserve(37);
  for (const auto& a : arcs) {
    for (int j = 0; j <= 8; ++j) {
      const float t = a[2] + (static_cast<float>(j) / 8.0f) * (a[3] - a[2]);
      pts.push_back({a[0] + r * std::cos(t), a[1] + r * std::sin(t)});
    }
  }
  // The last arc ends at the left of the top edge and the first begins at its right, so this point
  // adds the top edge to the walk.
  pts.push_back(pts.front());
  return pts;
}

std::vector<std::array<Vec2, 2>> dash_segments(std::span<const Vec2> outline, float dash,
                                               float gap) {
  std::vector<std::array<Vec2, 2>> out;
  // At least 1, so that zero dash and gap neither divide by zero nor keep the loop below from
  // advancing.
  const double period = std::max(dash + gap, 1.0f);
  double s = 0.0;
  for (std::size_t i = 0; i + 1 < outline.size(); ++i) {
    const Vec2 a = outline[i], b = outline[i + 1];
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len = std::sqrt(dx * dx + dy * dy);
    // The negated test also catches NaN. Very short edges are skipped because `at` divides by the
    // length.
    if (!(len >= 1e-4) || !std::isfinite(len)) continue;
    const auto at = [&](double t) {
      return Vec2{static_cast<float>(a[0] + dx * t / len), static_cast<float>(a[1] + dy * t / len)};
    };
    // The dash of period k covers [k·period, k·period + dash] of the walked length.
    for (double k = std::floor(s / period); k * period < s + len; k += 1.0) {
      // A dash that crosses a corner becomes two segments. With dash 6, gap 4 and a first edge of
      // 13, that edge gets 0–6 and 10–13, and the next edge starts with 0–3, the rest of the dash
      // that ends at 16.
      const double lo = std::max(k * period, s), hi = std::min(k * period + dash, s + len);
      if (hi > lo) out.push_back({at(lo - s), at(hi - s)});
    }
    s += len;
  }
  return out;
}

void paint_dashed_rounded_rect(ImDrawList* list, const ScreenRect& rect, float radius, float dash,
                               float gap, Stroke stroke) {
  const std::vector<Vec2> outline = rounded_rect_outline(rect, radius);
  const ImU32 colour = to_imgui(stroke.color);
  for (const auto& seg : dash_segments(outline, dash, gap)) {
    list->AddLine({seg[0][0], seg[0][1]}, {seg[1][0], seg[1][1]}, colour, stroke.width);
  }
}

std::array<double, 4> rings_bbox(std::span<const Ring> rings) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Starts inside out, so the first number sets both limits. The axes are tested apart: a point
  // with NaN x still counts for y.
  std::array<double, 4> b{inf, inf, -inf, -inf};
  for (const Ring& r : rings) {
    for (const Point& p : r) {
      if (!std::isnan(p.x)) {
        b[0] = std::min(b[0], p.x);
        b[2] = std::max(b[2], p.x);
      }
      if (!std::isnan(p.y)) {
        b[1] = std::min(b[1], p.y);
        b[3] = std::max(b[3], p.y);
      }
    }
  }
  return b;
}

ScreenRect hud_label_box(float x, float y, ImVec2 text_size) {
  // Twice the text's inset of 6 and 3 points: a 50 × 14 text at (10, 10) gives a box that ends at
  // (72, 30).
  return {x, y, x + text_size.x + 12.0f, y + text_size.y + 6.0f};
}

ScreenRect canvas_hud_label(ImDrawList* list, float x, float y, std::string_view text) {
  const FontRef font = ui_font(FontFamily::Proportional, 12.0f);
  const Galley g = layout_text(text, font, {228, 228, 228, 255});
  const ScreenRect box = hud_label_box(x, y, g.size);
  list->AddRectFilled({box.min_x, box.min_y}, {box.max_x, box.max_y}, to_imgui({14, 16, 20, 205}),
                      4.0f);
  if (!text.empty()) paint_galley(list, {x + 6.0f, y + 3.0f}, g);
  return box;
}

void add_text_turned(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                     std::string_view text, int quarter_turns) {
  // Only vertices from here on belong to this text; turning earlier ones would move shapes already
  // in the list.
  const int first = list->VtxBuffer.Size;
  list->AddText(font, size, pos, colour, text.data(), text.data() + text.size());
  // C++ keeps the sign of a remainder, so −1 first gives −1, and adding 4 makes it 3, one turn
  // anticlockwise.
  const int q = ((quarter_turns % 4) + 4) % 4;
  if (q == 0) return;
  for (int i = first; i < list->VtxBuffer.Size; ++i) {
    ImVec2& p = list->VtxBuffer[i].pos;
    // The offsets are copied before `p` is overwritten. An offset of (10, 0) becomes (0, 10) after
    // one turn, so the text then reads downwards.
    const float dx = p.x - pos.x, dy = p.y - pos.y;  // y down: clockwise is (x, y) → (−y, x)
    switch (q) {
      case 1:
        p = {pos.x - dy, pos.y + dx};
        break;
      case 2:
        p = {pos.x - dx, pos.y - dy};
        break;
      default:
        p = {pos.x + dy, pos.y - dx};
        break;
    }
  }
}

bool bar_drag_value(float* value, float speed, std::string_view prefix, std::string_view suffix,
                    std::string_view tooltip, float min, float max) {
  const DesignTokens& t = design_tokens();
  const Color32 surface =
      shown_theme() == Theme::Light ? rgb(0xF2, 0xF4, 0xF7) : rgb(0x12, 0x13, 0x16);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {4.0f, 0.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, std::max(t.divider_stroke.width, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, to_imgui(surface));
  ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(t.divider_stroke.color));
  // The number between prefix and suffix; '%' doubled, as the format reads it.
  std::string format;
  for (char c : prefix) format += c == '%' ? std::string("%%") : std::string(1, c);
  format += "%.1f";
  for (char c : suffix) format += c == '%' ? std::string("%%") : std::string(1, c);
  // The address of `value` makes the widget's id, so it must stay the same between frames for a
  // drag to go on. The ## hides the label.
  const std::string id = fmt::format("##kv_bar_drag_{}", fmt::ptr(value));
  ImGui::SetNextItemWidth(52.0f);
  const ImVec2 before = ImGui::GetCursorScreenPos();
  // Pads the font to a height of 22 points: a 13 point font gets 4.5 above and below. It is popped
  // right after the field, apart from the three style values and two colours popped at the end.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      {4.0f, std::max(0.0f, (22.0f - ImGui::GetFontSize()) / 2.0f)});
  bool changed = ImGui::DragFloat(id.c_str(), value, speed, min, max, format.c_str(),
                                  ImGuiSliderFlags_AlwaysClamp);
  ImGui::PopStyleVar();
  (void)before;
  if (!tooltip.empty() && ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(tooltip.data(), tooltip.data() + tooltip.size());
    ImGui::EndTooltip();
  }
  // The slider flag limits only what the user enters, so a value that arrives out of range is
  // brought back here and reported as a change. `min` must not exceed `max`.
  const float kept = std::clamp(*value, min, max);
  if (kept != *value) {
    *value = kept;
    changed = true;
  }
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  return changed;
}

}  // namespace kv::ui
