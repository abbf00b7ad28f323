/*
 * Compares the canvas layout before and after the panels drew, then either rebuilds the scene for
 * the edit or undoes it when the size check refuses.
 */
#include "app/panel_edit.h"

#include <optional>
#include <string>

#include "app/app.h"
#include "app/scene_inputs.h"
#include "app/scene_sync.h"
#include "app/status.h"
#include "render/scene/panel_copies.h"

namespace kv {

bool apply_panel_layout_edit(App& app, const PanelSettings& before) {
  PanelSettings& now = app.stencil_layout;
  if (canvas_panel_layout(now) == canvas_panel_layout(before)) return true;
  if (std::optional<std::string> refusal =
          panel_layout_refusal(canvas_panel_layout(now), panel_check_openings(app))) {
    // Only these four fields go back, so other layout settings edited in the same frame survive.
    now.columns = before.columns;
    now.rows = before.rows;
    now.gap_x = before.gap_x;
    now.gap_y = before.gap_y;
    set_status(app, ToastKind::Warning, std::move(*refusal));
    return false;
  }
  app.scene_2d_fingerprint.reset();
  sync_render_scene(app);
  app.canvas_view.fit_pending = true;
  return true;
}

}  // namespace kv
