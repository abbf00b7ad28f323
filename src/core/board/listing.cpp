// Finding the input files of a board: folder listing and content sniffing.
#include <algorithm>
#include <array>
#include <system_error>

#include "core/board/file_access.h"
#include "core/board/loader.h"
#include "core/board/loader_internal.h"
#include "platform/text.h"

namespace kv {

namespace {

constexpr std::size_t kSniffBytes = 4096;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A tool definition as header-less files write it: "T1C0.8", "T01C.5".
bool has_tool_definition_line(std::string_view text) {
  for (std::string_view raw : split_lines(text)) {
    const std::string_view line = trim(raw);
    if (line.size() < 4 || line[0] != 'T' || !is_digit(line[1])) continue;
    std::size_t i = 1;
    while (i < line.size() && is_digit(line[i])) ++i;
    if (i + 1 < line.size() && line[i] == 'C' && (is_digit(line[i + 1]) || line[i + 1] == '.')) {
      return true;
    }
  }
  return false;
}

// Allegro's tool list in the comments of a file without header:
// ";T01 Holesize 1. = 12.000000 Tolerance = +0.000000/-0.000000 PLATED MILS Quantity = 241".
bool has_comment_tool_list(std::string_view text) {
  for (std::string_view raw : split_lines(text)) {
    std::string_view line = trim(raw);
    if (line.empty() || line[0] != ';') continue;
    line = trim(line.substr(1));
    if (line.size() < 2 || line[0] != 'T' || !is_digit(line[1])) continue;
    std::size_t i = 1;
    while (i < line.size() && is_digit(line[i])) ++i;
    if (contains(ascii_upper(line.substr(i)), "HOLESIZE")) return true;
  }
  return false;
}

// Extensions under which CAD tools write drill and route files.
bool is_drill_extension(std::string_view upper_ext) {
  static constexpr std::array<std::string_view, 10> kDrill{"DRL", "DRD", "XLN", "ROU", "TAP",
                                                           "NCD", "CNC", "EXC", "NC",  "DRI"};
  return std::find(kDrill.begin(), kDrill.end(), upper_ext) != kDrill.end();
}

// A drill or route program without header: every statement is a tool change, a coordinate
// or a G, M, F or S code, with at least one tool change and one coordinate.
bool is_headerless_drill_body(std::string_view text) {
  std::size_t statements = 0;
  std::size_t foreign = 0;
  bool tool = false;
  bool coordinate = false;
  for (std::string_view raw : split_lines(text)) {
    const std::string_view line = trim(raw);
    if (line.empty() || line[0] == ';' || line == "%") continue;
    ++statements;
    const char c = line[0];
    const bool number_follows = line.size() > 1 && (is_digit(line[1]) || line[1] == '-' ||
                                                    line[1] == '+' || line[1] == '.');
    if (!number_follows ||
        (c != 'T' && c != 'X' && c != 'Y' && c != 'G' && c != 'M' && c != 'F' && c != 'S')) {
      ++foreign;
      continue;
    }
    if (c == 'T') tool = true;
    if (c == 'X' || c == 'Y' ||
        ((c == 'G') && line.find_first_of("XY") != std::string_view::npos)) {
      coordinate = true;
    }
  }
  return tool && coordinate && foreign * 10 <= statements;
}

bool is_non_layer_extension(std::string_view upper_ext) {
  static constexpr std::array<std::string_view, 10> kNotLayers{
      "REP", "RUL", "APR", "PDF", "PNG", "JPG", "ZIP", "APR_LIB", "EXTREP", "GBRJOB"};
  return std::find(kNotLayers.begin(), kNotLayers.end(), upper_ext) != kNotLayers.end();
}

bool is_layer_kind(FileKind k) { return k == FileKind::Gerber || k == FileKind::Excellon; }

using KindOf = std::function<FileKind(const std::filesystem::path&)>;

// The drill files below a folder, down to `depth` further levels.
void collect_drill_files(const FileAccess& files, const std::filesystem::path& folder, int depth,
                         std::vector<std::filesystem::path>& out, const KindOf& kind_of) {
  auto entries = files.list(folder, depth > 0);
  if (!entries) return;
  for (const auto& f : entries->files) {
    if (kind_of(f) == FileKind::Excellon) out.push_back(f);
  }
  for (const auto& sub : entries->folders) collect_drill_files(files, sub, depth - 1, out, kind_of);
}

}  // namespace

bool is_excellon_header(std::string_view text) {
  for (std::string_view line : split_lines(text)) {
    if (trim(line) == "M48") return true;
  }
  return false;
}

FileKind sniff_layer_bytes(std::string_view head, std::optional<std::string_view> extension) {
  if (extension && is_non_layer_extension(*extension)) return FileKind::Other;
  head = head.substr(0, std::min(head.size(), kSniffBytes));
  if (head.find('\0') != std::string_view::npos) return FileKind::Unreadable;
  const std::string text = decode_utf8_lossy(head);
  if (contains(text, "%FS") || contains(text, "%MO") || contains(text, "%ADD") ||
      (contains(text, "G04") && contains(text, "D0"))) {
    return FileKind::Gerber;
  }
  if (is_excellon_header(text) ||
      ((contains(text, "T01C") || has_tool_definition_line(text)) && contains(text, "X"))) {
    return FileKind::Excellon;
  }
  // Drill and route files without header (tools in comments, or no tool sizes at all).
  if (has_comment_tool_list(text) && contains(text, "X")) return FileKind::Excellon;
  if (extension && is_drill_extension(*extension) && is_headerless_drill_body(text)) {
    return FileKind::Excellon;
  }
  return FileKind::Other;
}

namespace {

std::optional<std::string> upper_extension(const std::filesystem::path& path) {
  const std::string name = file_name_text(path);
  if (auto e = file_extension(name); e && !e->empty()) return ascii_upper(*e);
  return std::nullopt;
}

}  // namespace

FileKind sniff_layer_file(const std::filesystem::path& path) {
  const std::optional<std::string> ext = upper_extension(path);
  // Decided by the extension alone: such files are not read.
  if (ext && is_non_layer_extension(*ext)) return FileKind::Other;
  auto head = read_file_prefix(path, kSniffBytes);
  if (!head) return FileKind::Unreadable;
  return sniff_layer_bytes(*head, ext);
}

bool is_never_read(const std::filesystem::path& path) {
  const std::optional<std::string> ext = upper_extension(path);
  return ext && is_non_layer_extension(*ext) && *ext != "EXTREP";
}

FileKind sniff_layer_contents(const std::filesystem::path& path, std::string_view bytes) {
  return sniff_layer_bytes(bytes, upper_extension(path));
}

kv::expected<std::vector<std::filesystem::path>, IoError> list_files_recursive(
    const std::filesystem::path& folder, int depth) {
  return list_files_recursive(folder, depth, sniff_layer_file);
}

kv::expected<std::vector<std::filesystem::path>, IoError> list_files_recursive(
    const std::filesystem::path& folder, int depth, const KindOf& kind_of) {
  return detail::list_files_recursive(FileAccess(), folder, depth, kind_of);
}

kv::expected<std::vector<std::filesystem::path>, IoError> detail::list_files_recursive(
    const FileAccess& files, const std::filesystem::path& folder, int depth,
    const std::function<FileKind(const std::filesystem::path&)>& kind_of) {
  auto entries = files.list(folder, depth > 0);
  if (!entries) return kv::unexpected(std::move(entries).error());
  std::vector<std::filesystem::path> result = entries->files;
  // Without subfolders the files are all there is: none needs to be looked at here.
  if (entries->folders.empty()) return result;
  bool has_layer = false;
  bool has_drill = false;
  for (const auto& f : entries->files) {
    const FileKind k = kind_of(f);
    has_layer = has_layer || is_layer_kind(k);
    if (k == FileKind::Excellon) {
      has_drill = true;
      break;
    }
  }
  if (has_layer) {
    // Layer files here: subfolders are visited only for drill files that CAD tools put in
    // a folder of their own ("NC Drill", "drill").
    if (!has_drill) {
      for (const auto& sub : entries->folders) {
        collect_drill_files(files, sub, depth - 1, result, kind_of);
      }
    }
    return result;
  }
  for (const auto& sub : entries->folders) {
    auto found = list_files_recursive(files, sub, depth - 1, kind_of);
    if (found) result.insert(result.end(), found->begin(), found->end());
  }
  return result;
}

}  // namespace kv
