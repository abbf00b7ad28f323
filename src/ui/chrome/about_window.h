#pragma once
// The about window: a small movable in-app window over a dimmed backdrop with the program's
// icon, name and version, the maker's web site as a link, a legal line and the feature lines,
// an OK button and a button that opens the help window. It is open while `about_open` is set;
// Escape, the close button, "确定", "使用帮助" (which also opens help) or a click on the
// backdrop outside it close it, and it reopens centred. GUI thread only.
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/app.h"
#include "ui/theme/color.h"

namespace kv::ui {

inline constexpr const char* kAboutDragId = "kv_about_modal_drag";
inline constexpr float kAboutHeight = 252.0f;

// The maker's web site (the host shown as the link, the address opened) and the legal line.
struct AboutSettings {
  std::string site_host = "www.kelvora.cn";
  std::string site_url = "https://www.kelvora.cn/";
  std::string legal_line = "© 2026 柯岚科技 版权所有";
};
const AboutSettings& about_settings();

// The window's width on a screen `screen_width` wide: clamp(W − 48, 320, 430).
float about_window_width(float screen_width);

struct AboutRequests {
  bool close = false;
  bool help = false;
};

// Draws the backdrop and the window over `screen` and raises the requests.
AboutRequests about_window(App& app, ImVec2 screen_min, ImVec2 screen_max, Color32 backdrop);

// The host, every frame: forgets the drag offset while closed; closes on Escape without
// drawing; otherwise draws and applies the requests.
void show_about_window(App& app, bool escape_pressed);

}  // namespace kv::ui
