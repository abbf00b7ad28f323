#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

namespace kv {
namespace {

std::string io_error(const std::filesystem::path& path, int err) {
  return fmt::format("{}: {}", path.string(), std::strerror(err));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  auto tmp = path;
  tmp.replace_filename(fmt::format(".{}.{}.{}.tmp", path.filename().string(), ::getpid(),
                                   counter.fetch_add(1, std::memory_order_relaxed)));
  return tmp;
}

}  // namespace

kv::expected<void, std::string> write_file_atomic(const std::filesystem::path& requested,
                                                  std::string_view bytes) {
  if (requested.filename().empty()) return kv::unexpected(io_error(requested, EISDIR));
  // Replace what a symbolic link points to, not the link.
  std::filesystem::path path = requested;
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    auto target = std::filesystem::weakly_canonical(path, ec);
    if (!ec) path = std::move(target);
  }
  const std::filesystem::path tmp = temporary_sibling(path);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return kv::unexpected(io_error(requested, errno));
  // The new file keeps the permissions of the one it replaces.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::fchmod(fd, st.st_mode & 07777);
  int err = 0;
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) err = errno;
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
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // The file system cannot refuse by itself: link under the new name, then drop the old.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return {};
    }
    err = errno;
  }
  return kv::unexpected(fmt::format("{} -> {}: {}", from.string(), to.string(), std::strerror(err)));
}

}  // namespace kv
