#include "platform/zip_archive.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "platform/zip_directory.h"

namespace kv {

struct ZipArchive::Handle {
  zip_t* zip = nullptr;
  // libzip's archive serves one caller at a time.
  std::mutex mutex;
  // The archive's file, read at positions by any thread, and where its entries lie in it
  // (none when it is not plain enough to find them: then libzip reads every entry).
  int fd = -1;
  std::optional<ZipDirectory> directory;
  ~Handle() {
    if (zip != nullptr) zip_discard(zip);
    if (fd >= 0) ::close(fd);
  }
  // The directory's record of the entry when it agrees with what libzip says of it.
  const ZipDirectoryEntry* placed(std::size_t index, const zip_stat_t& st) const {
    if (!directory || index >= directory->entries.size()) return nullptr;
    const ZipDirectoryEntry& e = directory->entries[index];
    const bool same = e.method == st.comp_method && e.compressed_size == st.comp_size &&
                      e.size == st.size && e.crc == st.crc && (e.flags & 1) == 0;
    return same ? &e : nullptr;
  }
};

namespace {

using Sink = std::function<bool(std::string_view)>;
constexpr std::size_t kPiece = std::size_t{1} << 16;

std::string archive_error_text(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

std::string short_data_text(std::uint64_t declared, std::uint64_t total) {
  return fmt::format("数据不完整（应为 {} 字节，实为 {} 字节）", declared, total);
}

// An entry of another compression method, or an encrypted one, read and inflated by libzip
// (the caller holds the archive's lock throughout).
kv::expected<std::uint64_t, std::string> read_through_libzip(zip_t* zip, std::size_t index,
                                                             const zip_stat_t& st,
                                                             std::uint64_t limit,
                                                             const Sink& sink) {
  std::vector<char> buf(kPiece);
  // Closed on every way out, also when the sink throws (memory running out).
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(zip, index, 0),
                                                         zip_fclose);
  if (!file) return kv::unexpected(std::string(zip_strerror(zip)));
  std::uint64_t total = 0;
  while (true) {
    const zip_int64_t n = zip_fread(file.get(), buf.data(), buf.size());
    if (n < 0) return kv::unexpected(std::string(zip_file_strerror(file.get())));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > limit) return kv::unexpected(std::string(kZipLimitExceeded));
    if (!sink(std::string_view(buf.data(), static_cast<std::size_t>(n)))) {
      return kv::unexpected(std::string("写入失败"));
    }
  }
  const int close_err = zip_fclose(file.release());
  if (close_err != 0) return kv::unexpected(archive_error_text(close_err));
  if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size != total) {
    return kv::unexpected(short_data_text(st.size, total));
  }
  return total;
}

// The entry's data as stored in the archive (the caller holds the archive's lock).
kv::expected<std::string, std::string> read_compressed(zip_t* zip, std::size_t index,
                                                       std::uint64_t declared) {
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
      zip_fopen_index(zip, index, ZIP_FL_COMPRESSED), zip_fclose);
  if (!file) return kv::unexpected(std::string(zip_strerror(zip)));
  std::string raw;
  // The declared size is only a hint: the data ends where the archive says it does.
  raw.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(declared, std::uint64_t{1} << 26)));
  while (true) {
    const std::size_t at = raw.size();
    raw.resize(at + kPiece);
    const zip_int64_t n = zip_fread(file.get(), raw.data() + at, kPiece);
    if (n < 0) return kv::unexpected(std::string(zip_file_strerror(file.get())));
    raw.resize(at + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  return raw;
}

// Hands one piece of the entry's data on, counting it against the limit.
kv::expected<void, std::string> deliver(std::string_view piece, std::uint64_t& total,
                                        std::uint32_t& crc, std::uint64_t limit, const Sink& sink) {
  total += piece.size();
  if (total > limit) return kv::unexpected(std::string(kZipLimitExceeded));
  crc = libdeflate_crc32(crc, piece.data(), piece.size());
  if (!sink(piece)) return kv::unexpected(std::string("写入失败"));
  return {};
}

kv::expected<std::uint64_t, std::string> check_whole(const zip_stat_t& st, std::uint64_t total,
                                                     std::uint32_t crc) {
  if (total != st.size) return kv::unexpected(short_data_text(st.size, total));
  if (crc != st.crc) return kv::unexpected(std::string("数据校验失败（CRC 不符）"));
  return total;
}

kv::expected<std::uint64_t, std::string> pass_stored(std::string_view raw, const zip_stat_t& st,
                                                     std::uint64_t limit, const Sink& sink) {
  std::uint64_t total = 0;
  std::uint32_t crc = 0;
  for (std::size_t at = 0; at < raw.size(); at += kPiece) {
    auto ok = deliver(raw.substr(at, kPiece), total, crc, limit, sink);
    if (!ok) return kv::unexpected(std::move(ok).error());
  }
  return check_whole(st, total, crc);
}

// Deflated data of at most this declared size is inflated in one piece, by libdeflate, which
// takes well under half zlib's time.
constexpr std::uint64_t kWholeInflateBytes = std::uint64_t{64} << 20;

// The data inflated in one piece when it holds exactly the declared size; none otherwise
// (damaged, longer or shorter data), and the streaming inflate then tells what is wrong.
std::optional<std::string> inflate_whole(std::string_view raw, const zip_stat_t& st) {
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!d) return std::nullopt;
  std::string out;
  std::size_t produced = 0;
  libdeflate_result result = LIBDEFLATE_BAD_DATA;
  out.resize_and_overwrite(static_cast<std::size_t>(st.size), [&](char* buf, std::size_t n) {
    result = libdeflate_deflate_decompress(d.get(), raw.data(), raw.size(), buf, n, &produced);
    return result == LIBDEFLATE_SUCCESS ? produced : 0;
  });
  if (result != LIBDEFLATE_SUCCESS || produced != st.size) return std::nullopt;
  return out;
}

kv::expected<std::uint64_t, std::string> inflate_raw(std::string_view raw, const zip_stat_t& st,
                                                     std::uint64_t limit, const Sink& sink) {
  if (st.size <= kWholeInflateBytes && st.size <= limit) {
    if (const std::optional<std::string> whole = inflate_whole(raw, st)) {
      std::uint64_t total = 0;
      std::uint32_t crc = 0;
      auto ok = deliver(*whole, total, crc, limit, sink);
      if (!ok) return kv::unexpected(std::move(ok).error());
      return check_whole(st, total, crc);
    }
  }
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
    return kv::unexpected(std::string("无法初始化解压"));
  }
  struct End {
    z_stream& zs;
    ~End() { inflateEnd(&zs); }
  } end{zs};
  std::vector<char> buf(kPiece);
  std::uint64_t total = 0;
  std::uint32_t crc = 0;
  std::size_t fed = 0;
  while (true) {
    if (zs.avail_in == 0 && fed < raw.size()) {
      const std::size_t n = std::min<std::size_t>(raw.size() - fed, std::size_t{1} << 30);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data() + fed));
      zs.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    zs.next_out = reinterpret_cast<Bytef*>(buf.data());
    zs.avail_out = static_cast<uInt>(buf.size());
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = buf.size() - zs.avail_out;
    if (produced > 0) {
      auto ok = deliver(std::string_view(buf.data(), produced), total, crc, limit, sink);
      if (!ok) return kv::unexpected(std::move(ok).error());
    }
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && fed == raw.size()) {
      return kv::unexpected(short_data_text(st.size, total));  // the data ends early
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      return kv::unexpected(fmt::format("压缩数据损坏（{}）", zs.msg != nullptr ? zs.msg : "zlib"));
    }
  }
  return check_whole(st, total, crc);
}

// The file at `path` open for reading, or -1 when it cannot be opened or is no plain file (a
// FIFO is opened without waiting for a writer, then refused).
int open_plain_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

kv::expected<ZipArchive, IoError> ZipArchive::open(const std::filesystem::path& path) {
  // libzip reads the file this descriptor has open, so that the directory found below is that
  // of the very file libzip reads. Without one, libzip opens the path and tells what is wrong.
  const int fd = open_plain_file(path);
  int code = 0;
  zip_t* z = nullptr;
  if (fd >= 0) {
    const int given = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (given >= 0) {
      z = zip_fdopen(given, ZIP_RDONLY, &code);  // closes `given` once it is open
      if (z == nullptr) ::close(given);
    }
  }
  if (z == nullptr && code == 0) z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (z == nullptr) {
    if (fd >= 0) ::close(fd);
    return kv::unexpected(
        IoError{std::make_error_code(std::errc::illegal_byte_sequence),
                fmt::format("无法打开 ZIP 压缩包：{}", archive_error_text(code))});
  }
  ZipArchive a;
  a.handle_ = std::make_shared<Handle>();
  a.handle_->zip = z;
  a.handle_->fd = fd;
  if (fd >= 0) a.handle_->directory = read_zip_directory(fd);
  return a;
}

std::size_t ZipArchive::entry_count() const {
  const std::lock_guard lock(handle_->mutex);
  const zip_int64_t n = zip_get_num_entries(handle_->zip, 0);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::optional<std::string> ZipArchive::entry_name(std::size_t index) const {
  const std::lock_guard lock(handle_->mutex);
  const char* name = zip_get_name(handle_->zip, index, ZIP_FL_ENC_GUESS);
  if (name == nullptr) return std::nullopt;
  return std::string(name);
}

std::optional<std::uint64_t> ZipArchive::entry_size(std::size_t index) const {
  const std::lock_guard lock(handle_->mutex);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(handle_->zip, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
    return std::nullopt;
  }
  return st.size;
}

// Stored and deflated entries are inflated outside the archive's lock, with the size and check
// sum tested here as libzip would. Their stored bytes are read straight from the file where
// the directory places them, else copied out through libzip under the lock. Other entries are
// left to libzip, under the lock.
kv::expected<std::uint64_t, std::string> ZipArchive::read_entry(std::size_t index,
                                                                std::uint64_t limit,
                                                                const Sink& sink) const {
  std::optional<std::string> raw;
  zip_stat_t st;
  const ZipDirectoryEntry* placed = nullptr;
  {
    const std::lock_guard lock(handle_->mutex);
    zip_stat_init(&st);
    if (zip_stat_index(handle_->zip, index, 0, &st) != 0) {
      return kv::unexpected(std::string(zip_strerror(handle_->zip)));
    }
    constexpr zip_uint64_t kNeeded =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    const bool plain =
        (st.valid & kNeeded) == kNeeded &&
        ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0 || st.encryption_method == ZIP_EM_NONE) &&
        (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE);
    if (!plain) return read_through_libzip(handle_->zip, index, st, limit, sink);
    placed = handle_->placed(index, st);
  }
  if (placed != nullptr) raw = read_stored_bytes(handle_->fd, *handle_->directory, *placed);
  if (!raw) {
    const std::lock_guard lock(handle_->mutex);
    auto read = read_compressed(handle_->zip, index, st.comp_size);
    if (!read) return kv::unexpected(std::move(read).error());
    raw = std::move(*read);
  }
  if (st.comp_method == ZIP_CM_STORE) return pass_stored(*raw, st, limit, sink);
  return inflate_raw(*raw, st, limit, sink);
}

std::optional<std::filesystem::path> safe_entry_path(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string s(name);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  if (s.empty() || s[0] == '/') return std::nullopt;
  if (s.size() >= 2 && s[1] == ':' &&
      ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
    return std::nullopt;
  }
  std::filesystem::path out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t slash = s.find('/', start);
    if (slash == std::string::npos) slash = s.size();
    const std::string_view part = std::string_view(s).substr(start, slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out /= std::string(part);
    start = slash + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace kv
