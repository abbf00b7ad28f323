/*
 * Builds a ready-to-run App from a window's optional services and, when the window closes, empties
 * it without paying for the release of its large data. app_new fills one App in a fixed order:
 * services first, then stored preferences and libraries, and the start path last, since opening a
 * file works on the finished App. app_on_exit moves the heavy records into a heap block that
 * park_for_exit keeps in a process-wide list, then leaves the App in an empty but valid state. The
 * only state shared between Apps here is that list, guarded by a mutex.
 */
#include "app/app_new.h"

#include <fmt/format.h>

#include <mutex>
#include <vector>

#include "app/file_open.h"
#include "app/scene_sync.h"
#include "app/status.h"
#include "rules/stencil.h"
#include "store/experience_file.h"
#include "store/ui_prefs.h"

namespace kv {

namespace {

const char* device_type_name(GpuDeviceType t) {
  switch (t) {
    case GpuDeviceType::Other:
      return "Other";
    case GpuDeviceType::IntegratedGpu:
      return "IntegratedGpu";
    case GpuDeviceType::DiscreteGpu:
      return "DiscreteGpu";
    case GpuDeviceType::VirtualGpu:
      return "VirtualGpu";
    case GpuDeviceType::Cpu:
      return "Cpu";
  }
  // Reached only when the value matches no enumerator, for example after a cast from a raw number;
  // the switch has no default, so compilers can warn when a new enumerator lacks a case.
  return "Other";
}

const char* backend_name(GpuBackend b) {
  switch (b) {
    case GpuBackend::Noop:
      return "Noop";
    case GpuBackend::Vulkan:
      return "Vulkan";
    case GpuBackend::Metal:
      return "Metal";
    case GpuBackend::Dx12:
      return "Dx12";
    case GpuBackend::Gl:
      return "Gl";
    case GpuBackend::BrowserWebGpu:
      return "BrowserWebGpu";
  }
  return "Noop";
}

// A document of the data directory that could not be used was kept aside; say so.
void report_store_warning(App& app, const std::string& warning) {
  // An empty string means the document loaded without complaint, so callers may pass every load's
  // warning through here unconditionally.
  if (!warning.empty()) set_status(app, ToastKind::Warning, warning);
}

// What exit lets go of. Kept reachable from here until the process ends, so that leak
// checkers see it as held, not lost.
struct ExitParking {
  // Each field matches an App member of the same name; a new large member must be added here and
  // in both halves of app_on_exit, or it is freed in the ordinary way when the App is destroyed.
  std::shared_ptr<const Board> board;
  std::vector<StencilAperture> top_apertures;
  std::vector<StencilAperture> bottom_apertures;
  std::vector<ReferenceLayer> reference_layers;
  std::vector<UndoSnapshot> undo_stack;
  std::vector<UndoSnapshot> redo_stack;
  std::vector<MergedBoard> merge_boards;
  LayerMeshCache fill_mesh_cache;
  LayerMeshCache outline_mesh_cache;
  SharedScene scene_2d;
  SharedScene scene_3d;
  SharedScene far_scene;
};

void park_for_exit(ExitParking* parked) {
  static std::mutex mutex;
  // The list itself is allocated and never deleted: a plain static vector would be destroyed at
  // exit, and the parked blocks would then no longer be reachable. The lock covers windows that
  // close on different threads.
  static std::vector<ExitParking*>* parked_list = new std::vector<ExitParking*>();
  std::lock_guard lock(mutex);
  parked_list->push_back(parked);
}

}  // namespace

std::string gpu_info_text(const std::optional<GpuAdapterInfo>& adapter) {
  if (!adapter) return "GPU: 未知";
  // An adapter named "X" of type DiscreteGpu on Vulkan gives "X (DiscreteGpu / Vulkan)".
  return fmt::format("{} ({} / {})", adapter->name, device_type_name(adapter->device_type),
                     backend_name(adapter->backend));
}

std::unique_ptr<App> app_new(AppContext context, std::optional<std::filesystem::path> start_path,
                             bool frameless) {
  auto app = std::make_unique<App>();
  App& a = *app;
  // Both services get a fallback before any other step, so the steps below never meet a null ui or
  // clock.
  a.services.ui = context.ui ? context.ui : std::make_shared<NullUiServices>();
  a.services.clock = context.clock ? context.clock : std::make_shared<SteadyClock>();

  // 1–4: fonts, icon, GPU read-out, renderer worker.
  if (context.install_fonts) context.install_fonts();
  if (context.upload_icon_texture) a.icon_texture = context.upload_icon_texture();
  a.gpu_info = gpu_info_text(context.gpu);
  if (context.gpu && context.start_renderer) context.start_renderer();
  if (context.check_tints) a.check_tints = *context.check_tints;

  // 5: preferences. The right panel waits for the first board whatever they say.
  {
    StoreLoad<UiPrefs> prefs = load_ui_prefs();
    // The values are taken over whether or not a warning came with them; the warning is only
    // shown.
    a.show_left_panel = prefs.value.show_left;
    a.show_rulers = prefs.value.show_rulers;
    a.show_fps = prefs.value.show_fps;
    a.window_maximized = prefs.value.window_maximized;
    // install_board sets this to true when it installs the first board.
    a.show_right_panel = false;
    report_store_warning(a, prefs.warning);
  }

  // 6–9: rules, empty collections (the record's own), template previews, scenes.
  a.rules = default_rules();
  for (ApertureTemplate t : all_templates()) a.template_previews.emplace(t, template_preview(t));
  a.scene_2d = make_empty_scene();
  a.scene_3d = make_empty_scene();
  a.far_scene = make_empty_scene();

  // 10: the experience library.
  {
    StoreLoad<std::vector<ExperienceEntry>> library = load_experience_library();
    a.experience_entries = std::move(library.value);
    report_store_warning(a, library.warning);
  }

  // 11: the update check runs on its own thread from here on.
  if (context.start_updater) a.updater = context.start_updater();

  // 12: customer profiles, recent folders, layer colours.
  a.customer_profiles = load_customer_profiles();
  {
    StoreLoad<RecentFolders> recent = load_recent_folders();
    a.recent_folders = std::move(recent.value);
    report_store_warning(a, recent.warning);
  }
  {
    StoreLoad<LayerColourMap> colours = load_layer_colours();
    a.layer_colours = std::move(colours.value);
    report_store_warning(a, colours.warning);
  }

  // 13: the remaining fields keep the record's initial values.
  a.frameless = frameless;
  // Read after the slow start-up steps, so the time they took is not counted from this instant.
  a.last_frame_instant = app_now(a);

  // 14: the start path.
  if (start_path) {
    if (has_project_extension(*start_path)) {
      open_project(a, *start_path);
    } else {
      open_path(a, *start_path);
    }
  }
  return app;
}

ExitReadiness app_on_exit(App& app) {
  // This test must stay ahead of the first move: a refused call leaves the App whole, and the
  // caller can repeat it later.
  if (app.export_job) return ExitReadiness::ExportRunning;
  // Ownership passes to the parked list, and nothing deletes the block. Moving hands over the
  // existing storage instead of copying it.
  auto* parked = new ExitParking{};
  parked->board = std::move(app.board);
  parked->top_apertures = std::move(app.top_apertures);
  parked->bottom_apertures = std::move(app.bottom_apertures);
  parked->reference_layers = std::move(app.reference_layers);
  parked->undo_stack = std::move(app.undo_stack);
  parked->redo_stack = std::move(app.redo_stack);
  parked->merge_boards = std::move(app.merge_boards);
  parked->fill_mesh_cache = std::move(app.fill_mesh_cache);
  parked->outline_mesh_cache = std::move(app.outline_mesh_cache);
  parked->scene_2d = std::move(app.scene_2d);
  parked->scene_3d = std::move(app.scene_3d);
  parked->far_scene = std::move(app.far_scene);
  park_for_exit(parked);

  // A moved-from container is valid but its content is unspecified, so each one is emptied
  // explicitly. The scenes get fresh empty ones, as in app_new, so that code still running after
  // this call finds a scene.
  app.board.reset();
  app.top_apertures.clear();
  app.bottom_apertures.clear();
  app.reference_layers.clear();
  app.active_reference.reset();
  app.undo_stack.clear();
  app.redo_stack.clear();
  app.merge_boards.clear();
  app.fill_mesh_cache.clear();
  app.outline_mesh_cache.clear();
  app.scene_2d = make_empty_scene();
  app.scene_3d = make_empty_scene();
  app.far_scene = make_empty_scene();
  return ExitReadiness::Done;
}

}  // namespace kv
