/*
 * Collects the layer names a Gerber file carries and derives a kind and side from them.
 * file_layer_names sorts them into two lists, single names and class/subclass entries.
 * identify_by_file_names takes the first single name that a rule recognises and falls back to a
 * vote over the class entries when none does. An open side is polled separately, so names other
 * than the deciding one can settle it.
 */
#include "core/identify/file_names.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace kv {

namespace {

// Header comments are read up to here; the names stand at the top of a file.
constexpr std::size_t kMaxHeaderComments = 400;
constexpr std::size_t kMaxNames = 64;
constexpr std::size_t kMaxClassEntries = 256;

// The key of a header comment without case, spaces and underscores ("Film Name" -> "filmname").
std::string comment_key(std::string_view key) {
  std::string out;
  for (char c : ascii_lower(trim(key))) {
    if (c != ' ' && c != '_' && c != '\t') out.push_back(c);
  }
  return out;
}

// Keeps the order of first appearance, which matters because identify_by_file_names stops at the
// first name it recognises. Empty values, exact duplicates and anything past the cap are dropped
// silently.
void add_unique(std::vector<std::string>& list, std::string_view value, std::size_t cap) {
  value = trim(value);
  if (value.empty() || list.size() >= cap) return;
  if (std::find(list.begin(), list.end(), value) != list.end()) return;
  list.emplace_back(value);
}

std::optional<NameMatch> evaluate_name(std::string_view name, const CadRuleOptions& options) {
  // A keyword match wins over the CAD conventions, which are tried when it finds nothing. An
  // unknown side other than None is a mere default, so a side word in the name replaces it.
  if (auto m = keyword_rule(name, std::nullopt)) {
    if (!m->side_known && m->side != LayerSide::None) {
      if (auto side = cad_side_word(name_words(name))) m->side = *side, m->side_known = true;
    }
    return m;
  }
  return cad_name_rule(name, std::nullopt, options);
}

// One entry of an Allegro film's class list, as a vote for a kind and side.
std::optional<NameMatch> class_entry_vote(std::string_view entry) {
  const std::size_t slash = entry.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string cls = ascii_upper(trim(entry.substr(0, slash)));
  const std::string_view sub = trim(entry.substr(slash + 1));
  const std::string sub_up = ascii_upper(sub);
  // Keep-outs, keep-ins and constraint regions list every layer of the board; film masks are
  // the films' own masks, not solder masks.
  if (contains(cls, "KEEPOUT") || contains(cls, "KEEPIN") || contains(cls, "CONSTRAINT") ||
      contains(cls, "DRC") || sub_up == "ALL" || contains(sub_up, "FILMMASK")) {
    return std::nullopt;
  }
  const CadRuleOptions no_side_copper{false};
  // The subclass is tried before the conductor test, so PIN/PASTEMASK_TOP can vote for paste
  // although PIN is a conductor class.
  if (auto m = evaluate_name(sub, no_side_copper)) return m;
  // The conductor classes: their subclass is the copper layer itself.
  if (cls == "ETCH" || cls == "PIN" || cls == "VIA CLASS") {
    const LayerSide side = sub_up == "TOP"      ? LayerSide::Top
                           : sub_up == "BOTTOM" ? LayerSide::Bottom
                                                : LayerSide::Inner;
    return NameMatch{LayerKind::Copper, side, true};
  }
  return std::nullopt;
}

struct Votes {
  // Indexed by the enum values, 14 kinds and 4 sides. A new LayerKind or LayerSide needs larger
  // arrays here and in the functions that take them, or the index runs past the end.
  std::array<int, 14> kinds{};
  std::array<std::array<int, 4>, 14> sides{};
  std::array<std::string, 14> first;
  bool etch = false;

  void add(const NameMatch& m, std::string_view name) {
    const auto k = static_cast<std::size_t>(m.kind);
    if (kinds[k]++ == 0) first[k] = std::string(name);
    if (m.side_known) ++sides[k][static_cast<std::size_t>(m.side)];
  }
};

Votes class_votes(const FileLayerNames& names) {
  Votes v;
  for (const std::string& entry : names.class_list) {
    if (auto m = class_entry_vote(entry)) {
      v.add(*m, entry);
      // Set just for entries that voted: ETCH/ALL is rejected by class_entry_vote and leaves etch
      // false.
      if (ascii_upper(trim(entry.substr(0, entry.find('/')))) == "ETCH") v.etch = true;
    }
  }
  return v;
}

// A side wins with strictly more votes than every other. Counts {1,1,2,0} tie at first, then Inner
// clears the tie; {2,2,0,0} and all zeros give none.
std::optional<LayerSide> majority_side(const std::array<int, 4>& sides) {
  int best = 0;
  std::optional<LayerSide> side;
  bool tie = false;
  for (std::size_t s = 0; s < sides.size(); ++s) {
    if (sides[s] > best) {
      best = sides[s];
      side = static_cast<LayerSide>(s);
      tie = false;
    } else if (sides[s] == best && best > 0) {
      tie = true;
    }
  }
  if (tie) return std::nullopt;
  return side;
}

}  // namespace

FileLayerNames file_layer_names(const GerberLayer& layer) {
  FileLayerNames out;
  for (const std::string& n : layer.layer_names) add_unique(out.names, n, kMaxNames);
  const std::size_t count = std::min(layer.comments.size(), kMaxHeaderComments);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view c = trim(layer.comments[i]);
    std::size_t sep = c.find_first_of(":=");
    // Without a separator the key is empty, so the comment is ignored unless the layer_name form
    // below matches.
    std::string key = comment_key(c.substr(0, sep == std::string_view::npos ? 0 : sep));
    std::string_view value = sep == std::string_view::npos ? std::string_view() : c.substr(sep + 1);
    // "Layer_Name Top" without a separator.
    if (sep == std::string_view::npos && ascii_lower(c.substr(0, 11)) == "layer_name ") {
      key = "layername";
      value = c.substr(11);
    }
    value = trim(value);
    if (value.empty()) continue;
    if (key == "layer" && contains(value, "/")) {
      add_unique(out.class_list, value, kMaxClassEntries);
    } else if (key == "layer" || key == "layername" || key == "filmname") {
      add_unique(out.names, value, kMaxNames);
    } else if (key == "title") {
      // gEDA pcb: "Title: <board>, <layer group>".
      const std::size_t comma = value.rfind(',');
      // The last comma splits, so "my board, rev B, topsilk" yields "topsilk".
      add_unique(out.names, comma == std::string_view::npos ? value : value.substr(comma + 1),
                 kMaxNames);
    }
  }
  return out;
}

std::optional<FileNameMatch> identify_by_file_names(const FileLayerNames& names) {
  for (const std::string& n : names.names) {
    auto m = evaluate_name(n, {});
    if (!m) continue;
    if (!m->side_known) {
      if (auto side = side_by_file_names(names, m->kind)) {
        m->side = *side;
        m->side_known = true;
      }
    }
    return FileNameMatch{*m, n};
  }
  const Votes v = class_votes(names);
  std::optional<LayerKind> kind;
  // One ETCH vote makes the film copper, whatever the counts say.
  if (v.etch) {
    kind = LayerKind::Copper;
  } else {
    int best = 0;
    for (std::size_t k = 0; k < v.kinds.size(); ++k) {
      // Outline is held back until no other kind has a vote: 5 for outline and 1 for silkscreen
      // give silkscreen. Equal counts go to the kind declared first in LayerKind.
      if (static_cast<LayerKind>(k) == LayerKind::Outline) continue;
      if (v.kinds[k] > best) best = v.kinds[k], kind = static_cast<LayerKind>(k);
    }
    if (!kind && v.kinds[static_cast<std::size_t>(LayerKind::Outline)] > 0) {
      kind = LayerKind::Outline;
    }
  }
  if (!kind) return std::nullopt;
  const auto k = static_cast<std::size_t>(*kind);
  // side_known stays false for the default sides below, so a caller can tell them from a voted
  // side.
  NameMatch m{*kind, LayerSide::None, false};
  if (auto side = majority_side(v.sides[k])) {
    m.side = *side;
    m.side_known = true;
  } else if (*kind == LayerKind::Copper) {
    m.side = LayerSide::Inner;
  } else if (*kind == LayerKind::Paste || *kind == LayerKind::SolderMask ||
             *kind == LayerKind::Silkscreen || *kind == LayerKind::Assembly) {
    m.side = LayerSide::Top;
  }
  return FileNameMatch{m, v.first[k]};
}

std::optional<LayerSide> side_by_file_names(const FileLayerNames& names, LayerKind kind) {
  std::array<int, 4> sides{};
  for (const std::string& n : names.names) {
    const auto m = evaluate_name(n, {});
    if (m && m->kind == kind && m->side_known) ++sides[static_cast<std::size_t>(m->side)];
  }
  // The single names are polled first; if they give no side or tie, the class entries decide.
  if (auto side = majority_side(sides)) return side;
  return majority_side(class_votes(names).sides[static_cast<std::size_t>(kind)]);
}

}  // namespace kv
