#pragma once
// The folders (or archives) opened last, most recent first ("recent_folders.json" in the data
// directory).
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/expected.h"
#include "store/document_io.h"

namespace kv {

using RecentFolders = std::vector<std::filesystem::path>;

inline constexpr const char* kRecentFoldersFileName = "recent_folders.json";
inline constexpr std::size_t kMaxRecentFolders = 10;

std::filesystem::path recent_folders_path();
// Every text of the file becomes a path; nothing is checked or dropped (a hand-edited file
// may hold more than ten).
StoreLoad<RecentFolders> load_recent_folders();
// Writes at most the first ten entries.
kv::expected<void, std::string> save_recent_folders(const RecentFolders& list);
// Moves `folder` to the front (entries with byte-for-byte the same text are removed first),
// keeps at most ten entries, then saves.
kv::expected<void, std::string> push_recent_folder(RecentFolders& list,
                                                   const std::filesystem::path& folder);

kv::expected<std::string, std::string> recent_folders_to_json(const RecentFolders& list);
kv::expected<RecentFolders, std::string> recent_folders_from_json(std::string_view text);

}  // namespace kv
