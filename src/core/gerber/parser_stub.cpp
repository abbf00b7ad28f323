/*
 * Turns Gerber text into a layer that holds just its name and X2 file attributes: each trimmed %TF
 * line is cut down to its body and stored, a later duplicate key replacing the earlier value.
 */
#include "core/gerber/parser.h"

#include "platform/text.h"

namespace kv {

GerberLayer parse_gerber(std::string_view text, std::string_view file_name) {
  GerberLayer layer;
  layer.name = std::string(file_name);
  for (std::string_view line : split_lines(text)) {
    line = trim(line);
    if (line.starts_with("%TF") && line.ends_with("*%")) {
      // Drops 3 characters in front and 2 behind: "%TF.A,B*%" gives ".A,B", stored as key ".A"
      // with value "B".
      insert_x2_attribute(layer.file_attributes, line.substr(3, line.size() - 5));
    }
  }
  return layer;
}

void insert_x2_attribute(AttributeMap& map, std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) {
    map[std::string(text)] = "";
  } else {
    map[std::string(text.substr(0, comma))] = std::string(text.substr(comma + 1));
  }
}

kv::expected<GerberLayer, IoError> parse_gerber_file(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return kv::unexpected(std::move(bytes).error());
  return parse_gerber(decode_utf8_lossy(*bytes), file_name_text(path));
}

}  // namespace kv
