#pragma once
// Read-only access to a ZIP archive: its directory, entry names and sizes, and each entry's
// uncompressed data as a stream. One archive serves several threads at once: the reader is
// used by one of them at a time, while the stored bytes of stored and deflated entries are
// read from the file at their place (see zip_directory.h) and inflated outside it, so that
// threads unpack their entries in parallel through a single opened archive.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/expected.h"
#include "platform/fs.h"

namespace kv {

class ZipArchive {
 public:
  // Fails with the reader's text when the file cannot be opened or is no valid archive.
  static kv::expected<ZipArchive, IoError> open(const std::filesystem::path& path);

  std::size_t entry_count() const;
  // The entry's name as stored (converted to UTF-8); none when the entry cannot be read.
  std::optional<std::string> entry_name(std::size_t index) const;
  // The uncompressed size the directory declares.
  std::optional<std::uint64_t> entry_size(std::size_t index) const;
  // Streams the entry's uncompressed data into `sink` in pieces. Fails with a text when the
  // entry cannot be opened, its data is damaged or shorter than declared, more than `limit`
  // bytes come out, or the sink returns false. The sink must not use this archive.
  kv::expected<std::uint64_t, std::string> read_entry(
      std::size_t index, std::uint64_t limit,
      const std::function<bool(std::string_view)>& sink) const;

 private:
  struct Handle;
  std::shared_ptr<Handle> handle_;
};

// The relative path an entry may be written to: "\" counts as a separator, empty and "."
// components are dropped. None for absolute names, drive prefixes, ".." components, a NUL
// or a name that leaves nothing.
std::optional<std::filesystem::path> safe_entry_path(std::string_view name);

// Text of an entry-size overrun, used to tell it from other read failures.
inline constexpr std::string_view kZipLimitExceeded = "超过解压上限";

}  // namespace kv
