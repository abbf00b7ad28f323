#pragma once
// The experience library on disk: "experience_vtwo.json" in the data directory, exports to
// files the user chooses, and the merge of an imported file.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"
#include "store/document_io.h"
#include "store/experience.h"
#include "store/json_read.h"
#include "store/json_write.h"

namespace kv {

inline constexpr const char* kExperienceLibraryFileName = "experience_vtwo.json";
// Default file name of an export.
inline constexpr const char* kExperienceExportFileName = "orvanta_experience.json";

std::filesystem::path experience_library_path();
// The entries of the library file; a file that cannot be used gives an empty list and a
// warning (the file is kept aside, so the next save cannot destroy it).
StoreLoad<std::vector<ExperienceEntry>> load_experience_library();
kv::expected<void, std::string> save_experience_library(const std::vector<ExperienceEntry>& entries);
// Writes the entries as an ExperienceLibrary to `path`, creating its folder.
kv::expected<void, std::string> write_experience_library(const std::filesystem::path& path,
                                                         const std::vector<ExperienceEntry>& entries);

struct ExperienceImportCounts {
  std::size_t added = 0;
  std::size_t updated = 0;
  friend bool operator==(const ExperienceImportCounts&, const ExperienceImportCounts&) = default;
};
// Merges a library file: each imported entry, in file order, updates the outline, note and
// switch of the first entry with its shape and sizes (width with width, height with height,
// within the matching tolerance; disabled entries and entries added by this import count) or
// is appended. A file that cannot be read or parsed changes nothing; its parse error reads
// "JSON 格式无效: {reader text}". The caller saves the library afterwards.
kv::expected<ExperienceImportCounts, std::string> import_experience_library(
    std::vector<ExperienceEntry>& entries, const std::filesystem::path& path);

kv::expected<std::string, std::string> experience_library_to_json(
    const std::vector<ExperienceEntry>& entries);
kv::expected<std::vector<ExperienceEntry>, std::string> experience_library_from_json(
    std::string_view text);

void write_experience_entry(JsonWriter& w, const ExperienceEntry& e);
bool read_experience_entry(JsonReader& r, JsonRef n, ExperienceEntry& out);

}  // namespace kv
