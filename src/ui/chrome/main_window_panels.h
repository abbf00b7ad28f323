#pragma once
// The main window's panels in their frame slots: the chrome's top bar, central panes, in-app
// windows, overlays, prompt and toasts; the side panels are still the plain stand-ins.
#include "ui/frame/app_update.h"

namespace kv::ui {

FramePanels main_window_panels();

}  // namespace kv::ui
