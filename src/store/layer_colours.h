#pragma once
// Colours the user gave to layers ("layer_colors.json" in the data directory), keyed by the
// layer's kind and side.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/identify/layer_class.h"
#include "platform/expected.h"
#include "store/document_io.h"

namespace kv {

using Rgb = std::array<std::uint8_t, 3>;
// Colour key -> red, green, blue.
using LayerColourMap = std::unordered_map<std::string, Rgb>;

inline constexpr const char* kLayerColoursFileName = "layer_colors.json";
// The keys of the stencil openings, which share the map with the layers.
inline constexpr std::string_view kStencilApertureTopColourKey = "StencilAperture:Top";
inline constexpr std::string_view kStencilApertureBottomColourKey = "StencilAperture:Bottom";

// "{kind}:{side}" (Paste:Top, Outline:None); inner copper gets its own key per layer number,
// "Copper:Inner:L{n}", n read from the digits of the file's extension (g3 -> 3, gp1 -> 1,
// g02 -> 2), 1 when they do not make a number (gbr, g2l, no extension).
std::string layer_colour_key(LayerKind kind, LayerSide side, const std::filesystem::path& file);

std::filesystem::path layer_colours_path();
StoreLoad<LayerColourMap> load_layer_colours();

// The change the application makes when the user sets a colour (or, with no colour, resets
// it to the default): sets or removes this one key in the file under the document's lock,
// keeping every other key as the file holds it (another window may have set them), and makes
// `colours` the file's map afterwards. Errors (folder, lock, write) leave the file as it was;
// `colours` then still has the change.
kv::expected<StoreChange<>, std::string> change_layer_colour(LayerColourMap& colours,
                                                             std::string_view key,
                                                             std::optional<Rgb> colour);

// Replaces the whole file with `colours` (under the lock; keys written in ascending order):
// what other windows changed is lost. For tests and tools; the application calls
// change_layer_colour.
kv::expected<void, std::string> save_layer_colours(const LayerColourMap& colours);

kv::expected<std::string, std::string> layer_colours_to_json(const LayerColourMap& colours);
kv::expected<LayerColourMap, std::string> layer_colours_from_json(std::string_view text);

}  // namespace kv
