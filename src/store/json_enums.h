#pragma once
// The stored names of the enumerations kept in documents, in enumeration order. They are
// part of the file formats and never change with display texts.
#include <array>
#include <string_view>

namespace kv {

inline constexpr std::array<std::string_view, 6> kPadShapeNames = {
    "Circle", "Rectangle", "RoundedRectangle", "Obround", "Polygon", "Custom"};
inline constexpr std::array<std::string_view, 3> kOpenModeNames = {"CompanyStandard",
                                                                   "OneToOneExposed", "MergeOnly"};
inline constexpr std::array<std::string_view, 7> kRuleActionNames = {
    "Copy", "Scale", "Offset", "RoundCorners", "HomePlate", "Bridge", "Remove"};
inline constexpr std::array<std::string_view, 14> kLayerKindNames = {
    "Paste",    "Copper",    "SolderMask", "Silkscreen",   "Outline",    "PadMaster", "Mechanical",
    "Assembly", "Courtyard", "Drill",      "DrillDrawing", "DrillGuide", "Report",    "Unknown"};
inline constexpr std::array<std::string_view, 4> kLayerSideNames = {"Top", "Bottom", "Inner",
                                                                    "None"};

template <class E, std::size_t N>
std::string_view stored_name(const std::array<std::string_view, N>& names, E value) {
  const auto i = static_cast<std::size_t>(value);
  return i < N ? names[i] : std::string_view("Unknown");
}

}  // namespace kv
