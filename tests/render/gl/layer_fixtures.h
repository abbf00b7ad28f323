#pragma once
// Hand-made layer meshes for the renderer's layer tests: rectangles as flat triangles or flat
// instances, grouped by polarity, in one tile or one tile per rectangle, and scenes of them.
#include <initializer_list>
#include <memory>
#include <vector>

#include "render/scene/layer_mesh.h"
#include "render/scene/render_scene.h"

namespace kv::test {

// x0, y0, x1, y1 in mm.
using Rect = Box4f;

inline void add_rect_triangles(TileBucket& t, const Rect& r) {
  const auto base = static_cast<std::uint32_t>(t.flat.positions.size());
  t.flat.positions.insert(t.flat.positions.end(), {Vec2f{r[0], r[1]}, Vec2f{r[2], r[1]},
                                                   Vec2f{r[2], r[3]}, Vec2f{r[0], r[3]}});
  t.flat.indices.insert(t.flat.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  box_grow(t.bbox, r[0], r[1], r[2], r[3]);
}

inline void add_rect_instance(TileBucket& t, const Rect& r) {
  t.flat_instances.push_back({{(r[0] + r[2]) / 2, (r[1] + r[3]) / 2},
                              {(r[2] - r[0]) / 2, (r[3] - r[1]) / 2},
                              {0.0f, 0.0f}});
  box_grow(t.bbox, r[0], r[1], r[2], r[3]);
}

enum class Shape { Triangles, Instances };

// One group: every rectangle in one always-visible tile, or (tiled) one tile per rectangle.
inline MeshGroup rect_group(Polarity polarity, std::initializer_list<Rect> rects,
                            Shape shape = Shape::Triangles, bool tiled = false) {
  MeshGroup g;
  g.polarity = polarity;
  for (const Rect& r : rects) {
    if (g.tiles.empty() || tiled) {
      g.tiles.emplace_back();
      g.tiles.back().always_visible = !tiled;
    }
    shape == Shape::Triangles ? add_rect_triangles(g.tiles.back(), r)
                              : add_rect_instance(g.tiles.back(), r);
  }
  return g;
}

inline SharedLayerMesh layer_of(std::vector<MeshGroup> groups, Rgba color) {
  auto m = std::make_shared<LayerMesh>();
  m->color = color;
  for (const MeshGroup& g : groups)
    for (const TileBucket& t : g.tiles)
      box_grow(m->bbox, t.bbox[0], t.bbox[1], t.bbox[2], t.bbox[3]);
  m->groups = std::move(groups);
  return m;
}

inline SharedRenderScene scene_of(std::vector<SceneLayer> layers) {
  auto s = std::make_shared<RenderScene>();
  s->layers = std::move(layers);
  return s;
}

}  // namespace kv::test
