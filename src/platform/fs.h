#pragma once
// File-system helpers: whole-file reads, file-name parts as text, private folders in the
// temporary directory that belong to this process alone, and lock files.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/expected.h"

namespace kv {

// A failed file-system or archive operation; `message` is the text shown to the user.
struct IoError {
  std::error_code code;
  std::string message;
};

// "{what}: {path}: {system text}".
IoError make_io_error(std::error_code code, std::string_view what,
                      const std::filesystem::path& path);

// Largest fabrication file the readers take (512 MiB): the biggest real layers are some tens
// of megabytes, and a file is held in memory whole while it is parsed.
inline constexpr std::uint64_t kMaxInputFileBytes = std::uint64_t{512} << 20;

// The whole file as bytes.
kv::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path);
// The whole file, or the error "文件过大…" (kind file_too_large) when it holds more than
// `max_bytes`; a larger file is not read at all.
kv::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path,
                                                   std::uint64_t max_bytes);
// The error read_whole_file gives for a file of `size` bytes over `max_bytes`.
IoError file_too_large_error(const std::filesystem::path& path, std::uint64_t size,
                             std::uint64_t max_bytes);
// At most `limit` bytes from the start of the file.
kv::expected<std::string, IoError> read_file_prefix(const std::filesystem::path& path,
                                                    std::size_t limit);
// The whole content of a regular file (a link to one is followed) of at most `max_bytes`.
// Anything else at the path (a named pipe, a device, a folder, a socket) is refused without
// being opened, so reading never blocks; a larger file is refused before any of it is read.
// Refusals read "文件“{path}”不是普通文件（{kind}），未读取" and
// "文件“{path}”过大（{size}，上限 {limit}），未读取".
kv::expected<std::string, IoError> read_regular_file(const std::filesystem::path& path,
                                                     std::uint64_t max_bytes);
// A byte count for messages: "512 字节", "1.5 KiB", "64 MiB", "2.5 GiB"; a size just above a
// whole unit in bytes ("67108865 字节").
std::string format_byte_size(std::uint64_t bytes);

// The path's last component as text; empty when there is none or it is not valid UTF-8.
std::string file_name_text(const std::filesystem::path& path);
// The text after the last "." of a file name; none without a dot, for a name whose only dot
// is its first character, and for "..". May be empty ("a.").
std::optional<std::string_view> file_extension(std::string_view name);
// The name without its last extension (the whole name when it has none).
std::string_view file_stem(std::string_view name);

// Creates `dir` as a new folder readable only by this user. Fails when anything already
// exists at that path (a planted link included).
kv::expected<void, IoError> create_private_dir(const std::filesystem::path& dir);
// Creates a new private folder "{parent}/{prefix}XXXXXX" with a random suffix.
kv::expected<std::filesystem::path, IoError> create_unique_private_dir(
    const std::filesystem::path& parent, std::string_view prefix);
// True when `dir` itself is a folder (not a link to one) owned by this user.
bool is_own_plain_dir(const std::filesystem::path& dir);

// An exclusive advisory lock on a lock file, held until destruction (or process exit).
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  ~FileLock();
  bool held() const { return fd_ >= 0; }
  // Opens (creating it) a lock file owned by this user without following links and takes
  // the lock without waiting. An empty lock means another holder has it or the file is not
  // safe to use.
  static FileLock try_acquire(const std::filesystem::path& lock_file);
  // The same, waiting up to `timeout` while another holder (another process, or another
  // thread of this one) has the lock; without `create` a missing lock file is an error.
  // Errors: the lock file cannot be opened, is not a regular file of this user (code
  // `operation_not_permitted`), or the wait timed out (code `resource_unavailable_try_again`).
  static kv::expected<FileLock, IoError> acquire(const std::filesystem::path& lock_file,
                                                 std::chrono::milliseconds timeout,
                                                 bool create = true);

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Writes all of `bytes` to the descriptor, retrying short and interrupted writes; false with
// errno set when a write fails.
bool write_all(int fd, std::string_view bytes);

}  // namespace kv
