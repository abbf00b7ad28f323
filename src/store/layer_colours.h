#pragma once
// Colours the user gave to layers ("layer_colors.json" in the data directory), keyed by the
// layer's kind and side.
#include <array>
#include <cstdint>
#include <filesystem>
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
// Written with the keys in ascending order.
kv::expected<void, std::string> save_layer_colours(const LayerColourMap& colours);

kv::expected<std::string, std::string> layer_colours_to_json(const LayerColourMap& colours);
kv::expected<LayerColourMap, std::string> layer_colours_from_json(std::string_view text);

}  // namespace kv
