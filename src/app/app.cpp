/*
 * Supplies the starting foil layout and small queries on an App, with fallbacks where no clock or
 * UI service was given.
 */
#include "app/app.h"

namespace kv {

PanelSettings default_stencil_layout() {
  PanelSettings p;
  p.sheet_width = 420.0;
  p.sheet_height = 520.0;
  p.columns = 1;
  p.rows = 1;
  p.gap_x = 8.0;
  p.gap_y = 8.0;
  p.mirror_bottom = true;
  p.bulge_arcs = true;
  p.frame = true;
  p.title_text = true;
  return p;
}

double app_now(const App& app) {
  return app.services.clock ? app.services.clock->now() : SteadyClock{}.now();
}

UiServices& app_ui(App& app) {
  // One static instance serves every App, so the returned reference stays valid.
  static NullUiServices none;
  return app.services.ui ? *app.services.ui : none;
}

bool board_has_pads(const App& app) {
  return app.board && (!app.board->top_pads.empty() || !app.board->bottom_pads.empty());
}

}  // namespace kv
