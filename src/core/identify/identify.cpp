#include "core/identify/identify.h"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/text.h"

namespace kv {

namespace {

std::vector<std::string_view> split_commas(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = s.find(',', start);
    if (comma == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, comma - start));
    start = comma + 1;
  }
}

LayerSide side_of_field(const std::vector<std::string_view>& fields, std::size_t i) {
  if (i >= fields.size()) return LayerSide::None;
  if (fields[i] == "Top") return LayerSide::Top;
  if (fields[i] == "Bot") return LayerSide::Bottom;
  return LayerSide::None;
}

// `prefix` followed by at least one digit (or, with allow_bare, nothing) and nothing else.
bool prefix_digits(std::string_view ext, std::string_view prefix, bool allow_bare) {
  if (!ext.starts_with(prefix)) return false;
  const std::string_view rest = ext.substr(prefix.size());
  if (rest.empty()) return allow_bare;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

struct ExtRule {
  std::string_view ext;
  LayerKind kind;
  LayerSide side;
};

constexpr std::array kExtensionTable{
    ExtRule{"GTP", LayerKind::Paste, LayerSide::Top},
    ExtRule{"CRC", LayerKind::Paste, LayerSide::Top},
    ExtRule{"GBP", LayerKind::Paste, LayerSide::Bottom},
    ExtRule{"CRS", LayerKind::Paste, LayerSide::Bottom},
    ExtRule{"GTL", LayerKind::Copper, LayerSide::Top},
    ExtRule{"CMP", LayerKind::Copper, LayerSide::Top},
    ExtRule{"GBL", LayerKind::Copper, LayerSide::Bottom},
    ExtRule{"SOL", LayerKind::Copper, LayerSide::Bottom},
    ExtRule{"GTS", LayerKind::SolderMask, LayerSide::Top},
    ExtRule{"STC", LayerKind::SolderMask, LayerSide::Top},
    ExtRule{"GBS", LayerKind::SolderMask, LayerSide::Bottom},
    ExtRule{"STS", LayerKind::SolderMask, LayerSide::Bottom},
    ExtRule{"GTO", LayerKind::Silkscreen, LayerSide::Top},
    ExtRule{"PLC", LayerKind::Silkscreen, LayerSide::Top},
    ExtRule{"GBO", LayerKind::Silkscreen, LayerSide::Bottom},
    ExtRule{"PLS", LayerKind::Silkscreen, LayerSide::Bottom},
    ExtRule{"GKO", LayerKind::Outline, LayerSide::None},
    ExtRule{"GML", LayerKind::Outline, LayerSide::None},
    ExtRule{"DIM", LayerKind::Outline, LayerSide::None},
    ExtRule{"GPT", LayerKind::PadMaster, LayerSide::Top},
    ExtRule{"GPB", LayerKind::PadMaster, LayerSide::Bottom},
    ExtRule{"DRL", LayerKind::Drill, LayerSide::None},
    ExtRule{"XLN", LayerKind::Drill, LayerSide::None},
    ExtRule{"DRD", LayerKind::Drill, LayerSide::None},
    ExtRule{"D", LayerKind::Drill, LayerSide::None},
    ExtRule{"REP", LayerKind::Report, LayerSide::None},
    ExtRule{"RUL", LayerKind::Report, LayerSide::None},
    ExtRule{"APR", LayerKind::Report, LayerSide::None},
    ExtRule{"EXTREP", LayerKind::Report, LayerSide::None},
    ExtRule{"APR_LIB", LayerKind::Report, LayerSide::None},
};

struct KindSide {
  LayerKind kind;
  LayerSide side;
};

std::optional<KindSide> by_extension(std::string_view ext, std::string_view description) {
  for (const ExtRule& r : kExtensionTable) {
    if (r.ext == ext) return KindSide{r.kind, r.side};
  }
  if (prefix_digits(ext, "GP", false) || prefix_digits(ext, "G", false) ||
      prefix_digits(ext, "L", false) || prefix_digits(ext, "IN", false)) {
    return KindSide{LayerKind::Copper, LayerSide::Inner};
  }
  if (prefix_digits(ext, "GM", true)) {
    const std::string d = unicode_lower(description);
    if (contains(d, "board") || contains(d, "outline") || contains(d, "profile") ||
        contains(d, "板框") || contains(d, "外形")) {
      return KindSide{LayerKind::Outline, LayerSide::None};
    }
    const LayerSide side = contains(d, "bottom") ? LayerSide::Bottom : LayerSide::Top;
    if (contains(d, "assembly")) return KindSide{LayerKind::Assembly, side};
    if (contains(d, "courtyard")) return KindSide{LayerKind::Courtyard, side};
    return KindSide{LayerKind::Mechanical, LayerSide::None};
  }
  if (prefix_digits(ext, "GD", true)) return KindSide{LayerKind::DrillDrawing, LayerSide::None};
  if (prefix_digits(ext, "GG", true)) return KindSide{LayerKind::DrillGuide, LayerSide::None};
  return std::nullopt;
}

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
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

std::optional<KindSide> by_keywords(std::string_view name, std::optional<std::string_view> ext) {
  // The name as written ("{stem}|.{ext}") for word boundaries, lower-cased for the rest.
  const std::string text = fmt::format("{}|.{}", file_stem(name), ext.value_or(""));
  const std::string low = unicode_lower(text);
  const bool back = has_word_prefix(text, "b_") || has_word_prefix(text, "b.") ||
                    has_word_prefix(text, "bot") || contains(low, "底");
  const bool front = has_word_prefix(text, "f_") || has_word_prefix(text, "f.") ||
                     has_word_prefix(text, "top") || contains(low, "顶");
  const LayerSide side = back && !front ? LayerSide::Bottom : LayerSide::Top;
  if (contains(low, "paste") || contains(low, "cream") || contains(low, "锡膏") ||
      contains(low, "钢网")) {
    return KindSide{LayerKind::Paste, side};
  }
  if (contains(low, "edge_cuts") || contains(low, "edge.cuts") || contains(low, "outline") ||
      contains(low, "profile")) {
    return KindSide{LayerKind::Outline, LayerSide::None};
  }
  if (contains(low, "mask") || contains(low, "阻焊")) return KindSide{LayerKind::SolderMask, side};
  if (contains(low, "silk") || contains(low, "legend") || contains(low, "丝印")) {
    return KindSide{LayerKind::Silkscreen, side};
  }
  if (contains(low, "_cu") || contains(low, ".cu") || contains(low, "copper")) {
    return KindSide{LayerKind::Copper, has_inner_word(text) ? LayerSide::Inner : side};
  }
  if (ends_with(low, "|.drl") || ends_with(low, "|.xln") || contains(low, "drill")) {
    return KindSide{LayerKind::Drill, LayerSide::None};
  }
  return std::nullopt;
}

}  // namespace

std::optional<LayerClass> parse_file_function(std::string_view value) {
  const std::vector<std::string_view> f = split_commas(value);
  LayerClass c;
  const std::string_view first = f[0];
  if (first == "Paste") {
    c.kind = LayerKind::Paste, c.side = side_of_field(f, 1);
  } else if (first == "Copper") {
    c.kind = LayerKind::Copper;
    c.side = LayerSide::Top;
    if (f.size() >= 3 && f[2] == "Inr") c.side = LayerSide::Inner;
    if (f.size() >= 3 && f[2] == "Bot") c.side = LayerSide::Bottom;
  } else if (first == "Legend") {
    c.kind = LayerKind::Silkscreen, c.side = side_of_field(f, 1);
  } else if (first == "Soldermask") {
    c.kind = LayerKind::SolderMask, c.side = side_of_field(f, 1);
  } else if (first == "AssemblyDrawing") {
    c.kind = LayerKind::Assembly, c.side = side_of_field(f, 1);
  } else if (first == "Profile") {
    c.kind = LayerKind::Outline, c.side = LayerSide::None;
  } else if (first == "Plated" || first == "NonPlated") {
    c.kind = LayerKind::Drill, c.side = LayerSide::None;
  } else if (first == "Drillmap") {
    c.kind = LayerKind::DrillDrawing, c.side = LayerSide::None;
  } else {
    return std::nullopt;
  }
  return c;
}

ExtensionReport read_extrep(std::string_view text) {
  ExtensionReport report;
  for (std::string_view raw : split_lines(text)) {
    const std::string_view line = trim(raw);
    if (line.size() < 2 || line[0] != '.') continue;
    const std::string_view rest = line.substr(1);
    // The key ends at the first white space; the description is what follows, trimmed.
    std::size_t ws = 0;
    while (ws < rest.size() && rest[ws] != ' ' && rest[ws] != '\t' && rest[ws] != '\v' &&
           rest[ws] != '\f' && rest[ws] != '\r') {
      ++ws;
    }
    if (ws >= rest.size()) continue;
    const std::string_view key = rest.substr(0, ws);
    const std::string_view value = trim(rest.substr(ws + 1));
    if (key.empty() || value.empty()) continue;
    report[ascii_upper(key)] = std::string(value);
  }
  return report;
}

LayerClass identify_layer(std::string_view file_name, const GerberLayer* layer,
                          const ExtensionReport& report) {
  if (layer != nullptr) {
    if (auto it = layer->file_attributes.find(".FileFunction");
        it != layer->file_attributes.end()) {
      if (auto c = parse_file_function(it->second)) {
        c->label = it->second;
        c->reason = "X2 FileFunction";
        return *c;
      }
    }
  }
  std::optional<std::string_view> ext = file_extension(file_name);
  if (ext && !is_valid_utf8(*ext)) ext.reset();
  const std::string upper_ext = ext ? ascii_upper(*ext) : std::string();
  std::string description;
  bool in_report = false;
  if (ext) {
    if (auto it = report.find(upper_ext); it != report.end()) {
      description = it->second;
      in_report = true;
    }
  }
  if (ext) {
    if (auto ks = by_extension(upper_ext, description)) {
      return LayerClass{description, fmt::format(".{} 扩展名", upper_ext), ks->side, ks->kind};
    }
  }
  if (auto ks = by_keywords(file_name, ext)) {
    return LayerClass{"", "文件名关键字", ks->side, ks->kind};
  }
  if (in_report) {
    return LayerClass{description, "EXTREP", LayerSide::None, LayerKind::Mechanical};
  }
  return LayerClass{"", "无匹配规则", LayerSide::None,
                    layer != nullptr ? LayerKind::Unknown : LayerKind::Report};
}

}  // namespace kv
