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

// The changes the application makes to the list. Each is applied to the file's current list
// under the document's lock (another window may have changed it) and makes `list` the
// file's list afterwards. Errors (folder, lock, write) leave the file as it was; `list` then
// still has the change. The application may ignore the result, as the list is not reported.
//
// A board finished loading: moves `folder` to the front (entries with byte-for-byte the same
// text are removed first) and keeps at most ten entries.
kv::expected<StoreChange<>, std::string> push_recent_folder(RecentFolders& list,
                                                            const std::filesystem::path& folder);
// "从此列表移除": removes every entry with byte-for-byte the same text.
kv::expected<StoreChange<>, std::string> remove_recent_folder(RecentFolders& list,
                                                              const std::filesystem::path& folder);
// A recent folder that no longer exists: removes every entry that names the same path,
// compared component by component ("a//b/" names "a/b").
kv::expected<StoreChange<>, std::string> remove_missing_recent_folder(
    RecentFolders& list, const std::filesystem::path& folder);
// Whether two entries name the same path, component by component.
bool same_recent_path(const std::filesystem::path& a, const std::filesystem::path& b);
// "清空历史记录": empties the list.
kv::expected<StoreChange<>, std::string> clear_recent_folders(RecentFolders& list);

// Replaces the whole file with the first ten entries of `list` (under the lock): what other
// windows changed is lost. For tests and tools; the application calls the changes above.
kv::expected<void, std::string> save_recent_folders(const RecentFolders& list);

kv::expected<std::string, std::string> recent_folders_to_json(const RecentFolders& list);
kv::expected<RecentFolders, std::string> recent_folders_from_json(std::string_view text);

}  // namespace kv
