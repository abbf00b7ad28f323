/*
 * Replaces a file by writing a hidden sibling and renaming it over the target. A write first
 * resolves a symbolic link to the real file, clears leftovers of dead writers beside it, then
 * creates, fills and syncs its own temporary file before the rename. The temporary name carries
 * the target name, the process id and a counter; the cleanup parses the same format back, so the
 * two must change together. A separate rename refuses to overwrite an existing destination.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/text.h"

namespace kv {
namespace {

std::string io_error(const std::filesystem::path& path, int err) {
  return fmt::format("{}: {}", path.string(), std::strerror(err));
}

std::string shown(const std::filesystem::path& p) { return decode_utf8_lossy(p.string()); }

// The target name and the writer's process id of a temporary file name
// ".{target}.{pid}.{n}.tmp"; nothing for any other name.
struct TempName {
  std::string_view target;
  pid_t pid = 0;
};

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Reads the name from the right, because the target may itself contain dots.
// ".board.gbr.4120.7.tmp" loses its first dot and suffix, then the counter 7, then the pid 4120,
// which leaves the target "board.gbr".
std::optional<TempName> parse_temp_name(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kSuffix)) return std::nullopt;
  // For the bare name ".tmp" the length 4 - 1 - 4 wraps to the largest size_t, so the rest is
  // "tmp", which has no dot and is rejected next.
  std::string_view rest = name.substr(1, name.size() - 1 - kSuffix.size());
  const auto counter_dot = rest.rfind('.');
  if (counter_dot == std::string_view::npos || !all_digits(rest.substr(counter_dot + 1))) {
    return std::nullopt;
  }
  rest = rest.substr(0, counter_dot);
  const auto pid_dot = rest.rfind('.');
  if (pid_dot == std::string_view::npos || pid_dot == 0) return std::nullopt;
  const std::string_view digits = rest.substr(pid_dot + 1);
  if (!all_digits(digits)) return std::nullopt;
  pid_t pid = 0;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // A number too large for pid_t fails in from_chars. Zero is refused because kill with pid 0
  // addresses the caller's whole process group, not one process.
  if (res.ec != std::errc{} || res.ptr != digits.data() + digits.size() || pid <= 0) {
    return std::nullopt;
  }
  return TempName{rest.substr(0, pid_dot), pid};
}

// Signal 0 delivers nothing and only tests whether the process exists. A pid since reused by
// another program counts as running, so its file is kept.
bool process_runs(pid_t pid) {
  if (pid == ::getpid()) return true;
  return ::kill(pid, 0) == 0 || errno != ESRCH;  // EPERM: it runs, as another user
}

// The file sits in the target's own folder because rename cannot cross file systems. The pid
// separates processes, and the atomic counter separates threads and successive writes within one.
std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  auto tmp = path;
  tmp.replace_filename(fmt::format(".{}.{}.{}.tmp", path.filename().string(), ::getpid(),
                                   counter.fetch_add(1, std::memory_order_relaxed)));
  return tmp;
}

}  // namespace

kv::expected<std::filesystem::path, std::string> resolve_write_target(
    const std::filesystem::path& path) {
  struct stat st {};
  // A path that does not exist yet also returns here unchanged, which is how a new file gets
  // created.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // Replace what a symbolic link points to, not the link; but only a regular file.
  std::error_code ec;
  const std::filesystem::path link_text = std::filesystem::read_symlink(path, ec);
  if (::stat(path.c_str(), &st) != 0) {
    // Saved at once, since the calls that build the message may overwrite errno.
    const int err = errno;
    if (err == ENOENT) {
      return kv::unexpected(
          fmt::format("“{}”是指向“{}”的链接，目标不存在，未保存", shown(path), shown(link_text)));
    }
    return kv::unexpected(fmt::format("“{}”是指向“{}”的链接，无法找到其目标（{}），未保存",
                                      shown(path), shown(link_text), std::strerror(err)));
  }
  if (!S_ISREG(st.st_mode)) {
    return kv::unexpected(fmt::format("“{}”是指向“{}”的链接，目标不是普通文件，未保存", shown(path),
                                      shown(link_text)));
  }
  // Follows the whole chain of links, so the temporary file is created beside the real file and
  // the rename leaves the links alone.
  auto target = std::filesystem::canonical(path, ec);
  if (ec) return kv::unexpected(io_error(path, ec.value()));
  return target;
}

std::size_t remove_stale_temp_files_in(const std::filesystem::path& dir,
                                       const std::function<bool(std::string_view)>& is_target) {
  std::size_t removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir.empty() ? std::filesystem::path(".") : dir, ec);
  if (ec) return 0;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    const auto temp = parse_temp_name(name);
    if (!temp || !is_target(temp->target) || process_runs(temp->pid)) continue;
    struct stat st {};
    // lstat rather than stat, so that a link with a matching name is judged as a link and left in
    // place.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

std::size_t remove_stale_temp_files(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty()) return 0;
  return remove_stale_temp_files_in(path.parent_path(),
                                    [&](std::string_view target) { return target == name; });
}

kv::expected<void, std::string> write_file_atomic(const std::filesystem::path& requested,
                                                  std::string_view bytes) {
  return write_file_atomic(requested, std::span<const std::string_view>(&bytes, 1));
}

kv::expected<void, std::string> write_file_atomic(const std::filesystem::path& requested,
                                                  std::span<const std::string> pieces) {
  // Only the views are built here; the text stays in the caller's strings.
  std::vector<std::string_view> views(pieces.begin(), pieces.end());
  return write_file_atomic(requested, std::span<const std::string_view>(views));
}

kv::expected<void, std::string> write_file_atomic(const std::filesystem::path& requested,
                                                  std::span<const std::string_view> pieces) {
  // A path ending in a slash has an empty file name and is reported as a directory.
  if (requested.filename().empty()) return kv::unexpected(io_error(requested, EISDIR));
  auto resolved = resolve_write_target(requested);
  if (!resolved) return kv::unexpected(std::move(resolved.error()));
  const std::filesystem::path& path = *resolved;
  // Uses the resolved path, because earlier temporary files were made beside the real file and not
  // beside the link.
  remove_stale_temp_files(path);
  const std::filesystem::path tmp = temporary_sibling(path);
  // O_EXCL makes the open fail if the name is already taken, instead of writing into another file.
  // For a new target, 0666 reduced by the umask is the final mode.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return kv::unexpected(io_error(requested, errno));
  // The new file keeps the permissions of the one it replaces.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::fchmod(fd, st.st_mode & 07777);
  int err = 0;
  bool written = true;
  for (std::size_t i = 0; written && i < pieces.size(); ++i) written = write_all(fd, pieces[i]);
  // After a failed write the || skips fsync, so errno still belongs to the write. The sync must
  // precede the rename, or a crash could leave the target's name on data that never reached the
  // disk.
  if (!written || ::fsync(fd) != 0) err = errno;
  // The descriptor is closed even after an error, but only the first error is kept for the
  // message.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return kv::unexpected(io_error(requested, err));
  }
  // Make the rename itself durable; a failure here no longer endangers either file.
  auto dir = path.parent_path();
  if (dir.empty()) dir = ".";
  if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

kv::expected<void, std::string> rename_no_replace(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
  // The kernel checks for an existing destination and renames in one step, leaving no gap in which
  // another process could create it.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  // Other errors, such as EEXIST for an occupied destination, are reported directly. The fallback
  // keeps the same rule, because link also fails with EEXIST when the new name exists.
  if (err == EINVAL || err == ENOSYS) {
    // The file system cannot refuse by itself: link under the new name, then drop the old.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return {};
    }
    err = errno;
  }
  return kv::unexpected(
      fmt::format("{} -> {}: {}", from.string(), to.string(), std::strerror(err)));
}

}  // namespace kv
