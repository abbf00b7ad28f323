#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go to a temporary
// file in the target's folder, are flushed to disk, and the temporary file is then renamed
// over the target in one step. A crash or a full disk leaves either the old file or the new
// one, never a mixture; what a killed write leaves is removed by a later write of the same
// file (or by remove_stale_temp_files).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/expected.h"

namespace kv {

// Creates or replaces `path` with `bytes`. The error is the system's message with the path,
// ready to be shown; on error the target is untouched and no temporary file remains.
// A symbolic link at `path` to a regular file is followed: the file it points to is replaced
// and the link stays a link. A link to anything else (a device, a pipe, a folder, nothing) is
// refused: "“{path}”是指向“{target}”的链接，目标不是普通文件，未保存" (or "…目标不存在…").
// A replaced file keeps its permissions. Temporary files of the same target left by writers
// that no longer run are removed first.
kv::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                  std::string_view bytes);
// The same with the file's bytes given as pieces, written one after another: a text built in
// parallel chunks is written without first being joined into one copy.
kv::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                  std::span<const std::string> pieces);
kv::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                  std::span<const std::string_view> pieces);

// The file a write of `path` replaces: `path` itself, or the regular file a link there points
// to (all links resolved). Errors as write_file_atomic's refusals.
kv::expected<std::filesystem::path, std::string> resolve_write_target(
    const std::filesystem::path& path);

// Removes the temporary files that write_file_atomic made for `path` (".{name}.{pid}.{n}.tmp"
// in its folder) whose writing process no longer runs; returns how many were removed. Files
// of running processes, this one included, and anything that is not a regular file stay.
std::size_t remove_stale_temp_files(const std::filesystem::path& path);
// The same for every file name in `dir` that `is_target` accepts.
std::size_t remove_stale_temp_files_in(const std::filesystem::path& dir,
                                       const std::function<bool(std::string_view name)>& is_target);

// Renames `from` to `to` unless something exists at `to`; the error names both paths.
kv::expected<void, std::string> rename_no_replace(const std::filesystem::path& from,
                                                  const std::filesystem::path& to);

}  // namespace kv
