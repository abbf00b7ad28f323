#include "store/project.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "store/document_io.h"
#include "store/stencil_json.h"

namespace kv {
namespace {

constexpr JsonField kProjectFields[] = {{"gerberFolder"},
                                        {"spec"},
                                        {"edits"},
                                        {kProjectOpeningKeys[0]},
                                        {kProjectOpeningKeys[1]},
                                        {kProjectOpeningKeys[2]},
                                        {kProjectOpeningKeys[3]},
                                        {kProjectOpeningKeys[4]},
                                        {kProjectOpeningKeys[5]},
                                        {kProjectOpeningKeys[6]}};
static_assert(std::size(kProjectFields) == 3 + std::size(kProjectOpeningKeys));
constexpr JsonField kEditFields[] = {{"top_overrides", true},
                                     {"bot_overrides", true},
                                     {"top_confirmed", true},
                                     {"bot_confirmed", true}};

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

bool read_project(JsonReader& r, JsonRef n, StencilProject& p) {
  p = StencilProject{};
  return read_record(r, n, "struct StencilProject", kProjectFields, [&](std::size_t f, JsonRef v) {
    switch (f) {
      case 0:
        return read_string(r, v, p.gerberFolder);
      case 1:
        return read_stencil_spec(r, v, p.spec);
      case 2:
        return read_manual_edits(r, v, p.edits);
      default:
        return read_project_opening(r, v, f - 3, p.openings);
    }
  });
}

}  // namespace

bool is_project_file_path(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == kProjectExtension || ext == kLegacyProjectExtension;
}

void write_manual_edits(JsonWriter& w, const ManualEditSnapshot& s) {
  w.begin_object();
  w.key("top_overrides");
  write_overrides(w, s.top_overrides);
  w.key("bot_overrides");
  write_overrides(w, s.bot_overrides);
  w.key("top_confirmed");
  write_ids(w, s.top_confirmed);
  w.key("bot_confirmed");
  write_ids(w, s.bot_confirmed);
  w.end_object();
}

bool read_manual_edits(JsonReader& r, JsonRef n, ManualEditSnapshot& s) {
  s = ManualEditSnapshot{};
  return read_record(r, n, "struct ManualEditSnapshot", kEditFields, [&](std::size_t f, JsonRef v) {
    switch (f) {
      case 0:
        return read_overrides(r, v, s.top_overrides);
      case 1:
        return read_overrides(r, v, s.bot_overrides);
      case 2:
        return read_ids(r, v, s.top_confirmed);
      default:
        return read_ids(r, v, s.bot_confirmed);
    }
  });
}

kv::expected<std::string, std::string> project_to_json(const StencilProject& p) {
  JsonWriter w;
  w.begin_object();
  w.field("gerberFolder", p.gerberFolder);
  w.key("spec");
  write_stencil_spec(w, p.spec);
  w.key("edits");
  write_manual_edits(w, p.edits);
  write_project_openings(w, p.openings);
  w.end_object();
  return std::move(w).finish();
}

kv::expected<StencilProject, std::string> project_from_json(std::string_view text) {
  return read_json_text<StencilProject>(text, read_project);
}

kv::expected<StencilProject, std::string> load_project_json(const std::filesystem::path& path) {
  detail::remove_document_temp_files(path);
  auto text = read_text_document(path, kProjectMaxBytes);
  if (!text) return kv::unexpected(std::move(text.error()));
  return project_from_json(*text);
}

kv::expected<void, std::string> save_project_json(const StencilProject& project,
                                                  const std::filesystem::path& path) {
  return save_document(path, project_to_json(project), /*make_folder=*/false);
}

}  // namespace kv
