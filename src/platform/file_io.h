#pragma once
// Whole-file reads and crash-safe whole-file writes.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/expected.h"

namespace kv {

struct FileError {
  int code = 0;         // errno of the failed call
  std::string message;  // "无法读取“{path}”：{system text}"
  bool missing() const;  // the file (or a folder on its path) does not exist
};

// Reads the whole file as bytes.
kv::expected<std::string, FileError> read_whole_file(const std::filesystem::path& path);

// Replaces the file's content so that a crash, a kill or a full disk at any moment leaves
// either the old content or the new one: the bytes go to a temporary file in the same
// folder, which is flushed to the disk and then renamed over the target (a symbolic link is
// followed, the target keeps its permissions). Folders are not created. On failure the
// target is untouched, the temporary file is removed and the error reads
// "无法写入“{path}”：{system text}".
kv::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                  std::string_view bytes);

// Renames `from` to `to` unless `to` exists; the error names both paths.
kv::expected<void, std::string> rename_no_replace(const std::filesystem::path& from,
                                                  const std::filesystem::path& to);

}  // namespace kv
