/*
 * Reads files under several size policies, splits file names, creates private folders and holds
 * lock files. The general readers share one loop, read_impl, and differ in the limit they pass;
 * read_regular_file has its own loop because it checks the file's type before and after opening.
 * Failures travel as IoError values, built while errno still holds the cause. A FileLock owns an
 * open descriptor, and the lock lasts as long as that descriptor stays open.
 */
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/text.h"

namespace kv {

// The path is decoded lossily, so a name that is not valid UTF-8 still gives a readable message.
IoError make_io_error(std::error_code code, std::string_view what,
                      const std::filesystem::path& path) {
  return IoError{code,
                 fmt::format("{}: {}: {}", what, decode_utf8_lossy(path.string()), code.message())};
}

namespace {

// Shared loop behind the whole-file and prefix readers. It stops at end of file or at `limit`
// bytes, whichever comes first, and reaching the limit is not an error; callers that care compare
// the size themselves.
kv::expected<std::string, IoError> read_impl(const std::filesystem::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return kv::unexpected(make_io_error({errno, std::generic_category()}, "无法读取文件", path));
  }
  struct stat st {};
  // Opening a folder for reading succeeds on Linux, so it is refused here with a clear error
  // before the first read.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kv::unexpected(
        make_io_error(std::make_error_code(std::errc::is_a_directory), "无法读取文件", path));
  }
  std::string data;
  // If fstat failed, st is still all zero, the type test fails and the reservation is skipped. A
  // file that reports size 0 may still have content, which the loop picks up.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit));
  }
  char buf[65536];
  while (data.size() < limit) {
    // The loop condition keeps this at 1 or more, so a read that returns 0 means end of file and
    // not an empty request.
    const std::size_t want = std::min(sizeof buf, limit - data.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept aside because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return kv::unexpected(make_io_error({err, std::generic_category()}, "无法读取文件", path));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace

IoError file_too_large_error(const std::filesystem::path& path, std::uint64_t size,
                             std::uint64_t max_bytes) {
  constexpr double kMiB = 1024.0 * 1024.0;
  return IoError{
      std::make_error_code(std::errc::file_too_large),
      fmt::format("文件过大（{:.0f} MB，上限 {:.0f} MB），未读取: {}",
                  static_cast<double>(size) / kMiB, static_cast<double>(max_bytes) / kMiB,
                  decode_utf8_lossy(path.string()))};
}

kv::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path) {
  // The largest size_t value stands for no limit.
  return read_impl(path, static_cast<std::size_t>(-1));
}

kv::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path,
                                                   std::uint64_t max_bytes) {
  auto too_large = [&](std::uint64_t size) {
    return kv::unexpected(file_too_large_error(path, size, max_bytes));
  };
  std::error_code ec;
  // A failed size query is not reported here; the read below then succeeds or gives its own error.
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > max_bytes) return too_large(size);
  // A file that grows while it is read, or one without a size, stops one byte past the bound.
  const std::size_t limit = max_bytes >= static_cast<std::size_t>(-1)
                                ? static_cast<std::size_t>(-1)
                                : static_cast<std::size_t>(max_bytes) + 1;
  auto data = read_impl(path, limit);
  if (data && data->size() > max_bytes) return too_large(data->size());
  return data;
}

kv::expected<std::string, IoError> read_file_prefix(const std::filesystem::path& path,
                                                    std::size_t limit) {
  return read_impl(path, limit);
}

// Picks the largest unit that fits at least once, then prints a whole number, one decimal or plain
// bytes. For 1536 the unit stays KiB, the division leaves a remainder and the result is "1.5 KiB".
std::string format_byte_size(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  if (bytes < kKiB) return fmt::format("{} 字节", bytes);
  const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  int unit = 0;
  std::uint64_t whole = kKiB;
  // Dividing instead of multiplying avoids overflow, and the bound on `unit` keeps the index
  // within the six names.
  while (unit < 5 && bytes / whole >= kKiB) {
    whole *= kKiB;
    ++unit;
  }
  if (bytes % whole == 0) return fmt::format("{} {}", bytes / whole, units[unit]);
  const std::string shown =
      fmt::format("{:.1f}", static_cast<double>(bytes) / static_cast<double>(whole));
  // "64.0 MiB" would look like exactly 64 MiB: then the bytes themselves.
  if (shown.ends_with(".0")) return fmt::format("{} 字节", bytes);
  return fmt::format("{} {}", shown, units[unit]);
}

namespace {

// Names the kinds that not_regular reports; a regular file is not expected here and would fall
// through to the last text.
const char* file_kind_text(mode_t mode) {
  if (S_ISDIR(mode)) return "文件夹";
  if (S_ISFIFO(mode)) return "命名管道";
  if (S_ISCHR(mode)) return "字符设备";
  if (S_ISBLK(mode)) return "块设备";
  if (S_ISSOCK(mode)) return "套接字";
  return "特殊文件";
}

IoError not_regular(const std::filesystem::path& path, mode_t mode) {
  return IoError{std::make_error_code(std::errc::invalid_argument),
                 fmt::format("文件“{}”不是普通文件（{}），未读取", decode_utf8_lossy(path.string()),
                             file_kind_text(mode))};
}

// `at_least` marks a size known just as a lower bound, when reading stopped before the end of the
// file.
IoError too_large(const std::filesystem::path& path, std::uint64_t size, std::uint64_t limit,
                  bool at_least) {
  return IoError{
      std::make_error_code(std::errc::file_too_large),
      fmt::format("文件“{}”过大（{}{}，上限 {}），未读取", decode_utf8_lossy(path.string()),
                  at_least ? "超过 " : "", format_byte_size(size), format_byte_size(limit))};
}

}  // namespace

// Checks type and size by path, opens, then repeats both checks on the descriptor, because the
// path may name another file by then. The second result is the one that describes what is actually
// read.
kv::expected<std::string, IoError> read_regular_file(const std::filesystem::path& path,
                                                     std::uint64_t max_bytes) {
  const auto fail = [&](int err) {
    return kv::unexpected(make_io_error({err, std::generic_category()}, "无法读取文件", path));
  };
  // Look before opening: opening a named pipe waits for a writer, and opening a device may
  // do something.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return kv::unexpected(not_regular(path, st.st_mode));
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    return kv::unexpected(
        too_large(path, static_cast<std::uint64_t>(st.st_size), max_bytes, false));
  }
  // O_NONBLOCK: should the path have been swapped for a pipe meanwhile, the open does not wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  // Closes the descriptor on each return below; fail(errno) takes its argument before this
  // destructor runs.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return kv::unexpected(not_regular(path, st.st_mode));
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    return kv::unexpected(
        too_large(path, static_cast<std::uint64_t>(st.st_size), max_bytes, false));
  }
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  // One byte beyond the limit tells a file that grew after the check.
  const std::uint64_t cap = max_bytes + 1;
  char buf[65536];
  while (data.size() < cap) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, cap - data.size()));
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  // The full size of a file that grew is unknown, so the message says "more than the limit"
  // instead of giving a figure.
  if (data.size() > max_bytes) return kv::unexpected(too_large(path, max_bytes, max_bytes, true));
  return data;
}

// A path ending in a slash has no last component and gives empty text, as "." and ".." do.
std::string file_name_text(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name == "." || name == "..") return {};
  if (!is_valid_utf8(name)) return {};
  return name;
}

std::optional<std::string_view> file_extension(std::string_view name) {
  // Without this test the second dot of ".." would count as the start of an empty extension.
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // The view points into the caller's text and must not outlive it. "a.tar.gz" gives "gz".
  return name.substr(dot + 1);
}

// Uses the same tests as file_extension, so when there is an extension, stem, dot and extension
// join up to the full name: "a.tar" and "gz" for "a.tar.gz".
std::string_view file_stem(std::string_view name) {
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

kv::expected<void, IoError> create_private_dir(const std::filesystem::path& dir) {
  // mkdir does not create missing parents, and the umask can only take bits away from 0700.
  if (::mkdir(dir.c_str(), 0700) != 0) {
    return kv::unexpected(make_io_error({errno, std::generic_category()}, "无法创建文件夹", dir));
  }
  return {};
}

kv::expected<std::filesystem::path, IoError> create_unique_private_dir(
    const std::filesystem::path& parent, std::string_view prefix) {
  std::string templ = (parent / fmt::format("{}XXXXXX", prefix)).string();
  // mkdtemp writes the chosen suffix over the six X's in place, so it needs a writable buffer
  // ending in a null byte. It creates the folder with mode 0700.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    return kv::unexpected(make_io_error({errno, std::generic_category()}, "无法创建文件夹", templ));
  }
  return std::filesystem::path(buf.data());
}

bool is_own_plain_dir(const std::filesystem::path& dir) {
  struct stat st {};
  // lstat looks at the entry itself, so a link to a folder fails the type test. A path that cannot
  // be examined also gives false.
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and lose the lock. Otherwise
  // the lock held so far is released before the other is taken over.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  // Closing the descriptor drops the flock. The lock file stays on disk for the next holder.
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The lock file opened for locking; -1 with errno set when it cannot be used.
int open_lock_file(const std::filesystem::path& lock_file, bool create = true) {
  const int fd =
      ::open(lock_file.c_str(), O_RDWR | (create ? O_CREAT : 0) | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // Checked on the open descriptor, so the answer concerns the very file that will be locked.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    // Set after close, which could change errno; acquire turns it into operation_not_permitted.
    errno = EPERM;
    return -1;
  }
  return fd;
}

}  // namespace

FileLock FileLock::try_acquire(const std::filesystem::path& lock_file) {
  const int fd = open_lock_file(lock_file);
  if (fd < 0) return {};
  // flock belongs to the open file, not the process, so a second open in another thread conflicts
  // as well.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return {};
  }
  return FileLock(fd);
}

kv::expected<FileLock, IoError> FileLock::acquire(const std::filesystem::path& lock_file,
                                                  std::chrono::milliseconds timeout, bool create) {
  const int fd = open_lock_file(lock_file, create);
  if (fd < 0) {
    return kv::unexpected(
        make_io_error({errno, std::generic_category()}, "无法使用锁文件", lock_file));
  }
  // Takes ownership before the first attempt, so the error returns below close the descriptor.
  FileLock lock(fd);
  // Ask again and again rather than wait in the kernel, which could not be given a time-out.
  // Holders keep a document's lock for milliseconds, so the pauses start short.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    // The lock is tried before the clock is read, so a zero time-out still gets one attempt.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return kv::unexpected(
          make_io_error({errno, std::generic_category()}, "无法锁定文件", lock_file));
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return kv::unexpected(
          make_io_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                        "等待文件锁超时", lock_file));
    }
    // The pause is cut to the time left, so the last sleep ends near the deadline and one more
    // attempt follows.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    // Pauses double from 50 µs through 1600 µs and then stay at 2000 µs, which limits both the
    // delay and the polling.
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
}

// Shortens its own view by what each write accepted; an empty input makes no system call and
// succeeds.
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

}  // namespace kv
