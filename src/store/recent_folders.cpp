/*
 * Turns the recent-folder list into a JSON array of strings and back, and applies each edit to the
 * stored file. The two converters are bundled in kDocument, which every load, change and replace
 * call passes on with the path, so all of them share one format. An edit is a lambda over the list
 * that change_store_document hands it, not over the caller's `list`. The cap on entries applies
 * when pushing and when writing, not when reading.
 */
#include "store/recent_folders.h"

#include <algorithm>

#include "store/data_dir.h"
#include "store/json_read.h"
#include "store/json_write.h"

namespace kv {
namespace {

bool read_list(JsonReader& r, JsonRef n, RecentFolders& out) {
  if (!expect_array(r, n)) return false;
  out.clear();
  // Clearing comes first because the loop appends. When an element is not a string the lambda
  // reports false, and the entries appended before it stay in `out`.
  reserve_elements(out, r.size(n));
  return for_each_element(r, n, [&](JsonRef e, std::size_t) {
    std::string s;
    if (!read_string(r, e, s)) return false;
    out.emplace_back(std::move(s));
    return true;
  });
}

}  // namespace

std::filesystem::path recent_folders_path() { return data_dir() / kRecentFoldersFileName; }

kv::expected<std::string, std::string> recent_folders_to_json(const RecentFolders& list) {
  JsonWriter w;
  w.begin_array();
  // With 13 entries the first ten are written and the last three, the oldest, are left out; the
  // list itself is not shortened.
  const std::size_t n = std::min(list.size(), kMaxRecentFolders);
  for (std::size_t i = 0; i < n; ++i) w.string(path_text(list[i]));
  w.end_array();
  return std::move(w).finish();
}

kv::expected<RecentFolders, std::string> recent_folders_from_json(std::string_view text) {
  return read_json_text<RecentFolders>(text, read_list);
}

namespace {

const StoreDocument<RecentFolders> kDocument{"最近打开列表文件", kSettingsDocumentMaxBytes,
                                             recent_folders_from_json, recent_folders_to_json};

// Compares the native text because operator== on paths works by component and would also match
// "a//b" with "a/b".
void erase_folder(RecentFolders& list, const std::filesystem::path& folder) {
  std::erase_if(list,
                [&](const std::filesystem::path& p) { return p.native() == folder.native(); });
}

}  // namespace

StoreLoad<RecentFolders> load_recent_folders() {
  return load_store_document(recent_folders_path(), kDocument);
}

kv::expected<StoreChange<>, std::string> push_recent_folder(RecentFolders& list,
                                                            const std::filesystem::path& folder) {
  return change_store_document(recent_folders_path(), kDocument, list, [&](RecentFolders& current) {
    // Erasing before inserting keeps a folder from appearing twice: pushing C onto A, B, C gives
    // C, A, B.
    erase_folder(current, folder);
    current.insert(current.begin(), folder);
    if (current.size() > kMaxRecentFolders) current.resize(kMaxRecentFolders);
  });
}

kv::expected<StoreChange<>, std::string> remove_recent_folder(RecentFolders& list,
                                                              const std::filesystem::path& folder) {
  return change_store_document(recent_folders_path(), kDocument, list,
                               [&](RecentFolders& current) { erase_folder(current, folder); });
}

bool same_recent_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto comparable = [](const std::filesystem::path& p) {
    std::filesystem::path n = p.lexically_normal();
    // lexically_normal keeps a trailing separator, so "a//b/" becomes "a/b/", whose filename is
    // empty; its parent "a/b" then equals the normal form of "a/b". A bare root stays as it is.
    // The work is purely on the text, so the folder need not exist.
    if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
    return n;
  };
  return comparable(a) == comparable(b);
}

kv::expected<StoreChange<>, std::string> remove_missing_recent_folder(
    RecentFolders& list, const std::filesystem::path& folder) {
  return change_store_document(recent_folders_path(), kDocument, list, [&](RecentFolders& current) {
    std::erase_if(current,
                  [&](const std::filesystem::path& p) { return same_recent_path(p, folder); });
  });
}

kv::expected<StoreChange<>, std::string> clear_recent_folders(RecentFolders& list) {
  return change_store_document(recent_folders_path(), kDocument, list,
                               [](RecentFolders& current) { current.clear(); });
}

kv::expected<void, std::string> save_recent_folders(const RecentFolders& list) {
  return replace_store_document(recent_folders_path(), kDocument, list);
}

}  // namespace kv
