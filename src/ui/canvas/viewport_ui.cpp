/*
 * Runs one frame of the 2-D canvas: camera input first, then the tools, then painting. That order
 * matters, because pointer events are converted to board positions with the camera as wheel, pan
 * and zoom animation leave it. Press and drag flags survive between frames in ImGui storage, while
 * the drag box lives in the App in board coordinates. The matrix and board-box helpers describe
 * the same camera to the renderer and have to agree with the transform used for the pointer and
 * the overlays.
 */
#include "ui/canvas/viewport_ui.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/app.h"
#include "app/scene_sync.h"
#include "ui/canvas/canvas_selection.h"
#include "ui/canvas/paint_host.h"
#include "ui/canvas/pointer_routing.h"
#include "ui/theme/theme_state.h"

namespace kv::ui {

namespace {

// These follow ImGui's button numbering, since they index io.MouseDown and its sibling arrays
// directly.
constexpr int kPrimary = 0;
constexpr int kSecondary = 1;
constexpr int kMiddle = 2;

// The pointer's gesture on the canvas, kept in the window's ImGui memory between frames: which
// buttons went down over the view and which of those became drags.
struct Gesture {
  ImGuiStorage* storage;
  ImGuiID base;
  // Slots are base+1 to base+3 for presses and base+8 to base+10 for drags, so the two sets don't
  // collide for buttons 0 to 2. A slot never written reads as false.
  bool pressed(int b) const { return storage->GetBool(base + 1 + b); }
  bool dragging(int b) const { return storage->GetBool(base + 8 + b); }
  void set_pressed(int b, bool v) { storage->SetBool(base + 1 + b, v); }
  void set_dragging(int b, bool v) { storage->SetBool(base + 8 + b, v); }
};

Vec2 vec(ImVec2 p) { return {p.x, p.y}; }

void draw_drag_box(const App& app, const CanvasToolState& tools, const ViewTransform& vt,
                   ImDrawList* list) {
  if (!app.drag_box_start || !app.drag_box_end) return;
  const Vec2 a = board_to_screen(vt, *app.drag_box_start);
  const Vec2 b = board_to_screen(vt, *app.drag_box_end);
  // Mirroring and quarter turns can swap the corners on screen, so they are sorted after the
  // mapping, not before.
  const ImVec2 lo{std::min(a[0], b[0]), std::min(a[1], b[1])};
  const ImVec2 hi{std::max(a[0], b[0]), std::max(a[1], b[1])};
  Color32 fill{42, 26, 7, 42}, stroke = rgb(255, 160, 40);
  if (tools.box_mode == kBoxIgnoreAreas) {
    fill = {35, 16, 16, 36};
    stroke = rgb(248, 113, 113);
  } else if (tools.box_mode == kBoxCompare) {
    fill = {8, 27, 35, 36};
    stroke = rgb(56, 189, 248);
  } else if (tools.zoom_box_on) {
    fill = {4, 19, 40, 46};
    stroke = rgb(74, 158, 255);
  }
  list->AddRectFilled(lo, hi, to_imgui(fill));
  list->AddRect(lo, hi, to_imgui(stroke), 0.0f, 0, 1.3f);
}

// Carries out the box, zoom and selection handlers here and passes the remaining ones to the
// canvas hook, which reads ev.handler to tell them apart.
void run_handler(App& app, CanvasHandler h, const CanvasToolEvent& ev, const CanvasToolState& tools,
                 const CanvasToolFacts& facts, const FrameHooks& hooks, const ScreenRect& rect,
                 bool* open_menu) {
  using H = CanvasHandler;
  switch (h) {
    case H::None:
      return;
    case H::BoxStart:
      app.drag_box_start = ev.board;
      app.drag_box_end = ev.board;
      return;
    case H::BoxFollow:
      app.drag_box_end = ev.board;
      return;
    case H::ZoomBox:
      // The corners come from the event because the App's drag box has already been cleared when a
      // drag end gets here.
      zoom_to_box(app.canvas_view, rect, ev.box_start, ev.board);
      return;
    case H::BoxSelect:
      box_select(app, ev.box_start, ev.board, ev.modifiers);
      return;
    case H::ZoomClick:
      zoom_click(app.canvas_view, ev.board);
      return;
    case H::ClickSelect:
      click_select(app, ev.board, ev.modifiers);
      return;
    case H::Secondary:
      *open_menu =
          secondary_click(app, ev.board, facts, hooks.canvas, tools.vertex_target, ev.modifiers);
      return;
    default:
      // Without a hook the event is dropped.
      if (hooks.canvas.handle) hooks.canvas.handle(app, ev);
      return;
  }
}

}  // namespace

float wheel_scroll_points(const ImGuiIO& io) { return io.MouseWheel * 40.0f; }

std::array<float, 4> visible_board_box(const CanvasView& view, const ScreenRect& r) {
  // Zoom is points per board unit, so it must not be zero: an 800 by 600 view at zoom 4 has half
  // sizes 100 and 75, or 75 and 100 after an odd quarter turn.
  float hx = r.width() / 2.0f / view.zoom, hy = r.height() / 2.0f / view.zoom;
  if (view.quarter_turns & 1u) std::swap(hx, hy);
  return {view.centre[0] - hx, view.centre[1] - hy, view.centre[0] + hx, view.centre[1] + hy};
}

// Builds a column-major matrix: elements 0 to 11 hold the axes and 12 to 14 the translation that
// brings the camera centre to clip 0.
Mat4f canvas_view_proj(const CanvasView& view, const ScreenRect& r) {
  // (a, b) = T·(m·(x − cx), y − cy), T the clockwise quarter turns of board_to_screen.
  float t11 = 1, t12 = 0, t21 = 0, t22 = 1;
  switch (view.quarter_turns & 3u) {
    case 1:
      t11 = 0, t12 = 1, t21 = -1, t22 = 0;
      break;
    case 2:
      t11 = -1, t12 = 0, t21 = 0, t22 = -1;
      break;
    case 3:
      t11 = 0, t12 = -1, t21 = 1, t22 = 0;
      break;
    default:
      break;
  }
  const float m = view.mirror_x ? -1.0f : 1.0f;
  // Clip space is 2 wide, hence the factor 2: at zoom 4 and width 800, sx is 0.01, so a point 100
  // units from the centre lands on the edge at 1.
  const float sx = 2.0f * view.zoom / r.width(), sy = 2.0f * view.zoom / r.height();
  const float cx = view.centre[0], cy = view.centre[1];
  Mat4f p{};
  p[0] = sx * t11 * m;
  p[1] = sy * t21 * m;
  p[4] = sx * t12;
  p[5] = sy * t22;
  // Higher z gets a smaller depth: z 0 gives 0.5 and z 10 gives 0.
  p[10] = -0.05f;
  p[12] = -sx * (t11 * m * cx + t12 * cy);
  p[13] = -sy * (t21 * m * cx + t22 * cy);
  p[14] = 0.5f;
  p[15] = 1.0f;
  return p;
}

ViewportCallback canvas_payload(const App& app, const ScreenRect& r, float ppp) {
  const CanvasView& v = app.canvas_view;
  ViewportCallback p;
  p.view_proj = canvas_view_proj(v, r);
  p.clear_color = shown_theme() == Theme::Light ? std::array<double, 4>{0.92, 0.93, 0.95, 1.0}
                                                : std::array<double, 4>{0.068, 0.072, 0.082, 1.0};
  p.visible_rect = visible_board_box(v, r);
  p.view_id = 0;
  p.scene_generation = app.scene_2d_fingerprint.value_or(0);
  const auto px = [&](float points) {
    // Rounds to whole pixels with a floor of 16: 250.4 points at scale 1.5 give 376, while 5
    // points give 16 rather than 8.
    return static_cast<std::uint32_t>(std::max(16.0f, std::round(points * ppp)));
  };
  p.width_px = px(r.width());
  p.height_px = px(r.height());
  if (const ReferenceLayer* ref = frame_reference(app); ref && ref->visible && !ref->flash_hidden) {
    // Only the shift beyond mesh_offset is sent, plus the drag in progress: offset 12, mesh_offset
    // 10 and a delta of 0.5 give 2.5. The subtraction comes before the narrowing to float.
    p.ref_drag_offset = {
        static_cast<float>(ref->offset.x - ref->mesh_offset.x) + ref->drag_delta[0],
        static_cast<float>(ref->offset.y - ref->mesh_offset.y) + ref->drag_delta[1]};
  }
  p.scene = app.scene_2d;
  p.camera_pos = {v.centre[0], v.centre[1], 5.0f};
  p.is_3d = false;
  p.navigating = v.last_navigation.has_value();
  return p;
}

void viewport_ui(App& app, ImVec2 min, ImVec2 max, const FrameHooks& hooks, WindowRunner* runner) {
  const auto rects = canvas_rects({min.x, min.y, max.x, max.y}, app.show_rulers);
  if (!rects) return;
  const ScreenRect& rect = rects->view;
  CanvasView& view = app.canvas_view;
  const double now = app_now(app);
  const ImGuiIO& io = ImGui::GetIO();

  apply_pending_fit(view, rect);
  validate_camera(view);

  // One interaction area over the view rectangle, sensing all three buttons.
  ImGui::SetCursorScreenPos({rect.min_x, rect.min_y});
  ImGui::InvisibleButton("kv_canvas_view", {rect.width(), rect.height()},
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  const bool hovered = ImGui::IsItemHovered();
  const Modifiers mods{io.KeyCtrl, io.KeyShift, io.KeyAlt, io.KeySuper};
  // ImGui reports an absent mouse as an invalid position, which must not reach the board
  // conversion.
  const std::optional<Vec2> pointer =
      ImGui::IsMousePosValid(&io.MousePos) ? std::optional<Vec2>(vec(io.MousePos)) : std::nullopt;

  bool moved = false;
  if (hovered && pointer) {
    const Vec2 board = screen_to_board(pointer, {}, view_transform(view, rect));
    view.hover_board_pos = board;
    moved = begin_wheel_zoom(view, wheel_scroll_points(io), *pointer, board, now);
  }

  Gesture g{ImGui::GetStateStorage(), ImGui::GetID("kv_canvas_gesture")};
  for (int b : {kPrimary, kSecondary, kMiddle}) {
    // A press counts only if it begins over the view; after that the gesture may leave it and
    // still be followed.
    if (hovered && io.MouseClicked[b]) {
      g.set_pressed(b, true);
      g.set_dragging(b, false);
    }
    // Drops a press whose release was missed. The release frame itself is spared because the
    // handlers below still need the flag.
    if (!io.MouseDown[b] && !io.MouseReleased[b]) g.set_pressed(b, false);
  }

  // Pan with the middle or secondary button, the first frame past the drag threshold
  // catching up with the pointer.
  for (int b : {kMiddle, kSecondary}) {
    if (!g.pressed(b) || !io.MouseDown[b] || !ImGui::IsMouseDragging(b)) continue;
    const bool first = !g.dragging(b);
    g.set_dragging(b, true);
    // Pressed at x 100 and first past the threshold at 108, the pan moves 8 at once; later frames
    // add just their own delta.
    const ImVec2 d = first ? ImVec2{io.MousePos.x - io.MouseClickedPos[b].x,
                                    io.MousePos.y - io.MouseClickedPos[b].y}
                           : io.MouseDelta;
    // pan_by stands first so that an earlier move cannot short-circuit it away.
    moved = pan_by(view, {d.x, d.y}) || moved;
  }

  if (step_zoom_animation(view, rect, now)) {
    moved = true;
    if (view.zoom_anim.last_step) app_ui(app).request_repaint(std::chrono::milliseconds(0));
    if (hovered && pointer) {
      // The board slid under a pointer that may be still, so the hover position is taken again.
      view.hover_board_pos = screen_to_board(pointer, {}, view_transform(view, rect));
    }
  }
  if (const auto after = update_navigation(view, moved, now)) {
    // Seconds are rounded up to milliseconds, 0.0153 to 16, so the repaint isn't requested too
    // early.
    app_ui(app).request_repaint(
        std::chrono::milliseconds(static_cast<long>(std::ceil(*after * 1000.0))));
  }

  // The tools.
  const Vec2 pointer_screen = pointer.value_or(Vec2{});
  // Facts and tool state are sampled once and hold for all events of the frame, whereas the drag
  // box is read anew at each routing. A BoxStart is therefore followed by BoxFollow in the same
  // frame.
  const CanvasToolFacts facts =
      hooks.canvas.facts ? hooks.canvas.facts(app, pointer_screen) : CanvasToolFacts{};
  const CanvasToolState tools = canvas_tool_state(app, mods, facts);
  if (runner != nullptr) {
    const bool primary_drag = g.pressed(kPrimary) && g.dragging(kPrimary);
    if (auto c = canvas_cursor(tools, hovered, primary_drag, facts)) runner->set_cursor(*c);
  }

  const ViewTransform vt = view_transform(view, rect);
  CanvasToolEvent ev;
  ev.screen = pointer_screen;
  ev.board = screen_to_board(pointer, view.hover_board_pos.value_or(Vec2{}), vt);
  ev.modifiers = mods;
  bool open_menu = false;
  const auto route = [&](CanvasEvent e) {
    // A drag end takes the box it uses, whichever handler runs.
    ev.box_start = app.drag_box_start.value_or(ev.board);
    const CanvasHandler h = route_canvas_event(e, tools, facts, app.drag_box_start.has_value(),
                                               app.drag_box_end.has_value());
    ev.handler = h;
    // The box is cleared before the handler runs, and even when there is none. The event takes
    // over its end corner first, so the result matches the box that was drawn.
    if (e == CanvasEvent::DragEnd) {
      if (app.drag_box_end) ev.board = *app.drag_box_end;
      app.drag_box_start.reset();
      app.drag_box_end.reset();
    }
    run_handler(app, h, ev, tools, facts, hooks, rect, &open_menu);
  };
  if (g.pressed(kPrimary)) {
    if (io.MouseDown[kPrimary] && ImGui::IsMouseDragging(kPrimary)) {
      if (!g.dragging(kPrimary)) {
        g.set_dragging(kPrimary, true);
        // The drag starts where the button went down.
        const Vec2 press = vec(io.MouseClickedPos[kPrimary]);
        const Vec2 keep_board = ev.board, keep_screen = ev.screen;
        // The threshold is crossed some points away from the press, so DragStart gets the press
        // position; the current one is then restored for the Drag that follows at once.
        ev.board = screen_to_board(press, keep_board, vt);
        ev.screen = press;
        route(CanvasEvent::DragStart);
        ev.board = keep_board;
        ev.screen = keep_screen;
      }
      route(CanvasEvent::Drag);
    } else if (io.MouseReleased[kPrimary]) {
      route(g.dragging(kPrimary) ? CanvasEvent::DragEnd : CanvasEvent::PrimaryClick);
      g.set_pressed(kPrimary, false);
      g.set_dragging(kPrimary, false);
    }
  }
  if (g.pressed(kSecondary) && io.MouseReleased[kSecondary]) {
    // A secondary press that panned the view must not also count as a click.
    if (!g.dragging(kSecondary)) route(CanvasEvent::SecondaryClick);
    g.set_pressed(kSecondary, false);
    g.set_dragging(kSecondary, false);
  }
  if (g.pressed(kMiddle) && io.MouseReleased[kMiddle]) {
    g.set_pressed(kMiddle, false);
    g.set_dragging(kMiddle, false);
  }

  // The drawing: the renderer's 2-D pass under everything, then the overlays.
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->PushClipRect({rect.min_x, rect.min_y}, {rect.max_x, rect.max_y}, true);
  if (app.scene_2d) {
    add_canvas_paint(list, {rect.min_x, rect.min_y, rect.max_x, rect.max_y},
                     canvas_payload(app, rect, io.DisplayFramebufferScale.x));
  }
  // The transform is computed again because a zoom handler may just have moved the camera.
  draw_drag_box(app, tools, view_transform(view, rect), list);
  list->PopClipRect();

  // The canvas menu: opened by a secondary click the selection step took; attached while a
  // board is loaded.
  if (app.board) {
    if (open_menu && hooks.canvas.open_menu) hooks.canvas.open_menu(app);
    if (hooks.canvas.menu) hooks.canvas.menu(app);
  }
}

}  // namespace kv::ui
