/*
 * Reads whole files, replaces a file's content through a temporary file, and renames without
 * overwriting. Each operation works directly on system calls and turns a failure into an error
 * that carries the system's text for errno. A write runs in a fixed order: create the temporary
 * file, copy permissions, write, flush, close, rename, flush the folder. The one piece of shared
 * state is an atomic counter that numbers the temporary files.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

namespace kv {
namespace {

std::string system_text(int code) { return std::system_category().message(code); }

std::string read_error(const std::filesystem::path& p, int code) {
  return fmt::format("无法读取“{}”：{}", p.string(), system_text(code));
}
std::string write_error(const std::filesystem::path& p, int code) {
  return fmt::format("无法写入“{}”：{}", p.string(), system_text(code));
}

// Sole owner of a descriptor. Copying is deleted because two owners would close the same number
// twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result.
  int close() {
    const int r = ::close(fd_);
    // Cleared even when close fails, so the destructor does not close a number that may since
    // belong to another file.
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  // One write may take just part of the bytes, so the pointer and the remainder advance by what
  // was accepted.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Together with the process id this keeps the temporary names of concurrent writers apart.
std::atomic<unsigned> g_temp_counter{0};

}  // namespace

// ENOTDIR counts too: a component used as a folder on the path is something else, so the file
// cannot exist.
bool FileError::missing() const { return code == ENOENT || code == ENOTDIR; }

kv::expected<std::string, FileError> read_whole_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Saved first, because building the message may change errno.
    const int e = errno;
    return kv::unexpected(FileError{e, read_error(path, e)});
  }
  std::string out;
  struct stat st {};
  // The size is just a hint for the reservation; the loop below reads until end of file whatever
  // it says.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      return kv::unexpected(FileError{e, read_error(path, e)});
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

kv::expected<void, std::string> write_file_atomic(const std::filesystem::path& path_in,
                                                  std::string_view bytes) {
  std::error_code ec;
  std::filesystem::path path = path_in;
  // Replace what a symbolic link points to, not the link.
  if (std::filesystem::is_symlink(path, ec)) {
    const auto target = std::filesystem::weakly_canonical(path, ec);
    if (!ec) path = target;
  }
  // Taken from the resolved path, so the temporary file lies beside the real target and the rename
  // stays within one folder.
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string name = path.filename().string();
  if (name.empty()) return kv::unexpected(write_error(path_in, EISDIR));

  std::filesystem::path temp;
  int raw = -1;
  // O_EXCL refuses a name that already exists; such a clash is retried with the next counter
  // value, and other errors end the loop at once.
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = dir / fmt::format(".{}.tmp-{}-{}", name, ::getpid(), g_temp_counter.fetch_add(1));
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) {
    const int e = errno;
    return kv::unexpected(write_error(path_in, e));
  }
  Fd fd(raw);
  // The code comes in as an argument, read before unlink can overwrite errno.
  const auto fail = [&](int e) {
    ::unlink(temp.c_str());
    return kv::unexpected(write_error(path_in, e));
  };
  // The new file keeps the permissions of the one it replaces.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    (void)::fchmod(fd.get(), st.st_mode & 07777);
  }
  if (!write_all(fd.get(), bytes)) return fail(errno);
  // The content must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete data.
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.close() != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  // Make the rename itself durable.
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The target is already replaced here, so a failed folder flush is not reported as a failed
  // write.
  if (dfd.get() >= 0) (void)::fsync(dfd.get());
  return {};
}

kv::expected<void, std::string> rename_no_replace(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
  // The kernel checks for an existing target and renames in one step.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int e = errno;
  if (e == EINVAL || e == ENOSYS) {
    // The file system cannot refuse by itself: hard link, then drop the old name.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return {};
    }
    // The link's own error replaces the first one; EEXIST here means the target was already there.
    e = errno;
  }
  return kv::unexpected(fmt::format("无法将“{}”改名为“{}”：{}", from.string(), to.string(),
                                    system_text(e)));
}

}  // namespace kv
