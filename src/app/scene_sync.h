#pragma once
// Where the application core hands over to the scene layer: the scene records at start, the
// per-frame scene sync, the 2-D scene rebuild and the per-layer mesh requests. The core's
// jobs machinery owns the mesh and 3-D job slots and applies their results; what a scene
// contains, its fingerprints and the mesh and 3-D worker bodies belong to the scene layer,
// which fills these functions in.
//
// Until the scene layer is built they change nothing: no scene is made, no mesh is
// requested, and the scene bounds stay as they are.
#include <cstddef>

#include "app/scene_types.h"

namespace kv {

struct App;

// An empty scene record (no meshes, no instances); each call makes a separate one.
SharedScene make_empty_scene();

// Per frame after the side panels: the 2-D scene (and in the 3-D and split views the 3-D
// scene job) from the current state.
void sync_scenes(App& app);

// Rebuilds the 2-D scene at once when `scene_2d_fingerprint` is absent or stale, writes
// `scene_bounds`, and requests the layer meshes it is missing.
void sync_render_scene(App& app);

// Starts the fill (or outline) mesh job of one board layer unless that layer is cached or
// pending, no board is loaded, or the layer holds no parsed Gerber layer.
void request_layer_mesh(App& app, std::size_t layer_index);
void request_layer_outline(App& app, std::size_t layer_index);

}  // namespace kv
