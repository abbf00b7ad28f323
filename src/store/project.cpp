/*
 * Turns a StencilProject into JSON text and back, and loads or saves that text as a document.
 * Tables of fields pair a JSON key with its writer and reader, and saving and loading go through
 * the same table, so a key is spelled once. The project table nests the manual edits and, after
 * them, the optional openings parts. Failures travel as false through the JSON readers and as
 * error strings in kv::expected at the outer functions.
 */
#include "store/project.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "store/document_io.h"
#include "store/json_fields.h"
#include "store/stencil_json.h"

namespace kv {
namespace {

// The ids are sorted as numbers before they become text, so 2 comes before 10, and equal maps give
// the same text whatever order the container iterates in.
void write_overrides(JsonWriter& w, const PadOverrideMap& m) {
  std::vector<std::int32_t> ids;
  ids.reserve(m.size());
  for (const auto& [id, _] : m) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  w.begin_object();
  for (std::int32_t id : ids) {
    w.key(fmt::format("{}", id));
    write_polygon_set(w, m.at(id));
  }
  w.end_object();
}

void write_ids(JsonWriter& w, const PadIdSet& s) {
  std::vector<std::int32_t> ids(s.begin(), s.end());
  std::sort(ids.begin(), ids.end());
  w.begin_array();
  for (std::int32_t id : ids) w.integer(id);
  w.end_array();
}

// The map is cleared only once the value proves to be an object. A bad key or outline fails the
// read and can leave earlier entries in the map.
bool read_overrides(JsonReader& r, JsonRef n, PadOverrideMap& out) {
  if (!expect_object(r, n)) return false;
  out.clear();
  reserve_elements(out, r.size(n));
  return for_each_member(r, n, [&](JsonRef k, std::string_view, JsonRef v) {
    std::int32_t id = 0;
    if (!read_i32_key(r, k, id)) return false;
    PolygonSet set;
    if (!read_polygon_set(r, v, set)) return false;
    out.insert_or_assign(id, std::move(set));  // a repeated id keeps its later outline
    return true;
  });
}

// A repeated id is kept once by the set: [4, 4, 7] gives 4 and 7.
bool read_ids(JsonReader& r, JsonRef n, PadIdSet& out) {
  if (!expect_array(r, n)) return false;
  out.clear();
  reserve_elements(out, r.size(n));
  return for_each_element(r, n, [&](JsonRef e, std::size_t) {
    std::int32_t id = 0;
    if (!read_i32(r, e, id)) return false;
    out.insert(id);
    return true;
  });
}

using Edits = ManualEditSnapshot;
constexpr RecordField<Edits> kEditFields[] = {
    json_field_with<&Edits::top_overrides, write_overrides, read_overrides>("top_overrides", true),
    json_field_with<&Edits::bot_overrides, write_overrides, read_overrides>("bot_overrides", true),
    json_field_with<&Edits::top_confirmed, write_ids, read_ids>("top_confirmed", true),
    json_field_with<&Edits::bot_confirmed, write_ids, read_ids>("bot_confirmed", true),
};

// A part of the project's openings: written only when present, made present when read.
template <auto Part, auto Write, auto Read>
constexpr RecordField<StencilProject> opening_part(std::string_view key) {
  // The writer dereferences the optional, so it may run only when the presence test in the last
  // lambda is true. The reader calls emplace first, which drops an earlier value and makes the
  // part present even if the list is empty: "rules": [] gives an empty rule list, not an absent
  // one.
  return {key, false, [](JsonWriter& w, const StencilProject& p) { Write(w, *(p.openings.*Part)); },
          [](JsonReader& r, JsonRef n, StencilProject& p) {
            return Read(r, n, (p.openings.*Part).emplace());
          },
          [](const StencilProject& p) { return (p.openings.*Part).has_value(); }};
}

using Project = StencilProject;
using Openings = ProjectOpenings;
constexpr RecordField<Project> kProjectFields[] = {
    json_field<&Project::gerberFolder>("gerberFolder"),
    json_field_with<&Project::spec, write_stencil_spec, read_stencil_spec>("spec"),
    json_field_with<&Project::edits, write_manual_edits, read_manual_edits>("edits"),
    opening_part<&Openings::rules, write_rule_list, read_rule_list>("rules"),
    opening_part<&Openings::padSources, write_pad_sources, read_pad_sources>("padSources"),
    opening_part<&Openings::padFilters, write_pad_filters, read_pad_filters>("padFilters"),
    opening_part<&Openings::stepRegions, write_step_regions, read_step_regions>("stepRegions"),
    opening_part<&Openings::glueSettings, write_glue_settings, read_glue_settings>("glueSettings"),
    opening_part<&Openings::mergedBoards, write_merged_boards, read_merged_boards>("mergedBoards"),
    opening_part<&Openings::padSignatures, write_pad_signatures, read_pad_signatures>(
        "padSignatures"),
};

bool read_project(JsonReader& r, JsonRef n, StencilProject& p) {
  return read_fields(r, n, "struct StencilProject", kProjectFields, p);
}

}  // namespace

bool is_project_file_path(const std::filesystem::path& p) {
  // Only A to Z are folded, independent of the locale, so board.OVPROJ matches. A file named just
  // ".ovproj" has no extension for std::filesystem and does not.
  std::string ext = p.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == kProjectExtension || ext == kLegacyProjectExtension;
}

void write_manual_edits(JsonWriter& w, const ManualEditSnapshot& s) {
  write_fields(w, s, kEditFields);
}

bool read_manual_edits(JsonReader& r, JsonRef n, ManualEditSnapshot& s) {
  return read_fields(r, n, "struct ManualEditSnapshot", kEditFields, s);
}

kv::expected<std::string, std::string> project_to_json(const StencilProject& p) {
  JsonWriter w;
  write_fields(w, p, kProjectFields);
  return std::move(w).finish();
}

kv::expected<StencilProject, std::string> project_from_json(std::string_view text) {
  return read_json_text<StencilProject>(text, read_project);
}

kv::expected<StencilProject, std::string> load_project_json(const std::filesystem::path& path) {
  // The clean-up comes before the read, so it also happens when the file is then refused.
  detail::remove_document_temp_files(path);
  auto text = read_text_document(path, kProjectMaxBytes);
  if (!text) return kv::unexpected(std::move(text.error()));
  return project_from_json(*text);
}

kv::expected<void, std::string> save_project_json(const StencilProject& project,
                                                  const std::filesystem::path& path) {
  // The text is built before save_document is entered; a failed conversion is handed over as an
  // error in place of the text.
  return save_document(path, project_to_json(project), /*make_folder=*/false);
}

}  // namespace kv
