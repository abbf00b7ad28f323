#pragma once
// App: the one state record of a window. Everything the user works on lives here — the
// loaded board, rules and process parameters, the per-side results of the last recompute,
// the manual edits with their history, selections, reference layers, scenes and mesh
// caches, colours, the background-job slots, the status line and toasts, and the state of
// panels, views and dialogs.
//
// Ownership: only the GUI thread reads or writes an App. It owns every field outright except
// the shared read-only records (the board, the scenes, the cached layer meshes, the help
// window's state, the update state): a changed board or scene is a new record, and the old
// one lives on while a job or the renderer still holds it. Background jobs never see the App;
// they get copies and shared references and send one message back (see jobs.h).
//
// The record is plain data; the operations on it are free functions, one file per concern
// (construction and exit: app_new.h; status: status.h; job starters: jobs.h; the poll of
// the job results: poll_jobs.h). Values are those of a freshly built App unless a comment
// says which operation sets them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_types.h"
#include "app/canvas_view.h"
#include "app/channel.h"
#include "app/clock.h"
#include "app/context_menus.h"
#include "app/job_messages.h"
#include "app/job_slot.h"
#include "app/merge_boards.h"
#include "app/reference_layer.h"
#include "app/scene_types.h"
#include "app/scene_view.h"
#include "app/toasts.h"
#include "app/ui_services.h"
#include "app/undo_snapshot.h"
#include "core/board/board.h"
#include "core/pads/copper_mask.h"
#include "dfm/dfm.h"
#include "model/manual_edits.h"
#include "model/stencil.h"
#include "model/step_region.h"
#include "rules/cn_command.h"
#include "rules/experience.h"
#include "rules/glue.h"
#include "rules/layout.h"
#include "rules/templates.h"
#include "store/customer_profiles.h"
#include "store/layer_colours.h"
#include "store/pad_size_groups.h"
#include "store/project_openings.h"
#include "store/recent_folders.h"

namespace kv {

// Records of the layers above the core, held here only by shared reference.
struct UpdateState;      // the version check and its held result
struct HelpWindowState;  // the help window's retained state
struct ApertureIndex;    // the pick index of one opening list (canvas/aperture_index.h)

// The platform services an App reaches through: dialogs and repaints, and its clock.
struct AppServices {
  std::shared_ptr<UiServices> ui;
  std::shared_ptr<const Clock> clock;
};

// The foil layout of the export: a 420 × 520 mm frame, one copy, 8 mm spacing, and the four
// switches (mirror bottom, true arcs, frame, title) on.
PanelSettings default_stencil_layout();

struct App {
  AppServices services;

  // --- Document and process model ---
  std::shared_ptr<const Board> board;  // absent until the first load; copied on write
  std::optional<std::filesystem::path> project_path;
  std::vector<ApertureRule> rules;  // priority order; default_rules() at start
  StencilSpec spec;
  DfmSettings dfm_settings;
  GlueSettings glue_settings;
  ManualEditSnapshot edits;
  bool use_experience_library = true;
  std::vector<ExperienceEntry> experience_entries;
  std::vector<CustomerProfile> customer_profiles;
  std::string profile_name;
  std::string new_profile_name;
  bool dirty = false;
  std::uint64_t revision = 0;              // +1 per applied recompute
  std::uint64_t recompute_generation = 0;  // of the newest recompute started

  // --- Results of the last recompute, edit history, derived data ---
  std::vector<StencilAperture> top_apertures;
  std::vector<StencilAperture> bottom_apertures;
  DfmReport top_dfm_report;
  DfmReport bottom_dfm_report;
  std::vector<GlueDot> top_glue_dots;
  std::vector<GlueDot> bottom_glue_dots;
  std::vector<PadSizeGroup> top_size_groups;
  std::vector<PadSizeGroup> bottom_size_groups;
  std::vector<PadRecord> initial_top_pads;  // as first extracted (restore)
  std::vector<PadRecord> initial_bottom_pads;
  PadSourceRecord top_pad_source;  // where the board's pads of each side were extracted from
  PadSourceRecord bottom_pad_source;
  PadSourceRecord initial_top_pad_source;  // of the initial pads
  PadSourceRecord initial_bottom_pad_source;
  std::vector<UndoSnapshot> undo_stack;  // oldest first, at most kMaxUndoSteps
  std::vector<UndoSnapshot> redo_stack;
  std::set<IgnoredIssueKey> ignored_issues;
  std::vector<StepRegion> step_regions;
  std::vector<MergedBoard> merge_boards;
  std::map<ApertureTemplate, std::vector<RingF>> template_previews;  // built at start

  // --- Reference layers ---
  std::vector<ReferenceLayer> reference_layers;
  std::optional<std::size_t> active_reference;
  std::vector<PendingReferenceJob> pending_reference_jobs;
  std::uint64_t reference_layer_counter = 1;  // id of the next new layer (0 is skipped)
  std::uint64_t reference_job_counter = 0;    // sequence number of the last job started

  // --- Selections, views and scenes ---
  std::set<std::uint32_t> selection;  // selected openings (pad ids of the acting side)
  std::set<GerberObjectRef> selected_objects;
  std::set<std::uint32_t> matched_pad_highlight;  // highlighted by the experience window
  std::set<std::size_t> overlay_layers;           // board layers drawn as overlays
  // The canvas's pick index of the top and bottom opening lists; rebuilt when a list changes.
  std::array<std::shared_ptr<const ApertureIndex>, 2> aperture_indices;
  std::uint8_t current_side = 0;  // 0 top, 1 bottom, 2 both
  bool show_top = true;
  bool show_bottom = false;
  bool show_apertures = true;
  bool outline_only_view = false;
  std::uint8_t view_mode = 0;  // 0 2-D, 1 3-D, 2 split
  CanvasTool canvas_tool = CanvasTool::Select;
  InspectorTab inspector_tab = InspectorTab::Stencil;
  OrbitCamera orbit_camera;
  CanvasView canvas_view;  // the 2-D camera: orientation, fit request, smooth zoom
  MeasureMode measure_mode = MeasureMode::PointDistance;
  // The box being dragged on the canvas (selection, zoom box, box measuring, compare and
  // ignore boxes share it), board mm; both set from a drag start until its drag end.
  std::optional<std::array<float, 2>> drag_box_start;
  std::optional<std::array<float, 2>> drag_box_end;
  SharedScene scene_2d;
  SharedScene scene_3d;
  SharedScene far_scene;
  std::optional<std::uint64_t> scene_2d_fingerprint;  // absent forces a rebuild
  std::optional<std::uint64_t> scene_3d_fingerprint;
  struct {
    SceneInfo scene_2d;
    SceneInfo scene_3d;
    SceneInfo far_scene;
  } scene_bounds;                  // written by the scene builders
  LayerMeshCache fill_mesh_cache;  // by layer index
  LayerMeshCache outline_mesh_cache;
  std::map<std::size_t, Receiver<SharedLayerMesh>> pending_fill_meshes;  // running mesh jobs
  std::map<std::size_t, Receiver<SharedLayerMesh>> pending_outline_meshes;
  // Layers whose mesh job ended without a mesh: not requested again until the board or the
  // layer's colour changes (forget_layer_meshes).
  std::set<std::size_t> failed_fill_meshes;
  std::set<std::size_t> failed_outline_meshes;
  SceneViewOptions scene_view;                   // view switches of the 2-D and 3-D tool bars
  HighlightTints check_tints = kDarkCheckTints;  // set at start-up from the dark theme
  LayerColourMap layer_colours;

  // --- Panels, windows and preferences ---
  bool show_left_panel = true;
  bool show_right_panel = false;  // set when the first board arrives
  bool open_right_panel_request = false;
  bool show_rulers = true;
  bool show_fps = false;
  bool window_maximized = false;
  std::uint8_t maximize_settle_frames = 0;
  bool frameless = true;
  bool exiting = false;
  RecentFolders recent_folders;  // newest first
  bool help_open = false;
  bool about_open = false;
  bool aperture_tables_open = false;
  bool experience_window_open = false;
  bool experience_clear_armed = false;
  std::string help_query;
  std::string experience_query;
  std::uint8_t experience_filter = 255;       // shape filter; 255 all shapes
  std::uint8_t review_severity_filter = 255;  // 255 all
  std::uint8_t review_kind_filter = 255;      // 255 all
  std::optional<double> drag_hover_seen_at;   // clock seconds
  std::optional<double> drag_shift_seen_at;
  bool drag_shift_latch = false;
  std::shared_ptr<HelpWindowState> help_state;
  std::optional<ColourPickerTarget> colour_picker;
  std::optional<AddApertureDialog> add_aperture_dialog;
  std::optional<CnCommandPlan> pending_cn_command;
  std::optional<std::size_t> aperture_tables_layer;
  std::optional<DrillHighlight> drill_highlight;
  std::array<float, 2> context_menu_pos{};  // mm: board point of the last secondary click
  CanvasMenuInput canvas_menu_input;        // taken when the canvas menu opened
  // The items over the window for the file-drop card: the platform's hovered items, or the
  // items dropped in this frame (GLFW reports drops only). Rewritten every frame.
  std::vector<std::filesystem::path> drag_items;
  bool drag_items_over = false;
  bool drag_items_dropped = false;  // they were dropped in this frame
  PadTabInputs pad_inputs;
  double new_region_thickness = 0.15;  // step-region inputs, mm
  double new_region_margin = 1.0;
  std::uint8_t template_kind = 0;
  TemplateParams template_params;
  PipCalcInputs pip_calc;
  double merge_spacing = 10.0;  // mm between merged boards
  PanelSettings stencil_layout = default_stencil_layout();
  ExportOptions export_options;
  PadFilterFlags pad_filters{true, true, true, false};
  std::string package_name;
  std::string export_title;
  std::vector<std::string> export_lines;  // of the last export

  // --- Status, messages and statistics ---
  std::optional<std::string> status;
  ToastStack toasts;
  std::optional<std::string> load_message;  // of the last failed or refused load
  std::optional<FileCommand> pending_command;
  std::string gpu_info = "GPU: 未知";
  std::uintptr_t icon_texture = 0;  // GUI texture id of the in-app icon; 0 none
  double last_frame_instant = 0.0;  // clock seconds
  float frame_time_ms = 16.6f;
  float ui_time_ms = 0.0f;
  float cpu_time_ms = 0.0f;
  float viewport_time_ms = 0.0f;
  std::shared_ptr<UpdateState> updater;

  // --- Job slots (absent: idle) ---
  std::optional<JobSlot<LoadResult, LoadTags>> load_job;
  std::optional<JobSlot<PadExtractionResult>> pads_job;
  std::optional<JobSlot<LayerSourceResult, LayerSourceTags>> layer_source_job;
  std::optional<JobSlot<RecomputeResult, RecomputeTags>> recompute_job;
  std::optional<JobSlot<DepthSceneResult, Scene3dTags>> scene3d_job;
  std::optional<JobSlot<ExportOutcome>> export_job;
  std::optional<JobSlot<MergeResult, MergeTags>> merge_job;  // the multi-board merge
};

// The App's clock reading, seconds.
double app_now(const App& app);
// Its UI services (a NullUiServices when none were given).
UiServices& app_ui(App& app);

// Whether the loaded board has pads on either side.
bool board_has_pads(const App& app);

}  // namespace kv
