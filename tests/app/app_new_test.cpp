// Building the App: every initial value, the preferences, the GPU read-out, the start path,
// and letting go at exit.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/app_new.h"
#include "app/file_open.h"
#include "app_test_support.h"
#include "rules/stencil.h"
#include "store/experience_file.h"
#include "store/project.h"
#include "store/recent_folders.h"
#include "store/ui_prefs.h"

namespace kv {
namespace {

using test::AppTest;

// The App checked here is the one SetUp built with no start path, no GPU and an empty private data
// directory, so what is read is what app_new sets by itself. EXPECT keeps going after a mismatch,
// so one run lists every value that moved.
TEST_F(AppTest, EveryInitialValue) {
  const App& a = *app;
  // Document and process model.
  EXPECT_FALSE(a.board);
  EXPECT_FALSE(a.project_path);
  ASSERT_EQ(a.rules.size(), 5u);
  for (const ApertureRule& r : a.rules) EXPECT_TRUE(r.disabled) << r.id;
  EXPECT_EQ(a.rules, default_rules());
  // Equality with a fresh StencilSpec only shows that app_new leaves the struct alone. It would
  // still hold if a default inside the struct changed, so the literals below pin the numbers
  // themselves.
  const StencilSpec spec;
  EXPECT_EQ(a.spec, spec);
  EXPECT_EQ(a.spec.thickness, 0.12);
  EXPECT_EQ(a.spec.openMode, OpenMode::CompanyStandard);
  EXPECT_EQ(a.spec.minAreaRatio, 0.66);
  EXPECT_EQ(a.spec.minAspectRatio, 1.5);
  EXPECT_EQ(a.spec.throughHoleMinDrill, 0.5);
  const DfmSettings& d = a.dfm_settings;
  // Exact comparison of doubles works because these values are stored and never computed. As one
  // array, a failure prints the whole group side by side.
  EXPECT_EQ((std::array{d.min_web, d.edge_distance, d.thermal_min_pad_area, d.thermal_coverage_min,
                        d.thermal_coverage_max, d.via_margin, d.mask_tolerance}),
            (std::array{0.14, 0.5, 4.0, 40.0, 82.0, 0.05, 0.06}));
  const GlueSettings& g = a.glue_settings;
  EXPECT_EQ(
      (std::array{g.thickness, g.paste_clearance, g.step_clearance, g.via_clearance, g.dot_ratio}),
      (std::array{0.18, 0.45, 0.4, 0.25, 0.55}));
  EXPECT_FALSE(g.enabled);
  EXPECT_EQ(a.edits, ManualEditSnapshot{});
  EXPECT_TRUE(a.use_experience_library);
  EXPECT_TRUE(a.experience_entries.empty());
  EXPECT_TRUE(a.customer_profiles.empty());
  EXPECT_FALSE(a.dirty);
  EXPECT_EQ(a.revision, 0u);
  EXPECT_EQ(a.recompute_generation, 0u);

  // Results and history: empty; the template previews built.
  EXPECT_TRUE(a.top_apertures.empty() && a.bottom_apertures.empty());
  EXPECT_TRUE(a.top_dfm_report.issues.empty() && a.bottom_dfm_report.issues.empty());
  EXPECT_TRUE(a.undo_stack.empty() && a.redo_stack.empty());
  EXPECT_TRUE(a.step_regions.empty() && a.merge_boards.empty());
  // This has to be an ASSERT: the loop below uses at(), which throws for a template without a
  // preview. The count also rules out surplus entries.
  ASSERT_EQ(a.template_previews.size(), kTemplateCount);
  for (ApertureTemplate t : all_templates()) {
    EXPECT_EQ(a.template_previews.at(t), template_preview(t)) << template_label(t);
  }

  // Reference layers.
  EXPECT_TRUE(a.reference_layers.empty());
  EXPECT_FALSE(a.active_reference);
  EXPECT_EQ(a.reference_layer_counter, 1u);
  EXPECT_EQ(a.reference_job_counter, 0u);

  // Selections, views and scenes.
  EXPECT_EQ(a.current_side, 0);
  EXPECT_TRUE(a.show_top);
  EXPECT_FALSE(a.show_bottom);
  EXPECT_TRUE(a.show_apertures);
  EXPECT_FALSE(a.outline_only_view);
  EXPECT_EQ(a.view_mode, 0);
  EXPECT_EQ(a.canvas_tool, CanvasTool::Select);
  EXPECT_EQ(a.inspector_tab, InspectorTab::Stencil);
  EXPECT_FALSE(a.canvas_view.mirror_x);
  EXPECT_EQ(a.canvas_view.quarter_turns, 0);
  EXPECT_TRUE(a.canvas_view.fit_pending);
  EXPECT_EQ(a.orbit_camera, (OrbitCamera{-0.65f, 0.72f, 240.0f, {0, 0, 0}}));
  EXPECT_FALSE(a.scene_2d_fingerprint);
  EXPECT_FALSE(a.scene_3d_fingerprint);
  EXPECT_TRUE(a.fill_mesh_cache.empty() && a.pending_fill_meshes.empty());

  // Panels, windows and preferences (no preference file: the defaults).
  EXPECT_TRUE(a.show_left_panel);
  EXPECT_FALSE(a.show_right_panel);
  EXPECT_TRUE(a.show_rulers);
  EXPECT_FALSE(a.show_fps);
  EXPECT_FALSE(a.window_maximized);
  EXPECT_TRUE(a.frameless);
  EXPECT_FALSE(a.exiting);
  EXPECT_EQ(a.experience_filter, 255);
  EXPECT_EQ(a.review_severity_filter, 255);
  EXPECT_EQ(a.review_kind_filter, 255);
  EXPECT_FALSE(a.colour_picker || a.add_aperture_dialog || a.pending_cn_command);
  EXPECT_EQ(a.pad_inputs.offset_mm, -0.05);
  EXPECT_EQ(a.pad_inputs.resize_pct_x, 90.0);
  EXPECT_EQ(a.pad_inputs.resize_mm_w, 1.0);
  EXPECT_EQ(a.pad_inputs.area_pct, 90.0);
  EXPECT_EQ(a.pad_inputs.area_mm2, 1.0);
  EXPECT_EQ(a.pad_inputs.auto_bridge_cell_mm, 2.0);
  EXPECT_EQ(a.pad_inputs.auto_bridge_width_mm, 0.3);
  EXPECT_EQ(a.pad_inputs.pair_gap_mm, 0.6);
  EXPECT_EQ(a.pad_inputs.move_dx_mm, 0.05);
  EXPECT_EQ(a.pad_inputs.move_dy_mm, 0.0);
  EXPECT_FALSE(a.pad_inputs.resize_in_mm || a.pad_inputs.area_in_mm2);
  EXPECT_EQ(a.new_region_thickness, 0.15);
  EXPECT_EQ(a.new_region_margin, 1.0);
  EXPECT_EQ(a.pip_calc, PipCalcInputs{});
  EXPECT_EQ(a.merge_spacing, 10.0);
  const PanelSettings& l = a.stencil_layout;
  EXPECT_EQ((std::array{l.sheet_width, l.sheet_height, l.gap_x, l.gap_y}),
            (std::array{420.0, 520.0, 8.0, 8.0}));
  EXPECT_EQ(l.columns, 1u);
  EXPECT_EQ(l.rows, 1u);
  EXPECT_TRUE(l.mirror_bottom && l.bulge_arcs && l.frame && l.title_text);
  const ExportOptions& o = a.export_options;
  EXPECT_TRUE(o.gerber && o.gbr_extension && o.top && o.bottom && o.glue_stencil);
  EXPECT_FALSE(o.dxf || o.csv || o.svg || o.report);
  EXPECT_TRUE(a.pad_filters.vias && a.pad_filters.marks && a.pad_filters.gold_fingers);
  EXPECT_FALSE(a.pad_filters.test_points);
  EXPECT_TRUE(a.package_name.empty() && a.export_title.empty() && a.export_lines.empty());

  // Status and statistics.
  EXPECT_FALSE(a.status);
  EXPECT_TRUE(a.toasts.toasts.empty());
  EXPECT_FALSE(a.load_message);
  EXPECT_FALSE(a.pending_command);
  EXPECT_EQ(a.gpu_info, "GPU: 未知");
  // The stepped clock starts at 100.0, so a match proves that app_new read the injected clock and
  // did not leave the field at zero.
  EXPECT_EQ(a.last_frame_instant, clock->t);
  EXPECT_FLOAT_EQ(a.frame_time_ms, 16.6f);
  EXPECT_EQ(a.ui_time_ms + a.cpu_time_ms + a.viewport_time_ms, 0.0f);

  // Job slots idle.
  EXPECT_FALSE(a.load_job || a.pads_job || a.layer_source_job || a.recompute_job || a.scene3d_job ||
               a.export_job);
  EXPECT_TRUE(a.pending_reference_jobs.empty());
}

// SetUp has already built an App from the empty directory, and the documents are read during
// construction. They must therefore be saved first and the App rebuilt with make_app, or the
// checks would see the old one.
TEST_F(AppTest, PreferencesLibraryAndListsAreReadAtStart) {
  UiPrefs prefs;
  // Each flag is saved as the opposite of the default pinned in EveryInitialValue, so a match can
  // only come from the file. The right panel is the exception: true is saved here and the panel
  // must still start closed.
  prefs.show_left = false;
  prefs.show_right = true;
  prefs.show_rulers = false;
  prefs.show_fps = true;
  prefs.window_maximized = true;
  ASSERT_TRUE(save_ui_prefs(prefs));
  ExperienceEntry entry;
  entry.sizeX = 1.0;
  entry.sizeY = 0.5;
  ASSERT_TRUE(save_experience_library({entry}));
  ASSERT_TRUE(save_recent_folders({"/boards/a", "/boards/b"}));
  make_app();
  EXPECT_FALSE(app->show_left_panel);
  EXPECT_FALSE(app->show_right_panel);  // whatever the preferences say
  EXPECT_FALSE(app->show_rulers);
  EXPECT_TRUE(app->show_fps);
  EXPECT_TRUE(app->window_maximized);
  EXPECT_EQ(app->experience_entries.size(), 1u);
  EXPECT_EQ(app->recent_folders, (RecentFolders{"/boards/a", "/boards/b"}));
  // Documents that read well leave no message. The test after this one covers the case that does.
  EXPECT_FALSE(app->status);
}

TEST_F(AppTest, AnUnusableDocumentIsReportedAndKeptAside) {
  // The text breaks off inside the object, so parsing must fail even though the file exists.
  // Start-up has to go on with the defaults and name the document in its message.
  home.write("ui_prefs.json", "{ not json");
  make_app();
  ASSERT_TRUE(app->status);
  EXPECT_NE(app->status->find("ui_prefs.json"), std::string::npos) << *app->status;
  // The toast list belongs to the App just built, so nothing from the one made in SetUp is
  // counted. One bad document gives exactly one toast, and the ASSERT guards the index below.
  ASSERT_EQ(app->toasts.toasts.size(), 1u);
  EXPECT_EQ(app->toasts.toasts[0].kind, ToastKind::Warning);
  EXPECT_TRUE(app->show_left_panel);                                     // the defaults
  EXPECT_FALSE(std::filesystem::exists(home.path() / "ui_prefs.json"));  // kept aside
}

TEST_F(AppTest, GpuReadOutAndRendererStart) {
  int renderer_starts = 0;
  int fonts = 0;
  // The context is moved into app_new, so each call fills a new one. The hooks count through
  // references to the locals above, which lets the two builds be compared by their running totals.
  auto build = [&](std::optional<GpuAdapterInfo> gpu) {
    AppContext ctx;
    ctx.ui = ui;
    ctx.clock = clock;
    ctx.gpu = std::move(gpu);
    ctx.install_fonts = [&] { ++fonts; };
    ctx.upload_icon_texture = [] { return std::uintptr_t{42}; };
    ctx.start_renderer = [&] { ++renderer_starts; };
    return app_new(std::move(ctx), std::nullopt, true);
  };
  // Without an adapter the renderer hook must stay uncalled, yet the fonts are installed and the
  // icon texture is uploaded all the same.
  auto headless = build(std::nullopt);
  EXPECT_EQ(headless->gpu_info, "GPU: 未知");
  EXPECT_EQ(renderer_starts, 0);
  EXPECT_EQ(headless->icon_texture, 42u);
  auto windowed =
      build(GpuAdapterInfo{"llvmpipe (LLVM 15.0.6, 256 bits)", GpuDeviceType::Cpu, GpuBackend::Gl});
  // The read-out is the adapter name followed by type and backend in brackets. The name has
  // brackets of its own and must pass through unchanged.
  EXPECT_EQ(windowed->gpu_info, "llvmpipe (LLVM 15.0.6, 256 bits) (Cpu / Gl)");
  EXPECT_EQ(renderer_starts, 1);
  // One font installation per build, with or without an adapter: two builds, two calls. The
  // renderer count beside it stays at one.
  EXPECT_EQ(fonts, 2);
}

TEST_F(AppTest, StartUpHandsTheCheckTintsToTheApp) {
  AppContext ctx;
  ctx.ui = ui;
  ctx.clock = clock;
  // The six numbers all differ, so swapped tints or swapped channels would show up in the
  // comparisons below.
  ctx.check_tints = HighlightTints{{1, 2, 3}, {4, 5, 6}};
  auto themed = app_new(std::move(ctx), std::nullopt, true);
  EXPECT_EQ(themed->check_tints.warning, (Rgb{1, 2, 3}));
  EXPECT_EQ(themed->check_tints.hint, (Rgb{4, 5, 6}));
  make_app();  // no tints given: the built-in copy of the dark theme's
  EXPECT_EQ(app->check_tints.warning, kDarkCheckTints.warning);
  EXPECT_EQ(app->check_tints.hint, kDarkCheckTints.hint);
}

TEST_F(AppTest, StartPathIsDispatchedByItsExtension) {
  // Writing the paste file also creates the folder "board", which serves twice: as the Gerber
  // folder named in both projects and as the plain folder opened by the fourth case.
  const auto folder = work.write("board/top_paste.gtp", test::paste_gerber(2)).parent_path();
  StencilProject project;
  project.gerberFolder = folder.string();
  // It differs from the default of 0.12, so finding 0.1 in the load tags shows that the spec came
  // out of the project file.
  project.spec.thickness = 0.1;
  ASSERT_TRUE(save_project_json(project, work.path() / "job.OVPROJ"));
  ASSERT_TRUE(save_project_json(project, work.path() / "old.kvcm"));
  // Only the last extension counts: ".zip" makes this an ordinary load although ".ovproj" is in
  // the name. The content need not be a real archive, because the test looks at the job before
  // anything polls its result.
  work.write("board.ovproj.zip", "not a zip");

  struct Case {
    std::string name;
    bool loads;
    bool as_project;
  };
  for (const Case& c : {Case{"job.OVPROJ", true, true}, Case{"old.kvcm", true, true},
                        Case{"board.ovproj.zip", true, false}, Case{"board", true, false},
                        Case{"missing", false, false}}) {
    SCOPED_TRACE(c.name);
    // Each round replaces the App, possibly while the previous round's load is still running.
    // Those workers are detached, and TearDown waits for them.
    make_app(work.path() / c.name);
    // A filled slot says only that a load was started, not that it succeeded. ASSERT is needed
    // because the lines below dereference the slot.
    ASSERT_EQ(app->load_job.has_value(), c.loads);
    if (c.loads) {
      EXPECT_EQ(app->load_job->tags.project.has_value(), c.as_project);
      if (c.as_project) {
        EXPECT_EQ(app->load_job->tags.project->project_path, work.path() / c.name);
        EXPECT_EQ(app->load_job->tags.project->spec.thickness, 0.1);
        // The label is the name of the Gerber folder stored in the project, not of the project
        // file: "job.OVPROJ" and "old.kvcm" both give "board".
        EXPECT_EQ(app->load_job->tags.label, "board");
      }
    } else {
      // A path that does not exist starts no job. The same text must reach both the load message
      // and the status line, with a warning toast beside them.
      const std::string text =
          fmt::format("路径不存在（可能已被移动或删除）：{}", (work.path() / c.name).string());
      EXPECT_EQ(app->load_message, text);
      EXPECT_EQ(app->status, text);
      EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Warning);
    }
  }
  EXPECT_TRUE(has_project_extension("a/b.OvProj"));
  EXPECT_FALSE(has_project_extension(".ovproj"));  // a name that starts with its only dot
  EXPECT_FALSE(has_project_extension("ovproj"));
}

TEST_F(AppTest, AProjectThatCannotBeReadKeepsTheBoard) {
  work.write("broken.ovproj", "{");
  // The file exists but holds an unclosed object, so the failure comes from reading it and not
  // from a missing path. It must be caught before a load job is started.
  open_project(*app, work.path() / "broken.ovproj");
  EXPECT_FALSE(app->load_job);
  ASSERT_TRUE(app->status);
  // Only the prefix is compared, which leaves the wording of the reason after it free to change.
  EXPECT_TRUE(app->status->starts_with("打开工程失败: ")) << *app->status;
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Error);
}

TEST_F(AppTest, ExitLetsGoOfTheLargeRecordsButNotWhileAnExportWrites) {
  Board board;
  board.top_pads = test::make_pads(3);
  install(std::move(board));
  app->top_apertures.resize(3);
  app->undo_stack.resize(2);
  app->merge_boards.resize(1);
  // A weak pointer observes the board without owning it, so it cannot itself keep the board alive
  // and distort the last check.
  std::weak_ptr<const Board> watch = app->board;

  auto g = gate();
  // The worker is blocked at the gate and has sent nothing, so the slot stays occupied for as long
  // as the test wants. That makes the refused exit below certain and not a matter of timing.
  app->export_job.emplace(
      JobSlot<ExportOutcome>{test::gated_value<ExportOutcome>(g, ExportOutcome{}), 0.0, {}});
  // While the export slot is filled, exit must be refused and must release nothing: board and
  // openings are still there afterwards.
  EXPECT_EQ(app_on_exit(*app), ExitReadiness::ExportRunning);
  EXPECT_TRUE(app->board);
  EXPECT_EQ(app->top_apertures.size(), 3u);

  g->open();
  // Opening the gate only lets the worker send its result. The slot is emptied by poll_jobs, so
  // the App has to be polled before exit is tried again.
  ASSERT_TRUE(poll_until_done([&] { return !app->export_job; }));
  EXPECT_EQ(app_on_exit(*app), ExitReadiness::Done);
  EXPECT_FALSE(app->board);
  EXPECT_TRUE(app->top_apertures.empty() && app->undo_stack.empty() && app->merge_boards.empty());
  // The weak pointer would have expired if app->board had been the last owner, so another owner
  // still holds the board after exit has dropped the App's reference.
  EXPECT_FALSE(watch.expired());  // let go of, not freed
}

}  // namespace
}  // namespace kv
