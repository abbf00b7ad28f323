#pragma once
// Building the App of a window, and letting it go when the window closes.
//
// The window's runner hands app_new a creation context: the platform services, the GPU's
// adapter when there is one, and the services of the layers above the core (fonts, the icon
// texture, the renderer worker, the update check). Each of those is optional: a missing one
// is skipped, so the core builds a complete App headless.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app.h"

namespace kv {

enum class GpuDeviceType : std::uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };
enum class GpuBackend : std::uint8_t { Noop, Vulkan, Metal, Dx12, Gl, BrowserWebGpu };

struct GpuAdapterInfo {
  std::string name;
  GpuDeviceType device_type = GpuDeviceType::Other;
  GpuBackend backend = GpuBackend::Gl;
};

// "{name} ({device type} / {back end})", or "GPU: 未知" without an adapter.
std::string gpu_info_text(const std::optional<GpuAdapterInfo>& adapter);

struct AppContext {
  std::shared_ptr<UiServices> ui;      // none: every dialog cancelled, no repaints
  std::shared_ptr<const Clock> clock;  // none: the steady clock
  std::optional<GpuAdapterInfo> gpu;   // the window's GPU state, when it has one
  std::function<void()> install_fonts;
  std::function<std::uintptr_t()> upload_icon_texture;  // texture "kv_app_icon"
  std::function<void()> start_renderer;                 // called only with a GPU
  std::function<std::shared_ptr<UpdateState>()> start_updater;
  // The check highlight's tints from the dark theme's tokens; none: the built-in copy.
  std::optional<HighlightTints> check_tints;
};

// Builds the App: fonts, icon, GPU read-out and renderer, the check highlight's tints,
// preferences, default rules, template previews, scenes, the experience library, the update
// check, customer profiles, recent folders and layer colours; last, opens `start_path` (a project
// file by its extension ".ovproj" / ".kvcm" in any case, anything else as a folder or archive).
// Documents of the data directory that cannot be used are reported on the status line.
std::unique_ptr<App> app_new(AppContext context, std::optional<std::filesystem::path> start_path,
                             bool frameless);

enum class ExitReadiness : std::uint8_t {
  Done = 0,           // the large records were let go; the process may end
  ExportRunning = 1,  // nothing changed: wait for the export's result, then call again
};

// Lets go of the board, aperture lists, reference layers, undo history, merged boards, mesh
// caches and scenes without freeing them (the process is ending; the operating system takes
// the memory back at once), so that closing a large board is immediate. Never while an
// export is writing: the package would be cut off. Nothing is written to disk.
ExitReadiness app_on_exit(App& app);

}  // namespace kv
