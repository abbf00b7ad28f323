#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go to a temporary
// file in the target's folder, are flushed to disk, and the temporary file is then renamed
// over the target in one step. A crash or a full disk leaves either the old file or the new
// one, never a mixture.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/expected.h"

namespace kv {

// Creates or replaces `path` with `bytes`. The error is the system's message with the path,
// ready to be shown; on error the target is untouched and no temporary file remains.
// A symbolic link at `path` is followed (the file it points to is replaced, the link stays),
// and a replaced file keeps its permissions.
kv::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                  std::string_view bytes);

// Renames `from` to `to` unless something exists at `to`; the error names both paths.
kv::expected<void, std::string> rename_no_replace(const std::filesystem::path& from,
                                                  const std::filesystem::path& to);

}  // namespace kv
