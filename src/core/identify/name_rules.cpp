#include "core/identify/name_rules.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/identify/named_layers.h"
#include "platform/text.h"

namespace kv {

namespace {

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_lower_letter(char c) { return c >= 'a' && c <= 'z'; }
bool ascii_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }

// A keyword that stands for a word ("b_" for back, "top", "in1"): it must begin a word of
// the name as written. A word begins after anything that is not a letter, and where a lower-case
// letter is followed by a capital ("BoardTop").
bool word_start(std::string_view s, std::size_t i) {
  if (i == 0) return true;
  const char prev = s[i - 1];
  if (!ascii_alpha(prev)) return true;
  return ascii_lower_letter(prev) && ascii_upper_letter(s[i]);
}

bool has_word_prefix(std::string_view s, std::string_view keyword) {
  const std::string low = ascii_lower(s);
  for (std::size_t at = low.find(keyword); at != std::string::npos;
       at = low.find(keyword, at + 1)) {
    if (word_start(s, at)) return true;
  }
  return false;
}

// An inner copper layer name: "In1_Cu", "Inner2".
bool has_inner_word(std::string_view s) {
  const std::string low = ascii_lower(s);
  for (std::size_t at = low.find("in"); at != std::string::npos; at = low.find("in", at + 1)) {
    if (!word_start(s, at)) continue;
    const std::string_view rest = std::string_view(low).substr(at + 2);
    if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') return true;
    if (rest.starts_with("ner")) return true;
  }
  return false;
}

// The word, also with a number after it ("assy2", "fab1").
bool has_word(const std::vector<std::string>& words, std::string_view w) {
  for (std::string_view word : words) {
    while (!word.empty() && ascii_digit(word.back())) word.remove_suffix(1);
    if (word == w) return true;
  }
  return false;
}

// "<prefix><digits>" -> the number (at most 4 digits), else 0.
int numbered(std::string_view word, std::string_view prefix) {
  if (!word.starts_with(prefix) || word.size() == prefix.size()) return 0;
  const std::string_view digits = word.substr(prefix.size());
  if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), ascii_digit)) return 0;
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

bool is_side_word(std::string_view w) { return w == "top" || w == "bottom" || w == "bot"; }

LayerSide side_or(std::optional<LayerSide> side, LayerSide fallback) {
  return side ? *side : fallback;
}

// Extensions of CAD tools that name the layer by themselves (TARGET, pcb-rnd / gEDA).
// Lower case.
constexpr std::array kCadExtensions{
    NamedLayer{"top", LayerKind::Copper, LayerSide::Top},
    NamedLayer{"bot", LayerKind::Copper, LayerSide::Bottom},
    NamedLayer{"stoptop", LayerKind::SolderMask, LayerSide::Top},
    NamedLayer{"stopbot", LayerKind::SolderMask, LayerSide::Bottom},
    NamedLayer{"positop", LayerKind::Silkscreen, LayerSide::Top},
    NamedLayer{"posibot", LayerKind::Silkscreen, LayerSide::Bottom},
    NamedLayer{"pastetop", LayerKind::Paste, LayerSide::Top},
    NamedLayer{"pastebot", LayerKind::Paste, LayerSide::Bottom},
    NamedLayer{"ast", LayerKind::Assembly, LayerSide::Top},
    NamedLayer{"asb", LayerKind::Assembly, LayerSide::Bottom},
    NamedLayer{"fab", LayerKind::DrillDrawing, LayerSide::None},
};

// Whole words that name a layer with its side fixed (Allegro's short film names).
constexpr std::array kCadWords{
    NamedLayer{"spc", LayerKind::Paste, LayerSide::Top},
    NamedLayer{"sps", LayerKind::Paste, LayerSide::Bottom},
    NamedLayer{"smc", LayerKind::SolderMask, LayerSide::Top},
    NamedLayer{"sms", LayerKind::SolderMask, LayerSide::Bottom},
    NamedLayer{"tslk", LayerKind::Silkscreen, LayerSide::Top},
    NamedLayer{"bslk", LayerKind::Silkscreen, LayerSide::Bottom},
};

}  // namespace

std::vector<std::string> name_words(std::string_view name) {
  std::vector<std::string> words;
  std::string cur;
  const auto word_char = [](char c) {
    return ascii_alpha(c) || ascii_digit(c) || static_cast<unsigned char>(c) >= 0x80;
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (!word_char(c)) {
      if (!cur.empty()) words.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    if (!cur.empty() && ascii_upper_letter(c) &&
        (ascii_lower_letter(name[i - 1]) || ascii_digit(name[i - 1]))) {
      words.push_back(std::move(cur));
      cur.clear();
    }
    cur.push_back(ascii_upper_letter(c) ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  return words;
}

bool names_drill_drawing(std::string_view name) {
  std::string flat;
  for (char c : ascii_lower(name)) {
    if (c != ' ' && c != '_' && c != '-' && c != '.') flat.push_back(c);
  }
  return contains(flat, "drilldrawing") || contains(flat, "drillmap") || contains(flat, "drlmap");
}

std::optional<NameMatch> keyword_rule(std::string_view stem, std::optional<std::string_view> ext) {
  // The name as written ("{stem}|.{ext}") for word boundaries, lower-cased for the rest.
  const std::string text = fmt::format("{}|.{}", stem, ext.value_or(""));
  const std::string low = unicode_lower(text);
  const bool back = has_word_prefix(text, "b_") || has_word_prefix(text, "b.") ||
                    has_word_prefix(text, "bot") || contains(low, "底");
  const bool front = has_word_prefix(text, "f_") || has_word_prefix(text, "f.") ||
                     has_word_prefix(text, "top") || contains(low, "顶");
  const LayerSide side = back && !front ? LayerSide::Bottom : LayerSide::Top;
  const bool known = back || front;
  if (contains(low, "paste") || contains(low, "cream") || contains(low, "锡膏") ||
      contains(low, "钢网")) {
    return NameMatch{LayerKind::Paste, side, known};
  }
  if (contains(low, "edge_cuts") || contains(low, "edge.cuts") || contains(low, "outline") ||
      contains(low, "profile")) {
    return NameMatch{LayerKind::Outline, LayerSide::None};
  }
  if (contains(low, "mask") || contains(low, "阻焊")) {
    return NameMatch{LayerKind::SolderMask, side, known};
  }
  if (contains(low, "silk") || contains(low, "legend") || contains(low, "丝印")) {
    return NameMatch{LayerKind::Silkscreen, side, known};
  }
  if (contains(low, "_cu") || contains(low, ".cu") || contains(low, "copper")) {
    if (has_inner_word(text)) return NameMatch{LayerKind::Copper, LayerSide::Inner};
    return NameMatch{LayerKind::Copper, side, known};
  }
  if (ends_with(low, "|.drl") || ends_with(low, "|.xln") || contains(low, "drill")) {
    // A drill drawing (drill map) shows the holes but is no drill file.
    if (names_drill_drawing(text)) return NameMatch{LayerKind::DrillDrawing, LayerSide::None};
    return NameMatch{LayerKind::Drill, LayerSide::None};
  }
  return std::nullopt;
}

std::optional<LayerSide> cad_side_word(const std::vector<std::string>& words) {
  bool top = false;
  bool bottom = false;
  for (const std::string& w : words) {
    top = top || w == "top" || w == "primary" || w == "prm";
    bottom = bottom || w == "bottom" || w == "bot" || w == "secondary" || w == "sec";
  }
  if (top == bottom) return std::nullopt;
  return top ? LayerSide::Top : LayerSide::Bottom;
}

std::optional<NameMatch> cad_name_rule(std::string_view stem, std::optional<std::string_view> ext,
                                       const CadRuleOptions& options) {
  const std::string ext_low = ext ? ascii_lower(*ext) : std::string();
  if (const NamedLayer* r =
          find_named_layer(kCadExtensions, [&](std::string_view e) { return e == ext_low; })) {
    return NameMatch{r->kind, r->side};
  }
  const std::string text = ext ? fmt::format("{}.{}", stem, *ext) : std::string(stem);
  if (names_drill_drawing(text)) return NameMatch{LayerKind::DrillDrawing, LayerSide::None};
  const std::vector<std::string> words = name_words(stem);
  const std::optional<LayerSide> side = cad_side_word(words);
  const bool known = side.has_value();

  if (has_word(words, "assy") || has_word(words, "assembly")) {
    return NameMatch{LayerKind::Assembly, side_or(side, LayerSide::Top), known};
  }
  // The fabrication drawing: "fab1", "board.fab.gbr". Only as the first or last word, since
  // project names end in "-fab" too ("adapter-fab-5-CuBottom").
  if (!words.empty() && (has_word({words.front(), words.back()}, "fab") ||
                         has_word({words.front(), words.back()}, "fabrication"))) {
    return NameMatch{LayerKind::DrillDrawing, LayerSide::None};
  }
  if (const NamedLayer* r =
          find_named_layer(kCadWords, [&](std::string_view w) { return has_word(words, w); })) {
    return NameMatch{r->kind, r->side};
  }
  // TARGET's solder stop ("StopTop") and placement print ("PosiBot") in a longer name.
  if (has_word(words, "stop")) {
    return NameMatch{LayerKind::SolderMask, side_or(side, LayerSide::Top), known};
  }
  if (has_word(words, "posi")) {
    return NameMatch{LayerKind::Silkscreen, side_or(side, LayerSide::Top), known};
  }
  // "Outl…": the outline and its abbreviations (Xpedition writes "BoardOutlline").
  for (const std::string& w : words) {
    if (w.starts_with("outl")) return NameMatch{LayerKind::Outline, LayerSide::None};
  }
  // Etch is copper (Mentor, Xpedition, Allegro); without a side it is an inner layer.
  for (const std::string& w : words) {
    if (w.starts_with("etch")) {
      return NameMatch{LayerKind::Copper, side_or(side, LayerSide::Inner), known};
    }
  }
  if (!options.side_or_number_copper) return std::nullopt;
  // gEDA pcb's extra copper groups.
  for (const std::string& w : words) {
    if (numbered(w, "group") > 0) return NameMatch{LayerKind::Copper, LayerSide::Inner};
  }
  // Copper numbered by its place in the stack: l1 ... lN, lyr1 ... lyrN (L01_Top, l4_secondary).
  for (const std::string& w : words) {
    const int n = std::max(numbered(w, "l"), numbered(w, "lyr"));
    if (n <= 0) continue;
    if (side) return NameMatch{LayerKind::Copper, *side, true, n};
    return NameMatch{LayerKind::Copper, n == 1 ? LayerSide::Top : LayerSide::Inner, false, n};
  }
  // Copper named only by its side: "*_Top", "*_Bottom", "Top", "board.top" ("layer" may follow).
  std::vector<std::string> tail = words;
  if (!tail.empty() && tail.back() == "layer") tail.pop_back();
  if (!tail.empty() && is_side_word(tail.back())) {
    return NameMatch{LayerKind::Copper, tail.back() == "top" ? LayerSide::Top : LayerSide::Bottom};
  }
  return std::nullopt;
}

}  // namespace kv
