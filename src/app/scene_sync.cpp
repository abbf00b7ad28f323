#include "app/scene_sync.h"

#include "app/app.h"

namespace kv {

SharedScene make_empty_scene() { return nullptr; }

void sync_scenes(App&) {}

void sync_render_scene(App&) {}

void request_layer_mesh(App&, std::size_t) {}

void request_layer_outline(App&, std::size_t) {}

}  // namespace kv
