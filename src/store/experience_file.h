#pragma once
// The experience library on disk: "experience_vtwo.json" in the data directory, exports to
// files the user chooses, and the merge of an imported file.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"
#include "rules/experience.h"
#include "store/document_io.h"
#include "store/json_read.h"
#include "store/json_write.h"

namespace kv {

inline constexpr const char* kExperienceLibraryFileName = "experience_vtwo.json";
// Default file name of an export.
inline constexpr const char* kExperienceExportFileName = "orvanta_experience.json";

std::filesystem::path experience_library_path();
// The entries of the library file; a file that cannot be used gives an empty list and a
// warning (the file is kept aside, so that no later write can destroy it).
StoreLoad<std::vector<ExperienceEntry>> load_experience_library();
// Writes the entries as an ExperienceLibrary to `path`, creating its folder: the export to a
// file the user chose.
kv::expected<void, std::string> write_experience_library(
    const std::filesystem::path& path, const std::vector<ExperienceEntry>& entries);

struct ExperienceImportCounts {
  std::size_t added = 0;
  std::size_t updated = 0;
  friend bool operator==(const ExperienceImportCounts&, const ExperienceImportCounts&) = default;
};
// Merges a library file into `entries` in memory: each imported entry, in file order, updates
// the outline, note and switch of the first entry with its shape and sizes (width with width,
// height with height, within the matching tolerance; disabled entries and entries added by
// this import count) or is appended. A file that cannot be read or parsed changes nothing;
// its parse error reads "JSON 格式无效: {reader text}". (The application imports with
// merge_experience_library_file, which also saves.)
kv::expected<ExperienceImportCounts, std::string> import_experience_library(
    std::vector<ExperienceEntry>& entries, const std::filesystem::path& path);
// The same merge of entries already read.
ExperienceImportCounts merge_experience_entries(std::vector<ExperienceEntry>& entries,
                                                std::vector<ExperienceEntry> imported);

// The changes the application makes to the library in the data directory. Each is applied
// to the file's current entries under the document's lock (another window may have changed
// them since `entries` was loaded), then written, and `entries` becomes the file's entries.
// Entries are named by value, not by position, because positions shift when another window
// adds or deletes entries. Errors (folder, lock, write, a number that is not finite) leave
// the file as it was; `entries` then still has the change. A file that cannot be used is
// kept aside first, with the warning in the result.
//
// Any change of the entries, as one step.
kv::expected<StoreChange<>, std::string> change_experience_library(
    std::vector<ExperienceEntry>& entries,
    const std::function<void(std::vector<ExperienceEntry>&)>& change);
// The pad tab's "人工录入": upsert_experience_entry for each pad with its opening and the note;
// the result is how many were stored (nothing is written when none was).
struct ExperiencePadOpening {
  PadRecord pad;
  PolygonSet outline;  // board coordinates
};
kv::expected<StoreChange<std::size_t>, std::string> store_experience_pads(
    std::vector<ExperienceEntry>& entries, const std::vector<ExperiencePadOpening>& pads,
    const std::string& note);
// The manager's delete: removes the first entry equal to `entry`; the result says whether one
// was there (false when another window deleted it already).
kv::expected<StoreChange<bool>, std::string> delete_experience_entry(
    std::vector<ExperienceEntry>& entries, const ExperienceEntry& entry);
// The manager's "清空全部": removes every entry; the result is how many the file held.
kv::expected<StoreChange<std::size_t>, std::string> clear_experience_library(
    std::vector<ExperienceEntry>& entries);
// The manager's edits (switch, note): the first entry equal to `before` becomes `after`. When
// no entry equals `before` (another window changed or deleted it) nothing is written and the
// error reads "这条经验已在另一个窗口中被修改或删除，未保存此修改"; `entries` then shows the
// file's entries.
kv::expected<StoreChange<>, std::string> replace_experience_entry(
    std::vector<ExperienceEntry>& entries, const ExperienceEntry& before,
    const ExperienceEntry& after);
// The import: merges the file at `path` (read first, at most kExperienceLibraryMaxBytes) into
// the library as import_experience_library does and saves; the result is (added, updated).
// A file that cannot be read or parsed changes nothing.
kv::expected<StoreChange<ExperienceImportCounts>, std::string> merge_experience_library_file(
    std::vector<ExperienceEntry>& entries, const std::filesystem::path& path);

// Replaces the whole library file with `entries` (under the lock): what other windows changed
// is lost. For tests and tools; the application calls the changes above.
kv::expected<void, std::string> save_experience_library(
    const std::vector<ExperienceEntry>& entries);

kv::expected<std::string, std::string> experience_library_to_json(
    const std::vector<ExperienceEntry>& entries);
kv::expected<std::vector<ExperienceEntry>, std::string> experience_library_from_json(
    std::string_view text);

void write_experience_entry(JsonWriter& w, const ExperienceEntry& e);
bool read_experience_entry(JsonReader& r, JsonRef n, ExperienceEntry& out);

}  // namespace kv
