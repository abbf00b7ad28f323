#include "platform/fs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include <fmt/format.h>

#include "platform/text.h"

namespace kv {

IoError make_io_error(std::error_code code, std::string_view what,
                      const std::filesystem::path& path) {
  return IoError{code, fmt::format("{}: {}: {}", what, decode_utf8_lossy(path.string()),
                                   code.message())};
}

namespace {

kv::expected<std::string, IoError> read_impl(const std::filesystem::path& path,
                                             std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return kv::unexpected(make_io_error({errno, std::generic_category()}, "无法读取文件", path));
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kv::unexpected(
        make_io_error(std::make_error_code(std::errc::is_a_directory), "无法读取文件", path));
  }
  std::string data;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit));
  }
  char buf[65536];
  while (data.size() < limit) {
    const std::size_t want = std::min(sizeof buf, limit - data.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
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

kv::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path) {
  return read_impl(path, static_cast<std::size_t>(-1));
}

kv::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path,
                                                   std::uint64_t max_bytes) {
  auto too_large = [&](std::uint64_t size) {
    constexpr double kMiB = 1024.0 * 1024.0;
    return kv::unexpected(
        IoError{std::make_error_code(std::errc::file_too_large),
                fmt::format("文件过大（{:.0f} MB，上限 {:.0f} MB），未读取: {}",
                            static_cast<double>(size) / kMiB, static_cast<double>(max_bytes) / kMiB,
                            decode_utf8_lossy(path.string()))});
  };
  std::error_code ec;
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

std::string file_name_text(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name == "." || name == "..") return {};
  if (!is_valid_utf8(name)) return {};
  return name;
}

std::optional<std::string_view> file_extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string_view file_stem(std::string_view name) {
  if (name == "..") return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

kv::expected<void, IoError> create_private_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0) {
    return kv::unexpected(make_io_error({errno, std::generic_category()}, "无法创建文件夹", dir));
  }
  return {};
}

kv::expected<std::filesystem::path, IoError> create_unique_private_dir(
    const std::filesystem::path& parent, std::string_view prefix) {
  std::string templ = (parent / fmt::format("{}XXXXXX", prefix)).string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    return kv::unexpected(
        make_io_error({errno, std::generic_category()}, "无法创建文件夹", templ));
  }
  return std::filesystem::path(buf.data());
}

bool is_own_plain_dir(const std::filesystem::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

FileLock FileLock::try_acquire(const std::filesystem::path& lock_file) {
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return {};
  }
  return FileLock(fd);
}

}  // namespace kv
