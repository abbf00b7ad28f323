/*
 * Keeps the experience library as a JSON object with one "entries" array and applies changes to
 * it. Each change to the stored library is a lambda handed to change_store_document, which runs it
 * on the file's current contents under the lock and then makes the caller's list the result. The
 * lambdas must therefore work on `current`, not on the caller's `entries`, which may be out of
 * date. Imports are parsed in full before any entry is merged, so a bad import file leaves the
 * library as it was.
 */
#include "store/experience_file.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "store/data_dir.h"
#include "store/json_fields.h"
#include "store/stencil_json.h"

namespace kv {
namespace {

using Entry = ExperienceEntry;
// One table drives both writing and reading, so a field added here takes part in both. The strings
// are the keys in existing files; renaming one changes the file format.
constexpr RecordField<Entry> kEntryFields[] = {
    json_field<&Entry::sizeX>("sizeX", true),
    json_field<&Entry::sizeY>("sizeY", true),
    json_field_with<&Entry::shape, write_pad_shape, read_pad_shape>("shape", true),
    json_field<&Entry::localOutline>("localOutline", true),
    json_field<&Entry::note>("note", true),
    json_field<&Entry::enabled>("enabled"),
};
constexpr JsonField kLibraryFields[] = {{"entries", true}};

// Entries are read straight into `out`, so after a failure it can hold a partly read list; use it
// only when the result is true.
bool read_entries(JsonReader& r, JsonRef n, std::vector<ExperienceEntry>& out) {
  if (!expect_array(r, n)) return false;
  out.clear();
  reserve_elements(out, r.size(n));
  return for_each_element(r, n, [&](JsonRef e, std::size_t) {
    return read_experience_entry(r, e, out.emplace_back());
  });
}

bool read_library(JsonReader& r, JsonRef n, std::vector<ExperienceEntry>& out) {
  out.clear();
  return read_record(r, n, "struct ExperienceLibrary", kLibraryFields,
                     [&](std::size_t, JsonRef v) { return read_entries(r, v, out); });
}

// The comparison is strict: sizes that differ by exactly the tolerance do not match, and neither
// does a NaN.
bool within(double a, double b) { return std::abs(a - b) < kExperienceSizeTolerance; }

}  // namespace

void write_experience_entry(JsonWriter& w, const ExperienceEntry& e) {
  write_fields(w, e, kEntryFields);
}

bool read_experience_entry(JsonReader& r, JsonRef n, ExperienceEntry& e) {
  return read_fields(r, n, "struct ExperienceEntry", kEntryFields, e);
}

kv::expected<std::string, std::string> experience_library_to_json(
    const std::vector<ExperienceEntry>& entries) {
  JsonWriter w;
  w.begin_object();
  w.key("entries");
  w.begin_array();
  for (const ExperienceEntry& e : entries) write_experience_entry(w, e);
  w.end_array();
  w.end_object();
  return std::move(w).finish();
}

kv::expected<std::vector<ExperienceEntry>, std::string> experience_library_from_json(
    std::string_view text) {
  return read_json_text<std::vector<ExperienceEntry>>(text, read_library);
}

// Worked out on each call because data_dir consults KELVORA_HOME each time.
std::filesystem::path experience_library_path() { return data_dir() / kExperienceLibraryFileName; }

namespace {

using Entries = std::vector<ExperienceEntry>;

// Shared by loading and by every change, so both apply the same size limit and the same parser.
const StoreDocument<Entries> kDocument{"经验库文件", kExperienceLibraryMaxBytes,
                                       experience_library_from_json, experience_library_to_json};

kv::expected<Entries, std::string> read_import_file(const std::filesystem::path& path) {
  auto text = read_text_document(path, kExperienceLibraryMaxBytes);
  if (!text) return kv::unexpected(std::move(text.error()));
  auto imported = experience_library_from_json(*text);
  if (!imported) return kv::unexpected(fmt::format("JSON 格式无效: {}", imported.error()));
  return std::move(*imported);
}

}  // namespace

StoreLoad<Entries> load_experience_library() {
  return load_store_document(experience_library_path(), kDocument);
}

// Writes to any path the caller names, without the lock and without looking at what the file
// holds. For the library in the data directory use save_experience_library, which locks it and
// keeps a bad file aside.
kv::expected<void, std::string> write_experience_library(const std::filesystem::path& path,
                                                         const Entries& entries) {
  return save_document(path, experience_library_to_json(entries), /*make_folder=*/true);
}

kv::expected<void, std::string> save_experience_library(const Entries& entries) {
  return replace_store_document(experience_library_path(), kDocument, entries);
}

kv::expected<StoreChange<>, std::string> change_experience_library(
    Entries& entries, const std::function<void(Entries&)>& change) {
  // `change` runs exactly once, also when saving fails: on the file's entries when they could be
  // read, on an empty list when the file is missing or was kept aside, and on `entries` itself
  // when the folder, the lock or the renaming fails.
  return change_store_document(experience_library_path(), kDocument, entries, change);
}

kv::expected<StoreChange<std::size_t>, std::string> store_experience_pads(
    Entries& entries, const std::vector<ExperiencePadOpening>& pads, const std::string& note) {
  return change_store_document(experience_library_path(), kDocument, entries,
                               [&](Entries& current) -> kv::expected<std::size_t, std::string> {
                                 std::size_t stored = 0;
                                 for (const ExperiencePadOpening& p : pads) {
                                   // A pad that is not stored is left out of the count but does
                                   // not stop the others; all pads get the same note.
                                   if (upsert_experience_entry(current, p.pad, p.outline, note))
                                     ++stored;
                                 }
                                 return stored;
                               });
}

kv::expected<StoreChange<bool>, std::string> delete_experience_entry(Entries& entries,
                                                                     const ExperienceEntry& entry) {
  return change_store_document(experience_library_path(), kDocument, entries,
                               [&](Entries& current) -> kv::expected<bool, std::string> {
                                 // The whole entry must be equal, so one edited in another window
                                 // since is not found. That gives false rather than an error, and
                                 // `entries` still becomes the current list. Of several equal
                                 // entries only the first goes.
                                 const auto it = std::find(current.begin(), current.end(), entry);
                                 if (it == current.end()) return false;
                                 current.erase(it);
                                 return true;
                               });
}

kv::expected<StoreChange<std::size_t>, std::string> clear_experience_library(Entries& entries) {
  return change_store_document(experience_library_path(), kDocument, entries,
                               [](Entries& current) -> kv::expected<std::size_t, std::string> {
                                 // Counts what the file held, not what this window showed: with 3
                                 // entries on screen and 5 in the file, the result is 5.
                                 const std::size_t n = current.size();
                                 current.clear();
                                 return n;
                               });
}

kv::expected<StoreChange<>, std::string> replace_experience_entry(Entries& entries,
                                                                  const ExperienceEntry& before,
                                                                  const ExperienceEntry& after) {
  return change_store_document(
      experience_library_path(), kDocument, entries,
      [&](Entries& current) -> kv::expected<std::monostate, std::string> {
        const auto it = std::find(current.begin(), current.end(), before);
        // Unlike a deletion, an edit with no entry to apply to is refused. Nothing is written, and
        // `entries` becomes the file's list without the edit.
        if (it == current.end()) {
          return kv::unexpected(std::string("这条经验已在另一个窗口中被修改或删除，未保存此修改"));
        }
        *it = after;
        return std::monostate{};
      });
}

kv::expected<StoreChange<ExperienceImportCounts>, std::string> merge_experience_library_file(
    Entries& entries, const std::filesystem::path& path) {
  // Read outside the lock: the file is the user's, and a bad one changes nothing.
  auto imported = read_import_file(path);
  if (!imported) return kv::unexpected(std::move(imported.error()));
  return change_store_document(
      experience_library_path(), kDocument, entries,
      [&](Entries& current) -> kv::expected<ExperienceImportCounts, std::string> {
        return merge_experience_entries(current, *imported);
      });
}

// Merges into the caller's list only: it takes no lock and does not save the library.
kv::expected<ExperienceImportCounts, std::string> import_experience_library(
    Entries& entries, const std::filesystem::path& path) {
  auto imported = read_import_file(path);
  if (!imported) return kv::unexpected(std::move(imported.error()));
  return merge_experience_entries(entries, std::move(*imported));
}

// An entry matches on equal shape and both sizes within the tolerance, and the first match wins.
// Entries added earlier in the same run can match too: two alike imported into an empty list give
// added 1 and updated 1, with the second one's outline, note and enabled flag. Each imported entry
// scans the list, so the time grows with the product of both lengths.
ExperienceImportCounts merge_experience_entries(Entries& entries, Entries imported) {
  ExperienceImportCounts counts;
  for (ExperienceEntry& in : imported) {
    ExperienceEntry* found = nullptr;
    for (ExperienceEntry& e : entries) {
      if (e.shape == in.shape && within(e.sizeX, in.sizeX) && within(e.sizeY, in.sizeY)) {
        found = &e;
        break;
      }
    }
    if (found) {
      // The sizes stay as they were; taking over the imported ones would let an entry drift a
      // little with each import.
      found->localOutline = std::move(in.localOutline);
      found->note = std::move(in.note);
      found->enabled = in.enabled;
      ++counts.updated;
    } else {
      entries.push_back(std::move(in));
      ++counts.added;
    }
  }
  return counts;
}

}  // namespace kv
