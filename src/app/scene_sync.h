#pragma once
// Keeping the scenes current: once per frame the 2-D scene is rebuilt on the GUI thread when
// the fingerprint of its inputs changed, and in the 3-D and split views a 3-D build job is
// started when the 3-D fingerprint differs from both the scene in place and the build in
// flight (a newer build replaces it; the poll installs a result only for the slot's
// fingerprint). Layer meshes are built once per layer and colour by jobs of their own and
// cached by layer index; the 2-D scene refers to what the caches hold when it is built and
// never waits for a mesh.
//
// What the fingerprints do not cover is the business of whoever changes it: clear
// `scene_2d_fingerprint` / `scene_3d_fingerprint` to force a rebuild (the side switch, an
// installed recompute and a newly loaded board do so).
#include <cstddef>

#include "app/scene_types.h"

namespace kv {

struct App;

// An empty scene record (no meshes, no instances, the one unmoved copy); each call makes a
// separate one.
SharedScene make_empty_scene();

// Per frame after the side panels. Without a board nothing; unless the view is the 3-D view
// alone the 2-D scene (sync_render_scene); in the 3-D and split views the 3-D build job.
void sync_scenes(App& app);

// The 2-D scene at once: rebuilt when `scene_2d_fingerprint` is absent or stale, with
// `scene_bounds.scene_2d` written. In the outline view (unless the XOR comparison is shown)
// it first requests the outline meshes of the shown layers that have none; fill meshes are
// requested where layers are switched on.
void sync_render_scene(App& app);

// Starts the fill (or outline) mesh job of one board layer unless that layer is cached,
// pending or failed, no board is loaded, or the layer holds no parsed Gerber layer.
void request_layer_mesh(App& app, std::size_t layer_index);
void request_layer_outline(App& app, std::size_t layer_index);

// Drops both meshes of one layer with their jobs and failure marks, so that the next request
// builds them anew (a colour change of the layer).
void forget_layer_meshes(App& app, std::size_t layer_index);

}  // namespace kv
