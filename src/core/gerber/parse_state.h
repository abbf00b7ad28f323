#pragma once
// The interpreter's state while it reads one Gerber file, and the helpers that add to it:
// warnings, objects and attributes. Only the interpreter (core/gerber) includes this; the
// layer it produces is core/gerber/layer.h. Lengths are mm, angles degrees.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/gerber/image_transform.h"
#include "core/gerber/layer.h"
#include "core/gerber/limits.h"

namespace kv {

inline constexpr std::size_t kMaxLineWarnings = 200;

enum class Interpolation : std::uint8_t { Linear = 0, Clockwise = 1, CounterClockwise = 2 };
enum class BlockKind : std::uint8_t { StepRepeat = 0, ApertureBlock = 1 };

struct BlockFrame {
  // The list that was current when the block opened. Unused while new objects go through
  // GerberParseState::current_objects(): the outer list is then the enclosing frame's
  // `objects`, or the layer's objects for the outermost block.
  std::vector<GerberObject> outer_objects;
  BlockKind kind = BlockKind::StepRepeat;
  std::int32_t d_code = 0;
  std::uint64_t count_x = 1;
  std::uint64_t count_y = 1;
  double step_x = 0.0;
  double step_y = 0.0;
  // The block's own content: objects made while this is the innermost open block.
  std::vector<GerberObject> objects;
};

// The interpreter's state while it reads one file.
struct GerberParseState {
  GerberLayer layer;
  std::uint64_t line = 0;
  Point current_point;
  ApertureRef current_aperture;
  std::int32_t last_operation = 2;
  Interpolation interpolation = Interpolation::Linear;
  bool multi_quadrant = true;
  bool region_mode = false;
  Polarity polarity = Polarity::Dark;
  bool incremental = false;
  ObjectTransform transform;
  ImageTransform image_transform;  // MI / OF / SF / IR, applied once the file is read
  // The union of the boxes of the layer's objects so far, taken while each is at hand.
  BBox layer_objects_box;
  AttributeMap aperture_dictionary;
  AttributeMap object_dictionary;
  AttributeRef object_attributes = std::make_shared<const AttributeMap>();
  std::unordered_map<std::int32_t, AttributeMap> amparams_table;
  std::vector<Ring> region_contours;
  std::optional<Ring> current_contour;
  std::vector<BlockFrame> block_stack;
  // Objects and points that step-and-repeat copies and block-aperture flashes may still add
  // (bounds against hostile files, see core/gerber/limits.h); the warning is given once.
  std::uint64_t block_objects_left = kMaxBlockObjects;
  std::uint64_t block_points_left = kMaxBlockPoints;
  bool block_limit_reported = false;
  // Objects that closing AB blocks may still compose into block-aperture polygons.
  std::uint64_t block_compose_left = kMaxFileComposeObjects;
  // Overlapping object pairs those blocks may still compose.
  std::uint64_t block_pairs_left = kMaxFileComposePairs;
  // The list new objects go to: the innermost open block's `objects`, or layer.objects.
  // The pointer is invalidated when block_stack changes.
  std::vector<GerberObject>* current_objects();
};

// Appends "行 {line}: {message}" while the layer holds fewer than 200 warnings.
void push_parse_warning(GerberParseState& state, std::string_view message);
// Whether a value lies inside ±kMaxCoordinate (NaN does not).
inline bool within_physical_bound(double v) { return v <= kMaxCoordinate && v >= -kMaxCoordinate; }
// Appends the object to the current list, unless its box reaches past ±kMaxCoordinate: then
// it is dropped with a warning naming the object's line.
void push_object(GerberParseState& state, GerberObject&& object);
// Makes a draw or a flash in place at the end of the current list, with the state's
// polarity, attribute snapshot, line and the object's box; dropped as by push_object.
void add_object(GerberParseState& state, ObjectKind&& kind);
// Stores one attribute command text ("name,value..."): name -> value, replacing.
void insert_x2_attribute(AttributeMap& map, std::string_view text);
// TD: removes the name from both dictionaries (all when empty) and takes a new snapshot.
void delete_x2_attribute(GerberParseState& state, std::string_view name);

}  // namespace kv
