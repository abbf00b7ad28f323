/*
 * Adds warnings, objects and attributes to the interpreter's state as a file is read. New objects
 * go to the innermost open block or, with none open, to the layer, and one whose box leaves the
 * physical range is dropped with a warning. push_object takes a finished object, while add_object
 * builds one in place from the current state. The layer's box grows only with objects that enter
 * the layer's own list, so the content of an open block does not count towards it.
 */
#include "core/gerber/parse_state.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/gerber/object_geometry.h"
#include "platform/kept_blocks.h"

namespace kv {

std::vector<GerberObject>* GerberParseState::current_objects() {
  return block_stack.empty() ? &layer.objects : &block_stack.back().objects;
}

void push_parse_warning(GerberParseState& state, std::string_view message) {
  if (state.layer.warnings.size() >= kMaxLineWarnings) return;
  state.layer.warnings.push_back(fmt::format("行 {}: {}", state.line, message));
}

namespace {

// An invalid box passes, so an object without extent is kept.
bool within_physical_bounds(const BBox& b) {
  return !bbox_valid(b) || (within_physical_bound(b.min_x) && within_physical_bound(b.min_y) &&
                            within_physical_bound(b.max_x) && within_physical_bound(b.max_y));
}

void warn_outside_bounds(GerberParseState& state, std::uint64_t line) {
  if (state.layer.warnings.size() < kMaxLineWarnings) {
    state.layer.warnings.push_back(
        fmt::format("行 {}: 图形超出 ±{:.0f} m 的物理范围，已丢弃", line, kMaxCoordinate / 1000.0));
  }
}

// Room for one more object, the list grown as kept_blocks.h advises.
void make_room(std::vector<GerberObject>& list) {
  // Grows before the insertion, so the vector does not choose its own capacity. The request starts
  // at 16 and then doubles; kept_capacity has the last word.
  if (list.size() == list.capacity()) {
    list.reserve(kept_capacity(std::max<std::size_t>(2 * list.size(), 16), sizeof(GerberObject)));
  }
}

}  // namespace

void push_object(GerberParseState& state, GerberObject&& object) {
  const BBox& b = object.bbox;
  if (!within_physical_bounds(b)) return warn_outside_bounds(state, object.source_line);
  std::vector<GerberObject>* list = state.current_objects();
  // b refers into the object, so the layer's box is extended before the object is moved away.
  if (list == &state.layer.objects) bbox_add(state.layer_objects_box, b);
  make_room(*list);
  list->push_back(std::move(object));
}

void add_object(GerberParseState& state, ObjectKind&& kind) {
  std::vector<GerberObject>* list = state.current_objects();
  make_room(*list);
  GerberObject& obj = list->emplace_back();
  obj.kind = std::move(kind);
  obj.attributes = state.object_attributes;
  obj.source_line = state.line;
  obj.polarity = state.polarity;
  // Needs the kind set above, as the box is computed from it.
  obj.bbox = object_bbox(obj);
  if (!within_physical_bounds(obj.bbox)) {
    // obj dangles after this, so the warning takes its line from the state.
    list->pop_back();
    return warn_outside_bounds(state, state.line);
  }
  if (list == &state.layer.objects) bbox_add(state.layer_objects_box, obj.bbox);
}

// Only the first comma splits: "A,b,c" stores "b,c" under "A", and a text without a comma stores
// an empty value. No snapshot is taken here, unlike in delete_x2_attribute.
void insert_x2_attribute(AttributeMap& map, std::string_view text) {
  const std::size_t comma = text.find(',');
  std::string name(text.substr(0, comma));
  std::string value =
      comma == std::string_view::npos ? std::string() : std::string(text.substr(comma + 1));
  map.insert_or_assign(std::move(name), std::move(value));
}

void delete_x2_attribute(GerberParseState& state, std::string_view name) {
  if (name.empty()) {
    state.aperture_dictionary.clear();
    state.object_dictionary.clear();
  } else {
    const std::string key(name);
    state.aperture_dictionary.erase(key);
    state.object_dictionary.erase(key);
  }
  // A new map is made instead of changing the shared one, because objects already added still
  // point to the old snapshot.
  state.object_attributes = std::make_shared<const AttributeMap>(state.object_dictionary);
}

}  // namespace kv
