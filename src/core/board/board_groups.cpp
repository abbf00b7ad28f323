#include "core/board/board_groups.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "platform/text.h"

namespace kv {

namespace {

bool is_separator(char c) { return c == '.' || c == '-' || c == '_' || c == ' '; }

// The layers a board has at most once.
constexpr std::array<std::pair<LayerKind, LayerSide>, 9> kSingleLayers{{
    {LayerKind::Paste, LayerSide::Top},
    {LayerKind::Paste, LayerSide::Bottom},
    {LayerKind::Copper, LayerSide::Top},
    {LayerKind::Copper, LayerSide::Bottom},
    {LayerKind::SolderMask, LayerSide::Top},
    {LayerKind::SolderMask, LayerSide::Bottom},
    {LayerKind::Silkscreen, LayerSide::Top},
    {LayerKind::Silkscreen, LayerSide::Bottom},
    {LayerKind::Outline, LayerSide::None},
}};

// The names without the ending they all share, cut back to begin at a separator
// ("controller.top.gbr", "driver.top.gbr" -> "controller", "driver"); none when they share
// no such ending or a name would be left empty.
std::optional<std::vector<std::string>> leading_parts(const std::vector<std::string>& names) {
  std::vector<std::string> low;
  for (const std::string& n : names) low.push_back(ascii_lower(n));
  std::size_t common = low[0].size();
  for (const std::string& n : low) {
    std::size_t k = 0;
    while (k < common && k < n.size() && n[n.size() - 1 - k] == low[0][low[0].size() - 1 - k]) ++k;
    common = k;
  }
  // The shared ending must begin with a separator.
  while (common > 0 && !is_separator(low[0][low[0].size() - common])) --common;
  if (common == 0) return std::nullopt;
  std::vector<std::string> out;
  for (const std::string& n : names) {
    if (n.size() <= common) return std::nullopt;
    out.push_back(n.substr(0, n.size() - common));
  }
  return out;
}

bool begins_with_group(std::string_view name, std::string_view group) {
  if (name.size() < group.size() || !ascii_iequals(name.substr(0, group.size()), group)) {
    return false;
  }
  return name.size() == group.size() || is_separator(name[group.size()]);
}

}  // namespace

BoardGroups find_board_groups(const std::vector<LayerRecord>& records) {
  BoardGroups out;
  out.of_record.assign(records.size(), std::string());
  // Leading part -> the single layers in which it names one file.
  std::map<std::string, std::set<std::size_t>, std::less<>> roles_of;
  std::size_t repeated = 0;
  for (std::size_t role = 0; role < kSingleLayers.size(); ++role) {
    std::vector<std::string> names;
    for (const LayerRecord& r : records) {
      if (r.gerber_layer && r.layer_class.kind == kSingleLayers[role].first &&
          r.layer_class.side == kSingleLayers[role].second) {
        names.push_back(r.name);
      }
    }
    if (names.size() < 2) continue;
    ++repeated;
    const auto parts = leading_parts(names);
    if (!parts) continue;
    const std::set<std::string> distinct(parts->begin(), parts->end());
    if (distinct.size() != parts->size()) continue;
    for (const std::string& p : *parts) roles_of[p].insert(role);
  }
  if (repeated < 2) return out;
  for (const auto& [part, roles] : roles_of) {
    if (roles.size() >= 2) out.names.push_back(part);
  }
  if (out.names.size() < 2) {
    out.names.clear();
    return out;
  }
  std::sort(out.names.begin(), out.names.end());
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The longest group name that begins the file name.
    for (const std::string& g : out.names) {
      if (begins_with_group(records[i].name, g) && g.size() > out.of_record[i].size()) {
        out.of_record[i] = g;
      }
    }
  }
  return out;
}

std::string board_groups_note(const std::vector<std::string>& names, const std::string& chosen) {
  return fmt::format(
      "文件夹中含有 {} "
      "块板的文件（{}），锡膏层、铜∩阻焊、板框与钻孔已按「{}」选取，可右键图层另行指定",
      names.size(), fmt::join(names, "、"), chosen);
}

}  // namespace kv
