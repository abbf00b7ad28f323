// Keeping the scenes current with real jobs: which view builds what, frames that build
// nothing, 3-D builds overtaken by newer inputs, the snapshot a 3-D build takes, the layer
// mesh requests and their failures, the reference comparison's effect on the 2-D scene, the
// panel layout caps, and what each fingerprint covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "app/board_access.h"
#include "app/current_side.h"
#include "app/file_open.h"
#include "app/panel_edit.h"
#include "app/poll_jobs.h"
#include "app/scene_inputs.h"
#include "app/scene_jobs.h"
#include "app/scene_sync.h"
#include "app_test_support.h"
#include "core/gerber/parser.h"
#include "render/scene/layer_mesh.h"
#include "render/scene/outline_mesh.h"
#include "render/scene/scene_colours.h"
#include "support/test_paths.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::AppTest;
using test::gated_throw;
using test::gated_value;
using test::make_layer;
using test::make_pads;

// Runs the real parser over generated text, so a layer made here carries genuine primitives that
// the mesh jobs can work on. The result is shared, so copying a record or a whole board copies a
// pointer and not the geometry.
std::shared_ptr<GerberLayer> parsed(int flashes, const char* name) {
  return std::make_shared<GerberLayer>(parse_gerber(test::paste_gerber(flashes), name));
}

// Six top pads on a parsed paste layer, four bottom pads, a parsed top copper layer and a
// drill layer that did not parse as Gerber.
Board scene_board() {
  // Tests rely on the numbers here: layer indices 0, 1 and 2 are paste, copper and drill, the top
  // pads stand at x = 0, 2, 4, 6, 8 and 10, and the box is 13 mm wide and 7 mm high. Changing any
  // of them shifts the expected section height, opening counts and panel width further down.
  Board b;
  b.source_path = "/boards/scene";
  LayerRecord paste = make_layer("top.gtp", LayerKind::Paste, LayerSide::Top);
  paste.gerber_layer = parsed(6, "top.gtp");
  LayerRecord copper = make_layer("top.gtl", LayerKind::Copper, LayerSide::Top);
  copper.gerber_layer = parsed(4, "top.gtl");
  b.layers = {paste, copper, make_layer("holes.drl", LayerKind::Drill, LayerSide::None, false)};
  b.top_paste = 0;
  b.top_pads = make_pads(6);
  b.bottom_pads = make_pads(4, LayerSide::Bottom, 5.0);
  b.bbox = {-1.0, -1.0, 12.0, 6.0};
  return b;
}

// A visible reference with an empty but non-null mesh. Each call allocates its own mesh, so two
// references with equal contents still differ by address, which is how the tests find one in a
// scene. Greying starts off, so that a test can switch it on and see the effect.
ReferenceLayer reference_layer(std::uint64_t id, bool xor_mode) {
  ReferenceLayer r;
  r.id = id;
  r.name = "ref.gtp";
  r.visible = true;
  r.diff_xor = xor_mode;
  r.grey_consistent = false;
  r.mesh = std::make_shared<const LayerMesh>();
  return r;
}

// Matches by address and not by content: a rebuilt mesh with equal triangles does not count as
// shown. The caller must hold the mesh through a cache or a reference while it uses the raw
// pointer.
bool scene_shows(const RenderScene& scene, const LayerMesh* mesh) {
  return std::any_of(scene.layers.begin(), scene.layers.end(),
                     [&](const SceneLayer& l) { return l.mesh.get() == mesh; });
}

// For checks where the test has no mesh pointer to look for, such as a halo made by the scene
// itself or a layer whose mesh has not arrived yet.
bool scene_has_kind(const RenderScene& scene, SceneLayerKind kind) {
  return std::any_of(scene.layers.begin(), scene.layers.end(),
                     [&](const SceneLayer& l) { return l.kind == kind; });
}

// Starts each test from a settled board: scene_board() is installed and its recompute has landed,
// leaving 6 top and 4 bottom openings. A recompute landing in mid-test would raise the content
// revision, which both fingerprints cover, and so cause rebuilds the test did not ask for.
class SceneSyncTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    install(scene_board());
    ASSERT_TRUE(poll_until_done([&] { return !app->recompute_job; }));
    // The opening counts used by later expectations start here. A fatal failure in SetUp keeps the
    // test body from running, so a wrong count is reported once, at its source.
    ASSERT_EQ(app->top_apertures.size(), 6u);
    ASSERT_EQ(app->bottom_apertures.size(), 4u);
  }
  // Polls until neither a 3-D build nor a mesh job runs.
  bool settle() {
    // Polling delivers finished results but does not sync the scenes. A test that wants to see an
    // arrived mesh drawn must sync again after this returns.
    return poll_until_done([&] {
      return !app->scene3d_job && app->pending_fill_meshes.empty() &&
             app->pending_outline_meshes.empty();
    });
  }
  void replace_board_box(const BBox& box) {
    // Jobs may hold the installed board, so the box is changed on a copy that then takes the
    // board's place. The copy still points at the same parsed layers.
    auto board = std::make_shared<Board>(*app->board);
    board->bbox = box;
    app->board = std::move(board);
  }
};

TEST_F(SceneSyncTest, TheViewModeDecidesWhichScenesAreKeptCurrent) {
  // Mode 0 keeps the 2-D scene, mode 1 the 3-D scene and mode 2 both.
  struct Case {
    std::uint8_t mode;
    bool two_d, three_d;
  };
  for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    app->view_mode = c.mode;
    // With both fingerprints cleared, each scene counts as out of date. A scene left alone is then
    // left alone because of the view mode and not because it was already current.
    app->scene_2d_fingerprint.reset();
    app->scene_3d_fingerprint.reset();
    // Holding the old scene keeps its address in use, so a new scene cannot be allocated there and
    // pass for the old one in the comparison below.
    const SharedScene before = app->scene_2d;
    sync_scenes(*app);
    EXPECT_EQ(app->scene_2d_fingerprint.has_value(), c.two_d);
    // The 2-D scene is built within the call, so its pointer can be checked at once. The 3-D scene
    // only gets a job here, and its fingerprint appears after that job has been polled in.
    EXPECT_EQ(app->scene_2d != before, c.two_d);
    EXPECT_EQ(app->scene3d_job.has_value(), c.three_d);
    ASSERT_TRUE(settle());
    EXPECT_EQ(app->scene_3d_fingerprint.has_value(), c.three_d);
  }
}

TEST_F(SceneSyncTest, AnUnchangedFrameBuildsNothing) {
  app->view_mode = 2;
  sync_scenes(*app);
  ASSERT_TRUE(settle());
  ASSERT_TRUE(app->scene_2d_fingerprint && app->scene_3d_fingerprint);
  // Both pointers are kept, so the checks after the loop prove that the very same scene objects
  // are still installed, not equal ones built again.
  const SharedScene two_d = app->scene_2d, three_d = app->scene_3d;
  for (int frame = 0; frame < 3; ++frame) {
    poll_jobs(*app);
    sync_scenes(*app);
    EXPECT_FALSE(app->scene3d_job);
  }
  EXPECT_EQ(app->scene_2d, two_d);
  EXPECT_EQ(app->scene_3d, three_d);
}

TEST_F(SceneSyncTest, TheThreeDBuildInstallsBothViewsOfItsSnapshot) {
  app->view_mode = 1;
  sync_scenes(*app);
  ASSERT_TRUE(settle());
  ASSERT_TRUE(app->scene_3d && app->far_scene && app->scene_3d_fingerprint);
  EXPECT_NE(app->scene_3d, app->far_scene);
  const SceneInfo& full = app->scene_bounds.scene_3d;
  const SceneInfo& caps = app->scene_bounds.far_scene;
  // The footprint is the board box set in scene_board().
  EXPECT_EQ(full.bounds, (SceneBounds{-1, -1, 12, 6}));
  EXPECT_GT(caps.triangles, 0u);
  EXPECT_GT(full.triangles, caps.triangles);  // prisms with walls against caps only
  // The same snapshot built here gives the same views.
  const DepthSceneResult direct =
      scene3d_worker(scene3d_job_inputs(*app, *app->scene_3d_fingerprint));
  // The fingerprint handed in with the inputs comes back with the result. That is how a finished
  // build says which inputs it belongs to.
  EXPECT_EQ(direct.fingerprint, *app->scene_3d_fingerprint);
  EXPECT_EQ(direct.scene_info, full);
  EXPECT_EQ(direct.far_scene_info, caps);
}

// With f0 installed and f1 being built, a return to the inputs of f0 looks current, so sync starts
// nothing. The f1 build then lands and replaces the f0 scene, after which the inputs no longer
// match what is installed, and the next sync builds f0 again.
TEST_F(SceneSyncTest, AChangeUndoneWhileItsBuildRunsWaitsForThatBuild) {
  app->view_mode = 1;
  sync_scenes(*app);
  ASSERT_TRUE(settle());
  const std::uint64_t f0 = *app->scene_3d_fingerprint;

  app->scene_view.z_scale = 12.0f;
  sync_scenes(*app);
  ASSERT_TRUE(app->scene3d_job);
  const std::uint64_t f1 = app->scene3d_job->tags.fingerprint;
  EXPECT_NE(f1, f0);

  app->scene_view.z_scale = 8.0f;  // back to the installed scene's inputs
  sync_scenes(*app);
  ASSERT_TRUE(app->scene3d_job);
  EXPECT_EQ(app->scene3d_job->tags.fingerprint, f1);  // no build started
  ASSERT_TRUE(poll_until_done([&] { return !app->scene3d_job; }));
  EXPECT_EQ(app->scene_3d_fingerprint, f1);  // the running build lands

  sync_scenes(*app);  // and the next frame builds the restored inputs
  ASSERT_TRUE(app->scene3d_job);
  EXPECT_EQ(app->scene3d_job->tags.fingerprint, f0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(app->scene_3d_fingerprint, f0);
}

// Covers both answers to a sync during a build: the same inputs leave the running job in place,
// while different inputs that are not installed either replace it at once.
TEST_F(SceneSyncTest, ANewerChangeReplacesTheRunningBuild) {
  app->view_mode = 1;
  sync_scenes(*app);
  ASSERT_TRUE(settle());
  app->scene_view.z_scale = 12.0f;
  sync_scenes(*app);
  ASSERT_TRUE(app->scene3d_job);
  const std::uint64_t f1 = app->scene3d_job->tags.fingerprint;
  const double started = app->scene3d_job->started_at;
  // The clock is moved so that a restarted job would get a later start time. With the clock
  // standing still, the comparison of start times could not tell a restart from the original job.
  clock->t += 1.0;
  sync_scenes(*app);  // the same inputs again: the running build is theirs
  ASSERT_TRUE(app->scene3d_job);
  EXPECT_EQ(app->scene3d_job->started_at, started);
  app->scene_view.z_scale = 16.0f;
  sync_scenes(*app);
  ASSERT_TRUE(app->scene3d_job);
  const std::uint64_t f2 = app->scene3d_job->tags.fingerprint;
  EXPECT_NE(f2, f1);
  // Waiting for the workers without polling lets both results be ready before any is collected. If
  // the first build's result could still reach the App, this single poll is where it would show.
  ASSERT_TRUE(test::wait_for_workers());  // both builds have finished
  poll_jobs(*app);
  EXPECT_FALSE(app->scene3d_job);
  EXPECT_EQ(app->scene_3d_fingerprint, f2);  // the first build's result went nowhere
}

TEST_F(SceneSyncTest, TheSectionPlaneNeedsTheCutAndABoardBox) {
  struct Case {
    const char* what;
    bool cut;
    BBox box;
    std::optional<float> y;
  };
  // The plane lies at the given share of the box height, measured from its lower edge: the height
  // is 6 - (-1) = 7, so 25 % gives -1 + 0.25 × 7 = 0.75.
  const BBox box{-1.0, -1.0, 12.0, 6.0};
  for (const Case& c : {Case{"cut at 25 %", true, box, 0.75f}, Case{"no cut", false, box, {}},
                        Case{"empty board box", true, BBox{}, {}}}) {
    SCOPED_TRACE(c.what);
    replace_board_box(c.box);
    app->scene_view.section_cut_on = c.cut;
    app->scene_view.section_cut_percent = 25.0f;
    // The 0 is just the fingerprint to tag the job with; the plane does not depend on it.
    EXPECT_EQ(scene3d_job_inputs(*app, 0).section_cut, c.y);
  }
  // Without a plane to send, the percentage still tells builds apart.
  const std::uint64_t at_25 = app_scene3d_fingerprint(*app);
  // This relies on the last case of the loop, which leaves the cut switched on over an empty box.
  // Neither percentage yields a plane there, yet the fingerprints must differ.
  app->scene_view.section_cut_percent = 30.0f;
  EXPECT_NE(app_scene3d_fingerprint(*app), at_25);
}

TEST_F(SceneSyncTest, TheThreeDSnapshotTakesTheShownSidesAndTheCurrentSidesGlue) {
  // The two sides get different numbers of dots, so the count alone tells which side's dots were
  // taken.
  app->top_glue_dots.resize(1);
  app->bottom_glue_dots.resize(2);
  struct Case {
    bool top, bottom;
    std::size_t top_openings, bottom_openings, glue_dots;
  };
  for (const Case& c :
       {Case{true, false, 6, 0, 1}, Case{false, true, 0, 4, 2}, Case{true, true, 6, 4, 1}}) {
    app->show_top = c.top;
    app->show_bottom = c.bottom;
    // Must follow the two toggles, since it derives the side code from them: 0 for top, 1 for
    // bottom, 2 for both. The job takes its openings from the shown sides, but its glue dots and
    // side from this code.
    set_current_side(*app);
    SCOPED_TRACE(static_cast<int>(app->current_side));
    const Scene3dJob job = scene3d_job_inputs(*app, 0);
    EXPECT_EQ(job.top_apertures.size(), c.top_openings);
    EXPECT_EQ(job.bottom_apertures.size(), c.bottom_openings);
    EXPECT_EQ(job.glue_dots.size(), c.glue_dots);  // both sides: the top side's dots
    EXPECT_EQ(job.side, app->current_side);
  }
}

TEST_F(SceneSyncTest, TheOutlineViewRequestsTheOutlinesOfShownLayers) {
  app->overlay_layers = {0, 2};  // 2 did not parse as Gerber
  app->outline_only_view = true;
  // In the outline view the sync itself asks for the missing outlines of the overlay layers. Layer
  // 2 has no parsed geometry to stroke, so it is passed over.
  sync_render_scene(*app);
  EXPECT_TRUE(app->pending_outline_meshes.contains(0));
  EXPECT_FALSE(app->pending_outline_meshes.contains(2));
  EXPECT_TRUE(app->pending_fill_meshes.empty());  // fill meshes come where layers are switched on
  ASSERT_TRUE(settle());
  // The first sync could only request the outline. This second one, after the mesh has landed in
  // the cache, puts it into the scene.
  sync_render_scene(*app);
  const LayerMesh* outline = app->outline_mesh_cache.at(0).get();
  EXPECT_TRUE(outline->is_outline);
  EXPECT_TRUE(scene_shows(*app->scene_2d, outline));
}

TEST_F(SceneSyncTest, TheXorComparisonKeepsTheFillMeshesInTheOutlineView) {
  app->overlay_layers = {0};
  // The fill mesh has to be requested by hand before the view is switched, because syncing the
  // scene does not request fill meshes.
  request_layer_mesh(*app, 0);
  ASSERT_TRUE(settle());
  app->reference_layers = {reference_layer(7, true)};
  app->outline_only_view = true;
  sync_render_scene(*app);
  // A reference in XOR mode takes precedence over the outline view: no outline is even requested,
  // and the scene goes on drawing the cached fill mesh.
  EXPECT_TRUE(app->pending_outline_meshes.empty() && app->outline_mesh_cache.empty());
  EXPECT_TRUE(scene_shows(*app->scene_2d, app->fill_mesh_cache.at(0).get()));
}

TEST_F(SceneSyncTest, AMomentarilyHiddenReferenceLeavesTheScene) {
  app->reference_layers = {reference_layer(7, false)};
  // Stays valid through the loop, which changes only the hidden flag and leaves the mesh owned by
  // the reference.
  const LayerMesh* mesh = app->reference_layers[0].mesh.get();
  sync_render_scene(*app);
  EXPECT_TRUE(scene_shows(*app->scene_2d, mesh));
  // The reference starts out shown, so each of the three values is a real change and must cause a
  // rebuild.
  for (bool hidden : {true, false, true}) {
    app->reference_layers[0].flash_hidden = hidden;
    const SharedScene before = app->scene_2d;
    sync_render_scene(*app);
    EXPECT_NE(app->scene_2d, before);  // rebuilt at each change of the state
    EXPECT_EQ(scene_shows(*app->scene_2d, mesh), !hidden);
  }
}

TEST_F(SceneSyncTest, AShownLayerJoinsTheSceneWhenItsMeshArrives) {
  app->overlay_layers = {1};
  request_layer_mesh(*app, 1);
  sync_render_scene(*app);
  ASSERT_TRUE(app->scene_2d_fingerprint);
  // A scene built while the mesh is pending counts as current without the layer, so the frames
  // before the arrival need not rebuild it.
  const std::uint64_t while_pending = *app->scene_2d_fingerprint;
  EXPECT_FALSE(scene_has_kind(*app->scene_2d, SceneLayerKind::Own));
  ASSERT_TRUE(settle());
  EXPECT_FALSE(app->scene_2d_fingerprint);  // the arrival cleared it
  sync_render_scene(*app);
  EXPECT_NE(app->scene_2d_fingerprint, while_pending);
  EXPECT_TRUE(scene_shows(*app->scene_2d, app->fill_mesh_cache.at(1).get()));
}

TEST_F(SceneSyncTest, ALayerIsMeshedOnceAndOnlyWhenItCanBe) {
  // A second request while the first job runs leaves that job in place: its mesh is the one
  // that lands.
  auto g = gate();
  auto held = std::make_shared<const LayerMesh>();
  // The gate keeps this job unfinished until it is opened, so both requests below are sure to meet
  // a pending entry. A job started by either of them would deliver some other mesh than the held
  // one.
  app->pending_fill_meshes.emplace(0, gated_value<SharedLayerMesh>(g, held));
  request_layer_mesh(*app, 0);
  request_layer_mesh(*app, 0);
  EXPECT_EQ(app->pending_fill_meshes.size(), 1u);
  g->open();
  ASSERT_TRUE(settle());
  EXPECT_EQ(app->fill_mesh_cache.at(0), held);

  // Four requests that must start nothing, each for its own reason. Index 3 is one past the last
  // of the three layers, so it also checks the range test.
  request_layer_mesh(*app, 0);  // cached
  app->failed_fill_meshes.insert(1);
  request_layer_mesh(*app, 1);  // failed before
  request_layer_mesh(*app, 2);  // not a Gerber layer
  request_layer_mesh(*app, 3);  // outside the layer list
  EXPECT_TRUE(app->pending_fill_meshes.empty());
  request_layer_outline(*app, 1);  // the failure was the fill mesh's
  EXPECT_TRUE(app->pending_outline_meshes.contains(1));
  ASSERT_TRUE(settle());

  make_app();  // no board
  // The split view asks for both scenes, so without a board neither builder may record a
  // fingerprint or start a job.
  app->view_mode = 2;
  request_layer_mesh(*app, 0);
  request_layer_outline(*app, 0);
  sync_scenes(*app);
  EXPECT_TRUE(app->pending_fill_meshes.empty() && app->pending_outline_meshes.empty());
  EXPECT_FALSE(app->scene_2d_fingerprint || app->scene3d_job);
}

TEST_F(SceneSyncTest, MeshJobsBuildTheLayerInItsColour) {
  const LayerRecord& copper = app->board->layers[1];
  // Set before the requests, because the colour becomes part of the mesh. The key is made from
  // kind, side and path, and the same three are used to look the colour up again below.
  app->layer_colours[layer_colour_key(LayerKind::Copper, LayerSide::Top, copper.path)] = {10, 20,
                                                                                          30};
  request_layer_mesh(*app, 1);
  request_layer_outline(*app, 1);
  ASSERT_TRUE(settle());
  const Rgba colour =
      layer_colour(app->layer_colours, LayerKind::Copper, LayerSide::Top, copper.path);
  EXPECT_FLOAT_EQ(colour[0], 10.0f / 255.0f);
  EXPECT_EQ(*app->fill_mesh_cache.at(1), mesh_layer_primitives_tiled(*copper.gerber_layer, colour));
  Rgba outline_colour = colour;
  // The alpha and the stroke width must equal those the outline job uses, because the whole mesh
  // is compared by value.
  outline_colour[3] = 0.96f;
  EXPECT_EQ(*app->outline_mesh_cache.at(1),
            stroke_outlines(*copper.gerber_layer, outline_colour, 0.012f));
}

TEST_F(SceneSyncTest, AFailedMeshJobIsNotRetriedUntilItsLayerIsForgotten) {
  auto g = gate();
  // Puts in a job that throws once the gate opens, in place of one that delivers a mesh. Polling
  // must then drop the pending entry and record the failure.
  app->pending_fill_meshes.emplace(1, gated_throw<SharedLayerMesh>(g));
  g->open();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(app->failed_fill_meshes.contains(1));
  EXPECT_FALSE(app->fill_mesh_cache.contains(1));
  ui->repaints.clear();
  poll_jobs(*app);
  EXPECT_TRUE(ui->repaints.empty());  // nothing left pending keeps repainting

  // The recorded failure blocks the request. Without it, a layer that cannot be meshed would start
  // a new failing job each time it was asked for.
  request_layer_mesh(*app, 1);
  EXPECT_TRUE(app->pending_fill_meshes.empty());
  forget_layer_meshes(*app, 1);  // as a colour change does
  request_layer_mesh(*app, 1);
  EXPECT_TRUE(app->pending_fill_meshes.contains(1));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(app->fill_mesh_cache.contains(1));

  app->failed_outline_meshes.insert(0);  // a new board starts without failures
  // Layer indices mean something else on a new board, so failures recorded under the old ones must
  // not block its layers.
  install(scene_board());
  EXPECT_TRUE(app->failed_fill_meshes.empty() && app->failed_outline_meshes.empty());
}

TEST_F(SceneSyncTest, TheXorComparisonLimitsTheOpeningsAndGreysMatchedPads) {
  struct Case {
    // The pads are 2 mm apart from x = 0. A box reaching to x = 4.5 holds those at 0, 2 and 4, and
    // ignoring 1.5 to 2.5 takes away the one at 2, which leaves two openings.
    const char* what;
    std::optional<BBox> compare_box;
    std::vector<BBox> ignore_areas;
    std::uint64_t openings;
  };
  for (const Case& c :
       {Case{"whole board", {}, {}, 6},
        Case{"compare box over three pads", BBox{-1, -1, 4.5, 1}, {}, 3},
        Case{"and one ignored", BBox{-1, -1, 4.5, 1}, {BBox{1.5, -1, 2.5, 1}}, 2}}) {
    SCOPED_TRACE(c.what);
    ReferenceLayer r = reference_layer(7, true);
    r.compare_box = c.compare_box;
    r.ignore_areas = c.ignore_areas;
    app->reference_layers = {r};
    sync_render_scene(*app);
    EXPECT_EQ(app->scene_bounds.scene_2d.aperture_draws, c.openings);
  }
  // A pad matched within tolerance gets a halo while matched pads are greyed out.
  ReferenceLayer r = reference_layer(7, true);
  r.pads = make_pads(1);
  r.findings = {CompareFinding{CompareKind::Consistent, 1, 0, {0, 0}, 0.5, 0.5, 0.0, ""}};
  for (bool grey : {false, true}) {
    r.grey_consistent = grey;
    // The App gets a copy of the reference, so the flag has to be set on r before this assignment.
    app->reference_layers = {r};
    sync_render_scene(*app);
    EXPECT_EQ(scene_has_kind(*app->scene_2d, SceneLayerKind::Halo), grey);
  }
}

TEST_F(SceneSyncTest, AWaivedFindingNoLongerTintsItsOpening) {
  DfmIssue issue;
  issue.pad_id = 1;
  issue.severity = DfmSeverity::Error;
  issue.kind = DfmIssueKind::AreaRatio;
  // Drops what the recompute reported, so the issue added next is the only one that can tint a
  // pad.
  app->top_dfm_report = DfmReport{};
  push_dfm_issue(app->top_dfm_report, issue);
  // The Review tab is what brings the check highlight into the scenes here.
  app->inspector_tab = InspectorTab::Review;
  const Rgba error = empty_check_highlight().error_color;
  // Finds the opening of pad 1 by its centre at the origin, where an exact float comparison holds.
  // The result is empty if no such instance was drawn, so the caller asserts it before reading the
  // colour.
  const auto pad_one = [&]() -> std::optional<Rgba> {
    for (const SdfInstanceIn& i : app->scene_2d->sdf_instances)
      if (i.center == Vec2f{0.0f, 0.0f}) return i.color;
    return std::nullopt;
  };
  // The open state has to come first, since the waiver is not taken back.
  for (bool waived : {false, true}) {
    SCOPED_TRACE(waived ? "waived" : "open");
    // The key repeats the pad and kind of the issue above, with false for the top side.
    if (waived) app->ignored_issues.insert({1, false, DfmIssueKind::AreaRatio});
    sync_render_scene(*app);
    ASSERT_TRUE(pad_one());
    EXPECT_EQ(*pad_one() == error, !waived);
    // The 3-D job gets its own highlight set, which must lose the waived pad as well.
    EXPECT_EQ(scene3d_job_inputs(*app, 0).highlight.top.contains(1), !waived);
  }
}

TEST_F(SceneSyncTest, APanelLayoutOverTheCapsIsRefusedWithItsReason) {
  // The caps are checked separately. 101 × 100 = 10100 copies exceeds 10000 by itself. 80 × 70 =
  // 5600 copies is allowed, but with 1000 openings each it makes 5600000 instances, more than
  // 5000000.
  struct Case {
    const char* what;
    std::uint32_t columns, rows;
    std::size_t top_openings;
    std::optional<std::string> status;
    std::size_t copies;
  };
  for (const Case& c :
       {Case{"2 × 3", 2, 3, 6, {}, 6},
        Case{"too many copies", 101, 100, 6, "拼板 101×100 超出上限 10000 份，未应用", 1},
        Case{"too many instances", 80, 70, 996,
             "拼板 80×70 共 5600 份 × 1000 个开孔，超出上限 5000000 个开孔实例，未应用", 1}}) {
    SCOPED_TRACE(c.what);
    // An accepted case leaves its layout behind, so each case goes back to a single copy and
    // rebuilds the scene. A refused edit can then be recognised by its one remaining copy.
    app->stencil_layout.columns = app->stencil_layout.rows = 1;
    app->scene_2d_fingerprint.reset();
    sync_render_scene(*app);
    app->status.reset();
    app->canvas_view.fit_pending = false;
    // Done after the sync, so the scene already installed is not built from the added empty
    // openings. The bottom openings count towards the cap even though only the top side is shown.
    app->top_apertures.resize(c.top_openings);  // 996 top + 4 bottom openings

    // The edit is made in place first and judged afterwards, so the caller has to save the old
    // settings for the function to fall back on.
    const PanelSettings before = app->stencil_layout;
    app->stencil_layout.columns = c.columns;
    app->stencil_layout.rows = c.rows;
    const SharedScene scene = app->scene_2d;
    EXPECT_EQ(apply_panel_layout_edit(*app, before), !c.status);
    EXPECT_EQ(app->status, c.status);
    EXPECT_EQ(app->canvas_view.fit_pending, !c.status);
    EXPECT_EQ(app->scene_2d != scene, !c.status);  // rebuilt at once, or left alone
    EXPECT_EQ(app->scene_2d->instance_offsets.size(), c.copies);
    if (c.status) {
      EXPECT_EQ(app->stencil_layout, before);  // the previous copies come back
      EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Warning);
    } else {
      // Two columns of the 13 mm board with the 8 mm gap of the default layout.
      EXPECT_FLOAT_EQ(app->scene_bounds.scene_2d.bounds.max_x, -1.0f + 2 * 13.0f + 8.0f);
    }
  }
}

// What each fingerprint covers, on an App holding a board (no jobs run).
TEST_F(AppTest, SceneFingerprintsFollowTheirInputs) {
  // One board serves all cases; each App only gets a pointer to it.
  const auto board = share_board(scene_board());
  // Each call gives a mesh at a new address. The contents are equally empty, so a changed
  // fingerprint shows that the mesh's identity is covered.
  const auto mesh = [] { return std::make_shared<const LayerMesh>(); };
  // Gives every kind of input something to change: a shown layer with its mesh, a reference with a
  // compare box and an ignore area, a step region and a waived finding. Without these, several of
  // the changes below would have nothing to act on.
  const auto baseline = [&](App& a, bool highlight_on) {
    a.board = board;
    a.revision = 3;
    a.overlay_layers = {0};
    a.fill_mesh_cache[0] = mesh();
    ReferenceLayer r = reference_layer(7, false);
    r.compare_box = BBox{0, 0, 5, 5};
    r.ignore_areas = {BBox{1, 1, 2, 2}};
    a.reference_layers = {r};
    a.matched_pad_highlight = {3};
    a.step_regions = {StepRegion{"STEP-1", {1, 2}, 1, LayerSide::Top, {0, 0, 4, 1}, 0.2, 1.0}};
    a.ignored_issues = {IgnoredIssueKey{1, false, DfmIssueKind::AreaRatio}};
    a.scene_view.check_highlight = highlight_on;
  };
  // The two flags say whether each fingerprint must change, and both answers matter. A missed
  // input leaves a stale scene on screen, while a needless one rebuilds the scene for nothing.
  struct Case {
    const char* what;
    std::function<void(App&)> change;
    bool two_d, three_d;
    bool highlight_on = false;
  };
  const std::vector<Case> cases = {
      {"content revision", [](App& a) { ++a.revision; }, true, true},
      {"side", [](App& a) { a.current_side = 1; }, true, true},
      {"panel columns", [](App& a) { a.stencil_layout.columns = 2; }, true, true},
      {"panel gap", [](App& a) { a.stencil_layout.gap_y += 0.5; }, true, true},
      {"openings hidden", [](App& a) { a.show_apertures = false; }, true, false},
      {"bottom side shown", [](App& a) { a.show_bottom = true; }, false, true},
      {"top side hidden", [](App& a) { a.show_top = false; }, false, true},
      {"outline view", [](App& a) { a.outline_only_view = true; }, true, false},
      {"review tab", [](App& a) { a.inspector_tab = InspectorTab::Review; }, true, true},
      {"check highlight", [](App& a) { a.scene_view.check_highlight = true; }, true, true},
      {"severity filter, highlight off", [](App& a) { a.review_severity_filter = 0; }, false,
       false},
      {"severity filter, highlight on", [](App& a) { a.review_severity_filter = 0; }, true, true,
       true},
      {"kind filter, highlight on", [](App& a) { a.review_kind_filter = 3; }, true, true, true},
      {"waived finding, highlight on",
       [](App& a) {
         // Waivers count only while the highlight is on, as they then decide which openings are
         // tinted. The next case makes the same change with the highlight off and expects no
         // rebuild.
         a.ignored_issues.insert({2, true, DfmIssueKind::WebWidth});
       },
       true, true, true},
      {"waived finding, highlight off",
       [](App& a) {
         a.ignored_issues.insert({2, true, DfmIssueKind::WebWidth});
       },
       false, false},
      {"a finding, highlight on", [](App& a) { push_dfm_issue(a.top_dfm_report, DfmIssue{}); },
       true, true, true},
      {"top opening colour",
       [](App& a) {
         a.layer_colours["StencilAperture:Top"] = {1, 2, 3};
       },
       true, false},
      {"bottom opening colour",
       [](App& a) {
         // Covered even though the baseline does not show the bottom side.
         a.layer_colours["StencilAperture:Bottom"] = {1, 2, 3};
       },
       true, false},
      {"a layer colour (baked into its mesh)",
       [](App& a) {
         // A new layer colour reaches the scene through a new mesh, and a shown layer's new mesh
         // changes the 2-D fingerprint, as a case below checks.
         a.layer_colours["Copper:Top"] = {1, 2, 3};
       },
       false, false},
      {"reference added", [](App& a) { a.reference_layers.push_back(reference_layer(8, false)); },
       true, false},
      {"reference hidden", [](App& a) { a.reference_layers[0].flash_hidden = true; }, true, false},
      {"reference switched off", [](App& a) { a.reference_layers[0].visible = false; }, true,
       false},
      {"reference in XOR", [](App& a) { a.reference_layers[0].diff_xor = true; }, true, false},
      {"reference greys matches", [](App& a) { a.reference_layers[0].grey_consistent = true; },
       true, false},
      {"reference tolerance", [](App& a) { a.reference_layers[0].tolerance_pct = 5.0; }, true,
       false},
      {"reference finding", [](App& a) { a.reference_layers[0].findings.emplace_back(); }, true,
       false},
      {"reference outline filter", [](App& a) { a.reference_layers[0].board_filter = true; }, true,
       false},
      {"reference compare box moved", [](App& a) { a.reference_layers[0].compare_box->max_x = 6; },
       true, false},
      {"reference ignore area moved",
       [](App& a) { a.reference_layers[0].ignore_areas[0].min_y = 0.5; }, true, false},
      {"reference mesh rebuilt", [&](App& a) { a.reference_layers[0].mesh = mesh(); }, true, false},
      {"active reference chosen", [](App& a) { a.active_reference = 0; }, true, false},
      {"highlighted pad replaced", [](App& a) { a.matched_pad_highlight = {4}; }, true, false},
      {"layer shown", [](App& a) { a.overlay_layers.insert(1); }, true, false},
      {"shown layer re-meshed", [&](App& a) { a.fill_mesh_cache[0] = mesh(); }, true, false},
      {"hidden layer meshed", [&](App& a) { a.fill_mesh_cache[1] = mesh(); }, false, false},
      {"outline mesh while filled", [&](App& a) { a.outline_mesh_cache[0] = mesh(); }, false,
       false},
      {"substrate", [](App& a) { a.scene_view.show_board = false; }, false, true},
      {"foil", [](App& a) { a.scene_view.show_foil = false; }, false, true},
      {"thickness exaggeration", [](App& a) { a.scene_view.z_scale = 4.0f; }, false, true},
      {"section cut", [](App& a) { a.scene_view.section_cut_on = true; }, false, true},
      {"section position", [](App& a) { a.scene_view.section_cut_percent = 60.0f; }, false, true},
      {"foil thickness", [](App& a) { a.spec.thickness = 0.15; }, false, true},
      {"dual process", [](App& a) { a.glue_settings.enabled = true; }, false, true},
      {"glue thickness", [](App& a) { a.glue_settings.thickness = 0.2; }, false, true},
      {"step region thickness", [](App& a) { a.step_regions[0].thickness = 0.25; }, false, true},
      {"step region pads",
       [](App& a) {
         // Still two pads, as in the baseline's {1, 2}, so the ids themselves have to be covered
         // and not just their number.
         a.step_regions[0].pad_ids = {1, 3};
       },
       false, true},
      {"selection", [](App& a) { a.selection = {1}; }, false, false},
      {"status line", [](App& a) { a.status = "x"; }, false, false},
      {"canvas tool", [](App& a) { a.canvas_tool = CanvasTool::Measure; }, false, false},
      {"view orientation", [](App& a) { a.canvas_view.quarter_turns = 1; }, false, false},
      {"orbit camera", [](App& a) { a.orbit_camera.yaw = 1.0f; }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh App for each case keeps one change from leaking into the next.
    make_app();
    baseline(*app, c.highlight_on);
    // Both values are taken from the same App just before the change, so nothing but that change
    // can separate them from the values after it.
    const std::uint64_t f2 = app_scene2d_fingerprint(*app), f3 = app_scene3d_fingerprint(*app);
    c.change(*app);
    EXPECT_EQ(app_scene2d_fingerprint(*app) != f2, c.two_d);
    EXPECT_EQ(app_scene3d_fingerprint(*app) != f3, c.three_d);
  }
}

// A real board: the layer shown on arrival and then every parsed layer are meshed by their
// jobs, filled and as outlines, and the split view keeps both scenes current.
TEST_F(AppTest, ARealBoardsLayersReachTheScenes) {
  KV_REQUIRE_CORPUS();
  open_path(*app, test::corpus_dir() / "simplefoc-easyeda");
  ASSERT_TRUE(poll_until_done([&] { return !app->load_job; }));
  ASSERT_TRUE(app->board) << app->load_message.value_or("");
  ASSERT_EQ(app->overlay_layers.size(), 1u);  // a board without pads shows one layer
  std::vector<std::size_t> parsed_layers;
  for (std::size_t i = 0; i < app->board->layers.size(); ++i)
    if (app->board->layers[i].gerber_layer) parsed_layers.push_back(i);
  for (std::size_t i : parsed_layers) {
    // Showing a layer and requesting its fill mesh are separate steps, and both are needed here:
    // the sync draws cached fill meshes but does not ask for missing ones.
    app->overlay_layers.insert(i);
    request_layer_mesh(*app, i);
  }
  app->view_mode = 2;
  const auto idle = [&] {
    return !app->scene3d_job && app->pending_fill_meshes.empty() &&
           app->pending_outline_meshes.empty();
  };
  for (bool outlines : {false, true}) {
    SCOPED_TRACE(outlines ? "outlines" : "filled");
    app->outline_only_view = outlines;
    // The sync has to run inside the loop. It issues the outline requests, and each mesh that
    // arrives clears the 2-D fingerprint. Being idle with a fingerprint set means that the last
    // arrival has been built into the scene.
    ASSERT_TRUE(poll_until_done([&] {
      sync_scenes(*app);
      return idle() && app->scene_2d_fingerprint;
    }));
    const LayerMeshCache& cache = outlines ? app->outline_mesh_cache : app->fill_mesh_cache;
    for (std::size_t i : parsed_layers) {
      // Asserted first, because at() throws for a layer that is not in the cache.
      ASSERT_TRUE(cache.contains(i)) << app->board->layers[i].name;
      EXPECT_TRUE(scene_shows(*app->scene_2d, cache.at(i).get())) << app->board->layers[i].name;
    }
    // Geometry may reach the scene as triangles or as instances, so only their sum has to be above
    // zero.
    EXPECT_GT(app->scene_bounds.scene_2d.triangles + app->scene_bounds.scene_2d.instances, 0u);
    EXPECT_TRUE(app->scene_3d_fingerprint);
  }
}

}  // namespace
}  // namespace kv
