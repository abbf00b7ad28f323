#pragma once
// How one input file was identified: its role and side.
#include <cstdint>
#include <map>
#include <string>

namespace kv {

enum class LayerKind : std::uint8_t {
  Paste,
  Copper,
  SolderMask,
  Silkscreen,
  Outline,
  PadMaster,
  Mechanical,
  Assembly,
  Courtyard,
  Drill,
  DrillDrawing,
  DrillGuide,
  Report,
  Unknown,
};

enum class LayerSide : std::uint8_t { Top, Bottom, Inner, None };

struct LayerClass {
  std::string label;
  std::string reason;
  LayerSide side = LayerSide::None;
  LayerKind kind = LayerKind::Unknown;
  friend bool operator==(const LayerClass&, const LayerClass&) = default;
};

// Upper-cased extension without its dot -> description, from the folder's extension report.
using ExtensionReport = std::map<std::string, std::string>;

}  // namespace kv
