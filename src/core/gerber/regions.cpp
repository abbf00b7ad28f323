/*
 * Gathers the rings of a region in the parse state and turns them into one object at the end; both
 * functions first flush the ring in progress, so the last contour is not lost.
 */
#include "core/gerber/regions.h"

#include "core/gerber/object_geometry.h"

namespace kv {

namespace {

void finish_contour(GerberParseState& state) {
  if (!state.current_contour) return;
  if (state.current_contour->size() > 2)
    state.region_contours.push_back(std::move(*state.current_contour));
  state.current_contour.reset();
}

}  // namespace

void start_region_contour(GerberParseState& state, Point point) {
  finish_contour(state);
  state.current_contour = Ring{point};
}

void close_region(GerberParseState& state) {
  finish_contour(state);
  state.region_mode = false;
  if (state.region_contours.empty()) return;
  GerberObject obj;
  obj.kind = Region{std::move(state.region_contours)};
  // The move leaves unspecified contents; the next region must start empty.
  state.region_contours = {};
  obj.attributes = state.object_attributes;
  obj.source_line = state.line;
  obj.polarity = state.polarity;
  // Reads the object, so its contours must be set first.
  obj.bbox = object_bbox(obj);
  push_object(state, std::move(obj));
}

}  // namespace kv
