#pragma once
// The screen-space painting helpers of the canvas overlays, on ImGui's draw list of the
// canvas: board polygons filled (holes left open) and outlined through the canvas transform,
// board points mapped to the screen, a dashed rounded rectangle, the box of a ring list, the
// dark label box of canvas read-outs, text turned in quarter turns (by turning the vertices it
// added), and the compact numeric field of the 3-D options bar. Screen points are 32-bit
// floats, board points millimetres. None of them changes application state; a shape that
// cannot be drawn (too few points, a failed triangulation) is left out without a message.
// Fills reach ImGui's 16-bit indices in pieces of fewer than 65,535 vertices.
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"
#include "ui/canvas/camera.h"
#include "ui/theme/color.h"

namespace kv::ui {

// Most vertices one mesh shape hands ImGui at once.
inline constexpr std::size_t kMaxShapeVertices = 65535;

// Fills `pad` (outer ring with its holes of 3 points or more) with `fill` unless it is
// transparent, then outlines the outer ring and every such hole with `stroke`.
void fill_polygon_on_screen(ImDrawList* list, const PadRecord& pad, const ViewTransform& view,
                            Color32 fill, Stroke stroke);
// The same for one ring without holes.
void fill_ring_on_screen(ImDrawList* list, const Ring& ring, const ViewTransform& view,
                         Color32 fill, Stroke stroke);

std::vector<Vec2> points_to_screen(std::span<const Point> points, const ViewTransform& view);

// Adds `screen` (points, in order) filled by the triangles `indices` (three per triangle,
// into `screen`) in one colour, split into pieces ImGui's 16-bit indices can address.
void add_screen_mesh(ImDrawList* list, std::span<const Vec2> screen,
                     std::span<const std::size_t> indices, ImU32 colour);

// The dashes of a rounded rectangle's outline; the pattern runs on across the corners.
void paint_dashed_rounded_rect(ImDrawList* list, const ScreenRect& rect, float radius, float dash,
                               float gap, Stroke stroke);
// The 37 points of the rounded outline the dashes walk (clockwise from the top edge).
std::vector<Vec2> rounded_rect_outline(const ScreenRect& rect, float radius);
// The dash segments along a closed outline, as (from, to) pairs.
std::vector<std::array<Vec2, 2>> dash_segments(std::span<const Vec2> outline, float dash,
                                               float gap);

// min x, min y, max x, max y over every point (NaN ignored); (+∞, +∞, −∞, −∞) without points.
std::array<double, 4> rings_bbox(std::span<const Ring> rings);

// The dark read-out label: its box from (x, y) spans the text plus 12 × 6 points, the text 6 × 3
// points inside it. Returns the box.
ScreenRect canvas_hud_label(ImDrawList* list, float x, float y, std::string_view text);
// The label box of a text of `text_size` at (x, y), and where its text starts.
ScreenRect hud_label_box(float x, float y, ImVec2 text_size);

// Text turned by `quarter_turns` × 90° clockwise about its top-left corner `pos`.
void add_text_turned(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                     std::string_view text, int quarter_turns);

// The compact numeric field of the 3-D options bar (52 × 22 points): drags `value` at `speed`
// per point within `min`..`max`, with prefix and suffix around the number and a tooltip.
// Returns whether the value changed.
bool bar_drag_value(float* value, float speed, std::string_view prefix, std::string_view suffix,
                    std::string_view tooltip, float min, float max);

}  // namespace kv::ui
