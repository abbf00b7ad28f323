/*
 * Decides what an input file is by trying sources of evidence in a fixed order and returning at
 * the first that gives a kind. The upper-cased extension serves twice, as the key into the
 * extension tables and into the report from read_extrep, whose description refines some
 * extensions. Names inside the file are gathered on demand and shared by the later steps. A name
 * rule that leaves the side open keeps its kind, and further sources fill in the side alone.
 */
#include "core/identify/identify.h"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "core/identify/file_names.h"
#include "core/identify/name_rules.h"
#include "core/identify/named_layers.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace kv {

namespace {

// Keeps empty fields and returns at least one field even for empty input, which
// parse_file_function relies on when it reads f[0]. "Copper,L2,Inr" gives three fields,
// "Paste,,Top" has an empty middle one.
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

// A missing field and an unrecognised word both give None; the comparison is case-sensitive, so
// "top" does not count.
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

// Entries are compared whole with the upper-cased extension, so they must be in upper case and
// without the dot. Numbered families such as G2 or GM1 are handled by prefix in by_extension.
constexpr std::array kExtensionTable{
    NamedLayer{"GTP", LayerKind::Paste, LayerSide::Top},
    NamedLayer{"CRC", LayerKind::Paste, LayerSide::Top},
    NamedLayer{"GBP", LayerKind::Paste, LayerSide::Bottom},
    NamedLayer{"CRS", LayerKind::Paste, LayerSide::Bottom},
    NamedLayer{"GTL", LayerKind::Copper, LayerSide::Top},
    NamedLayer{"CMP", LayerKind::Copper, LayerSide::Top},
    NamedLayer{"GBL", LayerKind::Copper, LayerSide::Bottom},
    NamedLayer{"SOL", LayerKind::Copper, LayerSide::Bottom},
    NamedLayer{"GTS", LayerKind::SolderMask, LayerSide::Top},
    NamedLayer{"STC", LayerKind::SolderMask, LayerSide::Top},
    NamedLayer{"GBS", LayerKind::SolderMask, LayerSide::Bottom},
    NamedLayer{"STS", LayerKind::SolderMask, LayerSide::Bottom},
    NamedLayer{"GTO", LayerKind::Silkscreen, LayerSide::Top},
    NamedLayer{"PLC", LayerKind::Silkscreen, LayerSide::Top},
    NamedLayer{"GBO", LayerKind::Silkscreen, LayerSide::Bottom},
    NamedLayer{"PLS", LayerKind::Silkscreen, LayerSide::Bottom},
    NamedLayer{"GKO", LayerKind::Outline, LayerSide::None},
    NamedLayer{"GML", LayerKind::Outline, LayerSide::None},
    NamedLayer{"DIM", LayerKind::Outline, LayerSide::None},
    NamedLayer{"GPT", LayerKind::PadMaster, LayerSide::Top},
    NamedLayer{"GPB", LayerKind::PadMaster, LayerSide::Bottom},
    NamedLayer{"DRL", LayerKind::Drill, LayerSide::None},
    NamedLayer{"XLN", LayerKind::Drill, LayerSide::None},
    NamedLayer{"DRD", LayerKind::Drill, LayerSide::None},
    NamedLayer{"D", LayerKind::Drill, LayerSide::None},
    NamedLayer{"REP", LayerKind::Report, LayerSide::None},
    NamedLayer{"RUL", LayerKind::Report, LayerSide::None},
    NamedLayer{"APR", LayerKind::Report, LayerSide::None},
    NamedLayer{"EXTREP", LayerKind::Report, LayerSide::None},
    NamedLayer{"APR_LIB", LayerKind::Report, LayerSide::None},
};

// Added after the table above: a Gerber job file is a description of the job, not a layer.
constexpr std::array kAddedExtensions{
    NamedLayer{"GBRJOB", LayerKind::Report, LayerSide::None},
};

struct KindSide {
  LayerKind kind;
  LayerSide side;
};

// Exact entries go before the numbered patterns. The description matters for the GM pattern alone:
// "GM1" with "Top Assembly" becomes Assembly on top, with an empty description Mechanical without
// a side.
std::optional<KindSide> by_extension(std::string_view ext, std::string_view description) {
  const auto is_ext = [&](std::string_view name) { return name == ext; };
  for (const NamedLayer* r :
       {find_named_layer(kExtensionTable, is_ext), find_named_layer(kAddedExtensions, is_ext)}) {
    if (r != nullptr) return KindSide{r->kind, r->side};
  }
  if (prefix_digits(ext, "GP", false) || prefix_digits(ext, "G", false) ||
      prefix_digits(ext, "L", false) || prefix_digits(ext, "IN", false)) {
    return KindSide{LayerKind::Copper, LayerSide::Inner};
  }
  if (prefix_digits(ext, "GM", true)) {
    const std::string d = unicode_lower(description);
    // Outline words are tested first, so "Board Assembly" becomes Outline, not Assembly.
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

// Kinds whose side a name may leave open.
bool sided(LayerKind k) {
  // identify_layer looks for a better side for these kinds; PadMaster and Courtyard, for example,
  // keep the side the name rule gave.
  return k == LayerKind::Paste || k == LayerKind::SolderMask || k == LayerKind::Silkscreen ||
         k == LayerKind::Copper || k == LayerKind::Assembly;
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
    // Top stands unless the third field is Inr or Bot, so a bare "Copper" is also Top. Fields
    // after the third are ignored.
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
  } else if (first == "Pads") {
    // The pad master of one side (added to the table above).
    c.kind = LayerKind::PadMaster, c.side = side_of_field(f, 1);
  } else {
    // identify_layer takes this as no answer and goes on to the extension.
    return std::nullopt;
  }
  return c;
}

// ".gtl Top Layer" is stored as "GTL" with "Top Layer". The upper-cased key matches the lookup in
// identify_layer; when an extension appears twice, the later line wins.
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
    // No white space means no description. The check also keeps ws + 1 within rest for the substr
    // below.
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
  // An extension with invalid UTF-8 counts as none for every rule below, including the name rules
  // that receive it.
  if (ext && !is_valid_utf8(*ext)) ext.reset();
  const std::string upper_ext = ext ? ascii_upper(*ext) : std::string();
  std::string description;
  // Remembered because a report entry alone does not decide yet: the extension patterns and the
  // keywords come first.
  bool in_report = false;
  if (ext) {
    if (auto it = report.find(upper_ext); it != report.end()) {
      description = it->second;
      in_report = true;
    }
  }
  if (ext) {
    if (auto ks = by_extension(upper_ext, description)) {
      // LayerClass is filled in the order label, reason, side, kind, so the side precedes the kind
      // here, unlike in KindSide.
      return LayerClass{description, fmt::format(".{} 扩展名", upper_ext), ks->side, ks->kind};
    }
  }
  std::optional<FileLayerNames> names;  // read from the file when needed
  // Reads the layer at most once and caches the result. Without a layer the lists are empty, so a
  // side query gives none and the default side stays.
  const auto file_names = [&]() -> const FileLayerNames& {
    if (!names) names = layer != nullptr ? file_layer_names(*layer) : FileLayerNames{};
    return *names;
  };
  const std::string_view stem = file_stem(file_name);
  if (auto m = keyword_rule(stem, ext)) {
    LayerClass c{"", kKeywordReason, m->side, m->kind};
    // The keyword rule gives the top side when the name names none; the CAD tools' side
    // words of the name ("paste_sec"), else the layer names inside the file, may say otherwise.
    if (!m->side_known && sided(m->kind)) {
      // A side word in the file name beats the names inside the file. The reason changes just when
      // the latter supply the side; the kind still comes from the keyword.
      if (auto side = cad_side_word(name_words(stem))) {
        c.side = *side;
      } else if (auto side = side_by_file_names(file_names(), m->kind)) {
        c.side = *side;
        c.reason = kFileNamesReason;
      }
    }
    return c;
  }
  // The report lists the extension but no rule above gave a kind, so the file becomes Mechanical
  // with the report's text as label. The CAD rule below is therefore not tried for listed
  // extensions.
  if (in_report) {
    return LayerClass{description, "EXTREP", LayerSide::None, LayerKind::Mechanical};
  }
  // Where the rules above find nothing: the naming conventions of CAD tools, then the layer
  // names written inside the file.
  if (auto m = cad_name_rule(stem, ext)) {
    LayerClass c{"", kCadReason, m->side, m->kind};
    if (!m->side_known && sided(m->kind)) {
      // Unlike in the keyword branch, the reason stays kCadReason even when the names inside the
      // file supply the side.
      if (auto side = side_by_file_names(file_names(), m->kind)) c.side = *side;
    }
    return c;
  }
  if (layer != nullptr) {
    if (auto m = identify_by_file_names(file_names())) {
      return LayerClass{m->name, kFileNamesReason, m->match.side, m->match.kind};
    }
  }
  // A parsed Gerber layer that matched nothing stays Unknown; a file without one is classed as a
  // Report.
  return LayerClass{"", "无匹配规则", LayerSide::None,
                    layer != nullptr ? LayerKind::Unknown : LayerKind::Report};
}

}  // namespace kv
