#pragma once
// What a canvas view hands the renderer for one frame: the payload of its paint callback
// (camera, clear colour, size, scene and its generation, flags) and the callback record the
// GUI keeps in its paint list until the frame has been drawn. The renderer only reads the
// payload; holding it keeps the scene and the GUI context alive.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "render/gl/shader_formats.h"
#include "render/scene/render_scene.h"

namespace kv {

// The GUI context as the renderer uses it: to ask for another frame.
struct GuiContext {
  std::function<void()> request_repaint;
};
using SharedGuiContext = std::shared_ptr<const GuiContext>;

struct ViewportCallback {
  Mat4f view_proj = kIdentity4;                   // world (mm) to clip
  std::array<double, 4> clear_color{0, 0, 0, 1};  // background of the view
  std::array<float, 4> visible_rect{};            // board area shown (min x, min y, max x, max y)
  std::uint64_t view_id = 0;                      // 0 the 2-D view, any other value the 3-D view
  std::uint64_t scene_generation = 0;             // any change uploads the scene again
  std::uint32_t width_px = 16;                    // size of the callback area in physical pixels
  std::uint32_t height_px = 16;
  Vec2f ref_drag_offset{0, 0};  // reference layers drawn shifted by this (mm)
  SharedRenderScene scene;
  SharedGuiContext ctx;
  Vec3f camera_pos{0, 0, 0};
  bool is_3d = false;        // depth target and the 3-D pass instead of the 2-D passes
  bool navigating = false;   // panning or zooming the 2-D view
  bool xor_compare = false;  // the reference layer shown as an XOR difference image
};

// The canvas rectangle in points (min x, min y, max x, max y).
using PointRect = std::array<float, 4>;

// The GUI's paint-list entry: the rectangle and a shared handle of the boxed payload.
struct PaintCallback {
  PointRect rect{};
  std::shared_ptr<const ViewportCallback> payload;
};

PaintCallback new_viewport_callback(const PointRect& rect, ViewportCallback payload);

}  // namespace kv
