#pragma once
// Changing the colour of a layer kind, of one side's openings or of a reference layer: the
// choice is stored in "layer_colors.json" (read-change-write under the document's lock) and
// exactly the affected drawings are rebuilt. Save failures are ignored (the map in memory
// keeps the choice and the next change writes it). GUI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/layer_colours.h"

namespace kv {

struct App;

// "CompareRef": the active reference layer; "CompareRef#{id}": one reference layer by id.
inline constexpr std::string_view kCompareRefColourKey = "CompareRef";
inline constexpr std::string_view kCompareRefIdPrefix = "CompareRef#";
// The colour a reset gives the active reference layer ("CompareRef").
inline constexpr Rgb kCompareRefDefaultColour{255, 216, 56};

// The id of a "CompareRef#{id}" key: an optional leading '+', then decimal digits only, no
// overflow of 64 bits. None for any other key.
std::optional<std::uint64_t> compare_ref_layer_id(std::string_view key);

// Sets (or with no colour, resets) the key's colour, saves the map, then rebuilds what it
// names: one reference layer (a reset takes the palette entry of its position), the active
// reference layer (made active when none was; a reset takes (255, 216, 56)), or every
// parsed board layer with that colour key (meshes dropped, shown ones requested again); the
// 2-D scene is rebuilt except after a reference key.
void set_layer_colour(App& app, std::string_view key, std::optional<Rgb> colour);

// While the user drags in the colour picker: the colour shows at once where that is cheap
// (the map in memory, a reference layer's own colour, the 2-D scene), without saving and
// without rebuilding meshes. The drag's end calls set_layer_colour once.
void preview_layer_colour(App& app, std::string_view key, Rgb colour);

}  // namespace kv
